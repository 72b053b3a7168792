/*
 * Checks the steps that turn raw runner figures into shares, win rates, hit rates per bet type,
 * expected values and estimated odds, on races built in memory. The tests write runner and odds
 * fields on a race object, call the step under test and read the result from that same object, so
 * the order matters: hit rates need WinRate, and expected values need both hit rates and odds.
 * Rates are whole numbers in which 1000000 stands for 100 percent, and odds are in tenths, so 50
 * means 5.0. Two slow models serve as references: one repeats the residual steps with rounding,
 * the other enumerates complete finishing orders. Random input comes from fixed seeds, so a
 * failing round can be repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <vector>

#include "probability_fixture.h"
#include "race/probability.h"
#include "race/race.h"

namespace mirvek {
namespace {

using test::makeRace;
using test::setUpRace;
using test::setWinRates;

// ---- residual distribution and shares ----

struct ResidualCase
{
    const char *name;
    std::vector<double> values; // by horse number
    // Empty means that all runners take part; otherwise it holds one flag per horse, in the order
    // of the values.
    std::vector<bool> live;
    // Bounds the ordinary downward passes only. The forced passes, which run when no ordinary step
    // is possible, do not look at it.
    double floor;
    // In horse number order, not in order of value, because the result is written back to the slot
    // it came from.
    std::vector<double> expected;
};

TEST(ProbabilityTest, DistributeResidualCases)
{
    // The case "101" traced: 1.0 too much is ten steps of 0.1. In the first pass horse 1 cannot go
    // to 36.9 while horse 2 still has 37.0, so horse 2 moves first; later passes move both, until
    // each has given five steps. In "forced partial pass" no runner can move in order, so the two
    // missing steps are taken from the end of the list, leaving the first at 33.4.
    const ResidualCase cases[] = {
        // Too little: the pass starts at the second runner and cannot lift it above
        // the first; the next one in value order takes the step.
        { "99.9", { 30.0, 30.0, 20.0, 19.9 }, {}, 0.1, { 30.0, 30.0, 20.1, 19.9 } },
        // Too much: two leaders come down alternately, the last one never.
        { "101", { 37.0, 37.0, 27.0 }, {}, 0.1, { 36.5, 36.5, 27.0 } },
        { "raise the follower", { 25.0, 24.5, 25.0, 25.0 }, {}, 0.1, { 25.0, 25.0, 25.0, 25.0 } },
        // Nothing can move while keeping the order: forced passes.
        { "forced down", { 50.1, 50.1 }, {}, 0.1, { 50.0, 50.0 } },
        { "forced up", { 49.9, 49.9 }, {}, 0.1, { 50.0, 50.0 } },
        { "forced many passes", { 0.0, 0.0 }, {}, 0.1, { 50.0, 50.0 } },
        { "forced one runner", { 100.5 }, {}, 0.1, { 100.0 } },
        { "forced partial pass", { 33.4, 33.4, 33.4 }, {}, 0.1, { 33.4, 33.3, 33.3 } },
        // A runner that does not take part is neither counted nor moved.
        { "scratched", { 30.0, 0.0, 30.0, 20.0, 19.9 }, { true, false, true, true, true }, 0.1,
            { 30.0, 0.0, 30.0, 20.1, 19.9 } },
        { "at the floor", { 99.9, 0.1, 0.1 }, {}, 0.1, { 99.8, 0.1, 0.1 } },
        { "exact", { 60.0, 40.0 }, {}, 0.1, { 60.0, 40.0 } },
    };
    for (const ResidualCase &c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.values.size());
        // Horse numbers index the arrays directly, so slot 0 stays unused and 25 slots hold up to
        // 24 horses.
        double values[25] = {};
        bool live[25] = {};
        double total = 0;
        for (int h = 1; h <= n; ++h) {
            values[h] = c.values[static_cast<std::size_t>(h - 1)];
            live[h] = c.live.empty() || c.live[static_cast<std::size_t>(h - 1)];
            total += live[h] ? values[h] : 0.0;
        }
        // The total is passed in and must cover the live runners only. A scratched runner's value
        // counted here would shift the residual and move the others by too many steps.
        DistributeResidual(values, live, n, total, c.floor);
        double sum = 0;
        for (int h = 1; h <= n; ++h) {
            EXPECT_DOUBLE_EQ(values[h], c.expected[static_cast<std::size_t>(h - 1)]) << "horse " << h;
            sum += live[h] ? values[h] : 0.0;
        }
        // The sum needs a tolerance because adding tenths in binary floating point does not give
        // exactly 100.
        EXPECT_NEAR(sum, 100.0, 1e-9);
    }
}

// The residual passes as they move one tenth at a time, rounding every value
// at each step: the arithmetic DistributeResidual must match to the bit.
void residualByRounding(double *values, const bool *live, int count, double total, double floor)
{
    // The residual is kept as an integer in ten-thousandths of a percent, so one step of 0.1 is
    // 1000. A total of 99.9 gives -1000, which is one step up.
    std::int64_t residual = nearest((total - 100.0) * 10000.0);
    const bool tooMuch = residual > 0;
    residual = std::abs(residual);
    std::vector<int> order;
    for (int h = 1; h <= count; ++h)
        if (live[h])
            order.push_back(h);
    const int n = static_cast<int>(order.size());
    if (residual == 0 || n == 0)
        return;
    // The sort must be stable: runners with equal values stay in horse number order, and that
    // decides which of them takes a step first.
    std::stable_sort(order.begin(), order.end(), [values](int a, int b) { return values[a] > values[b]; });
    std::vector<double> v;
    for (int h : order)
        v.push_back(values[h]);
    // Ordinary passes repeat until the residual is used up or a whole pass moves nobody. Within a
    // pass a runner is compared with neighbours that may already have moved in that same pass.
    bool changed = true;
    while (residual > 0 && changed) {
        changed = false;
        // When raising, the pass starts at the second place because the test there compares with
        // the runner before, and the first has none.
        for (int p = tooMuch ? 0 : 1; p < n && residual > 0; ++p) {
            const double t = tenth(tooMuch ? v[p] - 0.1 : v[p] + 0.1);
            // Going down, a runner may not fall below the next one, and that next one must itself
            // be at or above the floor. Behind the last runner a 0.0 is assumed, so with a
            // positive floor the last never moves here. Going up, a runner may draw level with the
            // one before it but not pass it.
            const bool moves = tooMuch
                ? t >= floor && (p + 1 < n ? tenth(v[p + 1]) : 0.0) <= t && (p + 1 < n ? tenth(v[p + 1]) : 0.0) >= floor
                : t <= tenth(v[p - 1]) && v[p] < 100.0;
            if (moves) {
                v[p] = t;
                residual -= 1000;
                changed = true;
            }
        }
    }
    // Forced steps ignore order and floor and go round the list, from the last place when lowering
    // and from the first when raising. Since each step takes 1000 off the residual the loop ends.
    // A remainder below 1000 still costs one whole step, so the final sum can miss 100 by less
    // than a tenth.
    for (int i = 0; residual > 0; i = (i + 1) % n) {
        const int p = tooMuch ? n - 1 - i : i;
        v[p] = tenth(tooMuch ? v[p] - 0.1 : v[p] + 0.1);
        residual -= 1000;
    }
    // Values go back through the sorted horse numbers, so the slots of runners that do not take
    // part are left as they were.
    for (int p = 0; p < n; ++p)
        values[order[p]] = v[p];
}

// Compares with exact equality, not a tolerance, since the values must agree to the last bit after
// any number of steps.
TEST(ProbabilityTest, DistributeResidualMatchesStepByStepRounding)
{
    // The generator is used with plain remainders instead of a standard distribution, so the same
    // seed gives the same rounds on every platform.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        const int n = 1 + static_cast<int>(random() % 18);
        double values[25] = {};
        double expected[25] = {};
        bool live[25] = {};
        double total = 0.0;
        const int spread = 1 + static_cast<int>(random() % 1200); // up to 120 % per runner, in tenths
        // In every fourth round the values lie 0.03 off a tenth. The residual is then often no
        // multiple of 1000, which exercises the last, partial step and the rounding of neighbours
        // in the comparisons.
        const double offTenths = round % 4 == 0 ? 0.03 : 0.0; // values no rounding left
        for (int h = 1; h <= n; ++h) {
            // About one runner in eight sits out. In small fields this can leave nobody live, and
            // then both functions must leave the values alone.
            live[h] = random() % 8 != 0;
            values[h] = tenth(static_cast<double>(random() % static_cast<unsigned>(spread)) / 10.0) + offTenths;
            total += live[h] ? values[h] : 0.0;
        }
        // Runs from 0.0 to 1.9. Zero matters because it is the one floor at which the last runner
        // can be lowered in an ordinary pass.
        const double floor = tenth(static_cast<double>(random() % 20) / 10.0);
        // Both functions work in place, so the copy must be taken before either of them runs.
        std::copy(std::begin(values), std::end(values), std::begin(expected));
        residualByRounding(expected, live, n, total, floor);
        DistributeResidual(values, live, n, total, floor);
        for (int h = 1; h <= n; ++h)
            ASSERT_EQ(values[h], expected[h]) << "round " << round << " horse " << h;
    }
}

TEST(ProbabilityTest, NormaliseIndexShares)
{
    // Horse 4 is scratched but still gets raw values below, to show that they neither enter the
    // total nor receive a share.
    auto race = makeRace(4, { 4 });
    for (int h = 1; h <= 4; ++h) {
        race->runners[h].indexValues.assign(2, 0.0);
        race->runners[h].indexShares.assign(2, 0.0);
    }
    // 40 + 40 + 30 = 110 over three live runners: g = tenth(10/3 - 0.3) = 3.0
    // gives 37, 37, 27 (101), and the residual takes off the last 1.0.
    const double raw[] = { 40.0, 40.0, 30.0, 25.0 };
    for (int h = 1; h <= 4; ++h)
        race->runners[h].indexValues[1] = raw[h - 1];
    // The second argument picks the slot in indexValues and indexShares. Both vectors must already
    // be sized, as done above.
    NormaliseIndexShares(*race, 1);
    const double expected[] = { 36.5, 36.5, 27.0, 0.0 };
    for (int h = 1; h <= 4; ++h)
        EXPECT_DOUBLE_EQ(race->runners[h].indexShares[1], expected[h - 1]) << "horse " << h;

    // Below 100 nothing is subtracted; raw values are taken to one decimal
    // (20.0, 30.1, 40.0) and the two followers climb together, never above
    // the runner before them.
    const double low[] = { 20.04, 30.06, 40.0, 7.0 };
    for (int h = 1; h <= 4; ++h)
        race->runners[h].indexValues[0] = low[h - 1];
    NormaliseIndexShares(*race, 0);
    // The rounded values add up to 90.1, so 99 steps are missing. Horse 2 is ahead of horse 1 in
    // value order and takes the first, giving 50 steps to horse 2 (30.1 + 5.0) and 49 to horse 1
    // (20.0 + 4.9).
    const double climbed[] = { 24.9, 35.1, 40.0, 0.0 };
    for (int h = 1; h <= 4; ++h)
        EXPECT_DOUBLE_EQ(race->runners[h].indexShares[0], climbed[h - 1]) << "horse " << h;

    // An item the race does not keep is ignored.
    NormaliseIndexShares(*race, 5);
    NormaliseIndexShares(*race, -1);
}

// ---- win rates ----

ProbabilitySettings blendFrom(const std::vector<double> &rates)
{
    // The callback holds its own copy of the list, so the settings may outlive the argument. It
    // fills blendedRate from slot 1 and leaves slots beyond the list untouched.
    ProbabilitySettings s;
    s.blend = [rates](TRace &race) {
        for (std::size_t i = 0; i < rates.size(); ++i)
            race.blendedRate[i + 1] = rates[i];
    };
    return s;
}

TEST(ProbabilityTest, ComputeWinRatesExponentAndFloor)
{
    auto race = makeRace(5);
    ProbabilitySettings s = blendFrom({ 40.0, 30.0, 20.0, 5.0, 5.0 });

    ASSERT_EQ(ComputeWinRates(*race, 1.0, s), 0);
    // With exponent 1 and a sum of 100 nothing is reshaped: 40.0 percent simply becomes 400000.
    const qint64 plain[] = { 400000, 300000, 200000, 50000, 50000 };
    for (int h = 1; h <= 5; ++h) {
        EXPECT_EQ(race->runners[h].WinRate, plain[h - 1]) << h;
        EXPECT_DOUBLE_EQ(race->rateBeforePower[h], race->blendedRate[h]);
    }

    // Fourth power: 72.495, 22.938, 4.531, 0.0177, 0.0177 → 72.5, 22.9, 4.5 and
    // the floor 0.1 twice (100.1), then the leader gives back 0.1.
    ASSERT_EQ(ComputeWinRates(*race, 4.0, s), 0);
    // The sum after rounding is 100.1, so the residual step applies here as well: 72.5 becomes
    // 72.4, stored as 724000.
    const qint64 fourth[] = { 724000, 229000, 45000, 1000, 1000 };
    for (int h = 1; h <= 5; ++h)
        EXPECT_EQ(race->runners[h].WinRate, fourth[h - 1]) << h;

    ComputeRuleValues(*race);
    EXPECT_DOUBLE_EQ(race->runners[1].RuleValue, 80.0);
}

TEST(ProbabilityTest, ComputeWinRatesCorrectionModes)
{
    auto race = makeRace(4, { 4 });
    ProbabilitySettings s = blendFrom({ 50.0, 30.0, 20.0, 0.0 });
    s.tanshoRitsuChoseiOption = 1;
    // The average is taken over the three live runners; counting the scratched fourth would give
    // 25 x 0.5 = 12.5 instead.
    s.tanshoRitsuGensanKeisu = 0.5; // average 100/3 x 0.5 = 16.6667 → 166667
    ASSERT_EQ(ComputeWinRates(*race, 1.0, s), 0);
    EXPECT_EQ(race->runners[1].WinRate, 500000 - 166667);
    EXPECT_EQ(race->runners[2].WinRate, 300000 - 166667);
    EXPECT_EQ(race->runners[3].WinRate, 200000 - 166667);
    EXPECT_EQ(race->runners[4].WinRate, 1000); // the floor reaches scratched slots too

    s.tanshoRitsuChoseiOption = 2;
    s.tanshoRitsuGosaHosei = 1.1;
    s.minTanshoRitsu = 0.5;
    ASSERT_EQ(ComputeWinRates(*race, 1.0, s), 0);
    // The factor is applied without bringing the sum back to 100: 55 + 33 + 22 makes 110 percent
    // before the floor value of horse 4.
    EXPECT_EQ(race->runners[1].WinRate, 550000);
    EXPECT_EQ(race->runners[2].WinRate, 330000);
    EXPECT_EQ(race->runners[3].WinRate, 220000);
    EXPECT_EQ(race->runners[4].WinRate, 5000);

    // No rate at all: nothing to bet on, and no stale rates are left.
    ProbabilitySettings none = blendFrom({ 0.0, 0.0, 0.0, 0.0 });
    // The failure code comes with cleared rates, so a caller that overlooks it does not go on with
    // the 550000 left by the previous call.
    EXPECT_EQ(ComputeWinRates(*race, 4.0, none), -900);
    EXPECT_EQ(race->runners[1].WinRate, 0);
    ProbabilitySettings off = blendFrom({ 50.0, 30.0, 20.0, 0.0 });
    // Switching the blend off gives the same code even though the callback would have supplied
    // usable rates.
    off.blendRatioUse = false;
    EXPECT_EQ(ComputeWinRates(*race, 4.0, off), -900);
}

TEST(ProbabilityTest, RankByRuleValue)
{
    auto race = makeRace(5, { 2 });
    const double values[] = { 10.0, 99.0, 30.0, 10.0, 20.0 };
    for (int h = 1; h <= 5; ++h)
        race->runners[h].RuleValue = values[h - 1];
    RankByRuleValue(*race);
    // Horses 1 and 4 tie at 10.0 and the lower number gets the better rank. The scratched horse 2
    // has the highest value but gets rank 0, and its value is overwritten with -100.
    const int ranks[] = { 3, 0, 1, 4, 2 };
    for (int h = 1; h <= 5; ++h)
        EXPECT_EQ(race->runners[h].RuleRank, ranks[h - 1]) << h;
    EXPECT_DOUBLE_EQ(race->runners[2].RuleValue, -100.0);
}

// ---- hit rates: the ordered-finish model, checked by enumerating whole finishing orders ----

struct BruteForce
{
    std::map<std::vector<int>, long double> pair; // (i, j) → P(i first, j second)
    std::map<std::vector<int>, long double> triple;
};

// Sums the probability of each complete finishing order under its first two and first three
// horses. The rates must be positive and add up to 1000000: a zero rate would make the last factor
// 0 / 0.
BruteForce enumerateOrders(const std::vector<qint64> &w)
{
    BruteForce bf;
    std::vector<int> order(w.size());
    // The list must start in ascending order, since next_permutation stops once it has reached the
    // descending one.
    std::iota(order.begin(), order.end(), 1);
    do {
        long double p = 1.0L, left = 1000000.0L;
        for (int h : order) {
            // The next horse wins among those still running, so its rate is divided by what is
            // left. With 500000, 300000 and 200000 the order 2-1-3 gives 0.3 x 500000 / 700000 x 1
            // = 0.2142857.
            p *= static_cast<long double>(w[static_cast<std::size_t>(h - 1)]) / left;
            left -= static_cast<long double>(w[static_cast<std::size_t>(h - 1)]);
        }
        // Brings the product back to the unit of the rates, so that it can be compared with the
        // table cells after rounding.
        p *= 1000000.0L;
        bf.pair[{ order[0], order[1] }] += p;
        if (order.size() >= 3)
            bf.triple[{ order[0], order[1], order[2] }] += p;
    } while (std::next_permutation(order.begin(), order.end()));
    return bf;
}

qint64 roundUnit(long double x)
{
    // Rounds halves up, which is enough because the probabilities are not negative.
    return static_cast<qint64>(std::floor(x + 0.5L));
}

TEST(ProbabilityTest, HitRatesOfThreeRunnersByHand)
{
    // Two places are paid, and horses 2 and 3 share bracket 2, so one horse pair falls inside a
    // single bracket.
    auto race = makeRace(3, {}, 2, { 1, 2, 2 });
    setWinRates(*race, { 500000, 300000, 200000 });
    ComputeHitRates(*race, betno::All, HitRateAsIs, 1.0, 0.0);
    const OddsTables &t = *race->odds;
    EXPECT_EQ(t.umatan[1][2].hitRate, 300000);
    EXPECT_EQ(t.umatan[2][1].hitRate, 214286); // 214285.71
    EXPECT_EQ(t.umatan[2][3].hitRate, 85714); // 85714.29
    EXPECT_EQ(t.umatan[3][1].hitRate, 125000);
    EXPECT_EQ(t.umaren[1][2].hitRate, 514286);
    EXPECT_EQ(t.umaren[2][3].hitRate, 160714);
    // Bracket pair 1-2 collects the horse pairs 1-2 and 1-3; the latter is 200000 + 125000 =
    // 325000.
    EXPECT_EQ(t.wakuren[1][2].hitRate, 514286 + 325000);
    EXPECT_EQ(t.wakuren[2][2].hitRate, 160714);
    // With three runners the third place is settled by the first two, so the triple equals the
    // ordered pair 2-1.
    EXPECT_EQ(t.sanrentan[2][1][3].hitRate, 214286);
    EXPECT_EQ(t.sanrenpuku[1][2][3].hitRate, 1000000);
    EXPECT_EQ(t.wide[1][3].hitRate, 1000000);
    EXPECT_EQ(t.tansho[2].hitRate, 300000);
    // Two places paid: from the pairs only.
    EXPECT_EQ(t.fukusho[1].hitRate, 300000 + 200000 + 214286 + 125000);
    // This rate comes from the triples whatever number of places is paid, so with three runners it
    // is certain.
    EXPECT_EQ(t.fukusho[1].top3, 1000000);
}

TEST(ProbabilityTest, HitRatesMatchEnumeratedFinishingOrders)
{
    const std::vector<qint64> w { 352100, 287400, 211300, 149200 };
    for (int placePay : { 2, 3 }) {
        SCOPED_TRACE(placePay);
        auto race = makeRace(4, {}, placePay, { 1, 1, 2, 3 });
        setWinRates(*race, w);
        ComputeHitRates(*race, betno::All, HitRateAsIs, 1.0, 0.0);
        const OddsTables &t = *race->odds;
        const BruteForce bf = enumerateOrders(w);

        std::map<std::vector<int>, qint64> umaren, wide, sanrenpuku, wakuren;
        std::map<int, qint64> place, top3;
        for (const auto &[key, p] : bf.pair) {
            // Rounding happens per ordered result, and the unordered types are sums of these
            // rounded cells. Rounding a sum of unrounded probabilities could differ by one unit
            // and fail the exact comparisons below.
            const qint64 r = roundUnit(p);
            EXPECT_EQ(t.umatan[key[0]][key[1]].hitRate, r);
            umaren[{ std::min(key[0], key[1]), std::max(key[0], key[1]) }] += r;
            // Horses 1 and 2 are both in bracket 1, so their pair lands in cell 1-1 instead of
            // being dropped.
            const int b0 = race->runners[key[0]].bracket, b1 = race->runners[key[1]].bracket;
            wakuren[{ std::min(b0, b1), std::max(b0, b1) }] += r;
            // With two places paid a horse places through the pairs; with three it places through
            // the triples, added further down.
            if (placePay == 2) {
                place[key[0]] += r;
                place[key[1]] += r;
            }
        }
        for (const auto &[key, p] : bf.triple) {
            const qint64 r = roundUnit(p);
            EXPECT_EQ(t.sanrentan[key[0]][key[1]][key[2]].hitRate, r);
            std::vector<int> s = key;
            std::sort(s.begin(), s.end());
            sanrenpuku[s] += r;
            // One ordered triple pays three wide pairs, so the wide rates add up to about 300
            // percent over all pairs.
            wide[{ s[0], s[1] }] += r;
            wide[{ s[0], s[2] }] += r;
            wide[{ s[1], s[2] }] += r;
            for (int h : key) {
                top3[h] += r;
                if (placePay == 3)
                    place[h] += r;
            }
        }
        for (const auto &[k, v] : umaren)
            EXPECT_EQ(t.umaren[k[0]][k[1]].hitRate, v);
        for (const auto &[k, v] : wide)
            EXPECT_EQ(t.wide[k[0]][k[1]].hitRate, v);
        for (const auto &[k, v] : sanrenpuku)
            EXPECT_EQ(t.sanrenpuku[k[0]][k[1]][k[2]].hitRate, v);
        for (const auto &[k, v] : wakuren)
            EXPECT_EQ(t.wakuren[k[0]][k[1]].hitRate, v);
        for (int h = 1; h <= 4; ++h) {
            EXPECT_EQ(t.fukusho[h].hitRate, place[h]) << h;
            EXPECT_EQ(t.fukusho[h].top3, top3[h]) << h;
            EXPECT_EQ(t.tansho[h].hitRate, w[static_cast<std::size_t>(h - 1)]);
        }

        // Per-runner rates read the same tables.
        ComputeRunnerRates(*race);
        // Finishing in the first two is the sum of the unordered pairs that contain the horse;
        // division by 10000 turns the unit into percent.
        qint64 top2 = 0;
        for (const auto &[k, v] : umaren)
            top2 += (k[0] == 2 || k[1] == 2) ? v : 0;
        EXPECT_DOUBLE_EQ(race->runners[2].top2Rate, top2 / 10000.0);
        EXPECT_DOUBLE_EQ(race->runners[2].placeRate, place[2] / 10000.0);
        EXPECT_DOUBLE_EQ(race->runners[2].top3Rate, top3[2] / 10000.0);
    }
}

TEST(ProbabilityTest, HitRatesOnlyForTheRequestedTypesAndLiveRunners)
{
    auto race = makeRace(5, { 3 });
    setWinRates(*race, { 400000, 300000, 0, 200000, 100000 });
    ComputeHitRates(*race, betno::Umatan, HitRateAsIs, 1.0, 0.0);
    // The reference stays in use across the second call, which fills the same tables again.
    const OddsTables &t = *race->odds;
    EXPECT_GT(t.umatan[1][2].hitRate, 0);
    EXPECT_EQ(t.umatan[1][3].hitRate, 0);
    EXPECT_EQ(t.sanrentan[1][2][4].hitRate, 0); // triples not asked for
    EXPECT_EQ(t.fukusho[1].top3, 0);
    EXPECT_EQ(t.tansho[3].hitRate, 0);

    // Pairs from the first call must disappear here, otherwise a cell could mix results of two
    // requests.
    ComputeHitRates(*race, betno::Sanrentan, HitRateAsIs, 1.0, 0.0);
    EXPECT_EQ(t.umatan[1][2].hitRate, 0); // cleared, pairs not asked for
    EXPECT_GT(t.sanrentan[1][2][4].hitRate, 0);
    EXPECT_GT(t.fukusho[1].top3, 0);
    EXPECT_GT(t.fukusho[1].hitRate, 0); // three places paid
}

TEST(ProbabilityTest, HitRateCorrections)
{
    const std::vector<qint64> w { 352100, 287400, 211300, 149200 };
    auto plain = makeRace(4);
    setWinRates(*plain, w);
    ComputeHitRates(*plain, betno::All, HitRateAsIs, 1.0, 0.0);

    auto scaled = makeRace(4);
    setWinRates(*scaled, w);
    ComputeHitRates(*scaled, betno::All, HitRateMultiply, 0.8, 0.0);
    // The expected figure starts from the rounded plain cell, so the factor is applied to whole
    // units and the product is rounded again.
    EXPECT_EQ(scaled->odds->umatan[2][1].hitRate,
        static_cast<qint64>(std::floor(plain->odds->umatan[2][1].hitRate * 0.8 + 0.5)));
    EXPECT_EQ(scaled->odds->sanrentan[4][3][2].hitRate,
        static_cast<qint64>(std::floor(plain->odds->sanrentan[4][3][2].hitRate * 0.8 + 0.5)));
    EXPECT_EQ(scaled->odds->tansho[1].hitRate, 281680);

    auto reduced = makeRace(4);
    setWinRates(*reduced, w);
    // For 単勝 the deduction is 375000, more than the 352100 of horse 1, so the result stops at zero
    // instead of going negative.
    ComputeHitRates(*reduced, betno::All, HitRateSubtractAverage, 1.0, 1.5);
    // 単勝 average 25 % x 1.5 = 37.5 %: only the favourite keeps a rate.
    EXPECT_EQ(reduced->odds->tansho[1].hitRate, 0);
    // 馬単 average 100/12 % x 1.5 = 12.5 %
    const qint64 sub = 125000;
    for (int i = 1; i <= 4; ++i) {
        for (int j = 1; j <= 4; ++j) {
            if (i == j)
                continue;
            EXPECT_EQ(
                reduced->odds->umatan[i][j].hitRate, std::max<qint64>(0, plain->odds->umatan[i][j].hitRate - sub));
            // Unordered pairs are kept with the smaller number first, hence the min and max.
            EXPECT_GE(reduced->odds->umaren[std::min(i, j)][std::max(i, j)].hitRate, 0);
        }
    }
}

TEST(ProbabilityTest, ExpectedValues)
{
    auto race = makeRace(3);
    setWinRates(*race, { 250000, 500000, 250000 });
    // Odds are set before the hit rates are computed, so ComputeHitRates has to leave them in
    // place while it rewrites the rates.
    race->odds->tansho[1].odds = 50; // 5.0 x 25 % = 125 %
    race->odds->tansho[2].odds = 0;
    race->odds->tansho[3].odds = 25;
    race->odds->umatan[1][2].odds = 23;
    ComputeHitRates(*race, betno::All, HitRateAsIs, 1.0, 0.0);
    ComputeExpectedValues(*race, betno::All);
    EXPECT_EQ(race->odds->tansho[1].expectedValue, 1250000);
    EXPECT_EQ(race->odds->tansho[2].expectedValue, 0);
    EXPECT_EQ(race->odds->tansho[3].expectedValue, 625000);
    const qint64 hit = race->odds->umatan[1][2].hitRate;
    // The expected value is the odds as a factor times the hit rate, rounded half up: 23 tenths
    // are 2.3.
    EXPECT_EQ(race->odds->umatan[1][2].expectedValue, static_cast<qint64>(std::floor(2.3 * hit + 0.5)));
    EXPECT_EQ(race->odds->umatan[2][1].expectedValue, 0); // no odds

    // A type that is not on sale keeps no expected values.
    race->header.saleFlags[betno::Tansho] = false;
    // The cell held 1250000 from the first part, so a zero afterwards shows that the old value
    // does not survive the type going off sale.
    ComputeHitRates(*race, betno::All, HitRateAsIs, 1.0, 0.0);
    ComputeExpectedValues(*race, betno::Tansho);
    EXPECT_EQ(race->odds->tansho[1].expectedValue, 0);
}

TEST(ProbabilityTest, HitRatesWithExpectedValuesInOnePassMatchTheTwoSteps)
{
    std::mt19937 random(11);
    auto fill = [&random](TRace &race) {
        std::vector<qint64> w;
        // Horse 6 is live with a zero rate, while horse 3 is scratched yet gets a positive one, so
        // both ways of dropping out are covered. The rates need not add up to 1000000, as only the
        // two ways of computing are compared.
        for (int h = 1; h <= 14; ++h)
            w.push_back(h == 6 ? 0 : 20000 + static_cast<qint64>(random() % 150000));
        setWinRates(race, w);
        // Odds are also written to cells that repeat a horse, such as 1-1-2, and to cells with the
        // scratched one. About one cell in five has no odds.
        for (int a = 1; a <= 14; ++a)
            for (int b = 1; b <= 14; ++b)
                for (int c = 1; c <= 14; ++c)
                    race.odds->sanrentan[a][b][c].odds = random() % 5 == 0 ? 0 : static_cast<qint32>(random() % 90000);
        for (int a = 1; a <= 14; ++a)
            race.odds->tansho[a].odds = static_cast<qint32>(random() % 500);
    };
    struct Case
    {
        int types;
        int mode;
        bool sold;
    };
    // The cases cover 3連単 alone and with the other types, all three correction modes, the type off
    // sale, and a request that leaves 3連単 out.
    const Case cases[] = { { betno::Sanrentan, HitRateAsIs, true }, { betno::All, HitRateAsIs, true },
        { betno::Sanrentan, HitRateMultiply, true }, { betno::Sanrentan, HitRateSubtractAverage, true },
        { betno::Sanrentan, HitRateAsIs, false }, { betno::Tansho, HitRateAsIs, true } };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "types " << c.types << " mode " << c.mode << " sold " << c.sold);
        auto twoSteps = makeRace(14, { 3 });
        twoSteps->header.saleFlags[betno::Sanrentan] = c.sold;
        fill(*twoSteps);
        auto onePass = makeRace(14, { 3 });
        onePass->header.saleFlags[betno::Sanrentan] = c.sold;
        *onePass->odds = *twoSteps->odds;
        // Odds and rates are copied rather than filled a second time, because the shared generator
        // has moved on and would deliver other numbers.
        for (int h = 1; h <= 14; ++h)
            onePass->runners[h].WinRate = twoSteps->runners[h].WinRate;
        ComputeHitRates(*twoSteps, c.types, c.mode, 0.9, 0.5);
        ComputeExpectedValues(*twoSteps, c.types);
        ComputeHitRatesAndExpectedValues(*onePass, c.types, c.mode, 0.9, 0.5);
        for (int a = 1; a <= 14; ++a) {
            ASSERT_EQ(onePass->odds->tansho[a].expectedValue, twoSteps->odds->tansho[a].expectedValue);
            for (int b = 1; b <= 14; ++b)
                for (int k = 1; k <= 14; ++k) {
                    const OddsCell &x = onePass->odds->sanrentan[a][b][k];
                    const OddsCell &y = twoSteps->odds->sanrentan[a][b][k];
                    ASSERT_EQ(x.hitRate, y.hitRate) << a << "-" << b << "-" << k;
                    ASSERT_EQ(x.expectedValue, y.expectedValue) << a << "-" << b << "-" << k;
                }
        }
    }
}

// A backtest takes one race object through fields of every size; the cells
// must come out as a fresh object's, even when the head count was lowered
// after the hit rates were worked out.
TEST(ProbabilityTest, AReusedRaceHasTheHitRatesOfAFreshOne)
{
    // The rates vary by up to 3000 around an even split so that neighbouring cells differ, and
    // horse 4 gets zero.
    const auto rates = [](int n) {
        std::vector<qint64> w;
        for (int h = 1; h <= n; ++h)
            w.push_back(h == 4 ? 0 : 1000000 / n + (h % 3) * 3000 - 3000);
        return w;
    };
    const auto sameCells = [](const OddsTables &x, const OddsTables &y) {
        const auto same = [](const OddsCell &p, const OddsCell &q) {
            return p.odds == q.odds && p.hitRate == q.hitRate && p.expectedValue == q.expectedValue;
        };
        // The walk covers the complete tables, including slot 0 and horse numbers beyond the
        // field, because that is where leftovers of a larger race would show.
        for (int a = 0; a < racelimits::HorseSlots; ++a) {
            if (!same(x.tansho[a], y.tansho[a]) || !same(x.fukusho[a], y.fukusho[a])
                || x.fukusho[a].top3 != y.fukusho[a].top3)
                return testing::AssertionFailure() << "horse " << a;
            for (int b = 0; b < racelimits::HorseSlots; ++b) {
                // The bracket table is smaller than the horse tables, so the range test must come
                // before the cells are read.
                if (a < racelimits::BracketSlots && b < racelimits::BracketSlots
                    && !same(x.wakuren[a][b], y.wakuren[a][b]))
                    return testing::AssertionFailure() << "brackets " << a << "-" << b;
                if (!same(x.umaren[a][b], y.umaren[a][b]) || !same(x.wide[a][b], y.wide[a][b])
                    || !same(x.umatan[a][b], y.umatan[a][b]))
                    return testing::AssertionFailure() << "pair " << a << "-" << b;
                for (int c = 0; c < racelimits::HorseSlots; ++c) {
                    if (!same(x.sanrenpuku[a][b][c], y.sanrenpuku[a][b][c])
                        || !same(x.sanrentan[a][b][c], y.sanrentan[a][b][c]))
                        return testing::AssertionFailure() << "trio " << a << "-" << b << "-" << c;
                }
            }
        }
        return testing::AssertionSuccess();
    };
    auto reused = makeRace(18);
    setWinRates(*reused, rates(18));
    ComputeHitRatesAndExpectedValues(*reused, betno::All, HitRateAsIs, 1.0, 0.0);
    // The tables are now filled for 18 runners while the header says 9. Clearing by the current
    // head count alone would leave the cells of horses 10 to 18 behind.
    reused->SetHeadCounts(9, 9);
    // The sizes go up and then down, so both a growing and a shrinking field follow earlier
    // results.
    for (int n : { 12, 16, 5 }) {
        SCOPED_TRACE(n);
        setUpRace(*reused, n, { 2 });
        setWinRates(*reused, rates(n));
        // The triple 1-3-5 fits even the field of five and avoids the scratched horse 2 and the
        // zero rate of horse 4, so its expected value has to be positive.
        reused->odds->sanrentan[1][3][5].odds = 1234;
        ComputeHitRatesAndExpectedValues(*reused, betno::All, HitRateAsIs, 1.0, 0.0);
        auto fresh = makeRace(n, { 2 });
        setWinRates(*fresh, rates(n));
        fresh->odds->sanrentan[1][3][5].odds = 1234;
        ComputeHitRatesAndExpectedValues(*fresh, betno::All, HitRateAsIs, 1.0, 0.0);
        EXPECT_TRUE(sameCells(*reused->odds, *fresh->odds));
        // Guards the comparison above, which would also succeed if both objects held nothing but
        // zeros.
        EXPECT_NE(fresh->odds->sanrentan[1][3][5].expectedValue, 0);
    }
}

TEST(ProbabilityTest, BadFieldsNeverReachOutsideTheTables)
{
    // A registered count beyond 24, win rates of 100 % and more, a missing bracket.
    auto race = makeRace(24);
    // Changed after the race is built, so the runner tables were made for 24 horses and only the
    // header claims 40.
    race->header.registeredCount = 40;
    // A rate of 1000000 leaves nothing for the horses behind the winner, and 1200000 leaves a
    // negative remainder; dividing by either would give infinite or negative rates.
    for (int h = 1; h <= 24; ++h)
        race->runners[h].WinRate = h == 1 ? 1000000 : (h == 2 ? 1200000 : 1000);
    race->runners[5].bracket = 0;
    ComputeHitRates(*race, betno::All, HitRateMultiply, 1.5, 0.0);
    ComputeExpectedValues(*race, betno::All);
    ComputeRunnerRates(*race);
    RankByRuleValue(*race);
    for (int h = 1; h <= 24; ++h) {
        EXPECT_GE(race->odds->fukusho[h].hitRate, 0);
        EXPECT_TRUE(std::isfinite(race->runners[h].top2Rate));
    }
}

TEST(ProbabilityTest, EmptyFieldGivesZerosAndNoRates)
{
    // A negative count has to behave like an empty field, in loops as well as in divisors.
    for (int registered : { 0, -3 }) {
        SCOPED_TRACE(registered);
        auto race = makeRace(0);
        race->header.registeredCount = registered;
        ProbabilitySettings s = blendFrom({});
        EXPECT_EQ(ComputeWinRates(*race, 4.0, s), -900);
        ComputeRuleValues(*race);
        RankByRuleValue(*race);
        // This mode deducts an average, which with no runners must not turn into a division by
        // zero.
        ComputeHitRates(*race, betno::All, HitRateSubtractAverage, 1.0, 1.0);
        ComputeExpectedValues(*race, betno::All);
        ComputeRunnerRates(*race);
        ComputeCombinedShares(*race, true, s);
        EstimateOddsFromShares(*race, s);
        NormaliseIndexShares(*race, 0);
        EXPECT_EQ(race->odds->wakuren[1][1].hitRate, 0);
        EXPECT_EQ(race->runners[1].WinRate, 0);
    }
}

// ---- shares and estimated odds ----

TEST(ProbabilityTest, CombinedShares)
{
    auto race = makeRace(2);
    RaceRunner &r = race->runners[1];
    r.ShareRate = { 40.0, 30.0, 20.0, 10.0, 5.0 };
    ProbabilitySettings s; // 50, 170, 250, 400, 1600
    ComputeCombinedShares(*race, false, s);
    // The products are 2000 + 5100 + 5000 + 4000 + 8000 = 24100; divided by the weights' sum of
    // 2470, the result is kept to two decimals, halves up.
    const double expect = (50 * 40.0 + 170 * 30.0 + 250 * 20.0 + 400 * 10.0 + 1600 * 5.0) / 2470.0; // 9.635…
    EXPECT_DOUBLE_EQ(r.combinedShareRate, std::floor(expect * 100 + 0.5) / 100);
    EXPECT_EQ(race->header.shareWeightTotal, 2470);

    // Central races weigh by the pools' vote totals; all zero falls back to the settings.
    race->header.voteTotals[betno::Tansho] = 1;
    // Only the first pool has votes, so the other four shares weigh nothing and the result is that
    // pool's 40.0, whatever the size of the vote total.
    ComputeCombinedShares(*race, true, s);
    EXPECT_DOUBLE_EQ(r.combinedShareRate, 40.0);
    race->header.voteTotals[betno::Tansho] = 0;
    ComputeCombinedShares(*race, true, s);
    EXPECT_DOUBLE_EQ(r.combinedShareRate, 9.76); // 24100 / 2470 = 9.757

    s.totalHyosuTansyo = s.totalHyosuUmaren = s.totalHyosuUmatan = s.totalHyosuSanrenpuku = s.totalHyosuSanrentan = 0;
    // A recognisable old value: with all weights zero the function must leave it alone instead of
    // dividing by zero.
    r.combinedShareRate = 1.23;
    ComputeCombinedShares(*race, false, s);
    EXPECT_DOUBLE_EQ(r.combinedShareRate, 1.23); // nothing to weigh with
}

TEST(ProbabilityTest, EstimateOddsFromShares)
{
    auto race = makeRace(4, { 4 }, 2);
    const double shares[] = { 50.0, 30.0, 20.0, 0.0 };
    for (int h = 1; h <= 4; ++h)
        race->runners[h].combinedShareRate = shares[h - 1];
    ProbabilitySettings s;
    EstimateOddsFromShares(*race, s);
    const OddsTables &t = *race->odds;
    // The return rate divided by the share gives the odds, stored in tenths: 80 / 50 = 1.6, so 16.
    EXPECT_EQ(t.tansho[1].odds, 16); // 80 / 50
    EXPECT_EQ(t.tansho[2].odds, 27); // 26.67
    EXPECT_EQ(t.tansho[3].odds, 40);
    EXPECT_EQ(t.tansho[4].odds, 9999); // no share
    EXPECT_EQ(t.umatan[1][2].odds, 25); // P = 50 x 30 / 50 = 30; 75 / 30
    // 馬連 1-2: P = 30 + 30 x 50 / 70 = 51.43 → 77.5 / 51.43 x 10 = 15.07
    EXPECT_EQ(t.umaren[1][2].odds, 15);
    EXPECT_EQ(t.sanrentan[1][2][4].odds, 9999999); // a runner without share: below the minimum
    // ３連複 of the three live runners is certain: 75 / 100.
    EXPECT_EQ(t.sanrenpuku[1][2][3].odds, 8);
    // 複勝 1 with two places paid: partners 2 and 3 give 10 and 11.
    EXPECT_EQ(t.fukusho[1].odds, 10);
    EXPECT_EQ(t.fukusho[4].odds, 9999);
    s.denmaFukushoTekiyo = 1;
    EstimateOddsFromShares(*race, s);
    // The default setting took the lower of the two partner results, 10, and setting 1 takes the
    // higher, 11.
    EXPECT_EQ(t.fukusho[1].odds, 11);
    s.denmaFukushoTekiyo = 2;
    EstimateOddsFromShares(*race, s);
    // Setting 2 also comes to 11 with these shares, so this check alone does not tell it apart
    // from setting 1.
    EXPECT_EQ(t.fukusho[1].odds, 11);
    for (int h = 1; h <= 3; ++h)
        EXPECT_GE(t.fukusho[h].odds, 10) << h;
    // A wide pair with a horse without share gets 0, whereas 単勝, 複勝 and 3連単 show a fixed highest
    // value in that situation.
    EXPECT_EQ(t.wide[1][4].odds, 0); // C = 0
    EXPECT_GE(t.wide[1][2].odds, 10);

    // Types not on sale keep their odds.
    race->odds->umatan[1][2].odds = 777;
    race->header.saleFlags[betno::Umatan] = false;
    EstimateOddsFromShares(*race, s);
    EXPECT_EQ(t.umatan[1][2].odds, 777);
}

} // namespace
} // namespace mirvek
