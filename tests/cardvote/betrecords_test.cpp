/*
 * Checks how fixed-width bet records become the form data of two voting sites. A card record has
 * 72 characters and a WIN5 record 107, and each is encoded as a short string with its horse masks
 * packed into hex digits. The convert functions number the encoded bets, spread them over pages
 * and build each page's body, in which unused fields are sent as 0. A conversion that cannot go on
 * gives a reason code instead: 1 when there is no usable record, 900 when a record does not
 * encode.
 */
#include <gtest/gtest.h>

#include "cardvote/betrecords.h"

using namespace mirvek::cardvote;

namespace {

// Horse h sets the character at h - 1, so numbers must lie between 1 and 18; an empty list gives
// an unused leg.
QString mask(std::initializer_list<int> horses)
{
    QString m(18, QLatin1Char('0'));
    for (int h : horses)
        m[h - 1] = QLatin1Char('1');
    return m;
}

// A card record of 1 June (a Sunday in 2025).
QString cardRecord(const QString &course, const QString &race, char method, char type, const QString &m1,
    const QString &m2, const QString &m3, const QString &stake = QStringLiteral("00001"), char code70 = '0',
    char flag71 = '0')
{
    // The widths add up to 5 + 2 + 2 + 1 + 1 + 54 + 5 + 1 + 1 = 72, which puts the last two
    // characters at offsets 70 and 71.
    return QStringLiteral("00601") + course + race + QLatin1Char(method) + QLatin1Char(type) + m1 + m2 + m3 + stake
        + QLatin1Char(code70) + QLatin1Char(flag71);
}

// The stake must have four digits here, not five: 11 + 5 * 18 + 4 + 2 = 107.
QString win5Record(const QString &stake)
{
    return QStringLiteral("00601050100") + mask({ 1 }) + mask({ 2, 3 }) + mask({ 18 }) + mask({ 4 }) + mask({ 5, 6 })
        + stake + QStringLiteral("00");
}

} // namespace

TEST(CardvoteBets, EachBetTypeEncodesOnTheUmacaSite)
{
    struct Case
    {
        char type;
        QString m1, m2, m3;
        // The three masks form one run of 54 bits, highest bit first, padded to 56 bits or 14 hex
        // digits. For 馬連 2-11 the second leg's bit is 18 + 10 = 28, the top bit of the eighth
        // digit, hence the 8 there.
        const char *expected;
    };
    const Case cases[] = {
        { '1', mask({ 5 }), mask({}), mask({}), "08000000000000" },
        { '2', mask({ 3 }), mask({}), mask({}), "20000000000000" },
        { '3', mask({ 1 }), mask({ 8 }), mask({}), "80000040000000" },
        { '4', mask({ 2 }), mask({ 11 }), mask({}), "40000008000000" },
        { '5', mask({ 7 }), mask({ 18 }), mask({}), "02000000100000" },
        { '6', mask({ 18 }), mask({ 1 }), mask({}), "00006000000000" },
        { '7', mask({ 1 }), mask({ 2 }), mask({ 3 }), "80001000020000" },
        { '8', mask({ 16 }), mask({ 17 }), mask({ 18 }), "00010000200004" },
    };
    for (const Case &c : cases) {
        const QString record = cardRecord(QStringLiteral("05"), QStringLiteral("11"), '0', c.type, c.m1, c.m2, c.m3);
        ASSERT_EQ(record.size(), 72);
        // The record carries month and day but no year, so the year has to be passed in to find
        // the weekday.
        const QString encoded = encodeCardBet(record, 1, true, 2025);
        // Head: "1", code, position, course, race (hex), weekday (Sunday), method, bet type.
        const QString head = QStringLiteral("10015B10") + QLatin1Char(c.type);
        EXPECT_EQ(encoded, head + QString::fromLatin1(c.expected) + QStringLiteral("0001")) << c.type;
    }
}

TEST(CardvoteBets, FieldsOfTheEncodedBet)
{
    // Course 3, race 11; horses 1 and 18 of the first leg.
    const QString record = cardRecord(QStringLiteral("03"), QStringLiteral("11"), '3', '5', mask({ 1, 18 }), mask({}),
        mask({}), QStringLiteral("00100"), '7', '0');
    const QString encoded = encodeCardBet(record, 12, true, 2025);
    // 1 and 18 set bits 0 and 17, giving 80004 at the front; the stake 100 is hex 0064.
    EXPECT_EQ(encoded, QStringLiteral("17123B135") + QStringLiteral("80004000000000") + QStringLiteral("0064"));

    // Offset 71 sets the last flag; the stake is lower-case hex.
    const QString flagged = cardRecord(QStringLiteral("10"), QStringLiteral("12"), '0', '1', mask({}), mask({}),
        mask({}), QStringLiteral("00255"), '0', '1');
    // The flag uses the last of the two spare bits behind the masks, so it shows as a final 1 even
    // with no horse set. Course 10 and race 12 become A and C.
    EXPECT_EQ(encodeCardBet(flagged, 1, true, 2025),
        QStringLiteral("1001AC101") + QStringLiteral("00000000000001") + QStringLiteral("00ff"));
    // Weekday digit follows the date: 7 June 2025 is a Saturday.
    QString saturday = flagged;
    // Offset 3 holds the day of the month. Weekdays run from 1 for Sunday to 7 for Saturday.
    saturday.replace(3, 2, QStringLiteral("07"));
    EXPECT_EQ(encodeCardBet(saturday, 1, true, 2025).at(6), QLatin1Char('7'));

    const struct
    {
        const char *course;
        const char *race;
        // 70000 is refused because four hex digits end at 65535, and 1 000 because of the blank
        // inside.
        const char *stake;
    } invalid[] = { { "0x", "11", "00001" }, { "05", "13", "00001" }, { "05", "00", "00001" }, { "05", "11", "70000" },
        { "05", "11", "1 000" }, { "11", "01", "00001" } };
    for (const auto &c : invalid) {
        const QString bad = cardRecord(QString::fromLatin1(c.course), QString::fromLatin1(c.race), '0', '1',
            mask({ 1 }), mask({}), mask({}), QString::fromLatin1(c.stake));
        EXPECT_TRUE(encodeCardBet(bad, 1, true, 2025).isEmpty()) << c.course << c.race << c.stake;
    }
}

TEST(CardvoteBets, IpatSiteAddsTheVenueCode)
{
    const QString record
        = cardRecord(QStringLiteral("44"), QStringLiteral("09"), '0', '1', mask({ 2 }), mask({}), mask({}));
    const QString encoded = encodeCardBet(record, 1, false, 2025);
    // Two more characters than the 27 of the other site: 9 for the head, 14 for the masks, 4 for
    // the stake, then the venue code.
    EXPECT_EQ(encoded.size(), 29);
    // Course 44 does not fit the single course digit, so that digit is 0 and the code at the end
    // names the venue.
    EXPECT_EQ(encoded.mid(4, 2), QStringLiteral("09"));
    EXPECT_EQ(encoded.right(2), QStringLiteral("61"));

    // A local course without a venue code cannot be voted there.
    const QString unknown
        = cardRecord(QStringLiteral("40"), QStringLiteral("09"), '0', '1', mask({ 2 }), mask({}), mask({}));
    // One record that does not encode fails the whole conversion: the valid record before it
    // yields no page either.
    const Conversion conversion = convertCardBets({ record, unknown }, false, 2025);
    EXPECT_EQ(conversion.reason, 900);
    EXPECT_EQ(conversion.logLine, QStringLiteral("パラメタの変換後、不正な長さとなった:") + unknown);
    EXPECT_TRUE(conversion.pages.isEmpty());
}

TEST(CardvoteBets, PagesAndFieldNames)
{
    // One record more than the 50 a page holds, to force a second page.
    QStringList records;
    for (int i = 0; i < 51; ++i)
        records << cardRecord(
            QStringLiteral("44"), QStringLiteral("01"), '0', '1', mask({ 1 + i % 18 }), mask({}), mask({}));
    const Conversion ipat = convertCardBets(records, false, 2025);
    ASSERT_EQ(ipat.reason, 0);
    ASSERT_EQ(ipat.pages.size(), 2);
    EXPECT_EQ(ipat.count, 51);
    EXPECT_EQ(ipat.pages.at(0).encoded.size(), 50);
    const QByteArray second = ipat.pages.at(1).body;
    EXPECT_TRUE(second.startsWith("01=" + ipat.pages.at(1).encoded.at(0).toLatin1() + "&02=0&03=0&"));
    EXPECT_TRUE(second.endsWith("&50=0&"));
    // Indexes refer to the list passed in, counted from 0, so a bet on a later page can still be
    // traced to its record.
    EXPECT_EQ(ipat.pages.at(1).recordIndexes, QList<int> { 50 });

    QStringList umacaRecords = records.mid(0, 3);
    // Offset 5 holds the course. This site's encoding has only one hex digit for it, so 44 is
    // replaced by 05.
    for (QString &r : umacaRecords)
        r.replace(5, 2, QStringLiteral("05"));
    const Conversion umaca = convertCardBets(umacaRecords, true, 2025);
    ASSERT_EQ(umaca.pages.size(), 1);
    const QByteArray body = umaca.pages.at(0).body;
    EXPECT_TRUE(body.startsWith("001="));
    EXPECT_TRUE(body.contains("&003=" + umaca.pages.at(0).encoded.at(2).toLatin1() + "&004=0&"));
    // Field names have three digits here and run to 255, against two digits and 50 on the other
    // site.
    EXPECT_TRUE(body.endsWith("&255=0&"));
    EXPECT_EQ(umaca.pages.at(0).positions,
        (QStringList { QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03") }));
}

TEST(CardvoteBets, RecordsAreCutAndStopAtAShortOne)
{
    const QString r = cardRecord(QStringLiteral("05"), QStringLiteral("01"), '0', '1', mask({ 1 }), mask({}), mask({}));
    // Whatever remains after the last full 72 characters is dropped without an error.
    EXPECT_EQ(splitCardBetString(r + QStringLiteral("X")), QStringList { r });
    EXPECT_TRUE(splitCardBetString(r.left(71)).isEmpty());
    EXPECT_EQ(splitCardBetString(r + r).size(), 2);

    // A short record ends the conversion without failing it: the first bet stands, and the
    // complete record behind the short one is not taken.
    const Conversion stopped = convertCardBets({ r, r.left(70), r }, true, 2025);
    EXPECT_EQ(stopped.reason, 0);
    EXPECT_EQ(stopped.count, 1);
    // With the short record in front nothing was converted, which counts as having no valid bet.
    EXPECT_EQ(convertCardBets({ r.left(70), r }, true, 2025).reason, 1);
    EXPECT_EQ(convertCardBets({}, true, 2025).logLine, QStringLiteral("有効な投票が存在しない"));
}

TEST(CardvoteBets, Win5Encoding)
{
    const QString record = win5Record(QStringLiteral("0002"));
    ASSERT_EQ(record.size(), 107);
    const QString encoded = encodeWin5Bet(record, 3, 1);
    // Five masks make 90 bits, filled up with zeros to 25 hex digits. Horses 2 and 3 of the second
    // leg are bits 19 and 20, so they straddle two digits and appear as 18.
    EXPECT_EQ(encoded,
        QStringLiteral("15031") + QStringLiteral("0") + QStringLiteral("8000180000000440000C00000")
            + QStringLiteral("0002"));
    EXPECT_EQ(encoded.size(), 35);
    // Two horses in one leg are enough; with a single horse in all five legs the check is false.
    EXPECT_TRUE(isNagashiWin5Record(record));
    EXPECT_FALSE(isNagashiWin5Record(QStringLiteral("00601050100") + mask({ 1 }) + mask({ 2 }) + mask({ 3 })
        + mask({ 4 }) + mask({ 5 }) + QStringLiteral("000100")));
    QStringList many(51, record);
    const Conversion pages = convertWin5Bets(many, 1);
    ASSERT_EQ(pages.pages.size(), 2);
    // Positions start again at 01 on each page, so they identify a bet only together with its
    // page.
    EXPECT_EQ(pages.pages.at(1).encoded.at(0).mid(2, 2), QStringLiteral("01"));
    EXPECT_EQ(convertWin5Bets({ record.left(106) }, 1).reason, 1);
    EXPECT_EQ(convertWin5Bets({ win5Record(QStringLiteral("00x1")) }, 1).reason, 900);
}

TEST(CardvoteBets, NagashiMarksAndSortKey)
{
    const QString single
        = cardRecord(QStringLiteral("05"), QStringLiteral("01"), '0', '1', mask({ 1 }), mask({}), mask({}));
    const QString merged
        = cardRecord(QStringLiteral("05"), QStringLiteral("01"), '6', '8', mask({ 1 }), mask({ 2 }), mask({ 3 }));
    EXPECT_FALSE(isNagashiRecord(single));
    EXPECT_TRUE(isNagashiRecord(merged));
    // The key's first character puts merged records, with 2, ahead of single ones, with 9, in an
    // ascending sort.
    EXPECT_EQ(nagashiSortKey(single).at(0), QLatin1Char('9'));
    EXPECT_EQ(nagashiSortKey(merged).at(0), QLatin1Char('2'));
    EXPECT_GT(nagashiSortKey(single), nagashiSortKey(merged));
}
