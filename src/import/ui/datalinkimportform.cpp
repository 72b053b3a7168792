/*
 * Shows the import dialog of one data-service family and runs downloads and real-time requests
 * through a single ImportEngine. The fields become ImportParameters, the engine either refuses
 * them with a message or runs them, and it reports back through the ImportSink methods at the end,
 * which fill the log, bars, counters and status line. The busy flag ties these together: while it
 * is set, further operations are refused and neither this window nor its parent closes. The
 * constructor only builds the widgets; initialise() fills them and has to run before the window is
 * used.
 */
#include "import/ui/datalinkimportform.h"

#include <limits>

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/programfolder.h"
#include "app/errorlog.h"
#include "app/programfolder.h"
#include "app/programfolderlock.h"
#include "base/messenger.h"
#include "base/resultcodes.h"
#include "app/ui/messageboxmessenger.h"
#include "base/messenger.h"
#include "base/resultcodes.h"
#include "import/datamodule.h"
#include "import/jvtables.h"
#include "import/nvtables.h"
#include "platform/feeddatalink.h"

namespace mirvek {
namespace {

// Counters change with every record; showing them more often than this only costs repaints.
constexpr int CounterRefreshMs = 100;

// Reduces masked input to its digits: "2024/05/06" becomes "20240506", while a half-filled
// "2024/05/" becomes "202405" and can be told apart by its length.
QString digitsOnly(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c.isDigit())
            out += c;
    }
    return out;
}

// Progress bars take int. A count of 3,000,000,000 is held at 2,147,483,647 and a negative one at
// 0, where a plain cast could change the sign.
int clampToInt(qint64 value)
{
    return static_cast<int>(qBound(qint64(0), value, qint64(std::numeric_limits<int>::max())));
}

} // namespace

/** Marks the window busy for one operation and restores it on every way out. */
class DataLinkImportForm::Busy
{
public:
    Busy(DataLinkImportForm *form, bool withCursor)
        : m_form(form)
        , m_cursor(withCursor)
    {
        m_form->m_busy = true;
        m_form->setRunning(true);
        // Qt keeps override cursors on a stack, so this one needs exactly one restore, which the
        // destructor does under the same condition.
        if (m_cursor)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~Busy()
    {
        if (m_cursor)
            QGuiApplication::restoreOverrideCursor();
        m_form->m_busy = false;
        m_form->setRunning(false);
    }
    // A copy would clear the flag and restore the cursor a second time, while the operation might
    // still be running.
    Busy(const Busy &) = delete;
    Busy &operator=(const Busy &) = delete;

private:
    DataLinkImportForm *m_form;
    bool m_cursor;
};

DataLinkFormEnvironment dataLinkFormEnvironment(ScreenHost &host, DataLinkFamily family)
{
    DataLinkFormEnvironment env;
    env.config = host.config();
    env.data = host.dataModule();
    env.log = host.errorLog();
    env.messenger = host.messenger();
    env.programFolder = host.programFolder();
    const QString feed = ProgramFolder::feedFolder(env.programFolder, env.config, family);
    // The environment owns the control, and the form takes both over when the environment is moved
    // into it.
    env.control = std::make_unique<FeedDataLink>(family, feed);
    // The host is captured by reference, so it has to outlive the form that keeps this callback.
    env.settingsBroadcast = [&host] { host.broadcastSettings(); };
    // winId() creates the native window if there is none yet, so the handle is usable before the
    // host is first shown.
    env.applicationWindow = static_cast<quintptr>(host.hostWindow()->winId());
    return env;
}

DataLinkImportForm::DataLinkImportForm(DataLinkFamily family, DataLinkFormEnvironment env, QWidget *parent)
    : QDialog(parent)
    , m_family(family)
    , m_env(std::move(env))
{
    // These three are dereferenced without a further test. The log and the messenger may be null
    // and are tested before each use in this class.
    Q_ASSERT(m_env.config && m_env.data && m_env.control);
    if (family == DataLinkFamily::JV)
        m_tables = std::make_unique<TJVTables>(*m_env.data, m_env.log, m_env.programFolder);
    else
        m_tables = std::make_unique<TNVTables>(*m_env.data, m_env.log, m_env.programFolder);
    // The tables are made first because the engine is built on them. It also works on the control,
    // data and settings held by m_env, so m_env must not be replaced while the engine lives.
    m_engine = std::make_unique<ImportEngine>(family, *m_env.control, *m_tables, *m_env.data, *m_env.config, m_env.log,
        static_cast<ImportSink *>(this), m_env.clock);
    m_engine->setPollInterval(m_env.pollIntervalMs);
    m_engine->setParentWindow(m_env.applicationWindow);
    // Comes after the engine, since the window title is the engine's caption.
    buildUi();
    // Watching the parent's top-level window lets eventFilter() hold back its closing during an
    // import and write the odds lines before it goes.
    if (parent)
        parent->window()->installEventFilter(this);
}

DataLinkImportForm::~DataLinkImportForm()
{
    // The error log and the settings may already be gone at this point: touch neither.
    if (parentWidget())
        parentWidget()->window()->removeEventFilter(this);
}

void DataLinkImportForm::buildUi()
{
    setWindowTitle(m_engine->caption());
    setModal(false);
    setSizeGripEnabled(true);

    auto *root = new QVBoxLayout(this);

    // Process choice and the fields of the chosen process.
    auto *top = new QHBoxLayout;
    m_grpProcess = new QGroupBox(QStringLiteral("処理区分"), this);
    m_grpProcess->setObjectName(QStringLiteral("radProcess"));
    auto *choiceLayout = new QVBoxLayout(m_grpProcess);
    m_processGroup = new QButtonGroup(this);
    m_radNormal = new QRadioButton(QStringLiteral("通常 （差分データ）"), m_grpProcess);
    m_radNormal->setObjectName(QStringLiteral("radNormal"));
    m_radIndividual = new QRadioButton(QStringLiteral("個別設定 （メンテナンス）"), m_grpProcess);
    m_radIndividual->setObjectName(QStringLiteral("radIndividual"));
    m_radSetup = new QRadioButton(QStringLiteral("セットアップ （年次指定）"), m_grpProcess);
    m_radSetup->setObjectName(QStringLiteral("radSetup"));
    // The button ids are the enum values, so selectedProcess() can turn the checked id straight
    // back into an ImportProcess.
    m_processGroup->addButton(m_radNormal, int(ImportProcess::Normal));
    m_processGroup->addButton(m_radIndividual, int(ImportProcess::Individual));
    m_processGroup->addButton(m_radSetup, int(ImportProcess::Setup));
    choiceLayout->addWidget(m_radNormal);
    choiceLayout->addWidget(m_radIndividual);
    choiceLayout->addWidget(m_radSetup);
    choiceLayout->addStretch();
    top->addWidget(m_grpProcess);

    // updateProcessPage() uses the enum value as the page index, so the pages have to be added in
    // the numeric order of ImportProcess. Another order would show the fields of the wrong
    // process.
    m_pages = new QStackedWidget(this);

    auto *pnlNormal = new QGroupBox(QStringLiteral("通常 （差分データ）"), m_pages);
    pnlNormal->setObjectName(QStringLiteral("pnlNormal"));
    auto *normalLayout = new QVBoxLayout(pnlNormal);
    auto *note = new QLabel(QStringLiteral("最新処理以降に提供された差分データを対象とします。"), pnlNormal);
    note->setObjectName(QStringLiteral("lblNormalNote"));
    note->setWordWrap(true);
    normalLayout->addWidget(note);
    normalLayout->addStretch();
    m_pages->addWidget(pnlNormal);

    auto *pnlIndividual = new QGroupBox(QStringLiteral("個別設定 （メンテナンス）"), m_pages);
    pnlIndividual->setObjectName(QStringLiteral("pnlIndividual"));
    auto *individualLayout = new QGridLayout(pnlIndividual);
    m_chkIndividualRace = new QCheckBox(QStringLiteral("レース情報"), pnlIndividual);
    m_chkIndividualRace->setObjectName(QStringLiteral("chkIndividualRace"));
    m_chkIndividualRace->setChecked(true);
    m_edtDate = new QLineEdit(pnlIndividual);
    m_edtDate->setObjectName(QStringLiteral("edtIndividualDate"));
    // The mask lets only digits in and supplies the slashes itself. The slashes stay part of
    // text(), which is why the readers pass it through digitsOnly().
    m_edtDate->setInputMask(QStringLiteral("9999/99/99;_"));
    m_edtTime = new QLineEdit(pnlIndividual);
    m_edtTime->setObjectName(QStringLiteral("edtIndividualTime"));
    m_edtTime->setInputMask(QStringLiteral("99:99:99;_"));
    for (QLineEdit *e : { m_edtDate, m_edtTime })
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("0000/00/00")) + 24);
    auto *lblDate = new QLabel(QStringLiteral("日付(&A)"), pnlIndividual);
    lblDate->setBuddy(m_edtDate);
    auto *lblTime = new QLabel(QStringLiteral("時刻(&T)"), pnlIndividual);
    lblTime->setBuddy(m_edtTime);
    m_chkSetupMode = new QCheckBox(QStringLiteral("セットアップ・モード"), pnlIndividual);
    m_chkSetupMode->setObjectName(QStringLiteral("chkSetupMode"));
    individualLayout->addWidget(m_chkIndividualRace, 0, 0, 1, 3);
    individualLayout->addWidget(lblDate, 1, 0);
    individualLayout->addWidget(m_edtDate, 1, 1);
    individualLayout->addWidget(lblTime, 2, 0);
    individualLayout->addWidget(m_edtTime, 2, 1);
    individualLayout->addWidget(m_chkSetupMode, 3, 0, 1, 3);
    individualLayout->setColumnStretch(2, 1);
    individualLayout->setRowStretch(4, 1);
    m_pages->addWidget(pnlIndividual);

    auto *pnlSetup = new QGroupBox(QStringLiteral("セットアップ （年次指定）"), m_pages);
    pnlSetup->setObjectName(QStringLiteral("pnlSetup"));
    auto *setupLayout = new QGridLayout(pnlSetup);
    m_chkSetupRace = new QCheckBox(QStringLiteral("レース情報"), pnlSetup);
    m_chkSetupRace->setObjectName(QStringLiteral("chkSetupRace"));
    m_chkSetupRace->setChecked(true);
    m_edtSetupYear = new QLineEdit(pnlSetup);
    m_edtSetupYear->setObjectName(QStringLiteral("edtSetupYear"));
    m_edtSetupYear->setMaxLength(4);
    m_edtSetupYear->setMinimumWidth(m_edtSetupYear->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
    m_cboSetupMonth = new QComboBox(pnlSetup);
    m_cboSetupMonth->setObjectName(QStringLiteral("cboSetupMonth"));
    // The month can be typed as well as picked, so parameters() reads the text and not the index.
    m_cboSetupMonth->setEditable(true);
    for (int m = 1; m <= 12; ++m)
        m_cboSetupMonth->addItem(QString::number(m));
    auto *lblYear = new QLabel(QStringLiteral("開始年(&Y)"), pnlSetup);
    lblYear->setBuddy(m_edtSetupYear);
    auto *lblMonth = new QLabel(QStringLiteral("開始月(&M)"), pnlSetup);
    lblMonth->setBuddy(m_cboSetupMonth);
    setupLayout->addWidget(m_chkSetupRace, 0, 0, 1, 4);
    setupLayout->addWidget(lblYear, 1, 0);
    setupLayout->addWidget(m_edtSetupYear, 1, 1);
    setupLayout->addWidget(new QLabel(QStringLiteral("年"), pnlSetup), 1, 2);
    setupLayout->addWidget(lblMonth, 2, 0);
    setupLayout->addWidget(m_cboSetupMonth, 2, 1);
    setupLayout->addWidget(new QLabel(QStringLiteral("月"), pnlSetup), 2, 2);
    setupLayout->setColumnStretch(3, 1);
    setupLayout->setRowStretch(3, 1);
    m_pages->addWidget(pnlSetup);

    top->addWidget(m_pages, 1);
    root->addLayout(top);

    // Log page.
    m_pgcLog = new QTabWidget(this);
    m_pgcLog->setObjectName(QStringLiteral("pgcLog"));
    m_memLog = new QPlainTextEdit(m_pgcLog);
    m_memLog->setObjectName(QStringLiteral("memLog"));
    m_memLog->setReadOnly(true);
    m_memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memLog->setMinimumHeight(180);
    m_pgcLog->addTab(m_memLog, QStringLiteral("処理ログ"));
    root->addWidget(m_pgcLog, 1);

    // Bars and counters.
    auto *progress = new QGridLayout;
    m_prbDownload = new QProgressBar(this);
    m_prbDownload->setObjectName(QStringLiteral("prbDownload"));
    m_prbRead = new QProgressBar(this);
    m_prbRead->setObjectName(QStringLiteral("prbRead"));
    // A range of 0 to 1 shows an empty bar. With 0 to 0 Qt would draw the moving "busy" bar
    // instead.
    for (QProgressBar *bar : { m_prbDownload, m_prbRead }) {
        bar->setRange(0, 1);
        bar->setValue(0);
    }
    progress->addWidget(new QLabel(QStringLiteral("ダウンロード"), this), 0, 0);
    progress->addWidget(m_prbDownload, 0, 1);
    progress->addWidget(new QLabel(QStringLiteral("読込処理"), this), 1, 0);
    progress->addWidget(m_prbRead, 1, 1);
    progress->setColumnStretch(1, 1);
    // The width has room for ten digits and the text is right-aligned, so the layout does not
    // shift while the numbers grow.
    auto makeCounter = [this](const QString &name) {
        auto *label = new QLabel(QStringLiteral("0"), this);
        label->setObjectName(name);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setFrameShape(QFrame::StyledPanel);
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 8);
        return label;
    };
    m_lblReadTotal = makeCounter(QStringLiteral("lblReadTotal"));
    m_lblInFile = makeCounter(QStringLiteral("lblInFile"));
    progress->addWidget(new QLabel(QStringLiteral("読込済件数"), this), 0, 2);
    progress->addWidget(m_lblReadTotal, 0, 3);
    progress->addWidget(new QLabel(QStringLiteral("処理中件数"), this), 1, 2);
    progress->addWidget(m_lblInFile, 1, 3);
    root->addLayout(progress);

    // Buttons: the captions are fixed texts, so the accelerators are plain shortcuts.
    auto *buttons = new QHBoxLayout;
    m_btnExecute = new QPushButton(QStringLiteral("ダウンロード実行"), this);
    m_btnExecute->setObjectName(QStringLiteral("btnExecute"));
    m_btnExecute->setShortcut(QKeySequence(Qt::ALT | Qt::Key_D));
    m_btnExecute->setToolTip(QStringLiteral("Alt+D"));
    m_btnClose = new QPushButton(QStringLiteral("閉じる"), this);
    m_btnClose->setObjectName(QStringLiteral("btnClose"));
    m_btnClose->setShortcut(QKeySequence(Qt::ALT | Qt::Key_C));
    m_btnClose->setToolTip(QStringLiteral("Alt+C"));
    m_btnCancel = new QPushButton(QStringLiteral("中止"), this);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnCancel->setShortcut(QKeySequence(Qt::ALT | Qt::Key_S));
    m_btnCancel->setToolTip(QStringLiteral("Alt+S"));
    // In a QDialog push buttons are auto-default, so Enter in a date field would press one of
    // them, possibly starting a download.
    for (QPushButton *b : { m_btnExecute, m_btnClose, m_btnCancel }) {
        b->setAutoDefault(false);
        b->setMinimumWidth(qMax(b->sizeHint().width(), 100));
    }
    buttons->addStretch();
    buttons->addWidget(m_btnExecute);
    buttons->addWidget(m_btnClose);
    buttons->addWidget(m_btnCancel);
    root->addLayout(buttons);

    // Status bar: version, data kind, file name.
    m_stbStatus = new QStatusBar(this);
    m_stbStatus->setObjectName(QStringLiteral("stbStatus"));
    m_stbStatus->setSizeGripEnabled(false);
    // The third panel has no fixed minimum and gets stretch 1, so it takes the room the other two
    // leave and long file names fit best there.
    const int widths[3] = { 150, 200, 0 };
    for (int i = 0; i < 3; ++i) {
        m_status[i] = new QLabel(m_stbStatus);
        m_status[i]->setObjectName(QStringLiteral("stbPanel%1").arg(i));
        if (widths[i])
            m_status[i]->setMinimumWidth(widths[i]);
        m_stbStatus->addWidget(m_status[i], widths[i] ? 0 : 1);
    }
    root->addWidget(m_stbStatus);

    // idClicked comes only from the user's clicks, not from setChecked(). That is why
    // selectProcess() updates the page itself.
    connect(m_processGroup, &QButtonGroup::idClicked, this, [this] { updateProcessPage(); });
    connect(m_btnExecute, &QPushButton::clicked, this, [this] {
        (void)runDownload(); // the window shows how the download went
    });
    connect(m_btnClose, &QPushButton::clicked, this, [this] {
        writeOperation(QStringLiteral("「閉じる」ボタン"));
        close();
    });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] {
        writeOperation(QStringLiteral("「キャンセル」ボタン"));
        cancelImport();
    });

    // Puts the buttons into their idle state. It touches the buttons, the process group and the
    // pages, so it can only run once all of them exist.
    setRunning(false);
    resize(QSize(640, 560).expandedTo(minimumSizeHint()));
}

void DataLinkImportForm::initialise()
{
    writeOperation(QStringLiteral("生成"));
    m_engine->initialise();
    fillIndividualFromStamp();
    // Cleared after the engine's initialisation, so the log page starts empty even if lines were
    // added on the way here.
    m_memLog->clear();
    presetSetup();
    selectProcess(ImportProcess::Normal);
    m_pgcLog->setCurrentIndex(0);
}

void DataLinkImportForm::removeSetupChoice()
{
    // Moves the choice away while the button still belongs to the group. Once removed, it would no
    // longer count and the group would have no checked id.
    if (selectedProcess() == ImportProcess::Setup)
        selectProcess(ImportProcess::Normal);
    m_processGroup->removeButton(m_radSetup);
    m_radSetup->hide();
    // Disabled as well as hidden, because selectProcess() tests only isEnabled(). A later request
    // for the setup process then leaves the choice as it is.
    m_radSetup->setEnabled(false);
    m_grpProcess->setFixedHeight(96);
}

QString DataLinkImportForm::storedStamp() const
{
    // Each family keeps its own stamp under the same "RACE" key, so an import of one does not move
    // the other's starting point.
    return m_family == DataLinkFamily::JV ? m_env.config->lastImportTime(QStringLiteral("RACE"))
                                          : m_env.config->lastImportTimeNV(QStringLiteral("RACE"));
}

void DataLinkImportForm::fillIndividualFromStamp()
{
    const QString stamp = storedStamp();
    // A stamp is date and time run together: "20240506123045" fills the fields with 2024/05/06 and
    // 12:30:45. A part that is too short clears its field, so an empty stamp clears both.
    const QString date = stamp.left(8);
    const QString time = stamp.mid(8, 6);
    m_edtDate->setText(date.size() == 8
            ? date.left(4) + QLatin1Char('/') + date.mid(4, 2) + QLatin1Char('/') + date.mid(6)
            : QString());
    m_edtTime->setText(time.size() == 6
            ? time.left(2) + QLatin1Char(':') + time.mid(2, 2) + QLatin1Char(':') + time.mid(4)
            : QString());
}

void DataLinkImportForm::presetSetup()
{
    // An injected clock takes precedence over the system date. With a date in 2024 the year is
    // preset to 2022 and the month to January.
    const QDate today = m_env.clock ? m_env.clock().date() : QDate::currentDate();
    m_edtSetupYear->setText(QString::number(today.year() - 2));
    m_cboSetupMonth->setCurrentIndex(0);
    m_cboSetupMonth->setEditText(QStringLiteral("1"));
}

QRadioButton *DataLinkImportForm::processButton(ImportProcess process) const
{
    switch (process) {
    case ImportProcess::Normal:
        return m_radNormal;
    case ImportProcess::Individual:
        return m_radIndividual;
    case ImportProcess::Setup:
        return m_radSetup;
    }
    return nullptr;
}

ImportProcess DataLinkImportForm::selectedProcess() const
{
    const int id = m_processGroup->checkedId();
    // The group answers -1 when no button is checked, which counts as the normal process.
    return id < 0 ? ImportProcess::Normal : ImportProcess(id);
}

void DataLinkImportForm::selectProcess(ImportProcess process)
{
    // A button also counts as disabled while its group box is, so a call during a run does not
    // change the choice.
    if (QRadioButton *b = processButton(process); b && b->isEnabled())
        b->setChecked(true);
    updateProcessPage();
}

void DataLinkImportForm::updateProcessPage()
{
    m_pages->setCurrentIndex(int(selectedProcess()));
}

ImportParameters DataLinkImportForm::parameters() const
{
    ImportParameters p;
    p.process = selectedProcess();
    // Only the fields of the chosen process are read; the others keep the defaults of
    // ImportParameters. Nothing is judged here: the texts go on as typed, and resolve() decides
    // whether they will do.
    switch (p.process) {
    case ImportProcess::Normal:
        break;
    case ImportProcess::Individual:
        p.raceData = m_chkIndividualRace->isChecked();
        // The masks leave blanks out of text(); what remains must be all the digits.
        p.individualDate = digitsOnly(m_edtDate->text());
        p.individualTime = digitsOnly(m_edtTime->text());
        p.setupMode = m_chkSetupMode->isChecked();
        break;
    case ImportProcess::Setup:
        p.raceData = m_chkSetupRace->isChecked();
        p.setupYear = m_edtSetupYear->text();
        p.setupMonth = m_cboSetupMonth->currentText();
        break;
    }
    return p;
}

QLabel *DataLinkImportForm::statusPanelLabel(int panel) const
{
    // Gives null for a number outside 0 to 2, so callers test the result before using it.
    return panel >= 0 && panel < 3 ? m_status[panel] : nullptr;
}

void DataLinkImportForm::writeOperation(const QString &text)
{
    if (m_env.log)
        m_env.log->writeOperation(m_engine->caption(), text);
}

// Cancel is the only button open during a run. The choice and its pages are locked, so what the
// window shows still matches the parameters the run was started with.
void DataLinkImportForm::setRunning(bool running)
{
    m_btnExecute->setEnabled(!running);
    m_btnClose->setEnabled(!running);
    m_btnCancel->setEnabled(running);
    m_grpProcess->setEnabled(!running);
    m_pages->setEnabled(!running);
}

int DataLinkImportForm::runDownload()
{
    // Events are handled while an import runs, so a second call can arrive before the first has
    // returned.
    if (m_busy)
        return rc::Failed;
    const ImportParameters p = parameters();
    // Asked before the window is marked busy, so a refused field costs no run and the user can
    // correct it at once. A message that is not empty means refusal, and the field says where the
    // focus goes.
    const ImportRequest request = m_engine->resolve(p);
    if (!request.message.isEmpty()) {
        // the engine writes the button line itself once the fields are accepted
        writeOperation(QStringLiteral("「ダウンロード実行」ボタン"));
        if (m_env.messenger)
            m_env.messenger->warning(request.message);
        QWidget *focus = nullptr;
        switch (request.field) {
        case ImportRequest::RaceData:
            focus = p.process == ImportProcess::Setup ? m_chkSetupRace : m_chkIndividualRace;
            break;
        case ImportRequest::IndividualDateTime:
            // Date and time share one refusal. If the date is a real one, the time must be at
            // fault and gets the focus; "2024/13/01" is no date, so the focus goes there.
            focus = QDate::fromString(digitsOnly(m_edtDate->text()), QStringLiteral("yyyyMMdd")).isValid()
                ? static_cast<QWidget *>(m_edtTime)
                : m_edtDate;
            break;
        case ImportRequest::SetupYear:
            focus = m_edtSetupYear;
            break;
        case ImportRequest::SetupMonth:
            focus = m_cboSetupMonth;
            break;
        case ImportRequest::None:
            break;
        }
        if (focus)
            focus->setFocus(Qt::OtherFocusReason);
        return rc::Failed;
    }

    m_pgcLog->setCurrentIndex(0);
    // Kept to see afterwards whether the run moved the stamp. The date and time fields are
    // rewritten only then, so what the user typed survives a run that changed nothing.
    const QString before = storedStamp();
    int result;
    {
        // The inner block ends the busy state before any message appears, so the wait cursor is
        // gone and the buttons work again when the user sees it.
        Busy busy(this, true);
        result = m_engine->runImport(p);
    }
    if (result == FolderBusy && m_env.messenger)
        m_env.messenger->warning(ProgramFolderLock::busyMessage());
    // Forced, because the last counts may have fallen within the refresh interval and would
    // otherwise not be shown.
    showCounters(true);
    showEndState(result);
    if (storedStamp() != before)
        fillIndividualFromStamp();
    return result;
}

void DataLinkImportForm::cancelImport()
{
    // Only passes the request on. The window stays busy until runImport() has returned to
    // runDownload(), which then shows how the run ended.
    m_engine->cancel();
}

// Runs a real-time request under the same flag as a download, so the two cannot overlap on the
// control. The operation is called before this returns, which is why the callers' lambdas may
// capture their arguments by reference.
int DataLinkImportForm::guarded(const std::function<int()> &operation)
{
    if (m_busy) {
        // one request at a time on the control: the race day tries again later
        if (m_env.log)
            m_env.log->writeOperation(
                m_engine->caption(), QStringLiteral("インポート処理中のため速報データを取得できません"));
        return rc::Failed;
    }
    // No wait cursor here, unlike for a download the user started.
    Busy busy(this, false);
    return operation();
}

int DataLinkImportForm::realtimeEntries(const QDate &date)
{
    return guarded([&] { return m_engine->realtimeEntries(date); });
}

int DataLinkImportForm::realtimeResults(const QDate &date)
{
    return guarded([&] { return m_engine->realtimeResults(date); });
}

int DataLinkImportForm::realtimeMeeting(const QDate &date)
{
    return guarded([&] { return m_engine->realtimeMeeting(date); });
}

int DataLinkImportForm::realtimeDayData(const QDate &date)
{
    return guarded([&] { return m_engine->realtimeDayData(date); });
}

int DataLinkImportForm::realtimeOdds(const QString &course, int raceNo, const QDate &date)
{
    return guarded([&] { return m_engine->realtimeOdds(course, raceNo, date); });
}

void DataLinkImportForm::showEndState(int result)
{
    // The status line and the bars say how the run ended, not what it was doing last.
    if (QLabel *kind = statusPanelLabel(1)) {
        QString text = kind->text();
        // Turns the running text into a final one: "レース情報を処理中" becomes "レース情報の処理終了" after success,
        // "レース情報の処理中止" after a cancel and "レース情報の処理エラー（-900）" for result -900.
        text.remove(QStringLiteral("を処理中"));
        if (result == 0)
            text += QStringLiteral("の処理終了");
        else if (result == rc::Cancelled)
            text += QStringLiteral("の処理中止");
        else
            text += QStringLiteral("の処理エラー（%1）").arg(result);
        kind->setText(text);
    }
    statusPanel(2, QString());
    // Only a success fills the bars. After a cancel or an error they stay where the run stopped.
    if (result == 0) {
        for (QProgressBar *bar : { m_prbDownload, m_prbRead })
            bar->setValue(bar->maximum());
    }
}

void DataLinkImportForm::showControlSettings()
{
    // 0 means the control showed its dialog. Any other result leads to the message below, if there
    // is a messenger.
    if (m_env.control->showSettingsDialog() == 0)
        return;
    // The data-service stand-in has no settings dialog of its own: say so and where it keeps its files.
    if (m_env.messenger)
        m_env.messenger->information(
            (m_family == DataLinkFamily::JV ? QStringLiteral("JV-Link") : QStringLiteral("UmaConn"))
            + QStringLiteral("の設定画面はこの環境では使用できません。\r\nデータの保存フォルダ：")
            + QDir::toNativeSeparators(m_env.control->saveFolder()));
}

QString DataLinkImportForm::controlSaveFolder()
{
    return m_env.control->saveFolder();
}

// Going through close() sends Escape along the same path as the button, with its line in the
// operation log. It does not loop, because closeEvent() here does not call QDialog's version,
// which would call reject() again.
void DataLinkImportForm::reject()
{
    // Escape closes the window like "閉じる", but never while an import runs.
    if (!m_busy)
        close();
}

void DataLinkImportForm::closeEvent(QCloseEvent *event)
{
    // An import is still on the call stack below this event, so the window has to stay until it
    // returns.
    if (m_busy) {
        event->ignore();
        return;
    }
    // Only hidden: the window and its control live until the program ends.
    writeOperation(QStringLiteral("終了"));
    event->accept();
}

bool DataLinkImportForm::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees every event of the parent's window, but only its closing matters. Everything
    // else goes on to the base class unchanged.
    if (event->type() == QEvent::Close && parentWidget() && watched == parentWidget()->window()) {
        if (m_busy) {
            // the loop below the event pump still uses this window and the shared objects
            m_engine->cancel();
            event->ignore();
            // Returning true keeps the event from the parent, and ignoring it keeps that window
            // open. The import is only asked to stop, so the user has to close again once it has
            // ended.
            return true;
        }
        // odds lines held in memory reach their file while the error log still exists
        (void)m_tables->saveOddsLines(); // a failure is logged there; the window closes all the same
    }
    return QDialog::eventFilter(watched, event);
}

// ---- ImportSink ----

void DataLinkImportForm::logLine(const QString &text)
{
    m_memLog->appendPlainText(text);
}

void DataLinkImportForm::statusPanel(int panel, const QString &text)
{
    if (QLabel *label = statusPanelLabel(panel))
        label->setText(text);
}

void DataLinkImportForm::downloadProgress(int value, int maximum)
{
    // At least 1, since a maximum of 0 would switch Qt to the moving bar. The value is bounded
    // because QProgressBar ignores one outside its range: value 5 of maximum 0 shows as 1 of 1.
    m_prbDownload->setRange(0, qMax(1, maximum));
    m_prbDownload->setValue(qBound(0, value, qMax(1, maximum)));
}

void DataLinkImportForm::readProgress(qint64 value, qint64 maximum)
{
    // Both numbers are brought into int before they are compared, and an empty input still gets
    // the range 0 to 1.
    const int max = qMax(1, clampToInt(maximum));
    m_prbRead->setRange(0, max);
    m_prbRead->setValue(qBound(0, clampToInt(value), max));
}

void DataLinkImportForm::counters(qint64 readTotal, qint64 inFile)
{
    // a new file or a finished one is always shown; counting within a file is throttled
    const bool force = inFile == 0 || readTotal != m_readTotal;
    m_readTotal = readTotal;
    m_inFile = inFile;
    showCounters(force);
}

void DataLinkImportForm::showCounters(bool force)
{
    // The clock is invalid until the first display, so that one always goes through. Afterwards an
    // unforced call 40 ms after the last display is skipped and one after 100 ms is shown. Skipped
    // values are not lost, as counters() has already stored them for the next display.
    if (!force && m_counterClock.isValid() && m_counterClock.elapsed() < CounterRefreshMs)
        return;
    m_counterClock.start();
    m_lblReadTotal->setText(QString::number(m_readTotal));
    m_lblInFile->setText(QString::number(m_inFile));
}

void DataLinkImportForm::autoDriveReport(const QString &text)
{
    // The reporter is optional; without one the text is dropped.
    if (m_autoDriveReporter)
        m_autoDriveReporter(text);
}

void DataLinkImportForm::settingsChanged()
{
    // Also optional, so the form works in an environment that has nobody to tell about changed
    // settings.
    if (m_env.settingsBroadcast)
        m_env.settingsBroadcast();
}

} // namespace mirvek
