#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>

namespace mirvek {

/**
 * The file of records an import set aside: "Log/隔離レコード_yyyymmdd.txt"
 * below the program folder, one file per day, appended to.
 *
 * Each entry is a header line (Shift-JIS, CR LF)
 *
 *     #隔離 yyyy/MM/dd hh:mm:ss ファイル=<file> レコード=<n> 長さ=<bytes> 理由=<why>
 *
 * followed by exactly <bytes> bytes of the record as delivered (its own line
 * end included) and a CR LF, so the record can be recovered byte for byte even
 * when it holds NUL bytes or line ends of its own.
 */
class QuarantineFile
{
public:
    struct Entry
    {
        QString file;
        qint64 recordNo = 0;
        QString reason;
        QByteArray bytes;
    };

    explicit QuarantineFile(const QString &programFolder);
    ~QuarantineFile();

    /** Appends one record; false (with errorString()) when it could not be written. */
    bool add(
        const QDateTime &when, const QString &file, qint64 recordNo, const QString &reason, const QByteArray &bytes);
    /** Flushes what was added to the disk; false when that failed. */
    bool sync();
    /** Entries added through this object. */
    int count() const { return m_count; }
    /** Path of the file written last (empty before the first entry). */
    QString path() const { return m_file.fileName(); }
    QString errorString() const { return m_error; }

    /** Path of the day's file. */
    static QString pathFor(const QString &programFolder, const QDate &day);
    /** Reads the entries of a quarantine file (for checks and for putting records back). */
    static QList<Entry> read(const QString &path, bool *ok = nullptr);

private:
    QString m_programFolder;
    QFile m_file;
    int m_count = 0;
    QString m_error;
};

} // namespace mirvek
