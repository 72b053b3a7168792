/*
 * Checks the conversion of Japanese mail text to ISO-2022-JP against the C library's iconv as a
 * second encoder. For the comparison the half-width katakana of a text is widened, the text goes
 * through iconv, and the closing escape is rewritten to the one the converter uses, so both
 * results must match byte for byte. Further tests run through the JIS X 0208 table, give raw bytes
 * in several encodings to the classifier, and decode mail header words back to their subject.
 */
#include <gtest/gtest.h>

#include <QList>
#include <QString>

#include <iconv.h>

#include "autovote/iso2022jp.h"
#include "base/sjis.h"

using namespace mirvek;

namespace {

/** Converts with the C library's iconv; empty optional-like flag when a character has no place. */
QByteArray iconvConvert(const char *to, const char *from, const QByteArray &in, bool *ok)
{
    *ok = false;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    // Escapes can make the output longer than the input: one kanji of 3 UTF-8 bytes needs 3 + 2 +
    // 3 = 8 bytes in ISO-2022-JP and gets 3 * 4 + 16 = 28.
    QByteArray out(in.size() * 4 + 16, '\0');
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = static_cast<size_t>(in.size());
    char *dst = out.data();
    size_t dstLeft = static_cast<size_t>(out.size());
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    if (r != static_cast<size_t>(-1))
        iconv(cd, nullptr, nullptr, &dst, &dstLeft); // back to the initial state
    iconv_close(cd);
    if (r == static_cast<size_t>(-1))
        return {};
    // iconv counts dstLeft down as it writes, so the size less dstLeft is the length used; the
    // rest is still zero filling.
    out.truncate(out.size() - static_cast<qsizetype>(dstLeft));
    *ok = true;
    return out;
}

/** Half-width katakana as the full-width text a reader expects (sound marks merged). */
QString widenKana(const QString &text)
{
    QString out;
    QString run;
    // Normalises a run as a whole, since ｶ and ﾞ merge to ガ only when they stand together. The
    // replacements must come after it: ｱﾞ leaves ア with the combining mark U+3099, which then
    // becomes the free-standing U+309B.
    auto flush = [&] {
        QString wide = run.normalized(QString::NormalizationForm_KC);
        wide.replace(QChar(0x3099), QChar(0x309B)); // a mark that did not merge
        wide.replace(QChar(0x309A), QChar(0x309C));
        out += wide;
        run.clear();
    };
    for (const QChar c : text) {
        if (c.unicode() >= 0xFF61 && c.unicode() <= 0xFF9F) {
            run += c;
        } else {
            // Another character ends the run, which keeps the text in order and stops a later mark
            // from merging across it.
            flush();
            out += c;
        }
    }
    flush();
    return out;
}

/** The independent encoding: iconv's ISO-2022-JP, with its return to ASCII written as ours (JIS-Roman). */
QByteArray oracle(const QString &text)
{
    bool ok = false;
    QByteArray bytes = iconvConvert("ISO-2022-JP", "UTF-8", widenKana(text).toUtf8(), &ok);
    EXPECT_TRUE(ok) << text.toStdString();
    return bytes.replace(QByteArrayLiteral("\x1B(B"), QByteArrayLiteral("\x1B(J"));
}

} // namespace

TEST(ToIso2022Jp, AgreesWithIconvOnMailTexts)
{
    const QString texts[] = {
        QStringLiteral("○ 的中あり"),
        QStringLiteral("12/14東京11R 成績　テスト"),
        QStringLiteral("東京11R芝1600m\r\n(15:40)\r\n\r\n× 的中なし"),
        QStringLiteral("払戻計   (12300)円\r\n投票累計 (4500)円"),
        QStringLiteral("ABC漢字DEF\r\nかな,01-05 (12300)"),
        QStringLiteral("馬｡｢｣､･ｦｧｨｩｪｫｬｭｮｯｰｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝﾞﾟ"),
        QStringLiteral("馬ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟｳﾞ"),
        QStringLiteral("漢ｱﾞｲﾟﾏﾞ A ｶ\r\nｷﾞ"), // marks that do not merge, kana next to ASCII and line ends
        QStringLiteral("このメールはソフトからのテスト送信です。\r\n正しく送信されているかをご確認下さい。"),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QString mail = text + QStringLiteral("\r\n"); // as the sender ends every body
        EXPECT_EQ(ToIso2022Jp(mail), oracle(mail));
    }
}

TEST(ToIso2022Jp, EveryJisX0208CharacterOfCodePage932RoundTrips)
{
    // Each character iconv knows in JIS X 0208, taken to Unicode by iconv, must come back as the same pair.
    int compared = 0;
    // Rows 0x21 to 0x74 with 94 cells each give 7896 pairs; those iconv refuses are skipped below.
    for (int row = 0x21; row <= 0x74; ++row) {
        for (int cell = 0x21; cell <= 0x7E; ++cell) {
            const QByteArray jis = QByteArrayLiteral("\x1B$B") + char(row) + char(cell) + QByteArrayLiteral("\x1B(B");
            bool ok = false;
            const QByteArray utf8 = iconvConvert("UTF-8", "ISO-2022-JP", jis, &ok);
            if (!ok || utf8.isEmpty())
                continue;
            // After 亜, whose lead byte only Shift-JIS uses: one character alone may read as either encoding.
            const QString text = QStringLiteral("亜") + QString::fromUtf8(utf8) + QStringLiteral("\r\n");
            bool encoded = false;
            sjis::fromUnicode(text, &encoded);
            if (!encoded)
                continue; // the few characters code page 932 maps elsewhere (～, ∥, －, …)
            // 亜 is the pair 0x30 0x21, written 0! here, and the tested pair follows under the same
            // escape.
            const QByteArray expected
                = QByteArrayLiteral("\x1B$B0!") + char(row) + char(cell) + QByteArrayLiteral("\x1B(J\r\n");
            ASSERT_EQ(ToIso2022Jp(text), expected) << std::hex << row << cell;
            ++compared;
        }
    }
    // Without this floor the test would also pass if nearly every pair were skipped.
    EXPECT_GT(compared, 6800);
}

TEST(ToIso2022Jp, ClassifiesBeforeConverting)
{
    bool ok = false;
    const QByteArray euc = iconvConvert("EUC-JP", "UTF-8", QStringLiteral("周回馬連ワイド\r\n").toUtf8(), &ok);
    ASSERT_TRUE(ok);
    QByteArray eucKana = euc;
    // In EUC-JP the byte 0x8E announces one half-width kana, and offset 4 is the boundary after
    // two kanji of two bytes each.
    eucKana.insert(4, QByteArrayLiteral("\x8E\xB6\x8E\xDE")); // EUC-JP ｶﾞ after 周回
    // 82 A0 alone would be あ in Shift-JIS; the control byte 07 after it is what makes this row
    // NotText.
    const QByteArray binary = QByteArrayLiteral("\x82\xA0\x07");
    const QByteArray jis = QByteArrayLiteral("\x1B$B$\"\x1B(B");
    const QByteArray kanaOnly = QByteArrayLiteral("\xB6\xDE\xB7\xDE"); // ｶﾞｷﾞ: either encoding
    // Bytes that are ASCII, already JIS, undecided or not text must come back unchanged, so the
    // JIS row keeps its \x1B(B ending. Only the EUC-JP and Shift-JIS rows are converted.
    struct Row
    {
        QByteArray in;
        JapaneseEncoding kind;
        QByteArray out;
    } rows[] = {
        { QByteArrayLiteral("plain ascii\r\n"), JapaneseEncoding::Ascii, QByteArrayLiteral("plain ascii\r\n") },
        { binary, JapaneseEncoding::NotText, binary },
        { jis, JapaneseEncoding::Jis, jis },
        { kanaOnly, JapaneseEncoding::Undecided, kanaOnly },
        { euc, JapaneseEncoding::EucJp, ToIso2022Jp(QStringLiteral("周回馬連ワイド\r\n")) },
        { eucKana, JapaneseEncoding::EucJp, ToIso2022Jp(QStringLiteral("周回ガ馬連ワイド\r\n")) },
        { sjis::fromUnicode(QStringLiteral("漢A")), JapaneseEncoding::ShiftJis, QByteArrayLiteral("\x1B$B4A\x1B(JA") },
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.in.toHex().toStdString());
        EXPECT_EQ(ClassifyJapanese(row.in), row.kind);
        EXPECT_EQ(ToIso2022Jp(row.in), row.out);
    }
}

TEST(ToIso2022Jp, HeaderWordsDecodeToTheTextAndEndInAscii)
{
    const QString subjects[] = {
        QStringLiteral("12/14東京11R 成績　テスト"),
        QStringLiteral("メール送信テスト"),
        QStringLiteral("12/14ばんえい帯広12R 投票　テスト　長い件名でも七十五文字を超えない語に分けて送る"),
    };
    for (const QString &subject : subjects) {
        SCOPED_TRACE(subject.toStdString());
        const QByteArray header = EncodeMimeHeaderIso2022Jp(subject);
        QString decoded;
        // Trimming takes off the white space that folding leaves around each word.
        for (const QByteArray &word : header.split('\n')) {
            const QByteArray w = word.trimmed();
            ASSERT_TRUE(w.startsWith("=?ISO-2022-JP?B?") && w.endsWith("?=")) << w.toStdString();
            EXPECT_LE(w.size(), 75);
            // The prefix has 16 characters and the closing ?= has 2, so the Base64 part is the
            // size less 18.
            const QByteArray jis = QByteArray::fromBase64(w.mid(16, w.size() - 18));
            EXPECT_TRUE(jis.endsWith("\x1B(B") || !jis.contains('\x1B'));
            bool ok = false;
            // Each word is decoded from the initial state, so a character split between two words
            // would make iconv fail.
            decoded += QString::fromUtf8(iconvConvert("UTF-8", "ISO-2022-JP", jis, &ok));
            EXPECT_TRUE(ok);
        }
        EXPECT_EQ(decoded, subject);
    }
    // A subject of plain ASCII is not wrapped in an encoded word.
    EXPECT_EQ(EncodeMimeHeaderIso2022Jp(QStringLiteral("Test 12/14")), QByteArray("Test 12/14"));
}
