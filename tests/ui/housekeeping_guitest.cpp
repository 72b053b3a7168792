/*
 * Runs the clean-up of dated files and of the download cache against real files in temporary
 * folders. The first test writes a table of files, calls deleteOldFiles with a fixed day, and
 * compares what is left with the table. The second empties a cache through a fake shell that
 * records what it was asked to trash.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/ui/housekeeping.h"
#include "uitestsupport.h"

using namespace mirvek;

TEST(Housekeeping, DeletesOnlyWhatIsOlderThanTheLimit)
{
    test::TempProgramFolder home;
    // A fixed day keeps the limits independent of the run date: 7 days back is 13 June and 14 days
    // back is 6 June.
    const QDate today(2024, 6, 20);
    // Limit 7 days for logs, 14 for real-time folders.
    struct File
    {
        const char *path;
        bool survives;
    } files[] = {
        { "Log/Log20240613.txt", true }, // exactly 7 days old
        { "Log/Log20240612.txt", false }, // 8 days
        { "Log/Log2024061x.txt", true }, // no date in the name
        { "Log/Other20240101.txt", true }, // not a log file
        { "Log/Log20240101.dat", true }, // not a text file
        { "IpatLog/Ipat20240613_1.txt", true }, { "IpatLog/Ipat20240612_1.txt", false },
        { "Sokuho/20240606/a.txt", true }, // 14 days
        { "Sokuho/20240605/a.txt", false }, // 15 days
        { "Sokuho/202406050/a.txt", true }, // name not 8 characters
    };
    for (const File &f : files)
        home.writeFile(QString::fromLatin1(f.path), "x");

    deleteOldFiles(home.path(), today, 7, 14);
    for (const File &f : files) {
        SCOPED_TRACE(f.path);
        EXPECT_EQ(QFile::exists(home.filePath(QString::fromLatin1(f.path))), f.survives);
    }
    // The loop looks at files alone, so the expired day folder itself is checked here.
    EXPECT_FALSE(QDir(home.filePath(QStringLiteral("Sokuho/20240605"))).exists());
    EXPECT_TRUE(QDir(home.filePath(QStringLiteral("Sokuho/20240606"))).exists());
}

TEST(Housekeeping, EmptyingTheDownloadCacheKeepsTheFoldersThemselves)
{
    test::TempProgramFolder save;
    save.writeFile(QStringLiteral("data/a.jvd"), "x");
    save.writeFile(QStringLiteral("data/2024/b.jvd"), "x");
    save.writeFile(QStringLiteral("cache/c.jvd"), "x");
    save.writeFile(QStringLiteral("other/d.jvd"), "x");
    test::FakeShell shell;
    EXPECT_TRUE(emptyDownloadCache(save.path(), &shell));
    EXPECT_TRUE(QDir(save.filePath(QStringLiteral("data"))).isEmpty());
    EXPECT_TRUE(QDir(save.filePath(QStringLiteral("cache"))).isEmpty());
    EXPECT_TRUE(QFile::exists(save.filePath(QStringLiteral("other/d.jvd"))));
    // Only the subfolder goes through the shell; data/a.jvd and cache/c.jvd are gone as well but
    // must not be listed.
    EXPECT_EQ(shell.trashed, QStringList { save.filePath(QStringLiteral("data/2024")) });
}
