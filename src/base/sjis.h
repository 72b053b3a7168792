#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

/**
 * The one conversion point between Shift-JIS (Windows code page 932) bytes and
 * Unicode text. Files and records stay bytes until a field is taken out of them;
 * byte positions are always Shift-JIS byte positions, never QString indexes.
 */
namespace mirvek::sjis {

/** Outcome of a decode: the text, and where the first undecodable byte was. */
struct Decoded
{
    QString text; ///< undecodable bytes appear as U+FFFD
    bool ok = true; ///< false when any byte sequence did not decode
    qsizetype errorOffset = -1; ///< byte offset of the first bad sequence, or -1
};

Decoded decode(QByteArrayView bytes);
/** Decodes; *ok (when given) says whether every byte decoded. */
QString toUnicode(QByteArrayView bytes, bool *ok = nullptr);
/** Encodes; characters without a code-page-932 form become '?' and set *ok false. */
QByteArray fromUnicode(QStringView text, bool *ok = nullptr);

/** True for a byte that starts a double-byte character. */
constexpr bool isLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

/** Number of bytes the text takes in Shift-JIS. */
qsizetype byteLength(QStringView text);

/** The bytes at 1-based position pos, len bytes long, clipped to the record. */
QByteArrayView mid(QByteArrayView record, qsizetype pos, qsizetype len);
/** The decoded field at 1-based byte position pos, len bytes long (not trimmed). */
QString field(QByteArrayView record, qsizetype pos, qsizetype len);
/** The decoded field with leading and trailing blanks removed (see trimBytes). */
QString fieldTrimmed(QByteArrayView record, qsizetype pos, qsizetype len);

/**
 * Reads a decimal integer (optional sign, surrounding blanks allowed).
 * Anything else gives def and *ok false.
 */
qint64 toInt(QByteArrayView bytes, qint64 def = 0, bool *ok = nullptr);
/** True when the bytes are all ASCII digits (and at least one). */
bool isDigits(QByteArrayView bytes);

/**
 * Removes leading and trailing characters 0..32 and 127 and the full-width
 * space, without ever splitting a double-byte character.
 */
QByteArray trimBytes(QByteArrayView bytes);
QString trimText(const QString &text);

/** The first at most n bytes, shortened by one when that would split a character. */
QByteArray leftBytes(QByteArrayView bytes, qsizetype n);
/** Text encoded and cut or padded with spaces to exactly width bytes. */
QByteArray padRight(QStringView text, qsizetype width);
/** Text encoded and padded with spaces on the left to width bytes (never cut). */
QByteArray padLeft(QStringView text, qsizetype width);

} // namespace mirvek::sjis
