/*
 * Builds a fixed-size dialog of picture, version text and button, and writes a log entry when it
 * is constructed and another when it is destroyed. The entries therefore follow the object's
 * lifetime, not its visibility, and the log must outlive the dialog. A null log turns both entries
 * off.
 */
#include "app/ui/versiondialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/errorlog.h"
#include "app/ui/productpicture.h"

namespace mirvek {

TfrmVersion::TfrmVersion(TErrorLog *log, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , m_log(log)
{
    setObjectName(QStringLiteral("frmVersion"));
    setWindowTitle(QStringLiteral("バージョン情報"));
    auto *picture = new QLabel(this);
    // The same size that the splash requests, 360 - 16 by 246 - 40, so both show an identical
    // picture.
    picture->setPixmap(productPicture(QSize(344, 206)));
    auto *version = new QLabel(QString::fromLatin1(ProductVersionText), this);
    version->setObjectName(QStringLiteral("lblVersion"));
    QFont bold = version->font();
    bold.setBold(true);
    version->setFont(bold);
    version->setAlignment(Qt::AlignRight);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Created without a parent; addLayout below hands it to the dialog's main layout.
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(picture);
    layout->addWidget(version);
    layout->addLayout(buttons);
    if (m_log)
        m_log->writeOperation(QStringLiteral("バージョン情報"), QStringLiteral("起動"));
}

TfrmVersion::~TfrmVersion()
{
    if (m_log)
        m_log->writeOperation(QStringLiteral("バージョン情報"), QStringLiteral("終了"));
}

} // namespace mirvek
