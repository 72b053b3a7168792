/*
 * Checks the texts that a simulation leaves behind: the log with its file names, chunks, race
 * blocks and combination listings, and the hit report with its period, entries and saved file. Log
 * lines collect in memory until rollover() or writeFinal() puts them into a numbered file, so most
 * log tests compare lines() and touch no disk. The hit report gathers a heading and entries
 * between start() and finish(), or has run() do this for a fixed list of condition files.
 */
#include <gtest/gtest.h>

#include "qtprint.h"

#include <QDir>
#include <QFileInfo>

#include "base/atomicfile.h"
#include "app/codes.h"
#include "base/sjis.h"
#include "app/utils.h"
#include "simulation/hitreport.h"
#include "simulation/conditionset.h"
#include "simulation/simulationlog.h"
#include "testsupport.h"

using namespace mirvek;

namespace {

// Given to the log as its clock, so file names can be predicted. Month, day, hour, minute and
// second have one digit each, which shows that they are padded with zeros.
QDateTime fixedMoment()
{
    return QDateTime(QDate(2014, 6, 1), QTime(9, 5, 7));
}

} // namespace

TEST(SimulationLog, FileNameRule)
{
    SimulationLog log(QStringLiteral("/prog"), fixedMoment);
    EXPECT_EQ(log.fileName(fixedMoment()), QStringLiteral("/prog/Log/シミュレーションログ20140601_090507_001.txt"));
}

TEST(SimulationLog, RolloverWritesChunksInSequence)
{
    test::TempProgramFolder dir;
    SimulationLog log(dir.path(), fixedMoment);
    // The limit is set low so that six short lines are enough to pass it.
    log.setChunkLimit(5);
    log.start();
    for (int i = 0; i < 5; ++i)
        log.append(QStringLiteral("行%1").arg(i));
    ASSERT_TRUE(log.rollover()); // exactly at the limit: nothing written
    EXPECT_TRUE(log.writtenFiles().isEmpty());
    // The sixth line passes the limit of 5. The file then takes all six lines rather than the
    // first five, the memory is emptied and the next number becomes 2.
    log.append(QStringLiteral("行5"));
    ASSERT_TRUE(log.rollover());
    ASSERT_EQ(log.writtenFiles().size(), 1);
    EXPECT_TRUE(log.writtenFiles()[0].endsWith(QStringLiteral("_001.txt")));
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(log.sequence(), 2);
    log.append(QStringLiteral("最後"));
    // At the end the limit does not matter: a single remaining line gets its own file.
    ASSERT_TRUE(log.writeFinal());
    ASSERT_EQ(log.writtenFiles().size(), 2);
    EXPECT_TRUE(log.writtenFiles()[1].endsWith(QStringLiteral("_002.txt")));

    QByteArray first;
    ASSERT_TRUE(readWholeFile(log.writtenFiles()[0], &first));
    EXPECT_EQ(first, test::sjis(QStringLiteral("行0\r\n行1\r\n行2\r\n行3\r\n行4\r\n行5\r\n")));

    // A new run starts again at 001 without overwriting the earlier file.
    log.start();
    log.append(QStringLiteral("次"));
    ASSERT_TRUE(log.writeFinal());
    EXPECT_EQ(log.writtenFiles().size(), 3);
    // The clock stands still, so time and number 001 would give the first file's name again; the
    // log has to find a free one. The list of written files goes on across start().
    EXPECT_NE(log.writtenFiles()[2], log.writtenFiles()[0]);
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("Log"))).entryList(QDir::Files).size(), 3);

    // Nothing held: no file.
    ASSERT_TRUE(log.writeFinal());
    EXPECT_EQ(log.writtenFiles().size(), 3);
}

TEST(SimulationLog, ListingOfPairsWithTakenMarks)
{
    SimulationLog log(QStringLiteral("/unused"));
    log.clearTaken();
    log.setTaken(1, 3);
    log.setTaken(2, 4);
    // Four runners give 4 × 3 / 2 = 6 pairs, the lower number first. The figures are scaled
    // integers: for 1 and 2 the first is 10002 and prints as 1.0002, 1234567 prints as 123.4567
    // and 123 as 12.3.
    log.writeCombinationListing(4, 4, [](int a, int b, int) {
        return SimulationLog::CellFigures { a * 10000 + b, 1234567, 123 };
    });
    const QStringList expected = {
        QStringLiteral("   01-02   1.0002    123.4567      12.3"),
        QStringLiteral("   01-03   1.0003    123.4567      12.3 ○"),
        QStringLiteral("   01-04   1.0004    123.4567      12.3"),
        QStringLiteral("   02-03   2.0003    123.4567      12.3"),
        QStringLiteral("   02-04   2.0004    123.4567      12.3 ○"),
        QStringLiteral("   03-04   3.0004    123.4567      12.3"),
    };
    EXPECT_EQ(log.lines(), expected);
}

TEST(SimulationLog, ListingCountsAndTheLargestField)
{
    struct Row
    {
        int betType, runners, lines;
    };
    // The counts for 18 runners are 18 × 17 / 2 = 153 pairs, 18 × 17 = 306 ordered pairs, 816 sets
    // of three and 18 × 17 × 16 = 4896 ordered threes. With 24 runners the last becomes 24 × 23 ×
    // 22 = 12144.
    const Row rows[] = { { 5, 18, 153 }, { 6, 18, 306 }, { 7, 18, 816 }, { 8, 18, 4896 }, { 8, 24, 12144 } };
    for (const Row &r : rows) {
        // Labels a failure with type and runners in one number, such as 818 for type 8 with 18
        // runners.
        SCOPED_TRACE(r.betType * 100 + r.runners);
        SimulationLog log(QStringLiteral("/unused"));
        log.clearTaken();
        log.setTaken(24, 23, 22); // beyond 18 runners: the marks must still fit
        log.writeCombinationListing(r.betType, r.runners, [](int, int, int) { return SimulationLog::CellFigures {}; });
        EXPECT_EQ(log.lines().size(), r.lines);
        if (r.runners == 24) {
            EXPECT_TRUE(log.lines().contains(QStringLiteral("24>23>22   0.0000      0.0000       0.0 ○")));
        }
    }
}

TEST(SimulationLog, RaceBlockAndOptionLines)
{
    SimulationLog log(QStringLiteral("/unused"));
    RaceLogBlock b;
    b.date = QDate(2014, 6, 7);
    b.courseName = QStringLiteral("東京");
    b.raceNumber = 1;
    b.distance = 1600;
    b.goingName = QStringLiteral("稍重");
    b.starters = 2;
    b.blendRatioUse = true;
    // The line break inside the description is kept, so these two lines of text form one entry in
    // lines().
    b.blendDescription = QStringLiteral("ARW 50%\r\nNPQ 50%");
    b.exponentText = QStringLiteral("4.0");
    b.adjustmentDescription = QStringLiteral("調整なし");
    // Brings in the line saying that the race is skipped for missing indexes; the table of runners
    // is still written after it.
    b.weightTotalIs100 = false;
    b.indexLabels = { indexLogLabel(QStringLiteral("ARWJRA")), indexLogLabel(QStringLiteral("NPQNAR")) };
    // Number, index values, their shares in percent and the final win rate. Values and shares
    // follow the order of the index labels.
    b.runners = { { 1, { 55.5, 48.0 }, { 52.5, 50.0 }, 60.0 }, { 2, { 50.0, 48.0 }, { 47.5, 50.0 }, 40.0 } };
    log.writeRaceBlock(b);
    const QString header = QStringLiteral("馬番 QX☆ARROW!   新ＰＱ値     単勝率");
    const QStringList expected = {
        QString(40, QLatin1Char('-')),
        QStringLiteral("2014年06月07日　東京 1Rの処理"),
        QString(40, QLatin1Char('-')),
        QStringLiteral("東京 1Rの馬場状態：稍重"),
        QStringLiteral("東京 1Rの出走頭数：2頭"),
        QString(),
        QStringLiteral("買い目抽出に使用される指数の比率"),
        QStringLiteral("ARW 50%\r\nNPQ 50%"),
        QStringLiteral("各指数を掛け合わせた後に単勝率を4.0乗する"),
        QStringLiteral("調整なし"),
        QString(),
        QStringLiteral("このレースは必要な指数が不足しているためスキップします"),
        QString(),
        QStringLiteral("馬ごとの指数とシェア率、最終的な単勝率"),
        header,
        QString(sjis::byteLength(header), QLatin1Char('-')),
        QStringLiteral("   1  55.5 52.5%   48.0 50.0%   60.0%"),
        QStringLiteral("   2  50.0 47.5%   48.0 50.0%   40.0%"),
        QString(),
    };
    EXPECT_EQ(log.lines(), expected);
    // Widths are counted in Shift-JIS bytes, where a Japanese character takes two. The rule under
    // the header is therefore 37 dashes long, not 27 as the number of characters would give.
    EXPECT_EQ(sjis::byteLength(header), 5 + 13 + 13 + 6);

    // Starting again drops the race block, so the comparison below sees the option lines alone.
    log.start();
    // Mode 1 uses the factor 0.5 and mode 2 the 0.8 after it; the other factor is zero here. The
    // two flags choose the wording for substitution and for real or predicted odds.
    log.writeOptionLines(1, 0.5, 0, QStringLiteral("馬連"), true, false);
    log.writeOptionLines(2, 0, 0.8, QStringLiteral("単勝"), false, true);
    EXPECT_EQ(log.lines(),
        (QStringList {
            QStringLiteral("的中率調整オプション = 平均的中率×0.5を誤差として的中率から減算する"),
            QStringLiteral("買い目抽出（馬連, 代用指定あり）"),
            QStringLiteral("使用オッズ = リアルオッズ"),
            QStringLiteral("的中率調整オプション = 的中率×0.8を誤差補正した的中率として扱う"),
            QStringLiteral("買い目抽出（単勝, 代用指定なし）"),
            QStringLiteral("使用オッズ = 予測オッズ"),
        }));
}

TEST(HitReport, PeriodHeadingAndEntries)
{
    // The period ends on the day before the given date, so 1 June gives 31 May. An empty month
    // count falls back to a default, here a start on 1 February.
    const HitReport::Period six = HitReport::period(QDate(2014, 6, 1), QStringLiteral("6"));
    EXPECT_EQ(HitReport::heading(six), QStringLiteral("的中ブログ通算成績2013年11月01日から2014年05月31日まで"));
    const HitReport::Period def = HitReport::period(QDate(2014, 6, 1), QString());
    EXPECT_EQ(def.fromYear + def.fromMonth + def.fromDay, QStringLiteral("20140201"));
    EXPECT_EQ(def.toYear + def.toMonth + def.toDay, QStringLiteral("20140531"));

    HitReport::Totals t;
    t.betTypeText = QStringLiteral("馬連");
    t.stake = 100000;
    t.payout = 100000;
    t.hitRaces = 1;
    t.boughtRaces = 3;
    EXPECT_EQ(HitReport::entry(t),
        QStringLiteral("中央　馬連    </br>　購入金額：   100,000円</br>　払戻金額：   100,000円</br>"
                       "　回収率： 100.0％</br>　的中率： 33.3％</br></br>"));
    t.central = false;
    // The return rate turns red only above 100%: 100000 on 100000 stays plain, 100100 gives 100.1%
    // and is coloured.
    t.payout = 100100;
    EXPECT_EQ(HitReport::entry(t),
        QStringLiteral("地方　馬連    </br>　購入金額：   100,000円</br>　払戻金額：   100,100円</br>"
                       "　回収率：<span style=\"color: #ff0000;\"> 100.1％</span></br>"
                       "　的中率： 33.3％</br></br>"));
    // Without stake or bought races both rates must read 0.0 instead of dividing by zero.
    t.stake = 0;
    t.payout = 0;
    t.boughtRaces = 0;
    EXPECT_TRUE(HitReport::entry(t).contains(QStringLiteral("　回収率：   0.0％</br>　的中率：  0.0％")));

    test::TempProgramFolder dir;
    HitReport report;
    report.start();
    EXPECT_TRUE(report.running());
    report.addEntry(six, t);
    report.addEntry(six, t);
    ASSERT_TRUE(report.finish(dir.path()));
    EXPECT_FALSE(report.running());
    const QByteArray saved = dir.readFile(QStringLiteral("的中情報（通算）.txt"));
    EXPECT_TRUE(saved.startsWith(test::sjis(HitReport::heading(six) + QStringLiteral("\r\n"))));
    // The heading takes one line end and the two entries the other four.
    EXPECT_EQ(saved.count("\r\n"), 5);
    // The folder holds none of these files, so the list names ten paths without looking whether
    // they exist.
    EXPECT_EQ(HitReport::conditionFiles(dir.path()).size(), 10);
    EXPECT_TRUE(
        HitReport::conditionFiles(dir.path())[3].endsWith(QStringLiteral("的中ブログ条件/ブログ中央３連複.sim")));
}

TEST(HitReport, RunsTheTenFilesAndPassesOverMissingOnes)
{
    test::TempProgramFolder dir;
    const QStringList files = HitReport::conditionFiles(dir.path());
    // Only 中央馬連 (area 中央) and 地方単勝 (area 地方) exist; 地方単勝 ends early.
    dir.writeFile(QStringLiteral("SimulationJoken/的中ブログ条件/ブログ中央馬連.sim"),
        QByteArray("[SimulationJoken]\r\nSimulationJokenKakeshikiIndex=3\r\nSimulationJokenTohyoAreaIndex=0\r\n"));
    dir.writeFile(QStringLiteral("SimulationJoken/的中ブログ条件/ブログ地方単勝.sim"),
        QByteArray("[SimulationJoken]\r\nSimulationJokenKakeshikiIndex=0\r\nSimulationJokenTohyoAreaIndex=1\r\n"));
    TSimulationJoken screen;
    QStringList ran;
    HitReport report;
    // The callback stands in for a simulation and runs only for the two files that exist, each
    // with the dates of the period already filled in. It sets figures alone; region and bet type
    // in the entry do not come from it. Its false result for the second file does not prevent the
    // report from being saved.
    const bool saved = report.run(dir.path(), QDate(2014, 6, 1), QStringLiteral("6"), screen,
        [&](const TSimulationJoken &j, HitReport::Totals *t) {
            ran << j.yy1 + j.mm1 + j.dd1 + QLatin1Char('-') + j.yy2 + j.mm2 + j.dd2;
            t->stake = 1000;
            t->payout = 1500;
            t->hitRaces = 1;
            t->boughtRaces = 2;
            return j.tohyoAreaIndex == 0;
        });
    ASSERT_TRUE(saved);
    EXPECT_EQ(ran, (QStringList { QStringLiteral("20131101-20140531"), QStringLiteral("20131101-20140531") }));
    // The heading comes first, so the entry for the central file is at index 1.
    ASSERT_EQ(report.lines().size(), 3);
    EXPECT_TRUE(report.lines()[1].startsWith(QStringLiteral("中央　馬連    </br>")));
    EXPECT_FALSE(report.running());
    EXPECT_FALSE(dir.readFile(QStringLiteral("的中情報（通算）.txt")).isEmpty());
}
