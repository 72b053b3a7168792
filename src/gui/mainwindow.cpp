/*
 * Runs the MDI main window from the start-up checks to an ordered shutdown. The constructor builds
 * actions and menus and then calls startUp(), which loads settings, log, index catalogue and
 * databases, or returns early with the reason why the program must end. Screens and data link
 * windows come from outside as factories, and each registration calls applySettings() to enable
 * the matching commands. Commands then open MDI children, run modal dialogs or use a data link
 * window. The first show restores the geometry, and closing saves it and releases the shared
 * objects in a fixed order.
 */
#include "gui/mainwindow.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include "app/config.h"
#include "app/errorlog.h"
#include "app/programfolder.h"
#include "app/programfolderlock.h"
#include "base/eventpump.h"
#include "index/download.h"
#include "app/ui/application.h"
#include "app/ui/desktopintegration.h"
#include "app/ui/formutil.h"
#include "app/ui/housekeeping.h"
#include "app/ui/messageboxmessenger.h"
#include "app/ui/productpicture.h"
#include "app/ui/progress.h"
#include "app/ui/splash.h"
#include "app/ui/versiondialog.h"
#include "base/eventpump.h"
#include "gui/optionsetting.h"
#include "import/datamodule.h"
#include "import/ui/delete.h"
#include "index/catalogue.h"
#include "simulation/conditionset.h"

namespace mirvek {
namespace {

const QString MainProcess = QStringLiteral("メインフォーム");
// The hidden start mode: shows the hit-report controls and records download timings.
const QString HiddenStartMode = QStringLiteral("917");
// Upper limit for the loop in broadcastSettings(); children beyond it would not be told of changed
// settings.
constexpr int MaxChildWindows = 256;

// The object names of the screens opened as MDI children. showChild() finds an open child by this
// name, and broadcastSettings() and the mutual exclusion of simulation and auto-drive test the
// same texts, so a change here must be made there too. Other screens have no such name and give an
// empty text.
QString screenName(TfrmMain::Screen s)
{
    switch (s) {
    case TfrmMain::Screen::BakenSimulation:
        return QStringLiteral("frmBakenSimulation");
    case TfrmMain::Screen::AutoHandle:
        return QStringLiteral("frmAutoHandle");
    case TfrmMain::Screen::ShushiKanri:
        return QStringLiteral("frmShushiKanri");
    default:
        return {};
    }
}

} // namespace

// The order of the last steps is fixed: createMenus() looks up the actions by name, and startUp()
// calls applySettings(), which uses the menus and the tool bar. The messenger gets its parent
// before startUp() because that can already show messages.
TfrmMain::TfrmMain(const Environment &env, QWidget *parent)
    : QMainWindow(parent)
    , m_env(env)
    , m_mdi(new QMdiArea(this))
{
    Q_ASSERT(m_env.shell && m_env.messenger && m_env.data);
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QString::fromUtf16(ProductTitle));
    setWindowIcon(productIcon());
    m_mdi->setObjectName(QStringLiteral("mdiClient"));
    m_mdi->setBackground(QColor(0xab, 0xab, 0xab));
    // A child that cannot shrink further stays reachable.
    m_mdi->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_mdi->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(m_mdi);
    m_env.messenger->setParentWidget(this);
    createActions();
    createMenus();
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &TfrmMain::updateWindowMenu);
    m_startResult = startUp();
}

// Also covers a start that ended early, where shutDown() did not run: the exception sink still
// holds this window, and the splash may still exist. The messenger belongs to the caller and lives
// on, so it must not keep a pointer to the destroyed window.
TfrmMain::~TfrmMain()
{
    TApplication::setExceptionSink({});
    if (m_splash)
        delete m_splash.data();
    if (m_env.messenger)
        m_env.messenger->setParentWidget(nullptr);
}

// A clock in the environment replaces the system time. The monthly UmaConn question, the index
// catalogue's date and the deletion of old files all go through here and so follow it.
QDateTime TfrmMain::now() const
{
    return m_env.clock ? m_env.clock() : QDateTime::currentDateTime();
}

// Null when no splash was made or when it has already gone.
TfrmSplash *TfrmMain::splash() const
{
    return m_splash.data();
}

bool TfrmMain::hiddenStartMode() const
{
    return m_startMode == HiddenStartMode;
}

void TfrmMain::showStatus(const QString &text)
{
    statusBar()->showMessage(text);
}

bool TfrmMain::isWindowOpen(const QString &name) const
{
    return isFormOpen(name);
}

void TfrmMain::setBusyCursor(bool on)
{
    if (m_env.messenger)
        m_env.messenger->setBusyCursor(on);
}

// Runs the start-up steps in order of dependency and leaves at the first condition that ends the
// program. An early return leaves later members unset: without administrator rights there is no
// log and no catalogue. closeEvent() therefore asks started() before it calls shutDown(), which
// uses the log and the settings without a test.
TfrmMain::StartResult TfrmMain::startUp()
{
    // Enabled again by the splash once start-up is done and it has been seen.
    setEnabled(false);
    QFont f = font();
    f.setPointSize(9);
    setFont(f);

    // Numbers and dates look the same whatever the user's locale says.
    QLocale::setDefault(QLocale::c());
    // Without an argument value() gives an empty text, which is not the hidden start mode.
    m_startMode = m_env.arguments.value(0);

    // The window goes on with defaults when the settings cannot be read (it has said so).
    ProgramFolder folder(m_env.programFolder);
    (void)folder.loadSettings(m_env.messenger, m_env.secrets, m_env.clock);
    // The folder object is local to this function, so the window takes over the settings and,
    // further down, the log.
    m_config = folder.takeConfig();
    m_config->setKeysOwnedElsewhere(&TSimulationJoken::writeMissingSettings);
    m_config->jvLinkAvailable = m_env.shell->probeControl(ShellServices::JvLinkProgId);

    if (!m_env.shell->isAdministrator()) {
        m_env.messenger->error(
            QStringLiteral("ＭＩＲＶＥＫを右クリックして「管理者として実行」で起動し直してください"));
        return StartResult::NotAdministrator;
    }

    if (m_env.showSplash) {
        m_splash = new TfrmSplash(this, m_env.splashMs);
        m_splash->show();
        m_splash->setVersionText(QString::fromLatin1(ProductVersionText));
        m_splash->repaint();
        // The application's event loop is not running yet, so pending events are handled here to
        // bring the splash up before the slower steps.
        pumpEvents();
        // Start-up messages must not hide behind the splash, which stays on top.
        m_env.messenger->setParentWidget(m_splash);
    }

    folder.openErrorLog(m_config->LogOutput, m_env.messenger, true, m_env.clock);
    m_log = folder.takeErrorLog();
    // The settings keep a plain pointer to the log; shutDown() clears it before the log is
    // destroyed.
    m_config->setErrorLog(m_log.get());
    // The function holds this window, so it is taken out again in both shutDown() and the
    // destructor. It tests m_log when called, as the log can be gone by then.
    TApplication::setExceptionSink([this](const QString &message) {
        if (m_log)
            m_log->write(message);
    });

    m_config->umaConnAvailable = m_env.shell->probeControl(ShellServices::UmaConnProgId);
    m_addresses = ShellAddresses::load(m_config->iniFileName());
    {
        // The index data server is found where the index screens look for it (the installation's
        // provider settings), unless [Web] names its own addresses.
        const ShellAddresses shipped = ShellAddresses::defaults();
        const IndexProviderHosts hosts = IndexProviderHosts::load(m_env.programFolder);
        // Only an address still equal to the shipped default is replaced. The file name is
        // appended without a separator, so makerSite has to end with a slash.
        if (m_addresses.urlDocument == shipped.urlDocument && !hosts.makerSite.isEmpty())
            m_addresses.urlDocument = hosts.makerSite + QStringLiteral("URL.txt");
        if (m_addresses.defaultIndexServer == shipped.defaultIndexServer && !hosts.indexDataServer.isEmpty())
            m_addresses.defaultIndexServer = hosts.indexDataServer;
    }
    if (!m_config->umaConnAvailable) {
        const QString month = now().toString(QStringLiteral("yyyyMM"));
        // Year and month have a fixed width, so comparing the texts compares the dates: with
        // "202412" stored, December 2024 does not ask again and January 2025 ("202501") does.
        if (month > m_config->UmaConnCheckMonth) {
            const bool yes = m_env.messenger->confirm(
                QStringLiteral("UmaConnをインストールすることにより、地方競馬でもご利用いただけます。\r\n"
                               "UmaConnをダウンロードしますか？"));
            // Stored for either answer. After a "no" the value reaches the file with the save in
            // shutDown(); after a "yes" the program ends without shutDown(), so it is saved right
            // here.
            m_config->UmaConnCheckMonth = month;
            if (yes) {
                m_env.shell->openUrl(m_addresses.umaConnDownload);
                m_config->save();
                // Screens can still be registered after this return; with m_config null,
                // applySettings() leaves at its first test.
                m_config.reset();
                return StartResult::UmaConnDownload;
            }
        }
    }
    pumpEvents();

    if (!TSisu::catalogueExists(m_env.programFolder)) {
        m_env.messenger->error(QStringLiteral("指数ファイルが見つからないのでソフトを終了します。\r\n"
                                              "ソフトをインストールしなおすか、バージョンアップをしてください。"));
        return StartResult::NoIndexCatalogue;
    }
    // The catalogue keeps using the settings object owned by this window, which is why shutDown()
    // detaches it before the settings are destroyed. The date comes from now(), so a replaced
    // clock applies here as well.
    m_sisu = std::make_unique<TSisu>(m_env.programFolder, m_config.get(), [this] { return now().date(); });
    m_sisu->load();
    m_sisu->resetAcceptanceMarks();

    // No factory is registered at this point, so the commands that need one are disabled here and
    // enabled by the later registrations.
    applySettings();

    m_env.data->setDatabaseFolder(m_config->databaseFolder());
    // Every failure is shown or logged there; the window opens so that the user can mend the folder.
    (void)m_env.data->openAtStart(m_env.messenger, m_log.get());

    const QDir root(m_env.programFolder);
    // mkpath() succeeds for a folder that already exists, so this fills in just the missing ones.
    for (const char *sub : { "Log", "Sokuho", "Temp", "SimulationJoken", "AutoHandle" })
        root.mkpath(QString::fromLatin1(sub));

    m_indexServerBase = fetchFirstLine(m_addresses.urlDocument, m_addresses.defaultIndexServer, m_env.fetchTimeoutMs);

    // The splash is about to disappear and must not remain the parent of later messages.
    m_env.messenger->setParentWidget(this);
    if (m_splash)
        m_splash->setStartupDone();
    else
        setEnabled(true);
    // Each run starts as logged out; shutDown() logs out of betting only if this was set in the
    // meantime.
    m_config->umaConnLoginOpen = false;
    m_log->write(QStringLiteral("アプリケーション起動"));
    return StartResult::Running;
}

// Creates an action and files it under its object name, the key that action() looks up. With a
// null slot nothing is connected and the caller connects the returned action itself. Names must be
// unique, since a second action of the same name would replace the first in the map.
QAction *TfrmMain::addAction(const char *name, const QString &caption, void (TfrmMain::*slot)())
{
    auto *a = new QAction(caption, this);
    a->setObjectName(QString::fromLatin1(name));
    if (slot)
        connect(a, &QAction::triggered, this, slot);
    m_actions.insert(a->objectName(), a);
    return a;
}

void TfrmMain::createActions()
{
    addAction("actExit", QStringLiteral("終了(&X)"), nullptr);
    // Goes through close(), so leaving by the menu runs the same closeEvent() and shutDown() as
    // the window's close button.
    connect(action(QStringLiteral("actExit")), &QAction::triggered, this, &QWidget::close);
    addAction("actBakenSimulation", QStringLiteral("馬券シミュレーション(&B)"), &TfrmMain::openBakenSimulation);
    addAction("actShushiKanri", QStringLiteral("投票履歴(&L)"), &TfrmMain::openShushiKanri);
    addAction("actAutoHandle", QStringLiteral("自動運転(&A)"), &TfrmMain::openAutoHandle);

    // Shared by both import commands. An import window that is already open is brought to the
    // front, because show() alone does not raise it. Without a registered factory only the log
    // entry is written.
    auto showImport = [this](bool jra) {
        logStart(jra ? QStringLiteral("JV-Dataインポート") : QStringLiteral("地方競馬ＤＡＴＡデータインポート"));
        if (DataLinkWindow *w = dataLinkWindow(jra)) {
            w->window()->show();
            w->window()->raise();
            w->window()->activateWindow();
        }
    };
    connect(addAction("actJVImport", QStringLiteral("中央競馬データのインポート(&J)"), nullptr), &QAction::triggered,
        this, [showImport] { showImport(true); });
    connect(addAction("actNVImport", QStringLiteral("地方競馬データのインポート(&N)"), nullptr), &QAction::triggered,
        this, [showImport] { showImport(false); });
    connect(
        addAction("actSisuImport", QStringLiteral("指数データの取得(&I)"), nullptr), &QAction::triggered, this, [this] {
            // Decided at each click: with JV-Link available the variant using the data link opens,
            // otherwise the plain one.
            runModal(m_config && m_config->jvLinkAvailable ? Screen::SisuImportJV : Screen::SisuImport,
                QStringLiteral("指数データのインポート"), false);
        });
    connect(addAction("actJVProperty", QStringLiteral("JV-Linkのプロパティ(&V)"), nullptr), &QAction::triggered, this,
        [this] {
            logStart(QStringLiteral("JV-Linkプロパティ"));
            if (DataLinkWindow *w = dataLinkWindow(true))
                w->showControlSettings();
        });
    connect(addAction("actNVProperty", QStringLiteral("UmaConnのプロパティ(&X)"), nullptr), &QAction::triggered, this,
        [this] {
            logStart(QStringLiteral("UmaConnプロパティ"));
            if (DataLinkWindow *w = dataLinkWindow(false))
                w->showControlSettings();
        });
    connect(addAction("actJVCacheDelete", QStringLiteral("JV-Linkキャッシュ削除(&Y)"), nullptr), &QAction::triggered,
        this, [this] { deleteDownloadCache(true); });
    connect(addAction("actNVCacheDelete", QStringLiteral("UmaConnキャッシュ削除(&Z)"), nullptr), &QAction::triggered,
        this, [this] { deleteDownloadCache(false); });
    // The address is read through this at the click, not captured here: the actions are created
    // before startUp() loads the addresses.
    connect(addAction("actInetId", QStringLiteral("INET-ID 入力画面を開く(&N)"), nullptr), &QAction::triggered, this,
        [this] { openUrl(m_addresses.inetIdPage); });
    connect(addAction("actRakutenNyukin", QStringLiteral("楽天入金(&A)"), nullptr), &QAction::triggered, this, [this] {
        logStart(QStringLiteral("楽天入金"));
        if (DataLinkWindow *w = dataLinkWindow(false))
            w->deposit();
    });
    connect(addAction("actIpatCode", QStringLiteral("IPAT認証コード設定(&I)"), nullptr), &QAction::triggered, this,
        [this] { runModal(Screen::IpatCode, QStringLiteral("IPAT認証コード"), false); });
    connect(addAction("actRakutenAccount", QStringLiteral("楽天アカウント変更(&R)"), nullptr), &QAction::triggered,
        this, [this] {
            if (DataLinkWindow *w = dataLinkWindow(false))
                w->showAccountDialog();
        });
    connect(addAction("actBlendSetting", QStringLiteral("指数ブレンド設定(&M)"), nullptr), &QAction::triggered, this,
        [this] { runModal(Screen::BlendSetting, QStringLiteral("指数ブレンド設定"), true); });
    addAction("actOption", QStringLiteral("オプション(&O)..."), &TfrmMain::openOptions);

    addAction("actTileHorizontal", QStringLiteral("上下に並べて表示(&H)"), nullptr);
    addAction("actTileVertical", QStringLiteral("左右に並べて表示(&T)"), nullptr);
    // Divides the client area evenly among the children, one above the other when stacked, else
    // side by side. Multiplying before dividing spreads the rounding: a height of 100 with 3
    // children gives the tops 0, 33 and 66 and a height of 33 each. With no children the loop does
    // not run, so nothing is divided by zero.
    auto tile = [this](bool stacked) {
        const QList<QMdiSubWindow *> list = m_mdi->subWindowList();
        const QRect area = m_mdi->viewport()->rect();
        const int n = int(list.size());
        for (int i = 0; i < n; ++i) {
            QMdiSubWindow *w = list[i];
            // A maximised or minimised child has to return to its normal state first, or the new
            // geometry would not show.
            w->showNormal();
            if (stacked)
                w->setGeometry(0, area.height() * i / n, area.width(), area.height() / n);
            else
                w->setGeometry(area.width() * i / n, 0, area.width() / n, area.height());
        }
    };
    connect(action(QStringLiteral("actTileHorizontal")), &QAction::triggered, this, [tile] { tile(true); });
    connect(action(QStringLiteral("actTileVertical")), &QAction::triggered, this, [tile] { tile(false); });

    connect(addAction("actHelpPage", QStringLiteral("操作説明ページ(&H)"), nullptr), &QAction::triggered, this,
        [this] { openUrl(m_addresses.helpPage); });
    connect(addAction("actPartnerPage", QStringLiteral("地方競馬DATA(&C)"), nullptr), &QAction::triggered, this,
        [this] { openUrl(m_addresses.partnerPage); });
    connect(addAction("actMakerSite", QStringLiteral("翠嶺馬券塾サイト(&O)"), nullptr), &QAction::triggered, this,
        [this] { openUrl(m_addresses.makerSite); });
    addAction("actVersion", QStringLiteral("ＭＩＲＶＥＫのバージョン情報(&A)..."), &TfrmMain::openVersion);

    // Actions that no menu carries: other windows execute them.
    addAction("actSettingsBroadcast", QStringLiteral("設定変更の即時反映"), &TfrmMain::broadcastSettings);
    addAction("actCompact", QStringLiteral("データベース最適化(&C)"), &TfrmMain::compactDatabases);
    addAction("actRecordDelete", QStringLiteral("レコード削除(&D)"), &TfrmMain::openRecordDeletion);
    connect(addAction("actYosoOddsImport", QStringLiteral("専門紙確率データのインポート（無料） (&D)"), nullptr),
        &QAction::triggered, this,
        [this] { runModal(Screen::YosoOddsImport, QStringLiteral("中央競馬予想オッズインポート"), false); });
    // This factory may do its work and return no widget; runModal() then simply ends after the
    // call.
    connect(addAction("actSokuPatNyukin", QStringLiteral("即PAT入金(&N)"), nullptr), &QAction::triggered, this,
        [this] { runModal(Screen::SokuPatNyukin, QStringLiteral("即PAT入金"), false); });
    // Opens whatever address m_browseAddress holds when the action is triggered.
    connect(addAction("actBrowse", QStringLiteral("ブラウザで開く"), nullptr), &QAction::triggered, this,
        [this] { openUrl(m_browseAddress); });
}

// Needs the actions from createActions(), as a menu entry is found by its name. The tool bar is
// built here as well, with buttons that share those actions.
void TfrmMain::createMenus()
{
    auto addMenu = [this](const char *name, const QString &title) {
        QMenu *m = menuBar()->addMenu(title);
        m->setObjectName(QString::fromLatin1(name));
        m->setToolTipsVisible(true);
        // The map lets updateWindowMenu() and applySettings() find a menu again by its object
        // name.
        m_menus.insert(m->objectName(), m);
        return m;
    };
    auto act = [this](const char *name) { return action(QString::fromLatin1(name)); };

    QMenu *file = addMenu("mnuFile", QStringLiteral("ファイル(&F)"));
    file->addAction(act("actExit"));

    QMenu *start = addMenu("mnuStart", QStringLiteral("スタート(&S)"));
    start->addAction(act("actBakenSimulation"));
    start->addAction(act("actShushiKanri"));
    start->addAction(act("actAutoHandle"));

    QMenu *data = addMenu("mnuData", QStringLiteral("データ(&D)"));
    data->addAction(act("actJVImport"));
    data->addAction(act("actNVImport"));
    data->addAction(act("actSisuImport"));
    // The predicted-odds import beside the index import: without a menu entry no one could reach it.
    data->addAction(act("actYosoOddsImport"));

    QMenu *tools = addMenu("mnuTool", QStringLiteral("ツール(&T)"));
    for (const char *n : { "actJVProperty", "actNVProperty", "actJVCacheDelete", "actNVCacheDelete" })
        tools->addAction(act(n));
    tools->addSeparator();
    // "即PAT入金" sits beside the other deposit: without a menu entry no one could reach it.
    for (const char *n : { "actInetId", "actRakutenNyukin", "actSokuPatNyukin", "actIpatCode", "actRakutenAccount" })
        tools->addAction(act(n));
    tools->addSeparator();
    tools->addAction(act("actBlendSetting"));
    tools->addAction(act("actOption"));

    QMenu *window = addMenu("mnuWindow", QStringLiteral("ウィンドウ(&W)"));
    // A child's title can change without an activation, so the list is rebuilt each time the menu
    // opens, besides on subWindowActivated.
    connect(window, &QMenu::aboutToShow, this, &TfrmMain::updateWindowMenu);
    updateWindowMenu();

    QMenu *help = addMenu("mnuHelp", QStringLiteral("ヘルプ(&H)"));
    help->addAction(act("actHelpPage"));
    help->addAction(act("actPartnerPage"));
    help->addAction(act("actMakerSite"));
    help->addSeparator();
    help->addAction(act("actVersion"));

    m_toolBar = addToolBar(QStringLiteral("ツールバー"));
    m_toolBar->setObjectName(QStringLiteral("tlbMain"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setFixedHeight(25);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Takes away the user's switch for hiding the tool bar; its visibility follows the
    // MainToolBarVisible setting in applySettings().
    m_toolBar->toggleViewAction()->setEnabled(false);
    // Puts one button for an action on the tool bar. With an empty caption the button uses the
    // action itself; otherwise it gets an action of its own with the shorter caption, which
    // triggers the shared one and copies its state. Either way the command runs through the shared
    // action.
    auto addButton = [this](QAction *a, const QString &caption, int width, const char *name) {
        auto *b = new QToolButton(m_toolBar);
        b->setObjectName(QString::fromLatin1(name));
        // One action per button: a second one would turn the button into a drop-down menu of both.
        QAction *shown = a;
        if (!caption.isEmpty()) {
            // A tool-bar-only action keeps the half-width caption while sharing the command.
            auto *own = new QAction(caption, b);
            // Half-width kana and a mnemonic underline do not mix well on a button face.
            own->setIconText(QString(caption).remove(QLatin1Char('&')));
            own->setObjectName(QString::fromLatin1(name) + QStringLiteral("Action"));
            connect(own, &QAction::triggered, a, &QAction::trigger);
            // Enabled state and tool tip have to be passed on by hand, because the button's own
            // action knows nothing of the shared one. This is how the state set by applySettings()
            // reaches these buttons.
            connect(a, &QAction::enabledChanged, own, &QAction::setEnabled);
            connect(a, &QAction::changed, own, [a, own] { own->setToolTip(a->toolTip()); });
            // The signal above reports later changes only, so the present state is copied once.
            own->setEnabled(a->isEnabled());
            shown = own;
        }
        b->setDefaultAction(shown);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setFixedSize(width, 23);
        // The "(&X)" of a caption works from the keyboard (Alt+X), as on the menu entries.
        const QKeySequence key = QKeySequence::mnemonic(caption.isEmpty() ? a->text() : caption);
        if (!key.isEmpty()) {
            auto *shortcut = new QShortcut(key, this);
            // Only a command that can run owns its key, so a screen's own Alt+letter is never ambiguous.
            shortcut->setEnabled(a->isEnabled());
            connect(a, &QAction::enabledChanged, shortcut, &QShortcut::setEnabled);
            // Clicking the button instead of triggering the action gives visible feedback. While
            // the tool bar is hidden the key does nothing here.
            connect(shortcut, &QShortcut::activated, b, [b] {
                if (b->isEnabled() && b->isVisible())
                    b->click();
            });
        }
        m_toolBar->addWidget(b);
    };
    addButton(act("actJVImport"), QStringLiteral("中央競馬ﾃﾞｰﾀのｲﾝﾎﾟｰﾄ(&J)"), 160, "btnJVImport");
    addButton(act("actNVImport"), QStringLiteral("地方競馬ﾃﾞｰﾀのｲﾝﾎﾟｰﾄ(&N)"), 160, "btnNVImport");
    addButton(act("actSisuImport"), {}, 144, "btnSisuImport");
    addButton(act("actBlendSetting"), {}, 144, "btnBlendSetting");
    addButton(act("actBakenSimulation"), {}, 144, "btnBakenSimulation");
    addButton(act("actShushiKanri"), {}, 144, "btnShushiKanri");
    addButton(act("actAutoHandle"), {}, 144, "btnAutoHandle");
}

// Null for an unknown name, so a misspelt name in a menu list shows up as a null action and not as
// an error here.
QAction *TfrmMain::action(const QString &name) const
{
    return m_actions.value(name);
}

QMenu *TfrmMain::menu(const QString &name) const
{
    return m_menus.value(name);
}

// Rebuilds the whole menu from the current children. clear() deletes the entries the menu created
// itself, while the two tiling actions belong to the main window, survive and are added again.
void TfrmMain::updateWindowMenu()
{
    QMenu *window = menu(QStringLiteral("mnuWindow"));
    if (!window)
        return;
    window->clear();
    window->addAction(action(QStringLiteral("actTileHorizontal")));
    window->addAction(action(QStringLiteral("actTileVertical")));
    const QList<QMdiSubWindow *> list = m_mdi->subWindowList();
    if (!list.isEmpty())
        window->addSeparator();
    int i = 1;
    for (QMdiSubWindow *w : list) {
        // The number after "&" is the entry's access key, so the first child can be chosen with 1.
        QAction *a = window->addAction(QStringLiteral("&%1 %2").arg(i++).arg(w->windowTitle()));
        a->setCheckable(true);
        a->setChecked(w == m_mdi->activeSubWindow());
        connect(a, &QAction::triggered, this, [this, w] { m_mdi->setActiveSubWindow(w); });
    }
}

// A later registration for the same screen replaces the earlier one. applySettings() runs again
// because a command is enabled by the presence of its factory.
void TfrmMain::setScreenFactory(Screen screen, ScreenFactory factory)
{
    m_screens.insert(int(screen), std::move(factory));
    applySettings();
}

// Index 0 stands for JV and 1 for NV in both the factory and the window array; dataLinkWindow()
// and shutDown() rely on the same order.
void TfrmMain::setDataLinkFactory(bool jra, DataLinkFactory factory)
{
    m_dataLinkFactories[jra ? 0 : 1] = std::move(factory);
    applySettings();
}

// Creates the window at the first request and keeps it until shutDown(), so later commands work on
// the same object. The result is null while no factory is registered, which the callers test for.
DataLinkWindow *TfrmMain::dataLinkWindow(bool jra)
{
    const int i = jra ? 0 : 1;
    if (!m_dataLinks[i] && m_dataLinkFactories[i])
        m_dataLinks[i].reset(m_dataLinkFactories[i](this));
    return m_dataLinks[i].get();
}

// Brings menus, tool bar and actions into line with the settings and the registered factories. It
// can be repeated at any time and runs at start-up, after each registration and after changed
// settings. Without settings, after an aborted start or after shutDown(), it does nothing.
void TfrmMain::applySettings()
{
    if (!m_config)
        return;
    const bool toolBar = m_config->MainToolBarVisible;
    m_toolBar->setVisible(toolBar);
    // The start menu and the tool bar stand in for each other: the menu appears when the bar is
    // hidden, so its three screens stay reachable.
    menu(QStringLiteral("mnuStart"))->menuAction()->setVisible(!toolBar);

    auto has = [this](Screen s) { return m_screens.contains(int(s)); };
    // A data link command needs both the control found by the probe at start-up and a factory for
    // its window.
    const bool jv = m_config->jvLinkAvailable && bool(m_dataLinkFactories[0]);
    const bool nv = m_config->umaConnAvailable && bool(m_dataLinkFactories[1]);
    for (const char *n : { "actJVImport", "actJVProperty", "actJVCacheDelete" })
        action(QString::fromLatin1(n))->setEnabled(jv);
    for (const char *n :
        { "actNVImport", "actNVProperty", "actRakutenNyukin", "actRakutenAccount", "actNVCacheDelete" })
        action(QString::fromLatin1(n))->setEnabled(nv);

    // A greyed command says why in its tool tip.
    const QString noJv = QStringLiteral("JV-Linkが使用できないため実行できません");
    const QString noNv = QStringLiteral("UmaConnが使用できないため実行できません");
    // Must follow the setEnabled() calls above, as explainDisabled() reads the state they leave.
    for (const char *n : { "actJVImport", "actJVProperty", "actJVCacheDelete" })
        explainDisabled(action(QString::fromLatin1(n)), noJv);
    for (const char *n :
        { "actNVImport", "actNVProperty", "actRakutenNyukin", "actRakutenAccount", "actNVCacheDelete" })
        explainDisabled(action(QString::fromLatin1(n)), noNv);

    action(QStringLiteral("actBakenSimulation"))->setVisible(true);
    action(QStringLiteral("actAutoHandle"))->setVisible(true);
    action(QStringLiteral("actBakenSimulation"))->setEnabled(has(Screen::BakenSimulation));
    action(QStringLiteral("actAutoHandle"))->setEnabled(has(Screen::AutoHandle));
    action(QStringLiteral("actShushiKanri"))->setEnabled(has(Screen::ShushiKanri));
    // Either variant is enough here; which one opens is decided at the click.
    action(QStringLiteral("actSisuImport"))->setEnabled(has(Screen::SisuImport) || has(Screen::SisuImportJV));
    action(QStringLiteral("actBlendSetting"))->setEnabled(has(Screen::BlendSetting));
    action(QStringLiteral("actIpatCode"))->setEnabled(has(Screen::IpatCode));
    action(QStringLiteral("actYosoOddsImport"))->setEnabled(has(Screen::YosoOddsImport));
    action(QStringLiteral("actSokuPatNyukin"))->setEnabled(has(Screen::SokuPatNyukin));
    // A command whose screen is not built yet stays disabled and says so.
    for (const char *n : { "actBakenSimulation", "actAutoHandle", "actShushiKanri", "actSisuImport", "actBlendSetting",
             "actIpatCode", "actYosoOddsImport", "actSokuPatNyukin" })
        explainDisabled(action(QString::fromLatin1(n)), QStringLiteral("未実装"));
}

// Sets the reason on a disabled action and clears it on an enabled one, so an old explanation
// disappears when the command becomes available.
void TfrmMain::explainDisabled(QAction *a, const QString &reason)
{
    if (!a)
        return;
    const QString why = a->isEnabled() ? QString() : reason;
    a->setToolTip(why); // empty: the caption, as by default
    a->setStatusTip(why);
}

// Applies changed settings to the main window first, then to an open simulation or auto-drive
// child. Both conditions must hold for a child: its object name is one of the two, and it
// implements SettingsListener. Other children keep running without a call.
void TfrmMain::broadcastSettings()
{
    applySettings();
    const QList<QMdiSubWindow *> list = m_mdi->subWindowList();
    for (int i = 0; i < list.size() && i < MaxChildWindows; ++i) {
        QWidget *w = list[i]->widget();
        if (!w)
            continue;
        const QString name = w->objectName();
        if (name == QLatin1String("frmBakenSimulation") || name == QLatin1String("frmAutoHandle")) {
            if (auto *listener = dynamic_cast<SettingsListener *>(w))
                listener->reloadSettings();
        }
    }
}

// Does nothing without a log, which is the case after an early end of start-up and after
// shutDown().
void TfrmMain::logStart(const QString &screen)
{
    if (m_log)
        m_log->writeOperation(MainProcess, QStringLiteral("「%1」起動").arg(screen));
}

// Keeps at most one child per name: an open one is shown again and activated, otherwise the
// factory builds a new one. topLeft moves the child to the corner in both cases. Returns the
// screen inside the frame, or null when no factory is registered or it built nothing.
QWidget *TfrmMain::showChild(Screen screen, const QString &name, bool topLeft)
{
    for (QMdiSubWindow *sub : m_mdi->subWindowList()) {
        if (sub->widget() && sub->widget()->objectName() == name) {
            if (topLeft)
                sub->move(0, 0);
            sub->show();
            sub->widget()->show();
            m_mdi->setActiveSubWindow(sub);
            return sub->widget();
        }
    }
    const ScreenFactory factory = m_screens.value(int(screen));
    if (!factory)
        return nullptr;
    QWidget *w = factory(this);
    if (!w)
        return nullptr;
    // Overwrites whatever name the screen gave itself; the search above finds the child by it next
    // time.
    w->setObjectName(name);
    // The screen's own size (its default or the one it restored) is the size of its content; the
    // frame adds its border and title bar. The child never opens larger than the client area.
    const QSize wanted = w->size();
    QMdiSubWindow *sub = m_mdi->addSubWindow(w);
    // Closing the child deletes frame and screen together, so the next opening builds a fresh
    // screen instead of finding a hidden one.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    if (topLeft)
        sub->move(0, 0);
    sub->show();
    // Comes after show() because the frame is measured as the difference between the sub window
    // and the widget in it. wanted was read before addSubWindow(), which may resize the widget.
    fitChild(sub, wanted);
    m_mdi->setActiveSubWindow(sub);
    return w;
}

// Resizes a child so that its content gets the wanted size, within the client area. Content of
// 800x600 with a frame of 8x30 asks for 808x630; in an area of 700x500 it becomes 700x500. A
// maximised child is left alone.
void TfrmMain::fitChild(QMdiSubWindow *sub, const QSize &content)
{
    if (sub->isMaximized())
        return;
    const QSize frame = sub->size() - sub->widget()->size();
    const QSize area = m_mdi->viewport()->size();
    QSize size = (content + frame).boundedTo(area);
    // The minimum size is itself cut to the area first, so enlarging to it cannot push the child
    // beyond the area again.
    size = size.expandedTo(sub->minimumSizeHint().boundedTo(area));
    sub->resize(size);
    // Keep the whole frame inside the client area.
    QPoint at = sub->pos();
    // In an area 1000 wide, a child 808 wide at x 300 moves to 192, where its right edge just
    // fits. qMax keeps the upper bound from falling below 0.
    at.setX(qBound(0, at.x(), qMax(0, area.width() - size.width())));
    at.setY(qBound(0, at.y(), qMax(0, area.height() - size.height())));
    sub->move(at);
}

// Simulation and auto-drive exclude each other: this one refuses to open while the other is open,
// and openAutoHandle() does the reverse. The log entry is written before the test, so refused
// attempts are logged too.
void TfrmMain::openBakenSimulation()
{
    logStart(QStringLiteral("馬券購入シミュレーション"));
    if (isFormOpen(QStringLiteral("frmAutoHandle"))) {
        m_env.messenger->error(QStringLiteral("馬券シミュレーション画面を起動するには自動運転画面を閉じてください。"));
        return;
    }
    showChild(Screen::BakenSimulation, screenName(Screen::BakenSimulation), false);
}

void TfrmMain::openAutoHandle()
{
    logStart(QStringLiteral("自動運転"));
    if (isFormOpen(QStringLiteral("frmBakenSimulation"))) {
        m_env.messenger->error(QStringLiteral("自動運転画面を起動するには馬券シミュレーション画面を閉じてください。"));
        return;
    }
    // Unlike the other two children, this screen is placed in the top left corner, also when it
    // was already open.
    showChild(Screen::AutoHandle, screenName(Screen::AutoHandle), true);
}

void TfrmMain::openShushiKanri()
{
    logStart(QStringLiteral("投票履歴"));
    showChild(Screen::ShushiKanri, screenName(Screen::ShushiKanri), false);
}

// Runs a registered screen as a modal dialog and deletes it afterwards. A missing factory or one
// that returns null ends the command quietly, the latter being normal for a command that does its
// work inside the factory. A widget that is not a QDialog is deleted without being shown.
void TfrmMain::runModal(Screen screen, const QString &logName, bool broadcastOnOk)
{
    logStart(logName);
    const ScreenFactory factory = m_screens.value(int(screen));
    if (!factory)
        return;
    QWidget *w = factory(this);
    if (!w)
        return;
    // Frees the widget on each way out. Deleting it before its parent is fine in Qt, as a child
    // removes itself from the parent.
    std::unique_ptr<QWidget> owner(w);
    if (auto *dialog = qobject_cast<QDialog *>(w)) {
        // With broadcastOnOk the other windows learn of the change, but not after a cancel.
        if (dialog->exec() == QDialog::Accepted && broadcastOnOk)
            broadcastSettings();
    }
}

void TfrmMain::openOptions()
{
    logStart(QStringLiteral("オプション設定"));
    TfrmOptionSetting dialog(m_config.get(), m_sisu.get(), m_env.messenger, m_log.get(), m_env.shell, this);
    if (dialog.exec() == QDialog::Accepted)
        broadcastSettings();
}

void TfrmMain::openVersion()
{
    logStart(QStringLiteral("バージョン情報"));
    TfrmVersion dialog(m_log.get(), this);
    dialog.exec();
}

void TfrmMain::openRecordDeletion()
{
    logStart(QStringLiteral("レコード削除"));
    TfrmDelete dialog(m_config.get(), m_env.data, m_env.messenger, m_log.get(), this);
    dialog.exec();
}

// Opens an address in the browser, or shows it in a message for the user when that is impossible.
// An empty address is ignored.
void TfrmMain::openUrl(const QString &address)
{
    if (address.isEmpty())
        return;
    // The shipped addresses are placeholders on the reserved ".example" domain until the [Web] section
    // names real pages; a browser would only show an error page, so say where the page is meant to be.
    const QString host = QUrl(address).host();
    // Matches the host "example" itself and names below it; the dot in the suffix keeps a name
    // such as "myexample" from matching.
    const bool placeholder = host == QLatin1String("example") || host.endsWith(QLatin1String(".example"));
    // A placeholder is not passed to the shell at all. A failed openUrl() falls through to the
    // message as well, with the other wording.
    if (!placeholder && m_env.shell->openUrl(address))
        return;
    m_env.messenger->information(
        (placeholder ? QStringLiteral("このページのアドレスはまだ設定されていません（mirvek.ini の [Web]）。\r\n")
                     : QStringLiteral(
                         "ブラウザでページを開けませんでした。\r\nブラウザで次のアドレスを開いてください。\r\n"))
        + QStringLiteral("\r\n") + address);
}

// Waits without freezing the window: a local event loop runs until the timer ends it. With 0 or
// less, pending events are handled once. Other events, user input included, can run during the
// wait, so callers must not assume that nothing has changed.
void TfrmMain::pumpWait(int ms)
{
    if (ms <= 0) {
        pumpEvents();
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Compacts the three database files one after the other, with their connections closed in the
// meantime. writerLock is held until the function returns, so it also covers the reopening. The
// progress window comes from the first showEvent(), so this must not run before the main window
// has been shown.
void TfrmMain::compactDatabases()
{
    logStart(QStringLiteral("DB最適化"));
    if (!m_env.messenger->confirm(QStringLiteral("データベース最適化を行います。\r\nよろしいですか？\r\n\r\n"
                                                 "※ 実行中の処理を全て終了させて下さい。\r\n"
                                                 "※ 数分～数十分を要する場合があります。")))
        return;
    // Compaction replaces the database files: no other writer may be at work.
    ProgramFolderLock writerLock(m_env.data->programFolder());
    if (!writerLock.acquire()) {
        m_env.messenger->warning(writerLock.errorString());
        return;
    }
    m_progress->showMessage(QStringLiteral("データベース最適化実行中"), false, false);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // An open connection would still hold the files that are being replaced. Both ways out below
    // therefore end with reopenAll().
    m_env.data->closeAll();
    const QString folder = m_env.data->databaseFolder();
    const QStringList files = { m_env.data->raceFile(), m_env.data->codeFile(), m_env.data->raceseFile() };
    for (const QString &path : files) {
        // The compaction itself runs in this thread, so the progress window gets its chance to
        // repaint between two files.
        pumpEvents();
        QString error;
        // The first failure ends the run: files already done stay compacted, the remaining ones
        // are untouched. Progress window and wait cursor are removed before the message appears.
        if (TdmdQX::compactFile(path, &error) != 0) {
            m_progress->closeProgress();
            QGuiApplication::restoreOverrideCursor();
            pumpWait(m_env.settleMs);
            QString shownFolder = folder;
            // Avoids a double slash in the message when the folder already ends with one.
            if (!shownFolder.endsWith(QLatin1Char('/')))
                shownFolder += QLatin1Char('/');
            m_env.messenger->error(QStringLiteral("データベースの最適化に失敗しました\r\n\r\nデータベース : ")
                + shownFolder + QFileInfo(path).fileName());
            m_env.data->reopenAll();
            return;
        }
    }
    m_progress->closeProgress();
    QGuiApplication::restoreOverrideCursor();
    pumpWait(m_env.settleMs);
    // Checks again every 100 ms until the progress window is really gone, so the message does not
    // appear together with it.
    while (m_progress->isVisible())
        pumpWait(100);
    m_env.messenger->information(QStringLiteral("データベースの最適化を完了しました"));
    // The databases stay closed until the message call above has returned.
    m_env.data->reopenAll();
}

// Empties the folder in which the control keeps its downloads. The location comes from the data
// link window, which is created for this if it does not exist yet.
void TfrmMain::deleteDownloadCache(bool jra)
{
    const QString name = jra ? QStringLiteral("JV-Link") : QStringLiteral("UmaConn");
    if (!m_env.messenger->confirm(name + QStringLiteral("のキャッシュファイルを全て削除します。\r\nよろしいですか？")))
        return;
    m_progress->showMessage(QStringLiteral("キャッシュファイル削除中"), false, false);
    DataLinkWindow *w = dataLinkWindow(jra);
    const QString saveFolder = w ? w->controlSaveFolder() : QString();
    m_progress->closeProgress();
    // Empty when there is no data link window or it names no folder. Returning here keeps an empty
    // path away from the deletion.
    if (saveFolder.isEmpty()) {
        m_env.messenger->warning(name + QStringLiteral("キャッシュファイル保存場所が見つかりません"));
        return;
    }
    if (emptyDownloadCache(saveFolder, m_env.shell))
        m_env.messenger->information(name + QStringLiteral("キャッシュファイルの削除完了"));
    else
        m_env.messenger->warning(name + QStringLiteral("キャッシュファイルの削除に失敗しました"));
}

// Does its work at the first show only; later shows, for example after minimising, must not throw
// away the position the user has chosen since. Creates the progress window and restores the saved
// geometry.
void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_firstShow || !m_config)
        return;
    m_firstShow = false;
    m_progress = new TfrmProgress(this);
    // Size and position are set in the normal state and maximising comes last, so that leaving the
    // maximised state returns to the saved geometry.
    setWindowState(Qt::WindowNoState);
    // Top and left place the frame (title bar included) and the size is the window's; both are kept
    // inside the screen, so that un-maximising never leaves the title bar out of reach.
    QRect area(0, 0, m_config->FormMainWidth, m_config->FormMainHeight);
    // Without a screen the configured size itself serves as the area, so the limits below still
    // have a sensible range.
    if (const QScreen *s = screen())
        area = s->availableGeometry();
    const int frameHeight = qMax(0, frameGeometry().height() - geometry().height());
    // On a screen 1920 wide, a stored width of 2500 becomes 1920 and one of 100 becomes 400. The
    // inner qMax keeps the upper limit from dropping below the lower one on a very small screen,
    // which qBound() requires.
    const int width = qBound(400, m_config->FormMainWidth, qMax(400, area.width()));
    const int height = qBound(300, m_config->FormMainHeight, qMax(300, area.height() - frameHeight));
    resize(width, height);
    // QRect::right() is the last column inside the area, hence the + 1. With an area from 0 to
    // 1919 and a width of 1000, the largest left is 920, so a stored 1500 becomes 920.
    const int left = qBound(area.left(), m_config->FormMainLeft, qMax(area.left(), area.right() + 1 - width));
    const int top
        = qBound(area.top(), m_config->FormMainTop, qMax(area.top(), area.bottom() + 1 - height - frameHeight));
    move(left, top);
    if (m_config->FormMainMaximize)
        setWindowState(Qt::WindowMaximized);
}

// A window whose start failed has nothing to save, and one already shut down has released its
// objects; both just close.
void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (!started() || m_shutDown) {
        event->accept();
        return;
    }
    shutDown();
    event->accept();
}

// Expects a completed start, since log and settings are used untested. The order matters: children
// close while the objects they use still exist, the settings are saved before they are destroyed,
// and plain pointers to an object are cleared before the object goes.
void TfrmMain::shutDown()
{
    // Set first, so that a further close event arriving during the steps below does not run them a
    // second time.
    m_shutDown = true;
    m_log->write(QStringLiteral("アプリケーション終了"));
    if (m_config->AutoDelete)
        deleteOldFiles(m_env.programFolder, now().date(), m_config->LogHozonKikan, m_config->SokuhoDataHozonKikan);
    // Before the save, so anything a child writes to the settings while closing still reaches the
    // file.
    m_mdi->closeAllSubWindows();
    // When maximised, the stored position and size stay as they were, because the current ones are
    // those of the maximised window.
    if (isMaximized()) {
        m_config->FormMainMaximize = true;
    } else {
        // pos() includes the frame and height() and width() do not, which matches the move() and
        // resize() calls in showEvent().
        m_config->FormMainTop = pos().y();
        m_config->FormMainLeft = pos().x();
        m_config->FormMainHeight = height();
        m_config->FormMainWidth = width();
        m_config->FormMainMaximize = false;
    }
    m_config->save();
    // Has to happen before the data link windows are destroyed at the end. A window that was not
    // created has no login to end.
    if (m_config->umaConnLoginOpen && m_dataLinks[1])
        m_dataLinks[1]->logoutBetting();
    TApplication::setExceptionSink({});
    delete m_progress;
    m_progress = nullptr;
    // The settings outlive the log by a few lines and must not keep a pointer to it.
    m_config->setErrorLog(nullptr);
    m_log.reset();
    // The catalogue stays until the window is destroyed, while the settings it points to go on the
    // next line.
    if (m_sisu)
        m_sisu->setConfig(nullptr);
    m_config.reset();
    m_dataLinks[0].reset();
    m_dataLinks[1].reset();
}

} // namespace mirvek
