#include "app/errorlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/messenger.h"
#include "base/sjis.h"

namespace mirvek {

TErrorLog::TErrorLog(const QString &programFolder, bool logOutput, Messenger *messenger, Clock clock)
    : m_save(logOutput)
    , m_messenger(messenger)
    , m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTime(); };
    const QDate today = m_clock().date();
    m_fileName
        = QDir(programFolder).filePath(QStringLiteral("Log/Log%1.txt").arg(today.toString(QStringLiteral("yyyyMMdd"))));
}

TErrorLog::~TErrorLog()
{
    // Lines are already on disk when the save flag is on; nothing to do at free.
    if (m_save)
        flushPending();
}

QString TErrorLog::errorText(int code, const QString &process, const QString &detail, const QString &content)
{
    return QStringLiteral("エラー : %1\r\n処理 : %2\r\n内容 : %3\r\n詳細 : %4")
        .arg(QString::number(code), process, content, detail);
}

void TErrorLog::write(const QString &text)
{
    const QDateTime now = m_clock();
    append(now.toString(QStringLiteral("yyyy/MM/dd")) + QLatin1Char(' ') + now.toString(QStringLiteral("h:mm:ss"))
        + QLatin1Char(' ') + text);
}

void TErrorLog::writeOperation(const QString &process, const QString &text)
{
    write(QLatin1Char('[') + process + QStringLiteral("] ") + text);
}

void TErrorLog::error(int code, const QString &process, const QString &detail, const QString &content)
{
    const QString text = errorText(code, process, detail, content);
    // The line reaches the file before the message box, which may stay open
    // for a long time: an error must not be lost when the program is ended
    // while it is shown.
    m_save = true;
    write(text);
    if (m_dialog && m_messenger) {
        m_messenger->restoreCursor();
        m_messenger->error(text);
    }
}

void TErrorLog::quietError(int code, const QString &process, const QString &detail, const QString &content)
{
    m_save = true;
    write(errorText(code, process, detail, content));
}

void TErrorLog::append(const QString &line)
{
    m_lines.append(line);
    if (m_save)
        flushPending();
}

void TErrorLog::flushPending()
{
    if (m_memoryOnly)
        return;
    if (m_written >= m_lines.size())
        return;
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    QFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return; // a log that cannot be written must never stop the program
    QByteArray bytes;
    // A day file left without a final line end (a run that died mid-line) must
    // not swallow our first line into its last one.
    if (m_checkLineEnd && file.size() > 0) {
        QFile tail(m_fileName);
        if (tail.open(QIODevice::ReadOnly) && !tail.isSequential() && tail.seek(file.size() - 1)
            && tail.read(1) != "\n")
            bytes += "\r\n";
    }
    for (qsizetype i = m_written; i < m_lines.size(); ++i) {
        bytes += sjis::fromUnicode(m_lines[i]);
        bytes += "\r\n";
    }
    const qint64 done = file.write(bytes);
    file.flush();
    if (done == bytes.size()) {
        m_written = m_lines.size();
        m_checkLineEnd = false;
        return;
    }
    m_checkLineEnd = true;
    // A short write (disk full): count the lines that made it, so the next
    // attempt does not write them twice.
    qint64 offset = bytes.size();
    for (qsizetype i = m_written; i < m_lines.size(); ++i)
        offset -= sjis::fromUnicode(m_lines[i]).size() + 2;
    for (; m_written < m_lines.size(); ++m_written) {
        offset += sjis::fromUnicode(m_lines[m_written]).size() + 2;
        if (offset > done)
            break;
    }
}

} // namespace mirvek
