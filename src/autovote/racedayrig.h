#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "autovote/autodriverun.h"
#include "index/download.h"
#include "platform/datalinkcontrol.h"

namespace mirvek {

class Clock;
class Messenger;
class TAutoHandleConfig;
class TConfig;
class TErrorLog;
class TRaceDayBets;
class TSisu;
class TdmdQX;

/** What a race-day run reaches of the opened program (the console opens one; the window holds these). */
struct RaceDayPlace
{
    QString home;
    TConfig *config = nullptr;
    TErrorLog *errorLog = nullptr;
    TdmdQX *database = nullptr;
    TSisu *catalogue = nullptr; ///< null: no index values
    Messenger *messenger = nullptr;
    /** The data-link control of a family (the feed emulator here). */
    std::function<std::unique_ptr<DataLinkControl>(DataLinkFamily)> dataLink;
    /** Where the race day fetches the latest indexes; none: the installation's settings. */
    std::optional<IndexProviderHosts> indexProviders;
    /** The index data server's address already read from the maker's site; empty: read at the first refresh. */
    QString indexServerBase;
};

/**
 * The machinery of one race day, put together once for the window and the
 * console runner alike: the data services on the run's clock, the real-time
 * imports, the race-day data, the shared race pipeline and bet building, the
 * per-race processing and the run object. Voting and judgement plug in
 * through setDispatch and the run's setJudge.
 */
class RaceDayRig
{
public:
    /** options must outlive the rig. simulatedClock: the real-time import skips its pause. */
    RaceDayRig(const RaceDayPlace &place, const TAutoHandleConfig &options, Clock *clock, bool simulatedClock);
    ~RaceDayRig();

    AutoDriveRun &run();
    TRaceDayBets &bets();
    /** Whether the configured index blend can be used at all. */
    bool blendUsable() const;
    /** The hit judgement and report mails of the run (also what a dispatch reports its accounts to). */
    RaceJudge *judge();
    /** Replaces the vote dispatch (default: nothing is voted, the log says so). */
    void setDispatch(class VoteDispatch *dispatch);

    /** The run options of a date from the race-day options, with the given grid lines and stop amounts. */
    RunOptions runOptions(const QDate &date, bool testMode, const QStringList &conditionLines) const;

    /**
     * The replay of a date ("シミュレーション"): the log's head lines, the race
     * list without the start-time cut-off and every matched race processed at
     * once; with hitReport the hit report is written (its path in
     * hitReportFile()). Empty on success, else the message that refused it.
     */
    QString Replay(const QDate &date, const QStringList &conditionLines, bool hitReport, const QString &areaText = {});
    QString hitReportFile() const { return m_hitReportFile; }

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    QString m_hitReportFile;
};

} // namespace mirvek
