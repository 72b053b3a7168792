#pragma once

namespace mirvek {

/**
 * While an instance lives, Ctrl-C (and a termination request) asks long
 * console work to stop at its next step instead of ending the process; a
 * second Ctrl-C ends it as usual. The previous handlers come back when the
 * instance goes away.
 */
class ConsoleInterrupt
{
public:
    ConsoleInterrupt();
    ~ConsoleInterrupt();
    ConsoleInterrupt(const ConsoleInterrupt &) = delete;
    ConsoleInterrupt &operator=(const ConsoleInterrupt &) = delete;

    /** True once an interrupt arrived since the instance was made. */
    static bool requested();

private:
    using Handler = void (*)(int);
    Handler m_previousInt;
    Handler m_previousTerm;
};

} // namespace mirvek
