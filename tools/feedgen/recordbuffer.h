#pragma once

#include <QByteArray>
#include <QString>

namespace mirvek::feedgen {

/**
 * One fixed-width JV-Data record under construction: spaces of the record's
 * length ending in CR LF, with fields written at 1-based byte positions.
 * Writing past the field width or the record end is a programming error.
 */
class RecordBuffer
{
public:
    RecordBuffer(const char *kind, int length);

    /** Zero-padded decimal number; too large values become all nines. */
    void num(int pos, int len, qint64 value);
    /** ASCII text, left-aligned and padded with spaces (cut when longer). */
    void text(int pos, int len, const QByteArray &ascii);
    /** Full-width text: Shift-JIS, padded with full-width spaces. */
    void zen(int pos, int len, const QString &text);
    /** Fills a field with one character. */
    void fill(int pos, int len, char ch);
    /** The race key fields of the common header (positions 1-27). */
    void header(char dataKind, const QByteArray &created, const QByteArray &date8, const QByteArray &course, int kai,
        int nichi, int raceNo);

    const QByteArray &bytes() const { return m_data; }
    char *data() { return m_data.data(); }

private:
    QByteArray m_data;
};

/** "MSSs"-style digits of a time in tenths of a second (1:34.5 -> "1345"). */
QByteArray timeDigits(int tenths);

} // namespace mirvek::feedgen
