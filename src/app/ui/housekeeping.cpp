/*
 * Removes outdated logs and downloaded data. deleteOldFiles() goes by the date in a name, read
 * through nameDate(), and not by file times; emptyDownloadCache() goes by location alone. Neither
 * stops at a failure: the first leaves the item out of its count, the second goes on and returns
 * false at the end.
 */
#include "app/ui/housekeeping.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/shellservices.h"

namespace mirvek {
namespace {

// A name too short for eight characters after from gives an invalid date, which the callers take
// as "leave it alone".
QDate nameDate(const QString &name, int from)
{
    return QDate::fromString(name.mid(from, 8), QStringLiteral("yyyyMMdd"));
}

int deleteDatedFiles(const QDir &dir, const QString &prefix, const QDate &today, int days)
{
    int removed = 0;
    const QFileInfoList files = dir.entryInfoList({ QStringLiteral("*.txt") }, QDir::Files);
    for (const QFileInfo &fi : files) {
        if (!fi.fileName().startsWith(prefix))
            continue;
        const QDate d = nameDate(fi.fileName(), int(prefix.size()));
        // With a limit of 30, a file dated 1 January stays on 31 January (30 days) and goes on 1
        // February (31). Removal comes last in the condition, so only files really deleted are
        // counted.
        if (d.isValid() && d.daysTo(today) > days && QFile::remove(fi.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

} // namespace

int deleteOldFiles(const QString &programFolder, const QDate &today, int logDays, int sokuhoDays)
{
    const QDir root(programFolder);
    int removed = deleteDatedFiles(QDir(root.filePath(QStringLiteral("Log"))), QStringLiteral("Log"), today, logDays);
    removed += deleteDatedFiles(QDir(root.filePath(QStringLiteral("IpatLog"))), QStringLiteral("Ipat"), today, logDays);

    const QDir sokuho(root.filePath(QStringLiteral("Sokuho")));
    const QFileInfoList folders = sokuho.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &fi : folders) {
        // nameDate() reads just eight characters, so without this test "20240101bak" would pass as
        // a dated folder.
        if (fi.fileName().size() != 8)
            continue;
        const QDate d = nameDate(fi.fileName(), 0);
        if (!d.isValid() || d.daysTo(today) <= sokuhoDays)
            continue;
        QDir folder(fi.absoluteFilePath());
        // Hidden and system files are included because one left behind would keep the folder from
        // being removed.
        for (const QFileInfo &f : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (QFile::remove(f.absoluteFilePath()))
                ++removed;
        }
        // rmdir() removes only an empty folder, so one that holds a sub-folder or an undeletable
        // file stays.
        if (sokuho.rmdir(fi.fileName()))
            ++removed;
    }
    return removed;
}

bool emptyDownloadCache(const QString &saveFolder, ShellServices *shell)
{
    bool ok = true;
    for (const char *sub : { "data", "cache" }) {
        const QDir dir(QDir(saveFolder).filePath(QString::fromLatin1(sub)));
        // A missing folder counts as already empty, not as a failure.
        if (!dir.exists())
            continue;
        for (const QFileInfo &fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (!QFile::remove(fi.absoluteFilePath()))
                ok = false;
        }
        for (const QFileInfo &fi : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            // Without shell services sub-folders stay where they are and the result is false.
            if (!shell || !shell->moveToTrash(fi.absoluteFilePath()))
                ok = false;
        }
    }
    return ok;
}

} // namespace mirvek
