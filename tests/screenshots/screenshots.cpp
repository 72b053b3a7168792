// Renders the screens of the README offscreen into $MIRVEK_SCREENSHOT_DIR
// (scripts/screenshots.sh). A tool, not a test: it is built beside the tests
// but is not part of the test run.

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QFont>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QAction>
#include <QTableWidget>

#include "../feedgen/feedgentestsupport.h"
#include "../history/historytestsupport.h"
#include "../ui/uitestsupport.h"
#include "app/config.h"
#include "app/programfolder.h"
#include "app/ui/messageboxmessenger.h"
#include "app/ui/progress.h"
#include "autovote/ui/autohandlescreen.h"
#include "base/clock.h"
#include "gui/datalinkwindows.h"
#include "simulation/ui/extractionframe.h"
#include "gui/mainwindow.h"
#include "gui/optionsetting.h"
#include "gui/simulationscreens.h"
#include "gui/historyscreens.h"
#include "history/ui/shushikanri.h"
#include "import/datamodule.h"
#include "import/dbschema.h"
#include "import/ui/jvlink.h"
#include "index/openedprogram.h"
#include "index/ui/blendsetting.h"
#include "platform/feeddatalink.h"
#include "platform/secretstore.h"
#include "simulation/ui/simulationscreen.h"
#include <QProcess>
#include <QPushButton>
#include "base/atomicfile.h"
#include <QPlainTextEdit>
#include "autovote/autohandlejoken.h"
#include "autovote/conditionfile.h"

using namespace mirvek;
using namespace mirvek::test;

// Takes the main window, the progress window and four option pages from one running program.
// grab() paints a widget into a pixmap itself, so no real screen is needed.
TEST(Screenshots, MainWindowAndOptions)
{
    const QString out = qEnvironmentVariable("MIRVEK_SCREENSHOT_DIR");
    // An unset and an empty variable both stop here, before any window is built or file written.
    ASSERT_FALSE(out.isEmpty()) << "MIRVEK_SCREENSHOT_DIR not set";
    QDir().mkpath(out);
    // Set before the first widget exists, so all windows of the picture start with the same
    // Japanese-capable font and size.
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPointSize(9);
    QApplication::setFont(font);

    // Declared before the main window, so it is destroyed after it and whatever env() hands out
    // from the rig stays valid for the window's lifetime.
    test::MainWindowRig rig;
    TfrmMain::Environment env = rig.env();
    env.showSplash = false;
    TfrmMain main(env);
    ASSERT_TRUE(main.started());
    // The size goes into the configuration before show(), and maximizing is turned off so that the
    // fixed 1100 x 640 can apply.
    main.config()->FormMainMaximize = false;
    main.config()->FormMainWidth = 1100;
    main.config()->FormMainHeight = 640;
    // The screens the program registers, and no others: commands of screens still
    // to come show disabled, as they are for a user.
    registerSimulationScreens(main);
    registerDataLinkWindows(main);
    main.show();
    // Runs the event loop until the window is exposed, so that layout and first painting are done
    // before the grab.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // The message is set before both grabs, so the two pictures come from the same moment of a
    // pretended database run.
    main.progress()->showMessage(QStringLiteral("データベース最適化実行中"));
    main.grab().save(QDir(out).filePath(QStringLiteral("main-window.png")));
    main.progress()->grab().save(QDir(out).filePath(QStringLiteral("progress.png")));
    main.progress()->closeProgress();

    TfrmOptionSetting options(main.config(), main.sisu(), &rig.messenger, nullptr, &rig.shell, &main);
    // show() returns at once, where exec() would wait for a user to close the dialog.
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
        // Changing the page may leave layout and paint events in the queue; they are handled here
        // so that the picture doesn't show a half-updated page.
        QCoreApplication::processEvents();
        options.grab().save(QDir(out).filePath(QString::fromLatin1(file)));
    }
    options.reject();
    main.close();
}

// Downloads a generated two-day feed through the import window and takes one picture after the run
// and one of the individual import choice.
TEST(Screenshots, ImportWindow)
{
    const QString out = qEnvironmentVariable("MIRVEK_SCREENSHOT_DIR");
    ASSERT_FALSE(out.isEmpty()) << "MIRVEK_SCREENSHOT_DIR not set";
    QDir().mkpath(out);
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPointSize(9);
    QApplication::setFont(font);

    QTemporaryDir dir;
    // The generator must succeed first, because the rig and the feed link below both work on the
    // folder it fills. No day is generated as a real-time day.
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
    // The link reads from the feed/JV folder below the generated data, so the download needs no
    // outside service.
    env.control
        = std::make_unique<FeedDataLink>(DataLinkFamily::JV, QDir(dir.path()).filePath(QStringLiteral("feed/JV")));
    // Noon on the last generated day, whatever the real date is. With the system clock the run
    // would depend on the day it is made.
    env.clock = [] { return QDateTime(QDate(2024, 1, 7), QTime(12, 0)); };
    env.pollIntervalMs = 0;
    // env owns the feed link through a unique pointer and so has to be moved; it must not be used
    // after this line.
    TfrmJVLink w(std::move(env));
    w.tables().setRealtimeDayPause(0);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The download has to return 0 before the first grab, so a failed import stops the test and
    // leaves no misleading picture.
    ASSERT_EQ(w.runDownload(), 0);
    QCoreApplication::processEvents();
    w.grab().save(QDir(out).filePath(QStringLiteral("import-jvlink.png")));
    // The same window is used again, so the second picture follows on from the finished download.
    w.selectProcess(ImportProcess::Individual);
    QCoreApplication::processEvents();
    w.grab().save(QDir(out).filePath(QStringLiteral("import-jvlink-individual.png")));
}

// Runs a shipped demo condition over a generated database and pictures the result, then the blend
// dialog on the same configuration.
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
    // Sixteen days, 6 to 21 January, for courses 05 and 06. The program is opened only after this
    // data is in place.
    ASSERT_TRUE(makeGeneratedWorld(
        home.path(), QStringLiteral("20240106"), QStringLiteral("20240121"), QStringLiteral("05,06"), &problem))
        << problem.toStdString();
    MessageBoxMessenger messenger;
    messenger.script();
    OpenedProgram program(home.path());
    OpenedProgram::Options options;
    options.messenger = &messenger;
    ASSERT_TRUE(program.open(options)) << program.error().toStdString();
    // The screen gets a pointer to this window, so it is declared first and outlives the screen.
    TfrmProgress progress;
    TfrmBakenSimulation::Environment env;
    env.programFolder = home.path();
    env.config = &program.config();
    env.database = &program.database();
    env.catalogue = program.catalogue();
    env.errorLog = program.errorLog();
    env.messenger = &messenger;
    env.progress = &progress;
    // Returns an empty name in place of a file choice, so no file dialog can open and hold up the
    // run.
    env.chooseFile = [](const QString &, const QString &, bool) { return QString(); };
    TfrmBakenSimulation screen(env);
    ASSERT_TRUE(screen.loadConditions(QDir(shippedDataFolder()).filePath(QStringLiteral("demo/デモ中央馬連.sim"))));
    // Found by object name, which must match the one set in the screen: findChild() gives null for
    // an unknown name.
    screen.findChild<QRadioButton *>(QStringLiteral("rdgShukeiTanni1"))->setChecked(true);
    screen.resize(1000, 680);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    // The simulation must return 0 before the grab, so the picture shows a completed run.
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

// Fills the automatic voting screen with three conditions by way of its own editor and pictures it
// at rest, without starting a run.
TEST(Screenshots, AutoHandle)
{
    const QString out = qEnvironmentVariable("MIRVEK_SCREENSHOT_DIR");
    ASSERT_FALSE(out.isEmpty()) << "MIRVEK_SCREENSHOT_DIR not set";
    QDir().mkpath(out);
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPointSize(9);
    QApplication::setFont(font);

    TempProgramFolder home;
    ASSERT_TRUE(createRaceDatabases(home.filePath(QStringLiteral("db"))));
    MessageBoxMessenger messenger;
    messenger.script();
    TdmdQX data(home.filePath(QStringLiteral("db")));
    ASSERT_EQ(data.openAtStart(&messenger, nullptr), 0);
    // One race on 22 June 2024, the same day the manual clock below is set to. Changing one date
    // means changing the other.
    ASSERT_TRUE(
        data.race().exec(QStringLiteral("INSERT INTO レース詳細 (データ区分, 開催年月日, 競馬場コード, レース番号)"
                                        " VALUES ('1', '2024-06-22', '05', 1)")));
    // The configuration and the screen share this one store, which keeps both on the same secrets.
    MemorySecretStore secrets;
    TConfig config(home.path(), &messenger, &secrets);
    config.ipatAccounts[0].name = QStringLiteral("メイン口座");
    config.ipatAccounts[0].inetId = QStringLiteral("ABCD1234");
    config.selectedAccount = 1;
    ManualClock clock(QDateTime(QDate(2024, 6, 22), QTime(9, 0)));
    TfrmAutoHandle::Environment env;
    env.programFolder = home.path();
    env.config = &config;
    env.database = &data;
    env.messenger = &messenger;
    env.secrets = &secrets;
    env.clock = &clock;
    TfrmAutoHandle s(env);

    // Clears the editor before filling it, so nothing from the previous condition carries over.
    // betType counts from 1 and the combo box from 0, so type 4 selects index 3; area is used as
    // the index directly.
    auto condition = [&s](int area, int betType, const char *expected, const char *amount) {
        s.clearEditor();
        s.cboTohyoArea->setCurrentIndex(area);
        s.frame()->cmbKakeshiki->setCurrentIndex(betType - 1);
        s.frame()->kitaichi.from->setText(QString::fromLatin1(expected));
        s.edtHaibunKingaku->setText(QString::fromLatin1(amount));
        s.edtTanshoRitsuKeisu->setText(QStringLiteral("4"));
    };
    condition(0, 4, "120", "200");
    ASSERT_TRUE(s.appendCondition());
    // Extra fields are set after this call, since it would clear them again. This condition adds a
    // hit rate, an odds range of 2 to 30 and a distance.
    condition(0, 1, "100", "100");
    s.frame()->tekichuRitsu.from->setText(QStringLiteral("15"));
    s.frame()->odds.range->setChecked(true);
    s.frame()->odds.from->setText(QStringLiteral("2"));
    s.frame()->odds.to->setText(QStringLiteral("30"));
    s.edtKyori1->setText(QStringLiteral("1600"));
    ASSERT_TRUE(s.appendCondition());
    condition(2, 4, "110", "3000");
    s.edtRaceNo1->setText(QStringLiteral("7"));
    s.edtRaceNo2->setText(QStringLiteral("12"));
    s.rgrHaibun->button(2)->setChecked(true);
    ASSERT_TRUE(s.appendCondition());
    s.selectRow(1);
    s.edtKonyuKingakuJogen->setText(QStringLiteral("30000"));
    // The text is written by hand and no file is loaded. Its count of 3 has to match the number of
    // conditions appended above.
    s.writeLog(QStringLiteral("条件ファイルを読み込みました（3件）"), 0, true);
    s.resize(1100, 760);
    s.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
    s.grab().save(QDir(out).filePath(QStringLiteral("autohandle.png")));
    s.hide();
}

// Writes matching payouts and vote logs for two days, then opens the history screen through the
// main window's own action and searches for them.
TEST(Screenshots, VotingHistory)
{
    const QString out = qEnvironmentVariable("MIRVEK_SCREENSHOT_DIR");
    ASSERT_FALSE(out.isEmpty()) << "MIRVEK_SCREENSHOT_DIR not set";
    QDir().mkpath(out);
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPointSize(9);
    QApplication::setFont(font);

    test::MainWindowRig rig;
    // Two race days of 単勝 and 馬連 流し bets on 東京 and 京都, some of them hit.
    {
        // Lives in its own block, so the test's database object is gone before the main window
        // opens the same folder.
        TestDatabase data(rig.home.path());
        QStringList lines1, lines2;
        // Runs on across both days: 2 days, 2 courses and 6 odd-numbered races with two bets each
        // give 1 to 48, with 24 lines for each day.
        int sequence = 0;
        for (const QDate &day : { QDate(2024, 6, 15), QDate(2024, 6, 16) }) {
            QStringList &lines = day.day() == 15 ? lines1 : lines2;
            for (const QString &course : { QStringLiteral("05"), QStringLiteral("08") }) {
                for (int race = 1; race <= 12; race += 2) {
                    // Spreads winners over 1 to 12. Race 1 on the 15th at course 05 gives (7 + 15
                    // + 5) % 12 + 1 = 4, with 5 second. After winner 12 the second wraps to 1, so
                    // the two always differ.
                    const int winner = (race * 7 + day.day() + course.toInt()) % 12 + 1;
                    const int second = winner % 12 + 1;
                    Columns row = slot(QStringLiteral("単勝"), 1, QString::asprintf("%.2d", winner), 180 + race * 70);
                    // The pair is written with the lower number first: winner 12 and second 1
                    // become 0112.
                    row << slot(QStringLiteral("馬連"), 1,
                        QString::asprintf("%.2d%.2d", std::min(winner, second), std::max(winner, second)),
                        900 + race * 130);
                    addPayoutRow(data, day, course, race, row);
                    // Every third race the 単勝 and the 馬連 axis are on the winner.
                    const int pick = race % 3 == 1 ? winner : (race + day.day()) % 6 + 1;
                    lines << logLine(day, { course, race, 1, 0, { pick }, {}, {}, 3, ++sequence });
                    // The results stay within 1 to 12, so partners 14 and 15 always lose. When the
                    // axis is the winner, as in races 1 and 7, the partner in second place makes
                    // the hit.
                    lines << logLine(day, { course, race, 4, 3, { pick }, {}, { second, 14, 15 }, 1, ++sequence });
                }
            }
        }
        rig.home.writeFile(dayFile(QDate(2024, 6, 15)), dayFileBytes(lines1));
        rig.home.writeFile(dayFile(QDate(2024, 6, 16)), dayFileBytes(lines2));
    }
    TfrmMain::Environment env = rig.env();
    env.showSplash = false;
    TfrmMain main(env);
    ASSERT_TRUE(main.started());
    // Has to come before the action is triggered, because a command whose screen is not registered
    // stays disabled.
    registerHistoryScreens(main);
    main.config()->FormMainMaximize = false;
    main.resize(1280, 900);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    main.action(QStringLiteral("actShushiKanri"))->trigger();
    // Exactly one child window must have opened, which also makes the first() below valid.
    ASSERT_EQ(main.mdiArea()->subWindowList().size(), 1);
    QMdiSubWindow *sub = main.mdiArea()->subWindowList().first();
    auto *screen = qobject_cast<TfrmShushiKanri *>(sub->widget());
    ASSERT_NE(screen, nullptr);
    sub->resize(1240, 840);
    // Year and month are given and the day is left empty, so that the search is not tied to one of
    // the two race days.
    screen->findChild<QLineEdit *>(QStringLiteral("edtYY1"))->setText(QStringLiteral("2024"));
    screen->findChild<QLineEdit *>(QStringLiteral("edtMM1"))->setText(QStringLiteral("06"));
    screen->findChild<QLineEdit *>(QStringLiteral("edtDD1"))->clear();
    ASSERT_TRUE(screen->btnKensakuClick());
    // Selects the first race found, then lets the resulting updates run before the grab.
    screen->raceGrid()->selectRow(0);
    QCoreApplication::processEvents();
    sub->grab().save(QDir(out).filePath(QStringLiteral("history.png")));
    // The child windows are closed first, while the main window that holds them is still open.
    main.mdiArea()->closeAllSubWindows();
    main.close();
}

// The auto-drive screen during a run: a generated real-time day lived through on a manual clock.
TEST(Screenshots, AutoHandleRunning)
{
    const QString out = qEnvironmentVariable("MIRVEK_SCREENSHOT_DIR");
    ASSERT_FALSE(out.isEmpty()) << "MIRVEK_SCREENSHOT_DIR not set";
    QDir().mkpath(out);
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPointSize(9);
    QApplication::setFont(font);

    TempProgramFolder home;
    const QString h = home.path();
    // The steps build on each other: init prepares the home folder, the generator writes the feed
    // into it, and the import loads that feed. An exit code other than 0 stops the test at that
    // step.
    ASSERT_EQ(
        runBuiltProgram(QStringLiteral("mirvek-cli"), { QStringLiteral("init"), QStringLiteral("--home"), h }), 0);
    ASSERT_EQ(runBuiltProgram(QStringLiteral("mirvek-feedgen"),
                  { QStringLiteral("--home"), h, QStringLiteral("--from"), QStringLiteral("20240106"),
                      QStringLiteral("--to"), QStringLiteral("20240107"), QStringLiteral("--courses"),
                      QStringLiteral("06"), QStringLiteral("--realtime-day"), QStringLiteral("20240107") }),
        0);
    // The import takes place at 07:00 on the race day, two hours before the clock of the screen
    // starts.
    ASSERT_EQ(runBuiltProgram(QStringLiteral("mirvek-cli"),
                  { QStringLiteral("import"), QStringLiteral("--home"), h, QStringLiteral("--clock"),
                      QStringLiteral("202401070700") }),
        0);
    TAutoHandleJoken j;
    j.Clear(1);
    j.rec.enabled = true;
    j.rec.joCodes = QStringLiteral("06");
    j.rec.babaJotai = { true, true, true, true };
    j.rec.kakeshiki = 4;
    j.rec.tekichuRitsu1 = QStringLiteral("3");
    j.rec.kitaichi1 = QStringLiteral("110");
    j.rec.tanshoRitsuKeisu = QStringLiteral("4.0");
    j.rec.haibunKingaku = QStringLiteral("100");
    // Saved as a one-line condition file before the screen is built, where the resting picture
    // types its conditions into the editor.
    ASSERT_TRUE(writeConditionFile(conditionListPath(h), { j.SaveToLine() }));

    MessageBoxMessenger messenger;
    messenger.script();
    OpenedProgram program(h);
    OpenedProgram::Options o;
    o.messenger = &messenger;
    ASSERT_TRUE(program.open(o));
    MemorySecretStore secrets;
    program.config().ipatAccounts[0].name = QStringLiteral("メイン口座");
    // Codes of the paper account, so the picture shows a vote accepted by the paper library.
    program.config().ipatAccounts[0].inetId = QStringLiteral("ABCD1234");
    program.config().ipatAccounts[0].kanyushaNo = QStringLiteral("12345678");
    program.config().ipatAccounts[0].anshoNo = QStringLiteral("1234");
    program.config().ipatAccounts[0].parsNo = QStringLiteral("5678");
    // Selects the paper library by its path in the build, so the votes of this run go to that
    // library.
    program.config().NetvoteLibrary = test::builtProgramPath(QStringLiteral("libnetvote-paper.so"));
    // Time moves only through advance(), so hours of racing pass as fast as the ticks can be
    // worked off.
    ManualClock clock(QDateTime(QDate(2024, 1, 7), QTime(9, 0)));
    TfrmAutoHandle::Environment env;
    env.programFolder = h;
    env.config = &program.config();
    env.database = &program.database();
    env.errorLog = program.errorLog();
    env.catalogue = program.catalogue();
    env.messenger = &messenger;
    env.secrets = &secrets;
    env.clock = &clock;
    TfrmAutoHandle s(env);
    // Given before startRun(), so the yes is in place if the start asks a question.
    messenger.answer(true);
    ASSERT_TRUE(s.startRun());
    // Through the morning to the third race.
    for (int i = 0; i < 6 * 60 * 3 && s.memLog->toPlainText().count(QStringLiteral("Rの処理終了")) < 3; ++i) {
        // Moves 10 seconds per turn, before tick() looks at the time. The limit of 6 x 60 x 3 =
        // 1080 turns is three hours, from 09:00 to 12:00 at most. Without three finished races by
        // then the loop simply ends, and the picture shows the state at noon.
        clock.advance(10'000);
        s.tick();
    }
    s.resize(1100, 760);
    s.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
    s.grab().save(QDir(out).filePath(QStringLiteral("autohandle-running.png")));
    s.cancelRun();
    // One more tick after the cancel gives the run a turn to act on it before the screen is
    // hidden.
    s.tick();
    s.hide();
}
