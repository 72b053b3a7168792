#include "netvotepaper/paperledger.h"

#include <QCryptographicHash>
#include <QDir>

#include <sqlite3.h>

namespace mirvek::paper {

namespace {

// Owns one prepared statement for the length of a scope. If preparing fails, s stays null and
// sqlite3_step() returns an error code, so callers notice it at the step; finalizing null does
// nothing.
struct Statement
{
    Statement(sqlite3 *db, const char *sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Statement() { sqlite3_finalize(s); }
    void bind(int i, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes now, because utf8 is gone before the
        // statement is stepped.
        sqlite3_bind_text(s, i, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    }
    void bind(int i, qint64 value) { sqlite3_bind_int64(s, i, value); }
    QString text(int c) const { return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, c))); }
    sqlite3_stmt *s = nullptr;
};

/**
 * How the book names an account: a digest of its INET-ID, so that the file
 * in the program folder never holds the code itself.
 */
QString accountKey(const QString &inetId)
{
    // 32 digest bytes give a key of 64 hex characters. The text is hashed exactly as given, so
    // another letter case or a stray space yields a different account.
    return QString::fromLatin1(QCryptographicHash::hash(inetId.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace

QString ledgerPath(const QString &programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("netvote-paper.db"));
}

PaperLedger::~PaperLedger()
{
    sqlite3_close(m_db);
}

bool PaperLedger::exec(const char *sql)
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool PaperLedger::open(const QString &path, QString *error)
{
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        *error = QString::fromUtf8(sqlite3_errmsg(m_db));
        return false;
    }
    // Set before the first statement, since the journal switch and table creation can already meet
    // another connection's lock; waits up to 5 seconds.
    sqlite3_busy_timeout(m_db, 5000);
    // A bet the library said it accepted must be on disk when the call returns.
    const bool ok = exec("PRAGMA journal_mode=WAL") && exec("PRAGMA synchronous=FULL")
        && exec("CREATE TABLE IF NOT EXISTS accounts (inet_id TEXT PRIMARY KEY, balance INTEGER NOT NULL, "
                "purchasable INTEGER NOT NULL)")
        && exec("CREATE TABLE IF NOT EXISTS bets (id INTEGER PRIMARY KEY, accepted_at TEXT NOT NULL, "
                "inet_id TEXT NOT NULL, line TEXT NOT NULL, amount INTEGER NOT NULL)");
    if (!ok)
        *error = QString::fromUtf8(sqlite3_errmsg(m_db));
    return ok;
}

bool PaperLedger::account(const QString &inetId, qint64 startBalance, int startCount, qint64 *balance, int *count)
{
    // A book from before the digest keeps its rows: they move to the digest on first use.
    for (const char *sql :
        { "UPDATE accounts SET inet_id = ?1 WHERE inet_id = ?2", "UPDATE bets SET inet_id = ?1 WHERE inet_id = ?2" }) {
        // An UPDATE that matches no row also ends in SQLITE_DONE, so an account already moved
        // passes through unchanged.
        Statement u(m_db, sql);
        u.bind(1, accountKey(inetId));
        u.bind(2, inetId);
        if (sqlite3_step(u.s) != SQLITE_DONE)
            return false;
    }
    {
        Statement q(m_db, "SELECT balance, purchasable FROM accounts WHERE inet_id = ?");
        q.bind(1, accountKey(inetId));
        const int step = sqlite3_step(q.s);
        if (step == SQLITE_ROW) {
            *balance = sqlite3_column_int64(q.s, 0);
            *count = sqlite3_column_int(q.s, 1);
            return true;
        }
        // SQLITE_DONE means there is no such account yet. Any other code is an error and must not
        // lead to the insert.
        if (step != SQLITE_DONE)
            return false;
    }
    Statement insert(m_db, "INSERT INTO accounts (inet_id, balance, purchasable) VALUES (?, ?, ?)");
    insert.bind(1, accountKey(inetId));
    insert.bind(2, startBalance);
    insert.bind(3, qint64(startCount));
    if (sqlite3_step(insert.s) != SQLITE_DONE)
        return false;
    *balance = startBalance;
    *count = startCount;
    return true;
}

bool PaperLedger::accept(const QString &inetId, const QDateTime &at, const QList<QPair<QString, qint64>> &lines,
    qint64 newBalance, int newCount)
{
    if (!exec("BEGIN IMMEDIATE"))
        return false;
    bool ok = true;
    const QString stamp = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    for (const auto &[line, amount] : lines) {
        Statement q(m_db, "INSERT INTO bets (accepted_at, inet_id, line, amount) VALUES (?, ?, ?, ?)");
        q.bind(1, stamp);
        q.bind(2, accountKey(inetId));
        q.bind(3, line);
        q.bind(4, amount);
        // After one failure ok stays false, and the && skips every later step up to the rollback.
        ok = ok && sqlite3_step(q.s) == SQLITE_DONE;
    }
    // The figures replace the old ones, they are not added. A missing account row would still give
    // SQLITE_DONE.
    Statement u(m_db, "UPDATE accounts SET balance = ?, purchasable = ? WHERE inet_id = ?");
    u.bind(1, newBalance);
    u.bind(2, qint64(newCount));
    u.bind(3, accountKey(inetId));
    ok = ok && sqlite3_step(u.s) == SQLITE_DONE;
    if (ok && exec("COMMIT"))
        return true;
    // Also reached when COMMIT fails: a transaction left open would make the next BEGIN IMMEDIATE
    // fail.
    exec("ROLLBACK");
    return false;
}

bool PaperLedger::setBalance(const QString &inetId, qint64 balance)
{
    Statement u(m_db, "UPDATE accounts SET balance = ? WHERE inet_id = ?");
    u.bind(1, balance);
    u.bind(2, accountKey(inetId));
    return sqlite3_step(u.s) == SQLITE_DONE;
}

QList<LedgerBet> PaperLedger::bets()
{
    QList<LedgerBet> out;
    Statement q(m_db, "SELECT id, accepted_at, inet_id, line, amount FROM bets ORDER BY id");
    while (sqlite3_step(q.s) == SQLITE_ROW)
        out << LedgerBet { sqlite3_column_int64(q.s, 0), q.text(1), q.text(2), q.text(3),
            sqlite3_column_int64(q.s, 4) };
    return out;
}

} // namespace mirvek::paper
