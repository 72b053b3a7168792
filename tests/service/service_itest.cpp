/*
 * Starts the built mirvek-service program as a child process and checks what a caller sees of it:
 * exit status, standard output and standard error. runService prepares the environment, waits for
 * the end and hands back a ProgramRun, which the tests compare with expected values. The refresh
 * test supplies its data through a temporary folder.
 */
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include "testsupport.h"

using namespace mirvek;

namespace {

struct ProgramRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// A failed start, a crash or a run over 60 seconds returns the untouched ProgramRun, so exitCode
// stays -1, which no test expects.
ProgramRun runService(const QStringList &args, const QString &unavailableControls = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the child's copy is edited; a value inherited from the caller's shell could otherwise
    // change the result.
    env.remove(QStringLiteral("MIRVEK_HOME"));
    if (unavailableControls.isEmpty())
        env.remove(QStringLiteral("MIRVEK_UNAVAILABLE_CONTROLS"));
    else
        env.insert(QStringLiteral("MIRVEK_UNAVAILABLE_CONTROLS"), unavailableControls);
    p.setProcessEnvironment(env);
    p.start(test::builtProgramPath(QStringLiteral("mirvek-service")), args);
    ProgramRun r;
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

TEST(ServiceProgram, HelpVersionAndCommandLineErrors)
{
    ASSERT_FALSE(test::builtProgramPath(QStringLiteral("mirvek-service")).isEmpty());
    const ProgramRun help = runService({ QStringLiteral("--help") });
    EXPECT_EQ(help.exitCode, 0);
    for (const char *needle : { "--date", "33", "231", "999" })
        EXPECT_TRUE(help.out.contains(QString::fromLatin1(needle))) << needle;

    const ProgramRun version = runService({ QStringLiteral("--version") });
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.trimmed(), QStringLiteral("mirvek-service " MIRVEK_VERSION));

    // December has no 32nd day, --date lacks its value, the third option is unknown and a stall
    // time-out of 0 is refused.
    for (const QStringList &args : { QStringList { QStringLiteral("--date"), QStringLiteral("20261232") },
             QStringList { QStringLiteral("--date") }, QStringList { QStringLiteral("--frobnicate") },
             QStringList { QStringLiteral("--stall-timeout"), QStringLiteral("0") } }) {
        const ProgramRun r = runService(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
}

TEST(ServiceProgram, ExitStatusOfTheProcess)
{
    test::TempProgramFolder home;
    // Noon on 10 December lies within the seven days before Saturday 12 December at whatever time
    // of day the test runs.
    for (const char *spec : { "TOKU", "BLOD", "MING", "SLOP", "YSCH" })
        home.writeFile(QStringLiteral("feed/JV/%1/20261210120000-%1.txt").arg(QString::fromLatin1(spec)), "X\r\n");
    const QStringList saturday { QStringLiteral("--home"), home.path(), QStringLiteral("--date"),
        QStringLiteral("20261212") };

    const ProgramRun refreshed = runService(saturday);
    EXPECT_EQ(refreshed.exitCode, 33) << refreshed.err.toStdString();
    EXPECT_EQ(refreshed.out.count(QStringLiteral("ダウンロード完了")), 5) << refreshed.out.toStdString();
    EXPECT_LT(refreshed.out.indexOf(QStringLiteral("TOKU")), refreshed.out.indexOf(QStringLiteral("YSCH")));

    // 13 December 2026 is a Sunday: the program says so and still ends with the normal status 33.
    const ProgramRun sunday = runService({ QStringLiteral("--feed"), home.filePath(QStringLiteral("feed/JV")),
        QStringLiteral("--date"), QStringLiteral("20261213") });
    EXPECT_EQ(sunday.exitCode, 33);
    EXPECT_TRUE(sunday.out.contains(QStringLiteral("土曜日ではない")));

    // Without the control the process status is 231, what 999 becomes in one byte.
    const ProgramRun missing = runService(saturday, QStringLiteral("JVDTLab.JVLink"));
    // Same arguments as the first run, so the environment variable alone turns 33 into 231.
    EXPECT_EQ(missing.exitCode, 231);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("JVDTLab.JVLink")));
}
