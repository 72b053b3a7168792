#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QTimer;

namespace mirvek {

/**
 * The start-up splash: borderless, on top, centred on the screen. It closes
 * itself once both its timer has run out and start-up is done, enables the
 * main window and deletes itself.
 */
class TfrmSplash : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget *mainWindow, int timerMs = 2000);

    /** Sets the version text and starts the timer. */
    void setVersionText(const QString &text);
    /** Start-up is done. */
    void setStartupDone();

    bool timerRanOut() const { return m_timerRanOut; }
    bool startupDone() const { return m_startupDone; }
    QLabel *versionLabel() const { return m_version; }

private:
    void tick();
    void closeWhenBoth();

    QPointer<QWidget> m_mainWindow;
    QLabel *m_version;
    QTimer *m_timer;
    bool m_timerRanOut = false;
    bool m_startupDone = false;
};

} // namespace mirvek
