/*
 * Runs the built command-line program as a separate process on a condition file in a temporary
 * home folder. It reads the listing from the standard output and tells success from failure by the
 * exit code. The same file serves the plain listing and the check, because one of its two rows is
 * complete and the other lacks a required value.
 */
#include <gtest/gtest.h>

#include "../simulation/qtprint.h"

#include "autovote/autohandlejoken.h"
#include "autovote/conditionfile.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

QString conditionLine(int area, int betType, const QString &expected)
{
    // Only the area, bet type and expected value vary; the rest is filled in so that a row can
    // pass the check. The course code "0" is listed as "*".
    TAutoHandleJoken j;
    j.rec.enabled = true;
    j.rec.tohyoArea = area;
    j.rec.joCodes = QStringLiteral("0");
    j.rec.babaJotai = { true, true, true, true };
    j.rec.kakeshiki = betType;
    j.rec.kitaichi1 = expected;
    j.rec.tanshoRitsuKeisu = QStringLiteral("4");
    j.rec.haibunKingaku = QStringLiteral("100");
    j.rec.patNo = 1;
    return j.SaveToLine();
}

} // namespace

TEST(ConditionsCommand, ListsAndChecksAConditionFile)
{
    TempProgramFolder home;
    ASSERT_TRUE(writeConditionFile(conditionListPath(home.path()),
        { conditionLine(2, 4, QStringLiteral("110")), conditionLine(0, 1, QString()) }));

    QByteArray out, err;
    ASSERT_EQ(runBuiltProgram(QStringLiteral("mirvek-cli"),
                  { QStringLiteral("conditions"), QStringLiteral("--home"), home.path() }, &out, &err),
        0)
        << err.constData();
    // Empty parts are skipped so that the final line break does not count as a row: one header and
    // two conditions remain.
    const QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].split(QLatin1Char('\t')).size(), 29);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("対象\t投票場所\t場名\tR\t")));
    const QStringList first = lines[1].split(QLatin1Char('\t'));
    ASSERT_EQ(first.size(), 29);
    EXPECT_EQ(first[1], QStringLiteral("南関東"));
    EXPECT_EQ(first[2], QStringLiteral("*"));
    EXPECT_EQ(first[13], QStringLiteral("馬連"));
    EXPECT_EQ(first[27], QStringLiteral("楽天銀行"));

    // The second row has no expected value: --check names it and fails.
    out.clear();
    EXPECT_EQ(runBuiltProgram(QStringLiteral("mirvek-cli"),
                  { QStringLiteral("conditions"), QStringLiteral("--home"), home.path(), QStringLiteral("--check") },
                  &out, &err),
        1);
    EXPECT_TRUE(QString::fromUtf8(out).contains(QStringLiteral("2行目: 期待値の指定は必須です")));
    // Row numbers count conditions from 1, and a row that passes is not mentioned.
    EXPECT_FALSE(QString::fromUtf8(out).contains(QStringLiteral("1行目")));

    // A file that is a folder is an error, not a crash; --help answers.
    EXPECT_EQ(runBuiltProgram(QStringLiteral("mirvek-cli"),
                  { QStringLiteral("conditions"), QStringLiteral("--home"), home.path(), QStringLiteral("--file"),
                      home.path() },
                  &out, &err),
        1);
    out.clear();
    EXPECT_EQ(runBuiltProgram(
                  QStringLiteral("mirvek-cli"), { QStringLiteral("conditions"), QStringLiteral("--help") }, &out, &err),
        0);
    EXPECT_TRUE(QString::fromUtf8(out).contains(QStringLiteral("--check")));
}
