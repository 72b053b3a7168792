/*
 * Feeds races into SimulationStatistics by hand and checks the rows and totals it formats. A test
 * calls raceEvaluated for a race, then raceBought when something was bought on it, and ends period
 * units with finishPeriods before reading the rows. Rows arrive through the callback that Grid
 * supplies, while the totals are read from the object itself. Expected values are literal display
 * texts, so grouping commas, percent signs and decimals are tested along with the sums.
 */
#include <gtest/gtest.h>

#include "qtprint.h"

#include "simulation/simulationstats.h"

using namespace mirvek;

namespace {

// Collects the emitted rows. The callback captures this, so a Grid has to stay in place and
// outlive the statistics object using it; the tests declare it first for that reason.
struct Grid
{
    QList<QStringList> rows;
    SimulationStatistics::RowSink sink()
    {
        return [this](const QStringList &r) { rows << r; };
    }
};

// Course, race number and combination text are fixed, so only the date and the four figures decide
// what a test sees.
BoughtRace bought(const QDate &d, int purchases, int hits, qint64 stake, qint64 payout)
{
    BoughtRace r;
    r.date = d;
    r.courseName = QStringLiteral("東京");
    r.raceNumber = 11;
    r.combinations = QStringLiteral("01-02 *03>04");
    r.purchases = purchases;
    r.hits = hits;
    r.stake = stake;
    r.payout = payout;
    return r;
}

} // namespace

TEST(SimulationStatistics, RaceRowsAndTheRaceHitSetting)
{
    // The flag changes how a race with several hits counts. Two hits in one race give 1/1 = 100.0%
    // when it is set and 2/1 = 200.0% when it is not; the money columns are the same either way.
    for (bool once : { true, false }) {
        SCOPED_TRACE(once);
        Grid g;
        SimulationStatistics s(AggregationUnit::PerRace, once, QString(), g.sink());
        s.raceEvaluated(QDate(2014, 6, 7));
        s.raceBought(bought(QDate(2014, 6, 7), 4, 2, 400, 1250));
        s.raceEvaluated(QDate(2014, 6, 8));
        s.raceBought(bought(QDate(2014, 6, 8), 1, 0, 1000, 0));
        ASSERT_EQ(g.rows.size(), 2);
        const QStringList expected0 = { QStringLiteral("2014/06/07"), QStringLiteral("東京"), QStringLiteral("11"),
            QStringLiteral("01-02 *03>04"), QStringLiteral("的中"), QStringLiteral("400"), QStringLiteral("1,250"),
            QStringLiteral("50.0%"), once ? QStringLiteral("100.0%") : QStringLiteral("200.0%"), QStringLiteral("850"),
            QStringLiteral("850") };
        EXPECT_EQ(g.rows[0], expected0);
        EXPECT_EQ(g.rows[1][4], QStringLiteral("×"));
        EXPECT_EQ(g.rows[1][9], QStringLiteral("-1,000"));
        // The last column is cumulative: 850 from the first race minus 1,000 leaves -150.
        EXPECT_EQ(g.rows[1][10], QStringLiteral("-150"));

        const SimulationTotals t = s.totals();
        EXPECT_EQ(t.konyuKingaku, QStringLiteral("1,400"));
        EXPECT_EQ(t.haraimodoshiKingaku, QStringLiteral("1,250"));
        // Pooled over both races, not averaged: 2 hits out of 4 + 1 purchases is 40.0%, while the
        // mean of 50% and 0% would be 25%.
        EXPECT_EQ(t.tenTekichuRitsu, QStringLiteral("40.0%"));
        EXPECT_EQ(t.raceTekichuRitsu, once ? QStringLiteral("50.0%") : QStringLiteral("100.0%"));
        EXPECT_EQ(t.shushi, QStringLiteral("-150"));
        // 1,250 / 1,400 is 89.28...%, so the text shows that the rate is cut after one decimal;
        // rounding would give 89.3%.
        EXPECT_EQ(t.kaishuRitsu, QStringLiteral("89.2%"));
        EXPECT_EQ(t.raceCount, QStringLiteral("2"));
        EXPECT_EQ(t.tekichuCount, once ? QStringLiteral("1") : QStringLiteral("2"));
        EXPECT_EQ(t.maxShushi, QStringLiteral("850"));
        EXPECT_EQ(t.minShushi, QStringLiteral("-1,000"));
        EXPECT_EQ(t.maxRuikei, QStringLiteral("850"));
        EXPECT_EQ(t.minRuikei, QStringLiteral("-150"));
    }
}

TEST(SimulationStatistics, MonthsWithoutPurchasesStillGetRows)
{
    Grid g;
    SimulationStatistics s(AggregationUnit::PerMonth, true, QStringLiteral("東京"), g.sink());
    s.raceEvaluated(QDate(2014, 4, 5));
    s.raceBought(bought(QDate(2014, 4, 5), 2, 1, 200, 500));
    s.raceEvaluated(QDate(2014, 4, 6));
    s.raceBought(bought(QDate(2014, 4, 6), 2, 0, 200, 0));
    // May and June are evaluated without any purchase, yet each must yield one row, June only one
    // for its two dates.
    s.raceEvaluated(QDate(2014, 5, 3));
    s.raceEvaluated(QDate(2014, 6, 1));
    s.raceEvaluated(QDate(2014, 6, 8));
    s.finishPeriods();
    ASSERT_EQ(g.rows.size(), 3);
    // April pools both races: 1 hit in 4 purchases is 25.0%, 1 hit race in 2 is 50.0%, and 500 -
    // 400 leaves 100. The columns that describe a single race stay empty.
    EXPECT_EQ(g.rows[0],
        (QStringList { QStringLiteral("2014/04"), QStringLiteral("東京"), QString(), QString(), QString(),
            QStringLiteral("400"), QStringLiteral("500"), QStringLiteral("25.0%"), QStringLiteral("50.0%"),
            QStringLiteral("100"), QStringLiteral("100") }));
    for (int i : { 1, 2 }) {
        SCOPED_TRACE(i);
        EXPECT_EQ(g.rows[i][5], QStringLiteral("0"));
        EXPECT_EQ(g.rows[i][7], QStringLiteral("0.0%"));
        EXPECT_EQ(g.rows[i][8], QStringLiteral("0.0%"));
        // An empty month carries the cumulative balance of 100 forward.
        EXPECT_EQ(g.rows[i][10], QStringLiteral("100"));
    }
    EXPECT_EQ(g.rows[1][0], QStringLiteral("2014/05"));
    EXPECT_EQ(g.rows[2][0], QStringLiteral("2014/06"));
    // Empty months take part in the extremes with a balance of 0, which is below April's 100.
    EXPECT_EQ(s.totals().minShushi, QStringLiteral("0"));

    Grid days;
    SimulationStatistics d(AggregationUnit::PerDay, true, QString(), days.sink());
    // Two races on one day share a row, so three evaluations give two rows.
    d.raceEvaluated(QDate(2014, 4, 5));
    d.raceEvaluated(QDate(2014, 4, 5));
    d.raceEvaluated(QDate(2014, 4, 6));
    d.finishPeriods();
    ASSERT_EQ(days.rows.size(), 2);
    EXPECT_EQ(days.rows[1][0], QStringLiteral("2014/04/06"));
}

TEST(SimulationStatistics, ExtremesAndTotalsWhenNothingIsBought)
{
    Grid g;
    SimulationStatistics perRace(AggregationUnit::PerRace, true, QString(), g.sink());
    perRace.raceEvaluated(QDate(2014, 4, 5));
    perRace.finishPeriods();
    SimulationTotals t = perRace.totals();
    EXPECT_TRUE(g.rows.isEmpty());
    // Without a row the extremes keep their start values, which lie beyond the opposite end so
    // that a first real balance replaces them.
    EXPECT_EQ(t.maxShushi, QStringLiteral("-999,999,999"));
    EXPECT_EQ(t.maxRuikei, QStringLiteral("-999,999,999"));
    EXPECT_EQ(t.minShushi, QStringLiteral("999,999,999"));
    EXPECT_EQ(t.minRuikei, QStringLiteral("999,999,999"));
    EXPECT_EQ(t.tenTekichuRitsu, QString());
    EXPECT_EQ(t.raceTekichuRitsu, QString());
    EXPECT_EQ(t.kaishuRitsu, QStringLiteral("0%"));
    EXPECT_EQ(t.konyuKingaku, QStringLiteral("0"));

    SimulationStatistics totalOnly(AggregationUnit::TotalOnly, true, QString(), g.sink());
    totalOnly.raceEvaluated(QDate(2014, 4, 5));
    totalOnly.raceBought(bought(QDate(2014, 4, 5), 1, 1, 100, 300));
    totalOnly.finishPeriods();
    t = totalOnly.totals();
    EXPECT_TRUE(g.rows.isEmpty());
    // This unit has no rows to compare, so the extremes are empty texts here, not the start values
    // seen above.
    EXPECT_TRUE(t.maxShushi.isEmpty() && t.minShushi.isEmpty() && t.maxRuikei.isEmpty() && t.minRuikei.isEmpty());
    EXPECT_EQ(t.kaishuRitsu, QStringLiteral("300.0%"));
}

TEST(SimulationStatistics, LongCombinationColumn)
{
    QStringList many(3334, QStringLiteral("01>02>03")); // 3334 × 9 − 1 > 30,000
    EXPECT_EQ(SimulationStatistics::combinationColumn(many), QStringLiteral("※買い目多数につき表示不可"));
    // 3,000 entries make 26,999 characters with their separators, which stays under the limit and
    // is returned in full.
    many.resize(3000);
    EXPECT_EQ(SimulationStatistics::combinationColumn(many).size(), 3000 * 9 - 1);
}
