// Renders the screens of the README offscreen into $MIRVEK_SCREENSHOT_DIR
// (scripts/screenshots.sh). A tool, not a test: it is built beside the tests
// but is not part of the test run.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "../feedgen/feedgentestsupport.h"
#include "../ui/uitestsupport.h"
#include "app/config.h"
#include "app/programfolder.h"
#include "app/ui/messageboxmessenger.h"
#include "app/ui/progress.h"
#include "gui/mainwindow.h"
#include "gui/optionsetting.h"
#include "import/datamodule.h"
#include "import/dbschema.h"
#include "import/ui/jvlink.h"
#include "index/openedprogram.h"
#include "index/ui/blendsetting.h"
#include "platform/feeddatalink.h"
#include "platform/secretstore.h"
#include "simulation/ui/simulationscreen.h"

using namespace mirvek;
using namespace mirvek::test;

TEST(Screenshots, MainWindowAndOptions)
{
    const QString out = qEnvironmentVariable("MIRVEK_SCREENSHOT_DIR");
    ASSERT_FALSE(out.isEmpty()) << "MIRVEK_SCREENSHOT_DIR not set";
    QDir().mkpath(out);
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPointSize(9);
    QApplication::setFont(font);

    test::MainWindowRig rig;
    TfrmMain::Environment env = rig.env();
    env.showSplash = false;
    TfrmMain main(env);
    ASSERT_TRUE(main.started());
    main.config()->FormMainMaximize = false;
    main.config()->FormMainWidth = 1100;
    main.config()->FormMainHeight = 640;
    // Stand-ins for the screens that come with later work, so the commands show enabled.
    for (auto s : { TfrmMain::Screen::BakenSimulation, TfrmMain::Screen::AutoHandle, TfrmMain::Screen::ShushiKanri,
             TfrmMain::Screen::SisuImport, TfrmMain::Screen::BlendSetting })
        main.setScreenFactory(s, [](TfrmMain *) { return new QWidget; });
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    main.progress()->showMessage(QStringLiteral("データベース最適化実行中"));
    main.grab().save(QDir(out).filePath(QStringLiteral("main-window.png")));
    main.progress()->grab().save(QDir(out).filePath(QStringLiteral("progress.png")));
    main.progress()->closeProgress();

    TfrmOptionSetting options(main.config(), main.sisu(), &rig.messenger, nullptr, &rig.shell, &main);
    options.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&options));
    const std::pair<TfrmOptionSetting::Page, const char *> pages[] = {
        { TfrmOptionSetting::System, "options-system.png" },
        { TfrmOptionSetting::Odds, "options-odds.png" },
        { TfrmOptionSetting::ImportDir, "options-folders.png" },
        { TfrmOptionSetting::Accounts, "options-accounts.png" },
    };
    for (const auto &[page, file] : pages) {
        options.showPage(page);
        QCoreApplication::processEvents();
        options.grab().save(QDir(out).filePath(QString::fromLatin1(file)));
    }
    options.reject();
    main.close();
}

TEST(Screenshots, ImportWindow)
{
    const QString out = qEnvironmentVariable("MIRVEK_SCREENSHOT_DIR");
    ASSERT_FALSE(out.isEmpty()) << "MIRVEK_SCREENSHOT_DIR not set";
    QDir().mkpath(out);
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPointSize(9);
    QApplication::setFont(font);

    QTemporaryDir dir;
    ASSERT_EQ(runFeedgen(dir.path(),
                  { QStringLiteral("--from"), QStringLiteral("20240106"), QStringLiteral("--to"),
                      QStringLiteral("20240107"), QStringLiteral("--realtime-day"), QStringLiteral("none") }),
        0);
    ImportRig rig(dir.path());
    MessageBoxMessenger messenger;
    messenger.script();
    DataLinkFormEnvironment env;
    env.config = rig.config.get();
    env.data = rig.dm.get();
    env.log = rig.log.get();
    env.messenger = &messenger;
    env.programFolder = dir.path();
    env.control
        = std::make_unique<FeedDataLink>(DataLinkFamily::JV, QDir(dir.path()).filePath(QStringLiteral("feed/JV")));
    env.clock = [] { return QDateTime(QDate(2024, 1, 7), QTime(12, 0)); };
    env.pollIntervalMs = 0;
    TfrmJVLink w(std::move(env));
    w.tables().setRealtimeDayPause(0);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_EQ(w.runDownload(), 0);
    QCoreApplication::processEvents();
    w.grab().save(QDir(out).filePath(QStringLiteral("import-jvlink.png")));
    w.selectProcess(ImportProcess::Individual);
    QCoreApplication::processEvents();
    w.grab().save(QDir(out).filePath(QStringLiteral("import-jvlink-individual.png")));
}

TEST(Screenshots, SimulationScreenAndBlendDialog)
{
    const QString out = qEnvironmentVariable("MIRVEK_SCREENSHOT_DIR");
    ASSERT_FALSE(out.isEmpty()) << "MIRVEK_SCREENSHOT_DIR not set";
    QDir().mkpath(out);
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPointSize(9);
    QApplication::setFont(font);
    TempProgramFolder home;
    QString problem;
    ASSERT_TRUE(makeGeneratedWorld(
        home.path(), QStringLiteral("20240106"), QStringLiteral("20240121"), QStringLiteral("05,06"), &problem))
        << problem.toStdString();
    MessageBoxMessenger messenger;
    messenger.script();
    OpenedProgram program(home.path());
    OpenedProgram::Options options;
    options.messenger = &messenger;
    ASSERT_TRUE(program.open(options)) << program.error().toStdString();
    TfrmProgress progress;
    TfrmBakenSimulation::Environment env;
    env.programFolder = home.path();
    env.config = &program.config();
    env.database = &program.database();
    env.catalogue = program.catalogue();
    env.errorLog = program.errorLog();
    env.messenger = &messenger;
    env.progress = &progress;
    env.chooseFile = [](const QString &, const QString &, bool) { return QString(); };
    TfrmBakenSimulation screen(env);
    ASSERT_TRUE(screen.loadConditions(QDir(shippedDataFolder()).filePath(QStringLiteral("demo/デモ中央馬連.sim"))));
    screen.findChild<QRadioButton *>(QStringLiteral("rdgShukeiTanni1"))->setChecked(true);
    screen.resize(1000, 680);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    ASSERT_EQ(screen.startSimulation(), 0);
    QCoreApplication::processEvents();
    screen.grab().save(QDir(out).filePath(QStringLiteral("simulation.png")));
    TfrmBlendSetting blend(&program.config(), &messenger, nullptr);
    blend.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&blend));
    blend.grab().save(QDir(out).filePath(QStringLiteral("blend-setting.png")));
    blend.reject();
    screen.hide();
}
