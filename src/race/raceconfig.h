#pragma once

#include "race/probability.h"
#include "race/race.h"

namespace mirvek {

class TConfig;

/** The odds-reading settings of the race model from the configuration. */
RaceOddsSettings raceOddsSettings(const TConfig &config);

/**
 * The probability settings from the configuration. The blend step is left
 * empty: the caller sets it to the race's ComputeBlendedValues.
 */
ProbabilitySettings raceProbabilitySettings(const TConfig &config);

/** The configured hit-rate correction: mode 0/1/2, multiplication and subtraction coefficients. */
struct HitRateCorrectionSettings
{
    int mode = 0;
    double multiplication = 1.0;
    double subtraction = 1.0;
};
HitRateCorrectionSettings raceHitRateCorrection(const TConfig &config);

} // namespace mirvek
