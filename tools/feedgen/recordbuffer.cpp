/*
 * Builds a record in one byte array that starts as spaces with its kind and CR LF already in
 * place. The setters turn 1-based positions into offsets and overwrite just their own field, so a
 * field that is never set stays blank. Bounds are checked by Q_ASSERT alone, so callers must pass
 * positions that end before the CR LF.
 */
#include "recordbuffer.h"

#include "base/sjis.h"

#include <cstdio>
#include <cstring>

namespace mirvek::feedgen {

RecordBuffer::RecordBuffer(const char *kind, int length)
    : m_data(length, ' ')
{
    Q_ASSERT(length >= 4);
    m_data[0] = kind[0];
    m_data[1] = kind[1];
    m_data[length - 2] = '\r';
    m_data[length - 1] = '\n';
}

void RecordBuffer::num(int pos, int len, qint64 value)
{
    Q_ASSERT(pos >= 1 && pos + len - 1 <= m_data.size() - 2 && len > 0 && len < 20);
    char buf[24];
    qint64 limit = 1;
    for (int i = 0; i < len; ++i)
        limit *= 10;
    // Values are clamped so the digits cannot spill into the next field: with len 2, -5 gives "00"
    // and 123 gives "99".
    if (value < 0)
        value = 0;
    if (value >= limit)
        value = limit - 1;
    for (int i = len - 1; i >= 0; --i) {
        buf[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    std::memcpy(m_data.data() + pos - 1, buf, static_cast<size_t>(len));
}

void RecordBuffer::text(int pos, int len, const QByteArray &ascii)
{
    Q_ASSERT(pos >= 1 && pos + len - 1 <= m_data.size() - 2);
    char *p = m_data.data() + pos - 1;
    const int n = static_cast<int>(qMin<qsizetype>(len, ascii.size()));
    std::memcpy(p, ascii.constData(), static_cast<size_t>(n));
    std::memset(p + n, ' ', static_cast<size_t>(len - n));
}

void RecordBuffer::zen(int pos, int len, const QString &value)
{
    Q_ASSERT(pos >= 1 && pos + len - 1 <= m_data.size() - 2);
    const QByteArray enc = sjis::leftBytes(sjis::fromUnicode(value), len);
    char *p = m_data.data() + pos - 1;
    std::memcpy(p, enc.constData(), static_cast<size_t>(enc.size()));
    int at = static_cast<int>(enc.size());
    // A single byte left over cannot hold a two-byte space, so a 5-byte field with one two-byte
    // character gets one full-width space and then one ASCII space.
    while (at + 2 <= len) {
        p[at++] = '\x81';
        p[at++] = '\x40';
    }
    if (at < len)
        p[at] = ' ';
}

void RecordBuffer::fill(int pos, int len, char ch)
{
    Q_ASSERT(pos >= 1 && pos + len - 1 <= m_data.size() - 2);
    std::memset(m_data.data() + pos - 1, ch, static_cast<size_t>(len));
}

void RecordBuffer::header(char dataKind, const QByteArray &created, const QByteArray &date8, const QByteArray &course,
    int kai, int nichi, int raceNo)
{
    m_data[2] = dataKind;
    text(4, 8, created);
    text(12, 8, date8);
    text(20, 2, course);
    num(22, 2, kai);
    num(24, 2, nichi);
    // A negative race number leaves positions 26-27 free for records whose key has no race.
    if (raceNo >= 0)
        num(26, 2, raceNo);
}

QByteArray timeDigits(int tenths)
{
    const int minutes = tenths / 600;
    const int rest = tenths % 600;
    char buf[24];
    std::snprintf(buf, sizeof buf, "%d%03d", qMin(minutes, 9), rest);
    return QByteArray(buf, 4);
}

} // namespace mirvek::feedgen
