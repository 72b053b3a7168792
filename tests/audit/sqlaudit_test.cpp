// Every SQL statement of the program is a constant with bound parameters:
// a scanner reads src/ and names each statement that is put together from
// pieces (QString::arg, asprintf, + or += of anything but string literals).
// The few that splice table and column names from the program's own constant
// tables are listed below with the reason; any other one fails the test.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "testpaths.h"

namespace {

struct Finding
{
    QString file;
    int line = 0;
    QString statement; ///< whitespace collapsed
};

/** Comments become spaces (line ends kept), string and character literals stay. */
QString stripComments(const QString &s)
{
    QString out = s;
    enum class In { Code, Line, Block, String, Char } in = In::Code;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        const QChar next = i + 1 < out.size() ? out[i + 1] : QChar();
        switch (in) {
        case In::Code:
            if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
                in = In::Line;
                out[i] = QLatin1Char(' ');
            } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
                in = In::Block;
                out[i] = QLatin1Char(' ');
            } else if (c == QLatin1Char('"')) {
                in = In::String;
            } else if (c == QLatin1Char('\'')) {
                in = In::Char;
            }
            break;
        case In::Line:
            if (c == QLatin1Char('\n'))
                in = In::Code;
            else
                out[i] = QLatin1Char(' ');
            break;
        case In::Block:
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                out[i] = out[i + 1] = QLatin1Char(' ');
                ++i;
                in = In::Code;
            } else if (c != QLatin1Char('\n')) {
                out[i] = QLatin1Char(' ');
            }
            break;
        case In::String:
        case In::Char:
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == (in == In::String ? QLatin1Char('"') : QLatin1Char('\'')))
                in = In::Code;
            break;
        }
    }
    return out;
}

/** Statements (split at ; and at braces outside parentheses) with their first line. */
QList<QPair<int, QString>> statements(const QString &code)
{
    QList<QPair<int, QString>> out;
    QString current;
    int line = 1, startLine = 1, depth = 0;
    bool inString = false, inChar = false;
    const auto flush = [&] {
        if (!current.trimmed().isEmpty())
            out.append({ startLine, current });
        current.clear();
        startLine = line;
    };
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char('\n'))
            ++line;
        if (current.trimmed().isEmpty())
            startLine = line;
        current += c;
        if (inString || inChar) {
            if (c == QLatin1Char('\\') && i + 1 < code.size()) {
                current += code[++i];
            } else if (c == (inString ? QLatin1Char('"') : QLatin1Char('\''))) {
                inString = inChar = false;
            }
            continue;
        }
        if (c == QLatin1Char('"'))
            inString = true;
        else if (c == QLatin1Char('\''))
            inChar = true;
        else if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            depth = std::max(0, depth - 1);
        else if (c == QLatin1Char(';') || (depth == 0 && (c == QLatin1Char('{') || c == QLatin1Char('}'))))
            flush();
    }
    flush();
    return out;
}

// A literal with an SQL keyword, or one that starts a clause of a statement built in pieces.
const QRegularExpression sqlWords(QStringLiteral("\\b(SELECT|INSERT|UPDATE|DELETE|REPLACE INTO|PRAGMA|VACUUM|CREATE "
                                                 "(TABLE|INDEX|VIEW)|DROP (TABLE|INDEX|VIEW)|ALTER TABLE|ATTACH)\\b"
                                                 "|^\\s*(AND|OR|WHERE|ORDER BY|GROUP BY|FROM|VALUES)\\b"));
// A call that hands text to SQLite, with arguments.
const QRegularExpression sqlCall(
    QStringLiteral("(\\.|->)(prepare|exec)\\s*\\(\\s*[^)\\s]|\\bsqlite3_(prepare\\w*|exec)\\s*\\(|\\bQSqlQuery\\b"));
// Text kept in a variable on its way to SQLite.
const QRegularExpression sqlTarget(QStringLiteral("^\\s*(?:[\\w:<>]+\\s+)?(?:[\\w.>-]*\\.)?(sql|query)\\s*(\\+?=)"),
    QRegularExpression::CaseInsensitiveOption);
// Literals of every kind the sources use, with adjacent literals joined.
const QRegularExpression literal(
    QStringLiteral("(?:(?:QStringLiteral|QLatin1String|QLatin1StringView|QByteArrayLiteral|"
                   "QLatin1Char|QChar|u8?)\\s*\\(\\s*)?(?:u8?|L)?(?:\"(?:[^\"\\\\]|\\\\.)*\"\\s*)+"
                   "\\)?|'(?:[^'\\\\]|\\\\.)+'"));

/** The statement's code with each literal replaced by L; sql is set when one of the literals reads as SQL. */
QString withLiteralsMarked(const QString &statement, bool *sql)
{
    QString out;
    qsizetype from = 0;
    *sql = false;
    for (auto it = literal.globalMatch(statement); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += statement.mid(from, m.capturedStart() - from) + QStringLiteral(" L ");
        from = m.capturedEnd();
        static const QRegularExpression body(QStringLiteral("\"((?:[^\"\\\\]|\\\\.)*)\""));
        for (auto b = body.globalMatch(m.captured(0)); b.hasNext();)
            if (sqlWords.match(b.next().captured(1)).hasMatch())
                *sql = true;
    }
    return out + statement.mid(from);
}

/** Why a statement is put together from pieces, or empty when it is not SQL or is one constant. */
QString builtFromPieces(const QString &statement)
{
    bool sqlLiteral = false;
    QString code = withLiteralsMarked(statement, &sqlLiteral).trimmed();
    if (code.endsWith(QLatin1Char(';')))
        code.chop(1);
    const QRegularExpressionMatch target = sqlTarget.match(code);
    if (!sqlLiteral && !target.hasMatch() && !sqlCall.match(code).hasMatch())
        return {};
    if (code.contains(QRegularExpression(QStringLiteral("\\.\\s*arg\\s*\\("))))
        return QStringLiteral("arg");
    if (code.contains(QStringLiteral("asprintf")) || code.contains(QStringLiteral("sprintf")))
        return QStringLiteral("printf");
    if (target.hasMatch()) {
        // The text after "sql =" or "sql +=" must be literals joined by +.
        const QString rest = code.mid(target.capturedEnd()).simplified();
        static const QRegularExpression onlyLiterals(QStringLiteral("^L(\\s*\\+\\s*L)*$"));
        if (!rest.isEmpty() && !onlyLiterals.match(rest).hasMatch()
            && (target.captured(2) == QStringLiteral("+=") || rest.contains(QLatin1Char('+'))))
            return QStringLiteral("appended");
        code = rest;
    }
    // A + with anything but a literal on either side.
    static const QRegularExpression plus(QStringLiteral("(\\S+)\\s*\\+(?!\\+|=)\\s*(\\S+)"));
    for (auto it = plus.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString left = m.captured(1), right = m.captured(2);
        if (left == QStringLiteral("++") || right == QStringLiteral("+"))
            continue;
        if (!(left.endsWith(QLatin1Char('L')) && (right == QStringLiteral("L") || right.startsWith(QLatin1Char('L')))))
            return QStringLiteral("concatenated");
    }
    return {};
}

QList<Finding> scanText(const QString &file, const QString &text)
{
    QList<Finding> out;
    for (const auto &[line, statement] : statements(stripComments(text))) {
        if (!builtFromPieces(statement).isEmpty())
            out.append({ file, line, statement.simplified() });
    }
    return out;
}

QList<Finding> scanSources(const QString &root)
{
    QList<Finding> out;
    QDirIterator it(root, { QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.c") }, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        out += scanText(QDir(root).relativeFilePath(f.fileName()), QString::fromUtf8(f.readAll()));
    }
    return out;
}

struct Allowed
{
    const char *file;
    const char *part; ///< a piece of the statement (whitespace collapsed)
    const char *why;
};

// Statements put together from names of the program's own constant tables, and
// lists of "?" marks for bound values. Nothing from a user, a file or a peer.
const Allowed allowed[] = {
    { "import/recordtables.cpp", "FROM %1 WHERE %2\").arg(quoted(def.name), where)",
        "table and key columns of the record definitions" },
    { "import/recordtables.cpp", "INSERT OR REPLACE INTO %1 (%2) VALUES (%3)\")",
        "table and columns of the record definitions, one ? per column" },
    { "import/recordtables.cpp", "INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT DO NOTHING\")",
        "table and columns of the record definitions, one ? per column" },
    { "import/recordtables.cpp", "DELETE FROM %1 WHERE %2\").arg(quoted(def.name), where)",
        "table and key columns of the record definitions" },
    { "import/dbschema.cpp", "INSERT OR IGNORE INTO %1 (%2) VALUES (%3)",
        "a code table and its columns, each checked against the created schema first" },
    { "race/payouts.cpp", "return QStringLiteral(\"SELECT \") + cols.join(",
        "payout slot columns from the constant bet-type column table" },
    { "history/historysearch.cpp", "q.sql += fragment",
        "the query's helper appends the fragments below, each built from a column name of the code" },
    { "history/historysearch.cpp", "AND %1 = ?\").arg(column)", "column named by the code (距離, 出走頭数, ...)" },
    { "history/historysearch.cpp", "AND %1 >= ?\").arg(column)", "column named by the code" },
    { "history/historysearch.cpp", "AND %1 <= ?\").arg(column)", "column named by the code" },
    { "history/historysearch.cpp", "FROM \\\"%1\\\" ORDER BY \\\"%1\\\"\").arg(table, nameColumn)",
        "code table and name column from the screen's constant list" },
    { "cli/cmd_import.cpp", "SELECT COUNT(*) FROM \\\"%1\\\"\").arg(table)",
        "table names of the import summary's constant list" },
    { "autovote/racedaydata.cpp", "IN (\") + marks.join(QLatin1Char(','))", "one ? per bound course code" },
    { "autovote/autohandlejoken.cpp", "IN (\") + marks.join(QLatin1Char(','))", "one ? per bound course code" },
};

} // namespace

// The scanner finds values spliced into SQL in every way the sources could do
// it, and passes constants, bound parameters and texts that are not SQL.
TEST(SqlAudit, ScannerTellsSplicedValuesFromConstants)
{
    const struct
    {
        const char *code;
        bool built;
    } cases[] = {
        { "db.prepare(QStringLiteral(\"SELECT a FROM t WHERE b = '%1'\").arg(value));", true },
        { "sql += QStringLiteral(\" AND x = '\") + value + QStringLiteral(\"'\");", true },
        { "db.exec(QStringLiteral(\"DELETE FROM t WHERE id = \") + QString::number(id));", true },
        { "q.sql += where;", true },
        { "const QString sql = QStringLiteral(\"SELECT * FROM t WHERE \") + filter;", true },
        { "sqlite3_exec(db, (\"DELETE FROM t WHERE id=\" + std::to_string(id)).c_str(), nullptr, nullptr, nullptr);",
            true },
        { "db.prepare(QString::asprintf(\"SELECT * FROM t WHERE id = %d\", id));", true },
        { "QSqlQuery q(QStringLiteral(\"SELECT * FROM \") + table);", true },
        { "st = db->prepare(\n  QStringLiteral(\"UPDATE t SET a = ?\"\n \" WHERE b = %1\")\n  .arg(b));", true },
        { "q.sql += QStringLiteral(\" AND x = ?\");", false },
        { "db.prepare(QStringLiteral(\"SELECT a FROM t WHERE b = ? AND c = ?\"));", false },
        { "QString sql = QStringLiteral(\"SELECT a \")\n + QStringLiteral(\"FROM t WHERE b = ?\");", false },
        { "db.prepare(sql);", false },
        { "st.bind(1, value + 1);", false },
        { "// db.exec(QStringLiteral(\"DELETE FROM t WHERE id = \") + id);\nint x = 1;", false },
        { "box.exec();", false },
        { "label->setText(QStringLiteral(\"選択: %1\").arg(name) + suffix);", false },
        { "error = QStringLiteral(\"更新できません\") + db.lastError();", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(!scanText(QStringLiteral("x.cpp"), QString::fromUtf8(c.code)).isEmpty(), c.built);
    }
}

// Every statement in src/ put together from pieces is one of the listed
// sites, and every listed site is still there.
TEST(SqlAudit, EveryStatementInTheSourcesIsConstantOrListed)
{
    const QList<Finding> found = scanSources(QStringLiteral(MIRVEK_SOURCE_DIR "/src"));
    std::vector<int> used(std::size(allowed), 0);
    int listed = 0;
    for (const Finding &f : found) {
        bool ok = false;
        for (size_t i = 0; i < std::size(allowed); ++i) {
            if (f.file == QString::fromUtf8(allowed[i].file)
                && f.statement.contains(QString::fromUtf8(allowed[i].part))) {
                ++used[i];
                ok = true;
            }
        }
        listed += ok ? 1 : 0;
        std::cout << "  " << f.file.toStdString() << ":" << f.line << (ok ? "" : " (not listed)") << std::endl;
        EXPECT_TRUE(ok) << "SQL put together from pieces: " << f.file.toStdString() << ":" << f.line << ": "
                        << f.statement.toStdString();
    }
    for (size_t i = 0; i < std::size(allowed); ++i)
        EXPECT_GT(used[i], 0) << "listed site no longer found: " << allowed[i].file << ": " << allowed[i].part;
    std::cout << "SQL audit: " << found.size() << " statements put together from pieces, " << listed
              << " of them listed (constant names, ? marks), " << (found.size() - listed) << " other" << std::endl;
    RecordProperty("sites", static_cast<int>(found.size()));
}
