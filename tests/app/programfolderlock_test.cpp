/*
 * Lets two lock objects compete for one folder, with a manual clock supplying the waiting time,
 * and checks that a folder unable to hold a lock is told apart from one in use.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "app/programfolderlock.h"
#include "base/clock.h"
#include "testsupport.h"

using namespace mirvek;

TEST(ProgramFolderLock, ASecondWriterWaitsItsTimeThenRefusesAndGetsInOnceFree)
{
    test::TempProgramFolder dir;
    ManualClock clock;
    ProgramFolderLock first(dir.path());
    ASSERT_TRUE(first.acquire(0, &clock));
    EXPECT_TRUE(ProgramFolderLock::writerRunning(dir.path()));

    ProgramFolderLock second(dir.path());
    EXPECT_FALSE(second.acquire(5000, &clock));
    EXPECT_EQ(second.errorString(), QStringLiteral("別の処理がデータベースを更新中です"));
    EXPECT_GE(clock.waited(), 5000); // it waited the clock's time, not the test's

    // The holder finishes while the second writer waits: it gets in.
    clock.setWaitHook([&](const QDateTime &) { first.release(); });
    EXPECT_TRUE(second.acquire(5000, &clock));
    EXPECT_TRUE(second.isHeld());
    second.release();
    EXPECT_FALSE(ProgramFolderLock::writerRunning(dir.path()));
}

TEST(ProgramFolderLock, AFolderThatCannotHoldTheLockIsAnErrorNotABusyFolder)
{
    test::TempProgramFolder dir;
    dir.writeFile(QStringLiteral("plain"), "x");
    // "plain" is an ordinary file, so no folder can exist beneath it and the lock has nowhere to
    // go.
    ProgramFolderLock lock(dir.filePath(QStringLiteral("plain/home")));
    EXPECT_FALSE(lock.acquire(0));
    EXPECT_NE(lock.errorString(), ProgramFolderLock::busyMessage());
    EXPECT_FALSE(ProgramFolderLock::writerRunning(dir.filePath(QStringLiteral("plain/home"))));
}
