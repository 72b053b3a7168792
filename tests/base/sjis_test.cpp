/*
 * Checks the Shift-JIS helpers, in which a character takes one or two bytes, so that cutting,
 * trimming and padding by bytes must never split a pair.
 */
#include <gtest/gtest.h>

#include "base/sjis.h"

using namespace mirvek;

TEST(Sjis, RoundTripsJapaneseAndAscii)
{
    const QString text = QStringLiteral("中京 ＡＢＣ ｱｲｳ abc ～");
    bool ok = false;
    const QByteArray bytes = sjis::fromUnicode(text, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(sjis::toUnicode(bytes, &ok), text);
    EXPECT_TRUE(ok);
    EXPECT_EQ(sjis::fromUnicode(QStringLiteral("中京")), QByteArray("\x92\x86\x8b\x9e"));
}

TEST(Sjis, ReportsUndecodableBytesWithTheirOffset)
{
    struct Case
    {
        QByteArray bytes;
        // Offset of the first byte of the bad sequence, not of the byte where decoding gave up: in
        // a 85 40 z it is 1.
        qsizetype offset;
    } cases[] = {
        { QByteArray("ab\x82", 3), 2 }, // lead byte cut off at the end
        { QByteArray("a\x85\x40z", 4), 1 }, // unassigned double-byte code
        { QByteArray("\xFD\x41", 2), 0 }, // byte that starts nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.toHex().constData());
        const sjis::Decoded d = sjis::decode(c.bytes);
        EXPECT_FALSE(d.ok);
        EXPECT_EQ(d.errorOffset, c.offset);
        EXPECT_TRUE(d.text.contains(QChar(0xFFFD)));
    }
}

TEST(Sjis, UnencodableCharacterIsMarkedNotDropped)
{
    bool ok = true;
    const QByteArray bytes = sjis::fromUnicode(QStringLiteral("a😀b"), &ok);
    EXPECT_FALSE(ok);
    // The emoji is two UTF-16 units in the QString but becomes a single question mark.
    EXPECT_EQ(bytes, QByteArray("a?b"));
}

TEST(Sjis, TrimRespectsDoubleByteCharacters)
{
    // "\x81\x40" is the full-width space; in "\x83\x40" the 0x40 is a trail byte, not a blank.
    struct Case
    {
        // The first literal is split before abc because a, b and c are hex digits and would be
        // taken into the escape.
        QByteArray in;
        QByteArray out;
    } cases[] = {
        { " \x81\x40"
          "abc\t\x81\x40 ",
            "abc" },
        { "\x83\x40", "\x83\x40" },
        { "x\x83\x40", "x\x83\x40" },
        { "\x81\x40\x81\x40", "" },
        { "\x7f\x01 a \x7f", "a" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in.toHex().constData());
        EXPECT_EQ(sjis::trimBytes(c.in), c.out);
    }
    EXPECT_EQ(sjis::trimText(QStringLiteral("\u3000 中京\u3000")), QStringLiteral("中京"));
}

TEST(Sjis, BytePositionsAndPadding)
{
    const QByteArray rec = sjis::fromUnicode(QStringLiteral("RA中京12"));
    // Positions count bytes from 1: RA fills 1 and 2, 中京 3 to 6, and 12 the bytes 7 and 8. A
    // length past the end is clipped, and a start past it gives nothing.
    EXPECT_EQ(sjis::field(rec, 3, 4), QStringLiteral("中京"));
    EXPECT_EQ(sjis::mid(rec, 7, 10), QByteArrayView("12"));
    EXPECT_TRUE(sjis::mid(rec, 9, 2).isEmpty());
    // Three bytes would cut 京 in half, so only the two bytes of 中 remain; padRight fills the freed
    // byte with a blank.
    EXPECT_EQ(sjis::leftBytes(sjis::fromUnicode(QStringLiteral("中京")), 3), sjis::fromUnicode(QStringLiteral("中")));
    EXPECT_EQ(sjis::padRight(QStringLiteral("中京"), 5), sjis::fromUnicode(QStringLiteral("中京 ")));
    EXPECT_EQ(sjis::padRight(QStringLiteral("中京"), 3), sjis::fromUnicode(QStringLiteral("中 ")));
    bool ok = false;
    EXPECT_EQ(sjis::toInt(" 0123 ", -1, &ok), 123);
    EXPECT_TRUE(ok);
    EXPECT_EQ(sjis::toInt("12a", -1, &ok), -1);
    EXPECT_FALSE(ok);
}
