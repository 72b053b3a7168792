#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace mirvek {

class TConfig;
class TDownload;
class TErrorLog;

/** Another program's database, read only: tables of rows whose columns are read as text. */
class TableSource
{
public:
    virtual ~TableSource() = default;
    /** Opens the file read-only; false with *error (in Japanese) when it cannot be read as a database. */
    virtual bool open(const QString &path, QString *error) = 0;
    virtual QStringList tables() const = 0;
    /** Rows of a table; -1 when the table is missing. */
    virtual qint64 rowCount(const QString &table) const = 0;
    /** The named columns of every row, as text; false with *error when the table or a column is missing. */
    virtual bool select(
        const QString &table, const QStringList &columns, std::vector<QStringList> *rows, QString *error) const = 0;
};

/** The Jet (.mdb) reader over mdbtools' libmdb. */
std::unique_ptr<TableSource> openJetSource();

/**
 * The two items of the 輪宝Ｚ program (RINPOTOK score, RINPOYTS predicted
 * time figure) read from its database RinpoZ.mdb and, when present,
 * RinpoZ.ex.mdb, into five-column store records, one file per race date.
 */
class TRinpo
{
public:
    using SourceFactory = std::function<std::unique_ptr<TableSource>()>;

    TRinpo(TConfig &config, TDownload &download, TErrorLog *errorLog, SourceFactory sources = openJetSource);

    /** 0, -901 cancelled, -999 error (the main database missing or unreadable). */
    [[nodiscard]] int import(const QString &code, const QDate &from, const QDate &to, const QString &folder);
    void cancel() { m_cancel = true; }

private:
    [[nodiscard]] int importDatabase(
        const QString &code, const QDate &from, const QDate &to, const QString &path, bool second);
    void log(const QString &text) const;

    TConfig &m_config;
    TDownload &m_download;
    TErrorLog *m_errorLog;
    SourceFactory m_sources;
    bool m_cancel = false;
};

} // namespace mirvek
