// The accumulated import engine over a generated feed: commit units, cancel,
// skipped kinds, data-service errors, and the checks of the import window's
// fields.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "base/atomicfile.h"
#include "feedgentestsupport.h"
#include "import/filesjv.h"
#include "import/sqlitedb.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

// COUNT(*) yields a row even for an empty table, so 0 means empty while -1 means the query
// delivered no row, a value that no expected count can match. The name goes into the SQL unquoted
// and is taken as UTF-8, which the Japanese table names need.
qint64 rows(SqliteDatabase &db, const char *table)
{
    SqliteStatement st = db.prepare(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromUtf8(table));
    return st.step() == SqliteStatement::Step::Row ? st.columnInt64(0) : -1;
}

// SetUp runs for each test, so each one has a fresh folder, feed and set of databases and may
// damage the feed freely. A failed assertion in SetUp keeps the test body from running, so no test
// meets an empty m_rig.
class ImportEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // one central day at three courses: 36 races
        ASSERT_EQ(runFeedgen(m_dir.path(),
                      { QStringLiteral("--from"), QStringLiteral("20240106"), QStringLiteral("--to"),
                          QStringLiteral("20240106"), QStringLiteral("--courses"), QStringLiteral("06,07,08"),
                          QStringLiteral("--realtime-day"), QStringLiteral("none") }),
            0);
        m_rig = std::make_unique<ImportRig>(m_dir.path());
    }
    // Writes or replaces a file below the program folder, creating its parent folders first. The
    // ASSERT leaves only this helper: the failure is recorded, but the calling test goes on.
    void writeFeed(const QString &relative, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(QDir(m_dir.path()).filePath(relative)).absolutePath());
        ASSERT_TRUE(writeFileAtomic(QDir(m_dir.path()).filePath(relative), bytes));
    }
    ImportEngine &jv() { return m_rig->engine(DataLinkFamily::JV); }
    QStringList &page() { return m_rig->sink(DataLinkFamily::JV).lines; }

    // Must stay ahead of m_rig: members are destroyed in reverse order, so the rig closes its
    // databases and log before the folder is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<ImportRig> m_rig;
};

TEST_F(ImportEngineTest, ReadErrorKeepsTheCommittedUnitsAndTheStamp)
{
    // RA_2 (36 records) is read first, then SE_2; the read of SE record 250
    // fails. With a commit unit of 100 the first 200 runners stay.
    m_rig->config->CommitKensuJV = 100;
    // AtRecord counts across files: 36 races plus 250 runners is 286. So 249 runners are read
    // before the error; two units of 100 are committed and the last 49 are lost with the open
    // unit.
    writeFeed(QStringLiteral("feed/JV/faults.ini"), "[Read]\r\nResult=-502\r\nAtRecord=286\r\n");
    const QString before = m_rig->config->RACE;
    // The caller gets the general code -900. The service's own -502 shows up only in the log page
    // and the error log, which are checked below.
    EXPECT_EQ(jv().runImport(ImportParameters()), -900);
    EXPECT_EQ(rows(m_rig->dm->race(), "レース詳細"), 36);
    EXPECT_EQ(rows(m_rig->dm->runners(), "馬毎レース情報"), 200);
    EXPECT_EQ(m_rig->config->RACE, before);
    EXPECT_TRUE(page().contains(QStringLiteral("DBに反映されなかったデータがあります")));
    EXPECT_TRUE(page().contains(QStringLiteral("読込処理エラーコード = -502")));
    EXPECT_FALSE(page().contains(QStringLiteral("全件DBに反映されました")));
    bool logged = false;
    // QStringList::contains() compares whole entries, so each log line is searched for the text as
    // a part of it.
    for (const QString &line : m_rig->log->lines())
        logged = logged || line.contains(QStringLiteral("JVRead()でエラー発生  -502"));
    EXPECT_TRUE(logged);

    // the next normal import starts from the same stamp and completes
    QFile::remove(QDir(m_dir.path()).filePath(QStringLiteral("feed/JV/faults.ini")));
    // As the stamp did not move, this run reads the 36 races and 200 runners again. The exact
    // count of 36 payouts and the finished stamp show that it got through the whole feed.
    EXPECT_EQ(jv().runImport(ImportParameters()), 0);
    EXPECT_EQ(m_rig->config->RACE, QStringLiteral("20240106173000"));
    EXPECT_GT(rows(m_rig->dm->runners(), "馬毎レース情報"), 400);
    EXPECT_EQ(rows(m_rig->dm->race(), "払戻"), 36);
}

TEST_F(ImportEngineTest, CancelDuringTheDownloadStopsBeforeReading)
{
    RecordingSink &sink = m_rig->sink(DataLinkFamily::JV);
    // Runs inside the import, on the engine that is reporting progress, so cancel() has to work
    // when called from a callback. Reports with value 0 are let through, which places the cancel
    // after some download progress. The sink exists before its engine, so the callback is in place
    // from the start.
    sink.onDownload = [this](int value, int) {
        if (value > 0)
            jv().cancel();
    };
    const QString before = m_rig->config->RACE;
    // Calls the accumulated step directly with its data kind, start stamp and option, so the test
    // sees the cancel code -901 itself. An empty race table and an unmoved stamp show that nothing
    // was read.
    EXPECT_EQ(jv().accumulatedImport(QStringLiteral("RACE"), before, 1), -901);
    EXPECT_TRUE(page().contains(QStringLiteral("> ダウンロード キャンセル")));
    EXPECT_FALSE(page().contains(QStringLiteral("全件DBに反映されました")));
    EXPECT_EQ(rows(m_rig->dm->race(), "レース詳細"), 0);
    EXPECT_EQ(m_rig->config->RACE, before);
}

TEST_F(ImportEngineTest, FilesOfUnknownKindsAreSkippedAndNothingNewIsSaidOnce)
{
    // The record begins with its kind, H1, for which the import has no table here. The file holds
    // two such records yet must count as one skipped file and no error, with the 36 races beside
    // it still imported.
    QByteArray h1 = "H12202401052024010606010101" + QByteArray(100, '0') + "\r\n";
    writeFeed(QStringLiteral("feed/JV/RACE/20240105190000-H1_2_20240106.txt"), h1 + h1);
    EXPECT_EQ(jv().runImport(ImportParameters()), 0);
    EXPECT_TRUE(page().contains(QStringLiteral("> H1_2_20240106 (H1) スキップ")));
    EXPECT_EQ(jv().counts().skippedFiles, 1);
    EXPECT_EQ(jv().counts().errors, 0);
    EXPECT_EQ(rows(m_rig->dm->race(), "レース詳細"), 36);

    // Without this, lines of the first run could satisfy the check on the second. Since the first
    // run moved the stamp past the feed, the second finds nothing, returns 0 rather than an error,
    // and leaves the stamp where it was.
    page().clear();
    const QString stamp = m_rig->config->RACE;
    EXPECT_EQ(jv().runImport(ImportParameters()), 0);
    EXPECT_TRUE(page().contains(QStringLiteral("新規データはありません")));
    EXPECT_EQ(m_rig->config->RACE, stamp);
}

TEST_F(ImportEngineTest, AFileThatMixesKindsIsImportedWhole)
{
    QDir race(QDir(m_dir.path()).filePath(QStringLiteral("feed/JV/RACE")));
    QByteArray ra, se;
    ASSERT_TRUE(readWholeFile(race.filePath(QStringLiteral("20240105190000-RA_2_20240106.txt")), &ra));
    ASSERT_TRUE(readWholeFile(race.filePath(QStringLiteral("20240105190000-SE_2_20240106.txt")), &se));
    // The separate files have to go, or their records would be imported as well and hide a failure
    // to read the joined file.
    ASSERT_TRUE(race.remove(QStringLiteral("20240105190000-RA_2_20240106.txt")));
    ASSERT_TRUE(race.remove(QStringLiteral("20240105190000-SE_2_20240106.txt")));
    // The runners come first on purpose: an import that chose its table from the first record
    // alone would lose the races that follow. CARD in the name is no record kind either, so the
    // name cannot settle it.
    writeFeed(QStringLiteral("feed/JV/RACE/20240105190000-CARD_20240106.txt"), se + ra);
    EXPECT_EQ(jv().runImport(ImportParameters()), 0);
    EXPECT_EQ(jv().counts().skippedFiles, 0);
    EXPECT_EQ(jv().counts().errors, 0);
    EXPECT_EQ(rows(m_rig->dm->race(), "レース詳細"), 36);
    // Each record ends in one line feed, so their number in the SE bytes is the number of runners
    // expected.
    EXPECT_EQ(rows(m_rig->dm->runners(), "馬毎レース情報"), se.count('\n'));

    // Nothing of the run holds on to a connection: closed, the databases are whole files
    // again, which the compaction that may follow replaces.
    m_rig->dm->closeAll();
    // SQLite removes the -wal file when the last connection to a database closes cleanly, so one
    // left behind would point to a connection still open.
    EXPECT_FALSE(QFileInfo::exists(m_rig->dm->raceFile() + QStringLiteral("-wal")));
    EXPECT_FALSE(QFileInfo::exists(m_rig->dm->raceseFile() + QStringLiteral("-wal")));
}

TEST_F(ImportEngineTest, StoppingErrorsOfTheServiceEndTheImport)
{
    // Two failures of opening, told apart by their result: -301 gives ImportStopped, while -100
    // gives the general -900. Both runs use the same engine, so the changed faults.ini must take
    // effect without building a new one.
    writeFeed(QStringLiteral("feed/JV/faults.ini"), "[Open]\r\nResult=-301\r\n");
    EXPECT_EQ(jv().runImport(ImportParameters()), ImportStopped);
    EXPECT_TRUE(page().contains(QStringLiteral("> ダウンロード・エラー：-301 （認証エラー）")));
    EXPECT_TRUE(page().contains(QStringLiteral("処理を中止します")));

    page().clear();
    writeFeed(QStringLiteral("feed/JV/faults.ini"), "[Open]\r\nResult=-100\r\n");
    EXPECT_EQ(jv().runImport(ImportParameters()), -900);
    EXPECT_TRUE(page().contains(QStringLiteral("ダウンロードできませんでした")));
    // The page shows the returned code -900 here, not the service's -100.
    EXPECT_TRUE(page().contains(QStringLiteral("ダウンロード・エラーコード = -900")));
}

TEST_F(ImportEngineTest, LocalRacingGoesIntoTheSameTablesAndItsOwnStamp)
{
    // A second folder and rig keep the local feed apart from the central one made in SetUp, so the
    // 24 races counted below can only be local.
    QTemporaryDir dir;
    ASSERT_EQ(runFeedgen(dir.path(),
                  { QStringLiteral("--from"), QStringLiteral("20240108"), QStringLiteral("--to"),
                      QStringLiteral("20240109"), QStringLiteral("--courses"), QStringLiteral("44,45") }),
        0);
    ImportRig rig(dir.path());
    const QString central = rig.config->RACE;
    EXPECT_EQ(rig.engine(DataLinkFamily::NV).runImport(ImportParameters()), 0);
    EXPECT_EQ(rig.config->RACENV, QStringLiteral("20240109173000"));
    // Each family has its own stamp: RACENV moves to the end of the local feed while RACE must
    // stay, or the next central import would start from the wrong time.
    EXPECT_EQ(rig.config->RACE, central);
    EXPECT_EQ(rows(rig.dm->race(), "レース詳細"), 24);
    EXPECT_TRUE(QFileInfo::exists(QDir(dir.path()).filePath(QStringLiteral("db/NAR/OA/2024/0108.DAT"))));
}

TEST_F(ImportEngineTest, MiningRecordsBecomeMiningIndexFiles)
{
    // the MING feed's DM and TM records through the data-mining files
    const QDir ming(QDir(m_dir.path()).filePath(QStringLiteral("feed/JV/MING")));
    TFilesJV files(m_dir.path(), m_rig->log.get());
    for (const QString &name :
        { QStringLiteral("20240105200000-DM_1_20240106.txt"), QStringLiteral("20240105200000-TM_1_20240106.txt") }) {
        SCOPED_TRACE(name.toStdString());
        QByteArray bytes;
        ASSERT_TRUE(readWholeFile(ming.filePath(name), &bytes));
        QList<QByteArray> records;
        // Cuts after each CRLF and keeps it, since the records are handed on with their line ends.
        // The loop relies on the file ending in CRLF.
        for (qsizetype at = 0; at < bytes.size();) {
            const qsizetype end = bytes.indexOf("\r\n", at) + 2;
            records.append(bytes.mid(at, end - at));
            at = end;
        }
        ASSERT_EQ(records.size(), 36);
        // The first record opens the files, and that same record is then reflected again with the
        // others. Sorting comes after the last record and before closing; closing also readies the
        // one TFilesJV object for the second kind.
        ASSERT_EQ(files.openFiles(records.first()), 0);
        for (const QByteArray &r : records)
            EXPECT_EQ(files.reflectRecord(r), 0);
        EXPECT_EQ(files.sortFiles(), 0);
        files.closeFiles();
        EXPECT_FALSE(files.jusokuMissing());
    }
    for (const QString &item : { QStringLiteral("MINTIM"), QStringLiteral("MINOPP") }) {
        QByteArray bytes;
        ASSERT_TRUE(
            readWholeFile(QDir(m_dir.path()).filePath(QStringLiteral("Data/%1/2024/0106.DAT").arg(item)), &bytes));
        // One entry of 360 bytes per race, 12,960 bytes in all, so a missing or doubled race would
        // change the size.
        EXPECT_EQ(bytes.size(), 36 * 360);
    }
}

// Checks resolve(), which turns the import window's fields into a data kind, start time and
// option, or a message if a field is refused. No feed is generated, because these requests are
// only resolved and the one that is run is refused.
TEST(ImportEngineParameters, FieldsAreCheckedInOrder)
{
    QTemporaryDir dir;
    ImportRig rig(dir.path());
    rig.config->RACE = QStringLiteral("20240105185959");
    // A row with a message expects a refusal, and its fromTime and option are then not compared.
    // An empty message means the request must be accepted.
    struct Case
    {
        DataLinkFamily family;
        ImportParameters p;
        QString message;
        QString fromTime;
        int option;
    };
    auto individual = [](bool race, const QString &date, const QString &time, bool setup) {
        ImportParameters p;
        p.process = ImportProcess::Individual;
        p.raceData = race;
        p.individualDate = date;
        p.individualTime = time;
        p.setupMode = setup;
        return p;
    };
    auto setup = [](const QString &year, const QString &month, bool race = true) {
        ImportParameters p;
        p.process = ImportProcess::Setup;
        p.setupYear = year;
        p.setupMonth = month;
        p.raceData = race;
        return p;
    };
    const DataLinkFamily jv = DataLinkFamily::JV, nv = DataLinkFamily::NV;
    // A normal import starts at the stored stamp with option 1. Individual imports join date and
    // time, and setup mode turns option 1 into 3. Setup pads the month and starts on its first
    // day: 2022 and 3 give 20220301000000. The earliest year depends on the family, so 1985 is
    // refused for JV and 2004 for NV.
    const Case cases[] = {
        { jv, ImportParameters(), {}, QStringLiteral("20240105185959"), 1 },
        { jv, individual(true, QStringLiteral("20240101"), QStringLiteral("120000"), false), {},
            QStringLiteral("20240101120000"), 1 },
        { jv, individual(true, QStringLiteral("20240101"), QStringLiteral("120000"), true), {},
            QStringLiteral("20240101120000"), 3 },
        { jv, individual(false, QStringLiteral("20240101"), QStringLiteral("120000"), false),
            QStringLiteral("取得対象データ種別が指定されていません"), {}, 1 },
        { jv, individual(true, QStringLiteral("202401"), QStringLiteral("120000"), false),
            QStringLiteral("日付・時刻の指定が不正です"), {}, 1 },
        { jv, setup(QStringLiteral("2022"), QStringLiteral("3")), {}, QStringLiteral("20220301000000"), 3 },
        { jv, setup(QStringLiteral("1985"), QStringLiteral("1")),
            QStringLiteral("開始年は1986年以降である必要があります"), {}, 1 },
        { nv, setup(QStringLiteral("2004"), QStringLiteral("1")),
            QStringLiteral("開始年は2005年以降である必要があります"), {}, 1 },
        { jv, setup(QStringLiteral("20x2"), QStringLiteral("1")), QStringLiteral("開始年の指定が不正です"), {}, 1 },
        { jv, setup(QStringLiteral("2022"), QString()), QStringLiteral("開始月の指定が不正です"), {}, 1 },
        { jv, setup(QStringLiteral("2022"), QStringLiteral("1"), false),
            QStringLiteral("取得対象データ種別が指定されていません"), {}, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.isEmpty() ? c.fromTime.toStdString() : c.message.toStdString());
        const ImportRequest r = rig.engine(c.family).resolve(c.p);
        EXPECT_EQ(r.message, c.message);
        if (c.message.isEmpty()) {
            EXPECT_EQ(r.dataSpec, QStringLiteral("RACE"));
            EXPECT_EQ(r.fromTime, c.fromTime);
            EXPECT_EQ(r.option, c.option);
        }
    }
    // a refused request changes nothing
    EXPECT_EQ(rig.engine(jv).runImport(setup(QStringLiteral("1985"), QStringLiteral("1"))), -900);
    EXPECT_EQ(rig.config->RACE, QStringLiteral("20240105185959"));
}

} // namespace
