/*
 * Provides the window that fetches or imports index data, together with three small dialogs for
 * account entry, choice of a past period and entry of a start month. The window owns the
 * downloader and the importer built on it, and acts as the downloader's view for log, progress,
 * messages and questions. A family button leads to a run method that works out the items, gathers
 * dates or a folder and calls the importer or the database reader. The fetch-all button calls the
 * same handlers in turn, so a run method switches the running state only when it is the outermost
 * one. Cancelling works through flags tested between items and families, and these are reset when
 * an outermost run starts.
 */
#include "index/ui/download.h"

#include "app/config.h"
#include "app/errorlog.h"
#include "app/ui/alarmdialog.h"
#include "app/ui/formutil.h"
#include "app/ui/messageboxmessenger.h"
#include "app/ui/screenhost.h"
#include "base/resultcodes.h"
#include "index/catalogue.h"
#include "index/rinpo.h"
#include "platform/datalinkcontrol.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace mirvek {

// ---------------------------------------------------------------- TfrmEntryID

TfrmEntryID::TfrmEntryID(TConfig *config, TErrorLog *log, Messenger *messenger, QWidget *parent)
    : QDialog(parent)
    , m_config(config)
    , m_log(log)
    , m_messenger(messenger)
{
    setObjectName(QStringLiteral("frmEntryID"));
    setWindowTitle(QStringLiteral("認証ID登録"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    m_group = new QGroupBox(this);
    auto *grid = new QGridLayout(m_group);
    m_idLabel = new QLabel(QStringLiteral("ID："), m_group);
    m_id = new QLineEdit(m_group);
    m_id->setObjectName(QStringLiteral("edtID"));
    m_id->setMaxLength(80);
    // Turns the input method off for this field, so that an ID is typed directly and not composed
    // as Japanese text.
    m_id->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_password = new QLineEdit(m_group);
    m_password->setObjectName(QStringLiteral("edtPassword"));
    m_password->setMaxLength(12);
    m_password->setEchoMode(QLineEdit::Password);
    grid->addWidget(m_idLabel, 0, 0);
    grid->addWidget(m_id, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("パスワード："), m_group), 1, 0);
    grid->addWidget(m_password, 1, 1);
    layout->addWidget(m_group);
    auto *buttons = new QHBoxLayout;
    auto *entry = new QPushButton(QStringLiteral("登録"), this);
    entry->setObjectName(QStringLiteral("btnEntry"));
    entry->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    buttons->addStretch();
    buttons->addWidget(entry);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(entry, &QPushButton::clicked, this, &TfrmEntryID::btnEntryClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString TfrmEntryID::groupCaption() const
{
    return m_group->title();
}

// Selects the account to edit and must return true before the dialog is shown, because
// btnEntryClick derives an array index from m_provider. Accepted values are 1 to 3; anything else
// reports an error and returns false.
bool TfrmEntryID::prepare(int provider)
{
    m_provider = provider;
    switch (provider) {
    case 1:
        m_group->setTitle(QStringLiteral("競馬探究録WEB IDの登録"));
        m_id->setText(m_config->TankyuID);
        m_password->setText(m_config->TankyuPass);
        return true;
    // This account is identified by a mail address, hence the other label. The password field is
    // not prefilled here, so the password has to be entered again for each registration.
    case 2:
        m_group->setTitle(QStringLiteral("TALVORIN-IDの登録"));
        m_idLabel->setText(QStringLiteral("メールアドレス："));
        m_id->setText(m_config->TalvorinID);
        return true;
    case 3:
        m_group->setTitle(QStringLiteral("マルチクロスIDの登録"));
        m_id->setText(m_config->MultiCrossID);
        m_password->setText(m_config->MultiCrossPass);
        return true;
    default:
        if (m_messenger)
            m_messenger->error(QStringLiteral("登録ID処理区分の指定が不正"));
        return false;
    }
}

// Checks the lengths, puts the new values into the configuration, stores the accounts and closes
// only if that worked.
void TfrmEntryID::btnEntryClick()
{
    // Blanks around the ID are dropped, while the password is taken exactly as typed because a
    // blank may belong to it.
    const QString id = m_id->text().trimmed();
    const QString password = m_password->text();
    // At least four characters must remain after trimming, so "abc" is refused and "abcd"
    // accepted.
    if (id.size() <= 3) {
        if (m_messenger)
            m_messenger->warning(QStringLiteral("IDの桁数が不正です"));
        m_id->setFocus();
        return;
    }
    // Provider 2 needs a password of at least six characters, the others at least four.
    if (password.size() < (m_provider == 2 ? 6 : 4)) {
        if (m_messenger)
            m_messenger->warning(QStringLiteral("パスワードの桁数が不正です"));
        m_password->setFocus();
        return;
    }
    // One row per provider with ID and password pointers; provider 2 uses row 1. Writing through
    // the pointers changes the configuration directly, which is why the old values are kept until
    // storing has succeeded.
    QString *fields[3][2] = { { &m_config->TankyuID, &m_config->TankyuPass },
        { &m_config->TalvorinID, &m_config->TalvorinPass }, { &m_config->MultiCrossID, &m_config->MultiCrossPass } };
    const QString oldId = *fields[m_provider - 1][0];
    const QString oldPassword = *fields[m_provider - 1][1];
    *fields[m_provider - 1][0] = id;
    *fields[m_provider - 1][1] = password;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool saved = m_config->saveIndexAccounts(&error);
    QApplication::restoreOverrideCursor();
    // On failure the configuration gets its former values back, so memory does not hold an account
    // that was not stored. The dialog stays open for another try and the cause goes to the error
    // log.
    if (!saved) {
        *fields[m_provider - 1][0] = oldId;
        *fields[m_provider - 1][1] = oldPassword;
        if (m_log)
            m_log->error(rc::Unexpected, QStringLiteral("認証ID登録 - 認証IDレジストリ登録"), QString(), error);
        return;
    }
    m_config->save();
    accept();
}

// ---------------------------------------------------------------- TfrmKakoDataSelect

TfrmKakoDataSelect::TfrmKakoDataSelect(const QString &startMonth, const QDate &today, QWidget *parent)
    : QDialog(parent)
{
    // Fills three lists with the months, quarters and years from startMonth (yyyyMM) up to the
    // month of today, one tab per unit.
    setObjectName(QStringLiteral("frmKakoDataSelect"));
    setWindowTitle(QStringLiteral("過去データの選択"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    m_pages = new QTabWidget(this);
    static const char *const titles[] = { "1ヶ月単位", "3ヶ月単位", "1年単位" };
    QDate first = QDate::fromString(startMonth + QStringLiteral("01"), QStringLiteral("yyyyMMdd"));
    // An empty or malformed start month falls back to January of the current year, so the lists
    // still offer something.
    if (!first.isValid())
        first = QDate(today.year(), 1, 1);
    // Both limits are the first day of a month, so stepping by months never has to shorten a day
    // and the comparisons work on whole months.
    const QDate last(today.year(), today.month(), 1);
    for (int k = 0; k < 3; ++k) {
        m_lists[k] = new QListWidget(m_pages);
        m_lists[k]->setObjectName(QStringLiteral("lstKikan%1").arg(k + 1));
        m_pages->addTab(m_lists[k], QString::fromUtf8(titles[k]));
    }
    // Newest first: the recent periods are the ones fetched most.
    for (QDate m = last; m >= first; m = m.addMonths(-1)) {
        auto *item = new QListWidgetItem(QStringLiteral("%1年%2月").arg(m.year()).arg(m.month()), m_lists[0]);
        // The item carries its period as a point, x for the year and y for the first month;
        // btnStartClick reads it back in that form. The visible text is never parsed.
        item->setData(Qt::UserRole, QPoint(m.year(), m.month()));
    }
    // Starts at the first month of the current quarter: August gives ((8 - 1) / 3) * 3 + 1 = 7. A
    // quarter is kept when its last month reaches the start month, so a start in February still
    // lists January to March, but not the October to December before it.
    for (QDate m(last.year(), ((last.month() - 1) / 3) * 3 + 1, 1); m.addMonths(2) >= first; m = m.addMonths(-3)) {
        auto *item = new QListWidgetItem(
            QStringLiteral("%1年%2～%3月").arg(m.year()).arg(m.month()).arg(m.month() + 2), m_lists[1]);
        item->setData(Qt::UserRole, QPoint(m.year(), m.month()));
    }
    for (int y = last.year(); y >= first.year(); --y) {
        auto *item = new QListWidgetItem(QStringLiteral("%1年").arg(y), m_lists[2]);
        item->setData(Qt::UserRole, QPoint(y, 1));
    }
    // Preselects the newest period on each tab, so that the start button works without a click in
    // the list. A list stays empty when the start month lies after today.
    for (QListWidget *l : m_lists) {
        if (l->count() > 0)
            l->setCurrentRow(0);
    }
    layout->addWidget(m_pages);
    auto *buttons = new QHBoxLayout;
    auto *start = new QPushButton(QStringLiteral("取得実行"), this);
    start->setObjectName(QStringLiteral("btnStart"));
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    buttons->addStretch();
    buttons->addWidget(start);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(start, &QPushButton::clicked, this, &TfrmKakoDataSelect::btnStartClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmKakoDataSelect::btnStartClick()
{
    // The kind follows the tab order: 1 is a month, 2 a quarter, 3 a year. Adding or moving a tab
    // changes what the importer is told.
    const int kind = m_pages->currentIndex() + 1;
    const QListWidgetItem *item = m_lists[kind - 1]->currentItem();
    // Without a current item the dialog simply stays open and the choice is left as it was.
    if (!item)
        return;
    const QPoint ym = item->data(Qt::UserRole).toPoint();
    m_choice = { kind, ym.x(), ym.y() };
    accept();
}

// ---------------------------------------------------------------- TfrmKakoDataInput

TfrmKakoDataInput::TfrmKakoDataInput(Messenger *messenger, QWidget *parent)
    : QDialog(parent)
    , m_messenger(messenger)
{
    setObjectName(QStringLiteral("frmKakoDataInput"));
    setWindowTitle(QStringLiteral("過去データの取得開始年月入力"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("取得開始年月を入力して下さい"), this));
    auto *row = new QHBoxLayout;
    m_year = numberEdit(this, QStringLiteral("edtYear"), 4);
    m_month = numberEdit(this, QStringLiteral("edtMonth"), 2);
    row->addWidget(m_year);
    row->addWidget(new QLabel(QStringLiteral("年"), this));
    row->addWidget(m_month);
    row->addWidget(new QLabel(QStringLiteral("月 から取得する"), this));
    layout->addLayout(row);
    auto *buttons = new QHBoxLayout;
    auto *start = new QPushButton(QStringLiteral("取得実行"), this);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    buttons->addStretch();
    buttons->addWidget(start);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(start, &QPushButton::clicked, this, &TfrmKakoDataInput::btnStartClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TfrmKakoDataInput::year() const
{
    return m_year->text().toInt();
}

int TfrmKakoDataInput::month() const
{
    return m_month->text().toInt();
}

void TfrmKakoDataInput::btnStartClick()
{
    // The length test refuses short forms such as "98" and the value test refuses years before
    // 1986. An empty field fails the first test.
    if (m_year->text().size() != 4 || year() < 1986) {
        if (m_messenger)
            m_messenger->warning(QStringLiteral("1986年以降の年を4桁で指定して下さい"));
        m_year->setFocus();
        return;
    }
    // An empty month converts to 0 and is refused here along with 13 and above.
    if (month() < 1 || month() > 12) {
        if (m_messenger)
            m_messenger->warning(QStringLiteral("月を正しく指定して下さい"));
        m_month->setFocus();
        return;
    }
    accept();
}

// ---------------------------------------------------------------- TfrmDownload

namespace {

// The name given here is also used by the callers as the key in m_buttons, through which
// setRunning finds the cancel button.
QPushButton *familyButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

TfrmDownload::TfrmDownload(ScreenHost *host, const IndexProviderHosts &hosts, LinkFactory link, QWidget *parent)
    : QDialog(parent)
    , m_host(host)
    , m_link(std::move(link))
{
    // Tests the member because the parameter of the same purpose has already been moved from. A
    // window with a data link factory gets a different object name from one without.
    setObjectName(m_link ? QStringLiteral("frmDownloadJV") : QStringLiteral("frmDownload"));
    setWindowTitle(QStringLiteral("指数データの取得"));
    TConfig &config = *host->config();
    m_download = std::make_unique<TDownload>(config, *host->sisu(), host->errorLog(), hosts);
    m_download->setView(this);
    // The importer keeps working on the downloader created just above, so the downloader has to
    // exist first.
    m_import = std::make_unique<IndexImport>(*m_download, *host->sisu(), config, host->errorLog());

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("取得する指数のボタンを押してください"), this));
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("memLog"));
    m_memo->setReadOnly(true);
    m_memo->setMinimumHeight(160);
    layout->addWidget(m_memo);
    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(new QLabel(QStringLiteral("読込処理"), this));
    m_progress = new QProgressBar(this);
    progressRow->addWidget(m_progress, 1);
    progressRow->addWidget(new QLabel(QStringLiteral("読込済件数"), this));
    m_count = new QLineEdit(this);
    m_count->setObjectName(QStringLiteral("txtPostCount"));
    m_count->setReadOnly(true);
    m_count->setAlignment(Qt::AlignRight);
    m_count->setMaximumWidth(90);
    progressRow->addWidget(m_count);
    layout->addLayout(progressRow);

    auto *group1 = new QGroupBox(
        QStringLiteral("QX☆ARROW!、QX☆AMBER!CLASSIC、データマイニング、新ＰＱ値、探究ＨＩＴ指数"), this);
    auto *g1 = new QGridLayout(group1);
    g1->addWidget(new QLabel(QStringLiteral("取得対象データ"), group1), 0, 0);
    m_mode = new QComboBox(group1);
    m_mode->setObjectName(QStringLiteral("cboShoriKubun"));
    m_mode->addItems({ QStringLiteral("リアルタイムデータ"), QStringLiteral("過去データ") });
    g1->addWidget(m_mode, 0, 1, 1, 2);
    // Table entry for a button: object name and key, UTF-8 caption, and the handler to connect.
    struct B
    {
        const char *name;
        const char *caption;
        void (TfrmDownload::*slot)();
    };
    const B group1Buttons[] = { { "btnDownloadARW", "QX☆ARROW!", &TfrmDownload::btnDownloadARWClick },
        { "btnDownloadAR2", "QX☆ARROW!2", &TfrmDownload::btnDownloadAR2Click },
        { "btnDownloadAR3", "QX☆ARROW!3", &TfrmDownload::btnDownloadAR3Click },
        { "btnDownloadQAC", "QX☆AMBER!CLASSIC", &TfrmDownload::btnDownloadQACClick },
        { "btnDownloadMIN", "データマイニング", &TfrmDownload::btnDownloadMINClick },
        { "btnDownloadNPQ", "新ＰＱ値", &TfrmDownload::btnDownloadNPQClick },
        { "btnDownloadHIT", "探究ＨＩＴ指数", &TfrmDownload::btnDownloadHITClick } };
    int i = 0;
    for (const B &b : group1Buttons) {
        QPushButton *button = familyButton(group1, b.name, QString::fromUtf8(b.caption));
        m_buttons.insert(QString::fromLatin1(b.name), button);
        connect(button, &QPushButton::clicked, this, b.slot);
        // Row 0 holds the mode box, so buttons start at row 1 with four per row; the sixth one (i
        // = 5) lands in row 2, column 1.
        g1->addWidget(button, 1 + i / 4, i % 4);
        ++i;
    }
    layout->addWidget(group1);

    auto *group2 = new QGroupBox(QStringLiteral("輪宝Ｚ、MORIWA2指数、巴指数、ＰＬＸ指数"), this);
    auto *g2 = new QGridLayout(group2);
    auto *range = new QHBoxLayout;
    range->addWidget(new QLabel(QStringLiteral("日付範囲："), group2));
    // Order is year, month, day of the start, then the same for the end. readRange relies on these
    // positions, with 0 and 3 as the two year fields.
    const QString *values[6] = { &config.GSImportYYYY1, &config.GSImportMM1, &config.GSImportDD1, &config.GSImportYYYY2,
        &config.GSImportMM2, &config.GSImportDD2 };
    for (int d = 0; d < 6; ++d) {
        m_dates[d] = numberEdit(group2, QStringLiteral("edtDate%1").arg(d + 1), d % 3 == 0 ? 4 : 2);
        m_dates[d]->setText(*values[d]);
        range->addWidget(m_dates[d]);
        range->addWidget(new QLabel(d % 3 == 0 ? QStringLiteral("年")
                : d % 3 == 1                   ? QStringLiteral("月")
                                               : QStringLiteral("日"),
            group2));
        if (d == 2)
            range->addWidget(new QLabel(QStringLiteral("～"), group2));
    }
    range->addStretch();
    g2->addLayout(range, 0, 0, 1, 3);
    const B group2Buttons[] = { { "btnDownloadRINPOTOK", "輪宝Ｚ（得点）", &TfrmDownload::btnDownloadRINPOTOKClick },
        { "btnDownloadRINPOYTS", "輪宝Ｚ（予想タイム指数）", &TfrmDownload::btnDownloadRINPOYTSClick },
        { "btnDownloadMRW", "MORIWA2指数", &TfrmDownload::btnDownloadMRWClick },
        { "btnDownloadTMO", "巴指数", &TfrmDownload::btnDownloadTMOClick },
        { "btnDownloadPLX", "ＰＬＸ指数", &TfrmDownload::btnDownloadPLXClick },
        { "btnDownloadVTX", "ＶＴＸ指数", &TfrmDownload::btnDownloadVTXClick } };
    i = 0;
    for (const B &b : group2Buttons) {
        QPushButton *button = familyButton(group2, b.name, QString::fromUtf8(b.caption));
        m_buttons.insert(QString::fromLatin1(b.name), button);
        connect(button, &QPushButton::clicked, this, b.slot);
        g2->addWidget(button, 1 + i / 3, i % 3);
        ++i;
    }
    layout->addWidget(group2);

    auto *group3 = new QGroupBox(QStringLiteral("ヤマブキ、VECTOR RUNNER"), this);
    auto *g3 = new QGridLayout(group3);
    g3->addWidget(new QLabel(QStringLiteral("ヤマブキやVECTOR RUNNERなどで事前に出力した\n"
                                            "１レコード・１レース単位のCSVファイル"),
                      group3),
        0, 0, 1, 2);
    const B group3Buttons[] = { { "btnDownloadYMB", "ヤマブキ", &TfrmDownload::btnDownloadYMBClick },
        { "btnDownloadVCR", "VECTOR RUNNER", &TfrmDownload::btnDownloadVCRClick } };
    i = 0;
    for (const B &b : group3Buttons) {
        QPushButton *button = familyButton(group3, b.name, QString::fromUtf8(b.caption));
        m_buttons.insert(QString::fromLatin1(b.name), button);
        connect(button, &QPushButton::clicked, this, b.slot);
        g3->addWidget(button, 1, i++);
    }
    layout->addWidget(group3);

    auto *bottom = new QHBoxLayout;
    const B bottomButtons[] = { { "btnStart", "全ての指数を取得", &TfrmDownload::btnStartClick },
        { "btnCancel", "キャンセル", &TfrmDownload::btnCancelClick },
        { "btnClose", "閉じる", &TfrmDownload::btnCloseClick } };
    bottom->addStretch();
    for (const B &b : bottomButtons) {
        QPushButton *button = familyButton(this, b.name, QString::fromUtf8(b.caption));
        m_buttons.insert(QString::fromLatin1(b.name), button);
        connect(button, &QPushButton::clicked, this, b.slot);
        bottom->addWidget(button);
    }
    layout->addLayout(bottom);
    // Nothing runs yet; setRunning enables this button and disables the others for the duration of
    // a run.
    m_buttons.value(QStringLiteral("btnCancel"))->setEnabled(false);
    resize(640, 620);
}

// The downloader is a member and is destroyed after this body has run, so the view pointer is
// cleared while the dialog is still whole.
TfrmDownload::~TfrmDownload()
{
    m_download->setView(nullptr);
}

void TfrmDownload::logLine(const QString &text)
{
    // Some texts carry Windows line ends; they are reduced to a plain newline for the text widget.
    m_memo->appendPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void TfrmDownload::showCount(int count)
{
    m_count->setText(QString::number(count));
}

void TfrmDownload::showProgress(int value, int maximum)
{
    // The maximum is kept at 1 or more because a QProgressBar with the range 0 to 0 shows a busy
    // animation. It is set before the value, since a value outside the range is ignored.
    m_progress->setMaximum(std::max(1, maximum));
    m_progress->setValue(value);
}

void TfrmDownload::setBusy(bool on)
{
    if (m_host)
        m_host->setBusyCursor(on);
}

void TfrmDownload::message(const QString &text, bool warning)
{
    if (Messenger *m = m_host ? m_host->messenger() : nullptr)
        warning ? m->warning(text) : m->information(text);
}

// Returns true only when the alarm is accepted; closing it in another way counts as no.
bool TfrmDownload::refusalAlarm()
{
    TfrmAlarmDialog alarm(this);
    alarm.setTexts(QStringLiteral("認証エラー"),
        QStringLiteral("登録されているユーザ情報、またはパスワードが違います。"),
        QStringLiteral("オプション画面の各指数取得先設定を見直してください。"), QStringLiteral("再設定"));
    return alarm.exec() == QDialog::Accepted;
}

void TfrmDownload::openOptionsAccountPage()
{
    if (optionsAccountPage)
        optionsAccountPage();
}

DownloadView::Answer TfrmDownload::askRegistered(const QString &text)
{
    Messenger *m = m_host ? m_host->messenger() : nullptr;
    // Without a messenger nobody can be asked, and the answer is Closed so that the caller can
    // tell this from a real No.
    if (!m)
        return Answer::Closed;
    return m->confirm(text) ? Answer::Yes : Answer::No;
}

// True means that the account was checked and stored, because the entry dialog accepts only after
// a successful save. An unknown provider and a cancelled entry both give false.
bool TfrmDownload::enterAccount(int provider)
{
    TfrmEntryID entry(m_host->config(), m_host->errorLog(), m_host->messenger(), this);
    if (!entry.prepare(provider))
        return false;
    return entry.exec() == QDialog::Accepted;
}

void TfrmDownload::openBrowser(const QString &url)
{
    QDesktopServices::openUrl(QUrl(url));
}

// Switches the window to working on one given item without a user. runFamily and runPartner then
// take this item in place of the family's list, and results are sent to the log.
void TfrmDownload::setUnattendedItem(const QString &code)
{
    m_singleItem = code;
    m_download->unattended = true;
    m_download->reportToLog = true;
}

void TfrmDownload::setRunning(bool on)
{
    m_running = on;
    // All buttons but the cancel button are off during a run, which keeps a second run from being
    // started by a click.
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it)
        it.value()->setEnabled(it.key() == QLatin1String("btnCancel") ? on : !on);
    // The stop flags are cleared at the start of a run and not at its end. A nested call must not
    // come here, as it would wipe out a cancel already requested; that is why the run methods test
    // for the outermost call.
    if (on) {
        m_download->cancelRequested = false;
        m_stopList = false;
    }
}

// Fetches the items of a family one after another, either current data or a past period depending
// on the mode box. The items are left in m_lastItems, from which btnStartClick builds its total
// list.
void TfrmDownload::runFamily(const QString &family)
{
    // A single unattended item is not started again while a run is already going on.
    if (m_running && !m_singleItem.isEmpty())
        return;
    m_lastItems = m_singleItem.isEmpty() ? m_import->itemsOfFamily(family) : QStringList { m_singleItem };
    // When called from btnStartClick the running state is already on and belongs to that caller,
    // who also ends it.
    const bool outer = !m_running;
    if (outer)
        setRunning(true);
    const bool past = m_mode->currentIndex() == 1;
    for (const QString &code : std::as_const(m_lastItems)) {
        if (m_stopList || m_download->cancelRequested)
            break;
        int result = rc::Ok;
        if (past) {
            IndexImport::PastChoice choice;
            // A preset year means the whole year (kind 3) and needs no question.
            if (m_pastYear > 0) {
                choice = { 3, m_pastYear, 1 };
            } else {
                // The item has to be set first, because the start month and the item name used for
                // the question are read from the downloader afterwards. An item that cannot be set
                // is skipped.
                if (!m_import->setItem(code))
                    continue;
                // The callback, when present, replaces the dialog and reports in the same way:
                // true with the choice filled in, false when nothing was chosen.
                const bool chosen = choosePeriod ? choosePeriod(m_download->startMonth, &choice) : [&] {
                    TfrmKakoDataSelect select(m_download->startMonth, m_download->todayDate(), this);
                    select.setWindowTitle(QStringLiteral("過去データの選択 ： ") + m_download->itemName);
                    const bool ok = select.exec() == QDialog::Accepted;
                    choice = select.choice();
                    return ok;
                }();
                // Dismissing the question skips this item only, and the next one asks again.
                if (!chosen || choice.kind == 0)
                    continue;
            }
            result = m_import->importItem(code, &choice);
        } else {
            result = m_import->importItem(code);
        }
        // With several items this ends up holding the result of the last one processed.
        if (m_download->unattended)
            m_download->lastResult = result;
        // These two results end the whole run, including the remaining families of btnStartClick,
        // since m_stopList is tested there too. Other errors let the next item proceed.
        if (result == downloadrc::UserRegistersFirst || result == rc::Cancelled)
            m_stopList = true;
    }
    if (outer)
        setRunning(false);
}

// Reads the six date fields. True with both dates left untouched means that no range was given at
// all, so callers that need one must test from.isValid(). False means that the user has been told
// what is wrong and, for a bad year, month or day, the field has the focus.
bool TfrmDownload::readRange(QDate *from, QDate *to)
{
    bool any = false;
    for (QLineEdit *e : m_dates)
        any = any || !e->text().trimmed().isEmpty();
    if (!any)
        return true;
    const auto date = [&](int first) {
        return QDate(
            m_dates[first]->text().toInt(), m_dates[first + 1]->text().toInt(), m_dates[first + 2]->text().toInt());
    };
    // Checks the start at index 0, then the end at index 3. Once any field is filled both halves
    // are required: with the end left empty, its year fails the length test.
    for (int d : { 0, 3 }) {
        if (m_dates[d]->text().size() != 4) {
            message(QStringLiteral("年を正しく指定して下さい"), true);
            m_dates[d]->setFocus();
            return false;
        }
        const int month = m_dates[d + 1]->text().toInt();
        if (month < 1 || month > 12) {
            message(QStringLiteral("月を正しく指定して下さい"), true);
            m_dates[d + 1]->setFocus();
            return false;
        }
        // Month and year form have been checked by now, so a date such as 30 February is reported
        // on the day field.
        if (!date(d).isValid()) {
            message(QStringLiteral("日を正しく指定して下さい"), true);
            m_dates[d + 2]->setFocus();
            return false;
        }
    }
    *from = date(0);
    *to = date(3);
    // Equal dates are allowed and mean a single day.
    if (*from > *to) {
        message(QStringLiteral("日付の範囲が正しくありません"), true);
        return false;
    }
    TConfig &c = *m_host->config();
    QString *values[6]
        = { &c.GSImportYYYY1, &c.GSImportMM1, &c.GSImportDD1, &c.GSImportYYYY2, &c.GSImportMM2, &c.GSImportDD2 };
    // The texts go into the configuration only after all checks have passed, so a rejected entry
    // does not replace the last good range. closeEvent saves them.
    for (int d = 0; d < 6; ++d)
        *values[d] = m_dates[d]->text();
    return true;
}

// Imports the items of a family for the date range. An empty range is passed on as invalid dates,
// and an unattended single item skips the fields altogether.
void TfrmDownload::runPartner(const QString &family)
{
    QDate from, to;
    if (m_singleItem.isEmpty() && !readRange(&from, &to))
        return;
    m_lastItems = m_singleItem.isEmpty() ? m_import->itemsOfFamily(family) : QStringList { m_singleItem };
    const bool outer = !m_running;
    if (outer)
        setRunning(true);
    for (const QString &code : std::as_const(m_lastItems)) {
        if (m_stopList || m_download->cancelRequested)
            break;
        const int result = m_import->importPartner(code, from, to);
        // Only a cancel stops the remaining items; after another error the loop continues.
        if (result == rc::Cancelled)
            m_stopList = true;
    }
    if (outer)
        setRunning(false);
}

// Imports files that another program has written beforehand, for the first item of the family
// only.
void TfrmDownload::runExternal(const QString &family)
{
    // value(0) yields an empty string when the family has no items, and the method then ends with
    // an empty m_lastItems.
    const QString code = m_import->itemsOfFamily(family).value(0);
    m_lastItems = code.isEmpty() ? QStringList() : QStringList { code };
    if (code.isEmpty())
        return;
    TConfig &config = *m_host->config();
    QString &setting = family == QLatin1String("YMB") ? config.ImportDirYMB : config.ImportDirVCR;
    const QString name = family == QLatin1String("YMB") ? QStringLiteral("ヤマブキ") : QStringLiteral("VECTOR RUNNER");
    QString folder = setting;
    // The folder is asked for only when none is configured. Cancelling is noted in the log and
    // returns before the running state is touched, so a fetch-all run goes on with the next
    // family.
    if (folder.isEmpty()) {
        folder = chooseFolder ? chooseFolder(QStringLiteral("フォルダの選択"))
                              : QFileDialog::getExistingDirectory(this, QStringLiteral("フォルダの選択"));
        if (folder.isEmpty()) {
            logLine(QStringLiteral("*** ") + name + QStringLiteral("取得キャンセル ***"));
            return;
        }
    }
    const bool outer = !m_running;
    if (outer)
        setRunning(true);
    const int result = m_import->importExternal(code, folder);
    if (m_download->unattended)
        m_download->lastResult = result;
    if (outer)
        setRunning(false);
}

void TfrmDownload::btnDownloadMINClick()
{
    // Set before the early returns below, so the two mining items are listed even when no link is
    // available.
    m_lastItems = m_import->itemsOfFamily(QStringLiteral("MINTIM")) + m_import->itemsOfFamily(QStringLiteral("MINOPP"));
    if (!m_link) {
        logLine(QStringLiteral(
            "データマイニングを取得する場合は、\r\n最新バージョンのJV-Linkをインストールしてください。"));
        return;
    }
    // The link is created for this call and released when the method returns. A factory that
    // delivers none ends the call before the running state changes.
    const std::unique_ptr<DataLinkControl> link = m_link();
    if (!link)
        return;
    const bool outer = !m_running;
    if (outer)
        setRunning(true);
    int result = rc::Ok;
    // Past mode asks for a start month unless a year is preset; the preset year is used without a
    // question. Dismissing the input leaves the result at Ok and imports nothing.
    if (m_mode->currentIndex() == 1 && m_pastYear == 0) {
        TfrmKakoDataInput input(m_host->messenger(), this);
        if (input.exec() == QDialog::Accepted)
            result = m_import->importMining(*link,
                QStringLiteral("%1%200000000")
                    .arg(input.year(), 4, 10, QLatin1Char('0'))
                    .arg(input.month(), 2, 10, QLatin1Char('0')));
    } else if (m_mode->currentIndex() == 1) {
        result = m_import->importMining(*link, QStringLiteral("%10101000000").arg(m_pastYear));
    } else {
        // Current data passes an empty start and today's date instead.
        result = m_import->importMining(*link, QString(), m_download->todayDate());
    }
    if (m_download->unattended)
        m_download->lastResult = result;
    if (outer)
        setRunning(false);
}

// Reads one of the two items from the other program's database through TRinpo. Unlike runPartner
// it insists on a date range.
void TfrmDownload::runRinpo(const QString &code)
{
    m_lastItems = m_import->itemsOfFamily(code);
    if (m_lastItems.isEmpty())
        return;
    const QString kind
        = code == QLatin1String("RINPOTOK") ? QStringLiteral("（得点）") : QStringLiteral("（予想タイム指数）");
    QDate from, to;
    if (!readRange(&from, &to))
        return;
    // readRange also succeeds when all fields are empty, and the dates are then invalid.
    if (!from.isValid()) {
        if (m_running) {
            // Part of "全ての指数を取得": no box in the middle of the run.
            logLine(
                QStringLiteral("***　輪宝Ｚ") + kind + QStringLiteral("：日付範囲の指定がないため取得しません ***"));
            return;
        }
        message(QStringLiteral("日付範囲を指定して下さい"), true);
        return;
    }
    TConfig &config = *m_host->config();
    QString folder = config.ImportDirRINPO;
    if (folder.isEmpty()) {
        const QString title = QStringLiteral("RinpoZ\\DBフォルダの選択(通常はマイドキュメントの下)\r\n"
                                             "詳細は輪宝Zソフトの「データベースの情報」→\r\n"
                                             "「メインデータベース情報」をご覧ください。");
        folder = chooseFolder ? chooseFolder(title) : QFileDialog::getExistingDirectory(this, title);
        if (folder.isEmpty()) {
            logLine(QStringLiteral("***　輪宝") + kind + QStringLiteral("取得キャンセル ***"));
            return;
        }
        // Remembered in the configuration, so the question does not return for the second item of
        // the same run.
        config.ImportDirRINPO = folder;
    }
    const bool outer = !m_running;
    if (outer)
        setRunning(true);
    TRinpo rinpo(config, *m_download, m_host->errorLog());
    // Gives btnCancelClick access to the local reader, which has its own cancel flag. The pointer
    // must be cleared before the object goes out of scope at the end of this method.
    m_rinpo = &rinpo;
    const int result = rinpo.import(code, from, to, folder);
    // Codes follow TRinpo::import: 0, -901 when cancelled, -999 on error. A cancelled reader needs
    // no m_stopList here, because btnCancelClick has already set cancelRequested, which the
    // fetch-all loop tests.
    if (m_download->unattended)
        m_download->lastResult = result;
    m_rinpo = nullptr;
    if (outer)
        setRunning(false);
}

void TfrmDownload::btnDownloadRINPOTOKClick()
{
    runRinpo(QStringLiteral("RINPOTOK"));
}

void TfrmDownload::btnDownloadRINPOYTSClick()
{
    runRinpo(QStringLiteral("RINPOYTS"));
}

void TfrmDownload::btnStartClick()
{
    // The date range is checked once, before anything is fetched.
    QDate from, to;
    if (!readRange(&from, &to))
        return;
    // Turning the state on here makes each handler below a nested call: none of them re-enables
    // the buttons or clears a cancel between two families.
    setRunning(true);
    using Click = void (TfrmDownload::*)();
    // Every family of the screen, in the order of its buttons.
    const Click families[] = { &TfrmDownload::btnDownloadARWClick, &TfrmDownload::btnDownloadAR2Click,
        &TfrmDownload::btnDownloadAR3Click, &TfrmDownload::btnDownloadQACClick, &TfrmDownload::btnDownloadMINClick,
        &TfrmDownload::btnDownloadNPQClick, &TfrmDownload::btnDownloadHITClick, &TfrmDownload::btnDownloadRINPOTOKClick,
        &TfrmDownload::btnDownloadRINPOYTSClick, &TfrmDownload::btnDownloadMRWClick, &TfrmDownload::btnDownloadTMOClick,
        &TfrmDownload::btnDownloadPLXClick, &TfrmDownload::btnDownloadVTXClick, &TfrmDownload::btnDownloadYMBClick,
        &TfrmDownload::btnDownloadVCRClick };
    QStringList all;
    for (const Click click : families) {
        // Catches a cancel or a stop raised by the previous family before the next one begins.
        if (m_stopList || m_download->cancelRequested)
            break;
        (this->*click)();
        // Each run method overwrites m_lastItems, so the lists are gathered here and put back as
        // one after the loop.
        all += m_lastItems;
    }
    m_lastItems = all;
    setRunning(false);
}

void TfrmDownload::btnCancelClick()
{
    // Only raises a flag; the run ends when its loop or the downloader next looks at it. The
    // database reader is told separately because it keeps a flag of its own.
    m_download->cancelRequested = true;
    if (m_rinpo)
        m_rinpo->cancel();
}

void TfrmDownload::btnCloseClick()
{
    close();
}

void TfrmDownload::closeEvent(QCloseEvent *event)
{
    if (m_running) {
        // Finish at the next step first; the window closes when asked again.
        m_download->cancelRequested = true;
        event->ignore();
        return;
    }
    // Writes out what runs have put into the configuration, such as the date range and the chosen
    // database folder.
    m_host->config()->save();
    QDialog::closeEvent(event);
}

} // namespace mirvek
