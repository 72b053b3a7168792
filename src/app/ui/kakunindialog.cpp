/*
 * Asks a yes/no question and gives the answer as the dialog's result code, with the buttons wired
 * straight to accept() and reject(). The label starts empty, so setTexts() has to be called before
 * the dialog is shown.
 */
#include "app/ui/kakunindialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mirvek {

TfrmKakuninDialog::TfrmKakuninDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , m_message(new QLabel(this))
    , m_yes(new QPushButton(QStringLiteral("はい"), this))
    , m_no(new QPushButton(QStringLiteral("いいえ"), this))
{
    setObjectName(QStringLiteral("frmKakuninDialog"));
    setModal(true);
    m_message->setObjectName(QStringLiteral("lblMessage"));
    m_yes->setObjectName(QStringLiteral("btnYes"));
    m_no->setObjectName(QStringLiteral("btnNo"));
    // Enter answers yes; Escape or closing the window counts as no, because QDialog rejects then.
    m_yes->setDefault(true);
    connect(m_yes, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_no, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_yes);
    buttons->addWidget(m_no);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->addWidget(m_message);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    setMinimumWidth(300);
}

void TfrmKakuninDialog::setTexts(const QString &caption, const QString &message)
{
    setWindowTitle(caption);
    m_message->setText(message);
    // Fits the window to the new message, but never narrower than the minimum of 300 set in the
    // constructor.
    adjustSize();
}

} // namespace mirvek
