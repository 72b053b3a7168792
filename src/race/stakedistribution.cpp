/*
 * Splits a betting sum over several bets in units of 100 yen, giving short odds more money so that
 * the payouts come out close to each other. The caller sets the number of bets with
 * InitDistribution, fills them with SetEntry, runs DistributeEqualPayout and then reads the
 * results with StakeOf. They all work on one entry array, so a new InitDistribution discards both
 * odds and stakes.
 */
#include "race/stakedistribution.h"

#include <cmath>
#include <exception>

#include "app/errorlog.h"
#include "base/resultcodes.h"

namespace mirvek {

namespace {

const QString kProcess = QStringLiteral("資金配分クラス - 均等払戻配分");

} // namespace

THaibun::THaibun(TErrorLog *log)
    : m_log(log)
{ }

void THaibun::InitDistribution(int n)
{
    m_count = n > 0 ? n : 0;
    m_entries.assign(static_cast<std::size_t>(m_count), Entry {});
}

// Returns false only for an index out of range. Odds that are zero, negative or not finite are
// accepted but switch the bet off, which keeps them out of the later 1 / odds.
bool THaibun::SetEntry(int index, bool active, double odds)
{
    if (index < 0 || index >= m_count)
        return false;
    Entry &e = m_entries[static_cast<std::size_t>(index)];
    const bool usable = std::isfinite(odds) && odds > 0.0;
    e.active = active && usable;
    e.odds = usable ? odds : 0.0;
    return true;
}

std::int32_t THaibun::StakeOf(int index) const
{
    if (index < 0 || index >= m_count)
        return 0;
    return m_entries[static_cast<std::size_t>(index)].stake;
}

int THaibun::DistributeEqualPayout(int amount)
{
    try {
        return distribute(amount);
    } catch (const std::exception &) {
        if (m_log)
            m_log->quietError(rc::Unexpected, kProcess, QString(), QStringLiteral("資金配分例外エラー"));
        return rc::Unexpected;
    }
}

int THaibun::distribute(int amount)
{
    const double a = amount;
    int n = 0;
    double t = 0.0;
    // Stakes are cleared before the checks below, so after either Failed return StakeOf gives 0
    // for every bet.
    for (int i = 0; i < m_count; ++i) {
        Entry &e = m_entries[static_cast<std::size_t>(i)];
        e.stake = 0;
        e.weight = 0.0;
        if (e.active) {
            ++n;
            t += 1.0 / e.odds;
        }
    }
    if (n == 0) {
        if (m_log)
            m_log->quietError(rc::Failed, kProcess, QString(), QStringLiteral("配分すべき買い目がありません"));
        return rc::Failed;
    }
    // Compared in 64 bits so that n * 100 cannot overflow. Passing it also means that amount is at
    // least 100, so the division by it below is sound.
    if (static_cast<std::int64_t>(amount) < static_cast<std::int64_t>(n) * 100) {
        if (m_log)
            m_log->quietError(rc::Failed, kProcess, QString(), QStringLiteral("配分資金不足です"));
        return rc::Failed;
    }

    // Every bet first takes the 100-yen minimum; a bet whose equal-payout share
    // does not exceed that minimum keeps it, the others share the rest.
    const double minimumShare = 100.0 / a;
    // Example with 1000 yen and odds 2, 4 and 20: the inverses sum to 0.8, the shares are 0.625,
    // 0.3125 and 0.0625, and the minimum share is 0.1. The third bet stays at 100 yen, and s
    // becomes 0.75 from the other two.
    double s = 0.0;
    for (int i = 0; i < m_count; ++i) {
        Entry &e = m_entries[static_cast<std::size_t>(i)];
        if (!e.active)
            continue;
        e.stake = 100;
        e.weight = (1.0 / e.odds) / t - minimumShare;
        if (e.weight > 0.0)
            s += 1.0 / e.odds;
    }
    const double d = a - n * 100.0;
    std::int64_t total = 0;
    // Needs the finished s, hence a second pass. In the example d is 700, split 2/3 to 1/3 and
    // rounded down, which gives 500 and 300 yen and leaves 100 over.
    for (int i = 0; i < m_count; ++i) {
        Entry &e = m_entries[static_cast<std::size_t>(i)];
        if (e.weight > 0.0) {
            e.weight = (1.0 / e.odds) / s;
            e.stake = static_cast<std::int32_t>(std::floor(d * e.weight / 100.0)) * 100 + 100;
        }
        total += e.stake;
    }

    // The rounding leftover goes 100 yen at a time to the bet that would then
    // pay back least, which keeps the payouts as even as possible.
    std::int64_t leftover = amount - total;
    while (leftover >= 1) {
        int best = -1;
        double lowest = 999999999999.0;
        for (int i = 0; i < m_count; ++i) {
            const Entry &e = m_entries[static_cast<std::size_t>(i)];
            // Inactive bets and those held at the minimum take no part.
            if (e.weight <= 0.0)
                continue;
            // Judged as if the 100 yen were already added: 600 * 2 = 1200 against 400 * 4 = 1600,
            // so the first bet gets it. On a tie the lower index wins.
            const double payout = std::floor((e.stake + 100.0) * e.odds);
            if (payout < lowest) {
                lowest = payout;
                best = i;
            }
        }
        if (best < 0)
            break; // no bet can take more; cannot happen with a positive remainder
        m_entries[static_cast<std::size_t>(best)].stake += 100;
        leftover -= 100;
    }
    return rc::Ok;
}

} // namespace mirvek
