// The generator's output is a function of its seed and options alone.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "base/atomicfile.h"
#include "feedgentestsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

// Every file below a folder (relative path -> bytes), mirvek.ini left out
// because it names the folder itself.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    // Sorted by path, so the order in which the directory walk returns the files plays no part.
    // Hidden files and empty folders are not recorded.
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QString rel = QDir(root).relativeFilePath(p);
        // The path is relative, so this drops the file at the top of the folder and would keep one
        // of the same name further down.
        if (rel == QLatin1String("mirvek.ini"))
            continue;
        QByteArray bytes;
        readWholeFile(p, &bytes);
        files.insert(rel, bytes);
    }
    return files;
}

TEST(FeedgenDeterminism, SameSeedAndOptionsGiveTheSameBytes)
{
    // The seed's value stands at index 5 of this list, and the third run below replaces it by that
    // position. Keep the order when adding options.
    const QStringList args = { QStringLiteral("--from"), QStringLiteral("20240106"), QStringLiteral("--to"),
        QStringLiteral("20240109"), QStringLiteral("--seed"), QStringLiteral("42"), QStringLiteral("--courses"),
        QStringLiteral("06,08,44,45,54") };
    QTemporaryDir a, b, c;
    ASSERT_EQ(runFeedgen(a.path(), args), 0);
    ASSERT_EQ(runFeedgen(b.path(), args), 0);
    const QMap<QString, QByteArray> first = snapshot(a.path());
    const QMap<QString, QByteArray> second = snapshot(b.path());
    // Two empty folders would be equal as well, so the generator must first have written a good
    // number of files.
    ASSERT_GT(first.size(), 50);
    // The names are compared as a whole, which also catches a file that exists in the second run
    // alone; the loop below looks just at the first run's paths.
    EXPECT_EQ(first.keys(), second.keys());
    for (auto it = first.cbegin(); it != first.cend(); ++it)
        EXPECT_TRUE(it.value() == second.value(it.key())) << it.key().toStdString();

    // another seed draws another world with the same file set; only the real-time day's
    // snapshots are named by their announcement times, which belong to the world
    QStringList other = args;
    // Index 5 holds the value after --seed, so 42 becomes 43 and everything else stays as it was.
    other[5] = QStringLiteral("43");
    ASSERT_EQ(runFeedgen(c.path(), other), 0);
    const QMap<QString, QByteArray> third = snapshot(c.path());
    // Matches a path such as ".../RT/0B31/20240106/x.txt": a folder of 0B and two digits, followed
    // by a folder made of digits.
    static const QRegularExpression timed(QStringLiteral("/RT/0B\\d\\d/\\d+/"));
    const auto untimed = [](const QMap<QString, QByteArray> &files) {
        QStringList keys;
        for (const QString &k : files.keys())
            if (!timed.match(k).hasMatch())
                keys << k;
        return keys;
    };
    EXPECT_EQ(untimed(first), untimed(third));
    // Shows that the filter removed something. Without time-named files in the first run, leaving
    // them out would be pointless.
    EXPECT_LT(untimed(first).size(), first.size());
    // Also fails if the file is missing from both runs, since value then returns empty bytes twice
    // and they are equal.
    EXPECT_NE(first.value(QStringLiteral("feed/JV/RACE/20240106173000-HR_1_20240106.txt")),
        third.value(QStringLiteral("feed/JV/RACE/20240106173000-HR_1_20240106.txt")));
}

// Generates 6 January once alone and once inside the week from the 1st to the 7th. The week holds
// more files, so the comparison goes one way, from the single day to the week.
TEST(FeedgenDeterminism, ADayIsTheSameWhateverRangeItIsGeneratedIn)
{
    QTemporaryDir a, b;
    ASSERT_EQ(runFeedgen(a.path(),
                  { QStringLiteral("--from"), QStringLiteral("20240106"), QStringLiteral("--to"),
                      QStringLiteral("20240106"), QStringLiteral("--realtime-day"), QStringLiteral("none") }),
        0);
    ASSERT_EQ(runFeedgen(b.path(),
                  { QStringLiteral("--from"), QStringLiteral("20240101"), QStringLiteral("--to"),
                      QStringLiteral("20240107"), QStringLiteral("--realtime-day"), QStringLiteral("none") }),
        0);
    const QMap<QString, QByteArray> day = snapshot(a.path());
    const QMap<QString, QByteArray> week = snapshot(b.path());
    int compared = 0;
    for (auto it = day.cbegin(); it != day.cend(); ++it) {
        // These files are left out of the comparison, so the test makes no statement about whether
        // they depend on the range.
        if (it.key().startsWith(QLatin1String("Data/Jusoku")) || it.key() == QLatin1String("Data/item.dat"))
            continue;
        // Must come before the comparison, because value returns empty bytes for an unknown path
        // and would hide the real reason.
        ASSERT_TRUE(week.contains(it.key())) << it.key().toStdString();
        EXPECT_TRUE(it.value() == week.value(it.key())) << it.key().toStdString();
        ++compared;
    }
    // Counts what was really compared, so the skips above cannot empty the test unnoticed.
    EXPECT_GT(compared, 20);
}

TEST(FeedgenDeterminism, BadArgumentsAreRefusedAndWriteNothing)
{
    // In order: a day that does not exist, an end before the start, an unknown course, a seed that
    // is not a number, and a missing --to.
    const QList<QStringList> cases = {
        { QStringLiteral("--from"), QStringLiteral("20240132"), QStringLiteral("--to"), QStringLiteral("20240201") },
        { QStringLiteral("--from"), QStringLiteral("20240110"), QStringLiteral("--to"), QStringLiteral("20240101") },
        { QStringLiteral("--from"), QStringLiteral("20240101"), QStringLiteral("--to"), QStringLiteral("20240102"),
            QStringLiteral("--courses"), QStringLiteral("99") },
        { QStringLiteral("--from"), QStringLiteral("20240101"), QStringLiteral("--to"), QStringLiteral("20240102"),
            QStringLiteral("--seed"), QStringLiteral("x") },
        { QStringLiteral("--from"), QStringLiteral("20240101") },
    };
    for (const QStringList &args : cases) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        // A new folder for each case, so that a file written by one cannot be blamed on another.
        QTemporaryDir dir;
        QString output;
        EXPECT_EQ(runFeedgen(dir.path(), args, &output), 2);
        EXPECT_FALSE(output.isEmpty());
        // Stricter than snapshot: the listing takes in folders and mirvek.ini too, so the
        // arguments must be refused before anything is created.
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }
}

} // namespace
