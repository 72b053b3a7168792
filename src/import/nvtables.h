#pragma once

#include "import/recordtables.h"

namespace mirvek {

/**
 * Record tables of local racing (UmaConn): odds files below db/NAR, the OA
 * odds kind, WF records into the TU file, and the local row rules.
 */
class TNVTables : public TRecordTables
{
public:
    TNVTables(TdmdQX &dm, TErrorLog *log, const QString &programFolder);
};

} // namespace mirvek
