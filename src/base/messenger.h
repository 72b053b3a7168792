#pragma once

#include <QString>

namespace mirvek {

/**
 * How core code talks to the user without knowing about windows: the shell
 * hands a Messenger to the objects that show messages. The console program
 * prints them, the window program shows message boxes, tests record them.
 */
class Messenger
{
public:
    virtual ~Messenger() = default;
    virtual void error(const QString &text) = 0;
    virtual void warning(const QString &text) = 0;
    virtual void information(const QString &text) = 0;
    /** A yes/no question; true for yes. */
    virtual bool confirm(const QString &text) = 0;
    /** Restores the normal cursor before a message (a no-op without windows). */
    virtual void restoreCursor() { }
    /** Shows (true) or ends (false) the busy cursor around short blocking work. */
    virtual void setBusyCursor(bool on) { Q_UNUSED(on); }
};

/** Writes messages to standard error and answers every question with def. */
class ConsoleMessenger : public Messenger
{
public:
    explicit ConsoleMessenger(bool answer = false)
        : m_answer(answer)
    { }
    void error(const QString &text) override;
    void warning(const QString &text) override;
    void information(const QString &text) override;
    bool confirm(const QString &text) override;

private:
    bool m_answer;
};

} // namespace mirvek
