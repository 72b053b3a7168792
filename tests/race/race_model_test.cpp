/*
 * Checks the rules of the race model that need no files or database: return rates, what is on
 * sale, which combinations are valid, bracket tables, average hit rates and cell lookup. The tests
 * put runners straight into a TRace, set the head counts and rebuild the tables, which is the
 * state a database load would leave behind. SetRace comes first, because course and date steer the
 * rules. Return rates and going texts are checked through free functions that need no TRace.
 */
#include <gtest/gtest.h>

#include "race/race.h"
#include "race/racereturnrate.h"

using namespace mirvek;

namespace {

// Numbers the runners from 1 in list order, so the third pair is horse 3. The head counts are set
// before the rebuild, which works from them; h ends one past the last horse, hence h - 1. Runners
// beyond a shorter second list are not reset here.
void setRunners(TRace &race, std::initializer_list<std::pair<int, int>> bracketAndStatus)
{
    int h = 1;
    for (const auto &[bracket, status] : bracketAndStatus) {
        race.runners[h].bracket = static_cast<quint8>(bracket);
        race.runners[h].status = static_cast<quint8>(status);
        ++h;
    }
    race.SetHeadCounts(h - 1, h - 1);
    race.RebuildRunnerTables();
}

} // namespace

TEST(RaceModel, ReturnRatesByCourseAndDate)
{
    struct Case
    {
        const char *course;
        QDate date;
        // True for the last race of the day. Among these rows it matters for course 54 alone, and
        // there from 2014-06-07 on.
        bool final;
        int betType;
        double rate;
    };
    // Rows stand on both sides of the days on which a rate changes. Course 05 goes from 78.8 to
    // 80.0 for 単勝 on 2014-06-07, course 44 from 75.0 to 80.0 on 2014-04-20. At course 50 the 枠連
    // rate drops to 75.0 on 2015-04-01 while 馬連 keeps 77.5. A course code that is not a number
    // still gets a rate, 73.8.
    const Case cases[] = {
        { "05", { 2014, 6, 6 }, false, betno::Tansho, 78.8 },
        { "05", { 2014, 6, 6 }, false, betno::Umatan, 73.8 },
        { "05", { 2014, 6, 7 }, false, betno::Tansho, 80.0 },
        { "05", { 2014, 6, 7 }, false, betno::Umatan, 75.0 },
        { "05", { 2014, 6, 7 }, false, betno::Sanrentan, 72.5 },
        { "33", { 2014, 3, 31 }, false, betno::Tansho, 73.8 },
        { "83", { 2014, 4, 1 }, false, betno::Umaren, 75.0 },
        { "58", { 2014, 4, 1 }, false, betno::Wide, 80.0 },
        { "36", { 2015, 1, 1 }, false, betno::Sanrenpuku, 72.5 },
        { "44", { 2014, 4, 19 }, false, betno::Tansho, 75.0 },
        { "44", { 2014, 4, 20 }, false, betno::Tansho, 80.0 },
        { "43", { 2014, 4, 10 }, false, betno::Tansho, 80.0 },
        { "46", { 2016, 1, 1 }, false, betno::Sanrentan, 72.5 },
        { "48", { 2016, 1, 1 }, false, betno::Wakuren, 75.0 },
        { "50", { 2015, 3, 31 }, false, betno::Wakuren, 77.5 },
        { "50", { 2015, 4, 1 }, false, betno::Wakuren, 75.0 },
        { "50", { 2015, 4, 1 }, false, betno::Umaren, 77.5 },
        { "54", { 2014, 6, 7 }, true, betno::Sanrentan, 77.0 },
        { "54", { 2014, 6, 7 }, false, betno::Sanrentan, 72.5 },
        { "54", { 2014, 6, 6 }, true, betno::Sanrentan, 72.5 },
        { "55", { 2020, 1, 1 }, false, betno::Sanrenpuku, 75.0 },
        { "31", { 2020, 1, 1 }, false, betno::Tansho, 73.8 },
        { "ab", { 2020, 1, 1 }, false, betno::Tansho, 73.8 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.course) + " " + c.date.toString(Qt::ISODate).toStdString());
        const ReturnRateTable t = returnRateTableFor(QString::fromLatin1(c.course), c.date, c.final);
        EXPECT_DOUBLE_EQ(t.forBetType(c.betType), c.rate);
    }
    // The 枠単 slot is carried for local courses.
    EXPECT_DOUBLE_EQ(
        returnRateTableFor(QStringLiteral("45"), { 2020, 1, 1 }, false).rates[ReturnRateTable::Wakutan], 75.0);
}

TEST(RaceModel, SalesRulesWithoutWinPlaceOdds)
{
    TRace race(true);
    struct Case
    {
        QDate date;
        int registered;
        bool wakuren;
        bool umaren;
    };
    // As long as no 単複枠 odds are loaded, the date and registered count decide. Until the end of
    // 2004 枠連 is sold with eight runners, but 馬連 needs nine. From 2005 on it is the other way
    // round: eight runners have 馬連 but no 枠連.
    const Case cases[] = { { { 2004, 12, 31 }, 8, true, false }, { { 2004, 12, 31 }, 9, true, true },
        { { 2005, 1, 1 }, 8, false, true }, { { 2005, 1, 1 }, 12, true, true } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.registered);
        race.SetRace(QStringLiteral("05"), 1, c.date);
        // The head counts belong to the chosen race, so they are set after SetRace.
        race.SetHeadCounts(c.registered, c.registered);
        EXPECT_EQ(race.IsSold(betno::Wakuren), c.wakuren);
        EXPECT_EQ(race.IsSold(betno::Umaren), c.umaren);
        EXPECT_TRUE(race.IsSold(betno::Sanrentan));
        // Bet numbers end at 8; an unknown one counts as not sold.
        EXPECT_FALSE(race.IsSold(9));
    }
}

TEST(RaceModel, ValidCombinations)
{
    TRace race(true);
    race.SetRace(QStringLiteral("05"), 1, QDate(2024, 1, 6));
    // Horse 3 scratched; bracket 1 holds horses 1 and 2, bracket 2 horse 3 only, bracket 3 horses 4 and 5.
    setRunners(race, { { 1, 0 }, { 1, 0 }, { 2, 1 }, { 3, 0 }, { 3, 0 }, { 4, 0 }, { 4, 0 }, { 5, 0 }, { 5, 0 } });
    struct Case
    {
        // The numbers stand in the order the call takes them, so c is the second number of the
        // combination and b the third. Places a bet type does not use are 0.
        int type, a, c, b;
        bool valid;
    };
    // Types without finishing order accept rising numbers only, so 馬連 2-1 is refused while 馬単 2-1
    // is fine. Ordered types want different horses. A bracket may pair with itself if it has two
    // live runners: 1-1 holds horses 1 and 2, but 2-2 would need a second runner.
    const Case cases[] = {
        { betno::Tansho, 1, 0, 0, true },
        { betno::Tansho, 3, 0, 0, false },
        { betno::Tansho, 10, 0, 0, false }, // beyond the registered count
        { betno::Wakuren, 1, 1, 0, true },
        { betno::Wakuren, 2, 2, 0, false }, // one runner only
        { betno::Wakuren, 1, 2, 0, false }, // bracket 2 has no live runner
        { betno::Wakuren, 3, 1, 0, false }, // wrong order
        { betno::Wakuren, 1, 3, 0, true },
        { betno::Umaren, 1, 2, 0, true },
        { betno::Umaren, 2, 1, 0, false },
        { betno::Wide, 1, 3, 0, false },
        { betno::Umatan, 2, 1, 0, true },
        { betno::Umatan, 2, 2, 0, false },
        { betno::Sanrenpuku, 1, 2, 4, true },
        { betno::Sanrenpuku, 1, 4, 2, false },
        { betno::Sanrentan, 4, 1, 2, true },
        { betno::Sanrentan, 4, 1, 1, false },
        { betno::Sanrentan, 4, 1, 3, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1: %2 %3 %4").arg(c.type).arg(c.a).arg(c.c).arg(c.b).toStdString());
        EXPECT_EQ(race.IsValidCombination(c.type, c.a, c.c, c.b), c.valid);
    }
    // Off sale, nothing is valid.
    race.header.winPlaceOddsLoaded = true;
    // With the odds marked as loaded, the sale flags decide in place of the date rule. Clearing
    // them takes 単勝 1 off sale, which was valid above.
    race.header.saleFlags = {};
    EXPECT_FALSE(race.IsValidCombination(betno::Tansho, 1, 0, 0));
}

TEST(RaceModel, RebuildCountsBracketsLiveRunnersAndAverages)
{
    TRace race(true);
    race.SetRace(QStringLiteral("05"), 1, QDate(2024, 1, 6));
    // Ten runners with horse 4 out leave nine live. Horse 4 was alone in bracket 3, so that
    // bracket has no live runner.
    setRunners(
        race, { { 1, 0 }, { 1, 0 }, { 2, 0 }, { 3, 2 }, { 4, 0 }, { 5, 0 }, { 6, 0 }, { 7, 0 }, { 8, 0 }, { 8, 0 } });
    EXPECT_EQ(race.LiveRunnerCount(), 9);
    EXPECT_EQ(race.brackets[1].runnerCount, 2);
    // The horses list counts from 0, so the second runner of a bracket is at index 1.
    EXPECT_EQ(race.brackets[1].horses[1], 2);
    EXPECT_EQ(race.brackets[3].liveCount, 0);
    EXPECT_EQ(race.brackets[8].horses[0], 9);
    // An average is 100 times the winning combinations, divided by the possible ones. Nine live
    // runners make 9 * 8 / 2 = 36 pairs, 72 ordered pairs, 84 trios and 504 ordered trios. 複勝 and
    // ワイド have three winning combinations, hence 300.
    const auto &avg = race.header.AverageHitRate;
    EXPECT_DOUBLE_EQ(avg[betno::Tansho], 100.0 / 9);
    EXPECT_DOUBLE_EQ(avg[betno::Fukusho], 300.0 / 9);
    EXPECT_DOUBLE_EQ(avg[betno::Umaren], 100.0 / 36);
    EXPECT_DOUBLE_EQ(avg[betno::Wide], 300.0 / 36);
    EXPECT_DOUBLE_EQ(avg[betno::Umatan], 100.0 / 72);
    EXPECT_DOUBLE_EQ(avg[betno::Sanrenpuku], 100.0 / 84);
    EXPECT_DOUBLE_EQ(avg[betno::Sanrentan], 100.0 / 504);
    // Brackets 1..8 with two brackets of two: 28 + 2 pairs.
    EXPECT_DOUBLE_EQ(avg[betno::Wakuren], 100.0 / 30);
    EXPECT_EQ(race.header.placePayCount, 3);

    // Paid places depend on the field: ten runners gave three, seven give two and four give none.
    setRunners(race, { { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 }, { 5, 0 }, { 6, 0 }, { 7, 0 } });
    EXPECT_EQ(race.header.placePayCount, 2);
    setRunners(race, { { 1, 0 }, { 2, 0 }, { 3, 0 }, { 4, 0 } });
    EXPECT_EQ(race.header.placePayCount, 0);
}

TEST(RaceModel, FifthRunnerOfABracketIsNotKept)
{
    TRace race(true);
    race.SetRace(QStringLiteral("44"), 1, QDate(2024, 1, 6));
    setRunners(race, { { 1, 0 }, { 1, 0 }, { 1, 0 }, { 1, 0 }, { 1, 0 } });
    // The count goes on to 5 while the list stops at four horses. The entry loader can thus tell
    // that a bracket is overfull, and code that walks the list must not go by the count alone.
    EXPECT_EQ(race.brackets[1].runnerCount, 5);
    EXPECT_EQ(race.brackets[1].horses[3], 4);
}

TEST(RaceModel, CellsAreAddressedByNumberAndRangeChecked)
{
    TRace race(true);
    // Horse numbers go up to 24 and are used as indexes directly. A number out of range, a wrong
    // order for an unordered type, or an unknown bet type gives a null pointer, so callers have to
    // check before they write.
    ASSERT_NE(race.cell(betno::Sanrentan, 24, 23, 22), nullptr);
    EXPECT_EQ(race.cell(betno::Sanrentan, 25, 1, 2), nullptr);
    EXPECT_EQ(race.cell(betno::Umaren, 2, 1), nullptr);
    EXPECT_EQ(race.cell(betno::Wakuren, 1, 9), nullptr);
    EXPECT_EQ(race.cell(betno::Sanrenpuku, 1, 3, 2), nullptr);
    EXPECT_EQ(race.cell(betno::Tansho, 0), nullptr);
    EXPECT_EQ(race.cell(9, 1), nullptr);
    // The pointer leads into the odds tables themselves, not to a copy, so the value shows up
    // there at once.
    race.cell(betno::Umatan, 3, 1)->odds = 55;
    EXPECT_EQ(race.odds->umatan[3][1].odds, 55);
}

TEST(RaceModel, MoistureAndGoingTexts)
{
    // The two characters are hexadecimal digits of a count of tenths: "F" and "F" make 255, shown
    // as 25.5. Zero and unreadable input both give a full-width blank.
    EXPECT_EQ(moistureText(QStringLiteral("1"), QStringLiteral("5")), QStringLiteral("2.1"));
    EXPECT_EQ(moistureText(QStringLiteral("0"), QStringLiteral("0")), QStringLiteral("　"));
    EXPECT_EQ(moistureText(QStringLiteral(" "), QStringLiteral("x")), QStringLiteral("　"));
    EXPECT_EQ(moistureText(QStringLiteral("F"), QStringLiteral("F")), QStringLiteral("25.5"));
    // Arguments are the track code, the turf going and the dirt going. Codes 11 and 52 take the
    // first, 24 the second, and 27 has none and gives 0.
    EXPECT_EQ(goingCodeOf(11, 2, 4), 2);
    EXPECT_EQ(goingCodeOf(24, 2, 4), 4);
    EXPECT_EQ(goingCodeOf(52, 3, 4), 3);
    EXPECT_EQ(goingCodeOf(27, 3, 4), 0);
    EXPECT_EQ(goingTextOf(4), QStringLiteral("不良"));
    EXPECT_EQ(goingTextOf(7), QStringLiteral("　"));
}
