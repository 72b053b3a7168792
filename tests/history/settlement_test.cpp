/*
 * Checks how a logged bet is settled against a payout record: what it cost, what it won, what is
 * refunded and whether it hit. The fixture stores payout rows for two 東京 races and one local race;
 * settle() turns a bet into a log line, parses it back and settles it with the row for its race,
 * if there is one. The tests cover the outcomes by bet type and method, bets that must stay open,
 * and the line written back after settling.
 */
#include <gtest/gtest.h>

#include "base/resultcodes.h"
#include "history/historyrecord.h"
#include "history/votinghistory.h"
#include "historytestsupport.h"
#include "race/payouts.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

const QDate Day(2024, 5, 5);

class SettlementTest : public ::testing::Test
{
protected:
    SettlementTest()
        : data(home.path())
    {
        // 東京11R: dead heat for first (3 and 5), horse 7 scratched, bracket 8 emptied.
        Columns r11 { { QStringLiteral("返還馬番情報7"), 1 }, { QStringLiteral("返還枠番情報8"), 1 },
            { QStringLiteral("返還同枠情報6"), 1 } };
        // The number after the bet type is the payout slot, and amounts are per 100 yen. The dead
        // heat fills two slots for 単勝, 馬単 and 3連単, one for each order of 3 and 5, while 馬連 needs a
        // single slot because order does not count there.
        for (const Columns &c : { slot(QStringLiteral("単勝"), 1, QStringLiteral("03"), 450),
                 slot(QStringLiteral("単勝"), 2, QStringLiteral("05"), 380),
                 slot(QStringLiteral("複勝"), 1, QStringLiteral("03"), 150),
                 slot(QStringLiteral("複勝"), 2, QStringLiteral("05"), 140),
                 slot(QStringLiteral("複勝"), 3, QStringLiteral("06"), 160),
                 slot(QStringLiteral("枠連"), 1, QStringLiteral("33"), 2210),
                 slot(QStringLiteral("馬連"), 1, QStringLiteral("0305"), 1230),
                 slot(QStringLiteral("ワイド"), 1, QStringLiteral("0305"), 310),
                 slot(QStringLiteral("ワイド"), 2, QStringLiteral("0306"), 500),
                 slot(QStringLiteral("ワイド"), 3, QStringLiteral("0506"), 420),
                 slot(QStringLiteral("馬単"), 1, QStringLiteral("0305"), 2500),
                 slot(QStringLiteral("馬単"), 2, QStringLiteral("0503"), 2600),
                 slot(QStringLiteral("3連複"), 1, QStringLiteral("030506"), 5600),
                 slot(QStringLiteral("3連単"), 1, QStringLiteral("030506"), 123456),
                 slot(QStringLiteral("3連単"), 2, QStringLiteral("050306"), 118000) })
            r11 << c;
        addPayoutRow(data, Day, QStringLiteral("05"), 11, r11);
        // 東京12R was cancelled: its record carries data kind 9 and no payouts.
        addPayoutRow(data, Day, QStringLiteral("05"), 12, { { QStringLiteral("データ区分"), QStringLiteral("9") } });
        // 大井3R (local): 馬連 4-9.
        addPayoutRow(data, Day, QStringLiteral("44"), 3, slot(QStringLiteral("馬連"), 1, QStringLiteral("0409"), 870));
    }

    // Goes through the log line and its parser instead of filling the record directly, so a fault
    // in either shows up here too. When no payout row loads, settleRecord() gets a null pointer
    // and the record stays unsettled.
    HistoryRecord settle(const LoggedBet &bet)
    {
        HistoryRecord r;
        EXPECT_TRUE(parseHistoryLine(logLine(Day, bet), &r));
        THaito haito(&data.db);
        const bool found = haito.LoadPayouts(r.course, r.raceNo, r.raceDate) == rc::Ok;
        settleRecord(r, found ? &haito : nullptr);
        return r;
    }

    // Must stay ahead of data, which is constructed from this folder's path; members are
    // initialised in the order they are declared.
    TempProgramFolder home;
    TestDatabase data;
};

} // namespace

TEST_F(SettlementTest, EveryTypeAndMethodAgainstThePayoutRecord)
{
    // One bet and its expected outcome. Purchase is combinations times units times 100 yen: the 馬連
    // 流し of 3 with 5, 6 and 7 at 1 unit is 3 combinations for 300 yen, of which 3-5 pays 1,230 and
    // 3-7 returns 100.
    struct Case
    {
        const char *what;
        // Course, race, bet type, method, three lists of horses or brackets, then units. The type
        // and method numbers depend on the course: 馬連 流し is 4 and 3 at 東京 but 5 and 1 at the local
        // course.
        LoggedBet bet;
        int combinations;
        // Whole yen for the full bet, with the payout scaled by units: ワイド 5 with 3 and 6 at 2
        // units pays (310 + 420) * 2 = 1,460. A refund does not lower the purchase.
        qint64 purchase, payout, refund;
        // True when at least one combination pays; a refund alone is no hit.
        bool hit;
    };
    const QString tokyo = QStringLiteral("05");
    const Case cases[] = {
        { "単勝 dead heat, first horse", { tokyo, 11, 1, 0, { 3 }, {}, {}, 2 }, 1, 200, 900, 0, true },
        { "単勝 dead heat, second horse", { tokyo, 11, 1, 0, { 5 }, {}, {}, 1 }, 1, 100, 380, 0, true },
        { "単勝 miss", { tokyo, 11, 1, 0, { 1 }, {}, {}, 1 }, 1, 100, 0, 0, false },
        { "単勝 on a scratched horse", { tokyo, 11, 1, 0, { 7 }, {}, {}, 3 }, 1, 300, 0, 300, false },
        { "複勝 third place", { tokyo, 11, 2, 0, { 6 }, {}, {}, 1 }, 1, 100, 160, 0, true },
        { "枠連 same bracket", { tokyo, 11, 3, 0, { 3 }, { 3 }, {}, 1 }, 1, 100, 2210, 0, true },
        { "枠連 with an emptied bracket", { tokyo, 11, 3, 0, { 8 }, { 1 }, {}, 1 }, 1, 100, 0, 100, false },
        { "枠連 same-bracket pair refunded", { tokyo, 11, 3, 0, { 6 }, { 6 }, {}, 1 }, 1, 100, 0, 100, false },
        { "馬連 single", { tokyo, 11, 4, 0, { 3 }, { 5 }, {}, 1 }, 1, 100, 1230, 0, true },
        { "馬連 流し: hit, miss, scratched partner", { tokyo, 11, 4, 3, { 3 }, {}, { 5, 6, 7 }, 1 }, 3, 300, 1230, 100,
            true },
        { "ワイド 流し with the axis above a partner", { tokyo, 11, 5, 3, { 5 }, {}, { 3, 6 }, 2 }, 2, 400, 1460, 0,
            true },
        { "馬単 the reverse of a dead heat pays its own slot", { tokyo, 11, 6, 0, { 5 }, { 3 }, {}, 1 }, 1, 100, 2600,
            0, true },
        { "馬単 not in the record", { tokyo, 11, 6, 0, { 6 }, { 3 }, {}, 1 }, 1, 100, 0, 0, false },
        { "３連複 single", { tokyo, 11, 7, 0, { 3 }, { 5 }, { 6 }, 1 }, 1, 100, 5600, 0, true },
        { "３連単 formation over the third place", { tokyo, 11, 8, 6, { 3 }, { 5 }, { 6, 1 }, 1 }, 2, 200, 123456, 0,
            true },
        { "３連単 order matters", { tokyo, 11, 8, 0, { 6 }, { 5 }, { 3 }, 1 }, 1, 100, 0, 0, false },
        { "cancelled race refunds everything", { tokyo, 12, 4, 3, { 1 }, {}, { 2, 3 }, 5 }, 2, 1000, 0, 1000, false },
        { "local 馬連 流し (partners in mask 2)", { QStringLiteral("44"), 3, 5, 1, { 4 }, { 9, 10 }, {}, 1 }, 2, 200,
            870, 0, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const HistoryRecord r = settle(c.bet);
        // Misses and the cancelled race count as settled too, since their outcome is known.
        EXPECT_EQ(r.status, HistoryRecord::Status::Settled);
        EXPECT_EQ(r.combinations, c.combinations);
        EXPECT_EQ(r.purchase, c.purchase);
        EXPECT_EQ(r.payout, c.payout);
        EXPECT_EQ(r.refund, c.refund);
        EXPECT_EQ(r.hit, c.hit);
    }
}

TEST_F(SettlementTest, WithoutAPayoutRecordABetStaysOpenAndItsLineUnchanged)
{
    const QString tokyo = QStringLiteral("05");
    // Two ways to stay open: race 10 has no payout row at all, while the local race has one that
    // cannot answer for this bet type.
    const struct
    {
        const char *what;
        LoggedBet bet;
    } cases[] = {
        { "race not yet imported", { tokyo, 10, 4, 0, { 1 }, { 2 }, {}, 3 } },
        { "local 枠単 has no column in the record", { QStringLiteral("44"), 3, 4, 0, { 1 }, { 2 }, {}, 1 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const HistoryRecord r = settle(c.bet);
        EXPECT_EQ(r.status, HistoryRecord::Status::Unsettled);
        // The stake comes from the log line alone, so it is known before any result is.
        EXPECT_GT(r.purchase, 0);
        EXPECT_EQ(r.payout + r.refund, 0);
        EXPECT_FALSE(r.hit);
        const QString line = logLine(Day, c.bet);
        // An open bet must leave its log line exactly as it was, ready to be settled by a later
        // search.
        EXPECT_EQ(settledLine(r, line), line);
        EXPECT_EQ(historyDetailCells(r).value(8), QStringLiteral("未確定"));
    }
}

TEST_F(SettlementTest, ASettledLineCarriesItsOutcomeInFields15To21)
{
    const LoggedBet bet { QStringLiteral("05"), 11, 4, 3, { 3 }, {}, { 5, 6, 7 }, 1 };
    const HistoryRecord r = settle(bet);
    const QStringList f = settledLine(r, logLine(Day, bet)).split(QLatin1Char(','));
    // Stops here on a wrong field count, as the checks below go by position.
    ASSERT_EQ(f.size(), 24);
    // Field 15 holds the 3 combinations, 16 the purchase of 300, 19 the payout of 1,230 and 21 the
    // refund of 100.
    EXPECT_EQ(f.mid(15, 7),
        (QStringList { QStringLiteral("3"), QStringLiteral("300"), QStringLiteral("1"), QStringLiteral("1"),
            QStringLiteral("1230"), QStringLiteral("1"), QStringLiteral("100") }));
    EXPECT_EQ(f.mid(22), (QStringList { QStringLiteral("0"), QStringLiteral("0") }));
    // Read again, the settled line says the same and is not changed a second time.
    HistoryRecord again;
    ASSERT_TRUE(parseHistoryLine(f.join(QLatin1Char(',')), &again));
    THaito haito(&data.db);
    ASSERT_EQ(haito.LoadPayouts(again.course, again.raceNo, again.raceDate), rc::Ok);
    settleRecord(again, &haito);
    // Settling has to be repeatable: a line that already carries its outcome comes back character
    // for character.
    EXPECT_EQ(settledLine(again, f.join(QLatin1Char(','))), f.join(QLatin1Char(',')));
    EXPECT_EQ(again.kaimeText(), QStringLiteral("馬連 流し 03-05,06,07"));
}
