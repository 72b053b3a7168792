/*
 * Runs a small SMTP server on a thread of its own and keeps the messages it takes. listen() starts
 * the thread and waits until run() has reported the port; SinkServer then makes one
 * SmtpSinkSession per connection, which answers commands line by line and hands a finished message
 * to record(). Server, sessions and the mail callback work on the sink's thread while mails() may
 * be called from another, so a mutex guards the message list. enableTls() and requireLogin() write
 * plain fields that the sessions read, so they belong before listen().
 */
#include "smtpsink.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

#include <iconv.h>

#include <future>

namespace mirvek {

namespace {

QString fromIso2022Jp(const QByteArray &in)
{
    iconv_t cd = iconv_open("UTF-8", "ISO-2022-JP");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    // Two input bytes of a kanji become three in UTF-8, so four times the size leaves room to
    // convert everything in one iconv call.
    QByteArray out(in.size() * 4 + 16, '\0');
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = static_cast<size_t>(in.size());
    char *dst = out.data();
    size_t dstLeft = static_cast<size_t>(out.size());
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1))
        return QStringLiteral("<iconv failed>");
    out.truncate(out.size() - static_cast<qsizetype>(dstLeft));
    return QString::fromUtf8(out);
}

} // namespace

// Reads the lines before the first blank line, matches the name without regard to case and stops
// at the first line after the match that is not a continuation. A missing header gives an empty
// value.
QByteArray SinkMail::header(const QByteArray &name) const
{
    const qsizetype end = data.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = data.left(end).split('\n');
    QByteArray value;
    bool in = false;
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (in && (line.startsWith(' ') || line.startsWith('\t'))) {
            value += line;
            continue;
        }
        if (in)
            break;
        if (line.toLower().startsWith(name.toLower() + ':')) {
            value = line.mid(name.size() + 1).trimmed();
            in = true;
        }
    }
    return value;
}

// Folds and runs of spaces are reduced to single spaces, then each piece is decoded by itself and
// joined without a space, as neighbouring encoded words need.
QString SinkMail::subject() const
{
    QString text;
    for (const QByteArray &part : header("Subject").simplified().split(' ')) {
        // The prefix has 16 characters and the suffix 2, so a word of 30 characters holds 30 - 18
        // = 12 characters of base64.
        if (part.startsWith("=?ISO-2022-JP?B?") && part.endsWith("?="))
            text += fromIso2022Jp(QByteArray::fromBase64(part.mid(16, part.size() - 18)));
        else
            text += QString::fromLatin1(part);
    }
    return text;
}

QByteArray SinkMail::bodyBytes() const
{
    const qsizetype end = data.indexOf("\r\n\r\n");
    return QByteArray::fromBase64(data.mid(end + 4));
}

QString SinkMail::body() const
{
    return fromIso2022Jp(bodyBytes());
}

/** One SMTP conversation, living on the sink's thread. */
class SmtpSinkSession : public QObject
{
public:
    SmtpSinkSession(SmtpSink *sink, QSslSocket *socket)
        : m_sink(sink)
        , m_socket(socket)
    {
        // The session owns its socket and goes when the connection does. It uses deleteLater()
        // because the signal can come out of a socket call made inside one of its own methods.
        socket->setParent(this);
        connect(socket, &QSslSocket::readyRead, this, [this] { onData(); });
        connect(socket, &QSslSocket::disconnected, this, [this] { deleteLater(); });
    }

    void greet()
    {
        // Counted before the behaviour is looked at, so refused and silent connections show in
        // connections() too.
        ++m_sink->m_connections;
        if (m_sink->m_behaviour == SmtpSink::Behaviour::NeverAnswer)
            return;
        if (m_sink->m_failConnections > 0) {
            --m_sink->m_failConnections;
            reply("421 4.3.2 busy, try later");
            m_socket->disconnectFromHost();
            return;
        }
        reply("220 sink.test ESMTP");
    }

private:
    void reply(const QByteArray &line) { m_socket->write(line + "\r\n"); }

    // TCP may deliver half a line or several at once: complete lines are taken out one by one, and
    // a partial rest waits in m_buffer for the next call.
    void onData()
    {
        m_buffer += m_socket->readAll();
        qsizetype at;
        while ((at = m_buffer.indexOf("\r\n")) >= 0) {
            const QByteArray line = m_buffer.left(at);
            m_buffer.remove(0, at + 2);
            if (m_inData)
                dataLine(line);
            else
                command(line);
            if (m_socket->state() != QAbstractSocket::ConnectedState)
                return;
        }
    }

    void dataLine(const QByteArray &line)
    {
        if (line == ".") {
            m_inData = false;
            // Filled in at the end of the message, since MAIL replaces m_mail and would wipe
            // anything set earlier.
            m_mail.encrypted = m_socket->isEncrypted();
            m_mail.user = m_user;
            // This path leaves without record(), so the message does not show up in mails().
            if (m_sink->m_behaviour == SmtpSink::Behaviour::CloseAfterData) {
                m_socket->abort();
                return;
            }
            // Recorded before the reply, so a client that has seen the 250 finds its message in
            // mails().
            m_sink->record(m_mail);
            m_mail = {};
            reply("250 2.0.0 queued");
            return;
        }
        // Clients double a dot that starts a line, so "..x" is stored as ".x". The line break cut
        // off by onData() is put back.
        m_mail.data += (line.startsWith('.') ? line.mid(1) : line) + "\r\n";
    }

    bool loginOffered() const { return !m_sink->m_user.isEmpty() && (!m_sink->m_tls || m_socket->isEncrypted()); }

    void checkLogin(const QString &user, const QString &password)
    {
        // Reset first, so that after a refusal too the next line is read as a command.
        m_auth = None;
        if (m_sink->m_behaviour == SmtpSink::Behaviour::RefuseAuth || user != m_sink->m_user
            || password != m_sink->m_password) {
            reply("535 5.7.8 Authentication credentials invalid");
            return;
        }
        m_user = user;
        reply("235 2.7.0 Authentication successful");
    }

    void command(const QByteArray &line)
    {
        // While a login is under way the line is base64 data, not a command, so these states are
        // handled before the verb is looked at.
        if (m_auth == PlainWait) {
            // The decoded text is split at zero bytes and the first field is ignored. value()
            // gives an empty string for a missing field, so a line without a user name is refused.
            const QList<QByteArray> parts = QByteArray::fromBase64(line).split('\0');
            checkLogin(QString::fromUtf8(parts.value(1)), QString::fromUtf8(parts.value(2)));
            return;
        }
        if (m_auth == LoginUser) {
            m_loginUser = QString::fromUtf8(QByteArray::fromBase64(line));
            m_auth = LoginPassword;
            reply("334 UGFzc3dvcmQ6");
            return;
        }
        if (m_auth == LoginPassword) {
            checkLogin(m_loginUser, QString::fromUtf8(QByteArray::fromBase64(line)));
            return;
        }
        const QString text = QString::fromLatin1(line);
        const QByteArray verb = text.section(QLatin1Char(' '), 0, 0).toUpper().toLatin1();
        if (verb == "EHLO") {
            QList<QByteArray> caps { "sink.test" };
            if (m_sink->m_tls && !m_socket->isEncrypted())
                caps << "STARTTLS";
            if (loginOffered())
                caps << "AUTH PLAIN LOGIN";
            caps << "8BITMIME";
            // The last line has a space after the code, the others a hyphen. With TLS on and not
            // yet started this gives "250-sink.test", "250-STARTTLS", "250 8BITMIME"; AUTH appears
            // in the EHLO after the handshake.
            for (qsizetype i = 0; i < caps.size(); ++i)
                reply((i + 1 < caps.size() ? "250-" : "250 ") + caps[i]);
        } else if (verb == "HELO" || verb == "RSET" || verb == "NOOP") {
            reply("250 OK");
        } else if (verb == "STARTTLS" && m_sink->m_tls && !m_socket->isEncrypted()) {
            reply("220 2.0.0 Ready to start TLS");
            // The reply has to leave in plain text before the handshake starts, as the client
            // waits for it.
            m_socket->flush();
            QSslConfiguration conf = m_socket->sslConfiguration();
            QFile certFile(m_sink->m_dir.filePath(QStringLiteral("cert.pem")));
            QFile keyFile(m_sink->m_dir.filePath(QStringLiteral("key.pem")));
            certFile.open(QIODevice::ReadOnly);
            keyFile.open(QIODevice::ReadOnly);
            conf.setLocalCertificate(QSslCertificate(certFile.readAll()));
            conf.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
            conf.setPeerVerifyMode(QSslSocket::VerifyNone);
            m_socket->setSslConfiguration(conf);
            m_socket->startServerEncryption();
        } else if (verb == "AUTH" && loginOffered()) {
            const QByteArray mech = text.section(QLatin1Char(' '), 1, 1).toUpper().toLatin1();
            const QByteArray initial = text.section(QLatin1Char(' '), 2, 2).toLatin1();
            if (mech == "PLAIN" && !initial.isEmpty()) {
                const QList<QByteArray> parts = QByteArray::fromBase64(initial).split('\0');
                checkLogin(QString::fromUtf8(parts.value(1)), QString::fromUtf8(parts.value(2)));
            } else if (mech == "PLAIN") {
                m_auth = PlainWait;
                reply("334 ");
            } else if (mech == "LOGIN") {
                m_auth = LoginUser;
                reply("334 VXNlcm5hbWU6");
            } else {
                reply("504 5.5.4 mechanism not supported");
            }
        } else if (verb == "MAIL") {
            // A sink without a configured user takes mail from anyone; otherwise checkLogin() must
            // have set m_user on this connection.
            if (!m_sink->m_user.isEmpty() && m_user.isEmpty()) {
                reply("530 5.7.0 Authentication required");
                return;
            }
            // Starts a fresh message, so recipients of an abandoned one do not carry over.
            m_mail = {};
            m_mail.from = QString::fromUtf8(line.mid(line.indexOf('<') + 1).chopped(1));
            reply("250 OK");
        } else if (verb == "RCPT") {
            m_mail.recipients << QString::fromUtf8(line.mid(line.indexOf('<') + 1).chopped(1));
            reply("250 OK");
        } else if (verb == "DATA") {
            m_inData = true;
            reply("354 End data with <CR><LF>.<CR><LF>");
        } else if (verb == "QUIT") {
            reply("221 2.0.0 Bye");
            m_socket->disconnectFromHost();
        } else {
            reply("502 5.5.2 command not recognized");
        }
    }

    // Tells what the next line means; None reads it as a command.
    enum Auth { None, PlainWait, LoginUser, LoginPassword };

    SmtpSink *m_sink;
    QSslSocket *m_socket;
    QByteArray m_buffer;
    bool m_inData = false;
    Auth m_auth = None;
    QString m_loginUser;
    QString m_user;
    SinkMail m_mail;
};

namespace {

class SinkServer final : public QTcpServer
{
public:
    explicit SinkServer(SmtpSink *sink)
        : m_sink(sink)
    { }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        // A QSslSocket from the start, since STARTTLS has to encrypt this same connection later.
        auto *socket = new QSslSocket;
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        auto *session = new SmtpSinkSession(m_sink, socket);
        // Sessions still open when run() ends are deleted together with the server.
        session->setParent(this);
        session->greet();
    }

private:
    SmtpSink *m_sink;
};

} // namespace

SmtpSink::SmtpSink() = default;

// The thread must have ended before the members it uses are destroyed; without a started thread
// both calls return at once.
SmtpSink::~SmtpSink()
{
    quit();
    wait();
}

// Has openssl write an unencrypted key and a certificate into m_dir, blocking for up to 60
// seconds. The address is in subjectAltName because clients that connect by IP check it there.
bool SmtpSink::enableTls()
{
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
            QStringLiteral("-keyout"), m_dir.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"),
            m_dir.filePath(QStringLiteral("cert.pem")), QStringLiteral("-days"), QStringLiteral("2"),
            QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
            QStringLiteral("subjectAltName=IP:127.0.0.1") });
    if (!openssl.waitForFinished(60'000) || openssl.exitCode() != 0)
        return false;
    m_tls = QSslSocket::supportsSsl() && QFile::exists(certificateFile());
    return m_tls;
}

void SmtpSink::requireLogin(const QString &user, const QString &password)
{
    m_user = user;
    m_password = password;
}

QString SmtpSink::certificateFile() const
{
    return m_dir.filePath(QStringLiteral("cert.pem"));
}

quint16 SmtpSink::listen(quint16 wanted)
{
    m_wantedPort = wanted;
    std::promise<quint16> ready;
    std::future<quint16> port = ready.get_future();
    // The promise lives on this stack frame, which stays valid because get() blocks until run()
    // has set the value. Call listen() only while the thread is not running: start() would do
    // nothing and the wait would not end.
    m_ready = &ready;
    start();
    m_port = port.get();
    return m_port;
}

void SmtpSink::run()
{
    // Created here and not in the constructor, so that the server and its sessions belong to this
    // thread and its event loop.
    SinkServer server(this);
    const bool ok = server.listen(QHostAddress::LocalHost, m_wantedPort);
    // Set on failure too, as 0, or listen() would wait forever.
    m_ready->set_value(ok ? server.serverPort() : quint16(0));
    if (!ok)
        return;
    exec();
}

QList<SinkMail> SmtpSink::mails() const
{
    std::lock_guard lock(m_mutex);
    return m_mails;
}

void SmtpSink::record(const SinkMail &mail)
{
    qsizetype count = 0;
    {
        // The lock covers only the list, so the file is written without holding up mails() and the
        // callback may call mails() itself. The count taken under it numbers the file: the third
        // message becomes "mail-0003.eml".
        std::lock_guard lock(m_mutex);
        m_mails << mail;
        count = m_mails.size();
    }
    QString file;
    if (!m_folder.isEmpty()) {
        file = QDir(m_folder).filePath(QStringLiteral("mail-%1.eml").arg(count, 4, 10, QLatin1Char('0')));
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(mail.data) != mail.data.size() || !out.commit())
            file.clear(); // the message is still kept in memory and reported
    }
    if (m_onMail)
        m_onMail(mail, file);
}

} // namespace mirvek
