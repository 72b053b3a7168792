/*
 * Fetches index files from the providers over HTTP and splits them into one store file per race
 * day. A fetch sets mode and, for past data, year, settles the account through the catalogue's
 * acceptance marks and leaves one temporary file; splitIntoStore() reads that file with the same
 * mode and year, so it has to follow its fetch. Partner items take a parallel path through a CSV
 * file per item code. Provider refusals become codes at or below downloadrc::Refused, apart from
 * transport failures. Waiting and splitting let events run, so the window can set cancelRequested
 * meanwhile.
 */
#include "index/download.h"

#include "app/config.h"
#include "app/errorlog.h"
#include "app/programfolder.h"
#include "base/atomicfile.h"
#include "base/clock.h"
#include "base/eventpump.h"
#include "base/inifile.h"
#include "base/resultcodes.h"
#include "import/datamining.h"
#include "index/catalogue.h"
#include "index/indexcsv.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMetaEnum>
#include <QSet>
#include <QTimer>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <algorithm>

namespace mirvek {
namespace {

// Fills the 21 bytes at offset 85 of a converted record; another length would shift everything
// behind it.
const QByteArray kEmptyBlock("000000000000000000000");
// Length of a converted HIT or QAC record. The fixed offsets used while splitting fit inside it:
// 18 runners of 4 bytes from offset 13 end at 84, and the 21-byte block follows at 85 to 105.
constexpr int kArrowLength = 358;
// A frozen test clock is moved on by this much per real slice while an answer is awaited.
constexpr qint64 kFrozenClockStepMs = 1000;
// Real time per waiting slice. With a frozen clock each slice counts as a full second, so a
// 30-second limit is reached after 30 slices, about 0.6 seconds of real time.
constexpr int kRealSliceMs = 20;

QString family(const QString &code)
{
    return code.left(3);
}

bool isPartnerFamily(const QString &f)
{
    return f == QLatin1String("MRW") || f == QLatin1String("TMO") || f == QLatin1String("PLX")
        || f == QLatin1String("VTX");
}

QString withSlash(QString base)
{
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

QString trimmedSite(QString site)
{
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    return site;
}

bool validDate(const QByteArray &text)
{
    return text.size() == 8 && QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyyMMdd")).isValid();
}

// Accepts LF and CRLF alike. Only one empty line at the end is dropped; empty lines in between are
// left to the callers. An empty body gives an empty list.
QList<QByteArray> bodyLines(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    for (QByteArray line : bytes.split('\n')) {
        while (line.endsWith('\r'))
            line.chop(1);
        lines.append(line);
    }
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// at is the position of RETURN=, whose 7 characters are skipped to reach the digit. A position of
// -1, a body that ends there or a character that is no digit gives 9, so an unreadable answer
// still counts as a refusal.
int refusalDigit(const QByteArray &body, qsizetype at)
{
    const char c = at >= 0 && at + 7 < body.size() ? body.at(at + 7) : '9';
    return (c >= '0' && c <= '9') ? c - '0' : 9;
}

} // namespace

// ---------------------------------------------------------------- answers

int accountCheckAnswer(const QByteArray &body)
{
    // Digits 0 and 8 go back unchanged because their meaning depends on the service asked: one
    // accepts with 8, the other with 0. The callers turn the wrong one into a refusal. Any other
    // digit is already one here: RETURN=3 gives downloadrc::Refused - 3.
    const int digit = refusalDigit(body, body.indexOf("RETURN="));
    if (digit == 0 || digit == 8)
        return digit;
    return downloadrc::Refused - digit;
}

int plainDownloadRefusal(const QByteArray &body)
{
    // A refusal of the provider is an answer, not data.
    if (!body.startsWith("RETURN="))
        return rc::Ok;
    // On a download even digit 0 is a refusal: RETURN=0 gives downloadrc::Refused itself, RETURN=4
    // four less.
    return downloadrc::Refused - refusalDigit(body, 0);
}

int directDataAnswer(const QByteArray &body, bool arrowFamily)
{
    const qsizetype at = body.indexOf("RETURN=");
    if (at >= 0)
        return downloadrc::Refused - refusalDigit(body, at);
    // Without a refusal the first line must begin with a plausible date, after one leading
    // character in the arrow families: 020240105 gives 20240105 there. An empty body has no first
    // line and fails the length test.
    const QByteArray first = bodyLines(body).value(0);
    const int dateAt = arrowFamily ? 1 : 0;
    bool valid = first.size() >= 8 + dateAt;
    if (valid) {
        const QByteArray date = first.mid(dateAt, 8);
        bool okY = false, okM = false, okD = false;
        const int y = date.left(4).toInt(&okY);
        const int m = date.mid(4, 2).toInt(&okM);
        const int d = date.mid(6, 2).toInt(&okD);
        // A rough range check only: the year has to be 1986 or later, and 20240231 passes.
        // splitIntoStore() tests each line's date against the calendar later.
        valid = okY && okM && okD && y > 1985 && m >= 1 && m <= 12 && d >= 1 && d <= 31;
    }
    return valid ? rc::Ok : rc::Failed;
}

// ---------------------------------------------------------------- hosts

IndexProviderHosts IndexProviderHosts::load(const QString &programFolder)
{
    IndexProviderHosts h;
    IniFile shipped(QDir(shippedDataFolder()).filePath(QStringLiteral("index/providers.ini")));
    shipped.load();
    IniFile own(QDir(programFolder).filePath(QStringLiteral("mirvek.ini")));
    own.load();
    const QString section = QStringLiteral("IndexProviders");
    // Settings are looked up key by key: an entry in the program folder's mirvek.ini wins over the
    // shipped file, even when it is empty, while absent entries fall back to the shipped value.
    auto value = [&](const char *key) {
        const QString k = QString::fromLatin1(key);
        if (own.valueExists(section, k))
            return own.readString(section, k).trimmed();
        return shipped.readString(section, k).trimmed();
    };
    // Sites lose their trailing slash and the two server bases gain one, matching how
    // providerUrl() and the plain concatenations with m_base and makerSite join them.
    h.tankyuSite = trimmedSite(value("TankyuSite"));
    h.talvorinSite = trimmedSite(value("TalvorinSite"));
    h.multiCrossSite = trimmedSite(value("MultiCrossSite"));
    h.makerSite = withSlash(value("MakerSite"));
    h.indexDataServer = withSlash(value("IndexDataServer"));
    h.signUp[0] = value("TankyuSignUp");
    h.signUp[1] = value("TalvorinSignUp");
    h.signUp[2] = value("MultiCrossSignUp");
    h.serviceAccount = value("ServiceAccount");
    h.servicePassword = value("ServicePassword");
    h.contactLines = value("ContactLines").split(QLatin1Char('|'), Qt::SkipEmptyParts);
    bool ok = false;
    const int timeout = value("TimeoutSeconds").toInt(&ok);
    if (ok && timeout > 0)
        h.timeoutSeconds = timeout;
    return h;
}

void IndexProviderHosts::pointAllAt(const QString &url)
{
    const QString site = trimmedSite(url);
    tankyuSite = talvorinSite = multiCrossSite = site;
    makerSite = indexDataServer = site + QLatin1Char('/');
}

QString loggableAddress(const QUrl &url)
{
    // Account and password travel in the query, so an address must pass through here before it
    // reaches a log or an error text.
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

// ---------------------------------------------------------------- client

TDownload::TDownload(
    TConfig &config, TSisu &catalogue, TErrorLog *errorLog, const IndexProviderHosts &hosts, Today today)
    : m_config(config)
    , m_catalogue(catalogue)
    , m_errorLog(errorLog)
    , m_hosts(hosts)
    , m_today(std::move(today))
    , m_temp(config.programFolder() + QStringLiteral("/Temp"))
    , m_base(hosts.indexDataServer)
{
    QDir().mkpath(m_temp);
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_network.setTransferTimeout(static_cast<int>(timeoutMs()));
    setClock(nullptr);
}

TDownload::~TDownload() = default;

void TDownload::setClock(Clock *clock)
{
    // A clock passed in is not owned and has to outlive its use here; null brings back the
    // client's own system clock.
    if (!clock) {
        if (!m_systemClock)
            m_systemClock = std::make_unique<SystemClock>();
        clock = m_systemClock.get();
    }
    m_clock = clock;
}

QDateTime TDownload::clockNow() const
{
    return m_clock->now();
}

QDate TDownload::today() const
{
    // The calendar day comes from its own callback and not from m_clock, so changing the clock
    // moves time-outs but not the border between current and past races.
    return m_today ? m_today() : QDate::currentDate();
}

QString TDownload::todayText() const
{
    return today().toString(QStringLiteral("yyyyMMdd"));
}

void TDownload::log(const QString &text) const
{
    if (m_view)
        m_view->logLine(text);
}

QString TDownload::partnerCsvFile(const QString &code) const
{
    return m_temp + QStringLiteral("/temp") + code + QStringLiteral(".csv");
}

TDownload::Answer TDownload::get(const QUrl &url)
{
    Answer a;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Automatic);
    // The request may run for the time-out or until m_deadline, whichever comes first. When that
    // moment has already passed, nothing is sent at all and the answer is a time-out.
    QDateTime until = m_clock->now().addMSecs(timeoutMs());
    if (m_deadline.isValid() && m_deadline < until)
        until = m_deadline;
    if (m_clock->now() >= until) {
        a.error = QStringLiteral("タイムアウト （%1）").arg(loggableAddress(url));
        return a;
    }
    QNetworkReply *reply = m_network.get(request);
    // The window keeps running while the request is on its way; the wait ends
    // at the time-out of the client's clock.
    bool timedOut = false;
    // A local event loop ends with the reply or the slice, whichever is first, so the limit is
    // tested even when the network is silent. Slots of the window can run inside it, so members
    // may have changed when get() returns.
    while (!reply->isFinished()) {
        QEventLoop loop;
        QTimer slice;
        slice.setSingleShot(true);
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(&slice, &QTimer::timeout, &loop, &QEventLoop::quit);
        slice.start(kRealSliceMs);
        loop.exec();
        if (reply->isFinished())
            break;
        if (!m_clock->movesByItself())
            m_clock->wait(kFrozenClockStepMs);
        if (m_clock->now() >= until) {
            timedOut = true;
            reply->abort();
            break;
        }
    }
    if (timedOut) {
        a.error = QStringLiteral("タイムアウト （%1）").arg(loggableAddress(url));
        log(QStringLiteral("　サーバから応答がありませんでした（%1）").arg(loggableAddress(url)));
        reply->deleteLater();
        return a;
    }
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.body = reply->readAll();
    // Qt reports HTTP errors as network errors too: a 404 arrives as ContentNotFoundError and
    // keeps ok true with its status, while a refused connection has status 0 and ends with ok
    // false. Callers therefore have to test both ok and status.
    const QNetworkReply::NetworkError error = reply->error();
    // Status answers are judged by the callers; only transport failures are failures here.
    a.ok = error == QNetworkReply::NoError || (a.status >= 400 && error >= QNetworkReply::ContentAccessDenied);
    if (!a.ok) {
        // The reply's own text names the whole address, credentials included.
        a.error = QStringLiteral("%1 （%2）")
                      .arg(QString::fromLatin1(QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error)),
                          loggableAddress(url));
        a.body.clear();
        log(QStringLiteral("　サーバに接続できませんでした（%1）").arg(loggableAddress(url)));
    }
    reply->deleteLater();
    return a;
}

QUrl TDownload::providerUrl(const QString &base, const QString &path, const QList<QPair<QString, QString>> &query) const
{
    QUrl url(base + path);
    QUrlQuery q;
    // Each value is percent-encoded beforehand, because QUrlQuery leaves characters such as a plus
    // sign as they are and a server would read that as a space. A password a+b is sent as a%2Bb.
    for (const auto &p : query)
        q.addQueryItem(p.first, QString::fromLatin1(QUrl::toPercentEncoding(p.second)));
    url.setQuery(q);
    return url;
}

void TDownload::resolveIndexServer()
{
    // Starts from the configured server again, so a failed or refused lookup never leaves the
    // address of an earlier one. Without makerSite no lookup is made.
    m_base = m_hosts.indexDataServer;
    if (m_hosts.makerSite.isEmpty())
        return;
    const Answer a = get(QUrl(m_hosts.makerSite + QStringLiteral("URL.txt")));
    if (!a.ok || a.status >= 400)
        return;
    const QString first = QString::fromLatin1(bodyLines(a.body).value(0)).trimmed();
    if (acceptableBase(QUrl(first)))
        m_base = withSlash(first);
}

bool TDownload::acceptableBase(const QUrl &url) const
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    // An installation that talks HTTPS never lets a fetched line turn it back to plain HTTP.
    if (m_hosts.indexDataServer.startsWith(QLatin1String("https:")))
        return url.scheme() == QLatin1String("https");
    return url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
}

void TDownload::setIndexServerBase(const QString &base)
{
    if (acceptableBase(QUrl(base)))
        m_base = withSlash(base);
}

// ---------------------------------------------------------------- addresses

QString TDownload::regionNumber(const QString &fam, const QString &region)
{
    if (fam == QLatin1String("NPQ")) {
        if (region == QLatin1String("JRA"))
            return QStringLiteral("101");
        if (region == QLatin1String("NAN"))
            return QStringLiteral("102");
        return QStringLiteral("201");
    }
    // The position in this list is the number: HOK is third, index 2, and gives 103. Inserting or
    // moving an entry changes file names and account checks alike. NAR has the separate number
    // 200, and an unknown region gives an empty text.
    static const QStringList regions { QStringLiteral("JRA"), QStringLiteral("NAN"), QStringLiteral("HOK"),
        QStringLiteral("IWA"), QStringLiteral("KAN"), QStringLiteral("TOK"), QStringLiteral("HYO"),
        QStringLiteral("FUK"), QStringLiteral("KOC"), QStringLiteral("SAG"), QStringLiteral("BAN") };
    const qsizetype i = regions.indexOf(region);
    if (i >= 0)
        return QString::number(101 + i);
    return region == QLatin1String("NAR") ? QStringLiteral("200") : QString();
}

QString TDownload::productValue(const QString &fam)
{
    static const QHash<QString, QString> values { { QStringLiteral("ARW"), QStringLiteral("qx") },
        { QStringLiteral("HIT"), QStringLiteral("hit") }, { QStringLiteral("AR2"), QStringLiteral("ar2") },
        { QStringLiteral("AR3"), QStringLiteral("ar2") }, { QStringLiteral("QAC"), QStringLiteral("amber") },
        { QStringLiteral("NPQ"), QStringLiteral("newpq") }, { QStringLiteral("MRW"), QStringLiteral("mori") },
        { QStringLiteral("TMO"), QStringLiteral("tmo") }, { QStringLiteral("PLX"), QStringLiteral("PLX") },
        { QStringLiteral("VTX"), QStringLiteral("vtx") } };
    return values.value(fam);
}

QString TDownload::serverFolder(const QString &fam)
{
    // Also decides what counts as an arrow family: isArrowFamily() asks whether a folder exists
    // here. Adding a family thus changes its address and moves the expected date in its lines from
    // offset 0 to 1.
    static const QHash<QString, QString> folders { { QStringLiteral("ARW"), QStringLiteral("arrowdata10") },
        { QStringLiteral("AR2"), QStringLiteral("arrow2data") },
        { QStringLiteral("AR3"), QStringLiteral("arrow3data") },
        { QStringLiteral("QAC"), QStringLiteral("classicdata10") },
        { QStringLiteral("NPQ"), QStringLiteral("arrow4data") } };
    return folders.value(fam);
}

bool TDownload::isArrowFamily() const
{
    return !serverFolder(family(itemCode)).isEmpty();
}

QUrl TDownload::dataAddress(int kind, const QString &period) const
{
    // Reads mode and itemCode, so both must be set before the call. An arrow item becomes a file
    // on the index server: ARWHOK for the year 2023 gives arrowdata10/2023/103.TXT, and in current
    // mode arrowdata10/newdata/103.TXT. kind plays no part there.
    const QString fam = family(itemCode);
    if (isArrowFamily()) {
        const QString folder = mode == 0 ? QStringLiteral("newdata") : period;
        return QUrl(m_base + serverFolder(fam) + QLatin1Char('/') + folder + QLatin1Char('/')
            + regionNumber(fam, itemCode.mid(3, 3)) + QStringLiteral(".TXT"));
    }
    // Other items go to the multi-cross site, with the user's own account for source "3" and the
    // service account otherwise.
    const bool own = source == QLatin1String("3");
    const QString account = own ? m_config.MultiCrossID : m_hosts.serviceAccount;
    const QString password = own ? m_config.MultiCrossPass : m_hosts.servicePassword;
    return providerUrl(m_hosts.multiCrossSite, QStringLiteral("/ProviderIndexDownload.do"),
        { { QStringLiteral("m"), account }, { QStringLiteral("p"), password },
            { QStringLiteral("type"), mode == 0 ? QStringLiteral("real") : QStringLiteral("past") },
            { QStringLiteral("span"), mode == 0 ? QString() : QString::number(kind) },
            { QStringLiteral("yymm"), mode == 0 ? QString() : period }, { QStringLiteral("comm"), itemCode } });
}

// ---------------------------------------------------------------- accounts

QString TDownload::providerOfItem() const
{
    if (isPartnerFamily(family(itemCode)))
        return QStringLiteral("1");
    return source;
}

bool TDownload::accountPresent() const
{
    const QString p = providerOfItem();
    if (p == QLatin1String("1"))
        return !m_config.TankyuID.isEmpty() && !m_config.TankyuPass.isEmpty();
    if (p == QLatin1String("2"))
        return !m_config.TalvorinID.isEmpty() && !m_config.TalvorinPass.isEmpty();
    if (p == QLatin1String("3"))
        return !m_config.MultiCrossID.isEmpty() && !m_config.MultiCrossPass.isEmpty();
    return false;
}

int TDownload::askForAccount()
{
    // The number selects the question, the sign-up page and the entry form together, so their
    // order must stay the same. An empty or unreadable source becomes 0 and fails.
    const int provider = providerOfItem().toInt();
    if (provider < 1 || provider > 3)
        return rc::Failed;
    static const char *const questions[] = { "競馬探究録WEB IDは取得済ですか？", "翠嶺馬券塾サイトで会員登録済ですか？",
        "マルチクロスサイトで会員登録済ですか？" };
    if (!m_view)
        return downloadrc::UserRegistersFirst;
    switch (m_view->askRegistered(QString::fromUtf8(questions[provider - 1]))) {
    case DownloadView::Answer::No:
        m_view->openBrowser(m_hosts.signUp[provider - 1]);
        return downloadrc::UserRegistersFirst;
    case DownloadView::Answer::Closed:
        return rc::Cancelled;
    case DownloadView::Answer::Yes:
        break;
    }
    return m_view->enterAccount(provider) ? rc::Ok : downloadrc::UserRegistersFirst;
}

int TDownload::fetchWhole(const QUrl &url, QByteArray *body)
{
    const Answer a = get(url);
    // Stricter than plainDownload(): an empty body and a 404 are failures here too. body is
    // written only on success, so the caller's value stays as it was otherwise.
    if (!a.ok || a.status >= 400 || a.body.isEmpty()) {
        if (m_errorLog)
            m_errorLog->quietError(rc::Unexpected, QStringLiteral("HTTP GET実行時エラー"), loggableAddress(url),
                a.ok ? QStringLiteral("HTTP %1").arg(a.status) : a.error);
        return rc::Failed;
    }
    *body = a.body;
    return rc::Ok;
}

int TDownload::accountCheck(const QUrl &url)
{
    pumpEvents();
    QByteArray body;
    if (fetchWhole(url, &body) != rc::Ok)
        return rc::Failed;
    pumpEvents();
    return accountCheckAnswer(body);
}

int TDownload::checkAccountOf(const QString &product, const QString &bc)
{
    // Makes the two services comparable. For source "1", 8 means accepted and a 0 becomes
    // downloadrc::Refused; for the other, 0 means accepted and an 8 becomes downloadrc::Refused -
    // 8. fetchItem() can then compare with one accepted value.
    const QString fam = family(itemCode);
    if (source == QLatin1String("1")) {
        const int r
            = accountCheck(providerUrl(m_hosts.tankyuSite, QStringLiteral("/members/tal_vorin/arrow/download.cgi"),
                { { QStringLiteral("I"), m_config.TankyuID }, { QStringLiteral("p"), m_config.TankyuPass },
                    { QStringLiteral("sh"), product }, { QStringLiteral("bc"), bc } }));
        return r == 0 ? downloadrc::Refused : r;
    }
    const QString region = itemCode.mid(3, 3);
    QUrl url;
    // HIT passes its region as a parameter, while the others have a page of their own per region
    // number: ARWTOK asks arrowNinsho106. product and bc are not used on this path.
    if (fam == QLatin1String("HIT"))
        url = providerUrl(m_hosts.talvorinSite, QStringLiteral("/TalVorinAmberData/commonNinsho.aspx"),
            { { QStringLiteral("m"), m_config.TalvorinID }, { QStringLiteral("p"), m_config.TalvorinPass },
                { QStringLiteral("sk"), QStringLiteral("HIT") }, { QStringLiteral("bc"), region } });
    else
        url = providerUrl(m_hosts.talvorinSite,
            QStringLiteral("/TalVorinAmberData/arrowNinsho%1.aspx").arg(regionNumber(fam, region)),
            { { QStringLiteral("m"), m_config.TalvorinID }, { QStringLiteral("p"), m_config.TalvorinPass } });
    const int r = accountCheck(url);
    return r == 8 ? downloadrc::Refused - 8 : r;
}

int TDownload::checkNpq()
{
    const QString region = itemCode.mid(3, 3);
    const bool central = region == QLatin1String("JRA");
    int r = rc::Failed;
    if (source == QLatin1String("1")) {
        // A local item needs two acceptances: the general 200 and then 102 for NAN or 201 for the
        // rest. The loop goes on only while the answer is 8, so the first refusal or lost
        // connection decides the result.
        QList<QString> bcs;
        if (central)
            bcs = { QStringLiteral("101") };
        else if (region == QLatin1String("NAN"))
            bcs = { QStringLiteral("200"), QStringLiteral("102") };
        else
            bcs = { QStringLiteral("200"), QStringLiteral("201") };
        for (const QString &bc : bcs) {
            r = accountCheck(providerUrl(m_hosts.tankyuSite, QStringLiteral("/members/pqandbet/new_data/download.cgi"),
                { { QStringLiteral("I"), m_config.TankyuID }, { QStringLiteral("p"), m_config.TankyuPass },
                    { QStringLiteral("sh"), QStringLiteral("newpq") }, { QStringLiteral("bc"), bc } }));
            if (r == 0)
                r = downloadrc::Refused;
            if (r != 8)
                break;
        }
        r = r == 8 ? rc::Ok : r;
    } else {
        const QStringList bcs = central ? QStringList { QStringLiteral("JRA") }
                                        : QStringList { QStringLiteral("NAR"), QStringLiteral("NEN") };
        for (const QString &bc : bcs) {
            r = accountCheck(providerUrl(m_hosts.talvorinSite, QStringLiteral("/TalVorinAmberData/commonNinsho.aspx"),
                { { QStringLiteral("m"), m_config.TalvorinID }, { QStringLiteral("p"), m_config.TalvorinPass },
                    { QStringLiteral("sk"), QStringLiteral("NPQ") }, { QStringLiteral("bc"), bc } }));
            if (r == 8)
                r = downloadrc::Refused - 8;
            if (r != 0)
                break;
        }
    }
    if (r != rc::Ok)
        return r;
    if (central) {
        m_catalogue.markAccepted(itemCode);
    } else {
        // One check of the local service covers every local region's item.
        for (const char *reg : { "NAN", "HOK", "IWA", "KAN", "TOK", "HYO", "FUK", "KOC", "SAG", "BAN" })
            m_catalogue.markAccepted(QStringLiteral("NPQ") + QLatin1String(reg));
    }
    return rc::Ok;
}

// ---------------------------------------------------------------- fetching

int TDownload::plainDownload(const QUrl &url, const QString &destination, const QString &label)
{
    if (m_view)
        m_view->setBusy(true);
    pumpEvents();
    const Answer a = get(url);
    if (m_view)
        m_view->setBusy(false);
    pumpEvents();
    if (!a.ok) {
        if (m_errorLog)
            m_errorLog->quietError(
                rc::Unexpected, QStringLiteral("FormQXData - データダウンロード（TALVORIN）"), label, a.error);
        return rc::Failed;
    }
    // Must come before the general test for status 400 and above, which would turn it into
    // rc::Failed and hide the refused login.
    if (a.status == 401)
        return downloadrc::Unauthorized;
    // A 404 is treated as an empty file, so it ends as rc::NothingFound with a log line instead of
    // an error.
    const QByteArray body = a.status == 404 ? QByteArray() : a.body;
    if (a.status >= 400 && a.status != 404) {
        if (m_errorLog)
            m_errorLog->quietError(rc::Unexpected, QStringLiteral("FormQXData - データダウンロード（TALVORIN）"), label,
                QStringLiteral("HTTP %1 （%2）").arg(a.status).arg(loggableAddress(url)));
        return rc::Failed;
    }
    if (body.isEmpty()) {
        log(QStringLiteral("　") + label + QStringLiteral(" ファイルがありませんでした"));
        return rc::NothingFound;
    }
    // Tested before writing, so a refusal text never replaces the file at destination.
    if (const int refusal = plainDownloadRefusal(body); refusal != rc::Ok)
        return refusal;
    QString error;
    if (!writeFileAtomic(destination, body, &error)) {
        if (m_errorLog)
            m_errorLog->quietError(
                rc::Unexpected, QStringLiteral("FormQXData - データダウンロード（TALVORIN）"), label, error);
        return rc::Failed;
    }
    log(QStringLiteral("　") + label + QStringLiteral("　ダウンロード完了"));
    // Cancelling is noticed only now: the request is not interrupted, and the file is already
    // complete on disk when rc::Cancelled is returned.
    if (cancelRequested) {
        log(QStringLiteral("*** ダウンロードがキャンセルされました ***"));
        return rc::Cancelled;
    }
    return rc::Ok;
}

void TDownload::notReadyMessage()
{
    QString text = QStringLiteral("指数データがまだ準備できていません。\r\n配信時間になっても、受信できない場合、\r\n弊"
                                  "社までお問い合わせください。");
    for (const QString &line : m_hosts.contactLines)
        text += QStringLiteral("\r\n") + line;
    log(text);
}

int TDownload::fetchDirect(const QUrl &url, const QString &label)
{
    if (cancelRequested) {
        log(QStringLiteral("　") + label + QStringLiteral(" ダウンロード処理キャンセル"));
        return rc::Cancelled;
    }
    QByteArray body;
    if (fetchWhole(url, &body) != rc::Ok) {
        log(QStringLiteral("　") + label + QStringLiteral(" ダウンロード処理エラー"));
        return rc::Failed;
    }
    const int answer = directDataAnswer(body, isArrowFamily());
    // Refusals go back unreported, since fetchItem() shows them. The comparison needs rc::Ok and
    // rc::Failed to lie above downloadrc::Refused.
    if (answer <= downloadrc::Refused)
        return answer;
    if (answer != rc::Ok) {
        notReadyMessage();
        return rc::Failed;
    }
    QString error;
    if (!writeFileAtomic(downloadFile(), body, &error)) {
        if (m_errorLog)
            m_errorLog->quietError(rc::Unexpected, QStringLiteral("HTTP GET実行時エラー(探究)"), label, error);
        return rc::Failed;
    }
    log(QStringLiteral("　") + label + QStringLiteral(" ダウンロード完了"));
    return rc::Ok;
}

int TDownload::downloadAccepted(const QUrl &url, const QString &label)
{
    const int r = plainDownload(url, downloadFile(), label);
    // The mark stands for the accepted account, not for the download. It is set even when the file
    // is missing, so the next request for this item today skips the account check.
    m_catalogue.markAccepted(itemCode);
    if (r <= downloadrc::Refused && r > downloadrc::Refused - 10)
        reportRefusal(r);
    if (r == rc::Ok || r == rc::NothingFound || r == rc::Cancelled || r == rc::Failed || r == downloadrc::Unauthorized
        || r <= downloadrc::Refused)
        return r;
    return rc::Ok;
}

int TDownload::fetchItem(const QUrl &url, const QString &label, const QString &errorProcess)
{
    // A file of an earlier item must never be split into this one.
    QFile::remove(downloadFile());
    const QString fam = family(itemCode);
    int result = rc::Ok;
    // NPQ has its own check, needed until the item is marked for today. Its marks make the next
    // test true, so the download goes on there. Source "3" skips it, as the download itself
    // answers for the account.
    if (fam == QLatin1String("NPQ") && !m_catalogue.acceptedToday(itemCode) && source != QLatin1String("3")) {
        result = checkNpq();
        if (result != rc::Ok) {
            if (result <= downloadrc::Refused && result > downloadrc::Refused - 10)
                reportRefusal(result);
            return result;
        }
    }
    if (m_catalogue.acceptedToday(itemCode)) {
        result = plainDownload(url, downloadFile(), label);
        if (result <= downloadrc::Refused && result > downloadrc::Refused - 10)
            reportRefusal(result);
        return result;
    }
    // Source "3" has no separate check: a file that arrives proves the account, so the mark is set
    // only after rc::Ok. From then on the branch above handles the item.
    if (source == QLatin1String("3")) {
        result = fetchDirect(url, label);
        if (result == rc::Ok)
            m_catalogue.markAccepted(itemCode);
        else if (result <= downloadrc::Refused && result > downloadrc::Refused - 10)
            reportRefusal(result);
        return result;
    }
    if (source != QLatin1String("1") && source != QLatin1String("2")) {
        if (m_errorLog)
            m_errorLog->quietError(
                rc::Unexpected, errorProcess, itemCode, QStringLiteral("取得先が設定されていません"));
        return rc::Failed;
    }
    const QString region = itemCode.mid(3, 3);
    const bool central = region == QLatin1String("JRA");
    QString product = productValue(fam);
    QString bc = regionNumber(fam, region);
    // For QAC this service is first asked just for central or local, so the region number is
    // replaced: QACHOK asks with 200 instead of 103.
    if (fam == QLatin1String("QAC") && source == QLatin1String("1"))
        bc = central ? QStringLiteral("101") : QStringLiteral("200");
    result = checkAccountOf(product, bc);
    const int accepted = source == QLatin1String("1") ? 8 : 0;
    if (result == accepted)
        return downloadAccepted(url, label);
    // A refused QAC item is tried again under other product and region values before the refusal
    // counts; NAN has three such pairs, the other regions one. A lost connection is not retried,
    // since it says nothing about the account.
    if (fam == QLatin1String("QAC") && source == QLatin1String("1") && result != rc::Failed) {
        QList<QPair<QString, QString>> retries;
        if (central)
            retries = { { QStringLiteral("qx"), QStringLiteral("101") } };
        else if (region == QLatin1String("NAN"))
            retries = { { QStringLiteral("amber"), QStringLiteral("102") },
                { QStringLiteral("qx"), QStringLiteral("200") }, { QStringLiteral("qx"), QStringLiteral("102") } };
        else
            retries = { { QStringLiteral("qx"), QStringLiteral("200") } };
        // One note per retry, indexed by the same counter: a longer retry list needs a longer list
        // of notes.
        static const char *const notes[] = { "　再度確認１回目。暫くお待ち下さい。",
            "　再度確認２回目。暫くお待ち下さい。", "　再度確認３回目。暫くお待ち下さい。" };
        for (int i = 0; i < retries.size(); ++i) {
            log(QString::fromUtf8(notes[i]));
            result = checkAccountOf(retries.at(i).first, retries.at(i).second);
            if (result == 8)
                return downloadAccepted(url, label);
            if (result == rc::Failed) {
                if (m_errorLog)
                    m_errorLog->quietError(rc::Unexpected,
                        QStringLiteral("リアルタイム指数データダウンロード時エラーＱＡＣ"), itemCode, QString());
                return rc::Failed;
            }
        }
    }
    if (result == rc::Failed) {
        if (m_errorLog)
            m_errorLog->quietError(
                rc::Unexpected, errorProcess, itemCode, QStringLiteral("認証サーバに接続できません"));
        return rc::Failed;
    }
    reportRefusal(result);
    return result;
}

int TDownload::fetchCurrentDay()
{
    // Set before dataAddress() reads it; splitIntoStore() relies on it again afterwards.
    mode = 0;
    return fetchItem(
        dataAddress(), QStringLiteral("指数データ"), QStringLiteral("リアルタイム指数データダウンロード時エラー"));
}

int TDownload::fetchPast(int kind, int yearValue, int month)
{
    mode = 1;
    // Kept for splitIntoStore(), which takes the year folder from it. Both members are set even if
    // kind turns out to be unknown.
    year = yearValue;
    QString period, label;
    switch (kind) {
    case 1:
        period = QStringLiteral("%1%2").arg(yearValue, 4, 10, QLatin1Char('0')).arg(month, 2, 10, QLatin1Char('0'));
        label = QStringLiteral("%1年%2月").arg(yearValue).arg(month);
        break;
    case 2:
        // Three months from month on: 2023 and 4 give 20230406. The sum is not carried into the
        // next year, so month may be 10 at most.
        period = QStringLiteral("%1%2%3")
                     .arg(yearValue, 4, 10, QLatin1Char('0'))
                     .arg(month, 2, 10, QLatin1Char('0'))
                     .arg(month + 2, 2, 10, QLatin1Char('0'));
        label = QStringLiteral("%1年%2～%3月").arg(yearValue).arg(month).arg(month + 2);
        break;
    case 3:
        period = QString::number(yearValue);
        label = QStringLiteral("%1年").arg(yearValue);
        break;
    default:
        return rc::Failed;
    }
    return fetchItem(dataAddress(kind, period), QStringLiteral("過去(") + label + QLatin1Char(')'),
        QStringLiteral("過去指数データダウンロード時エラー"));
}

void TDownload::reportRefusal(int code, bool partner)
{
    // Only the providers' refusals are reported so; a failed connection is no wrong password.
    if (code > downloadrc::Refused || code <= downloadrc::Refused - 10)
        return;
    lastResult = unattended ? code : lastResult;
    // Without a view the log is the only place left, so it is used even when reportToLog is off.
    // partner affects just the wording of these log lines.
    if (reportToLog || !m_view) {
        if (code == downloadrc::NotReady)
            log(partner ? QStringLiteral("データ未アップエラー\r\n対象データが準備できていません。")
                        : QStringLiteral("　対象データが準備できていません。\r\n　販売元に問い合わせて下さい。"));
        else if (partner)
            log(QStringLiteral("認証エラー\r\n登録されているユーザ情報、またはパスワードが違います。\r\n"
                               "オプション画面の各指数の取得先設定を見直してください。"));
        else
            log(QStringLiteral("　認証エラー\r\n　登録されているユーザ情報、またはパスワードが不正です。"));
        return;
    }
    if (code == downloadrc::NotReady) {
        m_view->message(QStringLiteral("対象データが準備できていません。\r\n販売元に問い合わせて下さい。"), true);
        return;
    }
    if (m_view->refusalAlarm())
        m_view->openOptionsAccountPage();
}

// ---------------------------------------------------------------- 充足率関連

int TDownload::fetchJusoku(const QString &yearFolder, const QString &regionFile)
{
    const QString path
        = m_config.programFolder() + QStringLiteral("/Data/Jusoku/") + yearFolder + QLatin1Char('/') + regionFile;
    const QString label = yearFolder == QLatin1String("newdata") ? QStringLiteral("充足率関連")
                                                                 : QStringLiteral("充足率関連（") + yearFolder
            + QLatin1Char('/') + TSisu::regionOfRegionFile(regionFile) + QStringLiteral("）");
    // Drops the cached copy before the download, so jusokuBlock() reads the file afresh next time.
    // If the download fails, an older file on disk remains and is used again.
    m_jusoku.remove(path);
    const int r = plainDownload(
        QUrl(m_base + QStringLiteral("jyuusoku/") + yearFolder + QLatin1Char('/') + regionFile), path, label);
    if (r == rc::Failed && m_errorLog)
        m_errorLog->quietError(
            rc::Unexpected, QStringLiteral("充足率関連データダウンロード時エラー"), label, QString());
    return r;
}

QByteArray TDownload::jusokuBlock(
    const QString &yearFolder, const QString &regionFile, const QByteArray &raceKey, bool *fileMissing)
{
    const QString path
        = m_config.programFolder() + QStringLiteral("/Data/Jusoku/") + yearFolder + QLatin1Char('/') + regionFile;
    // Files are kept whole in memory after the first read, because splitting asks for a block line
    // by line. A missing file is not remembered, so one fetched later is still found.
    auto it = m_jusoku.find(path);
    if (it == m_jusoku.end()) {
        QByteArray bytes;
        if (!readWholeFile(path, &bytes)) {
            if (fileMissing)
                *fileMissing = true;
            return {};
        }
        it = m_jusoku.insert(path, bytes);
    }
    for (const QByteArray &line : bodyLines(it.value())) {
        // A line is a 12-byte race key followed by a 21-byte block, hence at least 33 bytes. The
        // first match wins. A race that is not listed gives an empty result without setting
        // fileMissing.
        if (line.size() >= 33 && line.left(12) == raceKey)
            return line.mid(12, 21);
    }
    return {};
}

// ---------------------------------------------------------------- splitting

bool TDownload::writeStoreDay(
    const QString &code, const QString &date, const QByteArray &lines, QHash<QString, QByteArray> *written)
{
    // positionOf() answers 0 for an unknown code too, so the code found there is compared;
    // otherwise such data would land in the first item's folder. The count test keeps codeAt()
    // from being asked about an empty catalogue.
    const int position = m_catalogue.positionOf(code);
    QString path = m_catalogue.count() > 0 && m_catalogue.codeAt(position) == code
        ? m_catalogue.storePath(position, date.left(4), date.mid(4, 4))
        : QString();
    if (path.isEmpty())
        path = m_config.programFolder() + QStringLiteral("/Data/") + code + QLatin1Char('/') + date.left(4)
            + QLatin1Char('/') + date.mid(4, 4) + QStringLiteral(".DAT");
    // A date that comes back later in the file joins its earlier lines instead of replacing them.
    QByteArray &content = (*written)[date];
    // written holds each day's complete text for this run. The whole day is written again each
    // time, and an existing file of an earlier run is replaced. 20240105 goes to 2024/0105.DAT
    // below the item's folder.
    content += lines;
    QString error;
    if (!writeFileAtomic(path, content, &error)) {
        if (m_errorLog)
            m_errorLog->quietError(
                rc::Unexpected, QStringLiteral("ダウンロード指数ファイル切り分け時エラー"), path, error);
        return false;
    }
    return true;
}

int TDownload::splitIntoStore()
{
    QByteArray bytes;
    if (!QFileInfo::exists(downloadFile()) || !readWholeFile(downloadFile(), &bytes)) {
        if (!reportToLog && m_view)
            m_view->message(QStringLiteral("ダウンロードされた指数ファイルがありません。"), true);
        return rc::NothingFound;
    }
    const QString fam = family(itemCode);
    const bool convert = fam == QLatin1String("HIT") || fam == QLatin1String("QAC");
    const QString regionFile = TSisu::regionFileOfItem(itemCode);
    const QString firstFolder = mode == 0 ? QStringLiteral("newdata") : QString::number(year);
    if (!regionFile.isEmpty())
        (void)fetchJusoku(firstFolder, regionFile); // a missing file leaves the default block, which the log says

    const QList<QByteArray> lines = bodyLines(bytes);
    const int dateAt = (isArrowFamily()) ? 1 : 0;
    if (m_view)
        m_view->showProgress(0, static_cast<int>(lines.size()));
    QHash<QString, QByteArray> written;
    QByteArray buffer;
    QString bufferDate;
    bool jusokuMissing = false;
    int done = 0, skipped = 0;
    for (const QByteArray &raw : lines) {
        // Lets the window deliver a click that sets cancelRequested. Days already written stay;
        // the day still in buffer is lost.
        pumpEvents();
        if (cancelRequested) {
            if (!reportToLog && m_view)
                m_view->message(QStringLiteral("指数ファイル切り分けがキャンセルされました。"), false);
            log(QStringLiteral("*** 指数ファイル切り分けキャンセル ***"));
            return rc::Cancelled;
        }
        ++done;
        if (raw.trimmed().isEmpty())
            continue;
        const QByteArray date = raw.mid(dateAt, 8);
        // The date names the store file: anything but a real date would name some other path.
        if (!validDate(date)) {
            ++skipped;
            continue;
        }
        const QString dateText = QString::fromLatin1(date);
        // Lines are gathered per day and written when the date changes. The test needs the old
        // bufferDate, so it stands before the assignment below.
        if (dateText != bufferDate && !buffer.isEmpty()) {
            if (!writeStoreDay(itemCode, bufferDate, buffer, &written))
                return rc::Unexpected;
            buffer.clear();
        }
        bufferDate = dateText;
        QByteArray line = raw;
        if (convert) {
            const QString folder = mode == 0 ? QStringLiteral("newdata") : dateText.left(4);
            QByteArray record;
            if (fam == QLatin1String("HIT")) {
                // A HIT line starts with the date, so its first 12 bytes move to offset 1 behind a
                // leading 0. After that the race key sits at mid(1, 12), as it does in a QAC
                // record.
                record = QByteArray(kArrowLength, ' ');
                record[0] = '0';
                record.replace(1, 12, raw.left(12));
                // Unreadable counts become 0 and leave all runner fields blank; more than 18 are
                // cut, as the record has no room for them before offset 85.
                const int runners = std::min(18, raw.mid(16, 2).trimmed().toInt());
                for (int h = 1; h <= runners; ++h) {
                    // Entries need not be in runner order: for each runner h the entries of 7
                    // bytes from offset 46 are searched, two bytes of number and three of value.
                    // The entry with index 2 starts at 60.
                    for (int e = 0; e < runners; ++e) {
                        const qsizetype at = 46 + 7 * e;
                        if (at + 5 > raw.size())
                            break;
                        if (raw.mid(at, 2).trimmed().toInt() != h)
                            continue;
                        // Runner 3 is written to offset 21, that is 13 + 4 * 2, and a value of 132
                        // is stored as 99. Zero or unreadable values leave blanks. formatValue()
                        // has to return four bytes, or the rest of the record would shift.
                        const int value = raw.mid(at + 2, 3).trimmed().toInt();
                        // "##.0" has room for two digits only.
                        if (value >= 1)
                            record.replace(13 + 4 * (h - 1), 4, TDataMining::formatValue(std::min(value, 99)));
                        break;
                    }
                }
            } else {
                record = raw.left(kArrowLength).leftJustified(kArrowLength, ' ');
            }
            bool missing = false;
            const QString &regionOfLine = regionFile;
            if (mode == 1 && !regionOfLine.isEmpty()
                && !QFileInfo::exists(m_config.programFolder() + QStringLiteral("/Data/Jusoku/") + folder
                    + QLatin1Char('/') + regionOfLine))
                (void)fetchJusoku(folder, regionOfLine); // a missing file leaves the default block, which the log says
            const QByteArray block = jusokuBlock(folder, regionOfLine, record.mid(1, 12), &missing);
            jusokuMissing = jusokuMissing || missing;
            record.replace(85, 21, block.size() == 21 ? block : kEmptyBlock);
            line = record;
        }
        buffer += line + "\r\n";
        if (m_view) {
            m_view->showCount(done);
            m_view->showProgress(done, static_cast<int>(lines.size()));
        }
    }
    // The last day has no date change behind it and needs its own write.
    if (!buffer.isEmpty() && !writeStoreDay(itemCode, bufferDate, buffer, &written))
        return rc::Unexpected;
    if (skipped > 0)
        log(QStringLiteral("　日付の読めない行を読み飛ばしました（%1行）").arg(skipped));
    if (jusokuMissing && convert)
        log(QStringLiteral("充足率が計算できませんでした"));
    log(QStringLiteral("　指数ファイル切り分け処理完了"));
    return rc::Ok;
}

// ---------------------------------------------------------------- partner indexes

int TDownload::fetchPartnerCsv(bool past, const QDate &from, const QDate &to)
{
    const QString fam = family(itemCode);
    QList<QPair<QString, QString>> query { { QStringLiteral("I"), m_config.TankyuID },
        { QStringLiteral("p"), m_config.TankyuPass }, { QStringLiteral("sh"), productValue(fam) },
        { QStringLiteral("bc"), regionNumber(fam, itemCode.mid(3, 3)) } };
    if (past) {
        // Past data is asked for as a span of days, for example 20240101-20240131. from and to are
        // not looked at otherwise.
        query << qMakePair(QStringLiteral("tp"), QStringLiteral("day"))
              << qMakePair(QStringLiteral("t"),
                     from.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('-')
                         + to.toString(QStringLiteral("yyyyMMdd")));
    }
    const QUrl url = providerUrl(m_hosts.tankyuSite,
        past ? QStringLiteral("/members/tal_vorin/arrow_pastdata/download.cgi")
             : QStringLiteral("/members/tal_vorin/arrow/download.cgi"),
        query);
    // Removed first, so that a failed download does not leave an older file for splitPartnerCsv()
    // to take as new.
    QFile::remove(partnerCsvFile(itemCode));
    QByteArray body;
    if (fetchWhole(url, &body) != rc::Ok || body.contains("Internal Server Error")) {
        log(QStringLiteral("　") + itemName + QStringLiteral(" ダウンロード処理エラー"));
        if (m_errorLog)
            m_errorLog->quietError(rc::Unexpected,
                QStringLiteral("競馬探究録ＷＥＢからのリアルタイムデータのダウンロード処理"),
                past ? QStringLiteral("DownloadTankyu過去") : QStringLiteral("DownloadTankyuリアル"), itemCode);
        return rc::Failed;
    }
    const qsizetype at = body.indexOf("RETURN=");
    if (at >= 0) {
        const char c = at + 7 < body.size() ? body.at(at + 7) : '9';
        const int code = downloadrc::Refused - ((c >= '0' && c <= '9') ? c - '0' : 9);
        reportRefusal(code, true);
        return code;
    }
    QString error;
    if (!writeFileAtomic(partnerCsvFile(itemCode), body, &error))
        return rc::Failed;
    log(QStringLiteral("　") + itemName + QStringLiteral("　ダウンロード完了"));
    return rc::Ok;
}

int TDownload::splitPartnerCsv(const QString &code)
{
    const QString fam = family(code);
    // Per family, the name shown in the log and the process name for the error log. A family
    // without an entry is not a partner item and ends with rc::Failed.
    struct Words
    {
        const char *word;
        const char *exception;
    };
    static const QHash<QString, Words> words { { QStringLiteral("MRW"), { "MORIWA2指数", "SeparateFileMRW" } },
        { QStringLiteral("TMO"), { "巴指数", "SeparateFileTMO" } },
        { QStringLiteral("PLX"), { "ＰＬＸ指数指数", "SeparateFilePLX" } },
        { QStringLiteral("VTX"), { "ＶＴＸ指数指数", "SeparateFilePLX" } } };
    if (!words.contains(fam))
        return rc::Failed;
    const QString word = QString::fromUtf8(words.value(fam).word);
    log(QStringLiteral("*** ") + word + QStringLiteral("取得開始 ***"));
    QByteArray bytes;
    if (!QFileInfo::exists(partnerCsvFile(code)) || !readWholeFile(partnerCsvFile(code), &bytes)) {
        log(QStringLiteral("ダウンロードしたファイルが見つかりませんでした。"));
        return rc::NothingFound;
    }
    const bool mrw = fam == QLatin1String("MRW");
    QHash<QString, QByteArray> written;
    QByteArray buffer;
    QString bufferDate;
    // Files already requested in this run, so that one the server lacks is not asked for again
    // with each line.
    QSet<QString> fetched;
    const QDate now = today();
    auto fail = [&](const QString &detail) {
        log(QStringLiteral("*** ") + word + QStringLiteral("の切り分け時に例外 ***"));
        if (m_errorLog)
            m_errorLog->quietError(rc::Unexpected, QString::fromUtf8(words.value(fam).exception), code, detail);
        return rc::Unexpected;
    };
    auto flush = [&]() {
        if (buffer.isEmpty())
            return true;
        log(QStringLiteral("　") + bufferDate.left(4) + QLatin1Char('/') + bufferDate.mid(4, 4)
            + QStringLiteral(".DAT"));
        const bool ok = writeStoreDay(code, bufferDate, buffer, &written);
        buffer.clear();
        return ok;
    };
    for (const QByteArray &line : bodyLines(bytes)) {
        pumpEvents();
        if (cancelRequested) {
            log(QStringLiteral("*** 指数ファイル切り分けキャンセル ***"));
            return rc::Cancelled;
        }
        if (line.trimmed().isEmpty())
            continue;
        const IndexCsvRecord r = mrw ? mrwFromCsv(line) : fiveColumnFromCsv(line);
        // Too many runners ends the whole file, while a line that is merely invalid is logged and
        // skipped. Days written before the stop stay in the store.
        if (r.tooManyRunners)
            return fail(QStringLiteral("馬番が18を超えています ： ") + QString::fromLatin1(line.left(40)));
        if (!r.valid) {
            log(r.problem);
            continue;
        }
        const QString date = QString::fromLatin1(r.date);
        const QDate raceDate = QDate::fromString(date, QStringLiteral("yyyyMMdd"));
        // Today and later use newdata, earlier races the folder of their year: on 5 January 2024 a
        // race of 20240104 looks in 2024.
        const QString folder = raceDate < now ? date.left(4) : QStringLiteral("newdata");
        const QString regionFile = TSisu::regionFileOfCourse(QString::fromLatin1(r.course));
        QByteArray record = r.record;
        if (!regionFile.isEmpty()) {
            const QString key = folder + QLatin1Char('/') + regionFile;
            const QString path = m_config.programFolder() + QStringLiteral("/Data/Jusoku/") + key;
            if (!QFileInfo::exists(path) && !fetched.contains(key)) {
                fetched.insert(key);
                (void)fetchJusoku(folder, regionFile); // a missing file leaves the default block, which the log says
            }
            const QByteArray block = jusokuBlock(folder, regionFile, r.date + r.course + r.raceNo);
            // Only a full block goes in; otherwise the record keeps what the CSV conversion put
            // there.
            if (block.size() == 21)
                record.replace(r.blockOffset, 21, block);
        }
        // flush() names the file by bufferDate, so it must run before the new date is taken over.
        if (date != bufferDate && !flush())
            return fail(QStringLiteral("書き込みエラー"));
        bufferDate = date;
        buffer += record + "\r\n";
    }
    if (!flush())
        return fail(QStringLiteral("書き込みエラー"));
    log(QStringLiteral("*** ") + word + QStringLiteral("取得終了 ***"));
    return rc::Ok;
}

} // namespace mirvek
