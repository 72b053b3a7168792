/*
 * Runs the import of the papers' odds from a dialog. The constructor builds the download client,
 * the central and local tables and the import that works on them, then the widgets and their
 * signals. A click on the start button downloads the selected year's file and then registers it,
 * within that one handler. The flags m_running and m_cancelRequested tie the buttons, the import's
 * cancel check and closeEvent together: the handlers set them, and the import sees a stop request
 * when it next asks.
 */
#include "index/ui/yosoodds.h"

#include "app/config.h"
#include "app/ui/screenhost.h"
#include "base/resultcodes.h"
#include "import/jvtables.h"
#include "import/nvtables.h"
#include "index/yosoodds.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace mirvek {

TfrmYosoOdds::TfrmYosoOdds(ScreenHost *host, const IndexProviderHosts &hosts, QWidget *parent)
    : QDialog(parent)
    , m_host(host)
{
    setObjectName(QStringLiteral("frmYosoOdds"));
    setWindowTitle(QStringLiteral("専門紙確率データのインポート"));
    m_download = std::make_unique<TDownload>(*host->config(), *host->sisu(), host->errorLog(), hosts);
    m_download->setView(this);
    m_download->reportToLog = true;
    m_central = std::make_unique<TJVTables>(*host->dataModule(), host->errorLog(), host->programFolder());
    m_local = std::make_unique<TNVTables>(*host->dataModule(), host->errorLog(), host->programFolder());
    // The import keeps references to the client and both tables, so these must exist before it and
    // outlive it.
    m_import = std::make_unique<YosoOddsImport>(*m_download, *m_central, *m_local, host->errorLog());
    // The import polls this flag, so a cancel takes effect at its next check rather than at the
    // click.
    m_import->setCancelCheck([this] { return m_cancelRequested; });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("取得する期間を選択してからインポート実行を押してください。"), this));
    auto *middle = new QHBoxLayout;
    m_years = new QListWidget(this);
    m_years->setObjectName(QStringLiteral("grdYear"));
    // Row 0 has no year in its text; yearOfRow relies on it being first and on the rows below
    // starting with a four-digit year.
    m_years->addItem(QStringLiteral("最新"));
    // The papers' data start with the program's earliest races.
    for (int y = QDate::currentDate().year(); y >= TConfig::earliestRaceDate().year(); --y)
        m_years->addItem(QStringLiteral("%1年分").arg(y));
    m_years->setCurrentRow(0);
    m_years->setMaximumWidth(120);
    middle->addWidget(m_years);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("memLog"));
    m_memo->setReadOnly(true);
    middle->addWidget(m_memo, 1);
    layout->addLayout(middle, 1);
    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(new QLabel(QStringLiteral("読込処理"), this));
    m_progress = new QProgressBar(this);
    progressRow->addWidget(m_progress, 1);
    progressRow->addWidget(new QLabel(QStringLiteral("読込済件数"), this));
    m_count = new QLineEdit(this);
    m_count->setReadOnly(true);
    m_count->setAlignment(Qt::AlignRight);
    m_count->setMaximumWidth(90);
    progressRow->addWidget(m_count);
    layout->addLayout(progressRow);
    auto *buttons = new QHBoxLayout;
    m_start = new QPushButton(QStringLiteral("インポート実行"), this);
    m_start->setObjectName(QStringLiteral("btnStart"));
    m_cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_cancel->setEnabled(false);
    auto *close = new QPushButton(QStringLiteral("閉じる"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    buttons->addStretch();
    buttons->addWidget(m_start);
    buttons->addWidget(m_cancel);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    m_status = new QStatusBar(this);
    layout->addWidget(m_status);
    connect(m_start, &QPushButton::clicked, this, &TfrmYosoOdds::btnStartClick);
    connect(m_cancel, &QPushButton::clicked, this, &TfrmYosoOdds::btnCancelClick);
    connect(close, &QPushButton::clicked, this, &TfrmYosoOdds::btnCloseClick);
    m_import->setProgress([this](int done, int total) {
        m_progress->setMaximum(total);
        m_progress->setValue(done);
        m_count->setText(QString::number(done));
    });
    resize(560, 420);
}

TfrmYosoOdds::~TfrmYosoOdds()
{
    // The client is destroyed only after this body has run, so it is detached first and cannot
    // call logLine or setBusy on a dialog being torn down.
    m_download->setView(nullptr);
}

int TfrmYosoOdds::yearOfRow(int row) const
{
    // Covers both the first row and -1, which currentRow() gives when nothing is selected; both
    // mean the latest file.
    if (row <= 0)
        return 0;
    // The year comes from the row's own text: "2020年分" gives "2020" and so 2020.
    return m_years->item(row)->text().left(4).toInt();
}

void TfrmYosoOdds::logLine(const QString &text)
{
    m_memo->appendPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void TfrmYosoOdds::setBusy(bool on)
{
    if (m_host)
        m_host->setBusyCursor(on);
}

void TfrmYosoOdds::btnStartClick()
{
    // Registration pumps events, so a second start could arrive while the first is still on the
    // stack.
    if (m_running)
        return;
    m_running = true;
    // Must be cleared before the work begins, or a cancel from the previous run would stop this
    // one at its first line.
    m_cancelRequested = false;
    m_start->setEnabled(false);
    m_cancel->setEnabled(true);
    const int year = yearOfRow(m_years->currentRow());
    logLine(QStringLiteral("*** 現在ダウンロード中です。暫くお待ち下さい ***"));
    m_status->showMessage(QStringLiteral("サーバアクセス中..."));
    const int r = m_import->download(year);
    logLine(QStringLiteral("*** ダウンロード終了 ***"));
    // NothingFound goes on as well, because registerFile then finds a missing or blank file and
    // logs that there is no new data. Other results skip the registration.
    if (r == rc::Ok || r == rc::NothingFound) {
        m_status->showMessage(QStringLiteral("DB登録中..."));
        YosoOddsImport::Counts counts;
        (void)m_import->registerFile(year, &counts); // every outcome is in the log memo
    }
    m_status->clearMessage();
    m_running = false;
    m_start->setEnabled(true);
    m_cancel->setEnabled(false);
}

void TfrmYosoOdds::btnCancelClick()
{
    m_cancelRequested = true;
}

void TfrmYosoOdds::btnCloseClick()
{
    close();
}

void TfrmYosoOdds::closeEvent(QCloseEvent *event)
{
    // The import is still on the stack and uses this dialog, so a close during a run only asks it
    // to stop. The window stays open and has to be closed again afterwards.
    if (m_running) {
        m_cancelRequested = true;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace mirvek
