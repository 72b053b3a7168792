/*
 * Drives the voting site's pages through an embedded browser to place bets or read the balance,
 * and returns 0 or a code for the step that failed. The three entry points check the credentials,
 * then share walkToMenu(). Each page's form fields are read into m_fields and echoed in the next
 * post, so the pages must be visited in order and the fields read before the next body is built.
 * Encoded bets then go to voting windows that share the main browser's cookies. Totals, balance
 * and counts are left in members for the caller to read afterwards.
 */
#include "cardvote/tipat.h"

#include <exception>

#include "base/clock.h"
#include "cardvote/betrecords.h"
#include "cardvote/codes.h"
#include "cardvote/environment.h"
#include "cardvote/htmlreader.h"
#include "cardvote/views.h"
#include "cardvote/votewindow.h"
#include "cardvote/webbrowser.h"
#include "platform/secretstore.h"

namespace mirvek::cardvote {

namespace {

// fieldPairs() walks these names in sequence, so their order here is their order in the posted
// body.
const char *const kMenuFields[] = { "uh", "inetid", "g", "u", "mli", "uk", "uu", "uzj" };

// The session fields every page after the menu posts back.
QStringList menuFieldNames()
{
    QStringList names;
    for (const char *name : kMenuFields)
        names << QString::fromLatin1(name);
    return names;
}
// Together these limit the wait for a voting window to be placed: after the first try, up to 128
// more at 2000 ms intervals, which is about 256 seconds for each page.
const int kReadyChecks = 128;
const int kReadyWaitMs = 2000;

// The step whose thousand block a voting window's failure carries, by its screen.
int stepOfScreen(int screenCode)
{
    // Screen codes are negative with the screen number in the hundred thousands. The division
    // drops the lower digits, so -312345 gives 3.
    switch (-screenCode / 100000) {
    case Screen::TotalSent:
        return Step::Total;
    case Screen::ResultRead:
        return Step::VoteResult;
    default:
        return Step::Vote;
    }
}

void wipeText(QString &text)
{
    text.fill(QLatin1Char('0'));
    text.clear();
}

} // namespace

void Credentials::wipe()
{
    wipeText(cardNumber);
    wipeText(birthDate);
    wipeText(pin);
}

TIPAT::TIPAT(Environment &env, QObject *parent)
    : QObject(parent)
    , m_env(env)
    , m_log(env.programFolder, *env.clock)
    , m_browser(new WebBrowser(this))
{
    // This matches the initial value of m_umaca, so a caller that skips chooseSite() still has an
    // address and a flag that agree.
    m_base = m_env.sites.umacaBase();
}

TIPAT::~TIPAT()
{
    closeWaitWindow();
    wipeText(m_loginString);
    wipeText(m_cardNumber);
}

void TIPAT::create()
{
    // The log comes before the early return below, so it is usable even without a secret store or
    // a program file name.
    m_log.prepare();
    if (!m_env.secrets || m_env.programFileName.isEmpty())
        return;
    // The embedded browser renders in its newest standards mode only with this value.
    const QString name = QStringLiteral("FeatureControl/FEATURE_BROWSER_EMULATION/") + m_env.programFileName;
    QString value;
    // A failed read leaves the stored value alone, and a value that already matches is not written
    // again.
    if (m_env.secrets->read(name, &value) && value != QLatin1String("11001"))
        m_env.secrets->write(name, QStringLiteral("11001"));
}

void TIPAT::chooseSite(const QString &courseCode)
{
    bool ok = false;
    const int course = courseCode.trimmed().toInt(&ok);
    // "05" gives 5 and selects UMACA, "11" selects the other site, and text such as "A1" fails the
    // conversion and falls back to UMACA. The flag also steers the bet conversion and the voting
    // windows, so the choice has to be made before normalVote().
    m_umaca = !ok || course <= 10;
    m_base = m_umaca ? m_env.sites.umacaBase() : m_env.sites.ipatBase();
}

bool TIPAT::pageContains(const QString &text) const
{
    return m_browser->document().contains(text);
}

void TIPAT::registerSecrets(const Credentials &credentials)
{
    m_cardNumber = credentials.cardNumber;
    // After the length checks this is 12 + 8 + 4 = 24 characters. walkToMenu() posts it as the uu
    // value, and it is registered as a secret of its own so that the joined text is masked as one
    // piece.
    m_loginString = credentials.cardNumber + credentials.birthDate + credentials.pin;
    const QString cardMask = cardNumberMask(credentials.cardNumber);
    m_log.addSecret(m_loginString, cardMask);
    m_log.addSecret(credentials.cardNumber, cardMask);
    m_log.addSecret(credentials.birthDate, QString(credentials.birthDate.size(), QLatin1Char('*')));
    m_log.addSecret(credentials.pin, QString(credentials.pin.size(), QLatin1Char('*')));
}

bool TIPAT::checkCredentials(const Credentials &credentials)
{
    // The messages name the wrong field but not its value, because the secrets are registered for
    // masking only after the three checks have passed. A failure also leaves m_loginString as it
    // was, so no login may follow it.
    if (credentials.cardNumber.size() != 12) {
        m_log.log(QStringLiteral("カード番号の長さが不正"));
        return false;
    }
    if (credentials.birthDate.size() != 8) {
        m_log.log(QStringLiteral("生年月日の長さが不正"));
        return false;
    }
    if (credentials.pin.size() != 4) {
        m_log.log(QStringLiteral("暗証番号の長さが不正"));
        return false;
    }
    registerSecrets(credentials);
    return true;
}

void TIPAT::openWaitWindow(const QString &heading)
{
    // A window that is already open is reused and just receives the new lines. Without a user
    // interface m_wait stays null, and the messages below are dropped by waitMessage().
    if (!m_wait && m_env.ui)
        m_wait = m_env.ui->createWaitView();
    waitMessage(heading);
    waitMessage(QString());
    waitMessage(QStringLiteral("投票サイトにアクセス中．．．"));
    waitMessage(QStringLiteral("しばらくお待ちください"));
}

void TIPAT::closeWaitWindow()
{
    // Calling this twice does no harm: callers close the window before voting starts and again on
    // their way out, and the destructor does so once more.
    if (m_wait) {
        m_wait->close();
        m_wait.reset();
    }
}

void TIPAT::waitMessage(const QString &text)
{
    if (!m_wait)
        return;
    // An empty text becomes a blank line without a time; other texts are preceded by the time and
    // a full-width space.
    m_wait->addMessage(
        text.isEmpty() ? QString() : m_env.clock->now().toString(QStringLiteral("HH:mm:ss")) + QChar(0x3000) + text);
}

int TIPAT::navigate(const std::function<void()> &start)
{
    try {
        // The flag of the previous page has to be cleared before the new request starts, or the
        // loop below would take the old page for the answer and return at once.
        m_browser->clearComplete();
        start();
        const QDateTime started = m_env.clock->now();
        for (;;) {
            // Completion is tested before cancelling and the time limit, so a page that arrives
            // just as the limit runs out still counts. The results are 0 for a loaded page, -901
            // for a cancel, -2 for a timeout and -999 for an exception; callers add the step with
            // inStep().
            if (m_browser->isComplete()) {
                // The page source passes through the same masking as the log lines before the wait
                // window shows it.
                if (m_wait)
                    m_wait->showPage(html::title(m_browser->document()), m_log.masked(m_browser->document()));
                m_env.clock->wait(m_env.settleMs);
                return 0;
            }
            if (m_wait && m_wait->cancelRequested()) {
                m_browser->stop();
                return -901;
            }
            if (started.msecsTo(m_env.clock->now()) >= m_env.responseTimeoutMs) {
                m_browser->stop();
                m_log.log(QStringLiteral("レスポンス待ち時にタイムオーバー発生"));
                return -2;
            }
            m_env.clock->wait(m_env.pollMs);
        }
    } catch (const std::exception &e) {
        m_log.log(QStringLiteral("レスポンス待ち時に例外発生 …… ") + QString::fromLocal8Bit(e.what()));
        return -999;
    }
}

int TIPAT::get(const QUrl &url)
{
    return navigate([&] { m_browser->get(url); });
}

int TIPAT::post(const QString &page, const QByteArray &body)
{
    // A relative page name replaces whatever follows the last slash of the base path: "/a/b" with
    // "pw_732_i.cgi" becomes "/a/pw_732_i.cgi". A base that names a folder therefore has to end in
    // a slash.
    const QUrl url = m_base.resolved(QUrl(page));
    return navigate([&] { m_browser->postForm(url, body); });
}

void TIPAT::readFields(const QString &formName)
{
    // The whole set is replaced, not merged. If the page has no such form the set becomes empty,
    // and later posts send empty values for the names they ask for.
    m_fields = html::formFields(m_browser->document(), formName);
    // The site's session values stand for the login; they never reach a log either.
    const QString uu = m_fields.value(QStringLiteral("uu"));
    // Masking replaces a text wherever it occurs, so a value of one to three characters would
    // garble unrelated log lines; such values are not registered.
    if (uu.size() >= 4)
        m_log.addSecret(uu, QStringLiteral("*****"));
}

QByteArray TIPAT::fieldPairs(const QStringList &names, const QHash<QString, QByteArray> &fixed) const
{
    QByteArray body;
    for (const QString &name : names) {
        if (!body.isEmpty())
            body += '&';
        body += name.toLatin1() + '=';
        // A fixed value wins over the one read from the page and is inserted as it stands, while
        // page values go through formValue(). For the names uh and g with g fixed to 732, the
        // result is "uh=", the page's value, then "&g=732". A name found in neither place is sent
        // with an empty value.
        body += fixed.contains(name) ? fixed.value(name) : formValue(m_fields.value(name));
    }
    return body;
}

int TIPAT::walkToMenu()
{
    // This test precedes the first request, so no login text is posted unless the base address is
    // set and isAllowedUrl() accepts it.
    if (m_base.isEmpty() || !WebBrowser::isAllowedUrl(m_base)) {
        m_log.log(m_base.isEmpty()
                ? QStringLiteral("投票サイトのアドレスが設定されていません（cardvote.ini）")
                : QStringLiteral("投票サイトのアドレスは https でなければなりません：") + m_base.toString());
        return failureCode(Reason::SiteUnreachable, Step::TopPage);
    }
    // Step 11: the top page.
    int rc = get(m_base);
    if (rc != 0)
        return inStep(rc, Step::TopPage);
    if (!pageContains(QStringLiteral("ログイン"))) {
        m_log.log(QStringLiteral("「ログイン」画面へのアクセスに失敗"));
        return failureCode(Reason::SiteUnreachable, Step::TopPage);
    }
    // Step 12: login.
    readFields(QStringLiteral("FORM0"));
    waitMessage(QStringLiteral("「メニュー」画面へアクセスします。"));
    {
        // Only uh is echoed from the login page here; the uu value is the login text instead of
        // the one the form supplied.
        QByteArray body = "uh=" + formValue(m_fields.value(QStringLiteral("uh")))
            + "&g=780&uu=" + formValue(m_loginString) + "&ulf=0";
        rc = post(QStringLiteral("pw_732_i.cgi"), body);
        body.fill('\0');
    }
    if (rc != 0)
        return inStep(rc, Step::Login);
    // Step 13: the notices page, when the site shows one.
    if (pageContains(QStringLiteral("重要なお知らせ"))) {
        // The notices page carries its own FORM0, so the fields are read again; otherwise the post
        // would echo the values of the login page.
        readFields(QStringLiteral("FORM0"));
        const QStringList names = { QStringLiteral("uh"), QStringLiteral("inetid"), QStringLiteral("g"),
            QStringLiteral("u"), QStringLiteral("mli"), QStringLiteral("uk"), QStringLiteral("uu"),
            QStringLiteral("uzj"), QStringLiteral("fino") };
        // The fixed g replaces the value read from the form, although g is in the list of names to
        // echo.
        rc = post(QStringLiteral("pw_732_i.cgi"), fieldPairs(names, { { QStringLiteral("g"), "733" } }));
        if (rc != 0)
            return inStep(rc, Step::Notices);
        m_log.log(QStringLiteral("「重要なお知らせ」画面を通過しました。"));
    }
    // Step 14: the menu.
    if (!pageContains(QStringLiteral("購入限度額"))) {
        m_log.log(QStringLiteral("「メニュー画面」へアクセスできませんでした。"));
        // The site answers a refused login with its login page again.
        if (pageContains(QStringLiteral("ログイン")))
            return failureCode(Reason::LoginFailed, Step::Login);
        return failureCode(Reason::AccessFailed, Step::Menu);
    }
    m_log.log(QStringLiteral("「メニュー画面」へアクセスしました。"));
    // These fields are left for the caller: openBetSelection(), openWin5Entry() and
    // balanceInquiry() build their first post from them.
    readFields(QStringLiteral("FORM0"));
    return 0;
}

int TIPAT::postAndExpect(const QString &page, const QByteArray &body, const PageCheck &check)
{
    const int rc = post(page, body);
    if (rc != 0)
        return inStep(rc, check.step);
    // The form is read only after the marker has been found, so on a failure m_fields still holds
    // the fields of the page before.
    if (!pageContains(check.marker)) {
        m_log.log(check.failText);
        return failureCode(check.missing, check.step);
    }
    m_log.log(check.okText);
    if (!check.form.isEmpty())
        readFields(check.form);
    return 0;
}

int TIPAT::openBetSelection()
{
    // The angle brackets in the marker require the words to fill the text between two tags, so the
    // same words inside a longer sentence do not pass. The fields of FORM1 are what runVotePages()
    // sends along with the bets.
    return postAndExpect(QStringLiteral("pw_740_i.cgi"),
        fieldPairs(menuFieldNames(), { { QStringLiteral("g"), "732" } }),
        { Step::Menu, Reason::AccessFailed, QStringLiteral(">投票一覧<"),
            QStringLiteral("メニュー画面から買い目選択画面へのアクセスに失敗"),
            QStringLiteral("「買い目選択」画面へ遷移成功"), QStringLiteral("FORM1") });
}

int TIPAT::openWin5Entry(int weekday)
{
    QStringList names = menuFieldNames();
    int rc = post(QStringLiteral("pw_760_i.cgi"), fieldPairs(names, { { QStringLiteral("g"), "732" } }));
    if (rc != 0)
        return inStep(rc, Step::Menu);
    // Upper-casing the page lets "Win5" and "win5" match as well.
    if (!html::asciiUpper(m_browser->document()).contains(QStringLiteral("WIN5"))) {
        m_log.log(QStringLiteral("「Ｗｉｎ５メニュー」画面へのアクセスに失敗"));
        return failureCode(Reason::AccessFailed, Step::Menu);
    }
    m_log.log(QStringLiteral("「Ｗｉｎ５メニュー」画面へのアクセスに成功"));
    readFields(QStringLiteral("FORM0"));
    // ybcd names the WIN5 sale by the weekday of its legs; ts asks for the entry page itself.
    names << QStringLiteral("ybcd") << QStringLiteral("ts");
    // Both added names have fixed values, so anything the form holds under them is ignored; the
    // remaining names except g are echoed from the WIN5 menu page just read.
    return postAndExpect(QStringLiteral("pw_761_i.cgi"),
        fieldPairs(names,
            { { QStringLiteral("g"), "760" }, { QStringLiteral("ybcd"), QByteArray::number(weekday) },
                { QStringLiteral("ts"), "1" } }),
        { Step::Menu, Reason::AccessFailed, QStringLiteral("投票入力"),
            QStringLiteral("「Ｗｉｎ５メニュー」画面から「Ｗｉｎ５投票入力」画面へのアクセスに失敗"),
            QStringLiteral("「Ｗｉｎ５メニュー」画面から「Ｗｉｎ５投票入力」画面へのアクセスに成功"),
            QStringLiteral("FORM0") });
}

int TIPAT::runVotePages(const QList<BetPage> &pages, bool win5, const QStringList &win5Records, QList<bool> *pageDone,
    QString *acceptance, bool *sentTotal)
{
    // A failed page does not stop the loop. The result keeps the code of the last page that
    // failed, even if later pages succeed, and is 0 when none failed.
    int result = 0;
    const int n = static_cast<int>(pages.size());
    QStringList names = menuFieldNames();
    for (int i = 0; i < n; ++i) {
        // On a WIN5 retry this skips the pages that already went through, so their bets are not
        // posted a second time.
        if (pageDone && pageDone->at(i))
            continue;
        const BetPage &page = pages.at(i);
        // fieldPairs() starts without an ampersand, so the separator between the bets and the
        // session fields has to come from the end of the page body.
        const QByteArray body
            = page.body + fieldPairs(names, { { QStringLiteral("g"), win5 ? QByteArray("761") : QByteArray("740") } });
        VoteWindow window(m_env, m_log, m_base, m_umaca, win5);
        window.setAutomatic(m_automatic);
        // The login session was built up in the main browser, so its cookies must be shared before
        // the window posts anything.
        window.browser().shareCookiesWith(*m_browser);
        if (win5) {
            Win5LogContext context;
            for (int index : page.recordIndexes)
                context.records << win5Records.at(index);
            context.cardNumber = m_cardNumber;
            window.setWin5LogContext(context);
        }
        m_log.log(QStringLiteral("投票命令実行前  %1/%2").arg(i + 1).arg(n));
        bool ready = window.place();
        for (int k = 0; !ready && k < kReadyChecks; ++k) {
            m_env.clock->wait(kReadyWaitMs);
            ready = window.place();
        }
        if (!ready) {
            m_log.log(QStringLiteral("投票画面を表示できませんでした"));
            // The page's records keep the result they had on entry and the page stays not done, so
            // a WIN5 retry would try it again.
            result = failureCode(Reason::General, Step::BrowserCreation);
            continue;
        }
        const QUrl url = m_base.resolved(QUrl(win5 ? QStringLiteral("pw_762_i.cgi") : QStringLiteral("pw_741_i.cgi")));
        window.postPage(url, body);
        const int status = window.status();
        m_log.log(QStringLiteral("フォームのステータスを取得：%1").arg(status));
        m_log.log(QStringLiteral("今回金額計算：%1").arg(window.pageTotal()));
        // Only a page whose result was read was bought; a total page alone buys nothing.
        if (status == 0 && window.pageTotal() > 0) {
            // Amounts add up over the pages, while balance and count are those of the latest page
            // bought: pages of 1,000 and 500 yen give a total of 1500 and the second page's
            // balance.
            m_total += window.pageTotal();
            m_balance = window.balance();
            m_count = window.purchasableCount();
        }
        if (acceptance) {
            // This maps places on the page back to places in the call. With record indexes 4 and 5
            // and the answer "01", character 4 becomes "0" and character 5 becomes "1". The target
            // must already be as long as the call's record list.
            const QString accepted = window.acceptanceString(page.positions);
            for (int k = 0; k < page.recordIndexes.size(); ++k)
                (*acceptance)[page.recordIndexes.at(k)] = accepted.at(k);
        }
        // Screen codes fall as the window gets further, so a code at or below this one means the
        // total was sent. The flag is only ever raised here; one such page is enough to keep it
        // set for the whole run.
        if (sentTotal && window.screenCode() <= atScreen(Screen::TotalSent))
            *sentTotal = true;
        if (status != 0) {
            // The code joins screen, step and status in separate digit groups: screen code
            // -300000, step 5 and status -2 give -300000 - 5000 - 2 = -305002. WIN5 failures use
            // the result step whatever the screen.
            result
                = window.screenCode() - (win5 ? Step::VoteResult : stepOfScreen(window.screenCode())) * 1000 + status;
        } else if (pageDone) {
            (*pageDone)[i] = true;
        }
        m_log.log(QStringLiteral("フォーム解放"));
    }
    return result;
}

void TIPAT::finish(int code)
{
    m_log.log(QStringLiteral("処理終了：リターンコード = %1").arg(code));
    m_log.log(code == 0 ? reasonText(0) : errorInfoText(code), false);
    m_log.log(QStringLiteral("／以上"));
}

int TIPAT::checkAndConvert(
    const Credentials &credentials, const std::function<Conversion()> &convert, Conversion *conversion)
{
    // With bad credentials the converter is not called and the caller's conversion stays
    // untouched.
    if (!checkCredentials(credentials))
        return failureCode(Reason::General, Step::CredentialCheck);
    *conversion = convert();
    if (conversion->reason != 0) {
        m_log.log(conversion->logLine);
        return failureCode(conversion->reason, Step::Conversion);
    }
    m_log.log(QStringLiteral("パラメタ変換成功 件数:%1").arg(conversion->count));
    return 0;
}

int TIPAT::normalVote(const Credentials &credentials, const QStringList &records)
{
    m_total = 0;
    m_balance = 0;
    m_count = 0;
    // Each record starts as not accepted, so three records give "111". A failure before voting
    // leaves it that way, and runVotePages() overwrites only the places whose pages it posted.
    m_resultMessage = QString(records.size(), QLatin1Char('1'));
    const QDate today = m_env.clock->now().date();
    int code = 0;
    try {
        Conversion conversion;
        code = checkAndConvert(
            credentials, [&] { return convertCardBets(records, m_umaca, today.year()); }, &conversion);
        if (code != 0) {
            // The early return skips the finish() at the end, so the closing log lines are written
            // here.
            finish(code);
            return code;
        }
        openWaitWindow(QStringLiteral("◆◆◆ＵＭＡＣＡ　通常投票処理◆◆◆"));
        code = walkToMenu();
        if (code == 0)
            code = openBetSelection();
        closeWaitWindow();
        if (code == 0) {
            // No done list is passed, so each page gets a single attempt; the acceptance string
            // tells the caller which records went through.
            code = runVotePages(conversion.pages, false, {}, nullptr, &m_resultMessage, nullptr);
            if (code == 0)
                m_log.log(QStringLiteral("全ページの投票を完了"));
        }
    } catch (const std::exception &e) {
        m_log.log(QStringLiteral("例外発生 …… ") + QString::fromLocal8Bit(e.what()));
        code = -999;
    }
    closeWaitWindow();
    finish(code);
    return code;
}

int TIPAT::win5Vote(const Credentials &credentials, const QStringList &records, int retryLimit)
{
    m_total = 0;
    m_balance = 0;
    m_count = 0;
    m_retried = false;
    m_umaca = true;
    m_base = m_env.sites.umacaBase();
    const QDate today = m_env.clock->now().date();
    int code = 0;
    try {
        const QDate first = records.isEmpty() ? QDate() : recordDate(records.first(), today.year());
        // The first record's date decides the weekday for the whole call; without records, or when
        // that date is not valid, today is used.
        const int weekday = weekdayDigit(first.isValid() ? first : today);
        Conversion conversion;
        code = checkAndConvert(
            credentials, [&] { return convertWin5Bets(records, weekday); }, &conversion);
        if (code != 0) {
            finish(code);
            return code;
        }
        openWaitWindow(QStringLiteral("◆◆◆ＵＭＡＣＡ　ＷＩＮ５投票処理◆◆◆"));
        // This list outlives the attempts, which lets a retry continue with the pages still open.
        QList<bool> pageDone(conversion.pages.size(), false);
        for (int attempt = 0;; ++attempt) {
            // Attempt 0 is the original try, so a limit of 2 allows attempts 0, 1 and 2. This
            // check ends the loop when the last walk to the entry page failed; a limit of 0 or
            // less is handled further down and means a single try.
            if (retryLimit > 0 && attempt > retryLimit) {
                if (m_env.ui && !m_automatic)
                    m_env.ui->warning(QStringLiteral("リトライ回数の上限に達したので処理を終了します。"));
                m_log.log(QStringLiteral("リトライ回数の上限に達したので処理を終了します。"));
                // The flag reports that the limit was reached, not merely that a retry took place.
                m_retried = true;
                break;
            }
            // A failed walk leaves the window open for the next attempt, while an attempt that got
            // as far as voting has closed it.
            if (!m_wait)
                openWaitWindow(QStringLiteral("◆◆◆ＵＭＡＣＡ　ＷＩＮ５投票処理◆◆◆"));
            waitMessage(QStringLiteral("ログイン画面にアクセス中"));
            waitMessage(QStringLiteral("しばらくお待ちください"));
            if (attempt > 0) {
                const QString text = QStringLiteral("リトライ%1回目です。").arg(attempt);
                waitMessage(text);
                m_log.log(QStringLiteral("TIPAT.ExecBetWin5#") + text);
            }
            code = walkToMenu();
            if (code == 0)
                code = openWin5Entry(weekday);
            if (code != 0) {
                if (retryLimit < 1)
                    break;
                // No bets were posted in this attempt, so it is repeated without asking the user.
                continue;
            }
            closeWaitWindow();
            // A fresh flag per attempt is enough, because an attempt that sent a total and then
            // failed leaves the loop below.
            bool sentTotal = false;
            code = runVotePages(conversion.pages, true, records, &pageDone, nullptr, &sentTotal);
            if (code == 0) {
                m_log.log(QStringLiteral("ExecBetWin5処理終了：リターンコード = %1").arg(code));
                m_log.log(reasonText(0), false);
                m_log.log(QStringLiteral("／以上"));
                break;
            }
            m_log.log(QStringLiteral("ExecBetWin5#OpenWin5GokeiNyuryokuの結果： %1").arg(code));
            m_log.log(
                QStringLiteral("ExecBetWin5#OpenWin5GokeiNyuryoku後の現時点のリトライ回数（retryTransCount）： %1")
                    .arg(attempt));
            if (retryLimit < 1) {
                m_log.log(
                    QStringLiteral("ExecBetWin5#OpenWin5GokeiNyuryoku後、ソフトで設定したリトライ回数０なので抜ける"));
                break;
            }
            // Testing the limit here as well ends the last attempt without first offering the user
            // a retry that could not happen.
            if (attempt >= retryLimit) {
                m_log.log(
                    QStringLiteral("ExecBetWin5#OpenWin5GokeiNyuryoku後、リトライ回数の上限に達したので抜けます。"));
                m_retried = true;
                break;
            }
            // Once the total was sent the site may have taken the bets: voting again could buy them twice.
            if (sentTotal) {
                m_log.log(QStringLiteral("投票送信後に正常に終わらなかったため、二重投票を避けてリトライしません。"));
                break;
            }
            // In automatic mode, or without a user interface, the retry starts without a question.
            if (!m_automatic && m_env.ui
                && !m_env.ui->question(
                    QStringLiteral("投票処理が正常に終わりませんでした。リトライしますか？リターンコード：%1")
                        .arg(code),
                    true)) {
                m_env.clock->wait(3000);
                break;
            }
            m_log.log(QStringLiteral("投票処理が正常に終わらなかったのでリトライします。%1回目").arg(attempt + 1));
        }
    } catch (const std::exception &e) {
        m_log.log(QStringLiteral("例外発生 …… ") + QString::fromLocal8Bit(e.what()));
        code = -999;
    }
    closeWaitWindow();
    // The success path wrote its closing lines inside the loop, so only failures are closed here.
    if (code != 0)
        finish(code);
    return code;
}

int TIPAT::balanceInquiry(const Credentials &credentials)
{
    m_balance = 0;
    m_count = 0;
    m_todaysPurchases = 0;
    m_todaysRefunds = 0;
    m_umaca = true;
    m_base = m_env.sites.umacaBase();
    int code = 0;
    try {
        if (!checkCredentials(credentials)) {
            code = failureCode(Reason::General, Step::CredentialCheck);
            finish(code);
            return code;
        }
        openWaitWindow(QStringLiteral("◆◆◆ＵＭＡＣＡ　残高照会◆◆◆"));
        code = walkToMenu();
        if (code == 0) {
            // Both inquiry posts echo just these three names. The second takes uh and u from the
            // inquiry menu's FORM0, which the first call reads after finding its marker.
            const QStringList names = { QStringLiteral("uh"), QStringLiteral("g"), QStringLiteral("u") };
            code = postAndExpect(QStringLiteral("pw_750_i.cgi"), fieldPairs(names, { { QStringLiteral("g"), "732" } }),
                { Step::Menu, Reason::AccessFailed, QStringLiteral("投票内容照会"),
                    QStringLiteral("「照会メニュー」画面へのアクセスに失敗"),
                    QStringLiteral("「照会メニュー」画面へのアクセスに成功"), QStringLiteral("FORM0") });
            if (code == 0)
                code = postAndExpect(QStringLiteral("pw_751_i.cgi"),
                    fieldPairs(names, { { QStringLiteral("g"), "750" } }),
                    { Step::Inquiry, Reason::General, QStringLiteral("日分購入金額"),
                        QStringLiteral("「残高確認」画面へのアクセスに失敗"),
                        QStringLiteral("「残高確認」画面へのアクセスに成功"), QString() });
            if (code == 0) {
                try {
                    // The search works line by line, so a label and its figure must stand on the
                    // same line of the page source.
                    const QStringList lines = m_browser->document().split(QLatin1Char('\n'));
                    const auto number = html::figureAfter;
                    const QString yen = QStringLiteral("円");
                    for (const QString &line : lines) {
                        // A line supplies at most one figure, and a later line with the same label
                        // replaces the earlier one. For a line with the label, then "<td>1,200円",
                        // the result is 1200.
                        if (line.contains(QStringLiteral("購入限度額")))
                            m_balance = number(line, QStringLiteral("購入限度額"), yen);
                        else if (line.contains(QStringLiteral("日分購入金")))
                            m_todaysPurchases = number(line, QStringLiteral("日分購入金"), yen);
                        else if (line.contains(QStringLiteral("日分払戻金")))
                            m_todaysRefunds = number(line, QStringLiteral("日分払戻金"), yen);
                        else if (line.contains(QStringLiteral("購入可能件数")))
                            m_count
                                = static_cast<int>(number(line, QStringLiteral("購入可能件数"), QStringLiteral("件")));
                    }
                    m_log.log(QStringLiteral("残高取得に成功"));
                } catch (const std::exception &e) {
                    m_log.log(QStringLiteral("残高情報取得時に例外発生 …… ") + QString::fromLocal8Bit(e.what()));
                    // Figures read before the exception stay in their members, so the caller has
                    // to look at the code before using them.
                    code = -999;
                }
            }
        }
        if (code == 0) {
            m_log.log(QStringLiteral("残高確認ＯＫ"));
            m_log.log(QStringLiteral("リターンコード = %1").arg(code));
            m_log.log(QStringLiteral("／以上"));
        }
    } catch (const std::exception &e) {
        m_log.log(QStringLiteral("残高確認時に例外発生 …… ") + QString::fromLocal8Bit(e.what()));
        code = -999;
    }
    closeWaitWindow();
    if (code != 0)
        finish(code);
    return code;
}

} // namespace mirvek::cardvote
