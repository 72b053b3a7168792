/*
 * Shows the waiting window as soon as it is constructed and keeps it up to date with pages and
 * progress lines. Cancelling is only a flag: the button sets it, and the session has to ask
 * cancelRequested() and stop by itself.
 */
#include "cardvote/ui/tfrmipataccess.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWindow>

namespace mirvek::cardvote {

TfrmIpatAccess::TfrmIpatAccess(QWidget *owner)
    : QWidget(nullptr, Qt::Window)
    , m_page(new QTextBrowser(this))
    , m_memo(new QPlainTextEdit(this))
    , m_cancelButton(new QPushButton(QStringLiteral("キャンセル"), this))
{
    setObjectName(QStringLiteral("frmIpatAccess"));
    setWindowTitle(QStringLiteral("投票サイトにアクセス中（しばらくお待ちください）"));
    m_page->setObjectName(QStringLiteral("webBrowser"));
    m_page->setOpenLinks(false);
    m_memo->setObjectName(QStringLiteral("memoMessage"));
    m_memo->setReadOnly(true);
    m_cancelButton->setObjectName(QStringLiteral("btnCancel"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_page, 2);
    layout->addWidget(m_memo, 1);
    layout->addWidget(m_cancelButton, 0, Qt::AlignRight);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        // The flag is never reset, so one press holds for the life of the window and the button is
        // switched off.
        m_cancel = true;
        m_cancelButton->setEnabled(false);
    });
    resize(420, 360);
    // Bottom right of the work area, out of the way of the host's windows.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // In a 1920 by 1040 work area at (0, 0), right() is 1919 and bottom() 1039, which puts a
        // 420 by 360 window at (1499, 679).
        move(area.right() - width(), area.bottom() - height());
    }
    show();
    // Owned by the session, not by the host window; kept above it.
    if (owner && windowHandle() && owner->windowHandle())
        windowHandle()->setTransientParent(owner->windowHandle());
}

void TfrmIpatAccess::addMessage(const QString &line)
{
    m_memo->appendPlainText(line);
}

void TfrmIpatAccess::showPage(const QString &title, const QString &document)
{
    Q_UNUSED(title);
    m_page->setHtml(document);
}

void TfrmIpatAccess::close()
{
    hide();
}

// Empty lines are kept, and an empty memo gives a list with one empty string.
QStringList TfrmIpatAccess::messages() const
{
    return m_memo->toPlainText().split(QLatin1Char('\n'));
}

} // namespace mirvek::cardvote
