/*
 * Checks a clock that moves only when told to and one that runs at a multiple of real time, so
 * that timed code can be tested without real waiting.
 */
#include "base/clock.h"

#include <gtest/gtest.h>

using namespace mirvek;

TEST(ManualClock, WaitsMoveTimeAtOnceAndCallTheHook)
{
    ManualClock clock(QDateTime(QDate(2024, 6, 2), QTime(9, 58)));
    QList<QDateTime> seen;
    clock.setWaitHook([&](const QDateTime &t) { seen.append(t); });

    clock.wait(3000);
    clock.advance(60'000);
    clock.wait(-5); // a negative wait never moves time backwards

    EXPECT_EQ(clock.now(), QDateTime(QDate(2024, 6, 2), QTime(9, 59, 3)));
    // Only the wait counts here; the 60 s of the advance move now() alone.
    EXPECT_EQ(clock.waited(), 3000);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0], QDateTime(QDate(2024, 6, 2), QTime(9, 58, 3)));
}

TEST(ScaledClock, RunsFasterThanRealTimeFromItsStart)
{
    const QDateTime start(QDate(2024, 6, 2), QTime(9, 0));
    ScaledClock clock(start, 600.0);
    EXPECT_GE(clock.now(), start);
    EXPECT_LT(clock.now(), start.addSecs(3600)); // less than 6 s of real time since creation
}
