/*
 * Gives three ways for time to pass behind one now/wait pair: real, moved by hand, and real scaled
 * by a factor. The real wait alternates event processing with short sleeps, and the scaled one
 * converts its span and hands it to the real wait. The manual one adds the span to its stored
 * moment without sleeping.
 */
#include "base/clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <cmath>

namespace mirvek {

namespace {

// Pumps events until the deadline; sleeps in short slices between pumps so an
// idle wait does not spin a core.
void pumpUntil(const QDeadlineTimer &deadline)
{
    while (!deadline.hasExpired()) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const qint64 left = deadline.remainingTime();
        // Event handlers may have used up the time left.
        if (left <= 0)
            break;
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, 20)));
    }
}

} // namespace

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

void SystemClock::wait(qint64 ms)
{
    if (ms <= 0) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        return;
    }
    pumpUntil(QDeadlineTimer(ms));
}

ManualClock::ManualClock(QDateTime start)
    : m_now(std::move(start))
{ }

QDateTime ManualClock::now() const
{
    return m_now;
}

void ManualClock::wait(qint64 ms)
{
    // Handlers run here still see the old time; the hook below sees the new one.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    const qint64 step = std::max<qint64>(ms, 0);
    m_now = m_now.addMSecs(step);
    m_waited += step;
    if (m_hook)
        m_hook(m_now);
}

void ManualClock::setNow(const QDateTime &moment)
{
    m_now = moment;
}

void ManualClock::advance(qint64 ms)
{
    m_now = m_now.addMSecs(ms);
}

// A speed of zero, below zero or NaN becomes 1, so the division in wait() stays defined.
ScaledClock::ScaledClock(QDateTime start, double speed)
    : m_start(std::move(start))
    , m_realStartMs(QDateTime::currentMSecsSinceEpoch())
    , m_speed(speed > 0 ? speed : 1.0)
{ }

QDateTime ScaledClock::now() const
{
    const qint64 real = QDateTime::currentMSecsSinceEpoch() - m_realStartMs;
    return m_start.addMSecs(static_cast<qint64>(std::llround(static_cast<double>(real) * m_speed)));
}

void ScaledClock::wait(qint64 ms)
{
    // Rounded up so the wait is not too short: 1000 ms at speed 60 is 16.67 real ms, so it waits
    // 17.
    const auto real = static_cast<qint64>(std::ceil(static_cast<double>(std::max<qint64>(ms, 0)) / m_speed));
    SystemClock().wait(real);
}

} // namespace mirvek
