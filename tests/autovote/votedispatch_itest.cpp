/*
 * Runs the vote dispatcher end to end against a paper voting library, a data link folder and a
 * local voting site, then compares what each side recorded. A test builds a rig, writes fault
 * settings into its temporary home, starts it and hands vote lines to the dispatcher. The result
 * is then read back from the journal, the ledger, the voting log, the screen log and the accepted
 * amount, which must agree. Faults and account settings have to be in place before the vote is
 * made. Other tests cover the checks made before a run may start and the command that lists the
 * journal.
 */
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "../simulation/qtprint.h"

#include "app/config.h"
#include "app/errorlog.h"
#include "autovote/autodrivesession.h"
#include "autovote/autohandlejoken.h"
#include "autovote/netvotelibrary.h"
#include "autovote/votedispatch.h"
#include "autovote/votejournal.h"
#include "autovote/voteline.h"
#include "autovote/votinglog.h"
#include "base/clock.h"
#include "base/resultcodes.h"
#include "base/sjis.h"
#include "import/sqlitedb.h"
#include "platform/cardvotelibrary.h"
#include "platform/feeddatalink.h"
#include "testsupport.h"
#include "votesite.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

// The meeting date shared by the race data, the vote lines, the clock and the journal. Some tests
// repeat it as text, such as 20240106 or 2024/01/06, so changing it means changing those strings
// too.
const QDate Day(2024, 1, 6);

// Supplies one race, number 11, for each course. With the default list the run's index 0 is course
// 06 and index 1 is course 44, the central and the local race that the tests address by index.
class DayOfRaces : public RaceDayData
{
public:
    QStringList courses { QStringLiteral("06"), QStringLiteral("44") };
    int races(const QDate &, const QStringList &, QList<DayRace> *out) override
    {
        for (const QString &c : courses) {
            DayRace r;
            r.dataKind = QStringLiteral("2");
            r.courseCode = c;
            r.raceNo = 11;
            r.postTime = QStringLiteral("1500");
            *out << r;
        }
        return rc::Ok;
    }
    int conditionRaces(const QString &, const QDate &, QList<QPair<QString, int>> *out) override
    {
        for (const QString &c : courses)
            *out << qMakePair(c, 11);
        return rc::Ok;
    }
    // Reports success without adding a runner, so these tests work with an empty runner list.
    int runners(const QDate &, const QString &, int, QList<QPair<int, qint32>> *) override { return rc::Ok; }
    QString postTime(const QDate &, const QString &, int) override { return QStringLiteral("1500"); }
};

// Builds the stored text of one enabled condition. Its joCodes joins two-digit course codes
// without a separator, so "0644" covers both 06 and 44 and one condition is enough for both races.
QString conditionLine()
{
    TAutoHandleJoken j;
    j.Clear(1);
    j.rec.enabled = true;
    j.rec.joCodes = QStringLiteral("0644");
    j.rec.kakeshiki = 1;
    return j.SaveToLine();
}

/** n central lines with stakes 1, 2, 3, … (100-yen units), all different. */
QStringList centralLines(int n, const QString &course = QStringLiteral("06"))
{
    QStringList lines;
    for (int i = 0; i < n; ++i)
        lines << buildVoteLine(Day, course, 11, 1, 1 + i % 16, 0, 0, i + 1);
    return lines;
}

// Adds the stakes in yen as the dispatcher itself counts them. Stakes 1, 2, 3 and 4 give 100 + 200
// + 300 + 400 = 1000 yen.
qint64 yen(const QStringList &lines)
{
    qint64 sum = 0;
    for (const QString &l : lines)
        sum += TVoteDispatch::lineYen(l);
    return sum;
}

// Reads the bets the paper library holds, in order of insertion, so the result can be compared
// directly with the lines sent. A database that can't be opened gives an empty list, the same
// answer as no bets.
QStringList ledgerLines(const QString &home)
{
    QStringList out;
    SqliteDatabase db;
    if (!db.open(QDir(home).filePath(QStringLiteral("netvote-paper.db"))))
        return out;
    SqliteStatement q = db.prepare(QStringLiteral("SELECT line FROM bets ORDER BY id"));
    while (q.step() == SqliteStatement::Step::Row)
        out << q.columnText(0);
    return out;
}

// Joins the lines of the matching log files in file name order. The files are Shift_JIS with CRLF
// line ends, so they are decoded before splitting, and the empty piece after the last line end is
// dropped. A file that can't be opened adds nothing.
QStringList dropLines(const QString &folder, const QString &pattern)
{
    QStringList out;
    for (const QString &f : QDir(folder).entryList({ pattern }, QDir::Files, QDir::Name)) {
        QFile file(QDir(folder).filePath(f));
        if (file.open(QIODevice::ReadOnly))
            out += sjis::toUnicode(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    return out;
}

/** Keeps the account reports a dispatch hands over for the race's vote mail. */
class ReportRecorder : public RaceJudge
{
public:
    QList<AccountVoteReport> reports;
    int JudgeRace(AutoDriveRun &, int) override { return rc::Ok; }
    void SendResultsMail(AutoDriveRun &, int) override { }
    void SendEndMail(AutoDriveRun &, const QString &) override { }
    void AppendAccountMailPart(AutoDriveRun &, int, const AccountVoteReport &report) override { reports << report; }
};

// One program folder with everything a vote needs. The home comes first because config and errors
// are initialised from its path, and members are built in the order they are declared. The clock,
// race data and error log also precede the run that receives their addresses, so they outlive it.
struct Rig
{
    TempProgramFolder home;
    // Starts at 10:00, five hours before the 15:00 post time, and reports how long the code under
    // test has waited.
    ManualClock clock { QDateTime(Day, QTime(10, 0)) };
    DayOfRaces day;
    TConfig config { home.path() };
    TErrorLog errors { home.path(), true };
    NetvoteLibrary library;
    std::unique_ptr<FeedDataLink> nv;
    std::unique_ptr<VoteJournal> journal;
    std::unique_ptr<AutoDriveRun> run;
    std::unique_ptr<TVoteDispatch> dispatch;
    DispatchSettings settings;
    ReportRecorder reports;

    Rig()
    {
        config.ipatAccounts[0] = IpatAccount { true, QStringLiteral("メイン"), QStringLiteral("AB123456"),
            QStringLiteral("12345678"), QStringLiteral("1234"), QStringLiteral("5678") };
        config.rakutenAccount
            = RakutenAccount { QStringLiteral("user"), QStringLiteral("pass"), QStringLiteral("9999"), QString() };
        // The settings file written below is the library's own: these codes were handed over already.
        config.netvoteHandedCodes = IpatCodes { QStringLiteral("AB123456"), QStringLiteral("12345678"),
            QStringLiteral("1234"), QStringLiteral("5678") };
        // Two retries with 3 seconds before each allow three calls per chunk at most and 2 × 3000
        // = 6000 ms of waiting. The failure table below depends on both numbers.
        settings.retryCount = 2;
        settings.retryWaitSeconds = 3;
        // The data link works in this folder. A faults.ini written here after construction but
        // before the vote still takes effect, which the local race test relies on.
        nv = std::make_unique<FeedDataLink>(DataLinkFamily::NV, home.filePath(QStringLiteral("feed/NV")));
        QDir().mkpath(home.filePath(QStringLiteral("feed/NV")));
        paperSettings({});
    }
    // Replaces the whole settings file, so a second call drops the faults set by the first. The
    // added text follows the [Paper] section and can open a section of its own, such as [Fault].
    void paperSettings(const QByteArray &ini)
    {
        home.writeFile(QStringLiteral("netvotesetting.ini"), "[Paper]\r\nStartBalance=1000000\r\n" + ini);
    }
    // Builds the parts that depend on files in the home, so a test writes its settings first. It
    // returns void because ASSERT_TRUE leaves the enclosing function with a plain return. The run
    // and the dispatch are null until it has finished, so vote and log may only be used
    // afterwards.
    void start(bool loadLibrary = true)
    {
        // With false the dispatch still receives the library object, but unloaded. Local races and
        // the refusal tests work that way.
        if (loadLibrary) {
            QString why;
            ASSERT_TRUE(library.load(QStringLiteral(MIRVEK_BINARY_DIR "/src/libnetvote-paper.so"), &why))
                << why.toStdString();
            library.setHost(home.path(), &clock);
        }
        // Loading picks up intents already on disk, so an entry written by an earlier journal
        // object is known before the dispatch sees its first vote.
        journal = std::make_unique<VoteJournal>(votingLogFolder(home.path()), Day);
        ASSERT_TRUE(journal->load());
        run = std::make_unique<AutoDriveRun>(home.path(), &clock, &day, &errors);
        RunOptions options;
        options.meetingDate = Day;
        options.conditionLines = { conditionLine() };
        run->Prepare(options, AutoDriveRun::Mode::Live);
        dispatch
            = std::make_unique<TVoteDispatch>(config, settings, &library, nv.get(), journal.get(), &errors, &reports);
    }
    // Votes the lines for one race of the run. Accounts count from 1, so account 1 uses
    // ipatAccounts[0], while races count from 0.
    int vote(int raceIndex, int account, const QStringList &lines, qint32 *accepted)
    {
        return dispatch->Vote(*run, raceIndex, account, lines, accepted);
    }
    // Entries are joined with a bare line feed, while a multi-line message keeps its own CRLF
    // inside. That is why expected texts below contain CRLF.
    QString log() const { return run->logLines().join(QLatin1Char('\n')); }
    QString tohyoLog() const { return votingLogFolder(home.path()); }
};

} // namespace

// A call takes at most 50 lines, so 51 become a chunk of 50 and a chunk of 1. Stakes 1 to 51 add
// up to 1326 units, or 132,600 yen, and the amount must cover both chunks.
TEST(VoteDispatch, FiftyOneLinesMakeTwoCallsAndEveryAcceptedLineIsLogged)
{
    Rig rig;
    rig.start();
    // Set after start, because the run has its races only once Prepare has been called. The same
    // pairs must come back in the account report.
    rig.run->races()[0].substitutes = { { 1, 6 }, { 1, 8 } };
    const QStringList lines = centralLines(51);
    qint32 accepted = 0;
    ASSERT_EQ(rig.vote(0, 1, lines, &accepted), rc::Ok);
    EXPECT_EQ(accepted, yen(lines));
    ASSERT_EQ(rig.journal->entries().size(), 2);
    EXPECT_EQ(rig.journal->entries()[0].lineCount, 50);
    EXPECT_EQ(rig.journal->entries()[1].lineCount, 1);
    EXPECT_TRUE(rig.journal->unconfirmed().isEmpty());
    // Equality with the sent list proves order as well as content: no line is lost, doubled or
    // moved at the chunk boundary.
    EXPECT_EQ(ledgerLines(rig.home.path()), lines);
    const QStringList logged = dropLines(rig.tohyoLog(), QStringLiteral("ipat*"));
    ASSERT_EQ(logged.size(), 51);
    // Line numbers run on across calls: the single line of the second chunk is 00051, not 00001.
    EXPECT_EQ(VotingLogLine::parse(logged[50]).field(12), QStringLiteral("00051"));
    // The voting log keeps the first three characters of the code and masks the rest.
    EXPECT_EQ(VotingLogLine::parse(logged[0]).field(13), QStringLiteral("AB1*****"));
    EXPECT_TRUE(rig.log().contains(QStringLiteral("使用投票口座 = メイン  買い目の数 = 51")));
    EXPECT_TRUE(rig.log().contains(QStringLiteral("投票結果 …… 投票結果正常")));
    EXPECT_TRUE(rig.log().contains(QStringLiteral("投票金額 = ") + QString::number(yen(lines)) + QStringLiteral("円")));
    // The wait belongs to retries; going on from one chunk to the next costs no time.
    EXPECT_EQ(rig.clock.waited(), 0);
    // The vote mail's part of the account: what was accepted, per line, and the race's substitutes.
    ASSERT_EQ(rig.reports.reports.size(), 1);
    const AccountVoteReport &report = rig.reports.reports[0];
    EXPECT_EQ(report.accountName, QStringLiteral("メイン"));
    EXPECT_EQ(report.accepted, yen(lines));
    EXPECT_EQ(report.lines, lines);
    // Each chunk has its own status text with one character per line, "0" for accepted: fifty
    // characters, then one.
    EXPECT_EQ(report.chunkStatuses.mid(0, 2), (QStringList { QString(50, QLatin1Char('0')), QStringLiteral("0") }));
    EXPECT_EQ(report.resultMessage, QStringLiteral("投票結果正常"));
    EXPECT_EQ(report.substitutes, (QList<QPair<int, int>> { { 1, 6 }, { 1, 8 } }));
    // No code appears in any log.
    for (const QString &text :
        { rig.log(), rig.errors.lines().join(QLatin1Char('\n')), logged.join(QLatin1Char('\n')) })
        EXPECT_FALSE(text.contains(QStringLiteral("AB123456")) || text.contains(QStringLiteral("12345678")));
}

// Each row sets a fault and states how many calls, how much waiting and how many accepted lines
// must follow. Every attempt writes its own intent, so the number of journal entries is the number
// of calls, retries included.
TEST(VoteDispatch, FailuresRetriesAndTheAccountResult)
{
    struct Case
    {
        const char *name;
        QByteArray faults;
        int lines;
        int calls; // journal intents
        qint64 waitedMs;
        int acceptedLines; // the first n lines, in order, unless status-picked below
        QString message;
    };
    // The hundreds digit decides: -15805 and -15803 have an 8 there and end the account without a
    // wait, while -2002 has a 0 and is retried. With Times=2 two calls fail and the third
    // succeeds. Without it all three fail, and no wait follows the last one. With FromCall=2 the
    // first 50 lines are already bet, so the message speaks of a partial error and their amount
    // stays.
    const QList<Case> cases = {
        { "8 in the hundreds stops the account at once", "[Fault]\r\nResult=-15805\r\n", 51, 1, 0, 0,
            QStringLiteral("投票エラー（コード=-"
                           "15805）\r\n処理：投票\r\n理由：締切または取消により、投票は受け付けられませんでした") },
        { "another code retries after the wait", "[Fault]\r\nResult=-2002\r\nTimes=2\r\n", 3, 3, 6000, 3,
            QStringLiteral("投票結果正常") },
        { "retries run out", "[Fault]\r\nResult=-2002\r\n", 3, 3, 6000, 0,
            QStringLiteral("投票エラー（コード=-2002）") },
        { "the second chunk fails: what came before stays", "[Fault]\r\nResult=-15803\r\nFromCall=2\r\n", 51, 2, 0, 50,
            QStringLiteral("一部投票エラー（コード=-15803）\r\n処理：投票\r\n理由：購入限度額を超過しました") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.paperSettings(c.faults);
        rig.start();
        const QStringList lines = centralLines(c.lines);
        // Starts at -1 so that the comparison below also proves that the amount is written, as 0,
        // when nothing was accepted.
        qint32 accepted = -1;
        rig.vote(0, 1, lines, &accepted);
        EXPECT_EQ(rig.journal->entries().size(), c.calls);
        EXPECT_EQ(rig.clock.waited(), c.waitedMs);
        EXPECT_EQ(accepted, yen(lines.mid(0, c.acceptedLines)));
        // Accepted lines are a prefix of the list in each row, so mid(0, n) gives the expected
        // bets, and an empty list for n = 0.
        EXPECT_EQ(ledgerLines(rig.home.path()), lines.mid(0, c.acceptedLines));
        EXPECT_EQ(dropLines(rig.tohyoLog(), QStringLiteral("ipat*")).size(), c.acceptedLines);
        EXPECT_TRUE(rig.log().contains(QStringLiteral("投票結果 …… ") + c.message)) << rig.log().toStdString();
        // A failed call also gets its outcome written. Only a call whose result is unknown may
        // stay unconfirmed, since that blocks the race in a later run.
        EXPECT_TRUE(rig.journal->unconfirmed().isEmpty());
        if (c.acceptedLines < c.lines) {
            EXPECT_TRUE(rig.log().contains(QStringLiteral("IPAT投票時エラー")));
        }
    }
}

// Once a call has placed bets, repeating it would place them again. Both halves therefore expect
// exactly one journal entry, although neither answer is a plain success.
TEST(VoteDispatch, PartialAcceptanceAndAZeroAmountNeverVoteAgain)
{
    Rig partial;
    // The status has one character per line, so "0100" refuses only the second of four. Stakes 1,
    // 3 and 4 remain, which makes 800 yen.
    partial.paperSettings("[Fault]\r\nPartialStatus=0100\r\n");
    partial.start();
    const QStringList lines = centralLines(4);
    qint32 accepted = 0;
    partial.vote(0, 1, lines, &accepted);
    const QStringList taken = { lines[0], lines[2], lines[3] };
    EXPECT_EQ(accepted, yen(taken));
    EXPECT_EQ(partial.journal->entries().size(), 1) << "a partly accepted call is not repeated";
    EXPECT_EQ(ledgerLines(partial.home.path()), taken);
    const QStringList logged = dropLines(partial.tohyoLog(), QStringLiteral("ipat*"));
    ASSERT_EQ(logged.size(), 3);
    // The second logged line carries number 00003, its position in the call. Refused lines leave a
    // gap instead of being numbered over.
    EXPECT_EQ(VotingLogLine::parse(logged[1]).field(12), QStringLiteral("00003"));
    EXPECT_TRUE(
        partial.log().contains(QStringLiteral("投票結果 …… 一部投票エラー（コード=-15804）\r\n処理：投票\r\n")));

    // The library accepted the lines but answered 0 yen: retrying would bet them twice.
    Rig zero;
    zero.paperSettings("[Fault]\r\nZeroAmount=1\r\n");
    zero.start();
    zero.vote(0, 1, lines, &accepted);
    EXPECT_EQ(zero.journal->entries().size(), 1);
    EXPECT_EQ(ledgerLines(zero.home.path()), lines);
    EXPECT_EQ(dropLines(zero.tohyoLog(), QStringLiteral("ipat*")).size(), 4);
    // The amount follows the lines, 100 + 200 + 300 + 400 = 1000 yen, and not the 0 the library
    // answered.
    EXPECT_EQ(accepted, yen(lines));
}

// Race index 1 is on course 44, which goes through the data link and the Rakuten account even
// though account 1 is passed in. The netvote library is therefore left unloaded.
TEST(VoteDispatch, LocalRacesVoteThroughTheDataLinkControl)
{
    Rig rig;
    // A login answer of -202 must not stop the vote: the call below still returns Ok and all lines
    // are accepted.
    rig.home.writeFile(QStringLiteral("feed/NV/faults.ini"), "[Login]\r\nResult=-202\r\n");
    rig.start(false);
    QStringList lines;
    // Three pairs, 1-2, 2-3 and 3-4, with a stake of 2 units each: 3 × 200 = 600 yen.
    for (int i = 0; i < 3; ++i)
        lines << buildVoteLine(Day, QStringLiteral("44"), 11, 5, 1 + i, 2 + i, 0, 2);
    qint32 accepted = 0;
    ASSERT_EQ(rig.vote(1, 1, lines, &accepted), rc::Ok);
    EXPECT_EQ(accepted, 600);
    EXPECT_TRUE(rig.config.umaConnLoginOpen) << "a good vote leaves the login open";
    EXPECT_TRUE(rig.log().contains(QStringLiteral("使用投票口座 = 楽天銀行  買い目の数 = 3")));
    const QStringList logged = dropLines(rig.tohyoLog(), QStringLiteral("nar*"));
    ASSERT_EQ(logged.size(), 3);
    EXPECT_EQ(VotingLogLine::parse(logged[0]).kind(), VotingLogLine::Kind::Local);
    EXPECT_EQ(VotingLogLine::parse(logged[0]).field(8), QStringLiteral("7")); // ワイド in voting order
    const QByteArray bets = rig.home.readFile(QStringLiteral("feed/NV/bets.txt"));
    EXPECT_EQ(bets.count('\n'), 3);
    // "pass" is the rig's Rakuten password, which must not reach the bets file.
    EXPECT_FALSE(bets.contains("pass"));

    // A refusal with 8 in the hundreds keeps the login; its caption comes from the local table.
    Rig again;
    again.home.writeFile(QStringLiteral("feed/NV/faults.ini"), "[Vote]\r\nResult=-15805\r\n");
    again.start(false);
    again.vote(1, 1, lines, &accepted);
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(again.journal->entries().size(), 1);
    EXPECT_TRUE(again.log().contains(QStringLiteral(
        "投票結果 …… "
        "投票エラー（コード=-15805）\r\n処理：投票\r\n理由：締切または取消により、投票は受け付けられませんでした")));
}

// A code is read without its sign in two parts: the thousands name the step and the last three
// digits the reason. -15805 splits into 15 and 805, and -99123 into 99 and 123, both reported as
// unknown with their number. -1 has no thousands, so the step is empty and the text begins with
// the line break.
TEST(VoteDispatch, LocalCaptionTable)
{
    const QList<QPair<int, QString>> cases = {
        { -15805, QStringLiteral("処理：投票\r\n理由：締切または取消により、投票は受け付けられませんでした") },
        { -12807, QStringLiteral("処理：ログイン\r\n理由：暗証番号が違います") },
        { -1, QStringLiteral("\r\n理由：パラメタにデータがありません") },
        { -99123, QStringLiteral("不明(99)\r\n理由：不明(123)") },
        { -17898, QStringLiteral("処理：投票結果\r\n理由：応答がありません(取消馬指定ありまたはパラメタ不正)") },
    };
    for (const auto &[code, caption] : cases)
        EXPECT_EQ(TVoteDispatch::localCaption(code), caption) << code;
    // Only the digit in the hundreds place counts. -17898 gives 178 hundreds, ending in 8, so it
    // is true; -1800000 gives 18000 hundreds, ending in 0, so it is false despite the 8 further
    // left.
    for (const auto &[code, eight] : QList<QPair<int, bool>> {
             { -15805, true }, { -800, true }, { -17898, true }, { -2002, false }, { 0, false }, { -1800000, false } })
        EXPECT_EQ(TVoteDispatch::hundredsDigitIs8(code), eight) << code;
}

// Collects the cases in which Vote returns Failed before calling a library. No intent may be
// written for them, because an intent without an outcome would count as a possible bet and block
// the race.
TEST(VoteDispatch, MissingLibraryEarlierIntentsAndAccountSix)
{
    Rig missing;
    QString why;
    // The failed load comes before start(false), so the dispatch gets a library that still knows
    // the path it could not load and can name it in the log.
    EXPECT_FALSE(missing.library.load(missing.home.filePath(QStringLiteral("libnetvote-none.so")), &why));
    missing.start(false);
    qint32 accepted = 0;
    EXPECT_EQ(missing.vote(0, 1, centralLines(2), &accepted), rc::Failed);
    EXPECT_TRUE(missing.log().contains(QStringLiteral("投票ライブラリ（")
        + missing.home.filePath(QStringLiteral("libnetvote-none.so"))
        + QStringLiteral("）が読み込めないため、このレースの投票を中止")));
    EXPECT_TRUE(missing.journal->entries().isEmpty());
    // No card library has been set on this dispatch, so account 6 is refused with its own message,
    // independent of the IPAT library.
    EXPECT_EQ(missing.vote(0, 6, centralLines(2), &accepted), rc::Failed);
    EXPECT_TRUE(missing.log().contains(
        QStringLiteral("カード投票ライブラリ（cardvote）が読み込めないため、UMACA（口座6）の投票を中止")));

    Rig noCodes;
    noCodes.config.ipatAccounts[0] = IpatAccount();
    noCodes.start();
    EXPECT_EQ(noCodes.vote(0, 1, centralLines(2), &accepted), rc::Failed);
    EXPECT_TRUE(
        noCodes.log().contains(QStringLiteral("投票口座1の認証コードが設定されていないため、この口座の投票を中止")));
    EXPECT_TRUE(noCodes.journal->entries().isEmpty());

    // An intent of an earlier run (its outcome never written): the race is not voted again.
    Rig rig;
    {
        // The inner scope ends this journal before start loads a new one, so the intent can reach
        // the rig only through the file. The chunk index 0 given here appears as 第1回 in the log.
        VoteJournal earlier(votingLogFolder(rig.home.path()), Day);
        ASSERT_FALSE(earlier
                         .writeIntent(QStringLiteral("20240106090000"), rig.clock.now(), QStringLiteral("06"), 11, 1, 0,
                             centralLines(2), 300)
                         .isEmpty());
    }
    rig.start();
    // Returns the number of unconfirmed intents and marks their races processed. Only course 06 is
    // affected; course 44 stays open.
    EXPECT_EQ(TVoteDispatch::ReportJournal(*rig.run, *rig.journal, &rig.errors), 1);
    EXPECT_TRUE(rig.run->races()[0].processed);
    EXPECT_FALSE(rig.run->races()[1].processed);
    EXPECT_TRUE(rig.log().contains(QStringLiteral("未確認 2024/01/06 中山11R 口座1 第1回 2件 300円")));
    EXPECT_TRUE(rig.errors.lines().join(QLatin1Char('\n')).contains(QStringLiteral("未確認")));
    // Marking the race is not the only barrier: a direct call to Vote is refused as well, and the
    // ledger stays empty.
    EXPECT_EQ(rig.vote(0, 1, centralLines(2), &accepted), rc::Failed);
    EXPECT_TRUE(ledgerLines(rig.home.path()).isEmpty());
}

// The fault doubles as a probe. If the old settings file were still there at the time of the call,
// the result would be -15805 and 0 yen; 100 yen shows it was deleted beforehand.
TEST(VoteDispatch, ChangedCodesDeleteTheLibrarySettingsFirst)
{
    Rig rig;
    rig.paperSettings("[Fault]\r\nResult=-15805\r\n");
    // Empty handed-over codes differ from those of account 1, which makes the dispatch treat the
    // account's codes as new.
    rig.config.netvoteHandedCodes = IpatCodes();
    rig.start();
    qint32 accepted = 0;
    rig.vote(0, 1, centralLines(1), &accepted);
    EXPECT_FALSE(QFile::exists(rig.home.filePath(QStringLiteral("netvotesetting.ini"))));
    EXPECT_EQ(accepted, 100) << "the fault setting went with the file";
}

TEST(VoteDispatch, StartRefusalsForAccountSixAndMoneyWithoutBothSwitches)
{
    TempProgramFolder home;
    TConfig config(home.path());
    const QString paper = QStringLiteral("/opt/x/libnetvote-paper.so");
    const QString other = QStringLiteral("/opt/x/libnetvote.so");
    TAutoHandleJoken six;
    // Clear(6) alone puts this condition on account 6; no other field here names the account.
    six.Clear(6);
    six.rec.enabled = true;
    six.rec.joCodes = QStringLiteral("06");
    const QStringList central = { conditionLine() };
    struct Case
    {
        const char *name;
        QString library;
        bool liveSetting, liveFlag;
        QStringList conditions;
        QString refusal; // contained, empty: none
    };
    // An empty library name counts as the paper library and needs no consent. Another library
    // needs both the setting and the flag, and the message names the one that is lacking. For
    // account 6 the refusal points to the second condition line, counted from 1; this home has no
    // cardvote.ini that names a local site.
    const QList<Case> cases = {
        { "paper by default", QString(), false, false, central, QString() },
        { "paper named", paper, false, false, central, QString() },
        { "money needs the setting", other, false, true, central, QStringLiteral("[Vote] LiveVoting=1 が必要です") },
        { "and the flag", other, true, false, central, QStringLiteral("--live を付けて") },
        { "both given", other, true, true, central, QString() },
        { "account 6", QString(), false, false, { conditionLine(), six.SaveToLine() },
            QStringLiteral("抽出条件（2）行目の投票口座6（UMACA）は cardvote.ini の投票サイトで実際に投票します") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        config.NetvoteLibrary = c.library;
        config.LiveVoting = c.liveSetting;
        const QString refusal = votingStartRefusal(config, c.conditions, c.liveFlag);
        if (c.refusal.isEmpty())
            EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();
        else
            EXPECT_TRUE(refusal.contains(c.refusal)) << refusal.toStdString();
        // The screen's question before a run with money names the library and the account.
        config.selectedAccount = 2;
        config.ipatAccounts[1].name = QStringLiteral("サブ");
        EXPECT_EQ(liveVotingQuestion(config).contains(
                      QStringLiteral("投票ライブラリ：") + c.library + QStringLiteral("\r\n投票口座：2（サブ）")),
            c.library == other);
    }
}

// Writes one intent with an outcome and one without, then runs the built command on the same
// folder. Exit code 3 tells a calling script that something is unconfirmed; a day without entries
// gives 0.
TEST(VoteDispatch, VotesCommandListsTheJournalAndFlagsWhatIsUnconfirmed)
{
    TempProgramFolder home;
    VoteJournal journal(votingLogFolder(home.path()), Day);
    const QDateTime at(Day, QTime(10, 1, 2));
    const QString done = journal.writeIntent(
        QStringLiteral("20240106093000"), at, QStringLiteral("06"), 11, 1, 0, centralLines(2), 300);
    // The key returned by writeIntent ties the outcome to its intent. Race 12 below never gets one
    // and is listed as 未確認.
    ASSERT_TRUE(journal.writeOutcome(done, at, 0, 300, QStringLiteral("00")));
    journal.writeIntent(QStringLiteral("20240106093000"), at, QStringLiteral("06"), 12, 1, 0, centralLines(3), 600);
    QByteArray out, err;
    EXPECT_EQ(runBuiltProgram(QStringLiteral("mirvek-cli"),
                  { QStringLiteral("votes"), QStringLiteral("--home"), home.path(), QStringLiteral("--date"),
                      QStringLiteral("20240106") },
                  &out, &err),
        3);
    const QString text = QString::fromUtf8(out);
    EXPECT_TRUE(
        text.contains(QStringLiteral("中山11R 口座1 第1回 2件 300円 → 結果コード=0 受付金額=300円 受付状況=00")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("中山12R 口座1 第1回 3件 600円 → 未確認")));
    EXPECT_TRUE(text.contains(QStringLiteral("未確認 1件")));
    EXPECT_EQ(runBuiltProgram(QStringLiteral("mirvek-cli"),
                  { QStringLiteral("votes"), QStringLiteral("--home"), home.path(), QStringLiteral("--date"),
                      QStringLiteral("20240107") },
                  &out),
        0);
    EXPECT_EQ(runBuiltProgram(QStringLiteral("mirvek-cli"), { QStringLiteral("votes"), QStringLiteral("--help") }), 0);
}

// Account 6: the card voting library built here, against the local voting
// site. The same calls, journal and voting log as an IPAT account; the log
// names the card by its first three digits only.
TEST(VoteDispatch, AccountSixVotesThroughTheCardLibraryAgainstTheLocalSite)
{
    votesite::VoteSite site;
    // The site has to be listening before its origin is written into cardvote.ini below.
    ASSERT_TRUE(site.listen());
    votesite::Account card;
    card.cardNumber = QStringLiteral("123456789012");
    card.birthDate = QStringLiteral("19800101");
    card.pin = QStringLiteral("7395");
    site.addAccount(card);

    Rig rig;
    rig.home.writeFile(QStringLiteral("cardvote.ini"),
        "[Site]\r\nUmacaUrl=" + site.origin().toString().toLatin1()
            + "\r\nIpatUrl=" + site.origin().toString().toLatin1() + "\r\n");
    // A leftover settings file, there only to show that the dispatch removes it when the card's
    // codes have not been handed over before.
    rig.home.writeFile(QStringLiteral("cardvotesetting.ini"), "[Old]\r\n");
    rig.config.umacaAccount
        = UmacaAccount { false, QStringLiteral("カード"), card.cardNumber, card.birthDate, card.pin };
    // The library finds its settings and writes its logs in the program folder it is told.
    qputenv("MIRVEK_HOME", QFile::encodeName(rig.home.path()));
    CardvoteLibrary library;
    ASSERT_TRUE(library.load(QStringLiteral(MIRVEK_BINARY_DIR "/src/cardvote/libcardvote.so")))
        << qPrintable(library.error());
    rig.start();
    // Set after start, which creates the dispatch. Until then account 6 would be refused as having
    // no card library.
    rig.dispatch->setCardLibrary(&library);

    // These lines are for course 05 although race 0 of the run is course 06. Vote takes them as
    // given.
    const QStringList lines = centralLines(3, QStringLiteral("05"));
    qint32 accepted = 0;
    ASSERT_EQ(rig.vote(0, 6, lines, &accepted), rc::Ok) << qPrintable(rig.log());
    // The variable belongs to the whole process, so it is removed right after the vote to keep it
    // from reaching later tests.
    qunsetenv("MIRVEK_HOME");
    EXPECT_EQ(accepted, yen(lines));
    EXPECT_FALSE(QFile::exists(rig.home.filePath(QStringLiteral("cardvotesetting.ini"))))
        << "new codes for the card library delete its settings file first";

    // The site's ledger, the journal and the voting log tell the same story.
    ASSERT_EQ(site.ledger().size(), 3);
    qint64 ledgerYen = 0;
    for (const votesite::LedgerEntry &e : site.ledger())
        ledgerYen += e.amount;
    EXPECT_EQ(ledgerYen, yen(lines));
    ASSERT_EQ(rig.journal->entries().size(), 1);
    EXPECT_EQ(rig.journal->entries()[0].account, 6);
    EXPECT_TRUE(rig.journal->unconfirmed().isEmpty());
    const QStringList logged = dropLines(rig.tohyoLog(), QStringLiteral("ipat*"));
    ASSERT_EQ(logged.size(), 3);
    // Entry i must belong to line i. The stakes 100, 200 and 300 yen differ, so a swapped order
    // would show here.
    for (int i = 0; i < 3; ++i) {
        const VotingLogLine line = VotingLogLine::parse(logged[i]);
        EXPECT_EQ(line.kind(), VotingLogLine::Kind::Central);
        EXPECT_EQ(line.account(), 6);
        EXPECT_EQ(line.field(13), QStringLiteral("123*****"));
        EXPECT_EQ(line.stakeYen(), TVoteDispatch::lineYen(lines[i]));
    }
    EXPECT_TRUE(rig.log().contains(QStringLiteral("使用投票口座 = カード  買い目の数 = 3")));
    EXPECT_TRUE(rig.log().contains(QStringLiteral("投票結果 …… 投票結果正常")));
    // No card code in the screen log, the error log or the voting log.
    for (const QString &text :
        { rig.log(), rig.errors.lines().join(QLatin1Char('\n')), logged.join(QLatin1Char('\n')) })
        EXPECT_FALSE(text.contains(card.cardNumber) || text.contains(QStringLiteral("7395")));

    // A race the site has closed: the library's code has 8 in the hundreds, so
    // the account stops at once, and the caption comes from the card library.
    site.faults().closedRaces.insert(QStringLiteral("5B"));
    Rig closed;
    closed.home.writeFile(QStringLiteral("cardvote.ini"), rig.home.readFile(QStringLiteral("cardvote.ini")));
    closed.config.umacaAccount = rig.config.umacaAccount;
    // The library is already loaded and is used again as it is; only the variable is pointed at
    // the second home before the next vote.
    qputenv("MIRVEK_HOME", QFile::encodeName(closed.home.path()));
    closed.start();
    closed.dispatch->setCardLibrary(&library);
    // Ok means that the vote was carried through, not that a bet was taken: the amount is 0.
    // Failed stands for a refusal before any call, as in the missing library cases.
    EXPECT_EQ(closed.vote(0, 6, centralLines(2, QStringLiteral("05")), &accepted), rc::Ok);
    qunsetenv("MIRVEK_HOME");
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(closed.journal->entries().size(), 1) << qPrintable(closed.log());
    EXPECT_TRUE(closed.log().contains(QStringLiteral("IPAT投票時エラー")));
    EXPECT_TRUE(closed.log().contains(QStringLiteral("IPAT連携エラー詳細"))) << qPrintable(closed.log());
    EXPECT_TRUE(
        closed.errors.lines().join(QLatin1Char('\n')).contains(QStringLiteral("UMACA投票エラー エラーコード=")));
    // Still the three bets of the first rig; the closed race added none.
    EXPECT_EQ(site.ledger().size(), 3);
}

// A condition on account 6 moves money unless the card library's site is on
// this machine: then it needs the same two consents as a live IPAT library.
TEST(VoteDispatch, AccountSixOnARealSiteNeedsLiveVoting)
{
    TAutoHandleJoken j;
    j.Clear(1);
    j.rec.enabled = true;
    j.rec.patNo = 6;
    const QStringList conditions = { conditionLine(), j.SaveToLine() };
    const struct
    {
        const char *site;
        bool liveSetting;
        bool liveFlag;
        const char *refusal; // empty: the run may start
    } cases[] = {
        { "http://127.0.0.1:8377", false, false, "" },
        { "http://localhost:8377", false, false, "" },
        { "https://umaca.example.jp", false, false, "mirvek.ini の [Vote] LiveVoting=1 が必要です" },
        { "https://umaca.example.jp", true, false, "よろしければ --live を付けて起動して下さい" },
        { "https://umaca.example.jp", true, true, "" },
        { "", false, false, "LiveVoting=1" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.site) + (c.liveSetting ? " LiveVoting" : "") + (c.liveFlag ? " --live" : ""));
        TempProgramFolder home;
        home.writeFile(QStringLiteral("cardvote.ini"), QByteArray("[Site]\r\nUmacaUrl=") + c.site + "\r\n");
        TConfig config(home.path());
        config.LiveVoting = c.liveSetting;
        const QString refusal = votingStartRefusal(config, conditions, c.liveFlag);
        // Comparing the first character tests for the empty string, which marks the rows that may
        // start.
        if (*c.refusal == '\0') {
            EXPECT_TRUE(refusal.isEmpty()) << qPrintable(refusal);
        } else {
            EXPECT_TRUE(refusal.contains(QStringLiteral("抽出条件（2）行目の投票口座6（UMACA）")))
                << qPrintable(refusal);
            EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.refusal))) << qPrintable(refusal);
        }
    }
}
