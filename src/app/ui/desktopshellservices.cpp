#include "app/ui/desktopshellservices.h"

#include <QDesktopServices>
#include <QFile>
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
    QFile file(wavFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE")
        return false;
    // One effect at a time, kept alive while it plays; a new sound replaces the old.
    m_sound = std::make_unique<QSoundEffect>();
    const QString path = QFileInfo(wavFile).absoluteFilePath();
    QSoundEffect *effect = m_sound.get();
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, [this, effect, path] {
        if (effect->status() == QSoundEffect::Error && m_report)
            m_report(QStringLiteral("サウンドを再生できません ： %1").arg(path));
    });
    m_sound->setSource(QUrl::fromLocalFile(path));
    m_sound->play();
    return true;
}

} // namespace mirvek
