#pragma once

#include "race/probability.h"
#include "race/race.h"

namespace mirvek {

/**
 * The odds load the screens use: all odds (with the return rates and the
 * per-runner figures), then the combined vote shares; with estimated on, the
 * odds are then replaced by odds estimated from those shares ("予測オッズ").
 * Returns what LoadAllOdds returned; shares and estimates only follow a 0.
 */
int LoadOddsWithShares(TRace &race, bool central, bool estimated, const ProbabilitySettings &settings);

} // namespace mirvek
