#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "autovote/netvotelibrary.h"
#include "autovote/processrace.h"

namespace mirvek {

class CardvoteLibrary;
class DataLinkControl;
class TConfig;
class TErrorLog;
class VoteJournal;

/** The options of the voting channels (mirvekauto.ini). */
struct DispatchSettings
{
    int retryCount = 1; ///< TohyoRetryCount: attempts after the first
    int retryWaitSeconds = 3; ///< RetryWaitTime
};

/**
 * Hands the bet lines of one account to its voting channel in calls of 50
 * lines: IPAT accounts 1-5 through the netvote library, the UMACA card
 * (account 6) through the card voting library, local racing through
 * the betting operations of the UmaConn control. Every call is preceded by a
 * synced intent in the day's journal and followed by the voting-log lines of
 * what was accepted and the synced outcome, so a crash at any point leaves
 * either a logged bet or an unconfirmed intent, and no race with an intent of
 * an earlier run is voted again.
 */
class TVoteDispatch final : public VoteDispatch
{
public:
    /**
     * ipat may be null or not loaded (then libraryProblem says why, and a race
     * that needs it is given up); local may be null (no UmaConn). The config
     * gives the accounts and the code switch; journal and errorLog must outlive
     * this object; judge (may be null) mails the cancel reasons.
     */
    TVoteDispatch(TConfig &config, DispatchSettings settings, NetvoteLibrary *ipat, DataLinkControl *local,
        VoteJournal *journal, TErrorLog *errorLog, RaceJudge *judge = nullptr);

    /** Why the IPAT library is unusable (shown when a race needs it). */
    void setLibraryProblem(const QString &text) { m_libraryProblem = text; }
    /**
     * The card voting library for account 6 (may be null or not loaded: a
     * race that needs it is then given up, naming the library and problem).
     * The card library pumps window events while it waits for the site.
     */
    void setCardLibrary(CardvoteLibrary *card, const QString &problem = {})
    {
        m_card = card;
        m_cardProblem = problem;
    }

    int Vote(AutoDriveRun &run, int index, int account, const QStringList &lines, qint32 *accepted) override;

    /** The chunk results of the last account voted. */
    const QList<TohyoKekkaWork> &lastResults() const { return m_results; }

    /** The caption of a failure: the local table for local races, else the library's text. */
    QString ErrorCaption(int code, const QString &courseCode, int account);
    /** The local betting captions: step + "\r\n" + reason from the code as "%.5d". */
    static QString localCaption(int code);
    /** Whether the hundreds digit of the absolute code is 8: repeating the call cannot help. */
    static bool hundredsDigitIs8(int code);
    /** Yen of a bet line (stake units × 100), central or local layout by its length. */
    static qint64 lineYen(const QString &line);

    /**
     * At the start of a run: every intent of the day without an outcome is
     * logged ("未確認") on the screen log and in the error log with its race and
     * amount, and every race of the run with any intent is marked processed.
     * Returns the number of unconfirmed intents.
     */
    static int ReportJournal(AutoDriveRun &run, const VoteJournal &journal, TErrorLog *errorLog);

private:
    /** IPAT accounts 1-5 and the card (6): the same calls of 50 lines, retries and stop rule. */
    int voteIpat(AutoDriveRun &run, int index, int account, const QStringList &lines);
    int voteLocal(AutoDriveRun &run, int index, const QStringList &lines);
    /** One call with its intent, voting-log lines and outcome; false when the intent could not be written. */
    bool call(AutoDriveRun &run, int index, int account, int chunk, const QStringList &raceLines,
        const QStringList &chunkLines, TohyoKekkaWork *result);
    qint32 ReportAccountResult(AutoDriveRun &run, int index, int account, const QStringList &lines);
    void giveUp(AutoDriveRun &run, int index, const QString &reason);
    bool localLogin(AutoDriveRun &run);

    TConfig &m_config;
    DispatchSettings m_settings;
    NetvoteLibrary *m_ipat;
    DataLinkControl *m_local;
    VoteJournal *m_journal;
    TErrorLog *m_errorLog;
    RaceJudge *m_judge;
    QString m_libraryProblem;
    CardvoteLibrary *m_card = nullptr;
    QString m_cardProblem;
    QList<TohyoKekkaWork> m_results;
};

} // namespace mirvek
