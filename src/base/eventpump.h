#pragma once

#include <QElapsedTimer>

namespace mirvek {

/**
 * Lets pending window and timer events run during long work on the one
 * thread, so the window stays alive and a cancel button can be pressed.
 */
void pumpEvents();

/**
 * pumpEvents for loops whose steps take microseconds (a record read): one
 * pass over the event sources costs more than such a step, so it runs at most
 * once per interval, which is still quicker than a person sees.
 */
class ThrottledEventPump
{
public:
    explicit ThrottledEventPump(int intervalMs = 15)
        : m_intervalMs(intervalMs)
    { }

    void operator()()
    {
        if (m_last.isValid() && !m_last.hasExpired(m_intervalMs))
            return;
        pumpEvents();
        m_last.start();
    }

private:
    QElapsedTimer m_last;
    int m_intervalMs;
};

} // namespace mirvek
