#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QDate>
#include <QList>
#include <QString>

#include "service/initjvlink.h"

namespace mirvek {
class Clock;
class DataLinkControl;
} // namespace mirvek

namespace mirvek::service {

/** Normal end: the control is present; the refresh was done or not due. */
constexpr int ExitNormal = 33;
/**
 * The control could not be created, or the refresh could not be started.
 * Reported as 999 on the original platform; a process status here is one
 * byte, so 231 (999 mod 256) is returned on purpose.
 */
constexpr int ExitFailure = 231;
/** The command line could not be understood. */
constexpr int ExitUsage = 2;

/** Creates a JV-Link control; null (or an exception) when none is installed. */
using ControlFactory = std::function<std::unique_ptr<DataLinkControl>()>;

struct ServiceEnvironment
{
    Clock *clock = nullptr;
    ControlFactory createControl;
    /** The day to act as today (time of day from the clock); unset: the clock's date. */
    std::optional<QDate> date;
    RefreshLimits limits;
    /** Lines for the journal (optional). */
    std::function<void(const QString &)> info;
    std::function<void(const QString &)> error;
};

struct ServiceOutcome
{
    int exitCode = ExitNormal;
    bool refreshRan = false;
    QList<RefreshResult> results;
};

/**
 * One run of the weekly refresh: proves the control can be created, and on
 * a Saturday refreshes JV-Link's cache of the slowly changing data kinds.
 * Failures of single data kinds are reported but keep the normal exit code.
 */
ServiceOutcome runWeeklyRefresh(const ServiceEnvironment &env);

} // namespace mirvek::service
