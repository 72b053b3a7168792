/*
 * Shows a start-up window that closes after two events, in whichever order they come.
 * setVersionText starts the timer and tick records its end, while setStartupDone records the other
 * event; both then ask closeWhenBoth. Without a call to setVersionText the timer never starts and
 * the splash stays open.
 */
#include "app/ui/splash.h"

#include <QLabel>
#include <QScreen>
#include <QTimer>

#include "app/ui/productpicture.h"

namespace mirvek {
namespace {
constexpr int Width = 360;
constexpr int Height = 246;
} // namespace

TfrmSplash::TfrmSplash(QWidget *mainWindow, int timerMs)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_mainWindow(mainWindow)
    , m_version(new QLabel(this))
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("frmSplash"));
    // close() also deletes the object, so callers must not keep using a plain pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(Width, Height);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto *picture = new QLabel(this);
    picture->setPixmap(productPicture(QSize(Width - 16, Height - 40)));
    picture->setGeometry(8, 8, Width - 16, Height - 40);
    QFont bold = m_version->font();
    bold.setBold(true);
    m_version->setFont(bold);
    m_version->setStyleSheet(QStringLiteral("color: red;"));
    m_version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_version->setGeometry(8, Height - 30, Width - 20, 24);
    m_timer->setInterval(timerMs);
    connect(m_timer, &QTimer::timeout, this, &TfrmSplash::tick);
    if (QScreen *screen = this->screen()) {
        // The screen's own origin is added because it need not be 0,0 on a desktop with several
        // screens.
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - Width) / 2, area.y() + (area.height() - Height) / 2);
    }
}

void TfrmSplash::setVersionText(const QString &text)
{
    m_version->setText(text);
    m_timer->start();
}

void TfrmSplash::setStartupDone()
{
    m_startupDone = true;
    closeWhenBoth();
}

void TfrmSplash::tick()
{
    m_timerRanOut = true;
    closeWhenBoth();
}

void TfrmSplash::closeWhenBoth()
{
    // The timer repeats, so ticks may arrive here several times before start-up is done.
    if (!m_timerRanOut || !m_startupDone)
        return;
    m_timer->stop();
    // The QPointer reads as null if the main window was destroyed first.
    if (m_mainWindow)
        m_mainWindow->setEnabled(true);
    close();
}

} // namespace mirvek
