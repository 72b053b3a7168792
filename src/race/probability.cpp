/*
 * Turns index values into win rates, win rates into the hit rates of the bet combinations, and
 * those with the odds into expected values. NormaliseIndexShares and ComputeBlendedValues prepare
 * the blend, ComputeWinRates brings it to 100 % and stores WinRate, and ComputeHitRates spreads
 * that over the tables in race.odds, which ComputeRunnerRates and ComputeExpectedValues then read.
 * A second path runs from ComputeCombinedShares to EstimateOddsFromShares, which writes odds into
 * the same tables. Shares are doubles in percent, while win and hit rates are integers of 1/10000
 * percent, so 12.3 % is 123000.
 */
#include "race/probability.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

#include "race/evaluation.h"
#include "race/race.h"

namespace mirvek {

namespace {

constexpr int kMaxHorses = racelimits::MaxHorses;
constexpr int kSlots = racelimits::HorseSlots;
constexpr int kMaxBrackets = racelimits::MaxBrackets;
constexpr double kCertain = 1000000.0; // 100 % as FixedPoint4

// Clamped because the count bounds loops over fixed arrays whose runners start at index 1; a
// negative count simply makes those loops empty.
int registeredOf(const TRace &race)
{
    return std::clamp(race.header.registeredCount, 0, kMaxHorses);
}

bool wants(int requested, int betType)
{
    return requested == betno::All || requested == betType;
}

// Gives 0 for a bracket that is missing or out of range. Callers must skip 0, since no bracket
// pair can be formed with it.
int bracketOf(const TRace &race, int horse)
{
    const int b = race.runners[horse].bracket;
    return b >= 1 && b <= kMaxBrackets ? b : 0;
}

/**
 * Horse numbers in descending order of their values, equal values in the
 * order given: what std::stable_sort gives, without the buffer it takes from
 * the heap each time, for the few runners of a race. Values that do not order
 * (NaN) go to std::stable_sort, so the order stays the same with them too.
 */
void sortByValueDescending(int *order, int n, const auto &valueOf)
{
    for (int p = 0; p < n; ++p) {
        if (std::isnan(valueOf(order[p]))) {
            std::stable_sort(order, order + n, [&](int a, int b) { return valueOf(a) > valueOf(b); });
            return;
        }
    }
    // Insertion sort. The strict comparison stops at an equal value, which keeps equal runners in
    // the given order: values 10, 20, 20 for horses 1, 2, 3 come out as 2, 3, 1.
    for (int p = 1; p < n; ++p) {
        const int h = order[p];
        const double v = valueOf(h);
        int q = p;
        for (; q > 0 && v > valueOf(order[q - 1]); --q)
            order[q] = order[q - 1];
        order[q] = h;
    }
}

} // namespace

namespace {

constexpr std::int64_t kResidualStep = 1000; // 0.1 in units of the residual

// The steps of DistributeResidual on values that may be off the tenths: each
// step and comparison rounds to a tenth.
struct RoundedSteps
{
    using Value = double;
    static double down(double x) { return tenth(x - 0.1); }
    static double up(double x) { return tenth(x + 0.1); }
    static double same(double x) { return tenth(x); }
    static bool belowHundred(double x) { return x < 100.0; }
    static double shifted(double x, std::int64_t steps) { return tenth(x + 0.1 * static_cast<double>(steps)); }
};

// The same steps counted in whole tenths. Values on tenths stay on them
// through every step (tenth(k / 10 ± 0.1) is (k ± 1) / 10 exactly), so the
// results are the same to the bit without rounding a double at every step.
struct TenthSteps
{
    using Value = std::int64_t;
    static std::int64_t down(std::int64_t k) { return k - 1; }
    static std::int64_t up(std::int64_t k) { return k + 1; }
    static std::int64_t same(std::int64_t k) { return k; }
    // 100.0 is 1000 tenths.
    static bool belowHundred(std::int64_t k) { return k < 1000; }
    static std::int64_t shifted(std::int64_t k, std::int64_t steps) { return k + steps; }
};

/**
 * The lowering passes of distributeSorted while they repeat themselves, at
 * once; returns the residual left. A runner moves in a pass when it stands
 * above the next runner, which is at or above the floor (both as the pass
 * found them). When the runners that move are exactly the first m (m < n),
 * each pass lowers all of them by one tenth and nothing else, until the m-th
 * comes down to the next runner's value or the residual runs out: so many
 * passes are taken in one go. Anything else is left to the ordinary pass.
 */
std::int64_t skipSteadyPasses(std::int64_t *v, int n, std::int64_t residual, std::int64_t floor)
{
    // Mirrors the condition of the ordinary lowering pass and must change together with it. Behind
    // the last runner the next value counts as 0, so with a floor above 0 the last runner never
    // moves here.
    const auto moves = [&](int p) {
        const std::int64_t t = v[p] - 1;
        const std::int64_t next = p + 1 < n ? v[p + 1] : 0;
        return t >= floor && next <= t && next >= floor;
    };
    // With tenths {400, 300, 200} and floor 1 the first two move and the third does not, so m is
    // 2. A residual of 50000 allows 50 moves, hence 25 passes, giving {375, 275, 200} and a
    // residual of 0.
    int m = 0;
    while (m < n && moves(m))
        ++m;
    // The calculation below needs a runner at rest behind the movers, because v[m] is what stops
    // them.
    if (m == 0 || m >= n)
        return residual;
    // A mover further down would change values the calculation takes as fixed, so the pattern does
    // not hold.
    for (int q = m + 1; q < n; ++q) {
        if (moves(q))
            return residual;
    }
    // Rounded up because the ordinary pass still takes a step while any residual is left: 1500
    // allows two moves, the second overshooting by 500.
    const std::int64_t allowed = (residual + kResidualStep - 1) / kResidualStep; // moves before it runs out
    // The gap between the last mover and the runner at rest closes by one tenth per pass, and at 0
    // that mover stops. Gaps among the movers stay as they are, since all come down together.
    // Dividing by m keeps to whole passes; a partial one is left to the ordinary loop.
    const std::int64_t passes = std::min(v[m - 1] - v[m], allowed / m);
    if (passes <= 0)
        return residual;
    for (int p = 0; p < m; ++p)
        v[p] -= passes;
    return residual - passes * m * kResidualStep;
}

// Expects v in descending order, n of at least 1 (it is divided by below) and residual as a
// positive amount, the direction being given by tooMuch. Both kinds of Steps run through the same
// code, so the exact and the rounded path follow identical rules.
template <typename Steps>
void distributeSorted(typename Steps::Value *v, int n, std::int64_t residual, bool tooMuch, typename Steps::Value floor)
{
    using Value = typename Steps::Value;
    constexpr std::int64_t step = kResidualStep;
    // Ordinary passes move only runners that keep the order of the list; once
    // a pass finds nothing to move, every runner takes a share of the rest.
    bool changed = true;
    while (residual > 0 && changed) {
        changed = false;
        if (tooMuch) {
            // Does not touch changed: the ordinary pass right after it decides whether anything
            // can still move.
            if constexpr (std::is_same_v<Steps, TenthSteps>)
                residual = skipSteadyPasses(v, n, residual, floor);
            for (int p = 0; p < n && residual > 0; ++p) {
                const Value t = Steps::down(v[p]);
                const Value next = p + 1 < n ? Steps::same(v[p + 1]) : Value {};
                // A runner comes down while it stays level with or above the next one and that
                // next one is not under the floor. The next value has not been lowered yet in this
                // pass, so the runners in front give way first.
                if (t >= floor && next <= t && next >= floor) {
                    v[p] = t;
                    residual -= step;
                    changed = true;
                }
            }
        } else {
            // Starts at the second runner, so the favourite is never raised here. The one above
            // may already have been raised in this pass: {300, 299, 298} becomes {300, 300, 299},
            // then {300, 300, 300}, after which nothing moves and the forced steps take over.
            for (int p = 1; p < n && residual > 0; ++p) {
                const Value t = Steps::up(v[p]);
                if (t <= Steps::same(v[p - 1]) && Steps::belowHundred(v[p])) {
                    v[p] = t;
                    residual -= step;
                    changed = true;
                }
            }
        }
    }
    if (residual > 0) {
        // Whole forced passes at once (one step for every runner each), then the
        // remaining steps one runner at a time: from the last runner upwards when
        // lowering, from the first downwards when raising.
        const std::int64_t passes = residual / (step * n);
        // These steps check neither neighbour nor floor, because the residual has to be used up.
        // With 7000 left and three runners, two passes shift each by two tenths and the last 1000
        // goes to a single runner.
        if (passes > 0) {
            for (int p = 0; p < n; ++p)
                v[p] = Steps::shifted(v[p], tooMuch ? -passes : passes);
            residual -= passes * step * n;
        }
        // Less than one step per runner is left, so one round is enough. A remainder under a tenth
        // still costs a whole step, which can leave the sum off 100 by less than a tenth.
        for (int i = 0; i < n && residual > 0; ++i) {
            const int p = tooMuch ? n - 1 - i : i;
            v[p] = tooMuch ? Steps::down(v[p]) : Steps::up(v[p]);
            residual -= step;
        }
    }
}

// The whole number of tenths x stands for, when x is exactly that number / 10
// (as tenth() leaves it) and small enough that the steps stay exact.
bool asTenths(double x, std::int64_t &k)
{
    // Written as a negated range so that NaN is refused too. Negative zero is refused because an
    // integer cannot carry its sign back, and the result would no longer be the same to the bit.
    if (!(x > -1.0e9 && x < 1.0e9) || (x == 0.0 && std::signbit(x)))
        return false;
    k = nearest(x * 10.0);
    // The way back is the proof: 12.3 gives 123 and 123 / 10 is 12.3 again, while 12.34 also gives
    // 123 but does not come back, so it is not on a tenth.
    return static_cast<double>(k) / 10.0 == x;
}

} // namespace

void DistributeResidual(double *values, const bool *live, int count, double total, double floor)
{
    std::int64_t residual = nearest((total - 100.0) * 10000.0);
    if (residual == 0)
        return;
    const bool tooMuch = residual > 0;
    residual = residual < 0 ? -residual : residual;

    count = std::clamp(count, 0, kMaxHorses);
    std::array<int, kMaxHorses> order {};
    int n = 0;
    for (int h = 1; h <= count; ++h) {
        if (live[h])
            order[n++] = h;
    }
    // Without a live runner nobody can take the residual, and distributeSorted would divide by 0.
    if (n == 0)
        return;
    sortByValueDescending(order.data(), n, [values](int h) { return values[h]; });

    std::array<std::int64_t, kMaxHorses> k {};
    std::int64_t floorTenths = 0;
    // One value off the tenths sends the whole list to the rounded path, since both kinds cannot
    // be mixed in one distribution. The limit of a million steps keeps the integers small enough
    // to convert back exactly.
    bool tenths = asTenths(floor, floorTenths) && residual < kResidualStep * 1000000;
    for (int p = 0; p < n && tenths; ++p)
        tenths = asTenths(values[order[p]], k[p]);
    if (tenths) {
        distributeSorted<TenthSteps>(k.data(), n, residual, tooMuch, floorTenths);
        // Written back through order, which returns the sorted values to their own horses.
        for (int p = 0; p < n; ++p)
            values[order[p]] = static_cast<double>(k[p]) / 10.0;
        return;
    }
    std::array<double, kMaxHorses> v {};
    for (int p = 0; p < n; ++p)
        v[p] = values[order[p]];
    distributeSorted<RoundedSteps>(v.data(), n, residual, tooMuch, floor);
    for (int p = 0; p < n; ++p)
        values[order[p]] = v[p];
}

// Turns one index item into shares that add up to 100 over the live runners, with 0.1 as the floor
// of the order-keeping steps. Runners that are not live get a share of 0.
void NormaliseIndexShares(TRace &race, int item)
{
    const int reg = registeredOf(race);
    if (item < 0)
        return;
    // Checked for all runners before anything is written, so a race without this item is left
    // entirely unchanged.
    for (int h = 1; h <= reg; ++h) {
        const RaceRunner &r = race.runners[h];
        if (item >= static_cast<int>(r.indexValues.size()) || item >= static_cast<int>(r.indexShares.size()))
            return; // an item the race does not keep
    }

    std::array<double, kSlots> share {};
    std::array<bool, kSlots> live {};
    int n = 0;
    double smallest = 0.0;
    double sum = 0.0;
    for (int h = 1; h <= reg; ++h) {
        const RaceRunner &r = race.runners[h];
        if (r.isLive()) {
            share[h] = tenth(r.indexValues[static_cast<std::size_t>(item)]);
            live[h] = true;
            // The first live runner sets the minimum; starting from the initial 0.0 would hold it
            // at 0.
            smallest = n == 0 ? share[h] : std::min(smallest, share[h]);
            ++n;
        }
        sum += share[h];
    }

    double g = 0.0;
    if (sum > 100.0 && n > 0) {
        // Take most of the excess off every runner alike, but never more than
        // the smallest share holds.
        g = tenth((sum - 100.0) / n - n / 10.0);
        if (g > smallest)
            g = tenth(smallest);
    }
    sum = 0.0;
    for (int h = 1; h <= reg; ++h) {
        if (live[h])
            share[h] = tenth(share[h] - g);
        sum += share[h];
    }
    // Also runs when the sum was under 100, in which case the shares are raised.
    DistributeResidual(share.data(), live.data(), reg, sum, 0.1);
    for (int h = 1; h <= reg; ++h)
        race.runners[h].indexShares[static_cast<std::size_t>(item)] = tenth(share[h]);
}

// Raises the blended rates to the power of exponent, scales them to 100 % and applies the chosen
// correction. Returns 0, or -900 with all win rates cleared when there is nothing to scale. An
// exponent above 1 widens the gaps between the runners, one between 0 and 1 narrows them.
int ComputeWinRates(TRace &race, double exponent, const ProbabilitySettings &settings)
{
    const int reg = registeredOf(race);
    race.blendedRate = {};
    race.rateBeforePower = {};
    race.winRatePercent = {};
    const double c = tenth(settings.minTanshoRitsu);

    // blendedRate was cleared above, so without this callback it stays 0 and, for a positive
    // exponent, the run ends with -900.
    if (settings.blendRatioUse && settings.blend)
        settings.blend(race);

    std::array<double, kSlots> w {};
    std::array<bool, kSlots> live {};
    double e = 0.0;
    // The sum takes in runners that are not live as well. What they hold is missing from total
    // further down, and DistributeResidual gives it to the live ones.
    for (int h = 1; h <= reg; ++h) {
        w[h] = std::pow(race.blendedRate[h], exponent);
        e += w[h];
        // Kept from before the power, because ComputeRuleValues works from this value.
        race.rateBeforePower[h] = race.blendedRate[h];
        live[h] = race.runners[h].isLive();
    }

    const auto nothingToBet = [&race]() {
        race.winRatePercent = {};
        for (RaceRunner &r : race.runners)
            r.WinRate = 0;
        return -900;
    };
    // The negated comparison catches NaN as well as 0, and isfinite catches a power that
    // overflowed.
    if (!(e > 0.0) || !std::isfinite(e))
        return nothingToBet();

    double total = 0.0;
    for (int h = 1; h <= reg; ++h) {
        if (!live[h]) {
            race.winRatePercent[h] = 0.0;
            continue;
        }
        const double t = w[h] / (e / 100.0);
        // A weight of 3 in a sum of 12 gives 3 / 0.12 = 25.0. Outsiders are lifted to the floor c,
        // which can push the total over 100; the distribution below takes the excess back.
        race.winRatePercent[h] = t >= c ? tenth(t) : c;
        total += race.winRatePercent[h];
    }
    if (total == 0.0)
        return nothingToBet();
    DistributeResidual(race.winRatePercent.data(), live.data(), reg, total, c);

    const double f = settings.minTanshoRitsu;
    const double average = race.header.AverageHitRate[betno::Tansho];
    // The average is in percent, so the product is brought to the units of WinRate before it is
    // subtracted.
    const std::int64_t subtraction = nearest(average * settings.tanshoRitsuGensanKeisu * 10000.0);
    for (int h = 1; h <= reg; ++h) {
        const double rate = race.winRatePercent[h];
        std::int64_t value = 0;
        // After a correction the rates no longer need to add up to 100 %. Option 2 with a rate of
        // 12.5 and a factor of 0.8 gives 100000, that is 10 %.
        switch (settings.tanshoRitsuChoseiOption) {
        case 1:
            value = nearest(rate * 10000.0 - static_cast<double>(subtraction));
            break;
        case 2:
            value = nearest(rate * settings.tanshoRitsuGosaHosei * 10000.0);
            break;
        default:
            value = nearest(rate * 10000.0);
            break;
        }
        // The floor holds for every slot in the corrected modes, scratched ones
        // included; their combinations are never valid bets.
        if ((settings.tanshoRitsuChoseiOption == 1 || settings.tanshoRitsuChoseiOption == 2)
            && static_cast<double>(value) < f * 10000.0)
            value = nearest(f * 10000.0);
        race.runners[h].WinRate = value;
    }
    return 0;
}

// Must follow ComputeWinRates, which fills rateBeforePower.
void ComputeRuleValues(TRace &race)
{
    const int reg = registeredOf(race);
    for (int h = 1; h <= reg; ++h)
        race.runners[h].RuleValue = 2.0 * race.rateBeforePower[h];
}

// Ranks from 1 in descending order of RuleValue. Equal values get different ranks, the lower horse
// number first.
void RankByRuleValue(TRace &race)
{
    const int reg = registeredOf(race);
    std::array<int, kMaxHorses> order {};
    // The -100 moves a runner that is not live behind those with a higher value, so it takes no
    // rank from them; its own rank becomes 0 below.
    for (int h = 1; h <= reg; ++h) {
        if (!race.runners[h].isLive())
            race.runners[h].RuleValue = -100.0;
        order[h - 1] = h;
    }
    sortByValueDescending(order.data(), reg, [&race](int h) { return race.runners[h].RuleValue; });
    for (int p = 0; p < reg; ++p) {
        RaceRunner &r = race.runners[order[p]];
        r.RuleRank = r.isLive() ? static_cast<quint8>(p + 1) : 0;
    }
}

namespace {

// Resets hit rates, expected values and top3 but leaves the odds, which the next expected values
// still need. The hit rates are accumulated with +=, so leftovers from an earlier call would be
// counted twice.
void clearHitRates(OddsTables &t, int reg)
{
    const auto clear = [](OddsCell &cell) {
        cell.hitRate = 0;
        cell.expectedValue = 0;
    };
    for (int i = 1; i <= reg; ++i) {
        clear(t.tansho[i]);
        clear(t.fukusho[i]);
        t.fukusho[i].top3 = 0;
    }
    for (int a = 1; a <= kMaxBrackets; ++a) {
        for (int b = a; b <= kMaxBrackets; ++b)
            clear(t.wakuren[a][b]);
    }
    for (int i = 1; i <= reg; ++i) {
        for (int j = 1; j <= reg; ++j) {
            clear(t.umaren[i][j]);
            clear(t.wide[i][j]);
            clear(t.umatan[i][j]);
            for (int k = 1; k <= reg; ++k) {
                clear(t.sanrenpuku[i][j][k]);
                clear(t.sanrentan[i][j][k]);
            }
        }
    }
}

// Visits each combination of a type once and so shows how the tables are indexed: unordered types
// use the cell with ascending numbers, ordered types any sequence without a repeated horse, and 枠連
// also the pair of a bracket with itself.
template <typename Fn> void forEachHitCell(OddsTables &t, int reg, int betType, Fn &&fn)
{
    switch (betType) {
    case betno::Tansho:
        for (int i = 1; i <= reg; ++i)
            fn(t.tansho[i]);
        break;
    case betno::Fukusho:
        for (int i = 1; i <= reg; ++i)
            fn(t.fukusho[i]);
        break;
    case betno::Wakuren:
        for (int a = 1; a <= kMaxBrackets; ++a) {
            for (int b = a; b <= kMaxBrackets; ++b)
                fn(t.wakuren[a][b]);
        }
        break;
    case betno::Umaren:
    case betno::Wide: {
        auto &table = betType == betno::Umaren ? t.umaren : t.wide;
        for (int i = 1; i <= reg; ++i) {
            for (int j = i + 1; j <= reg; ++j)
                fn(table[i][j]);
        }
        break;
    }
    case betno::Umatan:
        for (int i = 1; i <= reg; ++i) {
            for (int j = 1; j <= reg; ++j) {
                if (i != j)
                    fn(t.umatan[i][j]);
            }
        }
        break;
    case betno::Sanrenpuku:
        for (int i = 1; i <= reg; ++i) {
            for (int j = i + 1; j <= reg; ++j) {
                for (int k = j + 1; k <= reg; ++k)
                    fn(t.sanrenpuku[i][j][k]);
            }
        }
        break;
    case betno::Sanrentan:
        for (int i = 1; i <= reg; ++i) {
            for (int j = 1; j <= reg; ++j) {
                if (j == i)
                    continue;
                for (int k = 1; k <= reg; ++k) {
                    if (k != i && k != j)
                        fn(t.sanrentan[i][j][k]);
                }
            }
        }
        break;
    default:
        break;
    }
}

} // namespace

namespace {

// oddsInUnits is the cell's odds / 10.0, worked out by the caller.
std::int64_t expectedValueOf(const OddsCell &cell, double oddsInUnits)
{
    // Odds are stored in tenths. Odds of 35 and a hit rate of 200000 (20 %) give 3.5 × 200000 =
    // 700000, an expected return of 70 %. An unknown rate or missing odds give 0.
    return cell.hitRate != 0 && cell.odds != 0 ? nearest(oddsInUnits * static_cast<double>(cell.hitRate)) : 0;
}

std::int64_t expectedValueOf(const OddsCell &cell)
{
    return expectedValueOf(cell, static_cast<double>(cell.odds) / 10.0);
}

// The hit rates; with withExpectedValues the ３連単 cells get their expected
// values in the same pass (the caller makes sure no correction follows).
void hitRates(TRace &race, int betType, int mode, double multiplication, double subtraction, bool withExpectedValues)
{
    OddsTables &t = *race.odds;
    const int reg = registeredOf(race);
    // Right after a reset every cell is 0 already.
    if (!race.beginHitRates(reg))
        clearHitRates(t, reg);

    std::array<std::int64_t, kSlots> w {};
    std::array<double, kSlots> wd {};
    std::array<int, kSlots> bracket {};
    // Win rates are copied once so the nested loops stay on small local arrays. The 単勝 cells are
    // filled for any betType, a runner that is not live keeping its cleared 0.
    for (int h = 1; h <= reg; ++h) {
        w[h] = race.runners[h].WinRate;
        wd[h] = static_cast<double>(w[h]);
        bracket[h] = bracketOf(race, h);
        if (race.runners[h].isLive())
            t.tansho[h].hitRate = w[h];
    }
    // Decides which pass feeds 複勝: with two paying places the finishes of two, with three those of
    // three. Other counts leave its hit rate at 0.
    const int placePay = race.header.placePayCount;

    // Ordered finishes i→j: P = W_i × W_j / (100 % − W_i), rounded to a unit
    // and then accumulated as integers into the unordered tables.
    if (wants(betType, betno::Umatan) || wants(betType, betno::Umaren) || wants(betType, betno::Wakuren)
        || wants(betType, betno::Fukusho)) {
        for (int i = 1; i <= reg; ++i) {
            // A runner at 100 % leaves no chance for a second place, and the division would fail.
            const double d1 = kCertain - static_cast<double>(w[i]);
            if (w[i] <= 0 || d1 <= 0.0)
                continue;
            const double wi = static_cast<double>(w[i]);
            for (int j = 1; j <= reg; ++j) {
                if (j == i || w[j] <= 0)
                    continue;
                // With W_i = 200000 and W_j = 100000 this is 200000 × 100000 / 800000 = 25000, or
                // 2.5 %. i→j and j→i meet in the same 馬連 cell, so that cell ends up with the
                // chance of either order.
                const std::int64_t p = nearest(wi * static_cast<double>(w[j]) / d1);
                t.umatan[i][j].hitRate = p;
                t.umaren[std::min(i, j)][std::max(i, j)].hitRate += p;
                if (bracket[i] != 0 && bracket[j] != 0)
                    t.wakuren[std::min(bracket[i], bracket[j])][std::max(bracket[i], bracket[j])].hitRate += p;
                if (placePay == 2) {
                    t.fukusho[i].hitRate += p;
                    t.fukusho[j].hitRate += p;
                }
            }
        }
    }

    // Ordered finishes i→j→k: P = W_i × W_j/(100 % − W_i) × W_k/(100 % − W_i − W_j).
    if (wants(betType, betno::Sanrentan) || wants(betType, betno::Sanrenpuku) || wants(betType, betno::Wide)
        || wants(betType, betno::Fukusho)) {
        for (int i = 1; i <= reg; ++i) {
            const double d1 = kCertain - wd[i];
            if (w[i] <= 0 || d1 <= 0.0)
                continue;
            for (int j = 1; j <= reg; ++j) {
                if (j == i || w[j] <= 0)
                    continue;
                // When the first two already reach 100 % together, nothing is left for a third.
                const double d2 = kCertain - wd[i] - wd[j];
                if (d2 <= 0.0)
                    continue;
                // For 300000, 200000 and 100000 the base is 300000 × 200000 / 700000, about 85714,
                // and times 100000 / 500000 it becomes 17143, about 1.71 %.
                const double base = wd[i] * wd[j] / d1;
                auto &row = t.sanrentan[i][j];
                // Every factor is positive (odds too, where the product is taken
                // here), so nearest() needs only its upper bound checked.
                const auto positiveNearest = [](double x) {
                    const double y = x + 0.5;
                    return y < 9.0e18 ? static_cast<std::int64_t>(y) : nearest(x);
                };
                for (int k = 1; k <= reg; ++k) {
                    if (k == i || k == j || w[k] <= 0)
                        continue;
                    OddsCell &cell = row[k];
                    if (!withExpectedValues) {
                        cell.hitRate = positiveNearest(base * wd[k] / d2);
                        continue;
                    }
                    // The hit rate's quotient and the odds' from one division.
                    const DoublePair q
                        = DoublePair { base * wd[k], static_cast<double>(cell.odds) } / DoublePair { d2, 10.0 };
                    cell.hitRate = positiveNearest(q[0]);
                    // Multiplies by the rounded hit rate just stored, not by the quotient, so the
                    // result equals what expectedValueOf gives in a separate pass.
                    cell.expectedValue = cell.odds > 0 ? positiveNearest(q[1] * static_cast<double>(cell.hitRate))
                                                       : expectedValueOf(cell, q[1]);
                }
            }
        }
        // A trio's hit rate is the sum of its six finishes, and the pairs' and
        // the runners' totals are sums of the trios: integer sums, whatever
        // their order. (A finish that was not computed holds 0.)
        const auto &finish = t.sanrentan;
        // Collected apart and added once at the end, which saves touching the 複勝 cells for every
        // trio.
        std::array<std::int64_t, kSlots> inTop3 {};
        for (int a = 1; a <= reg; ++a) {
            for (int b = a + 1; b <= reg; ++b) {
                std::int64_t pairSum = 0;
                for (int c = b + 1; c <= reg; ++c) {
                    const std::int64_t p = finish[a][b][c].hitRate + finish[a][c][b].hitRate + finish[b][a][c].hitRate
                        + finish[b][c][a].hitRate + finish[c][a][b].hitRate + finish[c][b][a].hitRate;
                    t.sanrenpuku[a][b][c].hitRate = p;
                    pairSum += p;
                    // With a < b < c each trio counts for its three pairs. The pair a-b is the
                    // same throughout this inner loop, so its part is gathered in pairSum and
                    // added afterwards.
                    t.wide[a][c].hitRate += p;
                    t.wide[b][c].hitRate += p;
                    inTop3[c] += p;
                }
                t.wide[a][b].hitRate += pairSum;
                inTop3[a] += pairSum;
                inTop3[b] += pairSum;
            }
        }
        for (int h = 1; h <= reg; ++h) {
            // top3 is filled whatever the number of paying places, because ComputeRunnerRates
            // reports it separately from the place rate.
            t.fukusho[h].top3 += inTop3[h];
            if (placePay == 3)
                t.fukusho[h].hitRate += inTop3[h];
        }
    }

    if (mode != HitRateSubtractAverage && mode != HitRateMultiply)
        return;
    // Corrects all types, not just the requested one; cells that were not computed hold 0 and come
    // out as 0 again for an average that is not negative. Each table is corrected by itself, after
    // the summing, so a trio no longer has to equal the sum of its six finishes. top3 stays
    // uncorrected.
    for (int type = betno::Tansho; type <= betno::Sanrentan; ++type) {
        const std::int64_t sub
            = mode == HitRateSubtractAverage ? nearest(race.header.AverageHitRate[type] * subtraction * 10000.0) : 0;
        forEachHitCell(t, reg, type, [mode, sub, multiplication](OddsCell &cell) {
            FixedPoint4 h = mode == HitRateSubtractAverage
                ? cell.hitRate - sub
                : nearest(static_cast<double>(cell.hitRate) * multiplication);
            // A subtraction larger than the rate would leave a negative chance, so it ends at 0.
            cell.hitRate = h < 0 ? 0 : h;
        });
    }
}

void expectedValues(TRace &race, int betType, bool sanrentanDone)
{
    OddsTables &t = *race.odds;
    const int reg = registeredOf(race);
    (void)race.beginHitRates(reg);
    for (int type = betno::Tansho; type <= betno::Sanrentan; ++type) {
        // A type that is not sold keeps the expected values it has.
        if (!wants(betType, type) || !race.IsSold(type) || (type == betno::Sanrentan && sanrentanDone))
            continue;
        forEachHitCell(t, reg, type, [](OddsCell &cell) { cell.expectedValue = expectedValueOf(cell); });
    }
}

} // namespace

void ComputeHitRates(TRace &race, int betType, int mode, double multiplication, double subtraction)
{
    hitRates(race, betType, mode, multiplication, subtraction, false);
}

void ComputeExpectedValues(TRace &race, int betType)
{
    expectedValues(race, betType, false);
}

void ComputeHitRatesAndExpectedValues(TRace &race, int betType, int mode, double multiplication, double subtraction)
{
    // The ３連単 cube is the largest table: where no correction changes its hit
    // rates afterwards, its expected values are worked out in the same pass.
    const bool corrects = mode == HitRateSubtractAverage || mode == HitRateMultiply;
    // Without this condition a later correction would change the hit rates and leave expected
    // values that belong to the old ones.
    const bool together = !corrects && wants(betType, betno::Sanrentan) && race.IsSold(betno::Sanrentan);
    hitRates(race, betType, mode, multiplication, subtraction, together);
    expectedValues(race, betType, together);
}

// Needs the 馬連 and 複勝 hit rates, so ComputeHitRates has to run first for betno::All or 複勝. A
// runner's top-two rate is the sum of all pairs it belongs to; dividing by 10000 turns 250000 into
// 25.0 %.
void ComputeRunnerRates(TRace &race)
{
    const OddsTables &t = *race.odds;
    const int reg = registeredOf(race);
    for (int h = 1; h <= reg; ++h) {
        std::int64_t top2 = 0;
        for (int x = 1; x <= reg; ++x) {
            if (x != h)
                top2 += t.umaren[std::min(h, x)][std::max(h, x)].hitRate;
        }
        RaceRunner &r = race.runners[h];
        r.top2Rate = static_cast<double>(top2) / 10000.0;
        r.placeRate = static_cast<double>(t.fukusho[h].hitRate) / 10000.0;
        r.top3Rate = static_cast<double>(t.fukusho[h].top3) / 10000.0;
    }
}

// ---- combined shares and estimated odds ----

void ComputeCombinedShares(TRace &race, bool central, const ProbabilitySettings &settings)
{
    // The order here must match the weights taken from the settings and the terms of the mean
    // below, since they are joined by position alone.
    static constexpr int kTypes[5]
        = { betno::Tansho, betno::Umaren, betno::Umatan, betno::Sanrenpuku, betno::Sanrentan };
    std::array<double, 5> weight {};
    bool any = false;
    // One vote total other than 0 is enough to use the race's own numbers; types without votes
    // then weigh nothing. Otherwise the fixed totals of the settings replace all five.
    if (central) {
        for (int i = 0; i < 5; ++i) {
            weight[static_cast<std::size_t>(i)] = race.header.voteTotals[static_cast<std::size_t>(kTypes[i])];
            any = any || weight[static_cast<std::size_t>(i)] != 0.0;
        }
    }
    if (!any) {
        weight = { static_cast<double>(settings.totalHyosuTansyo), static_cast<double>(settings.totalHyosuUmaren),
            static_cast<double>(settings.totalHyosuUmatan), static_cast<double>(settings.totalHyosuSanrenpuku),
            static_cast<double>(settings.totalHyosuSanrentan) };
    }
    double total = 0.0;
    for (double x : weight)
        total += x;
    // Clamped first because converting a double outside the range of the integer is undefined.
    race.header.shareWeightTotal = static_cast<qint32>(std::clamp(total, -2147483648.0, 2147483647.0));
    // Leaves the combined shares as they were and avoids a division by 0.
    if (total < 1.0)
        return;

    const int reg = registeredOf(race);
    for (int h = 1; h <= reg; ++h) {
        RaceRunner &r = race.runners[h];
        // Average weighted by votes: weights 3 and 1 with shares 10 and 20, the rest 0, give (30 +
        // 20) / 4 = 12.5.
        const double mean
            = (weight[0] * r.ShareRate[RaceRunner::ShareTansho] + weight[1] * r.ShareRate[RaceRunner::ShareUmaren]
                  + weight[2] * r.ShareRate[RaceRunner::ShareUmatan]
                  + weight[3] * r.ShareRate[RaceRunner::ShareSanrenpuku]
                  + weight[4] * r.ShareRate[RaceRunner::ShareSanrentan])
            / total;
        r.combinedShareRate = hundredth(mean);
    }
}

namespace {

// The limits of the odds of one type: the smallest chance in percent still worked out, and the cap
// in tenths, so 9999 stands for 999.9 times.
struct OddsWidth
{
    double minimumProbability;
    qint32 maximumOdds;
};

OddsWidth widthOf(int betType)
{
    switch (betType) {
    case betno::Tansho:
        return { 0.0001, 9999 };
    case betno::Wakuren:
        return { 0.00001, 99999 };
    case betno::Sanrentan:
        return { 0.0000001, 9999999 };
    default:
        return { 0.000001, 999999 };
    }
}

// Odds in tenths that pay the return rate back on average: 80 with a chance of 16 % gives 80 / 16
// × 10 = 50, or 5.0 times.
qint32 estimateOdds(double p, double returnRate, const OddsWidth &width)
{
    // Negated so that NaN takes the cap too. It also keeps a chance of 0 from being divided by.
    if (!(p >= width.minimumProbability))
        return width.maximumOdds;
    const double odds = std::floor(static_cast<double>(nearest(returnRate / p * 10.0)));
    if (!(odds < width.maximumOdds))
        return width.maximumOdds;
    return static_cast<qint32>(odds);
}

// Odds of a place-paying combination from its partner sets: each set gives x
// (at least 1.0 times); the setting picks the smallest, the middle or the largest.
struct PlaceEstimate
{
    double smallest = 0.0;
    double largest = 0.0;
    bool any = false;

    void add(double x)
    {
        x = std::max(x, 10.0);
        smallest = any ? std::min(smallest, x) : x;
        largest = any ? std::max(largest, x) : x;
        any = true;
    }
    qint32 odds(int rule, qint32 cap) const
    {
        // No partner set was added, so there is no estimate and the odds stay at 0, not at the
        // minimum.
        if (!any)
            return 0;
        // The middle is rounded to a whole tenth: 12 and 15 give 13.5 + 0.5 = 14. Any rule other
        // than 1 or 2 takes the smallest.
        double v = rule == 1 ? std::trunc((smallest + largest) * 0.5 + 0.5) : rule == 2 ? largest : smallest;
        return static_cast<qint32>(std::min(v, static_cast<double>(cap)));
    }
};

} // namespace

// Reads combinedShareRate, so ComputeCombinedShares comes first. Only the odds are written;
// expected values worked out from earlier odds have to be computed again. Types that are not sold
// keep their odds.
void EstimateOddsFromShares(TRace &race, const ProbabilitySettings &settings)
{
    OddsTables &t = *race.odds;
    const int reg = registeredOf(race);
    std::array<double, kSlots> s {};
    std::array<bool, kSlots> live {};
    for (int h = 1; h <= reg; ++h) {
        s[h] = race.runners[h].combinedShareRate;
        live[h] = race.runners[h].isLive();
    }
    // P(i→j) in percent; the order of operations follows the hit rates.
    const auto first2 = [&s](int i, int j) {
        const double d = 100.0 - s[i];
        return d > 0.0 ? s[i] * s[j] / d : 0.0;
    };
    const auto first3 = [&s](int i, int j, int k) {
        const double d1 = 100.0 - s[i];
        const double d2 = 100.0 - s[i] - s[j];
        return d1 > 0.0 && d2 > 0.0 ? s[i] * s[j] / d1 * s[k] / d2 : 0.0;
    };
    // Stored in both directions so that the ワイド estimate can look up a partner without sorting the
    // two numbers.
    std::array<std::array<double, kSlots>, kSlots> pair {}; // unordered top-2 probability
    for (int i = 1; i <= reg; ++i) {
        for (int j = i + 1; j <= reg; ++j)
            pair[i][j] = pair[j][i] = first2(i, j) + first2(j, i);
    }
    const ReturnRateTable &rates = race.header.returnRates;

    for (int type = betno::Tansho; type <= betno::Sanrentan; ++type) {
        if (!race.IsSold(type))
            continue;
        const double r = rates.forBetType(type);
        const OddsWidth width = widthOf(type);
        switch (type) {
        case betno::Tansho:
            for (int i = 1; i <= reg; ++i)
                t.tansho[i].odds = estimateOdds(s[i], r, width);
            break;
        case betno::Fukusho:
            for (int i = 1; i <= reg; ++i) {
                // Without a share the formula would divide by 0, so the cap is set directly.
                if (s[i] == 0.0) {
                    t.fukusho[i].odds = 9999;
                    continue;
                }
                PlaceEstimate estimate;
                for (int j = 1; j <= reg; ++j) {
                    if (j == i || !live[j])
                        continue;
                    if (race.header.placePayCount == 2) {
                        // The pool left after the shares of the placed runners is split between
                        // the two places, and the 10 adds the stake itself: with r = 80 and both
                        // shares 20 it is (80 - 40) / 2 / 20 × 10 + 10 = 20, or 2.0 times.
                        estimate.add(static_cast<double>(nearest((r - s[i] - s[j]) / 2.0 / s[i] * 10.0) + 10));
                    } else if (race.header.placePayCount == 3) {
                        // k starts behind j, so each pair of partners is tried once.
                        for (int k = j + 1; k <= reg; ++k) {
                            if (k == i || !live[k])
                                continue;
                            estimate.add(
                                static_cast<double>(nearest((r - s[i] - s[j] - s[k]) / 3.0 / s[i] * 10.0) + 10));
                        }
                    }
                }
                t.fukusho[i].odds = estimate.odds(settings.denmaFukushoTekiyo, 9999);
            }
            break;
        case betno::Wakuren: {
            std::array<std::array<double, racelimits::BracketSlots>, racelimits::BracketSlots> p {};
            // Adds up both orders of every pair of runners. Two runners of one bracket land on the
            // diagonal; a bracket with a single runner leaves 0 there and gets the cap.
            for (int i = 1; i <= reg; ++i) {
                for (int j = 1; j <= reg; ++j) {
                    const int bi = bracketOf(race, i);
                    const int bj = bracketOf(race, j);
                    if (i != j && bi != 0 && bj != 0)
                        p[std::min(bi, bj)][std::max(bi, bj)] += first2(i, j);
                }
            }
            for (int a = 1; a <= kMaxBrackets; ++a) {
                for (int b = a; b <= kMaxBrackets; ++b)
                    t.wakuren[a][b].odds = estimateOdds(p[a][b], r, width);
            }
            break;
        }
        case betno::Umaren:
            for (int i = 1; i <= reg; ++i) {
                for (int j = i + 1; j <= reg; ++j)
                    t.umaren[i][j].odds = estimateOdds(pair[i][j], r, width);
            }
            break;
        case betno::Wide:
            for (int i = 1; i <= reg; ++i) {
                for (int j = i + 1; j <= reg; ++j) {
                    const double c = pair[i][j];
                    // Unlike 複勝, a pair without a chance gets odds of 0 here.
                    if (c == 0.0) {
                        t.wide[i][j].odds = 0;
                        continue;
                    }
                    PlaceEstimate estimate;
                    for (int k = 1; k <= reg; ++k) {
                        if (k == i || k == j || !live[k])
                            continue;
                        // In a trio three pairs pay, so the shares of all three come off first and
                        // the rest is split in three. With r = 75, c = 10 and the others 10 and 25
                        // it is (75 - 45) / 3 / 10 × 10 + 10 = 20, or 2.0 times.
                        estimate.add(
                            static_cast<double>(nearest((r - c - pair[i][k] - pair[j][k]) / 3.0 / c * 10.0) + 10));
                    }
                    t.wide[i][j].odds = estimate.odds(settings.denmaWideTekiyo, 99999);
                }
            }
            break;
        case betno::Umatan:
            for (int i = 1; i <= reg; ++i) {
                for (int j = 1; j <= reg; ++j) {
                    if (i != j)
                        t.umatan[i][j].odds = estimateOdds(first2(i, j), r, width);
                }
            }
            break;
        case betno::Sanrenpuku:
            for (int i = 1; i <= reg; ++i) {
                for (int j = i + 1; j <= reg; ++j) {
                    for (int k = j + 1; k <= reg; ++k) {
                        // The trio pays in any of its six orders, so their chances are added
                        // before the odds are formed.
                        const double p = first3(i, j, k) + first3(i, k, j) + first3(j, i, k) + first3(j, k, i)
                            + first3(k, i, j) + first3(k, j, i);
                        t.sanrenpuku[i][j][k].odds = estimateOdds(p, r, width);
                    }
                }
            }
            break;
        case betno::Sanrentan:
            for (int i = 1; i <= reg; ++i) {
                for (int j = 1; j <= reg; ++j) {
                    if (j == i)
                        continue;
                    for (int k = 1; k <= reg; ++k) {
                        if (k != i && k != j)
                            t.sanrentan[i][j][k].odds = estimateOdds(first3(i, j, k), r, width);
                    }
                }
            }
            break;
        default:
            break;
        }
    }
}

void TRace::ComputeBlendedValues()
{
    const int reg = std::clamp(header.registeredCount, 0, racelimits::MaxHorses);
    const size_t n = indexPresent.size();
    blendedRate = {};
    for (int b = 1; b <= reg; ++b) {
        const RaceRunner &r = runners[b];
        double v = 0;
        for (size_t i = 0; i < n; ++i) {
            const double share = r.indexShares[i];
            // Leaves out shares that are 0, negative or NaN, so one bad item does not spoil the
            // sum.
            if (share > 0)
                v = tenth(share * normalisedBlendWeight[i] / 100 + v);
        }
        blendedRate[b] = v;
    }
}

} // namespace mirvek
