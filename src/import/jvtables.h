#pragma once

#include "import/recordtables.h"

namespace mirvek {

/** Record tables of central racing (JV-Link): odds files below db/JRA. */
class TJVTables : public TRecordTables
{
public:
    TJVTables(TdmdQX &dm, TErrorLog *log, const QString &programFolder);
};

} // namespace mirvek
