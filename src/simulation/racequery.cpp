/*
 * Turns a condition set into the SQL search for its races, and turns list positions into the codes
 * that search needs. buildRaceQuery() appends each condition's text together with its values,
 * which keeps the values in placeholder order. It reads the course, race type and weight type
 * codes that resolveListCodes() fills in, so those must be current before the query is built.
 */
#include "simulation/racequery.h"

#include "app/codes.h"

#include "simulation/conditioncheck.h"
#include "simulation/conditionset.h"

namespace mirvek {

RaceQuery buildRaceQuery(const TSimulationJoken &j, const SearchRanges &r)
{
    RaceQuery q;
    auto bind = [&q](const QVariant &v) { q.values.append(v); };
    q.sql = QStringLiteral("SELECT * FROM レース詳細 WHERE データ区分 IN (?, ?, ?, ?)"
                           " AND 開催年月日 >= ? AND 開催年月日 <= ?");
    for (const char *kind : { "5", "6", "7", "A" })
        bind(QString::fromLatin1(kind));
    bind(r.dates.from.toString(Qt::ISODate));
    bind(r.dates.to.toString(Qt::ISODate));

    // Position 0 means no choice. A chosen position whose code is empty also leaves the condition
    // out.
    if (j.jomeiIndex > 0 && !j.courseCode.isEmpty()) {
        q.sql += QStringLiteral(" AND 競馬場コード = ?");
        bind(j.courseCode);
    }
    // This condition is combined with the course condition above by AND, so a course outside the
    // chosen area finds nothing.
    switch (j.tohyoAreaIndex) {
    case 0: // 中央
        q.sql += QStringLiteral(" AND 競馬場コード <= ?");
        bind(lastCentralCourse);
        break;
    case 1: // 地方
        q.sql += QStringLiteral(" AND 競馬場コード > ?");
        bind(lastCentralCourse);
        break;
    case 2: // 南関東
        q.sql += QStringLiteral(" AND 競馬場コード BETWEEN ? AND ?");
        bind(QStringLiteral("42"));
        bind(QStringLiteral("45"));
        break;
    case 3: // 南関東以外の地方
        // BETWEEN includes both ends, so 42 and 45 themselves are excluded here while 41 and 46
        // pass that test.
        q.sql += QStringLiteral(" AND 競馬場コード > ? AND 競馬場コード NOT BETWEEN ? AND ?");
        bind(lastCentralCourse);
        bind(QStringLiteral("42"));
        bind(QStringLiteral("45"));
        break;
    default:
        break;
    }
    switch (j.trackIndex) {
    case 1: // 芝
        q.sql += QStringLiteral(" AND トラックコード IN (10,11,12,13,14,15,16,17,18,19,20,21,22)");
        break;
    case 2: // ダート
        q.sql += QStringLiteral(" AND トラックコード IN (23,24,25,26,29)");
        break;
    case 3: // 障害
        q.sql += QStringLiteral(" AND トラックコード >= 51");
        break;
    default:
        break;
    }
    if (j.shubetsuIndex > 0 && !j.shubetsuCode.isEmpty()) {
        q.sql += QStringLiteral(" AND 競走種別コード = ?");
        // Bound as a number, unlike the course code, which is bound as text. Text that is not a
        // number would be bound as 0.
        bind(j.shubetsuCode.toInt());
    }
    if (const int code = TSimulationJoken::conditionQueryCode(j.jokenIndex); code != 0) {
        q.sql += QStringLiteral(" AND 競走条件コード最若年条件 = ?");
        bind(code);
    }
    if (j.juryoIndex > 0 && !j.juryoCode.isEmpty()) {
        q.sql += QStringLiteral(" AND 重量種別コード = ?");
        bind(j.juryoCode.toInt());
    }
    // The three range conditions are part of every query, and both ends of each belong to the
    // range.
    q.sql += QStringLiteral(" AND (距離 >= ? AND 距離 <= ?)");
    bind(r.distanceFrom);
    bind(r.distanceTo);
    q.sql += QStringLiteral(" AND (出走頭数 >= ? AND 出走頭数 <= ?)");
    bind(r.headsFrom);
    bind(r.headsTo);
    q.sql += QStringLiteral(" AND (レース番号 >= ? AND レース番号 <= ?)");
    bind(r.raceFrom);
    bind(r.raceTo);
    // The date must come first: the simulation engine forms its days from neighbouring rows with
    // the same date.
    q.sql += QStringLiteral(" ORDER BY 開催年月日, 競馬場コード, レース番号");
    return q;
}

} // namespace mirvek

#include "race/raceselection.h"

namespace mirvek {
namespace {

// Position 0, the empty item, succeeds with an empty code, and so does a negative one. The code is
// cleared first, so a position past the end cannot leave an old code behind; in a list of 5 the
// last valid position is 4.
bool pick(int position, const SelectionList &list, QString *code)
{
    code->clear();
    if (position <= 0)
        return true;
    if (position >= list.codes.size())
        return false;
    *code = list.codes.at(position);
    return true;
}

} // namespace

bool resolveListCodes(TSimulationJoken &j, TdmdQX *database, QString *problem)
{
    bool ok = true;
    // Keeps the first failing list's name, provided *problem was empty on entry. The later lists
    // are still resolved, so all three codes are renewed even after a failure.
    auto fail = [&](const QString &what) {
        ok = false;
        if (problem && problem->isEmpty())
            *problem = what;
    };
    const SelectionList areas = votingAreaSelectionList();
    const QString area = (j.tohyoAreaIndex >= 0 && j.tohyoAreaIndex < areas.items.size())
        ? areas.items.at(j.tohyoAreaIndex)
        : QString();
    // The course list depends on the voting area, so the same position can mean a different course
    // once the area changes.
    if (!pick(j.jomeiIndex, courseSelectionList(database, area, nullptr, nullptr), &j.courseCode))
        fail(QStringLiteral("競馬場"));
    if (!pick(j.shubetsuIndex, raceTypeSelectionList(database, nullptr, nullptr), &j.shubetsuCode))
        fail(QStringLiteral("競走種別"));
    if (!pick(j.juryoIndex, weightTypeSelectionList(database, nullptr, nullptr), &j.juryoCode))
        fail(QStringLiteral("重量種別"));
    return ok;
}

} // namespace mirvek
