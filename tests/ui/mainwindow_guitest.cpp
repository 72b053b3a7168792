/*
 * Runs the real main window inside a temporary program folder, with fake shell services and a
 * scripted messenger from MainWindowRig. Tests change the rig first, because the window reads its
 * environment while it is constructed, and then look at its start result, actions, messages and
 * log. Child windows come from factories registered by the tests, so they can see whether and how
 * often a screen was created. Where a splash is shown, the window stays disabled until it is
 * finished, and tests wait for that before they use commands. What shutdown writes or deletes is
 * checked after the window's block has ended.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "app/config.h"
#include "app/errorlog.h"
#include "gui/mainwindow.h"
#include "app/ui/application.h"
#include "app/ui/messageboxmessenger.h"
#include "gui/optionsetting.h"
#include "app/ui/progress.h"
#include "app/ui/splash.h"
#include "import/dbschema.h"
#include "import/datamodule.h"
#include "platform/secretstore.h"
#include "uitestsupport.h"

using namespace mirvek;

namespace {

// The texts are compared as a whole, including the full-width letters here and the CR LF line
// break in the question below.
const QString AdminMessage = QStringLiteral("ＭＩＲＶＥＫを右クリックして「管理者として実行」で起動し直してください");
const QString UmaConnQuestion
    = QStringLiteral("UmaConnをインストールすることにより、地方競馬でもご利用いただけます。\r\n"
                     "UmaConnをダウンロードしますか？");

/** A child window that counts the settings broadcasts it receives. */
class ListeningChild : public QWidget, public SettingsListener
{
public:
    void reloadSettings() override { ++reloads; }
    int reloads = 0;
};

// Replaces the import window of JV-Link or UmaConn and counts what is asked of it. The widget is a
// member and not a separate allocation, so it goes away together with the fake. An empty
// saveFolder stands for a control that has no folder.
class FakeDataLink : public DataLinkWindow
{
public:
    QWidget *window() override { return &w; }
    void showControlSettings() override { ++settings; }
    QString controlSaveFolder() override { return saveFolder; }
    void logoutBetting() override { ++logouts; }
    QWidget w;
    QString saveFolder;
    int settings = 0;
    int logouts = 0;
};

using Shell = test::MainWindowRig;

// Keeps the event loop running for up to 3000 ms, since the splash timer that enables the window
// can fire only there. Returns false when the time is up, so callers put it in an ASSERT.
bool waitEnabled(QWidget *w)
{
    return QTest::qWaitFor([w] { return w->isEnabled(); }, 3000);
}

} // namespace

TEST(MainWindow, NotAdministratorShowsOnlyItsMessage)
{
    Shell s;
    s.shell.administrator = false;
    // Read before the window exists. The comparison follows after the block, so it covers
    // construction, close and destruction alike: a refused start may not touch the settings.
    const QByteArray iniBefore = s.home.readFile(QStringLiteral("mirvek.ini"));
    {
        TfrmMain main(s.env());
        EXPECT_EQ(main.startResult(), TfrmMain::StartResult::NotAdministrator);
        EXPECT_FALSE(main.isEnabled());
        // The start ends before a log is made, which is also why no Log folder may exist
        // afterwards.
        EXPECT_EQ(main.errorLog(), nullptr);
        main.close();
    }
    EXPECT_EQ(s.messenger.texts(), QStringList { AdminMessage });
    EXPECT_EQ(s.home.readFile(QStringLiteral("mirvek.ini")), iniBefore);
    EXPECT_FALSE(QDir(s.home.filePath(QStringLiteral("Log"))).exists());
}

TEST(MainWindow, MissingIndexCatalogueEndsStartUp)
{
    // The argument false prepares the rig without the index catalogue.
    Shell s(false);
    TfrmMain main(s.env());
    EXPECT_EQ(main.startResult(), TfrmMain::StartResult::NoIndexCatalogue);
    // Only the last message is compared, as start-up may have shown others before it.
    EXPECT_EQ(s.messenger.texts().last(),
        QStringLiteral("指数ファイルが見つからないのでソフトを終了します。\r\n"
                       "ソフトをインストールしなおすか、バージョンアップをしてください。"));
    EXPECT_FALSE(main.isEnabled());
}

TEST(MainWindow, UmaConnQuestionComesOncePerMonth)
{
    Shell s;
    // JV-Link alone is available, and the missing UmaConn is what brings up the question.
    s.shell.available = { ShellServices::JvLinkProgId };
    {
        // No: start-up goes on with the local-racing commands disabled.
        TfrmMain main(s.env());
        ASSERT_EQ(main.startResult(), TfrmMain::StartResult::Running);
        EXPECT_TRUE(s.messenger.texts().contains(UmaConnQuestion));
        // Even with a factory in place the four commands must stay disabled. This shows that the
        // missing UmaConn is the cause and not a missing window. The flag false selects the
        // UmaConn side, true the JV-Link side.
        main.setDataLinkFactory(false, [](TfrmMain *) { return new FakeDataLink; });
        for (const char *name : { "actNVImport", "actNVProperty", "actRakutenNyukin", "actRakutenAccount" })
            EXPECT_FALSE(main.action(QString::fromLatin1(name))->isEnabled()) << name;
        main.show();
        ASSERT_TRUE(waitEnabled(&main));
        main.close();
    }
    EXPECT_TRUE(s.ini().contains(QStringLiteral("UmaConnCheckMonth=202406")));

    // Cleared so that the question of the first start cannot be taken for one of the second, which
    // finds the current month already noted.
    s.messenger.clear();
    {
        TfrmMain main(s.env());
        ASSERT_EQ(main.startResult(), TfrmMain::StartResult::Running);
        EXPECT_FALSE(s.messenger.texts().contains(UmaConnQuestion));
        main.close();
    }

    // A new month asks again; Yes opens the download page and ends start-up.
    s.messenger.clear();
    // Sets the noted month back from 202406 to 202405 instead of moving the clock: for the next
    // start this is the same as a new month.
    s.home.writeFile(QStringLiteral("mirvek.ini"),
        s.home.readFile(QStringLiteral("mirvek.ini")).replace("UmaConnCheckMonth=202406", "UmaConnCheckMonth=202405"));
    s.messenger.script({ true });
    {
        // The start ends after Yes, yet the month must be noted all the same, or the question
        // would return at the following start within June.
        TfrmMain main(s.env());
        EXPECT_EQ(main.startResult(), TfrmMain::StartResult::UmaConnDownload);
        EXPECT_EQ(s.shell.opened.size(), 1);
    }
    EXPECT_TRUE(s.ini().contains(QStringLiteral("UmaConnCheckMonth=202406")));
}

TEST(MainWindow, StartUpBuildsTheShellAndShutdownSavesAndCleansUp)
{
    Shell s;
    // A log file of January, placed before the start, to see that old logs are gone after the run.
    s.home.writeFile(QStringLiteral("Log/Log20240101.txt"), "old");
    TfrmMain::Environment env = s.env();
    // Long enough for the checks below to run while the splash is still up, and well below the
    // 3000 ms that waitEnabled allows.
    env.splashMs = 1000;
    {
        TfrmMain main(env);
        ASSERT_EQ(main.startResult(), TfrmMain::StartResult::Running);
        // The splash stays until its own timer has run out as well.
        ASSERT_NE(main.splash(), nullptr);
        // Two conditions end the splash: start-up is done and its timer has run out. Here only the
        // first holds, so the window must still be disabled.
        EXPECT_TRUE(main.splash()->startupDone());
        EXPECT_FALSE(main.splash()->timerRanOut());
        EXPECT_FALSE(main.isEnabled());
        EXPECT_EQ(main.indexServerBase(), QStringLiteral("https://index.test/"));
        for (const char *sub : { "Log", "Sokuho", "Temp", "SimulationJoken", "AutoHandle" })
            EXPECT_TRUE(QDir(s.home.filePath(QString::fromLatin1(sub))).exists()) << sub;
        EXPECT_TRUE(main.dataModule()->race().isOpen());
        EXPECT_TRUE(main.errorLog()->lines().last().endsWith(QStringLiteral("アプリケーション起動")));

        main.show();
        ASSERT_TRUE(waitEnabled(&main));
        // Both outcomes are accepted, a splash already deleted or one merely hidden; the null test
        // has to come first.
        EXPECT_TRUE(main.splash() == nullptr || !main.splash()->isVisible());
        ASSERT_NE(main.progress(), nullptr);

        // Menus and tool bar follow the settings.
        EXPECT_TRUE(main.toolBar()->isVisible());
        EXPECT_FALSE(main.menu(QStringLiteral("mnuStart"))->menuAction()->isVisible());
        EXPECT_FALSE(main.action(QStringLiteral("actBakenSimulation"))->isEnabled()); // screen not there yet
        EXPECT_TRUE(main.action(QStringLiteral("actOption"))->isEnabled());
        // A change in the configuration has no effect on the window until it is broadcast. The
        // start menu is the counterpart of the tool bar and appears when the bar is hidden.
        main.config()->MainToolBarVisible = false;
        main.broadcastSettings();
        EXPECT_FALSE(main.toolBar()->isVisible());
        EXPECT_TRUE(main.menu(QStringLiteral("mnuStart"))->menuAction()->isVisible());

        // The maximised state is removed before the geometry is set, so that the window really has
        // the 900 by 700 that shutdown is expected to save.
        main.config()->FormMainMaximize = false;
        main.setWindowState(Qt::WindowNoState);
        main.setGeometry(10, 20, 900, 700);
        main.close();
    }
    // Read after the block, when close and the destructor have both run.
    const QString ini = s.ini();
    EXPECT_TRUE(ini.contains(QStringLiteral("FormMainMaximize=0")));
    EXPECT_TRUE(ini.contains(QStringLiteral("FormMainWidth=900")));
    EXPECT_TRUE(ini.contains(QStringLiteral("MainToolBarVisible=0")));
    EXPECT_FALSE(QFile::exists(s.home.filePath(QStringLiteral("Log/Log20240101.txt"))));
}

TEST(MainWindow, SimulationAndAutoDriveExcludeEachOther)
{
    Shell s;
    TfrmMain main(s.env());
    ASSERT_TRUE(main.started());
    ListeningChild *simulation = nullptr;
    ListeningChild *autoDrive = nullptr;
    // The factories note the window they create. A pointer that is still null therefore proves
    // that its factory was never called.
    main.setScreenFactory(TfrmMain::Screen::BakenSimulation, [&simulation](TfrmMain *) {
        simulation = new ListeningChild;
        return simulation;
    });
    main.setScreenFactory(TfrmMain::Screen::AutoHandle, [&autoDrive](TfrmMain *) {
        autoDrive = new ListeningChild;
        return autoDrive;
    });
    main.show();
    ASSERT_TRUE(waitEnabled(&main));

    main.action(QStringLiteral("actAutoHandle"))->trigger();
    ASSERT_NE(autoDrive, nullptr);
    ListeningChild *first = autoDrive;
    // A second window would have another address, because the first is still alive, so equal
    // pointers and a single subwindow mean that the open one was reused.
    main.action(QStringLiteral("actAutoHandle"))->trigger();
    EXPECT_EQ(autoDrive, first); // the same window again
    EXPECT_EQ(main.mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(main.mdiArea()->subWindowList().first()->pos(), QPoint(0, 0));

    // Refused while the other screen is open: the factory does not run and the message names the
    // screen to close.
    main.action(QStringLiteral("actBakenSimulation"))->trigger();
    EXPECT_EQ(simulation, nullptr);
    EXPECT_EQ(s.messenger.texts().last(),
        QStringLiteral("馬券シミュレーション画面を起動するには自動運転画面を閉じてください。"));

    // The broadcast reaches the open child through its SettingsListener interface, exactly once.
    main.broadcastSettings();
    EXPECT_EQ(first->reloads, 1);

    // Closing the windows lifts the exclusion. The same pair is then tried the other way round,
    // with the simulation open first.
    main.mdiArea()->closeAllSubWindows();
    main.action(QStringLiteral("actBakenSimulation"))->trigger();
    ASSERT_NE(simulation, nullptr);
    main.action(QStringLiteral("actAutoHandle"))->trigger();
    EXPECT_EQ(s.messenger.texts().last(),
        QStringLiteral("自動運転画面を起動するには馬券シミュレーション画面を閉じてください。"));

    const QStringList lines = main.errorLog()->lines();
    // The command was triggered three times: one opening, one reuse and one refusal. The
    // simulation was triggered twice, one refused and one opened. The log line is thus written
    // before the check, for refused attempts too.
    EXPECT_EQ(lines.filter(QStringLiteral("[メインフォーム] 「自動運転」起動")).size(), 3);
    EXPECT_EQ(lines.filter(QStringLiteral("[メインフォーム] 「馬券購入シミュレーション」起動")).size(), 2);
    main.close();
}

TEST(MainWindow, CompactionFailureStopsBeforeTheLaterFiles)
{
    Shell s;
    TfrmMain main(s.env());
    ASSERT_TRUE(main.started());
    main.show();
    ASSERT_TRUE(waitEnabled(&main));

    // Success: all three files, then the connections are open again.
    s.messenger.script({ true });
    // The question is answered with Yes. After success the race connection must be open again and
    // the progress window hidden.
    main.compactDatabases();
    EXPECT_EQ(s.messenger.texts().last(), QStringLiteral("データベースの最適化を完了しました"));
    EXPECT_TRUE(main.dataModule()->race().isOpen());
    EXPECT_FALSE(main.progress()->isVisible());

    // code.db is not a database any more: race is compacted, racese is not touched.
    s.home.writeFile(QStringLiteral("db/code.db"), QByteArray(4096, 'x'));
    // Taken after the first, successful run, so that the comparison shows only what the failing
    // run does to this file.
    const QByteArray racese = s.home.readFile(QStringLiteral("db/racese.db"));
    s.messenger.script({ true });
    main.compactDatabases();
    // Start and end are compared separately, because the path between them depends on the
    // temporary folder.
    EXPECT_TRUE(s.messenger.texts().last().startsWith(
        QStringLiteral("データベースの最適化に失敗しました\r\n\r\nデータベース : ")));
    EXPECT_TRUE(s.messenger.texts().last().endsWith(QStringLiteral("code.db")));
    EXPECT_EQ(s.home.readFile(QStringLiteral("db/racese.db")), racese);
    // The connections have to come back after a failure as well, or the program could not go on
    // without a restart.
    EXPECT_TRUE(main.dataModule()->race().isOpen());

    // Anything but Yes does nothing.
    s.messenger.script({ false });
    // With the list emptied, the single message counted below is the question itself; a result
    // message would make it two.
    s.messenger.clear();
    main.compactDatabases();
    EXPECT_EQ(s.messenger.shown().size(), 1);
    main.close();
}

TEST(MainWindow, CacheDeletionEmptiesTheControlsFolders)
{
    Shell s;
    TfrmMain main(s.env());
    ASSERT_TRUE(main.started());
    // A folder of its own, apart from the program folder, because its contents get deleted. One
    // file lies directly in data, the other a level deeper under cache.
    test::TempProgramFolder save;
    save.writeFile(QStringLiteral("data/a.jvd"), "x");
    save.writeFile(QStringLiteral("cache/2024/b.jvd"), "x");
    // The pointer is kept so that the save folder can be changed later, while the window goes on
    // using the same object.
    auto *link = new FakeDataLink;
    link->saveFolder = save.path();
    main.setDataLinkFactory(true, [link](TfrmMain *) { return link; });
    main.show();
    ASSERT_TRUE(waitEnabled(&main));
    EXPECT_TRUE(main.action(QStringLiteral("actJVCacheDelete"))->isEnabled());

    s.messenger.script({ true });
    main.action(QStringLiteral("actJVCacheDelete"))->trigger();
    EXPECT_EQ(s.messenger.texts().last(), QStringLiteral("JV-Linkキャッシュファイルの削除完了"));
    EXPECT_FALSE(QFile::exists(save.filePath(QStringLiteral("data/a.jvd"))));
    // One entry in trashed, although there were two files in two folders.
    EXPECT_EQ(s.shell.trashed.size(), 1);

    // The command still asks first, hence the second Yes, and then reports that there is no folder
    // to empty.
    link->saveFolder.clear();
    s.messenger.script({ true });
    main.action(QStringLiteral("actJVCacheDelete"))->trigger();
    EXPECT_EQ(s.messenger.texts().last(), QStringLiteral("JV-Linkキャッシュファイル保存場所が見つかりません"));
    main.close();
}

TEST(MainWindow, MenusCarryTheirEntriesAndSeparators)
{
    Shell s;
    TfrmMain main(s.env());
    ASSERT_TRUE(main.started());
    // Separators become a dash, so one list comparison covers the entries, their order and the
    // grouping. The texts include the ampersands that mark the access keys.
    QStringList tools;
    for (QAction *a : main.menu(QStringLiteral("mnuTool"))->actions())
        tools << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(tools,
        (QStringList { QStringLiteral("JV-Linkのプロパティ(&V)"), QStringLiteral("UmaConnのプロパティ(&X)"),
            QStringLiteral("JV-Linkキャッシュ削除(&Y)"), QStringLiteral("UmaConnキャッシュ削除(&Z)"),
            QStringLiteral("-"), QStringLiteral("INET-ID 入力画面を開く(&N)"), QStringLiteral("楽天入金(&A)"),
            QStringLiteral("即PAT入金(&N)"), QStringLiteral("IPAT認証コード設定(&I)"),
            QStringLiteral("楽天アカウント変更(&R)"), QStringLiteral("-"), QStringLiteral("指数ブレンド設定(&M)"),
            QStringLiteral("オプション(&O)...") }));
    const QList<QAction *> help = main.menu(QStringLiteral("mnuHelp"))->actions();
    // Must be an ASSERT, since the lines below read the entries at index 3 and 4.
    ASSERT_EQ(help.size(), 5);
    EXPECT_TRUE(help[3]->isSeparator());
    EXPECT_EQ(help[4]->text(), QStringLiteral("ＭＩＲＶＥＫのバージョン情報(&A)..."));

    // The entry opens its page through the shell service, which the fake only records.
    main.action(QStringLiteral("actInetId"))->trigger();
    EXPECT_EQ(s.shell.opened.size(), 1);
    main.close();
}

TEST(MainWindow, OptionsBroadcastOnlyOnOk)
{
    Shell s;
    TfrmMain main(s.env());
    ASSERT_TRUE(main.started());
    ListeningChild *autoDrive = nullptr;
    main.setScreenFactory(TfrmMain::Screen::AutoHandle, [&autoDrive](TfrmMain *) {
        autoDrive = new ListeningChild;
        return autoDrive;
    });
    main.show();
    ASSERT_TRUE(waitEnabled(&main));
    main.action(QStringLiteral("actAutoHandle"))->trigger();
    ASSERT_NE(autoDrive, nullptr);

    // Has to be called before the command is triggered, because the option dialog is modal and
    // trigger() does not return until it is closed. The timer of 0 ms fires inside the dialog's
    // own event loop and finds it as the active modal widget. The ASSERT inside leaves only the
    // lambda, not the test.
    auto answerOptions = [](bool ok) {
        QTimer::singleShot(0, [ok] {
            auto *dialog = qobject_cast<TfrmOptionSetting *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (ok)
                dialog->okClicked();
            else
                dialog->reject();
        });
    };
    // Cancel first: the count must stay 0, so the 1 after OK comes from that second dialog alone.
    answerOptions(false);
    main.action(QStringLiteral("actOption"))->trigger();
    EXPECT_EQ(autoDrive->reloads, 0);
    answerOptions(true);
    main.action(QStringLiteral("actOption"))->trigger();
    EXPECT_EQ(autoDrive->reloads, 1);
    // Opening is logged however the dialog ends, once for Cancel and once for OK.
    EXPECT_EQ(main.errorLog()->lines().filter(QStringLiteral("「オプション設定」起動")).size(), 2);
    main.close();
}

TEST(MainWindow, EscapedExceptionsAreLoggedAndShutdownLogsOutOfUmaConn)
{
    Shell s;
    auto *link = new FakeDataLink;
    {
        TfrmMain main(s.env());
        ASSERT_TRUE(main.started());
        main.setDataLinkFactory(false, [link](TfrmMain *) { return link; });
        // Called directly, as no exception has to be thrown for it. The text must end up in the
        // window's log and not in a message box.
        TApplication::handleException(QStringLiteral("想定外の例外"));
        EXPECT_TRUE(main.errorLog()->lines().last().endsWith(QStringLiteral(" 想定外の例外")));
        EXPECT_FALSE(s.messenger.texts().contains(QStringLiteral("想定外の例外"))); // no dialog

        main.show();
        ASSERT_TRUE(waitEnabled(&main));
        // Asking for the window makes the factory run. Without this there would be no import
        // window at shutdown and nothing to log out of.
        ASSERT_NE(main.dataLinkWindow(false), nullptr);
        // Marks a login as open, so that closing the window has something to log out of.
        main.config()->umaConnLoginOpen = true;
        EXPECT_EQ(link->logouts, 0);
        const int *logouts = &link->logouts;
        // Starts at a value the counter cannot have, so a signal that never came is not mistaken
        // for a count. The slot notes the number of logouts at the moment the widget is destroyed:
        // 1 means the logout came first, 0 would mean the wrong order.
        int seen = -1;
        QObject::connect(&link->w, &QObject::destroyed, [&seen, logouts] { seen = *logouts; });
        main.close();
        EXPECT_EQ(seen, 1); // logged out before the import window went away
    }
}

TEST(MainWindow, GreyedCommandsSayWhyAndPlaceholderPagesGiveTheirAddress)
{
    test::MainWindowRig s;
    s.shell.available.clear(); // neither JV-Link nor UmaConn
    TfrmMain::Environment env = s.env();
    // Without a splash no wait is needed before the commands are used.
    env.showSplash = false;
    TfrmMain main(env);
    ASSERT_TRUE(main.started());
    main.show();
    EXPECT_EQ(main.windowTitle(), QStringLiteral("ＭＩＲＶＥＫ"));
    EXPECT_FALSE(main.windowIcon().isNull());
    QAction *jv = main.action(QStringLiteral("actJVImport"));
    EXPECT_FALSE(jv->isEnabled());
    // The reason depends on the command: each names the control it lacks, while a screen that does
    // not exist yet starts with 未実装.
    EXPECT_EQ(jv->toolTip(), QStringLiteral("JV-Linkが使用できないため実行できません"));
    EXPECT_EQ(main.action(QStringLiteral("actNVProperty"))->toolTip(),
        QStringLiteral("UmaConnが使用できないため実行できません"));
    EXPECT_TRUE(main.action(QStringLiteral("actShushiKanri"))->toolTip().startsWith(QStringLiteral("未実装")));
    // The tool-bar button carries the reason too.
    auto *button = main.findChild<QToolButton *>(QStringLiteral("btnJVImport"));
    ASSERT_NE(button, nullptr);
    // The button shows its default action, so both must give the same text and the reason is kept
    // in one place.
    EXPECT_EQ(button->defaultAction()->toolTip(), jv->toolTip());

    // The shipped help address is a placeholder: no browser, the address in a message.
    s.messenger.clear();
    main.action(QStringLiteral("actHelpPage"))->trigger();
    EXPECT_TRUE(s.shell.opened.isEmpty());
    // Must be an ASSERT, because the next line reads the first message.
    ASSERT_EQ(s.messenger.texts().size(), 1);
    EXPECT_TRUE(s.messenger.texts()[0].contains(main.addresses().helpPage));
    main.close();
}

TEST(MainWindow, ToolBarCaptionsAnswerTheirAltKeys)
{
    test::MainWindowRig s;
    TfrmMain::Environment env = s.env();
    env.showSplash = false;
    TfrmMain main(env);
    ASSERT_TRUE(main.started());
    int opened = 0;
    // Counts the openings; the returned plain widget is enough, as only the call matters here.
    main.setScreenFactory(TfrmMain::Screen::BakenSimulation, [&opened](TfrmMain *) {
        ++opened;
        return new QWidget;
    });
    main.show();
    // Qt delivers shortcuts to the active window only, so being visible is not enough before the
    // key is sent.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    // Alt+B has to open the simulation once. If two commands claimed the same key, Qt would treat
    // it as ambiguous and trigger neither, and the count would stay 0.
    QTest::keyClick(&main, Qt::Key_B, Qt::AltModifier);
    EXPECT_EQ(opened, 1);
    main.mdiArea()->closeAllSubWindows();
    main.close();
}
