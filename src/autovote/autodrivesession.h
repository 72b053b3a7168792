#pragma once

#include <QDate>
#include <QString>

#include <functional>

#include "autovote/autodriverun.h"

namespace mirvek {

class Clock;
class OpenedProgram;
class SecretStore;
class TConfig;

/** Whether an enabled condition votes through account 6 (UMACA, the card voting library). */
bool usesCard(const QStringList &conditionLines);
/** The IPAT voting library of the settings ([Vote] NetvoteLibrary), or the paper library beside the program. */
QString netvoteLibraryPath(const TConfig &config);
/** The card voting library of the settings ([Vote] CardvoteLibrary), or libcardvote.so beside the program. */
QString cardvoteLibraryPath(const TConfig &config);
/** Whether cardvote.ini of the program folder points the card library at a site on this machine (no money moves). */
bool cardSiteIsLocal(const QString &programFolder);
/**
 * Why a voting run may not start, empty when it may: a library other than the
 * paper library, or a condition that votes through account 6 (UMACA) on a
 * site that is not on this machine, without [Vote] LiveVoting=1 or without
 * the user's confirmation.
 */
QString votingStartRefusal(const TConfig &config, const QStringList &conditionLines, bool liveConfirmed);
/**
 * The question the auto-drive screen asks before a run that votes with money
 * (a library other than the paper library): it names the library and the
 * selected account. Empty for the paper library.
 */
QString liveVotingQuestion(const TConfig &config);
class TAutoHandleConfig;
struct ProcessSettings;

/** The per-race processing settings of the race-day options. */
ProcessSettings processSettings(const TAutoHandleConfig &options);

/** How a race day without a window is asked to run. */
struct SessionRequest
{
    QDate date; ///< meeting date
    bool testMode = false;
    bool replay = false;
    /** The clock runs faster than real time: the real-time import skips its one-second pause. */
    bool simulatedClock = false;
    /** Where the SMTP account and password are kept; none: mail goes without a login. */
    SecretStore *secrets = nullptr;
    /** The user asked for voting through a library other than the paper library (--live). */
    bool live = false;
    /** Replay only: the hit report (的中情報) is written. */
    bool hitReport = false;
    /** Every index provider and the index data server at this address (--server); empty: the settings. */
    QString indexServer;
};

/**
 * The race day without a window: reads the race-day options and condition
 * list of an opened program folder, takes the two data services of its feed
 * folders, then drives one AutoDriveRun on the given clock until it ends.
 * The console runner and the tests use it; the screen drives the same run.
 */
class AutoDriveSession
{
public:
    /** The program must be open (settings, error log, databases); it outlives the session. */
    AutoDriveSession(OpenedProgram &program, SessionRequest request, Clock *clock);

    /** Each screen log line as it is written. */
    void setLineSink(std::function<void(const QString &)> sink) { m_sink = std::move(sink); }
    /** Each line for the user that is not a screen log line (the start summary, the refusal). */
    void setMessageSink(std::function<void(const QString &)> sink) { m_message = std::move(sink); }
    /** Polled after every wait: true asks the run to stop at its next tick. */
    void setInterrupt(std::function<bool()> interrupted) { m_interrupted = std::move(interrupted); }

    /**
     * Runs the day. Returns how it ended; 1 when the program folder could not
     * be opened (after the message).
     */
    int run();

    QString logFilePath() const { return m_logFile; }
    /** The hit report a replay wrote; empty when none. */
    QString hitReportFilePath() const { return m_hitReportFile; }

private:
    OpenedProgram &m_program;
    SessionRequest m_request;
    Clock *m_clock;
    std::function<void(const QString &)> m_sink;
    std::function<void(const QString &)> m_message;
    std::function<bool()> m_interrupted;
    QString m_logFile;
    QString m_hitReportFile;
};

} // namespace mirvek
