#include "app/ui/desktopshellservices.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace mirvek {

DesktopShellServices::DesktopShellServices() = default;
DesktopShellServices::~DesktopShellServices() = default;

bool DesktopShellServices::openUrl(const QString &address)
{
    // Only web pages: an address handed in by other code must never start a local program.
    const QUrl url(address.trimmed());
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return false;
    return QDesktopServices::openUrl(url);
}

bool DesktopShellServices::playSound(const QString &wavFile)
{
    if (!QFileInfo(wavFile).isFile())
        return false;
    // One effect at a time, kept alive while it plays; a new sound replaces the old.
    m_sound = std::make_unique<QSoundEffect>();
    m_sound->setSource(QUrl::fromLocalFile(QFileInfo(wavFile).absoluteFilePath()));
    m_sound->play();
    return true;
}

} // namespace mirvek
