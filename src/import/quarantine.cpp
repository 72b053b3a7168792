/*
 * Appends refused records to a text file per day and parses such a file back into entries. add()
 * picks the file from the date it is given and writes a header with the byte count before the raw
 * bytes; read() depends on that count to find the next header. add() flushes to the system, while
 * sync() also forces the data to disk on Unix, so it has to succeed before the records count as
 * kept.
 */
#include "import/quarantine.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include "base/sjis.h"

namespace mirvek {

QuarantineFile::QuarantineFile(const QString &programFolder)
    : m_programFolder(programFolder)
{ }

QuarantineFile::~QuarantineFile()
{
    sync();
}

QString QuarantineFile::pathFor(const QString &programFolder, const QDate &day)
{
    return QDir(programFolder)
        .filePath(QStringLiteral("Log/隔離レコード_%1.txt").arg(day.toString(QStringLiteral("yyyyMMdd"))));
}

bool QuarantineFile::add(
    const QDateTime &when, const QString &file, qint64 recordNo, const QString &reason, const QByteArray &bytes)
{
    const QString wanted = pathFor(m_programFolder, when.date());
    // The file stays open between calls and changes only when the entry's date does, as over
    // midnight.
    if (m_file.fileName() != wanted || !m_file.isOpen()) {
        if (m_file.isOpen()) {
            // sync() reaches only the open file, so the old day's entries are forced out before it
            // is closed.
            if (!sync())
                return false;
            m_file.close();
        }
        QDir().mkpath(QFileInfo(wanted).absolutePath());
        m_file.setFileName(wanted);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            m_error = QStringLiteral("%1 : %2").arg(wanted, m_file.errorString());
            return false;
        }
    }
    // A file name with a line end would break the header: it is written as a blank.
    QString name = file;
    name.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString header = QStringLiteral("#隔離 %1 ファイル=%2 レコード=%3 長さ=%4 理由=%5")
                               .arg(when.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")), name)
                               .arg(recordNo)
                               .arg(bytes.size())
                               .arg(reason);
    QByteArray entry = sjis::fromUnicode(header) + "\r\n";
    entry += bytes;
    entry += "\r\n";
    // A short write is a failure; only an entry written and flushed raises the count.
    if (m_file.write(entry) != entry.size() || !m_file.flush()) {
        m_error = QStringLiteral("%1 : %2").arg(wanted, m_file.errorString());
        return false;
    }
    ++m_count;
    return true;
}

bool QuarantineFile::sync()
{
    if (!m_file.isOpen())
        return true;
    if (!m_file.flush()) {
        m_error = m_file.errorString();
        return false;
    }
#ifdef Q_OS_UNIX
    // Records set aside stand for data: they must outlive a crash once the
    // last-import stamp has moved past their file.
    if (::fsync(m_file.handle()) != 0) {
        m_error = QStringLiteral("fsync : %1").arg(m_file.fileName());
        return false;
    }
#endif
    return true;
}

QList<QuarantineFile::Entry> QuarantineFile::read(const QString &path, bool *ok)
{
    QList<Entry> out;
    if (ok)
        *ok = false;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    const QByteArray data = f.readAll();
    // The greedy file group runs on as far as the rest still fits, so a name with blanks is kept
    // whole.
    static const QRegularExpression re(
        QStringLiteral("^#隔離 \\S+ \\S+ ファイル=(.*) レコード=(\\d+) 長さ=(\\d+) 理由=(.*)$"));
    qsizetype pos = 0;
    while (pos < data.size()) {
        const qsizetype nl = data.indexOf("\r\n", pos);
        // On damage the entries read so far are returned and ok stays false; an empty file gives
        // an empty list and true.
        if (nl < 0)
            return out;
        const auto m = re.match(sjis::toUnicode(data.mid(pos, nl - pos)));
        if (!m.hasMatch())
            return out;
        Entry e;
        e.file = m.captured(1);
        e.recordNo = m.captured(2).toLongLong();
        e.reason = m.captured(4);
        const qsizetype length = m.captured(3).toLongLong();
        pos = nl + 2;
        // Record and closing CR LF must both be there: with a length of 42, at least 44 bytes must
        // remain.
        if (pos + length + 2 > data.size())
            return out;
        e.bytes = data.mid(pos, length);
        pos += length + 2;
        out.append(e);
    }
    if (ok)
        *ok = true;
    return out;
}

} // namespace mirvek
