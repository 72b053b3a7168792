#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "base/messenger.h"

namespace mirvek {

/**
 * Shows the program's messages in message boxes (error, warning, information,
 * yes/no question). Texts keep their "\r\n" line breaks; they are shown as
 * plain line breaks.
 *
 * For tests the messenger can be scripted: once script() was called no box is
 * ever shown, every message is recorded in shown(), and questions take their
 * answers from the script in order (No when it runs out).
 */
class MessageBoxMessenger : public Messenger
{
public:
    enum class Kind { Error, Warning, Information, Question };
    struct Message
    {
        Kind kind;
        QString text;
    };

    explicit MessageBoxMessenger(QWidget *parent = nullptr);

    /** The window the boxes belong to (may change while the program runs). */
    void setParentWidget(QWidget *parent) { m_parent = parent; }

    void error(const QString &text) override;
    void warning(const QString &text) override;
    void information(const QString &text) override;
    bool confirm(const QString &text) override;
    void restoreCursor() override;
    void setBusyCursor(bool on) override;

    /** Stops showing boxes; questions are answered with these answers in order. */
    void script(const QList<bool> &answers = {});
    /** Adds answers to the script. */
    void answer(bool yes) { m_answers.append(yes); }
    bool scripted() const { return m_scripted; }
    /** Messages shown (or recorded) so far, oldest first. */
    const QList<Message> &shown() const { return m_shown; }
    QStringList texts() const;
    void clear() { m_shown.clear(); }

private:
    int show(Kind kind, const QString &text);

    QPointer<QWidget> m_parent;
    bool m_scripted = false;
    QList<bool> m_answers;
    QList<Message> m_shown;
};

} // namespace mirvek
