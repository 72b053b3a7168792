/*
 * Builds the bets of one simulated race: it picks horses, tries the combinations of a bet type,
 * keeps those that pass the filter as candidates and turns the selected ones into purchases.
 * SelectRaceHorses() fills the horse sets that BuildCandidates() passes to the enumeration, which
 * calls evaluateSold() for the combinations. Accepted bets go to m_candidates through takeCell()
 * or as a substitute, and DecidePurchases() moves them to m_purchases. Substitutes and stake
 * spreading work in lists held by the race itself, so each result must be read before the next
 * calculation overwrites it. A code other than rc::Ok stops the step that is running.
 */
#include "simulation/betbuilder.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <vector>

#include "app/codes.h"
#include "app/errorlog.h"
#include "base/resultcodes.h"
#include "app/utils.h"
#include "race/evaluation.h"
#include "race/candidatebets.h"
#include "race/purchaselist.h"
#include "race/race.h"
#include "race/raceevaluation.h"
#include "simulation/simulationlog.h"

namespace mirvek {
namespace {

// Horse numbers run from 1 to 24; slot 0 serves as the unused third number of a pair.
constexpr int Slots = 25;

/** Ordered combinations already tried during one enumeration. */
class TriedSet
{
public:
    TriedSet()
        : m_flags(Slots * Slots * Slots, false)
    { }
    /** True when the combination is new (and records it). */
    bool first(int a, int b, int c)
    {
        // The three numbers are the digits of a base-25 index: 1, 2, 3 gives (1 * 25 + 2) * 25 + 3
        // = 678. Each must lie in 0 to 24.
        const size_t i = static_cast<size_t>((a * Slots + b) * Slots + c);
        if (m_flags[i])
            return false;
        m_flags[i] = true;
        return true;
    }

private:
    std::vector<bool> m_flags;
};

// For these types evaluate() sorts the numbers, so that 7-3 and 3-7 reach the same cell.
bool isUnordered(int betType)
{
    return betType == 3 || betType == 4 || betType == 5 || betType == 7;
}

} // namespace

// For other compositions, or with predicted odds, betTypes is left as RaceOddsRequest sets it up.
RaceOddsRequest betOddsRequest(int betType, Composition composition, bool substitutes, bool predicted)
{
    RaceOddsRequest odds;
    // 通常 with real odds reads only the bet type's own odds (and those its substitutes need).
    if (composition == Composition::Tsujo && !predicted) {
        // Indexed by bet type, with an empty row 0. Bet type 4, for example, reads 4, 3 and 6 when
        // substitutes are on.
        static const std::array<std::vector<int>, 9> withSubstitutes { std::vector<int> {}, { 1, 6, 8 }, { 2, 5 },
            { 3, 4, 6 }, { 4, 3, 6 }, { 5, 7 }, { 6, 8 }, { 7, 8 }, { 8 } };
        // The clamp only protects the table index; without substitutes the bet type is passed on
        // as given.
        const int t = std::clamp(betType, 1, 8);
        odds.betTypes = substitutes ? withSubstitutes[static_cast<size_t>(t)] : std::vector<int> { betType };
    }
    odds.shares = predicted;
    odds.estimated = predicted;
    return odds;
}

// Works in two passes: the horses are chosen from uncorrected figures, and only then may the
// probabilities be computed again with the correction for the evaluation of the bets. Swapping the
// two would let the correction influence the choice of horses.
void SelectRaceHorses(
    TRace &race, int betType, Composition composition, const HorseSelectionPlan &plan, HorseSets *sets)
{
    const bool allTypes = plan.substitutes || composition != Composition::Tsujo || betType <= 2;
    // The enumeration reads the horse sets only for bet types 1 and 2 or for a composition other
    // than Tsujo, so the rates that feed the selection are requested just for those.
    const bool runnerRates = composition != Composition::Tsujo || betType <= 2;
    const int types = allTypes ? betno::All : betType;
    ComputeRaceProbabilities(race, types, 0, 1.0, 0.0, runnerRates);
    // Entry i describes horse i + 1, and no more than 24 horses are taken.
    std::vector<SubjectRunner> subject(static_cast<size_t>(std::min(race.header.registeredCount, 24)));
    for (size_t i = 0; i < subject.size(); ++i) {
        const RaceRunner &rr = race.runners[i + 1];
        subject[i].ruleRank = rr.RuleRank;
        subject[i].winRate = rr.WinRate;
        subject[i].top2Rate = rr.top2Rate;
        subject[i].top3Rate = rr.top3Rate;
        if (const OddsCell *c = race.cell(1, static_cast<int>(i + 1)))
            subject[i].tanshoEv = c->expectedValue;
    }
    SelectSubjectHorses(plan.rules, composition, subject, race.header.AverageHitRate[1], sets);
    // Without a correction (only modes 1 and 2 change hit rates) the second pass would recompute the same
    // figures: the selection above reads the race and changes nothing in it.
    const bool corrects = plan.correctionMode == HitRateSubtractAverage || plan.correctionMode == HitRateMultiply;
    if (corrects)
        ComputeRaceProbabilities(race, types, plan.correctionMode, plan.multiply, plan.subtract, runnerRates);
}

namespace {

// The enumeration with the visitor inlined: the backtest calls it for every combination of every race.
template <typename Visit>
int enumerateWith(int betType, Composition composition, int n, const HorseSets &sets, bool multi,
    const std::array<int, 9> &liveInBracket, const Visit &visit, bool *sortAfter)
{
    // The upper limit keeps each number inside the slots of TriedSet.
    n = std::clamp(n, 0, 24);
    const HorseSet &s1 = sets[0];
    const HorseSet &s2 = sets[1];
    const HorseSet &s3 = sets[2];
    if (sortAfter)
        *sortAfter = false;
    // Holds the visitor's last code. call() returns false as soon as that code is not 0, and every
    // loop then returns it, which ends the whole enumeration.
    int rc = 0;
    auto call = [&](int a, int b, int c) {
        rc = visit(a, b, c);
        return rc == 0;
    };

    switch (betType) {
    case 1:
    case 2:
        if (composition != Composition::Tsujo)
            return 0;
        for (int a = 1; a <= n; ++a)
            if (s1.test(a) && !call(a, 0, 0))
                return rc;
        return 0;

    case 3:
        // These pairs are brackets, not horses, so the horse sets play no part and only Tsujo
        // yields anything.
        if (composition != Composition::Tsujo)
            return 0;
        for (int a = 1; a <= 8; ++a)
            for (int b = a; b <= 8; ++b) {
                // A pair within one bracket needs two live runners. With one live runner in
                // bracket 5 and one in bracket 6, 5-6 is tried but 5-5 is not.
                const bool ok = a != b ? (liveInBracket[a] > 0 && liveInBracket[b] > 0) : liveInBracket[a] >= 2;
                if (ok && !call(a, b, 0))
                    return rc;
            }
        return 0;

    case 4:
    case 5:
        for (int a = 1; a <= n; ++a)
            for (int b = a + 1; b <= n; ++b) {
                bool take = false;
                switch (composition) {
                case Composition::Tsujo:
                    take = true;
                    break;
                case Composition::Box:
                    take = s1.test(a) && s1.test(b);
                    break;
                case Composition::Nagashi:
                case Composition::Formation:
                    // The loops give only a < b, so both assignments to the columns are tested.
                    // With 7 in the first set and 3 in the second, the pair 3-7 is taken through
                    // the second half.
                    take = (s1.test(a) && s2.test(b)) || (s1.test(b) && s2.test(a));
                    break;
                }
                if (take && !call(a, b, 0))
                    return rc;
            }
        return 0;

    case 6:
        switch (composition) {
        case Composition::Tsujo:
            for (int a = 1; a <= n; ++a)
                for (int b = 1; b <= n; ++b)
                    if (a != b && !call(a, b, 0))
                        return rc;
            return 0;
        case Composition::Nagashi: {
            // With multi, a horse in both sets produces repeats. If 1 and 2 are in both, 1-2
            // brings 2-1 with it, and the loop later arrives at 2-1 itself; the set lets each
            // through once.
            TriedSet tried;
            for (int a = 1; a <= n; ++a)
                for (int b = 1; b <= n; ++b) {
                    if (!s1.test(a) || !s2.test(b) || a == b)
                        continue;
                    if (tried.first(a, b, 0) && !call(a, b, 0))
                        return rc;
                    if (multi && tried.first(b, a, 0) && !call(b, a, 0))
                        return rc;
                }
            // A reversed pair is visited straight after its original, out of ascending order, so
            // the caller is asked to sort. Without multi the loops are already in order.
            if (sortAfter)
                *sortAfter = multi;
            return 0;
        }
        case Composition::Box:
            // Each pair is met once with a < b and visited in both orders, so no record of tried
            // pairs is needed.
            for (int a = 1; a <= n; ++a)
                for (int b = a + 1; b <= n; ++b)
                    if (s1.test(a) && s1.test(b) && (!call(a, b, 0) || !call(b, a, 0)))
                        return rc;
            return 0;
        case Composition::Formation:
            for (int a = 1; a <= n; ++a)
                for (int b = 1; b <= n; ++b)
                    if (s1.test(a) && s2.test(b) && a != b && !call(a, b, 0))
                        return rc;
            return 0;
        }
        return 0;

    case 7:
        for (int a = 1; a <= n; ++a)
            for (int b = a + 1; b <= n; ++b)
                for (int c = b + 1; c <= n; ++c) {
                    bool take = false;
                    switch (composition) {
                    case Composition::Tsujo:
                        take = true;
                        break;
                    case Composition::Box:
                        take = s1.test(a) && s1.test(b) && s1.test(c);
                        break;
                    case Composition::Formation: {
                        // Some order of the three runners fits the three columns.
                        const int h[3] = { a, b, c };
                        // With 5 in the first set, 2 in the second and 9 in the third, the trio
                        // 2-5-9 fits through the order 1, 0, 2. Setting a flag instead of calling
                        // the visitor means that a trio fitting in several ways is still visited
                        // once.
                        static const int perms[6][3]
                            = { { 0, 1, 2 }, { 0, 2, 1 }, { 1, 0, 2 }, { 1, 2, 0 }, { 2, 0, 1 }, { 2, 1, 0 } };
                        for (const auto &p : perms)
                            if (s1.test(h[p[0]]) && s2.test(h[p[1]]) && s3.test(h[p[2]]))
                                take = true;
                        break;
                    }
                    case Composition::Nagashi:
                        break; // refused before a run starts
                    }
                    if (take && !call(a, b, c))
                        return rc;
                }
        return 0;

    case 8:
        switch (composition) {
        case Composition::Tsujo:
            for (int a = 1; a <= n; ++a)
                for (int b = 1; b <= n; ++b)
                    for (int c = 1; c <= n; ++c)
                        if (a != b && a != c && b != c && !call(a, b, c))
                            return rc;
            return 0;
        case Composition::Nagashi: {
            // Repeats arise only with multi, when a horse of the first set is also in the second
            // and the same trio is reached from another a.
            TriedSet tried;
            for (int a = 1; a <= n; ++a) {
                if (!s1.test(a))
                    continue;
                for (int b = 1; b <= n; ++b)
                    for (int c = b + 1; c <= n; ++c) {
                        if (!s2.test(b) || !s2.test(c) || b == a || c == a)
                            continue;
                        // The order of the rows matters: the first two keep a in first place, and
                        // they are all that is used without multi. For a = 5, b = 2, c = 8 these
                        // are 5-2-8 and 5-8-2; multi takes all six.
                        int orders[6][3]
                            = { { a, b, c }, { a, c, b }, { b, a, c }, { b, c, a }, { c, a, b }, { c, b, a } };
                        const int count = multi ? 6 : 2;
                        for (int k = 0; k < count; ++k) {
                            const int *o = orders[k];
                            if (tried.first(o[0], o[1], o[2]) && !call(o[0], o[1], o[2]))
                                return rc;
                        }
                    }
            }
            // Sorting is needed even without multi, since 5-8-2 is visited before 5-2-9.
            if (sortAfter)
                *sortAfter = true;
            return 0;
        }
        case Composition::Box:
            for (int a = 1; a <= n; ++a)
                for (int b = a + 1; b <= n; ++b)
                    for (int c = b + 1; c <= n; ++c) {
                        if (!s1.test(a) || !s1.test(b) || !s1.test(c))
                            continue;
                        // Every trio with a < b < c is met once, so its six orders cannot repeat.
                        const int orders[6][3]
                            = { { a, b, c }, { a, c, b }, { b, a, c }, { b, c, a }, { c, a, b }, { c, b, a } };
                        for (const auto &o : orders)
                            if (!call(o[0], o[1], o[2]))
                                return rc;
                    }
            return 0;
        case Composition::Formation:
            // The loops reach each ordered triple once, even when a horse stands in several
            // columns, so nothing has to be remembered.
            for (int a = 1; a <= n; ++a)
                for (int b = 1; b <= n; ++b)
                    for (int c = 1; c <= n; ++c)
                        if (s1.test(a) && s2.test(b) && s3.test(c) && a != b && a != c && b != c && !call(a, b, c))
                            return rc;
            return 0;
        }
        return 0;

    default:
        return 0;
    }
}

} // namespace

// The same enumeration for callers that pass a std::function; BuildCandidates() uses the template
// directly to avoid an indirect call per combination.
int enumerateCombinations(int betType, Composition composition, int n, const HorseSets &sets, bool multi,
    const std::array<int, 9> &liveInBracket, const std::function<int(int, int, int)> &visit, bool *sortAfter)
{
    return enumerateWith(betType, composition, n, sets, multi, liveInBracket, visit, sortAfter);
}

BetBuilder::BetBuilder(TRace &race, TTempKaime &candidates, TTohyoKaime &purchases, const ExtractionFilter &filter,
    const BetBuildSettings &settings, SimulationLog *log, TErrorLog *errorLog)
    : m_race(race)
    , m_candidates(candidates)
    , m_purchases(purchases)
    , m_filter(filter)
    , m_settings(settings)
    , m_log(log)
    , m_errorLog(errorLog)
{ }

// Under EqualPayout a stake is known only after all candidates have been collected, and the
// substitute calculation needs the stake. DecidePurchases() therefore tries substitutes for that
// distribution, and evaluation tries them for the others.
bool BetBuilder::trySubstitutes() const
{
    return m_settings.substitutes && !m_settings.predictedOdds && m_settings.distribution != TTempKaime::EqualPayout;
}

// Starts from an empty candidate list, enumerates and evaluates, sorts where the visiting order
// was not ascending, writes the log and then goes on to the purchases. An error code from the
// enumeration is returned before any purchase is decided, but the combination listing is still
// logged.
int BetBuilder::BuildCandidates(const HorseSets &sets)
{
    const int betType = m_settings.betType;
    m_candidates.ClearCandidates();
    if (m_log) {
        m_log->writeExtractionHeader();
        m_log->clearTaken();
    }
    std::array<int, 9> live {};
    for (int b = 1; b <= 8; ++b)
        live[static_cast<size_t>(b)] = m_race.brackets[static_cast<size_t>(b)].liveCount;
    bool sortAfter = false;
    const int n = std::min(m_race.header.registeredCount, 24);
    // Most ordered combinations fall at the expected value. Where no substitute
    // is tried, evaluate() returns there having done nothing, so a combination
    // whose cell fails that test is passed over before the full evaluation.
    const OddsTables &odds = *m_race.odds;
    const bool evFirst = !trySubstitutes() && (betType == betno::Umatan || betType == betno::Sanrentan);
    // Returns true only for a valid combination that fails the expected value test. Numbers
    // outside the tables or repeated ones return false, which leaves the verdict to evaluateSold()
    // and keeps them from indexing the arrays.
    auto failsEv = [&](int a, int b, int c) {
        const auto horse = [](int h) { return h >= 1 && h <= racelimits::MaxHorses; };
        if (!horse(a) || !horse(b) || a == b)
            return false;
        if (betType == betno::Umatan)
            return !m_filter.EvAccepts(odds.umatan[a][b].expectedValue);
        return horse(c) && c != a && c != b && !m_filter.EvAccepts(odds.sanrentan[a][b][c].expectedValue);
    };
    int rc = rc::Ok;
    if (!m_race.IsSold(betType)) {
        // No combination of a bet type the race does not sell is valid, so none would be tried.
    } else if (evFirst && betType == betno::Sanrentan && m_settings.composition == Composition::Tsujo) {
        // Every ordered triple in the order of the enumeration: a row's passing
        // cells are marked first, without a branch on each value, and only those
        // are evaluated, in ascending order. The numbers a combination may carry
        // (running, not left out) are known for the race, so what evaluate()
        // would check of each is checked once here.
        quint32 usable = 0;
        // Bit h stands for horse h, so horses 1 and 3 alone give binary 1010. With at most 24
        // horses the bits fit in 32.
        for (int h = 1; h <= n; ++h)
            usable
                |= static_cast<quint32>(m_race.runners[h].isLive() && !m_settings.excluded.test(static_cast<size_t>(h)))
                << h;
        const double average = m_race.header.AverageHitRate[static_cast<size_t>(betType)];
        // Declared outside the try block so that the handler can name the combination being worked
        // on.
        int a = 0, b = 0, c = 0;
        try {
            for (a = 1; a <= n && rc == rc::Ok; ++a) {
                for (b = 1; b <= n && rc == rc::Ok; ++b) {
                    if (a == b || !(usable >> a & 1U) || !(usable >> b & 1U))
                        continue;
                    const auto &row = odds.sanrentan[a][b];
                    quint32 marked = 0;
                    // The conditions are joined with & instead of &&, so all three are worked out
                    // for each c and no jump depends on the data.
                    for (c = 1; c <= n; ++c)
                        marked |= static_cast<quint32>((c != a) & (c != b) & m_filter.EvAccepts(row[c].expectedValue))
                            << c;
                    // Bits are taken from the lowest up, and marked & (marked - 1) clears the one
                    // just handled: binary 10100 gives c = 2, then 10000 gives c = 4. Masking with
                    // usable first drops horses that are not running or are excluded.
                    for (marked &= usable; marked != 0 && rc == rc::Ok; marked &= marked - 1) {
                        c = std::countr_zero(marked);
                        // The same hit rate test as in evaluate(); takeCell() then adds the odds
                        // test.
                        if (m_filter.hitRateTest(average, row[c].hitRate))
                            rc = takeCell(betType, row[c], a, b, c);
                    }
                }
            }
        } catch (const std::exception &e) {
            logEvaluationError(betType, a, b, c, QString::fromUtf8(e.what()));
            rc = rc::Unexpected;
        }
    } else {
        // A combination that fails the early test yields rc::Ok, which passes over it and lets the
        // enumeration go on.
        rc = enumerateWith(
            betType, m_settings.composition, n, sets, m_settings.multi, live,
            [&](int a, int b, int c) { return evFirst && failsEv(a, b, c) ? rc::Ok : evaluateSold(betType, a, b, c); },
            &sortAfter);
    }
    if (sortAfter)
        m_candidates.SortByCombination();

    if (m_log) {
        // Bet types below 4 have their lines written one by one in evaluate(). From 4 on, the
        // listing is written here, after the enumeration, when every taken combination has been
        // marked.
        if (betType >= 4) {
            m_log->writeCombinationListing(betType, n, [&](int a, int b, int c) {
                SimulationLog::CellFigures f;
                if (const OddsCell *cell = m_race.cell(betType, a, b, c)) {
                    f.hitRate = cell->hitRate;
                    f.expectedValue = cell->expectedValue;
                    f.odds = cell->odds;
                }
                return f;
            });
        }
        if (rc == rc::Ok)
            m_log->writeExtractionFooter();
    }
    if (rc != rc::Ok)
        return rc;
    // Equal payout depends on the odds of all candidates together, so the stakes can be set only
    // once the list is complete, and must be set before the purchases are decided.
    if (m_settings.distribution == TTempKaime::EqualPayout) {
        rc = m_candidates.DistributeAmount(TTempKaime::EqualPayout, m_settings.amount);
        if (rc != rc::Ok)
            return rc;
    }
    return DecidePurchases(betType);
}

// A bet type that the race does not sell counts as passed over, not as an error.
int BetBuilder::EvaluateCombination(int betType, int first, int second, int third)
{
    return m_race.IsSold(betType) ? evaluateSold(betType, first, second, third) : rc::Ok;
}

// Expects the caller to have checked that the bet type is sold. Exceptions become rc::Unexpected
// here, so none leaves the enumeration; they are logged only for bet types from 4 up.
int BetBuilder::evaluateSold(int betType, int first, int second, int third)
{
    try {
        return evaluate(betType, first, second, third);
    } catch (const std::exception &e) {
        if (betType >= 4)
            logEvaluationError(betType, first, second, third, QString::fromUtf8(e.what()));
        return rc::Unexpected;
    }
}

void BetBuilder::logEvaluationError(int betType, int first, int second, int third, const QString &what)
{
    if (!m_errorLog)
        return;
    QStringList numbers { QString::number(first), QString::number(second) };
    // Only bet types 7 and 8 have a third number; for the others it would be a meaningless 0 in
    // the message.
    if (betType >= 7)
        numbers << QString::number(third);
    const QString process = QStringLiteral("馬券シミュレーション - ") + betTypeName(static_cast<BetType>(betType))
        + QStringLiteral("買い目検証\r\n") + m_race.header.raceDate.toString(QStringLiteral("yy/MM/dd"))
        + QStringLiteral("\r\n") + courseName(m_race.header.courseCode) + QStringLiteral("\r\n")
        + QString::number(m_race.header.raceNumber) + QStringLiteral("R\r\n") + numbers.join(QLatin1Char('-'));
    m_errorLog->error(rc::Unexpected, process, QString(), what);
}

// Checks one combination from the cheapest test to the dearest and adds it, or a substitute for
// it, to the candidates. rc::Ok also covers a combination that was turned down; another code ends
// the enumeration.
int BetBuilder::evaluate(int betType, int first, int second, int third)
{
    // For pairs only the first two numbers are sorted, so the unused 0 stays last: 7, 3, 0 becomes
    // 3, 7, 0 and not 0, 3, 7.
    int n[3] = { first, second, third };
    if (isUnordered(betType))
        std::sort(n, n + (betType == 7 ? 3 : 2));
    const int a = n[0], b = n[1], c = n[2];

    // Bet type 3 holds bracket numbers, which must not be looked up among the excluded horses.
    if (betType != 3
        && (m_settings.excluded.test(static_cast<size_t>(a)) || m_settings.excluded.test(static_cast<size_t>(b))
            || m_settings.excluded.test(static_cast<size_t>(c))))
        return rc::Ok;
    if (!m_race.IsValidSoldCombination(betType, a, b, c))
        return rc::Ok;
    const OddsCell *cell = m_race.cell(betType, a, b, c);
    if (!cell)
        return rc::Ok;
    // The line is logged before the filter tests, so combinations that are turned down appear too;
    // takeCell() marks the line if the bet is taken.
    const bool singleLine = betType <= 3;
    if (m_log && singleLine)
        m_log->writeCombinationLine(
            combinationText(static_cast<BetType>(betType), a, b, c), cell->hitRate, cell->expectedValue, cell->odds);

    // Most combinations fall at the expected value: where nothing else is tried, that test goes first.
    if (!trySubstitutes() && !m_filter.EvAccepts(cell->expectedValue))
        return rc::Ok;
    const double average = m_race.header.AverageHitRate[static_cast<size_t>(betType)];
    if (!m_filter.hitRateTest(average, cell->hitRate))
        return rc::Ok;

    // The hit rate (percent) is the ratio, kept in fixed point so the rounding is exact.
    auto stake = [&] {
        return stakeRounding(m_settings.distribution, m_settings.amount, m_settings.stakeRounding, cell->hitRate);
    };

    if (trySubstitutes()) {
        const std::int32_t stake32 = stake();
        if ((betType == 1 || betType == 2) && m_settings.correctionMode == 1)
            ComputeSubstitutesSingleRate(m_race, betType, a, m_settings.restrictedSubstitutes, stake32, c, b);
        else
            ComputeSubstitutes(m_race, betType, a, m_settings.restrictedSubstitutes, stake32, c, b);
        // The first entry is read straight after the calculation, because the list belongs to the
        // race and the next combination reuses it. If the substitute is not better or fails the
        // filter, the original bet still gets its chance below.
        const SubstituteCandidate &s = m_race.substitutes[0];
        if (s.better && m_filter.EvAccepts(toFixedPoint4(s.expectedValue))
            && m_filter.OddsAccepts(toFixedPoint4(s.syntheticOdds)))
            return m_candidates.AddCandidate(true, s.betType, stake32, 0, s.hitRate, a, b, c);
    }

    return takeCell(betType, *cell, a, b, c);
}

// Applies the final filter tests and stores the bet itself, without a substitute. The expected
// value is tested here as well because evaluate() skips its early test when substitutes are tried.
int BetBuilder::takeCell(int betType, const OddsCell &cell, int a, int b, int c)
{
    // The odds are widened to FixedPoint4 before they are scaled, so 35 reaches the filter as
    // 35000.
    if (!m_filter.EvAccepts(cell.expectedValue) || !m_filter.OddsAccepts(static_cast<FixedPoint4>(cell.odds) * 1000))
        return rc::Ok;
    // The hit rate (percent) is the ratio, kept in fixed point so the rounding is exact.
    const std::int32_t stake
        = stakeRounding(m_settings.distribution, m_settings.amount, m_settings.stakeRounding, cell.hitRate);
    const int rc = m_candidates.AddCandidate(false, betType, stake, cell.odds, fromFixed(cell.hitRate), a, b, c);
    if (rc != rc::Ok)
        return rc;
    // Only a bet the candidate list accepted is marked. Up to bet type 3 the mark goes to the line
    // evaluate() has just written; later types are noted by their numbers for the listing that
    // follows.
    if (m_log) {
        if (betType <= 3)
            m_log->markLastTaken();
        else
            m_log->setTaken(a, b, c);
    }
    return rc::Ok;
}

// Selects among the candidates, under the cap if one is set, and buys the selected ones in list
// order. A substitute is first expanded into its component bets, which share its stake. An empty
// list or an empty selection gives rc::NothingFound.
int BetBuilder::DecidePurchases(int betType)
{
    // A full purchase list keeps what was bought; the race totals that follow
    // must still see the mean expected value, not the undivided sum.
    auto finishEarly = [this](int rc) {
        m_purchases.FinishExpectedValue();
        return rc;
    };
    try {
        if (m_candidates.count() == 0)
            return rc::NothingFound;
        // A cap with a rule outside the list gives up the race (the condition was refused before).
        if (const int selected
            = m_candidates.SelectCandidates(m_settings.capOn, m_settings.capRule, m_settings.capAmount);
            selected != rc::Ok)
            return selected;
        if (m_candidates.selectedCount() == 0)
            return rc::NothingFound;
        for (int i = 0; i < m_candidates.count(); ++i) {
            // Taken by reference, since a substitute found below is written back into the
            // candidate list.
            CandidateBet &cand = m_candidates.at(i);
            if (!cand.selected)
                continue;
            // The counterpart of the check in evaluate(), made here because the stakes are now
            // set.
            if (m_settings.distribution == TTempKaime::EqualPayout && m_settings.substitutes && !cand.substitute) {
                ComputeSubstitutes(m_race, cand.betType, cand.first, m_settings.restrictedSubstitutes, cand.stake,
                    cand.third, cand.second);
                const SubstituteCandidate &s = m_race.substitutes[0];
                if (s.better && m_filter.EvAccepts(toFixedPoint4(s.expectedValue))
                    && m_filter.OddsAccepts(toFixedPoint4(s.syntheticOdds))) {
                    // The numbers and the stake stay those of the original bet; the pattern below
                    // needs them to derive the component bets.
                    cand.substitute = true;
                    cand.betType = s.betType;
                }
            }
            if (cand.substitute) {
                // A pair without a pattern leaves the list empty, so nothing is bought for it.
                (void)FillSubstitutePattern(m_race, betType, cand.betType, cand.first, cand.second, cand.third);
                // The order is fixed: the pattern fills the race's evaluation list, and the stake
                // spread over it is read back from the same entries in the loop below.
                SyntheticOdds(m_race);
                SpreadStake(m_race, cand.stake);
                const EvaluationList &list = *m_race.evaluation;
                for (int k = 0; k < list.count; ++k) {
                    const EvaluationEntry &e = list.entries[static_cast<size_t>(k)];
                    // Components that are unused or received no stake are not bought.
                    if (!e.used || e.stake <= 0)
                        continue;
                    const int rc = m_purchases.AddPurchase(e.betType, e.first, e.hitRate, e.stake, e.third, e.second);
                    if (rc != rc::Ok)
                        return finishEarly(rc);
                    // The odds of an entry are divided by 10, so 35 counts as 3.5 times the stake.
                    m_purchases.AddExpectedReturn(e.stake, e.odds / 10.0, e.hitRate);
                }
            } else {
                const int rc = m_purchases.AddPurchase(
                    cand.betType, cand.first, cand.hitRate, cand.stake, cand.third, cand.second);
                if (rc != rc::Ok)
                    return finishEarly(rc);
                m_purchases.AddExpectedReturn(cand.stake, static_cast<double>(cand.odds) / 10000.0, cand.hitRate);
            }
        }
        m_purchases.FinishExpectedValue();
        return rc::Ok;
    } catch (const std::exception &e) {
        if (m_errorLog)
            m_errorLog->error(rc::Unexpected, QStringLiteral("馬券シミュレーション - 購入買い目の決定"),
                m_race.raceDetailText(), QString::fromUtf8(e.what()));
        return rc::Unexpected;
    }
}

// Replaces the stakes of everything bought so far by spreading the full amount over all purchases
// together. The bets pass through the race's evaluation list, so whatever it held before is lost.
// Without purchases it returns rc::NothingFound and changes nothing.
int BetBuilder::RespreadEqualPayout()
{
    try {
        const int k = m_purchases.count();
        if (k == 0)
            return rc::NothingFound;
        std::vector<PurchaseBet> bought;
        bought.reserve(static_cast<size_t>(k));
        for (int i = 0; i < k; ++i)
            bought.push_back(m_purchases.at(i));
        // Clears the longer of the old list and the new one: with 12 old entries and 5 purchases,
        // all 12 are cleared, so no stale entry takes a share of the amount.
        ClearEvaluationList(m_race, std::max(m_race.evaluation->count, k));
        for (const PurchaseBet &p : bought)
            AddCombination(m_race, p.betType, p.first, p.second, p.third);
        SpreadStake(m_race, m_settings.amount);
        // The old purchases are dropped only after the new stakes have been worked out, and must
        // be gone before the same bets are added again.
        m_purchases.ClearPurchases();
        const EvaluationList &list = *m_race.evaluation;
        // Both bounds are needed, as the evaluation list may hold fewer entries than there were
        // purchases. Bets that received no stake are left out, so the list can become shorter.
        for (int i = 0; i < std::min(k, list.count); ++i) {
            const EvaluationEntry &e = list.entries[static_cast<size_t>(i)];
            // The bets bought a moment ago again, with new stakes: the list has room and the types are valid.
            if (e.used && e.stake > 0)
                (void)m_purchases.AddPurchase(e.betType, e.first, e.hitRate, e.stake, e.third, e.second);
        }
        return rc::Ok;
    } catch (const std::exception &) {
        return rc::Unexpected;
    }
}

} // namespace mirvek
