#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

#include "autovote/autodriverun.h"
#include "autovote/mailtext.h"
#include "autovote/smtpsend.h"

namespace mirvek {

class RealtimeFetcher;
class TAutoHandleConfig;
class TdmdQX;
class THaito;

/** The SMTP settings of the race-day options: port 25 unless "MailSmtp" asks for another. */
SmtpSettings SmtpSettingsFrom(const TAutoHandleConfig &options);

/** One judged voting-log line that paid. */
struct HitLine
{
    QString text; ///< as the hit mail shows it
    qint64 refund = 0;
};

/** What a judgement of one race found (also what `mirvek-cli judge` prints). */
struct RaceJudgement
{
    int takenLines = 0; ///< voting-log lines of this run and race
    qint64 refund = 0;
    QList<HitLine> hits;
    std::array<QString, 9> payoutTexts {}; ///< [1..8] payout text per bet type that was voted
};

/**
 * Judges voting-log lines of one race against its payouts. Central lines
 * carry data-order bet types and three 18-position masks; local lines carry
 * voting-order bet types and three 24-position masks, with the partners of a
 * merged two-horse line in the second mask. Only lines of the given run start
 * time ("hhnnss") count; an empty start time takes every line of the race.
 */
RaceJudgement JudgeVotingLines(const QStringList &logLines, const THaito &payouts, const QDate &meetingDate,
    const QString &courseCode, int raceNo, const QString &runStartTime, int ketaKubun);

/**
 * The hit judgement and every report mail of the race day: it judges voted
 * races from the day files of the voting log and the stored payouts, adds
 * their refunds to the run's totals and sends the hit, results, cancel and
 * end mails through SMTP. Never mails during a replay.
 */
class TAutoReport final : public RaceJudge
{
public:
    /**
     * Options are copied; the database, fetcher and error log are borrowed and
     * must outlive this object. The fetcher may be null (no real-time refresh).
     */
    TAutoReport(const TAutoHandleConfig &options, TdmdQX *database, RealtimeFetcher *fetcher,
        const QString &programFolder, TErrorLog *errorLog);
    ~TAutoReport() override;

    int JudgeRace(AutoDriveRun &run, int index) override;
    void SendResultsMail(AutoDriveRun &run, int index) override;
    void SendCancelMail(AutoDriveRun &run, int index, const QString &reason) override;
    void SendEndMail(AutoDriveRun &run, const QString &reason) override;
    void AppendAccountMailPart(AutoDriveRun &run, int index, const AccountVoteReport &report) override;
    void SendVoteMail(AutoDriveRun &run, int index) override;
    void SendPrintMail(AutoDriveRun &run, int index, const QString &labelSuffix, const QString &body) override;

    /** Sorts the drop files, then loads the day file of the course's area. 0, -902 (missing or empty), -999. */
    int LoadDayVotingLog(const QString &courseCode, const QDate &date);
    /** Subject rules, encoding and SMTP; 0 sent, -902 not sent (mail off, replay), -999 failed. */
    int SendReportMail(AutoDriveRun &run, MailKind kind, const QString &raceLabel, const QString &body);

    const QStringList &logLines() const { return m_logLines; }
    /** The judgement of the race judged last. */
    const RaceJudgement &lastJudgement() const { return m_last; }

private:
    void sendHitMail(AutoDriveRun &run, int index);

    std::unique_ptr<TAutoHandleConfig> m_options;
    TdmdQX *m_db;
    RealtimeFetcher *m_fetcher;
    QString m_votingLogFolder;
    TErrorLog *m_errorLog;
    std::unique_ptr<THaito> m_payouts;
    QStringList m_logLines;
    RaceJudgement m_last;
    /** Per race index: the vote mail text so far and the accounts that voted in it. */
    QMap<int, QString> m_raceMail;
    QMap<int, QList<AccountVoteReport>> m_raceAccounts;
};

} // namespace mirvek
