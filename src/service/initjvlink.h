#pragma once

#include <functional>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace mirvek {
class Clock;
class DataLinkControl;
} // namespace mirvek

namespace mirvek::service {

/** The software identifier this program hands to every JVInit. */
QString serviceSoftwareId();

/** The data kinds refreshed each Saturday, in the order they are refreshed. */
QStringList refreshDataSpecs();

/** How long the wait for one data kind's download may go on (milliseconds). */
struct RefreshLimits
{
    qint64 pollIntervalMs = 500;
    /** No progress in the download count for this long ends the wait. */
    qint64 stallTimeoutMs = 30LL * 60 * 1000;
    /** The wait for one data kind ends after this long, progress or not. */
    qint64 specTimeoutMs = 3LL * 60 * 60 * 1000;
};

/** How the refresh of one data kind ended. */
enum class RefreshEnd {
    NotOpened, ///< open returned non-zero (-1: nothing new); nothing to wait for
    NothingToDownload, ///< open succeeded and everything is in the cache already
    Complete, ///< the status reached the download count
    StatusError, ///< the status call returned a negative code
    StatusBeyondCount, ///< the status went past the download count
    Stalled, ///< no progress within the stall time-out; the download was cancelled
    TimedOut, ///< the wait ran over its limit; the download was cancelled
    Raised, ///< the control threw (open: JVInit was called once more)
};

struct RefreshResult
{
    QString dataSpec;
    RefreshEnd end = RefreshEnd::NotOpened;
    int openResult = 0;
    int readCount = 0;
    int downloadCount = 0;
    int lastStatus = 0; ///< the last status value (the error code for StatusError)
    int closeResult = 0;
    qint64 waitedMs = 0; ///< how long the download was waited for
    qint64 stalledMs = 0; ///< how long the status had not moved when the wait ended
    QString error; ///< what the control threw, for Raised
    QString closeError; ///< what the control threw on close
};

/** Whether the kind ended in an error (nothing new to fetch is no error). */
bool isFailure(const RefreshResult &result);

/** One line for the journal describing a result, in Japanese. */
QString describeResult(const RefreshResult &result);

/**
 * The worker that brings JV-Link's cache of the slowly changing data kinds up
 * to date: for each kind it opens everything of the last seven days (normal
 * data) and waits until JV-Link reports the download done, failed or stuck.
 * Nothing is read: opening and waiting is what fills the cache.
 *
 * A failure of one data kind never stops the next one; errors of the control
 * (codes or exceptions) end up in the results, never escape run().
 */
class TfrmInitJVLink
{
public:
    /** The control and the clock must outlive the object. `now` is the moment the run counts from. */
    TfrmInitJVLink(DataLinkControl &control, Clock &clock, QDateTime now, RefreshLimits limits = {});

    /** The from-time of the opens: seven times 24 hours before `now`, "yyyymmddhhnnss". */
    QString fromTime() const { return m_fromTime; }

    /**
     * Initialises the control and refreshes every data kind in order. `progress`
     * (optional) is called with each result as soon as its kind is done.
     */
    void run(const std::function<void(const RefreshResult &)> &progress = {});

    const QList<RefreshResult> &results() const { return m_results; }

private:
    RefreshResult refresh(const QString &dataSpec);
    void waitForDownload(RefreshResult &result);
    void initControl();

    DataLinkControl &JVLinkModuleMain;
    Clock &m_clock;
    RefreshLimits m_limits;
    QString m_softwareId;
    QString m_fromTime;
    static constexpr int m_option = 1; // normal data
    QString m_lastFileTimestamp;
    QList<RefreshResult> m_results;
};

} // namespace mirvek::service
