#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
#include <QNetworkReply>

namespace mirvek::cardvote {

/**
 * The embedded browser of the voting windows: one page at a time over an
 * HTTP session that keeps cookies, follows redirects (never from https to
 * http) and never uses a cache. A request is complete when its answer has
 * been read whole, or has failed; the document is then the decoded answer
 * body (empty on a failure, with errorString()).
 *
 * Certificates are always verified. Plain http is accepted only for loopback
 * hosts, so that credentials never cross a network in the clear.
 */
class WebBrowser : public QObject
{
    Q_OBJECT

public:
    explicit WebBrowser(QObject *parent = nullptr);
    ~WebBrowser() override;

    /** Starts a GET; any request still running is abandoned. */
    void get(const QUrl &url);
    /** Starts a form POST (application/x-www-form-urlencoded). */
    void postForm(const QUrl &url, const QByteArray &body);
    /**
     * Uses the other browser's cookies from now on, as the windows of one
     * program share one session with the site. The other browser keeps owning them.
     */
    void shareCookiesWith(WebBrowser &other);
    /** Abandons the running request (its completion is never reported). */
    void stop();
    /** Turns the browser off: later requests fail at once. */
    void disable();
    bool isDisabled() const { return m_disabled; }

    bool isLoading() const { return m_reply != nullptr; }
    /** Grows by one with every request started (lets a waiting loop see a new request). */
    int requestSerial() const { return m_serial; }
    bool isComplete() const { return m_complete; }
    /** Clears the completion flag (the next completed request sets it again). */
    void clearComplete() { m_complete = false; }

    QUrl url() const { return m_url; }
    int httpStatus() const { return m_status; }
    QString errorString() const { return m_error; }
    /** The whole document (outer HTML) of the last completed request. */
    QString document() const { return m_document; }

    /** True when the URL may carry credentials (https, or http to a loopback host). */
    static bool isAllowedUrl(const QUrl &url);

    /** Number of requests in flight in this process (tests wait on real sockets while it is non-zero). */
    static int requestsInFlight();

Q_SIGNALS:
    void completed();

private:
    void start(QNetworkReply *reply, const QUrl &url);
    void onFinished();
    /** Stops the request in flight; false (after failing the page) when this one may not be sent. */
    bool beginRequest(const QUrl &url);
    void fail(const QUrl &url, const QString &error);

    QNetworkAccessManager *m_manager;
    QPointer<QNetworkReply> m_reply;
    QUrl m_url;
    QString m_document;
    QString m_error;
    int m_status = 0;
    bool m_complete = false;
    bool m_disabled = false;
    int m_serial = 0;
};

} // namespace mirvek::cardvote
