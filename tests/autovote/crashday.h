#pragma once

// The race day the crash tests kill: six central races at Nakayama, each
// voted on account 1 through the paper library. Shared by the helper program
// that lives the day and the test that checks what a kill left behind.

#include <QDate>
#include <QStringList>

#include "autovote/voteline.h"

namespace mirvek::test::crashday {

inline const QDate Day(2024, 1, 6);
inline constexpr int Races = 6;
inline const QString Course = QStringLiteral("06");

/** The post time of race n (1-based): 10:00, 10:30, … */
inline QTime postTime(int raceNo)
{
    return QTime(10, 0).addSecs(30 * 60 * (raceNo - 1));
}

/** The bet lines of race n: every line of the day is different (its stake). Race 3 needs two calls. */
inline QStringList lines(int raceNo)
{
    const int count = raceNo == 3 ? 55 : 2 + raceNo % 2;
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << buildVoteLine(Day, Course, raceNo, 1, 1 + i % 16, 0, 0, (raceNo - 1) * 60 + i + 1);
    return out;
}

} // namespace mirvek::test::crashday
