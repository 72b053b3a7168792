#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <QString>

namespace mirvek {

/** One bet bought in a race. */
struct PurchaseBet
{
    std::uint8_t betType = 0; ///< BetType 1..8
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    std::uint8_t third = 0;
    std::int32_t units = 0; ///< stake / 100, rounded down
    std::int32_t stake = 0; ///< yen
};

/**
 * The bets bought in one race with their running totals, and on race day the
 * fixed-width vote lines of one voting account, merged into nagashi and
 * formation lines to save lines.
 */
class TTohyoKaime
{
public:
    static constexpr int Capacity = 5000;
    static constexpr int CentralLineLength = 72;
    static constexpr int LocalLineLength = 90;

    TTohyoKaime() = default;

    /** Count, totals and every record cleared. */
    void ClearPurchases();
    /**
     * Stores a bet (units = stake / 100), adds the stake to the total stake and
     * the hit rate to the sum of hit rates.
     * @return 0; -906 when the list is full; -900 for a bet type outside 1..8,
     *         a number outside 0..24 or a negative stake (nothing stored).
     */
    [[nodiscard]] int AddPurchase(int betType, int first, double hitRate, std::int32_t stake, int third, int second);
    /** Adds stake x (odds x hit rate) to the expected value total (odds in times, hit rate in percent). */
    void AddExpectedReturn(std::int32_t stake, double odds, double hitRate);
    /**
     * Ends a race's purchase decision: the expected value total becomes the
     * stake-weighted mean expected value of the purchases (0 without stake).
     */
    void FinishExpectedValue();

    int count() const { return m_count; }
    std::int64_t totalStake() const { return m_totalStake; }
    double hitRateSum() const { return m_hitRateSum; }
    double expectedValueTotal() const { return m_expectedValueTotal; }
    const PurchaseBet &at(int i) const { return m_bets[static_cast<std::size_t>(i)]; }

    /** n empty lines (earlier lines are dropped). */
    void InitVoteLines(int n);
    /**
     * Merges a central vote line (72 characters) into the store: 単勝 and 複勝
     * lines are kept as they are, two-horse bets become nagashi lines, three-
     * horse bets formation lines, joined with a stored line of the same race,
     * bet type, leading masks and units. New lines go to the first empty entry;
     * the store grows when none is left.
     * @return 0; -900 for a line that is not a central vote line (not stored).
     */
    [[nodiscard]] int MergeVoteLine(const QString &line);
    /** The same for local vote lines (90 characters, voting-order bet types). */
    [[nodiscard]] int MergeVoteLineLocal(const QString &line);

    /** The store, including empty entries (empty strings). */
    const std::vector<QString> &voteLines() const { return m_lines; }
    /** Number of non-empty lines. */
    int voteLineCount() const;

private:
    [[nodiscard]] int merge(const QString &line, bool local);
    void store(const QString &line);

    std::array<PurchaseBet, Capacity> m_bets {};
    int m_count = 0;
    std::int64_t m_totalStake = 0;
    double m_hitRateSum = 0.0;
    double m_expectedValueTotal = 0.0;
    std::vector<QString> m_lines;
};

} // namespace mirvek
