// netvote-paper: accepts IPAT bets into a ledger instead of a voting service.
//
// Settings file "netvotesetting.ini" in the program folder (read at every call;
// the program deletes it when the account's codes change):
//   [Paper]  StartBalance=<yen>        balance of an account new to the ledger (100000)
//            PurchasableCount=<n>      its purchasable count (1000)
//            DepositAmount=<yen>       what 即PAT入金 adds (10000)
//            SalesCloseMinutes=<n>     sales close n minutes before the post time (0)
//   [Fault]  Result=<code>             calls answer this code and accept nothing
//            FromCall=<n>              faults begin with call n since NetvoteSetHost (1)
//            Times=<n>                 ... and last n calls (all)
//            PartialStatus=<0/1 text>  the first faulty call refuses the lines at "1"
//            PartialResult=<code>      ... and answers this code (-15804)
//            SlowMs=<ms>               every call takes this long
//            ZeroAmount=1              lines are accepted, the amount answered is 0
//
// Sales close at the post time of the race as the program folder's race
// database (db/race.db) has it; a race it does not know is on sale.
//
// Codes (absolute value as "%.7d": screen, step, reason):
//   -1004 codes of the wrong length, -2004 a bet line that cannot be read,
//   -15803 balance too low, -15804 some lines refused, -15805 sales closed,
//   -15809 purchasable count used up, -15900 the ledger could not be written.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sqlite3.h>

#include "autovote/netvote.h"
#include "base/inifile.h"
#include "netvotepaper/paperledger.h"

using namespace mirvek;

namespace {

constexpr int CodeBadCodes = -1004;
constexpr int CodeBadLine = -2004;
constexpr int CodeBalance = -15803;
constexpr int CodePartial = -15804;
constexpr int CodeClosed = -15805;
constexpr int CodeCount = -15809;
constexpr int CodeLedger = -15900;

// What the host program supplied: an empty folder or a null clock makes programFolder() and now()
// fall back to their own sources.
struct Host
{
    QString folder;
    int64_t (*now)(void *) = nullptr;
    void *context = nullptr;
} g_host;
// Counts IPATBet calls only, and restarts at 0 when a usable host is set; the fault settings are
// measured against it.
int g_calls = 0;

// Takes the host's folder first, then the MIRVEK_HOME variable, then the folder of the running
// executable.
QString programFolder()
{
    if (!g_host.folder.isEmpty())
        return g_host.folder;
    const QByteArray home = qgetenv("MIRVEK_HOME");
    if (!home.isEmpty())
        return QFile::decodeName(home);
    return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
}

QDateTime now()
{
    return g_host.now ? QDateTime::fromMSecsSinceEpoch(g_host.now(g_host.context)) : QDateTime::currentDateTime();
}

// Allocates with new[] and hands ownership to the caller, who must give the text back through
// IPATDLLFreeString. The extra element holds the terminating zero.
netvote_char16 *newString(const QString &text)
{
    auto *out = new netvote_char16[static_cast<size_t>(text.size()) + 1];
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = text[i].unicode();
    out[text.size()] = 0;
    return out;
}

QString fromWide(const netvote_char16 *text)
{
    if (!text)
        return {};
    qsizetype n = 0;
    while (text[n])
        ++n;
    return QString::fromUtf16(text, n);
}

int popcount(const QString &mask)
{
    return static_cast<int>(mask.count(QLatin1Char('1')));
}

/** Yen of one line: stake × combinations (1 for a single combination; the product of the masks otherwise). */
qint64 lineAmount(const QString &line, bool *ok)
{
    *ok = false;
    // A line is exactly 72 digits. The code reads month and day at 1, course at 5, race at 7, the
    // combination kind at 9, three masks of 18 from 11 and the stake in units of 100 yen at 65.
    if (line.size() != 72)
        return 0;
    for (QChar c : line)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    const qint64 units = line.mid(65, 5).toLongLong();
    if (units <= 0)
        return 0;
    qint64 combinations = 1;
    // An empty mask is skipped rather than multiplied in as zero. With stake 00005 and masks
    // holding 3, 2 and 0 marks the line costs 5 × 100 × 6 = 3000 yen.
    if (line[9] != QLatin1Char('0')) {
        for (int m = 0; m < 3; ++m) {
            const int n = popcount(line.mid(11 + m * 18, 18));
            if (n > 0)
                combinations *= n;
        }
    } else if (popcount(line.mid(11, 18)) != 1) {
        // A single combination must have exactly one mark in its first mask, otherwise the line is
        // unreadable.
        return 0;
    }
    *ok = true;
    return units * 100 * combinations;
}

/** The post time of the race, invalid when the race database does not know it. */
QDateTime postTime(const QString &line, const QDate &today)
{
    const QString dbPath = QDir(programFolder()).filePath(QStringLiteral("db/race.db"));
    if (!QFile::exists(dbPath))
        return {};
    // The line carries only month and day, so the year is taken from the current date.
    const QDate date(today.year(), line.mid(1, 2).toInt(), line.mid(3, 2).toInt());
    sqlite3 *db = nullptr;
    QDateTime out;
    // Opened read-only, so a bet can neither create nor change the race database.
    if (sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *q = nullptr;
        if (sqlite3_prepare_v2(db,
                "SELECT 発走時刻 FROM レース詳細 WHERE 開催年月日 = ? AND 競馬場コード = ? AND レース番号 = ?", -1, &q,
                nullptr)
            == SQLITE_OK) {
            const QByteArray iso = date.toString(Qt::ISODate).toUtf8();
            const QByteArray course = line.mid(5, 2).toUtf8();
            sqlite3_bind_text(q, 1, iso.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(q, 2, course.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(q, 3, line.mid(7, 2).toInt());
            if (sqlite3_step(q) == SQLITE_ROW) {
                // A NULL column gives an empty text. That, like anything else that is not HHmm,
                // leaves the result invalid, and the race counts as on sale.
                const QString hhmm = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q, 0)));
                const QTime t = QTime::fromString(hhmm.trimmed(), QStringLiteral("HHmm"));
                if (t.isValid())
                    out = QDateTime(date, t);
            }
        }
        sqlite3_finalize(q);
    }
    // Needed even when opening failed, because SQLite normally hands out a handle in that case
    // too; closing a null handle does nothing.
    sqlite3_close(db);
    return out;
}

QString stepText(const QString &pp)
{
    // Step 00 has no text, and IPATDLLGetErrorCaption then shows the reason alone.
    if (pp == QLatin1String("00"))
        return {};
    if (pp == QLatin1String("01"))
        return QStringLiteral("処理：認証コードチェック");
    if (pp == QLatin1String("02"))
        return QStringLiteral("処理：投票パラメタ変換");
    if (pp == QLatin1String("15"))
        return QStringLiteral("処理：投票");
    return QStringLiteral("不明(") + pp + QStringLiteral(")");
}

QString reasonText(const QString &rrr)
{
    static const QList<QPair<QString, QString>> reasons = {
        { QStringLiteral("000"), QStringLiteral("結果コード：正常") },
        { QStringLiteral("004"), QStringLiteral("理由：パラメタが不正です") },
        { QStringLiteral("803"), QStringLiteral("理由：購入限度額を超過しました。購入限度額をご確認下さい") },
        { QStringLiteral("804"), QStringLiteral("理由：一部投票申込が受け付けられませんでした") },
        { QStringLiteral("805"), QStringLiteral("理由：締切または取消により、投票は受け付けられませんでした") },
        { QStringLiteral("809"),
            QStringLiteral("理由：１日の購入件数上限を超えるため、投票は受け付けられませんでした") },
        { QStringLiteral("900"), QStringLiteral("理由：ペーパー投票の台帳に書き込めませんでした") },
    };
    for (const auto &[code, text] : reasons)
        if (code == rrr)
            return text;
    // The Result setting can make a call answer any code, so an unlisted reason is shown with its
    // digits.
    return QStringLiteral("理由：不明(") + rrr + QStringLiteral(")");
}

} // namespace

extern "C" {

// Copies the folder text but keeps the clock function and its context as pointers, so both must
// stay valid until another host is set. A null host or a version below 1 returns to the fallbacks.
NETVOTE_EXPORT void NETVOTE_CALL NetvoteSetHost(const NetvoteHost *host)
{
    if (!host || host->version < 1) {
        g_host = {};
        return;
    }
    g_host.folder = host->program_folder ? QString::fromUtf8(host->program_folder) : QString();
    g_host.now = host->now_ms;
    g_host.context = host->context;
    g_calls = 0;
}

// Checks the codes, the shape of the bet text and the configured fault before it opens the ledger,
// so a call refused there leaves no trace in it. The lines are then judged one by one, and the
// accepted ones go to the ledger together. The status text has one character per line, '0' for
// accepted and '1' for refused.
NETVOTE_EXPORT int NETVOTE_CALL IPATBet(uintptr_t, const char *inet_id, const char *kanyusha_no, const char *ansho_no,
    const char *pars_no, const netvote_char16 *bets, int, int *accepted_amount, int *purchasable_count, int *fourth,
    int *balance, netvote_char16 **status_text)
{
    int dummy = 0;
    // Outputs the caller left null are pointed at a local, so the writes below need no further
    // checks.
    accepted_amount = accepted_amount ? accepted_amount : &dummy;
    purchasable_count = purchasable_count ? purchasable_count : &dummy;
    fourth = fourth ? fourth : &dummy;
    balance = balance ? balance : &dummy;
    *accepted_amount = *purchasable_count = *fourth = *balance = 0;
    if (status_text)
        *status_text = nullptr;
    // Counted before any check, so calls refused for bad codes or bad lines also move FromCall and
    // Times along.
    ++g_calls;

    const QString folder = programFolder();
    IniFile settings(QDir(folder).filePath(QStringLiteral("netvotesetting.ini")));
    settings.load();
    const QString f = QStringLiteral("Fault");
    const qint64 slow = settings.readInteger(f, QStringLiteral("SlowMs"), 0);
    if (slow > 0)
        QThread::msleep(static_cast<unsigned long>(slow));

    const QString text = fromWide(bets);
    QStringList lines;
    // Takes whole lines only, at most 50. A leftover piece is caught below by the modulo test.
    for (qsizetype i = 0; i + 72 <= text.size() && lines.size() < 50; i += 72)
        lines << text.mid(i, 72);
    // Starts as all refused, so an early return reports no line as accepted.
    QString status(lines.size(), QLatin1Char('1'));
    // Captures status by reference, so the text holds whatever has been decided by the time of the
    // return. The caller owns it.
    auto answer = [&](int code) {
        if (status_text)
            *status_text = newString(status);
        return code;
    };

    // A null code counts as length 0 and so fails the test below.
    const auto length = [](const char *s) { return s ? qstrlen(s) : 0; };
    if (length(inet_id) != 8 || length(kanyusha_no) != 8 || length(ansho_no) != 4 || length(pars_no) != 4)
        return answer(CodeBadCodes);
    if (lines.isEmpty() || text.size() % 72 != 0)
        return answer(CodeBadLine);

    const qint64 faultFrom = settings.readInteger(f, QStringLiteral("FromCall"), 1);
    const qint64 faultTimes = settings.readInteger(f, QStringLiteral("Times"), 0);
    // FromCall=3 with Times=2 makes calls 3 and 4 faulty; with Times at 0 the fault lasts from
    // call 3 onwards.
    const bool faultNow = g_calls >= faultFrom && (faultTimes <= 0 || g_calls < faultFrom + faultTimes);
    const int faultResult = static_cast<int>(settings.readInteger(f, QStringLiteral("Result"), 0));
    if (faultResult != 0 && faultNow)
        return answer(faultResult);
    // Applies to the call numbered FromCall alone. A nonzero Result has already answered that call
    // above, so PartialStatus works only without one.
    const QString partial = g_calls == faultFrom ? settings.readString(f, QStringLiteral("PartialStatus")) : QString();

    paper::PaperLedger ledger;
    QString why;
    if (!ledger.open(paper::ledgerPath(folder), &why))
        return answer(CodeLedger);
    const QString inetId = QString::fromLatin1(inet_id);
    const QString p = QStringLiteral("Paper");
    qint64 money = 0;
    int count = 0;
    if (!ledger.account(inetId, settings.readInteger(p, QStringLiteral("StartBalance"), 100000),
            static_cast<int>(settings.readInteger(p, QStringLiteral("PurchasableCount"), 1000)), &money, &count))
        return answer(CodeLedger);

    // Read once, so that the lines of one call are judged against the same time and the ledger
    // entry carries it too.
    const QDateTime moment = now();
    const qint64 closeMinutes = settings.readInteger(p, QStringLiteral("SalesCloseMinutes"), 0);
    QList<QPair<QString, qint64>> accepted;
    qint64 total = 0;
    int refusal = 0;
    // Each line is tested against what the earlier accepted ones have left. With a balance of 1000
    // and lines of 600, 500 and 400, the first is accepted, the second exceeds the remaining 400
    // and is refused, and the third still fits.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        bool ok = false;
        const qint64 amount = lineAmount(lines[i], &ok);
        int reason = 0;
        if (!ok) {
            reason = CodeBadLine;
        } else if (i < partial.size() && partial[i] == QLatin1Char('1')) {
            reason = static_cast<int>(settings.readInteger(f, QStringLiteral("PartialResult"), CodePartial));
        } else {
            // With a post time of 15:40 and SalesCloseMinutes=2, a bet is refused from 15:38:00
            // on. An invalid post time skips this test.
            const QDateTime post = postTime(lines[i], moment.date());
            if (post.isValid() && moment >= post.addSecs(-60 * closeMinutes))
                reason = CodeClosed;
            else if (amount > money - total)
                reason = CodeBalance;
            else if (count - accepted.size() <= 0)
                reason = CodeCount;
        }
        if (reason != 0) {
            // Keeps the reason of the first refused line, which may become the answer; later lines
            // are still tried.
            refusal = refusal ? refusal : reason;
            continue;
        }
        status[i] = QLatin1Char('0');
        accepted << qMakePair(lines[i], amount);
        total += amount;
    }
    if (!accepted.isEmpty()) {
        // Receives the balance and count as they stand after the bets. If it fails, the status
        // goes back to all refused, and the output numbers are still 0.
        if (!ledger.accept(inetId, moment, accepted, money - total, count - static_cast<int>(accepted.size()))) {
            status.fill(QLatin1Char('1'));
            return answer(CodeLedger);
        }
        // Reached only once the ledger has the bets. ZeroAmount changes just the amount answered
        // below, so the balance still falls by the real total.
        money -= total;
        count -= static_cast<int>(accepted.size());
    }
    *accepted_amount = settings.readBool(f, QStringLiteral("ZeroAmount"), false) ? 0 : static_cast<int>(total);
    *balance = static_cast<int>(money);
    *purchasable_count = count;
    if (refusal == 0)
        return answer(0);
    // With nothing accepted the first reason is the answer. With some accepted it is -15804,
    // unless PartialStatus was in force, when the first reason is given instead. Three lines with
    // only the second closed give status "010" and -15804; all three closed give "111" and -15805.
    return answer(accepted.isEmpty() ? refusal : (partial.isEmpty() ? CodePartial : refusal));
}

NETVOTE_EXPORT void NETVOTE_CALL IPATDLLGetErrorCaption(netvote_char16 **caption, int code)
{
    if (!caption)
        return;
    // Success has no caption: the caller gets null and has nothing to free.
    if (code == 0) {
        *caption = nullptr;
        return;
    }
    // Seven digits put the step at 2 and the reason at 4: -15804 becomes "0015804", step 15 and
    // reason 804.
    const QString digits = QString::asprintf("%.7d", code < 0 ? -code : code);
    const QString step = stepText(digits.mid(2, 2));
    const QString reason = reasonText(digits.mid(4, 3));
    *caption = newString(step.isEmpty() ? reason : step + QStringLiteral("\r\n") + reason);
}

// Adds the deposit to the account's balance. It neither reads the fault settings nor counts as a
// call. An account new to the ledger starts from StartBalance, so the defaults give 100000 + 10000
// = 110000 yen.
NETVOTE_EXPORT int NETVOTE_CALL IPATDLLSokuPatNyukin(
    uintptr_t, const char *inet_id, const char *kanyusha_no, const char *ansho_no, const char *pars_no)
{
    const auto length = [](const char *s) { return s ? qstrlen(s) : 0; };
    if (length(inet_id) != 8 || length(kanyusha_no) != 8 || length(ansho_no) != 4 || length(pars_no) != 4)
        return CodeBadCodes;
    const QString folder = programFolder();
    IniFile settings(QDir(folder).filePath(QStringLiteral("netvotesetting.ini")));
    settings.load();
    paper::PaperLedger ledger;
    QString why;
    const QString p = QStringLiteral("Paper");
    qint64 money = 0;
    int count = 0;
    // The steps run in this order and stop at the first failure, so no balance is set unless the
    // current one was read.
    if (!ledger.open(paper::ledgerPath(folder), &why)
        || !ledger.account(QString::fromLatin1(inet_id),
            settings.readInteger(p, QStringLiteral("StartBalance"), 100000),
            static_cast<int>(settings.readInteger(p, QStringLiteral("PurchasableCount"), 1000)), &money, &count)
        || !ledger.setBalance(
            QString::fromLatin1(inet_id), money + settings.readInteger(p, QStringLiteral("DepositAmount"), 10000)))
        return CodeLedger;
    return 0;
}

NETVOTE_EXPORT void NETVOTE_CALL IPATDLLFreeString(netvote_char16 *text)
{
    // Must stay delete[] to match the new[] in newString; a null pointer is harmless.
    delete[] text;
}

} // extern "C"
