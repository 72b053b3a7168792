#include "base/batchedreplace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

using namespace mirvek;

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

void put(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

// Staged files stay old until the flush, read back new through source(), and
// only the newest content of a file staged twice goes in place.
TEST(BatchedReplace, TargetsChangeOnlyAtTheFlushAndKeepTheNewestContent)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.dat"));
    const QString b = dir.filePath(QStringLiteral("sub/b.dat"));
    put(a, "old a");
    ASSERT_TRUE(QFile::setPermissions(a, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));

    BatchedReplace batch;
    ASSERT_TRUE(batch.stage(a, "first a"));
    ASSERT_TRUE(batch.stage(b, "new b"));
    ASSERT_TRUE(batch.stage(a, "second a"));
    EXPECT_EQ(bytesOf(a), "old a");
    EXPECT_FALSE(QFile::exists(b));
    EXPECT_NE(batch.source(a), a);
    EXPECT_EQ(bytesOf(batch.source(a)), "second a");
    EXPECT_EQ(batch.source(dir.filePath(QStringLiteral("other.dat"))), dir.filePath(QStringLiteral("other.dat")));
    EXPECT_EQ(namesIn(dir.path()).size(), 2); // a.dat and one temporary file of it

    QString error;
    ASSERT_TRUE(batch.flush(&error)) << error.toStdString();
    EXPECT_TRUE(batch.isEmpty());
    EXPECT_EQ(bytesOf(a), "second a");
    EXPECT_EQ(bytesOf(b), "new b");
    EXPECT_EQ(namesIn(dir.path()), QStringList { QStringLiteral("a.dat") });
    EXPECT_EQ(namesIn(dir.filePath(QStringLiteral("sub"))), QStringList { QStringLiteral("b.dat") });
    EXPECT_EQ(QFile::permissions(a),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadUser | QFile::WriteUser);
}

// Lines are written each with CR LF, as joined text would be; a list changed
// after it was staged does not change what is written.
TEST(BatchedReplace, StagedLinesAreTheirJoinedText)
{
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.dat"));
    const QString small = dir.filePath(QStringLiteral("small.dat"));
    QList<QByteArray> lines;
    QByteArray joined;
    for (int i = 0; i < 300; ++i) {
        lines.append(i == 7 ? QByteArray() : QByteArray::number(i).repeated(i % 40 * 50 + 1));
        joined += lines.last() + "\r\n";
    }
    BatchedReplace batch;
    ASSERT_TRUE(batch.stageLines(big, lines));
    lines[0] = "changed after staging";
    ASSERT_TRUE(batch.stageLines(small, { "one" }));
    ASSERT_TRUE(batch.stageLines(dir.filePath(QStringLiteral("none.dat")), {}));
    QString error;
    ASSERT_TRUE(batch.flush(&error)) << error.toStdString();
    EXPECT_EQ(bytesOf(big), joined);
    EXPECT_EQ(bytesOf(small), "one\r\n");
    EXPECT_EQ(bytesOf(dir.filePath(QStringLiteral("none.dat"))), QByteArray());
}

// A batch puts itself in place when full (its files are read from their
// place from then on), and on destruction.
TEST(BatchedReplace, FlushesWhenFullAndWhenDestroyed)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b")),
                  c = dir.filePath(QStringLiteral("c"));
    {
        BatchedReplace batch(2);
        ASSERT_TRUE(batch.stage(a, "A"));
        EXPECT_FALSE(QFile::exists(a));
        ASSERT_TRUE(batch.stage(b, "B"));
        EXPECT_TRUE(batch.isEmpty());
        EXPECT_EQ(batch.source(a), a);
        EXPECT_EQ(bytesOf(a), "A");
        EXPECT_EQ(bytesOf(b), "B");
        ASSERT_TRUE(batch.stage(a, "A2")); // staged again once its first content is in place
        EXPECT_EQ(bytesOf(batch.source(a)), "A2");
        EXPECT_EQ(bytesOf(a), "A");
        ASSERT_TRUE(batch.stage(c, "C"));
        ASSERT_TRUE(batch.stage(dir.filePath(QStringLiteral("d")), "D"));
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("d"))));
    }
    EXPECT_EQ(bytesOf(a), "A2");
    EXPECT_EQ(bytesOf(c), "C");
    EXPECT_EQ(bytesOf(dir.filePath(QStringLiteral("d"))), "D");
    EXPECT_EQ(namesIn(dir.path()).size(), 4);
}

// A full batch that cannot be put in place fails the next stage or the flush,
// whichever comes first: nothing staged after it goes in place, and no
// temporary file is left.
TEST(BatchedReplace, FailedReplaceOfAFullBatchFailsWhatFollows)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b")),
                  c = dir.filePath(QStringLiteral("c"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("b/inside")))); // nothing can be renamed over b
    BatchedReplace batch(2);
    QString error;
    ASSERT_TRUE(batch.stage(a, "A", &error)) << error.toStdString();
    ASSERT_TRUE(batch.stage(b, "B", &error)) << error.toStdString();
    const bool ok = batch.stage(c, "C", &error) && batch.flush(&error);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(error.contains(b)) << error.toStdString();
    EXPECT_EQ(bytesOf(a), "A");
    EXPECT_FALSE(QFile::exists(c));
    EXPECT_EQ(namesIn(dir.path()), QStringList { QStringLiteral("a") });
}

// A replace that fails stops the flush with a reason: the files before it are
// in place, the others keep their old content and no temporary file is left.
TEST(BatchedReplace, FailedReplaceLeavesTheRestOldAndNoTemporaryFiles)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b")),
                  c = dir.filePath(QStringLiteral("c"));
    put(c, "old c");
    BatchedReplace batch;
    ASSERT_TRUE(batch.stage(a, "A"));
    ASSERT_TRUE(batch.stage(b, "B"));
    ASSERT_TRUE(batch.stage(c, "C"));
    // b became a folder with something in it: nothing can be renamed over it.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("b/inside"))));

    QString error;
    EXPECT_FALSE(batch.flush(&error));
    EXPECT_TRUE(error.contains(b)) << error.toStdString();
    EXPECT_TRUE(batch.isEmpty());
    EXPECT_EQ(bytesOf(a), "A");
    EXPECT_EQ(bytesOf(c), "old c");
    EXPECT_EQ(namesIn(dir.path()), (QStringList { QStringLiteral("a"), QStringLiteral("c") }));
}

// A file that cannot be staged says why and leaves nothing behind.
TEST(BatchedReplace, StageIntoAFileInsteadOfAFolderFails)
{
    QTemporaryDir dir;
    put(dir.filePath(QStringLiteral("plain")), "x");
    BatchedReplace batch;
    QString error;
    EXPECT_FALSE(batch.stage(dir.filePath(QStringLiteral("plain/a.dat")), "A", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(batch.isEmpty());
    EXPECT_EQ(namesIn(dir.path()), QStringList { QStringLiteral("plain") });
}

// A temporary file that cannot be filled fails the batch, whenever the write
// finishes: the targets keep their old content, nothing is left beside them,
// and the batch takes new files afterwards.
TEST(BatchedReplace, FailedWriteFailsTheBatchAndLeavesTheTargetsOld)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b"));
    put(a, "old a");
    struct rlimit unlimited
    {
    };
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    struct rlimit small = unlimited;
    small.rlim_cur = 1024;
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    BatchedReplace batch;
    QString error;
    const bool staged = batch.stage(a, QByteArray(4096, 'x'), &error) && batch.stage(b, "B", &error);
    const bool flushed = staged && batch.flush(&error);
    ::setrlimit(RLIMIT_FSIZE, &unlimited);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(flushed);
    EXPECT_TRUE(error.contains(a)) << error.toStdString();
    EXPECT_EQ(bytesOf(a), "old a");
    EXPECT_FALSE(QFile::exists(b));
    EXPECT_EQ(namesIn(dir.path()), QStringList { QStringLiteral("a") });

    ASSERT_TRUE(batch.stage(b, "B", &error)) << error.toStdString();
    ASSERT_TRUE(batch.flush(&error)) << error.toStdString();
    EXPECT_EQ(bytesOf(b), "B");
}

// The temporary files are made on the writer's thread: one that cannot be made
// fails the batch at the next flush, the targets stay old, and the batch takes
// new files afterwards.
TEST(BatchedReplace, TemporaryFileThatCannotBeMadeFailsTheBatch)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b"));
    put(a, "old a");
    BatchedReplace batch;
    QString error;
    ASSERT_TRUE(batch.stage(b, "B", &error)) << error.toStdString(); // the writer's thread is running
    (void)batch.source(b);
    struct rlimit files
    {
    };
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    // No file can be opened for a moment.
    struct rlimit none = files;
    none.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    const bool staged = batch.stage(a, "new a", &error);
    const bool flushed = staged && batch.flush(&error);
    ::setrlimit(RLIMIT_NOFILE, &files);

    EXPECT_TRUE(staged);
    EXPECT_FALSE(flushed);
    EXPECT_TRUE(error.contains(a)) << error.toStdString();
    EXPECT_EQ(bytesOf(a), "old a");
    EXPECT_FALSE(QFile::exists(b));
    EXPECT_EQ(namesIn(dir.path()), QStringList { QStringLiteral("a") });

    ASSERT_TRUE(batch.stage(a, "new a", &error)) << error.toStdString();
    ASSERT_TRUE(batch.flush(&error)) << error.toStdString();
    EXPECT_EQ(bytesOf(a), "new a");
}
