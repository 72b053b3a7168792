#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "autovote/autodrivesession.h"
#include "autovote/autohandlejoken.h"
#include "base/clock.h"
#include "import/sqlitedb.h"
#include "index/openedprogram.h"
#include "autovote/conditionfile.h"
#include "smtpsink.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

/** A generated weekend at 中山 whose Sunday is delivered as a real-time day, and one 馬連 condition. */
class AutoDriveWorld : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_home = new TempProgramFolder;
        const QString h = s_home->path();
        ASSERT_EQ(
            runBuiltProgram(QStringLiteral("mirvek-cli"), { QStringLiteral("init"), QStringLiteral("--home"), h }), 0);
        ASSERT_EQ(runBuiltProgram(QStringLiteral("mirvek-feedgen"),
                      { QStringLiteral("--home"), h, QStringLiteral("--from"), QStringLiteral("20240106"),
                          QStringLiteral("--to"), QStringLiteral("20240107"), QStringLiteral("--courses"),
                          QStringLiteral("06"), QStringLiteral("--realtime-day"), QStringLiteral("20240107") }),
            0);
        ASSERT_EQ(
            runBuiltProgram(QStringLiteral("mirvek-cli"), { QStringLiteral("import"), QStringLiteral("--home"), h }),
            0);
        // The accumulated feed already holds the day's final race data; the race table of the morning had the
        // post time from before the day's change (TC), which the real-time data then brings.
        QFile changes(h + QStringLiteral("/feed/JV/RT/0B14/20240107.txt"));
        ASSERT_TRUE(changes.open(QIODevice::ReadOnly));
        for (const QByteArray &record : changes.readAll().split('\n')) {
            if (!record.startsWith("TC"))
                continue;
            SqliteDatabase race;
            ASSERT_TRUE(race.open(h + QStringLiteral("/db/race.db")));
            SqliteStatement st = race.prepare(QStringLiteral("UPDATE レース詳細 SET 発走時刻 = ? WHERE 開催年月日 = "
                                                             "'2024-01-07' AND 競馬場コード = ? AND レース番号 = ?"));
            st.bind(1, QString::fromLatin1(record.mid(39, 4)));
            st.bind(2, QString::fromLatin1(record.mid(19, 2)));
            st.bind(3, record.mid(25, 2).toInt());
            ASSERT_TRUE(st.exec());
            ASSERT_EQ(race.changes(), 1);
        }
        TAutoHandleJoken j;
        j.Clear(1);
        j.rec.enabled = true;
        j.rec.joCodes = QStringLiteral("06");
        j.rec.kakeshiki = 4;
        ASSERT_TRUE(writeConditionFile(conditionListPath(h), { j.SaveToLine() }));
    }
    static void TearDownTestSuite()
    {
        delete s_home;
        s_home = nullptr;
    }
    static int autodrive(const QStringList &extra, QString *out)
    {
        QByteArray o, e;
        const int rc = runBuiltProgram(QStringLiteral("mirvek-cli"),
            QStringList { QStringLiteral("autodrive"), QStringLiteral("--home"), s_home->path() } + extra, &o, &e);
        *out = QString::fromUtf8(o) + QString::fromUtf8(e);
        return rc;
    }
    static TempProgramFolder *s_home;
};

TempProgramFolder *AutoDriveWorld::s_home = nullptr;

} // namespace

/** Runs the race day in this process on a manual clock; the screen log lines come back joined. */
int drive(const QString &home, const SessionRequest &request, ManualClock *clock, QString *out)
{
    OpenedProgram program(home);
    OpenedProgram::Options options;
    options.catalogue = OpenedProgram::Catalogue::IfPresent;
    if (!program.open(options)) {
        *out = program.error();
        return 1;
    }
    AutoDriveSession session(program, request, clock);
    QStringList lines;
    session.setLineSink([&](const QString &l) { lines << l; });
    session.setMessageSink([&](const QString &l) { lines << l; });
    const int end = session.run();
    *out = lines.join(QLatin1Char('\n'));
    return end;
}

// The headless runner lives through the real-time day, its clock advanced tick by tick.
TEST_F(AutoDriveWorld, LiveDayHandlesTheDaysChanges)
{
    SessionRequest request;
    request.date = QDate(2024, 1, 7);
    request.simulatedClock = true;
    ManualClock clock(QDateTime(request.date, QTime(9, 0)));
    QString out;
    ASSERT_EQ(drive(s_home->path(), request, &clock, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("投票候補レース数： 12"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("自動運転開始")));
    EXPECT_EQ(out.count(QStringLiteral("Rの投票処理")), 12);
    EXPECT_EQ(out.count(QStringLiteral("Rの処理終了")), 12);
    EXPECT_EQ(out.count(QStringLiteral("中央競馬　速報データ取得成功")), 12);
    EXPECT_EQ(out.count(QStringLiteral("中央競馬　速報オッズ取得成功")), 12);
    // The day's post-time change (TC) is taken in with the first race's data and its race waits for the new time.
    EXPECT_EQ(out.count(QStringLiteral("の発走時刻変更を確認（")), 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("全レースの処理を完了")));
    EXPECT_TRUE(out.contains(QStringLiteral("自動運転終了")));
    EXPECT_LT(clock.now(), QDateTime(request.date, QTime(18, 0)));

    // A second start on the same day finds every race processed.
    clock.setNow(QDateTime(request.date, QTime(9, 0)));
    ASSERT_EQ(drive(s_home->path(), request, &clock, &out), 0) << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("Rの投票処理")), 0) << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("は本日処理済みのため対象外")), 12);
}

// With mail on, the results of every race and the end of the run reach a local SMTP server.
TEST_F(AutoDriveWorld, LiveDayMailsTheResultsAndItsEnd)
{
    SmtpSink sink;
    ASSERT_NE(sink.listen(), 0);
    const QString h = s_home->path();
    QFile::remove(h + QStringLiteral("/Auto/2024/01/07/AutoRun20240107.txt")); // a fresh day, not a restart
    QFile ini(h + QStringLiteral("/mirvekauto.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[Mail]\r\nMailEnabled=1\r\nMailServer=127.0.0.1\r\nMailSmtp=1\r\nMailSmtpPort=%1\r\n"
                             "MailFrom=mirvek@example.test\r\nMailTo=owner@example.test\r\nMailAllSeisekiInfo=1\r\n")
                  .arg(sink.port())
                  .toLatin1());
    ini.close();
    SessionRequest request;
    request.date = QDate(2024, 1, 7);
    request.simulatedClock = true;
    ManualClock clock(QDateTime(request.date, QTime(9, 0)));
    QString out;
    const int end = drive(h, request, &clock, &out);
    QFile::remove(h + QStringLiteral("/mirvekauto.ini"));
    QFile::remove(h + QStringLiteral("/Auto/2024/01/07/AutoRun20240107.txt"));
    ASSERT_EQ(end, 0) << out.toStdString();
    // Nothing was voted, so the run ends once the last race is processed: before that race's results are due.
    EXPECT_EQ(out.count(QStringLiteral("R 成績メール送信完了")), 11) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("メール送信処理エラー")));

    const auto mails = sink.mails();
    ASSERT_EQ(mails.size(), 12);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(mails[i].subject(), QStringLiteral("01/07成績情報"));
        const QString body = mails[i].body();
        EXPECT_TRUE(body.startsWith(QStringLiteral("中山"))) << body.toStdString();
        EXPECT_TRUE(body.contains(QStringLiteral("[払戻金]\r\n単勝 "))) << body.toStdString();
        EXPECT_TRUE(body.contains(QStringLiteral("[着順]\r\n1着 "))) << body.toStdString();
    }
    EXPECT_EQ(mails[11].subject(), QStringLiteral("01/07自動運転"));
    EXPECT_TRUE(mails[11].body().endsWith(QStringLiteral("\r\n自動運転終了\r\n")));
}

TEST_F(AutoDriveWorld, ReplayProcessesEveryRaceAtOnce)
{
    SessionRequest request;
    request.date = QDate(2024, 1, 6);
    request.replay = true;
    request.simulatedClock = true;
    ManualClock clock(QDateTime(QDate(2024, 2, 1), QTime(20, 0)));
    QString out;
    ASSERT_EQ(drive(s_home->path(), request, &clock, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("シミュレーション開始")));
    EXPECT_EQ(out.count(QStringLiteral("Rの処理終了")), 12);
    EXPECT_TRUE(out.contains(QStringLiteral("投票金額合計 = 0円")));
}

TEST_F(AutoDriveWorld, ConsoleRunnerAnswersHelpAndRefusals)
{
    QString out;
    EXPECT_EQ(autodrive({ QStringLiteral("--date"), QStringLiteral("20240110"), QStringLiteral("--replay") }, &out), 4);
    EXPECT_TRUE(out.contains(QStringLiteral("指定された日付のレースデータが存在しません"))) << out.toStdString();
    EXPECT_EQ(autodrive({ QStringLiteral("--speed"), QStringLiteral("0") }, &out), 2);
    EXPECT_EQ(autodrive({ QStringLiteral("--help") }, &out), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("--test-mode")));
}
