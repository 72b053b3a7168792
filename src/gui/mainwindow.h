#pragma once

#include <QDateTime>
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

#include "app/ui/screenhost.h"
#include "platform/shellservices.h"

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolBar;

namespace mirvek {

class MessageBoxMessenger;
class SecretStore;
class TConfig;
class TErrorLog;
class TSisu;
class TdmdQX;
class TfrmProgress;
class TfrmSplash;

/**
 * The main window: the multi-document frame with its menus, tool bar and
 * actions. Creating it runs the start-up sequence (settings, control probes,
 * administrator check, splash, error log, index catalogue, databases, working
 * folders, index server address); startResult() says whether the program
 * goes on. Closing it runs the shutdown sequence.
 *
 * The process-wide objects it creates (configuration, error log, index
 * catalogue, progress window) live until it closes and are reached through it.
 */
class TfrmMain : public QMainWindow, public ScreenHost
{
    Q_OBJECT
public:
    enum class StartResult { Running, NotAdministrator, UmaConnDownload, NoIndexCatalogue };

    /** Screens and dialogs that other parts of the program provide. */
    enum class Screen {
        BakenSimulation, ///< "frmBakenSimulation", child window
        AutoHandle, ///< "frmAutoHandle", child window
        ShushiKanri, ///< "frmShushiKanri", child window
        SisuImport, ///< index retrieval dialog without JV-Link
        SisuImportJV, ///< index retrieval dialog with JV-Link
        BlendSetting, ///< modal; OK broadcasts the settings
        IpatCode, ///< modal
        YosoOddsImport, ///< modal
        SokuPatNyukin, ///< a command: its factory runs the deposit and returns no window
    };
    using ScreenFactory = std::function<QWidget *(TfrmMain *main)>;
    using DataLinkFactory = std::function<DataLinkWindow *(TfrmMain *main)>;

    struct Environment
    {
        QString programFolder;
        QStringList arguments; ///< command-line arguments after the program name
        ShellServices *shell = nullptr;
        MessageBoxMessenger *messenger = nullptr;
        TdmdQX *data = nullptr; ///< the data module, created before the main window
        SecretStore *secrets = nullptr; ///< where the account values live (null: kept in memory)
        std::function<QDateTime()> clock; ///< "now" (tests)
        int splashMs = 2000;
        int fetchTimeoutMs = 3000;
        int settleMs = 600; ///< pause before the compaction result
        bool showSplash = true;
    };

    explicit TfrmMain(const Environment &env, QWidget *parent = nullptr);
    ~TfrmMain() override;

    StartResult startResult() const { return m_startResult; }
    bool started() const { return m_startResult == StartResult::Running; }

    // Process-wide objects.
    TConfig *config() const override { return m_config.get(); }
    TErrorLog *errorLog() const override { return m_log.get(); }
    TSisu *sisu() const override { return m_sisu.get(); }
    TdmdQX *dataModule() const override { return m_env.data; }
    TfrmProgress *progress() const override { return m_progress; }
    MessageBoxMessenger *messenger() const override { return m_env.messenger; }
    ShellServices *shell() const { return m_env.shell; }
    QString programFolder() const override { return m_env.programFolder; }
    QString startMode() const { return m_startMode; }
    /** True for the hidden start mode that shows the hit-report controls and records download timings. */
    bool hiddenStartMode() const override;
    QString indexServerBase() const { return m_indexServerBase; }
    const ShellAddresses &addresses() const { return m_addresses; }
    QMdiArea *mdiArea() const { return m_mdi; }
    TfrmSplash *splash() const;

    /** Registers a screen; its commands are enabled from then on. */
    void setScreenFactory(Screen screen, ScreenFactory factory);
    /** Registers the import window of central (jra true) or local racing. */
    void setDataLinkFactory(bool jra, DataLinkFactory factory);
    /** The import window of a family, created on first use. */
    DataLinkWindow *dataLinkWindow(bool jra);

    /** The action of this object name ("actBakenSimulation", "actOption", ...). */
    QAction *action(const QString &name) const;
    QMenu *menu(const QString &name) const;
    QToolBar *toolBar() const { return m_toolBar; }

    /** The general browse action opens this address. */
    void setBrowseAddress(const QString &address) { m_browseAddress = address; }

    void applySettings();
    void broadcastSettings() override;
    QWidget *hostWindow() override { return this; }
    void showStatus(const QString &text) override;
    bool isWindowOpen(const QString &name) const override;
    void setBusyCursor(bool on) override;

    // Commands (also reached through the actions).
    void openBakenSimulation();
    void openAutoHandle();
    void openShushiKanri();
    void compactDatabases();
    void deleteDownloadCache(bool jra);
    void openOptions();
    void openVersion();
    void openRecordDeletion();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    StartResult startUp();
    void createActions();
    void createMenus();
    QAction *addAction(const char *name, const QString &caption, void (TfrmMain::*slot)());
    void logStart(const QString &screen);
    void explainDisabled(QAction *a, const QString &reason);
    QWidget *showChild(Screen screen, const QString &name, bool topLeft);
    void fitChild(QMdiSubWindow *sub, const QSize &content);
    void runModal(Screen screen, const QString &logName, bool broadcastOnOk);
    void openUrl(const QString &address);
    void updateWindowMenu();
    void pumpWait(int ms);
    void shutDown();
    QDateTime now() const;

    Environment m_env;
    StartResult m_startResult = StartResult::Running;
    std::unique_ptr<TConfig> m_config;
    std::unique_ptr<TErrorLog> m_log;
    std::unique_ptr<TSisu> m_sisu;
    QPointer<TfrmSplash> m_splash;
    TfrmProgress *m_progress = nullptr;
    QMdiArea *m_mdi;
    QToolBar *m_toolBar = nullptr;
    QString m_startMode;
    QString m_indexServerBase;
    QString m_browseAddress;
    ShellAddresses m_addresses;
    QHash<QString, QAction *> m_actions;
    QHash<QString, QMenu *> m_menus;
    QHash<int, ScreenFactory> m_screens;
    DataLinkFactory m_dataLinkFactories[2];
    std::unique_ptr<DataLinkWindow> m_dataLinks[2];
    bool m_firstShow = true;
    bool m_shutDown = false;
};

} // namespace mirvek
