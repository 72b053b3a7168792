#include "base/consoleinterrupt.h"

#include <csignal>

namespace mirvek {
namespace {

volatile std::sig_atomic_t g_requested = 0;

extern "C" void onInterrupt(int signal)
{
    g_requested = 1;
    // The next one is not caught: a stuck step can still be ended.
    std::signal(signal, SIG_DFL);
}

} // namespace

ConsoleInterrupt::ConsoleInterrupt()
{
    g_requested = 0;
    m_previousInt = std::signal(SIGINT, onInterrupt);
    m_previousTerm = std::signal(SIGTERM, onInterrupt);
}

ConsoleInterrupt::~ConsoleInterrupt()
{
    std::signal(SIGINT, m_previousInt == SIG_ERR ? SIG_DFL : m_previousInt);
    std::signal(SIGTERM, m_previousTerm == SIG_ERR ? SIG_DFL : m_previousTerm);
}

bool ConsoleInterrupt::requested()
{
    return g_requested != 0;
}

} // namespace mirvek
