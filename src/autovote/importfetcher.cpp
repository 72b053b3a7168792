/*
 * Passes real-time fetches to the import engine that the central flag picks, and returns
 * rc::Failed when that engine is null.
 */
#include "autovote/importfetcher.h"

#include "base/resultcodes.h"
#include "import/importengine.h"

namespace mirvek {

int ImportRealtimeFetcher::FetchDayData(bool central, const QDate &date)
{
    ImportEngine *engine = central ? m_central : m_local;
    return engine ? engine->realtimeDayData(date) : rc::Failed;
}

int ImportRealtimeFetcher::FetchOdds(bool central, const QDate &date, const QString &course, int raceNo)
{
    ImportEngine *engine = central ? m_central : m_local;
    // The engine takes course and race before the date, unlike this method.
    return engine ? engine->realtimeOdds(course, raceNo, date) : rc::Failed;
}

} // namespace mirvek
