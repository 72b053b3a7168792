#pragma once

#include <QDate>
#include <QString>

namespace mirvek {

/**
 * The fixed-width line of one bet handed to the voting channels and copied
 * into the voting log: "0", meeting date "mmdd", course code, race "%.2d",
 * the method and bet-type characters, three horse masks (18 positions
 * central, 24 local) and the stake in 100-yen units "%.5d", then "00".
 * Central lines carry the bet type in data order at position 11; local lines
 * carry it in voting order at position 10. A mask accepts numbers 1-18
 * (central) or 1-16 (local); any other number leaves the mask all "0".
 */
QString buildVoteLine(
    const QDate &date, const QString &courseCode, int raceNo, int betType, int first, int second, int third, int units);

} // namespace mirvek
