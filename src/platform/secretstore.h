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
 * Keeps values in a file readable only by the user (mode 0600, in a folder
 * of mode 0700), for machines where no keyring answers: headless race-day
 * runs. The file is created on the first write, with its mode set before any
 * secret is in it, and every write replaces it whole (a crash leaves the old
 * or the new file). It never lives in the program folder.
 */
class FileSecretStore : public SecretStore
{
public:
    explicit FileSecretStore(const QString &path);
    QString backendName() const override;
    bool isPersistent() const override { return true; }
    bool read(const QString &name, QString *value, QString *error = nullptr) override;
    bool write(const QString &name, const QString &value, QString *error = nullptr) override;
    QString path() const { return m_path; }

    /** The user's file: "mirvek/secrets.json" in the configuration folder (XDG_CONFIG_HOME, else ~/.config). */
    static QString defaultPath();

private:
    bool load(QHash<QString, QString> *values, QString *error) const;
    bool save(const QHash<QString, QString> &values, QString *error) const;

    QString m_path;
};

/** Which store the program uses: setting "SecretStore" of section "Platform" in mirvek.ini. */
enum class SecretStoreChoice {
    Auto, ///< the keyring when one answers, else the user's file ("auto", the default)
    Keyring, ///< the keyring only; without one, values live in memory ("keyring")
    File, ///< the user's file ("file")
};

/** Reads the choice from a settings file; absent, empty or unknown values give Auto. */
SecretStoreChoice readSecretStoreChoice(const QString &iniFile);

/** The keyring store when the program was built with one and a keyring service answers quickly; else null. */
std::unique_ptr<SecretStore> openKeyringSecretStore();

/**
 * Opens the store for the running program as chosen. *notice receives the
 * line for the error log naming the store in use. When values can live only
 * in memory (keyring chosen but none answers), *warning receives the Japanese
 * text that the caller shows and writes to the error log; otherwise it is
 * left empty.
 */
std::unique_ptr<SecretStore> openSecretStore(
    SecretStoreChoice choice, QString *notice = nullptr, QString *warning = nullptr);

/** The warning shown and logged when credentials are kept in memory only. */
QString memorySecretStoreWarning();

/** A masked form of a secret for logs: one "*" per character; empty stays empty. */
QString maskSecret(const QString &secret);

} // namespace mirvek
