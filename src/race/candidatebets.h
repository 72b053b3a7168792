#pragma once

#include <array>
#include <cstdint>

#include "race/stakedistribution.h"

namespace mirvek {

class TErrorLog;

/** One candidate bet of a race. */
struct CandidateBet
{
    bool selected = false; ///< marked for purchase by SelectCandidates
    bool substitute = false; ///< the bet stands for a substitute set
    std::uint8_t betType = 0; ///< BetType 1..8
    std::uint8_t first = 0; ///< horse numbers (brackets for 枠連); 0 when not used
    std::uint8_t second = 0;
    std::uint8_t third = 0;
    double hitRate = 0.0; ///< percent
    std::int64_t odds = 0; ///< odds x 10000 (tenths x 1000)
    std::int32_t units = 0; ///< stake / 100, rounded down
    std::int32_t stake = 0; ///< yen
};

/**
 * The candidate bets of one race as the extraction produces them: they get
 * stakes by one of the three distribution methods of the screens and are
 * marked for purchase within a budget. Fixed capacity; nothing is allocated
 * per race.
 */
class TTempKaime
{
public:
    static constexpr int Capacity = 5000;

    /** Distribution methods of DistributeAmount. */
    enum Method { EqualStake = 0, ByHitRate = 1, EqualPayout = 2 };

    explicit TTempKaime(TErrorLog *log = nullptr);

    void ClearCandidates();
    /**
     * Appends a bet with units = stake / 100 and adds its stake to the total.
     * @return 0; -906 when the list is full (nothing changes); -999 when the
     *         bet cannot be stored (a bet type outside 1..8, a number above 24,
     *         a negative stake), logged.
     */
    [[nodiscard]] int AddCandidate(bool substitute, int betType, std::int32_t stake, std::int32_t oddsTenths,
        double hitRate, int first, int second, int third);
    /**
     * Gives every bet a stake by method (0 均等買い, 1 的中率買い, 2 均等払い戻し).
     * @return 0; -902 without bets; -900 for amount 0, an unknown method, a
     *         stake beyond 32 bits or a failed equal-payout distribution;
     *         -999 on an exception (logged).
     */
    [[nodiscard]] int DistributeAmount(int method, std::int32_t amount);
    /**
     * Marks the bets to buy: all of them without a limit; with a limit, rule
     * 0 takes all or nothing by the total stake, rule 1 takes the bets of
     * highest hit rate while the running stake stays within the budget.
     * @return 0; -902 without bets; -900 for an unknown rule.
     */
    [[nodiscard]] int SelectCandidates(bool limitByBudget, int rule, std::int64_t budget);
    /** Largest hit rate first; equal rates keep their order. */
    void SortByHitRate();
    /** Ascending by first, second, third (as the text of two-digit numbers); stable. */
    void SortByCombination();

    int count() const { return m_count; }
    int selectedCount() const { return m_selected; }
    int selectedSubstituteCount() const { return m_selectedSubstitutes; }
    std::int64_t totalStake() const { return m_totalStake; }
    /** Bet i (0-based, below count()). */
    const CandidateBet &at(int i) const { return m_bets[static_cast<std::size_t>(i)]; }
    CandidateBet &at(int i) { return m_bets[static_cast<std::size_t>(i)]; }

private:
    void setStake(CandidateBet &bet, std::int32_t stake);
    [[nodiscard]] int distribute(int method, std::int32_t amount);

    TErrorLog *m_log;
    std::array<CandidateBet, Capacity> m_bets {};
    int m_count = 0;
    int m_selected = 0;
    int m_selectedSubstitutes = 0;
    std::int64_t m_totalStake = 0;
    THaibun m_haibun;
};

} // namespace mirvek
