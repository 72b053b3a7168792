/*
 * Checks how bets are enumerated, staked and put on a purchase list. The enumeration tests compare
 * combinations with written tables; the builder tests fill a race's odds by hand, run
 * BuildCandidates and read the purchases. Runner sets go through the enumeration, the filter and
 * the stake rule into lists that the caller owns. A build adds to the purchase list, so
 * ClearPurchases has to come between two successful builds. Odds are in tenths, hit rates and
 * expected values in ten-thousandths: { 50, 123400, 617000 } is 5.0 times, 12.34 % and 61.7.
 */
#include <gtest/gtest.h>

#include "qtprint.h"

#include "app/codes.h"
#include "base/resultcodes.h"
#include "race/evaluation.h"
#include "race/candidatebets.h"
#include "race/purchaselist.h"
#include "race/race.h"
#include "simulation/betbuilder.h"
#include "simulation/simulationlog.h"

using namespace mirvek;

namespace {

// Bit h stands for horse number h, and a list left out gives an empty set. For 通常 an empty set is
// no restriction: 馬連 with {} and five runners yields the ten pairs.
HorseSets setsOf(std::initializer_list<int> s1, std::initializer_list<int> s2 = {}, std::initializer_list<int> s3 = {})
{
    HorseSets s;
    for (int h : s1)
        s[0].set(h);
    for (int h : s2)
        s[1].set(h);
    for (int h : s3)
        s[2].set(h);
    return s;
}

// Collects combinations as text in the order they arrive, so comparing two lists also checks the
// order. live holds the number of runners per bracket at indexes 1 to 8 and matters for 枠連: with {
// 0, 1, 2, 1 } bracket 2 can pair with itself as 02-02, brackets 1 and 3 cannot, and the empty
// bracket 4 gives no pair.
QStringList enumerate(int betType, Composition c, int n, const HorseSets &sets, bool multi = false,
    std::array<int, 9> live = { 0, 1, 1, 1, 1, 1, 1, 1, 1 }, bool *sorted = nullptr)
{
    // The callback returns 0, which keeps the enumeration going, so its result code can be
    // dropped.
    QStringList out;
    (void)enumerateCombinations(
        betType, c, n, sets, multi, live,
        [&](int a, int b, int x) {
            out << combinationText(BetType(betType), a, b, x);
            return 0;
        },
        sorted);
    return out;
}

/** A race of n live runners (one per bracket while n <= 8), dated after the 2005 sales change. */
std::unique_ptr<TRace> raceOf(int n)
{
    auto race = std::make_unique<TRace>(true);
    race->SetRace(QStringLiteral("05"), 1, QDate(2014, 6, 7));
    race->SetHeadCounts(n, n);
    // Runners from number 9 on share bracket 8.
    for (int h = 1; h <= n; ++h)
        race->runners[h].bracket = static_cast<quint8>(std::min(h, 8));
    race->RebuildRunnerTables();
    return race;
}

// The limits on odds, hit rate and expected value stay blank, so the filter restricts none of
// them. The check is an EXPECT because GoogleTest's ASSERT macros return without a value and do
// not compile in a function that returns one.
ExtractionFilter openFilter()
{
    TSimulationJoken j;
    j.kakeshikiIndex = 0;
    j.haibunKingaku = QStringLiteral("100");
    SearchRanges r;
    ExtractionFilter f;
    EXPECT_EQ(checkConditions(j, &r, &f), QString());
    return f;
}

} // namespace

TEST(Enumeration, OrdersOfTheTable)
{
    struct Row
    {
        const char *what;
        QStringList got;
        std::vector<const char *> expected;
    };
    const HorseSets all = setsOf({ 1, 2, 3, 4, 5 });
    // Tuples that name a horse twice are dropped and no bet is repeated. The formation { 1 }, { 1,
    // 2 }, { 2, 3 } has four products, but 1-1-2, 1-1-3 and 1-2-2 repeat a horse, so 01>02>03 is
    // left. マルチ with { 1, 2 } on both sides reaches 01>02 from either axis, yet lists it once. The
    // BOX ３連単 row names horses 1 to 5 with three runners, so 4 and 5 are ignored.
    const Row rows[] = {
        { "通常 馬連 5 runners", enumerate(4, Composition::Tsujo, 5, {}),
            { "01-02", "01-03", "01-04", "01-05", "02-03", "02-04", "02-05", "03-04", "03-05", "04-05" } },
        { "通常 単勝 set 1 only", enumerate(1, Composition::Tsujo, 5, setsOf({ 2, 4 })), { "02", "04" } },
        { "BOX 馬単 {2,5}", enumerate(6, Composition::Box, 5, setsOf({ 2, 5 })), { "02>05", "05>02" } },
        { "流し 馬単 axis 3 partners 1,5", enumerate(6, Composition::Nagashi, 5, setsOf({ 3 }, { 1, 5 })),
            { "03>01", "03>05" } },
        { "流し 馬単 マルチ", enumerate(6, Composition::Nagashi, 5, setsOf({ 3 }, { 1, 5 }), true),
            { "03>01", "01>03", "03>05", "05>03" } },
        { "流し 馬単 マルチ overlapping sets", enumerate(6, Composition::Nagashi, 3, setsOf({ 1, 2 }, { 1, 2 }), true),
            { "01>02", "02>01" } },
        { "流し 馬連 each pair once", enumerate(4, Composition::Nagashi, 4, setsOf({ 1, 2 }, { 1, 2, 3 })),
            { "01-02", "01-03", "02-03" } },
        { "BOX 馬連", enumerate(5, Composition::Box, 5, setsOf({ 1, 3, 5 })), { "01-03", "01-05", "03-05" } },
        { "フォーメーション 馬単", enumerate(6, Composition::Formation, 4, setsOf({ 1, 2 }, { 1, 3 })),
            { "01>03", "02>01", "02>03" } },
        { "流し ３連単 axis 1 partners 2,3", enumerate(8, Composition::Nagashi, 3, setsOf({ 1 }, { 2, 3 })),
            { "01>02>03", "01>03>02" } },
        { "流し ３連単 マルチ", enumerate(8, Composition::Nagashi, 3, setsOf({ 1 }, { 2, 3 }), true),
            { "01>02>03", "01>03>02", "02>01>03", "02>03>01", "03>01>02", "03>02>01" } },
        { "フォーメーション ３連複", enumerate(7, Composition::Formation, 5, setsOf({ 1, 2 }, { 2, 3 }, { 3, 4 })),
            { "01-02-03", "01-02-04", "01-03-04", "02-03-04" } },
        { "BOX ３連単", enumerate(8, Composition::Box, 3, all),
            { "01>02>03", "01>03>02", "02>01>03", "02>03>01", "03>01>02", "03>02>01" } },
        { "フォーメーション ３連単", enumerate(8, Composition::Formation, 4, setsOf({ 1 }, { 1, 2 }, { 2, 3 })),
            { "01>02>03" } },
        { "通常 ３連単 3 runners", enumerate(8, Composition::Tsujo, 3, {}),
            { "01>02>03", "01>03>02", "02>01>03", "02>03>01", "03>01>02", "03>02>01" } },
        { "通常 枠連", enumerate(3, Composition::Tsujo, 5, {}, false, { 0, 1, 2, 1, 0, 0, 0, 0, 0 }),
            { "01-02", "01-03", "02-02", "02-03" } },
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        QStringList expected;
        for (const char *e : r.expected)
            expected << QLatin1String(e);
        EXPECT_EQ(r.got, expected);
    }
    // 18 × 17 × 16 = 4896 ordered triples, and 24 × 23 × 22 / 6 = 2024 unordered ones.
    EXPECT_EQ(enumerate(8, Composition::Tsujo, 18, {}).size(), 4896);
    EXPECT_EQ(enumerate(7, Composition::Tsujo, 24, {}).size(), 2024);
    // The flag is true for マルチ, where both orders of a pair follow each other (03>01, 01>03) and
    // the list is out of combination order.
    bool sorted = false;
    enumerate(6, Composition::Nagashi, 5, setsOf({ 3 }, { 1 }), false, {}, &sorted);
    EXPECT_FALSE(sorted);
    enumerate(6, Composition::Nagashi, 5, setsOf({ 3 }, { 1 }), true, {}, &sorted);
    EXPECT_TRUE(sorted);
}

// Ten runners give 45 pairs, but the third call fails, so no fourth call may follow and the
// callback's code must come back unchanged.
TEST(Enumeration, StopsAtTheFirstFailure)
{
    int calls = 0;
    // The variable rc does not hide the rc of rc::ListFull: a name before :: is looked up among
    // namespaces, types and templates, not variables.
    const int rc = enumerateCombinations(
        4, Composition::Tsujo, 10, {}, false, {}, [&](int, int, int) { return ++calls == 3 ? rc::ListFull : 0; });
    EXPECT_EQ(rc, rc::ListFull);
    EXPECT_EQ(calls, 3);
}

TEST(BetBuilder, StakesByHitRateAndSortsMultiCandidates)
{
    auto race = raceOf(5);
    for (int h = 1; h <= 5; ++h) {
        race->odds->tansho[h] = { 50, 123400, 617000 };
    }
    // The stored expected value stays 61.7. The mean below counts this horse with 5.0 × 0.5 = 2.5,
    // so it has to come from odds and hit rate.
    race->odds->tansho[2].hitRate = 5000; // 0.5 %
    TTempKaime candidates;
    TTohyoKaime purchases;
    const ExtractionFilter filter = openFilter();
    // The stake is the amount times the hit rate in percent: 100 × 12.34 = 1234, which mode 0
    // raises to 1300 and modes 1 and 2 bring down to 1200. Horse 2 comes to 50 and gets one unit
    // of 100 yen in the three modes.
    for (int rounding : { 0, 1, 2 }) {
        SCOPED_TRACE(rounding);
        BetBuildSettings s;
        s.betType = 1;
        s.distribution = 1;
        s.amount = 100;
        s.stakeRounding = rounding;
        BetBuilder builder(*race, candidates, purchases, filter, s);
        // The rounds share this list; without clearing it the second round would find four
        // purchases.
        purchases.ClearPurchases();
        ASSERT_EQ(builder.BuildCandidates(setsOf({ 1, 2 })), rc::Ok);
        ASSERT_EQ(purchases.count(), 2);
        EXPECT_EQ(purchases.at(0).stake, rounding == 0 ? 1300 : 1200);
        EXPECT_EQ(purchases.at(1).stake, 100);
        // Stake-weighted mean expected value of the two purchases.
        const double ev = (purchases.at(0).stake * 5.0 * 12.34 + 100 * 5.0 * 0.5) / (purchases.at(0).stake + 100);
        // For a stake of 1300 this is (1300 × 61.7 + 100 × 2.5) / 1400, about 57.47; for 1200 it
        // is about 57.15.
        EXPECT_NEAR(purchases.expectedValueTotal(), ev, 1e-9);
    }

    // 流し 馬単 with マルチ: candidates sorted by combination.
    for (int a = 1; a <= 5; ++a)
        for (int b = 1; b <= 5; ++b)
            if (a != b)
                race->odds->umatan[a][b] = { 100, 50000, 500000 };
    BetBuildSettings s;
    s.betType = 6;
    s.composition = Composition::Nagashi;
    s.multi = true;
    BetBuilder builder(*race, candidates, purchases, filter, s);
    purchases.ClearPurchases();
    ASSERT_EQ(builder.BuildCandidates(setsOf({ 3 }, { 1, 5 })), rc::Ok);
    QStringList got;
    for (int i = 0; i < purchases.count(); ++i)
        got << combinationText(BetType(6), purchases.at(i).first, purchases.at(i).second);
    // The enumeration delivers 03>01 before 01>03, so this order shows that the builder sorted the
    // candidates before buying.
    EXPECT_EQ(got,
        (QStringList {
            QStringLiteral("01>03"), QStringLiteral("03>01"), QStringLiteral("03>05"), QStringLiteral("05>03") }));
}

TEST(BetBuilder, EqualPayoutNeedsAHundredYenPerCandidate)
{
    auto race = raceOf(5);
    for (int a = 1; a <= 5; ++a)
        for (int b = a + 1; b <= 5; ++b)
            race->odds->umaren[a][b] = { 80, 100000, 800000 };
    TTempKaime candidates;
    TTohyoKaime purchases;
    const ExtractionFilter filter = openFilter();
    BetBuildSettings s;
    s.betType = 4;
    s.distribution = 2;
    s.amount = 900; // ten pairs need 1,000 yen
    BetBuilder builder(*race, candidates, purchases, filter, s);
    // A refused build leaves the purchase list untouched, which is why the next builder can use it
    // without ClearPurchases.
    EXPECT_NE(builder.BuildCandidates({}), rc::Ok);
    EXPECT_EQ(purchases.count(), 0);

    s.amount = 2000;
    // The odds are 8.0 for each pair, so equal payout means equal stakes: 2000 / 10 = 200 yen, and
    // the amount is used up exactly.
    BetBuilder enough(*race, candidates, purchases, filter, s);
    ASSERT_EQ(enough.BuildCandidates({}), rc::Ok);
    EXPECT_EQ(purchases.count(), 10);
    EXPECT_EQ(purchases.totalStake(), 2000);
    // Works on the purchases the build left in the list, and has to keep both their number and the
    // money spent.
    ASSERT_EQ(enough.RespreadEqualPayout(), rc::Ok);
    EXPECT_EQ(purchases.totalStake(), 2000);
    EXPECT_EQ(purchases.count(), 10);
}

TEST(BetBuilder, SubstituteReplacesTheCombinationAndCarriesNoMark)
{
    auto race = raceOf(3);
    race->odds->tansho[1] = { 20, 400000, 800000 }; // 2.0 times, 40 %: ev 80
    race->odds->tansho[2] = { 20, 400000, 800000 };
    // 10.0 times at 20 % is an expected value of 200 per cell, against 80 for the 単勝. With 100 yen
    // on 1→2 and on 1→3 a hit pays 1000 yen, where 200 yen at 2.0 times pays 400.
    race->odds->umatan[1][2] = { 100, 200000, 2000000 };
    race->odds->umatan[1][3] = { 100, 200000, 2000000 };
    TTempKaime candidates;
    TTohyoKaime purchases;
    const ExtractionFilter filter = openFilter();
    SimulationLog log(QStringLiteral("/unused"));
    BetBuildSettings s;
    s.betType = 1;
    s.substitutes = true;
    s.amount = 200;
    BetBuilder builder(*race, candidates, purchases, filter, s, &log);
    ASSERT_EQ(builder.BuildCandidates(setsOf({ 1, 2 })), rc::Ok);
    // A replaced horse stays one candidate but spreads into two purchases, hence two candidates
    // and three purchases. Standing for several cells, it carries 0 as its odds.
    ASSERT_EQ(candidates.count(), 2);
    EXPECT_TRUE(candidates.at(0).substitute);
    EXPECT_EQ(candidates.at(0).betType, 6);
    EXPECT_EQ(candidates.at(0).odds, 0);
    EXPECT_FALSE(candidates.at(1).substitute); // horse 2 has no 馬単 odds to stand in for it
    // The substitute set 1→2, 1→3 is bought with 100 yen each, then horse 2's 単勝.
    ASSERT_EQ(purchases.count(), 3);
    EXPECT_EQ(purchases.at(0).betType, 6);
    EXPECT_EQ(purchases.at(2).betType, 1);
    const QStringList lines = log.lines();
    ASSERT_GE(lines.size(), 4);
    EXPECT_FALSE(lines[2].endsWith(QStringLiteral("○"))); // horse 1: replaced
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral(" ○"))); // horse 2: taken itself
}

TEST(BetBuilder, FullPurchaseListStillYieldsTheMeanExpectedValue)
{
    auto race = raceOf(5);
    for (int h = 1; h <= 5; ++h)
        race->odds->tansho[h] = { 50, 123400, 617000 };
    TTempKaime candidates;
    TTohyoKaime purchases;
    // Leaves one free place, so horse 1 is still bought and horse 2 meets the full list.
    for (int i = 0; i < TTohyoKaime::Capacity - 1; ++i)
        ASSERT_EQ(purchases.AddPurchase(1, 1, 0.0, 100, 0, 0), rc::Ok);
    const ExtractionFilter filter = openFilter();
    BetBuildSettings s;
    s.betType = 1;
    BetBuilder builder(*race, candidates, purchases, filter, s);
    EXPECT_EQ(builder.BuildCandidates(setsOf({ 1, 2 })), rc::ListFull);
    EXPECT_EQ(purchases.count(), TTohyoKaime::Capacity);
    // The fillers count with their 100 yen stakes but add no expected value, so the 61.7 of horse
    // 1 is spread over Capacity equal stakes.
    EXPECT_NEAR(purchases.expectedValueTotal(), 100 * 5.0 * 12.34 / (TTohyoKaime::Capacity * 100.0), 1e-9);
}

// ３連単 通常 takes its own way through the table; it must choose what the
// general enumeration (a formation of every runner, in the same order) chooses,
// with a scratched runner, a runner left out and cells on both sides of the
// expected-value and hit-rate limits.
TEST(BetBuilder, SanrentanTsujoChoosesWhatTheFullFormationChooses)
{
    auto race = raceOf(7);
    race->runners[4].status = 1;
    // raceOf built the tables while horse 4 was still running, so they have to be built again
    // after the status change.
    race->RebuildRunnerTables();
    int k = 0;
    for (int a = 1; a <= 7; ++a)
        for (int b = 1; b <= 7; ++b)
            for (int c = 1; c <= 7; ++c)
                if (a != b && a != c && b != c) {
                    ++k;
                    // The remainders put cells on both sides of each limit. At a hit rate limit of
                    // 0.25 %, k % 7 = 3 gives 0.245 and fails, 4 gives 0.26 and passes. At an
                    // expected value limit of 120, k % 11 = 2 gives 114 and fails, 3 gives 121.
                    // The expected value is set freely here, not as odds times hit rate.
                    race->odds->sanrentan[a][b][c] = { 100 + k, 2000 + 150 * (k % 7), 1000000 + 70000 * (k % 11) };
                }
    TSimulationJoken j;
    // The bet type is this position plus one, so 7 selects ３連単.
    j.kakeshikiIndex = 7;
    j.haibunKingaku = QStringLiteral("100");
    j.kitaichi1 = QStringLiteral("120");
    j.tekichuRitsu1 = QStringLiteral("0.25");
    SearchRanges r;
    ExtractionFilter filter;
    ASSERT_EQ(checkConditions(j, &r, &filter), QString());
    // Uses new lists on each call, so one composition cannot affect the other. The stake is part
    // of the text, so a differing stake fails the comparison too.
    const auto chosen = [&](Composition composition, const HorseSets &sets) {
        TTempKaime candidates;
        TTohyoKaime purchases;
        BetBuildSettings s;
        s.betType = betno::Sanrentan;
        s.composition = composition;
        s.distribution = 1;
        s.amount = 100;
        s.excluded.set(6);
        BetBuilder builder(*race, candidates, purchases, filter, s);
        EXPECT_EQ(builder.BuildCandidates(sets), rc::Ok);
        QStringList out;
        for (int i = 0; i < purchases.count(); ++i) {
            const auto &p = purchases.at(i);
            out << combinationText(BetType(8), p.first, p.second, p.third) + QLatin1Char(' ')
                    + QString::number(p.stake);
        }
        return out;
    };
    const QStringList tsujo = chosen(Composition::Tsujo, setsOf({}));
    const QStringList formation = chosen(
        Composition::Formation, setsOf({ 1, 2, 3, 4, 5, 6, 7 }, { 1, 2, 3, 4, 5, 6, 7 }, { 1, 2, 3, 4, 5, 6, 7 }));
    EXPECT_EQ(tsujo, formation);
    // Keeps the comparison from passing on two empty or two unfiltered lists: five of the seven
    // horses are left, which makes 60 triples, and the limits have to remove some of them.
    EXPECT_GT(tsujo.size(), 3);
    EXPECT_LT(tsujo.size(), 5 * 4 * 3);
    for (const QString &p : tsujo)
        EXPECT_FALSE(p.contains(QStringLiteral("04")) || p.contains(QStringLiteral("06"))) << p.toStdString();
}
