/*
 * Converts Japanese text to ISO-2022-JP for mail, both for bodies and for header values. Raw bytes
 * are first classified, then Shift-JIS or EUC-JP input is walked character by character and
 * written through JisWriter, which tracks the current character set. Half-width katakana become
 * full-width on the way, and two-byte characters without a place become the geta mark. Header text
 * skips the classification and is cut into encoded words.
 */
#include "autovote/iso2022jp.h"

#include <QList>

#include <array>

#include "base/sjis.h"

namespace mirvek {

namespace {

const QByteArray EscKanji = QByteArrayLiteral("\x1B$B");
const QByteArray EscKanji1978 = QByteArrayLiteral("\x1B$@");
const QByteArray EscRoman = QByteArrayLiteral("\x1B(J");
const QByteArray EscAscii = QByteArrayLiteral("\x1B(B");
constexpr quint16 Geta = 0x222E; // 〓, for characters without a JIS X 0208 place

// JIS X 0208 codes of the full-width forms of the half-width katakana 0xA1..0xDF.
constexpr std::array<quint16, 63> FullWidthKana = {
    0x2123, 0x2156, 0x2157, 0x2122, 0x2126, 0x2572, 0x2521, 0x2523, // 。「」、・ヲァィ
    0x2525, 0x2527, 0x2529, 0x2563, 0x2565, 0x2567, 0x2543, 0x213C, // ゥェォャュョッー
    0x2522, 0x2524, 0x2526, 0x2528, 0x252A, 0x252B, 0x252D, 0x252F, // アイウエオカキク
    0x2531, 0x2533, 0x2535, 0x2537, 0x2539, 0x253B, 0x253D, 0x253F, // ケコサシスセソタ
    0x2541, 0x2544, 0x2546, 0x2548, 0x254A, 0x254B, 0x254C, 0x254D, // チツテトナニヌネ
    0x254E, 0x254F, 0x2552, 0x2555, 0x2558, 0x255B, 0x255E, 0x255F, // ノハヒフヘホマミ
    0x2560, 0x2561, 0x2562, 0x2564, 0x2566, 0x2568, 0x2569, 0x256A, // ムメモヤユヨラリ
    0x256B, 0x256C, 0x256D, 0x256F, 0x2573, 0x212B, 0x212C, // ルレロワン゛゜
};

/** The full-width code of half-width kana k, merged with a following sound mark when one fits. */
quint16 fullWidthKana(unsigned char k, unsigned char next, bool *merged)
{
    *merged = false;
    // k must lie in 0xA1..0xDF, or the index leaves the table. Example: 0xB1 gives index 16, which
    // is 0x2522 (ア).
    const quint16 base = FullWidthKana[static_cast<size_t>(k - 0xA1)];
    if (next == 0xDE) {
        // In JIS X 0208 the voiced form follows its plain kana and the semi-voiced form comes
        // next: ハ 0x254F, バ 0x2550, パ 0x2551. Only カ to ト and ハ to ホ take the voiced mark this
        // way.
        if ((k >= 0xB6 && k <= 0xC4) || (k >= 0xCA && k <= 0xCE)) {
            *merged = true;
            return static_cast<quint16>(base + 1);
        }
        // ウ needs its own case: 0x2526 + 1 is the small ェ, not ヴ.
        if (k == 0xB3) {
            *merged = true;
            return 0x2574; // ヴ
        }
    } else if (next == 0xDF && k >= 0xCA && k <= 0xCE) {
        *merged = true;
        return static_cast<quint16>(base + 2);
    }
    return base;
}

// One Shift-JIS lead byte covers two JIS rows, and the trail byte tells which: below 0x9F is the
// odd row, otherwise the even one. Example: 0x82 0xA0 (あ) gives j1 = 0x12 * 2 = 0x24 and j2 = 0xA0
// - 0x7E = 0x22, so 0x2422.
quint16 sjisToJis(unsigned char c1, unsigned char c2)
{
    if (c2 < 0x40 || c2 == 0x7F || c2 > 0xFC)
        return Geta;
    const int offset = c1 <= 0x9F ? 0x70 : 0xB0;
    int j1 = (c1 - offset) << 1;
    int j2 = 0;
    if (c2 < 0x9F) {
        j1 -= 1;
        // Trail bytes skip 0x7F, so those from 0x80 on subtract one more to keep j2 without a gap.
        j2 = c2 - (c2 >= 0x80 ? 0x20 : 0x1F);
    } else {
        j2 = c2 - 0x7E;
    }
    // Lead bytes from 0xF0 on land above row 0x7E and end up here.
    if (j1 < 0x21 || j1 > 0x7E || j2 < 0x21 || j2 > 0x7E)
        return Geta;
    return static_cast<quint16>((j1 << 8) | j2);
}

/** Writes the escapes between single-byte and JIS X 0208 runs. */
class JisWriter
{
public:
    void pair(quint16 code)
    {
        // An escape is written only when the character set changes, so a run of kanji costs one
        // escape.
        if (!m_kanji) {
            m_out += EscKanji;
            m_kanji = true;
        }
        m_out += static_cast<char>(code >> 8);
        m_out += static_cast<char>(code & 0xFF);
    }
    void single(unsigned char c)
    {
        if (m_kanji) {
            m_out += EscRoman;
            m_kanji = false;
        }
        // A stray high byte would break the 7-bit encoding, hence the question mark.
        m_out += static_cast<char>(c < 0x80 ? c : '?');
    }
    QByteArray take() { return std::move(m_out); }

private:
    QByteArray m_out;
    bool m_kanji = false;
};

QByteArray fromShiftJis(const QByteArray &in)
{
    JisWriter w;
    const qsizetype n = in.size();
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(in[i]);
        const auto next = static_cast<unsigned char>(i + 1 < n ? in[i + 1] : 0);
        // A lead byte at the very end has no partner and falls through to single(), which writes
        // '?'.
        if (sjis::isLeadByte(c) && i + 1 < n) {
            w.pair(sjisToJis(c, next));
            ++i;
        } else if (c >= 0xA1 && c <= 0xDF) {
            bool merged = false;
            w.pair(fullWidthKana(c, next, &merged));
            if (merged)
                ++i;
        } else {
            w.single(c);
        }
    }
    return w.take();
}

QByteArray fromEucJp(const QByteArray &in)
{
    JisWriter w;
    const qsizetype n = in.size();
    // Reads past the end yield 0, which fails the range tests below, so a cut-off character needs
    // no check of its own.
    auto at = [&](qsizetype i) { return static_cast<unsigned char>(i < n ? in[i] : 0); };
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = at(i);
        if (c >= 0xA1 && c <= 0xFE && at(i + 1) >= 0xA1 && at(i + 1) <= 0xFE) {
            // EUC-JP is the JIS code with both high bits set: 0xA4 0xA2 becomes 0x2422 (あ).
            w.pair(static_cast<quint16>(((c & 0x7F) << 8) | (at(i + 1) & 0x7F)));
            ++i;
        } else if (c == 0x8E && at(i + 1) >= 0xA1 && at(i + 1) <= 0xDF) {
            // Each half-width kana carries its own 0x8E, so a sound mark sits three bytes after
            // the first prefix. A merged pair uses four bytes: three skipped here and one by the
            // loop.
            const unsigned char mark = at(i + 2) == 0x8E ? at(i + 3) : 0;
            bool merged = false;
            w.pair(fullWidthKana(at(i + 1), mark, &merged));
            i += merged ? 3 : 1;
        } else if (c == 0x8F && i + 2 < n) {
            w.pair(Geta); // JIS X 0212 has no place in ISO-2022-JP
            i += 2;
        } else {
            w.single(c);
        }
    }
    return w.take();
}

bool inRange(unsigned char c, unsigned char low, unsigned char high)
{
    return c >= low && c <= high;
}

} // namespace

// Walks the bytes until one turns up that only one of the two encodings allows. Pairs valid in
// both are stepped over as a unit, so that a trail byte is not taken for a lead byte. Example:
// 0x82 decides for Shift-JIS at once, while 0xA4 0xA2 is あ in EUC-JP but two half-width kana in
// Shift-JIS and settles nothing.
JapaneseEncoding ClassifyJapanese(const QByteArray &bytes)
{
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 8 || c == 255)
            return JapaneseEncoding::NotText;
    }
    if (bytes.contains(EscKanji) || bytes.contains(EscKanji1978))
        return JapaneseEncoding::Jis;
    bool high = false;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        high = true;
        const auto d = static_cast<unsigned char>(i + 1 < n ? bytes[i + 1] : 0);
        if (inRange(c, 0x81, 0x8D) || inRange(c, 0x90, 0xA0))
            return JapaneseEncoding::ShiftJis; // lead bytes EUC-JP never uses
        if (c == 0xFD || c == 0xFE)
            return JapaneseEncoding::EucJp;
        if (c == 0x8E) { // EUC-JP: half-width kana follows
            if (!inRange(d, 0xA1, 0xDF))
                return JapaneseEncoding::ShiftJis;
            i += 2;
            continue;
        }
        if (c == 0x8F) { // EUC-JP: two JIS X 0212 bytes follow
            if (!inRange(d, 0xA1, 0xFE))
                return JapaneseEncoding::ShiftJis;
            i += 3;
            continue;
        }
        if (inRange(c, 0xA1, 0xDF)) { // Shift-JIS kana, or an EUC-JP lead byte
            if (!inRange(d, 0xA1, 0xFE))
                return JapaneseEncoding::ShiftJis;
            if (d >= 0xFD)
                return JapaneseEncoding::EucJp; // no Shift-JIS byte at all
            i += 2;
            continue;
        }
        // 0xE0..0xFC: a lead byte in both
        if (inRange(d, 0x40, 0xA0) && d != 0x7F)
            return JapaneseEncoding::ShiftJis;
        if (d == 0xFD || d == 0xFE)
            return JapaneseEncoding::EucJp;
        i += 2;
    }
    return high ? JapaneseEncoding::Undecided : JapaneseEncoding::Ascii;
}

QByteArray ToIso2022Jp(const QByteArray &bytes)
{
    switch (ClassifyJapanese(bytes)) {
    case JapaneseEncoding::ShiftJis:
        return fromShiftJis(bytes);
    case JapaneseEncoding::EucJp:
        return fromEucJp(bytes);
    // Bytes of any other class, Undecided included, go out unchanged.
    default:
        return bytes;
    }
}

QByteArray ToIso2022Jp(const QString &text)
{
    return ToIso2022Jp(sjis::fromUnicode(text));
}

QByteArray EncodeMimeHeaderIso2022Jp(const QString &text)
{
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    // Plain text containing "=?" is encoded all the same, as a mail reader could take it for the
    // start of an encoded word.
    if (ascii && !text.contains(QStringLiteral("=?")))
        return text.toLatin1();

    const QByteArray prefix = QByteArrayLiteral("=?ISO-2022-JP?B?");
    // Prefix and "?=" use 18 characters, which leaves 56 of base64, or 42 bytes. With the opening
    // and closing escapes that holds 18 kanji.
    constexpr qsizetype MaxWord = 75;
    auto encoded = [](const QString &part) {
        // Always in Shift-JIS so that the classification cannot pass it on unconverted.
        QByteArray jis = fromShiftJis(sjis::fromUnicode(part));
        const qsizetype lastKanji = jis.lastIndexOf(EscKanji);
        // No escape after the last switch to kanji means that the part ends in two-byte mode.
        if (lastKanji >= 0 && jis.indexOf('\x1B', lastKanji + 1) < 0)
            jis += EscAscii; // an encoded word must end in ASCII
        return jis;
    };
    auto word = [&](const QString &part) { return prefix + encoded(part).toBase64() + QByteArrayLiteral("?="); };

    QList<QByteArray> words;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QString next = current + text[i];
        // A sound mark stays with its kana: they may merge into one character.
        const bool mark = text[i].unicode() == 0xFF9E || text[i].unicode() == 0xFF9F;
        // The candidate is encoded in full to measure it, since escapes and base64 padding make
        // the length jump. Each word starts from a fresh JisWriter and so decodes on its own.
        if (!current.isEmpty() && word(next).size() > MaxWord && !mark) {
            words << word(current);
            current = text[i];
        } else {
            current = next;
        }
    }
    if (!current.isEmpty())
        words << word(current);
    // The line break and space fold the header; readers drop such space between neighbouring
    // encoded words.
    return words.join(QByteArrayLiteral("\r\n "));
}

} // namespace mirvek
