/*
 * Checks the database layer from the bottom up against real SQLite files in temporary folders. It
 * begins with statements, bindings, transactions and date reading, then covers creating the race
 * databases and opening, closing and compacting them through TdmdQX. The last tests follow record
 * deletion from the text of the input boxes through the confirming question to the three tables.
 * In most tests createRaceDatabases runs first and openAtStart second, because the connections
 * need existing files. Rows are inserted directly, so each test knows which ones must survive.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "app/errorlog.h"
#include "base/resultcodes.h"
#include "import/dbschema.h"
#include "import/datamodule.h"
#include "import/sqlitedb.h"
#include "importtestsupport.h"
#include "testsupport.h"

using namespace mirvek;

namespace {

// Gives the first column of the first row, or -1 if the step yields none. COUNT(*) always yields a
// row, so -1 can't be mistaken for an empty table. EXPECT is used because a function with a result
// can't contain an ASSERT.
qint64 count(SqliteDatabase &db, const QString &sql)
{
    SqliteStatement st = db.prepare(sql);
    EXPECT_TRUE(st.isValid()) << db.lastError().toStdString();
    if (st.step() != SqliteStatement::Step::Row)
        return -1;
    return st.columnInt64(0);
}

// A failed ASSERT leaves only this helper: the calling test is marked as failed but runs on.
void insertRace(SqliteDatabase &db, const QString &date, const QString &course, int race)
{
    SqliteStatement st = db.prepare(QStringLiteral(
        "INSERT INTO \"レース詳細\" (\"開催年月日\", \"競馬場コード\", \"レース番号\") VALUES (?, ?, ?)"));
    st.bind(1, date);
    st.bind(2, course);
    st.bind(3, race);
    ASSERT_TRUE(st.exec()) << db.lastError().toStdString();
}

} // namespace

TEST(SqliteDatabase, BindsValuesAndRollsBackUncommittedTransactions)
{
    test::TempProgramFolder home;
    SqliteDatabase db;
    ASSERT_TRUE(db.open(home.filePath(QStringLiteral("t.db")), SqliteDatabase::OpenMode::CreateIfMissing));
    ASSERT_TRUE(db.exec(QStringLiteral("CREATE TABLE t (a TEXT, b INTEGER, d TEXT)")));
    {
        SqliteTransaction tx(db);
        ASSERT_TRUE(tx.ok());
        SqliteStatement ins = db.prepare(QStringLiteral("INSERT INTO t VALUES (:a, :b, :d)"));
        // A value that looks like SQL stays a value.
        ins.bind(QStringLiteral(":a"), QStringLiteral("x'); DROP TABLE t; --"));
        ins.bind(QStringLiteral(":b"), qint64(7));
        ins.bind(QStringLiteral(":d"), QDate(2024, 1, 6));
        ASSERT_TRUE(ins.exec());
        // Without this commit the end of the block would undo the insert, as the next block shows.
        ASSERT_TRUE(tx.commit());
    }
    {
        // This transaction is left without a commit on purpose, so its destructor has to undo the
        // insert.
        SqliteTransaction tx(db);
        ASSERT_TRUE(db.exec(QStringLiteral("INSERT INTO t VALUES ('gone', 1, NULL)")));
    } // rolled back
    SqliteStatement sel = db.prepare(QStringLiteral("SELECT a, b, d FROM t"));
    ASSERT_EQ(sel.step(), SqliteStatement::Step::Row);
    EXPECT_EQ(sel.columnText(0), QStringLiteral("x'); DROP TABLE t; --"));
    EXPECT_EQ(sel.columnInt(1), 7);
    // The date was bound as a QDate and is stored as ISO text. Such text sorts in date order, so
    // ranges can be compared as plain strings.
    EXPECT_EQ(sel.columnText(2), QStringLiteral("2024-01-06"));
    EXPECT_EQ(sel.columnDate(2), QDate(2024, 1, 6));
    // Only the committed row is left; the row named gone would appear here if the rollback had not
    // happened.
    EXPECT_EQ(sel.step(), SqliteStatement::Step::Done);
    // Bad SQL shows up at prepare as an invalid statement, with the reason in lastError.
    EXPECT_FALSE(db.prepare(QStringLiteral("SELEC nonsense")).isValid());
    EXPECT_FALSE(db.lastError().isEmpty());
}

// Uses QDate::fromString as the yardstick: for each stored value columnDate must give the same
// date, or the same invalid one. The list mixes a valid date with an impossible day, year zero,
// missing zeros, other separators, full-width digits, a leading space and an empty string.
TEST(SqliteDatabase, DatesReadAsTheDateFormatReadsThem)
{
    test::TempProgramFolder home;
    SqliteDatabase db;
    ASSERT_TRUE(db.open(home.filePath(QStringLiteral("t.db")), SqliteDatabase::OpenMode::CreateIfMissing));
    // The column has no declared type, so SQLite converts nothing on insert and the number added
    // later stays an integer.
    ASSERT_TRUE(db.exec(QStringLiteral("CREATE TABLE t (d)")));
    const QString texts[] = { QStringLiteral("2024-01-06"), QStringLiteral("2024-02-30"), QStringLiteral("0000-01-01"),
        QStringLiteral("2024-1-6"), QStringLiteral("2024/01/06"), QStringLiteral("2024-01-0x"),
        QStringLiteral("２０２４-01-06"), QStringLiteral(" 2024-01-06"), QString() };
    SqliteStatement ins = db.prepare(QStringLiteral("INSERT INTO t VALUES (?1)"));
    for (const QString &t : texts) {
        ins.bind(1, t);
        ASSERT_TRUE(ins.exec());
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        ins.reset();
    }
    ASSERT_TRUE(db.exec(QStringLiteral("INSERT INTO t VALUES (20240106)")));
    SqliteStatement sel = db.prepare(QStringLiteral("SELECT d FROM t ORDER BY rowid"));
    int rows = 0;
    while (sel.step() == SqliteStatement::Step::Row) {
        SCOPED_TRACE(sel.columnText(0).toStdString());
        EXPECT_EQ(sel.columnDate(0), QDate::fromString(sel.columnText(0), QStringLiteral("yyyy-MM-dd")));
        ++rows;
    }
    // Nine texts and one integer. The count also makes sure that the loop above compared
    // something.
    EXPECT_EQ(rows, 10);
}

TEST(RaceDatabases, CreatedWithKeysAndSeededCodeTables)
{
    test::TempProgramFolder home;
    const QString dbFolder = home.filePath(QStringLiteral("db"));
    QString error;
    ASSERT_TRUE(createRaceDatabases(dbFolder, &error)) << error.toStdString();
    // Running it again keeps what is there.
    ASSERT_TRUE(createRaceDatabases(dbFolder, &error)) << error.toStdString();

    TdmdQX dm(dbFolder);
    test::RecordingMessenger messenger;
    // Opening needs the files to exist, so it comes after the creation, and an empty error list
    // confirms that all were found.
    ASSERT_EQ(dm.openAtStart(&messenger, nullptr), rc::Ok);
    EXPECT_TRUE(messenger.errors.isEmpty());
    EXPECT_EQ(count(dm.code(),
                  QStringLiteral("SELECT COUNT(*) FROM \"競馬場コード\" WHERE \"競馬場コード\" = '05' AND "
                                 "\"場略名(3文字)\" = '東京'")),
        1);
    // The code tables must be filled by the creation itself, since this test adds no rows to them.
    for (const char *table : { "競走種別コード", "競走条件コード", "重量種別コード", "競走記号コード", "グレードコード",
             "馬場状態コード", "天候コード", "トラックコード", "毛色コード", "馬記号コード", "コンボ用競馬場コード" }) {
        SCOPED_TRACE(table);
        EXPECT_GT(count(dm.code(), QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(QString::fromUtf8(table))), 0);
    }
    EXPECT_EQ(count(dm.code(),
                  QStringLiteral("SELECT COUNT(*) FROM \"競走種別コード\" WHERE \"競走種別コード\" = 13 AND "
                                 "\"略名(6文字)\" <> '' AND \"略名(8文字)\" <> ''")),
        1);

    insertRace(dm.race(), QStringLiteral("2024-01-06"), QStringLiteral("06"), 1);
    // Repeats date, course and race number of the row just inserted, which together must be
    // unique.
    SqliteStatement dup
        = dm.race().prepare(QStringLiteral("INSERT INTO \"レース詳細\" (\"開催年月日\", \"競馬場コード\", "
                                           "\"レース番号\") VALUES ('2024-01-06', '06', 1)"));
    EXPECT_FALSE(dup.exec()) << "primary key must refuse a second row";
    // The real-time connection sees the committed row of the other connection.
    EXPECT_EQ(count(dm.realtimeRace(), QStringLiteral("SELECT COUNT(*) FROM \"レース詳細\"")), 1);
    // A result of 0, not -1, shows that the table exists and starts empty.
    EXPECT_EQ(count(dm.runners(), QStringLiteral("SELECT COUNT(*) FROM \"馬毎レース情報\"")), 0);
    EXPECT_EQ(count(dm.race(), QStringLiteral("SELECT COUNT(*) FROM \"払戻\" WHERE \"返還フラグ　3連単\" = 1")), 0);
}

TEST(TdmdQX, OpenAtStartReportsEachMissingFileAndOpensTheRest)
{
    test::TempProgramFolder home;
    const QString dbFolder = home.filePath(QStringLiteral("db"));
    ASSERT_TRUE(createRaceDatabases(dbFolder));
    // Two of the created files are removed, so the start has to cope with gaps and not with an
    // empty folder.
    QFile::remove(QDir(dbFolder).filePath(QStringLiteral("code.db")));
    QFile::remove(QDir(dbFolder).filePath(QStringLiteral("racese.db")));

    TdmdQX dm(dbFolder);
    // Constructing the object opens nothing; the connections appear with openAtStart.
    EXPECT_FALSE(dm.race().isOpen());
    test::RecordingMessenger messenger;
    // Missing files don't change the result. They are reported through the messenger, one error
    // each, and the connections they concern stay closed.
    EXPECT_EQ(dm.openAtStart(&messenger, nullptr), rc::Ok);
    EXPECT_EQ(messenger.errors,
        QStringList({ QStringLiteral("指定されたデータベースファイルが存在しません ： Code"),
            QStringLiteral("指定されたデータベースファイルが存在しません ： Racese") }));
    EXPECT_TRUE(dm.race().isOpen());
    EXPECT_TRUE(dm.realtimeRace().isOpen());
    EXPECT_FALSE(dm.code().isOpen());
    EXPECT_FALSE(dm.runners().isOpen());

    dm.closeRaceAndRunners();
    EXPECT_FALSE(dm.race().isOpen());
    // The real-time connection is separate from the ordinary one to the race table, so closing the
    // latter must leave it open.
    EXPECT_TRUE(dm.realtimeRace().isOpen());
    // Returns true although racese.db was removed above and nothing in this test restores it.
    EXPECT_TRUE(dm.reopenRaceAndRunners());
    EXPECT_TRUE(dm.race().isOpen());
    dm.closeAll();
    EXPECT_FALSE(dm.realtimeRace().isOpen());
    EXPECT_TRUE(dm.reopenAll());
    EXPECT_TRUE(dm.realtimeRace().isOpen());
}

// Follows compaction through success, a file in use, a file that is no database and a missing
// file. In each failing case with a source, its bytes must be the same afterwards.
TEST(TdmdQX, CompactionReplacesTheFileAndKeepsTheSourceOnFailure)
{
    test::TempProgramFolder home;
    const QString dbFolder = home.filePath(QStringLiteral("db"));
    ASSERT_TRUE(createRaceDatabases(dbFolder));
    TdmdQX dm(dbFolder);
    ASSERT_EQ(dm.openAtStart(nullptr, nullptr), rc::Ok);
    {
        // One transaction holds all twelve inserts, so the rows are committed together before the
        // file is compacted.
        SqliteTransaction tx(dm.race());
        for (int i = 1; i <= 12; ++i)
            insertRace(dm.race(), QStringLiteral("2024-01-06"), QStringLiteral("06"), i);
        ASSERT_TRUE(tx.commit());
    }
    // Occupy the name "race.db0" so the first free one is "race.db1".
    home.writeFile(QStringLiteral("db/race.db0"), "keep");
    // Compaction needs the file to itself; the second attempt below fails because the connections
    // are open again.
    dm.closeAll();
    QString error;
    EXPECT_EQ(TdmdQX::compactFile(dm.raceFile(), &error), rc::Ok) << error.toStdString();
    // This is race.db1, the working file: it must be gone once the source has been replaced.
    EXPECT_FALSE(QFileInfo::exists(dm.raceFile() + QStringLiteral("1")));
    // A file that already has the wanted name belongs to someone else and must be neither
    // overwritten nor deleted.
    EXPECT_EQ(home.readFile(QStringLiteral("db/race.db0")), QByteArray("keep"));
    ASSERT_TRUE(dm.reopenAll());
    EXPECT_EQ(count(dm.race(), QStringLiteral("SELECT COUNT(*) FROM \"レース詳細\"")), 12);

    // While another connection holds the file open the source stays as it was.
    const QByteArray before = home.readFile(QStringLiteral("db/race.db"));
    EXPECT_EQ(TdmdQX::compactFile(dm.raceFile(), &error), rc::Failed);
    EXPECT_EQ(home.readFile(QStringLiteral("db/race.db")), before);
    EXPECT_EQ(count(dm.race(), QStringLiteral("SELECT COUNT(*) FROM \"レース詳細\"")), 12);

    // A file that is not a database fails and stays.
    home.writeFile(QStringLiteral("db/broken.db"), QByteArray(4096, 'x'));
    EXPECT_EQ(TdmdQX::compactFile(home.filePath(QStringLiteral("db/broken.db"))), rc::Failed);
    EXPECT_EQ(home.readFile(QStringLiteral("db/broken.db")), QByteArray(4096, 'x'));
    // The failed attempt must not leave its working file behind either.
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("db/broken.db0"))));
    EXPECT_EQ(TdmdQX::compactFile(home.filePath(QStringLiteral("db/none.db"))), rc::Failed);
}

// Each case gives the state of the check box and six texts, then the expected message, box and
// range. A blank or starred lower end means 0001-01-01, a blank or starred upper end 2099-12-31.
TEST(TdmdQX, DeleteRangeValidation)
{
    struct Case
    {
        bool checked;
        // Year, month and day of the lower end, followed by the same three for the upper end.
        const char *f[6];
        const char *message;
        // Index of the box at fault: 0 to 5 for the texts in order, 6 for the unticked selection,
        // and -1 when the range is valid.
        int field;
        const char *from;
        const char *to;
    };
    // A partly filled end is widened outwards. From 2010-5-3 to 2011 runs until 2011-12-31, and an
    // upper end of month 2 stops at the 28th in 2010 but at the 29th in 2012. Readable numbers
    // that form no date, such as 2010-2-30, are blamed on the year box of their own side.
    const Case cases[] = {
        { false, { "", "", "", "", "", "" }, "削除対象を選択して下さい", 6, "", "" },
        { true, { "", "", "", "", "", "" }, "", -1, "0001-01-01", "2099-12-31" },
        { true, { "*", "*", "*", "*", "*", "*" }, "", -1, "0001-01-01", "2099-12-31" },
        { true, { "2010", "", "", "2010", "2", "" }, "", -1, "2010-01-01", "2010-02-28" },
        { true, { "2012", "2", "", "2012", "2", "" }, "", -1, "2012-02-01", "2012-02-29" },
        { true, { "2010", "5", "3", "2011", "", "" }, "", -1, "2010-05-03", "2011-12-31" },
        { true, { "20x0", "", "", "", "", "" }, "年を正しく指定して下さい", 0, "", "" },
        { true, { "2010", "a", "", "", "", "" }, "月を正しく指定して下さい", 1, "", "" },
        { true, { "", "", "", "2010", "1", "-3" }, "日を正しく指定して下さい", 5, "", "" },
        { true, { "", "3", "", "", "", "" }, "月を指定する場合は年の指定も必要です", 0, "", "" },
        { true, { "", "", "3", "", "", "" }, "日を指定する場合は年の指定も必要です", 0, "", "" },
        { true, { "2010", "", "3", "", "", "" }, "日を指定する場合は月の指定も必要です", 1, "", "" },
        { true, { "", "", "", "", "4", "" }, "月を指定する場合は年の指定も必要です", 3, "", "" },
        { true, { "2010", "2", "30", "", "", "" }, "日付の値が不正です", 0, "", "" },
        { true, { "2010", "13", "", "", "", "" }, "日付の値が不正です", 0, "", "" },
        { true, { "", "", "", "2010", "0", "" }, "日付の値が不正です", 3, "", "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2/%3-%4/%5/%6")
                         .arg(QLatin1String(c.f[0]), QLatin1String(c.f[1]), QLatin1String(c.f[2]),
                             QLatin1String(c.f[3]), QLatin1String(c.f[4]), QLatin1String(c.f[5]))
                         .toStdString());
        const auto r = TdmdQX::validateDeleteRange(c.checked, QLatin1String(c.f[0]), QLatin1String(c.f[1]),
            QLatin1String(c.f[2]), QLatin1String(c.f[3]), QLatin1String(c.f[4]), QLatin1String(c.f[5]));
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        EXPECT_EQ(r.field, c.field);
        // On an error both dates are expected as empty text, so a refused input never carries a
        // usable range.
        EXPECT_EQ(isoDate(r.from), QLatin1String(c.from));
        EXPECT_EQ(isoDate(r.to), QLatin1String(c.to));
    }
}

TEST(TdmdQX, DeleteRecordsRunsTheThreeTablesInOrderAndStopsOnCancel)
{
    test::TempProgramFolder home;
    const QString dbFolder = home.filePath(QStringLiteral("db"));
    ASSERT_TRUE(createRaceDatabases(dbFolder));
    TdmdQX dm(dbFolder);
    ASSERT_EQ(dm.openAtStart(nullptr, nullptr), rc::Ok);
    // Puts the same four dates into each of the three tables. Two are the exact ends of the range
    // deleted below and two lie one day outside it, so an end treated wrongly changes the result.
    const auto fill = [&] {
        for (const char *date : { "2009-12-31", "2010-01-01", "2010-02-28", "2010-03-01" }) {
            const QString d = QLatin1String(date);
            insertRace(dm.race(), d, QStringLiteral("05"), 1);
            SqliteStatement se = dm.runners().prepare(
                QStringLiteral("INSERT INTO \"馬毎レース情報\" (\"開催年月日\", \"競馬場コード\", \"レース番号\", "
                               "\"馬番\") VALUES (?, '05', 1, 1)"));
            se.bind(1, d);
            ASSERT_TRUE(se.exec());
            SqliteStatement hr = dm.race().prepare(QStringLiteral(
                "INSERT INTO \"払戻\" (\"開催年月日\", \"競馬場コード\", \"レース番号\") VALUES (?, '05', 1)"));
            hr.bind(1, d);
            ASSERT_TRUE(hr.exec());
        }
    };
    fill();
    test::RecordingMessenger messenger;
    // Cancel pressed while the first statement runs: the runners stay.
    int asked = 0;
    // The callback answers false the first time and true from the second, so the first table is
    // finished and the run stops before the next.
    EXPECT_EQ(dm.deleteRecords(QDate(2010, 1, 1), QDate(2010, 2, 28), &messenger, nullptr, [&] { return ++asked > 1; }),
        rc::Cancelled);
    EXPECT_EQ(messenger.infos, QStringList(QStringLiteral("キャンセルされました")));
    // The deletion already done is kept after a cancel: two of the four races are gone, while the
    // other two tables are untouched.
    EXPECT_EQ(count(dm.race(), QStringLiteral("SELECT COUNT(*) FROM \"レース詳細\"")), 2);
    EXPECT_EQ(count(dm.runners(), QStringLiteral("SELECT COUNT(*) FROM \"馬毎レース情報\"")), 4);
    EXPECT_EQ(count(dm.race(), QStringLiteral("SELECT COUNT(*) FROM \"払戻\"")), 4);

    messenger.infos.clear();
    std::vector<int> steps;
    // An empty cancel callback is allowed and lets the run finish. The race table has already lost
    // its rows, so this also covers a deletion that finds nothing.
    EXPECT_EQ(dm.deleteRecords(
                  QDate(2010, 1, 1), QDate(2010, 2, 28), &messenger, nullptr, {}, [&](int n) { steps.push_back(n); }),
        rc::Ok);
    EXPECT_EQ(messenger.infos, QStringList(QStringLiteral("レコード削除を完了しました")));
    // The progress callback gets the number of each table in turn and then 0 at the end.
    EXPECT_EQ(steps, (std::vector<int> { 1, 2, 3, 0 }));
    for (const char *table : { "レース詳細", "馬毎レース情報", "払戻" }) {
        // The runners live in a database of their own. Both names are read as Latin-1 here, which
        // garbles them in the same way, so the comparison still holds.
        SqliteDatabase &db = QLatin1String(table) == QLatin1String("馬毎レース情報") ? dm.runners() : dm.race();
        SqliteStatement st = db.prepare(
            QStringLiteral("SELECT group_concat(\"開催年月日\") FROM \"%1\" ORDER BY 1").arg(QString::fromUtf8(table)));
        ASSERT_EQ(st.step(), SqliteStatement::Step::Row);
        // Both ends of the range belong to it: the dates equal to them are gone, their outer
        // neighbours remain.
        EXPECT_EQ(st.columnText(0), QStringLiteral("2009-12-31,2010-03-01")) << table;
    }

    // A failing statement is logged with its process name and ends the run.
    TErrorLog log(home.path(), false);
    log.setDialogFlag(false);
    // With the connection closed the first deletion can't run, which is the failure wanted here.
    dm.closeRaceAndRunners();
    EXPECT_EQ(dm.deleteRecords(QDate(1, 1, 1), QDate(2099, 12, 31), &messenger, &log), rc::Unexpected);
    EXPECT_TRUE(log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("レコード削除")));
}

TEST(TdmdQX, RecordDeletionAsksBeforeDeletingAndRefusesBadFieldsFirst)
{
    test::TempProgramFolder home;
    const QString dbFolder = home.filePath(QStringLiteral("db"));
    ASSERT_TRUE(createRaceDatabases(dbFolder));
    TdmdQX dm(dbFolder);
    ASSERT_EQ(dm.openAtStart(nullptr, nullptr), rc::Ok);
    insertRace(dm.race(), QStringLiteral("2010-02-28"), QStringLiteral("05"), 1);
    insertRace(dm.race(), QStringLiteral("2010-03-01"), QStringLiteral("05"), 1);
    // Stands for a box left blank.
    const QString e;
    test::RecordingMessenger messenger;
    int focus = 0;
    // A month without a year is refused before any question.
    EXPECT_EQ(dm.runRecordDeletion(true, e, QStringLiteral("2"), e, e, e, e, &messenger, nullptr, &focus), rc::Failed);
    EXPECT_EQ(messenger.warnings, QStringList(QStringLiteral("月を指定する場合は年の指定も必要です")));
    EXPECT_EQ(focus, 0);
    // The input is checked first, so nobody is asked to confirm a range that can't be used.
    EXPECT_TRUE(messenger.questions.isEmpty());
    // "No" deletes nothing.
    messenger.answer = false;
    // Year 2010 up to month 2 of 2010 means 2010-01-01 to 2010-02-28, which covers one of the two
    // rows.
    EXPECT_EQ(dm.runRecordDeletion(true, QStringLiteral("2010"), e, e, QStringLiteral("2010"), QStringLiteral("2"), e,
                  &messenger, nullptr, &focus),
        rc::Cancelled);
    EXPECT_EQ(messenger.questions,
        QStringList(QStringLiteral("削除すると元に戻す事はできません。\r\n本当に削除してもよろしいですか?")));
    // Both rows are still there, so the deletion waits for the answer.
    EXPECT_EQ(count(dm.race(), QStringLiteral("SELECT COUNT(*) FROM \"レース詳細\"")), 2);
    messenger.answer = true;
    EXPECT_EQ(dm.runRecordDeletion(true, QStringLiteral("2010"), e, e, QStringLiteral("2010"), QStringLiteral("2"), e,
                  &messenger, nullptr, &focus),
        rc::Ok);
    // The row of 2010-02-28 is deleted and the one of the following day, 2010-03-01, stays.
    EXPECT_EQ(count(dm.race(), QStringLiteral("SELECT COUNT(*) FROM \"レース詳細\"")), 1);
}
