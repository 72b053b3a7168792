#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

#include "autovote/autodriverun.h"

namespace mirvek {

class RaceIndexRefresh;

/** The real-time imports one race needs (the day's race data and the race's odds). */
class RealtimeFetcher
{
public:
    virtual ~RealtimeFetcher() = default;
    /** The real-time race data of the day; 0 on success. */
    [[nodiscard]] virtual int FetchDayData(bool central, const QDate &date) = 0;
    /** The real-time odds of one race; 0 on success. */
    [[nodiscard]] virtual int FetchOdds(bool central, const QDate &date, const QString &course, int raceNo) = 0;
};

/** The bets of one condition for one race, as bet lines of its voting account. */
struct ConditionBets
{
    int account = 0; ///< voting account 1-6, 0 none
    QStringList lines; ///< bet lines with a stake
    qint32 amount = 0; ///< yen
    /** When the condition (or the race) was given up: the reason to log and mail; empty when logged already. */
    QString cancelMail;
    /** (condition's bet type, bet type bought instead) of the substitute bets among the lines, data order. */
    QList<QPair<int, int>> substitutes;
    /** The bets as printed, in the screen log's form (empty when they were not printed one by one). */
    QStringList printedLines;
};

/**
 * Loads a race for processing and builds the bets of each of its conditions
 * (the shared race evaluation).
 */
class RaceDayEvaluation
{
public:
    virtual ~RaceDayEvaluation() = default;
    /** Loads the race and its runners; on failure *reason says what could not be read. */
    [[nodiscard]] virtual int LoadRace(AutoDriveRun &run, int index, QString *reason) = 0;
    /** Loads the index figures of the loaded race (after the race day's index refresh). */
    virtual void LoadIndexes(AutoDriveRun &run, int index)
    {
        Q_UNUSED(run);
        Q_UNUSED(index);
    }
    /** The race's track code, distance and trimmed course kind as stored now. */
    virtual void CurrentCourse(AutoDriveRun &run, int index, int *track, int *distance, QString *courseKind) = 0;
    /** Builds the bets of condition slot n (0-based); -902 when it is cancelled, -900 to stop the race. */
    [[nodiscard]] virtual int BuildConditionBets(AutoDriveRun &run, int index, int slot, ConditionBets *bets) = 0;
};

/** Hands the bet lines of one account to its voting channel. */
class VoteDispatch
{
public:
    virtual ~VoteDispatch() = default;
    /** Votes the lines; *accepted is the yen the channel accepted. */
    [[nodiscard]] virtual int Vote(
        AutoDriveRun &run, int index, int account, const QStringList &lines, qint32 *accepted)
        = 0;
};

/** Until voting exists: nothing is voted and the log says so. */
class UnsupportedDispatch final : public VoteDispatch
{
public:
    [[nodiscard]] int Vote(
        AutoDriveRun &run, int index, int account, const QStringList &lines, qint32 *accepted) override;
};

/** What ProcessRace needs to know of the options and the installation. */
struct ProcessSettings
{
    bool jvLinkInstalled = true;
    bool umaConnInstalled = true;
    int retryCount = 1; ///< TsushinRetryCount
    int retryWaitSeconds = 3; ///< RetryWaitTime
    bool courseChangeCancel = false; ///< CourseHenkoCancel
    bool nagashiMatome = false; ///< NagashiMatome: each account's lines are merged into "流し" form and printed
    std::array<QString, 7> accountNames; ///< display names of accounts 1-6 for the merged print
};

/**
 * The processing of one race when its time has come: real-time data and odds
 * with retries, the post-time change test, the course change test, the
 * conditions in grid order, the votes per account and the race end.
 */
class TAutoDriveRace final : public RaceProcessor
{
public:
    TAutoDriveRace(ProcessSettings settings, RealtimeFetcher *fetcher, RaceDayEvaluation *evaluation,
        VoteDispatch *dispatch, RaceJudge *reports = nullptr);

    [[nodiscard]] int ProcessRace(AutoDriveRun &run, int index) override;
    /** The index refresh before the bets of a live race (none: the stored indexes are used). */
    void setIndexRefresh(RaceIndexRefresh *refresh) { m_indexRefresh = refresh; }

private:
    [[nodiscard]] int process(AutoDriveRun &run, int index, bool *postponed);
    bool fetchWithRetries(AutoDriveRun &run, bool central, const QString &what, const std::function<int()> &fetch);
    void cancelMail(AutoDriveRun &run, int index, const QString &reason);
    void endRace(AutoDriveRun &run, int index);
    /** Merges each account's lines into "流し" form and prints them per account. */
    void mergeAccounts(AutoDriveRun &run, int index, std::array<QStringList, 7> &matome);

    ProcessSettings m_settings;
    RealtimeFetcher *m_fetcher;
    RaceDayEvaluation *m_evaluation;
    VoteDispatch *m_dispatch;
    RaceJudge *m_reports;
    RaceIndexRefresh *m_indexRefresh = nullptr;
};

} // namespace mirvek
