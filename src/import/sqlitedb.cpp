/*
 * Wraps the SQLite C API in a connection, the prepared statements it hands out and a transaction
 * guard that rolls back unless committed. Values are bound at 1-based positions, step() moves from
 * row to row, and the column readers take 0-based values from the current row. Failures of
 * opening, running SQL, preparing and stepping leave their text in the connection, so lastError()
 * has to be read before a later failure replaces it. A connection and its statements belong to one
 * thread at a time, because SQLite is opened without its own mutex.
 */
#include "import/sqlitedb.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace mirvek {

QString isoDate(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// --- SqliteDatabase ---------------------------------------------------------

SqliteDatabase::~SqliteDatabase()
{
    close();
}

// The source is left with a null handle, so its destructor closes nothing and the connection is
// closed exactly once.
SqliteDatabase::SqliteDatabase(SqliteDatabase &&other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
    , m_serial(std::exchange(other.m_serial, 0))
    , m_path(std::move(other.m_path))
    , m_error(std::move(other.m_error))
{ }

SqliteDatabase &SqliteDatabase::operator=(SqliteDatabase &&other) noexcept
{
    // Without this test a self-assignment would close the very connection it is meant to keep.
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_serial = std::exchange(other.m_serial, 0);
        m_path = std::move(other.m_path);
        m_error = std::move(other.m_error);
    }
    return *this;
}

bool SqliteDatabase::open(const QString &path, OpenMode mode, int busyTimeoutMs)
{
    // SQLite's memory statistics take a process-wide lock on every allocation;
    // nothing here reads them. Only possible before SQLite's first use.
    static std::once_flag configured;
    // SQLite accepts this setting only before it is initialised, so it comes ahead of the first
    // open, once per process even with several threads. The result is dropped because a refusal
    // only leaves the statistics on.
    std::call_once(configured, [] { (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
    close();
    m_error.clear();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (mode == OpenMode::CreateIfMissing)
        flags |= SQLITE_OPEN_CREATE;
    const QByteArray name = path.toUtf8();
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and that handle carries the
        // message. It is null only when no memory was left, so the text then comes from the code.
        // The handle has to be closed in either case; closing null does nothing.
        m_error = QStringLiteral("%1 : %2").arg(path, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
        sqlite3_close_v2(db);
        return false;
    }
    static std::atomic<quint64> serials { 0 };
    m_db = db;
    // The first open gets 1, so 0 stays free for a connection that was never opened. The counter
    // is atomic because different connections may be opened on different threads.
    m_serial = ++serials;
    m_path = path;
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
    // WAL lets the readers of the race screens go on while an import writes;
    // NORMAL sync keeps every committed transaction across a process crash.
    if (!exec(QStringLiteral("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;"))) {
        const QString error = m_error;
        close();
        m_error = error;
        return false;
    }
    return true;
}

void SqliteDatabase::close()
{
    if (!m_db)
        return;
    // Autocommit is off exactly while a transaction is open. It is ended by hand because
    // sqlite3_close_v2 keeps a connection alive until its last statement is finalised, and an open
    // transaction could hold its locks until then.
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void SqliteDatabase::setErrorFromHandle(const QString &context)
{
    m_error = m_db ? QStringLiteral("%1 : %2").arg(context, QString::fromUtf8(sqlite3_errmsg(m_db)))
                   : QStringLiteral("%1 : データベースが開かれていません").arg(context);
}

bool SqliteDatabase::exec(const QString &sql)
{
    if (!m_db) {
        setErrorFromHandle(sql);
        return false;
    }
    const QByteArray text = sql.toUtf8();
    char *message = nullptr;
    // SQLite stops at the first statement that fails. Those before it stay in effect unless a
    // surrounding transaction is rolled back.
    const int rc = sqlite3_exec(m_db, text.constData(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        m_error = QString::fromUtf8(message ? message : sqlite3_errstr(rc));
        sqlite3_free(message);
        return false;
    }
    return true;
}

SqliteStatement SqliteDatabase::prepare(const QString &sql)
{
    if (!m_db) {
        setErrorFromHandle(sql);
        return {};
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    // The persistent flag tells SQLite that the statement will be kept and run many times. Only
    // the first statement in the text is compiled; anything after it is ignored.
    const int rc = sqlite3_prepare_v3(
        m_db, text.constData(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        setErrorFromHandle(sql);
        sqlite3_finalize(stmt);
        return {};
    }
    return SqliteStatement(this, stmt);
}

bool SqliteDatabase::begin()
{
    // Every transaction here writes: taking the write lock at the start means a
    // second writer waits (busy time-out) instead of failing on the upgrade.
    return exec(QStringLiteral("BEGIN IMMEDIATE"));
}

bool SqliteDatabase::commit()
{
    return exec(QStringLiteral("COMMIT"));
}

bool SqliteDatabase::rollback()
{
    // SQLite ends a transaction by itself after some errors, such as a full disk. A ROLLBACK would
    // then fail, so having nothing to roll back counts as success.
    if (!inTransaction())
        return true;
    return exec(QStringLiteral("ROLLBACK"));
}

bool SqliteDatabase::inTransaction() const
{
    return m_db && !sqlite3_get_autocommit(m_db);
}

int SqliteDatabase::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}

qint64 SqliteDatabase::lastInsertRowId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

// --- SqliteStatement --------------------------------------------------------

SqliteStatement::~SqliteStatement()
{
    // Finalising null does nothing, so invalid and moved-from statements need no test here.
    sqlite3_finalize(m_stmt);
}

SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
    , m_stmt(std::exchange(other.m_stmt, nullptr))
{ }

SqliteStatement &SqliteStatement::operator=(SqliteStatement &&other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_db = std::exchange(other.m_db, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

void SqliteStatement::bindNull(int index)
{
    sqlite3_bind_null(m_stmt, index);
}

void SqliteStatement::bind(int index, qint64 value)
{
    sqlite3_bind_int64(m_stmt, index, value);
}

void SqliteStatement::bind(int index, const QString &value)
{
    if (value.isNull()) {
        // A null QString is still a value here: an empty text, not SQL NULL.
        sqlite3_bind_text(m_stmt, index, "", 0, SQLITE_STATIC);
        return;
    }
    const QByteArray text = value.toUtf8();
    // SQLite takes its own copy, because the converted bytes are gone when this function returns.
    sqlite3_bind_text(m_stmt, index, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::bind(int index, const QByteArray &value)
{
    sqlite3_bind_blob(m_stmt, index, value.constData(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::bindText(int index, QByteArrayView utf8)
{
    // SQLite reads a null pointer as SQL NULL. The empty literal keeps a null view an empty text
    // instead.
    sqlite3_bind_text(m_stmt, index, utf8.data() ? utf8.data() : "", static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

void SqliteStatement::bindTextInPlace(int index, QByteArrayView utf8)
{
    sqlite3_bind_text(m_stmt, index, utf8.data() ? utf8.data() : "", static_cast<int>(utf8.size()), SQLITE_STATIC);
}

void SqliteStatement::bind(int index, const QDate &value)
{
    // Tested here because isoDate() would return an empty string, which would be stored as empty
    // text rather than NULL.
    if (!value.isValid()) {
        bindNull(index);
        return;
    }
    bind(index, isoDate(value));
}

void SqliteStatement::bind(int index, const QVariant &value)
{
    if (value.isNull() || !value.isValid()) {
        bindNull(index);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        bind(index, value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(m_stmt, index, value.toDouble());
        break;
    case QMetaType::QDate:
        bind(index, value.toDate());
        break;
    case QMetaType::QByteArray:
        bind(index, value.toByteArray());
        break;
    // Types without a case of their own are stored as the text QVariant makes of them, which is
    // empty when there is no conversion.
    default:
        bind(index, value.toString());
        break;
    }
}

int SqliteStatement::parameterIndex(const QString &name) const
{
    // The name includes its colon, as in ":day". 0 is not a valid position, so SQLite refuses a
    // bind there and leaves the other bindings alone.
    return m_stmt ? sqlite3_bind_parameter_index(m_stmt, name.toUtf8().constData()) : 0;
}

int SqliteStatement::parameterCount() const
{
    return m_stmt ? sqlite3_bind_parameter_count(m_stmt) : 0;
}

SqliteStatement::Step SqliteStatement::step()
{
    if (!m_stmt)
        return Step::Error;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return Step::Row;
    if (rc == SQLITE_DONE)
        return Step::Done;
    // The context is the SQL with its placeholders, not the values bound to them.
    if (m_db)
        m_db->setErrorFromHandle(QString::fromUtf8(sqlite3_sql(m_stmt)));
    return Step::Error;
}

bool SqliteStatement::exec()
{
    Step s;
    while ((s = step()) == Step::Row) { }
    const bool ok = s == Step::Done;
    // The reset comes after step() has taken the error text. It is needed on success too: SQLite
    // refuses new bindings on a statement that was stepped and not reset.
    reset();
    return ok;
}

void SqliteStatement::reset()
{
    if (m_stmt)
        sqlite3_reset(m_stmt);
}

void SqliteStatement::clearBindings()
{
    if (m_stmt)
        sqlite3_clear_bindings(m_stmt);
}

int SqliteStatement::columnCount() const
{
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

QString SqliteStatement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
}

bool SqliteStatement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

qint64 SqliteStatement::columnInt64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double SqliteStatement::columnDouble(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

QString SqliteStatement::columnText(int column) const
{
    // The text is asked for before its length, so the length counts the UTF-8 bytes just produced.
    // SQL NULL gives a null string, stored empty text an empty one.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    const int size = sqlite3_column_bytes(m_stmt, column);
    return text ? QString::fromUtf8(text, size) : QString();
}

QByteArrayView SqliteStatement::columnUtf8(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    const int size = sqlite3_column_bytes(m_stmt, column);
    return text ? QByteArrayView(text, size) : QByteArrayView();
}

QDate SqliteStatement::columnDate(int column) const
{
    // The type is asked before the text is read, because a conversion can make SQLite's type
    // answer undefined.
    if (isNull(column))
        return {};
    // Stored dates are "yyyy-MM-dd": read from the bytes, as a backtest reads one
    // for every race. Any other text goes through the date format.
    const QByteArrayView t = columnUtf8(column);
    const auto digit = [&t](qsizetype i) { return t[i] >= '0' && t[i] <= '9' ? t[i] - '0' : -1; };
    if (t.size() == 10 && t[4] == '-' && t[7] == '-') {
        int v[8];
        // Positions of the digits, leaving out the dashes at 4 and 7: "2024-05-06" gives
        // 2,0,2,4,0,5,0,6 and so year 2024, month 5, day 6. After the first non-digit the rest of
        // v stays unset, and it is not read then. Digits that form no real date, as in
        // "2024-02-30", give an invalid QDate.
        const qsizetype at[8] = { 0, 1, 2, 3, 5, 6, 8, 9 };
        bool digits = true;
        for (int i = 0; i < 8; ++i)
            digits = digits && (v[i] = digit(at[i])) >= 0;
        if (digits)
            return QDate(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]);
    }
    return QDate::fromString(columnText(column), QStringLiteral("yyyy-MM-dd"));
}

QVariant SqliteStatement::value(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(columnInt64(column));
    case SQLITE_FLOAT:
        return QVariant(columnDouble(column));
    case SQLITE_TEXT:
        return QVariant(columnText(column));
    case SQLITE_BLOB: {
        // The bytes are copied into the QByteArray, as SQLite's buffer lasts only until the next
        // step or reset.
        const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
        return QVariant(QByteArray(data, sqlite3_column_bytes(m_stmt, column)));
    }
    default:
        return {};
    }
}

// --- SqliteTransaction ------------------------------------------------------

SqliteTransaction::SqliteTransaction(SqliteDatabase &db)
    : m_db(db)
    , m_active(db.begin())
{ }

SqliteTransaction::~SqliteTransaction()
{
    rollback();
}

bool SqliteTransaction::commit()
{
    if (!m_active)
        return false;
    // Cleared before the COMMIT, so that the destructor does not roll back a second time whatever
    // the outcome.
    m_active = false;
    if (m_db.commit())
        return true;
    // A COMMIT that fails, for instance because the file is busy, can leave the transaction open,
    // and this lets go of it. A rollback that succeeds does not touch the error text, so
    // lastError() still tells why the commit failed.
    m_db.rollback();
    return false;
}

void SqliteTransaction::rollback()
{
    if (m_active) {
        m_active = false;
        m_db.rollback();
    }
}

} // namespace mirvek
