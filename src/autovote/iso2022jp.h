#pragma once

#include <QByteArray>
#include <QString>

namespace mirvek {

/** How a byte text is encoded, as far as its bytes tell. */
enum class JapaneseEncoding {
    NotText, ///< a byte below 8 or 255
    Ascii, ///< no byte above 127
    Jis, ///< already holds an escape into JIS X 0208
    ShiftJis,
    EucJp,
    Undecided, ///< every high byte lies where both multi-byte encodings agree
};

/** Classifies a byte text by its bytes. */
JapaneseEncoding ClassifyJapanese(const QByteArray &bytes);

/**
 * Converts Shift-JIS or EUC-JP text to ISO-2022-JP for mail: double-byte
 * characters as JIS X 0208 pairs after ESC $ B, half-width katakana as their
 * full-width forms (a following sound mark merged in), and ESC ( J before
 * every single-byte character, CR and LF that follows a double-byte run.
 * Text of any other class is returned unchanged. No escape is added at the
 * end: the caller ends the text with CR LF. Characters without a JIS X 0208
 * place (user-defined, vendor extensions) become 〓.
 */
QByteArray ToIso2022Jp(const QByteArray &bytes);

/** The text in code page 932, then ToIso2022Jp. */
QByteArray ToIso2022Jp(const QString &text);

/**
 * A header value as RFC 2047 encoded words ("=?ISO-2022-JP?B?...?="), each in
 * ISO-2022-JP that ends in ASCII and at most 75 characters long, joined by
 * CR LF and a space. Plain ASCII text is returned as it is.
 */
QByteArray EncodeMimeHeaderIso2022Jp(const QString &text);

} // namespace mirvek
