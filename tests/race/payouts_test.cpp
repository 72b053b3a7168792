/*
 * Checks the payout lookups of a race against 払戻 rows written into a test database. The fixture
 * inserts a row under a fixed day and course, THaito loads it by course, race number and day, and
 * PayoutOf and PayoutText then answer from that load. The tests cover exact matching of
 * combinations, restriction to some bet types, a load that finds nothing after one that did, and
 * reopened connections.
 */
#include <gtest/gtest.h>

#include "app/errorlog.h"
#include "base/resultcodes.h"
#include "race/payouts.h"
#include "race/race.h"
#include "race_testdata.h"
#include "simulation/simulationengine.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

const QDate Day(2024, 5, 5);

class HaitoTest : public ::testing::Test
{
protected:
    HaitoTest()
        : data(folder.path())
    { }

    /** Adds a 払戻 row with the given columns (name → value). */
    void addPayout(int race, int starters, const QList<std::pair<QString, QVariant>> &values)
    {
        // Each further column is added together with its value, so column n belongs to value n in
        // the lists.
        QStringList cols { QStringLiteral("\"開催年月日\""), QStringLiteral("\"競馬場コード\""),
            QStringLiteral("\"レース番号\""), QStringLiteral("\"出走頭数\"") };
        QVariantList binds { Day, QStringLiteral("05"), race, starters };
        for (const auto &[name, value] : values) {
            cols << QLatin1Char('"') + name + QLatin1Char('"');
            binds << value;
        }
        QStringList marks;
        for (int i = 0; i < binds.size(); ++i)
            marks << QStringLiteral("?");
        data.exec(data.db.race(),
            QStringLiteral("INSERT INTO \"払戻\" (%1) VALUES (%2)")
                .arg(cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
            binds);
    }

    // The folder has to come before the database: members are built in declaration order and the
    // database takes the folder's path.
    TempProgramFolder folder;
    TestDatabase data;
};

} // namespace

TEST_F(HaitoTest, LookupsOfEveryKind)
{
    // ワイド fills only its second slot, and the third 複勝 slot names a horse but pays 0, so the
    // lookups must search beyond the first slot and skip unpaid ones.
    addPayout(11, 7,
        { { QStringLiteral("単勝払戻馬番1"), QStringLiteral("03") }, { QStringLiteral("単勝払戻払戻金1"), 450 },
            { QStringLiteral("単勝払戻馬番2"), QStringLiteral("05") }, { QStringLiteral("単勝払戻払戻金2"), 380 },
            { QStringLiteral("複勝払戻馬番1"), QStringLiteral("03") }, { QStringLiteral("複勝払戻払戻金1"), 150 },
            { QStringLiteral("複勝払戻馬番2"), QStringLiteral("05") }, { QStringLiteral("複勝払戻払戻金2"), 140 },
            { QStringLiteral("複勝払戻馬番3"), QStringLiteral("06") }, { QStringLiteral("複勝払戻払戻金3"), 0 },
            { QStringLiteral("枠連払戻組番1"), QStringLiteral("33") }, { QStringLiteral("枠連払戻払戻金1"), 2210 },
            { QStringLiteral("馬連払戻組番1"), QStringLiteral("0102") }, { QStringLiteral("馬連払戻払戻金1"), 1230 },
            { QStringLiteral("ワイド払戻組番2"), QStringLiteral("0305") }, { QStringLiteral("ワイド払戻払戻金2"), 310 },
            { QStringLiteral("馬単払戻組番1"), QStringLiteral("0503") }, { QStringLiteral("馬単払戻払戻金1"), 2500 },
            { QStringLiteral("3連複払戻組番1"), QStringLiteral("010203") },
            { QStringLiteral("3連複払戻払戻金1"), 5600 },
            { QStringLiteral("3連単払戻組番1"), QStringLiteral("010203") },
            { QStringLiteral("3連単払戻払戻金1"), 123456 } });
    THaito haito(&data.db);
    ASSERT_EQ(haito.LoadPayouts(QStringLiteral("05"), 11, Day), rc::Ok);
    EXPECT_EQ(haito.PayoutStarters(), 7);
    struct Case
    {
        // Third stands before second, as in PayoutOf: { Sanrentan, 1, 3, 2 } asks for 1-2-3,
        // stored as 010203, and a bet on two horses leaves third at 0.
        int type, first, third, second;
        qint64 payout;
    };
    const Case cases[] = {
        { betno::Tansho, 3, 0, 0, 450 }, // dead heat: both pay their own slot
        { betno::Tansho, 5, 0, 0, 380 },
        { betno::Tansho, 1, 0, 0, 0 },
        { betno::Fukusho, 5, 0, 0, 140 },
        { betno::Fukusho, 6, 0, 0, 0 }, // slot with payout 0 is empty
        { betno::Wakuren, 3, 0, 3, 2210 },
        { betno::Wakuren, 3, 0, 4, 0 },
        { betno::Umaren, 1, 0, 2, 1230 },
        { betno::Umaren, 2, 0, 1, 0 }, // stored order only
        { betno::Wide, 3, 0, 5, 310 },
        { betno::Umatan, 5, 0, 3, 2500 },
        { betno::Umatan, 3, 0, 5, 0 },
        { betno::Sanrenpuku, 1, 3, 2, 5600 },
        { betno::Sanrentan, 1, 3, 2, 123456 },
        { betno::Sanrentan, 2, 3, 1, 0 }, // 2-1-3 does not match 010203
        { 9, 1, 0, 0, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1: %2 %3 %4").arg(c.type).arg(c.first).arg(c.second).arg(c.third).toStdString());
        EXPECT_EQ(haito.PayoutOf(c.type, c.first, c.third, c.second), c.payout);
    }

    // Read for one bet type, the others pay nothing; the backtest's payouts
    // read the row again whole when a payout of another type is asked.
    for (const Case &c : cases) {
        // Type 9 is there to show that an unknown type pays 0; it is not used as a bit of the type
        // mask.
        if (c.type > 8)
            continue;
        SCOPED_TRACE(
            QStringLiteral("only %1: %2 %3 %4").arg(c.type).arg(c.first).arg(c.second).arg(c.third).toStdString());
        THaito only(&data.db);
        only.setPayoutTypes(1U << c.type);
        ASSERT_EQ(only.LoadPayouts(QStringLiteral("05"), 11, Day), rc::Ok);
        EXPECT_EQ(only.PayoutOf(c.type, c.first, c.third, c.second), c.payout);
        // The other type is asked with a combination the row does pay: 単勝 3 (450) or, where 単勝
        // itself was loaded, 3連単 1-2-3 (123456). The 0 therefore comes from the mask and not from
        // a wrong number.
        EXPECT_EQ(
            only.PayoutOf(c.type == betno::Tansho ? betno::Sanrentan : betno::Tansho, c.type == betno::Tansho ? 1 : 3,
                c.type == betno::Tansho ? 3 : 0, c.type == betno::Tansho ? 2 : 0),
            0);
        // The mask leaves out the type about to be asked: it holds 3連単, or 単勝 when 3連単 is asked. A
        // correct payout thus depends on the second, whole read.
        HaitoPayouts backtest(&data.db, nullptr, 1U << (c.type == betno::Sanrentan ? betno::Tansho : betno::Sanrentan));
        ASSERT_EQ(backtest.LoadPayouts(QStringLiteral("05"), 11, Day), rc::Ok);
        EXPECT_EQ(backtest.PayoutOf(c.type, c.first, c.third, c.second), c.payout);
    }

    // One type gives its line without the heading; 99 gives the heading and all types with a
    // payout. Further winners of a type go on indented lines without its name, and the unpaid
    // third 複勝 slot is left out.
    EXPECT_EQ(haito.PayoutText(4), QStringLiteral("\r\n馬連 1-2 1,230円"));
    EXPECT_EQ(haito.PayoutText(99),
        QStringLiteral("[払戻金]\r\n単勝 3 450円\r\n     5 380円\r\n複勝 3 150円\r\n     5 140円\r\n枠連 3-3 2,210円"
                       "\r\n馬連 1-2 1,230円\r\nワイド 3-5 310円\r\n馬単 5>3 2,500円\r\n３連複 1-2-3 5,600円"
                       "\r\n３連単 1>2>3 123,456円"));
}

TEST_F(HaitoTest, FailedLoadAnswersZero)
{
    addPayout(1, 10,
        { { QStringLiteral("単勝払戻馬番1"), QStringLiteral("01") }, { QStringLiteral("単勝払戻払戻金1"), 200 } });
    THaito haito(&data.db);
    // The first load has to succeed, since only then are there old figures that the failed load
    // could leave behind.
    ASSERT_EQ(haito.LoadPayouts(QStringLiteral("05"), 1, Day), rc::Ok);
    EXPECT_EQ(haito.PayoutOf(betno::Tansho, 1, 0, 0), 200);
    // A race without a row must not answer with the previous race's figures.
    EXPECT_EQ(haito.LoadPayouts(QStringLiteral("05"), 2, Day), rc::NothingFound);
    EXPECT_FALSE(haito.found());
    EXPECT_EQ(haito.PayoutOf(betno::Tansho, 1, 0, 0), 0);
    EXPECT_TRUE(haito.PayoutText(99).isEmpty());
    EXPECT_EQ(haito.PayoutStarters(), 0);
}

TEST_F(HaitoTest, RaceAfterRaceAndAfterTheConnectionIsReopened)
{
    // One prepared statement serves race after race; a reopened connection gets a new one.
    addPayout(1, 10,
        { { QStringLiteral("単勝払戻馬番1"), QStringLiteral(" 3") }, { QStringLiteral("単勝払戻払戻金1"), 310 },
            { QStringLiteral("3連単払戻組番1"), QStringLiteral("030102") },
            { QStringLiteral("3連単払戻払戻金1"), 45600 } });
    // Each race fills a column the other leaves empty (3連単 in race 1, 枠連 in race 2), so values
    // left over from the race before would show.
    addPayout(2, 12,
        { { QStringLiteral("単勝払戻馬番1"), QStringLiteral("12") }, { QStringLiteral("単勝払戻払戻金1"), 1200 },
            { QStringLiteral("枠連払戻組番1"), QStringLiteral("18") }, { QStringLiteral("枠連払戻払戻金1"), 800 } });
    THaito haito(&data.db);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(haito.LoadPayouts(QStringLiteral("05"), 1, Day), rc::Ok);
        EXPECT_EQ(haito.PayoutOf(betno::Tansho, 3, 0, 0), 310) << "blank-padded number, round " << round;
        EXPECT_EQ(haito.PayoutOf(betno::Sanrentan, 3, 2, 1), 45600);
        EXPECT_EQ(haito.PayoutOf(betno::Tansho, 12, 0, 0), 0);
        EXPECT_EQ(haito.LoadPayouts(QStringLiteral("05"), 3, Day), rc::NothingFound);
        ASSERT_EQ(haito.LoadPayouts(QStringLiteral("05"), 2, Day), rc::Ok);
        EXPECT_EQ(haito.PayoutStarters(), 12);
        EXPECT_EQ(haito.PayoutOf(betno::Tansho, 12, 0, 0), 1200);
        EXPECT_EQ(haito.PayoutOf(betno::Wakuren, 1, 0, 8), 800);
        EXPECT_EQ(haito.PayoutOf(betno::Sanrentan, 3, 2, 1), 0);
        // Reopening at the end of the round makes the second round load through the new connection
        // with the same THaito.
        ASSERT_TRUE(data.db.reopenRaceAndRunners());
    }
}

TEST_F(HaitoTest, UnreadableCombinationNeverMatches)
{
    // The payouts are not 0, so only the bad combinations can stop a match. Reading the blanks of
    // "01  " or the missing digits of "01" as 0 would make the lookups of 1 with 0 below pay 500
    // and 900.
    addPayout(1, 10,
        { { QStringLiteral("馬連払戻組番1"), QStringLiteral("01  ") }, { QStringLiteral("馬連払戻払戻金1"), 500 },
            { QStringLiteral("3連単払戻組番1"), QStringLiteral("01") }, { QStringLiteral("3連単払戻払戻金1"), 900 } });
    THaito haito(&data.db);
    ASSERT_EQ(haito.LoadPayouts(QStringLiteral("05"), 1, Day), rc::Ok);
    EXPECT_EQ(haito.PayoutOf(betno::Umaren, 1, 0, 0), 0);
    EXPECT_EQ(haito.PayoutOf(betno::Sanrentan, 1, 0, 0), 0);
}

TEST(Haito, WithoutDatabaseNothingIsFound)
{
    TempProgramFolder folder;
    TErrorLog log(folder.path(), false);
    THaito haito(nullptr, &log);
    // No database gives the same code as a race without a row, and a log entry besides.
    EXPECT_EQ(haito.LoadPayouts(QStringLiteral("05"), 1, Day), rc::NothingFound);
    EXPECT_EQ(haito.PayoutOf(betno::Tansho, 1, 0, 0), 0);
    EXPECT_FALSE(log.lines().isEmpty());
}
