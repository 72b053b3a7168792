#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QVariant>

#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

namespace mirvek {

class SqliteStatement;

/**
 * One connection to one SQLite file. Opening sets WAL journalling, a busy
 * time-out and normal synchronisation; every statement is prepared and its
 * values are bound, never spliced into the SQL text. Not copyable; moving
 * hands the connection over.
 */
class SqliteDatabase
{
public:
    enum class OpenMode { ExistingOnly, CreateIfMissing };

    SqliteDatabase() = default;
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;
    SqliteDatabase(SqliteDatabase &&other) noexcept;
    SqliteDatabase &operator=(SqliteDatabase &&other) noexcept;

    /** Opens the file (closing any open one first); false with lastError() on failure. */
    bool open(const QString &path, OpenMode mode = OpenMode::ExistingOnly, int busyTimeoutMs = 10000);
    /** Rolls back an open transaction and closes. Safe to call when closed. */
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }

    /** Runs one or more statements without parameters (schema, pragmas). */
    bool exec(const QString &sql);
    /** Prepares a statement; an invalid statement (isValid() false) on failure. */
    SqliteStatement prepare(const QString &sql);

    /** Explicit transactions; begin() fails when one is already open. */
    bool begin();
    bool commit();
    bool rollback();
    bool inTransaction() const;

    /** Rows changed by the last INSERT, UPDATE or DELETE. */
    int changes() const;
    qint64 lastInsertRowId() const;
    QString lastError() const { return m_error; }
    sqlite3 *handle() const { return m_db; }
    /** Changes with every successful open, so cached statements can tell a reopened connection. */
    quint64 openSerial() const { return m_serial; }

private:
    friend class SqliteStatement;
    void setErrorFromHandle(const QString &context);

    sqlite3 *m_db = nullptr;
    quint64 m_serial = 0;
    QString m_path;
    QString m_error;
};

/**
 * A prepared statement. Parameters are 1-based positions or ":name" names;
 * columns are 0-based. Finalised when destroyed.
 */
class SqliteStatement
{
public:
    enum class Step { Row, Done, Error };

    SqliteStatement() = default;
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&other) noexcept;

    bool isValid() const { return m_stmt != nullptr; }

    void bindNull(int index);
    void bind(int index, qint64 value);
    void bind(int index, int value) { bind(index, static_cast<qint64>(value)); }
    void bind(int index, const QString &value);
    void bind(int index, const QByteArray &value); ///< as a blob
    /** Text given as UTF-8 bytes (ASCII included), copied. */
    void bindText(int index, QByteArrayView utf8);
    /**
     * As bindText, but the bytes are read where they are: they must stay as
     * they are until the last step that uses this binding. For the rows of an
     * import, bound afresh before every step.
     */
    void bindTextInPlace(int index, QByteArrayView utf8);
    /** A date as ISO text "yyyy-MM-dd"; an invalid date binds NULL. */
    void bind(int index, const QDate &value);
    /** Null, integers, reals, strings, dates and byte arrays. */
    void bind(int index, const QVariant &value);
    /** Position of a ":name" parameter, 0 when the statement has none by that name. */
    int parameterIndex(const QString &name) const;
    int parameterCount() const;
    template <typename T> void bind(const QString &name, const T &value) { bind(parameterIndex(name), value); }

    /** Runs one step. Error text goes to the connection's lastError(). */
    Step step();
    /** Steps to the end; true unless a step failed. */
    bool exec();
    /** Makes the statement ready to run again; bindings stay unless clearBindings(). */
    void reset();
    void clearBindings();

    int columnCount() const;
    QString columnName(int column) const;
    bool isNull(int column) const;
    qint64 columnInt64(int column) const;
    int columnInt(int column) const { return static_cast<int>(columnInt64(column)); }
    double columnDouble(int column) const;
    QString columnText(int column) const;
    /** The column's UTF-8 bytes without a copy; valid until the next step or reset. */
    QByteArrayView columnUtf8(int column) const;
    /** An ISO date column; invalid for NULL or other text. */
    QDate columnDate(int column) const;
    QVariant value(int column) const;

private:
    friend class SqliteDatabase;
    SqliteStatement(SqliteDatabase *db, sqlite3_stmt *stmt)
        : m_db(db)
        , m_stmt(stmt)
    { }

    SqliteDatabase *m_db = nullptr;
    sqlite3_stmt *m_stmt = nullptr;
};

/**
 * A transaction that rolls back unless committed: begins in the constructor
 * (check ok()), commit() makes it permanent.
 */
class SqliteTransaction
{
public:
    explicit SqliteTransaction(SqliteDatabase &db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction &) = delete;
    SqliteTransaction &operator=(const SqliteTransaction &) = delete;

    bool ok() const { return m_active; }
    bool commit();
    void rollback();

private:
    SqliteDatabase &m_db;
    bool m_active = false;
};

/** "yyyy-MM-dd" for a valid date, an empty string otherwise. */
QString isoDate(const QDate &date);

} // namespace mirvek
