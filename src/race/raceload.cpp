/*
 * Loads all odds, then derives combined shares and, on request, estimated odds; any result but Ok
 * returns before both derivations.
 */
#include "race/raceload.h"

#include "base/resultcodes.h"

namespace mirvek {

int LoadOddsWithShares(TRace &race, bool central, bool estimated, const ProbabilitySettings &settings)
{
    const int result = race.LoadAllOdds(central);
    if (result != rc::Ok)
        return result;
    ComputeCombinedShares(race, central, settings);
    if (estimated)
        EstimateOddsFromShares(race, settings);
    return rc::Ok;
}

} // namespace mirvek
