/*
 * Brings JV-Link's cache up to date one data kind at a time and words each ending as a line of
 * text. run() walks the kinds in order; for each, refresh() initialises the control, opens the
 * kind from m_fromTime and, when there are files to fetch, has waitForDownload() poll the status
 * until it reaches the count, fails or exceeds a limit. run() then closes the control whatever the
 * ending was, stores the RefreshResult and hands it to the progress callback. isFailure() and
 * describeResult() work from such a result alone.
 */
#include "service/initjvlink.h"

#include <algorithm>
#include <exception>

#include "base/clock.h"
#include "platform/datalinkcontrol.h"

namespace mirvek::service {

namespace {

QString codeText(int code)
{
    return dataLinkCodeText(DataLinkFamily::JV, code);
}

// Rethrows the stored exception to get its type back, so both catch sites can share the wording.
// The text of a std::exception is read in the local 8-bit encoding; anything else gets a fixed
// text.
QString exceptionText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("不明な例外");
    }
}

// Rounds up to whole minutes, so a short wait is not shown as 0: 1 ms and 60000 ms both give 1,
// 60001 ms gives 2.
QString minutes(qint64 ms)
{
    return QString::number((ms + 59999) / 60000);
}

} // namespace

QString serviceSoftwareId()
{
    return QStringLiteral("SA480213/SD772064/MIRVEK/Ver.1.0.0");
}

QStringList refreshDataSpecs()
{
    return { QStringLiteral("TOKU"), QStringLiteral("BLOD"), QStringLiteral("MING"), QStringLiteral("SLOP"),
        QStringLiteral("YSCH") };
}

// A failed close makes even a completed download, or an open with nothing new (-1), count as a
// failure, so the close fields are checked after the switch.
bool isFailure(const RefreshResult &r)
{
    switch (r.end) {
    case RefreshEnd::NotOpened:
        if (r.openResult != -1)
            return true;
        break;
    case RefreshEnd::NothingToDownload:
    case RefreshEnd::Complete:
        break;
    default:
        return true;
    }
    return r.closeResult != 0 || !r.closeError.isEmpty();
}

QString describeResult(const RefreshResult &r)
{
    const QString progress = QStringLiteral("%1／%2ファイル").arg(r.lastStatus).arg(r.downloadCount);
    QString text;
    switch (r.end) {
    case RefreshEnd::NotOpened:
        text = r.openResult == -1 ? QStringLiteral("新しいデータなし")
                                  : QStringLiteral("JVOpenエラー ") + codeText(r.openResult);
        break;
    case RefreshEnd::NothingToDownload:
        text = QStringLiteral("キャッシュは最新です（読込ファイル数 %1）").arg(r.readCount);
        break;
    case RefreshEnd::Complete:
        text = QStringLiteral("ダウンロード完了（%1ファイル）").arg(r.downloadCount);
        break;
    case RefreshEnd::StatusError:
        text = QStringLiteral("JVStatusエラー ") + codeText(r.lastStatus);
        break;
    case RefreshEnd::StatusBeyondCount:
        text = QStringLiteral("ダウンロード状況がダウンロード数を超えたため待機を終了しました（%1）").arg(progress);
        break;
    case RefreshEnd::Stalled:
        text = QStringLiteral("ダウンロードが%1分間進まないため中止しました（%2）").arg(minutes(r.stalledMs), progress);
        break;
    case RefreshEnd::TimedOut:
        text
            = QStringLiteral("ダウンロードが%1分で終わらないため中止しました（%2）").arg(minutes(r.waitedMs), progress);
        break;
    case RefreshEnd::Raised:
        text = QStringLiteral("JV-Linkでエラーが発生しました（%1）").arg(r.error);
        break;
    }
    // Close problems are appended to the ending's own text, so one line can report both.
    if (r.closeResult != 0)
        text += QStringLiteral("　JVCloseエラー %1（終了エラー）").arg(codeText(r.closeResult));
    if (!r.closeError.isEmpty())
        text += QStringLiteral("　JVCloseでエラーが発生しました（%1）").arg(r.closeError);
    return r.dataSpec + QStringLiteral(" : ") + text;
}

TfrmInitJVLink::TfrmInitJVLink(DataLinkControl &control, Clock &clock, QDateTime now, RefreshLimits limits)
    : JVLinkModuleMain(control)
    , m_clock(clock)
    , m_limits(limits)
    , m_softwareId(serviceSoftwareId())
    // Seven times 24 hours, not seven calendar days: the same span on either
    // side of a clock change.
    , m_fromTime(now.addSecs(-7LL * 24 * 60 * 60).toString(QStringLiteral("yyyyMMddHHmmss")))
{ }

void TfrmInitJVLink::initControl()
{
    // The control's answer to init is not used; an open after a failed init reports the problem.
    (void)JVLinkModuleMain.init(m_softwareId);
}

void TfrmInitJVLink::run(const std::function<void(const RefreshResult &)> &progress)
{
    m_results.clear();
    try {
        initControl();
    } catch (...) {
        // Each open initialises again; the kinds report whatever is wrong.
    }
    for (const QString &spec : refreshDataSpecs()) {
        RefreshResult result = refresh(spec);
        // The close follows every open, also one that failed or threw. An exception here goes into
        // closeError and leaves the ending found by refresh() as it was.
        try {
            result.closeResult = JVLinkModuleMain.close();
        } catch (...) {
            result.closeError = exceptionText(std::current_exception());
        }
        m_results.append(result);
        if (progress)
            progress(result);
    }
}

RefreshResult TfrmInitJVLink::refresh(const QString &dataSpec)
{
    RefreshResult result;
    result.dataSpec = dataSpec;
    try {
        initControl();
        // The timestamp is a member shared by all kinds; it is emptied so that one kind's value is
        // not passed into the next open.
        m_lastFileTimestamp.clear();
        result.openResult = JVLinkModuleMain.open(
            dataSpec, m_fromTime, m_option, &result.readCount, &result.downloadCount, &m_lastFileTimestamp);
    } catch (...) {
        result.end = RefreshEnd::Raised;
        result.error = exceptionText(std::current_exception());
        // Leave the control ready for the next kind.
        try {
            initControl();
        } catch (...) { }
        return result;
    }
    if (result.openResult != 0) {
        result.end = RefreshEnd::NotOpened;
        return result;
    }
    if (result.downloadCount <= 0) {
        result.end = RefreshEnd::NothingToDownload;
        return result;
    }
    try {
        waitForDownload(result);
    } catch (...) {
        // The result is filled in by reference, so the last status and the times recorded before
        // the exception are kept.
        result.end = RefreshEnd::Raised;
        result.error = exceptionText(std::current_exception());
    }
    return result;
}

void TfrmInitJVLink::waitForDownload(RefreshResult &result)
{
    const QDateTime started = m_clock.now();
    QDateTime lastProgress = started;
    // Negative statuses return before the comparison below, so -1 differs from every status that
    // reaches it and the first poll counts as progress.
    int previous = -1;
    for (;;) {
        const int status = JVLinkModuleMain.status();
        result.lastStatus = status;
        if (status < 0) {
            result.end = RefreshEnd::StatusError;
            return;
        }
        // Without this check a status that jumps past the count would never equal it, and the loop
        // would run on until a time limit.
        if (status > result.downloadCount) {
            result.end = RefreshEnd::StatusBeyondCount;
            return;
        }
        if (status == result.downloadCount) {
            result.end = RefreshEnd::Complete;
            return;
        }
        const QDateTime now = m_clock.now();
        // A clock set back must not stretch the wait: count from the new time.
        if (status != previous || now < lastProgress) {
            previous = status;
            lastProgress = now;
        }
        const qint64 waited = started.msecsTo(now);
        result.waitedMs = std::max<qint64>(waited, 0);
        result.stalledMs = lastProgress.msecsTo(now);
        // A download that never finishes would keep this unattended program
        // (and the next scheduled run) waiting for ever.
        if (result.stalledMs >= m_limits.stallTimeoutMs || waited >= m_limits.specTimeoutMs) {
            // A stall wins when both limits are reached in the same poll. With the default limits,
            // a status stuck at 3 of 10 for 30 minutes is Stalled; one that still moves every 10
            // minutes ends as TimedOut after 180.
            result.end = result.stalledMs >= m_limits.stallTimeoutMs ? RefreshEnd::Stalled : RefreshEnd::TimedOut;
            // The ending is set before the cancel; if the cancel throws, refresh() replaces it
            // with Raised.
            JVLinkModuleMain.cancel();
            return;
        }
        m_clock.wait(m_limits.pollIntervalMs);
    }
}

} // namespace mirvek::service
