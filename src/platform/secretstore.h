#pragma once

#include <QHash>
#include <QString>

#include <memory>

namespace mirvek {

/**
 * Where credentials live: index service accounts, IPAT and card codes, mail
 * account and password. Values are named as the classic registry values under
 * "\Software\MIRVEK" were ("TalvorinID", "IPATCODE1", "UMACA", ...). A value
 * that was never written reads as an empty text; that is not an error.
 *
 * Nothing read from or written to a store may reach a settings file, a log, a
 * mail or an error text in the clear (use maskSecret() when one must be named).
 */
class SecretStore
{
public:
    virtual ~SecretStore() = default;

    /** Short name of the backend for messages ("キーリング", "メモリ"). */
    virtual QString backendName() const = 0;
    /** True when values outlive the process. */
    virtual bool isPersistent() const = 0;

    /**
     * Reads a value; an absent value gives true and an empty text. False (with
     * *error) only when the store could not be asked.
     */
    virtual bool read(const QString &name, QString *value, QString *error = nullptr) = 0;
    /** Writes a value; an empty value removes it. False (with *error) on failure. */
    virtual bool write(const QString &name, const QString &value, QString *error = nullptr) = 0;
};

/** Keeps values in memory for the life of the object; used in tests and when no keyring runs. */
class MemorySecretStore : public SecretStore
{
public:
    QString backendName() const override;
    bool isPersistent() const override { return false; }
    bool read(const QString &name, QString *value, QString *error = nullptr) override;
    bool write(const QString &name, const QString &value, QString *error = nullptr) override;

private:
    QHash<QString, QString> m_values;
};

/**
 * Opens the store for the running program: the desktop keyring when the
 * program was built with one and a keyring service answers within a short
 * time; otherwise a MemorySecretStore, and *warning (when given) receives the
 * Japanese text that the caller shows and writes to the error log. With a
 * keyring *warning is left empty.
 */
std::unique_ptr<SecretStore> openSecretStore(QString *warning = nullptr);

/** The warning shown and logged when credentials are kept in memory only. */
QString memorySecretStoreWarning();

/** A masked form of a secret for logs: one "*" per character; empty stays empty. */
QString maskSecret(const QString &secret);

} // namespace mirvek
