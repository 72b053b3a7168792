#pragma once

#include <vector>

#include "race/probability.h"
#include "race/race.h"
#include "race/raceconfig.h"

namespace mirvek {

class RaceIndexSource;
class TConfig;

/** Which odds a race evaluation reads. */
struct RaceOddsRequest
{
    /** The bet types whose readers run, in order (stopping at a failing reader); empty: all odds through LoadAllOdds.
     */
    std::vector<int> betTypes;
    /** After all odds: the combined vote shares ("予測オッズ" needs them). */
    bool shares = false;
    /** After the shares: odds estimated from them replace the read odds. */
    bool estimated = false;
};

/** The settings of one race evaluation (the console's race table, the backtest, the race day). */
struct RaceEvaluationSettings
{
    double exponent = 4.0; ///< 単勝率の乗数
    ProbabilitySettings probability; ///< with its blend step set to the race's ComputeBlendedValues
    HitRateCorrectionSettings correction; ///< of the hit rates
    RaceOddsRequest odds;
    int hitRateTypes = betno::All; ///< bet type 1..8 or betno::All
    bool runnerRates = true; ///< rank again and compute the runners' top-2/top-3 rates after the hit rates

    /** The configured probability and correction settings with this exponent, all odds, all types. */
    static RaceEvaluationSettings fromConfig(const TConfig &config, double exponent);
};

/** How far a race evaluation got: the result code of each step that ran (0 when it did not run). */
struct RaceEvaluation
{
    int odds = 0; ///< 0, -902 when 単勝 is not on sale, -900 when a reader failed (then nothing else ran)
    int blend = 0; ///< blend weights: 0, or -900 when no blended item is present
    int winRates = 0; ///< 0, or -900 when no runner has a blended rate (then no probabilities)
    bool evaluated() const { return odds != -900 && winRates == 0; }
};

// The steps of the pipeline, in their order; a caller that filters races
// between steps (the backtest) runs them one by one.

/** Reads the requested odds; the result of LoadAllOdds, or -900 when one of the listed readers failed. */
[[nodiscard]] int LoadRaceOdds(
    TRace &race, bool central, const RaceOddsRequest &request, const ProbabilitySettings &probability);
/** Reads the index values through the index side; then the blend weights (its result). */
[[nodiscard]] int LoadRaceIndexes(TRace &race, RaceIndexSource &indexes);
/** Win rates with the exponent, rule values and the rule ranking; the result of ComputeWinRates. */
[[nodiscard]] int ComputeRaceWinRates(TRace &race, double exponent, const ProbabilitySettings &probability);
/** Hit rates with a correction, expected values, and (runnerRates) the ranking and the runners' rates. */
void ComputeRaceProbabilities(
    TRace &race, int betTypes, int correctionMode, double multiplication, double subtraction, bool runnerRates);

/**
 * The whole evaluation of a loaded race (info and entries in): odds, index
 * values and blend, win rates, hit rates, expected values and rule ranking.
 * A failing blend does not stop it (the win rates then tell); a failing odds
 * reader and failing win rates do.
 */
[[nodiscard]] RaceEvaluation EvaluateRace(
    TRace &race, bool central, RaceIndexSource &indexes, const RaceEvaluationSettings &settings);

/**
 * The odds load the screens use: all odds (with the return rates and the
 * per-runner figures), then the combined vote shares; with estimated on, the
 * odds are then replaced by odds estimated from those shares ("予測オッズ").
 * Returns what LoadAllOdds returned; shares and estimates only follow a 0.
 */
[[nodiscard]] int LoadOddsWithShares(TRace &race, bool central, bool estimated, const ProbabilitySettings &settings);

} // namespace mirvek
