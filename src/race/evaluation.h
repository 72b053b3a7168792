#pragma once

#include <cstdint>

namespace mirvek {

class TRace;

/** The sets of combinations that substitute tickets are made of. */
enum class PatternKind {
    UmatanFrom, ///< 馬単 a→x for every x ≠ a
    SanrentanFrom, ///< ３連単 a→x→y
    WideWith, ///< ワイド of a with every other runner
    WakurenAsUmaren, ///< 馬連 of every horse of bracket a with every horse of bracket b
    WakurenAsUmatan, ///< both 馬単 orders of the same pairs
    UmarenAsWakuren, ///< the 枠連 of the brackets of a and b
    UmarenAsUmatan, ///< 馬単 a→b and b→a
    WideAsSanrenpuku, ///< ３連複 a–b–x for every other x
    UmatanAsSanrentan, ///< ３連単 a→b→x for every other x
    SanrenpukuAsSanrentan, ///< the six ３連単 orders of a, b, c
};

/** Clears entries 0..n of the race's evaluation list and its totals; count = 0. */
void ClearEvaluationList(TRace &race, int n);

/**
 * Appends a combination with its cell's odds and hit rate when the type is on
 * sale and the combination is valid; numbers of unordered types are sorted
 * first. A full list is logged (-999) and nothing is added.
 * @return whether the combination was added.
 */
bool AddCombination(TRace &race, int betType, int first, int second, int third);

/** Synthetic odds, total hit rate and expected value of the list. */
void SyntheticOdds(TRace &race);
/** The same, with the expected value taken from the given hit rate (percent). */
void SyntheticOdds(TRace &race, double hitRate);

/** What SpreadStake gave out. */
struct SpreadResult
{
    std::int64_t total = 0; ///< yen staked
    int staked = 0; ///< entries given a stake
};

/**
 * Spreads amount yen over the list so that every entry would pay back about
 * the same (in 100-yen steps; the entries of highest hit rate first when the
 * amount cannot cover them all).
 */
SpreadResult SpreadStake(TRace &race, std::int32_t amount);

/**
 * Fills the list with every combination of betType that contains runner
 * (for 馬単 and ３連単 only in the positions asked for) and has odds, then
 * computes its totals.
 * @return 0 with the set's expected value (percent) and synthetic odds
 *         (times); -900 for a bet type outside 1..8 (shown to the user).
 */
[[nodiscard]] int FillRunnerCombinations(TRace &race, int runner, int betType, bool asFirst, bool asSecond,
    bool asThird, double *expectedValue, double *syntheticOdds);

/** Clears the list and fills it with a substitute set. @return the number of combinations listed. */
[[nodiscard]] int FillPattern(TRace &race, PatternKind kind, int a, int b = 0, int c = 0);

/**
 * The set that stands for a bet of betType when it is bought as
 * substituteType (numbers as the bet's first, second, third).
 * @return the number of combinations listed; -900 for a pair of types that
 *         has no substitute set.
 */
[[nodiscard]] int FillSubstitutePattern(TRace &race, int betType, int substituteType, int first, int second, int third);

/**
 * Looks for up to two sets of a richer bet type that cover the bet and that
 * the stake can buy at 100 yen a point, and marks those that pay better.
 * Results are in race.substitutes.
 */
void ComputeSubstitutes(
    TRace &race, int betType, int first, bool restricted, std::int32_t stake, int third, int second);
/** The same, but 単勝 and 複勝 sets are valued with the bet's own hit rate. */
void ComputeSubstitutesSingleRate(
    TRace &race, int betType, int first, bool restricted, std::int32_t stake, int third, int second);

} // namespace mirvek
