#include "simulation/racequery.h"

#include "simulation/conditioncheck.h"
#include "simulation/simulationjoken.h"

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

    if (j.jomeiIndex > 0 && !j.courseCode.isEmpty()) {
        q.sql += QStringLiteral(" AND 競馬場コード = ?");
        bind(j.courseCode);
    }
    switch (j.tohyoAreaIndex) {
    case 0: // 中央
        q.sql += QStringLiteral(" AND 競馬場コード <= ?");
        bind(QStringLiteral("10"));
        break;
    case 1: // 地方
        q.sql += QStringLiteral(" AND 競馬場コード > ?");
        bind(QStringLiteral("10"));
        break;
    case 2: // 南関東
        q.sql += QStringLiteral(" AND 競馬場コード BETWEEN ? AND ?");
        bind(QStringLiteral("42"));
        bind(QStringLiteral("45"));
        break;
    case 3: // 南関東以外の地方
        q.sql += QStringLiteral(" AND 競馬場コード > ? AND 競馬場コード NOT BETWEEN ? AND ?");
        bind(QStringLiteral("10"));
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
    q.sql += QStringLiteral(" AND (距離 >= ? AND 距離 <= ?)");
    bind(r.distanceFrom);
    bind(r.distanceTo);
    q.sql += QStringLiteral(" AND (出走頭数 >= ? AND 出走頭数 <= ?)");
    bind(r.headsFrom);
    bind(r.headsTo);
    q.sql += QStringLiteral(" AND (レース番号 >= ? AND レース番号 <= ?)");
    bind(r.raceFrom);
    bind(r.raceTo);
    q.sql += QStringLiteral(" ORDER BY 開催年月日, 競馬場コード, レース番号");
    return q;
}

} // namespace mirvek

#include "import/sqlitedb.h"

namespace mirvek {

QStringList courseListCodes(SqliteDatabase &codeDb, int areaIndex)
{
    static const QStringList never = { QStringLiteral("31"), QStringLiteral("32"), QStringLiteral("33"),
        QStringLiteral("34"), QStringLiteral("37"), QStringLiteral("38"), QStringLiteral("39"), QStringLiteral("40"),
        QStringLiteral("41"), QStringLiteral("49"), QStringLiteral("53"), QStringLiteral("56"), QStringLiteral("57"),
        QStringLiteral("58"), QStringLiteral("59"), QStringLiteral("60"), QStringLiteral("61"), QStringLiteral("80"),
        QStringLiteral("81"), QStringLiteral("82"), QStringLiteral("84") };
    QStringList out;
    SqliteStatement st = codeDb.prepare(QStringLiteral("SELECT 競馬場コード FROM 競馬場コード ORDER BY 競馬場コード"));
    if (!st.isValid())
        return out;
    while (st.step() == SqliteStatement::Step::Row) {
        const QString code = st.columnText(0);
        if (code > QLatin1String("84") || never.contains(code))
            continue;
        const bool central = code <= QLatin1String("10");
        const bool kanto = code >= QLatin1String("42") && code <= QLatin1String("45");
        bool keep = true;
        switch (areaIndex) {
        case 0:
            keep = central;
            break;
        case 1:
            keep = !central;
            break;
        case 2:
            keep = kanto;
            break;
        case 3:
            keep = !central && !kanto;
            break;
        default:
            break;
        }
        if (keep)
            out << code;
    }
    return out;
}

namespace {

QStringList codesOf(SqliteDatabase &db, const QString &sql)
{
    QStringList out;
    SqliteStatement st = db.prepare(sql);
    if (!st.isValid())
        return out;
    while (st.step() == SqliteStatement::Step::Row)
        out << st.columnText(0);
    return out;
}

bool pick(int position, const QStringList &codes, QString *code)
{
    code->clear();
    if (position <= 0)
        return true;
    if (position > codes.size())
        return false;
    *code = codes.at(position - 1);
    return true;
}

} // namespace

bool resolveListCodes(TSimulationJoken &j, SqliteDatabase &codeDb, QString *problem)
{
    bool ok = true;
    auto fail = [&](const QString &what) {
        ok = false;
        if (problem && problem->isEmpty())
            *problem = what;
    };
    if (!pick(j.jomeiIndex, courseListCodes(codeDb, j.tohyoAreaIndex), &j.courseCode))
        fail(QStringLiteral("競馬場"));
    if (!pick(j.shubetsuIndex,
            codesOf(codeDb, QStringLiteral("SELECT 競走種別コード FROM 競走種別コード ORDER BY 競走種別コード")),
            &j.shubetsuCode))
        fail(QStringLiteral("競走種別"));
    if (!pick(j.juryoIndex,
            codesOf(codeDb, QStringLiteral("SELECT 重量種別コード FROM 重量種別コード ORDER BY 重量種別コード")),
            &j.juryoCode))
        fail(QStringLiteral("重量種別"));
    return ok;
}

} // namespace mirvek
