/*
 * Checks automatic-betting conditions from their text line to the race query built from them. A
 * condition is a list of 133 positional fields; most tests start from one valid list, overwrite a
 * few positions by index and turn the result into a TAutoHandleJoken. From there they follow the
 * line format, validation messages, grid texts, threshold and range tests, and SQL run against an
 * in-memory SQLite table. The last tests cover the course tick boxes and the condition files that
 * hold such lines. PrepareRanges is called before the ranges are read or a query is built.
 */
#include <gtest/gtest.h>

#include "../simulation/qtprint.h"

#include <sqlite3.h>

#include <functional>

#include "app/config.h"
#include "autovote/autohandlejoken.h"
#include "autovote/conditionfile.h"
#include "autovote/courseselection.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

/** The 133 fields of a condition that passes every check (central 単勝, account 1). */
QStringList validFields()
{
    // Positions not set below stay empty strings, so a test that needs another field has to fill
    // it in itself.
    QStringList f(TAutoHandleJoken::FieldCount);
    f[1] = QStringLiteral("1");
    f[2] = QStringLiteral("0");
    f[3] = QStringLiteral("0509");
    // The four track-condition flags. At least one must be "1", or validation refuses the
    // condition.
    for (int i : { 8, 9, 10, 11 })
        f[i] = QStringLiteral("1");
    f[29] = QStringLiteral("0");
    f[99] = QStringLiteral("1");
    f[108] = QStringLiteral("100");
    f[123] = QStringLiteral("4.0");
    f[128] = QStringLiteral("100");
    f[132] = QStringLiteral("1");
    return f;
}

// Takes the fields as a list and so skips line splitting: a value with a comma or a quote needs no
// quoting here, unlike in LoadFromLine.
TAutoHandleJoken jokenOf(const QStringList &fields)
{
    TAutoHandleJoken j;
    j.setFields(fields);
    return j;
}

} // namespace

// ---------------------------------------------------------------------------
// Line format

TEST(AutoHandleJokenLine, QuotingAndSplitting)
{
    struct Case
    {
        const char *name;
        const char *line;
        int field;
        const char *expected;
        int fieldsAfterSave; ///< -1: the saved line must equal the input
    };
    // Indexes count from 0, so the quoted names sit in field 13. A doubled quote inside a quoted
    // field stands for one quote. A blank after an unquoted field separates as a comma does: "ab
    // 1,2" gives ab, 1 and 2. The rows with 133 skip the comparison with the input, because their
    // blanks are separators and not data.
    const Case cases[] = {
        { "bare fields", "a,1,0", 0, "a", -1 },
        { "name with space", ",1,0,,0,0,,,1,1,1,1,11,\"サラ系 ３歳\"", 13, "サラ系 ３歳", -1 },
        { "name with comma", ",1,0,,0,0,,,1,1,1,1,11,\"A,B\"", 13, "A,B", -1 },
        { "name with quotes", ",1,0,,0,0,,,1,1,1,1,11,\"say \"\"hi\"\"\"", 13, "say \"hi\"", -1 },
        { "blank runs between fields", "x ,  1 ,\t0", 1, "1", 133 },
        { "trailing comma gives an empty last field", ",1,0,,0,0,,,1,1,1,1,11,", 13, "", -1 },
        { "unquoted field ends at a blank", "ab 1,2", 2, "2", 133 },
    };
    for (const Case &c : cases) {
        TAutoHandleJoken j;
        ASSERT_TRUE(j.LoadFromLine(QString::fromUtf8(c.line))) << c.name;
        EXPECT_EQ(j.fields().at(c.field), QString::fromUtf8(c.expected)) << c.name;
        // Saving always writes all 133 fields; the first ones come back as read.
        const QString saved = j.SaveToLine();
        TAutoHandleJoken again;
        again.LoadFromLine(saved);
        // Compares whole records, so a field that shifts by one place on saving fails here even
        // when the field checked above is right.
        EXPECT_EQ(again.rec, j.rec) << c.name;
        if (c.fieldsAfterSave < 0) {
            // Only the start can match, since the saved line goes on with the remaining empty
            // fields up to 133.
            EXPECT_TRUE(saved.startsWith(QString::fromUtf8(c.line))) << c.name << ": " << saved.toStdString();
        }
    }
}

TEST(AutoHandleJokenLine, FewerMoreAndGarbageFields)
{
    // Fewer fields: the rest reads as empty, false and 0.
    TAutoHandleJoken few;
    ASSERT_TRUE(few.LoadFromLine(QStringLiteral(",1,2,42")));
    // Field 0 is the empty text before the first comma, so "1" lands in enabled, "2" in tohyoArea
    // and "42" in joCodes.
    EXPECT_TRUE(few.rec.enabled);
    EXPECT_EQ(few.rec.tohyoArea, 2);
    EXPECT_EQ(few.rec.joCodes, QStringLiteral("42"));
    EXPECT_EQ(few.rec.kakeshiki, 0);
    EXPECT_FALSE(few.rec.babaJotai[0]);
    EXPECT_EQ(few.rec.patNo, 0);

    // 500 fields: the first 133 count, nothing crashes.
    QStringList many = validFields();
    // The extra fields hold "x", which would show up in the record if anything past index 132 were
    // read.
    while (many.size() < 500)
        many << QStringLiteral("x");
    TAutoHandleJoken big;
    ASSERT_TRUE(big.LoadFromLine(many.join(QLatin1Char(','))));
    EXPECT_EQ(big.rec, jokenOf(validFields()).rec);

    // Garbage numbers read as the defaults; flags are true only for "1".
    QStringList bad = validFields();
    bad[2] = QStringLiteral("abc");
    // A number with trailing text is refused as a whole: "9x" gives 0, not 9.
    bad[14] = QStringLiteral("9x");
    bad[125] = QStringLiteral("not");
    bad[132] = QStringLiteral("");
    bad[1] = QStringLiteral("true");
    TAutoHandleJoken g = jokenOf(bad);
    EXPECT_EQ(g.rec.tohyoArea, 0);
    EXPECT_EQ(g.rec.jokenCode, 0);
    EXPECT_EQ(g.rec.tekichuRitsuGensanKeisu, 0);
    EXPECT_EQ(g.rec.patNo, 0);
    EXPECT_FALSE(g.rec.enabled);

    // An empty or blank line leaves the record as it was.
    TAutoHandleJoken keep = jokenOf(validFields());
    // The return value tells the caller that nothing was loaded; the record must not be half
    // cleared.
    EXPECT_FALSE(keep.LoadFromLine(QStringLiteral("   ")));
    EXPECT_EQ(keep.rec, jokenOf(validFields()).rec);
}

TEST(AutoHandleJokenLine, LineOfTheWindowsProgramLoadsUnchanged)
{
    // A 流し 馬単 condition as the Windows program writes it: every field in
    // place, coefficients in their shortest form, a quoted race-kind name.
    QStringList f(133);
    // Pairs of field index and raw text. The values are joined with plain commas below, so the
    // name in field 13 has to carry its own quotes.
    const std::pair<int, const char *> set[] = { { 1, "1" }, { 2, "0" }, { 3, "0509" }, { 4, "1" }, { 5, "1" },
        { 6, "1600" }, { 7, "2000" }, { 8, "1" }, { 9, "1" }, { 10, "0" }, { 11, "0" }, { 12, "13" },
        { 13, "\"サラ系 ３歳以上\"" }, { 14, "5" }, { 15, "５００万円以下" }, { 16, "0" }, { 18, "0" }, { 19, "10" },
        { 21, "1" }, { 22, "12" }, { 23, "0" }, { 26, "0" }, { 29, "1" }, { 32, "0" }, { 35, "0" }, { 38, "1" },
        { 39, "2" }, { 40, "0" }, { 45, "0" }, { 48, "1" }, { 49, "6" }, { 50, "0" }, { 55, "0" }, { 58, "1" },
        { 61, "0" }, { 66, "0" }, { 71, "0" }, { 76, "0" }, { 81, "0" }, { 86, "0" }, { 91, "0" }, { 96, "0" },
        { 99, "6" }, { 100, "1" }, { 101, "5" }, { 102, "30" }, { 103, "0" }, { 104, "0" }, { 107, "0" },
        { 108, "120" }, { 110, "1" }, { 111, "10" }, { 112, "10" }, { 113, "0" }, { 116, "0" }, { 117, "0" },
        { 120, "0" }, { 123, "4.5" }, { 124, "1" }, { 125, "-0.05" }, { 126, "1.25" }, { 127, "0" }, { 128, "200" },
        { 129, "0" }, { 130, "5000" }, { 131, "1" }, { 132, "2" } };
    for (const auto &[i, v] : set)
        f[i] = QString::fromUtf8(v);
    const QString line = f.join(QLatin1Char(','));

    TAutoHandleJoken j;
    ASSERT_TRUE(j.LoadFromLine(line));
    EXPECT_EQ(j.rec.shubetsuName, QStringLiteral("サラ系 ３歳以上"));
    EXPECT_EQ(j.rec.nagashiJiku.rankTo, QStringLiteral("2"));
    EXPECT_EQ(j.rec.nagashiAite.rankTo, QStringLiteral("6"));
    EXPECT_TRUE(j.rec.nagashiMulti);
    EXPECT_EQ(j.rec.kakeshiki, 6);
    // Coefficients are held as integers with four decimal places: -0.05 * 10000 = -500, and 1.25
    // becomes 12500.
    EXPECT_EQ(j.rec.tekichuRitsuGensanKeisu, -500);
    EXPECT_EQ(j.rec.tekichuRitsuChoseiKeisu, 12500);
    EXPECT_EQ(j.rec.patNo, 2);
    // Must match to the character. "4.5" may not turn into "4.50", and only the name containing a
    // blank gets quotes.
    EXPECT_EQ(j.SaveToLine(), line);
}

// ---------------------------------------------------------------------------
// Validators, one row per message in their order

TEST(AutoHandleJokenValidate, EveryMessageInOrder)
{
    struct Case
    {
        std::function<void(QStringList &)> change;
        const char *message;
    };
    // Builds a function that overwrites the given positions. It captures the vector by value,
    // because the function runs later in the loop, when the argument no longer exists.
    auto set = [](std::vector<std::pair<int, const char *>> values) {
        return [values](QStringList &f) {
            for (const auto &[i, v] : values)
                f[i] = QString::fromUtf8(v);
        };
    };
    // Each row breaks the valid condition so that the expected message is the one reported. Equal
    // ends are refused for the fill rate (50 to 50), the hit rate (10 to 10) and the
    // expected-value total (5 to 5), while odds of 10 to 10 pass further down. Race numbers end at
    // 12, so 13 fails by itself and 8 to 3 fails as a reversed range.
    const Case cases[] = {
        { set({ { 29, "1" }, { 99, "4" }, { 38, "" }, { 39, "" }, { 41, "" }, { 42, "" } }),
            "「単勝期待値」以外のいずれかは入力必須です" },
        { set({ { 2, "-1" } }), "投票場所が指定されていません" },
        { set({ { 5, "1" }, { 6, "2000" }, { 7, "1600" } }), "距離の指定が不正です" },
        { set({ { 8, "0" }, { 9, "0" }, { 10, "0" }, { 11, "0" } }), "対象となる馬場状態が一つも指定されていません" },
        { set({ { 18, "1" }, { 19, "12" }, { 20, "8" } }), "頭数の指定が不正です" },
        { set({ { 21, "13" } }), "レース番号の指定が不正です" },
        { set({ { 21, "8" }, { 22, "3" } }), "レース番号の指定が不正です" },
        { set({ { 23, "1" }, { 24, "50" }, { 25, "50" } }), "充足率の指定が不正です" },
        { set({ { 27, "101" } }), "経験率の指定が不正です" },
        { set({ { 99, "0" } }), "馬券種類が指定されていません" },
        { set({ { 100, "1" }, { 101, "10" }, { 102, "10" } }), "的中率の指定が不正です" },
        { set({ { 103, "1" }, { 104, "1" }, { 105, "2" }, { 106, "1" } }), "平均的中率の指定が不正です" },
        { set({ { 108, "*" }, { 109, "" } }), "期待値の指定は必須です" },
        { set({ { 107, "1" }, { 108, "200" }, { 109, "100" } }), "期待値の指定が不正です" },
        { set({ { 110, "1" }, { 111, "20" }, { 112, "10" } }), "オッズの指定が不正です" },
        { set({ { 114, "301" } }), "的中率合計の指定が不正です" },
        { set({ { 118, "55" } }), "的中率合計（単勝平均的中率×ｎ）の指定が不正です" },
        { set({ { 120, "1" }, { 121, "5" }, { 122, "5" } }), "期待値合計の指定が不正です" },
        { set({ { 123, "21" } }), "単勝率係数は1～20にしてください" },
        { set({ { 128, "abc" } }), "配分金額の値が不正です" },
        { set({ { 130, "99" } }), "上限金額は100円以上か、もしくは空白でなければなりません" },
        { set({ { 132, "0" } }), "使用する投票口座が選択されていません" },
        { set({ { 132, "3" } }), "無効な投票口座が選択されています" },
        { set({ { 132, "6" } }), "無効なUMACA投票口座が選択されています" },
        { set({ { 29, "1" }, { 99, "7" }, { 38, "1" }, { 48, "1" } }),
            "馬連・ワイド・馬単・３連単のいずれかで使用可能です。" },
        { set({ { 29, "2" }, { 99, "1" }, { 59, "1" } }),
            "馬連・ワイド・馬単・３連複・３連単のいずれかで使用可能です。" },
    };
    TConfig accounts(QStringLiteral("/nonexistent"));
    // Only the first account gets an ID. That makes field 132 valid as "1", while "3" and "6"
    // point to accounts that are not set up and give two different messages.
    accounts.ipatAccounts[0].inetId = QStringLiteral("ABCD1234");

    {
        TAutoHandleJoken ok = jokenOf(validFields());
        EXPECT_TRUE(ok.Validate(&accounts).ok()) << ok.Validate(&accounts).message.toStdString();
    }
    for (const Case &c : cases) {
        // A fresh copy for each row, so the changes of one row cannot trigger the message of the
        // next.
        QStringList f = validFields();
        c.change(f);
        TAutoHandleJoken j = jokenOf(f);
        EXPECT_EQ(j.Validate(&accounts).message, QString::fromUtf8(c.message)) << c.message;
    }

    // Interval ends that pass: odds 10..10, cap empty, race numbers empty (1..12), a local area with no account.
    QStringList f = validFields();
    f[110] = QStringLiteral("1");
    f[111] = QStringLiteral("10");
    f[112] = QStringLiteral("10");
    // In area 0 an account of "0" is refused, as a row above shows. In area 2 the same value
    // passes.
    f[2] = QStringLiteral("2");
    f[132] = QStringLiteral("0");
    TAutoHandleJoken local = jokenOf(f);
    EXPECT_TRUE(local.Validate(&accounts).ok()) << local.Validate(&accounts).message.toStdString();
    // The field was given as "0", but the record holds 1 once validation has run, so code that
    // reads patNo afterwards does not see the 0.
    EXPECT_EQ(local.rec.patNo, 1);
    // For this area the account column shows a bank name and not the name of a configured account.
    EXPECT_EQ(local.columnText(28, &accounts), QStringLiteral("楽天銀行"));
}

// ---------------------------------------------------------------------------
// Grid texts

TEST(AutoHandleJokenGrid, ColumnTexts)
{
    struct Case
    {
        // A text often depends on several fields, such as a range flag with its two ends, so a row
        // can set more than one.
        std::vector<std::pair<int, const char *>> fields;
        int column;
        const char *text;
    };
    // "*" means no restriction. It appears for "0", for a list naming every course of the area,
    // and for empty limits. With the range flag at 0 the upper end is ignored: fill rate 50 gives
    // "50～", but distance 1600 gives just "1600". Class codes 5, 10 and 16 show their own class
    // name instead of the stored text, while 703 shows the stored one. Field 103 decides between
    // columns 15 and 18: at "1" column 15 is "*" even with a limit of 10. Field 116 does the same
    // for columns 19 and 20.
    const Case cases[] = {
        { { { 2, "0" }, { 3, "0" } }, 3, "*" },
        { { { 2, "0" }, { 3, "01020304050607080910" } }, 3, "*" },
        { { { 2, "2" }, { 3, "42434445" } }, 3, "*" },
        { { { 2, "0" }, { 3, "0509" } }, 3, "東京,阪神" },
        { { { 2, "1" }, { 3, "3045" } }, 3, "門別,川崎" },
        { { { 2, "3" } }, 2, "南関東以外の地方" },
        { { { 21, "" }, { 22, "" } }, 4, "*" },
        { { { 21, "3" }, { 22, "" } }, 4, "3～" },
        { { { 21, "3" }, { 22, "8" } }, 4, "3～8" },
        { { { 4, "2" } }, 5, "ダート" },
        { { { 5, "0" }, { 6, "1600" } }, 6, "1600" },
        { { { 5, "0" }, { 6, "" } }, 6, "*" },
        { { { 5, "1" }, { 6, "1200" }, { 7, "1800" } }, 6, "1200～1800" },
        { { { 5, "1" } }, 6, "*" },
        { { { 8, "1" }, { 9, "1" }, { 10, "1" }, { 11, "1" } }, 7, "*" },
        { { { 8, "1" }, { 9, "1" }, { 10, "0" }, { 11, "0" } }, 7, "良,稍" },
        { { { 8, "0" }, { 9, "0" }, { 10, "1" }, { 11, "1" } }, 7, "重,不良" },
        { { { 12, "0" }, { 13, "サラ系２歳" } }, 8, "*" },
        { { { 12, "11" }, { 13, "サラ系２歳" } }, 8, "サラ系２歳" },
        { { { 14, "5" }, { 15, "５００万円以下" } }, 9, "１勝クラス" },
        { { { 14, "10" }, { 15, "１０００万円以下" } }, 9, "２勝クラス" },
        { { { 14, "16" }, { 15, "１６００万円以下" } }, 9, "３勝クラス" },
        { { { 14, "703" }, { 15, "未勝利" } }, 9, "未勝利" },
        { { { 16, "0" } }, 10, "*" },
        { { { 18, "1" }, { 19, "8" }, { 20, "16" } }, 11, "8～16" },
        { { { 23, "0" }, { 24, "50" } }, 12, "50～" },
        { { { 23, "0" }, { 24, "" } }, 12, "*" },
        { { { 26, "1" }, { 27, "" }, { 28, "" } }, 13, "*" },
        { { { 26, "1" }, { 27, "10" }, { 28, "90" } }, 13, "10～90" },
        { { { 99, "8" } }, 14, "３連単" },
        { { { 103, "1" }, { 101, "10" } }, 15, "*" },
        { { { 103, "0" }, { 100, "1" }, { 101, "10" }, { 102, "20" } }, 15, "10～20" },
        { { { 107, "0" }, { 108, "100" } }, 16, "100～" },
        { { { 110, "1" }, { 111, "2" }, { 112, "10" } }, 17, "2～10" },
        { { { 103, "1" }, { 104, "1" }, { 105, "1" }, { 106, "2" } }, 18, "○ 1～2" },
        { { { 103, "0" }, { 104, "0" }, { 105, "1.5" } }, 18, "× 1.5" },
        { { { 103, "1" }, { 104, "0" }, { 105, "" } }, 18, "*" },
        { { { 116, "1" }, { 114, "50" } }, 19, "*" },
        { { { 116, "0" } }, 20, "*" },
        { { { 116, "1" }, { 117, "1" }, { 118, "2" }, { 119, "3" } }, 20, " 2～3" },
        { { { 116, "1" }, { 117, "0" }, { 118, "2" } }, 20, " 2～" },
        { { { 120, "0" }, { 121, "300" } }, 21, "300～" },
        { { { 127, "2" } }, 22, "均等払戻" },
        { { { 128, "500" } }, 23, "500" },
        { { { 123, "4.0" } }, 24, "単勝率を4.0乗する" },
        { { { 129, "1" } }, 25, "予測" },
        { { { 129, "0" } }, 25, "ﾘｱﾙ" },
        { { { 124, "0" } }, 26, "使用しない" },
        { { { 124, "1" }, { 125, "0.05" } }, 26, "減算0.05" },
        { { { 124, "2" }, { 126, "1.2" } }, 26, "調整1.2" },
        { { { 130, "" } }, 27, "*" },
        { { { 130, "3000" } }, 27, "3000" },
        { { { 132, "0" } }, 28, "未設定" },
        { { { 132, "1" } }, 28, "メイン" },
        { { { 29, "3" } }, 29, "ﾌｫｰﾒｰｼｮﾝ" },
    };
    TConfig accounts(QStringLiteral("/nonexistent"));
    accounts.ipatAccounts[0].name = QStringLiteral("メイン");
    for (const Case &c : cases) {
        QStringList f = validFields();
        for (const auto &[i, v] : c.fields)
            f[i] = QString::fromUtf8(v);
        const TAutoHandleJoken j = jokenOf(f);
        EXPECT_EQ(j.columnText(c.column, &accounts), QString::fromUtf8(c.text)) << "column " << c.column;
    }

    // An every-course list is stored back as the area's full list.
    QStringList f = validFields();
    f[2] = QStringLiteral("3");
    f[3] = QStringLiteral("0");
    TAutoHandleJoken j = jokenOf(f);
    // True reports that the list was changed: "0" became the eleven two-digit codes of area 3. The
    // second call finds nothing left to expand and returns false.
    EXPECT_TRUE(j.ExpandCourseList());
    EXPECT_EQ(j.rec.joCodes, QStringLiteral("3035364647485051545583"));
    EXPECT_FALSE(j.ExpandCourseList());
}

// ---------------------------------------------------------------------------
// Threshold tests at their interval ends

TEST(AutoHandleJokenThresholds, IntervalEnds)
{
    struct Case
    {
        std::vector<std::pair<int, const char *>> fields;
        std::function<bool(const TAutoHandleJoken &, FixedPoint4)> test;
        // Written in plain units and converted with toFixed in the loop, so 9.9999 is the last
        // step below 10.
        double x;
        bool passes;
    };
    // These wrappers give every threshold method the same signature, so one table can hold them
    // all.
    const auto hit = [](const TAutoHandleJoken &j, FixedPoint4 x) { return j.TestTekichuRitsu(x); };
    const auto ev = [](const TAutoHandleJoken &j, FixedPoint4 x) { return j.TestKitaichi(x); };
    const auto odds = [](const TAutoHandleJoken &j, FixedPoint4 x) { return j.TestOdds(x); };
    const auto total = [](const TAutoHandleJoken &j, FixedPoint4 x) { return j.TestTekichuRitsuGokei(x); };
    const auto evTotal = [](const TAutoHandleJoken &j, FixedPoint4 x) { return j.TestKitaichiGokei(x); };
    // Averages of 10 %.
    const auto relative = [](const TAutoHandleJoken &j, FixedPoint4 x) { return j.TestHeikinTekichuRitsu(100000, x); };
    // 100000 is 10 with four decimal places. Limits in these two tests are multiples of that
    // average: 1 to 2 means 10 up to 20.
    const auto relativeTotal
        = [](const TAutoHandleJoken &j, FixedPoint4 x) { return j.TestTekichuRitsuGokeiTHTR(100000, x); };
    // The lower end belongs to the interval and the upper end does not: for 10 to 20, 10 passes
    // and 20 fails. Odds include both ends, so 10 to 10 accepts exactly 10. An empty upper end
    // becomes 999 for the hit rate and 550 for the relative total, both excluded, while odds of
    // 999999 still pass. With the flag at 0 the upper field is not used, so a hit rate of 500
    // passes despite "20". Odds of 0 fail even without limits.
    const Case cases[] = {
        { { { 100, "1" }, { 101, "10" }, { 102, "20" } }, hit, 10, true },
        { { { 100, "1" }, { 101, "10" }, { 102, "20" } }, hit, 9.9999, false },
        { { { 100, "1" }, { 101, "10" }, { 102, "20" } }, hit, 20, false },
        { { { 100, "1" }, { 101, "10" }, { 102, "" } }, hit, 998.9999, true },
        { { { 100, "1" }, { 101, "10" }, { 102, "" } }, hit, 999, false },
        { { { 100, "0" }, { 101, "10" }, { 102, "20" } }, hit, 500, true },
        { { { 107, "1" }, { 108, "100" }, { 109, "150" } }, ev, 150, false },
        { { { 107, "1" }, { 108, "100" }, { 109, "150" } }, ev, 149.9999, true },
        { { { 110, "1" }, { 111, "10" }, { 112, "10" } }, odds, 10, true },
        { { { 110, "1" }, { 111, "10" }, { 112, "10" } }, odds, 10.0001, false },
        { { { 110, "1" }, { 111, "2" }, { 112, "" } }, odds, 999999, true },
        { { { 110, "0" }, { 111, "" } }, odds, 0, false },
        { { { 110, "0" }, { 111, "" } }, odds, 1.0, true },
        { { { 113, "1" }, { 114, "50" }, { 115, "100" } }, total, 100, false },
        { { { 113, "1" }, { 114, "50" }, { 115, "100" } }, total, 50, true },
        { { { 120, "1" }, { 121, "80" }, { 122, "120" } }, evTotal, 120, false },
        { { { 120, "1" }, { 121, "80" }, { 122, "120" } }, evTotal, 80, true },
        { { { 104, "1" }, { 105, "1" }, { 106, "2" } }, relative, 10, true },
        { { { 104, "1" }, { 105, "1" }, { 106, "2" } }, relative, 20, false },
        { { { 104, "1" }, { 105, "1" }, { 106, "2" } }, relative, 9.9999, false },
        { { { 117, "1" }, { 118, "3" }, { 119, "" } }, relativeTotal, 549.9999, true },
        { { { 117, "1" }, { 118, "3" }, { 119, "" } }, relativeTotal, 550, false },
        { { { 117, "1" }, { 118, "3" }, { 119, "" } }, relativeTotal, 29.9999, false },
    };
    int row = 0;
    for (const Case &c : cases) {
        QStringList f = validFields();
        for (const auto &[i, v] : c.fields)
            f[i] = QString::fromUtf8(v);
        const TAutoHandleJoken j = jokenOf(f);
        // The rows have no names, so the counter is what identifies a failing one, starting from
        // 0.
        EXPECT_EQ(c.test(j, toFixed(c.x)), c.passes) << "row " << row;
        ++row;
    }
}

TEST(AutoHandleJokenRanges, PreparedRanges)
{
    QStringList f = validFields();
    TAutoHandleJoken j = jokenOf(f);
    // Turns the text fields into numeric limits. Empty fields become ranges wide enough to let
    // everything through, such as distance 0 to 9999.
    j.PrepareRanges();
    EXPECT_EQ(j.ranges.raceFrom, 0);
    EXPECT_EQ(j.ranges.raceTo, 99);
    EXPECT_EQ(j.ranges.distanceFrom, 0);
    EXPECT_EQ(j.ranges.distanceTo, 9999);
    EXPECT_EQ(j.ranges.fillTo, 101);

    // Fields 5 and 18, the range flags of distance and runners, stay empty here. One value then
    // means exactly that value: 1600 gives 1600 to 1600.
    f[6] = QStringLiteral("1600");
    f[19] = QStringLiteral("12");
    f[23] = QStringLiteral("1");
    f[24] = QStringLiteral("20");
    f[25] = QStringLiteral("");
    j = jokenOf(f);
    // The assignment replaced the whole record, so its limits have to be worked out again before
    // they are read.
    j.PrepareRanges();
    EXPECT_EQ(j.ranges.distanceFrom, 1600);
    EXPECT_EQ(j.ranges.distanceTo, 1600);
    EXPECT_EQ(j.ranges.runnersFrom, 12);
    EXPECT_EQ(j.ranges.runnersTo, 12);
    // Here the flag is set but the upper end is empty: the lower limit of 20 holds and the upper
    // falls back to 101.
    EXPECT_EQ(j.ranges.fillFrom, 20);
    EXPECT_EQ(j.ranges.fillTo, 101);
}

// ---------------------------------------------------------------------------
// Race query

TEST(AutoHandleJokenQuery, CourseListIsBoundEvenWhenHostile)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    // Five races, each there for one filter: race 2 at course 05 has another track code, course 06
    // is not in the first list, and the last row is on the next day. The post times put 09 before
    // 05, the reverse of the insertion order.
    const char *schema
        = "CREATE TABLE レース詳細 (開催年月日 TEXT, 競馬場コード TEXT, レース番号 INTEGER, トラックコード INTEGER,"
          " 競走種別コード INTEGER, 競走条件コード最若年条件 INTEGER, 重量種別コード INTEGER, 距離 INTEGER,"
          " 発走時刻 TEXT);"
          "INSERT INTO レース詳細 VALUES ('2024-01-06','05',1,11,13,5,3,1600,'1000');"
          "INSERT INTO レース詳細 VALUES ('2024-01-06','05',2,23,13,5,3,1200,'1030');"
          "INSERT INTO レース詳細 VALUES ('2024-01-06','09',1,11,13,5,3,1600,'0950');"
          "INSERT INTO レース詳細 VALUES ('2024-01-06','06',1,11,13,5,3,1600,'0940');"
          "INSERT INTO レース詳細 VALUES ('2024-01-07','05',1,11,13,5,3,1600,'1000');";
    ASSERT_EQ(sqlite3_exec(db, schema, nullptr, nullptr, nullptr), SQLITE_OK);

    // Runs a query and returns each race as course code plus race number, read from result columns
    // 1 and 2: "091" is race 1 at course 09.
    auto run = [db](const RaceQuery &q) {
        QStringList out;
        sqlite3_stmt *st = nullptr;
        const QByteArray sql = q.sql.toUtf8();
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        // Every placeholder needs exactly one value; SQLite would treat an unbound one as NULL,
        // and the comparison would silently match nothing.
        EXPECT_EQ(sqlite3_bind_parameter_count(st), q.values.size());
        for (int i = 0; i < q.values.size(); ++i) {
            const QByteArray v = q.values[i].toString().toUtf8();
            // SQLite parameters count from 1. Strings are bound as text and the rest as integers,
            // to suit the column types. SQLITE_TRANSIENT makes SQLite take its own copy, which it
            // needs because v is gone after this pass of the loop.
            if (q.values[i].typeId() == QMetaType::QString)
                sqlite3_bind_text(st, i + 1, v.constData(), int(v.size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_int64(st, i + 1, q.values[i].toLongLong());
        }
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)))
                    + QString::number(sqlite3_column_int(st, 2));
        sqlite3_finalize(st);
        return out;
    };

    QStringList f = validFields();
    f[3] = QStringLiteral("0509");
    f[4] = QStringLiteral("1");
    TAutoHandleJoken j = jokenOf(f);
    j.PrepareRanges();
    RaceQuery q = j.BuildRaceQuery(QDate(2024, 1, 6));
    EXPECT_EQ(run(q), (QStringList { QStringLiteral("091"), QStringLiteral("051") })); // by post time
    // The course codes may appear only among the bound values, never in the SQL text.
    EXPECT_FALSE(q.sql.contains(QStringLiteral("05")));

    // "0" names every course: no course filter at all.
    j.rec.joCodes = QStringLiteral("0");
    // Courses 05, 06 and 09 each give their race 1. Race 2 at 05 stays out because the filter from
    // field 4 still applies. Only joCodes was changed, so the limits prepared earlier are still
    // right.
    EXPECT_EQ(run(j.BuildRaceQuery(QDate(2024, 1, 6))).size(), 3);

    // A hostile list stays data: its pieces are compared as course codes and nothing else happens.
    j.rec.joCodes = QStringLiteral("') OR 1=1; DROP TABLE レース詳細; --");
    q = j.BuildRaceQuery(QDate(2024, 1, 6));
    EXPECT_FALSE(q.sql.contains(QStringLiteral("DROP")));
    EXPECT_TRUE(run(q).isEmpty());
    j.rec.joCodes = QStringLiteral("05' OR '1'='1");
    // The list is cut into two-character pieces. The first, "05", is a real course and finds its
    // race; the other pieces equal no course code. If the OR had any effect, the races at 06 and
    // 09 would come back too.
    EXPECT_EQ(run(j.BuildRaceQuery(QDate(2024, 1, 6))), QStringList { QStringLiteral("051") });
    j.rec.joCodes = QStringLiteral("05");
    EXPECT_EQ(run(j.BuildRaceQuery(QDate(2024, 1, 7))).size(), 1); // the table is still there
    sqlite3_close(db);
}

// ---------------------------------------------------------------------------
// Areas and the multi-course selection

TEST(AutoHandleJokenAreas, TablesAndMembership)
{
    EXPECT_EQ(TAutoHandleJoken::ExpandAllCourses(2, QStringLiteral("0")), QStringLiteral("42434445"));
    EXPECT_EQ(TAutoHandleJoken::ExpandAllCourses(2, QStringLiteral("44")), QStringLiteral("44"));
    // Pairs of area and number of courses. Area 1 has 15, the sum of areas 2 and 3 (4 + 11). One
    // course fewer must no longer count as all.
    const std::pair<int, int> counts[] = { { 0, 10 }, { 1, 15 }, { 2, 4 }, { 3, 11 } };
    for (const auto &[area, n] : counts) {
        EXPECT_TRUE(TAutoHandleJoken::IsAllCourses(area, n));
        EXPECT_FALSE(TAutoHandleJoken::IsAllCourses(area, n - 1));
    }
    struct Member
    {
        int area, code;
        bool in;
    };
    // Codes on both sides of the area limits: 10 and 11 between areas 0 and 1, and 41, 42 and 45
    // around area 2. Area 3 takes 41 and 46 but leaves out 44, which belongs to area 2.
    const Member members[] = { { 0, 10, true }, { 0, 11, false }, { 1, 11, true }, { 1, 84, true }, { 1, 85, false },
        { 2, 41, false }, { 2, 42, true }, { 2, 45, true }, { 3, 41, true }, { 3, 44, false }, { 3, 46, true },
        { 3, 83, true }, { 3, 84, false } };
    for (const Member &m : members)
        EXPECT_EQ(TAutoHandleJoken::courseInArea(m.area, m.code), m.in) << m.area << " " << m.code;
}

TEST(CourseSelection, PrepareAndStore)
{
    // One selection serves all steps, as Prepare sets the boxes up anew each time. Its first
    // argument is the area now chosen and the last one the area the list was stored for. If they
    // are equal, the list decides the ticks; if they differ, every course of the new area is
    // ticked.
    CourseSelection s;
    // 南関東 with "0": all four ticked; untick 大井 → 424345.
    s.Prepare(2, QStringLiteral("0"), 2);
    for (const char *c : { "42", "43", "44", "45" })
        EXPECT_TRUE(s.ticked(QString::fromLatin1(c)));
    s.setTicked(QStringLiteral("44"), false);
    EXPECT_EQ(s.StoreCourses(), QStringLiteral("424345"));

    // 地方 with 門別 and 川崎 ticked in screen order: stored in table order.
    s.Prepare(1, QStringLiteral("4530"), 1);
    // Always storing in table order means the same choice gives the same text, whatever order the
    // codes came in.
    EXPECT_EQ(s.StoreCourses(), QStringLiteral("3045"));

    // Nothing ticked in the visible groups: refused by the dialog, "0" if stored.
    s.Prepare(0, QStringLiteral("05"), 0);
    // Unticks the only course of the list, so no box of area 0 is left.
    s.setTicked(QStringLiteral("05"), false);
    EXPECT_FALSE(s.anyTickedInArea());

    // Area changed from 中央 to 南関東以外の地方: all eleven ticked; ticks of hidden boxes do not count.
    s.Prepare(3, QStringLiteral("0509"), 0);
    EXPECT_EQ(s.StoreCourses(), QStringLiteral("3035364647485051545583"));
    // Prepare also ticked 05 from the old list. The box keeps its tick although area 3 does not
    // show it, so StoreCourses has to filter by area.
    EXPECT_TRUE(s.ticked(QStringLiteral("05")));

    TAutoHandleJoken j;
    j.rec.tohyoArea = 3;
    j.rec.joCodes = s.StoreCourses();
    // The full list made by the selection must be recognised by the grid as every course and not
    // be written out as eleven names.
    EXPECT_EQ(j.columnText(3), QStringLiteral("*"));
}

// ---------------------------------------------------------------------------
// Condition files

TEST(ConditionFile, BadFilesNeverCrash)
{
    TempProgramFolder home;
    EXPECT_FALSE(readConditionFile(home.filePath(QStringLiteral("none.dat"))).ok);
    EXPECT_FALSE(readConditionFile(home.path()).ok); // a directory

    home.writeFile(QStringLiteral("empty.dat"), QByteArray());
    const ConditionFileContent empty = readConditionFile(home.filePath(QStringLiteral("empty.dat")));
    // An empty file is a valid file without conditions, unlike a missing one or a directory.
    EXPECT_TRUE(empty.ok);
    EXPECT_TRUE(empty.lines.isEmpty());

    const QString good = jokenOf(validFields()).SaveToLine();
    // Four lines: a good one, an empty one, one starting with two bytes that form no Shift_JIS
    // character, and a good one ending in a bare line feed.
    QByteArray bytes = sjis(good) + "\r\n\r\n" + QByteArray("\x81\x20,1,0\r\n") + sjis(good) + "\n";
    home.writeFile(QStringLiteral("mixed.dat"), bytes);
    const ConditionFileContent mixed = readConditionFile(home.filePath(QStringLiteral("mixed.dat")));
    EXPECT_TRUE(mixed.ok);
    EXPECT_EQ(mixed.lines, (QStringList { good, good }));
    // Stops the test if the count is wrong, because the next line reads element 0. The empty line
    // is not reported, yet it counts in the numbering, so the bad line is the third.
    ASSERT_EQ(mixed.skipped.size(), 1);
    EXPECT_TRUE(mixed.skipped[0].startsWith(QStringLiteral("3行目")));

    // A line of 500 fields loads its first 133 and says so.
    QStringList wide = validFields();
    while (wide.size() < 500)
        wide << QStringLiteral("9");
    home.writeFile(QStringLiteral("wide.dat"), sjis(wide.join(QLatin1Char(','))));
    const ConditionFileContent w = readConditionFile(home.filePath(QStringLiteral("wide.dat")));
    ASSERT_EQ(w.lines.size(), 1);
    // An entry in skipped does not mean that the line was lost: this one is in lines as well, and
    // the note covers only what follows field 133.
    EXPECT_EQ(w.skipped, QStringList { QStringLiteral("1行目: 134項目目以降を読み飛ばしました") });

    // A name with a comma survives the file.
    TAutoHandleJoken j = jokenOf(validFields());
    // Comma, blank and quotes together: the name has to be quoted with its quotes doubled, and
    // then pass through the file encoding and back.
    j.rec.shubetsuCode = 11;
    j.rec.shubetsuName = QStringLiteral("サラ系,３歳 \"以上\"");
    ASSERT_TRUE(writeConditionFile(home.filePath(QStringLiteral("x.dat")), { j.SaveToLine() }));
    const ConditionFileContent back = readConditionFile(home.filePath(QStringLiteral("x.dat")));
    ASSERT_EQ(back.lines.size(), 1);
    TAutoHandleJoken k;
    k.LoadFromLine(back.lines[0]);
    // Comparing the full record also shows that the comma in the name did not push the later
    // fields out of place.
    EXPECT_EQ(k.rec, j.rec);
}
