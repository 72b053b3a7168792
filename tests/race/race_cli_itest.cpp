/*
 * Runs the built mirvek-cli program as a separate process and checks its exit codes, JSON output
 * and text output. writeRace first fills a temporary program folder with a config, a database,
 * odds records and index values, and runCli then starts the program on that folder and waits for
 * it to end. The expected numbers follow from the values writeRace puts in, so a change there also
 * changes the checks. The program and the test share nothing but the folder, the arguments and the
 * process output.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cmath>

#include "app/config.h"
#include "race/race.h"
#include "race_testdata.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

const QDate Day(2024, 1, 6);

// An eight-runner race at 中山 with 単勝/複勝 and 馬連 odds and one index.
void writeRace(TempProgramFolder &folder)
{
    {
        TConfig config(folder.path());
        config.load();
        config.BlendRatioARW = QStringLiteral("100");
        // The ASSERT macros leave through a plain return, so this helper has to stay void.
        ASSERT_TRUE(config.save());
    }
    TestDatabase data(folder.path());
    data.addRace(Day, QStringLiteral("06"), 11, 8);
    // The bracket number equals the horse number. Horse 8 gets abnormal code 1, which scratches
    // it, so seven of the eight registered runners stay live.
    for (int h = 1; h <= 8; ++h)
        data.addRunner(Day, QStringLiteral("06"), 11, h, h, h == 8 ? 1 : 0);

    QByteArray o1 = oddsRecord(1, Day, QStringLiteral("06"), 11, '3');
    // Sale flags for 単勝, 複勝 and 枠連 in that order. The final 0 takes 枠連 off sale, which the JSON
    // test relies on.
    put(o1, 40, "770");
    put(o1, 43, "3");
    for (int h = 1; h <= 8; ++h) {
        // Odds are in tenths: horse 1 gets 0020, which is 2.0, and horse 7 gets 0140. The
        // scratched horse 8 carries dashes instead of a number.
        putTansho(o1, h - 1, h, h == 8 ? QByteArray("----") : num(20 * h, 4));
        putFukusho(o1, h - 1, h, num(10 + h, 4), num(20 + h, 4));
    }
    QByteArray o2 = oddsRecord(2, Day, QStringLiteral("06"), 11, '3');
    put(o2, 40, "7");
    // Slot number in the order 1-2, 1-3 up to 7-8, 28 pairs in total. The pairs with horse 8 are
    // written too, so it is the reader that has to drop them.
    int k = 0;
    for (int a = 1; a <= 8; ++a)
        for (int b = a + 1; b <= 8; ++b)
            putExotic(o2, 2, k++, num(a, 2) + num(b, 2), num(50 + a * b, 6));
    folder.writeFile(QStringLiteral("db/JRA/O1/2024/0106.DAT"), o1 + "\r\n");
    folder.writeFile(QStringLiteral("db/JRA/O2/2024/0106.DAT"), o2 + "\r\n");

    folder.writeFile(QStringLiteral("Data/item.dat"), "ARROW,ARWJRA,,200401,\r\n");
    QByteArray line = "020240106"
                      "0611";
    // Index values are four characters wide, one per horse. The scratched horse 8 has the highest,
    // 50.0, to show that it takes no rank from horse 1 with 30.0.
    const char *values[] = { "30.0", "20.0", "15.0", "12.0", "10.0", " 8.0", " 5.0", "50.0" };
    for (int s = 0; s < 18; ++s)
        line += s < 8 ? QByteArray(values[s]) : QByteArray("    ");
    line += "085000000000000000000";
    folder.writeFile(QStringLiteral("Data/ARWJRA/2024/0106.DAT"), line.leftJustified(358, ' ') + "\r\n");
}

// Blocks for up to 30 seconds, so exit code and output can be read once it returns. The check is
// an EXPECT because a fatal assertion cannot be used in a function that returns a value. The
// returned pointer is the caller's own process.
QProcess *runCli(QProcess &cli, const QStringList &args)
{
    cli.start(builtProgramPath(QStringLiteral("mirvek-cli")), args);
    EXPECT_TRUE(cli.waitForFinished(30000));
    return &cli;
}

} // namespace

TEST(RaceCommand, JsonCarriesWinRatesHitRatesAndExpectedValues)
{
    TempProgramFolder folder;
    writeRace(folder);
    QProcess cli;
    runCli(cli,
        { QStringLiteral("race"), QStringLiteral("20240106"), QStringLiteral("06"), QStringLiteral("11"),
            QStringLiteral("--home"), folder.path(), QStringLiteral("--json") });
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const QJsonObject root = QJsonDocument::fromJson(cli.readAllStandardOutput()).object();

    const QJsonObject race = root.value(QStringLiteral("race")).toObject();
    EXPECT_EQ(race.value(QStringLiteral("date")).toString(), QStringLiteral("2024-01-06"));
    EXPECT_EQ(race.value(QStringLiteral("course")).toString(), QStringLiteral("06"));
    EXPECT_EQ(race.value(QStringLiteral("race")).toInt(), 11);
    EXPECT_EQ(race.value(QStringLiteral("registered")).toInt(), 8);
    EXPECT_EQ(race.value(QStringLiteral("place_pay_count")).toInt(), 3);

    const QJsonArray runners = root.value(QStringLiteral("runners")).toArray();
    ASSERT_EQ(runners.size(), 8);
    // Win rates are whole millionths and must add up to exactly 1000000, so a loss through
    // rounding single runners would show here.
    qint64 total = 0;
    for (const QJsonValue &v : runners)
        total += v.toObject().value(QStringLiteral("win_rate")).toInteger();
    EXPECT_EQ(total, 1000000);
    const QJsonObject first = runners.at(0).toObject();
    EXPECT_EQ(first.value(QStringLiteral("rule_rank")).toInt(), 1);
    EXPECT_EQ(runners.at(7).toObject().value(QStringLiteral("status")).toInt(), 1);
    // Rank 0 marks a runner left out of the ranking.
    EXPECT_EQ(runners.at(7).toObject().value(QStringLiteral("rule_rank")).toInt(), 0);

    const QJsonArray types = root.value(QStringLiteral("bet_types")).toArray();
    // The array is in bet number order, so index 3 holds bet type 4, 馬連.
    ASSERT_EQ(types.size(), 8);
    const QJsonObject tansho = types.at(0).toObject();
    EXPECT_TRUE(tansho.value(QStringLiteral("sold")).toBool());
    // Seven live runners give seven possible winners, hence an average of 100 / 7 percent.
    EXPECT_NEAR(tansho.value(QStringLiteral("average_hit_rate")).toDouble(), 100.0 / 7, 1e-9);
    const QJsonArray cells = tansho.value(QStringLiteral("cells")).toArray();
    ASSERT_EQ(cells.size(), 7) << "the scratched runner has no valid combination";
    for (const QJsonValue &v : cells) {
        const QJsonObject c = v.toObject();
        const qint64 odds = c.value(QStringLiteral("odds")).toInteger();
        const qint64 hit = c.value(QStringLiteral("hit_rate")).toInteger();
        // Expected value is the odds as a multiple, times the hit rate, rounded half up. With odds
        // 20 and a hit rate of 250000 it would be 2.0 * 250000 = 500000.
        EXPECT_EQ(c.value(QStringLiteral("ev")).toInteger(), static_cast<qint64>(std::floor(odds / 10.0 * hit + 0.5)));
        EXPECT_EQ(c.value(QStringLiteral("combo")).toArray().at(1).toInt(), 0);
    }
    EXPECT_FALSE(types.at(2).toObject().value(QStringLiteral("sold")).toBool()) << "枠連 flag 0";
    EXPECT_TRUE(types.at(2).toObject().value(QStringLiteral("cells")).toArray().isEmpty());
    const QJsonArray umaren = types.at(3).toObject().value(QStringLiteral("cells")).toArray();
    // Seven live runners make 7 * 6 / 2 = 21 pairs.
    EXPECT_EQ(umaren.size(), 21);
    const QJsonObject pair = umaren.at(0).toObject();
    EXPECT_EQ(pair.value(QStringLiteral("combo")).toArray(), (QJsonArray { 1, 2, 0 }));
    // writeRace gives a pair 50 + a * b, so 1-2 has 50 + 2 = 52.
    EXPECT_EQ(pair.value(QStringLiteral("odds")).toInt(), 52);
    EXPECT_GT(pair.value(QStringLiteral("hit_rate")).toInteger(), 0);
    EXPECT_FALSE(types.at(7).toObject().value(QStringLiteral("sold")).toBool()) << "no ３連単 record";
}

TEST(RaceCommand, TablesAndErrors)
{
    TempProgramFolder folder;
    writeRace(folder);
    QProcess cli;
    runCli(cli,
        { QStringLiteral("race"), QStringLiteral("20240106"), QStringLiteral("06"), QStringLiteral("11"),
            QStringLiteral("--home"), folder.path(), QStringLiteral("--bet-type"), QStringLiteral("4") });
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("[馬連] 発売")));
    // The text comes from the kind '3' given to the odds records.
    EXPECT_TRUE(out.contains(QStringLiteral("最終オッズ")));
    EXPECT_FALSE(out.contains(QStringLiteral("[単勝]")));

    QProcess missing;
    // Race 12 was not written. A well-formed request for a race that is not there ends with 1,
    // apart from the 2 for bad arguments.
    runCli(missing,
        { QStringLiteral("race"), QStringLiteral("20240106"), QStringLiteral("06"), QStringLiteral("12"),
            QStringLiteral("--home"), folder.path() });
    EXPECT_EQ(missing.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(missing.readAllStandardError()).contains(QStringLiteral("レースが見つかりません")));

    QProcess bad;
    runCli(bad, { QStringLiteral("race"), QStringLiteral("2024016"), QStringLiteral("6"), QStringLiteral("x") });
    EXPECT_EQ(bad.exitCode(), 2);
    QProcess badType;
    // Bet types run from 1 to 8, so 9 is refused as an argument.
    runCli(badType,
        { QStringLiteral("race"), QStringLiteral("20240106"), QStringLiteral("06"), QStringLiteral("11"),
            QStringLiteral("--bet-type"), QStringLiteral("9") });
    EXPECT_EQ(badType.exitCode(), 2);
}
