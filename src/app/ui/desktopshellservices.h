#pragma once

#include <memory>

#include "platform/shellservices.h"

class QSoundEffect;

namespace mirvek {

/** The shell services of the window program: the browser through QDesktopServices and WAV through Qt Multimedia. */
class DesktopShellServices : public CoreShellServices
{
public:
    DesktopShellServices();
    ~DesktopShellServices() override;
    bool openUrl(const QString &address) override;
    bool playSound(const QString &wavFile) override;

private:
    std::unique_ptr<QSoundEffect> m_sound;
};

} // namespace mirvek
