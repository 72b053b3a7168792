/*
 * Runs the dialog that deletes race records for a span of meeting dates. The constructor fills the
 * fields from the stored settings, execute() checks them, asks for confirmation and hands the
 * resulting range to deleteRecords, and closeClicked() writes the fields back to the settings. The
 * running flag ties these together: while it is set, a second run and both ways of closing are
 * refused. The cancel button only raises a flag, which deleteRecords reads through a callback.
 */
#include "import/ui/delete.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/errorlog.h"
#include "base/eventpump.h"
#include "base/messenger.h"
#include "base/resultcodes.h"
#include "import/datamodule.h"

namespace mirvek {
namespace {
const QString Process = QStringLiteral("レコード削除");
} // namespace

// The four service pointers are kept without ownership and must outlive the dialog, since even the
// destructor writes to the log. Each is tested for null before it is used here.
TfrmDelete::TfrmDelete(TConfig *config, TdmdQX *data, Messenger *messenger, TErrorLog *log, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , m_config(config)
    , m_data(data)
    , m_messenger(messenger)
    , m_log(log)
    , chkRace(new QCheckBox(QStringLiteral("出馬表・成績"), this))
    , m_bar(new QProgressBar(this))
    , btnExecute(new QPushButton(QStringLiteral("実行"), this))
    , btnCancel(new QPushButton(QStringLiteral("キャンセル"), this))
    , btnClose(new QPushButton(QStringLiteral("閉じる"), this))
{
    setObjectName(QStringLiteral("frmDelete"));
    setWindowTitle(QStringLiteral("レコード削除"));
    chkRace->setObjectName(QStringLiteral("chkRace"));
    btnExecute->setObjectName(QStringLiteral("btnExecute"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    m_bar->setObjectName(QStringLiteral("pgbDelete"));
    // The progress callback must report steps within 0 to 3, because QProgressBar ignores values
    // outside its range.
    m_bar->setRange(0, 3);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);

    // One validator serves all six fields. Its pattern also accepts an empty field, which stands
    // for an open end of the period.
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    const char *names[6] = { "edtYY1", "edtMM1", "edtDD1", "edtYY2", "edtMM2", "edtDD2" };
    for (int i = 0; i < 6; ++i) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(names[i]));
        // Indexes 0 and 3 are the years with four digits; the months and days take two.
        e->setMaxLength(i % 3 == 0 ? 4 : 2);
        e->setValidator(digits);
        e->setAlignment(Qt::AlignRight);
        // With a digit 8 pixels wide, a year field becomes 6 * 8 + 12 = 60 pixels and the others 4
        // * 8 + 12 = 44.
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * (i % 3 == 0 ? 6 : 4) + 12);
        m_fields[i] = e;
    }

    auto *target = new QGroupBox(QStringLiteral("削除対象"), this);
    (new QVBoxLayout(target))->addWidget(chkRace);
    auto *period = new QGroupBox(QStringLiteral("削除期間（開催年月日）"), this);
    auto *row = new QHBoxLayout(period);
    const QString units[3] = { QStringLiteral("年"), QStringLiteral("月"), QStringLiteral("日") };
    for (int i = 0; i < 6; ++i) {
        if (i == 3)
            row->addWidget(new QLabel(QStringLiteral("～"), period));
        row->addWidget(m_fields[i]);
        row->addWidget(new QLabel(units[i % 3], period));
    }
    row->addStretch();
    auto *hint = new QLabel(QStringLiteral("空欄は期間の始め（終わり）まで。年だけ・年月だけの指定もできます。"), this);
    hint->setWordWrap(true);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_bar, 1);
    buttons->addWidget(btnExecute);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(target);
    layout->addWidget(period);
    layout->addWidget(hint);
    layout->addLayout(buttons);

    connect(btnExecute, &QPushButton::clicked, this, [this] {
        (void)execute(); // the dialog shows the refusal or the outcome itself
    });
    connect(btnCancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
    connect(btnClose, &QPushButton::clicked, this, &TfrmDelete::closeClicked);

    if (m_config) {
        chkRace->setChecked(m_config->DeleteRace);
        // Same order as m_fields: start year, month, day, then end year, month, day.
        // closeClicked() relies on it too.
        const QString values[6] = { m_config->DeleteYY1, m_config->DeleteMM1, m_config->DeleteDD1, m_config->DeleteYY2,
            m_config->DeleteMM2, m_config->DeleteDD2 };
        for (int i = 0; i < 6; ++i)
            m_fields[i]->setText(values[i]);
    }
    if (m_log)
        m_log->writeOperation(Process, QStringLiteral("起動"));
}

TfrmDelete::~TfrmDelete()
{
    if (m_log)
        m_log->writeOperation(Process, QStringLiteral("終了"));
}

int TfrmDelete::execute()
{
    if (m_running)
        return rc::Failed;
    if (m_log)
        m_log->writeOperation(Process, QStringLiteral("「実行」ボタン"));
    // Set before the checks, so the dialog also stays open while a warning or the confirmation is
    // showing.
    m_running = true;
    btnExecute->setEnabled(false);
    btnClose->setEnabled(false);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Every return below must go through this, or the buttons stay disabled and the wait cursor
    // remains.
    auto finish = [this](int result) {
        QGuiApplication::restoreOverrideCursor();
        btnExecute->setEnabled(true);
        btnClose->setEnabled(true);
        m_running = false;
        return result;
    };

    const TdmdQX::DeleteRange range = TdmdQX::validateDeleteRange(chkRace->isChecked(), m_fields[0]->text(),
        m_fields[1]->text(), m_fields[2]->text(), m_fields[3]->text(), m_fields[4]->text(), m_fields[5]->text());
    if (!range.message.isEmpty()) {
        QGuiApplication::restoreOverrideCursor();
        // A field index outside 0 to 5 sends the focus to the check box instead.
        if (range.field >= 0 && range.field < 6)
            m_fields[range.field]->setFocus();
        else
            chkRace->setFocus();
        if (m_messenger)
            m_messenger->warning(range.message);
        // Override cursors form a stack, so the one removed for the message is pushed again to
        // balance the restore in finish().
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        return finish(rc::Failed);
    }
    QGuiApplication::restoreOverrideCursor();
    // Without a messenger nobody can agree, so the answer counts as no and nothing is deleted.
    const bool yes = m_messenger
        && m_messenger->confirm(
            QStringLiteral("削除すると元に戻す事はできません。\r\n本当に削除してもよろしいですか?"));
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (!yes)
        return finish(rc::Cancelled);

    // Clears a cancel click made while no deletion was running, which would otherwise stop this
    // one.
    m_cancelled = false;
    m_bar->setValue(0);
    const int result = m_data ? m_data->deleteRecords(
                           range.from, range.to, m_messenger, m_log, [this] { return m_cancelled; },
                           [this](int n) { m_bar->setValue(n); })
                              : rc::Failed;
    m_bar->setValue(0);
    return finish(result);
}

// Only this path stores the fields; leaving through reject() keeps the previous settings.
void TfrmDelete::closeClicked()
{
    if (m_running)
        return;
    if (m_config) {
        m_config->DeleteRace = chkRace->isChecked();
        m_config->DeleteYY1 = m_fields[0]->text();
        m_config->DeleteMM1 = m_fields[1]->text();
        m_config->DeleteDD1 = m_fields[2]->text();
        m_config->DeleteYY2 = m_fields[3]->text();
        m_config->DeleteMM2 = m_fields[4]->text();
        m_config->DeleteDD2 = m_fields[5]->text();
        m_config->save();
    }
    accept();
}

void TfrmDelete::reject()
{
    // Escape or the close box must not leave a deletion half-run behind.
    if (!m_running)
        QDialog::reject();
}

} // namespace mirvek
