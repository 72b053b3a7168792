#pragma once

#include "autovote/processrace.h"

namespace mirvek {

class ImportEngine;

/** The race day's real-time imports through the import engines of the two data services. */
class ImportRealtimeFetcher final : public RealtimeFetcher
{
public:
    /** Either engine may be null when its service is not installed (the fetch then fails). */
    ImportRealtimeFetcher(ImportEngine *central, ImportEngine *local)
        : m_central(central)
        , m_local(local)
    { }

    [[nodiscard]] int FetchDayData(bool central, const QDate &date) override;
    [[nodiscard]] int FetchOdds(bool central, const QDate &date, const QString &course, int raceNo) override;

private:
    ImportEngine *m_central;
    ImportEngine *m_local;
};

} // namespace mirvek
