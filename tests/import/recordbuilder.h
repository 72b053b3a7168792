#pragma once

#include <QByteArray>

namespace mirvek::test {

/** A record of the kind, length bytes long (CR LF included), filled with '0', with the header set. */
inline QByteArray makeRecord(const char *kind, int length, char stage = '2', const char *created = "20240110",
    const char *raceDate = "20240106", const char *course = "06", const char *race = "11")
{
    QByteArray r(length, '0');
    r.replace(0, 2, kind);
    r[2] = stage;
    r.replace(3, 8, created);
    r.replace(11, 8, raceDate);
    r.replace(19, 2, course);
    r.replace(25, 2, race);
    r[length - 2] = '\r';
    r[length - 1] = '\n';
    return r;
}

/** Overwrites bytes at a 1-based position. */
inline void put(QByteArray &record, int pos, const QByteArray &value)
{
    record.replace(pos - 1, value.size(), value);
}

} // namespace mirvek::test
