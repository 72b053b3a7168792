#pragma once

#include <QString>

class QWidget;

namespace mirvek {

class MessageBoxMessenger;
class TConfig;
class TErrorLog;
class TSisu;
class TdmdQX;
class TfrmProgress;

/** A child window that re-reads the settings when the settings broadcast reaches it. */
class SettingsListener
{
public:
    virtual ~SettingsListener() = default;
    virtual void reloadSettings() = 0;
};

/**
 * What the main window needs of an import window (JV-Link or UmaConn): it
 * is created on first use and kept until the main window closes, because
 * the race day borrows its control.
 */
class DataLinkWindow
{
public:
    virtual ~DataLinkWindow() = default;
    virtual QWidget *window() = 0;
    /** The control's own settings dialog. */
    virtual void showControlSettings() = 0;
    /** The folder holding the control's "data" and "cache" folders; empty when unknown. */
    virtual QString controlSaveFolder() = 0;
    /** Local racing only: deposit to the betting account, the account dialog, and logging out. */
    virtual void deposit() { }
    virtual void showAccountDialog() { }
    virtual void logoutBetting() { }
};

/**
 * What the screens of the subsystems need of the main window: its
 * process-wide objects, the status bar, the open-window test, the busy
 * cursor and the settings broadcast. Screens see only this, so the main
 * window can sit on the top floor with the code that registers them.
 */
class ScreenHost
{
public:
    virtual ~ScreenHost() = default;

    /** The window screens are parented to (and watch for closing). */
    virtual QWidget *hostWindow() = 0;
    virtual TConfig *config() const = 0;
    virtual TErrorLog *errorLog() const = 0;
    virtual TSisu *sisu() const = 0;
    virtual TdmdQX *dataModule() const = 0;
    virtual MessageBoxMessenger *messenger() const = 0;
    virtual TfrmProgress *progress() const = 0;
    virtual QString programFolder() const = 0;
    /** True for the hidden start mode that shows the hit-report controls and records download timings. */
    virtual bool hiddenStartMode() const = 0;

    /** Makes every open screen re-read the settings. */
    virtual void broadcastSettings() = 0;
    /** A text in the main window's status bar. */
    virtual void showStatus(const QString &text) = 0;
    /** True when a window of this object name is open ("frmAutoHandle", "frmBakenSimulation", ...). */
    virtual bool isWindowOpen(const QString &name) const = 0;
    /** The busy cursor around short blocking work. */
    virtual void setBusyCursor(bool on) = 0;
};

} // namespace mirvek
