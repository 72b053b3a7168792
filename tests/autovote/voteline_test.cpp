/*
 * Compares whole lines from buildVoteLine with strings put together by hand, so a field that
 * shifts, widens or swaps its order fails even when its own value is right.
 */
#include <gtest/gtest.h>

#include "../simulation/qtprint.h"

#include "autovote/voteline.h"

using namespace mirvek;

namespace {

// The number n counts from 1 and must not exceed width; 0 leaves the mask all zeros, which is how
// an unused leg looks.
QString maskOf(int n, int width)
{
    QString m(width, QLatin1Char('0'));
    if (n > 0)
        m[n - 1] = QLatin1Char('1');
    return m;
}

} // namespace

TEST(VoteLine, CentralAndLocalLayouts)
{
    struct Case
    {
        const char *name;
        QString course;
        int betType, first, second, third, units;
        QString expected;
    };
    const QDate day(2024, 1, 6);
    const QList<Case> cases = {
        { "central 馬連", QStringLiteral("06"), 4, 3, 11, 0, 12,
            QStringLiteral("00106061104") + maskOf(3, 18) + maskOf(11, 18) + maskOf(0, 18)
                + QStringLiteral("0001200") },
        { "central ３連単 with 18", QStringLiteral("05"), 8, 18, 1, 2, 1,
            QStringLiteral("00106051108") + maskOf(18, 18) + maskOf(1, 18) + maskOf(2, 18)
                + QStringLiteral("0000100") },
        { "central horse 19", QStringLiteral("05"), 1, 19, 0, 0, 3,
            QStringLiteral("00106051101") + maskOf(0, 18) + maskOf(0, 18) + maskOf(0, 18) + QStringLiteral("0000300") },
        // Local lines: bet type in voting order at 10 (ワイド is 5 in data order, 7 in voting order), masks of 24.
        { "local ワイド", QStringLiteral("44"), 5, 16, 2, 0, 99999,
            QStringLiteral("00106441170") + maskOf(16, 24) + maskOf(2, 24) + maskOf(0, 24)
                + QStringLiteral("9999900") },
        { "local horse 17", QStringLiteral("44"), 1, 17, 0, 0, 1,
            QStringLiteral("00106441110") + maskOf(0, 24) + maskOf(0, 24) + maskOf(0, 24) + QStringLiteral("0000100") },
    };
    for (const Case &c : cases) {
        // The total is 11 leading characters, three masks and 7 closing ones: 11 + 3 * 18 + 7 = 72
        // for central lines, 11 + 3 * 24 + 7 = 90 for local. A number past the last mask position
        // leaves its mask empty, as with 19 on a central line.
        const QString line = buildVoteLine(day, c.course, 11, c.betType, c.first, c.second, c.third, c.units);
        EXPECT_EQ(line, c.expected) << c.name;
        EXPECT_EQ(line.size(), c.course == QStringLiteral("44") ? 90 : 72) << c.name;
    }
}
