#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>

namespace mirvek {

/** A message as the sink took it after DATA. */
struct SinkMail
{
    QString from;
    QStringList recipients;
    QByteArray data; ///< the message with dot-stuffing undone
    bool encrypted = false; ///< sent after STARTTLS
    QString user; ///< the login that was accepted, empty without one

    /** A header's raw value (first occurrence, unfolded). */
    QByteArray header(const QByteArray &name) const;
    /** The Subject header decoded from its encoded words (ISO-2022-JP). */
    QString subject() const;
    /** The body bytes after base64 decoding (still ISO-2022-JP). */
    QByteArray bodyBytes() const;
    /** The body as text. */
    QString body() const;
};

/**
 * An SMTP server on 127.0.0.1 for tests and for watching a local run's mails,
 * on a thread of its own so that a program in another process or a blocking
 * client can talk to it. It speaks
 * EHLO, STARTTLS (with a self-signed certificate for 127.0.0.1 made when
 * TLS is asked for), AUTH PLAIN and LOGIN, MAIL, RCPT, DATA and QUIT, and can
 * misbehave in the ways a real server does.
 */
class SmtpSink final : public QThread
{
public:
    enum class Behaviour {
        Normal,
        RefuseAuth, ///< every AUTH answered 535
        CloseAfterData, ///< the connection drops after the message, before the reply
        NeverAnswer, ///< accepts the connection and stays silent
    };

    SmtpSink();
    ~SmtpSink() override;

    /** Offers STARTTLS; false when the certificate could not be made. Call before start. */
    bool enableTls();
    /** Asks for a login with these credentials (offered only over TLS when TLS is on). */
    void requireLogin(const QString &user, const QString &password);
    void setBehaviour(Behaviour b) { m_behaviour = b; }
    /** The next n connections are refused with 421 at once. */
    void failConnections(int n) { m_failConnections = n; }

    /** Also writes each message to this folder as "mail-NNNN.eml" (NNNN counting from 0001). Call before start. */
    void setMailFolder(const QString &folder) { m_folder = folder; }
    /** Called on the sink's thread for each message, with the file it went to (empty without a folder). */
    void setMailSink(std::function<void(const SinkMail &, const QString &)> sink) { m_onMail = std::move(sink); }

    /** Starts listening on 127.0.0.1 (port 0: any free one); the port, or 0 on failure. */
    quint16 listen(quint16 port = 0);
    quint16 port() const { return m_port; }
    /** The trusted certificate file for the client (the self-signed one). */
    QString certificateFile() const;

    QList<SinkMail> mails() const;
    int connections() const { return m_connections; }

protected:
    void run() override;

private:
    friend class SmtpSinkSession;
    void record(const SinkMail &mail);

    QTemporaryDir m_dir;
    bool m_tls = false;
    QString m_user;
    QString m_password;
    std::atomic<Behaviour> m_behaviour { Behaviour::Normal };
    std::atomic<int> m_failConnections { 0 };
    std::atomic<int> m_connections { 0 };
    quint16 m_port = 0;
    quint16 m_wantedPort = 0;
    QString m_folder;
    std::function<void(const SinkMail &, const QString &)> m_onMail;
    std::promise<quint16> *m_ready = nullptr;
    mutable std::mutex m_mutex;
    QList<SinkMail> m_mails;
};

} // namespace mirvek
