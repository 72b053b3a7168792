/*
 * Sends all four kinds of message through show(), which records each one and then opens a box or,
 * once scripted, answers without one. The cursor methods work on Qt's application-wide stack of
 * override cursors.
 */
#include "app/ui/messageboxmessenger.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include "app/ui/desktopintegration.h"

namespace mirvek {

MessageBoxMessenger::MessageBoxMessenger(QWidget *parent)
    : m_parent(parent)
{ }

void MessageBoxMessenger::error(const QString &text)
{
    show(Kind::Error, text);
}

void MessageBoxMessenger::warning(const QString &text)
{
    show(Kind::Warning, text);
}

void MessageBoxMessenger::information(const QString &text)
{
    show(Kind::Information, text);
}

bool MessageBoxMessenger::confirm(const QString &text)
{
    return show(Kind::Question, text) == QMessageBox::Yes;
}

void MessageBoxMessenger::restoreCursor()
{
    // Override cursors are stacked, so this takes off every one, while setBusyCursor(false) takes
    // off just the latest: two calls with true need two with false.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void MessageBoxMessenger::setBusyCursor(bool on)
{
    if (on)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

void MessageBoxMessenger::script(const QList<bool> &answers)
{
    // Replaces answers still waiting. No method turns scripting off again.
    m_scripted = true;
    m_answers = answers;
}

QStringList MessageBoxMessenger::texts() const
{
    QStringList out;
    for (const Message &m : m_shown)
        out << m.text;
    return out;
}

int MessageBoxMessenger::show(Kind kind, const QString &text)
{
    // Recorded before the line breaks are converted, so texts() returns each message as it was
    // passed in.
    m_shown.append({ kind, text });
    if (m_scripted) {
        if (kind != Kind::Question)
            return QMessageBox::Ok;
        // The empty test must come first, since takeFirst() needs a non-empty list.
        const bool yes = !m_answers.isEmpty() && m_answers.takeFirst();
        return yes ? QMessageBox::Yes : QMessageBox::No;
    }
    QString shownText = text;
    shownText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The QPointer turns null when its window is deleted; the box then belongs to the active
    // window.
    QWidget *parent = m_parent ? m_parent.data() : QApplication::activeWindow();
    const QString title = QString::fromUtf16(ProductTitle);
    switch (kind) {
    case Kind::Error:
        return QMessageBox::critical(parent, title, shownText);
    case Kind::Warning:
        return QMessageBox::warning(parent, title, shownText);
    case Kind::Information:
        return QMessageBox::information(parent, title, shownText);
    case Kind::Question:
        break;
    }
    // No is the default button, so a hasty Enter does not confirm.
    return QMessageBox::question(parent, title, shownText, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
}

} // namespace mirvek
