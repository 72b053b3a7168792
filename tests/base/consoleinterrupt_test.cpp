/*
 * Raises real SIGINT signals inside the test process to check that a guard turns them into a
 * request flag and gives the earlier handler back when it ends.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "base/consoleinterrupt.h"

using namespace mirvek;

namespace {

// A signal handler may portably write only a volatile sig_atomic_t or a lock-free atomic.
volatile std::sig_atomic_t g_previousCalls = 0;
extern "C" void previousHandler(int)
{
    g_previousCalls = g_previousCalls + 1;
}

} // namespace

TEST(ConsoleInterrupt, CtrlCIsARequestWhileGuardedAndThePreviousHandlerReturns)
{
    std::signal(SIGINT, previousHandler);
    {
        const ConsoleInterrupt guard;
        EXPECT_FALSE(ConsoleInterrupt::requested());
        ASSERT_EQ(std::raise(SIGINT), 0); // would end the test program without the guard
        EXPECT_TRUE(ConsoleInterrupt::requested());
        EXPECT_EQ(g_previousCalls, 0);
    }
    ASSERT_EQ(std::raise(SIGINT), 0);
    EXPECT_EQ(g_previousCalls, 1);
    {
        // A new guard starts without a request.
        const ConsoleInterrupt again;
        EXPECT_FALSE(ConsoleInterrupt::requested());
    }
    std::signal(SIGINT, SIG_DFL);
}
