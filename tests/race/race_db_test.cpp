/*
 * Checks how TRace fills its header, runners and brackets from a database, and how late news files
 * then correct them. The fixture joins a temporary folder, an error log, a test database and one
 * TRace that points to them. A typical test adds rows, calls SetRace to choose the race, then
 * LoadRaceInfo, then one of the two entry loaders, and reads the public fields. Failures are
 * checked twice, by result code and by whether the log grew.
 */
#include <gtest/gtest.h>

#include "app/errorlog.h"
#include "base/resultcodes.h"
#include "race/race.h"
#include "race_testdata.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

const QDate Day(2024, 5, 5);

// Members are built in the order they are declared, so folder must stand before log and data,
// which take its path. They are destroyed in reverse, so race goes first, while the log and
// database it points to still exist.
class RaceDbTest : public ::testing::Test
{
protected:
    RaceDbTest()
        : log(folder.path(), false)
        , data(folder.path())
    {
        RaceEnvironment env;
        env.programFolder = folder.path();
        env.errorLog = &log;
        env.database = &data.db;
        // The first argument false selects the normal mode; true is the simulation mode.
        race = std::make_unique<TRace>(false, env);
    }

    // Joins the whole log of the test so far, so a text can also match across the line breaks
    // inside an entry. A match may stem from an earlier step of the same test.
    bool logged(const QString &text) const { return log.lines().join(QLatin1Char('\n')).contains(text); }

    TempProgramFolder folder;
    TErrorLog log;
    TestDatabase data;
    std::unique_ptr<TRace> race;
};

} // namespace

TEST_F(RaceDbTest, RaceInfoReadsHeaderAndLookups)
{
    // The last two values are the turf and the dirt going. Track 11 is turf, so the header must
    // take the 2 and not the 3.
    data.addRace(Day, QStringLiteral("05"), 11, 16, 2400, 11, QStringLiteral("2"), QStringLiteral("3"));
    race->SetRace(QStringLiteral("05"), 11, Day);
    ASSERT_EQ(race->LoadRaceInfo(), rc::Ok);
    const RaceHeader &h = race->header;
    EXPECT_EQ(h.dataKind, QStringLiteral("2"));
    EXPECT_EQ(h.registeredCount, 16);
    EXPECT_EQ(h.starters, 16);
    EXPECT_EQ(h.startTime, QStringLiteral("1530"));
    EXPECT_EQ(h.distance, 2400);
    EXPECT_EQ(h.courseKind, QStringLiteral("A"));
    EXPECT_EQ(h.surfaceClass, 1);
    EXPECT_EQ(h.trackKind, 1);
    EXPECT_EQ(h.goingCode, 2);
    EXPECT_EQ(h.goingText, QStringLiteral("稍重"));
    EXPECT_EQ(h.courseShortName, QStringLiteral("東京"));
    EXPECT_EQ(h.conditionName, QStringLiteral("未勝利"));
    EXPECT_EQ(h.weightTypeName, QStringLiteral("馬齢"));

    // No row exists for race 12, and a missing race is a failure here, not an empty header.
    race->SetRace(QStringLiteral("05"), 12, Day);
    EXPECT_EQ(race->LoadRaceInfo(), rc::Failed);
}

TEST_F(RaceDbTest, BandRaceShowsMoisture)
{
    // For course 83 the two going codes are read together as one hexadecimal number of tenths: "1"
    // and "5" give 0x15 = 21, shown as 2.1. Two zeros mean no reading and show a full-width blank.
    data.addRace(Day, QStringLiteral("83"), 1, 10, 200, 24, QStringLiteral("1"), QStringLiteral("5"));
    data.addRace(Day, QStringLiteral("83"), 2, 10, 200, 24, QStringLiteral("0"), QStringLiteral("0"));
    race->SetRace(QStringLiteral("83"), 1, Day);
    ASSERT_EQ(race->LoadRaceInfo(), rc::Ok);
    EXPECT_EQ(race->header.goingText, QStringLiteral("2.1"));
    race->SetRace(QStringLiteral("83"), 2, Day);
    ASSERT_EQ(race->LoadRaceInfo(), rc::Ok);
    EXPECT_EQ(race->header.goingText, QStringLiteral("　"));
}

TEST_F(RaceDbTest, EntriesBuildRunnersAndBrackets)
{
    data.addRace(Day, QStringLiteral("05"), 1, 5);
    const int brackets[] = { 1, 2, 3, 4, 4 };
    // Codes 1 and 3 take a runner out, code 4 does not. Horses 1, 3 and 4 stay live, and bracket 4
    // keeps one of its two runners.
    const int abnormal[] = { 0, 1, 4, 0, 3 };
    for (int h = 1; h <= 5; ++h)
        data.addRunner(
            Day, QStringLiteral("05"), 1, h, brackets[h - 1], abnormal[h - 1], QStringLiteral("　ホース%1 ").arg(h));
    // Both loaders must build the same runners and brackets. The simulation loader leaves out
    // horse names and jockey codes, which the checks expect as an empty string and 0. Full-width
    // and plain blanks around a name are trimmed by the other loader.
    for (bool withNames : { true, false }) {
        SCOPED_TRACE(withNames);
        race->SetRace(QStringLiteral("05"), 1, Day);
        ASSERT_EQ(race->LoadRaceInfo(), rc::Ok);
        ASSERT_EQ(withNames ? race->LoadEntries() : race->LoadEntriesForSimulation(), rc::Ok);
        EXPECT_EQ(race->runners[2].status, 1);
        EXPECT_EQ(race->runners[3].status, 0) << "異常区分 4 does not scratch";
        EXPECT_EQ(race->runners[3].abnormalityCode, 4);
        EXPECT_EQ(race->runners[5].status, 3);
        EXPECT_EQ(race->LiveRunnerCount(), 3);
        EXPECT_EQ(race->brackets[4].runnerCount, 2);
        EXPECT_EQ(race->brackets[4].liveCount, 1);
        EXPECT_EQ(race->runners[1].pedigreeNumber, 2019100001);
        EXPECT_EQ(race->runners[1].horseName, withNames ? QStringLiteral("ホース1") : QString());
        EXPECT_EQ(race->runners[1].jockeyCode, withNames ? 1001 : 0);
        // Five registered runners give two paid places although three are live, so the count does
        // not follow the live runners.
        EXPECT_EQ(race->header.placePayCount, 2);
    }
}

TEST_F(RaceDbTest, IncompleteOrInconsistentEntries)
{
    struct Case
    {
        const char *name;
        int registered;
        QList<std::pair<int, int>> horsesAndBrackets;
        int result;
        bool logs;
    };
    // Having no rows is told apart from having too few, and neither is logged. Rows that break a
    // limit are logged: a horse number above the registered count, a bracket above 8, or more than
    // four runners in a bracket.
    const Case cases[] = {
        { "no rows", 3, {}, rc::NothingFound, false },
        { "fewer rows than registered", 3, { { 1, 1 }, { 2, 2 } }, rc::Failed, false },
        { "horse beyond the registered count", 3, { { 1, 1 }, { 2, 2 }, { 7, 3 } }, rc::Failed, true },
        { "bracket 9", 3, { { 1, 1 }, { 2, 9 }, { 3, 3 } }, rc::Failed, true },
        { "five runners in one bracket", 5, { { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 1 }, { 5, 1 } }, rc::Failed, true },
    };
    int raceNumber = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Rows of earlier cases stay in the database, so a case needs a race number of its own.
        ++raceNumber;
        data.addRace(Day, QStringLiteral("44"), raceNumber, c.registered);
        for (const auto &[h, b] : c.horsesAndBrackets)
            data.addRunner(Day, QStringLiteral("44"), raceNumber, h, b);
        race->SetRace(QStringLiteral("44"), raceNumber, Day);
        ASSERT_EQ(race->LoadRaceInfo(), rc::Ok);
        // The log spans the cases, so its growth is measured, not its content.
        const qsizetype before = log.lines().size();
        EXPECT_EQ(race->LoadEntriesForSimulation(), c.result);
        EXPECT_EQ(log.lines().size() > before, c.logs);
    }
    EXPECT_TRUE(logged(QStringLiteral("RaceClass - 出馬表情報読込")));
}

TEST_F(RaceDbTest, KochiFinalRaceGetsItsTrifectaRate)
{
    // Whether race 12 is the last one is worked out from the day's rows, so the whole card has to
    // be there.
    for (int r = 1; r <= 12; ++r)
        data.addRace(Day, QStringLiteral("54"), r, 10);
    race->SetRace(QStringLiteral("54"), 12, Day);
    EXPECT_TRUE(race->IsKochiFinalRace());
    race->BuildReturnRates();
    // The last race at course 54 pays 77.0 on ３連単, the races before it 72.5. BuildReturnRates must
    // run after SetRace, as the rate depends on the race chosen.
    EXPECT_DOUBLE_EQ(race->header.returnRates.forBetType(betno::Sanrentan), 77.0);
    race->SetRace(QStringLiteral("54"), 11, Day);
    EXPECT_FALSE(race->IsKochiFinalRace());
    race->BuildReturnRates();
    EXPECT_DOUBLE_EQ(race->header.returnRates.forBetType(betno::Sanrentan), 72.5);
    race->SetRace(QStringLiteral("54"), 12, Day.addDays(1)); // no races that day
    EXPECT_FALSE(race->IsKochiFinalRace());
    EXPECT_TRUE(logged(QStringLiteral("RaceClass - 高知最終レース判断")));
    race->SetRace(QStringLiteral("05"), 12, Day);
    EXPECT_FALSE(race->IsKochiFinalRace());
}

TEST_F(RaceDbTest, WithoutDatabaseTheLoadsFailAndLog)
{
    // The log is given but the database pointer is null. Both loads must report this by their
    // result, and with different codes.
    TRace bare(false, RaceEnvironment { folder.path(), &log, 0, nullptr, nullptr });
    bare.SetRace(QStringLiteral("05"), 1, Day);
    EXPECT_EQ(bare.LoadRaceInfo(), rc::Unexpected);
    EXPECT_EQ(bare.LoadEntries(), rc::Failed);
    EXPECT_TRUE(logged(QStringLiteral("RaceClass - レース情報読込")));
    // The log entry names the date, course and race number on separate lines, so a failed load can
    // be traced to its race.
    EXPECT_TRUE(logged(QStringLiteral("開催日 = 2024/05/05\r\n競馬場 = 05\r\nレース番号 = 1")));
}

TEST_F(RaceDbTest, BreakingNewsCorrectsGoingRunnersAndJockeys)
{
    // Track 23 is dirt, so the second going code applies and the race starts out as 2, 稍重.
    data.addRace(Day, QStringLiteral("05"), 3, 4, 1600, 23, QStringLiteral("1"), QStringLiteral("2"));
    for (int h = 1; h <= 4; ++h)
        data.addRunner(Day, QStringLiteral("05"), 3, h, h);
    // Builds one going report: time after the month and day, change mark at offset 33, turf going
    // at 35, dirt going at 36.
    auto we = [](const char *hhmm, char change, char turf, char dirt) {
        QByteArray r(40, ' ');
        r.replace(0, 25, "WE1202405052024050505030");
        r.replace(25, 8, QByteArray("0505") + hhmm);
        r[33] = change;
        r[35] = turf;
        r[36] = dirt;
        return r;
    };
    // Of the four reports, 11:00 has the weather-only mark '2', and 16:00 lies after the 15:30
    // start. That leaves 10:00 and 12:00, and the later one sets the dirt going to 3.
    const QByteArray weather = we("1000", '3', '1', '2') + "\r\n" + we("1100", '2', '1', '4') + "\r\n"
        + we("1200", '3', '1', '3') + "\r\n" + we("1600", '3', '1', '4') + "\r\n";
    folder.writeFile(QStringLiteral("Sokuho/20240505/WE05.dat"), weather);
    QByteArray av(76, ' ');
    av.replace(0, 27, "AV2202405052024050505030103");
    // Horse 2 is withdrawn; the jockey record below names horse 4 and the new code 01234, read as
    // 1234.
    av.replace(35, 2, "02");
    folder.writeFile(QStringLiteral("Sokuho/20240505/AV0503.dat"), av + "\r\n");
    QByteArray jc(159, ' ');
    jc.replace(0, 27, "JC1202405052024050505030103");
    jc.replace(35, 2, "04");
    jc.replace(76, 5, "01234");
    folder.writeFile(QStringLiteral("Sokuho/20240505/JC0503.dat"), jc + "\r\n");

    race->SetRace(QStringLiteral("05"), 3, Day);
    ASSERT_EQ(race->LoadRaceInfo(), rc::Ok);
    // Entries must be loaded before the news is applied, because the corrections change runners
    // that are already there.
    ASSERT_EQ(race->LoadEntries(), rc::Ok);
    EXPECT_EQ(race->header.goingText, QStringLiteral("稍重"));
    EXPECT_EQ(race->ApplyBreakingNewsGoing(), rc::Ok);
    // The weather-only change and the report after the start time do not apply.
    EXPECT_EQ(race->header.goingCode, 3);
    EXPECT_EQ(race->header.goingText, QStringLiteral("重"));
    EXPECT_EQ(race->ApplyBreakingNewsRunners(), rc::Ok);
    EXPECT_EQ(race->runners[2].status, 2);
    EXPECT_EQ(race->LiveRunnerCount(), 3);
    EXPECT_EQ(race->runners[4].jockeyCode, 1234);
    EXPECT_TRUE(race->runners[4].jockeyChanged);

    // Once results exist nothing is corrected.
    race->header.dataKind = QStringLiteral("3");
    // Values are put back by hand, so a correction applied by mistake would be seen. Both calls
    // still return Ok.
    race->header.goingText.clear();
    race->runners[2].status = 0;
    EXPECT_EQ(race->ApplyBreakingNewsGoing(), rc::Ok);
    EXPECT_EQ(race->ApplyBreakingNewsRunners(), rc::Ok);
    EXPECT_TRUE(race->header.goingText.isEmpty());
    EXPECT_EQ(race->runners[2].status, 0);
}
