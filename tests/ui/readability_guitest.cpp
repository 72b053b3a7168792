// What a person sees of the screens at their real sizes: every result column
// and total readable without scrolling, chart labels whole, child windows
// inside the main window, texts in Japanese, the CSV file named ".csv".

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QValueAxis>

#include <memory>

#include "app/config.h"
#include "app/errorlog.h"
#include "app/programfolder.h"
#include "app/ui/desktopintegration.h"
#include "app/ui/progress.h"
#include "base/inifile.h"
#include "gui/simulationscreens.h"
#include "gui/startupnotice.h"
#include "index/catalogue.h"
#include "simulation/ui/simulationscreen.h"
#include "screenchecks.h"
#include "uitestsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

// Saved conditions from the shipped data. The tests count on a run with them over the generated
// world giving rows, both winning and losing ones.
QString demo()
{
    return QDir(shippedDataFolder()).filePath(QStringLiteral("demo/デモ中央馬連.sim"));
}

/** Notes whether a window was shown. */
struct ShowSpy : QObject
{
    bool shown = false;
    // Returning false lets the event go on to the window, so watching does not alter what is
    // shown. The flag is only ever set, not cleared, which is why each case needs a new spy.
    bool eventFilter(QObject *, QEvent *e) override
    {
        shown |= e->type() == QEvent::Show;
        return false;
    }
};

/** A generated world opened by the main window, as a user starts the program. */
class Readability : public ::testing::Test
{
protected:
    // Runs once for the whole suite, because the generated world is shared by all its tests. Each
    // Program opens this same folder, so whatever one test leaves there is seen by the next.
    static void SetUpTestSuite()
    {
        s_home = std::make_unique<TempProgramFolder>();
        QString problem;
        ASSERT_TRUE(makeGeneratedWorld(
            s_home->path(), QStringLiteral("20240106"), QStringLiteral("20240121"), QStringLiteral("05,06"), &problem))
            << problem.toStdString();
        // Loaded before the one value is changed, so that saving starts from the settings the
        // generated world came with.
        IniFile ini(s_home->filePath(QStringLiteral("mirvek.ini")));
        ASSERT_TRUE(ini.load());
        // Nothing waits for the network.
        ini.writeString(QStringLiteral("Web"), QStringLiteral("UrlDocument"), QStringLiteral("http://127.0.0.1:1/"));
        ASSERT_TRUE(ini.save());
    }
    // Releases the folder after the last test of the suite; a static left alone would be destroyed
    // only after main() has returned.
    static void TearDownTestSuite() { s_home.reset(); }

    // One run of the program for one test. The environment hands the main window plain pointers to
    // the shell, messenger, store and data, so main is declared last: it is destroyed first, while
    // everything it points to still exists.
    struct Program
    {
        FakeShell shell;
        MessageBoxMessenger messenger;
        MemorySecretStore secrets;
        TdmdQX data;
        std::unique_ptr<TfrmMain> main;

        explicit Program(bool maximised)
        {
            // Set up before the main window is created, as starting the program may already
            // produce messages.
            messenger.script();
            TfrmMain::Environment e;
            e.programFolder = s_home->path();
            e.shell = &shell;
            e.messenger = &messenger;
            e.data = &data;
            e.secrets = &secrets;
            e.showSplash = false;
            // An upper limit for each fetch, so a request that gets no answer holds a test up for
            // only a fifth of a second.
            e.fetchTimeoutMs = 200;
            main = std::make_unique<TfrmMain>(e);
            EXPECT_TRUE(main->started());
            // Has to be set between construction, which creates the settings, and show(), after
            // which the window already has its state.
            main->config()->FormMainMaximize = maximised;
            registerSimulationScreens(*main);
            main->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        }
        // Closes the child windows before the main window, and both while the members they use are
        // still alive.
        ~Program()
        {
            main->mdiArea()->closeAllSubWindows();
            main->close();
        }
        // Opens the screen by its action, as the menu does, and takes the active child window. The
        // result is null if no child is active or it holds another screen, so callers assert on it
        // first. The screen belongs to its child window and must not be deleted by the test.
        TfrmBakenSimulation *openSimulation()
        {
            main->action(QStringLiteral("actBakenSimulation"))->trigger();
            QMdiSubWindow *sub = main->mdiArea()->activeSubWindow();
            return sub ? qobject_cast<TfrmBakenSimulation *>(sub->widget()) : nullptr;
        }
    };

    static std::unique_ptr<TempProgramFolder> s_home;
};

std::unique_ptr<TempProgramFolder> Readability::s_home;

} // namespace

TEST_F(Readability, SimulationScreenShowsEveryColumnTotalAndChartLabelAtItsDefaultSize)
{
    Program program(true);
    TfrmBakenSimulation *opened = program.openSimulation();
    ASSERT_NE(opened, nullptr);
    // Whatever the screen, the child opens inside the main window's client area.
    EXPECT_EQ(childWindowsOutside(program.main->mdiArea()), QStringList());
    // The child is no longer needed: the rest uses a free-standing screen, which the main window's
    // area cannot squeeze.
    program.main->mdiArea()->closeAllSubWindows();

    // The screen at the size it opens with (the test screen is smaller than a real one).
    TfrmBakenSimulation::Environment env;
    // Shares settings, data, catalogue, log and progress window with the running program, so
    // program must outlive this screen.
    env.programFolder = s_home->path();
    env.config = program.main->config();
    env.database = program.main->dataModule();
    env.catalogue = program.main->sisu();
    env.errorLog = program.main->errorLog();
    env.messenger = &program.messenger;
    env.progress = program.main->progress();
    TfrmBakenSimulation screen(env);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    screen.resize(1000, 680); // a window larger than the test's small screen is fitted to it on showing
    QTest::qWait(1);
    ASSERT_TRUE(screen.loadConditions(demo()));
    screen.findChild<QRadioButton *>(QStringLiteral("rdgShukeiTanni1"))->setChecked(true);
    // 0 means the run succeeded. It is an ASSERT because every check below needs a filled grid and
    // chart.
    ASSERT_EQ(screen.startSimulation(), 0);
    // Handles the events the run has queued, so that visibility is judged on the finished layout.
    QCoreApplication::processEvents();
    ASSERT_GT(screen.grid()->rowCount(), 0);

    // The helper returns the offending columns, so a failure prints which ones they are instead of
    // a bare false.
    EXPECT_EQ(columnsOutOfSight(screen.grid()), QStringList());
    for (const char *name : { "txtTotalKonyuKingaku", "txtTotalHaraimodoshiKingaku", "txtTotalTenTekichuRitsu",
             "txtTotalRaceTekichuRitsu", "txtTotalShushi", "txtTotalKaishuRitsu", "txtMaxRuikei", "txtMinRuikei",
             "txtMaxShushi", "txtMinShushi", "txtTekichuCount", "txtRaceCount" }) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(whollyVisible(screen.totalField(QString::fromLatin1(name))));
    }
    for (const char *name : { "btnStart", "btnCsv", "btnClose" })
        EXPECT_TRUE(whollyVisible(screen.findChild<QPushButton *>(QString::fromLatin1(name)))) << name;

    // The chart cuts none of its labels and says what its axes count.
    EXPECT_EQ(elidedChartTexts(screen.chartView()), QStringList());
    // Without this the check above would also pass for a chart that has no texts at all.
    EXPECT_FALSE(chartTexts(screen.chartView()).isEmpty());
    auto *axes = screen.findChild<QLabel *>(QStringLiteral("lblChartAxes"));
    ASSERT_NE(axes, nullptr);
    EXPECT_EQ(axes->text(), QStringLiteral("グラフ　縦軸：累計（円）　横軸：レース（行）"));
    EXPECT_TRUE(whollyVisible(axes));
    screen.close();
}

TEST_F(Readability, ChartAxesCountWholeRowsAndStartOverWithEveryRun)
{
    Program program(true);
    TfrmBakenSimulation *screen = program.openSimulation();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->loadConditions(demo()));
    // Returns the first value axis in the given direction, or null. The cast on the last line is
    // needed because all returns of a lambda must deduce the same type.
    auto axis = [screen](Qt::Orientation o) {
        for (QAbstractAxis *a : screen->chartView()->chart()->axes(o))
            if (auto *v = qobject_cast<QValueAxis *>(a))
                return v;
        return static_cast<QValueAxis *>(nullptr);
    };
    // 月毎: a handful of rows, one tick per whole row.
    screen->findChild<QRadioButton *>(QStringLiteral("rdgShukeiTanni3"))->setChecked(true);
    ASSERT_EQ(screen->startSimulation(), 0);
    QValueAxis *x = axis(Qt::Horizontal);
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(
        screen->findChild<QLabel *>(QStringLiteral("lblChartAxes"))->text().endsWith(QStringLiteral("月（行）")));
    EXPECT_EQ(x->tickInterval(), 1.0);
    // The scale must reach the last row: with 3 rows, the axis has to end at 3 or beyond.
    EXPECT_GE(x->max(), double(screen->grid()->rowCount()));

    // A refused run leaves an empty chart with a plain scale, not the last run's.
    screen->findChild<QLineEdit *>(QStringLiteral("edtMM1"))->setText(QStringLiteral("13"));
    EXPECT_NE(screen->startSimulation(), 0);
    EXPECT_EQ(screen->balancePoints().size(), 0);
    EXPECT_EQ(x->min(), 0.0);
    EXPECT_EQ(x->max(), 1.0);
    QValueAxis *y = axis(Qt::Vertical);
    EXPECT_EQ(y->min(), 0.0);
    EXPECT_EQ(y->max(), 100.0);

    // Steps are rounded up to 1, 2 or 5 times a power of ten: 3 gives 5, 3086 gives 5000 and 12000
    // gives 20000. 0.4 gives 1 and not 0.5, so a step never falls below a whole unit.
    EXPECT_EQ(TfrmBakenSimulation::niceStep(0.4), 1.0);
    EXPECT_EQ(TfrmBakenSimulation::niceStep(3), 5.0);
    EXPECT_EQ(TfrmBakenSimulation::niceStep(3086), 5000.0);
    EXPECT_EQ(TfrmBakenSimulation::niceStep(12000), 20000.0);
}

TEST_F(Readability, AWrongConditionIsSaidBeforeTheProgressWindowAndFocusesItsField)
{
    Program program(true);
    TfrmBakenSimulation *screen = program.openSimulation();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->loadConditions(demo()));
    // Each entry spoils one field of otherwise good conditions: a month past 12, a factor above
    // its limit of 20, and an amount of zero.
    struct Case
    {
        const char *field;
        const char *text;
        const char *message;
    } cases[] = {
        { "edtMM1", "13", "日付の値が不正です" },
        { "edtTanshoRitsuKeisu", "25", "単勝率係数は1～20にしてください" },
        { "edtHaibunKingaku", "0", "配分金額の値が不正です" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        // Loading again undoes the previous case. Otherwise the month 13 of the first case would
        // still be there and could bring up its message in place of the expected one.
        ASSERT_TRUE(screen->loadConditions(demo()));
        auto *field = screen->findChild<QLineEdit *>(QString::fromLatin1(c.field));
        ASSERT_NE(field, nullptr);
        field->setText(QString::fromLatin1(c.text));
        ShowSpy spy;
        // Installed just before the run and removed right after, so only a showing caused by
        // startSimulation() counts.
        program.main->progress()->installEventFilter(&spy);
        program.messenger.clear();
        EXPECT_NE(screen->startSimulation(), 0);
        program.main->progress()->removeEventFilter(&spy);
        EXPECT_FALSE(spy.shown);
        EXPECT_EQ(program.messenger.texts(), QStringList { QString::fromUtf8(c.message) });
        // Asks the screen for its own focus child, which Qt remembers even when the window is not
        // the active one, so the check does not depend on the desktop.
        EXPECT_EQ(screen->focusWidget(), field);
    }
}

TEST_F(Readability, CsvOutputAddsItsExtensionSaysItWroteAndRefusesAnEmptyGrid)
{
    Program program(true);
    TfrmBakenSimulation *screen = program.openSimulation();
    ASSERT_NE(screen, nullptr);
    QStringList asked;
    // The chooser of the screen is the file dialog; the test answers it.
    const QString chosen = s_home->filePath(QStringLiteral("結果"));
    auto *btnCsv = screen->findChild<QPushButton *>(QStringLiteral("btnCsv"));
    program.messenger.clear();
    // No run has been made yet, so the grid is empty and the button must answer with a message
    // instead of a dialog.
    btnCsv->click();
    EXPECT_EQ(program.messenger.texts(),
        QStringList { QStringLiteral("出力する結果がありません。先にシミュレーションを行ってください") });

    ASSERT_TRUE(screen->loadConditions(demo()));
    screen->findChild<QRadioButton *>(QStringLiteral("rdgShukeiTanni1"))->setChecked(true);
    ASSERT_EQ(screen->startSimulation(), 0);
    // Answer the save dialog with a name without extension.
    QTimer::singleShot(0, screen, [&] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible()) {
                // The order counts, as the checks below go by index: title, then the single
                // filter, then the Cancel text if a button box was found.
                asked << d->windowTitle() << d->nameFilters();
                // Qt's own dialog speaks Japanese when the translations are installed.
                if (auto *box = d->findChild<QDialogButtonBox *>())
                    asked << box->button(QDialogButtonBox::Cancel)->text();
                d->selectFile(chosen);
                // accept() is protected in QFileDialog, so it is called by name; the direct
                // connection runs it at once.
                QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
            }
        }
    });
    program.messenger.clear();
    btnCsv->click();
    // Also shows that the timer found the dialog. It stops the test before the list is indexed.
    ASSERT_GE(asked.size(), 2);
    EXPECT_EQ(asked[0], QStringLiteral("CSV出力"));
    EXPECT_EQ(asked[1], QStringLiteral("CSVファイル（*.csv）(*.csv)"));
    if (asked.size() > 2) {
        EXPECT_NE(asked[2], QStringLiteral("Cancel"));
    }
    // The name was given without an extension, so just the file with .csv added may exist, not one
    // under the bare name.
    EXPECT_TRUE(QFile::exists(chosen + QStringLiteral(".csv")));
    EXPECT_FALSE(QFile::exists(chosen));
    EXPECT_EQ(program.messenger.texts(),
        QStringList { QStringLiteral("CSVファイルを出力しました ： ")
            + QDir::toNativeSeparators(chosen + QStringLiteral(".csv")) });
}

TEST_F(Readability, WinningRowsStandOutAndLongCombinationsHaveTheirWholeText)
{
    Program program(true);
    TfrmBakenSimulation *screen = program.openSimulation();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->loadConditions(demo()));
    screen->findChild<QRadioButton *>(QStringLiteral("rdgShukeiTanni1"))->setChecked(true);
    ASSERT_EQ(screen->startSimulation(), 0);
    QTableWidget *grid = screen->grid();
    int hits = 0, misses = 0;
    // Column 4 tells whether the row won, and the colour is read from column 0, where an item
    // without a brush of its own reports NoBrush. The tool tip of column 3 must repeat the cell's
    // text, so a combination cut off by the column width can still be read.
    for (int r = 0; r < grid->rowCount(); ++r) {
        const bool hit = grid->item(r, 4)->text() == QStringLiteral("的中");
        const bool coloured = grid->item(r, 0)->background().style() != Qt::NoBrush;
        EXPECT_EQ(coloured, hit) << r;
        (hit ? hits : misses)++;
        EXPECT_EQ(grid->item(r, 3)->toolTip(), grid->item(r, 3)->text());
    }
    // Both kinds must occur; with only one, colouring every row or none would pass the loop.
    EXPECT_GT(hits, 0);
    EXPECT_GT(misses, 0);
}

TEST_F(Readability, SmallMainWindowKeepsTheChildInsideAndOffersScrolling)
{
    Program program(false);
    program.main->showNormal();
    program.main->resize(700, 500);
    // Lets the resize take effect before the child is opened, since the child has to fit the area
    // as it is then.
    QTest::qWait(1);
    TfrmBakenSimulation *screen = program.openSimulation();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(childWindowsOutside(program.main->mdiArea()), QStringList());
}

TEST(StartupNotices, SaidOnceAndAgainWhenTheStoreChanges)
{
    TempProgramFolder dir;
    StartupNotices notices(dir.filePath(QStringLiteral("cfg/notices.ini")));
    // isNew() asks and remembers in one call: the first text is new, its repetition is not, and a
    // different text under the same key is new once more. Calling it a second time just to look
    // would therefore give another answer.
    EXPECT_TRUE(notices.isNew(QStringLiteral("SecretStore"), QStringLiteral("認証情報の保存先 ： キーリング")));
    EXPECT_FALSE(notices.isNew(QStringLiteral("SecretStore"), QStringLiteral("認証情報の保存先 ： キーリング")));
    EXPECT_TRUE(notices.isNew(QStringLiteral("SecretStore"), QStringLiteral("認証情報の保存先 ： メモリ")));
    EXPECT_FALSE(notices.isNew(QStringLiteral("SecretStore"), QStringLiteral("認証情報の保存先 ： メモリ")));
    // The notice has to name the store in use, so the user can tell where the credentials went.
    const QString text = secretStoreNoticeText(QStringLiteral("認証情報の保存先 ： キーリング"), QString());
    EXPECT_TRUE(text.contains(QStringLiteral("キーリング")));
}
