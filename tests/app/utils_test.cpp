/*
 * Pins down the helper functions of utils with fixed inputs and expected results, from bet counts
 * and stakes through dates and text to files. The larger sets are tables whose loops use
 * SCOPED_TRACE to name the failing row. The wait test needs running timers, and the file test
 * works in a temporary folder with a messenger that records errors.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include "app/utils.h"
#include "apptestsupport.h"
#include "testsupport.h"

using namespace mirvek;

TEST(Utils, CombinationCounts)
{
    // Type 3 pairs at most eight groups: 8 runners give 8 × 7 / 2 = 28. Each runner past the
    // eighth gives one more group a second member and so one pair within itself: 9 gives 29 and 16
    // gives 36. After that all groups are doubled, so 18 still gives 36.
    struct Case
    {
        int type, runners;
        qint64 count;
    } cases[] = {
        { 3, 1, 0 },
        { 3, 2, 1 },
        { 3, 8, 28 },
        { 3, 9, 29 },
        { 3, 15, 35 },
        { 3, 16, 36 },
        { 3, 18, 36 },
        { 1, 18, 18 },
        { 4, 1, 0 },
        { 5, 18, 153 },
        { 6, 18, 306 },
        { 7, 2, 0 },
        { 7, 18, 816 },
        { 8, 18, 4896 },
        { 9, 18, 0 },
    };
    // With 18 runners, type 5 counts unordered pairs (18 × 17 / 2 = 153) and type 6 ordered ones
    // (306); type 7 counts unordered triples (816) and type 8 ordered ones (4896). Too few
    // runners, or type 9, give 0.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " runners " << c.runners);
        EXPECT_EQ(combinationCount(BetType(c.type), c.runners), c.count);
    }
}

TEST(Utils, StakeByRatioAndRounding)
{
    // The ratio counts ten-thousandths: 2500 of 1000 yen is 250, cut down to 200. Mode 0 returns
    // the amount unchanged and mode 2 gives 0.
    EXPECT_EQ(stakeByRatio(0, 1000, 500), 1000);
    EXPECT_EQ(stakeByRatio(1, 1000, 500), 100); // 50 rounds down to 0, which becomes 100
    EXPECT_EQ(stakeByRatio(1, 1000, 2500), 200);
    EXPECT_EQ(stakeByRatio(1, 1000, 3000), 300); // exact: no 299.99 from binary fractions
    EXPECT_EQ(stakeByRatio(2, 1000, 2500), 0);

    // Stakes are multiples of 100; rounding 0 goes up, 1 down and 2 to the nearest. Mode 0 rounds
    // the amount alone, so 250 gives 300, 200 and 300. Mode 1 multiplies first: FixedPoint4 keeps
    // four decimals, so 123400 is 12.34, and 100 times that is 1234.
    struct Case
    {
        int mode, amount, rounding;
        FixedPoint4 ratio;
        int stake;
    } cases[] = {
        { 0, 250, 0, 0, 300 },
        { 0, 250, 1, 0, 200 },
        { 0, 250, 2, 0, 300 },
        { 0, 249, 2, 0, 200 },
        { 0, 200, 0, 0, 200 },
        { 1, 100, 0, 123400, 1300 }, // 100 yen × 12.34 %
        { 1, 100, 1, 123400, 1200 },
        { 1, 100, 2, 123400, 1200 },
        { 1, 100, 2, 5000, 100 }, // 0.5 % gives 50, raised to 100
        { 1, 100, 0, 5000, 100 },
        { 1, 100, 2, 125000, 1300 }, // 1250 rounds half up
        { 3, 1000, 0, 10000, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << "/" << c.amount << "/" << c.rounding << "/" << c.ratio);
        EXPECT_EQ(stakeRounding(c.mode, c.amount, c.rounding, c.ratio), c.stake);
    }
}

TEST(Utils, OddsAndMasks)
{
    EXPECT_DOUBLE_EQ(impliedProbability(4.0), 25.0);
    // Zero odds must give 0 here and not a division by zero.
    EXPECT_DOUBLE_EQ(impliedProbability(0), 0.0);
    EXPECT_DOUBLE_EQ(expectedValue(4.0, 30.0), 120.0);
    EXPECT_DOUBLE_EQ(expectedValue(0, 30.0), 0.0);

    // Only the first 18 characters stand for horses. The six ones behind them would raise the
    // count from 3 to 9 if they were read.
    const HorseMask mask = QStringLiteral("100010000001000000") + QStringLiteral("111111");
    EXPECT_EQ(horseMaskNumbers(mask), QStringLiteral("1,5,12"));
    EXPECT_EQ(horseMaskCount(mask), 3);
    EXPECT_EQ(horseMaskNumbers(QString()), QString());

    const QString a = QString(18, QLatin1Char('a')), b = QString(18, QLatin1Char('b')),
                  c = QString(18, QLatin1Char('c')), gap = QString(6, QLatin1Char('-'));
    // Three blocks of 18, each followed by 6 filler characters, make 72. The result drops the
    // filler, and code 4 also swaps the second and third blocks; an unknown or non-numeric code
    // gives an empty text.
    const QString selection = a + gap + b + gap + c + gap;
    ASSERT_EQ(selection.size(), 72);
    EXPECT_EQ(reorderLocalSelection(QStringLiteral("2"), selection), a + b + c);
    EXPECT_EQ(reorderLocalSelection(QStringLiteral("4"), selection), a + c + b);
    EXPECT_EQ(reorderLocalSelection(QStringLiteral("8"), selection), a + b + c);
    EXPECT_EQ(reorderLocalSelection(QStringLiteral("9"), selection), QString());
    EXPECT_EQ(reorderLocalSelection(QStringLiteral("x"), selection), QString());
}

TEST(Utils, RacingDayAndDates)
{
    // The racing day changes at 18:00 sharp: 17:59:59 still belongs to the same date, while 18:00
    // counts as the next, across month and year ends too.
    struct Day
    {
        QDateTime moment;
        QDate day;
    } days[] = {
        { QDateTime(QDate(2024, 5, 4), QTime(18, 0)), QDate(2024, 5, 5) },
        { QDateTime(QDate(2024, 5, 4), QTime(17, 59, 59)), QDate(2024, 5, 4) },
        { QDateTime(QDate(2024, 12, 31), QTime(23, 0)), QDate(2025, 1, 1) },
        { QDateTime(QDate(2024, 2, 28), QTime(18, 30)), QDate(2024, 2, 29) },
    };
    for (const Day &d : days) {
        SCOPED_TRACE(d.moment.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(racingDay(d.moment), d.day);
    }

    struct Ymd
    {
        const char *text;
        bool ok;
    } ymd[] = { { "20240229", true }, { "20230229", false }, { "20001231", true }, { "19000229", false },
        { "20000229", true }, { "20241301", false }, { "2024ab01", false }, { "", false } };
    for (const Ymd &y : ymd) {
        SCOPED_TRACE(y.text);
        // Starts as a valid date, so the isValid check below proves that a failed parse overwrites
        // the output with an invalid one.
        QDate d(1, 1, 1);
        EXPECT_EQ(parseYmd(QString::fromLatin1(y.text), &d), y.ok);
        EXPECT_EQ(d.isValid(), y.ok);
    }
    EXPECT_TRUE(isValidDate(2024, 2, 29));
    EXPECT_FALSE(isValidDate(2023, 2, 29));
    EXPECT_FALSE(isValidDate(2024, 13, 1));
    EXPECT_FALSE(isValidDate(0, 1, 1));

    QDate d;
    // A year of 0 or before 1986 becomes 1986/01/01 whatever the month and day. A zero month means
    // 1 January, even with day 9 given, and a zero day means the first. An impossible date is
    // refused, not moved.
    EXPECT_TRUE(periodStart(0, 5, 5, &d));
    EXPECT_EQ(d, QDate(1986, 1, 1));
    EXPECT_TRUE(periodStart(1985, 5, 5, &d));
    EXPECT_EQ(d, QDate(1986, 1, 1));
    EXPECT_TRUE(periodStart(2024, 0, 9, &d));
    EXPECT_EQ(d, QDate(2024, 1, 1));
    EXPECT_TRUE(periodStart(2024, 3, 0, &d));
    EXPECT_EQ(d, QDate(2024, 3, 1));
    EXPECT_FALSE(periodStart(2023, 2, 29, &d));
    // Zeros widen the period towards its end: no year gives 2099/12/31, no month gives 31
    // December, and no day gives the month's last day, here 29 February.
    EXPECT_TRUE(periodEnd(0, 0, 0, &d));
    EXPECT_EQ(d, QDate(2099, 12, 31));
    EXPECT_TRUE(periodEnd(2024, 0, 0, &d));
    EXPECT_EQ(d, QDate(2024, 12, 31));
    EXPECT_TRUE(periodEnd(2024, 2, 0, &d));
    EXPECT_EQ(d, QDate(2024, 2, 29));
    EXPECT_FALSE(periodEnd(2024, 13, 0, &d));

    EXPECT_EQ(formatDate(QDate(2024, 5, 4)), QStringLiteral("2024/05/04"));
    EXPECT_EQ(formatTime(QTime(9, 5, 7)), QStringLiteral("9:05:07"));
}

TEST(Utils, WaitLetsTimersRun)
{
    bool fired = false;
    QTimer::singleShot(10, [&] { fired = true; });
    QElapsedTimer clock;
    clock.start();
    // The timer is due after 10 ms, well within the 60 ms wait. A plain sleep would last long
    // enough but leave fired false, since timers need the event loop.
    waitWhilePumping(60);
    EXPECT_TRUE(fired);
    EXPECT_GE(clock.elapsed(), 60);
}

TEST(Utils, TextHelpers)
{
    // Trimming takes off the full-width space and the delete character as well as tabs and
    // ordinary spaces.
    EXPECT_EQ(trimText(QStringLiteral("\t　中京 \x7f")), QStringLiteral("中京"));
    EXPECT_TRUE(isIntegerText(QStringLiteral("-12")));
    EXPECT_TRUE(isIntegerText(QStringLiteral(" 7 ")));
    EXPECT_FALSE(isIntegerText(QStringLiteral("1.5")));
    // Digits alone are not enough: this number does not fit in 32 bits.
    EXPECT_FALSE(isIntegerText(QStringLiteral("99999999999")));
    EXPECT_FALSE(isIntegerText(QString()));
    EXPECT_EQ(fullWidthSpaces(2), QStringLiteral("　　"));
    // Surplus decimals are cut, not rounded, so 99.99 never appears as 100.0.
    EXPECT_EQ(decimalCut(12.36, 1), QStringLiteral("12.3"));
    EXPECT_EQ(decimalCut(99.99, 1), QStringLiteral("99.9"));
    EXPECT_EQ(decimalCut(12.36, 0), QStringLiteral("12"));
    EXPECT_EQ(thousands(0), QStringLiteral("0"));
    EXPECT_EQ(thousands(999), QStringLiteral("999"));
    EXPECT_EQ(thousands(1234567), QStringLiteral("1,234,567"));
    EXPECT_EQ(thousands(-1500), QStringLiteral("-1,500"));
}

TEST(Utils, HtmlForMails)
{
    const QString orange = QStringLiteral("<b><span style=\"color: #ff9900;\">");
    const QString red = QStringLiteral("<b><span style=\"color: #ff0000;\">");
    const QString close = QStringLiteral("</span></b>");
    EXPECT_EQ(htmlDiv(QStringLiteral("x")), QStringLiteral("<div>x</div>"));
    // The colour limits depend on the bet type. Type 1 turns red at 1500 and orange at 4500, while
    // type 8 is still red at 299999 and turns orange at 300000.
    EXPECT_EQ(htmlMoney(1499, BetType(1)), QStringLiteral("1,499円"));
    EXPECT_EQ(htmlMoney(1500, BetType(1)), red + QStringLiteral("1,500円") + close);
    EXPECT_EQ(htmlMoney(4500, BetType(1)), orange + QStringLiteral("4,500円") + close);
    EXPECT_EQ(htmlMoney(300000, BetType(8)), orange + QStringLiteral("300,000円") + close);
    EXPECT_EQ(htmlMoney(299999, BetType(8)), red + QStringLiteral("299,999円") + close);
    // The number is cut to one decimal and gets no thousands separator; colour starts at exactly
    // 100.
    EXPECT_EQ(htmlPercent(99.99), QStringLiteral("99.9％"));
    EXPECT_EQ(htmlPercent(100), red + QStringLiteral("100.0％") + close);
    EXPECT_EQ(htmlPercent(1234.56), orange + QStringLiteral("1234.5％") + close);
}

TEST(Utils, CommaTexts)
{
    // A space, comma or quote forces quotes around a field, and inner quotes are doubled. The
    // empty field stays as nothing between two commas, so splitting returns the same list.
    const QStringList fields = { QStringLiteral("1"), QStringLiteral("メイン 口座"), QString(), QStringLiteral("a,b"),
        QStringLiteral("say \"hi\""), QStringLiteral("1234") };
    const QString text = joinCommaText(fields);
    EXPECT_EQ(text, QStringLiteral("1,\"メイン 口座\",,\"a,b\",\"say \"\"hi\"\"\",1234"));
    EXPECT_EQ(splitCommaText(text), fields);
    // A comma at the end still opens one more, empty field.
    EXPECT_EQ(
        splitCommaText(QStringLiteral("a,b,")), QStringList({ QStringLiteral("a"), QStringLiteral("b"), QString() }));
    // An unquoted space separates fields just as a comma does, which is why joining must quote a
    // field that contains one.
    EXPECT_EQ(splitCommaText(QStringLiteral("a b")), QStringList({ QStringLiteral("a"), QStringLiteral("b") }));
    EXPECT_TRUE(splitCommaText(QStringLiteral("  ")).isEmpty());
}

TEST(Utils, FileHelpers)
{
    test::TempProgramFolder dir;
    dir.writeFile(QStringLiteral("cache/a.txt"), "a");
    dir.writeFile(QStringLiteral("cache/b.txt"), "b");
    dir.writeFile(QStringLiteral("cache/sub/c.txt"), "c");
    // The read-only file has to go as well, while the file in the subfolder must stay.
    QFile::setPermissions(dir.filePath(QStringLiteral("cache/b.txt")), QFileDevice::ReadOwner);
    EXPECT_TRUE(deleteFilesIn(dir.filePath(QStringLiteral("cache"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("cache/a.txt"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("cache/b.txt"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("cache/sub/c.txt"))));

    const QString file = dir.filePath(QStringLiteral("x/y/z.txt"));
    EXPECT_TRUE(ensureFile(file));
    EXPECT_TRUE(QFile::exists(file));
    // The second ensureFile call meets a file with content and must not truncate it.
    dir.writeFile(QStringLiteral("x/y/z.txt"), "keep");
    EXPECT_TRUE(ensureFile(file));
    EXPECT_EQ(dir.readFile(QStringLiteral("x/y/z.txt")), QByteArray("keep"));

    test::RecordingMessenger messenger;
    EXPECT_TRUE(checkDrive(QLatin1Char('d'), &messenger));
    EXPECT_FALSE(checkDrive(QLatin1Char('1'), &messenger));
    // Comparing the whole list also proves that the accepted drive reported nothing.
    EXPECT_EQ(messenger.errors, QStringList { QStringLiteral("1は無効なドライブです") });
    // A path without a drive letter passes.
    EXPECT_TRUE(checkPathDrive(QStringLiteral("/home/user/backup"), &messenger));
}
