/*
 * Holds the candidate bets of one race in a fixed array, gives them stakes and marks the ones to
 * buy. The usual path is to clear, add bets, distribute an amount and then select within a budget,
 * because selection works from the stakes and the running total that the earlier steps leave
 * behind. Only the first m_count slots are in use, and both sorts reorder those slots in place, so
 * an index is good only until the next sort. Failures come back as result codes, and refusals are
 * decided before any stake changes.
 */
#include "race/candidatebets.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include <QString>

#include "app/errorlog.h"
#include "base/resultcodes.h"

namespace mirvek {

namespace {

// For example 3-12-5 becomes 31205 and 3-12 with no third number becomes 31200, so the shorter one
// sorts first.
int combinationKey(const CandidateBet &bet)
{
    // The text of three "%.2d" numbers compares like this number as long as
    // every number has two digits, which horse and bracket numbers do.
    return bet.first * 10000 + bet.second * 100 + bet.third;
}

} // namespace

TTempKaime::TTempKaime(TErrorLog *log)
    : m_log(log)
    , m_haibun(log)
{ }

void TTempKaime::ClearCandidates()
{
    // Just the used slots are reset, which keeps the cost in step with the number of bets and not
    // with Capacity.
    std::fill_n(m_bets.begin(), m_count, CandidateBet {});
    m_count = 0;
    m_selected = 0;
    m_selectedSubstitutes = 0;
    m_totalStake = 0;
}

int TTempKaime::AddCandidate(bool substitute, int betType, std::int32_t stake, std::int32_t oddsTenths, double hitRate,
    int first, int second, int third)
{
    // The full list is tested first, so it gives ListFull without a log entry even when the bet
    // itself is out of range.
    if (m_count >= Capacity)
        return rc::ListFull;
    // Zero passes because it marks a number the bet type does not use.
    const auto number = [](int n) { return n >= 0 && n <= 24; };
    // The ranges are tested on the wide integers, before the casts to eight bits could wrap them.
    // Refusing a hit rate that is not finite keeps NaN out of SortByHitRate, whose comparison
    // would no longer be a valid ordering with it.
    if (betType < 1 || betType > 8 || !number(first) || !number(second) || !number(third) || stake < 0 || oddsTenths < 0
        || !std::isfinite(hitRate)) {
        if (m_log) {
            m_log->quietError(rc::Unexpected, QStringLiteral("テンポラリ買い目クラス - 買い目追加"),
                QStringLiteral("賭式 = %1\r\n目 = %2,%3,%4\r\n金額 = %5\r\nオッズ = %6")
                    .arg(betType)
                    .arg(first)
                    .arg(second)
                    .arg(third)
                    .arg(stake)
                    .arg(oddsTenths),
                QStringLiteral("買い目の値が範囲外です"));
        }
        return rc::Unexpected;
    }
    CandidateBet &bet = m_bets[static_cast<std::size_t>(m_count)];
    bet = CandidateBet {};
    bet.substitute = substitute;
    bet.betType = static_cast<std::uint8_t>(betType);
    bet.first = static_cast<std::uint8_t>(first);
    bet.second = static_cast<std::uint8_t>(second);
    bet.third = static_cast<std::uint8_t>(third);
    bet.hitRate = hitRate;
    // Odds of 12.3 arrive as 123 and are stored as 123000. The cast comes before the
    // multiplication because large odds times 1000 would overflow 32 bits.
    bet.odds = static_cast<std::int64_t>(oddsTenths) * 1000;
    setStake(bet, stake);
    m_totalStake += stake;
    ++m_count;
    return rc::Ok;
}

void TTempKaime::setStake(CandidateBet &bet, std::int32_t stake)
{
    bet.stake = stake;
    // Integer division drops the rest: 250 yen gives 2 units while the stake stays 250.
    bet.units = stake / 100;
}

int TTempKaime::DistributeAmount(int method, std::int32_t amount)
{
    // Exceptions end here as a result code, so callers have just the return value to check.
    try {
        return distribute(method, amount);
    } catch (const std::exception &e) {
        if (m_log)
            m_log->quietError(rc::Unexpected, QStringLiteral("テンポラリ買い目クラス - 金額配分"), QString(),
                QString::fromLocal8Bit(e.what()));
        return rc::Unexpected;
    }
}

int TTempKaime::distribute(int method, std::int32_t amount)
{
    if (m_count == 0)
        return rc::NothingFound;
    if (amount <= 0 || method < EqualStake || method > EqualPayout)
        return rc::Failed;

    switch (method) {
    case EqualStake:
        // The amount is the stake of one bet and is not shared out: 500 yen over three bets makes
        // a total of 1500.
        for (int i = 0; i < m_count; ++i)
            setStake(m_bets[static_cast<std::size_t>(i)], amount);
        break;
    case ByHitRate: {
        // Check every stake first so that a refusal leaves the list unchanged.
        std::array<std::int32_t, Capacity> stakes;
        for (int i = 0; i < m_count; ++i) {
            // The amount is multiplied by the hit rate in percent and brought to whole hundreds:
            // 1000 at 12.5 percent gives floor(125) * 100 = 12500 yen. A result below 100 is
            // raised to the 100-yen minimum.
            const double raw = std::floor(amount * m_bets[static_cast<std::size_t>(i)].hitRate / 100.0) * 100.0;
            const double stake = std::max(raw, 100.0);
            // Written as a negated comparison so that NaN is refused as well as a stake too large
            // for 32 bits.
            if (!(stake <= std::numeric_limits<std::int32_t>::max()))
                return rc::Failed;
            stakes[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(stake);
        }
        for (int i = 0; i < m_count; ++i)
            setStake(m_bets[static_cast<std::size_t>(i)], stakes[static_cast<std::size_t>(i)]);
        break;
    }
    case EqualPayout: {
        // Each bet needs at least 100 yen, so seven bets need 700. The product is formed in 64
        // bits.
        if (static_cast<std::int64_t>(amount) < static_cast<std::int64_t>(m_count) * 100)
            return rc::Failed;
        m_haibun.InitDistribution(m_count);
        // Stored odds of 123000 go in as the plain multiplier 12.3.
        for (int i = 0; i < m_count; ++i)
            m_haibun.SetEntry(i, true, m_bets[static_cast<std::size_t>(i)].odds / 10000.0);
        if (m_haibun.DistributeEqualPayout(amount) != rc::Ok)
            return rc::Failed;
        // Stakes are copied back only after the distribution succeeded, so a failure leaves the
        // list as it was.
        for (int i = 0; i < m_count; ++i)
            setStake(m_bets[static_cast<std::size_t>(i)], m_haibun.StakeOf(i));
        break;
    }
    }

    // The total is what the bets now cost. For an equal-payout distribution of
    // a multiple of 100 yen it is the amount itself; an odd amount is rounded
    // up to the next 100 yen by the distribution, and the total says so.
    m_totalStake = 0;
    // The purchase marks are not touched here. SelectCandidates has to run again for them to
    // follow the new stakes.
    for (int i = 0; i < m_count; ++i)
        m_totalStake += m_bets[static_cast<std::size_t>(i)].stake;
    return rc::Ok;
}

int TTempKaime::SelectCandidates(bool limitByBudget, int rule, std::int64_t budget)
{
    if (m_count == 0)
        return rc::NothingFound;
    // The rule matters only with a limit; without one, any value is accepted and ignored.
    if (limitByBudget && rule != 0 && rule != 1)
        return rc::Failed;

    for (int i = 0; i < m_count; ++i)
        m_bets[static_cast<std::size_t>(i)].selected = false;

    if (!limitByBudget) {
        for (int i = 0; i < m_count; ++i)
            m_bets[static_cast<std::size_t>(i)].selected = true;
    } else if (rule == 0) {
        // This relies on the total kept by AddCandidate and distribute. A stake changed directly
        // through at() is not in it.
        const bool all = budget >= m_totalStake;
        for (int i = 0; i < m_count; ++i)
            m_bets[static_cast<std::size_t>(i)].selected = all;
    } else {
        // This changes the order of the list for the caller too. With stakes of 300, 500 and 100
        // in hit-rate order and a budget of 700, only the first bet is taken: the second brings
        // the sum to 800 and ends the search.
        SortByHitRate();
        std::int64_t running = 0;
        for (int i = 0; i < m_count; ++i) {
            CandidateBet &bet = m_bets[static_cast<std::size_t>(i)];
            running += bet.stake;
            if (running > budget)
                break; // later, cheaper bets are deliberately not considered
            bet.selected = true;
        }
    }

    m_selected = 0;
    m_selectedSubstitutes = 0;
    for (int i = 0; i < m_count; ++i) {
        const CandidateBet &bet = m_bets[static_cast<std::size_t>(i)];
        if (bet.selected) {
            ++m_selected;
            if (bet.substitute)
                ++m_selectedSubstitutes;
        }
    }
    return rc::Ok;
}

void TTempKaime::SortByHitRate()
{
    // A stable sort orders exactly as the bubble sort the users know, only faster.
    std::stable_sort(m_bets.begin(), m_bets.begin() + m_count,
        [](const CandidateBet &a, const CandidateBet &b) { return a.hitRate > b.hitRate; });
}

void TTempKaime::SortByCombination()
{
    // Bets of different types with the same numbers have equal keys and keep their relative order.
    std::stable_sort(m_bets.begin(), m_bets.begin() + m_count,
        [](const CandidateBet &a, const CandidateBet &b) { return combinationKey(a) < combinationKey(b); });
}

} // namespace mirvek
