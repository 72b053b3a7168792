/*
 * Runs the built command-line programs as child processes and checks their exit status and which
 * of the two output streams carries the usage text. Both tests walk a table of invocations, hand
 * each one to test::runBuiltProgram and compare the captured bytes; a printable form of the
 * command line is attached to each failure, since the loops would otherwise not tell which row
 * failed. Accepted requests must leave standard error empty, and refused ones must leave standard
 * output empty. The refused runs share one temporary folder, so a single look at it afterwards
 * covers them together.
 */
#include <gtest/gtest.h>

#include <QFileInfo>

#include "testsupport.h"

using namespace mirvek;

namespace {

struct Invocation
{
    // Converted with fromLatin1 where it is used, so the name has to stay plain ASCII.
    const char *program;
    QStringList args;
};

// The arguments are joined without quoting, which is enough for a failure message but not for
// pasting into a shell. An empty argument list gives the program name and a trailing space.
QString describe(const Invocation &c)
{
    return QString::fromLatin1(c.program) + QLatin1Char(' ') + c.args.join(QLatin1Char(' '));
}

} // namespace

// Every program and every command answers --help on standard output with
// status 0, and --version with the build's version.
TEST(ProgramHelp, HelpAndVersionOnStandardOutput)
{
    const QString version = QStringLiteral(MIRVEK_VERSION);
    const Invocation cases[] = {
        { "mirvek", { QStringLiteral("--help") } },
        { "mirvek-cli", { QStringLiteral("--help") } },
        { "mirvek-cli", { QStringLiteral("init"), QStringLiteral("--help") } },
        { "mirvek-cli", { QStringLiteral("import"), QStringLiteral("--help") } },
        { "mirvek-cli", { QStringLiteral("race"), QStringLiteral("-h") } },
        { "mirvek-cli", { QStringLiteral("simulate"), QStringLiteral("--help") } },
        { "mirvek-cli", { QStringLiteral("history"), QStringLiteral("--help") } },
        { "mirvek-cli", { QStringLiteral("accounts"), QStringLiteral("--help") } },
        { "mirvek-feedgen", { QStringLiteral("--help") } },
        { "mirvek-smtpsink", { QStringLiteral("--help") } },
    };
    for (const Invocation &c : cases) {
        QByteArray out, err;
        EXPECT_EQ(test::runBuiltProgram(QString::fromLatin1(c.program), c.args, &out, &err), 0)
            << qPrintable(describe(c));
        // startsWith is deliberate here: nothing, not even a blank line, may come before the usage
        // heading. The refused runs below use contains instead, which leaves room for an error
        // message ahead of it.
        EXPECT_TRUE(out.startsWith("使い方: ")) << qPrintable(describe(c)) << out.constData();
        EXPECT_TRUE(err.isEmpty()) << qPrintable(describe(c)) << err.constData();
    }
    for (const char *program : { "mirvek", "mirvek-cli", "mirvek-feedgen", "mirvek-smtpsink" }) {
        QByteArray out;
        EXPECT_EQ(test::runBuiltProgram(QString::fromLatin1(program), { QStringLiteral("--version") }, &out), 0);
        // trimmed drops the line end, so the whole output must be the program name, one space and
        // MIRVEK_VERSION.
        EXPECT_EQ(QString::fromUtf8(out).trimmed(), QString::fromLatin1(program) + QLatin1Char(' ') + version);
    }
}

// An unknown option (or a command's wrong arguments) prints the usage on
// standard error with status 2 and does nothing else.
TEST(ProgramHelp, UnknownOptionsPrintUsageOnStandardErrorWithStatus2)
{
    // Shared by the cases that take a folder; the check after the loop therefore holds for all of
    // them at once.
    test::TempProgramFolder dir;
    const Invocation cases[] = {
        { "mirvek", { QStringLiteral("--no-such-option"), QStringLiteral("--home"), dir.path() } },
        { "mirvek-cli", { QStringLiteral("no-such-command") } },
        { "mirvek-cli", {} },
        { "mirvek-cli", { QStringLiteral("init"), QStringLiteral("--home"), dir.path(), QStringLiteral("--bogus") } },
        { "mirvek-cli", { QStringLiteral("import"), QStringLiteral("--home"), dir.path(), QStringLiteral("--bogus") } },
        { "mirvek-cli", { QStringLiteral("race"), QStringLiteral("20240106"), QStringLiteral("--bogus") } },
        { "mirvek-cli", { QStringLiteral("simulate"), QStringLiteral("--home"), dir.path() } },
        { "mirvek-feedgen", { QStringLiteral("--home"), dir.path(), QStringLiteral("--bogus") } },
        { "mirvek-smtpsink", { QStringLiteral("--dir"), dir.path(), QStringLiteral("--bogus") } },
    };
    for (const Invocation &c : cases) {
        QByteArray out, err;
        EXPECT_EQ(test::runBuiltProgram(QString::fromLatin1(c.program), c.args, &out, &err), 2)
            << qPrintable(describe(c));
        EXPECT_TRUE(out.isEmpty()) << qPrintable(describe(c)) << out.constData();
        EXPECT_TRUE(err.contains("使い方: ")) << qPrintable(describe(c)) << err.constData();
    }
    // Nothing was created by the refused runs.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("mirvek.ini"))));
}
