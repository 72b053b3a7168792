#pragma once

#include <QDateTime>

#include <functional>

namespace mirvek {

/**
 * The one source of "now" for everything that compares with wall-clock time
 * (post times, sales closing, retries, polling). Programs use SystemClock;
 * tests use ManualClock and advance it instead of sleeping.
 */
class Clock
{
public:
    virtual ~Clock() = default;

    /** The current local date and time of this clock. */
    virtual QDateTime now() const = 0;

    /**
     * Lets `ms` milliseconds of this clock's time pass while pending events
     * run, so a window stays alive during a wait.
     */
    virtual void wait(qint64 ms) = 0;

    /**
     * Whether time passes while nobody waits (false for a test's clock, which
     * moves only through wait or by hand).
     */
    virtual bool movesByItself() const { return true; }
};

/** Real time: the system's local time, waits pump events until the deadline. */
class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
    void wait(qint64 ms) override;
};

/**
 * Time that moves only when told. `wait` moves it forward at once (after
 * running pending events and the optional hook), so code that waits runs
 * through without sleeping.
 */
class ManualClock final : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2000, 1, 1), QTime(0, 0)));

    QDateTime now() const override;
    void wait(qint64 ms) override;
    bool movesByItself() const override { return false; }

    void setNow(const QDateTime &moment);
    void advance(qint64 ms);

    /** Sum of all waits so far, in milliseconds (what the code asked to wait). */
    qint64 waited() const { return m_waited; }

    /** Called with the clock's new time after every wait; lets a test act mid-wait. */
    void setWaitHook(std::function<void(const QDateTime &)> hook) { m_hook = std::move(hook); }

private:
    QDateTime m_now;
    qint64 m_waited = 0;
    std::function<void(const QDateTime &)> m_hook;
};

/**
 * Simulated time: starts at a given moment and runs `speed` times faster than
 * real time (the headless race day lived through in minutes).
 */
class ScaledClock final : public Clock
{
public:
    ScaledClock(QDateTime start, double speed);

    QDateTime now() const override;
    void wait(qint64 ms) override;

private:
    QDateTime m_start;
    qint64 m_realStartMs;
    double m_speed;
};

} // namespace mirvek
