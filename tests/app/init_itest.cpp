/*
 * Runs the built mirvek-cli as a separate process with init and a temporary home folder, then
 * judges it by its exit code and the mirvek.ini found there. One test reads a newly written file
 * back through the program's own readers; the other expects the command to refuse a file it finds
 * faulty.
 */
#include <gtest/gtest.h>

#include <QProcess>

#include "app/config.h"
#include "base/inifile.h"
#include "simulation/conditionset.h"
#include "testsupport.h"

using namespace mirvek;

TEST(InitCommand, WritesEveryKeyAtItsDefault)
{
    test::TempProgramFolder dir;
    QProcess cli;
    cli.start(test::builtProgramPath(QStringLiteral("mirvek-cli")),
        { QStringLiteral("init"), QStringLiteral("--home"), dir.path() });
    // Must be an ASSERT, since the exit code means nothing until the process has finished.
    ASSERT_TRUE(cli.waitForFinished(30000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

    IniFile ini(dir.filePath(QStringLiteral("mirvek.ini")));
    ASSERT_TRUE(ini.load());
    qsizetype keys = 0;
    for (const QString &section : ini.sections())
        keys += ini.keys(section).size();
    // With [Vote] NetvoteLibrary, LiveVoting and CardvoteLibrary and [CustomSetting] SimulationParallel.
    EXPECT_EQ(keys, 283);
    EXPECT_EQ(ini.readString(QStringLiteral("CustomSetting"), QStringLiteral("HaibunTekichuRitsuKubun")),
        QStringLiteral("2"));
    EXPECT_EQ(ini.readString(QStringLiteral("ColWidths"), QStringLiteral("ColShushiKanriDetailBetShushi")),
        QStringLiteral("85"));
    // Asks for the key itself, since reading it as text might not tell a missing key from an empty
    // one.
    EXPECT_FALSE(ini.valueExists(QStringLiteral("CustomSetting"), QStringLiteral("TalvorinPass")));

    // What the program wrote, it reads back as the defaults.
    TConfig config(dir.path());
    ASSERT_TRUE(config.load());
    EXPECT_EQ(config.MinTanshoRitsu, 1000);
    TSimulationJoken screenState;
    screenState.readSettings(ini);
    EXPECT_TRUE(screenState.babaJotai[0]);
    EXPECT_EQ(config.BackUpDir, QStringLiteral("backup"));
}

TEST(InitCommand, LeavesASettingsFileWithErrorsUntouched)
{
    test::TempProgramFolder dir;
    const QByteArray broken = "[CustomSetting]\r\nDenmaWideTekiyo=999\r\nBlendRatioARW=100\r\n";
    dir.writeFile(QStringLiteral("mirvek.ini"), broken);
    QProcess cli;
    cli.start(test::builtProgramPath(QStringLiteral("mirvek-cli")),
        { QStringLiteral("init"), QStringLiteral("--home"), dir.path() });
    ASSERT_TRUE(cli.waitForFinished(30000));
    EXPECT_EQ(cli.exitCode(), 1);
    // Compares raw bytes, so even a rewrite with equal values but other line ends would fail.
    EXPECT_EQ(dir.readFile(QStringLiteral("mirvek.ini")), broken);
}
