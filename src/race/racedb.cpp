#include "race/race.h"

#include "app/resultcodes.h"

namespace mirvek {

// Database reads of the race model.

int TRace::LoadRaceInfo()
{
    return rc::Failed;
}

int TRace::LoadEntries()
{
    return loadEntriesImpl(true);
}

int TRace::LoadEntriesForSimulation()
{
    return loadEntriesImpl(false);
}

int TRace::loadEntriesImpl(bool)
{
    return rc::Failed;
}

bool TRace::IsKochiFinalRace()
{
    return false;
}

int TRace::ApplyBreakingNewsGoing()
{
    return rc::Ok;
}

int TRace::ApplyBreakingNewsRunners()
{
    return rc::Ok;
}

} // namespace mirvek
