/*
 * Checks that the texts of a condition set become search ranges and an extraction filter, or are
 * refused with the message of the first rule they break. The message tests start from a set that
 * passes, change a few fields and compare the returned text, where empty means accepted.
 * resolveDateRange is tested alone; checkConditions runs the complete sequence, with dates ahead
 * of distance, and bet type and amount near the end. The filter tests probe the ends of the
 * intervals, which are not alike: odds include their upper end, hit rates and expected values
 * exclude it.
 */
#include <gtest/gtest.h>

#include "qtprint.h"

#include <functional>

#include "simulation/conditioncheck.h"
#include "simulation/conditionset.h"

using namespace mirvek;

namespace {

/** A condition set that passes every check. */
TSimulationJoken validSet()
{
    TSimulationJoken j;
    j.kakeshikiIndex = 0;
    j.haibunKingaku = QStringLiteral("100");
    j.tanshoRitsuKeisu = QStringLiteral("4.0");
    return j;
}

// Callers that look at the message alone leave out the outputs; checkConditions still gets two
// real objects to write to.
QString check(const TSimulationJoken &j, SearchRanges *r = nullptr, ExtractionFilter *f = nullptr)
{
    SearchRanges rr;
    ExtractionFilter ff;
    return checkConditions(j, r ? r : &rr, f ? f : &ff);
}

} // namespace

TEST(DateRange, ResolvesEachSide)
{
    struct Row
    {
        const char *y1, *m1, *d1, *y2, *m2, *d2;
        QDate from, to;
    };
    // A part that is blank or * opens towards its own side: a missing month or day becomes the
    // first one for the start and the last one for the end. 2012/2 therefore runs from 1 to 29
    // February, and 2014/2 ends on the 28th. A missing year gives 1986-01-01 or 2099-12-31, and a
    // start in 1985 is moved up to that same first day.
    const Row rows[] = {
        { "2010", "", "", "", "", "", QDate(2010, 1, 1), QDate(2099, 12, 31) },
        { "", "", "", "2014", "12", "", QDate(1986, 1, 1), QDate(2014, 12, 31) },
        { "1985", "5", "5", "2014", "2", "*", QDate(1986, 1, 1), QDate(2014, 2, 28) },
        { "2012", "2", "", "2012", "2", "", QDate(2012, 2, 1), QDate(2012, 2, 29) },
        { "2013", "07", "15", "2013", "", "", QDate(2013, 7, 15), QDate(2013, 12, 31) },
        { "*", "*", "*", "*", "", "", QDate(1986, 1, 1), QDate(2099, 12, 31) },
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(QStringLiteral("%1/%2/%3")
                         .arg(QLatin1String(r.y1), QLatin1String(r.m1), QLatin1String(r.d1))
                         .toStdString());
        TSimulationJoken j;
        j.yy1 = QLatin1String(r.y1);
        j.mm1 = QLatin1String(r.m1);
        j.dd1 = QLatin1String(r.d1);
        j.yy2 = QLatin1String(r.y2);
        j.mm2 = QLatin1String(r.m2);
        j.dd2 = QLatin1String(r.d2);
        DateRange d;
        // Qt treats a null and an empty QString as equal, so QString() means no message in either
        // form.
        EXPECT_EQ(resolveDateRange(j, &d), QString());
        EXPECT_EQ(d.from, r.from);
        EXPECT_EQ(d.to, r.to);
    }
}

TEST(DateRange, Messages)
{
    struct Row
    {
        const char *y, *m, *d;
        const char16_t *message;
    };
    // A day on its own lacks both year and month, and the year is what gets reported. Numbers that
    // form no calendar date share one message: 29 February 2023, month 13 and year 20230.
    const Row rows[] = {
        { "20x0", "", "", u"年を正しく指定して下さい" },
        { "2010", "a", "", u"月を正しく指定して下さい" },
        { "2010", "1", "1日", u"日を正しく指定して下さい" },
        { "", "3", "", u"月を指定する場合は年の指定も必要です" },
        { "", "", "3", u"日を指定する場合は年の指定も必要です" },
        { "2010", "", "3", u"日を指定する場合は月の指定も必要です" },
        { "2023", "2", "29", u"日付の値が不正です" },
        { "2023", "13", "", u"日付の値が不正です" },
        { "20230", "1", "", u"日付の値が不正です" },
    };
    for (const Row &r : rows) {
        // The text goes into the start or the end fields while the other side stays blank, because
        // both sides must answer with the same messages.
        for (bool toSide : { false, true }) {
            SCOPED_TRACE(QString::fromUtf16(r.message).toStdString() + (toSide ? " to" : " from"));
            // The row with 1日 needs fromUtf8 below; Latin-1 has no such character.
            TSimulationJoken j;
            (toSide ? j.yy2 : j.yy1) = QString::fromUtf8(r.y);
            (toSide ? j.mm2 : j.mm1) = QString::fromUtf8(r.m);
            (toSide ? j.dd2 : j.dd1) = QString::fromUtf8(r.d);
            DateRange d;
            EXPECT_EQ(resolveDateRange(j, &d), QString::fromUtf16(r.message));
        }
    }
}

TEST(ValidateConditions, MessagesInOrder)
{
    // Each row breaks one more thing than the rows after it fix, so the first
    // message must be the one of the earliest step.
    using Edit = std::function<void(TSimulationJoken &)>;
    // A null message means that the edited set must still pass.
    struct Row
    {
        Edit edit;
        const char16_t *message;
    };
    const Row rows[] = {
        { [](TSimulationJoken &j) {
             // The distance is wrong as well, but the date is checked first.
             j.mm1 = QStringLiteral("x");
             j.kyori1 = QStringLiteral("-1");
         },
            u"月を正しく指定して下さい" },
        { [](TSimulationJoken &j) {
             // 0 is refused as a distance, and this is reported ahead of the missing track
             // conditions.
             j.kyori1 = QStringLiteral("0");
             j.babaJotai = {};
         },
            u"距離の値が不正です" },
        { [](TSimulationJoken &j) {
             // Both ends are valid on their own; 2000 to 1600 fails because it runs backwards.
             j.kyoriRange = true;
             j.kyori1 = QStringLiteral("2000");
             j.kyori2 = QStringLiteral("1600");
         },
            u"距離の範囲指定が不正です" },
        { [](TSimulationJoken &j) {
             // The empty braces switch the track condition flags off. The unreadable head count is
             // not reported yet.
             j.babaJotai = {};
             j.tosu1 = QStringLiteral("x");
         },
            u"対象となる馬場状態が一つも指定されていません" },
        { [](TSimulationJoken &j) { j.tosu1 = QStringLiteral("x"); }, u"頭数の値が不正です" },
        { [](TSimulationJoken &j) {
             j.tosuRange = true;
             j.tosu1 = QStringLiteral("10");
             j.tosu2 = QStringLiteral("9");
         },
            u"頭数の範囲指定が不正です" },
        { [](TSimulationJoken &j) { j.raceNo2 = QStringLiteral("0"); }, u"レースの値が不正です" },
        { [](TSimulationJoken &j) {
             // Race numbers need no range flag for their ends to be compared. In the next row 11
             // alone passes, since a blank upper end counts as 12.
             j.raceNo1 = QStringLiteral("11");
             j.raceNo2 = QStringLiteral("10");
         },
            u"レースの範囲指定が不正です" },
        { [](TSimulationJoken &j) { j.raceNo1 = QStringLiteral("11"); }, nullptr },
        { [](TSimulationJoken &j) { j.jusokuRitsu1 = QStringLiteral("101"); },
            u"充足率の値が不正です（100以下の整数を入力して下さい）" },
        { [](TSimulationJoken &j) {
             // The upper end may go one above the limit of the lower end: 101 is allowed here, 102
             // is not, and the message names 101 instead of 100.
             j.jusokuRitsuRange = true;
             j.jusokuRitsu2 = QStringLiteral("102");
         },
            u"充足率の値が不正です（101以下の整数を入力して下さい）" },
        { [](TSimulationJoken &j) {
             // Equal ends are refused as well as reversed ones.
             j.jusokuRitsuRange = true;
             j.jusokuRitsu1 = QStringLiteral("50");
             j.jusokuRitsu2 = QStringLiteral("50");
         },
            u"充足率の範囲指定が不正です" },
        { [](TSimulationJoken &j) { j.keikenRitsu1 = QStringLiteral("abc"); },
            u"経験率の値が不正です（100以下の整数を入力して下さい）" },
        { [](TSimulationJoken &j) { j.keikenRitsu1 = QStringLiteral("100"); }, nullptr },
        { [](TSimulationJoken &j) {
             j.keikenRitsuRange = true;
             j.keikenRitsu1 = QStringLiteral("60");
             j.keikenRitsu2 = QStringLiteral("40");
         },
            u"経験率の範囲指定が不正です" },
        { [](TSimulationJoken &j) {
             // 21 is one above the limit. The missing bet type is not reported, because the
             // coefficient comes before it. The two rows that follow show that text is refused
             // while a blank is allowed.
             j.tanshoRitsuKeisu = QStringLiteral("21");
             j.kakeshikiIndex = -1;
         },
            u"単勝率係数は1～20にしてください" },
        { [](TSimulationJoken &j) { j.tanshoRitsuKeisu = QStringLiteral("abc"); }, u"単勝率係数は1～20にしてください" },
        { [](TSimulationJoken &j) { j.tanshoRitsuKeisu.clear(); }, nullptr },
        { [](TSimulationJoken &j) {
             // Refused for being above 100, and again reported before the missing bet type.
             j.tekichuRitsu1 = QStringLiteral("100.5");
             j.kakeshikiIndex = -1;
         },
            u"的中率の値が不正です" },
        { [](TSimulationJoken &j) {
             // A range with a lower end of 2 and no upper end is accepted. The 50 to 10 further
             // down would be refused if it were looked at.
             j.heikinTekichuRitsuEnabled = true;
             j.heikinTekichuRitsuRange = true;
             j.heikinTekichuRitsuKeisu1 = QStringLiteral("2");
             j.tekichuRitsuRange = true;
             j.tekichuRitsu1 = QStringLiteral("50");
             j.tekichuRitsu2 = QStringLiteral("10");
         },
            nullptr }, // the hidden hit-rate row is not checked while the relative row replaces it
        { [](TSimulationJoken &j) {
             j.heikinTekichuRitsuEnabled = true;
             j.heikinTekichuRitsuKeisu1 = QStringLiteral("3");
             j.heikinTekichuRitsuKeisu2 = QStringLiteral("2");
             j.heikinTekichuRitsuRange = true;
         },
            u"平均的中率の指定が不正です" },
        { [](TSimulationJoken &j) {
             // 20 to 20 is refused because the upper end is excluded: no rate is at least 20 and
             // also below 20. The expected values are reversed too, but the hit rate is checked
             // first.
             j.tekichuRitsuRange = true;
             j.tekichuRitsu1 = QStringLiteral("20");
             j.tekichuRitsu2 = QStringLiteral("20");
             j.kitaichiRange = true;
             j.kitaichi1 = QStringLiteral("5");
             j.kitaichi2 = QStringLiteral("1");
         },
            u"的中率の範囲指定が不正です" },
        { [](TSimulationJoken &j) {
             // The expected value excludes its upper end too, so an equal pair selects nothing and
             // is refused.
             j.kitaichiRange = true;
             j.kitaichi1 = QStringLiteral("5");
             j.kitaichi2 = QStringLiteral("5");
         },
            u"期待値の範囲指定が不正です" },
        { [](TSimulationJoken &j) { j.odds1 = QStringLiteral("0.5"); }, u"オッズの値が不正です" },
        { [](TSimulationJoken &j) {
             // Odds include both ends, so 5 to 5 selects exactly 5.0 and is valid. In the next row
             // 5.1 to 5 is reversed and fails.
             j.oddsRange = true;
             j.odds1 = QStringLiteral("5");
             j.odds2 = QStringLiteral("5");
         },
            nullptr },
        { [](TSimulationJoken &j) {
             j.oddsRange = true;
             j.odds1 = QStringLiteral("5.1");
             j.odds2 = QStringLiteral("5");
         },
            u"オッズの範囲指定が不正です" },
        { [](TSimulationJoken &j) { j.tekichuRitsuGokei1 = QStringLiteral("301"); }, u"的中率合計の値が不正です" },
        { [](TSimulationJoken &j) {
             j.tekichuRitsuGokeiRange = true;
             j.tekichuRitsuGokei1 = QStringLiteral("30");
             j.tekichuRitsuGokei2 = QStringLiteral("10");
         },
            u"的中率合計の範囲指定が不正です" },
        { [](TSimulationJoken &j) {
             // The lower end has its own wording, different from the one for the upper end in the
             // next row, so the expected text also shows which end was refused.
             j.tekichuRitsuGokeiTHTREnabled = true;
             j.tekichuRitsuGokeiTHTR1 = QStringLiteral("55");
         },
            u"的中率合計（単平均的率×ｎ指定）の値が不正です" },
        { [](TSimulationJoken &j) {
             j.tekichuRitsuGokeiTHTREnabled = true;
             j.tekichuRitsuGokeiTHTRRange = true;
             j.tekichuRitsuGokeiTHTR2 = QStringLiteral("56");
         },
            u"的中率合計（単勝平均的中率×ｎ指定）の値が不正です" },
        { [](TSimulationJoken &j) {
             // Both factors are acceptable on their own; the order of the two is what fails, with
             // a third wording.
             j.tekichuRitsuGokeiTHTREnabled = true;
             j.tekichuRitsuGokeiTHTRRange = true;
             j.tekichuRitsuGokeiTHTR1 = QStringLiteral("3");
             j.tekichuRitsuGokeiTHTR2 = QStringLiteral("2");
         },
            u"的中率合計（単平均的率指定）の範囲指定が不正です" },
        { [](TSimulationJoken &j) {
             j.kitaichiGokeiRange = true;
             j.kitaichiGokei1 = QStringLiteral("120");
             j.kitaichiGokei2 = QStringLiteral("80");
         },
            u"期待値合計の範囲指定が不正です" },
        { [](TSimulationJoken &j) {
             // Bet type and amount are both missing, and the bet type is asked for first.
             j.kakeshikiIndex = -1;
             j.haibunKingaku.clear();
         },
            u"馬券種類が選択されていません" },
        { [](TSimulationJoken &j) { j.haibunKingaku = QStringLiteral("0"); }, u"配分金額の値が不正です" },
        { [](TSimulationJoken &j) { j.haibunKingaku = QStringLiteral("abc"); }, u"配分金額の値が不正です" },
        { [](TSimulationJoken &j) { j.hoshiki = -1; }, u"「シミュレーション馬券構成区分」が選択されていません" },
    };
    // The rows carry no names, so a failure is traced by its position, counted from 0.
    int i = 0;
    for (const Row &r : rows) {
        SCOPED_TRACE(i++);
        // Starting again from the valid set keeps the edits of one row out of the next.
        TSimulationJoken j = validSet();
        r.edit(j);
        EXPECT_EQ(check(j), r.message ? QString::fromUtf16(r.message) : QString());
    }
}

TEST(ValidateConditions, ResolvedRanges)
{
    TSimulationJoken j = validSet();
    // Without the range flag a single distance means exactly that distance, so it comes back as
    // 1600 to 1600.
    j.kyori1 = QStringLiteral("1600");
    // With the flag on, the blank lower end becomes 0 and 12 is the upper end.
    j.tosuRange = true;
    j.tosu2 = QStringLiteral("12");
    // A single fill rate acts as a minimum, unlike the distance: 30 without the flag runs up to
    // 101, which lets 100 % through.
    j.jusokuRitsu1 = QStringLiteral("30");
    SearchRanges r;
    ASSERT_EQ(check(j, &r), QString());
    EXPECT_EQ(r.distanceFrom, 1600);
    EXPECT_EQ(r.distanceTo, 1600);
    EXPECT_EQ(r.headsFrom, 0);
    EXPECT_EQ(r.headsTo, 12);
    // No race numbers were entered, so they get the full span from 0 to 12.
    EXPECT_EQ(r.raceFrom, 0);
    EXPECT_EQ(r.raceTo, 12);
    EXPECT_EQ(r.fillFrom, 30);
    EXPECT_EQ(r.fillTo, 101);
    EXPECT_TRUE(r.fillFilterActive());
    EXPECT_FALSE(r.experienceFilterActive());
    EXPECT_DOUBLE_EQ(r.exponent, 4.0);
}

TEST(ExtractionFilter, IntervalEnds)
{
    TSimulationJoken j = validSet();
    // Hit rate, odds and total expected value get two ends here, expected value and total hit rate
    // just a lower one, so limited and open tops are both covered.
    j.tekichuRitsu1 = QStringLiteral("10");
    j.tekichuRitsu2 = QStringLiteral("20");
    j.tekichuRitsuRange = true;
    j.kitaichi1 = QStringLiteral("100");
    j.odds1 = QStringLiteral("2.0");
    j.odds2 = QStringLiteral("10.0");
    j.oddsRange = true;
    j.tekichuRitsuGokei1 = QStringLiteral("30");
    j.kitaichiGokei1 = QStringLiteral("80");
    j.kitaichiGokei2 = QStringLiteral("120");
    j.kitaichiGokeiRange = true;
    ExtractionFilter f;
    ASSERT_EQ(check(j, nullptr, &f), QString());
    // Values are fixed-point with four decimals, so P is 1.0 and subtracting 1 gives the nearest
    // value below an end: 10 * P - 1 is 9.9999.
    const FixedPoint4 P = 10000;
    struct Row
    {
        const char *what;
        // The calls hold f by reference, so f must be filled before the rows run and must outlive
        // them.
        std::function<bool(FixedPoint4)> test;
        FixedPoint4 value;
        bool accepted;
    };
    // Lower ends are included throughout. Upper ends differ: 20 is refused as a hit rate and 120
    // as a total expected value, but 10.0 is accepted as odds. The huge expected value is
    // 50,000,000,000 in raw units, more than 32 bits hold, and has to pass because no upper end
    // was set.
    const Row rows[] = {
        { "hit 10", [&](FixedPoint4 v) { return f.HitRateAccepts(v); }, 10 * P, true },
        { "hit 9.9999", [&](FixedPoint4 v) { return f.HitRateAccepts(v); }, 10 * P - 1, false },
        { "hit 20", [&](FixedPoint4 v) { return f.HitRateAccepts(v); }, 20 * P, false },
        { "hit 19.9999", [&](FixedPoint4 v) { return f.HitRateAccepts(v); }, 20 * P - 1, true },
        { "ev 100", [&](FixedPoint4 v) { return f.EvAccepts(v); }, 100 * P, true },
        { "ev huge", [&](FixedPoint4 v) { return f.EvAccepts(v); }, 5000000 * P, true },
        { "ev 99.9999", [&](FixedPoint4 v) { return f.EvAccepts(v); }, 100 * P - 1, false },
        { "odds 2.0", [&](FixedPoint4 v) { return f.OddsAccepts(v); }, 2 * P, true },
        { "odds 10.0", [&](FixedPoint4 v) { return f.OddsAccepts(v); }, 10 * P, true },
        { "odds 10.1", [&](FixedPoint4 v) { return f.OddsAccepts(v); }, 101000, false },
        { "odds 1.9", [&](FixedPoint4 v) { return f.OddsAccepts(v); }, 19000, false },
        { "total 30", [&](FixedPoint4 v) { return f.TotalHitRateAccepts(v); }, 30 * P, true },
        { "total 500", [&](FixedPoint4 v) { return f.TotalHitRateAccepts(v); }, 500 * P, true },
        { "total 29", [&](FixedPoint4 v) { return f.TotalHitRateAccepts(v); }, 29 * P, false },
        { "total ev 80", [&](FixedPoint4 v) { return f.TotalEvAccepts(v); }, 80 * P, true },
        { "total ev 120", [&](FixedPoint4 v) { return f.TotalEvAccepts(v); }, 120 * P, false },
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.test(r.value), r.accepted);
    }

    // Without a lower limit every odds passes except 0.
    ExtractionFilter open;
    ASSERT_EQ(check(validSet(), nullptr, &open), QString());
    EXPECT_FALSE(open.OddsAccepts(0));
    EXPECT_TRUE(open.OddsAccepts(1));
    // Unlike odds, a hit rate of 0 passes when no limit is set.
    EXPECT_TRUE(open.HitRateAccepts(0));
    EXPECT_TRUE(open.HitRateAccepts(5000 * P)); // no upper end without the range
}

TEST(ExtractionFilter, RelativeForms)
{
    TSimulationJoken j = validSet();
    j.heikinTekichuRitsuEnabled = true;
    j.heikinTekichuRitsuKeisu1 = QStringLiteral("1");
    j.heikinTekichuRitsuKeisu2 = QStringLiteral("2");
    j.heikinTekichuRitsuRange = true;
    j.tekichuRitsuGokeiTHTREnabled = true;
    j.tekichuRitsuGokeiTHTR1 = QStringLiteral("1.5");
    ExtractionFilter f;
    ASSERT_EQ(check(j, nullptr, &f), QString());
    const FixedPoint4 P = 10000;
    // The limits scale with the first argument: factors 1 and 2 times 10.0 give an interval from
    // 10 up to, but not including, 20.
    EXPECT_TRUE(f.hitRateTest(10.0, 10 * P));
    EXPECT_FALSE(f.hitRateTest(10.0, 10 * P - 1));
    EXPECT_FALSE(f.hitRateTest(10.0, 20 * P));
    EXPECT_TRUE(f.hitRateTest(10.0, 20 * P - 1));
    // The factor 1.5 times 10.0 puts the lower end at 15, and 15 itself is accepted.
    EXPECT_TRUE(f.totalHitRateTest(10.0, 15 * P));
    EXPECT_FALSE(f.totalHitRateTest(10.0, 15 * P - 1));
    EXPECT_TRUE(f.totalHitRateTest(10.0, 90000 * P)); // no upper end without the range
}
