/*
 * Builds a modal box of fixed size with two text lines above two centred buttons, whose clicks end
 * it as accepted or rejected. The constructor leaves both lines empty; setTexts() fills them and
 * refits the size, and can be called again for another message.
 */
#include "app/ui/alarmdialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirvek {

TfrmAlarmDialog::TfrmAlarmDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , m_line1(new QLabel(this))
    , m_line2(new QLabel(this))
    , m_ok(new QPushButton(QStringLiteral("OK"), this))
    , m_cancel(new QPushButton(QStringLiteral("キャンセル"), this))
{
    setObjectName(QStringLiteral("frmAlarmDialog"));
    setModal(true);
    m_line1->setObjectName(QStringLiteral("lblLine1"));
    m_line2->setObjectName(QStringLiteral("lblLine2"));
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    // Enter presses this button unless another one has the focus.
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    // Equal stretches on both sides keep the buttons centred.
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(8);
    layout->addWidget(m_line1);
    layout->addWidget(m_line2);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    setMinimumWidth(340);
}

void TfrmAlarmDialog::setTexts(
    const QString &caption, const QString &line1, const QString &line2, const QString &okText)
{
    setWindowTitle(caption);
    m_line1->setText(line1);
    m_line2->setText(line2);
    m_ok->setText(okText);
    // Measured after setText(), so the hint fits the new text: a hint of 60 gives 88, one of 120
    // stays 120.
    m_ok->setMinimumWidth(qMax(88, m_ok->sizeHint().width()));
    adjustSize();
}

} // namespace mirvek
