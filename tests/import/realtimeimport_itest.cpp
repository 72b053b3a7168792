/*
 * Runs the built command-line programs against a temporary home folder, so the whole path from a
 * generated feed to stored files is covered. The steps depend on each other: init prepares the
 * home, mirvek-feedgen writes the feed, and a plain import comes before the real-time one.
 */
#include <QDir>

#include <gtest/gtest.h>

#include "import/sqlitedb.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::test;

// The console's real-time import takes a day's changes and every race's odds as the race day does.
TEST(RealtimeImport, ConsoleImportsTheDaysChangesAndOdds)
{
    TempProgramFolder home;
    const QString h = home.path();
    ASSERT_EQ(
        runBuiltProgram(QStringLiteral("mirvek-cli"), { QStringLiteral("init"), QStringLiteral("--home"), h }), 0);
    // Two days are generated, and the second, 20240107, is also the real-time day that the later
    // import asks for.
    ASSERT_EQ(runBuiltProgram(QStringLiteral("mirvek-feedgen"),
                  { QStringLiteral("--home"), h, QStringLiteral("--from"), QStringLiteral("20240106"),
                      QStringLiteral("--to"), QStringLiteral("20240107"), QStringLiteral("--courses"),
                      QStringLiteral("06"), QStringLiteral("--realtime-day"), QStringLiteral("20240107") }),
        0);
    ASSERT_EQ(
        runBuiltProgram(QStringLiteral("mirvek-cli"), { QStringLiteral("import"), QStringLiteral("--home"), h }), 0);

    QByteArray out, err;
    EXPECT_EQ(runBuiltProgram(QStringLiteral("mirvek-cli"),
                  { QStringLiteral("import"), QStringLiteral("--home"), h, QStringLiteral("--family"),
                      QStringLiteral("jv"), QStringLiteral("--realtime"), QStringLiteral("20240107") },
                  &out, &err),
        0)
        << err.constData();
    const QString text = QString::fromUtf8(out);
    EXPECT_TRUE(text.contains(QStringLiteral("速報データ 取得成功"))) << out.constData();
    // The feed holds course 06 alone, so the expected count is the 12 races of one course.
    EXPECT_TRUE(text.contains(QStringLiteral("速報オッズ 12レース （エラー 0）"))) << out.constData();
    const QStringList sokuho = QDir(home.filePath(QStringLiteral("Sokuho/20240107"))).entryList(QDir::Files);
    for (const char *kind : { "WE", "AV", "JC" }) {
        bool found = false;
        for (const QString &f : sokuho)
            found = found || f.startsWith(QLatin1String(kind));
        EXPECT_TRUE(found) << kind;
    }

    // "2024013" has seven digits instead of eight; a malformed day has to end with exit code 2.
    EXPECT_EQ(runBuiltProgram(QStringLiteral("mirvek-cli"),
                  { QStringLiteral("import"), QStringLiteral("--home"), h, QStringLiteral("--realtime"),
                      QStringLiteral("2024013") }),
        2);
}
