/*
 * Takes one race from fetching its real-time data to handing its bet lines to the voting channel.
 * ProcessRace wraps process, which fetches data and odds, has the evaluation load the race, drops
 * it on a course change, and then asks for the bets of each open condition. The lines collect in
 * one list per voting account; mergeAccounts may rewrite those lists before the dispatch loop
 * reads them, so that order matters. The race entry inside the run is shared state: slots, amounts
 * and substitutes are written straight into it. Unless the race was postponed, endRace closes it,
 * also after an error or an exception.
 */
#include "autovote/processrace.h"

#include "index/indeximport.h"

#include <exception>

#include "app/codes.h"
#include "app/errorlog.h"
#include "base/clock.h"
#include "base/eventpump.h"
#include "autovote/voteline.h"
#include "base/atomicfile.h"
#include "base/resultcodes.h"
#include "base/sjis.h"
#include "race/purchaselist.h"

namespace mirvek {

namespace {

const QString Dashes40 = QStringLiteral("----------------------------------------");

// The race number is padded to two digits, so race 5 gives a title ending in "05R".
QString raceTitle(const RaceKanriWork &race)
{
    return courseName(race.courseCode) + QString::asprintf("%.2d", race.raceNo) + QStringLiteral("R");
}

} // namespace

// Reports zero yen accepted and still returns rc::Ok. The caller adds to the voted total only when
// the accepted yen is above 0, so going through this channel leaves that total untouched.
int UnsupportedDispatch::Vote(AutoDriveRun &run, int, int account, const QStringList &lines, qint32 *accepted)
{
    *accepted = 0;
    run.Log(QStringLiteral("投票口座 ") + QString::number(account) + QStringLiteral("（")
        + QString::number(lines.size()) + QStringLiteral("件）の投票結果 …… 未対応"));
    return rc::Ok;
}

TAutoDriveRace::TAutoDriveRace(ProcessSettings settings, RealtimeFetcher *fetcher, RaceDayEvaluation *evaluation,
    VoteDispatch *dispatch, RaceJudge *reports)
    : m_settings(settings)
    , m_fetcher(fetcher)
    , m_evaluation(evaluation)
    , m_dispatch(dispatch)
    , m_reports(reports)
{ }

// With a report receiver the reason goes only to SendCancelMail; the plain log line is the
// fallback when none was given. Giving up the race is left to the caller, and after a failed fetch
// processing goes on.
void TAutoDriveRace::cancelMail(AutoDriveRun &run, int index, const QString &reason)
{
    if (m_reports)
        m_reports->SendCancelMail(run, index, reason);
    else
        run.Log(reason);
}

// Returns the result of process, or rc::Unexpected when it throws a std::exception. The exception
// stops here, so one broken race does not unwind into the code that runs the others.
int TAutoDriveRace::ProcessRace(AutoDriveRun &run, int index)
{
    bool postponed = false;
    int result = rc::Ok;
    try {
        result = process(run, index, &postponed);
    } catch (const std::exception &e) {
        const RaceKanriWork &race = run.races()[index];
        const QString message = QString::fromLocal8Bit(e.what());
        if (run.errorLog())
            run.errorLog()->quietError(rc::Unexpected, QStringLiteral("自動運転 - 投票タスク"),
                QStringLiteral("競馬場 = ") + courseName(race.courseCode) + QStringLiteral("\r\n")
                    + QStringLiteral("レース番号 = ") + QString::number(race.raceNo),
                message);
        run.Log(QStringLiteral("投票タスク内で例外エラーが発生（") + message + QStringLiteral("）"));
        result = rc::Unexpected;
    }
    // A postponed race must stay open, so endRace is skipped for it. process sets the flag just
    // before it returns, which means a race that threw an exception is still ended.
    if (!postponed)
        endRace(run, index);
    return result;
}

// Makes one first attempt plus retryCount retries and stops at the first success. With retryCount
// 1 and retryWaitSeconds 3 that is at most two fetches with one wait of 3000 ms between them;
// there is no wait after the last failure. The caller reports the failure.
bool TAutoDriveRace::fetchWithRetries(
    AutoDriveRun &run, bool central, const QString &what, const std::function<int()> &fetch)
{
    const QString area = central ? QStringLiteral("中央競馬　") : QStringLiteral("地方競馬　");
    for (int attempt = 0; attempt <= m_settings.retryCount; ++attempt) {
        if (attempt > 0) {
            run.clock()->wait(qint64(m_settings.retryWaitSeconds) * 1000);
            run.Log(area + what + QStringLiteral("のリトライ ") + QString::number(attempt) + QStringLiteral("回目"));
        }
        if (fetch() == rc::Ok) {
            run.Log(area + what + QStringLiteral("成功"));
            return true;
        }
    }
    return false;
}

// The return value is that of the last condition that yielded bets or was cancelled: a
// cancellation followed by a success returns rc::Ok, the reverse order returns the cancellation
// code. rc::Failed leaves at once, before the voting at the end, so lines gathered from earlier
// conditions are not sent.
int TAutoDriveRace::process(AutoDriveRun &run, int index, bool *postponed)
{
    RaceKanriWork &race = run.races()[index];
    const bool central = race.isCentral();
    const QDate date = run.options().meetingDate;
    const bool live = run.mode() == AutoDriveRun::Mode::Live;
    // Cleared first because the loop below only appends; pairs from an earlier pass over this race
    // would otherwise remain.
    race.substitutes.clear();

    run.Log(QString(), 0, false);
    run.Log(Dashes40, 0, false);
    run.Log(raceTitle(race) + QStringLiteral("の投票処理"));
    run.Log(Dashes40, 0, false);
    run.Log(QStringLiteral("開始"));
    run.SaveLog();

    if (central && !m_settings.jvLinkInstalled) {
        run.Log(QStringLiteral("JV-Linkがインストールされていないため中央競馬の処理はできません"));
        return rc::Failed;
    }
    if (!central && !m_settings.umaConnInstalled) {
        run.Log(QStringLiteral("UmaConnがインストールされていないため地方競馬の処理はできません"));
        return rc::Failed;
    }

    // The fetch is left out only when three things hold together: the run is not live, the data
    // kind is "7" and the meeting date lies before today. Otherwise the data may still be
    // refreshed.
    const bool fetch = live || race.dataKind != QLatin1String("7") || date >= run.clock()->now().date();
    if (fetch && m_fetcher) {
        const QString area = central ? QStringLiteral("中央競馬　") : QStringLiteral("地方競馬　");
        if (!fetchWithRetries(run, central, QStringLiteral("速報データ取得"),
                [&] { return m_fetcher->FetchDayData(central, date); })) {
            // A failed fetch is reported but does not end the race; the stored data is used
            // instead. The post-time test runs only after a successful day fetch, and when it
            // reports true the odds are not fetched and the race is left for later.
            cancelMail(run, index, area + QStringLiteral("速報データ取得エラーですが自動運転は続行します"));
        } else if (run.CheckPostTime(index)) {
            *postponed = true;
            return rc::Ok;
        }
        if (!fetchWithRetries(run, central, QStringLiteral("速報オッズ取得"),
                [&] { return m_fetcher->FetchOdds(central, date, race.courseCode, race.raceNo); }))
            cancelMail(run, index, area + QStringLiteral("速報オッズ取得エラーですが自動運転は続行します"));
    }

    run.Log(QStringLiteral("レースデータ読込"));
    QString reason;
    if (m_evaluation->LoadRace(run, index, &reason) != rc::Ok) {
        cancelMail(run, index, reason);
        return rc::Failed;
    }

    // CurrentCourse answers from the race that LoadRace has just read, so this test has to follow
    // the load. A difference in track, distance or kind alone is enough to drop the race.
    if (m_settings.courseChangeCancel) {
        int track = 0, distance = 0;
        QString kind;
        m_evaluation->CurrentCourse(run, index, &track, &distance, &kind);
        if (track != race.trackCode || distance != race.distance || kind.trimmed() != race.courseKind) {
            cancelMail(run, index, QStringLiteral("コース変更があったため、このレースを対象から除外"));
            run.Log(QStringLiteral("トラック ") + QString::number(track) + QStringLiteral("→")
                + QString::number(race.trackCode));
            run.Log(QStringLiteral("距離 ") + QString::number(distance) + QStringLiteral("→")
                + QString::number(race.distance));
            run.Log(QStringLiteral("コース ") + kind.trimmed() + QStringLiteral("→") + race.courseKind);
            return rc::Failed;
        }
    }
    // The latest figures are fetched before the race's indexes are read, so the blend uses them.
    if (live && m_indexRefresh) {
        for (const QString &line : m_indexRefresh->RefreshBeforeVoting(race.courseCode))
            run.Log(line);
    }
    m_evaluation->LoadIndexes(run, index);
    run.SaveLog();

    // Entry 0 stays empty so that an account number can index its own list directly.
    std::array<QStringList, 7> matome; // per voting account 1-6
    QStringList printed; // the race's printed bets, for the test-mode mail
    int printedCount = 0;
    qint64 printedAmount = 0;
    int result = rc::Ok;
    for (int n = 0; n < race.matchCount(); ++n) {
        JokenSlot &slot = race.jokens[n];
        // A slot with a vote sequence or an amount was already handled in an earlier pass;
        // skipping it keeps its bets from being built twice.
        if (slot.voteSequence != 0 || slot.amount > 0)
            continue;
        run.Log(
            QStringLiteral("抽出条件（") + QString::number(slot.gridRow) + QStringLiteral("）行目についての処理"), 1);
        ConditionBets bets;
        const int built = m_evaluation->BuildConditionBets(run, index, n, &bets);
        if (!bets.cancelMail.isEmpty())
            cancelMail(run, index, bets.cancelMail);
        if (built == rc::Failed)
            return rc::Failed;
        if (built != rc::Ok) {
            result = built;
            continue;
        }
        // rc::Ok without lines means that no bet has a stake. The slot stays open and the result
        // so far is kept.
        if (bets.lines.isEmpty())
            continue;
        // The account number is used as an index into matome just below, so anything outside 1 to
        // 6 has to stop here.
        if (bets.account < 1 || bets.account > 6) {
            cancelMail(run, index,
                QStringLiteral(
                    "投票実行エラー（認証コードを設定し直した場合、\r\nアプリケーションを再起動させて下さい）"));
            return rc::Failed;
        }
        matome[bets.account] += bets.lines;
        // Keeps at most ten different (condition type, bought type) pairs per race. Further pairs
        // are dropped from this list only; their bet lines are still voted.
        for (const auto &pair : bets.substitutes)
            if (race.substitutes.size() < 10 && !race.substitutes.contains(pair))
                race.substitutes << pair;
        if (!bets.printedLines.isEmpty()) {
            printed += bets.printedLines;
            printedCount += static_cast<int>(bets.lines.size());
            printedAmount += bets.amount;
        }
        slot.voteSequence = run.nextVoteSequence();
        slot.amount = bets.amount;
        // Holds the planned yen at this stage. It decides below whether there is anything to vote.
        race.votedAmount += bets.amount;
        if (!live) {
            run.Log(QStringLiteral("投票結果 …… 正常"));
            run.Log(QStringLiteral("投票金額 = ") + QString::number(bets.amount) + QStringLiteral("円"));
        }
        result = rc::Ok;
    }

    // Merging has to come before the dispatch loop, because it replaces the lists in matome with
    // the merged lines that are then voted. It sends its own print mails in test mode, so the
    // race-wide mail belongs to the other branch.
    if (m_settings.nagashiMatome) {
        mergeAccounts(run, index, matome);
    } else if (live && run.options().testMode && m_reports && !printed.isEmpty()) {
        const QString rule(40, QLatin1Char('='));
        const QStringList body = QStringList { rule, raceTitle(race) + QStringLiteral("の買い目"), rule } + printed
            + QStringList { QString(),
                  QStringLiteral("合計件数：") + QString::number(printedCount) + QStringLiteral("    ")
                      + QStringLiteral("購入金額：") + QString::number(printedAmount) + QStringLiteral("円") };
        m_reports->SendPrintMail(run, index, {}, body.join(QStringLiteral("\r\n")));
    }

    if (live && !run.options().testMode && race.votedAmount > 0) {
        // Processed before any line leaves: a restart must never vote this race again.
        run.markProcessed(index);
        // The planned sum is cleared so that only accepted yen is counted from here. If 500 yen
        // was planned and the channel takes 300, addVoted receives 300.
        race.votedAmount = 0;
        for (int account = 1; account <= 6; ++account) {
            if (matome[account].isEmpty())
                continue;
            qint32 accepted = 0;
            // Each account is voted on its own: a refusal is the channel's to log, and what it accepted counts.
            (void)m_dispatch->Vote(run, index, account, matome[account], &accepted);
            if (accepted > 0)
                run.addVoted(index, accepted);
            pumpEvents();
        }
        if (m_reports)
            m_reports->SendVoteMail(run, index); // the account parts the dispatch reported
    }
    run.SaveLog();
    return result;
}

// Replaces each account's lines in place with their merged form, then writes them to a file and
// the log, and mails them in a live test run. Accounts without lines are left alone.
void TAutoDriveRace::mergeAccounts(AutoDriveRun &run, int index, std::array<QStringList, 7> &matome)
{
    const RaceKanriWork &race = run.races()[index];
    const bool central = race.isCentral();
    for (int account = 1; account <= 6; ++account) {
        if (matome[account].isEmpty())
            continue;
        TTohyoKaime merged;
        merged.InitVoteLines(central ? 2700 : 3000);
        for (const QString &line : matome[account]) {
            if ((central ? merged.MergeVoteLine(line) : merged.MergeVoteLineLocal(line)) != rc::Ok)
                continue;
        }
        QStringList lines;
        QList<PrintedBet> printed;
        for (const QString &line : merged.voteLines()) {
            if (line.isEmpty())
                continue;
            lines << line;
            PrintedBet b;
            int type = 0, units = 0;
            // A line that cannot be read back is missing from the print only; it was already added
            // to the lines to vote.
            if (!readVoteLine(line, &type, &b.combination, &units, &b.merged))
                continue;
            b.typeName = betTypeName(static_cast<BetType>(type));
            // One unit is 100 yen, so 3 units print as 300. The cast comes first so that the
            // product is computed in 64 bits.
            b.yen = qint64(units) * 100;
            printed << b;
        }
        matome[account] = lines;
        const QString name = !central ? QStringLiteral("楽天銀行")
                                      : (m_settings.accountNames[account].isEmpty() ? QString::number(account)
                                                                                    : m_settings.accountNames[account]);
        const QString title = raceTitle(race) + QStringLiteral("の買い目　投票口座 ") + name;
        // Date, race and account make the name unique: account 2 of race 5 on 9 March 2024 gives
        // "Auto240309_", the course name, then "05R_PatNo2_Nagashi.txt".
        const QString file = run.logFolder() + QStringLiteral("/Auto")
            + run.options().meetingDate.toString(QStringLiteral("yyMMdd")) + QStringLiteral("_")
            + courseName(race.courseCode) + QString::asprintf("%.2d", race.raceNo) + QStringLiteral("R_PatNo")
            + QString::number(account) + QStringLiteral("_Nagashi.txt");
        QByteArray bytes;
        for (const QString &line : printedBetsFile(title, {}, printed))
            bytes += sjis::fromUnicode(line) + "\r\n";
        QString error;
        // A failed write is only recorded. The merged lines are already in matome, so voting does
        // not depend on the file.
        if (!writeFileAtomic(file, bytes, &error) && run.errorLog())
            run.errorLog()->quietError(rc::Unexpected, QStringLiteral("自動運転 - 買い目ファイル出力"), file, error);
        for (const QString &line : printedBetsLog(title, printed))
            run.Log(line, 0, false, true);
        if (run.mode() == AutoDriveRun::Mode::Live && run.options().testMode && m_reports)
            m_reports->SendPrintMail(run, index, QStringLiteral("_") + QString::number(account),
                printedBetsFile(title, {}, printed).join(QStringLiteral("\r\n")));
    }
}

// Writes the closing lines and saves the log before EndRace is called, so the saved log already
// contains them.
void TAutoDriveRace::endRace(AutoDriveRun &run, int index)
{
    run.Log(raceTitle(run.races()[index]) + QStringLiteral("の処理終了"));
    run.Log(QString(), 0, false);
    run.SaveLog();
    run.EndRace(index);
    pumpEvents();
}

} // namespace mirvek
