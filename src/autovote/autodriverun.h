#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

#include "app/codes.h"

namespace mirvek {

class Clock;
class TErrorLog;

/** One condition that applies to a race: its grid row, and what it produced. */
struct JokenSlot
{
    int gridRow = 0; ///< 1-based row of the condition grid
    int voteSequence = 0; ///< run-wide sequence given when the condition produced bets, 0 none
    qint32 amount = 0; ///< yen the condition voted
};

/** One race of the day as the run keeps it (a `_RaceKanriWork` entry). */
struct RaceKanriWork
{
    QString dataKind; ///< データ区分 ("7": final results are in)
    QString courseCode; ///< two digits
    int raceNo = 0;
    int postHour = 0, postMinute = 0; ///< current post time
    int trackCode = 0; ///< at the start of the run
    int distance = 0; ///< at the start of the run
    QString courseKind; ///< trimmed, at the start of the run
    std::array<qint32, 19> jockeyCodes {}; ///< [1..18] at the start of the run (KishuHenkoJogai)
    bool processed = false;
    qint32 votedAmount = 0;
    bool judged = false;
    bool resultsMailPending = false;
    QList<JokenSlot> jokens; ///< the matching conditions in grid order; match count = jokens.size()
    /** (condition's bet type, bet type bought instead), data order: up to 10 distinct pairs of the race's bets. */
    QList<QPair<int, int>> substitutes;

    int matchCount() const { return static_cast<int>(jokens.size()); }
    bool isCentral() const { return isCentralCourse(courseCode.toInt()); }
    /** Open: still to be processed, or processed but not judged. */
    bool isOpen() const { return !processed || !judged; }
};

/** A race of the day as the race table gives it. */
struct DayRace
{
    QString dataKind;
    QString courseCode;
    int raceNo = 0;
    QString postTime; ///< "hhmm"
    int trackCode = 0;
    int distance = 0;
    QString courseKind;
    int registeredCount = 0; ///< 登録頭数
};

/** The race day's data as the run reads it: the race table and the conditions' race queries. */
class RaceDayData
{
public:
    virtual ~RaceDayData() = default;
    /** Races of the date on the given courses (all when empty) in post-time then course order; -902 none, -999 failure.
     */
    [[nodiscard]] virtual int races(const QDate &date, const QStringList &courseCodes, QList<DayRace> *out) = 0;
    /** The (course, race number) pairs a condition line applies to; negative on failure. */
    [[nodiscard]] virtual int conditionRaces(
        const QString &conditionLine, const QDate &date, QList<QPair<QString, int>> *out)
        = 0;
    /** Horse number → jockey code of a race's runners; negative on failure. */
    [[nodiscard]] virtual int runners(
        const QDate &date, const QString &course, int raceNo, QList<QPair<int, qint32>> *out)
        = 0;
    /** The race's current "発走時刻" ("hhmm"), empty when not found. */
    virtual QString postTime(const QDate &date, const QString &course, int raceNo) = 0;
};

/** How a run ended (also the headless runner's exit status). */
enum class DriveEnd : int {
    None = -1, ///< still running or never started
    AllDone = 0, ///< 全レースの処理を完了
    StopAmount = 3, ///< a stop amount was reached
    StartRefused = 4, ///< a start check failed (message given)
    Cancelled = 130, ///< キャンセル
};

class AutoDriveRun;

/** What one voting account's votes in a race came to, for the race's vote mail. */
struct AccountVoteReport
{
    int account = 0; ///< 1-6 central, 1-5 local
    QString accountName; ///< the name of the account in the settings ("楽天銀行" for local racing)
    qint64 accepted = 0; ///< yen the channel accepted
    QStringList lines; ///< the bet lines handed to the channel, in order
    QStringList chunkStatuses; ///< per chunk of 50 lines one character per line, "0" accepted
    QString resultMessage; ///< "投票結果正常", or the error with its caption
    qint64 balance = 0;
    int purchasableCount = 0;
    QList<QPair<int, int>> substitutes; ///< (condition's bet type, bet type bought instead), data order
};

/**
 * Works one race of the run (ProcessRace). Returns 0 (done or postponed),
 * -900, -902 or -999. It calls run.markProcessed before handing any vote over.
 */
class RaceProcessor
{
public:
    virtual ~RaceProcessor() = default;
    [[nodiscard]] virtual int ProcessRace(AutoDriveRun &run, int index) = 0;
};

/** Hit judgement and the reports after a race (the next step of the race day). */
class RaceJudge
{
public:
    virtual ~RaceJudge() = default;
    /** Judges a processed race with votes; sets entry.judged when done. */
    [[nodiscard]] virtual int JudgeRace(AutoDriveRun &run, int index) = 0;
    /** The results mail of a race; clears its pending flag when sent. */
    virtual void SendResultsMail(AutoDriveRun &run, int index) = 0;
    /** Logs a reason a race or condition was given up and mails it when asked to. */
    virtual void SendCancelMail(AutoDriveRun &run, int index, const QString &reason);
    /** The end-of-run mail (kind "自動運転") with its reason (empty: all races done). */
    virtual void SendEndMail(AutoDriveRun &run, const QString &reason) = 0;
    /** Adds one voting account's outcome to the race's vote mail (called after each account). */
    virtual void AppendAccountMailPart(AutoDriveRun &, int, const AccountVoteReport &) { }
    /** Sends the race's vote mail with the account parts gathered while it was voted. */
    virtual void SendVoteMail(AutoDriveRun &, int) { }
    /**
     * Test mode: mails the bets printed for a race as its "投票" mail; labelSuffix ("_" + account)
     * names the per-account printout of merged bets.
     */
    virtual void SendPrintMail(AutoDriveRun &, int, const QString &, const QString &) { }
};

/** Judgement until hit judgement exists: a race is marked judged, nothing is mailed. */
class NoMailJudge final : public RaceJudge
{
public:
    [[nodiscard]] int JudgeRace(AutoDriveRun &run, int index) override;
    void SendResultsMail(AutoDriveRun &run, int index) override;
    void SendEndMail(AutoDriveRun &, const QString &) override { }
};

/** What the start of a run needs to know beyond the conditions. */
struct RunOptions
{
    QDate meetingDate;
    bool testMode = false;
    int leadSeconds = 180; ///< processing lead before the post time (2 minutes plus the option)
    int judgementStartMinutes = 15; ///< TekichuHanteiStart
    int judgementSpanMinutes = 3; ///< TekichuHanteiSpan
    bool resultsMail = false; ///< MailEnabled and MailAllSeisekiInfo
    bool kishuHenkoJogai = false;
    qint64 purchaseLimit = 0; ///< 0: no limit
    qint64 plusAmount = 0;
    qint64 minusAmount = 0; ///< as typed (positive); the run holds it negated
    QStringList conditionLines; ///< every row of the grid, enabled or not, in grid order
};

/**
 * The race day run: the race list with its matching conditions, the tick that
 * processes each race shortly before its post time, the post-time change and
 * judgement passes, the end test and the run's screen log. The window and the
 * console runner drive one of these; they hold no logic of their own.
 *
 * A live run keeps a small file per meeting date in the log folder listing the
 * races already processed, written atomically before any vote of a race is
 * handed over, so a restart on the same day never processes them again.
 */
class AutoDriveRun
{
public:
    enum class Mode { Live = 1, Replay = 2 };
    enum class State { Idle, Started, Stopped };

    AutoDriveRun(const QString &programFolder, Clock *clock, RaceDayData *data, TErrorLog *errorLog = nullptr);

    void setProcessor(RaceProcessor *processor) { m_processor = processor; }
    void setJudge(RaceJudge *judge) { m_judge = judge ? judge : &m_noMailJudge; }
    /** Called with each new log line as it is written (the screen memo, standard output). */
    void setLineSink(std::function<void(const QString &)> sink) { m_sink = std::move(sink); }

    /**
     * Builds the race list and matches the conditions (start steps 6-7 of the
     * screen's checks that concern the run). Empty on success, else the message.
     * In a live run races whose post time has passed are left out.
     */
    QString Prepare(const RunOptions &options, Mode mode);
    /** Starts the run after a successful Prepare (and the user's confirmation). */
    void Start();
    /** One timer tick. False once the run has stopped. */
    bool Tick();
    /** Processes every open matched race at once (replay); true unless cancelled. */
    bool Replay();
    /** Asks the run to stop at the next tick. */
    void Cancel() { m_cancel = true; }

    /**
     * Compares the race's post time with the race table; a change is logged,
     * taken over, and the race waits for its new time (true).
     */
    bool CheckPostTime(int index) { return postTimeChanged(m_races[index]); }
    /** Marks a race processed and, in a live run, records it in the day's run file first. */
    void markProcessed(int index);
    /** Race end: processed, and judged when nothing was voted. */
    void EndRace(int index);
    /** Adds a vote the channels accepted to the race and the run's purchase total. */
    void addVoted(int index, qint32 amount);
    void addPayout(qint64 amount) { m_payoutTotal += amount; }

    // ---- Log ----
    /** Writes blankLines empty lines, then the text, stamped "hh:nn:ss " and/or indented by nine spaces. */
    void Log(const QString &text, int blankLines = 0, bool stamp = true, bool indent = false);
    /** Appends " " and the text to the last line. */
    void LogAppend(const QString &text);
    /** Saves the whole log as "AutoLog<yymmdd>_<hhnnss>.log" in the log folder. */
    void SaveLog();

    // ---- State ----
    State state() const { return m_state; }
    Mode mode() const { return m_mode; }
    DriveEnd endReason() const { return m_end; }
    const RunOptions &options() const { return m_options; }
    QList<RaceKanriWork> &races() { return m_races; }
    const QList<RaceKanriWork> &races() const { return m_races; }
    int candidateCount() const;
    int matchTotal() const;
    qint64 purchaseTotal() const { return m_purchaseTotal; }
    qint64 payoutTotal() const { return m_payoutTotal; }
    int nextVoteSequence() { return ++m_voteSequence; }
    /** The run's vote sequence now (the last number given). */
    int voteSequence() const { return m_voteSequence; }
    QString logFolder() const { return m_logFolder; }
    /** When Prepare ran, "hhnnss" (the run's start time in the voting log). */
    QString startTime() const { return m_startTime; }
    QString logFilePath() const;
    QString runFilePath() const;
    const QStringList &logLines() const { return m_log; }
    Clock *clock() const { return m_clock; }
    TErrorLog *errorLog() const { return m_errorLog; }
    /** The race's post time on the date the run processes it (today in test mode). */
    QDateTime postDateTime(const RaceKanriWork &race) const;

private:
    [[nodiscard]] int buildRaceList();
    [[nodiscard]] int matchConditions();
    void readRunFile();
    bool writeRunFile();
    bool postTimeChanged(RaceKanriWork &race);
    void processingPass();
    void judgementPass();
    /** Stops the run when a stop amount is reached or no race is open; true when it stopped. */
    bool endTest();
    void EndRun(DriveEnd end);
    void runRace(int index);

    QString m_home;
    Clock *m_clock;
    RaceDayData *m_data;
    TErrorLog *m_errorLog;
    RaceProcessor *m_processor = nullptr;
    NoMailJudge m_noMailJudge;
    RaceJudge *m_judge = &m_noMailJudge;
    std::function<void(const QString &)> m_sink;

    RunOptions m_options;
    Mode m_mode = Mode::Live;
    State m_state = State::Idle;
    DriveEnd m_end = DriveEnd::None;
    QList<RaceKanriWork> m_races;
    QString m_logFolder;
    QString m_startTime; ///< hhnnss
    QStringList m_log;
    QDateTime m_lastJudgement;
    qint64 m_purchaseTotal = 0;
    qint64 m_payoutTotal = 0;
    int m_voteSequence = 0;
    bool m_cancel = false;
    QString m_lastListMessage; ///< the message of a failed race list or match
};

} // namespace mirvek
