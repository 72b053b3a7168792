/*
 * Implements the C interface of the library on top of TIPAT. Each voting or inquiry call zeroes
 * its out values, builds a CallScope for its environment, runs the dialogue with decoded
 * credentials, wipes them and copies the figures back. Exceptions inside those calls are turned
 * into a result code, since they must not cross the C boundary. Strings handed out are allocated
 * with malloc here and have to come back through CardvoteFreeString. The only state that outlasts
 * a call is the environment override and the static arguments of a temporary Qt application.
 */
#include "cardvote/cardvote.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/sjis.h"
#include "base/clock.h"
#include "cardvote/betrecords.h"
#include "cardvote/codes.h"
#include "cardvote/environment.h"
#include "cardvote/hostenvironment.h"
#include "cardvote/tipat.h"
#include "cardvote/views.h"

namespace mirvek::cardvote {

namespace {

// Not owned; null means that each call builds its own environment.
Environment *g_override = nullptr;

/**
 * Everything one exported call runs with: the override, or an environment of
 * the calling process. A caller without a Qt application gets one for the
 * length of the call (headless, so only unattended votes work there).
 */
class CallScope
{
public:
    explicit CallScope(uintptr_t hostWindow)
    {
        // With an override nothing else is set up: m_own keeps its defaults and no application or
        // window object is created.
        if (g_override) {
            m_env = g_override;
            return;
        }
        if (!QCoreApplication::instance()) {
            // QCoreApplication keeps references to argc and argv for its whole life, so they must
            // not be locals of this constructor.
            static int argc = 1;
            static char name[] = "cardvote";
            static char *argv[] = { name, nullptr };
            m_app = std::make_unique<QCoreApplication>(argc, argv);
        }
        m_own.programFolder = callingProgramFolder();
        m_own.programFileName = callingProgramFileName();
        m_own.clock = &m_clock;
        m_ui = createHostUi(static_cast<quintptr>(hostWindow));
        m_own.ui = m_ui.get();
        m_own.sites = SiteSettings::load(m_own.programFolder);
        m_env = &m_own;
    }

    Environment &env() { return *m_env; }

private:
    // Members are destroyed in reverse order, so the application, declared first, outlives the
    // windows and the clock. m_own holds plain pointers to m_clock and m_ui, which are valid only
    // as long as this scope.
    std::unique_ptr<QCoreApplication> m_app;
    SystemClock m_clock;
    std::unique_ptr<CardvoteUi> m_ui;
    Environment m_own;
    Environment *m_env = nullptr;
};

// A null pointer becomes an empty string. Lengths are not checked at this point.
Credentials credentialsOf(const char *card, const char *birth, const char *pin)
{
    Credentials c;
    c.cardNumber = card ? sjis::toUnicode(QByteArrayView(card, static_cast<qsizetype>(std::strlen(card)))) : QString();
    c.birthDate
        = birth ? sjis::toUnicode(QByteArrayView(birth, static_cast<qsizetype>(std::strlen(birth)))) : QString();
    c.pin = pin ? sjis::toUnicode(QByteArrayView(pin, static_cast<qsizetype>(std::strlen(pin)))) : QString();
    return c;
}

// Allocates one unit more than the text for the terminator, so an empty text still gives a block
// that must be freed. Returns null when memory runs out.
cardvote_char16 *newString(const QString &text)
{
    const size_t size = static_cast<size_t>(text.size());
    auto *out = static_cast<cardvote_char16 *>(std::malloc((size + 1) * sizeof(cardvote_char16)));
    if (!out)
        return nullptr;
    std::memcpy(out, text.utf16(), size * sizeof(cardvote_char16));
    out[size] = 0;
    return out;
}

// Ignores a null target and limits the value to the int range: a sum of 3000000000 is reported as
// 2147483647 and does not wrap round.
void setOut(int *out, qint64 value)
{
    if (out)
        *out = static_cast<int>(std::clamp<qint64>(value, INT32_MIN, INT32_MAX));
}

// Only 1 counts as unattended; 2 or -1 is manual, the same test as in canRun and setAutomatic.
QString methodText(int automatic)
{
    return automatic == 1 ? QStringLiteral("自動") : QStringLiteral("手動");
}

// Unattended votes need no windows; a user confirming pages does.
bool canRun(Environment &env, int automatic)
{
    return automatic == 1 || (env.ui && env.ui->interactive());
}

} // namespace

// Read when a CallScope is built, so a change affects the next call; a running one keeps the
// pointer it took.
void setEnvironmentOverride(Environment *env)
{
    g_override = env;
}

Environment *environmentOverride()
{
    return g_override;
}

} // namespace mirvek::cardvote

using namespace mirvek;
using namespace mirvek::cardvote;

extern "C" {

// Logs the request, votes the records in the caller's order on one site and reports the figures
// whether or not the vote succeeded.
CARDVOTE_EXPORT int CARDVOTE_CALL UMACABet(uintptr_t host_window, const char *card_number, const char *birth_date,
    const char *pin, const cardvote_char16 *bets, int automatic, int *total, int *count, int *balance,
    cardvote_char16 **status_text)
{
    setOut(total, 0);
    setOut(count, 0);
    setOut(balance, 0);
    // Set before the first return, so that the caller gets an empty string even when the count is
    // refused.
    if (status_text)
        *status_text = newString(QString());
    const QString betText = bets ? QString::fromUtf16(bets) : QString();
    // Integer division ignores an incomplete tail: 150 characters give 2 records and the last 6
    // are dropped.
    const qsizetype recordCount = betText.size() / kCardRecordLength;
    // The bare reason for a bad parameter, without step or screen. It is returned before a scope
    // exists, so nothing is logged.
    if (recordCount == 0 || recordCount > kMaxBetsPerCall)
        return -4;
    try {
        CallScope scope(host_window);
        Environment &env = scope.env();
        const QStringList records = splitCardBetString(betText);
        TIPAT ipat(env);
        ipat.create();
        ipat.setAutomatic(automatic == 1);
        ipat.log(QStringLiteral("投票の種類：通常"));
        ipat.log(QStringLiteral("投票の方式：") + methodText(automatic));
        const bool nagashi = std::any_of(records.begin(), records.end(), isNagashiRecord);
        ipat.log(QStringLiteral("買い目に流し：") + (nagashi ? QStringLiteral("あり") : QStringLiteral("なし")));
        ipat.log(QStringLiteral("ソフトから受け取った買い目の数：%1").arg(recordCount));
        if (nagashi) {
            // Sorted in a copy, for the log only. The records themselves must keep their order,
            // because the status text has one character per record.
            QStringList sorted = records;
            std::sort(sorted.begin(), sorted.end(),
                [](const QString &a, const QString &b) { return nagashiSortKey(a) > nagashiSortKey(b); });
            // Offset 10 is the bet type digit, followed by three masks of 18 characters at 11, 29
            // and 47.
            for (const QString &r : std::as_const(sorted))
                ipat.log(QStringLiteral("賭式：") + r.mid(10, 1) + QStringLiteral("／買い目：") + r.mid(11, 18)
                    + QLatin1Char('_') + r.mid(29, 18) + QLatin1Char('_') + r.mid(47, 18));
        }
        Credentials credentials = credentialsOf(card_number, birth_date, pin);
        int result = 0;
        if (!canRun(env, automatic)) {
            ipat.log(QStringLiteral("画面を表示できないため、手動の投票はできません"));
            // Gives -3900: step 3 adds 3000 to reason 900.
            result = failureCode(Reason::General, Step::BrowserCreation);
        } else {
            // Offsets 5 and 6 of the first record decide for the whole call. The count check above
            // guarantees that there is a first record.
            ipat.chooseSite(records.first().mid(5, 2));
            result = ipat.normalVote(credentials, records);
        }
        // Wiped before the message box below, which can stay open for as long as the user likes.
        credentials.wipe();
        ipat.log(QStringLiteral("UMACA通常投票結果：%1").arg(result));
        if (result != 0 && automatic != 1 && env.ui)
            env.ui->information(QStringLiteral("通常投票が正常に終わりませんでした。\r\nエラーコード：%1").arg(result));
        // Copied on failure too, so that whatever TIPAT counted before the error still reaches the
        // caller.
        setOut(total, ipat.total());
        setOut(count, ipat.purchasableCount());
        setOut(balance, ipat.balance());
        if (status_text) {
            // Releases the empty string from the start of the call before its pointer is
            // overwritten.
            std::free(*status_text);
            *status_text = newString(ipat.resultMessage());
        }
        return result;
    } catch (...) {
        return failureCode(Reason::Unexpected);
    }
}

// Votes the list in groups, one win5Vote per group, and stops at the first group that fails or
// when the user declines to go on.
CARDVOTE_EXPORT int CARDVOTE_CALL UMACABetWin5(uintptr_t host_window, const char *card_number, const char *birth_date,
    const char *pin, const char *const *records, int last_index, int automatic, int retry_limit, int *total, int *count,
    int *balance)
{
    setOut(total, 0);
    setOut(count, 0);
    setOut(balance, 0);
    try {
        CallScope scope(host_window);
        Environment &env = scope.env();
        QStringList list;
        // last_index is inclusive. A null array or a negative index leaves the list empty.
        for (int i = 0; records && i <= last_index; ++i) {
            // Ends the list and does not skip the entry, so valid records after a bad one are not
            // voted.
            if (!records[i] || std::strlen(records[i]) != static_cast<size_t>(kWin5RecordLength))
                break;
            // Latin-1 maps each byte to one character, which keeps the checked length of 107.
            list << QString::fromLatin1(records[i]);
        }
        const QString method = methodText(automatic);
        TIPAT ipat(env);
        ipat.create();
        ipat.setAutomatic(automatic == 1);
        ipat.log(QStringLiteral("UMACABetWin5[START]"));
        ipat.log(QStringLiteral("投票の種類：ＷＩＮ５"));
        ipat.log(QStringLiteral("投票の方式：") + method);
        const bool nagashi = std::any_of(list.begin(), list.end(), isNagashiWin5Record);
        ipat.log(QStringLiteral("買い目に流し：") + (nagashi ? QStringLiteral("あり") : QStringLiteral("なし")));
        if (nagashi) {
            QStringList sorted = list;
            std::sort(sorted.begin(), sorted.end(), std::greater<QString>());
            for (const QString &r : std::as_const(sorted))
                ipat.log(r);
        }
        // Rounds up: 120 records give (120 + 49) / 50 = 3 groups, and none give 0.
        const int groups = (static_cast<int>(list.size()) + kWin5BetsPerPage - 1) / kWin5BetsPerPage;
        ipat.log(QStringLiteral("ソフトから受け取った買い目の数：%1").arg(list.size()));
        ipat.log(QStringLiteral("投票する回数（１回５０件まで）：%1").arg(groups));
        Credentials credentials = credentialsOf(card_number, birth_date, pin);
        int result = 0;
        qint64 sum = 0;
        qint64 lastBalance = 0;
        int lastCount = 0;
        if (!canRun(env, automatic)) {
            ipat.log(QStringLiteral("画面を表示できないため、手動の投票はできません"));
            result = failureCode(Reason::General, Step::BrowserCreation);
        } else if (groups == 0) {
            // The loop below does not run for an empty list, so this call supplies the result
            // code; otherwise the initial 0 would look like success.
            result = ipat.win5Vote(credentials, list, retry_limit);
        }
        // canRun is tested again because the refusal above only sets the result and does not
        // return.
        for (int n = 1; n <= groups && canRun(env, automatic); ++n) {
            // mid stops at the end of the list: with 120 records the third group holds indexes 100
            // to 119.
            const QStringList group = list.mid((n - 1) * kWin5BetsPerPage, kWin5BetsPerPage);
            result = ipat.win5Vote(credentials, group, retry_limit);
            // Runs after every group, including a failed one and the last.
            env.clock->wait(2000);
            ipat.log(QStringLiteral("ＷＩＮ５%1投票（%2）回目の投票処理が終わりました。リターンコード：%3")
                         .arg(method)
                         .arg(n)
                         .arg(result));
            // Later groups are not tried. Those already voted stay in the sum, so a failure code
            // can come with a total above zero.
            if (result != 0) {
                ipat.log(QStringLiteral("ＷＩＮ５%1投票で全件投票処理が正常に終わらなかった。").arg(method));
                if (env.ui && automatic != 1) {
                    env.ui->information(ipat.retried()
                            ? QStringLiteral("投票が正常に終わらずリトライもしましたが、投票できなかった買い目がありま"
                                             "す。\r\nエラーコード：%1")
                                  .arg(result)
                            : QStringLiteral(
                                "投票が正常に終わらなかったので\r\nこれで処理を終了いたします。\r\nエラーコード：%1")
                                  .arg(result));
                }
                ipat.log(QString(), false);
                break;
            }
            ipat.log(QStringLiteral("ＷＩＮ５投票（%1）回目の処理　正常").arg(n));
            // The total adds up over the groups, while balance and count are states after a vote,
            // so the latest replaces the earlier one.
            sum += ipat.total();
            lastBalance = ipat.balance();
            lastCount = ipat.purchasableCount();
            if (automatic != 1 && env.ui) {
                if (n < groups) {
                    // Declining leaves the result at 0: the caller sees success, with a total for
                    // the groups voted so far.
                    if (!env.ui->question(
                            QStringLiteral("%1回目の投票が終わりました\r\n残りの投票を続けますか？").arg(n), false)) {
                        ipat.log(QStringLiteral("残りの投票しないで抜ける"));
                        ipat.log(QString(), false);
                        break;
                    }
                } else {
                    ipat.log(QStringLiteral("ＷＩＮ５%1投票で全件投票処理が終わった").arg(method));
                    env.ui->information(
                        QStringLiteral("投票処理が終わりました。\r\n結果はＪＲＡネット投票サイトでご確認ください。"));
                }
            }
            ipat.log(QString(), false);
        }
        credentials.wipe();
        ipat.log(QStringLiteral("UMACABetWin5[END]"));
        setOut(total, sum);
        setOut(count, lastCount);
        setOut(balance, lastBalance);
        return result;
    } catch (...) {
        return failureCode(Reason::Unexpected);
    }
}

// Needs no window, so there is no canRun test and the dialogue is set to unattended.
CARDVOTE_EXPORT int CARDVOTE_CALL UmacaGetZandaka(uintptr_t host_window, const char *card_number,
    const char *birth_date, const char *pin, int *purchase_limit, int *todays_purchases, int *todays_refunds,
    int *purchasable_count)
{
    setOut(purchase_limit, 0);
    setOut(todays_purchases, 0);
    setOut(todays_refunds, 0);
    setOut(purchasable_count, 0);
    try {
        CallScope scope(host_window);
        TIPAT ipat(scope.env());
        ipat.create();
        ipat.setAutomatic(true);
        Credentials credentials = credentialsOf(card_number, birth_date, pin);
        const int result = ipat.balanceInquiry(credentials);
        credentials.wipe();
        // Unlike the voting calls, figures are copied only on success; after a failure the zeros
        // from the entry remain. The purchase limit is what TIPAT holds as its balance.
        if (result == 0) {
            setOut(purchase_limit, ipat.balance());
            setOut(todays_purchases, ipat.todaysPurchases());
            setOut(todays_refunds, ipat.todaysRefunds());
            setOut(purchasable_count, ipat.purchasableCount());
        }
        ipat.log(QStringLiteral("残高:") + QLocale(QLocale::Japanese).toString(result == 0 ? ipat.balance() : 0));
        return result;
    } catch (...) {
        return failureCode(Reason::Unexpected);
    }
}

// Overwrites the pointer without freeing it, so an earlier string must be freed first. Code 0
// still allocates an empty string.
CARDVOTE_EXPORT void CARDVOTE_CALL UmacaGetErrorInfo(cardvote_char16 **text, int code)
{
    if (text)
        *text = newString(errorInfoText(code));
}

// Callers must not use their own free, since a program may be linked to a different C runtime with
// a separate heap.
CARDVOTE_EXPORT void CARDVOTE_CALL CardvoteFreeString(cardvote_char16 *text)
{
    std::free(text);
}

} // extern "C"
