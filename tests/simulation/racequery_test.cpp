/*
 * Builds race searches from condition sets and runs them on a small SQLite table in memory, so the
 * races found can be compared with hand-picked lists. Conditions pass through queryOf(), which
 * checks them and turns the resulting ranges into a statement and its values; RaceTable::run()
 * binds those values and lists the matching rows. Within a test one condition object is changed
 * step by step, so a setting stays in force until it is set again.
 */
#include <gtest/gtest.h>

#include "qtprint.h"

#include <sqlite3.h>

#include "simulation/conditioncheck.h"
#include "simulation/racequery.h"
#include "simulation/conditionset.h"

using namespace mirvek;

namespace {

/** A small レース詳細 in memory, with the columns the search uses. */
class RaceTable
{
public:
    RaceTable()
    {
        sqlite3_open(":memory:", &m_db);
        exec("CREATE TABLE レース詳細 (データ区分 TEXT, 開催年月日 TEXT, 競馬場コード TEXT, レース番号 INTEGER,"
             " トラックコード INTEGER, 競走種別コード INTEGER, 競走条件コード最若年条件 INTEGER,"
             " 重量種別コード INTEGER, 距離 INTEGER, 出走頭数 INTEGER,"
             " PRIMARY KEY (開催年月日, 競馬場コード, レース番号))");
    }
    ~RaceTable() { sqlite3_close(m_db); }
    // ASSERT_EQ needs a void function and returns from this one only: after a failed statement the
    // calling test carries on, with the failure recorded.
    void exec(const char *sql) { ASSERT_EQ(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

    /** Runs the query and lists "date course race" of every row. */
    QStringList run(const RaceQuery &q)
    {
        QStringList out;
        sqlite3_stmt *st = nullptr;
        const QByteArray sql = q.sql.toUtf8();
        EXPECT_EQ(sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(m_db);
        // An unbound parameter counts as NULL in SQLite and would make a comparison match nothing,
        // so the numbers of placeholders and values must agree.
        EXPECT_EQ(sqlite3_bind_parameter_count(st), q.values.size());
        for (int i = 0; i < q.values.size(); ++i) {
            const QVariant &v = q.values[i];
            if (v.typeId() == QMetaType::QString) {
                const QByteArray t = v.toString().toUtf8();
                // SQLite numbers parameters from 1, the list from 0. SQLITE_TRANSIENT makes SQLite
                // take its own copy, needed because t is gone before the statement is stepped.
                sqlite3_bind_text(st, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_int64(st, i + 1, v.toLongLong());
            }
        }
        // Column 0 is データ区分, so date, course and race are columns 1 to 3. The statement must
        // return them in the table's order.
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QStringLiteral("%1 %2 %3")
                       .arg(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))),
                           QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 2))))
                       .arg(sqlite3_column_int(st, 3));
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3 *m_db = nullptr;
};

// Takes the conditions by value, so the bet type and stake filled in here to satisfy the check do
// not reach the caller's object. The check must come first, because it fills the ranges the query
// is built from.
RaceQuery queryOf(TSimulationJoken j)
{
    j.kakeshikiIndex = 0;
    j.haibunKingaku = QStringLiteral("100");
    SearchRanges r;
    ExtractionFilter f;
    EXPECT_EQ(checkConditions(j, &r, &f), QString());
    return buildRaceQuery(j, r);
}

} // namespace

TEST(RaceQuery, SameRacesInTheSameOrder)
{
    RaceTable t;
    // kind, date, course, race, track, type, condition, weight, distance, starters
    t.exec("INSERT INTO レース詳細 VALUES"
           "('7','2014-06-08','05',11,11,11,999,1,1600,18),"
           "('7','2014-06-07','09',2,24,12,703,2,1800,16),"
           "('7','2014-06-07','05',1,23,12,703,2,1400,16),"
           "('2','2014-06-07','05',3,11,12,5,2,1600,16),"
           "('A','2014-06-07','44',5,24,0,0,0,1200,12),"
           "('7','2014-06-07','30',1,24,0,0,0,1000,8),"
           "('6','2014-06-07','05',12,52,18,0,3,3000,14),"
           "('7','2013-12-31','06',1,11,12,5,2,1600,16)");
    TSimulationJoken j;
    // A start year alone leaves the end open: the 2013 race drops out and both days of June stay.
    // Race 3 at course 05 differs from accepted races by its kind '2', which keeps it out.
    j.yy1 = QStringLiteral("2014");
    EXPECT_EQ(t.run(queryOf(j)),
        (QStringList { QStringLiteral("2014-06-07 05 1"), QStringLiteral("2014-06-07 05 12"),
            QStringLiteral("2014-06-07 09 2"), QStringLiteral("2014-06-08 05 11") }));

    j.tohyoAreaIndex = 1; // 地方
    EXPECT_EQ(
        t.run(queryOf(j)), (QStringList { QStringLiteral("2014-06-07 30 1"), QStringLiteral("2014-06-07 44 5") }));
    j.tohyoAreaIndex = 2; // 南関東
    EXPECT_EQ(t.run(queryOf(j)), (QStringList { QStringLiteral("2014-06-07 44 5") }));
    j.tohyoAreaIndex = 3; // 南関東以外の地方
    EXPECT_EQ(t.run(queryOf(j)), (QStringList { QStringLiteral("2014-06-07 30 1") }));

    j.tohyoAreaIndex = 0;
    j.trackIndex = 2; // ダート
    EXPECT_EQ(
        t.run(queryOf(j)), (QStringList { QStringLiteral("2014-06-07 05 1"), QStringLiteral("2014-06-07 09 2") }));
    j.trackIndex = 3; // 障害
    EXPECT_EQ(t.run(queryOf(j)), (QStringList { QStringLiteral("2014-06-07 05 12") }));
    // The track choice must be cleared here, or the next search would still be limited to the jump
    // race.
    j.trackIndex = 0;

    j.jokenIndex = 5; // 未勝利
    EXPECT_EQ(
        t.run(queryOf(j)), (QStringList { QStringLiteral("2014-06-07 05 1"), QStringLiteral("2014-06-07 09 2") }));
    j.jomeiIndex = 3;
    j.courseCode = QStringLiteral("09");
    EXPECT_EQ(t.run(queryOf(j)), (QStringList { QStringLiteral("2014-06-07 09 2") }));
}

TEST(RaceQuery, RangesAndHostileCodes)
{
    RaceTable t;
    t.exec("INSERT INTO レース詳細 VALUES"
           "('7','2014-06-07','05',1,11,12,5,2,1600,16),"
           "('7','2014-06-07','05',2,11,12,5,2,1800,10),"
           "('7','2014-06-07','05',9,11,12,5,2,1600,8),"
           "('7','2014-12-31','05',1,11,12,5,2,1600,16),"
           "('7','2015-01-01','05',1,11,12,5,2,1600,16)");
    TSimulationJoken j;
    j.yy1 = QStringLiteral("2014");
    // An end month without a day reaches to the end of that month: 2014-12-31 is found, 2015-01-01
    // is not.
    j.yy2 = QStringLiteral("2014");
    j.mm2 = QStringLiteral("12");
    j.kyori1 = QStringLiteral("1600"); // one field: exactly 1600 m
    EXPECT_EQ(t.run(queryOf(j)),
        (QStringList {
            QStringLiteral("2014-06-07 05 1"), QStringLiteral("2014-06-07 05 9"), QStringLiteral("2014-12-31 05 1") }));
    j.raceNo1 = QStringLiteral("2");
    j.raceNo2 = QStringLiteral("9");
    // With the range on and the lower field empty, up to 9 starters pass. Race 9 has 8; both races
    // numbered 1 already fail the race number range 2 to 9.
    j.tosuRange = true;
    j.tosu2 = QStringLiteral("9");
    EXPECT_EQ(t.run(queryOf(j)), (QStringList { QStringLiteral("2014-06-07 05 9") }));

    // A course code never becomes part of the statement.
    j.jomeiIndex = 1;
    // Pasted between quotes, this text would add a condition that is true for any row. Bound as a
    // value it is just a course code that no row has, so the result is empty.
    j.courseCode = QStringLiteral("05\" OR \"1\"=\"1");
    const RaceQuery q = queryOf(j);
    EXPECT_FALSE(q.sql.contains(QStringLiteral("OR \"1\"")));
    EXPECT_TRUE(t.run(q).isEmpty());
}
