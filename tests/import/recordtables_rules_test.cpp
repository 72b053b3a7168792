/*
 * Checks when an incoming record writes, deletes or leaves alone the row already stored for the
 * same race or runner, for central and local data, accumulated and real-time. Each rule set runs
 * as a grid: the table is emptied, one stored state is seeded, one record is reflected, and the
 * row is read again and compared with one expected letter. The stored states, the record stages
 * and the expectation strings are tied together by index alone, so they have to be changed
 * together.
 */
#include <gtest/gtest.h>

#include "base/resultcodes.h"
#include "import/dbschema.h"
#include "import/datamodule.h"
#include "import/jvtables.h"
#include "import/nvtables.h"
#include "import/sqlitedb.h"
#include "recordbuilder.h"
#include "testsupport.h"

using namespace mirvek;
using test::makeRecord;

namespace {

// Stored row states, in the order of the expectation strings below.
struct Stored
{
    const char *name;
    bool exists;
    const char *stage;
    const char *created;
};
// The dates lie on both sides of 2024-01-10, the creation date makeRecord() puts in the record by
// default: 2024-01-01 makes the stored row older than the record, 2024-01-20 makes it newer.
const Stored storedStates[] = {
    { "missing", false, "", "" },
    { "older row", true, "2", "2024-01-01" },
    { "newer row", true, "2", "2024-01-20" },
    { "A row", true, "A", "2024-01-01" },
    { "newer A row", true, "A", "2024-01-20" },
};
// The position of a stage here selects the string in RuleSet::expected, so '2' at index 2 reads
// the third string.
const char recordStages[] = { '0', '1', '2', '9', 'A', 'B' };

// One letter per stored state: W written, D deleted, K kept (0), O older (-907), E record error (-900).
struct RuleSet
{
    DataLinkFamily family;
    bool realtime;
    const char *kind;
    // Read as expected[stage][state]. In the first set, stage '2' has "WWOWO": a missing row and
    // the two older rows are written, while the two rows dated 2024-01-20 are kept and the record
    // is reported as older.
    const char *expected[6]; // per record stage
};

// clang-format off
const RuleSet ruleSets[] = {
    // central, accumulated
    { DataLinkFamily::JV, false, "RA", { "KDODO", "KKKKK", "WWOWO", "KWOWO", "WOOWO", "WWOWO" } },
    { DataLinkFamily::JV, false, "SE", { "KDODO", "KKKKK", "WWOWO", "KWOWO", "WOOWO", "WWOWO" } },
    { DataLinkFamily::JV, false, "HR", { "KDODO", "WWOWO", "WWOWO", "KDODO", "WEOEO", "WEOEO" } },
    // central, real-time
    { DataLinkFamily::JV, true, "RA", { "KDODO", "WWOWO", "WWOWO", "KWOWO", "WWOWO", "WWOWO" } },
    { DataLinkFamily::JV, true, "SE", { "KDODO", "KKKKK", "WWOWO", "KWOWO", "WWOWO", "WWOWO" } },
    { DataLinkFamily::JV, true, "HR", { "KDODO", "WWOWO", "WWOWO", "KDODO", "WEOEO", "WEOEO" } },
    // local, accumulated: a stored "A" row is applied without comparing dates (RA, SE)
    { DataLinkFamily::NV, false, "RA", { "KDODD", "KKKKK", "WWOWW", "KWOWW", "WWOWW", "WWOWW" } },
    { DataLinkFamily::NV, false, "SE", { "KDODD", "WWOWW", "WWOWW", "KWOWW", "WWOWW", "WWOWW" } },
    { DataLinkFamily::NV, false, "HR", { "KDODO", "WWOWO", "WWOWO", "KDODO", "WWOWO", "WWOWO" } },
    // local, real-time: as central, but SE skips nothing
    { DataLinkFamily::NV, true, "RA", { "KDODO", "WWOWO", "WWOWO", "KWOWO", "WWOWO", "WWOWO" } },
    { DataLinkFamily::NV, true, "SE", { "KDODO", "WWOWO", "WWOWO", "KWOWO", "WWOWO", "WWOWO" } },
    { DataLinkFamily::NV, true, "HR", { "KDODO", "WWOWO", "WWOWO", "KDODO", "WEOEO", "WEOEO" } },
};
// clang-format on

QString tableOf(const QString &kind)
{
    return kind == QStringLiteral("RA") ? QStringLiteral("レース詳細")
        : kind == QStringLiteral("SE")  ? QStringLiteral("馬毎レース情報")
                                        : QStringLiteral("払戻");
}

// Gives the record the full length of its kind, CR LF included; a kind other than RA or SE gets
// the 719 bytes of an HR record.
QByteArray recordOf(const char *kind, char stage)
{
    const QByteArray k(kind);
    QByteArray r = makeRecord(kind, k == "RA" ? 1272 : k == "SE" ? 555 : 719, stage);
    if (k == "SE") {
        // Horse number 05 matches the "馬番" = 5 that readRow() looks for and that the seeded row
        // carries. The registration number must not be left as zeros, since such a runner is not
        // stored.
        test::put(r, 29, "05"); // 馬番
        test::put(r, 31, "2019100001");
    }
    return r;
}

struct Row
{
    // A missing row leaves the texts empty, so two missing rows compare equal in the 'K', 'O' and
    // 'E' cases.
    bool exists = false;
    QString stage;
    QString created;
};

Row readRow(SqliteDatabase &db, const QString &table, bool runner)
{
    // The fixed date, course and race number are the defaults of makeRecord() in their stored
    // form, for example "20240106" as '2024-01-06'. Changing those defaults would make the query
    // miss the row.
    SqliteStatement st = db.prepare(QStringLiteral("SELECT \"データ区分\", \"データ作成年月日\" FROM \"%1\" WHERE "
                                                   "\"開催年月日\" = '2024-01-06' AND \"競馬場コード\" = '06' AND "
                                                   "\"レース番号\" = 11%2")
                                        .arg(table, runner ? QStringLiteral(" AND \"馬番\" = 5") : QString()));
    Row row;
    if (st.step() == SqliteStatement::Step::Row) {
        row.exists = true;
        row.stage = st.columnText(0);
        row.created = st.columnText(1);
    }
    return row;
}

} // namespace

TEST(RecordTablesRules, EveryDataStageAgainstEveryStoredRow)
{
    test::TempProgramFolder home;
    const QString dbFolder = home.filePath(QStringLiteral("db"));
    ASSERT_TRUE(createRaceDatabases(dbFolder));
    TdmdQX dm(dbFolder);
    ASSERT_EQ(dm.openAtStart(nullptr, nullptr), rc::Ok);

    for (const RuleSet &set : ruleSets) {
        const QString kind = QLatin1String(set.kind);
        const bool runner = kind == QStringLiteral("SE");
        const QString table = tableOf(kind);
        std::unique_ptr<TRecordTables> tables;
        if (set.family == DataLinkFamily::JV)
            tables = std::make_unique<TJVTables>(dm, nullptr, home.path());
        else
            tables = std::make_unique<TNVTables>(dm, nullptr, home.path());
        // The database has to be the one the opened tables write to: runners are stored apart from
        // races and payouts, and real-time data has its own pair of accessors.
        SqliteDatabase &db
            = set.realtime ? (runner ? dm.realtimeRunners() : dm.realtimeRace()) : (runner ? dm.runners() : dm.race());
        ASSERT_EQ(set.realtime ? tables->openRealtimeTables() : tables->openTables(kind), rc::Ok);
        for (int s = 0; s < 6; ++s) {
            for (int k = 0; k < 5; ++k) {
                const Stored &stored = storedStates[k];
                SCOPED_TRACE(
                    QStringLiteral("%1 %2 %3, record stage %4, %5")
                        .arg(set.family == DataLinkFamily::JV ? QStringLiteral("central") : QStringLiteral("local"),
                            set.realtime ? QStringLiteral("real-time") : QStringLiteral("accumulated"), kind,
                            QChar::fromLatin1(recordStages[s]), QLatin1String(stored.name))
                        .toStdString());
                // Each of the 30 combinations starts from an empty table, so a row left by the
                // previous one cannot decide the result.
                ASSERT_TRUE(db.exec(QStringLiteral("DELETE FROM \"%1\"").arg(table)));
                if (stored.exists) {
                    SqliteStatement ins
                        = db.prepare(QStringLiteral("INSERT INTO \"%1\" (\"データ区分\", \"データ作成年月日\", "
                                                    "\"開催年月日\", \"競馬場コード\", \"レース番号\"%2) "
                                                    "VALUES (?, ?, '2024-01-06', '06', 11%3)")
                                         .arg(table, runner ? QStringLiteral(", \"馬番\"") : QString(),
                                             runner ? QStringLiteral(", 5") : QString()));
                    ins.bind(1, QString::fromLatin1(stored.stage));
                    ins.bind(2, QString::fromLatin1(stored.created));
                    ASSERT_TRUE(ins.exec()) << db.lastError().toStdString();
                }
                // Read after seeding and before reflecting, as the reference for the outcomes that
                // must leave the row alone.
                const Row before = readRow(db, table, runner);
                const QByteArray record = recordOf(set.kind, recordStages[s]);
                const int result = set.realtime ? tables->reflectRealtimeRecord(record) : tables->reflectRecord(record);
                const Row after = readRow(db, table, runner);
                const char want = set.expected[s][k];
                switch (want) {
                case 'W':
                    EXPECT_EQ(result, rc::Ok);
                    EXPECT_TRUE(after.exists);
                    EXPECT_EQ(after.stage, QString(QChar::fromLatin1(recordStages[s])));
                    // The creation date is what proves the write when stage '2' replaces a stage
                    // '2' row: no seeded row is dated 2024-01-10.
                    EXPECT_EQ(after.created, QStringLiteral("2024-01-10"));
                    break;
                case 'D':
                    EXPECT_EQ(result, rc::Ok);
                    EXPECT_FALSE(after.exists);
                    break;
                case 'K':
                case 'O':
                case 'E':
                    // The three outcomes leave the same row behind and differ in the return code
                    // alone, so both have to be checked.
                    EXPECT_EQ(result, want == 'K' ? rc::Ok : want == 'O' ? rc::OlderRecord : rc::Failed);
                    EXPECT_EQ(after.exists, before.exists);
                    EXPECT_EQ(after.stage, before.stage);
                    EXPECT_EQ(after.created, before.created);
                    break;
                }
            }
        }
        // Closing with false drops the seeded and written rows instead of committing them.
        if (set.realtime)
            EXPECT_EQ(tables->closeRealtimeTables(false), rc::Ok);
        else
            EXPECT_EQ(tables->closeTables(kind, false), rc::Ok);
    }
}
