/*
 * Builds the shared record tables for family NV, adding nothing.
 */
#include "import/nvtables.h"

namespace mirvek {

TNVTables::TNVTables(TdmdQX &dm, TErrorLog *log, const QString &programFolder)
    : TRecordTables(DataLinkFamily::NV, dm, log, programFolder)
{ }

} // namespace mirvek
