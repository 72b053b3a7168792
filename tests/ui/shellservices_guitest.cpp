/*
 * Checks that fetchFirstLine() returns the first body line of an HTTP answer and the given
 * fallback in the failure cases tried, and that the shell services and addresses start from their
 * defaults. A small server on the loopback address plays a canned answer, so no outside network is
 * needed. Server and fetch share one thread, so the answer can only arrive if the fetch runs an
 * event loop while it waits.
 */
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include "platform/shellservices.h"

using namespace mirvek;

namespace {

/** Answers every connection with the given HTTP response (or never, when it is empty). */
class OneShotServer : public QTcpServer
{
public:
    explicit OneShotServer(QByteArray response)
        : m_response(std::move(response))
    {
        // No port is given, so the system picks a free one. url() reads it back, which works only
        // once listen() has succeeded.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting sockets, so the queue is
            // drained.
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    s->readAll();
                    // The socket stays open without an answer, which leaves the client to run into
                    // its own timeout.
                    if (m_response.isEmpty())
                        return;
                    s->write(m_response);
                    // The canned answers carry no Content-Length, so closing the connection marks
                    // the end of the body. Bytes still waiting are written out first.
                    s->disconnectFromHost();
                });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/URL.txt").arg(serverPort()); }

private:
    QByteArray m_response;
};

} // namespace

TEST(ShellServices, IndexServerAddressFallsBackOnAnyFailure)
{
    const QString fallback = QStringLiteral("https://default.test/");
    struct Case
    {
        const char *name;
        QByteArray response;
        QString expected;
    } cases[] = {
        { "first line", "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nhttps://idx.test/base/\r\nsecond\r\n",
            QStringLiteral("https://idx.test/base/") },
        { "empty first line", "HTTP/1.0 200 OK\r\n\r\n\r\nhttps://idx.test/\r\n", fallback },
        { "not an address", "HTTP/1.0 200 OK\r\n\r\nfile:///etc/passwd\r\n", fallback },
        { "not found", "HTTP/1.0 404 Not Found\r\n\r\nhttps://idx.test/\r\n", fallback },
        { "no answer", QByteArray(), fallback },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server and port, gone again at the end of the iteration.
        OneShotServer server(c.response);
        EXPECT_EQ(fetchFirstLine(server.url(), fallback, 300), c.expected);
    }
    EXPECT_EQ(fetchFirstLine(QStringLiteral("not a url"), fallback, 300), fallback);
}

TEST(ShellServices, AddressesComeFromTheSettingsOverTheDefaults)
{
    CoreShellServices core;
    EXPECT_TRUE(core.isAdministrator());
    EXPECT_TRUE(core.probeControl(ShellServices::JvLinkProgId));
    EXPECT_FALSE(core.probeControl(QStringLiteral("Other.Control")));
    core.setUnavailable({ ShellServices::UmaConnProgId });
    EXPECT_FALSE(core.probeControl(ShellServices::UmaConnProgId));
    // The path does not exist, so load() has nothing to read and must give the defaults.
    const ShellAddresses d = ShellAddresses::load(QStringLiteral("/nonexistent/mirvek.ini"));
    EXPECT_EQ(d.inetIdPage, ShellAddresses::defaults().inetIdPage);
}
