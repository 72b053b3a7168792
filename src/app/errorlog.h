#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace mirvek {

class Messenger;

/**
 * The operation and error log: one Shift-JIS text file a day in the "Log"
 * folder. Lines are appended to the file as they are written (as soon as the
 * save flag is on), so a crash never loses what was logged before it. While
 * the save flag is off the lines are only kept in memory; the first error sets
 * the flag and writes them out.
 */
class TErrorLog
{
public:
    using Clock = std::function<QDateTime()>;

    /**
     * Fixes the file name from the creation date, takes the save flag from
     * the LogOutput setting and sets the dialog flag.
     */
    TErrorLog(const QString &programFolder, bool logOutput, Messenger *messenger = nullptr, Clock clock = {});
    ~TErrorLog();
    TErrorLog(const TErrorLog &) = delete;
    TErrorLog &operator=(const TErrorLog &) = delete;

    /** Appends one line: date, time, a space, the text. */
    void write(const QString &text);
    /** Appends "[process] text". */
    void writeOperation(const QString &process, const QString &text);
    /** Records an error (shown in a message box while the dialog flag is on) and sets the save flag. */
    void error(int code, const QString &process, const QString &detail, const QString &content);
    /** Records an error without any message box. */
    void quietError(int code, const QString &process, const QString &detail, const QString &content);

    void setDialogFlag(bool on) { m_dialog = on; }
    bool dialogFlag() const { return m_dialog; }
    bool saveFlag() const { return m_save; }
    void setMessenger(Messenger *messenger) { m_messenger = messenger; }
    /** Lines are kept in lines() only, never written: for work whose errors are redone where they are logged. */
    void keepInMemoryOnly() { m_memoryOnly = true; }

    QString fileName() const { return m_fileName; }
    /** The lines of this run, in order. */
    const QStringList &lines() const { return m_lines; }

    /** The four-line error text. */
    static QString errorText(int code, const QString &process, const QString &detail, const QString &content);

private:
    void append(const QString &line);
    void flushPending();

    QString m_fileName;
    QStringList m_lines;
    qsizetype m_written = 0; // lines already on disk
    bool m_checkLineEnd = true; // the file may end mid-line (earlier run, short write)
    bool m_save = false;
    bool m_dialog = true;
    bool m_memoryOnly = false;
    Messenger *m_messenger = nullptr;
    Clock m_clock;
};

} // namespace mirvek
