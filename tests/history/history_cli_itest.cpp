/*
 * Runs the built mirvek-cli as a separate process on a folder holding one payout row and three
 * logged bets, and checks the printed history, the CSV and the refusal of a bad date.
 */
#include <gtest/gtest.h>

#include "historytestsupport.h"

using namespace mirvek;
using namespace mirvek::test;

TEST(HistoryCommand, PrintsTheRacesAndTheTotalsWithTheScreensLabels)
{
    TempProgramFolder home;
    ASSERT_EQ(runBuiltProgram(
                  QStringLiteral("mirvek-cli"), { QStringLiteral("init"), QStringLiteral("--home"), home.path() }),
        0);
    const QDate day(2024, 6, 15);
    {
        TestDatabase data(home.path());
        addPayoutRow(data, day, QStringLiteral("05"), 1, slot(QStringLiteral("単勝"), 1, QStringLiteral("02"), 1230));
    }
    // Bets are logged in units of 100 yen. Race 1 has 1 unit on horse 2 and 20 on horse 5: 2,100
    // yen staked, 1,230 paid, so -870 and 1230 / 2100 = 58.6%. Race 2 has no payout row, so its
    // 300 yen is reported as unsettled and stays out of the totals.
    home.writeFile(dayFile(day),
        dayFileBytes({ logLine(day, { QStringLiteral("05"), 1, 1, 0, { 2 }, {}, {}, 1, 1 }),
            logLine(day, { QStringLiteral("05"), 1, 1, 0, { 5 }, {}, {}, 20, 2 }),
            logLine(day, { QStringLiteral("05"), 2, 1, 0, { 5 }, {}, {}, 3, 3 }) }));

    QByteArray out, err;
    const QString csv = home.filePath(QStringLiteral("history.csv"));
    ASSERT_EQ(runBuiltProgram(QStringLiteral("mirvek-cli"),
                  { QStringLiteral("history"), QStringLiteral("--home"), home.path(), QStringLiteral("--from"),
                      QStringLiteral("20240601"), QStringLiteral("--to"), QStringLiteral("20240630"),
                      QStringLiteral("--csv"), csv },
                  &out, &err),
        0)
        << err.toStdString();
    const QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("2024/06/15\t東京\t1\t2\t2\t2,100\t有\t1,230\t0\t-870")));
    for (const char *line : { "レース数：1", "購入金額：2,100", "返還金額：0", "正味購入金額：2,100", "払戻金額：1,230",
             "収支：-870", "レース的中率：100.0%", "回収率：58.6%" })
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;
    EXPECT_TRUE(out.contains("未確定：1件（購入金額 300円"));
    // The CSV opens with the UTF-8 byte order mark.
    EXPECT_TRUE(home.readFile(QStringLiteral("history.csv")).startsWith("\xEF\xBB\xBF"));

    // A date that does not exist is refused.
    EXPECT_EQ(runBuiltProgram(QStringLiteral("mirvek-cli"),
                  { QStringLiteral("history"), QStringLiteral("--home"), home.path(), QStringLiteral("--from"),
                      QStringLiteral("20240231") },
                  &out, &err),
        2);
}
