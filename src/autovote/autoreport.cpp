/*
 * Settles the races of an automatic voting run against its voting log and mails what happened.
 * JudgeRace refreshes the race data, reads the day's log into m_logLines, loads the payouts into
 * m_payouts and lets JudgeVotingLines combine the two; its result stays in m_last, from which
 * sendHitMail writes its text. Vote mails grow in two steps: AppendAccountMailPart collects text
 * and reports under the race index, then SendVoteMail takes them out and sends them. The results
 * mail reuses m_payouts, so it loads its own race first. All mails end in SendReportMail, which
 * drops them when mail is off or the run is a replay.
 */
#include "autovote/autoreport.h"

#include <algorithm>
#include <exception>

#include "app/codes.h"
#include "app/errorlog.h"
#include "autovote/autohandleconfig.h"
#include "autovote/iso2022jp.h"
#include "autovote/processrace.h"
#include "autovote/votinglog.h"
#include "base/clock.h"
#include "base/resultcodes.h"
#include "race/payouts.h"

namespace mirvek {

namespace {

/** Course name + race number in plain digits + "R", as the judgement's log lines name a race. */
QString plainLabel(const RaceKanriWork &race)
{
    return courseName(race.courseCode) + QString::number(race.raceNo) + QStringLiteral("R");
}

// Horse number of the first mark in a mask, counted from 1: "0010" gives 3. A mask without a mark
// gives 0, because indexOf returns -1, and callers pass that 0 on as "no horse in this place".
int firstHorse(const QString &mask)
{
    return static_cast<int>(mask.indexOf(QLatin1Char('1'))) + 1;
}

/** The payout of a combination; the unordered types are looked up in ascending order as the table keeps them. */
qint64 payoutOf(const THaito &payouts, int betType, int first, int second, int third)
{
    // Types 3 to 5 ignore the order of the pair, so 7 and 3 are looked up as 3 and 7. A second
    // horse of 0 means the place is empty and must not be swapped to the front. Type 6 is ordered
    // and passes through as it stands.
    if (betType >= 3 && betType <= 5 && second != 0 && first > second)
        std::swap(first, second);
    // Type 7 ignores the order of all three horses: 9, 2, 5 becomes 2, 5, 9. Type 8 is ordered and
    // stays unsorted.
    if (betType == 7) {
        std::array<int, 3> n { first, second, third };
        std::sort(n.begin(), n.end());
        first = n[0];
        second = n[1];
        third = n[2];
    }
    return payouts.PayoutOf(betType, first, third, second);
}

} // namespace

// Translates the mail options into the form SmtpSend expects; nothing is checked here beyond the
// lower limit of the timeouts.
SmtpSettings SmtpSettingsFrom(const TAutoHandleConfig &options)
{
    SmtpSettings s;
    s.server = options.MailServer;
    s.from = options.MailFrom;
    s.to = options.MailTo;
    // The configured port counts only while MailSmtp is set; otherwise the standard SMTP port 25
    // is used.
    s.port = options.MailSmtp ? options.MailSmtpPort : 25;
    s.user = options.MailAccount;
    s.password = options.MailPass;
    s.retry = options.MailRetry;
    s.caFile = options.MailCaFile;
    // Both timeouts are configured in seconds and raised to at least one, so a setting of 0 or
    // less becomes 1000 ms rather than an immediate timeout.
    s.connectTimeoutMs = std::max(1, options.MailConnectTimeout) * 1000;
    s.totalTimeoutMs = std::max(1, options.MailSendTimeout) * 1000;
    return s;
}

// Adds up what the bets of one race paid back. A log line counts when its date, run start time,
// course and race number all match; lines that fail a test are passed over silently. The function
// works on its arguments alone and writes no state of the report object.
RaceJudgement JudgeVotingLines(const QStringList &logLines, const THaito &payouts, const QDate &meetingDate,
    const QString &courseCode, int raceNo, const QString &runStartTime, int ketaKubun)
{
    RaceJudgement j;
    const QString date = meetingDate.toString(QStringLiteral("yyyyMMdd"));
    for (const QString &text : logLines) {
        const VotingLogLine line = VotingLogLine::parse(text);
        if (line.field(5) != date)
            continue;
        const QString tag = line.field(0);
        const qsizetype tagEnd = tag.indexOf(QLatin1Char('_'));
        // The tag needs six characters after its first underscore, the start time of the run that
        // wrote the line. With the underscore at position 1 the tag must therefore be at least 8
        // characters long.
        if (tagEnd < 0 || tag.size() < tagEnd + 7)
            continue;
        // Times are compared as numbers, so a lost leading zero does no harm: "093000" and "93000"
        // both give 93000. An empty runStartTime accepts the lines of any run of that day.
        if (!runStartTime.isEmpty() && tag.mid(tagEnd + 1, 6).toInt() != runStartTime.toInt())
            continue;
        if (line.courseCode() != courseCode || line.raceNo() != raceNo)
            continue;
        // Counted before the bet type is tested, so a line whose type has no payout still shows
        // that the race was bet on. JudgeRace relies on this to tell "no bets found" from "no
        // hit".
        ++j.takenLines;

        // Local lines: voting-order bet type, 24-position masks, two-horse partners in the second mask.
        const bool local = line.kind() == VotingLogLine::Kind::Local;
        const int width = local ? 24 : 18;
        const int betType
            = local ? static_cast<int>(voteToDataBetType(static_cast<VoteBetType>(line.betType()))) : line.betType();
        if (betType < 1 || betType > 8)
            continue; // 枠単 has no payout of its own in the table
        const qint64 units = line.field(12).toLongLong();
        const QString method = line.field(9);
        const QString masks = line.masks();
        // The mask text holds three runs side by side, one per place. With a width of 18 they
        // start at 0, 18 and 36, with 24 at 0, 24 and 48, so a wrong width would shift the horses
        // of the later runs.
        const QString run1 = masks.mid(0, width);
        const QString run2 = masks.mid(width, width);
        const QString run3 = masks.mid(2 * width, width);
        // Stored even when the bet loses, because the mail that lists just the bet types concerned
        // reads these texts. Further lines of the same type merely store the text again.
        j.payoutTexts[static_cast<size_t>(betType)] = payouts.PayoutText(betType);

        // Method "0" is a single combination, one horse per run. A payout below 1 means the
        // combination did not win; otherwise 5 units at a payout of 340 refund 1700.
        if (method == QLatin1String("0")) {
            const int a = firstHorse(run1), b = firstHorse(run2), c = firstHorse(run3);
            const qint64 payout = payoutOf(payouts, betType, a, b, c);
            if (payout >= 1) {
                const qint64 refund = units * payout;
                j.hits << HitLine { AmountLine(betType, a, b, c, refund, ketaKubun), refund };
                j.refund += refund;
            }
            continue;
        }
        // The remaining methods combine fixed horses with a set of partners. Types 3 to 6 have one
        // fixed horse, the others take a second one from the middle run.
        const bool twoHorse = betType >= 3 && betType <= 6;
        const QString partnerRun = local && twoHorse ? run2 : run3;
        const int first = firstHorse(run1);
        const int second = twoHorse ? 0 : firstHorse(run2);
        QStringList partners;
        for (qsizetype p = 0; p < partnerRun.size(); ++p)
            if (partnerRun[p] == QLatin1Char('1'))
                partners << QString::number(p + 1);
        const QString separator = betTypeSeparator(static_cast<BetType>(betType));
        QString prefix = QString::number(first) + separator;
        if (betType == 7 || betType == 8)
            prefix += QString::number(second) + separator;
        // Each partner forms a combination of its own, and several can win on one line, so one log
        // line may yield several hits. Every hit text shows the complete partner list but only the
        // refund of its own combination.
        for (const QString &partner : partners) {
            const int c = partner.toInt();
            // For two-horse types the partner moves into the second place, so that payoutOf can
            // sort the pair: fixed horse 7 with partner 3 is looked up as 3 and 7 for types 3 to
            // 5, but as 7 then 3 for type 6.
            const qint64 payout = payoutOf(payouts, betType, first, twoHorse ? c : second, c);
            if (payout < 1)
                continue;
            const qint64 refund = units * payout;
            j.hits << HitLine {
                prefix + partners.join(QLatin1Char(',')) + QStringLiteral(" ") + AmountText(refund, ketaKubun), refund
            };
            j.refund += refund;
        }
    }
    return j;
}

// The options are copied, so later changes to the caller's object do not reach this report.
// Database, fetcher and error log are borrowed pointers and must outlive it. Without a fetcher the
// refresh before judging and before the results mail is skipped.
TAutoReport::TAutoReport(const TAutoHandleConfig &options, TdmdQX *database, RealtimeFetcher *fetcher,
    const QString &programFolder, TErrorLog *errorLog)
    : m_options(std::make_unique<TAutoHandleConfig>(options))
    , m_db(database)
    , m_fetcher(fetcher)
    , m_votingLogFolder(votingLogFolder(programFolder))
    , m_errorLog(errorLog)
    , m_payouts(std::make_unique<THaito>(database, errorLog))
{ }

// Defined here, where the option and payout types held through smart pointers are complete and can
// be deleted.
TAutoReport::~TAutoReport() = default;

// Replaces m_logLines with the lines of one course and day. Sorting has to come first, since it
// moves new entries into the day files read afterwards. An empty day gives NothingFound, a failed
// read gives Unexpected.
int TAutoReport::LoadDayVotingLog(const QString &courseCode, const QDate &date)
{
    try {
        m_logLines.clear();
        SortVotingLog(m_votingLogFolder, m_errorLog); // what it could not sort waits for the next pass
        bool ok = true;
        const QList<VotingLogLine> lines = readVotingDay(m_votingLogFolder, date, courseCode, &ok);
        // Thrown to the handler below, so that an unreadable file is logged and returned in the
        // same way as any other exception.
        if (!ok)
            throw std::runtime_error("day file of the voting log could not be read");
        for (const VotingLogLine &line : lines)
            m_logLines << line.text();
        return m_logLines.isEmpty() ? rc::NothingFound : rc::Ok;
    } catch (const std::exception &e) {
        if (m_errorLog)
            m_errorLog->quietError(
                rc::Unexpected, QStringLiteral("自動運転 - 投票ログ読込"), {}, QString::fromLocal8Bit(e.what()));
        return rc::Unexpected;
    }
}

// Judges one race and returns Ok also when nothing was won. The early returns leave the judged
// flag as it was, so the race still counts as open to the caller.
int TAutoReport::JudgeRace(AutoDriveRun &run, int index)
{
    try {
        const RaceKanriWork race = run.races()[index];
        const QDate date = run.options().meetingDate;
        run.Log(plainLabel(race) + QStringLiteral(" 的中判定"));
        run.Log(QStringLiteral("速報データの取得"));
        if (m_fetcher && m_fetcher->FetchDayData(race.isCentral(), date) != rc::Ok) {
            run.Log(QStringLiteral("的中判定時の速報データ取得エラー"));
            return rc::Failed;
        }
        run.Log(QStringLiteral("投票ログ読込開始"));
        const int loaded = LoadDayVotingLog(race.courseCode, date);
        if (loaded != rc::Ok) {
            run.Log(QStringLiteral("投票ログ読込失敗"));
            return loaded;
        }
        run.Log(QStringLiteral("投票ログ読込終了"));
        run.Log(QStringLiteral("配当データ読込開始"));
        if (m_payouts->LoadPayouts(race.courseCode, race.raceNo, date) != rc::Ok) {
            run.Log(QStringLiteral("配当データ無し"));
            return rc::NothingFound;
        }
        run.Log(QStringLiteral("配当データ読込終了"));

        m_last = JudgeVotingLines(
            m_logLines, *m_payouts, date, race.courseCode, race.raceNo, run.startTime(), m_options->MailKetaKubun);
        if (m_last.takenLines == 0) {
            run.Log(QStringLiteral("投票ログに一致するレコードが見つからないため、このレースをスキップ"));
            return rc::NothingFound;
        }
        // Must come before the mail, whose footer prints the run's payout total including this
        // race.
        run.addPayout(m_last.refund);
        if (m_options->MailEnabled && m_options->MailTekichuHantei)
            sendHitMail(run, index);
        // Set whether or not the mail went out; sendHitMail does not report its result.
        run.races()[index].judged = true;
        run.Log(plainLabel(race) + QStringLiteral(" 的中判定完了"));
        return rc::Ok;
    } catch (const std::exception &) {
        run.Log(QStringLiteral("的中判定処理中にエラー発生"));
        return rc::Unexpected;
    }
}

// Builds the mail from m_last and m_payouts, so it may only follow a judgement of the same race.
void TAutoReport::sendHitMail(AutoDriveRun &run, int index)
{
    const RaceKanriWork &race = run.races()[index];
    const TAutoHandleConfig &o = *m_options;
    const auto log = [&run](const QString &text) { run.Log(text); };
    run.Log(QStringLiteral("的中判定メール送信準備"));
    QString hitText;
    if (o.MailNaiyoKubun == 0) {
        hitText = QStringLiteral("\r\n");
        for (const HitLine &hit : m_last.hits)
            hitText += hit.text + QStringLiteral("\r\n");
    }
    run.Log(QStringLiteral("本文構成（ヘッダ）"));
    QString body = RaceMailHeader(race.courseCode, race.raceNo, race.distance, race.trackCode, run.clock()->now());
    if (o.MailPutSeisekiInfo) {
        run.Log(QStringLiteral("本文構成（成績情報）"));
        if (o.MailSeisekiInfoPay) {
            run.Log(QStringLiteral("本文構成（払戻情報）"));
            if (!o.MailSeisekiInfoPayTogaiOnly) {
                run.Log(QStringLiteral("全賭式"));
                body += QStringLiteral("\r\n\r\n") + m_payouts->PayoutText(99);
            } else {
                run.Log(QStringLiteral("当該賭式のみ"));
                body += QStringLiteral("\r\n\r\n[払戻金]");
                // Types without a judged line have an empty text here and add nothing.
                for (size_t t = 1; t <= 8; ++t)
                    body += m_last.payoutTexts[t];
            }
        }
        if (o.MailSeisekiInfoChakujun) {
            run.Log(QStringLiteral("本文構成（着順情報）"));
            body += QStringLiteral("\r\n\r\n")
                + FinishingOrderText(
                    m_db, race.courseCode, race.raceNo, m_payouts->PayoutStarters(), run.options().meetingDate, log);
        }
    }
    run.Log(QStringLiteral("本文構成（的中情報）"));
    // The conditional binds more loosely than +, so hitText belongs to the winning branch alone.
    body += m_last.refund == 0 ? QStringLiteral("\r\n\r\n× 的中なし") : QStringLiteral("\r\n\r\n○ 的中あり") + hitText;
    run.Log(QStringLiteral("本文構成（フッタ）"));
    body += QStringLiteral("\r\n\r\n") + AmountLine(QStringLiteral("払戻計"), m_last.refund, o.MailKetaKubun)
        + QStringLiteral("\r\n") + AmountLine(QStringLiteral("投票累計"), run.purchaseTotal(), o.MailKetaKubun)
        + QStringLiteral("\r\n") + AmountLine(QStringLiteral("払戻累計"), run.payoutTotal(), o.MailKetaKubun);
    run.Log(QStringLiteral("メール送信実行"));
    SendReportMail(run, MailKind::Hit, MailRaceLabel(race.courseCode, race.raceNo), body);
}

// Returning early keeps resultsMailPending set, which leaves the race due for another attempt.
// Once the mail has been handed to SendReportMail the flag is cleared, whatever that call returns.
void TAutoReport::SendResultsMail(AutoDriveRun &run, int index)
{
    const RaceKanriWork race = run.races()[index];
    const TAutoHandleConfig &o = *m_options;
    const QDate date = run.options().meetingDate;
    run.Log(plainLabel(race) + QStringLiteral(" 成績メールの送信"));
    run.Log(QStringLiteral("速報データの取得"));
    if (m_fetcher && m_fetcher->FetchDayData(race.isCentral(), date) != rc::Ok) {
        run.Log(QStringLiteral("成績メール送信時の速報データ取得エラー"));
        return;
    }
    if (m_payouts->LoadPayouts(race.courseCode, race.raceNo, date) != rc::Ok)
        return; // tried again at the next pass
    QString body = RaceMailHeader(race.courseCode, race.raceNo, race.distance, race.trackCode, run.clock()->now())
        + QStringLiteral("\r\n\r\n");
    if (o.MailSeisekiInfoPay)
        body += m_payouts->PayoutText(99);
    body += QStringLiteral("\r\n\r\n");
    if (o.MailSeisekiInfoChakujun)
        body += FinishingOrderText(m_db, race.courseCode, race.raceNo, m_payouts->PayoutStarters(), date,
            [&run](const QString &text) { run.Log(text); });
    SendReportMail(run, MailKind::Results, MailRaceLabel(race.courseCode, race.raceNo), body);
    run.races()[index].resultsMailPending = false;
    run.Log(plainLabel(race) + QStringLiteral(" 成績メール送信完了"));
}

void TAutoReport::SendCancelMail(AutoDriveRun &run, int index, const QString &reason)
{
    // The reason goes into the run log even when cancel mails are switched off.
    run.Log(reason);
    if (!m_options->MailEnabled || !m_options->MailTohyoCancel)
        return;
    const RaceKanriWork &race = run.races()[index];
    const QString body = RaceMailHeader(race.courseCode, race.raceNo, 0, race.trackCode, run.clock()->now())
        + QStringLiteral("\r\n投票が中止されました\r\n事由：") + reason;
    SendReportMail(run, MailKind::Vote, MailRaceLabel(race.courseCode, race.raceNo), body);
}

void TAutoReport::SendEndMail(AutoDriveRun &run, const QString &reason)
{
    QString body = run.clock()->now().toString(QStringLiteral("HH:mm")) + QStringLiteral("\r\n自動運転終了");
    if (!reason.isEmpty())
        body += QStringLiteral("\r\n") + reason;
    SendReportMail(run, MailKind::RunEnd, {}, body);
}

// Called once per account report, before SendVoteMail. The text is appended to what the race index
// already holds, so parts appear in call order.
void TAutoReport::AppendAccountMailPart(AutoDriveRun &run, int index, const AccountVoteReport &report)
{
    if (!m_options->MailEnabled)
        return;
    QList<SubstitutePair> substitutes;
    for (const auto &[type, bought] : report.substitutes)
        substitutes << SubstitutePair { type, bought };
    m_raceMail[index] += AccountMailPart(report.accepted, report.lines, report.chunkStatuses, report.resultMessage,
        substitutes, m_options->MailNaiyoKubun, m_options->MailKetaKubun, run.clock()->now());
    m_raceAccounts[index] << report;
}

void TAutoReport::SendVoteMail(AutoDriveRun &run, int index)
{
    // Both entries are removed before the tests below, so a race whose mail is not sent leaves
    // nothing behind for a later call with the same index.
    const QString raceMailText = m_raceMail.take(index);
    const QList<AccountVoteReport> accounts = m_raceAccounts.take(index);
    if (run.mode() != AutoDriveRun::Mode::Live || run.options().testMode || !m_options->MailEnabled
        || raceMailText.trimmed().isEmpty())
        return;
    try {
        const RaceKanriWork &race = run.races()[index];
        const int keta = m_options->MailKetaKubun;
        run.Log(QStringLiteral("メール本文設定"));
        QString total;
        // This is the run's total, not the race's: after earlier purchases the total line appears
        // even if no account had a bet accepted in this race. The loop then adds balances just for
        // accounts with accepted bets.
        if (run.purchaseTotal() > 0) {
            total = QStringLiteral("\r\n") + AmountLine(QStringLiteral("投票累計"), run.purchaseTotal(), keta)
                + QStringLiteral("\r\n");
            for (const AccountVoteReport &a : accounts) {
                if (a.accepted <= 0)
                    continue;
                if (race.isCentral())
                    total += QStringLiteral("\r\n投票口座 ") + a.accountName + QStringLiteral("\r\n");
                else
                    total += QStringLiteral("投票口座 楽天銀行\r\n");
                total += AmountLine(QStringLiteral("残高"), a.balance, keta) + QStringLiteral("\r\n購入可能件数")
                    + QString::number(a.purchasableCount) + QStringLiteral("\r\n");
            }
        }
        const QString label = MailRaceLabel(race.courseCode, race.raceNo);
        const QString body = label + trackLetter(race.trackCode) + QString::number(race.distance) + QStringLiteral("m")
            + raceMailText + total;
        SendReportMail(run, MailKind::Vote, label, body);
    } catch (const std::exception &e) {
        if (m_errorLog)
            m_errorLog->quietError(rc::Unexpected, QStringLiteral("自動運転 - メール本文設定～メール送信処理呼び出し"),
                {}, QString::fromLocal8Bit(e.what()));
    }
}

void TAutoReport::SendPrintMail(AutoDriveRun &run, int index, const QString &labelSuffix, const QString &body)
{
    // Only a test-mode run mails its printouts; a live run mails what the channels accepted instead.
    if (!run.options().testMode || !m_options->MailEnabled)
        return;
    const RaceKanriWork &race = run.races()[index];
    SendReportMail(run, MailKind::Vote, MailRaceLabel(race.courseCode, race.raceNo) + labelSuffix, body);
}

// The common exit of all mails. A suppressed mail returns NothingFound, otherwise the result of
// SmtpSend is returned; exceptions are logged and become Unexpected, so a mail problem does not
// break off the run.
int TAutoReport::SendReportMail(AutoDriveRun &run, MailKind kind, const QString &raceLabel, const QString &body)
{
    if (!m_options->MailEnabled || run.mode() == AutoDriveRun::Mode::Replay)
        return rc::NothingFound;
    try {
        run.Log(QStringLiteral("メール件名設定"));
        const QString subject = ReportSubject(kind, run.options().meetingDate, raceLabel, run.options().testMode);
        run.Log(QStringLiteral("ポート番号設定"));
        const SmtpSettings settings = SmtpSettingsFrom(*m_options);
        run.Log(QStringLiteral("メール本文エンコード開始"));
        const QByteArray text = ToIso2022Jp(body + QStringLiteral("\r\n"));
        run.Log(QStringLiteral("メール本文エンコード終了"));
        run.Log(QStringLiteral("メール送信処理開始"));
        const int result = SmtpSend(
            settings, text, subject, run.clock(), [&run](const QString &line) { run.Log(line); }, m_errorLog);
        run.Log(result == rc::Ok ? QStringLiteral("メール送信処理正常終了") : QStringLiteral("メール送信処理エラー"));
        // Saved after success and failure alike, so the log on file includes the outcome of the
        // sending.
        run.SaveLog();
        return result;
    } catch (const std::exception &e) {
        if (m_errorLog)
            m_errorLog->quietError(
                rc::Unexpected, QStringLiteral("自動運転 - メール送信"), {}, QString::fromLocal8Bit(e.what()));
        return rc::Unexpected;
    }
}

} // namespace mirvek
