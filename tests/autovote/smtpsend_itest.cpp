/*
 * Sends mail with SmtpSend to a local SmtpSink and checks both ends: the result, log lines and
 * conversation on the sender's side, the stored mail on the sink's. The sink is set up first (TLS,
 * login, behaviour), then listens, and only then do the settings take its port. Time comes from a
 * ManualClock, so header dates and retry pauses can be compared exactly. The last test runs the
 * sink as a separate process and learns its port from a file.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "autovote/iso2022jp.h"
#include "autovote/smtpsend.h"
#include "base/clock.h"
#include "base/resultcodes.h"
#include "smtpsink.h"
#include "testsupport.h"

using namespace mirvek;

namespace {

// Call this after listen(), since the port is read from the sink here. Login, CA file and retry
// stay at their defaults; a test that needs them sets them on the returned copy.
SmtpSettings settingsFor(const SmtpSink &sink)
{
    SmtpSettings s;
    s.server = QStringLiteral("127.0.0.1");
    s.port = sink.port();
    s.from = QStringLiteral("mirvek@example.test");
    s.to = QStringLiteral("owner@example.test");
    s.connectTimeoutMs = 5000;
    s.totalTimeoutMs = 10'000;
    return s;
}

} // namespace

TEST(SmtpSend, SendsOverStartTlsWithLoginAndTheMailReadsBack)
{
    SmtpSink sink;
    ASSERT_TRUE(sink.enableTls());
    sink.requireLogin(QStringLiteral("keiba"), QStringLiteral("s3cret-pass"));
    ASSERT_NE(sink.listen(), 0);

    SmtpSettings s = settingsFor(sink);
    // Two recipients in one string: the semicolon separates them and the space after it must not
    // end up in the second address, as the recipient check below shows.
    s.to = QStringLiteral("owner@example.test; phone@example.test");
    s.user = QStringLiteral("keiba");
    s.password = QStringLiteral("s3cret-pass");
    // The sink's own certificate has to be named as trusted. Without it the send ends in
    // rc::Unexpected, which is the "untrusted certificate" row of the next test.
    s.caFile = sink.certificateFile();
    const QString body = QStringLiteral("東京11R芝1600m\r\n(15:40)\r\n\r\n○ 的中あり\r\nｶﾞｲﾄﾞ\r\n");
    ManualClock clock(QDateTime(QDate(2026, 12, 13), QTime(15, 58)));
    QStringList log;
    SmtpOutcome outcome;
    const int result = SmtpSend(
        s, ToIso2022Jp(body), QStringLiteral("12/13東京11R 成績　テスト"), &clock,
        [&](const QString &line) { log << line; }, nullptr, &outcome);
    ASSERT_EQ(result, rc::Ok) << outcome.error.toStdString();
    EXPECT_EQ(
        log, QStringList({ QStringLiteral("SMTP接続"), QStringLiteral("メール送信"), QStringLiteral("SMTP切断") }));

    const auto mails = sink.mails();
    // Must be an ASSERT: mails[0] is read next and would be out of range on an empty list.
    ASSERT_EQ(mails.size(), 1);
    const auto &m = mails[0];
    EXPECT_TRUE(m.encrypted);
    EXPECT_EQ(m.user, QStringLiteral("keiba"));
    EXPECT_EQ(m.from, QStringLiteral("mirvek@example.test"));
    EXPECT_EQ(
        m.recipients, QStringList({ QStringLiteral("owner@example.test"), QStringLiteral("phone@example.test") }));
    EXPECT_EQ(m.subject(), QStringLiteral("12/13東京11R 成績　テスト"));
    EXPECT_EQ(m.header("Content-Type"), QByteArray("text/plain; charset=ISO-2022-JP"));
    EXPECT_EQ(m.header("Content-Transfer-Encoding"), QByteArray("base64"));
    // The clock's 15:58 on 13 December 2026 appears here and, as 20261213155800000 down to the
    // millisecond, in the Message-ID. The match stops at the plus sign, leaving the digits of the
    // zone offset open.
    EXPECT_TRUE(m.header("Date").startsWith("13 Dec 2026 15:58:00 +")) << m.header("Date").toStdString();
    EXPECT_TRUE(m.header("Message-ID").startsWith("<20261213155800000."));
    EXPECT_TRUE(m.header("Message-ID").endsWith("@example.test>"));
    EXPECT_EQ(m.bodyBytes(), ToIso2022Jp(body));
    // The half-width ｶﾞｲﾄﾞ of the input comes back as full-width ガイド: ISO-2022-JP has no
    // half-width katakana, so the conversion folds each kana and its voicing mark into one
    // character.
    EXPECT_EQ(m.body(), QStringLiteral("東京11R芝1600m\r\n(15:40)\r\n\r\n○ 的中あり\r\nガイド\r\n"));

    // The conversation is reported, the login never.
    const QString talk = outcome.conversation.join(QLatin1Char('\n'));
    EXPECT_TRUE(talk.contains(QStringLiteral("C: STARTTLS")));
    EXPECT_TRUE(talk.contains(QStringLiteral("S: 235")));
    EXPECT_FALSE(talk.contains(QStringLiteral("s3cret")));
    EXPECT_FALSE(talk.contains(QString::fromLatin1(QByteArray("s3cret-pass").toBase64())));
    // The login can also travel as one base64 block of NUL, user, NUL, password. The length is
    // given (1 + 5 + 1 + 11 = 18) because the leading NUL would otherwise end the string at once.
    EXPECT_FALSE(talk.contains(QString::fromLatin1(QByteArray("\0keiba\0s3cret-pass", 18).toBase64())));
}

TEST(SmtpSend, FailuresEndWithTheirLogLinesAndNeverHang)
{
    // TlsUntrusted turns TLS on in the sink but leaves caFile unset, so the certificate cannot be
    // verified.
    enum Setup { Plain, TlsUntrusted };
    struct Row
    {
        const char *name;
        Setup setup;
        SmtpSink::Behaviour behaviour;
        // How many connections the sink fails before it behaves normally. With 1 and retry on, the
        // second attempt delivers; with 3, all the attempts are used up.
        int refusedConnections;
        bool retry;
        bool login;
        int expected;
        int attempts;
        // Pause time summed on the manual clock: 3000 ms between two attempts and none after the
        // last, so 2 attempts give 3000 and 3 give 6000.
        qint64 waitedMs;
        int mailsStored;
    } rows[] = {
        { "refused login", Plain, SmtpSink::Behaviour::RefuseAuth, 0, false, true, rc::Unexpected, 1, 0, 0 },
        { "drop after DATA", Plain, SmtpSink::Behaviour::CloseAfterData, 0, false, false, rc::Unexpected, 1, 0, 0 },
        { "silent server", Plain, SmtpSink::Behaviour::NeverAnswer, 0, false, false, rc::Unexpected, 1, 0, 0 },
        { "untrusted certificate", TlsUntrusted, SmtpSink::Behaviour::Normal, 0, false, false, rc::Unexpected, 1, 0,
            0 },
        { "retry then success", Plain, SmtpSink::Behaviour::Normal, 1, true, false, rc::Ok, 2, 3000, 1 },
        { "three failures", Plain, SmtpSink::Behaviour::Normal, 3, true, false, rc::Unexpected, 3, 6000, 0 },
        { "no retry without MailRetry", Plain, SmtpSink::Behaviour::Normal, 1, false, false, rc::Unexpected, 1, 0, 0 },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        SmtpSink sink;
        if (row.setup == TlsUntrusted) {
            ASSERT_TRUE(sink.enableTls());
        }
        if (row.login) {
            sink.requireLogin(QStringLiteral("keiba"), QStringLiteral("pw"));
        }
        sink.setBehaviour(row.behaviour);
        sink.failConnections(row.refusedConnections);
        ASSERT_NE(sink.listen(), 0);
        SmtpSettings s = settingsFor(sink);
        s.retry = row.retry;
        s.totalTimeoutMs = 400; // the silent server is given up after this
        // The password differs from the "pw" the sink requires, so this login cannot succeed.
        if (row.login) {
            s.user = QStringLiteral("keiba");
            s.password = QStringLiteral("wrong");
        }
        ManualClock clock;
        QStringList log;
        SmtpOutcome outcome;
        const int result = SmtpSend(
            s, ToIso2022Jp(QStringLiteral("本文\r\n")), QStringLiteral("件名"), &clock,
            [&](const QString &line) { log << line; }, nullptr, &outcome);
        EXPECT_EQ(result, row.expected) << outcome.error.toStdString();
        EXPECT_EQ(outcome.attempts, row.attempts);
        // The silent server row expects 0 here although it runs into the 400 ms limit: that limit
        // is not counted on the manual clock, only retry pauses are.
        EXPECT_EQ(clock.waited(), row.waitedMs);
        EXPECT_EQ(sink.mails().size(), row.mailsStored);
        EXPECT_EQ(log.count(QStringLiteral("SMTP接続")), row.attempts);
        EXPECT_EQ(log.count(QStringLiteral("SMTP切断")), row.attempts); // disconnected in every case
        // One line per repeated attempt, so a single attempt logs none and three attempts log two.
        EXPECT_EQ(log.count(QStringLiteral("メール送信リトライ")), row.attempts - 1);
        if (result != rc::Ok) {
            EXPECT_FALSE(outcome.error.isEmpty());
        }
    }
}

TEST(SmtpSend, RefusesAddressesThatCouldInjectCommands)
{
    SmtpSink sink;
    ASSERT_NE(sink.listen(), 0);
    // A line break that would start a second RCPT command, an address already in angle brackets,
    // and a null string.
    const QString bad[] = { QStringLiteral("owner@example.test\r\nRCPT TO:<x@evil.test>"),
        QStringLiteral("<owner@example.test>"), QString() };
    for (const QString &to : bad) {
        SmtpSettings s = settingsFor(sink);
        s.to = to;
        QStringList log;
        EXPECT_EQ(SmtpSend(
                      s, "x\r\n", QStringLiteral("s"), nullptr, [&](const QString &l) { log << l; }, nullptr),
            rc::Unexpected);
        EXPECT_TRUE(log.isEmpty());
    }
    // Checked after the loop, so it covers all three addresses: each is refused before a
    // connection is opened, which is also why the log stays empty.
    EXPECT_EQ(sink.connections(), 0);
}

// The sink as a program: it listens on 127.0.0.1, keeps each message in its folder and prints the subject.
TEST(SmtpSend, SinkProgramKeepsWhatItReceives)
{
    QTemporaryDir dir;
    const QString mails = dir.filePath(QStringLiteral("mails"));
    const QString portFile = dir.filePath(QStringLiteral("port"));
    QProcess sink;
    sink.start(test::builtProgramPath(QStringLiteral("mirvek-smtpsink")),
        { QStringLiteral("--dir"), mails, QStringLiteral("--port-file"), portFile });
    ASSERT_TRUE(sink.waitForStarted());
    sink.setReadChannel(QProcess::StandardError); // its listening line comes after the port file
    ASSERT_TRUE(sink.waitForReadyRead(30'000)) << "no listening line";
    // waitForReadyRead watches only the current channel, so switch back before the loop below
    // waits for the subject line.
    sink.setReadChannel(QProcess::StandardOutput);
    QFile port(portFile);
    ASSERT_TRUE(port.open(QIODevice::ReadOnly));
    SmtpSettings s;
    s.server = QStringLiteral("127.0.0.1");
    // toUInt gives 0 for an empty or malformed file, which the next check catches.
    s.port = static_cast<quint16>(port.readAll().trimmed().toUInt());
    ASSERT_NE(s.port, 0);
    s.from = QStringLiteral("mirvek@example.test");
    s.to = QStringLiteral("owner@example.test");
    s.connectTimeoutMs = 5000;
    s.totalTimeoutMs = 10'000;
    ManualClock clock(QDateTime(QDate(2026, 12, 13), QTime(15, 58)));
    ASSERT_EQ(SmtpSend(s, ToIso2022Jp(QStringLiteral("○ 的中あり\r\n")), QStringLiteral("12/13東京11R 成績"), &clock,
                  nullptr, nullptr),
        rc::Ok);
    QByteArray out;
    // The line may arrive in pieces, so collect until the newline. A timeout or the end of the
    // process also ends the loop, and the comparison below then fails.
    while (!out.contains('\n') && sink.waitForReadyRead(30'000))
        out += sink.readAllStandardOutput();
    // Stop the sink only after its output has been read. It has to handle the request and exit
    // with 0; dying from the signal would count as CrashExit.
    sink.terminate();
    ASSERT_TRUE(sink.waitForFinished(30'000));
    EXPECT_EQ(sink.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sink.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(out), QStringLiteral("mail-0001.eml  12/13東京11R 成績\n"));
    QByteArray shown;
    ASSERT_EQ(test::runBuiltProgram(QStringLiteral("mirvek-smtpsink"),
                  { QStringLiteral("--show"), QDir(mails).filePath(QStringLiteral("mail-0001.eml")) }, &shown),
        0);
    // The CRLF of the body is shown as a plain newline, with one more newline after the body.
    EXPECT_EQ(QString::fromUtf8(shown), QStringLiteral("Subject: 12/13東京11R 成績\n\n○ 的中あり\n\n"));
    EXPECT_EQ(test::runBuiltProgram(QStringLiteral("mirvek-smtpsink"), { QStringLiteral("--help") }), 0);
    // A port that is not a number is a usage error with exit code 2, while --help ends with 0.
    EXPECT_EQ(
        test::runBuiltProgram(QStringLiteral("mirvek-smtpsink"), { QStringLiteral("--port"), QStringLiteral("x") }), 2);
}
