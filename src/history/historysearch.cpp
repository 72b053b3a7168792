/*
 * Builds and runs the race search behind the voting history, and loads the code lists for its
 * conditions. Date fields are first widened to a first and last day, which then go with the detail
 * conditions into one SQL text and a list of values. Running it binds those values by position, so
 * text and list must grow together. The going is tested row by row afterwards, because which going
 * column applies depends on the race's track.
 */
#include "history/historysearch.h"

#include "base/resultcodes.h"
#include "import/datamodule.h"
#include "import/sqlitedb.h"
#include "race/race.h"

namespace mirvek {

namespace {

// An asterisk and a blank field both end up empty, so the checks that follow need to know only one
// form of "not given".
QString part(const QString &text)
{
    const QString t = text.trimmed();
    return t == QLatin1String("*") ? QString() : t;
}

// Negative numbers are refused along with non-numbers. *value is overwritten even on failure, so
// the result has to be tested first.
bool toNumber(const QString &text, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok);
    return ok && *value >= 0;
}

/** A code compares with an integer column as a number, and as text (matching nothing) when it is none. */
QVariant codeValue(const QString &code)
{
    bool ok = false;
    const int v = code.toInt(&ok);
    return ok ? QVariant(v) : QVariant(code);
}

} // namespace

QString checkHistoryDate(const HistoryDateFields &f, QDate *first, QDate *last)
{
    // The gap checks come before the range checks, so a day without a month gets its own message.
    // From here on, an empty month implies an empty day.
    const QString yy = part(f.yy), mm = part(f.mm), dd = part(f.dd);
    if (yy.isEmpty() && !mm.isEmpty())
        return QStringLiteral("月を指定する場合は年の指定も必要です");
    if (yy.isEmpty() && !dd.isEmpty())
        return QStringLiteral("日を指定する場合は年の指定も必要です");
    if (mm.isEmpty() && !dd.isEmpty())
        return QStringLiteral("日を指定する場合は月の指定も必要です");
    int y = 0, m = 0, d = 0;
    // Empty text is no number, so a date end with all three fields blank is refused here too.
    if (!toNumber(yy, &y) || y < 1 || y > 9999)
        return QStringLiteral("年を正しく指定して下さい");
    if (!mm.isEmpty() && (!toNumber(mm, &m) || m < 1 || m > 12))
        return QStringLiteral("月を正しく指定して下さい");
    if (!dd.isEmpty() && (!toNumber(dd, &d) || d < 1 || d > 31))
        return QStringLiteral("日を正しく指定して下さい");
    // Year 2023 alone becomes 1 January to 31 December; 2023 with month 2 becomes 1 to 28
    // February.
    if (mm.isEmpty()) {
        *first = QDate(y, 1, 1);
        *last = QDate(y, 12, 31);
    } else if (dd.isEmpty()) {
        *first = QDate(y, m, 1);
        *last = QDate(y, m, first->daysInMonth());
    } else {
        *first = *last = QDate(y, m, d);
        // The day check above accepts up to 31 for every month, so 31 April is caught only here.
        if (!first->isValid())
            return QStringLiteral("日付の値が不正です");
    }
    return {};
}

QString buildHistoryRaceQuery(const HistoryDetail &c, const QDate &from, const QDate &to, RaceQuery *query)
{
    // Built in a local copy and handed over at the end, so a bad distance or runner count leaves
    // *query untouched.
    RaceQuery q;
    // Each fragment holds exactly one placeholder and its value is appended in the same call,
    // which keeps the positions in step.
    auto add = [&q](const QString &fragment, const QVariant &value) {
        q.sql += fragment;
        q.values << value;
    };
    q.sql = QStringLiteral("SELECT 開催年月日, 競馬場コード, レース番号, 距離, トラックコード, 芝馬場状態コード, "
                           "ダート馬場状態コード FROM レース詳細 WHERE 開催年月日 >= ? AND 開催年月日 <= ?");
    // ISO dates sort as text in calendar order, so the comparison also works on text.
    q.values << from.toString(Qt::ISODate) << to.toString(Qt::ISODate);
    // Course and area both apply: course "42" together with Central matches no race.
    if (!c.courseCode.isEmpty())
        add(QStringLiteral(" AND 競馬場コード = ?"), c.courseCode);
    // Course codes are two-digit texts: "01"-"10" central, the rest local.
    if (c.area == HistoryDetail::Area::Central)
        add(QStringLiteral(" AND 競馬場コード <= ?"), QStringLiteral("10"));
    else if (c.area == HistoryDetail::Area::Local)
        add(QStringLiteral(" AND 競馬場コード > ?"), QStringLiteral("10"));
    if (!c.grade.isEmpty())
        add(QStringLiteral(" AND グレードコード = ?"), c.grade);
    if (!c.weightKind.isEmpty())
        add(QStringLiteral(" AND 重量種別コード = ?"), codeValue(c.weightKind));
    if (!c.raceKind.isEmpty())
        add(QStringLiteral(" AND 競走種別コード = ?"), codeValue(c.raceKind));
    if (!c.raceCondition.isEmpty())
        add(QStringLiteral(" AND 競走条件コード最若年条件 = ?"), codeValue(c.raceCondition));
    if (!c.raceSymbol.isEmpty())
        add(QStringLiteral(" AND 競走記号コード = ?"), c.raceSymbol);
    if (!c.trackCode.isEmpty()) {
        add(QStringLiteral(" AND トラックコード = ?"), codeValue(c.trackCode));
    } else {
        switch (c.trackGroup) {
        case HistoryDetail::TrackGroup::Turf:
            q.sql += QStringLiteral(" AND トラックコード in (10,11,12,13,14,15,16,17,18,19,20,21,22)");
            break;
        case HistoryDetail::TrackGroup::Dirt:
            q.sql += QStringLiteral(" AND トラックコード in (23,24,25,26,29)");
            break;
        case HistoryDetail::TrackGroup::Jump:
            q.sql += QStringLiteral(" AND トラックコード >= 51");
            break;
        case HistoryDetail::TrackGroup::None:
            break;
        }
    }
    // A bound that is given must be a number; a range may leave one end open.
    auto range = [&](const QString &column, const QString &t1, const QString &t2, bool isRange,
                     const QString &message) -> QString {
        // "1600" and "2000" as a range give >= 1600 and <= 2000; the reverse order returns the
        // message. Without the range flag the second text is ignored, even if it is not a number.
        int v1 = 0, v2 = 0;
        const QString a = t1.trimmed(), b = t2.trimmed();
        if (!a.isEmpty() && !toNumber(a, &v1))
            return message;
        if (!isRange) {
            if (!a.isEmpty())
                add(QStringLiteral(" AND %1 = ?").arg(column), v1);
            return {};
        }
        if (!b.isEmpty() && !toNumber(b, &v2))
            return message;
        if (!a.isEmpty() && !b.isEmpty() && v1 > v2)
            return message;
        if (!a.isEmpty())
            add(QStringLiteral(" AND %1 >= ?").arg(column), v1);
        if (!b.isEmpty())
            add(QStringLiteral(" AND %1 <= ?").arg(column), v2);
        return {};
    };
    QString message = range(QStringLiteral("距離"), c.distance1, c.distance2, c.distanceRange,
        QStringLiteral("距離を正しく指定して下さい"));
    if (!message.isEmpty())
        return message;
    if (!c.weather.isEmpty())
        add(QStringLiteral(" AND 天候コード = ?"), codeValue(c.weather));
    message = range(
        QStringLiteral("登録頭数"), c.heads1, c.heads2, c.headsRange, QStringLiteral("頭数を正しく指定して下さい"));
    if (!message.isEmpty())
        return message;
    q.sql += QStringLiteral(" order by 開催年月日, 競馬場コード, レース番号");
    *query = q;
    return {};
}

int findHistoryRaces(
    TdmdQX *database, const HistoryDetail &detail, const RaceQuery &query, QList<RaceKey> *races, QString *error)
{
    races->clear();
    if (!database || !database->race().isOpen()) {
        if (error)
            *error = QStringLiteral("race database not open");
        return rc::Unexpected;
    }
    SqliteStatement st = database->race().prepare(query.sql);
    if (!st.isValid()) {
        if (error)
            *error = database->race().lastError();
        return rc::Unexpected;
    }
    // Placeholders are numbered from 1, list entries from 0.
    for (int i = 0; i < query.values.size(); ++i)
        st.bind(i + 1, query.values[i]);
    // Empty or non-numeric text becomes 0, which switches the going test off.
    const int going = detail.going.trimmed().toInt();
    for (;;) {
        const SqliteStatement::Step step = st.step();
        // Races found before the error stay in the list, so the return code decides whether it may
        // be used.
        if (step == SqliteStatement::Step::Error) {
            if (error)
                *error = database->race().lastError();
            return rc::Unexpected;
        }
        if (step != SqliteStatement::Step::Row)
            break;
        // Column numbers follow the SELECT list of buildHistoryRaceQuery: 3 distance, 4 track, 5
        // turf going, 6 dirt going. Reordering that list breaks this loop.
        const int distance = st.columnInt(3);
        if (going != 0 && distance != 200) {
            const int raceGoingCode
                = raceGoing(st.columnInt(4), st.columnText(5).trimmed().toInt(), st.columnText(6).trimmed().toInt());
            if (raceGoingCode != going)
                continue;
        }
        races->append(RaceKey { QDate::fromString(st.columnText(0), Qt::ISODate), st.columnText(1), st.columnInt(2) });
    }
    return races->isEmpty() ? rc::NothingFound : rc::Ok;
}

} // namespace mirvek

namespace mirvek {

bool historyCodeList(
    TdmdQX *database, const QString &table, const QString &nameColumn, SelectionList *list, bool *empty, QString *error)
{
    // Both lists start with an empty entry and grow together, so the index of a chosen item also
    // finds its code. The empty code means the condition is not used.
    list->items = QStringList { QString() };
    list->codes = QStringList { QString() };
    *empty = true;
    if (!database || !database->code().isOpen()) {
        if (error)
            *error = QStringLiteral("code database not open");
        return false;
    }
    // Names of tables and columns cannot be bound as values, so they are inserted into the text.
    // The key column carries the table's own name, hence %1 in both roles.
    SqliteStatement st = database->code().prepare(
        QStringLiteral("SELECT \"%1\", \"%2\" FROM \"%1\" ORDER BY \"%1\"").arg(table, nameColumn));
    if (!st.isValid()) {
        if (error)
            *error = database->code().lastError();
        return false;
    }
    for (;;) {
        const SqliteStatement::Step step = st.step();
        if (step == SqliteStatement::Step::Error) {
            if (error)
                *error = database->code().lastError();
            return false;
        }
        if (step != SqliteStatement::Step::Row)
            break;
        *empty = false;
        list->codes << st.columnText(0);
        list->items << st.columnText(1).trimmed();
    }
    // A table without rows is still a success; *empty tells it apart from a filled one.
    return true;
}

} // namespace mirvek
