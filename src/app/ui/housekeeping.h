#pragma once

#include <QDate>
#include <QString>

namespace mirvek {

class ShellServices;

/**
 * Deletes old files at shutdown, below the program folder. A file or folder
 * goes only when today minus the date in its name is greater than the limit:
 * "Log/Log<yyyymmdd>*.txt" and "IpatLog/Ipat<yyyymmdd>*.txt" with logDays,
 * "Sokuho/<yyyymmdd>" folders (their files, then the folder) with sokuhoDays.
 * Names without a valid date are left alone. Returns the number of files and
 * folders removed.
 */
int deleteOldFiles(const QString &programFolder, const QDate &today, int logDays, int sokuhoDays);

/**
 * Empties the "data" and "cache" folders below a data-service control's save
 * folder: files directly inside are deleted, sub-folders go to the trash
 * whole. False when something could not be removed.
 */
bool emptyDownloadCache(const QString &saveFolder, ShellServices *shell);

} // namespace mirvek
