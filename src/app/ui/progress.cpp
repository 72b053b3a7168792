/*
 * Runs a small progress window and, while cancelling is offered, keeps the application's override
 * cursor in step with the mouse position. showMessage resets the cancel flag, lays out the
 * children and pumps events once; the caller then drives setMax and stepBy. Timer ticks reach
 * updateCursor, and both closing and destruction end in endCursorOverride, so a cursor pushed here
 * does not outlive the window.
 */
#include "app/ui/progress.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "base/eventpump.h"

namespace mirvek {
namespace {
constexpr int Width = 380;
constexpr int Height = 124;
} // namespace

TfrmProgress::TfrmProgress(QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_label(new QLabel(this))
    , m_bar(new QProgressBar(this))
    , m_cancel(new QPushButton(QStringLiteral("キャンセル"), this))
    , m_cursorTimer(new QTimer(this))
{
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(QStringLiteral("処理中"));
    setFixedSize(Width, Height);
    m_label->setObjectName(QStringLiteral("lblMessage"));
    m_label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_label->setText(QStringLiteral("しばらくお待ち下さい"));
    m_bar->setObjectName(QStringLiteral("pgbProgress"));
    m_bar->setTextVisible(false);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_cursorTimer->setInterval(500);
    connect(m_cursorTimer, &QTimer::timeout, this, &TfrmProgress::updateCursor);
    // A click only raises the flag and leaves the window open; the flag stays set until the next
    // showMessage.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
    m_bar->hide();
    m_cancel->hide();
    layoutControls();
}

TfrmProgress::~TfrmProgress()
{
    endCursorOverride();
}

void TfrmProgress::layoutControls()
{
    // isHidden() reports the explicit hide state. isVisible() would be false for both children
    // until the window itself is shown, and showMessage lays out before show().
    const bool controls = !m_bar->isHidden() || !m_cancel->isHidden();
    const int labelHeight = m_label->fontMetrics().lineSpacing() * 2;
    m_label->setGeometry(12, controls ? LabelTopWithControls : LabelTopAlone, Width - 24, labelHeight);
    m_bar->setGeometry(16, 64, Width - 32, 16);
    const int buttonWidth = qMax(96, m_cancel->sizeHint().width());
    m_cancel->setGeometry((Width - buttonWidth) / 2, 88, buttonWidth, 26);
}

void TfrmProgress::showMessage(const QString &message, bool showBar, bool showCancel)
{
    m_cancelled = false;
    m_label->setText(message.isEmpty() ? QStringLiteral("しばらくお待ち下さい") : message);
    m_bar->setVisible(showBar);
    m_cancel->setVisible(showCancel);
    layoutControls();
    if (QWidget *owner = parentWidget()) {
        const QRect r = owner->frameGeometry();
        move(r.center() - QPoint(Width / 2, Height / 2));
    }
    show();
    raise();
    if (showCancel)
        m_cursorTimer->start();
    else
        m_cursorTimer->stop();
    // Lets the window paint before the caller starts work that may block the event loop.
    pumpEvents();
}

void TfrmProgress::setMax(int max)
{
    // A maximum of 0 or less becomes the range 0..0, which Qt draws as a busy indicator.
    m_bar->setRange(0, qMax(0, max));
    m_bar->setValue(0);
    if (m_bar->isHidden()) {
        m_bar->show();
        layoutControls();
    }
}

void TfrmProgress::stepBy(int n)
{
    // QProgressBar ignores values outside its range, so an overshoot is capped: at 8 of 10, a step
    // of 5 ends at 10 instead of being dropped.
    m_bar->setValue(qMin(m_bar->maximum(), m_bar->value() + n));
}

bool TfrmProgress::cursorTimerActive() const
{
    return m_cursorTimer->isActive();
}

void TfrmProgress::closeProgress()
{
    close();
}

void TfrmProgress::closeEvent(QCloseEvent *event)
{
    // A timer left running would push a new override after this one is released.
    m_cursorTimer->stop();
    endCursorOverride();
    QWidget::closeEvent(event);
}

void TfrmProgress::updateCursor()
{
    // Over the window the user must be able to aim at "キャンセル"; elsewhere
    // the hourglass says the program is busy.
    const bool over = frameGeometry().contains(QCursor::pos());
    const QCursor wanted(over ? Qt::ArrowCursor : Qt::WaitCursor);
    // Override cursors form a stack. An existing entry is changed in place, so repeated ticks do
    // not pile up entries, and only a push made here sets the flag that permits a later restore.
    if (QGuiApplication::overrideCursor()) {
        QGuiApplication::changeOverrideCursor(wanted);
    } else {
        QGuiApplication::setOverrideCursor(wanted);
        m_cursorPushed = true;
    }
}

void TfrmProgress::endCursorOverride()
{
    if (m_cursorPushed && QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    m_cursorPushed = false;
}

} // namespace mirvek
