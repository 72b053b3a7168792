/*
 * Writes day files of logged bets and payout rows into a temporary program folder and database,
 * searches them, and compares the records, races, totals and balances with figures worked out by
 * hand. One fixture lays down the bets and payouts; a second, derived from it, adds race rows so
 * that races can be picked by their conditions. A search can also rewrite the day files it has
 * settled, so the order of searches, locks and file edits within a test matters. Each new search
 * on the same history object replaces the results of the one before.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "autovote/votingloglock.h"
#include "base/resultcodes.h"
#include "history/historysearch.h"
#include "history/votinghistory.h"
#include "historytestsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

// The two days lie in different years and months, so a search over both has to walk from one
// year's log folder into the next.
const QDate Day1(2024, 12, 28);
const QDate Day2(2025, 1, 5);
// The course code as the log and the payout rows carry it; the race cells show it as 中山.
const QString Nakayama = QStringLiteral("06");

/**
 * Two race days across a year end:
 *   Day1 R1 単勝 3 ×1 (pays 250), 複勝 5 ×2 (miss)      purchase 300, payout 250, hit
 *   Day1 R2 馬単 1>2 ×1 (miss), 馬連 1-{2,3} ×1 (1-2 pays 800)  purchase 300, payout 800, hit
 *   Day1 R3 単勝 7 ×5, horse 7 scratched                purchase 500, refund 500, no hit
 *   Day2 R4 単勝 2 ×10 (miss), a short line 単勝 2 ×1    purchase 1100, no hit
 *   Day2 R5 単勝 1 ×1, no payout record yet              open
 * By hand: 4 settled races, 2 with a hit; purchase 2,200, refund 500, payout 1,050;
 * net purchase 1,700; balance 1,050 + 500 - 2,200 = -650; hit rate 50.0%;
 * return rate 1,550 / 2,200 = 70.45% → "70.5%"; open: 1 race, 100 yen.
 */
class VotingHistoryTest : public ::testing::Test
{
protected:
    // Runs anew for each test, so a test may change or lock the files without disturbing the next
    // one. Payout rows go in first, but no search happens here: the day files are still in their
    // unsettled form when a test body starts.
    VotingHistoryTest()
        : data(home.path())
    {
        // Horse numbers are two digits wide in a payout row, and the amount is for 100 yen. One
        // unit on horse 3 therefore returns 250, and two units would return 500.
        addPayoutRow(data, Day1, Nakayama, 1, slot(QStringLiteral("単勝"), 1, QStringLiteral("03"), 250));
        // The 馬連 result is stored with the lower number first, while 馬単 keeps the finishing order
        // 2 then 1. That is why the same two horses win as 1-2 but lose as 1>2.
        Columns r2 = slot(QStringLiteral("馬連"), 1, QStringLiteral("0102"), 800);
        r2 << slot(QStringLiteral("馬単"), 1, QStringLiteral("0201"), 1900);
        addPayoutRow(data, Day1, Nakayama, 2, r2);
        Columns r3 = slot(QStringLiteral("単勝"), 1, QStringLiteral("01"), 300);
        // Marks horse 7 as refunded. The bet on it gets its 500 yen back, which counts as a refund
        // and not as a payout, so the race has no hit.
        r3 << std::pair { QStringLiteral("返還馬番情報7"), QVariant(1) };
        addPayoutRow(data, Day1, Nakayama, 3, r3);
        addPayoutRow(data, Day2, Nakayama, 4, slot(QStringLiteral("単勝"), 1, QStringLiteral("05"), 400));

        // Keeps the first thirteen comma-separated fields, 0 to 12, and drops the rest. The stake
        // must still be readable from what is left, as the expected 1,100 yen for race 4 includes
        // this bet's 100.
        const QString shortLine
            = logLine(Day2, { Nakayama, 4, 1, 0, { 2 }, {}, {}, 1, 9 }).section(QLatin1Char(','), 0, 12);
        // In each entry the third value is the bet type (1 単勝, 2 複勝, 4 馬連, 6 馬単), and the last two
        // are the units of 100 yen and the vote number. Vote 4 pairs horse 1 with 2 and 3, so one
        // unit costs 2 × 100 = 200 yen.
        home.writeFile(dayFile(Day1),
            dayFileBytes({ logLine(Day1, { Nakayama, 1, 1, 0, { 3 }, {}, {}, 1, 1 }),
                logLine(Day1, { Nakayama, 1, 2, 0, { 5 }, {}, {}, 2, 2 }),
                logLine(Day1, { Nakayama, 2, 6, 0, { 1 }, { 2 }, {}, 1, 3 }),
                logLine(Day1, { Nakayama, 2, 4, 3, { 1 }, {}, { 2, 3 }, 1, 4 }),
                logLine(Day1, { Nakayama, 3, 1, 0, { 7 }, {}, {}, 5, 5 }) }));
        // The order of lines matters to the sorting test: the short line, vote 9, stands before
        // vote 8. Number 7 belongs to the foreign line and so is missing from the records.
        home.writeFile(dayFile(Day2),
            dayFileBytes({ logLine(Day2, { Nakayama, 4, 1, 0, { 2 }, {}, {}, 10, 6 }),
                QStringLiteral("NETVOTEXXX_093000_007,ほかの記録"), shortLine,
                logLine(Day2, { Nakayama, 5, 1, 0, { 1 }, {}, {}, 1, 8 }) }));
    }

    // Builds a request by period, with both end days included. A bet type of 0 sets no filter, so
    // bets of every type come back.
    HistoryRequest range(const QDate &from, const QDate &to, int betType = 0) const
    {
        HistoryRequest r;
        r.from = from;
        r.to = to;
        r.betType = betType;
        return r;
    }

    // Must stay declared before the database: members are built in this order, and the database's
    // initializer already needs the folder's path. Destruction runs the other way, so the database
    // goes before its folder.
    TempProgramFolder home;
    TestDatabase data;
};

} // namespace

// Covers the whole path from day files to totals, race rows, detail rows and chart points with one
// search over both days. The period is wider than the two race days, so days without a file have
// to be passed over.
TEST_F(VotingHistoryTest, TotalsAcrossAYearEndMatchTheHandComputation)
{
    VotingHistory history(home.path(), &data.db, nullptr);
    // ASSERT rather than EXPECT, because the indexed reads further down would run past the end of
    // empty lists if the search failed.
    ASSERT_EQ(history.search(range(QDate(2024, 12, 1), QDate(2025, 1, 31))), rc::Ok);
    EXPECT_EQ(history.records().size(), 8); // the foreign line is no bet
    const HistoryTotals &t = history.totals();
    // Compared as a list, so the order of the lines counts as well as their text. Amounts carry
    // thousands separators, and the return rate counts refunds: (1,050 + 500) / 2,200 = 70.45%,
    // rounded to 70.5%.
    const QList<QPair<QString, QString>> expected {
        { QStringLiteral("レース数"), QStringLiteral("4") },
        { QStringLiteral("購入金額"), QStringLiteral("2,200") },
        { QStringLiteral("返還金額"), QStringLiteral("500") },
        { QStringLiteral("正味購入金額"), QStringLiteral("1,700") },
        { QStringLiteral("払戻金額"), QStringLiteral("1,050") },
        { QStringLiteral("収支"), QStringLiteral("-650") },
        { QStringLiteral("レース的中率"), QStringLiteral("50.0%") },
        { QStringLiteral("回収率"), QStringLiteral("70.5%") },
    };
    EXPECT_EQ(t.lines(), expected);
    // The open race stays out of the eight lines above. Counting it would give 5 races and 2,300
    // yen of purchases.
    EXPECT_EQ(t.unsettledRaces, 1);
    EXPECT_EQ(t.unsettledPurchase, 100);

    ASSERT_EQ(history.races().size(), 5);
    // A race of refunds only: balance 0, no hit.
    EXPECT_EQ(historyRaceCells(history.races()[2]),
        (QStringList { QStringLiteral("2024/12/28"), QStringLiteral("中山"), QStringLiteral("3"), QStringLiteral("1"),
            QStringLiteral("1"), QStringLiteral("500"), QString(), QStringLiteral("0"), QStringLiteral("500"),
            QStringLiteral("0") }));
    // Column 6 has three states: 有 for a hit, empty for a settled race without one, and 未確定 while
    // no payout is known.
    EXPECT_EQ(historyRaceCells(history.races()[1]).value(6), QStringLiteral("有"));
    EXPECT_EQ(historyRaceCells(history.races()[4]).value(6), QStringLiteral("未確定"));
    EXPECT_EQ(history.races()[3].bets, 2); // the short line reads as a bet with its missing fields "0"

    // Field 0 of a working record is its race date; the detail row keeps the vote's number and the day
    // file its tag.
    const HistoryRecord &first = history.records()[0];
    EXPECT_EQ(first.fields.value(0), QStringLiteral("20241228"));
    EXPECT_EQ(historyDetailCells(first).value(0), QStringLiteral("001"));
    EXPECT_EQ(historyDetailCells(first).value(4), QStringLiteral("単勝 03"));
    // Read after the search has written the outcomes back, so this shows that the date in field 0
    // belongs to the record in memory and does not leak into the file.
    EXPECT_TRUE(home.readFile(dayFile(Day1)).startsWith("NETVOTELOG001_093000_001,"));

    // The chart: running balance after each settled race, and after each day.
    QList<qint64> byRace, byDay;
    for (const BalancePoint &p : history.balanceByRace())
        byRace << p.balance;
    for (const BalancePoint &p : history.balanceByDay())
        byDay << p.balance;
    // Race by race: 250 - 300 = -50, then +500 gives 450, the refunded race adds 0, and race 4
    // takes off 1,100 to reach -650. The open race adds no point, hence four values for five
    // races.
    EXPECT_EQ(byRace, (QList<qint64> { -50, 450, 450, -650 }));
    // Each day contributes its closing balance, carried on from the day before: 450 after Day1,
    // then 450 - 1,100 = -650.
    EXPECT_EQ(byDay, (QList<qint64> { 450, -650 }));
}

// The filter applies before races and totals are built, so a race appears with the chosen bets
// alone and not with everything staked on it.
TEST_F(VotingHistoryTest, ABetTypeChoiceHidesTheOthersEverywhere)
{
    VotingHistory history(home.path(), &data.db, nullptr);
    ASSERT_EQ(history.search(range(Day1, Day2, 6)), rc::Ok);
    ASSERT_EQ(history.records().size(), 1);
    EXPECT_EQ(history.races().size(), 1);
    // Race 2 cost 300 yen in all, but the 馬連 bet's 200 yen are filtered out together with its
    // payout of 800. That leaves one losing bet of 100 yen and a return rate of 0.0%.
    EXPECT_EQ(history.totals().purchase, 100);
    EXPECT_EQ(history.totals().returnRateText(), QStringLiteral("0.0%"));
    EXPECT_EQ(history.records()[0].kaimeText(), QStringLiteral("馬単 01>02"));

    HistoryRequest area = range(Day1, Day2);
    area.area = QStringLiteral("05"); // 東京: nothing voted there
    // A period search that finds no bets still succeeds and explains itself through the message.
    // Compare the search by race conditions, which returns NothingFound when no race matches.
    ASSERT_EQ(history.search(area), rc::Ok);
    EXPECT_TRUE(history.records().isEmpty());
    EXPECT_EQ(history.message(), QStringLiteral("該当する投票履歴データがありません"));
    // With no races the divisor of the rate is zero; the text must still come out as a plain 0.0%.
    EXPECT_EQ(history.totals().hitRateText(), QStringLiteral("0.0%"));
}

// Follows the day files through four searches: the first settles both, the second finds nothing to
// change, the third settles race 5 after its payout is added, and the fourth is quiet again. All
// four use the same history object, so the list of rewritten files has to start empty each time.
TEST_F(VotingHistoryTest, ADayFileIsRewrittenOnceWhenItsOutcomesChangeAndThenLeftAlone)
{
    // A foreign line that does not even decode comes back byte for byte.
    const QByteArray undecodable("NETVOTEXXX,\x81\x20\xff\r\n", 16);
    // Put at the front, so that the rewrite has to carry it along while changing the lines after
    // it.
    home.writeFile(dayFile(Day1), undecodable + home.readFile(dayFile(Day1)));
    VotingHistory history(home.path(), &data.db, nullptr);
    const HistoryRequest all = range(Day1, Day2);
    ASSERT_EQ(history.search(all), rc::Ok);
    EXPECT_EQ(history.rewrittenFiles().size(), 2);
    EXPECT_TRUE(home.readFile(dayFile(Day1)).startsWith(undecodable));
    const QByteArray day2 = home.readFile(dayFile(Day2));
    // Shift-JIS and CR LF kept; the foreign line is kept as it was; the open bet is untouched.
    EXPECT_TRUE(day2.contains(sjis(QStringLiteral("\r\nNETVOTEXXX_093000_007,ほかの記録\r\n"))));
    // Vote 8 is the last line and still open; it must end the file exactly as it was first
    // written, with no outcome filled in.
    EXPECT_TRUE(
        day2.endsWith(sjis(logLine(Day2, { Nakayama, 5, 1, 0, { 1 }, {}, {}, 1, 8 }) + QStringLiteral("\r\n"))));

    ASSERT_EQ(history.search(all), rc::Ok);
    EXPECT_TRUE(history.rewrittenFiles().isEmpty());
    // Compares the bytes too: an empty list of rewritten files alone would not show that the
    // contents stayed the same.
    EXPECT_EQ(home.readFile(dayFile(Day2)), day2);

    // The payout of race 5 arrives: only its day file changes, once.
    addPayoutRow(data, Day2, Nakayama, 5, slot(QStringLiteral("単勝"), 1, QStringLiteral("01"), 120));
    ASSERT_EQ(history.search(all), rc::Ok);
    // Day1 has no new outcome, so its file must not be listed although it was searched again.
    EXPECT_EQ(history.rewrittenFiles(), QStringList { home.filePath(dayFile(Day2)) });
    EXPECT_EQ(history.totals().unsettledRaces, 0);
    EXPECT_EQ(history.totals().payout, 1050 + 120);
    ASSERT_EQ(history.search(all), rc::Ok);
    EXPECT_TRUE(history.rewrittenFiles().isEmpty());
}

// Holding the lock stops the writing but not the reading. The outcomes are worked out in memory
// for display, and the file catches up with the first search after the lock is free.
TEST_F(VotingHistoryTest, ADayFileBeingSortedIntoIsNotRewrittenUnderneath)
{
    VotingHistory history(home.path(), &data.db, nullptr);
    const QByteArray before = home.readFile(dayFile(Day1));
    {
        // Takes the lock on the log folder as a running sort would. The inner block ends its life,
        // and so releases it, before the second search.
        VotingLogLock sorting(home.filePath(QStringLiteral("TohyoLog")));
        ASSERT_TRUE(sorting.tryLock());
        ASSERT_EQ(history.search(range(Day1, Day1)), rc::Ok);
        EXPECT_EQ(history.totals().payout, 1050); // shown settled all the same
        EXPECT_TRUE(history.rewrittenFiles().isEmpty());
        EXPECT_EQ(home.readFile(dayFile(Day1)), before);
    }
    ASSERT_EQ(history.search(range(Day1, Day1)), rc::Ok);
    EXPECT_EQ(history.rewrittenFiles().size(), 1);
    // Neither the test's lock nor the one used for rewriting may leave its file in the log folder.
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("TohyoLog/") + VotingLogLock::fileName())));
}

// A month that cannot be listed does not fail the search. The period covers November and December,
// and the five bets of Day1 must still be found.
TEST_F(VotingHistoryTest, AnUnreadableMonthFolderContributesNothingAndTheRestIsShown)
{
    // A month "folder" that is a file cannot be listed.
    home.writeFile(QStringLiteral("TohyoLog/2024/11"), "not a folder");
    VotingHistory history(home.path(), &data.db, nullptr);
    ASSERT_EQ(history.search(range(QDate(2024, 11, 1), QDate(2024, 12, 31))), rc::Ok);
    EXPECT_EQ(history.records().size(), 5);
}

// Sorting works on row indexes into the records, and the cells are then read through the sorted
// indexes. This way the displayed text, with its commas and leading zeros, plays no part in the
// comparison.
TEST_F(VotingHistoryTest, DetailRowsSortByValueNotByText)
{
    VotingHistory history(home.path(), &data.db, nullptr);
    ASSERT_EQ(history.search(range(Day1, Day2)), rc::Ok);
    QList<int> rows;
    // Starts from the identity order 0 to 7, which is the log's order and so the one that ties
    // must keep.
    for (int i = 0; i < history.records().size(); ++i)
        rows << i;
    // Returns the text of one detail column in the given row order. Column numbers are those of
    // the detail cells: 0 is 番号, 7 is 購入金額 and 11 is 投票収支.
    auto column = [&history](const QList<int> &order, int c) {
        QStringList out;
        for (int i : order)
            out << historyDetailCells(history.records()[i]).value(c);
        return out;
    };
    // 購入金額: "1,000" after "500" by value; equal amounts keep the log's order.
    EXPECT_EQ(column(sortedHistoryRows(history.records(), rows, 7, true), 7),
        (QStringList { QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("100"),
            QStringLiteral("200"), QStringLiteral("200"), QStringLiteral("500"), QStringLiteral("1,000") }));
    // The four bets of 100 yen in log order. Vote 9 comes before 8 because its line stands first
    // in the day file, which shows that ties are not settled by vote number.
    EXPECT_EQ(column(sortedHistoryRows(history.records(), rows, 7, true), 0).mid(0, 4),
        (QStringList { QStringLiteral("001"), QStringLiteral("003"), QStringLiteral("009"), QStringLiteral("008") }));
    // 投票収支 descending: the 800 yen hit first, the 1,000 yen miss last.
    const QStringList balance = column(sortedHistoryRows(history.records(), rows, 11, false), 11);
    EXPECT_EQ(balance.first(), QStringLiteral("600"));
    EXPECT_EQ(balance.last(), QStringLiteral("-1,000"));
    // 番号 as a number.
    EXPECT_EQ(column(sortedHistoryRows(history.records(), rows, 0, false), 0).first(), QStringLiteral("009"));
}

// Pins the file's layout from the first byte: the mark, the header, one row per bet and the totals
// at the end, with CR LF between lines.
TEST_F(VotingHistoryTest, CsvIsUtf8WithAByteOrderMarkAndEndsWithTheTotals)
{
    VotingHistory history(home.path(), &data.db, nullptr);
    ASSERT_EQ(history.search(range(Day1, Day2)), rc::Ok);
    const QByteArray csv = historyCsv(history);
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    // Skips the three bytes of the mark; left in, they would become an extra character in front of
    // the first heading.
    const QStringList lines = QString::fromUtf8(csv.mid(3)).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.first(),
        QStringLiteral("日付,番号,時刻,場名,R,買い目,点数,単価,購入金額,的中,払戻金額,返還金額,投票収支"));
    // The same cells as a detail row with the date put in front, so each column lies one further
    // on than in the sorting test. The balance is 250 + 0 - 100 = 150.
    EXPECT_EQ(lines[1], QStringLiteral("2024/12/28,001,09:30,中山,1,単勝 03,1,100,100,○,250,0,150"));
    EXPECT_TRUE(lines.contains(QStringLiteral("収支,-650")));
    // The total contains a comma, so it must be quoted to remain one field; -650 has none and
    // stays bare.
    EXPECT_TRUE(lines.contains(QStringLiteral("購入金額,\"2,200\"")));
}

// Each case gives the three typed fields, the expected message, and the first and last day for
// accepted input. Empty and "*" both mean the whole span, so a year alone becomes 1 January to 31
// December, and 2024 with 02 ends on the 29th.
TEST(HistoryDates, FieldsAreCheckedAndWidened)
{
    struct Case
    {
        HistoryDateFields f;
        QString message;
        QDate first, last;
    };
    // Year, month and day build on each other, so a gap is refused with a message naming the
    // missing part. Day 32 fails the check of its own field, while 29 February 2023 and 31 April
    // pass it and fail as dates.
    const Case cases[] = {
        { { QStringLiteral("2024"), QString(), QString() }, {}, QDate(2024, 1, 1), QDate(2024, 12, 31) },
        { { QStringLiteral("2024"), QStringLiteral("02"), QStringLiteral("*") }, {}, QDate(2024, 2, 1),
            QDate(2024, 2, 29) },
        { { QStringLiteral("2024"), QStringLiteral("2"), QStringLiteral("9") }, {}, QDate(2024, 2, 9),
            QDate(2024, 2, 9) },
        { { QString(), QString(), QString() }, QStringLiteral("年を正しく指定して下さい"), {}, {} },
        { { QStringLiteral("*"), QStringLiteral("05"), QString() },
            QStringLiteral("月を指定する場合は年の指定も必要です"), {}, {} },
        { { QString(), QString(), QStringLiteral("3") }, QStringLiteral("日を指定する場合は年の指定も必要です"), {},
            {} },
        { { QStringLiteral("2024"), QString(), QStringLiteral("3") },
            QStringLiteral("日を指定する場合は月の指定も必要です"), {}, {} },
        { { QStringLiteral("2024"), QStringLiteral("13"), QString() }, QStringLiteral("月を正しく指定して下さい"), {},
            {} },
        { { QStringLiteral("2024"), QStringLiteral("1"), QStringLiteral("32") },
            QStringLiteral("日を正しく指定して下さい"), {}, {} },
        { { QStringLiteral("2023"), QStringLiteral("2"), QStringLiteral("29") }, QStringLiteral("日付の値が不正です"),
            {}, {} },
        { { QStringLiteral("2024"), QStringLiteral("4"), QStringLiteral("31") }, QStringLiteral("日付の値が不正です"),
            {}, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.f.yy + QLatin1Char('/') + c.f.mm + QLatin1Char('/') + c.f.dd).toStdString());
        QDate first, last;
        EXPECT_EQ(checkHistoryDate(c.f, &first, &last), c.message);
        // For refused input the test checks the message alone; callers should not rely on the two
        // dates then.
        if (c.message.isEmpty()) {
            EXPECT_EQ(first, c.first);
            EXPECT_EQ(last, c.last);
        }
    }
}

// The base constructor has already run, so the bets and payouts are in place. This one adds race
// rows for the three races of Day1, leaving races 4 and 5 voted on but unknown to a search by
// conditions.
class HistoryDetailTest : public VotingHistoryTest
{
protected:
    HistoryDetailTest()
    {
        // R1 芝 良, R2 ダート 重, R3 ばんえい-like 200 m with an unknown going.
        const struct
        {
            int race, distance, track;
            const char *turf, *dirt;
        } races[] = { { 1, 1600, 10, "1", "" }, { 2, 1200, 23, "", "3" }, { 3, 200, 23, "", "" } };
        // A race has its going in the turf or the dirt column and leaves the other empty. Race 3
        // leaves both empty, which is what the going test relies on.
        for (const auto &r : races)
            data.exec(data.db.race(),
                QStringLiteral(
                    "INSERT INTO \"レース詳細\" (\"開催年月日\", \"競馬場コード\", \"レース番号\", \"グレードコード\", "
                    "\"重量種別コード\", \"距離\", \"トラックコード\", \"芝馬場状態コード\", "
                    "\"ダート馬場状態コード\", \"登録頭数\") VALUES (?, ?, ?, 'A', 3, ?, ?, ?, ?, 16)"),
                { Day1, Nakayama, r.race, r.distance, r.track, QString::fromLatin1(r.turf),
                    QString::fromLatin1(r.dirt) });
    }

    // Combines the usual period with race conditions. Without the flag the request would remain a
    // plain search by period.
    HistoryRequest detail(const HistoryDetail &d) const
    {
        HistoryRequest r = range(Day1, Day2);
        r.byDetail = true;
        r.detail = d;
        return r;
    }
};

// Each search narrows the races first and then shows the bets voted on them. Conditions are added
// step by step to see which race drops out.
TEST_F(HistoryDetailTest, ConditionsPickTheRacesAndTheirBets)
{
    VotingHistory history(home.path(), &data.db, nullptr);
    HistoryDetail d;
    d.courseCode = Nakayama;
    d.grade = QStringLiteral("A");
    d.weightKind = QStringLiteral("3");
    ASSERT_EQ(history.search(detail(d)), rc::Ok);
    EXPECT_EQ(history.races().size(), 3); // R4 and R5 have no race row

    // Race 1 is turf with going "1" and falls away; races 2 and 3 remain for the two different
    // reasons given here.
    d.going = QStringLiteral("3"); // 重: R2 on dirt; R3 is 200 m and skips the going test
    ASSERT_EQ(history.search(detail(d)), rc::Ok);
    ASSERT_EQ(history.races().size(), 2);
    EXPECT_EQ(history.races()[0].key.raceNo, 2);
    EXPECT_EQ(history.races()[1].key.raceNo, 3);

    // Central and local racing: course codes up to "10" and above it, bound right after the course.
    HistoryDetail area;
    area.courseCode = Nakayama;
    area.area = HistoryDetail::Area::Central;
    area.grade = QStringLiteral("A");
    RaceQuery q;
    // An empty return value means the query was built; otherwise it is the message for the user.
    // The query is checked directly here because the results alone would not show the order of its
    // conditions.
    ASSERT_TRUE(buildHistoryRaceQuery(area, Day1, Day2, &q).isEmpty());
    EXPECT_TRUE(q.sql.contains(QStringLiteral(" AND 競馬場コード = ? AND 競馬場コード <= ? AND グレードコード = ?")))
        << q.sql.toStdString();
    // The first two values are the period's dates, so mid(2) begins with the course. Placeholders
    // are matched by position, so values must be added in the same order as their conditions.
    EXPECT_EQ(q.values.mid(2), (QVariantList { Nakayama, QStringLiteral("10"), QStringLiteral("A") }));
    ASSERT_EQ(history.search(detail(area)), rc::Ok);
    EXPECT_EQ(history.races().size(), 3);
    area.area = HistoryDetail::Area::Local;
    ASSERT_TRUE(buildHistoryRaceQuery(area, Day1, Day2, &q).isEmpty());
    EXPECT_TRUE(q.sql.contains(QStringLiteral(" AND 競馬場コード > ?")));
    // Course "06" cannot also lie above "10", so no race matches. This gives NothingFound rather
    // than Ok with an empty list.
    EXPECT_EQ(history.search(detail(area)), rc::NothingFound);
    EXPECT_EQ(history.message(), QStringLiteral("条件に一致するレースがありません"));

    HistoryDetail range;
    range.distance1 = QStringLiteral("1000");
    range.distance2 = QStringLiteral("1600");
    range.distanceRange = true;
    range.trackGroup = HistoryDetail::TrackGroup::Turf;
    ASSERT_EQ(history.search(detail(range)), rc::Ok);
    // Both ends of the distance range belong to it, so race 1 with 1,600 m stays. Race 2 fits with
    // 1,200 m but is on dirt, and race 3 is too short.
    ASSERT_EQ(history.races().size(), 1);
    EXPECT_EQ(history.races()[0].key.raceNo, 1);
}

// Whatever is typed as a code travels as a bound value and is compared as a whole. Quotes, OR and
// semicolons in it therefore do not become part of the statement.
TEST_F(HistoryDetailTest, HostileCodesAreValuesAndMatchNothing)
{
    VotingHistory history(home.path(), &data.db, nullptr);
    const QString hostile[] = { QStringLiteral("A\" OR \"1\"=\"1"), QStringLiteral("3 OR 1=1"),
        QStringLiteral("06') OR 1=1; DROP TABLE \"払戻\"; --") };
    for (const QString &h : hostile) {
        SCOPED_TRACE(h.toStdString());
        HistoryDetail d;
        d.grade = h;
        d.weightKind = h;
        d.courseCode = h;
        d.raceSymbol = h;
        d.weather = h;
        d.trackCode = h;
        RaceQuery q;
        ASSERT_TRUE(buildHistoryRaceQuery(d, Day1, Day2, &q).isEmpty());
        EXPECT_FALSE(q.sql.contains(h));
        // The count shows that no code was dropped on the way: each of the six fields still adds
        // its own condition and value.
        EXPECT_EQ(q.values.size(), 8); // two dates and six codes, in fragment order
        EXPECT_EQ(history.search(detail(d)), rc::NothingFound);
        EXPECT_EQ(history.message(), QStringLiteral("条件に一致するレースがありません"));
    }
    // The tables are all still there.
    HistoryDetail none;
    // Without conditions the three known races come back. The total of 1,050 needs the payout
    // rows, so it also shows that their table still has its contents.
    ASSERT_EQ(history.search(detail(none)), rc::Ok);
    EXPECT_EQ(history.totals().payout, 1050);
}

TEST_F(HistoryDetailTest, BadNumbersGiveTheirMessages)
{
    // Numbers are checked while the query is built, and the message names the field at fault. With
    // a range, 1800 to 1200 is refused as reversed, while one empty end is allowed: 1200 upwards,
    // or up to 16 heads.
    const struct
    {
        const char *d1, *d2;
        bool dRange;
        const char *h1, *h2;
        bool hRange;
        const char *message;
    } cases[] = {
        { "16o0", "", false, "", "", false, "距離を正しく指定して下さい" },
        { "1800", "1200", true, "", "", false, "距離を正しく指定して下さい" },
        { "", "", false, "x", "", false, "頭数を正しく指定して下さい" },
        { "", "", false, "10", "8", true, "頭数を正しく指定して下さい" },
        { "1200", "", true, "", "16", true, "" },
    };
    for (const auto &c : cases) {
        HistoryDetail d;
        d.distance1 = QString::fromUtf8(c.d1);
        d.distance2 = QString::fromUtf8(c.d2);
        d.distanceRange = c.dRange;
        d.heads1 = QString::fromUtf8(c.h1);
        d.heads2 = QString::fromUtf8(c.h2);
        d.headsRange = c.hRange;
        RaceQuery q;
        EXPECT_EQ(buildHistoryRaceQuery(d, Day1, Day2, &q), QString::fromUtf8(c.message));
    }
}

// Bets in a newly dropped file join their day file as part of the search. While the marker of an
// unfinished sort is present, the day files are read but neither added to nor settled on disk.
TEST_F(VotingHistoryTest, FreshDropFilesAreSortedBeforeReadingAndAPendingSortBlocksRewrites)
{
    home.writeFile(QStringLiteral("TohyoLog/ipat241228150000.log"),
        dayFileBytes({ logLine(Day1, { Nakayama, 1, 1, 0, { 3 }, {}, {}, 2, 10 }) }));
    // A sort cut short left its marker (here one it cannot use): its day files stay as they are.
    home.writeFile(QStringLiteral("TohyoLog/sorting.pending"), "broken");
    // Taken after the drop file and the marker are written, so the comparison covers the whole
    // search, both sorting and settling.
    const QByteArray before = home.readFile(dayFile(Day1));
    VotingHistory history(home.path(), &data.db, nullptr);
    ASSERT_EQ(history.search(range(Day1, Day1)), rc::Ok);
    EXPECT_TRUE(history.rewrittenFiles().isEmpty());
    EXPECT_EQ(home.readFile(dayFile(Day1)), before);

    QFile::remove(home.filePath(QStringLiteral("TohyoLog/sorting.pending")));
    ASSERT_EQ(history.search(range(Day1, Day1)), rc::Ok);
    // Once sorted in, the drop file is gone, so a further search cannot count its bet twice.
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("TohyoLog/ipat241228150000.log"))));
    EXPECT_EQ(history.records().size(), 6);
    // The added bet has two units on the winner of race 1, so it brings 2 × 250 = 500.
    EXPECT_EQ(history.totals().payout, 1050 + 500);
    EXPECT_EQ(history.rewrittenFiles().size(), 1);
}

// A race can hold settled and open bets at once. Its purchase counts both, but the balance takes
// the settled ones alone; otherwise the open 200 yen would turn a gain of 150 into a loss of 50.
TEST_F(VotingHistoryTest, AnOpenBetInASettledRaceIsNoLoss)
{
    const QDate day(2025, 2, 1);
    // This course code is above "10", so it counts as local racing, and the day file is made with
    // the local flag below.
    const QString oi = QStringLiteral("44");
    addPayoutRow(data, day, oi, 1, slot(QStringLiteral("単勝"), 1, QStringLiteral("03"), 250));
    // Local 枠単 has no payout column: the bet stays open beside a settled one.
    home.writeFile(dayFile(day, true),
        dayFileBytes({ logLine(day, { oi, 1, 1, 0, { 3 }, {}, {}, 1, 1 }),
            logLine(day, { oi, 1, 4, 0, { 3 }, { 4 }, {}, 2, 2 }) }));
    VotingHistory history(home.path(), &data.db, nullptr);
    ASSERT_EQ(history.search(range(day, day)), rc::Ok);
    ASSERT_EQ(history.races().size(), 1);
    const QStringList cells = historyRaceCells(history.races()[0]);
    EXPECT_EQ(cells.value(5), QStringLiteral("300")); // 合計購入金額: every bet
    EXPECT_EQ(cells.value(9), QStringLiteral("150")); // 合計投票収支: the settled ones
    EXPECT_EQ(history.totals().balance(), 150);
    // The open stake is reported by itself: two units of 100 yen.
    EXPECT_EQ(history.totals().unsettledPurchase, 200);
    EXPECT_EQ(history.balanceByRace().last().balance, 150);
    // Bet type 4 reads as 枠単 in a local log, whereas the same number means 馬連 in the central log
    // of the fixture.
    EXPECT_EQ(history.records()[1].kaimeText(), QStringLiteral("枠単 03>04"));
}
