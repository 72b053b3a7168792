/*
 * Builds the shared record tables for family JV, adding nothing.
 */
#include "import/jvtables.h"

namespace mirvek {

TJVTables::TJVTables(TdmdQX &dm, TErrorLog *log, const QString &programFolder)
    : TRecordTables(DataLinkFamily::JV, dm, log, programFolder)
{ }

} // namespace mirvek
