/*
 * Answers the race day's questions about races, runners and post times with prepared SQL
 * statements on two SQLite databases. The list queries bind their values, step through the rows
 * and append them to the caller's list, which is not cleared first. The step result is checked
 * after the loop, because a statement can deliver rows and still end in an error. List queries
 * return a result code, while the post time comes back as a plain string.
 */
#include "autovote/racedaydata.h"

#include "autovote/autohandlejoken.h"
#include "base/resultcodes.h"
#include "import/sqlitedb.h"

namespace mirvek {

int DatabaseRaceDay::races(const QDate &date, const QStringList &courseCodes, QList<DayRace> *out)
{
    QString sql = QStringLiteral(
        "SELECT データ区分, 競馬場コード, レース番号, 発走時刻, トラックコード, 距離, コース区分, 登録頭数 "
        "FROM レース詳細 WHERE 開催年月日 = ?");
    // Without course codes the filter is left out, so races of every course are read. Two codes
    // give IN (?,?), one mark for each value bound below.
    if (!courseCodes.isEmpty()) {
        QStringList marks;
        for (qsizetype i = 0; i < courseCodes.size(); ++i)
            marks << QStringLiteral("?");
        sql += QStringLiteral(" AND 競馬場コード IN (") + marks.join(QLatin1Char(',')) + QStringLiteral(") ");
    }
    sql += QStringLiteral(" ORDER BY 発走時刻, 競馬場コード");
    SqliteStatement q = m_race->prepare(sql);
    if (!q.isValid())
        return rc::Unexpected;
    q.bind(1, date);
    // Parameter 1 is the date, so the code at index 0 goes to parameter 2.
    for (qsizetype i = 0; i < courseCodes.size(); ++i)
        q.bind(static_cast<int>(i) + 2, courseCodes[i]);
    SqliteStatement::Step step;
    while ((step = q.step()) == SqliteStatement::Step::Row) {
        DayRace r;
        r.dataKind = q.columnText(0);
        r.courseCode = q.columnText(1);
        r.raceNo = q.columnInt(2);
        r.postTime = q.columnText(3);
        r.trackCode = q.columnInt(4);
        r.distance = q.columnInt(5);
        r.courseKind = q.columnText(6);
        r.registeredCount = q.columnInt(7);
        *out << r;
    }
    if (step == SqliteStatement::Step::Error)
        return rc::Unexpected;
    return out->isEmpty() ? rc::NothingFound : rc::Ok;
}

int DatabaseRaceDay::conditionRaces(const QString &conditionLine, const QDate &date, QList<QPair<QString, int>> *out)
{
    TAutoHandleJoken j;
    if (!j.LoadFromLine(conditionLine))
        return rc::Failed;
    j.PrepareRanges();
    const RaceQuery query = j.BuildRaceQuery(date);
    SqliteStatement q = m_race->prepare(query.sql);
    if (!q.isValid())
        return rc::Failed;
    for (qsizetype i = 0; i < query.values.size(); ++i)
        q.bind(static_cast<int>(i) + 1, query.values[i]);
    // The SQL is built from the condition, so the two columns are found by name and not by a fixed
    // position.
    int courseColumn = -1, raceColumn = -1;
    for (int c = 0; c < q.columnCount(); ++c) {
        if (q.columnName(c) == QStringLiteral("競馬場コード"))
            courseColumn = c;
        else if (q.columnName(c) == QStringLiteral("レース番号"))
            raceColumn = c;
    }
    if (courseColumn < 0 || raceColumn < 0)
        return rc::Failed;
    SqliteStatement::Step step;
    while ((step = q.step()) == SqliteStatement::Step::Row)
        *out << qMakePair(q.columnText(courseColumn), q.columnInt(raceColumn));
    return step == SqliteStatement::Step::Error ? rc::Failed : rc::Ok;
}

int DatabaseRaceDay::runners(const QDate &date, const QString &course, int raceNo, QList<QPair<int, qint32>> *out)
{
    SqliteStatement q = m_runners->prepare(QStringLiteral(
        "select 馬番, 騎手コード from 馬毎レース情報 where 開催年月日 = ? and 競馬場コード = ? and レース番号 = ?"));
    if (!q.isValid())
        return rc::Failed;
    q.bind(1, date);
    q.bind(2, course);
    q.bind(3, raceNo);
    SqliteStatement::Step step;
    while ((step = q.step()) == SqliteStatement::Step::Row)
        *out << qMakePair(q.columnInt(0), static_cast<qint32>(q.columnInt64(1)));
    // A race without rows gives rc::Ok and adds nothing, unlike races(), which reports
    // rc::NothingFound for an empty list.
    return step == SqliteStatement::Step::Error ? rc::Failed : rc::Ok;
}

// An empty string stands alike for a failed prepare, a failed step and a race that is not found.
QString DatabaseRaceDay::postTime(const QDate &date, const QString &course, int raceNo)
{
    SqliteStatement q = m_race->prepare(
        QStringLiteral("SELECT 発走時刻 FROM レース詳細 WHERE 開催年月日 = ? AND 競馬場コード = ? AND レース番号 = ?"));
    if (!q.isValid())
        return {};
    q.bind(1, date);
    q.bind(2, course);
    q.bind(3, raceNo);
    return q.step() == SqliteStatement::Step::Row ? q.columnText(0) : QString();
}

} // namespace mirvek
