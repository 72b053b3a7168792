/*
 * Drives a race day's automatic voting from a grid of betting conditions. The grid is the working
 * store: each row keeps its whole condition as one text line in a hidden last column, and the
 * visible cells are painted from that line. The editor above works on m_editing, which is
 * validated and written as a line when a condition is appended or overwritten, and loaded from a
 * line when a row is selected. Starting a run builds a new rig, hands it the grid's lines and,
 * outside test mode, opens the voting channels; a timer then ticks the run until it reports its
 * end. Replay sends the same lines through a rig in a single call. Conditions, options and window
 * sizes are written out on closing, with the destructor saving the options if the close path was
 * skipped.
 */
#include "autovote/ui/autohandlescreen.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolTip>
#include <QTimer>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/errorlog.h"
#include "app/ui/dateinput.h"
#include "app/ui/formutil.h"
#include "autovote/autodrivesession.h"
#include "autovote/racedayrig.h"
#include "autovote/votingchannels.h"
#include "platform/feeddatalink.h"
#include "app/programfolder.h"
#include "simulation/ui/searchrows.h"
#include "autovote/conditionfile.h"
#include "autovote/ui/autohandleoption.h"
#include "autovote/ui/coursedialog.h"
#include "base/clock.h"
#include "base/fixedpoint.h"
#include "base/messenger.h"
#include "import/datamodule.h"
#include "race/raceselection.h"
#include "simulation/subjecthorses.h"
#include "simulation/ui/extractionframe.h"
#include "simulation/ui/subjecthorsedialog.h"

namespace mirvek {
namespace {

const QString kCaption = QStringLiteral("自動運転");
const QString kDatFilter = QStringLiteral("条件ファイル（*.dat）(*.dat)");
const QString kSimFilter = QStringLiteral("条件ファイル（*.sim）(*.sim)");
// The number of grid columns. Callers of columnText and cellText count from 1, while table items
// count from 0, so columns 1 to 29 sit at indexes 0 to 28 and the condition line sits at index 29,
// kLineColumn - 1.
constexpr int kLineColumn = 30;

// An id with no button in the group leaves the current choice as it was, so an out-of-range value
// in a record does not clear the radio buttons.
void check(QButtonGroup *group, int id)
{
    if (QAbstractButton *b = group->button(id))
        b->setChecked(true);
}

// Finds the list position of a numeric code. Empty codes are skipped because toInt() turns them
// into 0, which would match code 0. With codes "", "11" and "12", code 12 gives 2, while 13 is not
// found and falls back to entry 0.
int indexOfCode(const SelectionList &list, int code)
{
    for (int i = 0; i < list.codes.size(); ++i)
        if (!list.codes[i].isEmpty() && list.codes[i].toInt() == code)
            return i;
    return 0;
}

/** Simulation subject rules ↔ the condition's horse-selection block. */
void rulesToRecord(const TSimulationJoken &s, AutoHandleJokenRec &r)
{
    r.tsuJo = s.tsuJo;
    r.nagashiJiku = s.nagashiJiku;
    r.nagashiAite = s.nagashiAite;
    r.nagashiMulti = s.nagashiMulti;
    r.box = s.box;
    r.frm = s.frm;
}

// The reverse of rulesToRecord. The two must copy the same six fields, or a subject rule would be
// lost when a condition goes from the row to the editor and back.
void recordToRules(const AutoHandleJokenRec &r, TSimulationJoken &s)
{
    s.tsuJo = r.tsuJo;
    s.nagashiJiku = r.nagashiJiku;
    s.nagashiAite = r.nagashiAite;
    s.nagashiMulti = r.nagashiMulti;
    s.box = r.box;
    s.frm = r.frm;
}

} // namespace

// The order of construction matters. The options are loaded before buildBottom shows their
// amounts, the race and weight lists are read before buildEditor fills its combo boxes from them,
// and the editor and grid exist before clearEditor and loadStartupConditions write into them.
TfrmAutoHandle::TfrmAutoHandle(const Environment &env, QWidget *parent)
    : QWidget(parent)
    , m_env(env)
{
    setObjectName(QStringLiteral("frmAutoHandle"));
    setWindowTitle(kCaption);
    if (m_env.errorLog)
        m_env.errorLog->writeOperation(kCaption, QStringLiteral("起動"));
    // A caller may supply its own file chooser; otherwise Qt's dialogs are used. Either way an
    // empty result means that no file was chosen, and the button handlers rely on that.
    if (!m_env.chooseFile) {
        m_env.chooseFile = [this](const QString &title, const QString &folder, const QString &filter, bool save) {
            return save ? QFileDialog::getSaveFileName(this, title, folder, filter)
                        : QFileDialog::getOpenFileName(this, title, folder, filter);
        };
    }
    m_options
        = std::make_unique<TAutoHandleConfig>(m_env.programFolder, m_env.secrets, m_env.messenger, m_env.errorLog);
    m_options->Load();
    if (m_env.database) {
        m_raceTypes = raceTypeSelectionList(m_env.database, m_env.messenger, m_env.errorLog);
        m_weightTypes = weightTypeSelectionList(m_env.database, m_env.messenger, m_env.errorLog);
    }

    // Date panel with the banner.
    auto *datePanel = new QWidget(this);
    datePanel->setObjectName(QStringLiteral("pnlKaisaibi"));
    auto *dh = new QHBoxLayout(datePanel);
    dh->setContentsMargins(0, 0, 0, 0);
    dh->addWidget(new QLabel(QStringLiteral("開催年月日："), datePanel));
    cboKaisaibi = new QComboBox(datePanel);
    cboKaisaibi->setObjectName(QStringLiteral("cboKaisaibi"));
    cboKaisaibi->setMinimumWidth(190);
    dh->addWidget(cboKaisaibi);
    chkTestMode = new QCheckBox(QStringLiteral("テストモード"), datePanel);
    chkTestMode->setObjectName(QStringLiteral("chkTestMode"));
    dh->addWidget(chkTestMode);
    dh->addSpacing(20);
    lblIndicator = new QLabel(QStringLiteral("自動運転稼動中"), datePanel);
    lblIndicator->setObjectName(QStringLiteral("lblIndicator"));
    lblIndicator->setStyleSheet(QStringLiteral("QLabel { color: white; background-color: red; font-weight: bold; "
                                               "padding: 2px 12px; }"));
    lblIndicator->hide();
    dh->addWidget(lblIndicator);
    dh->addStretch();
    btnHideJokenArea = new QPushButton(QStringLiteral("▲ 条件入力欄を隠す"), datePanel);
    btnHideJokenArea->setObjectName(QStringLiteral("btnHideJokenArea"));
    dh->addWidget(btnHideJokenArea);

    // buildEditor also creates m_editButtons, so it has to run before that row of buttons is added
    // to the layout below.
    pnlJoken = buildEditor();
    auto *top = new QWidget(this);
    auto *tv = new QVBoxLayout(top);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->addWidget(pnlJoken);
    tv->addWidget(m_editButtons);
    tv->addWidget(buildList(), 1);
    // The caption names what the next click will do. The edit buttons are hidden along with the
    // panel, since they act on fields the user could no longer see.
    connect(btnHideJokenArea, &QPushButton::clicked, this, [this] {
        const bool hide = pnlJoken->isVisible();
        pnlJoken->setVisible(!hide);
        m_editButtons->setVisible(!hide);
        btnHideJokenArea->setText(hide ? QStringLiteral("▼ 条件入力欄を表示") : QStringLiteral("▲ 条件入力欄を隠す"));
    });

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->addWidget(top);
    m_splitter->addWidget(buildBottom());
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setChildrenCollapsible(false);

    btnStart = new QPushButton(QStringLiteral("開始"), this);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnSetting = new QPushButton(QStringLiteral("設定"), this);
    btnSetting->setObjectName(QStringLiteral("btnSetting"));
    btnSimulation = new QPushButton(QStringLiteral("シミュレーション"), this);
    btnSimulation->setObjectName(QStringLiteral("btnSimulation"));
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnClose = new QPushButton(QStringLiteral("閉じる"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnCancel->setEnabled(false);
    timAuto = new QTimer(this);
    timAuto->setObjectName(QStringLiteral("timAuto"));
    timAuto->setInterval(10'000);
    connect(timAuto, &QTimer::timeout, this, [this] { tick(); });
    connect(btnStart, &QPushButton::clicked, this, [this] { startRun(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { cancelRun(); });
    connect(btnSimulation, &QPushButton::clicked, this, [this] { replayRun(); });
    connect(btnSetting, &QPushButton::clicked, this, [this] { openOptions(); });
    // Inside an MDI area the frame is closed rather than this widget, which would otherwise leave
    // an empty frame behind. The frame passes the close on to this widget, so closeEvent can still
    // refuse it during a run.
    connect(btnClose, &QPushButton::clicked, this, [this] {
        logButton(QStringLiteral("閉じる"));
        if (parentWidget() && parentWidget()->inherits("QMdiSubWindow"))
            parentWidget()->close();
        else
            close();
    });
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : { btnStart, btnSetting, btnSimulation, btnCancel })
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(btnClose);

    stbStatus = new QStatusBar(this);
    stbStatus->setObjectName(QStringLiteral("stbStatus"));
    stbStatus->setSizeGripEnabled(false);
    for (int i = 0; i < 3; ++i) {
        auto *panel = new QLabel(stbStatus);
        panel->setObjectName(QStringLiteral("stbPanel") + QString::number(i));
        stbStatus->addWidget(panel, i == 2 ? 1 : 0);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->addWidget(datePanel);
    layout->addWidget(m_splitter, 1);
    layout->addLayout(buttons);
    layout->addWidget(stbStatus);

    // The dialog edits m_courses directly. Its callback puts the resulting code list into the
    // record being edited, so a later change of area starts from the courses chosen here.
    m_courseDialog = new TfrmFukusuJoSentaku(
        &m_courses,
        [this](const QString &list) {
            m_editing.rec.joCodes = list;
            showCourses();
        },
        m_env.messenger, m_env.errorLog, this);

    offerDates();
    btnStart->setEnabled(!m_dates.isEmpty());
    clearEditor();
    loadStartupConditions();

    // Window size and the stop-amount panel height.
    resize(1040, 720);
    // Saved sizes are limited so that a damaged or very old setting still gives a usable window. A
    // saved height of 300 becomes 400, and a saved panel height of 500 becomes 360 while 50
    // becomes 110. A saved height of 0 means no size was stored, and the 1040 by 720 default
    // stays.
    int panel = 120;
    if (m_env.config) {
        if (m_env.config->FormAutoHandleHeight > 0)
            resize(qMax(600, m_env.config->FormAutoHandleWidth), qMax(400, m_env.config->FormAutoHandleHeight));
        if (m_env.config->FormAutoHandlePnlShuryoJokenHeight > 0)
            panel = qMin(360, qMax(110, m_env.config->FormAutoHandlePnlShuryoJokenHeight));
        // Maximizing is left to the first showEvent, which looks up the MDI frame through
        // parentWidget().
        m_maximizeOnShow = m_env.config->ChildFormMaximize && m_env.config->FormAutoHandleHeight > 0;
    }
    // Uses the height just set by resize, so the default window of 720 is divided as 600 for the
    // editor and grid and 120 for the bottom panel.
    m_splitter->setSizes({ height() - panel, panel });
}

// m_closed is set by closeEvent, so the options are not written twice. The condition list and the
// window sizes are written only in closeEvent, not here.
TfrmAutoHandle::~TfrmAutoHandle()
{
    // The options are kept even when the window goes away without its close path.
    if (!m_closed)
        saveOptions();
}

// Copies the three stop amounts from their fields into the options before writing them, because
// the fields are not bound to the options object. Text that is not a number that fits an int, an
// empty field included, is stored as 0.
void TfrmAutoHandle::saveOptions()
{
    auto amount = [](const QLineEdit *e) {
        bool ok = false;
        const int v = e->text().trimmed().toInt(&ok);
        return ok ? v : 0;
    };
    m_options->KonyuKingakuJogen = amount(edtKonyuKingakuJogen);
    m_options->ShushiPlus = amount(edtShushiPlus);
    m_options->ShushiMinus = amount(edtShushiMinus);
    m_options->Save();
}

// Dates offered, log stamps and the start question all take the time from here, so a clock given
// in the environment moves them together.
QDateTime TfrmAutoHandle::now() const
{
    if (m_env.clock)
        return m_env.clock->now();
    return QDateTime::currentDateTime();
}

// Dialogs are opened through this method so that the environment can supply its own way of running
// them. The result is compared with QDialog::Accepted, so a replacement has to return the same
// codes.
int TfrmAutoHandle::runDialog(QDialog *dialog)
{
    if (m_env.runDialog)
        return m_env.runDialog(dialog);
    return dialog->exec();
}

void TfrmAutoHandle::logButton(const QString &caption)
{
    if (m_env.errorLog)
        m_env.errorLog->writeOperation(kCaption, QStringLiteral("「") + caption + QStringLiteral("」ボタン"));
}

// Builds the editor's three blocks: race search, bet extraction, and stakes with the account. It
// returns the scroll area around them, and it also creates the row of edit buttons in
// m_editButtons, which the constructor places separately so that it does not scroll with the
// fields.
QWidget *TfrmAutoHandle::buildEditor()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlJoken"));
    auto *h = new QHBoxLayout(panel);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);

    // Race search.
    auto *search = new QGroupBox(QStringLiteral("レース検索条件"), panel);
    search->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    auto *g = new QGridLayout(search);
    g->setVerticalSpacing(2);
    int row = 0;
    SearchRows rows(search, g, row);
    cboTohyoArea
        = rows.combo(QStringLiteral("投票場所"), QStringLiteral("cboTohyoArea"), votingAreaSelectionList().items);
    g->addWidget(new QLabel(QStringLiteral("競馬場"), search), row, 0);
    auto *ch = new QHBoxLayout;
    edtJoCodes = new QLineEdit(search);
    edtJoCodes->setObjectName(QStringLiteral("edtJoCodes"));
    edtJoCodes->setReadOnly(true);
    auto *multi = new QPushButton(QStringLiteral("複数選択"), search);
    multi->setObjectName(QStringLiteral("btnFukusuJo"));
    connect(multi, &QPushButton::clicked, this, [this] { chooseCourses(); });
    ch->addWidget(edtJoCodes, 1);
    ch->addWidget(multi);
    g->addLayout(ch, row++, 1);
    cboTrack = rows.combo(QStringLiteral("トラック"), QStringLiteral("cboTrack"), trackSelectionList().items);
    cboShubetsu = rows.combo(QStringLiteral("競走種別"), QStringLiteral("cboShubetsu"), m_raceTypes.items);
    cboJoken = rows.combo(QStringLiteral("競走条件"), QStringLiteral("cboJoken"), conditionSelectionList().items);
    cboJuryo = rows.combo(QStringLiteral("重量種別"), QStringLiteral("cboJuryo"), m_weightTypes.items);
    // Connected only after edtJoCodes exists, because areaChanged ends by writing the course names
    // into that field.
    connect(cboTohyoArea, &QComboBox::currentIndexChanged, this, &TfrmAutoHandle::areaChanged);

    rows.range(QStringLiteral("距離"), QStringLiteral("Kyori"), 4, edtKyori1, edtKyori2, &chkKyoriRange,
        QStringLiteral("m"), QStringLiteral("*"));
    rows.going(chkBabaJotai);
    rows.range(QStringLiteral("頭数"), QStringLiteral("Tosu"), 2, edtTosu1, edtTosu2, &chkTosuRange,
        QStringLiteral("頭"), QStringLiteral("*"));
    rows.range(QStringLiteral("レース番号"), QStringLiteral("RaceNo"), 2, edtRaceNo1, edtRaceNo2, nullptr,
        QStringLiteral("R"), QStringLiteral("*"));
    rows.range(QStringLiteral("充足率"), QStringLiteral("JusokuRitsu"), 3, edtJusokuRitsu1, edtJusokuRitsu2,
        &chkJusokuRitsuRange, QStringLiteral("%"), QStringLiteral("*"));
    rows.range(QStringLiteral("経験率"), QStringLiteral("KeikenRitsu"), 3, edtKeikenRitsu1, edtKeikenRitsu2,
        &chkKeikenRitsuRange, QStringLiteral("%"), QStringLiteral("*"));
    g->setRowStretch(row, 1);
    h->addWidget(search);

    // Bet extraction: the frame the simulation uses.
    auto *extract = new QGroupBox(QStringLiteral("買い目抽出条件"), panel);
    auto *ev = new QVBoxLayout(extract);
    fraChushutsuJoken = new TfraChushutsuJoken(extract);
    fraChushutsuJoken->setMessenger(m_env.messenger);
    fraChushutsuJoken->chkDaiyo->hide(); // substitutes are a race-day option here
    ev->addWidget(fraChushutsuJoken);
    ev->addStretch();
    extract->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    h->addWidget(extract);

    // Composition, stakes and account.
    auto *opts = new QWidget(panel);
    auto *ov = new QVBoxLayout(opts);
    ov->setContentsMargins(0, 0, 0, 0);
    ov->setSpacing(1);
    auto *hoshiki = new QGroupBox(QStringLiteral("馬券構成区分"), opts);
    auto *hv = new QVBoxLayout(hoshiki);
    auto *hh = new QHBoxLayout;
    rgrHoshiki = radioGroup(hoshiki, QStringLiteral("rgrHoshiki"),
        { QStringLiteral("通常"), QStringLiteral("流し"), QStringLiteral("BOX"), QStringLiteral("ﾌｫｰﾒｰｼｮﾝ") }, hh);
    hh->addStretch();
    hv->addLayout(hh);
    auto *subject = new QPushButton(QStringLiteral("流し・BOX・ﾌｫｰﾒｰｼｮﾝ　対象馬の設定"), hoshiki);
    subject->setObjectName(QStringLiteral("btnTaishobaSetting"));
    connect(subject, &QPushButton::clicked, this, [this] { openSubjectSettings(); });
    hv->addWidget(subject, 0, Qt::AlignLeft);
    ov->addWidget(hoshiki);

    auto *oddsRow = new QHBoxLayout;
    auto *odds = new QGroupBox(QStringLiteral("使用ｵｯｽﾞ"), opts);
    auto *oh = new QHBoxLayout(odds);
    rgrOddsKubun
        = radioGroup(odds, QStringLiteral("rgrOddsKubun"), { QStringLiteral(" ﾘｱﾙ"), QStringLiteral("予測") }, oh);
    oddsRow->addWidget(odds);
    oddsRow->addWidget(new QLabel(QStringLiteral("単勝率を"), opts));
    edtTanshoRitsuKeisu = numberEdit(opts, QStringLiteral("edtTanshoRitsuKeisu"), 4, QStringLiteral("."));
    oddsRow->addWidget(edtTanshoRitsuKeisu);
    oddsRow->addWidget(new QLabel(QStringLiteral("乗する"), opts));
    oddsRow->addStretch();
    ov->addLayout(oddsRow);

    auto *chosei = new QGroupBox(QStringLiteral("的中率調整オプション"), opts);
    auto *cg = new QHBoxLayout(chosei);
    rgrTekichuRitsuChoseiOption = new QButtonGroup(chosei);
    rgrTekichuRitsuChoseiOption->setObjectName(QStringLiteral("rgrTekichuRitsuChoseiOption"));
    const QStringList choseiItems { QStringLiteral("使用しない"), QStringLiteral("減算"), QStringLiteral("調整") };
    edtTekichuRitsuGensanKeisu
        = numberEdit(chosei, QStringLiteral("edtTekichuRitsuGensanKeisu"), 6, QStringLiteral(".-"));
    edtTekichuRitsuChoseiKeisu = new QLineEdit(chosei);
    edtTekichuRitsuChoseiKeisu->setObjectName(QStringLiteral("edtTekichuRitsuChoseiKeisu"));
    edtTekichuRitsuChoseiKeisu->setMaxLength(6);
    edtTekichuRitsuChoseiKeisu->setAlignment(Qt::AlignRight);
    edtTekichuRitsuChoseiKeisu->setFixedWidth(edtTekichuRitsuGensanKeisu->width());
    // The button ids 0, 1 and 2 are stored unchanged in the record's tekichuRitsuChoseiOption and
    // so in the condition lines. Reordering the items would change what existing conditions
    // select. The two coefficient boxes are placed right after the option they belong to.
    for (int i = 0; i < 3; ++i) {
        auto *r = new QRadioButton(choseiItems[i], chosei);
        r->setObjectName(QStringLiteral("rgrTekichuRitsuChoseiOption") + QString::number(i));
        rgrTekichuRitsuChoseiOption->addButton(r, i);
        cg->addWidget(r);
        if (i == 1)
            cg->addWidget(edtTekichuRitsuGensanKeisu);
        if (i == 2)
            cg->addWidget(edtTekichuRitsuChoseiKeisu);
    }
    cg->addStretch();
    check(rgrTekichuRitsuChoseiOption, 0);
    ov->addWidget(chosei);

    auto *haibun = new QGroupBox(QStringLiteral("金額配分"), opts);
    auto *hbv = new QHBoxLayout(haibun);
    rgrHaibun = radioGroup(haibun, QStringLiteral("radHaibun"),
        { QStringLiteral("均等買い"), QStringLiteral("的中率買い"), QStringLiteral("均等払い戻し") }, hbv);
    rgrHaibun->button(0)->setObjectName(QStringLiteral("radHaibunKinto"));
    rgrHaibun->button(1)->setObjectName(QStringLiteral("radHaibunTekichuRitsu"));
    rgrHaibun->button(2)->setObjectName(QStringLiteral("radHaibunHaraimodoshi"));
    edtHaibunKingaku = numberEdit(haibun, QStringLiteral("edtHaibunKingaku"), 6);
    hbv->addWidget(edtHaibunKingaku);
    hbv->addWidget(new QLabel(QStringLiteral("円"), haibun));
    hbv->addStretch();
    ov->addWidget(haibun);

    auto *jogen = new QGroupBox(QStringLiteral("上限金額"), opts);
    auto *jv = new QGridLayout(jogen);
    edtJogenKingaku = numberEdit(jogen, QStringLiteral("edtJogenKingaku"), 7);
    jv->addWidget(edtJogenKingaku, 0, 0);
    jv->addWidget(new QLabel(QStringLiteral("円"), jogen), 0, 1);
    auto *jh = new QVBoxLayout;
    rgrJogenKingakuKubun = radioGroup(jogen, QStringLiteral("radJogenKingakuKubun"),
        { QStringLiteral("上限金額を超えたら購入を見送る"), QStringLiteral("高的中率順に上限金額まで購入") }, jh);
    jv->addLayout(jh, 0, 2);
    ov->addWidget(jogen);

    auto *account = new QHBoxLayout;
    account->addWidget(new QLabel(QStringLiteral("投票口座："), opts));
    cboPatNo = new QComboBox(opts);
    cboPatNo->setObjectName(QStringLiteral("cboPatNo"));
    fillAccounts();
    account->addWidget(cboPatNo, 1);
    ov->addLayout(account);
    ov->addStretch();

    auto *editRow = new QWidget(this);
    editRow->setObjectName(QStringLiteral("pnlJokenButtons"));
    auto *edit = new QHBoxLayout(editRow);
    edit->setContentsMargins(0, 0, 0, 0);
    // The row's parent is the screen and not the panel, so it can be hidden by its own call and
    // stays outside the scroll area.
    m_editButtons = editRow;
    const std::pair<const char *, const char *> editButtons[] = { { "btnAppend", "新規追加" },
        { "btnOverwrite", "上書き更新" }, { "btnClearJoken", "項目クリア" }, { "btnSimJokenLoad", "馬券シミュ読込" } };
    // The action is picked by comparing the caption, and the last branch takes whatever did not
    // match. A caption changed in the table has to be changed in the comparison too, otherwise
    // that button would load a simulation file.
    for (const auto &[name, caption] : editButtons) {
        auto *b = new QPushButton(QString::fromUtf8(caption), editRow);
        b->setObjectName(QString::fromLatin1(name));
        edit->addWidget(b);
        const QString text = QString::fromUtf8(caption);
        if (text == QStringLiteral("新規追加"))
            connect(b, &QPushButton::clicked, this, [this] { appendCondition(); });
        else if (text == QStringLiteral("上書き更新"))
            connect(b, &QPushButton::clicked, this, [this] { overwriteCondition(); });
        else if (text == QStringLiteral("項目クリア"))
            connect(b, &QPushButton::clicked, this, [this] {
                logButton(QStringLiteral("項目クリア"));
                clearEditor();
            });
        else
            connect(b, &QPushButton::clicked, this, [this] {
                logButton(QStringLiteral("馬券シミュ読込"));
                const QString f = m_env.chooseFile(QStringLiteral("馬券シミュ読込"),
                    QDir(m_env.programFolder).filePath(QStringLiteral("SimulationJoken")), kSimFilter, false);
                if (!f.isEmpty())
                    importSimulationFile(f);
            });
    }
    edit->addStretch();
    h->addWidget(opts, 1);

    // The scroll area takes over the name pnlJoken and the panel inside it is renamed, so a lookup
    // by that name finds the widget that is shown, hidden and disabled as a whole.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("pnlJoken"));
    panel->setObjectName(QStringLiteral("pnlJokenContent"));
    scroll->setWidget(panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Keeps the area at least as tall as its content, with 4 pixels to spare, so the splitter
    // cannot squeeze the fields into a vertical scroll.
    scroll->setMinimumHeight(panel->sizeHint().height() + 4);
    return scroll;
}

// Fills the account list with entries 1 to 6: the five IPAT accounts, read from indexes 0 to 4,
// and then the UMACA account. A missing name falls back to a general one, so account 3 without a
// name reads "3：IPAT口座3". The position matters because the record stores patNo as the combo index
// plus 1.
void TfrmAutoHandle::fillAccounts()
{
    cboPatNo->clear();
    for (int n = 1; n <= 6; ++n) {
        QString name;
        if (m_env.config)
            name = n <= 5 ? m_env.config->ipatAccounts[size_t(n - 1)].name : m_env.config->umacaAccount.name;
        if (name.isEmpty())
            name = n <= 5 ? QStringLiteral("IPAT口座") + QString::number(n) : QStringLiteral("UMACA");
        cboPatNo->addItem(QString::number(n) + QStringLiteral("：") + name);
    }
}

// Builds the grid, its counter and the list buttons. The two grid connections are guarded by
// m_painting, so changes made by the code neither rewrite a row's line nor reload the editor; only
// what the user does gets through.
QWidget *TfrmAutoHandle::buildList()
{
    auto *panel = new QWidget(this);
    auto *v = new QVBoxLayout(panel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    grdList = new QTableWidget(0, kLineColumn, panel);
    grdList->setObjectName(QStringLiteral("grdList"));
    grdList->setMinimumHeight(120);
    QStringList headers;
    for (int c = 1; c <= kLineColumn; ++c)
        headers << TAutoHandleJoken::columnHeader(c);
    grdList->setHorizontalHeaderLabels(headers);
    grdList->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdList->setSelectionMode(QAbstractItemView::SingleSelection);
    grdList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdList->verticalHeader()->setDefaultSectionSize(20);
    grdList->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // One width for each of the 29 visible columns. The loop below runs to kLineColumn - 1, so a
    // new column needs its own entry here.
    const int widths[] = { 34, 60, 90, 44, 52, 72, 60, 80, 70, 60, 44, 52, 52, 50, 60, 60, 60, 70, 70, 90, 70, 56, 48,
        100, 56, 80, 64, 90, 80 };
    for (int c = 0; c < kLineColumn - 1; ++c)
        grdList->setColumnWidth(c, widths[c]);
    grdList->setColumnHidden(kLineColumn - 1, true); // the row's condition line
    // Carries a click on the tick box into the row's stored line: the line is read, its enabled
    // flag replaced and the line written back. Without this the tick would be lost at the next
    // repaint, which sets the box from the line. Writing the line raises itemChanged again, but
    // for the last column, where the first test ends it.
    connect(grdList, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (m_painting || item->column() != 0)
            return;
        const int row = item->row();
        TAutoHandleJoken j;
        j.LoadFromLine(rowLine(row));
        j.rec.enabled = item->checkState() == Qt::Checked;
        grdList->item(row, kLineColumn - 1)->setText(j.SaveToLine());
        updateCount();
    });
    // Loads the editor only when the row changes; moving between cells of the same row would
    // otherwise throw away edits in progress. A row of -1 comes when the grid loses its current
    // cell, for instance when it is emptied.
    connect(grdList, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        if (row >= 0 && row != previous && !m_painting)
            selectRow(row);
    });
    v->addWidget(grdList, 1);

    auto *foot = new QHBoxLayout;
    lblCount = new QLabel(QStringLiteral("対象条件数：0"), panel);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    foot->addWidget(lblCount);
    chkOutputTekichu = new QCheckBox(QStringLiteral("的中情報出力"), panel);
    chkOutputTekichu->setObjectName(QStringLiteral("chkOutputTekichu"));
    chkOutputTekichu->setVisible(m_env.hitReportControls);
    foot->addWidget(chkOutputTekichu);
    foot->addStretch();
    const std::pair<const char *, const char *> listButtons[] = { { "btnUp", "上に移動" }, { "btnDown", "下に移動" },
        { "btnDelete", "削除" }, { "btnSaveJoken", "条件ファイル保存" }, { "btnLoadJoken", "条件ファイル読込" } };
    const QString folder = QDir(m_env.programFolder).filePath(QStringLiteral("AutoHandle"));
    for (const auto &[name, caption] : listButtons) {
        auto *b = new QPushButton(QString::fromUtf8(caption), panel);
        b->setObjectName(QString::fromLatin1(name));
        foot->addWidget(b);
        const QString text = QString::fromUtf8(caption);
        // One handler serves all five buttons and tells them apart by the captured caption. The
        // final else is the load action, so a caption that matches none of the comparisons would
        // open the load dialog.
        connect(b, &QPushButton::clicked, this, [this, text, folder] {
            logButton(text);
            if (text == QStringLiteral("上に移動"))
                moveUp();
            else if (text == QStringLiteral("下に移動"))
                moveDown();
            else if (text == QStringLiteral("削除"))
                deleteCondition();
            else if (text == QStringLiteral("条件ファイル保存")) {
                // An empty list is refused before the file dialog opens, so an existing condition
                // file cannot be replaced by one without conditions from this button.
                if (rowCount() == 0) {
                    if (m_env.messenger)
                        m_env.messenger->warning(QStringLiteral("１つも条件がありません"));
                    return;
                }
                // Created on demand, so that the save dialog has a folder to open in. mkpath
                // succeeds when the folder is already there.
                QDir().mkpath(folder);
                QString f = m_env.chooseFile(text, folder, kDatFilter, true);
                if (f.isEmpty())
                    return;
                if (!f.endsWith(QLatin1String(".dat"), Qt::CaseInsensitive))
                    f += QStringLiteral(".dat");
                saveConditionFile(f);
            } else {
                const QString f = m_env.chooseFile(text, folder, kDatFilter, false);
                if (!f.isEmpty())
                    loadConditionFile(f);
            }
        });
    }
    v->addLayout(foot);
    return panel;
}

// Builds the stop amounts and the log. The amounts are shown from m_options, which must therefore
// be loaded already; they go back through saveOptions, at a start or when the screen closes.
QWidget *TfrmAutoHandle::buildBottom()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlShuryoJoken"));
    auto *h = new QHBoxLayout(panel);
    h->setContentsMargins(0, 0, 0, 0);
    grbShuryoJoken = new QGroupBox(QStringLiteral("終了条件"), panel);
    grbShuryoJoken->setObjectName(QStringLiteral("grbShuryoJoken"));
    auto *g = new QGridLayout(grbShuryoJoken);
    edtKonyuKingakuJogen = numberEdit(grbShuryoJoken, QStringLiteral("edtKonyuKingakuJogen"), 9);
    edtShushiPlus = numberEdit(grbShuryoJoken, QStringLiteral("edtShushiPlus"), 9);
    edtShushiMinus = numberEdit(grbShuryoJoken, QStringLiteral("edtShushiMinus"), 9);
    const std::pair<const char *, QLineEdit *> rows[] = { { "購入金額：", edtKonyuKingakuJogen },
        { "収支（プラス）：", edtShushiPlus }, { "収支（マイナス）：", edtShushiMinus } };
    int r = 0;
    for (const auto &[caption, edit] : rows) {
        g->addWidget(new QLabel(QString::fromUtf8(caption), grbShuryoJoken), r, 0);
        g->addWidget(edit, r, 1);
        // The increment sits in the third call because the caption, the field and the unit share
        // one grid row.
        g->addWidget(new QLabel(QStringLiteral("円"), grbShuryoJoken), r++, 2);
    }
    g->setRowStretch(r, 1);
    edtKonyuKingakuJogen->setText(QString::number(m_options->KonyuKingakuJogen));
    edtShushiPlus->setText(QString::number(m_options->ShushiPlus));
    edtShushiMinus->setText(QString::number(m_options->ShushiMinus));
    h->addWidget(grbShuryoJoken);
    memLog = new QPlainTextEdit(panel);
    memLog->setObjectName(QStringLiteral("memLog"));
    memLog->setReadOnly(true);
    memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    h->addWidget(memLog, 1);
    return panel;
}

// ---------------------------------------------------------------------------
// Dates, files

void TfrmAutoHandle::offerDates()
{
    cboKaisaibi->clear();
    m_dates.clear();
    const QDate today = now().date();
    if (m_env.database && m_env.database->race().isOpen()) {
        SqliteStatement st = m_env.database->race().prepare(QStringLiteral(
            "SELECT 開催年月日 FROM レース詳細 WHERE 競馬場コード <= ? AND レース番号 <= ? AND 開催年月日 >= ?"
            " AND 開催年月日 <= ? GROUP BY 開催年月日 ORDER BY 開催年月日 LIMIT 3"));
        if (st.isValid()) {
            st.bind(1, QStringLiteral("84"));
            st.bind(2, 12);
            // The dates are bound as ISO text. With year, month and day in fixed widths, comparing
            // the text gives the same result as comparing the dates, and the ORDER BY sorts them
            // by day.
            st.bind(3, today.toString(Qt::ISODate));
            st.bind(4, today.addDays(1).toString(Qt::ISODate));
            while (st.step() == SqliteStatement::Step::Row)
                m_dates << st.columnDate(0);
        }
    }
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    for (const QDate &d : std::as_const(m_dates))
        cboKaisaibi->addItem(d.toString(QStringLiteral("yyyy年 MM 月 dd日")) + QStringLiteral("（")
            + japanese.dayName(d.dayOfWeek(), QLocale::ShortFormat) + QStringLiteral("）"));
    // Having no dates also keeps the start button disabled, both in the constructor and in
    // setRunning. Replay does not need this list, as it asks for its own date.
    if (m_dates.isEmpty()) {
        if (m_env.messenger)
            m_env.messenger->warning(QStringLiteral("自動運転\r\n本日以降のレースデータが取得されていません"));
    } else {
        cboKaisaibi->setCurrentIndex(0);
    }
}

// Restores the list that closeEvent wrote. A missing file is normal and leaves the grid empty.
// Unlike loadConditionFile, a file with errors is only logged, and the lines that could be read
// are still shown, so that opening the screen is not interrupted by a message.
void TfrmAutoHandle::loadStartupConditions()
{
    const QString path = conditionListPath(m_env.programFolder);
    if (!QFileInfo::exists(path))
        return;
    const ConditionFileContent c = readConditionFile(path);
    if (!c.ok && m_env.errorLog)
        m_env.errorLog->quietError(-900, QStringLiteral("自動運転 - 条件ファイル読込"), path, c.error);
    for (const QString &s : c.skipped)
        if (m_env.errorLog)
            m_env.errorLog->quietError(
                -900, QStringLiteral("自動運転 - 条件ファイル読込"), path, QStringLiteral("読み飛ばしました ： ") + s);
    setRows(c.lines);
}

bool TfrmAutoHandle::saveConditionFile(const QString &fileName)
{
    QStringList lines;
    for (int r = 0; r < rowCount(); ++r)
        lines << rowLine(r);
    QString error;
    if (!writeConditionFile(fileName, lines, &error)) {
        if (m_env.messenger)
            m_env.messenger->error(QStringLiteral("条件ファイルを保存できませんでした\r\n") + error);
        return false;
    }
    return true;
}

// Replaces the whole list only if the file could be read; on failure the present rows stay. Lines
// that had to be skipped are logged one by one, and the rest are still loaded with a true result.
bool TfrmAutoHandle::loadConditionFile(const QString &fileName)
{
    const ConditionFileContent c = readConditionFile(fileName);
    if (!c.ok) {
        if (m_env.messenger)
            m_env.messenger->warning(QStringLiteral("条件ファイルを読み込めませんでした\r\n") + c.error);
        return false;
    }
    for (const QString &s : c.skipped)
        if (m_env.errorLog)
            m_env.errorLog->quietError(-900, QStringLiteral("自動運転 - 条件ファイル読込"), fileName,
                QStringLiteral("読み飛ばしました ： ") + s);
    setRows(c.lines);
    return true;
}

// ---------------------------------------------------------------------------
// Grid

int TfrmAutoHandle::rowCount() const
{
    return grdList->rowCount();
}

// The hidden line is the row's actual data. Saving, running, moving and selecting all read it and
// not the visible cells, so a change to a row has to reach this line to have an effect.
QString TfrmAutoHandle::rowLine(int row) const
{
    const QTableWidgetItem *item = grdList->item(row, kLineColumn - 1);
    return item ? item->text() : QString();
}

// Takes a column number counted from 1, so column 3 is read from item 2. Column 1 has a tick box
// in place of text and is returned as "1" or "0".
QString TfrmAutoHandle::cellText(int row, int col) const
{
    const QTableWidgetItem *item = grdList->item(row, col - 1);
    if (!item)
        return {};
    if (col == 1)
        return item->checkState() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0");
    return item->text();
}

// Counts ticked rows through column 1's "1". The run checks use this count, so a grid full of
// unticked rows counts as having no conditions.
int TfrmAutoHandle::enabledCount() const
{
    int n = 0;
    for (int r = 0; r < rowCount(); ++r)
        if (cellText(r, 1) == QLatin1String("1"))
            ++n;
    return n;
}

// The guard is released before the loop because insertRow sets and clears it for itself. The count
// is refreshed once at the end, as insertRow leaves that to its caller.
void TfrmAutoHandle::setRows(const QStringList &lines)
{
    m_painting = true;
    grdList->setRowCount(0);
    m_painting = false;
    for (const QString &l : lines)
        insertRow(rowCount(), l);
    updateCount();
}

// Creates an item for every cell first, since paintRow uses them without a null test, and stores
// the line before painting from it. The new cells are neither editable nor checkable; paintRow
// makes the first one checkable.
void TfrmAutoHandle::insertRow(int row, const QString &line)
{
    m_painting = true;
    grdList->insertRow(row);
    for (int c = 0; c < kLineColumn; ++c) {
        auto *item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        if (c < 27) // columns 1..27 are centred
            item->setTextAlignment(Qt::AlignCenter);
        grdList->setItem(row, c, item);
    }
    grdList->item(row, kLineColumn - 1)->setText(line);
    m_painting = false;
    paintRow(row);
}

// Rebuilds the visible cells from the row's line. It ends with m_painting set to false, whatever
// the value was on entry, so a caller that needs the guard afterwards has to set it again, as
// swapRows does.
void TfrmAutoHandle::paintRow(int row)
{
    TAutoHandleJoken j;
    j.LoadFromLine(rowLine(row));
    m_painting = true;
    // An every-course list is stored back as the area's full list.
    if (j.ExpandCourseList())
        grdList->item(row, kLineColumn - 1)->setText(j.SaveToLine());
    for (int c = 1; c < kLineColumn; ++c) {
        QTableWidgetItem *item = grdList->item(row, c - 1);
        if (c == 1) {
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(j.rec.enabled ? Qt::Checked : Qt::Unchecked);
        } else {
            item->setText(j.columnText(c, m_env.config));
        }
    }
    m_painting = false;
}

void TfrmAutoHandle::updateCount()
{
    lblCount->setText(QStringLiteral("対象条件数：") + QString::number(enabledCount()));
}

// Returns the top row of the first selected range, or -1 when nothing is selected. The callers
// test for the negative value before using it as an index.
int TfrmAutoHandle::selectedRow() const
{
    const QList<QTableWidgetSelectionRange> ranges = grdList->selectedRanges();
    return ranges.isEmpty() ? -1 : ranges.first().topRow();
}

// Exchanges the two lines and repaints both rows, so the ticks move along with their conditions.
// The selection then follows the moved condition to row b. This happens under the guard, so moving
// a row does not reload the editor over unsaved changes.
void TfrmAutoHandle::swapRows(int a, int b)
{
    const QString la = rowLine(a);
    const QString lb = rowLine(b);
    m_painting = true;
    grdList->item(a, kLineColumn - 1)->setText(lb);
    grdList->item(b, kLineColumn - 1)->setText(la);
    m_painting = false;
    paintRow(a);
    paintRow(b);
    m_painting = true;
    grdList->setCurrentCell(b, 1);
    grdList->selectRow(b);
    m_painting = false;
}

// The first row, at 0, and no selection, at -1, are both caught by the one test. A row at 2 is
// exchanged with row 1.
bool TfrmAutoHandle::moveUp()
{
    const int r = selectedRow();
    if (r <= 0)
        return false;
    swapRows(r, r - 1);
    return true;
}

bool TfrmAutoHandle::moveDown()
{
    const int r = selectedRow();
    if (r < 0 || r + 1 >= rowCount())
        return false;
    swapRows(r, r + 1);
    return true;
}

// Needs the user's consent, so without a messenger nothing is removed. The guard around removeRow
// keeps the editor as it is when the grid moves its current cell to a neighbouring row.
bool TfrmAutoHandle::deleteCondition()
{
    const int r = selectedRow();
    if (r < 0) {
        if (m_env.messenger)
            m_env.messenger->warning(QStringLiteral("削除すべき条件が選択されていません"));
        return false;
    }
    if (!m_env.messenger
        || !m_env.messenger->confirm(QStringLiteral("選択されている条件を削除します。\r\nよろしいですか？")))
        return false;
    m_painting = true;
    grdList->removeRow(r);
    m_painting = false;
    updateCount();
    return true;
}

// Makes the row current and loads its condition into the editor, replacing whatever was typed
// there. When called from the grid's own signal the row is already current and the first block is
// skipped. When called from code, the guard there keeps the signal from loading the row a second
// time.
void TfrmAutoHandle::selectRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    if (grdList->currentRow() != row) {
        m_painting = true;
        grdList->setCurrentCell(row, 1);
        grdList->selectRow(row);
        m_painting = false;
    }
    TAutoHandleJoken j;
    j.LoadFromLine(rowLine(row));
    m_editing = j;
    recordToForm(m_editing);
}

// ---------------------------------------------------------------------------
// Editor

void TfrmAutoHandle::areaChanged()
{
    m_courses.Prepare(cboTohyoArea->currentIndex(), m_editing.rec.joCodes, m_editing.rec.tohyoArea);
    showCourses();
}

// Puts the codes into a temporary record only to use its column text, so the editor shows the
// courses in the same words as the grid. m_editing is not touched.
void TfrmAutoHandle::showCourses()
{
    TAutoHandleJoken j;
    j.rec.tohyoArea = m_courses.area();
    j.rec.joCodes = m_courses.StoreCourses();
    edtJoCodes->setText(j.columnText(3));
}

// Prepares the choice again from the record before each opening, so ticks left from an earlier
// visit do not carry over. The field is redrawn after a cancel as well, as m_courses was prepared
// anew in either case.
bool TfrmAutoHandle::chooseCourses()
{
    logButton(QStringLiteral("複数選択"));
    m_courses.Prepare(cboTohyoArea->currentIndex(), m_editing.rec.joCodes, m_editing.rec.tohyoArea);
    m_courseDialog->refresh();
    const bool ok = runDialog(m_courseDialog) == QDialog::Accepted;
    showCourses();
    return ok;
}

// The settings depend on the bet type and the composition, so a combination without such settings
// is refused with its message. The combo index counts from 0 and the bet type from 1, so the first
// entry is type 1. The dialog works on m_subjectRules, and the rules reach a condition only when
// it is appended or overwritten.
bool TfrmAutoHandle::openSubjectSettings()
{
    const int betType = fraChushutsuJoken->cmbKakeshiki->currentIndex() + 1;
    const auto composition = static_cast<Composition>(qMax(0, rgrHoshiki->checkedId()));
    const QString refusal = settingsButtonMessage(betType, composition);
    if (!refusal.isEmpty()) {
        if (m_env.messenger)
            m_env.messenger->warning(refusal);
        return false;
    }
    TfrmBakenSimulationSetting dialog(&m_subjectRules, betType, composition, m_env.messenger, this);
    return runDialog(&dialog) == QDialog::Accepted;
}

// The dialog changes the loaded options object, not the file. The changes are written by the next
// saveOptions, at a live or test start or when the screen closes.
bool TfrmAutoHandle::openOptions()
{
    logButton(QStringLiteral("設定"));
    TfrmAutoHandleOption dialog(m_options.get(), m_env.messenger, m_env.errorLog, this);
    return runDialog(&dialog) == QDialog::Accepted;
}

// Reads the fields into the record without checking them. The enabled flag and the course codes
// are not set here, as the editor has no tick box and its course field is display text; the
// callers fill them in.
void TfrmAutoHandle::formToRecord(TAutoHandleJoken &j) const
{
    AutoHandleJokenRec &r = j.rec;
    // A combo box without a selection is moved to its first entry. The method is const, yet this
    // changes what the user sees, which keeps the display in step with the record about to be
    // stored.
    for (QComboBox *c : { cboTrack, cboShubetsu, cboJoken, cboJuryo })
        if (c->currentIndex() < 0 && c->count() > 0)
            c->setCurrentIndex(0);
    r.tohyoArea = cboTohyoArea->currentIndex();
    r.track = qMax(0, cboTrack->currentIndex());
    r.kyoriRange = chkKyoriRange->isChecked();
    r.kyori1 = edtKyori1->text().trimmed();
    r.kyori2 = edtKyori2->text().trimmed();
    for (int i = 0; i < 4; ++i)
        r.babaJotai[size_t(i)] = chkBabaJotai[i]->isChecked();
    const int s = cboShubetsu->currentIndex();
    // Entry 0 means no restriction chosen: the code becomes 0 and the name empty. The upper test
    // keeps the index inside the code list. The condition and weight fields below follow the same
    // pattern.
    r.shubetsuCode = s > 0 && s < m_raceTypes.codes.size() ? m_raceTypes.codes[s].toInt() : 0;
    r.shubetsuName = s > 0 ? cboShubetsu->currentText() : QString();
    const SelectionList conditions = conditionSelectionList();
    const int k = cboJoken->currentIndex();
    r.jokenCode = k > 0 && k < conditions.codes.size() ? conditions.codes[k].toInt() : 0;
    r.jokenName = k > 0 ? cboJoken->currentText() : QString();
    const int w = cboJuryo->currentIndex();
    r.juryoCode = w > 0 && w < m_weightTypes.codes.size() ? m_weightTypes.codes[w].toInt() : 0;
    r.juryoName = w > 0 ? cboJuryo->currentText() : QString();
    r.tosuRange = chkTosuRange->isChecked();
    r.tosu1 = edtTosu1->text().trimmed();
    r.tosu2 = edtTosu2->text().trimmed();
    r.raceNo1 = edtRaceNo1->text().trimmed();
    r.raceNo2 = edtRaceNo2->text().trimmed();
    r.jusokuRitsuRange = chkJusokuRitsuRange->isChecked();
    r.jusokuRitsu1 = edtJusokuRitsu1->text().trimmed();
    r.jusokuRitsu2 = edtJusokuRitsu2->text().trimmed();
    r.keikenRitsuRange = chkKeikenRitsuRange->isChecked();
    r.keikenRitsu1 = edtKeikenRitsu1->text().trimmed();
    r.keikenRitsu2 = edtKeikenRitsu2->text().trimmed();
    r.hoshiki = qMax(0, rgrHoshiki->checkedId());
    // The subject rules come from m_subjectRules, where the settings dialog leaves them, because
    // they have no fields of their own in this editor.
    rulesToRecord(m_subjectRules, r);

    // The extraction frame is shared with the simulation and speaks only TSimulationJoken, so the
    // values pass through a temporary one. Its bet type index counts from 0 and the record's from
    // 1, so index 0 is stored as 1.
    TSimulationJoken frame;
    fraChushutsuJoken->toJoken(frame);
    r.kakeshiki = frame.kakeshikiIndex + 1;
    r.tekichuRitsuRange = frame.tekichuRitsuRange;
    r.tekichuRitsu1 = frame.tekichuRitsu1.trimmed();
    r.tekichuRitsu2 = frame.tekichuRitsu2.trimmed();
    r.heikinTekichuRitsuEnabled = frame.heikinTekichuRitsuEnabled;
    r.heikinTekichuRitsuRange = frame.heikinTekichuRitsuRange;
    r.heikinTekichuRitsuKeisu1 = frame.heikinTekichuRitsuKeisu1.trimmed();
    r.heikinTekichuRitsuKeisu2 = frame.heikinTekichuRitsuKeisu2.trimmed();
    r.kitaichiRange = frame.kitaichiRange;
    r.kitaichi1 = frame.kitaichi1.trimmed();
    r.kitaichi2 = frame.kitaichi2.trimmed();
    r.oddsRange = frame.oddsRange;
    r.odds1 = frame.odds1.trimmed();
    r.odds2 = frame.odds2.trimmed();
    r.tekichuRitsuGokeiRange = frame.tekichuRitsuGokeiRange;
    r.tekichuRitsuGokei1 = frame.tekichuRitsuGokei1.trimmed();
    r.tekichuRitsuGokei2 = frame.tekichuRitsuGokei2.trimmed();
    r.tekichuRitsuGokeiTHTREnabled = frame.tekichuRitsuGokeiTHTREnabled;
    r.tekichuRitsuGokeiTHTRRange = frame.tekichuRitsuGokeiTHTRRange;
    r.tekichuRitsuGokeiTHTR1 = frame.tekichuRitsuGokeiTHTR1.trimmed();
    r.tekichuRitsuGokeiTHTR2 = frame.tekichuRitsuGokeiTHTR2.trimmed();
    r.kitaichiGokeiRange = frame.kitaichiGokeiRange;
    r.kitaichiGokei1 = frame.kitaichiGokei1.trimmed();
    r.kitaichiGokei2 = frame.kitaichiGokei2.trimmed();

    r.tanshoRitsuKeisu = edtTanshoRitsuKeisu->text().trimmed();
    r.tekichuRitsuChoseiOption = qMax(0, rgrTekichuRitsuChoseiOption->checkedId());
    // Text that cannot be read as a number is stored as 0 without a message here. The conditional
    // matters because v is shared by both lines and could otherwise carry one coefficient into the
    // other.
    FixedPoint4 v = 0;
    r.tekichuRitsuGensanKeisu = parseFixed(edtTekichuRitsuGensanKeisu->text(), &v) ? v : 0;
    r.tekichuRitsuChoseiKeisu = parseFixed(edtTekichuRitsuChoseiKeisu->text(), &v) ? v : 0;
    r.oddsKubun = qMax(0, rgrOddsKubun->checkedId());
    r.haibun = qMax(0, rgrHaibun->checkedId());
    r.haibunKingaku = edtHaibunKingaku->text().trimmed();
    r.jogenKingaku = edtJogenKingaku->text().trimmed();
    r.jogenKingakuKubun = qMax(0, rgrJogenKingakuKubun->checkedId());
    r.patNo = cboPatNo->currentIndex() + 1;
}

// The counterpart of formToRecord: a field added to one has to be added to the other, or editing a
// condition would drop its value. Indexes out of range are replaced so that a line from a file
// cannot select an entry that does not exist.
void TfrmAutoHandle::recordToForm(const TAutoHandleJoken &j)
{
    const AutoHandleJokenRec &r = j.rec;
    {
        // Signals are blocked so that areaChanged does not prepare the courses from m_editing
        // while the form is half filled. The call at the end of this method does it once, from the
        // record itself.
        const QSignalBlocker block(cboTohyoArea);
        cboTohyoArea->setCurrentIndex(r.tohyoArea >= 0 && r.tohyoArea < cboTohyoArea->count() ? r.tohyoArea : -1);
    }
    cboTrack->setCurrentIndex(r.track >= 0 && r.track < cboTrack->count() ? r.track : 0);
    chkKyoriRange->setChecked(r.kyoriRange);
    edtKyori1->setText(r.kyori1);
    edtKyori2->setText(r.kyori2);
    for (int i = 0; i < 4; ++i)
        chkBabaJotai[i]->setChecked(r.babaJotai[size_t(i)]);
    // Types are looked up by code and not by position, because the lists come from the database. A
    // code missing from the list shows entry 0.
    cboShubetsu->setCurrentIndex(r.shubetsuCode == 0 ? 0 : indexOfCode(m_raceTypes, r.shubetsuCode));
    cboJoken->setCurrentIndex(r.jokenCode == 0 ? 0 : indexOfCode(conditionSelectionList(), r.jokenCode));
    cboJuryo->setCurrentIndex(r.juryoCode == 0 ? 0 : indexOfCode(m_weightTypes, r.juryoCode));
    chkTosuRange->setChecked(r.tosuRange);
    edtTosu1->setText(r.tosu1);
    edtTosu2->setText(r.tosu2);
    edtRaceNo1->setText(r.raceNo1);
    edtRaceNo2->setText(r.raceNo2);
    chkJusokuRitsuRange->setChecked(r.jusokuRitsuRange);
    edtJusokuRitsu1->setText(r.jusokuRitsu1);
    edtJusokuRitsu2->setText(r.jusokuRitsu2);
    chkKeikenRitsuRange->setChecked(r.keikenRitsuRange);
    edtKeikenRitsu1->setText(r.keikenRitsu1);
    edtKeikenRitsu2->setText(r.keikenRitsu2);
    check(rgrHoshiki, r.hoshiki);
    recordToRules(r, m_subjectRules);

    TSimulationJoken frame;
    frame.kakeshikiIndex = r.kakeshiki - 1;
    frame.tekichuRitsuRange = r.tekichuRitsuRange;
    frame.tekichuRitsu1 = r.tekichuRitsu1;
    frame.tekichuRitsu2 = r.tekichuRitsu2;
    frame.heikinTekichuRitsuEnabled = r.heikinTekichuRitsuEnabled;
    frame.heikinTekichuRitsuRange = r.heikinTekichuRitsuRange;
    frame.heikinTekichuRitsuKeisu1 = r.heikinTekichuRitsuKeisu1;
    frame.heikinTekichuRitsuKeisu2 = r.heikinTekichuRitsuKeisu2;
    frame.kitaichiRange = r.kitaichiRange;
    frame.kitaichi1 = r.kitaichi1;
    frame.kitaichi2 = r.kitaichi2;
    frame.oddsRange = r.oddsRange;
    frame.odds1 = r.odds1;
    frame.odds2 = r.odds2;
    frame.tekichuRitsuGokeiRange = r.tekichuRitsuGokeiRange;
    frame.tekichuRitsuGokei1 = r.tekichuRitsuGokei1;
    frame.tekichuRitsuGokei2 = r.tekichuRitsuGokei2;
    frame.tekichuRitsuGokeiTHTREnabled = r.tekichuRitsuGokeiTHTREnabled;
    frame.tekichuRitsuGokeiTHTRRange = r.tekichuRitsuGokeiTHTRRange;
    frame.tekichuRitsuGokeiTHTR1 = r.tekichuRitsuGokeiTHTR1;
    frame.tekichuRitsuGokeiTHTR2 = r.tekichuRitsuGokeiTHTR2;
    frame.kitaichiGokeiRange = r.kitaichiGokeiRange;
    frame.kitaichiGokei1 = r.kitaichiGokei1;
    frame.kitaichiGokei2 = r.kitaichiGokei2;
    fraChushutsuJoken->fromJoken(frame);

    edtTanshoRitsuKeisu->setText(r.tanshoRitsuKeisu);
    check(rgrTekichuRitsuChoseiOption, r.tekichuRitsuChoseiOption);
    edtTekichuRitsuGensanKeisu->setText(fixedToText(r.tekichuRitsuGensanKeisu));
    edtTekichuRitsuChoseiKeisu->setText(fixedToText(r.tekichuRitsuChoseiKeisu));
    check(rgrOddsKubun, r.oddsKubun);
    check(rgrHaibun, r.haibun);
    edtHaibunKingaku->setText(r.haibunKingaku);
    edtJogenKingaku->setText(r.jogenKingaku);
    check(rgrJogenKingakuKubun, r.jogenKingakuKubun);
    // Account numbers 1 to 6 map to entries 0 to 5, so patNo 6 selects the UMACA entry. Another
    // number selects nothing, which formToRecord reads back as 0.
    cboPatNo->setCurrentIndex(r.patNo >= 1 && r.patNo <= 6 ? r.patNo - 1 : -1);
    m_courses.Prepare(cboTohyoArea->currentIndex(), r.joCodes, r.tohyoArea);
    showCourses();
}

// Builds a default record, shows it through recordToForm like a loaded one, and so resets the
// fields and the subject rules together. The account is the one selected in the configuration, or
// 0 without a configuration.
void TfrmAutoHandle::clearEditor()
{
    TAutoHandleJoken j;
    j.Clear(m_env.config ? m_env.config->selectedAccount : 0);
    j.ClearHorseSelection();
    j.SetDefaultCourses();
    j.rec.tohyoArea = 0;
    j.rec.babaJotai = { true, true, true, true };
    j.rec.kakeshiki = 1;
    j.rec.hoshiki = 0;
    m_editing = j;
    recordToForm(m_editing);
    // Comes after recordToForm, which ends by preparing m_courses from the record and would undo
    // these ticks.
    m_courses.untickAll();
    m_courses.SelectAllOfArea(CourseSelection::JRA);
    showCourses();
}

// Maps the field number of a failed check to the control that should get the focus; a range is
// represented by its first box. Unlisted numbers give null, and the warning then appears without
// moving the focus. The numbers have to agree with those returned by Validate.
QWidget *TfrmAutoHandle::controlOfField(int field) const
{
    switch (field) {
    case 2:
        return cboTohyoArea;
    case 6:
        return edtKyori1;
    case 8:
        return chkBabaJotai[0];
    case 19:
        return edtTosu1;
    case 21:
        return edtRaceNo1;
    case 24:
        return edtJusokuRitsu1;
    case 27:
        return edtKeikenRitsu1;
    case 29:
        return rgrHoshiki->checkedButton();
    case 99:
        return fraChushutsuJoken->cmbKakeshiki;
    case 101:
        return fraChushutsuJoken->tekichuRitsu.from;
    case 105:
        return fraChushutsuJoken->heikinTekichuRitsu.from;
    case 108:
        return fraChushutsuJoken->kitaichi.from;
    case 111:
        return fraChushutsuJoken->odds.from;
    case 114:
        return fraChushutsuJoken->tekichuRitsuGokei.from;
    case 118:
        return fraChushutsuJoken->tekichuRitsuGokeiTHTR.from;
    case 121:
        return fraChushutsuJoken->kitaichiGokei.from;
    case 123:
        return edtTanshoRitsuKeisu;
    case 128:
        return edtHaibunKingaku;
    case 130:
        return edtJogenKingaku;
    case 132:
        return cboPatNo;
    default:
        return nullptr;
    }
}

// Fills the record from the form, then validates it. The courses are taken from m_courses because
// edtJoCodes holds only their display text. On a refusal the record keeps the values just read,
// and no row has been changed, as the callers write to the grid only after a true result.
bool TfrmAutoHandle::editorChecks(TAutoHandleJoken &j)
{
    formToRecord(j);
    j.rec.joCodes = m_courses.StoreCourses();
    const JokenCheck result = j.Validate(m_env.config);
    if (!result.ok()) {
        if (QWidget *w = controlOfField(result.field))
            w->setFocus();
        // Shown after the focus is set, so that the field at fault is ready for typing once the
        // message is closed.
        if (m_env.messenger)
            m_env.messenger->warning(result.message);
        return false;
    }
    return true;
}

// Adds the editor's condition as the last row, ticked. The new row is selected under the guard,
// since the editor already holds its values and need not load them again.
bool TfrmAutoHandle::appendCondition()
{
    logButton(QStringLiteral("新規追加"));
    if (!editorChecks(m_editing))
        return false;
    m_editing.rec.enabled = true;
    insertRow(rowCount(), m_editing.SaveToLine());
    updateCount();
    m_painting = true;
    grdList->setCurrentCell(rowCount() - 1, 1);
    grdList->selectRow(rowCount() - 1);
    m_painting = false;
    return true;
}

// Replaces the selected row's line with the editor's condition. The tick is taken from the row,
// because the editor does not show it and m_editing may have been loaded from another one.
bool TfrmAutoHandle::overwriteCondition()
{
    logButton(QStringLiteral("上書き更新"));
    const int row = selectedRow();
    if (rowCount() == 0 || row < 0) {
        if (m_env.messenger)
            m_env.messenger->warning(QStringLiteral("上書きすべき条件がありません"));
        return false;
    }
    if (!editorChecks(m_editing))
        return false;
    m_editing.rec.enabled = cellText(row, 1) == QLatin1String("1");
    m_painting = true;
    grdList->item(row, kLineColumn - 1)->setText(m_editing.SaveToLine());
    m_painting = false;
    // Repaints from the new line, which may also rewrite it when an every-course list is expanded.
    paintRow(row);
    updateCount();
    return true;
}

// Turns a simulation file into a condition in the editor; the grid is not changed until the user
// appends it. The upper stake limit and the account are not taken from the file and keep what
// Clear gave them. If the file cannot be loaded, the editor stays as it was.
bool TfrmAutoHandle::importSimulationFile(const QString &fileName)
{
    TSimulationJoken s;
    if (!s.load(fileName, m_env.messenger))
        return false;
    TAutoHandleJoken j;
    j.Clear(m_env.config ? m_env.config->selectedAccount : 0);
    AutoHandleJokenRec &r = j.rec;
    // The file stores list positions, so they are brought into the range of this screen's lists.
    // An area index of 7 becomes 3, and -1 becomes 0.
    r.tohyoArea = qBound(0, s.tohyoAreaIndex, 3);
    r.joCodes = QStringLiteral("0");
    // The file gives the course as a position in its area's list, and the condition needs the
    // code, so the same list is built again to translate it. Position 0, no database or a position
    // outside the list leaves "0".
    if (s.jomeiIndex > 0 && m_env.database) {
        const SelectionList courses = courseSelectionList(
            m_env.database, votingAreaSelectionList().items.value(r.tohyoArea), m_env.messenger, m_env.errorLog);
        if (s.jomeiIndex < courses.codes.size() && !courses.codes[s.jomeiIndex].isEmpty())
            r.joCodes = courses.codes[s.jomeiIndex];
    }
    r.track = qBound(0, s.trackIndex, 3);
    r.kyoriRange = s.kyoriRange;
    r.kyori1 = s.kyori1;
    r.kyori2 = s.kyori2;
    r.babaJotai = s.babaJotai;
    // Here too positions are turned into codes and names. A position of 0 or beyond the end of the
    // list leaves the field as Clear set it.
    if (s.shubetsuIndex > 0 && s.shubetsuIndex < m_raceTypes.codes.size()) {
        r.shubetsuCode = m_raceTypes.codes[s.shubetsuIndex].toInt();
        r.shubetsuName = m_raceTypes.items[s.shubetsuIndex];
    }
    const SelectionList conditions = conditionSelectionList();
    if (s.jokenIndex > 0 && s.jokenIndex < conditions.codes.size()) {
        r.jokenCode = conditions.codes[s.jokenIndex].toInt();
        r.jokenName = conditions.items[s.jokenIndex];
    }
    if (s.juryoIndex > 0 && s.juryoIndex < m_weightTypes.codes.size()) {
        r.juryoCode = m_weightTypes.codes[s.juryoIndex].toInt();
        r.juryoName = m_weightTypes.items[s.juryoIndex];
    }
    r.tosuRange = s.tosuRange;
    r.tosu1 = s.tosu1;
    r.tosu2 = s.tosu2;
    r.raceNo1 = s.raceNo1;
    r.raceNo2 = s.raceNo2;
    r.jusokuRitsuRange = s.jusokuRitsuRange;
    r.jusokuRitsu1 = s.jusokuRitsu1;
    r.jusokuRitsu2 = s.jusokuRitsu2;
    r.keikenRitsuRange = s.keikenRitsuRange;
    r.keikenRitsu1 = s.keikenRitsu1;
    r.keikenRitsu2 = s.keikenRitsu2;
    r.hoshiki = qBound(0, s.hoshiki, 3);
    rulesToRecord(s, r);
    r.kakeshiki = s.betType();
    r.tekichuRitsuRange = s.tekichuRitsuRange;
    r.tekichuRitsu1 = s.tekichuRitsu1;
    r.tekichuRitsu2 = s.tekichuRitsu2;
    r.heikinTekichuRitsuEnabled = s.heikinTekichuRitsuEnabled;
    r.heikinTekichuRitsuRange = s.heikinTekichuRitsuRange;
    r.heikinTekichuRitsuKeisu1 = s.heikinTekichuRitsuKeisu1;
    r.heikinTekichuRitsuKeisu2 = s.heikinTekichuRitsuKeisu2;
    r.kitaichiRange = s.kitaichiRange;
    r.kitaichi1 = s.kitaichi1;
    r.kitaichi2 = s.kitaichi2;
    r.oddsRange = s.oddsRange;
    r.odds1 = s.odds1;
    r.odds2 = s.odds2;
    r.tekichuRitsuGokeiRange = s.tekichuRitsuGokeiRange;
    r.tekichuRitsuGokei1 = s.tekichuRitsuGokei1;
    r.tekichuRitsuGokei2 = s.tekichuRitsuGokei2;
    r.tekichuRitsuGokeiTHTREnabled = s.tekichuRitsuGokeiTHTREnabled;
    r.tekichuRitsuGokeiTHTRRange = s.tekichuRitsuGokeiTHTRRange;
    r.tekichuRitsuGokeiTHTR1 = s.tekichuRitsuGokeiTHTR1;
    r.tekichuRitsuGokeiTHTR2 = s.tekichuRitsuGokeiTHTR2;
    r.kitaichiGokeiRange = s.kitaichiGokeiRange;
    r.kitaichiGokei1 = s.kitaichiGokei1;
    r.kitaichiGokei2 = s.kitaichiGokei2;
    r.tanshoRitsuKeisu = s.tanshoRitsuKeisu;
    r.tekichuRitsuChoseiOption = qBound(0, s.tekichuRitsuChoseiOptionIndex, 2);
    r.tekichuRitsuGensanKeisu = toFixed(s.tekichuRitsuGensanKeisu);
    r.tekichuRitsuChoseiKeisu = toFixed(s.tekichuRitsuChoseiKeisu);
    r.oddsKubun = qBound(0, s.oddsKubunIndex, 1);
    r.haibun = qBound(0, s.kingakuHaibunIndex, 2);
    r.haibunKingaku = s.haibunKingaku;
    // The editor shows the loaded values; the user then appends them.
    m_editing = j;
    recordToForm(m_editing);
    return true;
}

// Takes over changed account names. Refilling the combo box loses its selection, so the index is
// saved first and put back afterwards. The rows are repainted because their cell texts are made
// with the configuration.
void TfrmAutoHandle::reloadSettings()
{
    const int account = cboPatNo->currentIndex();
    fillAccounts();
    cboPatNo->setCurrentIndex(account);
    for (int r = 0; r < rowCount(); ++r)
        paintRow(r);
}

// ---------------------------------------------------------------------------
// Log memo

void TfrmAutoHandle::writeLog(const QString &text, int blankLines, bool stamp, bool indent)
{
    for (int i = 0; i < blankLines; ++i)
        memLog->appendPlainText(QString());
    QString line;
    if (stamp)
        line += now().time().toString(QStringLiteral("hh:mm:ss ")); // "hh:nn:ss "
    if (indent)
        line += QString(9, QLatin1Char(' '));
    memLog->appendPlainText(line + text);
}

// ---------------------------------------------------------------------------
// Open and close

void TfrmAutoHandle::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_maximizeOnShow) {
        // Cleared first, so that the window is maximized only on its first showing and the user's
        // later changes to its size are kept.
        m_maximizeOnShow = false;
        if (QWidget *frame = parentWidget(); frame && frame->inherits("QMdiSubWindow"))
            frame->showMaximized();
    }
}

void TfrmAutoHandle::closeEvent(QCloseEvent *event)
{
    if (running()) {
        // A running day is stopped with キャンセル first.
        event->ignore();
        return;
    }
    // The saving below is done once. A repeated close event only passes to the base class and does
    // not write the files again.
    if (m_closed) {
        QWidget::closeEvent(event);
        return;
    }
    m_closed = true;
    saveOptions(); // with the stop amounts from their fields

    // Conditions: every row's line in grid order; no rows, no file.
    const QString path = conditionListPath(m_env.programFolder);
    // An emptied list has to remove the old file, or the next start would bring the deleted
    // conditions back.
    if (rowCount() == 0) {
        if (QFileInfo::exists(path) && !QFile::remove(path) && m_env.errorLog)
            m_env.errorLog->quietError(-900, QStringLiteral("自動運転 - 条件ファイル削除"), path,
                QStringLiteral("条件ファイルを削除できません"));
    } else {
        QStringList lines;
        for (int r = 0; r < rowCount(); ++r)
            lines << rowLine(r);
        QString error;
        if (!writeConditionFile(path, lines, &error) && m_env.errorLog)
            m_env.errorLog->error(-900, QStringLiteral("自動運転 - 条件ファイル保存"), path, error);
    }

    if (m_env.config) {
        // Inside an MDI area it is the frame that gets maximized and not this widget, so the state
        // is asked there. The size is stored only for a normal window; otherwise the maximized
        // size would replace the one to return to.
        const QWidget *frame = parentWidget() && parentWidget()->inherits("QMdiSubWindow") ? parentWidget() : this;
        m_env.config->ChildFormMaximize = frame->isMaximized();
        if (!frame->isMaximized()) {
            m_env.config->FormAutoHandleHeight = height();
            m_env.config->FormAutoHandleWidth = width();
        }
        // The second size is the bottom panel's height. It is limited to 360, as when it is read
        // back, while the lower limit of 110 is applied only at reading.
        const QList<int> sizes = m_splitter->sizes();
        if (sizes.size() == 2)
            m_env.config->FormAutoHandlePnlShuryoJokenHeight = qMin(360, sizes[1]);
    }
    if (m_env.errorLog) {
        m_env.errorLog->writeOperation(kCaption, QStringLiteral("FormClose"));
        m_env.errorLog->writeOperation(kCaption, QStringLiteral("終了"));
    }
    QWidget::closeEvent(event);
}

// ---------------------------------------------------------------------------
// The run

RaceDayRig &TfrmAutoHandle::rig()
{
    if (!m_rig) {
        Clock *clock = m_env.clock;
        if (!clock) {
            m_systemClock = std::make_unique<SystemClock>();
            clock = m_systemClock.get();
        }
        RaceDayPlace place;
        place.home = m_env.programFolder;
        place.config = m_env.config;
        place.errorLog = m_env.errorLog;
        place.database = m_env.database;
        place.catalogue = m_env.catalogue;
        place.messenger = m_env.messenger;
        place.dataLink = m_env.dataLink;
        // Without a factory in the environment, data links read from the feed folder of their
        // family. The folder path is copied into the function, while the configuration is held by
        // pointer and consulted at each call.
        if (!place.dataLink) {
            const QString home = m_env.programFolder;
            const TConfig *config = m_env.config;
            place.dataLink = [home, config](DataLinkFamily family) -> std::unique_ptr<DataLinkControl> {
                return std::make_unique<FeedDataLink>(family, ProgramFolder::feedFolder(home, config, family));
            };
        }
        place.indexServerBase = m_env.indexServerBase;
        m_rig = std::make_unique<RaceDayRig>(place, *m_options, clock, false);
        // Belongs to the building of the rig, since every new rig has a new run that needs its own
        // sink. The scroll bar is moved to the end so that the latest line stays visible.
        m_rig->run().setLineSink([this](const QString &line) {
            memLog->appendPlainText(line);
            memLog->verticalScrollBar()->setValue(memLog->verticalScrollBar()->maximum());
        });
    }
    return *m_rig;
}

// Null until a rig has been built. After a run has ended the rig is kept, so the finished run can
// still be inspected until the next start or replay.
AutoDriveRun *TfrmAutoHandle::run() const
{
    return m_rig ? &m_rig->run() : nullptr;
}

bool TfrmAutoHandle::running() const
{
    return m_rig && m_rig->run().state() == AutoDriveRun::State::Started;
}

// Returns all rows in grid order, unticked ones included; whether a condition is enabled is
// recorded within its line.
QStringList TfrmAutoHandle::gridLines() const
{
    QStringList lines;
    for (int r = 0; r < rowCount(); ++r)
        lines << rowLine(r);
    return lines;
}

// Locks whatever could change the conditions, the options or the date during a run, and leaves
// only the cancel button to end it. When unlocking, the start button comes back only if there is a
// date to start with.
void TfrmAutoHandle::setRunning(bool on)
{
    cboKaisaibi->setEnabled(!on);
    chkTestMode->setEnabled(!on);
    pnlJoken->setEnabled(!on);
    grdList->setEnabled(!on);
    grbShuryoJoken->setEnabled(!on);
    btnStart->setEnabled(!on && !m_dates.isEmpty());
    btnSimulation->setEnabled(!on);
    btnSetting->setEnabled(!on);
    btnClose->setEnabled(!on);
    btnCancel->setEnabled(on);
    lblIndicator->setVisible(on);
}

// Prepares the run, asks the user, opens voting if needed and only then locks the screen and
// starts. Each refusal returns before setRunning(true), so the controls stay usable and the timer
// stays stopped.
bool TfrmAutoHandle::startRun()
{
    if (running() || !m_env.config || !m_env.database)
        return false;
    logButton(QStringLiteral("開始"));
    timAuto->stop();
    const int index = cboKaisaibi->currentIndex();
    if (index < 0 || index >= m_dates.size()) {
        if (m_env.messenger)
            m_env.messenger->warning(QStringLiteral("開催日が無効です"));
        return false;
    }
    const QDate date = m_dates[index];
    m_rig.reset(); // a new run takes the options and settings as they are now
    RaceDayRig &r = rig();
    // The index blend is needed only to evaluate conditions, so it is not demanded when no row is
    // ticked.
    if (enabledCount() > 0 && !r.blendUsable()) {
        if (m_env.messenger)
            m_env.messenger->error(QStringLiteral("指数ブレンド設定画面で指数の掛け合わせ方を設定してください"));
        return false;
    }
    saveOptions(); // the stop amounts of the fields
    RunOptions ro = r.runOptions(date, chkTestMode->isChecked(), gridLines());
    ro.purchaseLimit = edtKonyuKingakuJogen->text().trimmed().toLongLong();
    ro.plusAmount = edtShushiPlus->text().trimmed().toLongLong();
    ro.minusAmount = edtShushiMinus->text().trimmed().toLongLong();
    AutoDriveRun &run = r.run();
    // The wait cursor covers only the preparation and is restored before a message can appear. Qt
    // stacks override cursors, so each one set needs exactly one restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString refused = run.Prepare(ro, AutoDriveRun::Mode::Live);
    QApplication::restoreOverrideCursor();
    if (!refused.isEmpty()) {
        if (m_env.messenger)
            m_env.messenger->warning(refused);
        return false;
    }
    QString text;
    const QDateTime clock = now();
    // Warns when tomorrow's races are chosen in the morning. The hour test includes the whole of
    // hour 9, so the text appears at 09:59 and no longer at 10:00, when preparing the next day is
    // taken as intended.
    if (clock.time().hour() <= 9 && date == clock.date().addDays(1))
        text = QStringLiteral("設定されている開催年月日が\r\n明日の日付になっていますが\r\n");
    text += QStringLiteral("自動運転を開始します。よろしいですか？\r\n\r\n") + QStringLiteral("対象開催日：")
        + date.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral("\r\n") + QStringLiteral("投票候補レース数： ")
        + QString::number(run.candidateCount()) + QStringLiteral("\r\n") + QStringLiteral("投票候補のべレース数： ")
        + QString::number(run.matchTotal());
    const bool voting = !chkTestMode->isChecked() && m_env.config;
    if (voting) {
        // An empty text means that voting may start. The check runs before the questions, so the
        // user is not asked to confirm a start that would be refused anyway.
        const QString refusal = votingStartRefusal(*m_env.config, gridLines(), true);
        if (!refusal.isEmpty()) {
            if (m_env.messenger)
                m_env.messenger->warning(refusal);
            return false;
        }
    }
    if (m_env.messenger && !m_env.messenger->confirm(text))
        return false;
    QStringList notes;
    if (voting) {
        // Money moves only after the user has seen the library and the account named.
        const QString question = liveVotingQuestion(*m_env.config);
        if (!question.isEmpty() && m_env.messenger && !m_env.messenger->confirm(question))
            return false;
        // The channels are created at the first voting start and used again by later ones;
        // finishRun closes them without destroying them. The betting link is moved in, so the
        // channels own it.
        if (!m_voting) {
            std::unique_ptr<DataLinkControl> betting = m_env.dataLink
                ? m_env.dataLink(DataLinkFamily::NV)
                : std::make_unique<FeedDataLink>(DataLinkFamily::NV,
                    ProgramFolder::feedFolder(m_env.programFolder, m_env.config, DataLinkFamily::NV));
            m_voting = std::make_unique<VotingChannels>(m_env.programFolder, *m_env.config, m_env.errorLog,
                m_env.clock ? m_env.clock : m_systemClock.get(), *m_options, std::move(betting));
        }
        // Opened for every voting run, because the date, the rig's judge and the need for the card
        // can differ each time. The notes are collected and not written at once: on failure they
        // form the warning, and on success they go to the log after it has been cleared.
        if (!m_voting->open(
                date, [&notes](const QString &note) { notes << note; }, r.judge(), usesCard(gridLines()))) {
            if (m_env.messenger)
                m_env.messenger->warning(notes.join(QStringLiteral("\r\n")));
            return false;
        }
        // Set only on this path, so a run in test mode gets no dispatcher from the voting
        // channels.
        r.setDispatch(&m_voting->dispatch());
    }
    memLog->clear();
    for (const QString &note : notes)
        memLog->appendPlainText(note);
    setRunning(true);
    if (m_env.errorLog)
        m_env.errorLog->setDialogFlag(false);
    // Reported after the log is cleared and before the run starts, so these lines stand above
    // those of the run.
    if (voting)
        m_voting->reportJournal(run);
    run.Start();
    timAuto->start();
    return true;
}

// Only asks the run to stop. For a live run the screen is unlocked later, when the next tick finds
// the run ended and calls finishRun.
void TfrmAutoHandle::cancelRun()
{
    logButton(QStringLiteral("キャンセル"));
    if (m_rig)
        m_rig->run().Cancel();
}

void TfrmAutoHandle::tick()
{
    // Ticks never overlap: the timer waits while one runs.
    timAuto->stop();
    if (!m_rig)
        return;
    // The timer is started again only after the work is done, so the ten seconds count from the
    // end of one tick to the start of the next. A false result means the run is over.
    if (m_rig->run().Tick())
        timAuto->start();
    else
        finishRun();
}

// Undoes what startRun set up: the voting channels are closed, the controls unlocked and the error
// log's dialog flag switched back on. The rig is left in place with the result of the run.
void TfrmAutoHandle::finishRun()
{
    timAuto->stop();
    if (m_voting)
        m_voting->close();
    setRunning(false);
    if (m_env.errorLog)
        m_env.errorLog->setDialogFlag(true);
}

// Runs the ticked conditions against a day the user enters. Replay does its work within one call,
// so the timer is not used and voting channels are neither opened nor attached to the rig. Returns
// true only if the replay was accepted and not cancelled.
bool TfrmAutoHandle::replayRun()
{
    if (running() || !m_env.config || !m_env.database)
        return false;
    logButton(QStringLiteral("シミュレーション"));
    if (enabledCount() == 0) {
        if (m_env.messenger)
            m_env.messenger->warning(QStringLiteral("対象となる抽出条件が一つもありません"));
        return false;
    }
    m_rig.reset();
    RaceDayRig &r = rig();
    if (!r.blendUsable()) {
        if (m_env.messenger)
            m_env.messenger->error(QStringLiteral("指数ブレンド設定画面で指数の掛け合わせ方を設定してください"));
        return false;
    }
    TfrmDateInput dialog(m_env.messenger, this);
    // The last replayed day is offered again. It is kept in the options as yyyyMMdd text and
    // reaches the file with the next saveOptions.
    dialog.prefill(m_options->SimYMD);
    if (runDialog(&dialog) != QDialog::Accepted || !dialog.result().isValid())
        return false;
    const QDate date = dialog.result();
    m_options->SimYMD = date.toString(QStringLiteral("yyyyMMdd"));
    setRunning(true);
    btnCancel->setEnabled(true);
    memLog->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString refused
        = r.Replay(date, gridLines(), chkOutputTekichu && chkOutputTekichu->isChecked(), cboTohyoArea->currentText());
    // The cursor and the controls are restored before the result is looked at, so a refusal leaves
    // the screen usable as well.
    QApplication::restoreOverrideCursor();
    setRunning(false);
    if (!refused.isEmpty()) {
        if (m_env.messenger)
            m_env.messenger->warning(refused);
        return false;
    }
    const bool cancelled = r.run().endReason() == DriveEnd::Cancelled;
    if (m_env.messenger)
        m_env.messenger->information(cancelled ? QStringLiteral("シミュレーションがキャンセルされました")
                                               : QStringLiteral("シミュレーションが終了しました"));
    return !cancelled;
}

} // namespace mirvek
