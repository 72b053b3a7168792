/*
 * Takes one vote from the first form post to the closed window. postPage sends the form and then
 * polls for button presses, finished pages and timeouts until doClose sets m_closed. A finished
 * page goes to onPageCompleted, which picks the total, result or error handler by its text. A good
 * total page leads to sendTotal, whose answer comes back through the same loop. In an automatic
 * vote the handlers queue the next step in m_pending instead of waiting for a press. The outcome
 * stays in m_status, 0 or a negative code.
 */
#include "cardvote/votewindow.h"

#include <QDir>

#include <exception>

#include "base/clock.h"
#include "cardvote/betrecords.h"
#include "cardvote/codes.h"
#include "cardvote/environment.h"
#include "cardvote/htmlreader.h"
#include "cardvote/ipatlog.h"
#include "cardvote/webbrowser.h"
#include "cardvote/win5log.h"

namespace mirvek::cardvote {

namespace {

// Both the wait per pass and the amount added to m_elapsedMs, which keeps the two in step.
const int kWin5TickMs = 100;
const int kWin5LimitMs = 15000;
const int kSettleMs = 300;
const int kPendingMs = 1600;

QString failureMessage()
{
    return QStringLiteral("正常に処理されませんでした。「閉じる」ボタンで終了してください。");
}

// Searches the upper-case copy but cuts from the original at the same offsets, so both strings
// must have equal length. With the STYLE marker, <span class="style">ABC</span> gives "ABC". A
// missing marker gives an empty string; a missing end tag takes the rest of the item.
QString fieldAfter(const QString &item, const QString &upperItem, const QString &marker)
{
    const qsizetype at = upperItem.indexOf(marker);
    if (at < 0)
        return {};
    const qsizetype start = at + marker.size();
    const qsizetype stop = upperItem.indexOf(QStringLiteral("</SPAN>"), start);
    return html::decodeEntities(item.mid(start, stop < 0 ? -1 : stop - start)).trimmed();
}

} // namespace

VoteWindow::VoteWindow(Environment &env, IpatLog &log, const QUrl &siteBase, bool umaca, bool win5, QObject *parent)
    : QObject(parent)
    , m_env(env)
    , m_log(log)
    , m_siteBase(siteBase)
    , m_umaca(umaca)
    , m_win5(win5)
    , m_browser(new WebBrowser(this))
{
    // A failure here does not leave the constructor; it is logged and kept as status -999.
    try {
        QDir().mkpath(QDir(m_env.programFolder).filePath(QStringLiteral("TohyoLog")));
        m_log.log(QStringLiteral("投票フォーム生成完了"));
    } catch (const std::exception &e) {
        m_log.log(QStringLiteral("フォーム生成時に例外発生 …… ") + QString::fromLocal8Bit(e.what()));
        m_status = -999;
    }
}

VoteWindow::~VoteWindow() = default;

void VoteWindow::setAutomatic(bool automatic)
{
    m_automatic = automatic;
    if (m_view)
        m_view->setCaption(caption());
}

QString VoteWindow::caption() const
{
    if (m_win5)
        return QStringLiteral("WIN5投票");
    return m_automatic ? QStringLiteral("JRA　ネット投票（自動投票）") : QStringLiteral("JRA　ネット投票");
}

bool VoteWindow::place()
{
    // The view is created once and reused by later calls. Without a UI there is no view and the
    // call fails.
    if (!m_view && m_env.ui)
        m_view = m_env.ui->createVoteView(*this, m_win5);
    if (!m_view)
        return false;
    m_view->setCaption(caption());
    m_view->setVoteGroupVisible(false);
    m_view->setAmount(0);
    m_ready = m_view->place();
    return m_ready;
}

// Lines are kept in m_messages even without a view. "text" at 12:34:56 becomes the time, a
// full-width space and "text"; an empty text stays an empty line without a time.
void VoteWindow::message(const QString &text)
{
    const QString line
        = text.isEmpty() ? QString() : m_env.clock->now().toString(QStringLiteral("HH:mm:ss")) + QChar(0x3000) + text;
    m_messages << line;
    if (m_view)
        m_view->addMessage(line);
}

// Only sets a flag that the loop in postPage picks up. Several presses before the next pass still
// make one send, and a press without a total page waiting is dropped.
void VoteWindow::pressSend()
{
    if (m_voteGroupVisible && m_active)
        m_sendPressed = true;
}

// The window is not closed from inside the button's signal; postPage sees the flag on its next
// pass and calls doClose.
void VoteWindow::pressClose()
{
    m_closePressed = true;
}

// Blocks until the vote window is closed, not just until the answer arrives: in a manual vote the
// user may still have to check the total, send and close. Results of an earlier run are reset
// first.
void VoteWindow::postPage(const QUrl &url, const QByteArray &body)
{
    m_active = true;
    m_closed = false;
    m_screenCode = atScreen(Screen::BetsSent);
    m_status = 0;
    m_pageTotal = 0;
    m_balance = 0;
    m_count = 0;
    m_browser->postForm(url, body);
    m_log.log(QStringLiteral("投票実行メソッド発行"));
    m_timerRunning = m_win5;
    m_elapsedMs = 0;
    QDateTime requestStarted = m_env.clock->now();
    int serial = m_browser->requestSerial();

    while (!m_closed) {
        m_env.clock->wait(m_win5 ? kWin5TickMs : m_env.pollMs);
        // A new request, such as the one from sendTotal, gets the full response timeout again.
        if (m_browser->requestSerial() != serial) {
            serial = m_browser->requestSerial();
            requestStarted = m_env.clock->now();
        }
        // Tested before the send flag, so closing wins when both were pressed.
        if (m_closePressed) {
            m_closePressed = false;
            doClose();
            break;
        }
        if (m_sendPressed) {
            m_sendPressed = false;
            sendTotal();
            continue;
        }
        if (m_win5) {
            if (!m_timerRunning)
                continue;
            // Counts passes rather than clock time. At 100 per pass the limit of 15000 is exceeded
            // on pass 151. A finished page with neither heading does not stop the count.
            m_elapsedMs += kWin5TickMs;
            if (m_browser->isComplete()) {
                const QString doc = m_browser->document();
                const bool total = doc.contains(QStringLiteral("WIN5合計金額入力"));
                const bool result = doc.contains(QStringLiteral("WIN5投票結果"));
                if (total || result) {
                    // Stopped before the page is handled, because an automatic vote may call
                    // sendTotal in there, which starts the timer again.
                    m_timerRunning = false;
                    m_browser->clearComplete();
                    m_log.log(total ? QStringLiteral("「WIN5合計金額入力」画面に遷移した")
                                    : QStringLiteral("「WIN5投票結果」画面に遷移した"));
                    onPageCompleted();
                    continue;
                }
            }
            if (m_elapsedMs > kWin5LimitMs) {
                m_timerRunning = false;
                m_browser->stop();
                m_status = -3;
                m_log.log(QStringLiteral("timHTMLTimer#タイムオーバで終了"));
                dumpPage();
                doClose();
            }
            continue;
        }
        if (m_browser->isComplete()) {
            // Cleared before handling, since handling may post the next form and its completion
            // must not be wiped out.
            m_browser->clearComplete();
            if (m_active)
                onPageCompleted();
            continue;
        }
        // A page that never completes must not hold an unattended vote forever.
        if (m_browser->isLoading() && requestStarted.msecsTo(m_env.clock->now()) > m_env.responseTimeoutMs) {
            m_browser->stop();
            m_log.log(QStringLiteral("レスポンス待ち時にタイムオーバー発生"));
            m_status = -Reason::Timeout;
            if (m_view) {
                m_view->setCloseEnabled(true);
                m_view->setStatusPanel(2, failureMessage());
            }
            message(failureMessage());
            message(QString());
            message(QStringLiteral("エラー内容：") + reasonLine(m_status));
            // A manual vote stays in the loop with the error on view until the user closes it.
            if (m_automatic) {
                m_pending = Action::Close;
                performPending();
            }
        }
    }
}

void VoteWindow::onPageCompleted()
{
    m_log.log(QStringLiteral("webMainDocumentComplete　開始"));
    if (m_view)
        m_view->setBusy(true);
    if (!m_pendingMessage.isEmpty()) {
        message(m_pendingMessage);
        message(QString());
        m_pendingMessage.clear();
    }
    // An exception from a handler ends here, so setBusy(false) below is still reached and the wait
    // cursor does not stay.
    try {
        const QString document = m_browser->document();
        const QString inner = html::bodyInner(document);
        const QString title = html::title(document);
        if (m_view) {
            m_view->setStatusPanel(1, title);
            m_view->showPage(title, document);
        }
        // The text was taken before this wait, so a change of the page during it does not affect
        // the choice below.
        m_env.clock->wait(kSettleMs);
        if (inner.contains(QStringLiteral("合計金額入力")))
            handleTotalPage(inner);
        else if (inner.contains(QStringLiteral("投票結果")) && inner.contains(QStringLiteral("受付番号")))
            handleResultPage(inner);
        else
            handleOtherPage(inner);
    } catch (const std::exception &e) {
        handleException(QString::fromLocal8Bit(e.what()));
    }
    if (m_view)
        m_view->setBusy(false);
    // Listeners hear of the page before the queued send or close is carried out.
    Q_EMIT pageHandled();
    performPending();
}

void VoteWindow::performPending()
{
    if (m_pending == Action::None)
        return;
    m_env.clock->wait(kPendingMs);
    const Action action = m_pending;
    // Cleared before the action runs, so that a step queued by the action is not overwritten.
    m_pending = Action::None;
    if (m_closed)
        return;
    if (action == Action::Send)
        sendTotal();
    else
        doClose();
}

void VoteWindow::handleTotalPage(const QString &inner)
{
    m_log.log(QStringLiteral("合計金額入力画面にきた"));
    // Needs both bet codes and list rows. Only then may the vote be sent, because
    // m_voteGroupVisible is the permission that sendTotal checks, with or without a visible
    // window.
    if (parseTotalPage(inner, false)) {
        m_amount = m_pageTotal;
        m_voteGroupVisible = true;
        if (m_view) {
            m_view->setAmount(m_amount);
            m_view->setVoteGroupVisible(true);
            m_view->setSendEnabled(true, true);
            m_view->setRows(m_rows);
        }
        if (m_automatic) {
            m_pending = Action::Send;
            message(QStringLiteral("以下の内容で自動投票します。"));
        } else if (m_win5) {
            message(QStringLiteral("投票内容を確認してください。"));
            message(QStringLiteral("問題なければ「投票送信」ボタンを押してください。"));
        } else {
            message(QStringLiteral("内容に問題なければ「投票送信」ボタンを押してください。"));
        }
        message(QStringLiteral("１回の投票で５０件まで投票できます。"));
        return;
    }
    m_voteGroupVisible = false;
    if (m_view) {
        m_view->setVoteGroupVisible(false);
        m_view->setCloseEnabled(true);
    }
    message(failureMessage());
    m_status = classifyPage(inner);
    dumpPage();
    if (m_automatic)
        m_pending = Action::Close;
}

// Reaching this page counts as success: the status becomes 0 whether or not the details can be
// read. The reception data and m_accepted must be filled before writeWin5Log uses them.
void VoteWindow::handleResultPage(const QString &inner)
{
    m_screenCode = atScreen(Screen::ResultRead);
    m_log.log(QStringLiteral("「投票結果」画面を確認"));
    m_log.log(QStringLiteral("「投票結果」画面から合計金額と買い目を抽出　開始"));
    // Replaces the codes of the total page with those listed here, from which m_accepted is built.
    parseTotalPage(inner, true);
    m_log.log(QStringLiteral("「投票結果」画面から合計金額と買い目を抽出　終了"));
    readReception(inner);
    m_accepted.clear();
    // The third and fourth characters are the position: a code starting "xx03" gives "03".
    for (const QString &code : std::as_const(m_betCodes))
        m_accepted << code.mid(2, 2);
    m_status = 0;
    m_voteGroupVisible = false;
    if (m_view) {
        m_view->setSendEnabled(false, false);
        m_view->setCloseEnabled(true);
        m_view->setRows(m_rows);
    }
    message(QString());
    const QString done = QStringLiteral("投票されました。「閉じる」ボタンでこのウィンドウを閉じてください。");
    message(done);
    m_log.log(done);
    if (m_win5)
        writeWin5Log();
    if (m_automatic)
        m_pending = Action::Close;
}

void VoteWindow::handleOtherPage(const QString &inner)
{
    if (m_view) {
        m_view->setCloseEnabled(true);
        m_view->setStatusPanel(2, failureMessage());
    }
    message(failureMessage());
    m_status = classifyPage(inner);
    message(QString());
    message(QStringLiteral("エラー内容：") + reasonLine(m_status));
    message(QString());
    message(QStringLiteral("残高が十分にあるか、締め切り時間に間に合っているかなど、"));
    message(QStringLiteral("お手数をお掛けいたしますが、ご確認いただけますでしょうか。"));
    m_log.log(QStringLiteral("正常に投票されませんでした"));
    dumpPage();
    if (m_automatic)
        m_pending = Action::Close;
}

void VoteWindow::handleException(const QString &what)
{
    m_log.log(QStringLiteral("レスポンス監視イベントで例外発生 …… ") + what);
    m_status = -999;
    // The dump reads the browser's document, so it is written before the browser is disabled.
    dumpPage();
    m_browser->disable();
    m_log.log(QStringLiteral("ブラウザの機能を強制停止"));
    if (m_view) {
        m_view->setStatusPanel(1, QStringLiteral("システム・エラー"));
        m_view->setStatusPanel(2, QStringLiteral("エラーが発生しました。「閉じる」ボタンで終了して下さい。"));
        m_view->setCloseEnabled(true);
    }
    if (m_automatic)
        m_pending = Action::Close;
}

// Gives the first match, with -900 for a page that fits no known text. It needs the raw markup:
// one test looks for "&nbsp;" entities and would miss decoded text. Where two phrases are joined,
// either one alone is not enough.
int VoteWindow::classifyPage(const QString &text)
{
    if (text.contains(QStringLiteral("購入限度額を超えました")))
        return -803;
    if (text.contains(QStringLiteral("お申し込み件数が上限になりましたので、受け付けはできません")))
        return -804;
    if (text.contains(QStringLiteral("締&nbsp;&nbsp;切"))
        && text.contains(QStringLiteral("投票する内容がありません。")))
        return -805;
    if (text.contains(QStringLiteral("取り消しまたは締め切りのため、全ての投票が受け付けられませんでした")))
        return -805;
    if (text.contains(QStringLiteral("お申し込みの投票は受け付けられませんでした。"))
        && text.contains(QStringLiteral(
            "これまでの投票内容を必ずＩＰＡＴ照会メニューまたはＰＡＴサービスセンターにてご確認ください。")))
        return -899;
    return -900;
}

// Reads the page twice: line by line for the total, the notices and the bet codes, then as one
// string for the vote list, whose items may span several lines. It touches no window state, and
// missing parts are left empty.
TotalPageReading readTotalPage(const QString &inner, bool result, bool win5, bool umaca)
{
    TotalPageReading page;
    const QStringList lines = inner.split(QLatin1Char('\n'));
    QString marker;
    if (result)
        marker = QStringLiteral("<LI CLASS=\"GRAY\">購入金額");
    else
        marker
            = win5 ? QStringLiteral("<LI CLASS=\"GRAY\">合計金額</LI>") : QStringLiteral("<LI CLASS=\"GRAY\">合計金額");
    // The prefix must start the line, so "NB[" does not match a line beginning with "GNB[".
    const QString codePrefix = win5 ? QStringLiteral("GNB[") : QStringLiteral("NB[");
    const int codeLength = win5 ? 35 : (umaca ? 27 : 29);
    bool inTotal = false;
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        const QString up = html::asciiUpper(line);
        // The amount is expected on a line after the marker. The marker line sets inTotal; a later
        // <LI>1,200円</LI> then hands "1,200" to amountValue and ends the state. A negative result
        // is stored as 0.
        if (inTotal && up.contains(QStringLiteral("円</LI>"))) {
            inTotal = false;
            const qint64 value
                = html::amountValue(html::between(up, QStringLiteral("<LI>"), QStringLiteral("円</LI>")));
            page.total = value < 0 ? 0 : value;
        } else if (up.contains(marker)) {
            inTotal = true;
        }
        if (up.contains(QStringLiteral("<P>投票できる内容がありません。")))
            ++page.nothingToVote;
        if (up.startsWith(codePrefix) && up.contains(QLatin1Char('=')) && line.size() > 29) {
            const qsizetype quote = line.indexOf(QLatin1Char('"'));
            // The code begins after the first quote and is cut to a fixed length; a line without a
            // quote is passed over.
            if (quote >= 0)
                page.betCodes << line.mid(quote + 1, codeLength);
        }
    }
    const QString upInner = html::asciiUpper(inner);
    const qsizetype listStart = upInner.indexOf(QStringLiteral("<UL CLASS=\"VOTELIST\">"));
    if (listStart >= 0) {
        const qsizetype listEnd = upInner.indexOf(QStringLiteral("</UL>"), listStart);
        const qsizetype stop = listEnd < 0 ? upInner.size() : listEnd;
        const QString itemStart = QStringLiteral("<LI><A DATA-VALUE=");
        qsizetype at = upInner.indexOf(itemStart, listStart);
        while (at >= 0 && at < stop) {
            const qsizetype end = upInner.indexOf(QStringLiteral("</LI>"), at);
            // An item without its own end tag inside the list stops at the list's end, so it
            // cannot take in text that follows.
            const qsizetype itemEnd = end < 0 || end > stop ? stop : end;
            const QString item = inner.mid(at, itemEnd - at);
            const QString upItem = upInner.mid(at, itemEnd - at);
            KaimeInfo info;
            info.position = fieldAfter(item, upItem, QStringLiteral("<SPAN CLASS=\"ORDERNUM\">"));
            info.race = fieldAfter(item, upItem, QStringLiteral("<SPAN CLASS=\"COURSERACE\">"));
            info.combination = fieldAfter(item, upItem, QStringLiteral("<SPAN CLASS=\"HORSECOMBI\">"));
            info.style = fieldAfter(item, upItem, QStringLiteral("<SPAN CLASS=\"STYLE\">"));
            info.amount = fieldAfter(item, upItem, QStringLiteral("<SPAN CLASS=\"AMOUNT\">"));
            page.rows << info;
            at = upInner.indexOf(itemStart, itemEnd);
        }
    }
    return page;
}

// Number and time are cut at fixed offsets: 10 covers the label's four characters and six more.
// Question marks stand in when a label is missing.
ReceptionReading readReceptionPage(const QString &inner, bool win5)
{
    ReceptionReading page;
    const qsizetype number = inner.indexOf(QStringLiteral("受付番号"));
    page.number = number >= 0 ? inner.mid(number + 10, 4) : QStringLiteral("????");
    const qsizetype time = inner.indexOf(QStringLiteral("受付時刻"));
    page.time = time >= 0 ? inner.mid(time + 10, 5) : QStringLiteral("??:??");
    const QString balanceName = win5 ? QStringLiteral("G763_CREPBETBAL") : QStringLiteral("G742_CREPBETBAL");
    const QStringList lines = inner.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString up = html::asciiUpper(lines.at(i));
        // A line that also carries balanceName is not used. A negative value leaves the balance
        // unset, so the caller keeps what it had.
        if (up.contains(QStringLiteral("投票用残高（Ａ＋Ｂ）")) && !up.contains(balanceName)) {
            const QString text
                = html::between(up, QStringLiteral("投票用残高（Ａ＋Ｂ）</DT><DD>"), QStringLiteral("円</DD>"));
            const qint64 value = html::amountValue(text);
            if (value >= 0)
                page.balance = value;
        }
        // The value stands on the line after its label, so a label on the last line is ignored.
        if (up.contains(QStringLiteral("購入可能件数")) && i + 1 < lines.size()) {
            const QString next = html::asciiUpper(lines.at(i + 1));
            const qint64 value
                = html::amountValue(html::between(next, QStringLiteral("<DD>"), QStringLiteral("件</DD>")));
            if (value >= 0)
                page.count = static_cast<int>(value);
        }
    }
    return page;
}

// True only if both bet codes and rows were found. A page without a total leaves m_pageTotal
// unchanged, and the notice is repeated for each line that carried it.
bool VoteWindow::parseTotalPage(const QString &inner, bool result)
{
    try {
        TotalPageReading page = readTotalPage(inner, result, m_win5, m_umaca);
        if (page.total)
            m_pageTotal = *page.total;
        for (int i = 0; i < page.nothingToVote; ++i) {
            message(QStringLiteral("投票できる内容がありません。"));
            message(QStringLiteral("投票締め切り時刻を過ぎた可能性があります。"));
            message(QString());
        }
        m_betCodes = std::move(page.betCodes);
        m_rows = std::move(page.rows);
        return !m_betCodes.isEmpty() && !m_rows.isEmpty();
    } catch (const std::exception &e) {
        m_log.log(QStringLiteral("合計金額入力画面の投票買い目の解析で例外発生 ……") + QString::fromLocal8Bit(e.what()));
        return false;
    }
}

void VoteWindow::readReception(const QString &inner)
{
    try {
        const ReceptionReading page = readReceptionPage(inner, m_win5);
        m_receptionNumber = page.number;
        m_receptionTime = page.time;
        if (page.balance)
            m_balance = *page.balance;
        if (page.count)
            m_count = *page.count;
    } catch (const std::exception &e) {
        m_log.log(
            QStringLiteral("「投票結果」画面から情報を読み取るときに例外発生 …… ") + QString::fromLocal8Bit(e.what()));
    }
}

void VoteWindow::sendTotal()
{
    // Manual and automatic sends both pass here; after the first one the cleared flag turns a
    // repeat away.
    if (!m_voteGroupVisible || m_closed)
        return;
    // One press sends once: the button stays off until a new total page is read.
    m_voteGroupVisible = false;
    if (m_view) {
        m_view->setSendEnabled(false, false);
        m_view->setVoteGroupVisible(false);
    }
    try {
        m_log.log(m_win5 ? QStringLiteral("ＷＩＮ５投票「投票送信」ボタン押された")
                         : QStringLiteral("投票送信ボタン処理　開始"));
        m_screenCode = atScreen(Screen::TotalSent);
        const auto fields = html::formFields(m_browser->document(), QStringLiteral("FORM0"));
        auto field = [&](const char *name) { return formValue(fields.value(QString::fromLatin1(name))); };
        const QByteArray amount = QByteArray::number(m_amount);
        QByteArray body;
        if (m_win5) {
            body = "&ts=1";
        } else {
            // All 255 slots are sent, the unused ones as 0: two codes give
            // 001=code1&002=code2&003=0& and so on to 255=0&. The trailing & is why "uh" follows
            // without one here, but with one for WIN5.
            for (int n = 1; n <= 255; ++n) {
                body += QByteArray::number(n).rightJustified(3, '0') + '=';
                body += n <= m_betCodes.size() ? formValue(m_betCodes.at(n - 1)) : QByteArray("0");
                body += '&';
            }
        }
        body += (m_win5 ? "&uh=" : "uh=") + field("uh");
        body += "&inetid=" + field("inetid");
        body += m_win5 ? "&g=762" : "&g=741";
        body += "&t=" + field("t");
        body += "&u=" + field("u");
        body += "&mli=" + field("mli");
        body += "&uk=" + field("uk");
        body += "&uu=" + field("uu");
        body += "&uzj=" + field("uzj");
        body += "&l=" + amount + "&s=" + amount;
        // A relative name replaces whatever follows the last slash of the site's base address.
        QUrl url = m_siteBase.resolved(QUrl(m_win5 ? QStringLiteral("pw_763_i.cgi") : QStringLiteral("pw_742_i.cgi")));
        m_log.log(QStringLiteral("「投票結果」画面に買い目を送信します。"));
        m_browser->postForm(url, body);
        if (m_win5) {
            // The WIN5 limit was stopped when the total page arrived and starts again from zero
            // for the answer.
            m_timerRunning = true;
            m_elapsedMs = 0;
        }
    } catch (const std::exception &e) {
        m_log.log(
            QStringLiteral("「投票結果」画面に買い目を送るときに例外発生 …… ") + QString::fromLocal8Bit(e.what()));
        m_status = -999;
        m_browser->disable();
        m_log.log(QStringLiteral("ブラウザの機能を強制停止"));
        if (m_view) {
            m_view->setStatusPanel(1, QStringLiteral("システム・エラー"));
            m_view->setStatusPanel(2, QStringLiteral("エラーが発生しました。「閉じる」ボタンで終了して下さい。"));
        }
        if (m_automatic)
            m_pending = Action::Close;
    }
}

// Used for the user's close, the automatic close and the WIN5 timeout alike. Setting m_closed is
// what ends the loop in postPage and makes later sends return at once.
void VoteWindow::doClose()
{
    m_log.log(QStringLiteral("「閉じる」ボタンが押された"));
    m_browser->stop();
    m_active = false;
    m_closed = true;
    m_timerRunning = false;
    if (m_view)
        m_view->close();
    m_log.log(QStringLiteral("フォームクローズ"));
}

// One digit per submitted position, in the same order, 0 for accepted and 1 for not: with "01" and
// "03" accepted, 01, 02, 03 gives "010".
QString VoteWindow::acceptanceString(const QStringList &submittedPositions) const
{
    QString out;
    for (const QString &position : submittedPositions)
        out += m_accepted.contains(position) ? QLatin1Char('0') : QLatin1Char('1');
    return out;
}

// Writes one line per accepted position, all with the same time. A failed write is only logged,
// because the vote itself has already gone through and its status stays.
void VoteWindow::writeWin5Log()
{
    m_log.log(QStringLiteral("投票ログ編集開始"));
    const QDateTime now = m_env.clock->now();
    QStringList lines;
    for (const QString &position : std::as_const(m_accepted)) {
        // Positions count from 1: "01" is record 0. Text that is no number gives -1 and is
        // skipped.
        const int index = position.toInt() - 1;
        if (index < 0 || index >= m_win5Context.records.size())
            continue;
        lines << win5LogLine(
            m_win5Context.records.at(index), now, m_receptionNumber, m_receptionTime, m_win5Context.cardNumber);
    }
    if (lines.isEmpty())
        return;
    if (!appendWin5Log(m_env.programFolder, now, lines, &m_win5LogPath))
        m_log.log(QStringLiteral("投票ログの書き込みに失敗しました：") + m_win5LogPath);
}

void VoteWindow::dumpPage()
{
    const QString document = m_browser->document();
    const QString dashes(40, QLatin1Char('-'));
    m_log.log(dashes, false);
    m_log.log(QStringLiteral("　OuterHTML"), false);
    m_log.log(QStringLiteral("　OuterHTML　ここから"), false);
    m_log.log(document, false);
    m_log.log(QStringLiteral("　OuterHTML　ここまで"), false);
    m_log.log(QStringLiteral("　InnerHTML"), false);
    m_log.log(QStringLiteral("　InnerHTML　ここから"), false);
    m_log.log(html::bodyInner(document), false);
    m_log.log(QStringLiteral("　InnerHTML　ここまで"), false);
    m_log.log(dashes, false);
}

} // namespace mirvek::cardvote
