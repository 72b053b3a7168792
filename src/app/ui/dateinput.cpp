/*
 * Shows three number fields and turns their text into a QDate. The fields hold the only state:
 * prefill() writes them, result() reads them afresh at each call, and okClicked() judges that date
 * to decide how the dialog closes. Call prefill() before the dialog is shown and result() once it
 * was accepted, because after a rejection the fields may still hold an impossible date.
 */
#include "app/ui/dateinput.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/messenger.h"

namespace mirvek {
namespace {
// Empty or non-numeric text becomes 0, and since QDate knows no year, month or day 0, a blank
// field makes the whole date invalid.
int fieldValue(const QLineEdit *edit)
{
    bool ok = false;
    const int v = edit->text().trimmed().toInt(&ok);
    return ok ? v : 0;
}

QLineEdit *dateField(QWidget *parent, const char *name, int maxLength)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(maxLength);
    edit->setAlignment(Qt::AlignRight);
    // Two spare digits of room: the year field with 4 characters is 6 digits wide plus 12 pixels.
    const int chars = maxLength + 2;
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars + 12);
    return edit;
}
} // namespace

TfrmDateInput::TfrmDateInput(Messenger *messenger, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , m_messenger(messenger)
    , m_year(dateField(this, "edtYear", 4))
    , m_month(dateField(this, "edtMonth", 2))
    , m_day(dateField(this, "edtDay", 2))
    , m_ok(new QPushButton(QStringLiteral("OK"), this))
{
    setObjectName(QStringLiteral("frmDateInput"));
    setWindowTitle(QStringLiteral("日付入力"));
    setModal(true);
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &TfrmDateInput::okClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *prompt = new QLabel(QStringLiteral("買い目シミュレーションを行う開催日付を入力して下さい"), this);
    auto *label = new QLabel(QStringLiteral("日付："), this);
    label->setBuddy(m_year);
    auto *fields = new QHBoxLayout;
    fields->addWidget(label);
    fields->addWidget(m_year);
    fields->addWidget(new QLabel(QStringLiteral("年"), this));
    fields->addWidget(m_month);
    fields->addWidget(new QLabel(QStringLiteral("月"), this));
    fields->addWidget(m_day);
    fields->addWidget(new QLabel(QStringLiteral("日"), this));
    fields->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 12);
    layout->addWidget(prompt);
    layout->addSpacing(8);
    layout->addLayout(fields);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setTabOrder(m_year, m_month);
    setTabOrder(m_month, m_day);
    setTabOrder(m_day, m_ok);
    setTabOrder(m_ok, cancel);
}

void TfrmDateInput::prefill(const QString &yyyymmdd)
{
    // Only the length is tested. "20240315" splits into 2024, 03 and 15, and eight letters would
    // be split the same way, to be refused later by okClicked().
    if (yyyymmdd.size() == 8) {
        m_year->setText(yyyymmdd.left(4));
        m_month->setText(yyyymmdd.mid(4, 2));
        m_day->setText(yyyymmdd.mid(6, 2));
    } else {
        m_year->clear();
        m_month->clear();
        m_day->clear();
    }
}

QDate TfrmDateInput::result() const
{
    return QDate(fieldValue(m_year), fieldValue(m_month), fieldValue(m_day));
}

void TfrmDateInput::okClicked()
{
    const QDate d = result();
    // isValid() refuses dates such as 31 April. The year needs its own test because QDate accepts
    // negative years, and "-5" both fits the field and parses as a number.
    if (d.isValid() && d.year() >= 1) {
        accept();
        return;
    }
    m_year->setFocus();
    if (m_messenger)
        m_messenger->warning(QStringLiteral("入力された日付が不正です"));
    // The dialog closes even after a bad entry, so a caller that wants another try has to open it
    // again.
    reject();
}

} // namespace mirvek
