/*
 * Runs a betting simulation from one screen: the fields become a TSimulationJoken, the engine
 * works through it, and the rows it reports fill the grid, the chart and the CSV output.
 * screenToJoken and jokenToScreen are the bridge shared by runs, condition files, closing and the
 * hit report, with m_subjectRules carrying the settings that have no field here. A run stays on
 * the GUI thread while ScreenProgress pumps events, so setRunning, eventFilter and closeEvent keep
 * the screen from being re-entered or destroyed below it. Totals are taken over after a completed
 * run, whereas rows appear as they arrive.
 */
#include "simulation/ui/simulationscreen.h"

#include <QApplication>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMainWindow>
#include <QMenuBar>
#include <QToolBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QScrollArea>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>

#include "app/programfolderlock.h"
#include "base/atomicfile.h"
#include "app/config.h"
#include "app/errorlog.h"
#include "app/ui/formutil.h"
#include "simulation/ui/balanceaxes.h"
#include "simulation/ui/searchrows.h"
#include "app/ui/progress.h"
#include "base/atomicfile.h"
#include "base/eventpump.h"
#include "base/fixedpoint.h"
#include "base/inifile.h"
#include "base/messenger.h"
#include "base/resultcodes.h"
#include "app/ui/formutil.h"
#include "app/ui/progress.h"
#include "index/indexloader.h"
#include "race/raceselection.h"
#include "simulation/conditioncheck.h"
#include "simulation/hitreport.h"
#include "simulation/simulationengine.h"
#include "simulation/simulationexport.h"
#include "simulation/subjecthorses.h"
#include "simulation/ui/extractionframe.h"
#include "simulation/ui/subjecthorsedialog.h"

namespace mirvek {
namespace {

const QString kCaption = QStringLiteral("馬券シミュレーション");
const QString kCsvTitle = QStringLiteral("CSV出力");
// Winning rows stand out from the others.
const QColor kHitRowColour(0xff, 0xf3, 0xc4);

/** Width and data alignment of the grid's columns (headers: simulationGridHeaders()). */
struct Column
{
    int width;
    Qt::Alignment align;
};
// The order must match the headers and the cells the engine delivers, and other code uses the
// positions as numbers: column 3 stretches, 4 marks a hit, 5 to 9 have totals below them and 10
// feeds the chart. Moving a column means changing addRow, layoutTotals and eventFilter as well.
const Column kColumns[] = {
    { 70, Qt::AlignLeft }, // 日付
    { 40, Qt::AlignHCenter }, // 場名
    { 40, Qt::AlignRight }, // レース
    { 136, Qt::AlignLeft }, // 買い目
    { 32, Qt::AlignHCenter }, // 的中
    { 80, Qt::AlignRight }, // 購入金額
    { 72, Qt::AlignRight }, // 配当金
    { 58, Qt::AlignRight }, // 点的中率
    { 80, Qt::AlignRight }, // レース的中率
    { 72, Qt::AlignRight }, // 収支
    { 78, Qt::AlignRight }, // 累計
};
constexpr int kColumnCount = int(std::size(kColumns));
/** Height of the conditions above the splitter until the user moves it. */
constexpr int kDefaultConditionsHeight = 140;
const QString kWindowSection = QStringLiteral("CurrentInformation");

// An id without a button leaves the present choice in place, so an odd value in loaded conditions
// does not leave the group without a selection.
void check(QButtonGroup *group, int id)
{
    if (QAbstractButton *b = group->button(id))
        b->setChecked(true);
}

// Passes the engine's progress to the progress window and carries the wish to stop back. The
// window may be null. The stop flag is a pointer to the screen's own member, so a value set while
// events are pumped is seen at once.
class ScreenProgress : public SimulationProgress
{
public:
    ScreenProgress(TfrmProgress *window, const bool *stop)
        : m_window(window)
        , m_stop(stop)
    { }
    void begin(int races) override
    {
        if (m_window)
            m_window->setMax(races);
    }
    bool advance() override
    {
        if (m_window)
            m_window->stepBy(1);
        // Painting after every race would cost more than the races; a few
        // dozen passes a second keep the window live and cancel prompt.
        if (!m_clock.isValid() || m_clock.elapsed() >= 20) {
            // The clock restarts after the pump, so the 20 ms measure the time between two passes
            // and not the time spent in one; that allows about fifty passes a second at the most.
            pumpEvents();
            m_clock.start();
        }
        // Read after the pump, so a cancel click handled just now takes effect at this race and
        // not at the next one.
        return *m_stop || (m_window && m_window->cancelled());
    }
    void end() override { }

private:
    TfrmProgress *m_window;
    const bool *m_stop;
    QElapsedTimer m_clock;
};

} // namespace

// Builds the widgets first, then wires the buttons, and restores the stored conditions and sizes
// last, because jokenToScreen writes to nearly every control. m_opened is set at the very end and
// separates restoring from what the user does later.
TfrmBakenSimulation::TfrmBakenSimulation(const Environment &env, QWidget *parent)
    : QWidget(parent)
    , m_env(env)
{
    setObjectName(QStringLiteral("frmBakenSimulation"));
    setWindowTitle(kCaption);
    if (m_env.errorLog)
        m_env.errorLog->writeOperation(kCaption, QStringLiteral("起動"));
    // A chooser supplied with the environment is kept; otherwise the standard Qt dialogs are used.
    // In both cases an empty name means that the user cancelled. The title doubles as the selector
    // of the CSV filter, so the CSV button has to pass kCsvTitle itself.
    if (!m_env.chooseFile) {
        m_env.chooseFile = [this](const QString &title, const QString &folder, bool save) {
            const QString filter = QStringLiteral("条件ファイル（*.sim）(*.sim)");
            if (title == kCsvTitle)
                return QFileDialog::getSaveFileName(this, title, folder, QStringLiteral("CSVファイル（*.csv）(*.csv)"));
            return save ? QFileDialog::getSaveFileName(this, title, folder, filter)
                        : QFileDialog::getOpenFileName(this, title, folder, filter);
        };
    }

    auto *conditions = new QWidget(this);
    auto *condLayout = new QHBoxLayout(conditions);
    condLayout->setContentsMargins(0, 0, 0, 0);
    condLayout->setSpacing(4);
    condLayout->addWidget(buildSearchGroup());
    auto *extract = new QGroupBox(QStringLiteral("買い目抽出条件"), conditions);
    auto *extractLayout = new QVBoxLayout(extract);
    fraChushutsuJoken = new TfraChushutsuJoken(extract);
    // Without a messenger the frame still clears and focuses a bad field, but shows no warning.
    fraChushutsuJoken->setMessenger(m_env.messenger);
    extractLayout->addWidget(fraChushutsuJoken);
    extractLayout->addStretch();
    condLayout->addWidget(extract);
    condLayout->addWidget(buildOptionsGroup(), 1);

    auto *scroll = new QScrollArea(this);
    scroll->setWidget(conditions);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);

    // The user shares the height between the conditions and the results; the
    // results keep what a resize adds.
    splSimulation = new QSplitter(Qt::Vertical, this);
    splSimulation->setObjectName(QStringLiteral("splSimulation"));
    splSimulation->setChildrenCollapsible(false);
    splSimulation->addWidget(scroll);
    splSimulation->addWidget(buildResults());
    splSimulation->setStretchFactor(0, 0);
    splSimulation->setStretchFactor(1, 1);
    scroll->setMinimumHeight(60);

    // Alt+letter on every button (letters the menus and the main tool bar do not use);
    // Enter in a field starts a run (the default button).
    btnStart = new QPushButton(QStringLiteral("シミュレーション(&G)"), this);
    btnStart->setDefault(true);
    btnStart->setAutoDefault(true);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnSave = new QPushButton(QStringLiteral("条件ファイル保存(&V)"), this);
    btnSave->setObjectName(QStringLiteral("btnSaveJoken"));
    btnLoad = new QPushButton(QStringLiteral("条件ファイル読込(&O)"), this);
    btnLoad->setObjectName(QStringLiteral("btnLoadJoken"));
    btnClear = new QPushButton(QStringLiteral("条件全クリア(&R)"), this);
    btnClear->setObjectName(QStringLiteral("btnClearJoken"));
    btnCsv = new QPushButton(QStringLiteral("CSV出力(&E)"), this);
    btnCsv->setObjectName(QStringLiteral("btnCsv"));
    btnClose = new QPushButton(QStringLiteral("閉じる(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // The lambdas below take a copy of this path, because they run long after the constructor's
    // locals are gone.
    const QString folder = QDir(m_env.programFolder).filePath(QStringLiteral("SimulationJoken"));
    connect(btnStart, &QPushButton::clicked, this, [this] {
        (void)startSimulation(); // the screen shows the outcome and the reason of a refusal
    });
    connect(btnSave, &QPushButton::clicked, this, [this, folder] {
        // The extension is added when it is missing, whatever its case: "a.SIM" is kept, "a"
        // becomes "a.sim" and "a.txt" becomes "a.txt.sim".
        const QString f = m_env.chooseFile(QStringLiteral("条件ファイル保存"), folder, true);
        if (!f.isEmpty())
            saveConditions(f.endsWith(QLatin1String(".sim"), Qt::CaseInsensitive) ? f : f + QStringLiteral(".sim"));
    });
    connect(btnLoad, &QPushButton::clicked, this, [this, folder] {
        const QString f = m_env.chooseFile(QStringLiteral("条件ファイル読込"), folder, false);
        if (!f.isEmpty())
            loadConditions(f);
    });
    connect(btnClear, &QPushButton::clicked, this, [this] {
        // Without a messenger the question cannot be asked, and then nothing is cleared.
        if (m_env.messenger && m_env.messenger->confirm(QStringLiteral("設定済みの全条件をクリアしますか？")))
            clearConditions();
    });
    connect(btnCsv, &QPushButton::clicked, this, [this] {
        // Rows alone are enough for an export: a run that was stopped leaves its rows in place but
        // no totals.
        if (m_rows.isEmpty() && m_totals.isEmpty()) {
            if (m_env.messenger)
                m_env.messenger->warning(
                    QStringLiteral("出力する結果がありません。先にシミュレーションを行ってください"));
            return;
        }
        QString f = m_env.chooseFile(kCsvTitle, m_env.programFolder, true);
        if (f.isEmpty())
            return;
        if (!f.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
            f += QStringLiteral(".csv");
        if (exportCsv(f) && m_env.messenger)
            m_env.messenger->information(QStringLiteral("CSVファイルを出力しました ： ") + QDir::toNativeSeparators(f));
    });
    connect(btnClose, &QPushButton::clicked, this, [this] {
        if (m_env.errorLog)
            m_env.errorLog->writeOperation(kCaption, QStringLiteral("「閉じる」ボタン"));
        // Inside an MDI area the frame is closed instead of this widget. The frame passes the
        // close on to its content, so closeEvent still decides whether it may happen, and no empty
        // frame stays behind.
        if (parentWidget() && parentWidget()->inherits("QMdiSubWindow"))
            parentWidget()->close();
        else
            close();
    });
    // The configured win-rate correction, shown while it is in force.
    lblTanshoRitsuChosei = new QLabel(this);
    lblTanshoRitsuChosei->setObjectName(QStringLiteral("lblTanshoRitsuChosei"));
    lblTanshoRitsuChosei->setFixedWidth(176);
    lblTanshoRitsuChosei->setAlignment(Qt::AlignCenter);
    lblTanshoRitsuChosei->setStyleSheet(
        QStringLiteral("QLabel { color: white; background-color: green; font-weight: bold; }"));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : { btnStart, btnSave, btnLoad, btnClear })
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(lblTanshoRitsuChosei);
    buttons->addWidget(btnCsv);
    buttons->addWidget(btnClose);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(splSimulation, 1);
    layout->addLayout(buttons);

    // The last screen state.
    TSimulationJoken last;
    // The defaults are set first and the settings file is read over them, so the screen also opens
    // with usable conditions when there is no configuration or the file cannot be loaded.
    last.setDefaults();
    if (m_env.config) {
        IniFile ini(m_env.config->iniFileName());
        if (ini.load())
            last.readSettings(ini);
    }
    jokenToScreen(last);
    reloadSettings();
    // Enter in any condition field starts a run, as the default button of the screen.
    for (QLineEdit *e : findChildren<QLineEdit *>()) {
        // Qt acts on a default button inside a dialog, and this is a plain widget, so Enter is
        // connected by hand. The search covers nested children, which brings in the extraction
        // frame; the read-only total fields are left out. The click goes through the button so
        // that its disabled state also blocks Enter during a run.
        if (!e->isReadOnly())
            connect(e, &QLineEdit::returnPressed, this, [this] {
                if (btnStart->isEnabled())
                    btnStart->click();
            });
    }
    resize(1000, 680);
    // A stored height of 0 stands for "no size stored" and keeps the default size. A stored width
    // below 400 is raised to 400.
    if (m_env.config && m_env.config->FormBakenSimulationHeight > 0)
        resize(qMax(400, m_env.config->FormBakenSimulationWidth), m_env.config->FormBakenSimulationHeight);
    // The conditions' share of the height as the user left it; by default the
    // results get enough for fifteen rows at the default size.
    int conditionsHeight = kDefaultConditionsHeight;
    if (m_env.config) {
        IniFile ini(m_env.config->iniFileName());
        if (ini.load())
            conditionsHeight = static_cast<int>(ini.readInteger(
                kWindowSection, QStringLiteral("FormBakenSimulationSplitter"), kDefaultConditionsHeight));
    }
    // The first size is held at 60 or more, like the minimum height of the scroll area. The second
    // is a large figure standing for the rest of the splitter, not a height in use.
    splSimulation->setSizes({ qMax(60, conditionsHeight), 10000 });
    m_maximizeOnShow = m_env.config && m_env.config->ChildFormMaximize && m_env.config->FormBakenSimulationHeight > 0;
    // Lets eventFilter see the main window's close request before the window acts on it.
    if (m_env.mainWindow)
        m_env.mainWindow->installEventFilter(this);
    // From here on, ticking the log box shows where the logs go; while the stored state was being
    // restored it had to stay silent.
    m_opened = true;
}

void TfrmBakenSimulation::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The frame is looked for at the first show and not in the constructor, because an MDI area
    // wraps a widget that already exists. The flag is dropped first, so later shows leave the
    // window state as the user set it.
    if (m_maximizeOnShow) {
        m_maximizeOnShow = false;
        if (QWidget *frame = parentWidget(); frame && frame->inherits("QMdiSubWindow"))
            frame->showMaximized();
    }
}

TfrmBakenSimulation::~TfrmBakenSimulation() = default;

// Builds the race search conditions and loads the selection lists behind them. The codes of the
// lists are kept in members beside the displayed items, because screenToJoken later turns a combo
// index into a code by position.
QWidget *TfrmBakenSimulation::buildSearchGroup()
{
    auto *box = new QGroupBox(QStringLiteral("レース検索条件"), this);
    auto *g = new QGridLayout(box);
    g->setVerticalSpacing(3);
    int row = 0;
    // The suffix n tells the two dates apart: "1" gives edtYY1, edtMM1 and edtDD1. The row is
    // counted up at the end, after caption and fields have used the same number.
    auto dateRow = [&](const QString &caption, QLineEdit *&y, QLineEdit *&m, QLineEdit *&d, const QString &n) {
        g->addWidget(new QLabel(caption, box), row, 0);
        auto *h = new QHBoxLayout;
        // "*" is how a condition file says "not given"; it may be typed too.
        y = numberEdit(box, QStringLiteral("edtYY") + n, 4, QStringLiteral("*"));
        m = numberEdit(box, QStringLiteral("edtMM") + n, 2, QStringLiteral("*"));
        d = numberEdit(box, QStringLiteral("edtDD") + n, 2, QStringLiteral("*"));
        h->addWidget(y);
        h->addWidget(new QLabel(QStringLiteral("年"), box));
        h->addWidget(m);
        h->addWidget(new QLabel(QStringLiteral("月"), box));
        h->addWidget(d);
        h->addWidget(new QLabel(QStringLiteral("日"), box));
        h->addStretch();
        g->addLayout(h, row++, 1);
    };
    dateRow(QStringLiteral("開催日(From)"), edtYY1, edtMM1, edtDD1, QStringLiteral("1"));
    dateRow(QStringLiteral("開催日(To)"), edtYY2, edtMM2, edtDD2, QStringLiteral("2"));
    // The helper counts on the same row variable as dateRow. The two dates have taken rows 0 and
    // 1, so the voting area lands in row 2.
    SearchRows rows(box, g, row);
    cmbTohyoArea
        = rows.combo(QStringLiteral("投票エリア"), QStringLiteral("cmbTohyoArea"), votingAreaSelectionList().items);
    cmbJomei = rows.combo(QStringLiteral("競馬場"), QStringLiteral("cmbJomei"), {});
    cmbTrack = rows.combo(QStringLiteral("トラック"), QStringLiteral("cmbTrack"), trackSelectionList().items);
    // These two lists come from the database. Without one they stay empty, and so do their combo
    // boxes and codes.
    if (m_env.database) {
        m_raceTypes = raceTypeSelectionList(m_env.database, m_env.messenger, m_env.errorLog);
        m_weightTypes = weightTypeSelectionList(m_env.database, m_env.messenger, m_env.errorLog);
    }
    cmbShubetsu = rows.combo(QStringLiteral("競走種別"), QStringLiteral("cmbShubetsu"), m_raceTypes.items);
    cmbJoken = rows.combo(QStringLiteral("競走条件"), QStringLiteral("cmbJoken"), conditionSelectionList().items);
    cmbJuryo = rows.combo(QStringLiteral("重量種別"), QStringLiteral("cmbJuryo"), m_weightTypes.items);
    // Connected after both combo boxes exist. The first area was already selected while its list
    // was filled, before this connection, so the courses are filled once by hand afterwards.
    connect(cmbTohyoArea, &QComboBox::currentIndexChanged, this, &TfrmBakenSimulation::fillCourses);
    fillCourses();

    rows.range(
        QStringLiteral("距離"), QStringLiteral("Kyori"), 4, edtKyori1, edtKyori2, &chkKyoriRange, QStringLiteral("m"));
    rows.going(chkBaba);
    rows.range(
        QStringLiteral("頭数"), QStringLiteral("Tosu"), 2, edtTosu1, edtTosu2, &chkTosuRange, QStringLiteral("頭"));
    // The null pointer asks for no range box: both race numbers stay enabled.
    rows.range(QStringLiteral("レース番号"), QStringLiteral("RaceNo"), 2, edtRaceNo1, edtRaceNo2, nullptr,
        QStringLiteral("R"));
    rows.range(QStringLiteral("充足率"), QStringLiteral("JusokuRitsu"), 3, edtJusoku1, edtJusoku2, &chkJusokuRange,
        QStringLiteral("%"));
    rows.range(QStringLiteral("経験率"), QStringLiteral("KeikenRitsu"), 3, edtKeiken1, edtKeiken2, &chkKeikenRange,
        QStringLiteral("%"));
    // The unused row after the last one takes the spare height, so the rows above stay close
    // together.
    g->setRowStretch(row, 1);
    return box;
}

// The courses offered depend on the voting area, so the list and its codes are replaced together.
// The previous course is lost in doing so, which is why jokenToScreen selects the course after
// this call. Signals are blocked so that emptying and refilling does not look like a choice by the
// user.
void TfrmBakenSimulation::fillCourses()
{
    const int area = cmbTohyoArea->currentIndex();
    const QString areaText = area >= 0 ? cmbTohyoArea->itemText(area) : QString();
    m_courses = m_env.database ? courseSelectionList(m_env.database, areaText, m_env.messenger, m_env.errorLog)
                               : SelectionList {};
    const QSignalBlocker block(cmbJomei);
    cmbJomei->clear();
    cmbJomei->addItems(m_courses.items);
}

QWidget *TfrmBakenSimulation::buildOptionsGroup()
{
    auto *panel = new QWidget(this);
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);

    auto *hoshiki = new QGroupBox(QStringLiteral("シミュレーション馬券構成区分"), panel);
    auto *hv = new QVBoxLayout(hoshiki);
    auto *hh = new QHBoxLayout;
    rdgHoshiki = radioGroup(hoshiki, QStringLiteral("rdgHoshiki"),
        { QStringLiteral("通常"), QStringLiteral("流し"), QStringLiteral("BOX"), QStringLiteral("ﾌｫｰﾒｰｼｮﾝ") }, hh);
    hh->addStretch();
    hv->addLayout(hh);
    auto *subject = new QPushButton(QStringLiteral("流し・BOX・ﾌｫｰﾒｰｼｮﾝ　対象馬の設定"), hoshiki);
    subject->setObjectName(QStringLiteral("btnBakenSimulationSetting"));
    connect(subject, &QPushButton::clicked, this, &TfrmBakenSimulation::openSubjectSettings);
    hv->addWidget(subject, 0, Qt::AlignLeft);
    v->addWidget(hoshiki);

    // Odds kind and the win-rate exponent share a row.
    auto *oddsRow = new QHBoxLayout;
    auto *odds = new QGroupBox(QStringLiteral("使用ｵｯｽﾞ"), panel);
    auto *oh = new QHBoxLayout(odds);
    rdgOddsKubun
        = radioGroup(odds, QStringLiteral("rdgOddsKubun"), { QStringLiteral(" ﾘｱﾙ"), QStringLiteral("予測") }, oh);
    oddsRow->addWidget(odds);
    oddsRow->addWidget(new QLabel(QStringLiteral("単勝率を"), panel));
    // Four characters, so that exponents from 10 ("12.5") typed or loaded keep their decimal.
    edtKeisu = numberEdit(panel, QStringLiteral("edtTanshoRitsuKeisu"), 4, QStringLiteral("."));
    oddsRow->addWidget(edtKeisu);
    oddsRow->addWidget(new QLabel(QStringLiteral("乗する"), panel));
    oddsRow->addStretch();
    v->addLayout(oddsRow);

    auto *chosei = new QGroupBox(QStringLiteral("的中率調整オプション"), panel);
    auto *cv = new QGridLayout(chosei);
    // Put together by hand because two of the choices share a grid row with their own field. The
    // ids 0 to 2 are what the condition object stores, so they must stay as they are when the
    // layout changes.
    rdgChosei = new QButtonGroup(chosei);
    rdgChosei->setObjectName(QStringLiteral("rdgTekichuRitsuChoseiOption"));
    auto *r0 = new QRadioButton(QStringLiteral("使用しない"), chosei);
    auto *r1 = new QRadioButton(QStringLiteral("平均的中率×"), chosei);
    auto *r2 = new QRadioButton(QStringLiteral("的中率×"), chosei);
    rdgChosei->addButton(r0, 0);
    rdgChosei->addButton(r1, 1);
    rdgChosei->addButton(r2, 2);
    r0->setChecked(true);
    // Room for what a file holds: "-.05" typed comes back as "-0.05".
    edtGensanKeisu = numberEdit(chosei, QStringLiteral("edtTekichuRitsuGensanKeisu"), 6, QStringLiteral(".-"));
    edtChoseiKeisu = numberEdit(chosei, QStringLiteral("edtTekichuRitsuChoseiKeisu"), 6, QString(), false);
    // The width is measured for a value such as "-0.00", although six characters can be entered.
    for (QLineEdit *e : { edtGensanKeisu, edtChoseiKeisu })
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("-0.00")) + 14);
    cv->addWidget(r0, 0, 0);
    cv->addWidget(r1, 1, 0);
    cv->addWidget(edtGensanKeisu, 1, 1);
    // The long captions wrap rather than widen the column of run options.
    auto wrapped = [chosei](const QString &text) {
        auto *l = new QLabel(text, chosei);
        l->setWordWrap(true);
        return l;
    };
    cv->addWidget(wrapped(QStringLiteral("を誤差として的中率から減算")), 1, 2);
    cv->addWidget(r2, 2, 0);
    cv->addWidget(edtChoseiKeisu, 2, 1);
    cv->addWidget(wrapped(QStringLiteral("を誤差補正した的中率として扱う")), 2, 2);
    cv->setColumnStretch(2, 1);
    v->addWidget(chosei);

    auto *haibun = new QGroupBox(QStringLiteral("金額配分"), panel);
    auto *haibunRows = new QVBoxLayout(haibun);
    auto *radioRow = new QHBoxLayout;
    rdgHaibun = radioGroup(haibun, QStringLiteral("rdgKingakuHaibun"),
        { QStringLiteral("均等買い"), QStringLiteral("的中率買い"), QStringLiteral("均等払い戻し") }, radioRow);
    radioRow->addStretch();
    haibunRows->addLayout(radioRow);
    auto *amountRow = new QHBoxLayout;
    lblKingaku = new QLabel(QStringLiteral("単価："), haibun);
    edtKingaku = numberEdit(haibun, QStringLiteral("edtHaibunKingaku"), 6);
    amountRow->addWidget(lblKingaku);
    amountRow->addWidget(edtKingaku);
    amountRow->addWidget(new QLabel(QStringLiteral("円"), haibun));
    amountRow->addStretch();
    haibunRows->addLayout(amountRow);
    // idClicked reports clicks by the user alone, so loading conditions writes no log entry. For
    // the same reason jokenToScreen has to update the label itself.
    connect(rdgHaibun, &QButtonGroup::idClicked, this, [this] {
        if (m_env.errorLog)
            m_env.errorLog->writeOperation(kCaption, QStringLiteral("金額配分区分切替"));
        updateAmountLabel();
    });
    v->addWidget(haibun);

    auto *shukei = new QGroupBox(QStringLiteral("集計単位"), panel);
    auto *sh = new QHBoxLayout(shukei);
    rdgShukei = radioGroup(shukei, QStringLiteral("rdgShukeiTanni"),
        { QStringLiteral("計のみ"), QStringLiteral("ﾚｰｽ毎"), QStringLiteral("日毎"), QStringLiteral("月毎") }, sh);
    v->addWidget(shukei);

    auto *blend = new QGroupBox(QStringLiteral("指数ブレンド設定"), panel);
    auto *bh = new QHBoxLayout(blend);
    lblBlendKind = new QLabel(blend);
    lblBlendKind->setObjectName(QStringLiteral("lblBlendKind"));
    lblBlendInfo = new QLabel(blend);
    lblBlendInfo->setObjectName(QStringLiteral("lblBlendInfo"));
    lblBlendInfo->setWordWrap(true);
    bh->addWidget(lblBlendKind);
    bh->addWidget(lblBlendInfo, 1);
    v->addWidget(blend);

    auto *logRow = new QHBoxLayout;
    chkOutputLog = new QCheckBox(QStringLiteral("ログを出力する"), panel);
    chkOutputLog->setObjectName(QStringLiteral("chkOutputLog"));
    // toggled also fires when the program sets the box. m_opened holds the message back while the
    // constructor restores the last state.
    connect(chkOutputLog, &QCheckBox::toggled, this, [this](bool on) {
        if (on && m_opened && m_env.messenger)
            m_env.messenger->information(QStringLiteral("ログは")
                + QDir::toNativeSeparators(QDir(m_env.programFolder).filePath(QStringLiteral("Log")))
                + QStringLiteral("フォルダに出力されます"));
    });
    logRow->addWidget(chkOutputLog);
    logRow->addStretch();
    // The hit report belongs to the hidden start mode only.
    edtTekichuJohoMonths = numberEdit(panel, QStringLiteral("edtTekichuJohoMonths"), 2);
    // The number of months is not part of the conditions: it starts at 6 with every new screen and
    // goes to the hit report as typed text.
    edtTekichuJohoMonths->setText(QStringLiteral("6"));
    lblTekichuJohoMonths = new QLabel(QStringLiteral("ヶ月前から的中情報出力"), panel);
    btnTekichuJoho = new QPushButton(QStringLiteral("的中情報出力"), panel);
    btnTekichuJoho->setObjectName(QStringLiteral("btnTekichuJoho"));
    connect(btnTekichuJoho, &QPushButton::clicked, this, [this] { runHitReport(QDate::currentDate()); });
    // The controls are created even when they are hidden, so setRunning and runHitReport can use
    // them without asking for the start mode.
    for (QWidget *w : std::initializer_list<QWidget *> { edtTekichuJohoMonths, lblTekichuJohoMonths, btnTekichuJoho }) {
        logRow->addWidget(w);
        w->setVisible(m_env.hitReportControls);
    }
    v->addLayout(logRow);
    v->addStretch();
    return panel;
}

// Builds the grid, the row of column totals, the labelled figures and the chart. The total fields
// are also entered in m_totalFields under their object names, which is how showTotals,
// clearResults and totalField reach them.
QWidget *TfrmBakenSimulation::buildResults()
{
    auto *panel = new QWidget(this);
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);

    grdSimulation = new QTableWidget(0, kColumnCount, panel);
    grdSimulation->setObjectName(QStringLiteral("grdSimulation"));
    grdSimulation->setHorizontalHeaderLabels(simulationGridHeaders());
    grdSimulation->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    grdSimulation->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grdSimulation->verticalHeader()->hide();
    grdSimulation->verticalHeader()->setDefaultSectionSize(21);
    grdSimulation->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdSimulation->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A scroll bar that is permanently there keeps the width for the columns constant; eventFilter
    // subtracts it without asking whether it is visible.
    grdSimulation->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    for (int i = 0; i < kColumnCount; ++i)
        grdSimulation->setColumnWidth(i, kColumns[i].width);
    grdSimulation->installEventFilter(this);
    // Dragging a column border or scrolling sideways moves the columns without resizing this
    // widget, so the totals have to follow these two signals as well.
    connect(grdSimulation->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { layoutTotals(); });
    connect(grdSimulation->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutTotals(); });
    v->addWidget(grdSimulation, 1);

    // Totals under columns 5 to 9, placed by layoutTotals().
    m_totalsRow = new QWidget(panel);
    const char *columnTotals[] = { "txtTotalKonyuKingaku", "txtTotalHaraimodoshiKingaku", "txtTotalTenTekichuRitsu",
        "txtTotalRaceTekichuRitsu", "txtTotalShushi" };
    // The order of the names is the order of grid columns 5 to 9; layoutTotals pairs them by
    // position.
    for (const char *name : columnTotals) {
        auto *e = new QLineEdit(m_totalsRow);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
        m_columnTotals << e;
        m_totalFields.insert(e->objectName(), e);
    }
    // The fields are placed with setGeometry and not by a layout, so the row has no height of its
    // own and takes it from a field's size hint.
    m_totalsRow->setFixedHeight(m_columnTotals.first()->sizeHint().height());
    v->addWidget(m_totalsRow);

    auto *bottom = new QHBoxLayout;
    auto *stats = new QGridLayout;
    const struct
    {
        const char *caption;
        const char *name;
    } labelled[] = {
        { "回収率：", "txtTotalKaishuRitsu" },
        { "最大累計：", "txtMaxRuikei" },
        { "最小累計：", "txtMinRuikei" },
        { "的中レース数：", "txtTekichuCount" },
        { "最大収支：", "txtMaxShushi" },
        { "最小収支：", "txtMinShushi" },
        { "対象レース数：", "txtRaceCount" },
    };
    int i = 0;
    // Four figures fill a column pair before the next pair starts. The sixth entry has i = 5,
    // which gives row 5 % 4 = 1 and columns 2 and 3 for its caption and its field.
    for (const auto &l : labelled) {
        auto *e = new QLineEdit(panel);
        e->setObjectName(QString::fromLatin1(l.name));
        e->setReadOnly(true);
        e->setAlignment(Qt::AlignRight);
        e->setFixedWidth(90);
        m_totalFields.insert(e->objectName(), e);
        stats->addWidget(new QLabel(QString::fromUtf8(l.caption), panel), i % 4, (i / 4) * 2, Qt::AlignRight);
        stats->addWidget(e, i % 4, (i / 4) * 2 + 1);
        ++i;
    }
    stats->setRowStretch(4, 1);
    bottom->addLayout(stats);

    auto *chart = new QChart;
    chart->legend()->hide();
    chart->setMargins(QMargins(2, 2, 2, 2));
    m_balance = new QLineSeries(chart);
    m_balance->setName(QStringLiteral("累計"));
    m_zero = new QLineSeries(chart);
    QPen zeroPen(Qt::gray);
    zeroPen.setStyle(Qt::DashLine);
    m_zero->setPen(zeroPen);
    // The zero line is added first, so the balance is drawn over it. Both series must belong to
    // the chart before their axes can be attached.
    chart->addSeries(m_zero);
    chart->addSeries(m_balance);
    const BalanceAxes axes = addBalanceAxes(chart, QStringLiteral("axisRows"), font());
    for (QLineSeries *s : { m_balance, m_zero }) {
        s->attachAxis(axes.x);
        s->attachAxis(axes.y);
    }
    m_chart = new QChartView(chart, panel);
    m_chart->setObjectName(QStringLiteral("chtRuikei"));
    m_chart->setRenderHint(QPainter::Antialiasing);
    m_chart->setMinimumHeight(120);
    // What the axes count stands in the free left part of the totals row, above the chart: inside a
    // chart this short Qt would cut axis titles to "…", and a line of its own would cost a grid row.
    lblChartAxes = new QLabel(m_totalsRow);
    lblChartAxes->setObjectName(QStringLiteral("lblChartAxes"));
    lblChartAxes->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    bottom->addWidget(m_chart, 1);
    v->addLayout(bottom);
    // Has to come last in this method, because it writes to both series, the axes of m_chart and
    // lblChartAxes.
    flushChart(); // an empty chart with a plain scale until the first run
    return panel;
}

void TfrmBakenSimulation::layoutTotals()
{
    // Each total takes the left edge and width of its column as the grid shows
    // it now (frame, scrolling and user resizing included).
    for (int i = 0; i < m_columnTotals.size(); ++i) {
        // The first total belongs to grid column 5. Grid and totals row are both children of the
        // same panel, so the column's position is mapped to the panel and then shifted by the
        // row's own offset. A column scrolled out to the left has a negative position, and its
        // total slides out with it.
        const int column = 5 + i;
        const QPoint at = grdSimulation->viewport()->mapTo(
            m_totalsRow->parentWidget(), QPoint(grdSimulation->columnViewportPosition(column), 0));
        m_columnTotals[i]->setGeometry(
            at.x() - m_totalsRow->x(), 0, grdSimulation->columnWidth(column), m_totalsRow->height());
    }
    // The label starts at 4 and ends 8 pixels before the first total: with that total at 300 it is
    // 288 wide and ends at 292. When scrolling leaves no room the width is 0 instead of negative.
    if (lblChartAxes && !m_columnTotals.isEmpty())
        lblChartAxes->setGeometry(4, 0, qMax(0, m_columnTotals.first()->x() - 12), m_totalsRow->height());
}

void TfrmBakenSimulation::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutTotals();
}

// Watches two objects: the main window for a close during a run, and the grid for a change of its
// size. The close is swallowed, whereas the resize is passed on after the columns have been
// adjusted.
bool TfrmBakenSimulation::eventFilter(QObject *watched, QEvent *event)
{
    // Closing the main window during a run would free what the run below the
    // event pump still uses: stop the run (and a hit report) and keep the window.
    if (watched == m_env.mainWindow && event->type() == QEvent::Close && running()) {
        // The run notices the flag at its next progress step. This close request is dropped, so
        // the user has to close the window again once the run has ended.
        m_stopRequested = true;
        // A hit report makes several runs, and each accepted start resets m_stopRequested. The
        // second flag lasts for the whole report and keeps the next run from starting.
        m_reportStopped = m_reporting;
        event->ignore();
        return true;
    }
    // The combination column takes what the fixed columns leave.
    if (watched == grdSimulation && event->type() == QEvent::Resize) {
        // The default widths of the other columns add up to 622. With 19 pixels for frame and
        // scroll bar, a grid 1000 wide leaves 359 for the combinations; one 700 wide would leave
        // 59, so the column stays at 136 and the grid scrolls sideways.
        const int chrome = 2 * grdSimulation->frameWidth() + grdSimulation->verticalScrollBar()->sizeHint().width();
        int others = 0;
        for (int c = 0; c < kColumnCount; ++c)
            others += c == 3 ? 0 : grdSimulation->columnWidth(c);
        grdSimulation->setColumnWidth(3, qMax(136, grdSimulation->width() - chrome - others));
        layoutTotals();
    }
    return QWidget::eventFilter(watched, event);
}

// Id 2 is the third choice, equal payout, where the caption asks for a total amount instead of a
// unit price. The field and its value stay the same; the caption is what changes.
void TfrmBakenSimulation::updateAmountLabel()
{
    lblKingaku->setText(rdgHaibun->checkedId() == 2 ? QStringLiteral("合計金額：") : QStringLiteral("単価："));
}

// Refreshes what this screen merely displays of the configuration. A run reads the configuration
// again in startSimulation, so its results do not depend on this call. Without a configuration the
// labels stay as they are.
void TfrmBakenSimulation::reloadSettings()
{
    if (!m_env.config)
        return;
    lblBlendKind->setText(m_env.config->BlendRatioUSE ? QStringLiteral("ミックス") : QStringLiteral("条件"));
    lblBlendInfo->setText(m_env.config->blendDescription());
    // The tool tip goes on the whole group box, so it also appears over the frame and the kind
    // label; it stays for 30 seconds.
    lblBlendInfo->parentWidget()->setToolTip(lblBlendInfo->text());
    lblBlendInfo->parentWidget()->setToolTipDuration(30000);
    const int mode = m_env.config->TanshoRitsuChoseiOption;
    if (mode == 1)
        lblTanshoRitsuChosei->setText(QStringLiteral("平均的中率×") + fixedToText(m_env.config->TanshoRitsuGensanKeisu)
            + QStringLiteral("減算中"));
    else if (mode == 2)
        lblTanshoRitsuChosei->setText(
            QStringLiteral("的中率×") + fixedToText(m_env.config->TanshoRitsuGosaHosei) + QStringLiteral("を補正中"));
    // A mode other than 1 or 2 hides the label, so whatever text it still holds does not matter.
    lblTanshoRitsuChosei->setVisible(mode == 1 || mode == 2);
}

// Reads the whole screen into j without judging it: texts are copied as typed and checked later by
// checkBeforeRun. What j held before is overwritten.
void TfrmBakenSimulation::screenToJoken(TSimulationJoken &j) const
{
    // Has to come first. It brings in the subject-horse settings, which have no field here, and
    // the lines below replace the parts that do have one.
    j = m_subjectRules;
    j.yy1 = edtYY1->text();
    j.mm1 = edtMM1->text();
    j.dd1 = edtDD1->text();
    j.yy2 = edtYY2->text();
    j.mm2 = edtMM2->text();
    j.dd2 = edtDD2->text();
    j.tohyoAreaIndex = cmbTohyoArea->currentIndex();
    j.jomeiIndex = cmbJomei->currentIndex();
    // The code is taken from the list that filled the combo box, at the same position. No
    // selection (-1) or a position beyond the codes gives an empty code instead of a read past the
    // end.
    j.courseCode
        = j.jomeiIndex >= 0 && j.jomeiIndex < m_courses.codes.size() ? m_courses.codes[j.jomeiIndex] : QString();
    j.trackIndex = cmbTrack->currentIndex();
    j.shubetsuIndex = cmbShubetsu->currentIndex();
    j.shubetsuCode = j.shubetsuIndex >= 0 && j.shubetsuIndex < m_raceTypes.codes.size()
        ? m_raceTypes.codes[j.shubetsuIndex]
        : QString();
    j.jokenIndex = cmbJoken->currentIndex();
    j.juryoIndex = cmbJuryo->currentIndex();
    j.juryoCode = j.juryoIndex >= 0 && j.juryoIndex < m_weightTypes.codes.size() ? m_weightTypes.codes[j.juryoIndex]
                                                                                 : QString();
    j.kyori1 = edtKyori1->text();
    j.kyori2 = edtKyori2->text();
    j.kyoriRange = chkKyoriRange->isChecked();
    for (int i = 0; i < 4; ++i)
        j.babaJotai[size_t(i)] = chkBaba[i]->isChecked();
    j.tosu1 = edtTosu1->text();
    j.tosu2 = edtTosu2->text();
    j.tosuRange = chkTosuRange->isChecked();
    j.raceNo1 = edtRaceNo1->text();
    j.raceNo2 = edtRaceNo2->text();
    j.jusokuRitsu1 = edtJusoku1->text();
    j.jusokuRitsu2 = edtJusoku2->text();
    j.jusokuRitsuRange = chkJusokuRange->isChecked();
    j.keikenRitsu1 = edtKeiken1->text();
    j.keikenRitsu2 = edtKeiken2->text();
    j.keikenRitsuRange = chkKeikenRange->isChecked();
    j.tanshoRitsuKeisu = edtKeisu->text();
    fraChushutsuJoken->toJoken(j);
    j.hoshiki = rdgHoshiki->checkedId();
    j.oddsKubunIndex = rdgOddsKubun->checkedId();
    j.tekichuRitsuChoseiOptionIndex = rdgChosei->checkedId();
    // Empty or unreadable text becomes 0 here, and jokenToScreen shows 0 as an empty field, so a
    // field left empty comes back empty.
    j.tekichuRitsuGensanKeisu = edtGensanKeisu->text().toDouble();
    j.tekichuRitsuChoseiKeisu = edtChoseiKeisu->text().toDouble();
    j.kingakuHaibunIndex = rdgHaibun->checkedId();
    j.haibunKingaku = edtKingaku->text();
    j.shukeiTanniIndex = rdgShukei->checkedId();
    j.outputLog = chkOutputLog->isChecked();
}

// The counterpart of screenToJoken. The order matters at the voting area, whose course list must
// be in place before a course can be selected.
void TfrmBakenSimulation::jokenToScreen(const TSimulationJoken &j)
{
    // The full copy keeps the settings that have no control on this screen, so saving after
    // loading does not lose them.
    m_subjectRules = j;
    edtYY1->setText(j.yy1);
    edtMM1->setText(j.mm1);
    edtDD1->setText(j.dd1);
    edtYY2->setText(j.yy2);
    edtMM2->setText(j.mm2);
    edtDD2->setText(j.dd2);
    cmbTohyoArea->setCurrentIndex(j.tohyoAreaIndex);
    // Called even though the area's change signal does the same: with an unchanged area there is
    // no signal, and the course list would keep its old state.
    fillCourses();
    // The lists can be shorter than when the conditions were stored, since some of them come from
    // the database. An index past the end then selects nothing.
    cmbJomei->setCurrentIndex(j.jomeiIndex < cmbJomei->count() ? j.jomeiIndex : -1);
    cmbTrack->setCurrentIndex(j.trackIndex < cmbTrack->count() ? j.trackIndex : -1);
    cmbShubetsu->setCurrentIndex(j.shubetsuIndex < cmbShubetsu->count() ? j.shubetsuIndex : -1);
    cmbJoken->setCurrentIndex(j.jokenIndex < cmbJoken->count() ? j.jokenIndex : -1);
    cmbJuryo->setCurrentIndex(j.juryoIndex < cmbJuryo->count() ? j.juryoIndex : -1);
    edtKyori1->setText(j.kyori1);
    edtKyori2->setText(j.kyori2);
    chkKyoriRange->setChecked(j.kyoriRange);
    for (int i = 0; i < 4; ++i)
        chkBaba[i]->setChecked(j.babaJotai[size_t(i)]);
    edtTosu1->setText(j.tosu1);
    edtTosu2->setText(j.tosu2);
    chkTosuRange->setChecked(j.tosuRange);
    edtRaceNo1->setText(j.raceNo1);
    edtRaceNo2->setText(j.raceNo2);
    edtJusoku1->setText(j.jusokuRitsu1);
    edtJusoku2->setText(j.jusokuRitsu2);
    chkJusokuRange->setChecked(j.jusokuRitsuRange);
    edtKeiken1->setText(j.keikenRitsu1);
    edtKeiken2->setText(j.keikenRitsu2);
    chkKeikenRange->setChecked(j.keikenRitsuRange);
    edtKeisu->setText(j.tanshoRitsuKeisu);
    fraChushutsuJoken->fromJoken(j);
    check(rdgHoshiki, j.hoshiki);
    check(rdgOddsKubun, j.oddsKubunIndex);
    check(rdgChosei, j.tekichuRitsuChoseiOptionIndex);
    edtGensanKeisu->setText(j.tekichuRitsuGensanKeisu != 0 ? QString::number(j.tekichuRitsuGensanKeisu) : QString());
    edtChoseiKeisu->setText(j.tekichuRitsuChoseiKeisu != 0 ? QString::number(j.tekichuRitsuChoseiKeisu) : QString());
    check(rdgHaibun, j.kingakuHaibunIndex);
    edtKingaku->setText(j.haibunKingaku);
    check(rdgShukei, j.shukeiTanniIndex);
    chkOutputLog->setChecked(j.outputLog);
    // Selecting an amount choice from code does not send idClicked, so the caption would otherwise
    // still belong to the earlier choice.
    updateAmountLabel();
}

bool TfrmBakenSimulation::saveConditions(const QString &fileName)
{
    TSimulationJoken j;
    screenToJoken(j);
    return j.save(fileName, m_env.messenger);
}

bool TfrmBakenSimulation::loadConditions(const QString &fileName)
{
    // The file is read into a separate object, so the screen and the subject settings stay
    // untouched when loading fails.
    TSimulationJoken j;
    if (!j.load(fileName, m_env.messenger))
        return false;
    jokenToScreen(j);
    return true;
}

void TfrmBakenSimulation::clearConditions()
{
    // The cleared object also replaces m_subjectRules, so the subject horses are cleared together
    // with the visible fields.
    TSimulationJoken j;
    j.clear();
    jokenToScreen(j);
}

// Opens the subject-horse dialog for the bet type and composition now on screen. A non-empty
// message from settingsButtonMessage means that this pair has nothing to set; it is shown and the
// dialog stays closed.
bool TfrmBakenSimulation::openSubjectSettings()
{
    TSimulationJoken j;
    screenToJoken(j);
    const QString refusal = settingsButtonMessage(j.betType(), j.composition());
    if (!refusal.isEmpty()) {
        if (m_env.messenger)
            m_env.messenger->warning(refusal);
        return false;
    }
    // The dialog works on m_subjectRules itself through the pointer, so the next screenToJoken
    // picks up the accepted settings without a further copy.
    TfrmBakenSimulationSetting dialog(&m_subjectRules, j.betType(), j.composition(), m_env.messenger, this);
    return dialog.exec() == QDialog::Accepted;
}

QLineEdit *TfrmBakenSimulation::totalField(const QString &name) const
{
    return m_totalFields.value(name);
}

void TfrmBakenSimulation::clearResults()
{
    grdSimulation->setRowCount(0);
    for (QLineEdit *e : std::as_const(m_totalFields))
        e->clear();
    m_rows.clear();
    m_totals = SimulationTotals {};
    m_balance->clear();
    m_zero->clear();
    m_points.clear();
    // Both extremes start at 0 and not at the first balance, so zero stays inside the scale even
    // if the balance remains on one side of it.
    m_low = m_high = 0;
    // The axes start over too: a run that fails leaves no old scale behind.
    flushChart();
}

// Takes one result row from the engine during a run. The cells arrive as finished texts, and both
// the hit mark and the balance are read back from them, so their position and wording matter.
// Cells beyond the known columns are not displayed but stay in m_rows for the CSV output.
void TfrmBakenSimulation::addRow(const QStringList &cells)
{
    const int row = grdSimulation->rowCount();
    grdSimulation->insertRow(row);
    const bool hit = cells.size() > 4 && cells[4] == QStringLiteral("的中");
    for (int c = 0; c < kColumnCount && c < cells.size(); ++c) {
        auto *item = new QTableWidgetItem(cells[c]);
        item->setTextAlignment(kColumns[c].align | Qt::AlignVCenter);
        if (hit)
            item->setBackground(kHitRowColour);
        // Long combination lists end in "…" in the cell: the whole text is one hover away.
        if (c == 3 && !cells[c].isEmpty())
            item->setToolTip(cells[c]);
        grdSimulation->setItem(row, c, item);
    }
    m_rows << cells;
    // The cumulative balance is turned back into a number from its text in column 10. A shorter
    // row counts as 0 in the chart.
    const double balance = cells.size() > 10 ? double(simulationMoneyValue(cells[10])) : 0.0;
    // The first row stands at x = 1, which leaves 0 for the origin where the zero line starts.
    m_points.append(QPointF(row + 1, balance));
    m_low = std::min(m_low, balance);
    m_high = std::max(m_high, balance);
    // Redrawing a long series for every race would make a long run crawl:
    // the chart catches up once a second and at the end.
    if (!m_running || !m_chartClock.isValid() || m_chartClock.elapsed() >= 1000)
        flushChart();
}

// Returns the list unchanged while it fits. Otherwise it keeps at most two points for each stretch
// of rows, so the first and the last balance are not certain to be among those drawn.
QList<QPointF> TfrmBakenSimulation::chartPoints(const QList<QPointF> &all, int maxPoints)
{
    // A few thousand points already fill the chart's width; a longer run is
    // drawn as the lowest and highest balance of each stretch of rows, so its
    // swings stay visible and redrawing stays cheap.
    const qsizetype n = all.size();
    if (n <= maxPoints)
        return all;
    // Two points per stretch, rounded up: 10000 rows with a limit of 4000 give (20000 + 3999) /
    // 4000 = 5 rows a stretch, so 2000 stretches and no more than 4000 points.
    const qsizetype bucket = (2 * n + maxPoints - 1) / maxPoints;
    QList<QPointF> drawn;
    drawn.reserve(maxPoints);
    for (qsizetype start = 0; start < n; start += bucket) {
        const qsizetype end = std::min(n, start + bucket);
        qsizetype lo = start, hi = start;
        for (qsizetype i = start + 1; i < end; ++i) {
            if (all[i].y() < all[lo].y())
                lo = i;
            if (all[i].y() > all[hi].y())
                hi = i;
        }
        // The extreme that came first is appended first, so x keeps rising and the line does not
        // run backwards. A flat stretch has its lowest and highest point in the same row and
        // yields one point.
        drawn.append(all[std::min(lo, hi)]);
        if (lo != hi)
            drawn.append(all[std::max(lo, hi)]);
    }
    return drawn;
}

// Rounds a raw distance up to 1, 2, 5 or 10 times a power of ten: 48 becomes 50, 240 becomes 500
// and 600 becomes 1000.
double TfrmBakenSimulation::niceStep(double raw)
{
    // Written as a negation so that a value that is not a number also ends here, as do zero and
    // values up to 1, for which 1 is the smallest step.
    if (!(raw > 1.0))
        return 1.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : { 1.0, 2.0, 5.0 }) {
        if (raw <= m * magnitude)
            return m * magnitude;
    }
    return 10.0 * magnitude;
}

QString TfrmBakenSimulation::rowAxisTitle() const
{
    // Ids 2 and 3 are the daily and monthly totals, where a row stands for a day or a month.
    // Without the group, or with one of the first two choices, the rows count as races.
    switch (rdgShukei ? rdgShukei->checkedId() : 1) {
    case 2:
        return QStringLiteral("日（行）");
    case 3:
        return QStringLiteral("月（行）");
    default:
        return QStringLiteral("レース（行）");
    }
}

// Redraws both series from m_points and fits the axes to them. It works from stored data alone, so
// it can be called at any moment once the chart exists, with an empty list as well.
void TfrmBakenSimulation::flushChart()
{
    // Restarting the clock here also delays the next redraw from addRow, whoever asked for this
    // one.
    m_chartClock.start();
    const qsizetype n = m_points.size();
    m_balance->replace(chartPoints(m_points, 4000));
    m_zero->replace(QList<QPointF> { QPointF(0, 0), QPointF(double(n), 0) });
    const auto axes = m_chart->chart()->axes();
    for (QAbstractAxis *axis : axes) {
        auto *a = qobject_cast<QValueAxis *>(axis);
        if (!a)
            continue;
        if (axis->orientation() == Qt::Horizontal) {
            // Whole rows only: the ticks stand on integers (1, 2, 5 × 10^k apart).
            const qsizetype last = std::max<qsizetype>(n, 1);
            // With 240 rows, 240 / 5 = 48 gives a step of 50, and the axis ends at 250. An empty
            // chart counts as one row and runs from 0 to 1.
            const double step = niceStep(double(last) / 5.0);
            lblChartAxes->setText(QStringLiteral("グラフ　縦軸：累計（円）　横軸：") + rowAxisTitle());
            a->setRange(0, std::ceil(double(last) / step) * step);
            a->setTickType(QValueAxis::TicksDynamic);
            a->setTickAnchor(0);
            a->setTickInterval(step);
        } else {
            // Yen in round steps, never fewer than 100 yen apart; the chart is short beside the totals,
            // so about three labels.
            const double low = std::min(m_low, 0.0), high = std::max(m_high, 0.0);
            // For balances between -3000 and 12000, half the span is 7500, so the step is 10000
            // and the axis runs from -10000 to 20000.
            const double step = std::max(100.0, niceStep((high - low) / 2.0));
            // The end is at least one step above the start, so the range cannot collapse: with
            // nothing but zeros it runs from 0 to 100.
            a->setRange(
                std::floor(low / step) * step, std::max(std::ceil(high / step), std::floor(low / step) + 1) * step);
            a->setTickType(QValueAxis::TicksDynamic);
            a->setTickAnchor(0);
            a->setTickInterval(step);
        }
    }
}

// The totals arrive as finished texts. Each name must belong to a field made in buildResults,
// because the looked-up pointer is used without a test.
void TfrmBakenSimulation::showTotals(const SimulationTotals &t)
{
    const QPair<const char *, QString> values[] = {
        { "txtTotalKonyuKingaku", t.konyuKingaku },
        { "txtTotalHaraimodoshiKingaku", t.haraimodoshiKingaku },
        { "txtTotalTenTekichuRitsu", t.tenTekichuRitsu },
        { "txtTotalRaceTekichuRitsu", t.raceTekichuRitsu },
        { "txtTotalShushi", t.shushi },
        { "txtTotalKaishuRitsu", t.kaishuRitsu },
        { "txtRaceCount", t.raceCount },
        { "txtTekichuCount", t.tekichuCount },
        { "txtMaxRuikei", t.maxRuikei },
        { "txtMinRuikei", t.minRuikei },
        { "txtMaxShushi", t.maxShushi },
        { "txtMinShushi", t.minShushi },
    };
    for (const auto &v : values)
        m_totalFields.value(QString::fromLatin1(v.first))->setText(v.second);
}

// Switches the commands off during a run and on again afterwards. The condition fields stay
// enabled, which does not disturb the run: it works on the conditions collected before it started.
void TfrmBakenSimulation::setRunning(bool on)
{
    m_running = on;
    // A hit report keeps everything disabled between its runs.
    const bool idle = !on && !m_reporting;
    for (QPushButton *b : { btnStart, btnSave, btnLoad, btnClear, btnClose, btnCsv, btnTekichuJoho })
        b->setEnabled(idle);
    // The main window's commands stop; the window itself stays enabled because
    // the progress window (and its cancel button) belongs to it.
    if (auto *main = qobject_cast<QMainWindow *>(m_env.mainWindow)) {
        if (main->menuBar())
            main->menuBar()->setEnabled(idle);
        for (QToolBar *bar : main->findChildren<QToolBar *>())
            bar->setEnabled(idle);
    }
}

// Makes one run from start to end and returns the engine's result, where 0 stands for success. A
// refused start has its own values: -900 while a run is under way, FolderBusy while the program
// folder is being written, and rc::Failed for conditions that do not pass.
int TfrmBakenSimulation::startSimulation()
{
    if (m_running)
        return -900;
    if (m_env.errorLog)
        m_env.errorLog->writeOperation(kCaption, QStringLiteral("「シミュレーション」ボタン"));
    // Totals over a period that an import is still writing would be wrong without a word.
    if (!m_env.programFolder.isEmpty() && ProgramFolderLock::writerRunning(m_env.programFolder)) {
        if (m_env.messenger)
            m_env.messenger->warning(ProgramFolderLock::busyMessage());
        return FolderBusy;
    }
    // Comes after the busy test and before the condition check. A busy folder therefore leaves the
    // previous results on screen, while faulty conditions leave an empty one.
    clearResults();
    TSimulationJoken j;
    screenToJoken(j);
    // The conditions are checked before the progress window opens, so a message never sits on a
    // window whose buttons are all disabled, and the focus goes to the field to mend.
    if (!checkBeforeRun(j))
        return rc::Failed;

    // Without a configuration the run uses default settings, and the blend counts as not valid.
    SimulationSettings settings;
    IndexBlendSettings blend;
    bool blendValid = false;
    if (m_env.config) {
        settings = simulationSettingsFromConfig(*m_env.config);
        blend = IndexBlendSettings::fromConfig(*m_env.config);
        blendValid = m_env.config->blendValid();
    }
    // The environment below receives a pointer to this loader, so it has to be declared outside
    // the engine's block and live longer than the engine.
    IndexStoreLoader indexes(blend, blendValid, m_env.catalogue);
    SimulationEnvironment env = SimulationEnvironment::of(
        m_env.programFolder, m_env.database, m_env.catalogue, m_env.errorLog, m_env.messenger, &indexes);
    env.shell = m_env.shell;

    // Reset before the run, since a stop left over from the last one would end this run at its
    // first progress step.
    m_stopRequested = false;
    setRunning(true);
    if (m_env.messenger)
        m_env.messenger->setBusyCursor(true);
    if (m_env.progress)
        m_env.progress->showMessage(QStringLiteral("しばらくお待ち下さい"), true, true);
    int result = -999;
    {
        // The inner block ends the engine and its progress object before the progress window they
        // report to is closed.
        SimulationEngine engine(env, settings);
        ScreenProgress progress(m_env.progress, &m_stopRequested);
        result = engine.Start(j, &progress, [this](const QStringList &cells) { addRow(cells); });
        // addRow redraws at most once a second during a run, so the last rows may not be in the
        // chart yet.
        flushChart();
        // A result of 0 is not enough, because the way the run ended counts too. If it was not
        // completed, the rows stay visible but the totals remain empty, which runHitReport takes
        // as a failure.
        if (result == 0 && engine.runEnd() == RunEnd::Completed) {
            m_totals = engine.totals();
            showTotals(m_totals);
        }
    }
    if (m_env.progress)
        m_env.progress->closeProgress();
    if (m_env.messenger)
        m_env.messenger->setBusyCursor(false);
    setRunning(false);
    return result;
}

// Three checks in a row: the conditions themselves, then whether bet type and composition go
// together, then the subject horses. The first complaint ends the method. Only the first check
// moves the focus, since the other two are not about a single field.
bool TfrmBakenSimulation::checkBeforeRun(const TSimulationJoken &j)
{
    SearchRanges ranges;
    ExtractionFilter filter;
    if (!ValidateConditions(j, m_env.messenger, m_env.errorLog, &ranges, &filter)) {
        // ValidateConditions answers yes or no, so the check is made once more to obtain the
        // message text, which is what the field is found by.
        focusOffendingField(checkConditions(j, &ranges, &filter));
        return false;
    }
    QString message = compositionMessage(j.betType(), j.composition());
    if (message.isEmpty())
        message = subjectCheckBeforeRun(j, j.composition());
    if (message.isEmpty())
        return true;
    if (m_env.messenger)
        m_env.messenger->warning(message);
    return false;
}

// Finds the field to mend from the wording of a message. Words in the text narrow the fields down
// to a few candidates; then each filled one is emptied on trial and the conditions are checked
// again. Changing the text of a message can therefore change where the focus goes.
void TfrmBakenSimulation::focusOffendingField(const QString &message)
{
    if (message.isEmpty())
        return;
    // The fields a message can be about, in the order to try them.
    QList<QWidget *> candidates;
    // A message that speaks of a range ("範囲") tries the upper field first, other messages the
    // lower one.
    auto pair = [&](QLineEdit *from, QLineEdit *to) {
        if (message.contains(QStringLiteral("範囲")))
            candidates << to << from;
        else
            candidates << from << to;
    };
    auto frameField = [this](const char *name) -> QWidget * {
        return fraChushutsuJoken->findChild<QLineEdit *>(QString::fromLatin1(name));
    };
    const auto has = [&message](const char16_t *word) { return message.contains(QString::fromUtf16(word)); };
    // The order of these tests matters, because some words contain others. "的中率" is part of
    // "的中率合計" and "平均的中率", and "期待値" is part of "期待値合計", so the longer words are asked for first.
    // "単平均" comes before "的中率合計" because one message can hold both.
    if (has(u"距離"))
        pair(edtKyori1, edtKyori2);
    else if (has(u"頭数"))
        pair(edtTosu1, edtTosu2);
    else if (has(u"レース"))
        pair(edtRaceNo1, edtRaceNo2);
    else if (has(u"充足率"))
        pair(edtJusoku1, edtJusoku2);
    else if (has(u"経験率"))
        pair(edtKeiken1, edtKeiken2);
    else if (has(u"単勝率係数"))
        candidates << edtKeisu;
    else if (has(u"配分金額"))
        candidates << edtKingaku;
    else if (has(u"馬場状態"))
        candidates << chkBaba[0];
    else if (has(u"馬券種類"))
        candidates << fraChushutsuJoken->findChild<QComboBox *>(QStringLiteral("cmbKakeshiki"));
    else if (has(u"単平均") || has(u"単勝平均"))
        candidates << frameField("edtTekichuRitsuGokeiTHTR1") << frameField("edtTekichuRitsuGokeiTHTR2");
    else if (has(u"的中率合計"))
        candidates << frameField("edtTekichuRitsuGokei1") << frameField("edtTekichuRitsuGokei2");
    else if (has(u"平均的中率"))
        candidates << frameField("edtHeikinTekichuRitsu1") << frameField("edtHeikinTekichuRitsu2");
    else if (has(u"的中率"))
        candidates << frameField("edtTekichuRitsu1") << frameField("edtTekichuRitsu2");
    else if (has(u"期待値合計"))
        candidates << frameField("edtKitaichiGokei1") << frameField("edtKitaichiGokei2");
    else if (has(u"期待値"))
        candidates << frameField("edtKitaichi1") << frameField("edtKitaichi2");
    else if (has(u"オッズ"))
        candidates << frameField("edtOdds1") << frameField("edtOdds2");
    else if (has(u"年") || has(u"月") || has(u"日"))
        candidates << edtDD1 << edtMM1 << edtYY1 << edtDD2 << edtMM2 << edtYY2;
    // A lookup by object name gives null when no such field exists; those entries are dropped
    // before the pointers are used.
    candidates.removeAll(nullptr);

    // Among them, the field whose text, taken away, clears the fault (else changes it) is the one.
    QWidget *target = nullptr, *changes = nullptr;
    for (QWidget *w : std::as_const(candidates)) {
        auto *e = qobject_cast<QLineEdit *>(w);
        if (!e) {
            // A check box or combo box has no text to take away, so it is kept as the target
            // unless a later field clears the fault.
            target = target ? target : w;
            continue;
        }
        if (e->text().isEmpty())
            continue;
        const QString text = e->text();
        {
            // The trial is kept from connected slots, so emptying and restoring the text does not
            // count as input.
            const QSignalBlocker block(e);
            e->setText(QString());
        }
        TSimulationJoken changed;
        screenToJoken(changed);
        SearchRanges ranges;
        ExtractionFilter filter;
        const QString after = checkConditions(changed, &ranges, &filter);
        {
            const QSignalBlocker block(e);
            // Put back before the outcome is judged, so the user's text is there again however the
            // loop goes on.
            e->setText(text);
        }
        // Without this field's value there is no fault left, so it is the one to mend. A field
        // that merely changes the message is remembered as second best, and the first such field
        // is kept.
        if (after.isEmpty()) {
            target = e;
            break;
        }
        if (!changes && after != message)
            changes = e;
    }
    // The order of fallbacks is the field that clears the fault, one that changes it, the first
    // candidate, and finally the year of the first date when no word matched.
    if (!target)
        target = changes ? changes : (candidates.isEmpty() ? static_cast<QWidget *>(edtYY1) : candidates.first());
    target->setFocus(Qt::OtherFocusReason);
    // With the whole text selected, typing replaces the faulty value.
    if (auto *e = qobject_cast<QLineEdit *>(target))
        e->selectAll();
}

// Runs the simulation repeatedly with conditions supplied by HitReport and gives it the figures of
// each run. The runs go through the screen itself, so the grid and the fields change along with
// them.
bool TfrmBakenSimulation::runHitReport(const QDate &today)
{
    if (m_running || m_reporting)
        return false;
    if (m_env.errorLog)
        m_env.errorLog->writeOperation(kCaption, QStringLiteral("「的中情報出力」ボタン"));
    // Set before setRunning(false), which then disables the commands instead of enabling them.
    // They stay disabled between the runs, when m_running is false for a moment.
    m_reporting = true;
    m_reportStopped = false;
    setRunning(false);
    TSimulationJoken conditions;
    // Taken before the first run, because the callback overwrites the fields with the conditions
    // of each run.
    screenToJoken(conditions);
    HitReport report;
    QString error;
    const bool ok = report.run(
        m_env.programFolder, today, edtTekichuJohoMonths->text(), conditions,
        [this](const TSimulationJoken &j, HitReport::Totals *t) {
            // Asked before each run, since the main window may have been told to close during the
            // one before.
            if (m_reportStopped)
                return false;
            jokenToScreen(j);
            // A run that was refused, failed or stopped has no totals to offer. False is returned
            // then, so its partial figures do not enter the report.
            if (startSimulation() != 0 || m_totals.isEmpty())
                return false;
            t->stake = m_totals.stake;
            t->payout = m_totals.payout;
            t->hitRaces = m_totals.hitCount;
            t->boughtRaces = m_totals.boughtRaces;
            return true;
        },
        m_env.messenger, &error);
    // Cleared before the call below, which would otherwise leave the commands disabled.
    m_reporting = false;
    setRunning(false);
    if (!ok && m_env.messenger)
        m_env.messenger->error(QStringLiteral("的中情報を書き込めません ： %1").arg(error));
    return ok;
}

bool TfrmBakenSimulation::exportCsv(const QString &fileName)
{
    // The same file as the console's simulate --csv.
    QString error;
    if (!writeFileAtomic(fileName, simulationCsv(m_rows, m_totals), &error)) {
        if (m_env.messenger)
            m_env.messenger->error(QStringLiteral("CSVファイルを書き込めません ： %1").arg(error));
        return false;
    }
    return true;
}

void TfrmBakenSimulation::closeEvent(QCloseEvent *event)
{
    if (running()) {
        // The engine is still at work beneath the event loop that delivered this close, and it
        // uses this object. Closing has to wait until the run is over.
        event->ignore();
        return;
    }
    if (m_env.errorLog)
        m_env.errorLog->writeOperation(kCaption, QStringLiteral("終了"));
    if (m_env.config) {
        // Inside an MDI area it is the frame that gets maximized, not this widget. The size is
        // stored only for a window that is not maximized, so the last normal size survives a close
        // in the maximized state.
        const QWidget *frame = parentWidget() && parentWidget()->inherits("QMdiSubWindow") ? parentWidget() : this;
        m_env.config->ChildFormMaximize = frame->isMaximized();
        if (!frame->isMaximized()) {
            m_env.config->FormBakenSimulationHeight = height();
            m_env.config->FormBakenSimulationWidth = width();
        }
        TSimulationJoken j;
        screenToJoken(j);
        // The screen state goes into the settings file with the configuration, in one write
        // (a failed save has shown its message; the screen closes all the same).
        const int conditionsHeight = splSimulation->sizes().value(0);
        // The lambda reads j by reference and so relies on save calling it before returning. The
        // height is stored under the same section and key that the constructor reads.
        m_env.config->save([&j, conditionsHeight](IniFile &ini) {
            j.writeSettings(ini);
            ini.writeInteger(kWindowSection, QStringLiteral("FormBakenSimulationSplitter"), conditionsHeight);
        });
    }
    QWidget::closeEvent(event);
}

} // namespace mirvek
