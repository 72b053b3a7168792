/*
 * Places the bets of one race through one of three channels: the local data link, the card library
 * or the IPAT library. Vote() picks the channel, voteLocal() or voteIpat() cuts the bet lines into
 * chunks and retries them, and call() makes each single call. Around every call the journal gets
 * an intent before and an outcome after, so a crash leaves a trace of bets that may stand. The
 * chunk results collect in m_results, from which ReportAccountResult() derives the accepted
 * amount, the log text and the mail part. ReportJournal() uses the same journal to keep races with
 * a recorded intent from being voted again.
 */
#include "autovote/votedispatch.h"

#include <cstdlib>

#include "app/codes.h"
#include "app/config.h"
#include "app/errorlog.h"
#include "autovote/votejournal.h"
#include "autovote/votinglog.h"
#include "base/clock.h"
#include "base/eventpump.h"
#include "base/resultcodes.h"
#include "platform/cardvotelibrary.h"
#include "platform/datalinkcontrol.h"

namespace mirvek {

namespace {

// A call carries at most 50 bet lines. The chunk limits therefore cover 54 × 50 = 2700 lines for
// IPAT and the card, and 60 × 50 = 3000 lines for local races.
constexpr int ChunkSize = 50;
constexpr int IpatChunks = 54;
constexpr int LocalChunks = 60;

// The race number gets at least two digits, so race 5 appears as the course name followed by 05R.
QString raceTitle(const RaceKanriWork &race)
{
    return courseName(race.courseCode) + QString::asprintf("%.2d", race.raceNo) + QStringLiteral("R");
}

// Turns the two-digit step part of a local result code into text. Step 00 has an empty text, while
// a step missing from the table is shown with its digits.
QString stepText(const QString &step)
{
    static const QList<QPair<QString, QString>> steps = {
        { QStringLiteral("00"), QString() },
        { QStringLiteral("01"), QStringLiteral("処理：認証コードチェック") },
        { QStringLiteral("02"), QStringLiteral("処理：投票パラメタ変換") },
        { QStringLiteral("03"), QStringLiteral("処理：コンボ情報取得") },
        { QStringLiteral("11"), QStringLiteral("処理：トップページへのアクセス") },
        { QStringLiteral("12"), QStringLiteral("処理：ログイン") },
        { QStringLiteral("13"), QStringLiteral("処理：ログアウト") },
        { QStringLiteral("14"), QStringLiteral("処理：投票要領情報取得") },
        { QStringLiteral("15"), QStringLiteral("処理：投票") },
        { QStringLiteral("16"), QStringLiteral("処理：合計確認") },
        { QStringLiteral("17"), QStringLiteral("処理：投票結果") },
        { QStringLiteral("22"), QStringLiteral("処理：照会ページへのアクセス") },
        { QStringLiteral("31"), QStringLiteral("処理：入金ページへのアクセス") },
        { QStringLiteral("32"), QStringLiteral("処理：入金指示") },
        { QStringLiteral("33"), QStringLiteral("処理：入金確認") },
        { QStringLiteral("34"), QStringLiteral("処理：入金結果") },
    };
    for (const auto &[code, text] : steps)
        if (code == step)
            return text;
    return QStringLiteral("不明(") + step + QStringLiteral(")");
}

// Turns the three-digit reason part of a local result code into text. A reason missing from the
// table keeps its digits: 605 becomes 理由：不明(605).
QString reasonText(const QString &reason)
{
    static const QList<QPair<QString, QString>> reasons = {
        { QStringLiteral("000"), QStringLiteral("結果コード：正常") },
        { QStringLiteral("001"), QStringLiteral("理由：パラメタにデータがありません") },
        { QStringLiteral("002"), QStringLiteral("理由：通信タイムオーバーとなりました") },
        { QStringLiteral("003"), QStringLiteral("理由：アクセスに失敗しました") },
        { QStringLiteral("004"), QStringLiteral("理由：パラメタが不正です") },
        { QStringLiteral("005"), QStringLiteral("理由：ログインまたはログアウトに失敗") },
        { QStringLiteral("006"), QStringLiteral("理由：対象競馬場なし") },
        { QStringLiteral("007"), QStringLiteral("理由：開催情報ファイル取得に失敗") },
        { QStringLiteral("008"), QStringLiteral("理由：投票画面遷移に失敗") },
        { QStringLiteral("601"), QStringLiteral("理由：開催情報エラー") },
        { QStringLiteral("602"), QStringLiteral("理由：式別エラー") },
        { QStringLiteral("603"), QStringLiteral("理由：式別取消") },
        { QStringLiteral("604"), QStringLiteral("理由：レース番号エラー") },
        { QStringLiteral("606"), QStringLiteral("理由：馬／枠番エラー") },
        { QStringLiteral("607"), QStringLiteral("理由：出走取消／除外") },
        { QStringLiteral("609"), QStringLiteral("理由：投票内容エラー") },
        { QStringLiteral("610"), QStringLiteral("理由：同枠取消") },
        { QStringLiteral("699"), QStringLiteral("理由：フォーマットエラー") },
        { QStringLiteral("799"), QStringLiteral("理由：投票が受け付けられませんでした") },
        { QStringLiteral("800"), QStringLiteral("理由：楽天サイトシステムエラー") },
        { QStringLiteral("801"), QStringLiteral("理由：楽天サイトがサービスを停止している") },
        { QStringLiteral("802"), QStringLiteral("理由：楽天サイトとの通信失敗") },
        { QStringLiteral("803"), QStringLiteral("理由：購入限度額を超過しました。購入限度額をご確認下さい") },
        { QStringLiteral("804"), QStringLiteral("理由：一部投票申込が受け付けられませんでした") },
        { QStringLiteral("805"), QStringLiteral("理由：締切または取消により、投票は受け付けられませんでした") },
        { QStringLiteral("806"), QStringLiteral("理由：発売開始前、または開催情報エラー") },
        { QStringLiteral("807"), QStringLiteral("理由：暗証番号が違います") },
        { QStringLiteral("808"), QStringLiteral("理由：暗証番号がロックされています") },
        { QStringLiteral("809"),
            QStringLiteral("理由：１日の購入件数上限を超えるため、投票は受け付けられませんでした") },
        { QStringLiteral("810"), QStringLiteral("理由：投票金額の入力ミスです") },
        { QStringLiteral("811"), QStringLiteral("理由：MAX受付IDオーバー") },
        { QStringLiteral("812"), QStringLiteral("理由：サービス終了済み") },
        { QStringLiteral("813"), QStringLiteral("理由：コール数オーバー") },
        { QStringLiteral("814"), QStringLiteral("理由：加入者仕掛中") },
        { QStringLiteral("815"), QStringLiteral("理由：入力パラメータエラー") },
        { QStringLiteral("816"), QStringLiteral("理由：楽天本会員でも準会員でもない") },
        { QStringLiteral("817"), QStringLiteral("理由：楽天準会員") },
        { QStringLiteral("818"), QStringLiteral("理由：規約に同意していない") },
        { QStringLiteral("819"), QStringLiteral("理由：暗証番号認証トークン不正") },
        { QStringLiteral("820"), QStringLiteral("理由：暗証番号認証トークン有効期限切れ") },
        { QStringLiteral("821"), QStringLiteral("理由：暗証番号が未入力") },
        { QStringLiteral("897"), QStringLiteral("理由：不正な操作が行われました") },
        { QStringLiteral("898"), QStringLiteral("理由：応答がありません(取消馬指定ありまたはパラメタ不正)") },
        { QStringLiteral("899"), QStringLiteral("理由：締切後または取消馬指定ありまたは購入限度額オーバー") },
        { QStringLiteral("900"), QStringLiteral("理由：エラー全般（原因が特定できません）") },
        { QStringLiteral("901"), QStringLiteral("理由：キャンセルされました") },
        { QStringLiteral("902"), QStringLiteral("理由：楽天ウェブサービス内のエラー（api logic error）") },
        { QStringLiteral("903"), QStringLiteral("理由：メンテナンス・リクエスト過多（service unavailable）") },
        { QStringLiteral("904"), QStringLiteral("理由：メンテナンス・リクエスト過多（api system error）") },
        { QStringLiteral("999"), QStringLiteral("理由：予期せぬエラーが発生しました") },
    };
    for (const auto &[code, text] : reasons)
        if (code == reason)
            return text;
    return QStringLiteral("理由：不明(") + reason + QStringLiteral(")");
}

// The status holds a mark per bet line, and 0 is the mark of an accepted one. A single 0 is enough
// here; an empty status means nothing accepted.
bool anyAccepted(const QString &status)
{
    return status.contains(QLatin1Char('0'));
}

} // namespace

// ipat, local, errorLog and judge may be null, as they are tested before use. The journal is used
// without a test and must exist, and what is passed by pointer or reference has to outlive this
// object.
TVoteDispatch::TVoteDispatch(TConfig &config, DispatchSettings settings, NetvoteLibrary *ipat, DataLinkControl *local,
    VoteJournal *journal, TErrorLog *errorLog, RaceJudge *judge)
    : m_config(config)
    , m_settings(settings)
    , m_ipat(ipat)
    , m_local(local)
    , m_journal(journal)
    , m_errorLog(errorLog)
    , m_judge(judge)
{ }

// Tells whether the reason part of a code is in the 8xx range, whatever the sign: -15805 gives
// 15805 / 100 = 158, whose last digit is 8. Widening to 64 bits first keeps abs() defined for the
// smallest int.
bool TVoteDispatch::hundredsDigitIs8(int code)
{
    return (std::abs(static_cast<qint64>(code)) / 100) % 10 == 8;
}

// Reads the stake of one bet line. The line length tells the two layouts apart: from 90 characters
// on the amount starts at offset 83, otherwise at 65. The five digits count hundreds of yen, so
// 00012 means 1200 yen; text that is not a number gives 0.
qint64 TVoteDispatch::lineYen(const QString &line)
{
    const int at = line.size() >= 90 ? 83 : 65;
    return line.mid(at, 5).toLongLong() * 100;
}

// Splits a local result code into step and reason. -17898 becomes 17898, which is step 17 and
// reason 898; -202 is padded to 00202, which is step 00 and reason 202.
QString TVoteDispatch::localCaption(int code)
{
    const QString digits = QString::asprintf("%.5d", std::abs(code));
    return stepText(digits.left(2)) + QStringLiteral("\r\n") + reasonText(digits.mid(2, 3));
}

// Course codes above 10 are explained by the tables here, the rest by the library that produced
// the code. The result is empty when that library is not loaded.
QString TVoteDispatch::ErrorCaption(int code, const QString &courseCode, int account)
{
    if (courseCode.toInt() > 10)
        return localCaption(code);
    if (account == 6)
        return m_card && m_card->isLoaded() ? m_card->errorInfo(code) : QString();
    return m_ipat && m_ipat->isLoaded() ? m_ipat->errorCaption(code) : QString();
}

// Reports a race or account that is not voted. With a judge the reason goes out through the cancel
// mail, otherwise into the run log.
void TVoteDispatch::giveUp(AutoDriveRun &run, int index, const QString &reason)
{
    if (m_judge)
        m_judge->SendCancelMail(run, index, reason);
    else
        run.Log(reason);
}

// Votes the lines of one race for one account and sets accepted to the yen amount taken.
// rc::Failed means that voting was given up or that an intent could not be recorded. rc::Ok does
// not mean that the bets were accepted, since refused calls end with it too; callers have to look
// at accepted.
int TVoteDispatch::Vote(AutoDriveRun &run, int index, int account, const QStringList &lines, qint32 *accepted)
{
    *accepted = 0;
    // Results of the previous account or race must not enter this report.
    m_results.clear();
    const RaceKanriWork &race = run.races()[index];
    if (m_journal->hasEarlierIntent(race.courseCode, race.raceNo)) {
        // A call of an earlier run may have placed these bets: only the user can tell.
        giveUp(run, index,
            raceTitle(race)
                + QStringLiteral("は以前の投票記録があるため投票しません（mirvek-cli votes で確認して下さい）"));
        return rc::Failed;
    }
    int result = rc::Ok;
    // The race decides first: a race that is not central goes to the local channel whatever the
    // account number. For central races account 6 is the card and 1 to 5 are the IPAT rows.
    if (!race.isCentral()) {
        if (!m_local) {
            giveUp(run, index, QStringLiteral("地方競馬の投票口（UmaConn）が使えないため、このレースの投票を中止"));
            return rc::Failed;
        }
        result = voteLocal(run, index, lines);
    } else if (account == 6) {
        if (!m_card || !m_card->isLoaded()) {
            const QString name
                = m_card && !m_card->fileName().isEmpty() ? m_card->fileName() : QStringLiteral("cardvote");
            giveUp(run, index,
                QStringLiteral("カード投票ライブラリ（") + name
                    + QStringLiteral("）が読み込めないため、UMACA（口座6）の投票を中止")
                    + (m_cardProblem.isEmpty() ? QString() : QStringLiteral("\r\n") + m_cardProblem));
            return rc::Failed;
        }
        result = voteIpat(run, index, account, lines);
    } else if (!m_ipat || !m_ipat->isLoaded()) {
        const QString name = m_ipat && !m_ipat->path().isEmpty() ? m_ipat->path() : QStringLiteral("netvote");
        giveUp(run, index,
            QStringLiteral("投票ライブラリ（") + name + QStringLiteral("）が読み込めないため、このレースの投票を中止")
                + (m_libraryProblem.isEmpty() ? QString() : QStringLiteral("\r\n") + m_libraryProblem));
        // The range test stands before the array access in the same condition, so account - 1 is
        // always a valid index when it is used.
        return rc::Failed;
    } else if (account < 1 || account > 5 || m_config.ipatAccounts[account - 1].inetId.isEmpty()) {
        giveUp(run, index,
            QStringLiteral("投票口座") + QString::number(account)
                + QStringLiteral("の認証コードが設定されていないため、この口座の投票を中止"));
        return rc::Failed;
    } else {
        result = voteIpat(run, index, account, lines);
    }
    *accepted = ReportAccountResult(run, index, account, lines);
    return result;
}

// Makes one betting call for one chunk, framed by journal and voting log. False means that no call
// was made because the intent could not be written. True means only that the call took place;
// whether bets were accepted is in result.
bool TVoteDispatch::call(AutoDriveRun &run, int index, int account, int chunk, const QStringList &raceLines,
    const QStringList &chunkLines, TohyoKekkaWork *result)
{
    const RaceKanriWork &race = run.races()[index];
    const bool local = !race.isCentral();
    qint64 amount = 0;
    for (const QString &line : chunkLines)
        amount += lineYen(line);
    // The stamp that identifies the run in the journal is the meeting date followed by the run's
    // start time.
    const QString runStamp = run.options().meetingDate.toString(QStringLiteral("yyyyMMdd")) + run.startTime();
    QString why;
    const QString id = m_journal->writeIntent(
        runStamp, run.clock()->now(), race.courseCode, race.raceNo, account, chunk, chunkLines, amount, &why);
    if (id.isEmpty()) {
        // Without a durable intent the call is not made: a crash could otherwise hide a placed bet.
        run.Log(QStringLiteral("投票記録（ジャーナル）に書き込めないため投票しません（") + why + QStringLiteral("）"));
        if (m_errorLog)
            m_errorLog->quietError(rc::Failed, QStringLiteral("自動運転 - 投票記録"), m_journal->path(), why);
        return false;
    }

    // The lines are joined without a separator.
    const QString data = chunkLines.join(QString());
    *result = TohyoKekkaWork();
    // called separates a chunk that was answered with zeros from one that was never sent;
    // ReportAccountResult() relies on it. The reset above keeps values of an earlier attempt out
    // of this one.
    result->called = true;
    if (local) {
        QString status;
        int balance = 0, count = 0, yen = 0;
        result->result = m_local->bet(m_config.rakutenAccount.anshoNo, data, 1, &status, &balance, &count, &yen);
        result->status = status;
        result->balance = balance;
        result->purchasable = count;
        result->accepted = yen;
    } else if (account == 6) {
        const UmacaAccount &c = m_config.umacaAccount;
        const CardBetResult card = m_card->bet(0, c.cardNo, c.birthday, c.anshoNo, data, 1);
        result->result = card.code;
        result->accepted = card.total;
        result->purchasable = card.count;
        result->balance = card.balance;
        result->status = card.status;
    } else {
        const IpatAccount &a = m_config.ipatAccounts[account - 1];
        m_ipat->bet(IpatCodes { a.inetId, a.kanyushaNo, a.anshoNo, a.parsNo }, data, 1, result);
    }
    pumpEvents();
    // An error code is logged even if part of the chunk was accepted, as code and amount are
    // independent.
    if (result->result != 0 && m_errorLog)
        m_errorLog->write((local                 ? QStringLiteral("楽天投票エラー エラーコード=")
                                  : account == 6 ? QStringLiteral("UMACA投票エラー エラーコード=")
                                                 : QStringLiteral("IPAT投票エラー エラーコード="))
            + QString::number(result->result));

    // Lines the status marks accepted while the amount says nothing: the
    // bets stand, so they are counted and logged rather than voted again.
    if (result->accepted < 1 && anyAccepted(result->status)) {
        qint64 yen = 0;
        // The amount is rebuilt from the stakes: accepted lines of 500 and 1200 yen give 1700.
        // With accepted at 1 or more the retry loops stop, which keeps these bets from being
        // placed twice.
        for (const QString &line : acceptedChunkLines(chunkLines, 0, result->status))
            yen += lineYen(line);
        result->accepted = static_cast<qint32>(yen);
        run.Log(QStringLiteral("受付金額0円の応答ですが受付済みの買い目があります（受付状況から") + QString::number(yen)
            + QStringLiteral("円として扱います）"));
    }

    // The voting-log lines before the outcome: a crash in between leaves an
    // unconfirmed intent, never a logged outcome without its lines.
    VoteLogCall logCall;
    logCall.runStart = run.startTime();
    logCall.voteSequence = run.voteSequence();
    logCall.votedAt = run.clock()->now();
    logCall.raceDate = run.options().meetingDate;
    // Local races have a single account, logged as number 1 with an empty account code.
    logCall.account = local ? 1 : account;
    logCall.accountCode = local ? QString()
        : account == 6          ? m_config.umacaAccount.cardNo
                                : m_config.ipatAccounts[account - 1].inetId;
    const QString folder = m_journal->folder();
    // The log writers get all lines of the race together with the chunk number, not the lines of
    // this chunk alone.
    const int logged = local ? WriteLocalLog(folder, chunk, raceLines, result->status, logCall, &why)
                             : WriteCentralLog(folder, chunk, raceLines, result->status, logCall, &why);
    // The bets are already placed at this point, so a failed log is reported but does not stop the
    // outcome from being written.
    if (logged != rc::Ok) {
        if (m_errorLog)
            m_errorLog->quietError(rc::Unexpected,
                local ? QStringLiteral("自動運転 - 地方投票ログ出力") : QStringLiteral("自動運転 - 中央投票ログ出力"),
                folder, why);
        run.Log((local ? QStringLiteral("地方投票ログ出力で例外エラーが発生（")
                       : QStringLiteral("中央投票ログ出力で例外エラーが発生（"))
            + why + QStringLiteral("）"));
    }
    // A failure here still returns true, because the call was made. The intent then stays without
    // an outcome, which is the state ReportJournal() lists as unconfirmed.
    if (!m_journal->writeOutcome(id, run.clock()->now(), result->result, result->accepted, result->status, &why)) {
        run.Log(QStringLiteral("投票記録（ジャーナル）に結果を書き込めません（") + why + QStringLiteral("）"));
        if (m_errorLog)
            m_errorLog->quietError(rc::Failed, QStringLiteral("自動運転 - 投票記録"), m_journal->path(), why);
    }
    return true;
}

// Sends the lines chunk by chunk to the IPAT library or, for account 6, to the card library.
// Vote() has already checked that the library is loaded and the account number is valid.
int TVoteDispatch::voteIpat(AutoDriveRun &run, int index, int account, const QStringList &lines)
{
    const bool card = account == 6;
    const QString name = card ? m_config.umacaAccount.name : m_config.ipatAccounts[account - 1].name;
    run.Log(QStringLiteral("使用投票口座 = ") + name + QStringLiteral("  ") + QStringLiteral("買い目の数 = ")
        + QString::number(lines.size()));
    // One result per possible chunk is created up front, so the index in m_results equals the
    // chunk number. Chunks that are never sent keep called unset.
    m_results = QList<TohyoKekkaWork>(IpatChunks);
    for (int c = 0; c < IpatChunks; ++c) {
        // mid() returns a shorter list at the end and an empty one past it: 120 lines give chunks
        // of 50, 50 and 20, and the fourth pass ends the loop.
        const QStringList chunk = lines.mid(c * ChunkSize, ChunkSize);
        if (chunk.isEmpty())
            break;
        bool stop = false;
        // retryCount counts the repeats after the first attempt, so a value of 2 allows three
        // calls. Each attempt goes through call() and gets an intent of its own.
        for (int attempt = 0; attempt <= m_settings.retryCount; ++attempt) {
            if (card) {
                const UmacaAccount &c = m_config.umacaAccount;
                m_config.cardvoteCodeSwitch(UmacaCodes { c.cardNo, c.birthday, c.anshoNo });
            } else {
                m_config.netvoteCodeSwitch(account);
            }
            if (!call(run, index, account, c, lines, chunk, &m_results[c]))
                return rc::Failed;
            // Any accepted amount ends the attempts, even a partial one, because sending the chunk
            // again would repeat the bets that stand.
            if (m_results[c].accepted >= 1)
                break;
            run.Log(QStringLiteral("IPAT投票時エラー"));
            // The course code 01 is passed only to steer ErrorCaption() past its local branch to
            // the library's own text.
            if (m_errorLog)
                m_errorLog->quietError(m_results[c].result, QStringLiteral("自動運転 - IPAT投票"),
                    raceTitle(run.races()[index]), ErrorCaption(m_results[c].result, QStringLiteral("01"), account));
            // A code with 8 in the hundreds place ends this chunk and all later ones. After other
            // errors the attempts are used up and the next chunk follows.
            if (hundredsDigitIs8(m_results[c].result)) {
                stop = true;
                break;
            }
            // There is no wait after the last attempt, since nothing is repeated then.
            if (attempt < m_settings.retryCount)
                run.clock()->wait(qint64(m_settings.retryWaitSeconds) * 1000);
        }
        if (stop)
            break;
    }
    return rc::Ok;
}

// Makes sure a betting session is open for the current account. The session state lives in the
// configuration, so a login is reused across chunks and races.
bool TVoteDispatch::localLogin(AutoDriveRun &run)
{
    const RakutenAccount &r = m_config.rakutenAccount;
    const UmaConnLogin mine { r.userId, r.password, r.anshoNo };
    // A session opened with other credentials has to be closed first, otherwise the bets would go
    // to the former account.
    if (m_config.umaConnLoginOpen && !(m_config.umaConnLoginAccount == mine)) {
        (void)m_local->betLogout(); // a failed logout leaves nothing to undo: the next login reopens
        m_config.umaConnLoginOpen = false;
    }
    if (m_config.umaConnLoginOpen)
        return true;
    int code = m_local->betLogin(r.userId, r.password);
    // This code gets one logout and one further login; whatever the second login returns is final
    // for this attempt.
    if (code == -202) {
        (void)m_local->betLogout(); // a failed logout leaves nothing to undo: the next login reopens
        code = m_local->betLogin(r.userId, r.password);
    }
    if (code != 0) {
        run.Log(QStringLiteral("楽天ログイン時エラー"));
        if (m_errorLog)
            m_errorLog->quietError(code, QStringLiteral("自動運転 - 楽天ログイン"), QString(), QString());
        return false;
    }
    // The credentials are stored together with the flag, so the comparison at the top can notice a
    // later change of account.
    m_config.umaConnLoginOpen = true;
    m_config.umaConnLoginAccount = mine;
    return true;
}

// Sends the lines of a local race chunk by chunk, like voteIpat(), but needs an open login before
// each call and treats one result code differently.
int TVoteDispatch::voteLocal(AutoDriveRun &run, int index, const QStringList &lines)
{
    run.Log(QStringLiteral("使用投票口座 = 楽天銀行  買い目の数 = ") + QString::number(lines.size()));
    m_results = QList<TohyoKekkaWork>(LocalChunks);
    for (int c = 0; c < LocalChunks; ++c) {
        const QStringList chunk = lines.mid(c * ChunkSize, ChunkSize);
        if (chunk.isEmpty())
            break;
        bool stop = false;
        for (int attempt = 0; attempt <= m_settings.retryCount; ++attempt) {
            // Shared by the two places that repeat an attempt, a failed login and a refused call;
            // it does nothing on the last attempt.
            const auto wait = [&] {
                if (attempt < m_settings.retryCount)
                    run.clock()->wait(qint64(m_settings.retryWaitSeconds) * 1000);
            };
            if (!localLogin(run)) {
                wait();
                continue;
            }
            if (!call(run, index, 1, c, lines, chunk, &m_results[c]))
                return rc::Failed;
            const int code = m_results[c].result;
            // An error outside the 8xx range closes the session, so the next attempt or chunk logs
            // in afresh. This stands before the test of the accepted amount and so also applies
            // when part of the chunk was taken.
            if (code != 0 && !hundredsDigitIs8(code)) {
                (void)m_local->betLogout(); // a failed logout leaves nothing to undo: the next login reopens
                m_config.umaConnLoginOpen = false;
            }
            if (m_results[c].accepted >= 1)
                break;
            run.Log(QStringLiteral("楽天投票時エラー"));
            if (m_errorLog)
                m_errorLog->quietError(
                    code, QStringLiteral("自動運転 - 楽天投票"), raceTitle(run.races()[index]), localCaption(code));
            // 8xx codes end the voting for this race, with -17898 as the exception. Its hundreds
            // digit is 8 as well, so the session stays open, but the chunk is tried again after
            // the wait.
            if (code != -17898 && hundredsDigitIs8(code)) {
                stop = true;
                break;
            }
            wait();
        }
        if (stop)
            break;
    }
    return rc::Ok;
}

// Sums up the chunk results of one account, writes them to the run log and hands them to the judge
// for the mail. Returns the accepted yen amount.
qint32 TVoteDispatch::ReportAccountResult(AutoDriveRun &run, int index, int account, const QStringList &lines)
{
    const RaceKanriWork &race = run.races()[index];
    int code = 0;
    qint64 sum = 0;
    for (const TohyoKekkaWork &r : m_results) {
        // The code is taken before the amount is tested, so a chunk that ends the loop still
        // contributes its error. Of several errors the last one read is shown.
        if (r.result != 0)
            code = r.result;
        if (r.accepted < 1)
            break;
        sum += r.accepted;
    }
    QString message;
    if (code == 0) {
        message = QStringLiteral("投票結果正常");
    } else {
        // An error with nothing accepted counts as a failed vote, one with an accepted amount as a
        // partly failed vote.
        message = (sum == 0 ? QStringLiteral("投票エラー（コード=") : QStringLiteral("一部投票エラー（コード="))
            + QString::number(code) + QStringLiteral("）") + QStringLiteral("\r\n")
            + ErrorCaption(code, race.courseCode, account);
    }
    run.Log(QStringLiteral("投票結果 …… ") + message);
    run.Log(QStringLiteral("投票金額 = ") + QString::number(sum) + QStringLiteral("円"));
    if (m_judge) {
        AccountVoteReport report;
        report.account = account;
        report.accountName = !race.isCentral() ? QStringLiteral("楽天銀行")
            : account == 6                     ? m_config.umacaAccount.name
                                               : m_config.ipatAccounts[static_cast<size_t>(account - 1)].name;
        report.accepted = sum;
        report.lines = lines;
        report.resultMessage = message;
        report.substitutes = race.substitutes;
        for (const TohyoKekkaWork &r : m_results) {
            // The status of every chunk is added, sent or not, so the position in the list remains
            // the chunk number.
            report.chunkStatuses << r.status;
            // Only chunks that were sent may set the balance, so the report ends up with the
            // figures of the last call and not with the blanks of unused entries.
            if (r.called) {
                report.balance = r.balance;
                report.purchasableCount = r.purchasable;
            }
        }
        m_judge->AppendAccountMailPart(run, index, report);
    }
    return static_cast<qint32>(sum);
}

// Carries over what the journal knows into a run. Entries without an outcome are written to the
// log so that the user can check them, and their number is returned.
int TVoteDispatch::ReportJournal(AutoDriveRun &run, const VoteJournal &journal, TErrorLog *errorLog)
{
    const QList<JournalEntry> open = journal.unconfirmed();
    for (const JournalEntry &e : open) {
        const QString text = QStringLiteral("未確認 ") + VoteJournal::describe(e)
            + QStringLiteral("（投票の結果が記録されていません。投票サイトで確認して下さい）");
        run.Log(text);
        if (errorLog)
            errorLog->quietError(rc::Failed, QStringLiteral("自動運転 - 未確認の投票"), VoteJournal::describe(e),
                QStringLiteral("未確認"));
    }
    for (int i = 0; i < run.races().size(); ++i) {
        const RaceKanriWork &race = run.races()[i];
        // Races are matched through hasIntent() and not through the list above. Marking them as
        // processed keeps the run from betting on them a second time.
        if (!race.processed && journal.hasIntent(race.courseCode, race.raceNo))
            run.markProcessed(i);
    }
    return static_cast<int>(open.size());
}

} // namespace mirvek
