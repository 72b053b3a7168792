/*
 * Checks how a race model reads its odds from day files, which are laid out by organiser, record
 * kind, year and day. The tests build fixed-position records, write them where the model looks,
 * choose a race with SetRace and compare the odds tables, sale flags, totals and texts after a
 * load. Kind 1 carries 単勝, 複勝 and 枠連; kinds 2 to 6 carry one exotic bet each. SetRace empties the
 * tables, so a load after it starts from nothing. The last test compares the parsed form that
 * OddsDayCache keeps of a ３連単 file with the text, cell by cell.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>

#include "app/errorlog.h"
#include "base/resultcodes.h"
#include "race/race.h"
#include "race/raceevaluation.h"
#include "race/raceodds.h"
#include "race_testdata.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

const QDate Day(2024, 1, 6);
const QString Course = QStringLiteral("06");

// A kind-1 record for horses 1 to 3 that the tests alter to suit. Horse 2 has marks for its 単勝
// odds and its lower 複勝 odds, so one good record also covers unreadable fields. The '1' makes it
// an intermediate record, which OddsKindText reports.
QByteArray winPlaceRecord(int race)
{
    QByteArray r = oddsRecord(1, Day, Course, race, '1');
    // Positions count from 1. These are the sale flags, 単勝 first, where '0' takes a type off sale;
    // the digit after them is the place-pay count.
    put(r, 40, "777");
    put(r, 43, "3");
    putTansho(r, 0, 1, "0023");
    putTansho(r, 1, 2, "----");
    putTansho(r, 2, 3, "0150");
    putFukusho(r, 0, 1, "0012", "0025");
    putFukusho(r, 1, 2, "****", "0030");
    putFukusho(r, 2, 3, "0020", "0041");
    putWakuren(r, 0, 1, 2, "00123");
    putWakuren(r, 1, 3, 3, "01050");
    put(r, 928, num(123456, 11));
    put(r, 939, num(2345, 11));
    return r;
}

// Gives each test its own program folder and a model of race 11 with three runners, whose errors
// go to a log the test can count.
class RaceOddsTest : public ::testing::Test
{
protected:
    RaceOddsTest()
        : log(folder.path(), false)
    {
        RaceEnvironment env;
        env.programFolder = folder.path();
        env.errorLog = &log;
        // False makes a model that looks at the day file again on a later load; the simulation
        // models below pass true and hold it.
        race = std::make_unique<TRace>(false, env);
        race->SetRace(Course, 11, Day);
        race->SetHeadCounts(3, 3);
    }

    // Writes the day's file for one record kind in place of an earlier one. The date is fixed in
    // the path and must agree with Day, or the loads find no file.
    void writeDay(int kind, const QList<QByteArray> &records)
    {
        QByteArray bytes;
        for (const QByteArray &r : records)
            bytes += r + "\r\n";
        folder.writeFile(QStringLiteral("db/JRA/O%1/2024/0106.DAT").arg(kind), bytes);
    }

    TempProgramFolder folder;
    TErrorLog log;
    std::unique_ptr<TRace> race;
};

} // namespace

TEST_F(RaceOddsTest, WinPlaceRecordGivesOddsFlagsKindAndTime)
{
    // Rule 0 takes the lower 複勝 odds, 1 the mean rounded down and 2 the upper. Horse 3 has 20 and
    // 41, so rule 1 gives floor(61 / 2) = 30. Horse 2 lacks the lower value: rules 0 and 1 give 0,
    // while rule 2 still finds 30.
    struct Case
    {
        int rule;
        qint32 horse1;
        qint32 horse2;
        qint32 horse3;
    };
    // 複勝 lowest "0012" highest "0025": 12, floor(37 / 2) = 18, 25; "****" never gives odds.
    const Case cases[] = { { 0, 12, 0, 20 }, { 1, 18, 0, 30 }, { 2, 25, 30, 41 } };
    writeDay(1, { winPlaceRecord(10), winPlaceRecord(11) });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rule);
        race->SetRace(Course, 11, Day);
        race->SetHeadCounts(3, 3);
        RaceOddsSettings s;
        s.denmaFukushoTekiyo = c.rule;
        race->setOddsSettings(s);
        ASSERT_EQ(race->LoadOddsOf(betno::Fukusho, true), rc::Ok);
        EXPECT_EQ(race->odds->fukusho[1].odds, c.horse1);
        EXPECT_EQ(race->odds->fukusho[2].odds, c.horse2);
        EXPECT_EQ(race->odds->fukusho[3].odds, c.horse3);
        // Restricted to 複勝: 単勝 stays untouched.
        EXPECT_EQ(race->odds->tansho[1].odds, 0);
    }

    race->SetRace(Course, 11, Day);
    race->SetHeadCounts(3, 3);
    ASSERT_EQ(race->LoadOddsOf(betno::Tansho, true), rc::Ok);
    EXPECT_EQ(race->odds->tansho[1].odds, 23);
    EXPECT_EQ(race->odds->tansho[2].odds, 0) << "\"----\" leaves the cell empty";
    EXPECT_EQ(race->odds->tansho[3].odds, 150);
    EXPECT_EQ(race->header.voteTotals[betno::Tansho], 123456);
    EXPECT_EQ(race->header.placePayCount, 3);
    EXPECT_EQ(race->header.oddsTime, QStringLiteral("10:30"));
    // The intermediate kind is shown with its time; passing true gives the text for predicted odds
    // instead.
    EXPECT_EQ(race->OddsKindText(false), QStringLiteral("中間オッズ(10:30)"));
    EXPECT_EQ(race->OddsKindText(true), QStringLiteral("予測オッズ"));
    EXPECT_TRUE(race->IsSold(betno::Tansho));

    ASSERT_EQ(race->LoadOddsOf(betno::Wakuren, true), rc::Ok);
    EXPECT_EQ(race->odds->wakuren[1][2].odds, 123);
    // Both numbers may be the same for 枠連, as these are brackets; a horse pair with one number
    // twice is refused.
    EXPECT_EQ(race->odds->wakuren[3][3].odds, 1050);
}

TEST_F(RaceOddsTest, OddsKindTexts)
{
    // '9' stands for a kind without a text of its own: the odds still load, and only the text says
    // that none were obtained.
    const std::pair<char, const char *> cases[] = { { '2', "前日オッズ" }, { '3', "最終オッズ" }, { '4', "確定オッズ" },
        { '5', "確定オッズ" }, { '9', "オッズ未取得" } };
    for (const auto &[kind, text] : cases) {
        SCOPED_TRACE(kind);
        QByteArray r = winPlaceRecord(11);
        // The kind is the record's third byte, index 2. Nothing else changes between rounds, so
        // the files are all the same size and the new one must still be noticed.
        r[2] = kind;
        writeDay(1, { r });
        race->SetRace(Course, 11, Day);
        ASSERT_EQ(race->LoadOddsOf(betno::Tansho, true), rc::Ok);
        EXPECT_EQ(race->OddsKindText(false), QString::fromUtf8(text));
    }
}

TEST_F(RaceOddsTest, FirstRecordOfTheRaceWins)
{
    QByteArray second = winPlaceRecord(11);
    putTansho(second, 0, 1, "0999");
    writeDay(1, { winPlaceRecord(11), second });
    ASSERT_EQ(race->LoadOddsOf(betno::Tansho, true), rc::Ok);
    EXPECT_EQ(race->odds->tansho[1].odds, 23);
}

TEST_F(RaceOddsTest, ExoticRecordsAndTheirRules)
{
    QByteArray umaren = oddsRecord(2, Day, Course, 11);
    put(umaren, 40, "7");
    putExotic(umaren, 2, 0, "0102", "000123");
    putExotic(umaren, 2, 1, "0103", "------");
    put(umaren, 2030, num(5000, 11));

    QByteArray wide = oddsRecord(3, Day, Course, 11);
    put(wide, 40, "7");
    // A ワイド entry holds two five-digit odds, 00015 and 00030; the wide rule picks the lower, the
    // mean rounded down (45 / 2 = 22) or the upper.
    putExotic(wide, 3, 0, "0102", "0001500030");

    QByteArray umatan = oddsRecord(4, Day, Course, 11);
    put(umatan, 40, "7");
    putExotic(umatan, 4, 0, "0201", "000456");

    QByteArray trio = oddsRecord(5, Day, Course, 11);
    put(trio, 40, "7");
    putExotic(trio, 5, 0, "010203", "001234");

    QByteArray trifecta = oddsRecord(6, Day, Course, 11);
    put(trifecta, 40, "7");
    putExotic(trifecta, 6, 0, "010203", "0012345");
    // Zero odds are a case of their own in ３連単: with setMaxOddsSanrentan they become 9999999,
    // otherwise the cell stays 0.
    putExotic(trifecta, 6, 1, "030201", "0000000");

    writeDay(2, { umaren });
    writeDay(3, { wide });
    writeDay(4, { umatan });
    writeDay(5, { trio });
    writeDay(6, { trifecta });

    for (bool maxOdds : { false, true }) {
        SCOPED_TRACE(maxOdds);
        for (int wideRule : { 0, 1, 2 }) {
            race->SetRace(Course, 11, Day);
            race->SetHeadCounts(3, 3);
            RaceOddsSettings s;
            s.setMaxOddsSanrentan = maxOdds;
            s.denmaWideTekiyo = wideRule;
            race->setOddsSettings(s);
            for (int t = betno::Umaren; t <= betno::Sanrentan; ++t)
                ASSERT_EQ(race->LoadOddsOf(t, true), rc::Ok) << t;
            EXPECT_EQ(race->odds->umaren[1][2].odds, 123);
            EXPECT_EQ(race->odds->umaren[1][3].odds, 0);
            EXPECT_EQ(race->header.voteTotals[betno::Umaren], 5000);
            EXPECT_EQ(race->odds->wide[1][2].odds, wideRule == 0 ? 15 : wideRule == 1 ? 22 : 30);
            EXPECT_EQ(race->odds->umatan[2][1].odds, 456);
            // 馬単 keeps the order: the entry 0201 fills [2][1] and is not mirrored to [1][2].
            EXPECT_EQ(race->odds->umatan[1][2].odds, 0);
            EXPECT_EQ(race->odds->sanrenpuku[1][2][3].odds, 1234);
            EXPECT_EQ(race->odds->sanrentan[1][2][3].odds, 12345);
            EXPECT_EQ(race->odds->sanrentan[3][2][1].odds, maxOdds ? 9999999 : 0);
        }
    }
    // SetRace clears every table.
    race->SetRace(Course, 11, Day);
    EXPECT_EQ(race->odds->sanrentan[1][2][3].odds, 0);
    EXPECT_EQ(race->odds->umaren[1][2].odds, 0);
}

TEST_F(RaceOddsTest, OddsFieldsWithBlanksAndMarks)
{
    // Digits are read a word at a time; anything else must read as it always did.
    struct Case
    {
        const char *odds;
        qint32 expected;
    };
    // Leading blanks are allowed, so "   456" is 456. A blank between digits or a mark makes the
    // whole field 0, not the digits found so far.
    const Case umatanCases[] = { { "000456", 456 }, { "   456", 456 }, { " 1 456", 0 }, { "00045*", 0 },
        { "------", 0 }, { "999999", 999999 } };
    const Case trifectaCases[] = { { "0012345", 12345 }, { "  12345", 12345 }, { "12 4567", 0 }, { "*******", 0 },
        { "9999999", 9999999 }, { "0000001", 1 } };
    for (const Case &c : umatanCases) {
        SCOPED_TRACE(c.odds);
        QByteArray umatan = oddsRecord(4, Day, Course, 11);
        put(umatan, 40, "7");
        putExotic(umatan, 4, 0, "0201", c.odds);
        putExotic(umatan, 4, 1, "0102", "000777");
        QByteArray trio = oddsRecord(5, Day, Course, 11);
        put(trio, 40, "7");
        putExotic(trio, 5, 0, "010203", c.odds);
        writeDay(4, { umatan });
        writeDay(5, { trio });
        // There is no SetRace between rounds, so each load has to replace the cell's value: " 1
        // 456" must give 0 although the round before left 456.
        ASSERT_EQ(race->LoadOddsOf(betno::Umatan, true), rc::Ok);
        ASSERT_EQ(race->LoadOddsOf(betno::Sanrenpuku, true), rc::Ok);
        EXPECT_EQ(race->odds->umatan[2][1].odds, c.expected);
        EXPECT_EQ(race->odds->umatan[1][2].odds, 777) << "the next entry is not disturbed";
        EXPECT_EQ(race->odds->sanrenpuku[1][2][3].odds, c.expected);
    }
    for (const Case &c : trifectaCases) {
        SCOPED_TRACE(c.odds);
        QByteArray trifecta = oddsRecord(6, Day, Course, 11);
        put(trifecta, 40, "7");
        putExotic(trifecta, 6, 0, "030102", c.odds);
        writeDay(6, { trifecta });
        ASSERT_EQ(race->LoadOddsOf(betno::Sanrentan, true), rc::Ok);
        EXPECT_EQ(race->odds->sanrentan[3][1][2].odds, c.expected);
    }
    // A combination that is not two digits per horse spoils the record; 24 is
    // the highest horse number there is.
    const std::pair<const char *, int> combinations[] = { { "01 203", rc::Failed }, { "0102 3", rc::Failed },
        { "0A0203", rc::Failed }, { "010225", rc::Failed }, { "010224", rc::Ok } };
    for (const auto &[horses, result] : combinations) {
        SCOPED_TRACE(horses);
        QByteArray trifecta = oddsRecord(6, Day, Course, 11);
        put(trifecta, 40, "7");
        putExotic(trifecta, 6, 0, "010203", "0001000");
        putExotic(trifecta, 6, 1, horses, "0012345");
        writeDay(6, { trifecta });
        race->SetRace(Course, 11, Day);
        race->SetHeadCounts(3, 3);
        EXPECT_EQ(race->LoadOddsOf(betno::Sanrentan, true), result);
        // 1-2-24 is stored although the race has three runners: the limit is the highest horse
        // number, not the size of the field.
        EXPECT_EQ(race->odds->sanrentan[1][2][24].odds, result == rc::Ok ? 12345 : 0);
    }
}

TEST_F(RaceOddsTest, TypeNotOnSaleKeepsItsTableEmpty)
{
    QByteArray umaren = oddsRecord(2, Day, Course, 11);
    put(umaren, 40, "0");
    putExotic(umaren, 2, 0, "0102", "000123");
    writeDay(2, { umaren });
    // Being off sale is not an error: the load succeeds and the entry for 1-2 is passed over.
    ASSERT_EQ(race->LoadOddsOf(betno::Umaren, true), rc::Ok);
    EXPECT_EQ(race->odds->umaren[1][2].odds, 0);
    EXPECT_FALSE(race->header.saleFlags[betno::Umaren]);
}

TEST_F(RaceOddsTest, BrokenRecordsFailWithoutLeavingHalfATable)
{
    struct Case
    {
        const char *name;
        int kind;
        int betType;
        QByteArray record;
    };
    QByteArray cut = winPlaceRecord(11);
    cut.truncate(500);
    QByteArray bigHorse = winPlaceRecord(11);
    putTansho(bigHorse, 3, 25, "0100");
    QByteArray badBracket = winPlaceRecord(11);
    // 枠連 pairs have the lower bracket first, so 5-4 is not a valid combination.
    putWakuren(badBracket, 2, 5, 4, "00100");
    QByteArray badPair = oddsRecord(2, Day, Course, 11);
    put(badPair, 40, "7");
    putExotic(badPair, 2, 0, "0102", "000123");
    // The good entry 1-2 comes before the bad pair 3-3; a load that stopped there without clearing
    // up would leave its 123 in the table.
    putExotic(badPair, 2, 1, "0303", "000123");
    QByteArray cutTrifecta = oddsRecord(6, Day, Course, 11);
    put(cutTrifecta, 40, "7");
    putExotic(cutTrifecta, 6, 0, "010203", "0012345");
    cutTrifecta.truncate(40000);
    const Case cases[] = { { "cut O1", 1, betno::Tansho, cut }, { "horse 25", 1, betno::Tansho, bigHorse },
        { "bracket 5-4", 1, betno::Wakuren, badBracket }, { "same horse twice", 2, betno::Umaren, badPair },
        { "cut O6", 6, betno::Sanrentan, cutTrifecta } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeDay(c.kind, { c.record });
        race->SetRace(Course, 11, Day);
        race->SetHeadCounts(3, 3);
        const qsizetype logged = log.lines().size();
        EXPECT_EQ(race->LoadOddsOf(c.betType, true), rc::Failed);
        EXPECT_GT(log.lines().size(), logged);
        // Four tables are checked after each case, as the good entries in the broken records
        // belong to different bets; the sale flag must be off too.
        EXPECT_EQ(race->odds->tansho[1].odds, 0);
        EXPECT_EQ(race->odds->umaren[1][2].odds, 0);
        EXPECT_EQ(race->odds->sanrentan[1][2][3].odds, 0);
        EXPECT_EQ(race->odds->wakuren[1][2].odds, 0);
        EXPECT_FALSE(race->header.saleFlags[c.betType]);
    }
    EXPECT_TRUE(log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("RaceClass - 単複枠オッズ読込")));
    EXPECT_TRUE(log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("RaceClass - ３連単オッズ読込")));
}

TEST_F(RaceOddsTest, LoadAllOddsNeedsWinOddsOnSale)
{
    // No files at all: the 単複枠 reader finds nothing, so 単勝 is not on sale.
    EXPECT_EQ(race->LoadAllOdds(true), rc::NothingFound);

    // The 単勝 odds are still in this record; the '0' flag alone makes the load report nothing.
    QByteArray r = winPlaceRecord(11);
    put(r, 40, "0");
    writeDay(1, { r });
    race->SetRace(Course, 11, Day);
    EXPECT_EQ(race->LoadAllOdds(true), rc::NothingFound);

    writeDay(1, { winPlaceRecord(11) });
    race->SetRace(Course, 11, Day);
    // The hook has to run once for the whole load, not once for each record kind.
    int hookRuns = 0;
    race->setAfterOddsLoaded([&](TRace &) { ++hookRuns; });
    EXPECT_EQ(race->LoadAllOdds(true), rc::Ok);
    EXPECT_EQ(hookRuns, 1);
    EXPECT_DOUBLE_EQ(race->header.returnRates.forBetType(betno::Tansho), 80.0);
    EXPECT_FALSE(race->IsSold(betno::Umaren)) << "no 馬連 record: not on sale once 単複枠 was read";

    // Local races read the NAR folder.
    race->SetRace(Course, 11, Day);
    EXPECT_EQ(race->LoadAllOdds(false), rc::NothingFound);
}

TEST_F(RaceOddsTest, SharesAndEstimatedOddsFollowTheOddsLoad)
{
    writeDay(1, { winPlaceRecord(11) });
    ProbabilitySettings settings;
    ASSERT_EQ(LoadOddsWithShares(*race, true, false, settings), rc::Ok);
    EXPECT_EQ(race->odds->tansho[1].odds, 23);
    // Horse 1 stands at 23 and horse 3 at 150; the shorter odds must give the larger share.
    EXPECT_GT(race->runners[1].combinedShareRate, race->runners[3].combinedShareRate);

    race->SetRace(Course, 11, Day);
    race->SetHeadCounts(3, 3);
    race->RebuildRunnerTables();
    ASSERT_EQ(LoadOddsWithShares(*race, true, true, settings), rc::Ok);
    EXPECT_GT(race->odds->tansho[2].odds, 0) << "estimated odds fill the cell the record left empty";

    race->SetRace(Course, 12, Day);
    EXPECT_EQ(LoadOddsWithShares(*race, true, true, settings), rc::NothingFound);
}

TEST_F(RaceOddsTest, DayFileIsReadAgainWhenItChangesOnDisk)
{
    writeDay(1, { winPlaceRecord(11) });
    ASSERT_EQ(race->LoadOddsOf(betno::Tansho, true), rc::Ok);
    EXPECT_EQ(race->odds->tansho[1].odds, 23);

    QByteArray changed = winPlaceRecord(11);
    putTansho(changed, 0, 1, "0031");
    // writeDay adds the last line end itself, so only the one between the two records is written
    // here.
    changed += "\r\n" + winPlaceRecord(12); // a different size
    writeDay(1, { changed });
    race->SetRace(Course, 11, Day);
    ASSERT_EQ(race->LoadOddsOf(betno::Tansho, true), rc::Ok);
    EXPECT_EQ(race->odds->tansho[1].odds, 31);
}

TEST_F(RaceOddsTest, SimulationModeHoldsTheDayFile)
{
    RaceEnvironment env;
    env.programFolder = folder.path();
    // With true the model keeps the day's file once read. The 23 below, although the file by then
    // says 31, shows that SetRace for the same day does not drop it.
    TRace sim(true, env);
    writeDay(1, { winPlaceRecord(11) });
    sim.SetRace(Course, 11, Day);
    ASSERT_EQ(sim.LoadOddsOf(betno::Tansho, true), rc::Ok);
    QByteArray changed = winPlaceRecord(11);
    putTansho(changed, 0, 1, "0031");
    writeDay(1, { changed });
    sim.SetRace(Course, 11, Day);
    ASSERT_EQ(sim.LoadOddsOf(betno::Tansho, true), rc::Ok);
    EXPECT_EQ(sim.odds->tansho[1].odds, 23);
    // The next day's file is read.
    folder.writeFile(QStringLiteral("db/JRA/O1/2024/0107.DAT"), changed.replace(11, 8, "20240107") + "\r\n");
    sim.SetRace(Course, 11, Day.addDays(1));
    ASSERT_EQ(sim.LoadOddsOf(betno::Tansho, true), rc::Ok);
    EXPECT_EQ(sim.odds->tansho[1].odds, 31);
}

TEST(RaceOddsFile, FindOddsLineMatchesCourseNumerically)
{
    TRace race(true);
    race.SetRace(QStringLiteral("6"), 2, Day); // a course code given without its leading zero
    QByteArray day = oddsRecord(1, Day, QStringLiteral("06"), 1) + "\r\n" + oddsRecord(1, Day, QStringLiteral("06"), 2)
        + "\r\nshort\r\n";
    // The result is the record inside the buffer without its line end. Race 1 of the same course
    // stands before it, so course and race number both have to agree.
    const QByteArrayView line = race.FindOddsLine(day);
    ASSERT_EQ(line.size(), oddsRecordLength(1));
    EXPECT_EQ(line.sliced(25, 2), QByteArrayView("02"));
    race.SetRace(QStringLiteral("06"), 3, Day);
    EXPECT_TRUE(race.FindOddsLine(day).isEmpty());
}

TEST(RaceOddsFile, PathsFollowTheStoreLayout)
{
    EXPECT_EQ(oddsDayFilePath(QStringLiteral("/p"), true, 6, QDate(2024, 1, 6)),
        QStringLiteral("/p/db/JRA/O6/2024/0106.DAT"));
    EXPECT_EQ(oddsDayFilePath(QStringLiteral("/p"), false, 1, QDate(2023, 12, 31)),
        QStringLiteral("/p/db/NAR/O1/2023/1231.DAT"));
}

namespace {

// A ３連単 record with every combination of 18 runners in its own place of the
// array: odds from the slot number, with blanks, marks and zeros among them.
// With a smaller field the combinations of the numbers beyond it are blank.
QByteArray fullTrifecta(int race, int seed, int field = 18)
{
    QByteArray r = oddsRecord(6, Day, Course, race);
    put(r, 40, "7");
    put(r, 83273, num(987654 + seed, 11));
    // k is the slot in the entry array and counts only combinations of three different horses: 18
    // x 17 x 16 = 4896. 1-2-3 has slot 0 and 1-2-4 slot 1.
    int k = 0;
    for (int a = 1; a <= 18; ++a)
        for (int b = 1; b <= 18; ++b)
            for (int c = 1; c <= 18; ++c) {
                if (a == b || a == c || b == c)
                    continue;
                QByteArray odds = num((k * 37 + seed) % 200000, 7);
                // The remainders spread the special values over the array; with k = 3 the odds are
                // "  12 45", which reads as 0 because of its inner blank.
                if (k % 97 == 5)
                    odds = "*******";
                else if (k % 89 == 7)
                    odds = "0000000";
                else if (k % 83 == 3)
                    odds = "  12 45";
                if (k % 101 != 9 && a <= field && b <= field && c <= field) // a blank entry
                    putExotic(r, 6, k, num(a, 2) + num(b, 2) + num(c, 2), odds);
                // k moves on for blank entries as well, so the ones after them stay in their own
                // slots.
                ++k;
            }
    return r;
}

// The file's time an hour back (settled), or a moment ahead (just written, whatever the machine's pace).
void setOld(const QString &path, qint64 seconds = -3600)
{
    // ReadWrite keeps the contents, where WriteOnly would empty the file; setFileTime needs it
    // open.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(seconds), QFileDevice::FileModificationTime));
}

} // namespace

TEST_F(RaceOddsTest, AHeldDayFileIsReadInItsParsedFormAsFromItsText)
{
    const QString day = folder.filePath(QStringLiteral("db/JRA/O6/2024/0106.DAT"));
    const QString parsed = OddsDayCache::parsedPath(day);
    RaceEnvironment env;
    env.programFolder = folder.path();
    env.errorLog = &log;
    // The cells of the race from the text (race day, never the parsed form) and
    // from a backtest's race model: the number of cells that differ.
    auto differences = [&](TRace &held, int race) {
        TRace text(false, env);
        for (TRace *r : { &text, &held }) {
            RaceOddsSettings s;
            // Zero odds turn into 9999999 here while marks give 0, so a form that mixed the two up
            // would show as a difference.
            s.setMaxOddsSanrentan = true;
            r->setOddsSettings(s);
            r->SetRace(Course, race, Day);
            r->SetHeadCounts(18, 18);
            EXPECT_EQ(r->LoadOddsOf(betno::Sanrentan, true), rc::Ok);
        }
        EXPECT_TRUE(held.header.saleFlags[betno::Sanrentan]);
        EXPECT_EQ(held.header.voteTotals[betno::Sanrentan], text.header.voteTotals[betno::Sanrentan]);
        int differing = 0;
        for (int a = 1; a <= 18; ++a)
            for (int b = 1; b <= 18; ++b)
                for (int c = 1; c <= 18; ++c)
                    differing += held.odds->sanrentan[a][b][c].odds != text.odds->sanrentan[a][b][c].odds;
        return differing;
    };

    writeDay(6, { fullTrifecta(11, 1), fullTrifecta(12, 2), fullTrifecta(13, 3, 11) });
    // An hour-old file counts as settled; one just written would keep no form and the checks below
    // would fail.
    setOld(day);
    {
        TRace first(true, env);
        EXPECT_EQ(differences(first, 12), 0) << "the text, parsed once";
    }
    ASSERT_TRUE(QFile::exists(parsed));
    // The form is read as it stands; a text that is read makes it again (written over it).
    auto formBytes = [&parsed] {
        QFile f(parsed);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    auto readsTheForm = [&] {
        // The bytes are taken before the cache runs: if it falls back to the text, it writes over
        // the form, and a spoilt form then no longer equals its earlier bytes.
        const QByteArray before = formBytes();
        OddsDayCache cache;
        cache.setVerifyChanges(false);
        const bool parsedForm = !cache.file(6, true, day).parsed.empty();
        return parsedForm && !before.isEmpty() && formBytes() == before;
    };
    EXPECT_TRUE(readsTheForm());
    {
        TRace second(true, env);
        EXPECT_EQ(differences(second, 11), 0) << "the kept form";
        EXPECT_EQ(differences(second, 12), 0) << "the kept form, held";
        EXPECT_EQ(differences(second, 13), 0) << "the kept form, runs of blank entries";
    }
    {
        // A value lost in a crash (the form is not flushed to disk) spoils the whole form.
        QFile f(parsed);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const qint32 lost = 0;
        // Zeroes one four-byte value a hundred values before the end. The file keeps its length,
        // so a check of the size would not notice it.
        ASSERT_TRUE(f.seek(f.size() - 4 * 100));
        ASSERT_EQ(f.write(reinterpret_cast<const char *>(&lost), sizeof lost), 4);
    }
    EXPECT_FALSE(readsTheForm());
    {
        TRace again(true, env);
        EXPECT_EQ(differences(again, 12), 0) << "a spoilt form";
    }
    EXPECT_TRUE(readsTheForm()) << "made again";

    // The form stands for that very file: another file at the path is read from its text.
    writeDay(6, { fullTrifecta(11, 5) });
    // The form of the earlier file is still there, and the new file is settled as well; the form
    // has to be refused because it belongs to other contents.
    setOld(day);
    {
        TRace third(true, env);
        EXPECT_EQ(differences(third, 11), 0) << "a new file";
        EXPECT_EQ(third.header.voteTotals[betno::Sanrentan], 987654 + 5);
    }
    // A form cut short is passed over.
    {
        QFile f(parsed);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(f.size() - 4));
    }
    {
        TRace fourth(true, env);
        EXPECT_EQ(differences(fourth, 11), 0) << "a broken form";
    }

    // A file with an entry out of its place, or one just written, keeps no form.
    for (bool outOfPlace : { true, false }) {
        SCOPED_TRACE(outOfPlace);
        QFile::remove(parsed);
        QByteArray record = fullTrifecta(12, 3);
        // Slot 0 belongs to 1-2-3; putting 3-2-1 there breaks the fixed order, yet both models
        // must still read the same odds.
        if (outOfPlace)
            putExotic(record, 6, 0, "030201", "0001000");
        writeDay(6, { record });
        // The first case has a settled time, so the misplaced entry alone prevents a form; the
        // second is in order, and its time one second ahead prevents it.
        setOld(day, outOfPlace ? -3600 : 1);
        TRace held(true, env);
        EXPECT_EQ(differences(held, 12), 0);
        EXPECT_FALSE(QFile::exists(parsed));
    }
}
