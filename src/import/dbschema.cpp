/*
 * Creates the race, racese and code databases from SQL scripts and then fills the code tables from
 * tab-separated seed files. createRaceDatabases applies the three scripts one after the other,
 * each over its own connection and in its own transaction, then opens the code database again and
 * loads the seeds in one further transaction. The seeds must come last, because seedCodeTable
 * checks their table and column names against the schema the script has just put there. The first
 * failure ends the run, with its text passed out through fail().
 */
#include "import/dbschema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "base/atomicfile.h"
#include "app/programfolder.h"
#include "import/sqlitedb.h"

namespace mirvek {

namespace {

// Doubling the inner quotes keeps the whole text one SQL identifier: a"b becomes "a""b".
QString quoted(const QString &identifier)
{
    QString q = identifier;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

/** The columns of one of the database's own tables (none for any other name), asked with the name bound. */
QStringList schemaColumns(SqliteDatabase &db, const QString &table)
{
    QStringList out;
    SqliteStatement st
        = db.prepare(QStringLiteral("SELECT p.name FROM sqlite_schema s, pragma_table_info(s.name) p "
                                    "WHERE s.type = 'table' AND s.name = ? AND s.name NOT LIKE 'sqlite%'"));
    st.bind(1, table);
    while (st.step() == SqliteStatement::Step::Row)
        out << st.columnText(0);
    return out;
}

// The result is false in every case, so a caller can report and leave in one return statement;
// error may be null.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// The script also runs on a file that already exists, so it has to tolerate tables that are
// already there.
bool applySchema(const QString &dbPath, const QString &schemaPath, QString *error)
{
    QByteArray sql;
    QString readError;
    if (!readWholeFile(schemaPath, &sql, &readError))
        return fail(error, QStringLiteral("スキーマファイルを読めません ： %1").arg(schemaPath));
    // Must be asked before open(), which creates the file: afterwards a new file looks like an old
    // one, and the cleanup below could delete existing data.
    const bool existed = QFileInfo::exists(dbPath);
    bool ok = false;
    QString text;
    {
        // The inner block ends the connection before the cleanup deletes the file; the error text
        // is copied out first because it goes with the connection.
        SqliteDatabase db;
        if (db.open(dbPath, SqliteDatabase::OpenMode::CreateIfMissing)) {
            SqliteTransaction tx(db);
            ok = tx.ok() && db.exec(QString::fromUtf8(sql)) && tx.commit();
        }
        text = db.lastError();
    }
    if (!ok) {
        if (!existed) {
            // SQLite keeps the -wal and -shm files beside a database in WAL mode; left behind,
            // they would lie next to the next file created under this name.
            QFile::remove(dbPath);
            QFile::remove(dbPath + QStringLiteral("-wal"));
            QFile::remove(dbPath + QStringLiteral("-shm"));
        }
        return fail(error, QStringLiteral("データベースを作成できません ： %1 (%2)").arg(dbPath, text));
    }
    return true;
}

} // namespace

// Starts no transaction of its own: rows inserted before a bad line stay pending in the caller's,
// which has to drop them.
bool seedCodeTable(SqliteDatabase &db, const QString &seedFile, QString *error)
{
    QByteArray bytes;
    if (!readWholeFile(seedFile, &bytes))
        return fail(error, QStringLiteral("コード表ファイルを読めません ： %1").arg(seedFile));
    QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    // With Windows line ends the last column name would otherwise keep its '\r' and fail the
    // schema check.
    for (QString &line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    if (lines.size() < 2 || lines[0].isEmpty())
        return fail(error, QStringLiteral("コード表ファイルの形式が不正です ： %1").arg(seedFile));
    const QString table = lines[0];
    const QStringList columns = lines[1].split(QLatin1Char('\t'));
    // The names go into the statement's text, so they must be those of the
    // schema just created, never whatever a seed file says.
    const QStringList known = schemaColumns(db, table);
    if (known.isEmpty())
        return fail(error, QStringLiteral("コード表ファイルの表名がスキーマにありません ： %1").arg(seedFile));
    for (const QString &c : columns) {
        if (!known.contains(c))
            return fail(
                error, QStringLiteral("コード表ファイルの列名がスキーマにありません ： %1 (%2)").arg(seedFile, c));
    }
    QStringList names;
    QStringList params;
    for (const QString &c : columns) {
        names << quoted(c);
        params << QStringLiteral("?");
    }
    // For table T with columns A and B this is INSERT OR IGNORE INTO "T" ("A","B") VALUES (?,?).
    // One arg() call takes all three parts, so a % inside a name is not read as a placeholder.
    SqliteStatement insert
        = db.prepare(QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (%3)")
                         .arg(quoted(table), names.join(QLatin1Char(',')), params.join(QLatin1Char(','))));
    if (!insert.isValid())
        return fail(error, db.lastError());
    for (qsizetype i = 2; i < lines.size(); ++i) {
        // Also skips the empty piece that split() yields after a final newline.
        if (lines[i].isEmpty())
            continue;
        const QStringList values = lines[i].split(QLatin1Char('\t'));
        if (values.size() != columns.size())
            return fail(error, QStringLiteral("コード表ファイルの %1 行目が不正です ： %2").arg(i + 1).arg(seedFile));
        for (int c = 0; c < values.size(); ++c)
            insert.bind(c + 1, values[c]);
        if (!insert.exec())
            return fail(error, db.lastError());
    }
    return true;
}

bool createRaceDatabases(const QString &dbFolder, QString *error, const QString &dataFolder)
{
    const QString data = dataFolder.isEmpty() ? shippedDataFolder() : dataFolder;
    const QDir dir(dbFolder);
    if (!dir.mkpath(QStringLiteral(".")))
        return fail(error, QStringLiteral("フォルダを作成できません ： %1").arg(dbFolder));
    const QString schema = data + QStringLiteral("/schema/");
    if (!applySchema(dir.filePath(QLatin1String(RaceDbFileName)), schema + QStringLiteral("race.sql"), error))
        return false;
    if (!applySchema(dir.filePath(QLatin1String(RaceseDbFileName)), schema + QStringLiteral("racese.sql"), error))
        return false;
    const QString codePath = dir.filePath(QLatin1String(CodeDbFileName));
    if (!applySchema(codePath, schema + QStringLiteral("code.sql"), error))
        return false;

    // Declared before the transaction, so that on an early return the transaction ends while its
    // connection still exists.
    SqliteDatabase code;
    if (!code.open(codePath))
        return fail(error, code.lastError());
    SqliteTransaction tx(code);
    // Name order makes the result repeatable: when two seeds give the same key, the row of the
    // first file stays.
    const QFileInfoList seeds
        = QDir(data + QStringLiteral("/codes")).entryInfoList({ QStringLiteral("*.tsv") }, QDir::Files, QDir::Name);
    for (const QFileInfo &seed : seeds) {
        if (!seedCodeTable(code, seed.filePath(), error))
            return false;
    }
    // One commit for all seeds: a bad file drops the rows of the others too, while the tables
    // stay, as applySchema has committed them.
    if (!tx.commit())
        return fail(error, code.lastError());
    return true;
}

} // namespace mirvek
