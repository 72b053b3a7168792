/*
 * Runs the built mirvek-cli as a separate process and checks its mail-test and judge commands by
 * exit status, printed text and effect. The mail test writes the settings file, points it at a
 * local SMTP sink and reads back what arrived, then repeats the command with no server there. The
 * judge test puts a payout into the race database and voting lines into the day's log file, so the
 * expected totals can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/utils.h"
#include "autovote/autoreport.h"
#include "autovote/votinglog.h"
#include "autovote/mailtext.h"
#include "base/sjis.h"
#include "import/sqlitedb.h"
#include "smtpsink.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

// The same day is also written out as text in the voting lines, the payout row and the command
// arguments; change them together.
const QDate Day(2026, 12, 13);

// Builds one voting log line for race 11 at course 05. The start time goes into the first field,
// which is what judge --start selects by, and the amount is in units of 100 yen, so 10 becomes
// 00010 and means 1000 yen.
QString umarenLine(const QString &start, int first, int second, int units)
{
    // Gives 18 digits with a 1 at the horse's place: 5 gives 000010000000000000. Zero leaves them
    // all 0, as for the unused third horse; h must not exceed 18.
    auto mask = [](int h) {
        QString m(18, QLatin1Char('0'));
        if (h > 0)
            m[h - 1] = QLatin1Char('1');
        return m;
    };
    return joinCommaText({ QStringLiteral("NETVOTELOG001_") + start + QStringLiteral("_001"),
        QStringLiteral("20261213"), QStringLiteral("0000"), QStringLiteral("15:30"), QStringLiteral("00"),
        QStringLiteral("20261213"), QStringLiteral("05"), QStringLiteral("11"), QStringLiteral("4"),
        QStringLiteral("0"), mask(first) + mask(second) + mask(0), QStringLiteral("0"),
        QString::asprintf("%.5d", units), QStringLiteral("abc*****"), QStringLiteral("1") });
}

} // namespace

TEST(MailCommands, MailTestSendsWithTheSavedSettings)
{
    TempProgramFolder home;
    SmtpSink sink;
    ASSERT_NE(sink.listen(), 0);
    home.writeFile(QStringLiteral("mirvekauto.ini"),
        sjis::fromUnicode(QStringLiteral("[Mail]\r\nMailServer=127.0.0.1\r\nMailFrom=mirvek@example.test\r\n"
                                         "MailTo=owner@example.test\r\nMailSmtp=1\r\nMailSmtpPort=%1\r\n")
                              .arg(sink.port())));
    QByteArray out, err;
    ASSERT_EQ(runBuiltProgram(QStringLiteral("mirvek-cli"),
                  { QStringLiteral("mail-test"), QStringLiteral("--home"), home.path() }, &out, &err),
        0)
        << err.constData();
    const QString text = QString::fromUtf8(out);
    // 250 is the SMTP reply for a completed step, so the command prints the server's side of the
    // dialogue.
    EXPECT_TRUE(text.contains(QStringLiteral("S: 250"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("テストメールを送信しました")));
    const auto mails = sink.mails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].subject(), TestMailSubject());
    EXPECT_EQ(mails[0].body(), TestMailBody());

    // Nothing listens any more: the failure is told and the status says so.
    home.writeFile(QStringLiteral("mirvekauto.ini"),
        sjis::fromUnicode(QStringLiteral("[Mail]\r\nMailServer=127.0.0.1\r\nMailFrom=mirvek@example.test\r\n"
                                         "MailTo=owner@example.test\r\nMailSmtp=1\r\nMailSmtpPort=1\r\n")));
    EXPECT_EQ(runBuiltProgram(QStringLiteral("mirvek-cli"),
                  { QStringLiteral("mail-test"), QStringLiteral("--home"), home.path() }, &out, &err),
        1);
    // The failure goes to standard error, while the success text above was on standard output.
    EXPECT_TRUE(QString::fromUtf8(err).contains(QStringLiteral("テストメールを送信できませんでした")));
}

TEST(MailCommands, JudgePrintsHitsAndTotalsOfTheDay)
{
    TempProgramFolder home;
    ASSERT_EQ(runBuiltProgram(
                  QStringLiteral("mirvek-cli"), { QStringLiteral("init"), QStringLiteral("--home"), home.path() }),
        0);
    {
        // The scope ends the test's own use of the database before the command opens it in another
        // process.
        SqliteDatabase db;
        ASSERT_TRUE(db.open(home.filePath(QStringLiteral("db/race.db"))));
        ASSERT_TRUE(db.exec(QStringLiteral(
            "INSERT INTO \"払戻\" (\"開催年月日\", \"競馬場コード\", \"レース番号\", \"出走頭数\", "
            "\"馬連払戻組番1\", \"馬連払戻払戻金1\") VALUES ('2026-12-13', '05', 11, 12, '0105', 1230)")));
    }
    const QString dayFile = dayFilePath(votingLogFolder(home.path()), DayFileKind::Central, Day);
    // QFile does not create missing folders, so the path is made first.
    QDir().mkpath(QFileInfo(dayFile).path());
    QFile f(dayFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(sjis::fromUnicode(umarenLine(QStringLiteral("101500"), 1, 5, 10) + QStringLiteral("\r\n")
        + umarenLine(QStringLiteral("101500"), 1, 7, 5) + QStringLiteral("\r\n")
        + umarenLine(QStringLiteral("093000"), 1, 5, 1) + QStringLiteral("\r\n")));
    // Closing writes out the buffered lines, which the command must find on disk.
    f.close();

    QByteArray out, err;
    ASSERT_EQ(runBuiltProgram(QStringLiteral("mirvek-cli"),
                  { QStringLiteral("judge"), QStringLiteral("--home"), home.path(), QStringLiteral("--date"),
                      QStringLiteral("20261213"), QStringLiteral("--start"), QStringLiteral("101500") },
                  &out, &err),
        0)
        << err.constData();
    // The run of 101500 staked 10 + 5 units, so 1500 yen. The payout of 1230 per 100 yen falls on
    // 1-5 only: 1230 * 10 = 12300.
    EXPECT_EQ(QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
        QStringList(
            { QStringLiteral("東京11R  投票 1500円  ○ 的中あり  払戻 12300円"), QStringLiteral("    01-05 (12300)円"),
                QStringLiteral("投票累計 (1500)円"), QStringLiteral("払戻累計 (12300)円") }));

    // Without --start every run of the day counts.
    ASSERT_EQ(runBuiltProgram(QStringLiteral("mirvek-cli"),
                  { QStringLiteral("judge"), QStringLiteral("--home"), home.path(), QStringLiteral("--date"),
                      QStringLiteral("20261213") },
                  &out, &err),
        0);
    // The run of 093000 adds one more unit on 1-5: 1230 * 11 = 13530.
    EXPECT_TRUE(QString::fromUtf8(out).contains(QStringLiteral("払戻累計 (13530)円")));
    // No voting lines were written for the 14th, and the command reports that with status 1.
    EXPECT_EQ(runBuiltProgram(QStringLiteral("mirvek-cli"),
                  { QStringLiteral("judge"), QStringLiteral("--home"), home.path(), QStringLiteral("--date"),
                      QStringLiteral("20261214") },
                  &out, &err),
        1);
}
