/*
 * Drives the processing of a single race through AutoDriveRun and TAutoDriveRace, with fakes in
 * place of the race data, the fetcher, the evaluation, the voting and the judging. A test changes
 * the fields of a Rig first and then calls tick(), which builds the run, prepares it and either
 * ticks it once or replays it. The fakes either steer the outcome, by failures, accounts and bet
 * lines, or record what reached them. The tests then compare those records, the race's state and
 * the log. A manual clock makes the waits between retries countable.
 */
#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

#include <stdexcept>

#include "../simulation/qtprint.h"

#include "autovote/autohandlejoken.h"
#include "autovote/processrace.h"
#include "autovote/voteline.h"
#include "base/clock.h"
#include "base/resultcodes.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

// The expected file name in the merging test contains this day as 240106.
const QDate Day(2024, 1, 6);

// Offers one race, number 11 of the chosen course, and names it for every condition whatever the
// condition line says. The list carries post while postTime() answers postNow, so giving them
// different values plays a changed post time.
class OneRaceDay : public RaceDayData
{
public:
    QString course = QStringLiteral("06");
    QString post = QStringLiteral("1000");
    QString postNow = QStringLiteral("1000");
    int races(const QDate &, const QStringList &, QList<DayRace> *out) override
    {
        DayRace r;
        r.dataKind = QStringLiteral("2");
        r.courseCode = course;
        r.raceNo = 11;
        r.postTime = post;
        r.trackCode = 11;
        r.distance = 1600;
        r.courseKind = QStringLiteral("A");
        *out << r;
        return rc::Ok;
    }
    int conditionRaces(const QString &, const QDate &, QList<QPair<QString, int>> *out) override
    {
        *out << qMakePair(course, 11);
        return rc::Ok;
    }
    // Reports success with an empty list; no test here depends on runners.
    int runners(const QDate &, const QString &, int, QList<QPair<int, qint32>> *) override { return rc::Ok; }
    QString postTime(const QDate &, const QString &, int) override { return postNow; }
};

// Fails the first calls of each kind and then succeeds. The counters run down with each call: with
// oddsFailures = 1 the first fetch fails and the second works, while 5 outlasts the tries made for
// one race.
class FlakyFetcher : public RealtimeFetcher
{
public:
    int dayFailures = 0, oddsFailures = 0;
    int FetchDayData(bool, const QDate &) override { return dayFailures-- > 0 ? rc::Failed : rc::Ok; }
    int FetchOdds(bool, const QDate &, const QString &, int) override
    {
        return oddsFailures-- > 0 ? rc::Failed : rc::Ok;
    }
};

/** Each condition buys two 100-yen lines on its row's account; row 2 is cancelled. */
class FakeEvaluation : public RaceDayEvaluation
{
public:
    // A text here makes LoadRace fail and is handed over as the reason, which the log must then
    // show.
    QString loadFailure;
    bool throwInConditions = false;
    // These equal the figures OneRaceDay lists, so a test has to alter one to play a course
    // change.
    int track = 11, distance = 1600;
    // Account by grid row, the first entry being row 1. Zero means no account can vote; the entry
    // of row 2 is not read, because that row is cancelled before.
    QList<int> accounts { 1, 0, 2 };
    QMap<int, QStringList> realLines; ///< bet lines of a row instead of the placeholders
    QMap<int, QList<QPair<int, int>>> substitutes; ///< substitute pairs a row's bets used
    bool print = false; ///< each condition prints its two bets
    int LoadRace(AutoDriveRun &, int, QString *reason) override
    {
        *reason = loadFailure;
        return loadFailure.isEmpty() ? rc::Ok : rc::Failed;
    }
    // Gives the kind as "A " with a space where the day's list has "A"; the course change case
    // expects the log to show A→A without it.
    void CurrentCourse(AutoDriveRun &, int, int *t, int *d, QString *kind) override
    {
        *t = track;
        *d = distance;
        *kind = QStringLiteral("A ");
    }
    // Finds the condition's row through the race's slot and builds its bets from the fields above.
    // The account comes from the accounts list and not from the condition line, which lets the
    // merging test put rows 1 and 3 on one account.
    int BuildConditionBets(AutoDriveRun &run, int index, int slot, ConditionBets *bets) override
    {
        if (throwInConditions)
            throw std::runtime_error("boom");
        const int row = run.races()[index].jokens[slot].gridRow;
        if (row == 2)
            return rc::NothingFound;
        bets->account = accounts[row - 1];
        bets->lines = { QStringLiteral("line%1a").arg(row), QStringLiteral("line%1b").arg(row) };
        // The placeholders are no real vote lines, so tests that merge bets must supply lines from
        // buildVoteLine here.
        if (realLines.contains(row))
            bets->lines = realLines.value(row);
        // Counted after any replacement of the lines, so that the amount stays at 100 yen a line.
        bets->amount = 100 * static_cast<qint32>(bets->lines.size());
        bets->substitutes = substitutes.value(row);
        if (print)
            bets->printedLines = { QStringLiteral("row%1 first").arg(row), QStringLiteral("row%1 second").arg(row) };
        return rc::Ok;
    }
};

// Accepts every vote in full and keeps the account and lines of each call in order.
class RecordingDispatch : public VoteDispatch
{
public:
    QList<QPair<int, QStringList>> calls;
    QList<bool> recordedBefore; ///< the run file named the race when the lines left
    int Vote(AutoDriveRun &run, int, int account, const QStringList &lines, qint32 *accepted) override
    {
        calls << qMakePair(account, lines);
        // The run file is read during the call itself, since a look after the run could not tell
        // whether the race was recorded before the vote or after it. 0611 is course 06, race 11.
        QFile f(run.runFilePath());
        recordedBefore << (f.open(QIODevice::ReadOnly) && f.readAll().startsWith("0611,"));
        *accepted = 100 * static_cast<qint32>(lines.size());
        return rc::Ok;
    }
};

/** The printouts a race mails in test mode. */
class PrintMailJudge : public RaceJudge
{
public:
    // One entry for each printout mail; the other mails are ignored.
    QList<QPair<QString, QString>> mails; ///< (label suffix, body)
    int JudgeRace(AutoDriveRun &, int) override { return rc::Ok; }
    void SendResultsMail(AutoDriveRun &, int) override { }
    void SendEndMail(AutoDriveRun &, const QString &) override { }
    void SendPrintMail(AutoDriveRun &, int, const QString &suffix, const QString &body) override
    {
        mails << qMakePair(suffix, body);
    }
};

// Makes a saved condition line for 馬連 on one course, in the form the run options take.
QString line(int account, const QString &course = QStringLiteral("06"))
{
    TAutoHandleJoken j;
    j.Clear(account);
    j.rec.enabled = true;
    j.rec.joCodes = course;
    j.rec.kakeshiki = 4;
    return j.SaveToLine();
}

// Holds a whole run with its fakes. The run and the processor keep pointers to the members above
// them, so they are declared last and destroyed first.
struct Rig
{
    TempProgramFolder home;
    // Two minutes before the post time of 10:00, which makes the race due at the first tick.
    ManualClock clock { QDateTime(Day, QTime(9, 58)) };
    OneRaceDay day;
    FlakyFetcher fetcher;
    FakeEvaluation evaluation;
    RecordingDispatch dispatch;
    PrintMailJudge judge;
    ProcessSettings settings;
    RunOptions options;
    std::unique_ptr<AutoDriveRun> run;
    std::unique_ptr<TAutoDriveRace> process;

    Rig()
    {
        options.meetingDate = Day;
        options.conditionLines = { line(1), line(1), line(2) };
    }
    /** Starts a run and gives it one tick: the race is due at once. */
    void tick(AutoDriveRun::Mode mode = AutoDriveRun::Mode::Live)
    {
        // Built here and not in the constructor, so that what a test set on the options, settings
        // and fakes beforehand takes effect.
        run = std::make_unique<AutoDriveRun>(home.path(), &clock, &day);
        process = std::make_unique<TAutoDriveRace>(settings, &fetcher, &evaluation, &dispatch, &judge);
        run->setProcessor(process.get());
        // Prepare answers with an error text, empty on success. A failed ASSERT leaves only this
        // function, so the calling test still goes on.
        ASSERT_EQ(run->Prepare(options, mode), QString());
        // A replay goes through the day by itself and needs neither Start nor Tick.
        if (mode == AutoDriveRun::Mode::Replay) {
            run->Replay();
            return;
        }
        run->Start();
        run->Tick();
    }
    QString log() const { return run->logLines().join(QLatin1Char('\n')); }
};

} // namespace

TEST(ProcessRace, VotesEachAccountOnceAfterRecordingTheRace)
{
    Rig rig;
    rig.tick();
    const RaceKanriWork &race = rig.run->races()[0];
    // Row 2 is cancelled, so two of the three conditions vote. The size is asserted first because
    // the entries are indexed next.
    ASSERT_EQ(rig.dispatch.calls.size(), 2);
    EXPECT_EQ(rig.dispatch.calls[0], qMakePair(1, QStringList { QStringLiteral("line1a"), QStringLiteral("line1b") }));
    EXPECT_EQ(rig.dispatch.calls[1], qMakePair(2, QStringList { QStringLiteral("line3a"), QStringLiteral("line3b") }));
    EXPECT_EQ(rig.dispatch.recordedBefore, (QList<bool> { true, true }));
    EXPECT_TRUE(race.processed);
    EXPECT_FALSE(race.judged);
    // Two accounts with two lines of 100 yen each.
    EXPECT_EQ(race.votedAmount, 400);
    EXPECT_EQ(rig.run->purchaseTotal(), 400);
    // The sequence counts votes, not rows: row 3 is the second vote and gets 2, and the cancelled
    // row stays at 0.
    EXPECT_EQ(race.jokens[0].voteSequence, 1);
    EXPECT_EQ(race.jokens[1].voteSequence, 0); // cancelled
    EXPECT_EQ(race.jokens[2].voteSequence, 2);
    const QString log = rig.log();
    EXPECT_TRUE(log.contains(QStringLiteral("中山11Rの投票処理")));
    EXPECT_TRUE(log.contains(QStringLiteral("抽出条件（3）行目についての処理")));
    EXPECT_TRUE(log.contains(QStringLiteral("中山11Rの処理終了")));
    EXPECT_TRUE(log.contains(QStringLiteral("中央競馬　速報データ取得成功")));
    EXPECT_TRUE(log.contains(QStringLiteral("中央競馬　速報オッズ取得成功")));
}

TEST(ProcessRace, TestModeAndReplayNeverVote)
{
    Rig test;
    test.options.testMode = true;
    test.tick();
    EXPECT_TRUE(test.dispatch.calls.isEmpty());
    EXPECT_TRUE(test.run->races()[0].processed);
    EXPECT_EQ(test.run->races()[0].votedAmount, 400); // what was printed

    Rig replay;
    replay.tick(AutoDriveRun::Mode::Replay);
    EXPECT_TRUE(replay.dispatch.calls.isEmpty());
    // The replay logs a normal result for rows 1 and 3 although the dispatch was not called.
    EXPECT_EQ(replay.log().count(QStringLiteral("投票結果 …… 正常")), 2);
    EXPECT_TRUE(replay.log().contains(QStringLiteral("投票金額合計 = 400円")));
}

TEST(ProcessRace, RaceLevelFailuresAreLoggedAndTheRaceIsGivenUp)
{
    // One way a race can go wrong: the setup to apply, the texts the log must contain, whether the
    // race ends up processed, and how many waits and votes that takes.
    struct Case
    {
        const char *name;
        std::function<void(Rig &)> setup;
        QStringList logged;
        bool processed;
        int retries; ///< waits of 3 s
        int votes = 0; ///< dispatch calls
    };
    // Failed fetching does not stop the votes: after one retry the race goes on with what is
    // there. A later post time leaves the race unprocessed, as 10:15 is not yet due at 9:58. In
    // the other failures the race counts as processed with no vote.
    const QList<Case> cases = {
        { "fetch fails every try", [](Rig &r) { r.fetcher.dayFailures = 5; },
            { QStringLiteral("中央競馬　速報データ取得のリトライ 1回目"),
                QStringLiteral("中央競馬　速報データ取得エラーですが自動運転は続行します"),
                QStringLiteral("中山11Rの処理終了") },
            true, 1, 2 },
        { "odds on the second try", [](Rig &r) { r.fetcher.oddsFailures = 1; },
            { QStringLiteral("中央競馬　速報オッズ取得のリトライ 1回目"),
                QStringLiteral("中央競馬　速報オッズ取得成功") },
            true, 1, 2 },
        { "post time changed", [](Rig &r) { r.day.postNow = QStringLiteral("1015"); },
            { QStringLiteral("※ 中山11Rの発走時刻変更を確認（10:00→10:15）") }, false, 0 },
        { "race not readable", [](Rig &r) { r.evaluation.loadFailure = QStringLiteral("出馬表情報読込エラー"); },
            { QStringLiteral("出馬表情報読込エラー"), QStringLiteral("中山11Rの処理終了") }, true, 0 },
        { "course changed",
            [](Rig &r) {
                r.settings.courseChangeCancel = true;
                // The list says 1600, so the log shows the distance as 1800→1600.
                r.evaluation.distance = 1800;
            },
            { QStringLiteral("コース変更があったため、このレースを対象から除外"), QStringLiteral("トラック 11→11"),
                QStringLiteral("距離 1800→1600"), QStringLiteral("コース A→A") },
            true, 0 },
        { "no account",
            [](Rig &r) {
                r.evaluation.accounts = { 0, 0, 0 };
            },
            { QStringLiteral(
                "投票実行エラー（認証コードを設定し直した場合、\r\nアプリケーションを再起動させて下さい）") },
            true, 0 },
        { "exception", [](Rig &r) { r.evaluation.throwInConditions = true; },
            { QStringLiteral("投票タスク内で例外エラーが発生（boom）"), QStringLiteral("中山11Rの処理終了") }, true,
            0 },
        { "local race without UmaConn",
            [](Rig &r) {
                // The condition line has to name course 44 as well, to match the race.
                r.day.course = QStringLiteral("44");
                r.settings.umaConnInstalled = false;
                r.options.conditionLines = { line(1, QStringLiteral("44")) };
            },
            { QStringLiteral("UmaConnがインストールされていないため地方競馬の処理はできません") }, true, 0 },
    };
    for (const Case &c : cases) {
        // Each case gets its own rig, because failure counters, clock and records would carry
        // over.
        Rig rig;
        c.setup(rig);
        rig.tick();
        for (const QString &text : c.logged)
            EXPECT_TRUE(rig.log().contains(text)) << c.name << ": " << text.toStdString();
        EXPECT_EQ(rig.run->races()[0].processed, c.processed) << c.name;
        // waited() is in milliseconds: one retry gives 3000, and the cases without a retry must
        // not wait at all.
        EXPECT_EQ(rig.clock.waited(), qint64(c.retries) * 3000) << c.name;
        EXPECT_EQ(rig.dispatch.calls.size(), c.votes) << c.name;
    }
}

// With NagashiMatome the bets of all conditions of one account go out as merged lines, once per race.
TEST(ProcessRace, MergesEachAccountsLinesIntoNagashiForm)
{
    Rig rig;
    rig.settings.nagashiMatome = true;
    rig.evaluation.accounts = { 1, 0, 1 };
    // A real 馬連 line on two horses for one unit; the third horse is 0.
    const auto umaren = [](int a, int b) { return buildVoteLine(Day, QStringLiteral("06"), 11, 4, a, b, 0, 1); };
    rig.evaluation.realLines[1] = { umaren(3, 5), umaren(3, 7) };
    rig.evaluation.realLines[3] = { umaren(3, 9), umaren(4, 5) };
    rig.tick();
    // Both rows are on account 1 now, so their four lines leave in a single call.
    ASSERT_EQ(rig.dispatch.calls.size(), 1);
    EXPECT_EQ(rig.dispatch.calls[0].first, 1);
    const QStringList &sent = rig.dispatch.calls[0].second;
    ASSERT_EQ(sent.size(), 2);
    // 3 with 5, 7 and 9 in one line; 4-5 on its own.
    EXPECT_EQ(sent[0].mid(11, 18), QStringLiteral("001000000000000000"));
    // Three marks of 18 digits each start at offset 11. The first has a 1 at place 3 for horse 3,
    // the second is empty, and the third has ones at places 5, 7 and 9 for its partners.
    EXPECT_EQ(sent[0].mid(11 + 18, 18), QStringLiteral("000000000000000000"));
    EXPECT_EQ(sent[0].mid(11 + 36, 18), QStringLiteral("000010101000000000"));
    EXPECT_NE(sent[0].at(9), QLatin1Char('0'));
    const QString log = rig.log();
    EXPECT_TRUE(log.contains(QStringLiteral("中山11Rの買い目　投票口座 1"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("馬連   03-05,07,09      100円 流し"))) << log.toStdString();
    // The merged bets are also written to a file named by day, race and account.
    const QString file = rig.run->logFolder() + QStringLiteral("/Auto240106_中山11R_PatNo1_Nagashi.txt");
    EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
}

// The substitutes of a race are gathered over its conditions: distinct pairs, at most ten, fresh for each race.
TEST(ProcessRace, GathersTheRacesSubstitutePairs)
{
    Rig rig;
    rig.evaluation.substitutes[1] = { { 1, 6 }, { 1, 8 } };
    // Row 3 repeats the pair 1-8 of row 1 twelve times among twelve new pairs, to try both the
    // removal of duplicates and the limit.
    for (int t = 1; t <= 12; ++t)
        rig.evaluation.substitutes[3] << qMakePair(1, 8) << qMakePair(4, 100 + t);
    rig.tick();
    const QList<QPair<int, int>> &pairs = rig.run->races()[0].substitutes;
    ASSERT_EQ(pairs.size(), 10);
    EXPECT_EQ(pairs[0], qMakePair(1, 6));
    EXPECT_EQ(pairs[1], qMakePair(1, 8));
    EXPECT_EQ(pairs[2], qMakePair(4, 101));
    // Two pairs from row 1 leave room for eight of the twelve new ones, so the last kept is 108.
    EXPECT_EQ(pairs[9], qMakePair(4, 108));
    EXPECT_TRUE(rig.judge.mails.isEmpty()); // a live run mails what was voted, not the printout
}

// Test mode mails the race's printed bets once, with their totals; merged bets go per account.
TEST(ProcessRace, TestModeMailsThePrintedBets)
{
    Rig rig;
    rig.options.testMode = true;
    rig.evaluation.print = true;
    rig.tick();
    ASSERT_EQ(rig.judge.mails.size(), 1);
    EXPECT_EQ(rig.judge.mails[0].first, QString());
    const QString rule(40, QLatin1Char('='));
    // The whole body is compared: row 2 is missing because it was cancelled, and four lines of 100
    // yen make 400.
    EXPECT_EQ(rig.judge.mails[0].second,
        rule + QStringLiteral("\r\n中山11Rの買い目\r\n") + rule
            + QStringLiteral("\r\nrow1 first\r\nrow1 second\r\nrow3 first\r\nrow3 second\r\n\r\n"
                             "合計件数：4    購入金額：400円"));

    // print stays off here, so the mailed text comes from the merged bets and not from the printed
    // lines.
    Rig merged;
    merged.options.testMode = true;
    merged.settings.nagashiMatome = true;
    const auto umaren = [](int a, int b) { return buildVoteLine(Day, QStringLiteral("06"), 11, 4, a, b, 0, 1); };
    merged.evaluation.realLines[1] = { umaren(3, 5), umaren(3, 7) };
    merged.evaluation.realLines[3] = { umaren(4, 5) };
    merged.tick();
    EXPECT_TRUE(merged.dispatch.calls.isEmpty());
    ASSERT_EQ(merged.judge.mails.size(), 2);
    // With merging, the suffix names the account, so accounts 1 and 2 each get a mail of their
    // own.
    EXPECT_EQ(merged.judge.mails[0].first, QStringLiteral("_1"));
    EXPECT_EQ(merged.judge.mails[1].first, QStringLiteral("_2"));
    EXPECT_TRUE(merged.judge.mails[0].second.contains(QStringLiteral("中山11Rの買い目　投票口座 1\r\n")))
        << merged.judge.mails[0].second.toStdString();
    EXPECT_TRUE(merged.judge.mails[0].second.contains(QStringLiteral("馬連   03-05,07      100円 流し")))
        << merged.judge.mails[0].second.toStdString();
    EXPECT_TRUE(merged.judge.mails[1].second.endsWith(QStringLiteral("合計件数：1    購入金額：100円")));

    // The bets are printed here too, but a replay must not mail them.
    Rig replay;
    replay.evaluation.print = true;
    replay.tick(AutoDriveRun::Mode::Replay);
    EXPECT_TRUE(replay.judge.mails.isEmpty());
}
