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

/**
 * The card day: two races at Nakayama voted on account 6 (UMACA) through the
 * card voting library against the local voting site, one call each. Every
 * line's stake differs from every other line's of the day, so a stake names
 * its bet in the site's ledger too.
 */
namespace card {

inline constexpr int Races = 2;
inline const QString CardNumber = QStringLiteral("123456789012");
inline const QString BirthDate = QStringLiteral("19800101");
inline const QString Pin = QStringLiteral("7395");

inline QStringList lines(int raceNo)
{
    QStringList out;
    for (int i = 0; i < 2; ++i)
        out << buildVoteLine(Day, Course, raceNo, 1, 1 + i, 0, 0, raceNo * 10 + i + 1);
    return out;
}

} // namespace card

} // namespace mirvek::test::crashday
