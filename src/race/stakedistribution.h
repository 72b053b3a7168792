#pragma once

#include <cstdint>
#include <vector>

namespace mirvek {

class TErrorLog;

/**
 * Splits an amount over a set of bets so that every bet pays back about the
 * same when it hits (均等払い戻し). Stakes are whole multiples of 100 yen and
 * every bet that takes part gets at least 100 yen.
 *
 * The entry array is sized by the caller with InitDistribution; its storage is
 * kept between uses, so a distribution per race does not allocate once the
 * largest size has been seen.
 */
class THaibun
{
public:
    explicit THaibun(TErrorLog *log = nullptr);

    /** n entries, all inactive with zero fields (a negative n gives none). */
    void InitDistribution(int n);
    /**
     * Stores the flag and the odds (times) of one entry; an entry with odds
     * <= 0 (or not a finite number) stays inactive. Returns false for an index
     * outside the array.
     */
    bool SetEntry(int index, bool active, double odds);
    /**
     * Distributes amount yen over the active entries.
     * @return 0 on success; -900 when no entry is active or the amount cannot
     *         give every active entry 100 yen (both logged); -999 on an
     *         exception (logged).
     */
    [[nodiscard]] int DistributeEqualPayout(int amount);
    /** Stake of an entry in yen (0 for an index outside the array). */
    std::int32_t StakeOf(int index) const;

    int size() const { return m_count; }

private:
    struct Entry
    {
        bool active = false;
        double odds = 0.0;
        double weight = 0.0;
        std::int32_t stake = 0;
    };

    [[nodiscard]] int distribute(int amount);

    TErrorLog *m_log;
    std::vector<Entry> m_entries;
    int m_count = 0;
};

} // namespace mirvek
