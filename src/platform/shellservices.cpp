/*
 * Implements the shell services that need no window system and supplies the web addresses the
 * program works with. The addresses begin as built-in defaults, and load() lays the non-blank
 * settings of the INI file over them key by key. fetchFirstLine then lets a caller replace one
 * address at run time: it downloads a short document while a local event loop runs and hands back
 * the caller's fallback whenever no usable web address comes out of it.
 */
#include "platform/shellservices.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "base/inifile.h"

namespace mirvek {

const QString ShellServices::JvLinkProgId = QStringLiteral("JVDTLab.JVLink");
const QString ShellServices::UmaConnProgId = QStringLiteral("NVDTLablib.NVLink");

CoreShellServices::CoreShellServices()
{
    // An unset variable reads as empty text and gives no parts, so both controls count as
    // available. Trimming the parts lets a list be written with blanks after its commas.
    const QString env = qEnvironmentVariable("MIRVEK_UNAVAILABLE_CONTROLS");
    for (const QString &id : env.split(QLatin1Char(','), Qt::SkipEmptyParts))
        m_unavailable.insert(id.trimmed());
}

bool CoreShellServices::probeControl(const QString &progId)
{
    // A ProgID other than these two is refused even when the set does not name it. The comparison
    // is case-sensitive.
    if (progId != JvLinkProgId && progId != UmaConnProgId)
        return false;
    return !m_unavailable.contains(progId);
}

bool CoreShellServices::openUrl(const QString &)
{
    return false;
}

bool CoreShellServices::moveToTrash(const QString &path)
{
    return QFile::moveToTrash(path);
}

bool CoreShellServices::playSound(const QString &)
{
    return false;
}

ShellAddresses ShellAddresses::defaults()
{
    ShellAddresses a;
    a.urlDocument = QStringLiteral("https://www.mirvek.example/soft/URL.txt");
    a.defaultIndexServer = QStringLiteral("https://data.mirvek.example/");
    a.helpPage = QStringLiteral("https://www.mirvek.example/manual/");
    a.partnerPage = QStringLiteral("https://www.chihou-data.example/");
    a.makerSite = QStringLiteral("https://www.mirvek.example/");
    a.umaConnDownload = QStringLiteral("https://www.umaconn.example/download/");
    a.inetIdPage = QStringLiteral("https://www.ipat.jra.go.jp/");
    return a;
}

ShellAddresses ShellAddresses::load(const QString &iniFile)
{
    ShellAddresses a = defaults();
    IniFile ini(iniFile);
    if (!ini.load())
        return a;
    const QString section = QStringLiteral("Web");
    auto read = [&](const char *key, QString *value) {
        // A key that is present but blank counts as absent, so a setting can replace an address
        // but cannot blank it out.
        const QString v = ini.readString(section, QString::fromLatin1(key), QString()).trimmed();
        if (!v.isEmpty())
            *value = v;
    };
    read("UrlDocument", &a.urlDocument);
    read("DefaultIndexServer", &a.defaultIndexServer);
    read("HelpPage", &a.helpPage);
    read("PartnerPage", &a.partnerPage);
    read("MakerSite", &a.makerSite);
    read("UmaConnDownload", &a.umaConnDownload);
    read("InetIdPage", &a.inetIdPage);
    return a;
}

QString fetchFirstLine(const QString &address, const QString &fallback, int timeoutMs)
{
    const QUrl url(address);
    // This is tested before any network object exists: a relative address or a file: address
    // returns the fallback without waiting.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return fallback;
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    // Redirects may go from http to https but not back from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    // The transfer time-out restarts as long as bytes keep arriving, so this timer is what bounds
    // the whole wait against a slow trickle.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    if (!reply->isFinished())
        loop.exec();
    QString result = fallback;
    if (reply->isFinished() && reply->error() == QNetworkReply::NoError) {
        // A document longer than 64 KiB is cut here. Without a line feed the whole piece counts as
        // the first line, and trimming also removes the carriage return of a CRLF ending.
        const QByteArray body = reply->read(64 * 1024);
        const QString first
            = QString::fromUtf8(body.left(body.indexOf('\n') < 0 ? body.size() : body.indexOf('\n'))).trimmed();
        // The address decides where index requests (with the user's account)
        // go: take only a well-formed web address, never arbitrary text.
        const QUrl base(first);
        if (!first.isEmpty() && base.isValid() && !base.host().isEmpty()
            && (base.scheme() == QLatin1String("http") || base.scheme() == QLatin1String("https")))
            result = first;
    } else if (!reply->isFinished()) {
        // Aborting emits finished, which calls quit on a loop that has already ended and so has no
        // effect.
        reply->abort();
    }
    delete reply;
    return result;
}

} // namespace mirvek
