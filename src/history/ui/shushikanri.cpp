/*
 * Runs a window that searches a betting log and shows the outcome as a per-race grid, a per-bet
 * grid, a totals row and a running-balance chart, with CSV export. The constructor builds the
 * widgets, fills the code lists and then brings the enabled states in line with the check boxes. A
 * search turns the fields into a HistoryRequest, hands it to VotingHistory and redraws through
 * showResults from what that object then holds. The per-bet grid is a view: m_detailRows holds
 * indexes into the history's records, so race clicks and header sorts only choose or reorder
 * indexes. Window size and column widths are read from the config while building and written back
 * on close.
 */
#include "history/ui/shushikanri.h"

#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/config.h"
#include "app/errorlog.h"
#include "app/ui/formutil.h"
#include "app/ui/progress.h"
#include "app/utils.h"
#include "base/atomicfile.h"
#include "base/eventpump.h"
#include "simulation/ui/balanceaxes.h"
#include "base/messenger.h"
#include "base/resultcodes.h"

namespace mirvek {

namespace {

const QString kCaption = QStringLiteral("投票履歴");
const QString kCsvTitle = QStringLiteral("CSV出力");

// The position is the course code: a search formats the chosen index as two digits, so 東京 at index
// 5 becomes "05". Entry 0 is blank and means no filter. Reordering or inserting names changes what
// is searched.
const QStringList kCourses { QString(), QStringLiteral("札幌"), QStringLiteral("函館"), QStringLiteral("福島"),
    QStringLiteral("新潟"), QStringLiteral("東京"), QStringLiteral("中山"), QStringLiteral("中京"),
    QStringLiteral("京都"), QStringLiteral("阪神"), QStringLiteral("小倉") };

// Column 0 has no heading and stays empty as a narrow margin; setRow is called with first column 1
// to skip it.
const QStringList kRaceColumns { QString(), QStringLiteral("日付"), QStringLiteral("場名"), QStringLiteral("R"),
    QStringLiteral("投票数"), QStringLiteral("合計点数"), QStringLiteral("合計購入金額"), QStringLiteral("的中"),
    QStringLiteral("合計払戻金額"), QStringLiteral("合計返還金額"), QStringLiteral("合計投票収支") };
// Holds one width per entry of kRaceColumns. buildResults indexes it by that list's size, so the
// two must grow together.
const int kRaceWidths[] = { 16, 80, 56, 32, 56, 64, 90, 56, 90, 90, 90 };

// After the blank margin come twelve data columns, in the same order as the twelve config widths
// listed in buildResults and closeEvent. The sort key is the column number minus 1, so the order
// also has to suit sortedHistoryRows.
const QStringList kDetailColumns { QString(), QStringLiteral("番号"), QStringLiteral("時刻"), QStringLiteral("場名"),
    QStringLiteral("R"), QStringLiteral("買い目"), QStringLiteral("点数"), QStringLiteral("単価"),
    QStringLiteral("購入金額"), QStringLiteral("的中"), QStringLiteral("払戻金額"), QStringLiteral("返還金額"),
    QStringLiteral("投票収支") };

// There is no margin column here: showResults writes the values from column 0, in the order
// HistoryTotals::lines() gives them.
const QStringList kTotalColumns { QStringLiteral("レース数"), QStringLiteral("購入金額"), QStringLiteral("返還金額"),
    QStringLiteral("正味購入金額"), QStringLiteral("払戻金額"), QStringLiteral("収支"), QStringLiteral("レース的中率"),
    QStringLiteral("回収率") };

// Gives an empty, read-only grid with single-row selection, owned by the parent. Callers set the
// row count before they fill it.
QTableWidget *makeGrid(QWidget *parent, const QString &name, const QStringList &columns)
{
    auto *grid = new QTableWidget(0, int(columns.size()), parent);
    grid->setObjectName(name);
    grid->setHorizontalHeaderLabels(columns);
    grid->verticalHeader()->hide();
    // buildResults counts on this row height of 21 when it fixes the height of the totals grid;
    // change both together.
    grid->verticalHeader()->setDefaultSectionSize(21);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    return grid;
}

// Writes the texts into an existing row, starting at firstColumn. The table owns the items and
// deletes the one it replaces, so refilling a row needs no clearing first.
void setRow(QTableWidget *grid, int row, const QStringList &cells, int firstColumn)
{
    for (int c = 0; c < cells.size(); ++c) {
        auto *item = new QTableWidgetItem(cells[c]);
        // Numbers and money right, texts left.
        const QString &t = cells[c];
        // Judged by the first character: "1,200" and "-300" go right, while "2024/05/01" and
        // "10:35" start with a digit but stay left because of the slash or colon.
        const bool number = !t.isEmpty() && (t[0].isDigit() || t[0] == QLatin1Char('-'))
            && !t.contains(QLatin1Char('/')) && !t.contains(QLatin1Char(':'));
        item->setTextAlignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        grid->setItem(row, firstColumn + c, item);
    }
}

QComboBox *combo(QWidget *parent, const QString &name, const QStringList &items)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItems(items);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

// Rounds an axis step up to 1, 2 or 5 times a power of ten, and to no less than 1, so that tick
// labels are round numbers.
double niceStep(double raw)
{
    // The negated comparison also catches NaN, and it keeps 0 and negative values away from log10.
    if (!(raw > 1.0))
        return 1.0;
    // For 340 the logarithm is about 2.53, so the magnitude is 100; 100 and 200 are too small and
    // the result is 500.
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : { 1.0, 2.0, 5.0 }) {
        if (raw <= m * magnitude)
            return m * magnitude;
    }
    // Reached when raw lies above 5 times its magnitude: 700 gives 1000.
    return 10.0 * magnitude;
}

} // namespace

// Keeps its own copy of the environment, but the pointers in it are not owned: those objects must
// live as long as this window uses them. Config, error log, messenger and progress are tested for
// null before use.
TfrmShushiKanri::TfrmShushiKanri(const Environment &env, QWidget *parent)
    : QWidget(parent)
    , m_env(env)
    , m_history(std::make_unique<VotingHistory>(env.programFolder, env.database, env.errorLog))
{
    setObjectName(QStringLiteral("frmShushiKanri"));
    setWindowTitle(kCaption);
    if (m_env.errorLog)
        m_env.errorLog->writeOperation(kCaption, QStringLiteral("起動"));
    // After this chooseFile is always set, so the CSV button can call it without a test. A
    // cancelled dialog gives an empty name.
    if (!m_env.chooseFile) {
        m_env.chooseFile = [this](const QString &title, const QString &folder) {
            return QFileDialog::getSaveFileName(this, title, folder, QStringLiteral("CSVファイル（*.csv）(*.csv)"));
        };
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(buildSearch());
    layout->addWidget(buildResults(), 1);

    // Needs the combo boxes made by buildSearch. The four handlers after it are called by hand
    // because no signal has fired yet, and without them the dependent fields would not match the
    // initial state of their switches.
    fillLists();
    rgrKensakuHohoClick();
    chkKaisaiYMDRangeClick();
    chkKyoriRangeClick();
    chkTosuRangeClick();

    const QDate today = QDate::currentDate();
    // Only year and month are preset, the month with two digits, so March shows as "03".
    edtYY1->setText(QString::number(today.year()));
    edtMM1->setText(QString::asprintf("%.2d", today.month()));
    // A stored height of 0 counts as no saved size and leads to the default. A stored width is
    // raised to at least 600.
    if (m_env.config && m_env.config->FormShushiKanriHeight > 0)
        resize(std::max(600, m_env.config->FormShushiKanriWidth), m_env.config->FormShushiKanriHeight);
    else
        resize(1000, 720);
}

TfrmShushiKanri::~TfrmShushiKanri() = default;

// Creates the search fields and connects their signals at the end, once all the widgets the
// handlers touch exist. The database-backed lists stay empty here until fillLists runs.
QWidget *TfrmShushiKanri::buildSearch()
{
    auto *box = new QGroupBox(QStringLiteral("検索条件"), this);
    auto *v = new QVBoxLayout(box);

    auto *dates = new QHBoxLayout;
    dates->addWidget(new QLabel(QStringLiteral("レース日付："), box));
    edtYY1 = numberEdit(box, QStringLiteral("edtYY1"), 4, QStringLiteral("*"));
    edtMM1 = numberEdit(box, QStringLiteral("edtMM1"), 2, QStringLiteral("*"));
    edtDD1 = numberEdit(box, QStringLiteral("edtDD1"), 2, QStringLiteral("*"));
    edtYY2 = numberEdit(box, QStringLiteral("edtYY2"), 4, QStringLiteral("*"));
    edtMM2 = numberEdit(box, QStringLiteral("edtMM2"), 2, QStringLiteral("*"));
    edtDD2 = numberEdit(box, QStringLiteral("edtDD2"), 2, QStringLiteral("*"));
    for (QLineEdit *e : { edtYY1, edtMM1, edtDD1 })
        dates->addWidget(e);
    dates->addWidget(new QLabel(QStringLiteral("～"), box));
    for (QLineEdit *e : { edtYY2, edtMM2, edtDD2 })
        dates->addWidget(e);
    chkKaisaiYMDRange = new QCheckBox(QStringLiteral("範囲指定"), box);
    chkKaisaiYMDRange->setObjectName(QStringLiteral("chkKaisaiYMDRange"));
    dates->addWidget(chkKaisaiYMDRange);
    dates->addSpacing(16);
    // The order of the captions matters: id 1 is tested elsewhere as the detailed search.
    rgrKensakuHoho
        = radioGroup(box, QStringLiteral("rgrKensakuHoho"), { QStringLiteral("日付"), QStringLiteral("詳細") }, dates);
    dates->addStretch();
    v->addLayout(dates);

    grpDetail = new QGroupBox(QStringLiteral("詳細検索条件"), box);
    grpDetail->setObjectName(QStringLiteral("grpDetail"));
    auto *g = new QGridLayout(grpDetail);
    auto label = [this](const QString &t) { return new QLabel(t, grpDetail); };
    // This and the other boxes made with an empty list get their items from fillLists, except
    // cboTrack, which chkTrackDetailClick fills.
    cboGrade = combo(grpDetail, QStringLiteral("cboGrade"), {});
    cboJuryo = combo(grpDetail, QStringLiteral("cboJuryo"), {});
    cboShubetsu = combo(grpDetail, QStringLiteral("cboShubetsu"), {});
    cboJoken = combo(grpDetail, QStringLiteral("cboJoken"), {});
    cboKigo = combo(grpDetail, QStringLiteral("cboKigo"), {});
    cboTrack = combo(grpDetail, QStringLiteral("cboTrack"), {});
    chkTrackDetail = new QCheckBox(QStringLiteral("詳細指定"), grpDetail);
    chkTrackDetail->setObjectName(QStringLiteral("chkTrackDetail"));
    edtKyori1 = numberEdit(grpDetail, QStringLiteral("edtKyori1"), 4);
    edtKyori2 = numberEdit(grpDetail, QStringLiteral("edtKyori2"), 4);
    chkKyoriRange = new QCheckBox(QStringLiteral("範囲指定"), grpDetail);
    chkKyoriRange->setObjectName(QStringLiteral("chkKyoriRange"));
    cboBaba = combo(grpDetail, QStringLiteral("cboBaba"), {});
    cboTenko = combo(grpDetail, QStringLiteral("cboTenko"), {});
    edtTosu1 = numberEdit(grpDetail, QStringLiteral("edtTosu1"), 2);
    edtTosu2 = numberEdit(grpDetail, QStringLiteral("edtTosu2"), 2);
    chkTosuRange = new QCheckBox(QStringLiteral("範囲指定"), grpDetail);
    chkTosuRange->setObjectName(QStringLiteral("chkTosuRange"));
    cboJomei = combo(grpDetail, QStringLiteral("cboJomei"), kCourses);
    // The index is cast straight to HistoryDetail::Area, so the entries must keep the order of
    // that enum.
    cboArea
        = combo(grpDetail, QStringLiteral("cboArea"), { QString(), QStringLiteral("中央"), QStringLiteral("地方") });

    g->addWidget(label(QStringLiteral("グレード：")), 0, 0, Qt::AlignRight);
    g->addWidget(cboGrade, 0, 1);
    g->addWidget(label(QStringLiteral("重量種別：")), 0, 2, Qt::AlignRight);
    g->addWidget(cboJuryo, 0, 3);
    g->addWidget(label(QStringLiteral("競走種別：")), 0, 4, Qt::AlignRight);
    g->addWidget(cboShubetsu, 0, 5);
    g->addWidget(label(QStringLiteral("競走条件：")), 0, 6, Qt::AlignRight);
    g->addWidget(cboJoken, 0, 7);
    g->addWidget(label(QStringLiteral("競走記号：")), 1, 0, Qt::AlignRight);
    g->addWidget(cboKigo, 1, 1);
    g->addWidget(label(QStringLiteral("トラック：")), 1, 2, Qt::AlignRight);
    auto *track = new QHBoxLayout;
    track->addWidget(cboTrack);
    track->addWidget(chkTrackDetail);
    g->addLayout(track, 1, 3);
    g->addWidget(label(QStringLiteral("距離：")), 1, 4, Qt::AlignRight);
    auto *kyori = new QHBoxLayout;
    kyori->addWidget(edtKyori1);
    kyori->addWidget(new QLabel(QStringLiteral("m ～"), grpDetail));
    kyori->addWidget(edtKyori2);
    kyori->addWidget(new QLabel(QStringLiteral("m"), grpDetail));
    kyori->addWidget(chkKyoriRange);
    g->addLayout(kyori, 1, 5);
    g->addWidget(label(QStringLiteral("馬場状態：")), 1, 6, Qt::AlignRight);
    g->addWidget(cboBaba, 1, 7);
    g->addWidget(label(QStringLiteral("天候：")), 2, 0, Qt::AlignRight);
    g->addWidget(cboTenko, 2, 1);
    g->addWidget(label(QStringLiteral("出走頭数：")), 2, 2, Qt::AlignRight);
    auto *tosu = new QHBoxLayout;
    tosu->addWidget(edtTosu1);
    tosu->addWidget(new QLabel(QStringLiteral("頭 ～"), grpDetail));
    tosu->addWidget(edtTosu2);
    tosu->addWidget(new QLabel(QStringLiteral("頭"), grpDetail));
    tosu->addWidget(chkTosuRange);
    g->addLayout(tosu, 2, 3);
    g->addWidget(label(QStringLiteral("場名：")), 2, 4, Qt::AlignRight);
    g->addWidget(cboJomei, 2, 5);
    g->addWidget(label(QStringLiteral("地区：")), 2, 6, Qt::AlignRight);
    g->addWidget(cboArea, 2, 7);
    // Column 8 holds nothing and takes the spare width, which keeps the eight used columns
    // together on the left.
    g->setColumnStretch(8, 1);
    v->addWidget(grpDetail);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("投票場所："), box));
    cboTohyoArea = combo(box, QStringLiteral("cboTohyoArea"), kCourses);
    bottom->addWidget(cboTohyoArea);
    auto *betBox = new QGroupBox(QStringLiteral("賭式"), box);
    auto *betLayout = new QHBoxLayout(betBox);
    betLayout->setContentsMargins(4, 2, 4, 2);
    // The checked id goes into the request as the bet type, so the order of these captions carries
    // meaning and 0 stands for all types.
    rgrBetType = radioGroup(betBox, QStringLiteral("rgrBetType"),
        { QStringLiteral("すべて"), QStringLiteral("単勝"), QStringLiteral("複勝"), QStringLiteral("枠連"),
            QStringLiteral("馬連"), QStringLiteral("ワイド"), QStringLiteral("馬単"), QStringLiteral("３連複"),
            QStringLiteral("３連単") },
        betLayout);
    bottom->addWidget(betBox);
    bottom->addStretch();
    btnKensaku = new QPushButton(QStringLiteral("検索"), box);
    btnKensaku->setObjectName(QStringLiteral("btnKensaku"));
    btnCsv = new QPushButton(kCsvTitle, box);
    btnCsv->setObjectName(QStringLiteral("btnCsv"));
    btnClose = new QPushButton(QStringLiteral("閉じる"), box);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    for (QPushButton *b : { btnKensaku, btnCsv, btnClose })
        bottom->addWidget(b);
    v->addLayout(bottom);

    // idClicked is emitted for user clicks only, while toggled also follows a setChecked call.
    // Code that switches the search mode itself must therefore call rgrKensakuHohoClick too.
    connect(rgrKensakuHoho, &QButtonGroup::idClicked, this, [this] { rgrKensakuHohoClick(); });
    connect(chkKaisaiYMDRange, &QCheckBox::toggled, this, [this] { chkKaisaiYMDRangeClick(); });
    connect(chkTrackDetail, &QCheckBox::toggled, this, [this] { chkTrackDetailClick(); });
    connect(cboTrack, &QComboBox::currentIndexChanged, this, [this] { cboTrackChange(); });
    connect(chkKyoriRange, &QCheckBox::toggled, this, [this] { chkKyoriRangeClick(); });
    connect(chkTosuRange, &QCheckBox::toggled, this, [this] { chkTosuRangeClick(); });
    connect(cboTohyoArea, &QComboBox::currentIndexChanged, this, [this] { cboTohyoAreaChange(); });
    connect(btnKensaku, &QPushButton::clicked, this, [this] { btnKensakuClick(); });
    // The success message appears only after a name was chosen and exportCsv returned true;
    // exportCsv reports its own failure.
    connect(btnCsv, &QPushButton::clicked, this, [this] {
        logButton(kCsvTitle);
        const QString f = m_env.chooseFile(kCsvTitle, m_env.programFolder);
        if (!f.isEmpty() && exportCsv(f) && m_env.messenger)
            m_env.messenger->information(QStringLiteral("CSVファイルを出力しました"));
    });
    connect(btnClose, &QPushButton::clicked, this, [this] {
        logButton(QStringLiteral("閉じる"));
        // Inside an MDI area the frame is closed instead. QMdiSubWindow passes the close on to its
        // content, so closeEvent still runs and the layout is saved.
        if (parentWidget() && parentWidget()->inherits("QMdiSubWindow"))
            parentWidget()->close();
        else
            close();
    });
    return box;
}

// Builds the race, detail and chart panes in a splitter with the totals below, then draws once.
// Nothing here may call showResults earlier, since it writes to all of these widgets.
QWidget *TfrmShushiKanri::buildResults()
{
    splResults = new QSplitter(Qt::Vertical, this);
    splResults->setObjectName(QStringLiteral("splResults"));
    splResults->setChildrenCollapsible(false);

    auto *racePanel = new QWidget(splResults);
    auto *rv = new QVBoxLayout(racePanel);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->addWidget(new QLabel(QStringLiteral("レース毎："), racePanel));
    grdRace = makeGrid(racePanel, QStringLiteral("grdRace"), kRaceColumns);
    for (int i = 0; i < kRaceColumns.size(); ++i)
        grdRace->setColumnWidth(i, kRaceWidths[i]);
    rv->addWidget(grdRace);
    // Both signals are needed: cellClicked also fires on the row that is already current, which
    // brings back its bets after a search listed them all, and currentCellChanged follows the
    // keyboard. A click on a new row triggers both, and the second call rebuilds the same list.
    connect(grdRace, &QTableWidget::cellClicked, this, [this](int row, int) { grdRaceClickCell(row); });
    connect(grdRace, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        // The row is -1 when no cell is current, for example after the grid is emptied.
        if (row >= 0)
            grdRaceClickCell(row);
    });

    auto *detailPanel = new QWidget(splResults);
    auto *dv = new QVBoxLayout(detailPanel);
    dv->setContentsMargins(0, 0, 0, 0);
    dv->addWidget(new QLabel(QStringLiteral("詳細："), detailPanel));
    grdDetail = makeGrid(detailPanel, QStringLiteral("grdDetail"), kDetailColumns);
    grdDetail->setColumnWidth(0, 16);
    // Without a config the columns after the margin keep Qt's default widths.
    if (m_env.config) {
        const TConfig &c = *m_env.config;
        const int widths[] = { c.ColShushiKanriDetailUkeNo, c.ColShushiKanriDetailTime, c.ColShushiKanriDetailJomei,
            c.ColShushiKanriDetailRaceNo, c.ColShushiKanriDetailKaime, c.ColShushiKanriDetailTensu,
            c.ColShushiKanriDetailTanka, c.ColShushiKanriDetailKonyuKingaku, c.ColShushiKanriDetailTekichu,
            c.ColShushiKanriDetailHaraimodoshiKingaku, c.ColShushiKanriDetailHenkanKingaku,
            c.ColShushiKanriDetailBetShushi };
        // The shift by one skips the margin column. The lower limit of 16 keeps a column with a
        // stored width of 0 visible and draggable.
        for (int i = 0; i < 12; ++i)
            grdDetail->setColumnWidth(i + 1, std::max(16, widths[i]));
    }
    grdDetail->horizontalHeader()->setSectionsClickable(true);
    // Sorting goes through grdDetailClickSort and not the table's own sorting, which would compare
    // cell texts and move rows out of step with m_detailRows.
    connect(grdDetail->horizontalHeader(), &QHeaderView::sectionClicked, this,
        [this](int column) { grdDetailClickSort(column); });
    dv->addWidget(grdDetail);

    auto *chartPanel = new QWidget(splResults);
    auto *cv = new QVBoxLayout(chartPanel);
    cv->setContentsMargins(0, 0, 0, 0);
    auto *chartHead = new QHBoxLayout;
    // What the axes count stands above the chart: inside a chart this short Qt cuts axis titles to "…".
    lblChartAxes = new QLabel(chartPanel);
    lblChartAxes->setObjectName(QStringLiteral("lblChartAxes"));
    chartHead->addWidget(lblChartAxes);
    // showChart reads id 1 as per day and anything else as per race.
    rgrChartUnit = radioGroup(
        chartPanel, QStringLiteral("rgrChartUnit"), { QStringLiteral("レース毎"), QStringLiteral("日毎") }, chartHead);
    chartHead->addStretch();
    cv->addLayout(chartHead);
    auto *chart = new QChart;
    chart->legend()->hide();
    chart->setMargins(QMargins(2, 2, 2, 2));
    m_series = new QLineSeries(chart);
    m_series->setPointsVisible(true);
    // The series has to be in the chart before axes can be attached to it. The chart owns the
    // series from here on.
    chart->addSeries(m_series);
    // Only the axes are created here; showChart finds them again through the chart and sets their
    // ranges and ticks.
    const BalanceAxes axes = addBalanceAxes(chart, QStringLiteral("axisCount"), font());
    m_series->attachAxis(axes.x);
    m_series->attachAxis(axes.y);
    // The view takes ownership of the chart, so m_chart and m_series live as long as this widget
    // tree.
    m_chart = new QChartView(chart, chartPanel);
    m_chart->setObjectName(QStringLiteral("chtShushi"));
    m_chart->setRenderHint(QPainter::Antialiasing);
    m_chart->setMinimumHeight(120);
    cv->addWidget(m_chart, 1);
    connect(rgrChartUnit, &QButtonGroup::idClicked, this, [this] { showChart(); });

    auto *totalPanel = new QWidget(this);
    auto *tv = new QVBoxLayout(totalPanel);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->addWidget(new QLabel(QStringLiteral("総合計："), totalPanel));
    grdTotal = makeGrid(totalPanel, QStringLiteral("grdTotal"), kTotalColumns);
    grdTotal->setRowCount(1);
    grdTotal->setSelectionMode(QAbstractItemView::NoSelection);
    grdTotal->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grdTotal->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grdTotal->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for the header, one row of 21 and the frame at top and bottom. Both scroll bars are
    // off, so a height that is too small would cut off the row.
    grdTotal->setFixedHeight(grdTotal->horizontalHeader()->sizeHint().height() + 21 + 2 * grdTotal->frameWidth());
    tv->addWidget(grdTotal);
    lblUnsettled = new QLabel(totalPanel);
    lblUnsettled->setObjectName(QStringLiteral("lblUnsettled"));
    tv->addWidget(lblUnsettled);

    const int raceHeight
        = m_env.config && m_env.config->ShushiKanriRaceHeight > 0 ? m_env.config->ShushiKanriRaceHeight : 168;
    // The order is race, detail, chart. Only the first height is remembered between sessions.
    splResults->setSizes({ raceHeight, 200, 130 });

    auto *panel = new QWidget(this);
    auto *pv = new QVBoxLayout(panel);
    pv->setContentsMargins(0, 0, 0, 0);
    pv->addWidget(splResults, 1);
    pv->addWidget(totalPanel);
    // The first draw comes before any search and gives the grids and chart axes a defined state.
    showResults();
    return panel;
}

// Loads each code table into its SelectionList and, where a box is given, shows the items in it.
// One table that fails or is empty does not stop the others.
void TfrmShushiKanri::fillLists()
{
    // One row of the loading table. A null box means the list is only loaded and is shown by other
    // code.
    struct ListDef
    {
        QComboBox *box;
        SelectionList *list;
        const char *table;
        const char *column;
        const char *emptyMessage; ///< nullptr: an empty table is not reported
    };
    // The track list has no box because cboTrack switches between this full list and three broad
    // groups.
    const ListDef lists[] = {
        { cboGrade, &m_grades, "グレードコード", "名称", "グレードマスタがありません" },
        { cboJuryo, &m_weights, "重量種別コード", "名称", "重量種別マスタがありません" },
        { cboShubetsu, &m_kinds, "競走種別コード", "略名(8文字)", "競走種別マスタがありません" },
        { cboJoken, &m_conditions, "競走条件コード", "名称", nullptr },
        { cboKigo, &m_symbols, "競走記号コード", "名称", "競走記号マスタがありません" },
        { cboBaba, &m_goings, "馬場状態コード", "名称", nullptr },
        { cboTenko, &m_weathers, "天候コード", "名称", nullptr },
        { nullptr, &m_tracks, "トラックコード", "名称", "トラックマスタがありません" },
    };
    for (const ListDef &d : lists) {
        bool empty = false;
        QString error;
        // A read error goes only to the log, while an empty table warns the user if it has a
        // message. The two cases exclude each other, so a failed read is not also reported as
        // empty.
        if (!historyCodeList(
                m_env.database, QString::fromUtf8(d.table), QString::fromUtf8(d.column), d.list, &empty, &error)) {
            if (m_env.errorLog)
                m_env.errorLog->quietError(rc::Unexpected, QStringLiteral("投票履歴 - 生成"), QString(), error);
        } else if (empty && d.emptyMessage && m_env.messenger) {
            m_env.messenger->warning(QString::fromUtf8(d.emptyMessage));
        }
        // The box must hold exactly the list's items in their order, because comboCode uses the
        // box index to look up the code.
        if (d.box) {
            d.box->clear();
            d.box->addItems(d.list->items);
        }
    }
    // Has to follow the loop, since it may copy the items of m_tracks into cboTrack.
    chkTrackDetailClick();
}

void TfrmShushiKanri::logButton(const QString &caption)
{
    if (m_env.errorLog)
        m_env.errorLog->writeOperation(kCaption, QStringLiteral("「%1」ボタン").arg(caption));
}

// Disabling the group disables every field inside it. Their contents stay, but a search by date
// does not read them.
void TfrmShushiKanri::rgrKensakuHohoClick()
{
    grpDetail->setEnabled(rgrKensakuHoho->checkedId() == 1);
}

// The second date counts only with the range box checked; otherwise the first date supplies both
// ends of the period.
void TfrmShushiKanri::chkKaisaiYMDRangeClick()
{
    for (QLineEdit *e : { edtYY2, edtMM2, edtDD2 })
        e->setEnabled(chkKaisaiYMDRange->isChecked());
}

// Swaps the contents of cboTrack, and with them the meaning of its index: a position in m_tracks
// when checked, a track group when not. btnKensakuClick tests the same check box to choose between
// the two.
void TfrmShushiKanri::chkTrackDetailClick()
{
    // Clearing and refilling would each change the index and fire the handler midway, so signals
    // are held back and the handler is called once at the end.
    cboTrack->blockSignals(true);
    cboTrack->clear();
    if (chkTrackDetail->isChecked())
        cboTrack->addItems(m_tracks.items);
    else
        cboTrack->addItems({ QString(), QStringLiteral("芝"), QStringLiteral("ダート"), QStringLiteral("障害") });
    cboTrack->blockSignals(false);
    cboTrackChange();
}

void TfrmShushiKanri::cboTrackChange()
{
    cboTrack->setToolTip(cboTrack->currentText());
}

void TfrmShushiKanri::chkKyoriRangeClick()
{
    edtKyori2->setEnabled(chkKyoriRange->isChecked());
}

void TfrmShushiKanri::chkTosuRangeClick()
{
    edtTosu2->setEnabled(chkTosuRange->isChecked());
}

void TfrmShushiKanri::cboTohyoAreaChange()
{
    // The voting place filters what is shown; the next search applies it.
    cboTohyoArea->setToolTip(cboTohyoArea->currentText());
}

// Looks up the code at the box's index. An empty box has index -1, for which value() gives an
// empty string instead of failing.
QString TfrmShushiKanri::comboCode(QComboBox *box, const SelectionList &list) const
{
    return list.codes.value(box->currentIndex());
}

// Checks the dates, builds the request, runs the search and redraws. Returns true only for rc::Ok
// with at least one record; bad dates leave the earlier results on screen.
bool TfrmShushiKanri::btnKensakuClick()
{
    logButton(QStringLiteral("検索"));
    HistoryRequest request;
    QDate first, last;
    // An empty return text means the date is valid. One entry yields a first and a last day, so a
    // single date field can already describe a period.
    QString message = checkHistoryDate({ edtYY1->text(), edtMM1->text(), edtDD1->text() }, &first, &last);
    if (message.isEmpty()) {
        request.from = first;
        request.to = last;
        // This call overwrites both first and last, which is why request.from is set before it. Of
        // the second date only the last day is used.
        if (chkKaisaiYMDRange->isChecked()) {
            message = checkHistoryDate({ edtYY2->text(), edtMM2->text(), edtDD2->text() }, &first, &last);
            request.to = last;
        }
    }
    if (!message.isEmpty()) {
        if (m_env.messenger)
            m_env.messenger->warning(message);
        return false;
    }
    request.byDetail = rgrKensakuHoho->checkedId() == 1;
    // In date mode request.detail keeps its defaults, whatever the disabled fields contain.
    if (request.byDetail) {
        HistoryDetail &d = request.detail;
        d.grade = comboCode(cboGrade, m_grades);
        d.weightKind = comboCode(cboJuryo, m_weights);
        d.raceKind = comboCode(cboShubetsu, m_kinds);
        d.raceCondition = comboCode(cboJoken, m_conditions);
        d.raceSymbol = comboCode(cboKigo, m_symbols);
        // Just one of the two is set: an exact code from the full list, or the group taken from
        // the index, where ダート is 2. An index of -1 is raised to 0, the blank entry.
        if (chkTrackDetail->isChecked())
            d.trackCode = comboCode(cboTrack, m_tracks);
        else
            d.trackGroup = HistoryDetail::TrackGroup(std::max(0, cboTrack->currentIndex()));
        d.distance1 = edtKyori1->text();
        d.distance2 = edtKyori2->text();
        d.distanceRange = chkKyoriRange->isChecked();
        d.going = comboCode(cboBaba, m_goings);
        d.weather = comboCode(cboTenko, m_weathers);
        d.heads1 = edtTosu1->text();
        d.heads2 = edtTosu2->text();
        d.headsRange = chkTosuRange->isChecked();
        // Index 0 is the blank entry and -1 means no selection; both leave the course code unset.
        if (cboJomei->currentIndex() > 0)
            d.courseCode = QString::asprintf("%.2d", cboJomei->currentIndex());
        d.area = HistoryDetail::Area(std::max(0, cboArea->currentIndex()));
    }
    // checkedId is -1 when no button is checked, which is treated as all bet types.
    request.betType = std::max(0, rgrBetType->checkedId());
    // Stands outside the detail block, so the voting place filters both kinds of search.
    if (cboTohyoArea->currentIndex() > 0)
        request.area = QString::asprintf("%.2d", cboTohyoArea->currentIndex());

    TfrmProgress *progress = m_env.progress;
    if (progress)
        progress->showMessage(QStringLiteral("投票履歴を読み込んでいます"), true, true);
    // The callback pumps events while the search runs. Without this, another click on the search
    // button could start a second search on the same m_history inside the first.
    setEnabled(false);
    // The call with done at 0 sets the bar's maximum, and each later one advances it by a step.
    // Returning false, after the user cancels, asks the search to stop.
    const int result = m_history->search(request, [progress](int done, int total) {
        if (progress) {
            if (done == 0)
                progress->setMax(total);
            else
                progress->stepBy();
        }
        // Lets the progress window repaint and its cancel click arrive before cancelled() is read.
        pumpEvents();
        return !(progress && progress->cancelled());
    });
    setEnabled(true);
    if (progress)
        progress->closeProgress();
    // New results start in the history's own order. The direction needs no reset, because the next
    // header click finds a different column and starts ascending.
    m_sortColumn = -1;
    // Runs whatever the result, and before any message, because m_detailRows may still hold
    // indexes from the previous search that no longer fit the new records.
    showResults();
    // Failure and no match give a warning, success without records an information. Any other code
    // ends without a message and returns false.
    if (result == rc::Failed || result == rc::NothingFound) {
        if (m_env.messenger)
            m_env.messenger->warning(m_history->message());
        return false;
    }
    if (result == rc::Ok && m_history->records().isEmpty()) {
        if (m_env.messenger)
            m_env.messenger->information(m_history->message());
        return false;
    }
    return result == rc::Ok;
}

// Redraws all grids, the unsettled note and the chart from m_history, listing the bets of every
// race until one is picked.
void TfrmShushiKanri::showResults()
{
    const QList<HistoryRaceRow> &races = m_history->races();
    // Changing the row count can move the current cell and so call grdRaceClickCell. The full list
    // is shown further down, so it replaces whatever that call displayed.
    grdRace->setRowCount(int(races.size()));
    for (int i = 0; i < races.size(); ++i)
        setRow(grdRace, i, historyRaceCells(races[i]), 1);
    QList<int> all;
    for (int i = 0; i < m_history->records().size(); ++i)
        all << i;
    showDetail(all);

    const HistoryTotals &t = m_history->totals();
    // Each line is a pair; only its second part is shown, as the headings come from kTotalColumns.
    const auto lines = t.lines();
    for (int c = 0; c < lines.size(); ++c) {
        auto *item = new QTableWidgetItem(lines[c].second);
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grdTotal->setItem(0, c, item);
    }
    // With nothing unsettled the text is emptied, which also removes a note left by an earlier
    // search.
    lblUnsettled->setText(t.unsettledBets > 0 ? QStringLiteral("払戻未確定：%1件（購入金額 %2円）は合計に含みません")
                                                    .arg(t.unsettledBets)
                                                    .arg(thousands(t.unsettledPurchase))
                                              : QString());
    showChart();
}

// Shows the given records and remembers their indexes for later sorting. A chosen sort column
// stays in force when another race is picked, until the next search resets it.
void TfrmShushiKanri::showDetail(const QList<int> &rows)
{
    // rows may refer to m_detailRows itself, as when a header click re-sorts, so from here on only
    // the member is used.
    m_detailRows = rows;
    // Column 1 is sort key 0 because the margin has no data; -1 means unsorted.
    if (m_sortColumn >= 1)
        m_detailRows = sortedHistoryRows(m_history->records(), m_detailRows, m_sortColumn - 1, m_sortAscending);
    grdDetail->setRowCount(int(m_detailRows.size()));
    for (int i = 0; i < m_detailRows.size(); ++i)
        setRow(grdDetail, i, historyDetailCells(m_history->records()[m_detailRows[i]]), 1);
}

// The race grid is not sortable, so its row number equals the index in races(). The check covers a
// row that no longer exists after a new search.
void TfrmShushiKanri::grdRaceClickCell(int row)
{
    if (row < 0 || row >= m_history->races().size())
        return;
    showDetail(m_history->races()[row].records);
}

// The empty margin column is ignored.
void TfrmShushiKanri::grdDetailClickSort(int column)
{
    if (column < 1 || column >= kDetailColumns.size())
        return;
    // A first click on column 8 sorts ascending, a second descending; moving to another column
    // starts ascending again.
    m_sortAscending = column == m_sortColumn ? !m_sortAscending : true;
    m_sortColumn = column;
    grdDetail->horizontalHeader()->setSortIndicatorShown(true);
    grdDetail->horizontalHeader()->setSortIndicator(column, m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    // Passes the rows now on show, so sorting keeps the restriction to one race.
    showDetail(m_detailRows);
}

// Plots the running balance against a count of races or days, and fits both axes to round steps.
// The points come straight from m_history, so the detail grid's selection and order have no
// effect.
void TfrmShushiKanri::showChart()
{
    const bool byDay = rgrChartUnit && rgrChartUnit->checkedId() == 1;
    const QList<BalancePoint> points = byDay ? m_history->balanceByDay() : m_history->balanceByRace();
    // The curve starts at zero before the first race or day, so n balances give n + 1 points.
    QList<QPointF> xy { QPointF(0, 0) };
    // Starting both at 0 keeps the zero line inside the range even when every balance is a gain or
    // every one a loss.
    double low = 0, high = 0;
    for (int i = 0; i < points.size(); ++i) {
        xy << QPointF(i + 1, double(points[i].balance));
        low = std::min(low, double(points[i].balance));
        high = std::max(high, double(points[i].balance));
    }
    m_series->replace(xy);
    const auto axes = m_chart->chart()->axes();
    for (QAbstractAxis *axis : axes) {
        auto *a = qobject_cast<QValueAxis *>(axis);
        if (!a)
            continue;
        // Dynamic ticks sit at the anchor plus multiples of the interval, so anchor 0 puts one on
        // zero and the others on round values.
        a->setTickType(QValueAxis::TicksDynamic);
        a->setTickAnchor(0);
        if (axis->orientation() == Qt::Horizontal) {
            const double last = std::max<double>(1, double(points.size()));
            // With 23 races 4.6 is rounded up to a step of 5 and the range becomes 0 to 25. With
            // no points the range is 0 to 1.
            const double step = niceStep(last / 5.0);
            a->setRange(0, std::ceil(last / step) * step);
            a->setTickInterval(step);
            lblChartAxes->setText(QStringLiteral("収支の推移　縦軸：累計収支（円）　横軸：")
                + (byDay ? QStringLiteral("日") : QStringLiteral("レース")));
        } else {
            // For balances from -1200 to 2500 the raw step of about 1233 becomes 2000, and the
            // range runs from -2000 to 4000.
            const double step = std::max(100.0, niceStep((high - low) / 3.0));
            // The upper end is at least one step above the lower. If all balances are 0, this
            // gives 0 to 100 instead of a range without height.
            a->setRange(
                std::floor(low / step) * step, std::max(std::ceil(high / step), std::floor(low / step) + 1) * step);
            a->setTickInterval(step);
        }
    }
}

// Writes the whole search result, not just the race or sort order shown in the detail grid. It is
// silent on success and leaves that message to the caller.
bool TfrmShushiKanri::exportCsv(const QString &fileName)
{
    QString error;
    if (!writeFileAtomic(fileName, historyCsv(*m_history), &error)) {
        if (m_env.messenger)
            m_env.messenger->error(QStringLiteral("CSVファイルを書き込めません ： %1").arg(error));
        return false;
    }
    return true;
}

// Copies the current layout into the config object; nothing is written when there is no config.
void TfrmShushiKanri::closeEvent(QCloseEvent *event)
{
    if (m_env.errorLog)
        m_env.errorLog->writeOperation(kCaption, QStringLiteral("終了"));
    if (m_env.config) {
        m_env.config->FormShushiKanriHeight = height();
        m_env.config->FormShushiKanriWidth = width();
        // The minimum of 40 also keeps the value above 0, which buildResults would read as no
        // saved height.
        m_env.config->ShushiKanriRaceHeight = quint16(std::max(40, splResults->sizes().value(0)));
        const int count = grdDetail->columnCount();
        // Must list the fields in the same order as the widths in buildResults, or columns would
        // swap widths at the next start.
        quint16 *widths[] = { &m_env.config->ColShushiKanriDetailUkeNo, &m_env.config->ColShushiKanriDetailTime,
            &m_env.config->ColShushiKanriDetailJomei, &m_env.config->ColShushiKanriDetailRaceNo,
            &m_env.config->ColShushiKanriDetailKaime, &m_env.config->ColShushiKanriDetailTensu,
            &m_env.config->ColShushiKanriDetailTanka, &m_env.config->ColShushiKanriDetailKonyuKingaku,
            &m_env.config->ColShushiKanriDetailTekichu, &m_env.config->ColShushiKanriDetailHaraimodoshiKingaku,
            &m_env.config->ColShushiKanriDetailHenkanKingaku, &m_env.config->ColShushiKanriDetailBetShushi };
        for (int i = 0; i < 12 && i + 1 < count; ++i)
            *widths[i] = quint16(grdDetail->columnWidth(i + 1));
    }
    QWidget::closeEvent(event);
}

} // namespace mirvek
