/*
 * Tests the timing and the bookkeeping of AutoDriveRun without network, votes or real waiting. A
 * rig joins a manual clock, a race table in memory, a processor that records what it is given and
 * a judge that counts its calls; a test changes these, calls start() and then ticks the run in
 * steps of ten seconds. Prepare() has to succeed before Start(), and its message is empty when it
 * does. Races fall due three minutes before their post time, so the expected times follow from
 * that lead and the tick. The last test swaps the table in memory for SQLite files, to check how
 * races are matched to conditions.
 */
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "../simulation/qtprint.h"

#include "autovote/autodriverun.h"
#include "autovote/autohandlejoken.h"
#include "autovote/racedaydata.h"
#include "import/dbschema.h"
#include "import/sqlitedb.h"
#include "base/clock.h"
#include "base/resultcodes.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

// The one day on which the race table in memory has races; another date is answered with
// NothingFound.
const QDate Day(2024, 1, 6);

QDateTime at(int hh, int mm, int ss = 0, QDate date = Day)
{
    return QDateTime(date, QTime(hh, mm, ss));
}

/** The race table of a day in memory; conditions match the races of their courses. */
class FakeDay : public RaceDayData
{
public:
    // Handed out in the order of insertion, which in the rig is not the order of the post times.
    QList<DayRace> rows;
    QMap<QString, QString> changedPostTime; ///< "0601" → "hhmm"
    // Makes the matching of conditions fail while the race list can still be read, so Prepare()
    // gets as far as finding no matching race.
    bool failQueries = false;
    bool failAllCourses = false; ///< the list of every course of the day cannot be read

    // The post time is text in the form hhmm. Data kind and number of runners are the same for
    // each race, because the tests here vary only course, number and time.
    void add(const QString &course, int raceNo, const QString &post)
    {
        DayRace r;
        r.dataKind = QStringLiteral("2");
        r.courseCode = course;
        r.raceNo = raceNo;
        r.postTime = post;
        r.registeredCount = 12;
        rows << r;
    }
    int races(const QDate &date, const QStringList &courses, QList<DayRace> *out) override
    {
        if (date != Day)
            return rc::NothingFound;
        // An empty course list asks for the whole day. Just that request fails under this flag; a
        // request that names its courses is still answered.
        if (failAllCourses && courses.isEmpty())
            return rc::Unexpected;
        for (const DayRace &r : rows)
            if (courses.isEmpty() || courses.contains(r.courseCode))
                *out << r;
        return rc::Ok;
    }
    int conditionRaces(const QString &line, const QDate &, QList<QPair<QString, int>> *out) override
    {
        if (failQueries)
            return rc::Failed;
        // Reads the saved line back into a condition and compares its course codes alone. Track,
        // bet type and the enabled flag are ignored here, so a disabled condition has to be
        // dropped by the run itself.
        TAutoHandleJoken j;
        j.LoadFromLine(line);
        const QStringList courses = TAutoHandleJoken::courseCodes(j.rec.joCodes);
        for (const DayRace &r : rows)
            if (courses.contains(r.courseCode))
                *out << qMakePair(r.courseCode, r.raceNo);
        return rc::Ok;
    }
    // Reports success without adding a runner.
    int runners(const QDate &, const QString &, int, QList<QPair<int, qint32>> *) override { return rc::Ok; }
    // A changed time wins over the table, whose row keeps the old one, so the run can notice the
    // difference. The key joins course and two-digit number: course 06, race 1 is "0601". An
    // unknown race gives an empty string.
    QString postTime(const QDate &, const QString &course, int raceNo) override
    {
        const QString key = course + QString::asprintf("%.2d", raceNo);
        if (changedPostTime.contains(key))
            return changedPostTime[key];
        for (const DayRace &r : rows)
            if (r.courseCode == course && r.raceNo == raceNo)
                return r.postTime;
        return {};
    }
};

/** Records the races it is given and votes a fixed amount in each. */
class FakeProcessor : public RaceProcessor
{
public:
    QStringList processed;
    QList<QDateTime> when;
    qint32 vote = 0;
    // Follows the steps of a real race: mark it as processed, add the amount voted, then close it.
    // The clock is read at the call, so the tests can check the minute at which a race was handed
    // over.
    int ProcessRace(AutoDriveRun &run, int index) override
    {
        const RaceKanriWork &race = run.races()[index];
        processed << race.courseCode + QString::asprintf("%.2d", race.raceNo);
        when << run.clock()->now();
        run.markProcessed(index);
        // With a vote of 0 no purchase is recorded, which is how the tests without money run.
        if (vote > 0)
            run.addVoted(index, vote);
        run.EndRace(index);
        return 0;
    }
};

class CountingJudge : public RaceJudge
{
public:
    QList<QDateTime> judgements;
    // One entry per end mail; an empty text stands for a normal end.
    QStringList endReasons;
    qint64 payout = 0;
    int JudgeRace(AutoDriveRun &run, int index) override
    {
        judgements << run.clock()->now();
        // The judge sets this flag itself; the run is not told in another way that the race is
        // settled, as the return value is the same 0 each time.
        run.races()[index].judged = true;
        run.addPayout(payout);
        return 0;
    }
    void SendResultsMail(AutoDriveRun &run, int index) override { run.races()[index].resultsMailPending = false; }
    void SendEndMail(AutoDriveRun &, const QString &reason) override { endReasons << reason; }
};

// Goes through the same SaveToLine() format as a condition file, so the tests feed Prepare() real
// lines. The disabled variant serves the refusal test.
QString conditionLine(const QString &courses, bool enabled = true)
{
    TAutoHandleJoken j;
    j.Clear(1);
    j.rec.enabled = enabled;
    j.rec.tohyoArea = 0;
    j.rec.joCodes = courses;
    j.rec.kakeshiki = 4;
    return j.SaveToLine();
}

// The run holds pointers to the clock, the fakes and the race day. It is declared last, so it is
// destroyed first and those pointers stay valid for its whole life.
struct Rig
{
    TempProgramFolder home;
    ManualClock clock { at(9, 0) };
    FakeDay day;
    FakeProcessor processor;
    CountingJudge judge;
    RunOptions options;
    std::unique_ptr<AutoDriveRun> run;

    Rig()
    {
        // Two races on course 06 and one on course 08. The single condition covers 06, so the race
        // on 08 stays without a condition and two candidates remain.
        day.add(QStringLiteral("06"), 1, QStringLiteral("1000"));
        day.add(QStringLiteral("06"), 2, QStringLiteral("1030"));
        day.add(QStringLiteral("08"), 1, QStringLiteral("1010"));
        options.meetingDate = Day;
        options.conditionLines = { conditionLine(QStringLiteral("06")) };
    }
    // Builds a new run on the same folder and fakes and drops the previous one. What a second run
    // knows of the first comes from the folder, which is what the restart test relies on.
    AutoDriveRun &make()
    {
        run = std::make_unique<AutoDriveRun>(home.path(), &clock, &day);
        run->setProcessor(&processor);
        run->setJudge(&judge);
        return *run;
    }
    // Returns the refusal text of Prepare(), or an empty string once the run is started. After a
    // refusal Start() is not called, so the state can be checked as Idle.
    QString start(AutoDriveRun::Mode mode = AutoDriveRun::Mode::Live)
    {
        const QString message = make().Prepare(options, mode);
        if (message.isEmpty())
            run->Start();
        return message;
    }
    /** Ticks every 10 s until the run stops or the clock reaches the end. */
    void tickUntil(const QDateTime &end)
    {
        // The time is checked before the tick and moved after it, so no tick happens at the end
        // time itself: from 10:00 until 10:05 the last one is at 10:04:50. A later call goes on
        // from where the clock stands.
        while (clock.now() < end && run->Tick())
            clock.advance(10'000);
    }
    bool logHas(const QString &text) const
    {
        for (const QString &line : run->logLines())
            if (line.contains(text))
                return true;
        return false;
    }
};

} // namespace

TEST(AutoDriveRun, StartRefusals)
{
    struct Case
    {
        const char *name;
        std::function<void(Rig &)> setup;
        QString message;
    };
    // Each case breaks one thing in a rig that would otherwise start, so the message can be traced
    // to that change. At 11:00, for instance, the latest race at 10:30 is over.
    const QList<Case> cases = {
        { "no date", [](Rig &r) { r.options.meetingDate = QDate(); }, QStringLiteral("開催日が無効です") },
        { "span 0", [](Rig &r) { r.options.judgementSpanMinutes = 0; },
            QStringLiteral("的中判定の間隔に0分は指定できません") },
        { "no enabled condition",
            [](Rig &r) { r.options.conditionLines = { conditionLine(QStringLiteral("06"), false) }; },
            QStringLiteral("対象となる抽出条件が一つもありません") },
        { "no race that day", [](Rig &r) { r.options.meetingDate = Day.addDays(1); },
            QStringLiteral("指定された日付のレースデータが存在しません") },
        { "all races past", [](Rig &r) { r.clock.setNow(at(11, 0)); },
            QStringLiteral("対象となるレースデータが存在しません") },
        { "no match", [](Rig &r) { r.day.failQueries = true; },
            QStringLiteral("条件に合致するレースが一つもありません") },
        { "day's race list unreadable for the jockey check",
            [](Rig &r) {
                // The jockey check is what asks for the races of the whole day, so the failing
                // list shows up only with this option on.
                r.options.kishuHenkoJogai = true;
                r.day.failAllCourses = true;
            },
            QStringLiteral("条件に合致するレースの抽出に失敗しました") },
    };
    for (const Case &c : cases) {
        // A new rig for each case, so that one broken setting does not carry over into the next.
        Rig rig;
        c.setup(rig);
        EXPECT_EQ(rig.start(), c.message) << c.name;
        EXPECT_EQ(rig.run->state(), AutoDriveRun::State::Idle) << c.name;
    }
}

TEST(AutoDriveRun, ProcessesEachRaceOnceBeforeItsPostTimeAndEndsWhenAllAreDone)
{
    Rig rig;
    rig.clock.setNow(at(9, 58)); // 06-01 (10:00) is already due: 2 minutes + 1 minute lead
    ASSERT_EQ(rig.start(), QString());
    EXPECT_EQ(rig.run->candidateCount(), 2); // 08 has no condition and never blocks the end
    EXPECT_TRUE(rig.run->Tick());
    EXPECT_EQ(rig.processor.processed, QStringList { QStringLiteral("0601") });
    rig.tickUntil(at(12, 0));
    EXPECT_EQ(rig.processor.processed, (QStringList { QStringLiteral("0601"), QStringLiteral("0602") }));
    // Due three minutes before 10:30, but the tick at exactly 10:27:00 is still too early. The
    // next one, at 10:27:10, takes the race, which is why the bounds are open below and closed
    // above.
    EXPECT_GT(rig.processor.when[1], at(10, 27));
    EXPECT_LE(rig.processor.when[1], at(10, 27, 10));
    EXPECT_EQ(rig.run->endReason(), DriveEnd::AllDone);
    EXPECT_TRUE(rig.logHas(QStringLiteral("全レースの処理を完了")));
    EXPECT_TRUE(rig.logHas(QStringLiteral("自動運転終了")));
    // One end mail with an empty reason: the run closed by itself and reported this once.
    EXPECT_EQ(rig.judge.endReasons, QStringList { QString() });
    // The screen log is on disk under Auto/yyyy/mm/dd.
    EXPECT_TRUE(QFile::exists(rig.run->logFilePath()));
    EXPECT_TRUE(rig.run->logFilePath().contains(QStringLiteral("/Auto/2024/01/06/AutoLog240106_095800.log")));
}

TEST(AutoDriveRun, PostTimeChangePostponesTheRace)
{
    Rig rig;
    ASSERT_EQ(rig.start(), QString());
    // Set after the start, so the prepared list still says 10:00 and the run has to find the new
    // time while ticking.
    rig.day.changedPostTime[QStringLiteral("0601")] = QStringLiteral("1015");
    // At the old time the race would have been taken at 9:57:10, so an empty list at 10:05 proves
    // that it was put off.
    rig.tickUntil(at(10, 5));
    EXPECT_TRUE(rig.processor.processed.isEmpty());
    EXPECT_TRUE(rig.logHas(QStringLiteral("※ 中山1Rの発走時刻変更を確認（10:00→10:15）")));
    // Hour and minute are joined into one number for the comparison: 10 * 100 + 15 = 1015.
    EXPECT_EQ(rig.run->races()[0].postHour * 100 + rig.run->races()[0].postMinute, 1015);
    // The new due time is 10:12, and the last tick before this limit is at 10:12:10. The race has
    // to be taken on exactly that tick.
    rig.tickUntil(at(10, 12, 20));
    EXPECT_EQ(rig.processor.processed, QStringList { QStringLiteral("0601") });
    EXPECT_GT(rig.processor.when[0], at(10, 12));
}

TEST(AutoDriveRun, JudgesAtMostOncePerSpanAfterTheJudgementTime)
{
    Rig rig;
    rig.processor.vote = 1000;
    rig.options.judgementSpanMinutes = 3;
    // Judging may begin 15 minutes after the post time: 10:15 for the first race and 10:45 for the
    // second.
    rig.options.judgementStartMinutes = 15;
    ASSERT_EQ(rig.start(), QString());
    // The last race is processed at about 10:27, but the run has to stay alive until that race is
    // judged at 10:45 or later.
    rig.tickUntil(at(11, 0));
    ASSERT_EQ(rig.judge.judgements.size(), 2);
    // 06-01 is judged at the first pass from 10:15 on: passes run every 3 minutes from 9:00.
    EXPECT_GE(rig.judge.judgements[0], at(10, 15));
    // The upper bound is one span of three minutes plus one tick of ten seconds.
    EXPECT_LT(rig.judge.judgements[0], at(10, 18, 10));
    EXPECT_GE(rig.judge.judgements[1], at(10, 45));
    EXPECT_EQ(rig.run->endReason(), DriveEnd::AllDone);
    EXPECT_EQ(rig.run->purchaseTotal(), 2000);
}

TEST(AutoDriveRun, StopAmounts)
{
    struct Case
    {
        // A limit of 0 is switched off, and reaching a limit exactly is enough to stop. A purchase
        // limit of 1000 ends after the first vote of 1000. A plus amount of 2000 is met by 3000
        // paid less 1000 voted. A minus amount of 1000 is met by one lost race, while 3000 is not
        // reached by two.
        qint64 limit, plus, minus, payoutPerRace;
        DriveEnd end;
        QString reason;
        // Tells a stop after the first race from a run that took both, which the end reason alone
        // would not show.
        int processed;
    };
    // Each race votes 1,000 yen; the judge pays payoutPerRace.
    const QList<Case> cases = {
        { 0, 0, 0, 0, DriveEnd::AllDone, QStringLiteral("全レースの処理を完了"), 2 },
        { 1000, 0, 0, 0, DriveEnd::StopAmount, QStringLiteral("購入金額が設定額に達しました"), 1 },
        { 5000, 0, 0, 0, DriveEnd::AllDone, QStringLiteral("全レースの処理を完了"), 2 },
        { 0, 2000, 0, 3000, DriveEnd::StopAmount, QStringLiteral("収支（プラス）が設定額に達しました"), 1 },
        { 0, 0, 1000, 0, DriveEnd::StopAmount, QStringLiteral("収支（マイナス）が設定額に達しました"), 1 },
        { 0, 0, 3000, 0, DriveEnd::AllDone, QStringLiteral("全レースの処理を完了"), 2 },
    };
    for (const Case &c : cases) {
        Rig rig;
        rig.processor.vote = 1000;
        rig.judge.payout = c.payoutPerRace;
        rig.options.purchaseLimit = c.limit;
        rig.options.plusAmount = c.plus;
        rig.options.minusAmount = c.minus;
        ASSERT_EQ(rig.start(), QString());
        rig.tickUntil(at(12, 0));
        EXPECT_EQ(rig.run->endReason(), c.end) << c.reason.toStdString();
        EXPECT_TRUE(rig.logHas(c.reason)) << c.reason.toStdString();
        EXPECT_EQ(rig.processor.processed.size(), c.processed) << c.reason.toStdString();
    }
}

TEST(AutoDriveRun, CancelEndsAtTheNextTick)
{
    Rig rig;
    ASSERT_EQ(rig.start(), QString());
    EXPECT_TRUE(rig.run->Tick());
    // Cancelling does not stop the run at once. The next tick sees the request, ends the run and
    // returns false.
    rig.run->Cancel();
    EXPECT_FALSE(rig.run->Tick());
    EXPECT_EQ(rig.run->endReason(), DriveEnd::Cancelled);
    EXPECT_EQ(rig.run->state(), AutoDriveRun::State::Stopped);
    EXPECT_TRUE(rig.logHas(QStringLiteral("キャンセルされました")));
    // At 9:00 no race is due yet, so neither tick had one to process.
    EXPECT_TRUE(rig.processor.processed.isEmpty());
}

TEST(AutoDriveRun, TestModeRunsAPastDateAtTodaysTimesWithoutJudgement)
{
    Rig rig;
    // The meeting lies 30 days back, while the clock starts at 9:00 of the current day. A live
    // start would refuse it, since its races are long over.
    const QDate today = Day.addDays(30);
    rig.clock.setNow(at(9, 0, 0, today));
    rig.options.testMode = true;
    rig.processor.vote = 1000; // what a test-mode processor would have printed
    ASSERT_EQ(rig.start(), QString()); // a past meeting date keeps its races in test mode's list
    rig.tickUntil(at(12, 0, 0, today));
    EXPECT_EQ(rig.processor.processed.size(), 2);
    EXPECT_EQ(rig.processor.when[0].date(), today);
    // The old post time is applied to the current day: 10:00 less three minutes, so the race is
    // taken after 9:57.
    EXPECT_GT(rig.processor.when[0].time(), QTime(9, 57));
    // Each race has an amount recorded, yet none may be judged in test mode.
    EXPECT_TRUE(rig.judge.judgements.isEmpty());
    EXPECT_EQ(rig.run->endReason(), DriveEnd::AllDone);
    EXPECT_FALSE(QFile::exists(rig.run->runFilePath())); // nothing voted, nothing to remember
}

TEST(AutoDriveRun, RestartOnTheSameDayNeverProcessesARaceAgain)
{
    Rig rig;
    rig.processor.vote = 1000;
    ASSERT_EQ(rig.start(), QString());
    // The first race is due from 9:57 on, so it is done by now and the second one is not.
    rig.tickUntil(at(9, 58));
    ASSERT_EQ(rig.processor.processed.size(), 1);
    // The program stops here and starts again on the same folder.
    rig.processor.processed.clear();
    rig.clock.setNow(at(9, 59));
    // Builds a new AutoDriveRun, so the processed flag and the amount checked below must have been
    // read from the folder. At 9:59 the first race would be due at once if the record were lost.
    ASSERT_EQ(rig.start(), QString());
    EXPECT_TRUE(rig.run->races()[0].processed);
    EXPECT_EQ(rig.run->races()[0].votedAmount, 1000);
    EXPECT_TRUE(rig.logHas(QStringLiteral("中山1Rは本日処理済みのため対象外")));
    rig.tickUntil(at(12, 0));
    EXPECT_EQ(rig.processor.processed, QStringList { QStringLiteral("0602") });
}

TEST(AutoDriveRun, ReplayProcessesEveryMatchedRaceAtOnce)
{
    Rig rig;
    rig.processor.vote = 300;
    rig.clock.setNow(at(20, 0, 0, Day.addDays(3)));
    // A replay needs Prepare() but neither Start() nor ticks: Replay() handles the matched races
    // in one call. The clock, three days later, plays no part in which races are taken.
    ASSERT_EQ(rig.make().Prepare(rig.options, AutoDriveRun::Mode::Replay), QString());
    EXPECT_TRUE(rig.run->Replay());
    EXPECT_EQ(rig.processor.processed, (QStringList { QStringLiteral("0601"), QStringLiteral("0602") }));
    // Two matched races at 300 yen each give 600.
    EXPECT_TRUE(rig.logHas(QStringLiteral("投票金額合計 = 600円")));
    // A replay must not leave a record of processed races, or a live start on that day would skip
    // them.
    EXPECT_FALSE(QFile::exists(rig.run->runFilePath()));
}

TEST(AutoDriveRun, ReadsTheDayFromTheRaceDatabase)
{
    TempProgramFolder home;
    const QString dbFolder = home.filePath(QStringLiteral("db"));
    QDir().mkpath(dbFolder);
    QString error;
    ASSERT_TRUE(createRaceDatabases(dbFolder, &error)) << error.toStdString();
    SqliteDatabase race, runners;
    ASSERT_TRUE(race.open(dbFolder + QStringLiteral("/race.db")));
    ASSERT_TRUE(runners.open(dbFolder + QStringLiteral("/racese.db")));
    // The rows differ on purpose: a course kind with a trailing blank, a second race on another
    // track code, an earlier race on course 05, and a race on the next day that must not be picked
    // up.
    ASSERT_TRUE(race.exec(QStringLiteral(
        "INSERT INTO レース詳細 (データ区分, 開催年月日, 競馬場コード, レース番号, 距離, トラックコード, コース区分, "
        "発走時刻, 登録頭数) "
        "VALUES ('2','2024-01-06','06',1,1600,11,'A ','1000',2), ('2','2024-01-06','06',2,1200,23,'','1030',2), "
        "('2','2024-01-06','05',1,1600,11,'','0950',2), ('2','2024-01-07','06',1,1600,11,'','1000',2);")));
    // Race 1 on course 06 has the two runners it registered. Race 2 has one of two and course 05
    // has none, which matters only at the very end of the test.
    ASSERT_TRUE(runners.exec(
        QStringLiteral("INSERT INTO 馬毎レース情報 (開催年月日, 競馬場コード, レース番号, 馬番, 騎手コード) VALUES "
                       "('2024-01-06','06',1,1,1001), ('2024-01-06','06',1,2,1002), ('2024-01-06','06',2,1,1003);")));
    // Works on the two open databases and is declared after them, so it is gone before they close.
    DatabaseRaceDay day(&race, &runners);
    ManualClock clock(at(8, 0));
    AutoDriveRun run(home.path(), &clock, &day);
    RunOptions options;
    options.meetingDate = Day;
    TAutoHandleJoken turf;
    turf.Clear(1);
    turf.rec.enabled = true;
    turf.rec.joCodes = QStringLiteral("0506");
    turf.rec.track = 1; // 芝 only
    turf.rec.kakeshiki = 4;
    options.conditionLines = { turf.SaveToLine(), conditionLine(QStringLiteral("06")) };
    ASSERT_EQ(run.Prepare(options, AutoDriveRun::Mode::Live), QString());
    ASSERT_EQ(run.races().size(), 3);
    EXPECT_EQ(run.races()[0].courseCode, QStringLiteral("05")); // post-time order
    // The stored value is "A " and the blank is cut off.
    EXPECT_EQ(run.races()[1].courseKind, QStringLiteral("A"));
    EXPECT_EQ(run.races()[1].jokens.size(), 2);
    // Rows count from 1 in the order of the condition lines, so a match can be traced back to its
    // line.
    EXPECT_EQ(run.races()[1].jokens[0].gridRow, 1);
    EXPECT_EQ(run.races()[1].jokens[1].gridRow, 2);
    EXPECT_EQ(run.races()[2].jokens.size(), 1); // ダート: only the second row
    // One match for the race on course 05, two for the first race on 06 and one for the second: 1
    // + 2 + 1 = 4.
    EXPECT_EQ(run.matchTotal(), 4);
    EXPECT_EQ(day.postTime(Day, QStringLiteral("06"), 2), QStringLiteral("1030"));

    // With jockey changes excluded, a race whose runners do not match its registered count refuses the start.
    options.kishuHenkoJogai = true;
    // The same data passed a moment ago. With the jockey option on, the runner rows are compared
    // with the registered count, and the first mismatch refuses the start.
    EXPECT_EQ(run.Prepare(options, AutoDriveRun::Mode::Live), QStringLiteral("出馬表データ不整合"));
}
