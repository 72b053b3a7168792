#include "race/raceodds.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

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
    if (!exists)
        return f;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        f.exists = false;
        return f;
    }
    f.bytes = file.readAll();
    indexLines(f.bytes, f.lines);
    return f;
}

void OddsDayCache::clear()
{
    for (DayFile &f : m_files)
        f = DayFile {};
}

} // namespace mirvek
