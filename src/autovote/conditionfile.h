#pragma once

#include <QString>
#include <QStringList>

namespace mirvek {

/** What reading a condition list file ("AutoHandleJoken.dat" or a saved ".dat") gave. */
struct ConditionFileContent
{
    bool ok = false; ///< the file could be read (a missing file is not ok either)
    QString error; ///< why it could not be read
    QStringList lines; ///< the condition lines, one per non-empty line that holds fields
    QStringList skipped; ///< "n行目: reason" for every line left out, and for fields beyond the 133 of a line
};

/** The program folder's condition list file. */
QString conditionListPath(const QString &programFolder);

/**
 * Reads a condition list file (Shift-JIS, CR LF or LF). Empty lines are
 * passed over; a line whose bytes are not Shift-JIS is left out and named in
 * skipped, the other lines still load.
 */
ConditionFileContent readConditionFile(const QString &path);

/**
 * Writes the lines in Shift-JIS with CR LF through a temporary file, so a
 * crash leaves the old or the new file. False with *error on failure (the old
 * file is then untouched).
 */
bool writeConditionFile(const QString &path, const QStringList &lines, QString *error = nullptr);

} // namespace mirvek
