/*
 * Converts between code page 932 bytes and UTF-16 text with iconv, and cuts, trims, pads and
 * parses byte fields. Pure ASCII input skips iconv; the rest goes through a per-thread converter
 * that is reset before each conversion. An invalid sequence does not end a conversion: a
 * replacement is written, the bad input is skipped and the loop goes on. The field functions cut
 * and trim bytes first and decode last, so positions count bytes, not characters.
 */
#include "base/sjis.h"

#include <cerrno>
#include <iconv.h>
#include <vector>

namespace mirvek::sjis {
namespace {

// One converter pair per thread, opened on first use: iconv_open is costly and
// a converter carries shift state, so it must not be shared across threads.
class Converter
{
public:
    Converter(const char *to, const char *from)
        : m_cd(iconv_open(to, from))
    { }
    ~Converter()
    {
        // iconv_open reports failure as -1, which must not be passed to iconv_close.
        if (m_cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_cd);
    }
    // A copy would close the same descriptor twice.
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    iconv_t handle() const { return m_cd; }
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    // Null buffers put the descriptor back in its initial state, so nothing left by an earlier
    // conversion affects the next one.
    void reset() const { iconv(m_cd, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t m_cd;
};

const Converter &decoder()
{
    thread_local Converter c("UTF-16LE", "CP932");
    return c;
}

const Converter &encoder()
{
    thread_local Converter c("CP932", "UTF-16LE");
    return c;
}

bool isAscii(QByteArrayView bytes)
{
    for (char ch : bytes) {
        if (static_cast<unsigned char>(ch) >= 0x80)
            return false;
    }
    return true;
}

// The parameter is unsigned on purpose: as a signed char, a lead byte such as 0x81 would be
// negative and pass the test for 32 or less.
bool isBlank(unsigned char b)
{
    return b <= 32 || b == 127;
}

} // namespace

Decoded decode(QByteArrayView bytes)
{
    Decoded result;
    if (isAscii(bytes)) {
        result.text = QString::fromLatin1(bytes.data(), bytes.size());
        return result;
    }
    const Converter &cv = decoder();
    // Without a converter the text stays empty and the error is placed at the first byte.
    if (!cv.valid()) {
        result.ok = false;
        result.errorOffset = 0;
        return result;
    }
    cv.reset();
    std::vector<char16_t> out(static_cast<size_t>(bytes.size()) + 1);
    char *in = const_cast<char *>(bytes.data());
    size_t inLeft = static_cast<size_t>(bytes.size());
    char *outPtr = reinterpret_cast<char *>(out.data());
    size_t outLeft = out.size() * sizeof(char16_t);
    while (inLeft > 0) {
        // iconv moves both pointers even when it fails, so in then stands at the bad sequence and
        // everything before it is already in out.
        const size_t r = iconv(cv.handle(), &in, &inLeft, &outPtr, &outLeft);
        if (r != static_cast<size_t>(-1))
            break;
        if (errno == EILSEQ || errno == EINVAL) {
            // A byte that starts no valid sequence, or a lead byte cut off at the end.
            if (result.ok) {
                result.ok = false;
                result.errorOffset = in - bytes.data();
            }
            *reinterpret_cast<char16_t *>(outPtr) = u'\uFFFD';
            outPtr += sizeof(char16_t);
            outLeft -= sizeof(char16_t);
            // Only one byte is skipped, so the byte after a bad lead byte gets its own try. For 41
            // 81 the loop writes "A", stops at offset 1 on the cut-off lead byte and ends with "A"
            // plus U+FFFD and errorOffset 1.
            ++in;
            --inLeft;
            cv.reset();
            continue;
        }
        // E2BIG cannot happen: every input byte yields at most one UTF-16 unit.
        result.ok = false;
        result.errorOffset = in - bytes.data();
        break;
    }
    const auto units = static_cast<qsizetype>((reinterpret_cast<char16_t *>(outPtr) - out.data()));
    result.text = QString(reinterpret_cast<const QChar *>(out.data()), units);
    return result;
}

QString toUnicode(QByteArrayView bytes, bool *ok)
{
    Decoded d = decode(bytes);
    if (ok)
        *ok = d.ok;
    return std::move(d.text);
}

QByteArray fromUnicode(QStringView text, bool *ok)
{
    if (ok)
        *ok = true;
    bool ascii = true;
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text.toLatin1();

    const Converter &cv = encoder();
    if (!cv.valid()) {
        if (ok)
            *ok = false;
        return {};
    }
    cv.reset();
    QByteArray out;
    // A UTF-16 unit takes at most two bytes in this code page, so the buffer cannot run full.
    out.resize(text.size() * 2 + 4);
    char *in = const_cast<char *>(reinterpret_cast<const char *>(text.utf16()));
    size_t inLeft = static_cast<size_t>(text.size()) * sizeof(char16_t);
    char *outPtr = out.data();
    size_t outLeft = static_cast<size_t>(out.size());
    while (inLeft > 0) {
        const size_t r = iconv(cv.handle(), &in, &inLeft, &outPtr, &outLeft);
        if (r != static_cast<size_t>(-1))
            break;
        if (errno == EILSEQ || errno == EINVAL) {
            if (ok)
                *ok = false;
            const char16_t unit = *reinterpret_cast<const char16_t *>(in);
            // A high surrogate is skipped together with the unit after it, so a character outside
            // the basic plane gives one '?' instead of two.
            const size_t skip = (QChar::isHighSurrogate(unit) && inLeft >= 4) ? 4 : 2;
            *outPtr++ = '?';
            --outLeft;
            in += skip;
            inLeft -= skip;
            cv.reset();
            continue;
        }
        if (ok)
            *ok = false;
        break;
    }
    out.resize(outPtr - out.data());
    return out;
}

// Encodes the whole text to count it; a character that cannot be encoded counts as one byte, for
// its '?'.
qsizetype byteLength(QStringView text)
{
    return fromUnicode(text).size();
}

// The result is a view into record and must not outlive its bytes. With 10 bytes, pos 8 and len 5,
// start is 7 and the length is cut to 3. Comparing len with what remains also avoids adding pos
// and len, which could overflow.
QByteArrayView mid(QByteArrayView record, qsizetype pos, qsizetype len)
{
    if (pos < 1 || len <= 0 || pos > record.size())
        return {};
    const qsizetype start = pos - 1;
    return record.sliced(start, std::min(len, record.size() - start));
}

// Cuts by bytes before decoding, so a field that ends on a lead byte shows U+FFFD there.
QString field(QByteArrayView record, qsizetype pos, qsizetype len)
{
    return toUnicode(mid(record, pos, len));
}

QString fieldTrimmed(QByteArrayView record, qsizetype pos, qsizetype len)
{
    return toUnicode(trimBytes(mid(record, pos, len)));
}

qint64 toInt(QByteArrayView bytes, qint64 def, bool *ok)
{
    qsizetype i = 0;
    qsizetype end = bytes.size();
    while (i < end && isBlank(static_cast<unsigned char>(bytes[i])))
        ++i;
    while (end > i && isBlank(static_cast<unsigned char>(bytes[end - 1])))
        --end;
    bool negative = false;
    if (i < end && (bytes[i] == '-' || bytes[i] == '+')) {
        negative = bytes[i] == '-';
        ++i;
    }
    // Rejects an empty field and a lone sign. At most 18 digits, leading zeros included, keep
    // value below 10^18, so the sum in the loop cannot overflow qint64.
    if (i >= end || end - i > 18) {
        if (ok)
            *ok = false;
        return def;
    }
    qint64 value = 0;
    for (; i < end; ++i) {
        const char c = bytes[i];
        if (c < '0' || c > '9') {
            if (ok)
                *ok = false;
            return def;
        }
        value = value * 10 + (c - '0');
    }
    if (ok)
        *ok = true;
    return negative ? -value : value;
}

bool isDigits(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return false;
    for (char c : bytes) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

QByteArray trimBytes(QByteArrayView bytes)
{
    // Walk character by character so that a trail byte is never mistaken for a
    // blank and a full-width space is only recognised at a character boundary.
    qsizetype start = -1;
    qsizetype end = 0; // one past the last non-blank character
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    while (i < n) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // A lead byte with nothing after it counts as one byte; it is not blank, so it is kept.
        qsizetype width = (isLeadByte(b) && i + 1 < n) ? 2 : 1;
        bool blank = false;
        if (width == 1)
            blank = isBlank(b);
        else
            blank = b == 0x81 && static_cast<unsigned char>(bytes[i + 1]) == 0x40;
        if (!blank) {
            if (start < 0)
                start = i;
            // Moves only on non-blank characters, so blanks inside the text stay. For 20 81 40 41
            // 20, start becomes 3 and end 4, which leaves "A".
            end = i + width;
        }
        i += width;
    }
    if (start < 0)
        return {};
    return bytes.sliced(start, end - start).toByteArray();
}

// Same blanks as trimBytes, but on decoded text: U+3000 is what the bytes 81 40 decode to.
QString trimText(const QString &text)
{
    auto blank = [](QChar c) {
        const char16_t u = c.unicode();
        return u <= 32 || u == 127 || u == 0x3000;
    };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

QByteArray leftBytes(QByteArrayView bytes, qsizetype n)
{
    if (n >= bytes.size())
        return bytes.toByteArray();
    if (n <= 0)
        return {};
    qsizetype i = 0;
    while (i < n) {
        const qsizetype width = isLeadByte(static_cast<unsigned char>(bytes[i])) ? 2 : 1;
        // For 41 82 A0 and n = 2, the second character would end at 3, so only the first byte is
        // returned.
        if (i + width > n)
            break;
        i += width;
    }
    return bytes.first(i).toByteArray();
}

// When leftBytes stops one byte short of width to keep a character whole, the padding fills that
// byte with a space, so the width still holds.
QByteArray padRight(QStringView text, qsizetype width)
{
    QByteArray out = leftBytes(fromUnicode(text), width);
    if (out.size() < width)
        out.append(width - out.size(), ' ');
    return out;
}

QByteArray padLeft(QStringView text, qsizetype width)
{
    QByteArray out = fromUnicode(text);
    if (out.size() < width)
        out.prepend(QByteArray(width - out.size(), ' '));
    return out;
}

} // namespace mirvek::sjis
