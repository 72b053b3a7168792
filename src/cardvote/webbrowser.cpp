/*
 * Runs one HTTP request at a time and turns its answer into a decoded page. get() and postForm()
 * both go through beginRequest(), which abandons the running request and checks the address, and
 * then start(), which resets the page state and listens to the reply. The request ends in
 * onFinished(), or in fail() when it was refused, and both report through completed(). m_reply
 * marks the request in flight; g_inFlight counts such requests over the whole process, so it must
 * change wherever m_reply is set or cleared.
 */
#include "cardvote/webbrowser.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QTimer>

#include <cctype>

#include "base/sjis.h"

namespace mirvek::cardvote {

namespace {

// A plain int without locking, so all browsers must live in the same thread.
int g_inFlight = 0;

QNetworkRequest makeRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("MIRVEK-cardvote"));
    return request;
}

// The charset of the HTTP header wins; a meta tag is looked for only when the header names none.
// Names of the Shift_JIS family go to the sjis decoder, and any other name, or none, is read as
// UTF-8.
QString decodeBody(const QByteArray &body, const QString &contentType)
{
    const QString type = contentType.toLower();
    const qsizetype at = type.indexOf(QLatin1String("charset="));
    // The header text 'text/html; charset="Shift_JIS"; x=1' is cut after "charset=", then at the
    // next semicolon, and loses its quotes, which leaves shift_jis.
    QString charset = at >= 0 ? type.mid(at + 8).section(QLatin1Char(';'), 0, 0).trimmed() : QString();
    charset.remove(QLatin1Char('"'));
    if (charset.isEmpty()) {
        // Pages that do not say so in the header may say so in a meta tag.
        const QByteArray head = body.left(2048).toLower();
        const qsizetype meta = head.indexOf("charset=");
        if (meta >= 0) {
            // The 8 is the length of "charset=". Skipping quotes lets both <meta
            // charset="shift_jis"> and content="text/html; charset=shift_jis" work; the name then
            // ends at the first byte that is not a letter, a digit, "-" or "_".
            qsizetype i = meta + 8;
            while (i < head.size() && (head.at(i) == '"' || head.at(i) == '\''))
                ++i;
            QByteArray name;
            while (i < head.size()
                && (std::isalnum(static_cast<unsigned char>(head.at(i))) || head.at(i) == '-' || head.at(i) == '_'))
                name += head.at(i++);
            charset = QString::fromLatin1(name);
        }
    }
    if (charset.startsWith(QLatin1String("shift_jis")) || charset.startsWith(QLatin1String("shift-jis"))
        || charset.startsWith(QLatin1String("sjis")) || charset.startsWith(QLatin1String("windows-31j"))
        || charset.startsWith(QLatin1String("cp932")) || charset.startsWith(QLatin1String("x-sjis")))
        return sjis::toUnicode(body);
    QStringDecoder decoder(QStringDecoder::Utf8);
    return decoder.decode(body);
}

} // namespace

WebBrowser::WebBrowser(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
    m_manager->setCookieJar(new QNetworkCookieJar(m_manager));
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

WebBrowser::~WebBrowser()
{
    // Without this, a request still running would stay counted in g_inFlight after its browser is
    // gone.
    stop();
}

bool WebBrowser::isAllowedUrl(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    if (url.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

int WebBrowser::requestsInFlight()
{
    return g_inFlight;
}

bool WebBrowser::beginRequest(const QUrl &url)
{
    // The old request is abandoned even when the new one is then refused. A refused request never
    // reaches start(), so m_serial does not grow, but completed() still follows from fail().
    stop();
    if (m_disabled || !isAllowedUrl(url)) {
        fail(url,
            m_disabled ? QStringLiteral("ブラウザは停止しています") : QStringLiteral("このアドレスには接続できません"));
        return false;
    }
    return true;
}

void WebBrowser::get(const QUrl &url)
{
    if (!beginRequest(url))
        return;
    QNetworkRequest request = makeRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/html"));
    start(m_manager->get(request), url);
}

void WebBrowser::postForm(const QUrl &url, const QByteArray &body)
{
    if (!beginRequest(url))
        return;
    QNetworkRequest request = makeRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    start(m_manager->post(request, body), url);
}

void WebBrowser::start(QNetworkReply *reply, const QUrl &url)
{
    m_reply = reply;
    ++m_serial;
    m_url = url;
    m_complete = false;
    m_document.clear();
    m_error.clear();
    m_status = 0;
    ++g_inFlight;
    connect(reply, &QNetworkReply::finished, this, &WebBrowser::onFinished);
}

void WebBrowser::shareCookiesWith(WebBrowser &other)
{
    // setCookieJar() makes this manager the parent of the jar, so the former parent is put back
    // afterwards. Otherwise destroying this browser would delete a jar the other one still uses.
    // The other browser must outlive the use of its jar here.
    QNetworkCookieJar *jar = other.m_manager->cookieJar();
    QObject *owner = jar->parent();
    m_manager->setCookieJar(jar);
    jar->setParent(owner);
}

void WebBrowser::stop()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    // m_reply is cleared and the signal disconnected before abort(), because abort() emits
    // finished() itself and that must not be taken for a completed page.
    m_reply = nullptr;
    --g_inFlight;
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
}

void WebBrowser::disable()
{
    stop();
    m_disabled = true;
}

// The timer is bound to this object, so the report is dropped when the browser is destroyed before
// the event loop runs.
void WebBrowser::fail(const QUrl &url, const QString &error)
{
    m_url = url;
    m_document.clear();
    m_error = error;
    m_status = 0;
    // Reported from the event loop, as a real request would be.
    QTimer::singleShot(0, this, [this] {
        m_complete = true;
        Q_EMIT completed();
    });
}

void WebBrowser::onFinished()
{
    QNetworkReply *reply = m_reply;
    // Only the current reply may complete the page; a signal from any other sender is ignored.
    if (!reply || sender() != reply)
        return;
    m_reply = nullptr;
    --g_inFlight;
    // After redirects this is the final address, not the one that was asked for.
    m_url = reply->url();
    m_status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    // The status stays 0 when no HTTP answer arrived at all. A 404 also sets error(), but its
    // status is not 0, so its body is decoded and shown.
    if (reply->error() != QNetworkReply::NoError && m_status == 0) {
        m_error = reply->errorString();
        m_document.clear();
    } else {
        // An error status still shows its page, as a browser does.
        m_document = decodeBody(body, reply->header(QNetworkRequest::ContentTypeHeader).toString());
    }
    reply->deleteLater();
    m_complete = true;
    // Emitted last, with m_reply already null, so a slot may start the next request at once
    // without upsetting this one.
    Q_EMIT completed();
}

} // namespace mirvek::cardvote
