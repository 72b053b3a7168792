/*
 * Works out what the bets of a race are worth, by filling a list of combinations and reducing it
 * to synthetic odds, a hit rate and an expected value. That list, race.evaluation, is shared
 * working storage: a fill clears it, AddCombination appends to it, SyntheticOdds writes its totals
 * and SpreadStake puts stakes on its entries, so results must be copied out before the next fill.
 * The substitute comparison runs this cycle once per alternative bet type and keeps the totals as
 * candidates. ComputeRunnerFigures bypasses the list and sums straight from the odds tables, with
 * arithmetic that has to stay in step with SyntheticOdds.
 */
#include "race/evaluation.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/codes.h"
#include "app/errorlog.h"
#include "base/messenger.h"
#include "base/resultcodes.h"
#include "race/stakedistribution.h"
#include "race/probability.h"
#include "race/race.h"

namespace mirvek {

namespace {

constexpr int kMaxHorses = racelimits::MaxHorses;
constexpr int kSlots = racelimits::HorseSlots;
constexpr int kMaxBrackets = racelimits::MaxBrackets;
constexpr int kCapacity = racelimits::EvaluationCapacity;

// The loops below run to this number and index fixed arrays with it, so a header count that is
// negative or too large is forced into range here.
int registeredOf(const TRace &race)
{
    return std::clamp(race.header.registeredCount, 0, kMaxHorses);
}

// For these types 7-2 and 2-7 are the same bet, and the odds tables are read with the smaller
// number first.
bool unordered(int betType)
{
    return betType == betno::Wakuren || betType == betno::Umaren || betType == betno::Wide
        || betType == betno::Sanrenpuku;
}

/** Sorts the numbers that an unordered bet type uses (zeros stay at the end). */
void canonical(int betType, int &a, int &b, int &c)
{
    if (!unordered(betType))
        return;
    // Three compare-and-swap steps sort any three numbers: 9-5-2 becomes 5-9-2, then 5-2-9, then
    // 2-5-9.
    if (betType == betno::Sanrenpuku) {
        if (a > b)
            std::swap(a, b);
        if (b > c)
            std::swap(b, c);
        if (a > b)
            std::swap(a, b);
    } else if (a > b) {
        std::swap(a, b);
    }
}

// ---- combinations containing one runner ----

/**
 * Calls sink(betType, first, second, third) for every combination of betType
 * that contains runner in one of the asked positions (unordered types with
 * their numbers ascending), each once, in ascending order of the numbers.
 * ComputeRunnerFigures visits the tables in this same order.
 */
template <typename Sink>
void forEachRunnerCombination(
    const TRace &race, int runner, int betType, bool asFirst, bool asSecond, bool asThird, Sink &&sink)
{
    const int reg = registeredOf(race);
    const int h = runner;
    // A runner outside the field produces no calls at all, which leaves the caller with an empty
    // set and not an error.
    if (h < 1 || h > reg)
        return;
    switch (betType) {
    case betno::Tansho:
    case betno::Fukusho:
        sink(betType, h, 0, 0);
        break;
    case betno::Wakuren: {
        const int b = race.runners[h].bracket;
        if (b < 1 || b > kMaxBrackets)
            break;
        // x also takes the value b, so the pair of the bracket with itself is offered. Whether it
        // can be bought is decided later by the validity test.
        for (int x = 1; x <= kMaxBrackets; ++x)
            sink(betType, std::min(b, x), std::max(b, x), 0);
        break;
    }
    case betno::Umaren:
    case betno::Wide:
        // The opponent runs upwards, so runner 3 gives 1-3, 2-3, 3-4 and so on, ascending as pairs
        // too.
        for (int x = 1; x <= reg; ++x) {
            if (x != h)
                sink(betType, std::min(h, x), std::max(h, x), 0);
        }
        break;
    case betno::Umatan:
        for (int x = 1; x <= reg; ++x) {
            for (int y = 1; y <= reg; ++y) {
                // One condition joined by "or" covers both positions, so a pair is reported once
                // even when both flags are set.
                if (x != y && ((asFirst && x == h) || (asSecond && y == h)))
                    sink(betType, x, y, 0);
            }
        }
        break;
    case betno::Sanrenpuku:
        for (int x = 1; x <= reg; ++x) {
            // Starting each inner number above the outer one gives every triple once, with its
            // numbers already ascending.
            for (int y = x + 1; y <= reg; ++y) {
                for (int z = y + 1; z <= reg; ++z) {
                    if (x == h || y == h || z == h)
                        sink(betType, x, y, z);
                }
            }
        }
        break;
    case betno::Sanrentan:
        for (int x = 1; x <= reg; ++x) {
            for (int y = 1; y <= reg; ++y) {
                if (y == x)
                    continue;
                for (int z = 1; z <= reg; ++z) {
                    // The position flags matter just for the two ordered types. With all three
                    // set, a triple containing the runner is still reported once.
                    if (z != x && z != y && ((asFirst && x == h) || (asSecond && y == h) || (asThird && z == h)))
                        sink(betType, x, y, z);
                }
            }
        }
        break;
    default:
        break;
    }
}

// A cell's hit rate in percent and 10 / odds side by side: both quotients come
// from one division and both sums from one addition.
using HitAndInverse = DoublePair;

// A cell with hit rate 125000 and odds 45 gives 12.5 percent and 10 / 45 = 0.2222, the inverse of
// odds 4.5. The odds must be above zero; the callers skip other cells first, since an infinite
// inverse would spoil the whole sum.
HitAndInverse hitAndInverseOf(const OddsCell &cell)
{
    return HitAndInverse { static_cast<double>(cell.hitRate), 10.0 }
    / HitAndInverse { 10000.0, static_cast<double>(cell.odds) };
}

/** The totals of SyntheticOdds, accumulated in list order without a list. */
struct SyntheticTotals
{
    int count = 0;
    qint32 lastOdds = 0; ///< the odds of the only entry when there is one
    HitAndInverse sums {}; ///< hit rates in percent, 10 / odds

    /** One entry with odds > 0: its odds with its hit rate in percent and 10 / odds. */
    void add(qint32 odds, HitAndInverse values)
    {
        ++count;
        lastOdds = odds;
        sums += values;
    }
    /** The counts of entries whose sums were added to a copy of sums, the last with odds last. */
    void addRun(int entries, qint32 last)
    {
        // An empty run must not replace lastOdds, because syntheticOdds() returns that value
        // directly when there is a single entry.
        if (entries > 0)
            lastOdds = last;
        count += entries;
    }
    double syntheticOdds() const
    {
        // A single entry gives its odds directly, without inverting twice and picking up a
        // rounding error. SyntheticOdds treats a list of one the same way, and the two must agree.
        // For more entries, odds of 4.5 and 9.0 give 0.2222 + 0.1111 = 0.3333 and so 3.0.
        if (count == 1)
            return lastOdds / 10.0;
        return sums[1] != 0.0 ? 1.0 / sums[1] : 0.0;
    }
    double expectedValue() const
    {
        const double odds = syntheticOdds();
        // Odds times percent gives the expected return per 100 yen: 3.0 at 40 percent is 120.
        return odds != 0.0 && sums[0] != 0.0 ? odds * sums[0] : 0.0;
    }
};

/** Validity of a combination the enumeration produced (numbers distinct and within the field). */
struct FastValidity
{
    // The arrays are indexed by horse or bracket number, and slot 0 stays false, so an unused
    // number never counts as valid.
    std::array<bool, kSlots> live {};
    std::array<bool, racelimits::BracketSlots> bracketLive {};
    std::array<bool, racelimits::BracketSlots> bracketPair {};
    int reg = 0;

    // The state is copied once. A runner or bracket that changes afterwards is not noticed, so an
    // instance should serve one calculation only.
    explicit FastValidity(const TRace &race)
    {
        reg = registeredOf(race);
        for (int h = 1; h <= reg; ++h)
            live[h] = race.runners[h].isLive();
        for (int b = 1; b <= kMaxBrackets; ++b) {
            bracketLive[b] = race.brackets[b].liveCount > 0 && b <= reg;
            // A pair inside one bracket needs two runners there: with a single runner in bracket
            // 3, the combination 3-3 is not valid.
            bracketPair[b] = race.brackets[b].runnerCount >= 2 && b <= reg;
        }
    }
    bool operator()(int betType, int a, int b, int c) const
    {
        switch (betType) {
        case betno::Tansho:
        case betno::Fukusho:
            return live[a];
        case betno::Wakuren:
            return a == b ? bracketPair[a] : bracketLive[a] && bracketLive[b];
        case betno::Umaren:
        case betno::Wide:
        case betno::Umatan:
            return live[a] && live[b];
        // The remaining types are the two with three horses, and all three must be live.
        default:
            return live[a] && live[b] && live[c];
        }
    }
};

void takeCandidate(const TRace &race, SubstituteCandidate &candidate, int betType)
{
    // The totals are copied because the next fill overwrites the list. SyntheticOdds must have run
    // on the current entries before this is called.
    const EvaluationList &list = *race.evaluation;
    candidate.betType = static_cast<quint8>(betType);
    candidate.syntheticOdds = list.syntheticOdds;
    candidate.hitRate = list.totalHitRate;
    candidate.expectedValue = list.expectedValue;
    candidate.points = static_cast<quint16>(list.count);
}

double percentOf(FixedPoint4 value)
{
    // Four decimals are held in the integer: 125000 stands for 12.5 percent.
    return static_cast<double>(value) / 10000.0;
}

// The third number comes before the second in the parameter list, so positional arguments need
// care. With singleRate set, the bet's own hit rate takes the place of the summed rate of the
// substitute set for win and place bets; the other types ignore it.
void computeSubstitutes(
    TRace &race, int betType, int first, bool restricted, std::int32_t stake, int third, int second, bool singleRate)
{
    // The candidates are emptied before any early return, so a refused call leaves no results of
    // an earlier bet behind.
    race.substitutes = {};
    if (stake <= 0)
        return;
    const int units = stake / 100;
    int a = first, b = second, c = third;
    canonical(betType, a, b, c);
    // The numbers had to be sorted first, since the cell of an unordered type is looked up by its
    // ascending numbers. The pointer leads into the odds tables, which the fills below do not
    // change.
    const OddsCell *own = race.cell(betType, a, b, c);
    if (!own)
        return; // not a combination of the tables
    const double ownOdds = own->odds / 10.0;
    const double ownEv = percentOf(own->expectedValue);

    // Fills one candidate from a substitute set; the rule says when it pays better.
    enum Rule { ByExpectedValue, ByOdds };
    const auto fill = [&](int slot, int substituteType, Rule rule, double ownRate) {
        if (!race.IsSold(substituteType))
            return;
        const int points = FillSubstitutePattern(race, betType, substituteType, a, b, c);
        // A set is of use only when the stake covers 100 yen for each of its combinations: 1000
        // yen is 10 units and can replace the bet by at most 10 combinations. The first test also
        // stops an empty set and the error code.
        if (points <= 0 || units < points)
            return;
        // A negative rate means "use the sum over the set". It is translated here because
        // SyntheticOdds uses NaN for the same purpose.
        if (ownRate >= 0.0)
            SyntheticOdds(race, ownRate);
        else
            SyntheticOdds(race);
        SubstituteCandidate &candidate = race.substitutes[static_cast<std::size_t>(slot)];
        takeCandidate(race, candidate, substituteType);
        // SyntheticOdds used the given rate for the expected value but left the summed one in the
        // list, so the candidate's hit rate is replaced to match.
        if (ownRate >= 0.0)
            candidate.hitRate = ownRate;
        // Equal figures do not count as better. Comparing odds alone suits sets that win in the
        // same cases as the bet, where the higher odds decide.
        candidate.better = rule == ByOdds ? candidate.syntheticOdds > ownOdds : candidate.expectedValue > ownEv;
    };

    double winRate = -1.0;
    double placeRate = -1.0;
    if (singleRate) {
        winRate = percentOf(own->hitRate);
        // The rate is doubled because a horse among the first three belongs to two of the three
        // wide pairs that pay.
        placeRate = 2.0 * percentOf(own->hitRate);
    }
    switch (betType) {
    case betno::Tansho:
        // Buying the horse first with each possible second wins exactly when the horse wins, so
        // the win rate of the bet applies to the whole set.
        fill(0, betno::Umatan, ByExpectedValue, winRate);
        if (!restricted)
            fill(1, betno::Sanrentan, ByExpectedValue, winRate);
        break;
    case betno::Fukusho:
        fill(0, betno::Wide, ByExpectedValue, placeRate);
        break;
    case betno::Wakuren:
        fill(0, betno::Umaren, ByOdds, -1.0);
        fill(1, betno::Umatan, ByOdds, -1.0);
        break;
    case betno::Umaren:
        // When restricted, slot 0 stays empty and the ordered alternative still goes to slot 1.
        // The exchange after the switch can then move it to the front.
        if (!restricted)
            fill(0, betno::Wakuren, ByOdds, -1.0);
        fill(1, betno::Umatan, ByExpectedValue, -1.0);
        break;
    case betno::Wide:
        fill(0, betno::Sanrenpuku, ByExpectedValue, -1.0);
        break;
    case betno::Umatan:
        fill(0, betno::Sanrentan, ByExpectedValue, -1.0);
        break;
    case betno::Sanrenpuku:
        fill(0, betno::Sanrentan, ByExpectedValue, -1.0);
        break;
    default:
        break;
    }
    // A paying second candidate with the higher synthetic odds goes first, so slot 0 is the one to
    // look at first.
    if (race.substitutes[1].better && race.substitutes[1].syntheticOdds > race.substitutes[0].syntheticOdds)
        std::swap(race.substitutes[0], race.substitutes[1]);
}

} // namespace

void ClearEvaluationList(TRace &race, int n)
{
    EvaluationList &list = *race.evaluation;
    // n is the index of the last entry to reset, not a number of entries. The entries in use are
    // covered even when n is smaller, and -1 on an empty list makes the fill length zero. With n =
    // 5 and five entries, six slots are reset.
    const int last = std::clamp(std::max(n, list.count - 1), -1, kCapacity - 1);
    std::fill_n(list.entries.begin(), last + 1, EvaluationEntry {});
    list.count = 0;
    list.syntheticOdds = 0.0;
    list.totalHitRate = 0.0;
    list.expectedValue = 0.0;
}

bool AddCombination(TRace &race, int betType, int first, int second, int third)
{
    // Sorting comes first so that the validity test, the table lookup and the stored entry all see
    // the same form. Callers may therefore pass 7-2 for an unordered type.
    canonical(betType, first, second, third);
    // Refusal here is silent. The pattern loops offer combinations freely and leave it to this
    // test to drop unsold types and unusable numbers.
    if (!race.IsSold(betType) || !race.IsValidCombination(betType, first, second, third))
        return false;
    const OddsCell *cell = race.cell(betType, first, second, third);
    if (!cell)
        return false;
    EvaluationList &list = *race.evaluation;
    // A combination that no longer fits is logged and dropped, and the totals computed later do
    // not contain it.
    if (list.count >= kCapacity) {
        if (TErrorLog *log = race.environment().errorLog) {
            log->quietError(rc::Unexpected, QStringLiteral("RaceClass - 買い目追加関数"),
                race.raceDetailText() + QStringLiteral("\r\n賭式 = ") + betTypeName(static_cast<BetType>(betType))
                    + QStringLiteral("\r\n買い目カウント = ") + QString::number(list.count)
                    + QStringLiteral("\r\n目 = ") + QString::number(first) + QLatin1Char(',') + QString::number(second)
                    + QLatin1Char(',') + QString::number(third),
                QStringLiteral("評価リストが満杯です"));
        }
        return false;
    }
    EvaluationEntry &entry = list.entries[static_cast<std::size_t>(list.count)];
    entry.used = true;
    entry.betType = static_cast<quint8>(betType);
    entry.first = static_cast<quint8>(first);
    entry.second = static_cast<quint8>(second);
    entry.third = static_cast<quint8>(third);
    // The odds stay in tenths as in the table, while the hit rate is turned into percent. Code
    // that reads an entry divides just the odds by 10.
    entry.odds = cell->odds;
    entry.hitRate = percentOf(cell->hitRate);
    entry.stake = 0;
    ++list.count;
    return true;
}

void SyntheticOdds(TRace &race, double hitRate)
{
    EvaluationList &list = *race.evaluation;
    // Nothing is written for an empty list, so the totals remain the zeros that
    // ClearEvaluationList set.
    if (list.count == 0)
        return;
    if (list.count == 1) {
        list.syntheticOdds = list.entries[0].odds / 10.0;
        list.totalHitRate = list.entries[0].hitRate;
    } else {
        double total = 0.0;
        double inverse = 0.0;
        for (int i = 0; i < list.count; ++i) {
            const EvaluationEntry &e = list.entries[static_cast<std::size_t>(i)];
            total += e.hitRate;
            // An entry without odds still adds its hit rate but is left out of the inverse sum,
            // which could not take a division by zero.
            if (e.odds > 0)
                inverse += 10.0 / e.odds;
        }
        list.totalHitRate = total;
        // The synthetic odds are what the set pays when the money is spread for equal payouts. Two
        // entries at 4.0 have the inverse sum 0.5 and so pay 2.0 on the total stake.
        list.syntheticOdds = inverse != 0.0 ? 1.0 / inverse : 0.0;
    }
    // NaN stands for "no rate given". A real rate of 0 is thus still possible and gives an
    // expected value of 0.
    const double rate = std::isnan(hitRate) ? list.totalHitRate : hitRate;
    list.expectedValue = list.syntheticOdds != 0.0 && rate != 0.0 ? list.syntheticOdds * rate : 0.0;
}

void SyntheticOdds(TRace &race)
{
    SyntheticOdds(race, std::nan(""));
}

SpreadResult SpreadStake(TRace &race, std::int32_t amount)
{
    EvaluationList &list = *race.evaluation;
    const int n = list.count;
    SpreadResult result;
    // Old stakes are removed before the early return, so a call with no amount leaves no stake
    // from an earlier spread.
    for (int i = 0; i < n; ++i)
        list.entries[static_cast<std::size_t>(i)].stake = 0;
    if (n == 0 || amount <= 0)
        return result;

    const auto give = [&](int i, std::int32_t stake) {
        list.entries[static_cast<std::size_t>(i)].stake = stake;
        if (stake > 0) {
            result.total += stake;
            ++result.staked;
        }
    };
    // With exactly 100 yen per entry only one division is possible, so no equal-payout calculation
    // is run.
    if (static_cast<std::int64_t>(amount) == static_cast<std::int64_t>(n) * 100) {
        for (int i = 0; i < n; ++i)
            give(i, 100);
    } else if (static_cast<std::int64_t>(amount) < static_cast<std::int64_t>(n) * 100) {
        // Too little for every entry: the likeliest ones get the 100-yen minimum.
        std::stable_sort(list.entries.begin(), list.entries.begin() + n,
            [](const EvaluationEntry &x, const EvaluationEntry &y) { return x.hitRate > y.hitRate; });
        // Any rest below 100 yen is not spent: 350 yen over five entries stakes the first three,
        // and the total is 300. The sort above has reordered the shared list, so earlier indexes
        // into it no longer apply.
        const int m = amount / 100;
        for (int i = 0; i < m; ++i)
            give(i, 100);
    } else {
        THaibun haibun(race.environment().errorLog);
        haibun.InitDistribution(n);
        for (int i = 0; i < n; ++i)
            haibun.SetEntry(i, true, list.entries[static_cast<std::size_t>(i)].odds / 10.0);
        // If the distribution fails, all stakes stay 0 and the result reports nothing staked;
        // there is no separate error value.
        if (haibun.DistributeEqualPayout(amount) == rc::Ok) {
            for (int i = 0; i < n; ++i)
                give(i, haibun.StakeOf(i));
        }
    }
    return result;
}

int FillRunnerCombinations(TRace &race, int runner, int betType, bool asFirst, bool asSecond, bool asThird,
    double *expectedValue, double *syntheticOdds)
{
    // On this error neither the list nor the two output values are touched.
    if (betType < betno::Tansho || betType > betno::Sanrentan) {
        if (Messenger *messenger = race.environment().messenger)
            messenger->error(QStringLiteral("馬毎期待値算出関数エラー : 不正な賭式指定"));
        return rc::Failed;
    }
    ClearEvaluationList(race, race.evaluation->count);
    forEachRunnerCombination(race, runner, betType, asFirst, asSecond, asThird, [&race](int type, int a, int b, int c) {
        const OddsCell *cell = race.cell(type, a, b, c);
        // Cells without odds are skipped before AddCombination, which does not test for them
        // itself. ComputeRunnerFigures applies the same condition, and the two have to match.
        if (cell && cell->odds > 0)
            AddCombination(race, type, a, b, c);
    });
    SyntheticOdds(race);
    if (expectedValue)
        *expectedValue = race.evaluation->expectedValue;
    if (syntheticOdds)
        *syntheticOdds = race.evaluation->syntheticOdds;
    return rc::Ok;
}

void ComputeRunnerFigures(TRace &race)
{
    // The values are indexes into the runner's figure arrays, so reordering them changes the
    // meaning of the stored figures.
    enum Kind {
        Tansho,
        Fukusho,
        Wakuren,
        Umaren,
        Wide,
        UmatanFirst,
        UmatanSecond,
        UmatanFirstOrSecond,
        Sanrenpuku,
        SanrentanFirst,
        SanrentanSecond,
        SanrentanThird,
        SanrentanFirstOrSecond,
        SanrentanAny,
    };
    const int reg = registeredOf(race);
    // Validity is looked up from this copy because the three-horse loops ask for it for every
    // combination.
    const FastValidity valid(race);
    const auto sold = [&race](int type) { return race.IsSold(type); };
    const OddsTables &t = *race.odds;

    // One pass over each table in ascending order of the numbers feeds every
    // runner's sets at once; each runner sees its combinations in the order
    // FillRunnerCombinations lists them, so the sums are the same to the bit.
    std::array<std::array<SyntheticTotals, racelimits::RunnerFigureKinds>, kSlots> totals {};
    const auto feed = [](SyntheticTotals &into, const OddsCell &cell) { into.add(cell.odds, hitAndInverseOf(cell)); };
    for (int h = 1; h <= reg; ++h) {
        if (!valid.live[h])
            continue;
        if (sold(betno::Tansho) && t.tansho[h].odds > 0)
            feed(totals[h][Tansho], t.tansho[h]);
        if (sold(betno::Fukusho) && t.fukusho[h].odds > 0)
            feed(totals[h][Fukusho], t.fukusho[h]);
        const int b = race.runners[h].bracket;
        // The bracket cells depend only on the runner's bracket, so live horses sharing a bracket
        // receive the same figures. The pair x = b is judged by the same-bracket rule.
        if (sold(betno::Wakuren) && b >= 1 && b <= kMaxBrackets) {
            for (int x = 1; x <= kMaxBrackets; ++x) {
                const int lo = std::min(b, x), hi = std::max(b, x);
                const OddsCell &cell = t.wakuren[lo][hi];
                if (cell.odds > 0 && valid(betno::Wakuren, lo, hi, 0))
                    feed(totals[h][Wakuren], cell);
            }
        }
    }
    for (int type : { betno::Umaren, betno::Wide }) {
        if (!sold(type))
            continue;
        const auto &table = type == betno::Umaren ? t.umaren : t.wide;
        const int kind = type == betno::Umaren ? Umaren : Wide;
        for (int a = 1; a <= reg; ++a) {
            for (int b = a + 1; b <= reg; ++b) {
                const OddsCell &cell = table[a][b];
                if (cell.odds <= 0 || !valid.live[a] || !valid.live[b])
                    continue;
                // Each pair belongs to both of its horses and is fed to both: 2-7 counts for
                // runner 2 and for runner 7.
                feed(totals[a][kind], cell);
                feed(totals[b][kind], cell);
            }
        }
    }
    if (sold(betno::Umatan)) {
        for (int a = 1; a <= reg; ++a) {
            for (int b = 1; b <= reg; ++b) {
                const OddsCell &cell = t.umatan[a][b];
                if (a == b || cell.odds <= 0 || !valid.live[a] || !valid.live[b])
                    continue;
                // For the ordered pair 5-2, runner 5 gets it under first, runner 2 under second,
                // and both get it under "first or second".
                feed(totals[a][UmatanFirst], cell);
                feed(totals[b][UmatanSecond], cell);
                feed(totals[a][UmatanFirstOrSecond], cell);
                feed(totals[b][UmatanFirstOrSecond], cell);
            }
        }
    }
    if (sold(betno::Sanrenpuku)) {
        for (int a = 1; a <= reg; ++a) {
            for (int b = a + 1; b <= reg; ++b) {
                // The totals of a and b stay the same through the loop over c:
                // held in locals, each still takes its cells in the same order.
                SyntheticTotals first = totals[a][Sanrenpuku];
                // Keeping these as local copies is sound only because c is always greater than a
                // and b, so totals[c] never refers to either copy.
                SyntheticTotals second = totals[b][Sanrenpuku];
                for (int c = b + 1; c <= reg; ++c) {
                    const OddsCell &cell = t.sanrenpuku[a][b][c];
                    if (cell.odds <= 0 || !valid.live[a] || !valid.live[b] || !valid.live[c])
                        continue;
                    // One division serves the three runners of the combination.
                    const HitAndInverse v = hitAndInverseOf(cell);
                    first.add(cell.odds, v);
                    second.add(cell.odds, v);
                    totals[c][Sanrenpuku].add(cell.odds, v);
                }
                // The copies must be written back before b moves on, because the next round reads
                // the total of a again.
                totals[a][Sanrenpuku] = first;
                totals[b][Sanrenpuku] = second;
            }
        }
    }
    if (sold(betno::Sanrentan)) {
        for (int a = 1; a <= reg; ++a) {
            if (!valid.live[a])
                continue;
            for (int b = 1; b <= reg; ++b) {
                // Testing a and b out here spares the whole inner loop for a horse that is not
                // live, and leaves only c to be tested inside.
                if (b == a || !valid.live[b])
                    continue;
                // As above: six of the eight totals are a's and b's for the whole
                // loop, and those six take the same entries, so their counts are
                // settled once after it.
                HitAndInverse aFirst = totals[a][SanrentanFirst].sums;
                HitAndInverse aEither = totals[a][SanrentanFirstOrSecond].sums;
                HitAndInverse aAny = totals[a][SanrentanAny].sums;
                HitAndInverse bSecond = totals[b][SanrentanSecond].sums;
                HitAndInverse bEither = totals[b][SanrentanFirstOrSecond].sums;
                HitAndInverse bAny = totals[b][SanrentanAny].sums;
                // The six running sums receive the same cells, so one entry count and one last
                // odds value serve them all. Only the two totals of c are updated through add(),
                // since c changes with each step.
                int entries = 0;
                qint32 last = 0;
                const OddsTables::Line &row = t.sanrentan[a][b];
                for (int c = 1; c <= reg; ++c) {
                    const OddsCell &cell = row[c];
                    // Besides being no valid combination, c equal to a or b would update a total
                    // whose sums are held in the locals, and settle would then overwrite that
                    // update.
                    if (c == a || c == b || cell.odds <= 0 || !valid.live[c])
                        continue;
                    const HitAndInverse v = hitAndInverseOf(cell);
                    ++entries;
                    last = cell.odds;
                    aFirst += v;
                    bSecond += v;
                    totals[c][SanrentanThird].add(cell.odds, v);
                    aEither += v;
                    bEither += v;
                    aAny += v;
                    bAny += v;
                    totals[c][SanrentanAny].add(cell.odds, v);
                }
                const auto settle = [&](int h, int kind, HitAndInverse sums) {
                    SyntheticTotals &into = totals[h][kind];
                    // The sums are assigned, not added, because the locals began as copies of the
                    // earlier sums. The count, by contrast, is added by addRun.
                    into.sums = sums;
                    into.addRun(entries, last);
                };
                settle(a, SanrentanFirst, aFirst);
                settle(a, SanrentanFirstOrSecond, aEither);
                settle(a, SanrentanAny, aAny);
                settle(b, SanrentanSecond, bSecond);
                settle(b, SanrentanFirstOrSecond, bEither);
                settle(b, SanrentanAny, bAny);
            }
        }
    }

    const ReturnRateTable &rates = race.header.returnRates;
    // The loop covers all slots and not just the registered ones, so runners outside the field or
    // no longer live lose figures left from an earlier calculation.
    for (int h = 1; h < kSlots; ++h) {
        RaceRunner &r = race.runners[h];
        r.syntheticOdds = {};
        r.figureExpectedValue = {};
        r.ShareRate = {};
        if (h > reg || !r.isLive())
            continue;
        for (int k = 0; k < racelimits::RunnerFigureKinds; ++k) {
            const SyntheticTotals &sum = totals[h][static_cast<std::size_t>(k)];
            r.syntheticOdds[static_cast<std::size_t>(k)] = sum.count > 0 ? sum.syntheticOdds() : 0.0;
            r.figureExpectedValue[static_cast<std::size_t>(k)] = sum.count > 0 ? sum.expectedValue() : 0.0;
        }
        // The return rate divided by the synthetic odds is the part of the pool placed on the set:
        // a rate of 80 at odds 4.0 gives 20. The divisor corrects for combinations that count for
        // several horses, 2 for a pair and 3 for a triple. Without odds the share is 0.
        const auto share = [&r](int kind, double rate, double divisor) {
            const double o = r.syntheticOdds[static_cast<std::size_t>(kind)];
            return o > 0.0 ? rate / o / divisor : 0.0;
        };
        r.ShareRate[RaceRunner::ShareTansho] = share(Tansho, rates.forBetType(betno::Tansho), 1.0);
        r.ShareRate[RaceRunner::ShareUmaren] = share(Umaren, rates.forBetType(betno::Umaren), 2.0);
        // For ordered types just the set with the horse in first place is used. A combination then
        // counts for one horse only, and no division is needed.
        r.ShareRate[RaceRunner::ShareUmatan] = share(UmatanFirst, rates.forBetType(betno::Umatan), 1.0);
        r.ShareRate[RaceRunner::ShareSanrenpuku] = share(Sanrenpuku, rates.forBetType(betno::Sanrenpuku), 3.0);
        r.ShareRate[RaceRunner::ShareSanrentan] = share(SanrentanFirst, rates.forBetType(betno::Sanrentan), 1.0);
    }
}

// What a, b and c mean depends on the kind: brackets for the two Wakuren patterns, horse numbers
// otherwise. Numbers a kind does not use are ignored. The result counts the combinations
// AddCombination accepted, which can be fewer than the pattern has. The totals stay at zero until
// SyntheticOdds is called.
int FillPattern(TRace &race, PatternKind kind, int a, int b, int c)
{
    ClearEvaluationList(race, race.evaluation->count);
    const int reg = registeredOf(race);
    const auto horse = [reg](int h) { return h >= 1 && h <= reg; };
    const auto bracketHorses = [&race](int bracket, auto &&visit) {
        if (bracket < 1 || bracket > kMaxBrackets)
            return;
        const BracketGroup &g = race.brackets[bracket];
        // The count is limited to the size of the horse array, so an oversized group cannot make
        // the loop read past it.
        const int n = std::min<int>(g.runnerCount, static_cast<int>(g.horses.size()));
        for (int i = 0; i < n; ++i)
            visit(static_cast<int>(g.horses[static_cast<std::size_t>(i)]));
    };

    switch (kind) {
    case PatternKind::UmatanFrom:
        // The range of a is not tested here; AddCombination decides whether the pair is usable.
        for (int x = 1; x <= reg; ++x) {
            if (x != a)
                AddCombination(race, betno::Umatan, a, x, 0);
        }
        break;
    case PatternKind::SanrentanFrom:
        for (int x = 1; x <= reg; ++x) {
            for (int y = 1; y <= reg; ++y) {
                if (x != a && y != a && x != y)
                    AddCombination(race, betno::Sanrentan, a, x, y);
            }
        }
        break;
    case PatternKind::WideWith:
        // The fixed horse is passed first even when its number is higher, since AddCombination
        // sorts the pair.
        for (int x = 1; x <= reg; ++x) {
            if (x != a)
                AddCombination(race, betno::Wide, a, x, 0);
        }
        break;
    case PatternKind::WakurenAsUmaren:
    case PatternKind::WakurenAsUmatan: {
        // Brackets holding horses 5, 6 and 13, 14 give four unordered pairs, or eight when both
        // orders are added. One bracket taken with itself, holding 5 and 6, gives 5-6 and, for the
        // ordered type, also 6-5.
        const bool both = kind == PatternKind::WakurenAsUmatan;
        const int type = both ? betno::Umatan : betno::Umaren;
        bracketHorses(a, [&](int x) {
            bracketHorses(b, [&](int y) {
                // Inside one bracket each pair is taken once.
                if (x == y || (a == b && x > y))
                    return;
                AddCombination(race, type, x, y, 0);
                if (both)
                    AddCombination(race, type, y, x, 0);
            });
        });
        break;
    }
    case PatternKind::UmarenAsWakuren:
        // The horse numbers are tested here because they index the runner array before
        // AddCombination gets to see anything.
        if (horse(a) && horse(b))
            AddCombination(race, betno::Wakuren, race.runners[a].bracket, race.runners[b].bracket, 0);
        break;
    case PatternKind::UmarenAsUmatan:
        // An unordered pair wins in either finishing order, so both orders are needed to cover it.
        AddCombination(race, betno::Umatan, a, b, 0);
        AddCombination(race, betno::Umatan, b, a, 0);
        break;
    case PatternKind::WideAsSanrenpuku:
        // With a and b fixed, the remaining place may go to any other horse. In a field of ten
        // this offers eight triples.
        for (int x = 1; x <= reg; ++x) {
            if (x != a && x != b)
                AddCombination(race, betno::Sanrenpuku, a, b, x);
        }
        break;
    case PatternKind::UmatanAsSanrentan:
        for (int x = 1; x <= reg; ++x) {
            if (x != a && x != b)
                AddCombination(race, betno::Sanrentan, a, b, x);
        }
        break;
    case PatternKind::SanrenpukuAsSanrentan: {
        // Three horses can finish in six orders, and together these cover the unordered triple
        // completely.
        const int p[6][3] = { { a, b, c }, { a, c, b }, { b, a, c }, { b, c, a }, { c, a, b }, { c, b, a } };
        for (const auto &o : p)
            AddCombination(race, betno::Sanrentan, o[0], o[1], o[2]);
        break;
    }
    }
    return race.evaluation->count;
}

int FillSubstitutePattern(TRace &race, int betType, int substituteType, int first, int second, int third)
{
    // The pairs below are the supported replacements, and computeSubstitutes asks for no others. A
    // new replacement needs an entry both here and in that switch.
    const auto is = [&](int bet, int substitute) { return betType == bet && substituteType == substitute; };
    if (is(betno::Tansho, betno::Umatan))
        return FillPattern(race, PatternKind::UmatanFrom, first);
    if (is(betno::Tansho, betno::Sanrentan))
        return FillPattern(race, PatternKind::SanrentanFrom, first);
    if (is(betno::Fukusho, betno::Wide))
        return FillPattern(race, PatternKind::WideWith, first);
    if (is(betno::Wakuren, betno::Umaren))
        return FillPattern(race, PatternKind::WakurenAsUmaren, first, second);
    if (is(betno::Wakuren, betno::Umatan))
        return FillPattern(race, PatternKind::WakurenAsUmatan, first, second);
    if (is(betno::Umaren, betno::Wakuren))
        return FillPattern(race, PatternKind::UmarenAsWakuren, first, second);
    if (is(betno::Umaren, betno::Umatan))
        return FillPattern(race, PatternKind::UmarenAsUmatan, first, second);
    if (is(betno::Wide, betno::Sanrenpuku))
        return FillPattern(race, PatternKind::WideAsSanrenpuku, first, second);
    if (is(betno::Umatan, betno::Sanrentan))
        return FillPattern(race, PatternKind::UmatanAsSanrentan, first, second);
    if (is(betno::Sanrenpuku, betno::Sanrentan))
        return FillPattern(race, PatternKind::SanrenpukuAsSanrentan, first, second, third);
    // The list is emptied for an unsupported pair too, so the entries and totals of an earlier
    // fill cannot be taken for an answer. Callers must test for a result above zero, not just for
    // a non-zero one.
    ClearEvaluationList(race, race.evaluation->count);
    return rc::Failed;
}

void ComputeSubstitutes(TRace &race, int betType, int first, bool restricted, std::int32_t stake, int third, int second)
{
    // The final false means the hit rate of each candidate is the sum over its combinations.
    computeSubstitutes(race, betType, first, restricted, stake, third, second, false);
}

void ComputeSubstitutesSingleRate(
    TRace &race, int betType, int first, bool restricted, std::int32_t stake, int third, int second)
{
    // The final true makes the candidates of win and place bets use the rate of the bet itself, so
    // that only the odds tell the alternatives apart.
    computeSubstitutes(race, betType, first, restricted, stake, third, second, true);
}

} // namespace mirvek
