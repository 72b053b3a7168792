#include "race/raceodds.h"

#include "base/durablefile.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <cstdio>
#include <ctime>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace mirvek {

int oddsRecordLength(int recordKind)
{
    static constexpr int lengths[] = { 0, 960, 2040, 2652, 4029, 12291, 83283 };
    return recordKind >= 1 && recordKind <= 6 ? lengths[recordKind] : 0;
}

QString oddsDayFilePath(const QString &programFolder, bool central, int recordKind, const QDate &date)
{
    // Each race asks for six of these: the digits are put in by hand, since a
    // date format goes through the locale and the calendar every time.
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    if (date.isValid() && year >= 1 && year <= 9999 && recordKind >= 0 && recordKind <= 9) {
        char tail[] = "/db/JRA/O0/0000/0000.DAT";
        if (!central)
            std::memcpy(tail + 4, "NAR", 3);
        tail[9] = static_cast<char>('0' + recordKind);
        const int digits[8]
            = { year / 1000, year / 100 % 10, year / 10 % 10, year % 10, month / 10, month % 10, day / 10, day % 10 };
        for (int i = 0; i < 4; ++i) {
            tail[11 + i] = static_cast<char>('0' + digits[i]);
            tail[16 + i] = static_cast<char>('0' + digits[4 + i]);
        }
        return programFolder + QLatin1String(tail, sizeof tail - 1);
    }
    return programFolder + (central ? QStringLiteral("/db/JRA/O") : QStringLiteral("/db/NAR/O"))
        + QString::number(recordKind) + QLatin1Char('/') + date.toString(QStringLiteral("yyyy")) + QLatin1Char('/')
        + date.toString(QStringLiteral("MMdd")) + QStringLiteral(".DAT");
}

namespace {

int twoDigits(const char *p)
{
    if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9')
        return -1;
    return (p[0] - '0') * 10 + (p[1] - '0');
}

} // namespace

void OddsDayCache::indexLines(QByteArrayView bytes, std::vector<Line> &lines)
{
    lines.clear();
    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype pos = 0;
    while (pos < size) {
        const void *nl = std::memchr(data + pos, '\n', static_cast<size_t>(size - pos));
        const qsizetype end = nl ? static_cast<const char *>(nl) - data : size;
        qsizetype len = end - pos;
        if (len > 0 && data[pos + len - 1] == '\r')
            --len;
        Line line;
        line.offset = pos;
        line.length = len;
        if (len >= 27) {
            line.course = twoDigits(data + pos + 19);
            line.race = twoDigits(data + pos + 25);
        }
        if (len > 0)
            lines.push_back(line);
        pos = end + 1;
    }
}

const OddsDayCache::DayFile &OddsDayCache::file(int recordKind, bool central, const QString &path)
{
    DayFile &f = m_files[(central ? 0 : 6) + std::clamp(recordKind, 1, 6) - 1];
    // Without verification a held file is used until the path changes (a
    // backtest reads finished days). With it the file is read again every
    // time: the race day rewrites odds files in place with records of the same
    // length, which a size or time-stamp check cannot tell apart.
    if (f.path == path && !m_verify)
        return f;
    const bool exists = QFileInfo(path).isFile();
    f.path = path;
    f.exists = exists;
    f.bytes.clear();
    f.lines.clear();
    f.parsed.clear();
    if (!exists)
        return f;
    // A held file (a backtest) is read in its parsed form where one was kept
    // for this very file; otherwise it is parsed once and the form kept.
    const bool parsedForm = !m_verify && parsedBlock(recordKind) > 0;
    if (parsedForm && readParsed(recordKind, f))
        return f;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        f.exists = false;
        return f;
    }
    // The parsed form stands for the file as it is before it is read: a change
    // while it is read leaves the form behind that change. A file written in
    // the last moments is left as text: a write within the same tick of the
    // clock (a few milliseconds) would not change the time the form records.
    struct stat before = {};
    timespec now = {};
    const bool identified = parsedForm && ::fstat(file.handle(), &before) == 0
        && ::clock_gettime(CLOCK_REALTIME, &now) == 0
        && (static_cast<qint64>(now.tv_sec) - before.st_mtim.tv_sec) * 1000000000
                + (now.tv_nsec - before.st_mtim.tv_nsec)
            > 100000000;
    f.bytes = file.readAll();
    indexLines(f.bytes, f.lines);
    if (parsedForm && parseOddsDayFile(recordKind, f)) {
        if (identified)
            writeParsed(recordKind, f, before);
        f.bytes = QByteArray();
    }
    return f;
}

namespace {

// The parsed form's file: a header, the race key and block of every line, then
// the lines' blocks of values. It stands for the day file whose size, time and
// file number it records, and for nothing else.
constexpr char ParsedMagic[8] = { 'M', 'V', 'K', 'O', 'D', 'C', '2', '\n' };

struct ParsedHeader
{
    char magic[8];
    qint32 recordKind;
    qint32 lineCount;
    qint32 block; ///< the most values of a line's block
    qint32 valueCount;
    qint64 sourceSize;
    qint64 sourceTimeNs;
    quint64 sourceFile;
    quint64 checksum; ///< of the keys and values
};

struct ParsedKey
{
    qint32 course;
    qint32 race;
    qint32 offset; ///< where the line's block starts among the values
};

void setIdentity(const struct stat &st, ParsedHeader &h)
{
    h.sourceSize = static_cast<qint64>(st.st_size);
    h.sourceTimeNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    h.sourceFile = static_cast<quint64>(st.st_ino);
}

// A sum of the bytes' words in four lanes: the form is not flushed to disk, so
// after a crash it may be short or hold zeros where values were.
quint64 checksumOf(const void *data, size_t bytes, quint64 seed)
{
    const auto *p = static_cast<const unsigned char *>(data);
    quint64 lane[4] = { seed, seed ^ 0x9E3779B97F4A7C15ULL, seed + 1, ~seed };
    size_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        for (int k = 0; k < 4; ++k) {
            quint64 w = 0;
            std::memcpy(&w, p + i + 8 * static_cast<size_t>(k), 8);
            lane[k] = (lane[k] ^ w) * 0x100000001B3ULL + (w >> 29);
        }
    }
    quint64 h = lane[0] ^ (lane[1] << 1) ^ (lane[2] << 2) ^ (lane[3] << 3);
    for (; i < bytes; ++i)
        h = (h ^ p[i]) * 0x100000001B3ULL;
    return h ^ bytes;
}

} // namespace

QString OddsDayCache::parsedPath(const QString &dayFilePath)
{
    QString p = dayFilePath;
    if (p.endsWith(QLatin1String(".DAT")))
        p.chop(4);
    return p + QStringLiteral(".ODC");
}

bool OddsDayCache::readParsed(int recordKind, DayFile &f) const
{
    struct stat st = {};
    if (::stat(QFile::encodeName(f.path).constData(), &st) != 0)
        return false;
    ParsedHeader now {};
    setIdentity(st, now);
    QFile file(parsedPath(f.path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    ParsedHeader h {};
    if (file.read(reinterpret_cast<char *>(&h), sizeof h) != sizeof h)
        return false;
    const int block = parsedBlock(recordKind);
    if (std::memcmp(h.magic, ParsedMagic, sizeof h.magic) != 0 || h.recordKind != recordKind || h.block != block
        || h.lineCount < 0 || h.lineCount > 100000 || h.sourceSize != now.sourceSize
        || h.sourceTimeNs != now.sourceTimeNs || h.sourceFile != now.sourceFile)
        return false;
    const qint64 keyBytes = static_cast<qint64>(h.lineCount) * static_cast<qint64>(sizeof(ParsedKey));
    const qint64 valueCount = h.valueCount;
    if (valueCount < 0 || valueCount > static_cast<qint64>(h.lineCount) * block
        || file.size() != static_cast<qint64>(sizeof h) + keyBytes + valueCount * static_cast<qint64>(sizeof(qint32)))
        return false;
    std::vector<ParsedKey> keys(static_cast<size_t>(h.lineCount));
    f.parsed.resize(static_cast<size_t>(valueCount));
    if (file.read(reinterpret_cast<char *>(keys.data()), keyBytes) != keyBytes
        || file.read(reinterpret_cast<char *>(f.parsed.data()), valueCount * 4) != valueCount * 4) {
        f.parsed.clear();
        return false;
    }
    const quint64 sum = checksumOf(
        f.parsed.data(), f.parsed.size() * sizeof(qint32), checksumOf(keys.data(), keys.size() * sizeof(ParsedKey), 0));
    if (sum != h.checksum) {
        f.parsed.clear();
        return false;
    }
    // Each block within the values, after the one before and with room for its head.
    f.lines.resize(keys.size());
    qint64 next = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        const ParsedKey &k = keys[i];
        if (k.offset < next || static_cast<qint64>(k.offset) + parsedHead() > valueCount) {
            f.parsed.clear();
            f.lines.clear();
            return false;
        }
        next = static_cast<qint64>(k.offset) + parsedHead();
        f.lines[i] = Line { k.offset, oddsRecordLength(recordKind), k.course, k.race };
    }
    return true;
}

void OddsDayCache::writeParsed(int recordKind, const DayFile &f, const struct stat &source) const
{
    // Only ever an aid: a folder that cannot be written to keeps its text.
    ParsedHeader h {};
    setIdentity(source, h);
    std::memcpy(h.magic, ParsedMagic, sizeof h.magic);
    h.recordKind = recordKind;
    h.lineCount = static_cast<qint32>(f.lines.size());
    h.block = parsedBlock(recordKind);
    h.valueCount = static_cast<qint32>(f.parsed.size());
    std::vector<ParsedKey> keys;
    keys.reserve(f.lines.size());
    for (const Line &line : f.lines)
        keys.push_back({ line.course, line.race, static_cast<qint32>(line.offset) });
    h.checksum = checksumOf(
        f.parsed.data(), f.parsed.size() * sizeof(qint32), checksumOf(keys.data(), keys.size() * sizeof(ParsedKey), 0));
    // Written in place and not flushed to disk: a reader checks the size and
    // the sum before it takes a form, so one cut short by a crash, half
    // written or written by two runs at once is passed over and the text is
    // read again.
    const QByteArray target = QFile::encodeName(parsedPath(f.path));
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    iovec pieces[] = { { &h, sizeof h }, { keys.data(), keys.size() * sizeof(ParsedKey) },
        { const_cast<qint32 *>(f.parsed.data()), f.parsed.size() * sizeof(qint32) } };
    const bool written = writePieces(fd, pieces, std::size(pieces));
    if (::close(fd) != 0 || !written)
        ::unlink(target.constData()); // only an aid: the text is read again
}

void OddsDayCache::clear()
{
    for (DayFile &f : m_files)
        f = DayFile {};
}

} // namespace mirvek
