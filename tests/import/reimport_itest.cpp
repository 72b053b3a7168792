/*
 * Checks that an import cut short leaves nothing behind that a later full import cannot put right.
 * One uninterrupted import sets the expected database snapshot. Other program folders, prepared
 * with the same feed, have their import broken off by a kill or by Ctrl-C, are imported again and
 * must then give that same snapshot. The built programs run as separate processes, so the halt
 * strikes a real import.
 */
#include <QDir>
#include <QProcess>

#include <csignal>

#include <gtest/gtest.h>

#include "base/resultcodes.h"
#include "databasesnapshot.h"
#include "import/datamodule.h"
#include "import/sqlitedb.h"
#include "testsupport.h"

using namespace mirvek;

namespace {

bool run(const QString &program, const QStringList &args)
{
    return test::runBuiltProgram(program, args) == 0;
}

/** Makes a program folder with a generated feed of one week, central and local. */
void prepare(const QString &home)
{
    // A failing ASSERT_TRUE leaves only this function; the calling test records the failure and
    // goes on to its next step.
    ASSERT_TRUE(run(QStringLiteral("mirvek-cli"), { QStringLiteral("init"), QStringLiteral("--home"), home }));
    ASSERT_TRUE(run(QStringLiteral("mirvek-feedgen"),
        { QStringLiteral("--home"), home, QStringLiteral("--from"), QStringLiteral("20240101"), QStringLiteral("--to"),
            QStringLiteral("20240108"), QStringLiteral("--courses"), QStringLiteral("06,08,44,45"),
            QStringLiteral("--realtime-day"), QStringLiteral("none") }));
}

QStringList snapshot(const QString &home)
{
    return test::databaseSnapshot(home);
}

} // namespace

TEST(Reimport, KilledImportFollowedByAFullOneEqualsOneCleanImport)
{
    test::TempProgramFolder clean;
    prepare(clean.path());
    ASSERT_TRUE(
        run(QStringLiteral("mirvek-cli"), { QStringLiteral("import"), QStringLiteral("--home"), clean.path() }));
    const QStringList expected = snapshot(clean.path());
    // Without a lower bound, imports that stored next to nothing would count as equal.
    ASSERT_GT(expected.size(), 100);

    for (int killAfterMs : { 250 }) {
        SCOPED_TRACE(killAfterMs);
        test::TempProgramFolder killed;
        prepare(killed.path());
        QProcess p;
        p.start(test::builtProgramPath(QStringLiteral("mirvek-cli")),
            { QStringLiteral("import"), QStringLiteral("--home"), killed.path() });
        ASSERT_TRUE(p.waitForStarted());
        // The wait doubles as the delay before the kill. An import that ends within 250 ms is not
        // killed, and the second run then imports over a complete database.
        p.waitForFinished(killAfterMs);
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
        ASSERT_TRUE(
            run(QStringLiteral("mirvek-cli"), { QStringLiteral("import"), QStringLiteral("--home"), killed.path() }));
        EXPECT_EQ(snapshot(killed.path()), expected);
    }

#ifdef Q_OS_UNIX
    // Ctrl-C while the download never completes: the import stops and says so,
    // and the next import completes the work.
    test::TempProgramFolder interrupted;
    prepare(interrupted.path());
    interrupted.writeFile(QStringLiteral("feed/JV/faults.ini"), "[Status]\r\nStall=1\r\n");
    QProcess p;
    p.start(test::builtProgramPath(QStringLiteral("mirvek-cli")),
        { QStringLiteral("import"), QStringLiteral("--home"), interrupted.path() });
    ASSERT_TRUE(p.waitForReadyRead(60000)); // the first line: the import has begun
    ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), SIGINT), 0);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    // 128 plus 2, the number of SIGINT. Together with NormalExit it shows that the program caught
    // the signal and ended by itself instead of dying from it.
    EXPECT_EQ(p.exitCode(), 130);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("中止しました")));
    // Left in place, the fault would stall the next import as well.
    ASSERT_TRUE(QFile::remove(interrupted.filePath(QStringLiteral("feed/JV/faults.ini"))));
    ASSERT_TRUE(
        run(QStringLiteral("mirvek-cli"), { QStringLiteral("import"), QStringLiteral("--home"), interrupted.path() }));
    EXPECT_EQ(snapshot(interrupted.path()), expected);
#endif
}
