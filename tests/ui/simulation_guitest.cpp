/*
 * Runs the betting simulation screen on a generated racing database and compares what it shows,
 * stores and exports with results obtained another way. One program folder is built for the whole
 * suite; each fixture test opens it through a Rig, hands the rig's objects to a screen and drives
 * widgets found by object name. startSimulation() returns only when the run is over, so tests that
 * interrupt a run do it from a handler on the grid's rowsInserted signal. Closing a screen stores
 * its state in the shared folder, so a test that needs defaults, or changes lasting state, resets
 * it itself.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QTest>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableWidget>

#include <algorithm>
#include <memory>

#include "app/config.h"
#include "app/errorlog.h"
#include "app/programfolder.h"
#include "app/ui/messageboxmessenger.h"
#include "app/ui/progress.h"
#include "base/inifile.h"
#include "import/datamodule.h"
#include "index/catalogue.h"
#include "index/openedprogram.h"
#include "index/ui/blendsetting.h"
#include "simulation/hitreport.h"
#include "simulation/racequery.h"
#include "simulation/simulationengine.h"
#include "simulation/ui/simulationscreen.h"
#include "uitestsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

// The shipped conditions file that serves as the usual starting point. Tests only load it and save
// their variants under home().
QString demo()
{
    return QDir(shippedDataFolder()).filePath(QStringLiteral("demo/デモ中央馬連.sim"));
}

/** Generated and imported central racing, with a usable blend. */
class SimulationScreen : public ::testing::Test
{
protected:
    // Runs once before the first test. All tests of the fixture share this folder, so files and
    // settings one test leaves behind are there for the next. An ASSERT failure here is fatal
    // because no test could work without the data.
    static void SetUpTestSuite()
    {
        s_home = std::make_unique<TempProgramFolder>();
        QString problem;
        ASSERT_TRUE(makeGeneratedWorld(
            s_home->path(), QStringLiteral("20240106"), QStringLiteral("20240121"), QStringLiteral("05,06"), &problem))
            << problem.toStdString();
    }
    static void TearDownTestSuite() { s_home.reset(); }
    static QString home() { return s_home->path(); }

    /** What the main window hands the screen. */
    struct Rig
    {
        // Declaration order matters: members are initialized from top to bottom, and open() needs
        // messenger and program already built. The reference and the pointers below lead into
        // program, so they are valid only as long as the rig lives.
        MessageBoxMessenger messenger;
        OpenedProgram program { home() };
        TConfig &config;
        TErrorLog *log;
        TdmdQX *dm;
        TSisu *catalogue;
        TfrmProgress progress;

        Rig()
            : config(open(program, messenger))
            , log(program.errorLog())
            , dm(&program.database())
            , catalogue(program.catalogue())
        { }
        // Called from the initializer list because config is a reference and must be bound there.
        // It uses EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used
        // in a function that returns one.
        static TConfig &open(OpenedProgram &program, MessageBoxMessenger &messenger)
        {
            messenger.script();
            OpenedProgram::Options options;
            options.messenger = &messenger;
            EXPECT_TRUE(program.open(options)) << program.error().toStdString();
            return program.config();
        }
        // The environment only borrows from the rig, so a rig has to be declared before, and
        // outlive, every screen built from it.
        TfrmBakenSimulation::Environment env()
        {
            TfrmBakenSimulation::Environment e;
            e.programFolder = home();
            e.config = &config;
            e.database = dm;
            e.catalogue = catalogue;
            e.errorLog = log;
            e.messenger = &messenger;
            e.progress = &progress;
            // Answers at once in place of a file dialog, which would block the test.
            e.chooseFile = [](const QString &, const QString &, bool) { return QString(); };
            return e;
        }
        /** The same run straight through the engine. */
        int engineRun(TSimulationJoken j, QList<QStringList> *rows, SimulationTotals *totals)
        {
            // j was passed by value, so whatever is resolved here stays local and the caller's
            // conditions can be used again.
            EXPECT_TRUE(resolveListCodes(j, dm));
            // The engine reaches this loader through the pointer in env, so it has to be declared
            // before the engine and outlive it.
            IndexStoreLoader indexes(IndexBlendSettings::fromConfig(config), config.blendValid(), catalogue);
            const SimulationEnvironment env
                = SimulationEnvironment::of(home(), dm, catalogue, log, &messenger, &indexes);
            SimulationEngine engine(env, simulationSettingsFromConfig(config));
            // Rows are collected one by one through the callback, while the totals are read only
            // after Start() has returned. The result code is handed on for the caller to check; 0
            // means a completed run.
            const int result = engine.Start(j, nullptr, [rows](const QStringList &r) { *rows << r; });
            *totals = engine.totals();
            return result;
        }
    };

    static std::unique_ptr<TempProgramFolder> s_home;
};

std::unique_ptr<TempProgramFolder> SimulationScreen::s_home;

// Turns conditions into the bytes their file would hold, so two sets can be compared in one step.
// A field that writeTo() does not write takes no part in the comparison.
QByteArray fileSection(const TSimulationJoken &j)
{
    IniFile ini;
    j.writeTo(ini);
    return ini.toBytes();
}

} // namespace

// Makes the same edits twice, once in the widgets and once in a plain copy of the loaded
// conditions. The file saved from the screen must then give the same bytes as the edited copy.
TEST_F(SimulationScreen, ConditionsSurviveScreenFileScreen)
{
    Rig rig;
    TfrmBakenSimulation screen(rig.env());
    TSimulationJoken original;
    ASSERT_TRUE(original.load(demo()));
    ASSERT_TRUE(screen.loadConditions(demo()));

    // Change a few fields on screen, then write, read back and compare.
    screen.findChild<QLineEdit *>(QStringLiteral("edtKyori1"))->setText(QStringLiteral("1200"));
    screen.findChild<QRadioButton *>(QStringLiteral("rdgShukeiTanni2"))->setChecked(true);
    screen.findChild<QLineEdit *>(QStringLiteral("edtOdds1"))->setText(QStringLiteral("2.5"));
    original.kyori1 = QStringLiteral("1200");
    original.shukeiTanniIndex = 2;
    original.odds1 = QStringLiteral("2.5");
    // The text is deliberately not in normal form: "-.05" has to be read as the number -0.05 and
    // be written as that number would be.
    screen.findChild<QLineEdit *>(QStringLiteral("edtTekichuRitsuGensanKeisu"))->setText(QStringLiteral("-.05"));
    original.tekichuRitsuGensanKeisu = -0.05;

    const QString file = QDir(home()).filePath(QStringLiteral("SimulationJoken/roundtrip.sim"));
    ASSERT_TRUE(screen.saveConditions(file));
    TSimulationJoken written;
    ASSERT_TRUE(written.load(file));
    EXPECT_EQ(fileSection(written), fileSection(original));

    // Clearing empties the screen; loading the file restores it exactly.
    screen.clearConditions();
    // Shows that the screen really was emptied, so that the comparison after reloading cannot pass
    // on leftover values.
    TSimulationJoken cleared;
    screen.screenToJoken(cleared);
    EXPECT_TRUE(cleared.kyori1.isEmpty());
    ASSERT_TRUE(screen.loadConditions(file));
    TSimulationJoken again;
    screen.screenToJoken(again);
    EXPECT_EQ(fileSection(again), fileSection(original));
}

TEST_F(SimulationScreen, VotingAreaOnScreenIsTheAreaTheSearchUses)
{
    Rig rig;
    TfrmBakenSimulation screen(rig.env());
    ASSERT_TRUE(screen.loadConditions(demo())); // area 0
    auto *area = screen.findChild<QComboBox *>(QStringLiteral("cmbTohyoArea"));
    auto *course = screen.findChild<QComboBox *>(QStringLiteral("cmbJomei"));
    EXPECT_EQ(area->currentText(), QStringLiteral("中央"));
    // findText() gives -1 for a missing entry. The checks for a result above 0 ask for more than
    // presence: the course must not be the first entry of the list either.
    EXPECT_EQ(course->findText(QStringLiteral("大井")), -1);
    EXPECT_GT(course->findText(QStringLiteral("東京")), 0);
    area->setCurrentIndex(area->findText(QStringLiteral("南関東")));
    EXPECT_EQ(course->findText(QStringLiteral("東京")), -1);
    EXPECT_GT(course->findText(QStringLiteral("大井")), 0);
    TSimulationJoken j;
    screen.screenToJoken(j);
    EXPECT_EQ(j.tohyoAreaIndex, 2);
    // 南関東 finds none of the generated central races.
    rig.messenger.clear();
    // -902 is the result when no race matches. The messenger was cleared just before, so the
    // single text expected below can only come from this run.
    EXPECT_EQ(screen.startSimulation(), -902);
    EXPECT_EQ(rig.messenger.texts(), QStringList { QStringLiteral("該当するレースがありません") });
}

// Uses a direct engine run as the yardstick: the conditions are read back from the screen, run
// through the engine without any widgets, and the screen's own run must then show the same rows
// and totals.
TEST_F(SimulationScreen, RunFillsTheGridWithTheEngineRowsAndTotals)
{
    Rig rig;
    TfrmBakenSimulation screen(rig.env());
    ASSERT_TRUE(screen.loadConditions(demo()));
    screen.findChild<QRadioButton *>(QStringLiteral("rdgShukeiTanni1"))->setChecked(true);
    TSimulationJoken j;
    // Taken after the radio button is set, so that both runs work on the same conditions.
    screen.screenToJoken(j);

    QList<QStringList> expectedRows;
    SimulationTotals expected;
    ASSERT_EQ(rig.engineRun(j, &expectedRows, &expected), 0);
    ASSERT_FALSE(expectedRows.isEmpty());

    EXPECT_EQ(screen.startSimulation(), 0);
    EXPECT_FALSE(screen.running());
    QTableWidget *grid = screen.grid();
    ASSERT_EQ(grid->rowCount(), expectedRows.size());
    // value(c) gives an empty string past the end of a row, so an engine row shorter than the grid
    // is compared with an empty cell and does not read out of range.
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c)
            ASSERT_EQ(grid->item(r, c)->text(), expectedRows[r].value(c)) << r << "," << c;
    EXPECT_EQ(screen.totalField(QStringLiteral("txtTotalKonyuKingaku"))->text(), expected.konyuKingaku);
    EXPECT_EQ(screen.totalField(QStringLiteral("txtTotalHaraimodoshiKingaku"))->text(), expected.haraimodoshiKingaku);
    EXPECT_EQ(screen.totalField(QStringLiteral("txtTotalShushi"))->text(), expected.shushi);
    EXPECT_EQ(screen.totalField(QStringLiteral("txtTotalKaishuRitsu"))->text(), expected.kaishuRitsu);
    EXPECT_EQ(screen.totalField(QStringLiteral("txtRaceCount"))->text(), expected.raceCount);
    EXPECT_EQ(screen.totalField(QStringLiteral("txtMaxRuikei"))->text(), expected.maxRuikei);
    EXPECT_EQ(screen.balanceSeries()->count(), expectedRows.size());
    ASSERT_EQ(screen.balancePoints().size(), expectedRows.size());
    EXPECT_EQ(screen.balancePoints().last().y(), QString(expectedRows.last()[10]).remove(QLatin1Char(',')).toDouble());
    // The mask drops the vertical alignment bits, which would otherwise make the comparison fail.
    EXPECT_EQ(grid->item(0, 5)->textAlignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    // "CSV出力" writes the same file as the console program on the same conditions.
    const QString conditions = QDir(home()).filePath(QStringLiteral("SimulationJoken/screen-run.sim"));
    // The console program runs as a separate process and can learn the screen's conditions only
    // from a file.
    ASSERT_TRUE(screen.saveConditions(conditions));
    const QString fromScreen = QDir(home()).filePath(QStringLiteral("screen.csv"));
    const QString fromConsole = QDir(home()).filePath(QStringLiteral("console.csv"));
    ASSERT_TRUE(screen.exportCsv(fromScreen));
    ASSERT_EQ(runBuiltProgram(QStringLiteral("mirvek-cli"),
                  { QStringLiteral("simulate"), QStringLiteral("--home"), home(), QStringLiteral("--conditions"),
                      conditions, QStringLiteral("--csv"), fromConsole }),
        0);
    const QByteArray bytes = s_home->readFile(QStringLiteral("screen.csv"));
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF日付,場名,"));
    // With 25 rows, for example, this expects 1 + 25 + 1 + 8 = 35 line ends.
    EXPECT_EQ(bytes.count("\r\n"), expectedRows.size() + 10); // header, rows, a blank line, eight totals
    EXPECT_EQ(bytes, s_home->readFile(QStringLiteral("console.csv")));
}

TEST_F(SimulationScreen, CancelKeepsRowsAndLeavesTotalsEmpty)
{
    Rig rig;
    TfrmBakenSimulation screen(rig.env());
    ASSERT_TRUE(screen.loadConditions(demo()));
    screen.findChild<QRadioButton *>(QStringLiteral("rdgShukeiTanni1"))->setChecked(true);
    // Press the progress window's cancel button once the first row is there.
    QObject::connect(screen.grid()->model(), &QAbstractItemModel::rowsInserted, &rig.progress,
        [&rig] { rig.progress.cancelButton()->click(); });
    // -901 is the result of a run stopped before its end. The rows delivered up to then stay in
    // the grid, but totals over part of the races would mislead, so those fields stay empty.
    EXPECT_EQ(screen.startSimulation(), -901);
    EXPECT_GE(screen.grid()->rowCount(), 1);
    for (const char *name : { "txtTotalKonyuKingaku", "txtTotalShushi", "txtTotalKaishuRitsu", "txtRaceCount" })
        EXPECT_TRUE(screen.totalField(QString::fromLatin1(name))->text().isEmpty()) << name;
    EXPECT_TRUE(screen.findChild<QPushButton *>(QStringLiteral("btnStart"))->isEnabled());
}

// A close request during a run has two effects: it is refused, so close() returns false and the
// window stays visible, and it cancels the run, which ends with the same -901 as the cancel
// button.
TEST_F(SimulationScreen, ClosingTheMainWindowDuringARunStopsTheRunAndKeepsTheWindow)
{
    Rig rig;
    QMainWindow main;
    main.show();
    auto env = rig.env();
    env.mainWindow = &main;
    TfrmBakenSimulation screen(env);
    ASSERT_TRUE(screen.loadConditions(demo()));
    screen.findChild<QRadioButton *>(QStringLiteral("rdgShukeiTanni1"))->setChecked(true);
    // Starts as true so that the test also fails if the handler below never gets to call close().
    bool closed = true;
    QObject::connect(screen.grid()->model(), &QAbstractItemModel::rowsInserted, &main, [&] {
        if (screen.grid()->rowCount() == 1)
            closed = main.close();
    });
    EXPECT_EQ(screen.startSimulation(), -901);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(main.isVisible());
    // Exactly one row: the stop takes effect before the engine delivers a second.
    EXPECT_EQ(screen.grid()->rowCount(), 1);
    EXPECT_TRUE(screen.totalField(QStringLiteral("txtTotalKonyuKingaku"))->text().isEmpty());
    // Once idle the window closes as usual.
    EXPECT_TRUE(main.close());
}

TEST_F(SimulationScreen, ClosingKeepsTheScreenStateForTheNextOpening)
{
    Rig rig;
    {
        // The inner scope destroys the first screen, so the second can have the values only from
        // what close() stored, not from a live object.
        TfrmBakenSimulation screen(rig.env());
        ASSERT_TRUE(screen.loadConditions(demo()));
        screen.findChild<QLineEdit *>(QStringLiteral("edtKyori1"))->setText(QStringLiteral("1600"));
        screen.resize(900, 600);
        screen.close();
    }
    // The width has to reach the shared config as soon as the screen is closed.
    EXPECT_EQ(rig.config.FormBakenSimulationWidth, 900);
    TfrmBakenSimulation again(rig.env());
    TSimulationJoken j;
    again.screenToJoken(j);
    EXPECT_EQ(j.kyori1, QStringLiteral("1600"));
    EXPECT_EQ(again.size(), QSize(900, 600));
}

// Pictures for the README (scripts/screenshots.sh); skipped in normal test runs.
TEST_F(SimulationScreen, AmountLabelAndClearQuestion)
{
    Rig rig;
    TfrmBakenSimulation screen(rig.env());
    ASSERT_TRUE(screen.loadConditions(demo()));
    QLabel *amount = nullptr;
    // The label is looked up by its text while that is still the initial one. The pointer stays
    // good when the text changes later, which is what the checks below rely on.
    for (QLabel *l : screen.findChildren<QLabel *>())
        if (l->text() == QStringLiteral("単価："))
            amount = l;
    ASSERT_NE(amount, nullptr);
    // click() is used because it acts like the user and emits clicked as well as toggled;
    // setChecked() would emit only toggled.
    screen.findChild<QRadioButton *>(QStringLiteral("rdgKingakuHaibun2"))->click();
    EXPECT_EQ(amount->text(), QStringLiteral("合計金額："));
    screen.findChild<QRadioButton *>(QStringLiteral("rdgKingakuHaibun0"))->click();
    EXPECT_EQ(amount->text(), QStringLiteral("単価："));

    // "条件全クリア" asks first; No keeps everything.
    auto *clear = screen.findChild<QPushButton *>(QStringLiteral("btnClearJoken"));
    // The answer is set before the click, because the question is asked and answered while click()
    // is still running.
    rig.messenger.answer(false);
    clear->click();
    TSimulationJoken j;
    screen.screenToJoken(j);
    // Also shows that the demo conditions fill this field, without which the check after answering
    // Yes would prove nothing.
    EXPECT_FALSE(j.odds1.isEmpty());
    EXPECT_EQ(rig.messenger.shown().last().text, QStringLiteral("設定済みの全条件をクリアしますか？"));
    rig.messenger.answer(true);
    clear->click();
    screen.screenToJoken(j);
    EXPECT_TRUE(j.odds1.isEmpty());
}

TEST_F(SimulationScreen, CompositionsTheBetTypeCannotTakeAreRefused)
{
    Rig rig;
    TfrmBakenSimulation screen(rig.env());
    ASSERT_TRUE(screen.loadConditions(demo()));
    auto *betType = screen.findChild<QComboBox *>(QStringLiteral("cmbKakeshiki"));
    auto *start = screen.findChild<QPushButton *>(QStringLiteral("btnStart"));
    // Each entry pairs a bet type with a composition it cannot take. Bet type 2 appears with all
    // three compositions, while bet type 1 is listed only for the box and 6 only for the wheel.
    const struct
    {
        int betTypeIndex; // list position: 0 単勝 … 7 ３連単
        int composition; // 1 流し, 2 BOX, 3 ﾌｫｰﾒｰｼｮﾝ
        const char *warning;
    } cases[] = {
        { 0, 1, "この賭式で流しは指定できません" },
        { 2, 1, "この賭式で流しは指定できません" },
        { 6, 1, "この賭式で流しは指定できません" },
        { 1, 2, "この賭式でボックスは指定できません" },
        { 2, 2, "この賭式でボックスは指定できません" },
        { 0, 3, "この賭式でフォーメーションは指定できません" },
        { 2, 3, "この賭式でフォーメーションは指定できません" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.warning);
        SCOPED_TRACE(c.betTypeIndex);
        // One screen serves all cases, so messages of the previous case have to go before the
        // count below means anything.
        rig.messenger.clear();
        betType->setCurrentIndex(c.betTypeIndex);
        screen.findChild<QRadioButton *>(QStringLiteral("rdgHoshiki%1").arg(c.composition))->click();
        start->click();
        // Exactly one message: the run is refused with its warning and nothing further is
        // reported. It is an ASSERT because first() on an empty list is not allowed.
        ASSERT_EQ(rig.messenger.shown().size(), 1) << rig.messenger.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(rig.messenger.shown().first().kind, MessageBoxMessenger::Kind::Warning);
        EXPECT_EQ(rig.messenger.shown().first().text, QString::fromUtf8(c.warning));
        // No case may start a run, so the grid and the totals of the fresh screen stay empty
        // through the whole loop.
        EXPECT_EQ(screen.grid()->rowCount(), 0);
        EXPECT_TRUE(screen.totalField(QStringLiteral("txtTotalKonyuKingaku"))->text().isEmpty());
        EXPECT_TRUE(start->isEnabled());
    }
}

TEST_F(SimulationScreen, FieldsDropKeysTheyDoNotTake)
{
    Rig rig;
    TfrmBakenSimulation screen(rig.env());
    screen.clearConditions();
    // Rejected keys are dropped one at a time and typing goes on after them: "12a.0" loses the
    // letter and the point and ends as 120. Length counts too: "1,234,567" loses its commas and
    // then stops at six digits, giving 123456. The fields differ in what they take, so "2*" keeps
    // its star in one and "a-b" passes whole in another.
    const struct
    {
        const char *field;
        const char *typed;
        const char *kept;
    } cases[] = {
        { "edtKyori1", "12a.0", "120" },
        { "edtYY1", "2*x", "2*" },
        { "edtTanshoRitsuKeisu", "12.5x0", "12.5" },
        { "edtTekichuRitsuGensanKeisu", "-0.5", "-0.5" },
        { "edtTekichuRitsuChoseiKeisu", "a-b", "a-b" },
        { "edtHaibunKingaku", "1,234,567", "123456" },
        { "edtOdds1", "2.5x", "2.5" },
        { "edtTekichuJohoMonths", "1-2", "12" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        auto *e = screen.findChild<QLineEdit *>(QString::fromLatin1(c.field));
        ASSERT_NE(e, nullptr);
        e->clear();
        // Sends separate key events, as a keyboard would. setText() would put the whole string in
        // at once and bypass the key handling under test.
        QTest::keyClicks(e, QString::fromUtf8(c.typed));
        EXPECT_EQ(e->text(), QString::fromUtf8(c.kept));
    }
}

TEST_F(SimulationScreen, LogNoticeOnlyWhenTheBoxIsTurnedOnLater)
{
    Rig rig;
    const QString notice = QStringLiteral("ログは")
        + QDir::toNativeSeparators(QDir(home()).filePath(QStringLiteral("Log")))
        + QStringLiteral("フォルダに出力されます");
    const QString withLog = QDir(home()).filePath(QStringLiteral("SimulationJoken/withlog.sim"));
    {
        // Builds the file without a screen, so that the box is never clicked while it is prepared.
        TSimulationJoken j;
        ASSERT_TRUE(j.load(demo()));
        j.outputLog = true;
        ASSERT_TRUE(j.save(withLog));
    }
    {
        TfrmBakenSimulation screen(rig.env());
        ASSERT_TRUE(screen.loadConditions(demo()));
        auto *log = screen.findChild<QCheckBox *>(QStringLiteral("chkOutputLog"));
        ASSERT_NE(log, nullptr);
        EXPECT_EQ(log->text(), QStringLiteral("ログを出力する"));
        EXPECT_TRUE(rig.messenger.shown().isEmpty());
        // From here the box goes through four steps: the click turns it on (first notice), loading
        // finds it on already (none), the next click turns it off (none), and loading turns it on
        // again (second notice). Hence two notices in the end.
        log->click(); // by the user
        ASSERT_EQ(rig.messenger.texts(), QStringList { notice });
        ASSERT_TRUE(screen.loadConditions(withLog)); // already on: nothing
        log->click();
        ASSERT_TRUE(screen.loadConditions(withLog)); // by loading
        EXPECT_EQ(rig.messenger.texts(), (QStringList { notice, notice }));
        screen.close(); // the state is kept with the box on
    }
    // Leaves only what the second screen says while it is being built: restoring the box as on
    // must not repeat the notice.
    rig.messenger.clear();
    TfrmBakenSimulation again(rig.env());
    EXPECT_TRUE(again.findChild<QCheckBox *>(QStringLiteral("chkOutputLog"))->isChecked());
    EXPECT_TRUE(rig.messenger.shown().isEmpty());
    // Turned off before closing because the state is stored in the shared folder, and a later
    // test's screen would otherwise open with logging on.
    again.findChild<QCheckBox *>(QStringLiteral("chkOutputLog"))->setChecked(false);
    again.close();
}

// The screen hands its shell services to the run: with the setting on, a
// completed run plays the configured file once.
TEST_F(SimulationScreen, CompletedRunPlaysTheEndSoundThroughTheShell)
{
    Rig rig;
    TempProgramFolder sounds;
    // The length is given because the data contains zero bytes. Without it the array would end at
    // the first of them, after five of the sixteen bytes.
    sounds.writeFile(QStringLiteral("end.wav"), QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16));
    rig.config.SimulationEndSound = true;
    rig.config.SimulationEndSoundFileName = sounds.filePath(QStringLiteral("end.wav"));
    // Stands in for the real shell and records the files it is asked to play. It is declared
    // before the screen, which keeps a pointer to it.
    FakeShell shell;
    TfrmBakenSimulation::Environment e = rig.env();
    e.shell = &shell;
    TfrmBakenSimulation screen(e);
    ASSERT_TRUE(screen.loadConditions(demo()));
    ASSERT_EQ(screen.startSimulation(), 0);
    // Comparing whole lists also rules out a second playing or any other file.
    EXPECT_EQ(shell.played, QStringList { rig.config.SimulationEndSoundFileName });
}

// At the default size the results show at least fifteen rows, and the share of
// the height the user gives them through the splitter comes back next time.
TEST_F(SimulationScreen, SplitterGivesTheResultsFifteenRowsAndIsRemembered)
{
    Rig rig;
    rig.config.FormBakenSimulationHeight = 0; // never closed: the default size
    rig.config.ChildFormMaximize = false;
    {
        // Screens closed by earlier tests may have stored a splitter position. The key has to go
        // before the screen is built, or that position would replace the default being measured.
        IniFile ini(rig.config.iniFileName());
        ASSERT_TRUE(ini.load());
        ini.deleteKey(QStringLiteral("CurrentInformation"), QStringLiteral("FormBakenSimulationSplitter"));
        ASSERT_TRUE(ini.save());
    }
    {
        TfrmBakenSimulation screen(rig.env());
        ASSERT_TRUE(screen.loadConditions(demo()));
        screen.findChild<QRadioButton *>(QStringLiteral("rdgShukeiTanni1"))->setChecked(true);
        screen.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
        EXPECT_EQ(screen.size(), QSize(1000, 680));
        ASSERT_EQ(screen.startSimulation(), 0);
        // Row positions and the viewport height are final only after the pending layout events
        // have run.
        QCoreApplication::processEvents();
        auto *grid = screen.findChild<QTableWidget *>(QStringLiteral("grdSimulation"));
        ASSERT_GE(grid->rowCount(), 15);
        int whole = 0;
        for (int r = 0; r < grid->rowCount(); ++r) {
            // Counts a row only if it is visible in full. In a viewport 450 high with rows of 30,
            // a row starting at 420 still counts (420 + 30 = 450), while one starting at 440 is
            // cut off and does not.
            const int top = grid->rowViewportPosition(r);
            if (top >= 0 && top + grid->rowHeight(r) <= grid->viewport()->height())
                ++whole;
        }
        EXPECT_GE(whole, 15);
        // The conditions and the chart keep some room.
        auto *splitter = screen.findChild<QSplitter *>(QStringLiteral("splSimulation"));
        ASSERT_NE(splitter, nullptr);
        EXPECT_GE(splitter->sizes().value(0), 100);
        EXPECT_GE(screen.findChild<QWidget *>(QStringLiteral("chtRuikei"))->height(), 100);

        // The new sizes must add up to the old sum. QSplitter would otherwise spread the
        // difference over both panes, and the first would not be exactly 320.
        const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
        splitter->setSizes({ 320, total - 320 });
        screen.close();
    }
    TfrmBakenSimulation again(rig.env());
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    EXPECT_EQ(again.findChild<QSplitter *>(QStringLiteral("splSimulation"))->sizes().value(0), 320);
    // Moves the splitter away from 320 before closing, so that this test's position is not what
    // later screens start with.
    again.findChild<QSplitter *>(QStringLiteral("splSimulation"))->setSizes({ 140, 10000 });
    again.close();
}

// Repeats by hand what the report should do: it runs each stored file through the engine over the
// report period, builds the expected lines from the totals, and compares them with the file the
// screen writes.
TEST_F(SimulationScreen, HitReportRunsTheStoredConditionsOfTheHiddenMode)
{
    Rig rig;
    {
        TfrmBakenSimulation plain(rig.env());
        // isHidden() tells whether a widget was hidden explicitly. isVisible() would be false for
        // every control here, because the screen itself is never shown.
        EXPECT_TRUE(plain.findChild<QPushButton *>(QStringLiteral("btnTekichuJoho"))->isHidden());
        EXPECT_TRUE(plain.findChild<QLineEdit *>(QStringLiteral("edtTekichuJohoMonths"))->isHidden());
    }
    // Two of the ten files exist: 馬連 (the demo) and 馬単; the rest are passed over.
    const QDir folder(QDir(home()).filePath(QStringLiteral("SimulationJoken/的中ブログ条件")));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    TSimulationJoken umaren, umatan;
    ASSERT_TRUE(umaren.load(demo()));
    umatan = umaren;
    // The second set differs from the first only in its bet type.
    umatan.kakeshikiIndex = 5;
    ASSERT_TRUE(umaren.save(folder.filePath(QStringLiteral("ブログ中央馬連.sim"))));
    ASSERT_TRUE(umatan.save(folder.filePath(QStringLiteral("ブログ中央馬単.sim"))));

    // A report on 1 February 2024 over one month: 2023-12-01 .. 2024-01-31.
    HitReport::Period period = HitReport::period(QDate(2024, 2, 1), QStringLiteral("1"));
    HitReport expected;
    for (TSimulationJoken *j : { &umaren, &umatan }) {
        // The period is set only in memory, after both files were saved. The files still carry the
        // demo's own dates, so the report has to put its period in by itself to reach the same
        // figures.
        j->yy1 = period.fromYear;
        j->mm1 = period.fromMonth;
        j->dd1 = period.fromDay;
        j->yy2 = period.toYear;
        j->mm2 = period.toMonth;
        j->dd2 = period.toDay;
        QList<QStringList> rows;
        SimulationTotals totals;
        ASSERT_EQ(rig.engineRun(*j, &rows, &totals), 0);
        // Guards against a comparison of two empty results.
        ASSERT_GT(totals.stake, 0);
        HitReport::Totals t;
        t.central = true;
        t.betTypeText = j == &umaren ? QStringLiteral("馬連") : QStringLiteral("馬単");
        t.stake = totals.stake;
        t.payout = totals.payout;
        t.hitRaces = totals.hitCount;
        t.boughtRaces = totals.boughtRaces;
        // Entries are added in the order in which the report is expected to run the files, since
        // the lines are compared in sequence.
        expected.addEntry(period, t);
    }

    auto env = rig.env();
    env.hitReportControls = true;
    TfrmBakenSimulation screen(env);
    auto *button = screen.findChild<QPushButton *>(QStringLiteral("btnTekichuJoho"));
    EXPECT_FALSE(button->isHidden());
    screen.findChild<QLineEdit *>(QStringLiteral("edtTekichuJohoMonths"))->setText(QStringLiteral("1"));
    // Buttons stay disabled between the report's runs.
    bool enabledBetweenRuns = false;
    // Rows arrive during each of the report's runs, so the buttons are sampled many times. The |=
    // keeps a single enabled moment from being overwritten by later samples.
    QObject::connect(screen.grid()->model(), &QAbstractItemModel::rowsInserted, &screen, [&] {
        enabledBetweenRuns
            |= button->isEnabled() || screen.findChild<QPushButton *>(QStringLiteral("btnStart"))->isEnabled();
    });
    // The date is passed in, so the outcome does not depend on the day the test runs.
    ASSERT_TRUE(screen.runHitReport(QDate(2024, 2, 1)));
    EXPECT_FALSE(enabledBetweenRuns);
    EXPECT_TRUE(button->isEnabled());

    QFile saved(HitReport::outputFile(home()));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    QByteArray want;
    // The file holds the lines as converted by sjis(), each ended by CR LF, so the comparison is
    // made on bytes and not on decoded text.
    for (const QString &l : expected.lines())
        want += sjis(l) + "\r\n";
    EXPECT_EQ(saved.readAll(), want);
    // The screen shows the last file's conditions with the report period.
    TSimulationJoken shownNow;
    screen.screenToJoken(shownNow);
    // Index 5 belongs to the second of the two files, which shows that the report ran through to
    // the last one.
    EXPECT_EQ(shownNow.kakeshikiIndex, 5);
    EXPECT_EQ(shownNow.yy1, QStringLiteral("2023"));
    EXPECT_EQ(shownNow.dd2, QStringLiteral("31"));
}

TEST(BalanceChart, LongRunsKeepTheSwingsOfEveryStretch)
{
    QList<QPointF> all;
    // A sawtooth from 0 to 490 with one deep dip and one high peak. At 7777 the value is 27 * 10 -
    // 90000 = -89730, at 1234 it is 34 * 10 + 50000 = 50340. Since x starts at 1, these points sit
    // at positions 7776 and 1233 of the list.
    for (int i = 1; i <= 10000; ++i)
        all.append(QPointF(i, (i % 50) * 10.0 - (i == 7777 ? 90000.0 : 0.0) + (i == 1234 ? 50000.0 : 0.0)));
    const QList<QPointF> drawn = TfrmBakenSimulation::chartPoints(all, 4000);
    EXPECT_LE(drawn.size(), 4000);
    // The lower bound makes sure that thinning uses most of the allowed points and does not
    // flatten the curve more than needed.
    EXPECT_GT(drawn.size(), 3000);
    auto byY = [](const QPointF &a, const QPointF &b) { return a.y() < b.y(); };
    // Both extremes must be original points. Averaging, or taking every n-th point, could lose a
    // swing that is only one point wide.
    EXPECT_EQ(*std::min_element(drawn.begin(), drawn.end(), byY), all[7776]);
    EXPECT_EQ(*std::max_element(drawn.begin(), drawn.end(), byY), all[1233]);
    // Strictly rising x means that no point is drawn twice and none is out of order, even where
    // the lowest and highest of a stretch are picked.
    for (qsizetype i = 1; i < drawn.size(); ++i)
        ASSERT_LT(drawn[i - 1].x(), drawn[i].x());
    // Short runs are drawn as they are.
    const QList<QPointF> few = all.mid(0, 300);
    EXPECT_EQ(TfrmBakenSimulation::chartPoints(few, 4000), few);
}

TEST_F(SimulationScreen, TotalsStandUnderTheirColumns)
{
    Rig rig;
    TfrmBakenSimulation screen(rig.env());
    screen.resize(1000, 680);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    QTableWidget *grid = screen.grid();
    // Compares position and width of five total fields with grid columns 5 to 9, in the order of
    // the names: the last name, for instance, belongs to column 5 + 4 = 9.
    auto expectAligned = [&] {
        const char *names[] = { "txtTotalKonyuKingaku", "txtTotalHaraimodoshiKingaku", "txtTotalTenTekichuRitsu",
            "txtTotalRaceTekichuRitsu", "txtTotalShushi" };
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(names[i]);
            QLineEdit *total = screen.totalField(QString::fromLatin1(names[i]));
            // Column positions are relative to the viewport, which lies inside the grid's frame
            // and headers. Both sides are therefore mapped to the screen's coordinates before they
            // are compared.
            const int columnLeft = grid->viewport()->mapTo(&screen, QPoint(grid->columnViewportPosition(5 + i), 0)).x();
            EXPECT_EQ(total->mapTo(&screen, QPoint(0, 0)).x(), columnLeft);
            EXPECT_EQ(total->width(), grid->columnWidth(5 + i));
        }
    };
    expectAligned();
    // The combination column takes what the others leave: no horizontal scrolling.
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
    grid->setColumnWidth(5, 120); // the user widens a column
    // No events are processed in between, so the fields have to follow a column resize at once.
    expectAligned();
    screen.resize(1200, 680);
    // Resizing the window can leave layout work in the event queue, so the loop gets a moment to
    // run it.
    QTest::qWait(1);
    expectAligned();
    // Hidden and not closed, because close() is what stores the size, and 1200 is not meant to
    // last beyond this test.
    screen.hide();
}
