#pragma once

#include <functional>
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
    /** False at once for a file that is not a RIFF/WAVE file; a later decoding failure goes to the error reporter. */
    bool playSound(const QString &wavFile) override;

    /** Receives a text when a sound that was started fails to play. */
    void setErrorReporter(std::function<void(const QString &)> reporter) { m_report = std::move(reporter); }

private:
    std::unique_ptr<QSoundEffect> m_sound;
    std::function<void(const QString &)> m_report;
};

} // namespace mirvek
