/*
 * Finds the folder of the calling program and reads the two site origins from the ini file there.
 * The exports ask for the folder first and pass it to the loader; the base addresses are then
 * derived from the stored origins on request.
 */
#include "cardvote/environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "base/inifile.h"

namespace mirvek::cardvote {

namespace {

// Replaces any path, query and fragment of the configured value. An empty origin stays empty, so a
// missing key does not turn into a bare path.
QUrl withPath(const QUrl &origin, const QString &path)
{
    if (origin.isEmpty())
        return {};
    QUrl url = origin;
    url.setPath(path);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

QString executablePath()
{
    // Qt knows the path only once an application object exists; before that the process link is
    // resolved.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

} // namespace

SiteSettings SiteSettings::load(const QString &programFolder)
{
    IniFile ini(QDir(programFolder).filePath(QStringLiteral("cardvote.ini")));
    ini.load();
    SiteSettings settings;
    settings.umacaOrigin = QUrl(ini.readString(QStringLiteral("Site"), QStringLiteral("UmacaUrl")).trimmed());
    settings.ipatOrigin = QUrl(ini.readString(QStringLiteral("Site"), QStringLiteral("IpatUrl")).trimmed());
    return settings;
}

QUrl SiteSettings::umacaBase() const
{
    return withPath(umacaOrigin, QStringLiteral("/sp/umaca/"));
}

QUrl SiteSettings::ipatBase() const
{
    return withPath(ipatOrigin, QStringLiteral("/sp/"));
}

QString callingProgramFolder()
{
    const QString home = qEnvironmentVariable("MIRVEK_HOME");
    if (!home.isEmpty())
        return QDir(home).absolutePath();
    return QFileInfo(executablePath()).absolutePath();
}

QString callingProgramFileName()
{
    return QFileInfo(executablePath()).fileName();
}

} // namespace mirvek::cardvote
