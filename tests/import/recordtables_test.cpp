/*
 * Feeds hand-built records to TJVTables and TNVTables and checks what reaches the race databases,
 * the odds and real-time day files, the TU file and the error log. The builders ra(), se(), hr()
 * and odds() return well-formed records, which a test then varies or spoils with put(). The usual
 * order is openTables() for a kind, reflectRecord() for its records, then closeTables() with true
 * to commit or false to roll back; real-time records have matching calls of their own. The fixture
 * gives each test a new folder, so tests share no rows or files.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "app/errorlog.h"
#include "base/resultcodes.h"
#include "base/sjis.h"
#include "import/dbschema.h"
#include "import/datamodule.h"
#include "import/jvtables.h"
#include "import/nvtables.h"
#include "import/sqlitedb.h"
#include "recordbuilder.h"
#include "testsupport.h"

using namespace mirvek;
using test::makeRecord;
using test::put;

namespace {

// Creates the databases before the data module opens them; a test body therefore starts with empty
// tables and an open connection.
class RecordTablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(createRaceDatabases(home.filePath(QStringLiteral("db"))));
        dm.setDatabaseFolder(home.filePath(QStringLiteral("db")));
        ASSERT_EQ(dm.openAtStart(nullptr, nullptr), rc::Ok);
        log.setDialogFlag(false);
    }

    // Returns the first column of the first row. Without a row the result is a null QVariant,
    // which reads as 0 or as empty text, so a test that must tell "no row" from "zero" has to
    // count with rows() as well.
    QVariant value(SqliteDatabase &db, const QString &sql)
    {
        SqliteStatement st = db.prepare(sql);
        EXPECT_TRUE(st.isValid()) << db.lastError().toStdString();
        if (st.step() != SqliteStatement::Step::Row)
            return {};
        return st.value(0);
    }
    qint64 rows(SqliteDatabase &db, const QString &table)
    {
        return value(db, QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table)).toLongLong();
    }
    QString logText() const { return log.lines().join(QLatin1Char('\n')); }

    // Declared first because log is built from home.path(), and destroyed last, after the data
    // module and the log that use the folder.
    test::TempProgramFolder home;
    TdmdQX dm;
    TErrorLog log { home.path(), false };
};

// Positions are 1-based, as put() takes them. The values are the ones the column test expects
// back, and the departure time 1525 and creation date 2024-01-10 are relied on by other tests too.
// The race number is a parameter because it tells the rows of several records apart.
QByteArray ra(char stage = '2', const char *race = "11")
{
    QByteArray r = makeRecord("RA", 1272, stage, "20240110", "20240106", "06", race);
    put(r, 615, "A");
    put(r, 617, "13");
    put(r, 619, "N20");
    put(r, 622, "4");
    put(r, 635, "999");
    put(r, 698, "2500");
    put(r, 706, "17");
    put(r, 710, "A ");
    put(r, 874, "1525");
    put(r, 882, "16");
    put(r, 884, "16");
    put(r, 888, "1");
    put(r, 889, "1");
    // A blank code: the column test expects "0" for ダート馬場状態コード, not an empty text.
    put(r, 890, " ");
    return r;
}

// The record belongs to race 11 of course 06 on 2024-01-06, the defaults of makeRecord(); the
// horse number and registration number are open so that tests can spoil them.
QByteArray se(const char *horse, const char *reg = "2019100001")
{
    QByteArray r = makeRecord("SE", 555);
    put(r, 28, "3");
    put(r, 29, horse);
    put(r, 31, reg);
    // The name field is 36 bytes wide and padded with blanks. The six characters take two bytes
    // each in Shift-JIS, so 12 bytes of name are followed by 24 blanks.
    QByteArray name = test::sjis(QStringLiteral("ドウデュース"));
    name.append(QByteArray(36 - name.size(), ' '));
    put(r, 41, name);
    put(r, 297, "01126");
    put(r, 332, "0");
    put(r, 335, "01");
    return r;
}

// Sets single flags and entries near the ends of their groups, so that an offset or entry width
// that is wrong by one shows up in the column test.
QByteArray hr()
{
    QByteArray r = makeRecord("HR", 719, '1');
    put(r, 22, "05");
    put(r, 24, "08");
    put(r, 28, "16");
    put(r, 30, "15");
    put(r, 50, "1"); // 単勝 refunded
    put(r, 58, "1"); // 3連単 refunded
    // The flag of horse n is at 59 + n - 1, so horse 7 is at 65 and horse 28 at 86. The frame
    // flags start right after, at 87, which puts frame 8 at 94.
    put(r, 59 + 6, "1"); // horse 7 refunded
    put(r, 59 + 27, "1"); // horse 28
    put(r, 87 + 7, "1"); // frame 8
    put(r, 95, "1"); // same frame 1-1
    put(r, 103, "05000000250"); // 単勝 1: horse 05, 250 yen
    // Entries of this group are 13 bytes apart. With a blank number the entry counts as unused, so
    // its letters must not get the record rejected; the same letters behind number 05 do.
    put(r, 103 + 13, "  ABCDEFGHI"); // 単勝 2: blank number, payout not a number
    // The seventh entry, at 16 bytes each, starts at 390. Its text is a 4-digit number followed by
    // a 9-digit payout: "0512" and "000001230", read as 1230.
    put(r, 294 + 6 * 16, "0512000001230"); // ワイド 7
    // The sixth and last entry, at 19 bytes each, starts at 699 and ends at 717, directly before
    // CR LF. The number takes 6 digits here and the payout 9.
    put(r, 604 + 5 * 19, "051203000123456"); // 3連単 6
    return r;
}

// Builds an odds record whose body is one repeated character; a different fill makes two records
// for the same race distinguishable in the day file.
QByteArray odds(const char *kind, int length, const char *date, const char *course, const char *race,
    const char *created = "20240106", const char *announced = "01061000", char fill = '1')
{
    QByteArray r = makeRecord(kind, length, '1', created, date, course, race);
    // Keeps the 27 header bytes and the CR LF: for length 962 the fill covers 933 bytes. The
    // announcement time is put in afterwards, since the fill would overwrite it.
    r.replace(27, length - 29, QByteArray(length - 29, fill));
    put(r, 28, announced);
    return r;
}

// Drops CR LF, giving the form in which odds lines are compared and handed to
// insertPredictedOddsLine().
QByteArray line(const QByteArray &record)
{
    return record.chopped(2);
}

} // namespace

// Takes one record of each database kind through open, reflect and commit, then compares the
// columns with the values set by the builders.
TEST_F(RecordTablesTest, RaceRunnerAndPayoutColumnsTakeTheirFields)
{
    TJVTables t(dm, &log, home.path());
    ASSERT_EQ(t.openTables(QStringLiteral("RA")), rc::Ok);
    ASSERT_EQ(t.reflectRecord(ra()), rc::Ok);
    ASSERT_EQ(t.closeTables(QStringLiteral("RA"), true), rc::Ok);
    SqliteStatement st = dm.race().prepare(
        QStringLiteral("SELECT \"データ区分\", \"データ作成年月日\", \"開催年月日\", \"競馬場コード\", \"レース番号\", "
                       "\"グレードコード\", \"競走種別コード\", \"競走記号コード\", \"重量種別コード\", "
                       "\"競走条件コード最若年条件\", \"距離\", \"トラックコード\", \"コース区分\", \"発走時刻\", "
                       "\"登録頭数\", \"出走頭数\", \"天候コード\", \"芝馬場状態コード\", \"ダート馬場状態コード\" "
                       "FROM \"レース詳細\""));
    ASSERT_EQ(st.step(), SqliteStatement::Step::Row);
    // The order must follow the column list of the SELECT. "A " keeps its trailing blank as a
    // code, unlike the horse name further down, which loses its padding.
    const QVariantList expected = { QStringLiteral("2"), QStringLiteral("2024-01-10"), QStringLiteral("2024-01-06"),
        QStringLiteral("06"), 11, QStringLiteral("A"), 13, QStringLiteral("N20"), 4, 999, 2500, 17,
        QStringLiteral("A "), QStringLiteral("1525"), 16, 16, 1, QStringLiteral("1"), QStringLiteral("0") };
    // Compared as text, so an integer column matches whichever QVariant type the expected value
    // has.
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(st.value(i).toString(), expected[i].toString()) << st.columnName(i).toStdString();

    ASSERT_EQ(t.openTables(QStringLiteral("SE")), rc::Ok);
    ASSERT_EQ(t.reflectRecord(se("07")), rc::Ok);
    // A runner without a registration number is not stored.
    ASSERT_EQ(t.reflectRecord(se("08", "0000000000")), rc::Ok);
    ASSERT_EQ(t.closeTables(QStringLiteral("SE"), true), rc::Ok);
    EXPECT_EQ(rows(dm.runners(), QStringLiteral("馬毎レース情報")), 1);
    SqliteStatement r
        = dm.runners().prepare(QStringLiteral("SELECT \"枠番\", \"馬番\", \"血統登録番号\", \"馬名\", \"騎手コード\", "
                                              "\"異常区分コード\", \"確定着順\" FROM \"馬毎レース情報\""));
    ASSERT_EQ(r.step(), SqliteStatement::Step::Row);
    EXPECT_EQ(r.columnInt(0), 3);
    EXPECT_EQ(r.columnInt(1), 7);
    EXPECT_EQ(r.columnInt64(2), 2019100001);
    // The 24 padding blanks of the field are gone.
    EXPECT_EQ(r.columnText(3), QStringLiteral("ドウデュース"));
    EXPECT_EQ(r.columnInt(4), 1126);
    EXPECT_EQ(r.columnInt(5), 0);
    EXPECT_EQ(r.columnInt(6), 1);

    ASSERT_EQ(t.openTables(QStringLiteral("HR")), rc::Ok);
    ASSERT_EQ(t.reflectRecord(hr()), rc::Ok);
    ASSERT_EQ(t.closeTables(QStringLiteral("HR"), true), rc::Ok);
    // No WHERE is needed because a single HR record has been stored.
    const auto col = [&](const char *name) {
        return value(dm.race(), QStringLiteral("SELECT \"%1\" FROM \"払戻\"").arg(QString::fromUtf8(name)));
    };
    EXPECT_EQ(col("開催回").toInt(), 5);
    EXPECT_EQ(col("開催日目").toInt(), 8);
    EXPECT_EQ(col("登録頭数").toInt(), 16);
    EXPECT_EQ(col("出走頭数").toInt(), 15);
    EXPECT_EQ(col("返還フラグ　単勝").toInt(), 1);
    EXPECT_EQ(col("返還フラグ　複勝").toInt(), 0);
    EXPECT_EQ(col("返還フラグ　3連単").toInt(), 1);
    EXPECT_EQ(col("返還馬番情報7").toInt(), 1);
    // Horse 6 is the neighbour of the flag that is set; a position wrong by one would show here.
    EXPECT_EQ(col("返還馬番情報6").toInt(), 0);
    EXPECT_EQ(col("返還馬番情報28").toInt(), 1);
    EXPECT_EQ(col("返還枠番情報8").toInt(), 1);
    EXPECT_EQ(col("返還同枠情報1").toInt(), 1);
    EXPECT_EQ(col("単勝払戻馬番1").toString(), QStringLiteral("05"));
    EXPECT_EQ(col("単勝払戻払戻金1").toLongLong(), 250);
    // The blank number is stored as it came, while the unreadable payout beside it becomes 0.
    EXPECT_EQ(col("単勝払戻馬番2").toString(), QStringLiteral("  "));
    EXPECT_EQ(col("単勝払戻払戻金2").toLongLong(), 0);
    EXPECT_EQ(col("ワイド払戻組番7").toString(), QStringLiteral("0512"));
    EXPECT_EQ(col("ワイド払戻払戻金7").toLongLong(), 1230);
    EXPECT_EQ(col("3連単払戻組番6").toString(), QStringLiteral("051203"));
    EXPECT_EQ(col("3連単払戻払戻金6").toLongLong(), 123456);
    EXPECT_TRUE(log.lines().isEmpty());
}

// Two unusable creation dates end differently. Zeros are accepted and stored as 1980-01-01;
// "20241399", with month 13, gets the record rejected. Both records have the same key, so the
// second query also shows that the rejected one left the row alone.
TEST_F(RecordTablesTest, UnreadableCreationDateCountsAs1980ForAccumulatedRecords)
{
    TJVTables t(dm, &log, home.path());
    ASSERT_EQ(t.openTables(QStringLiteral("RA")), rc::Ok);
    QByteArray r = ra();
    put(r, 4, "00000000");
    ASSERT_EQ(t.reflectRecord(r), rc::Ok);
    EXPECT_EQ(value(dm.race(), QStringLiteral("SELECT \"データ作成年月日\" FROM \"レース詳細\"")).toString(),
        QStringLiteral("1980-01-01"));
    put(r, 4, "20241399"); // not a date: the record is set aside, never stored with a null date
    EXPECT_EQ(t.reflectRecord(r), rc::Failed);
    EXPECT_TRUE(t.lastRecordRejected());
    EXPECT_EQ(value(dm.race(), QStringLiteral("SELECT \"データ作成年月日\" FROM \"レース詳細\"")).toString(),
        QStringLiteral("1980-01-01"));
    (void)t.closeTables(QStringLiteral("RA"), true);
}

// Each case spoils one thing in an otherwise valid record, so the failure can be put down to that
// field. Records of a kind the class does not handle are a separate outcome: they return
// KindNotHandled and log nothing.
TEST_F(RecordTablesTest, BadRecordsAreRejectedLoggedAndChangeNothing)
{
    struct Case
    {
        const char *name;
        QByteArray record;
        int result;
        const char *process;
    };
    // Leaves 1002 bytes instead of 1272, still properly ended with CR LF, so the length itself has
    // to be checked.
    QByteArray shortRa = ra().left(1000) + "\r\n";
    QByteArray letterRace = ra();
    put(letterRace, 26, "1X");
    QByteArray badDate = ra();
    put(badDate, 12, "20240231");
    QByteArray pathCourse = ra();
    // Course codes also become part of file names, such as WE06.dat, where path characters must
    // not turn up.
    put(pathCourse, 20, "./");
    QByteArray hrFlag = hr();
    put(hrFlag, 53, "x");
    QByteArray seHorse = se("0a");
    const QByteArray truncatedO1 = odds("O1", 962, "20240106", "06", "01").left(900) + "\r\n";
    // Values that would be stored wrong: a replacement character, a zero, a null date.
    QByteArray jockeyLetters = se("01");
    put(jockeyLetters, 297, "AB12C");
    QByteArray placeLetters = se("02");
    put(placeLetters, 335, "A1");
    QByteArray nameNotSjis = se("03");
    // 0x81 opens a two-byte character in Shift-JIS and 0x20 cannot be its second byte, so the name
    // cannot be decoded.
    put(nameNotSjis, 41, QByteArray("\x81\x20", 2));
    QByteArray nameNul = se("04");
    // Built from a count and a character, because a string literal would end at its first NUL.
    put(nameNul, 41, QByteArray(3, '\0'));
    QByteArray createdImpossible = ra();
    put(createdImpossible, 4, "20241345");
    QByteArray payoutLetters = hr();
    // Unlike the second entry of hr(), this one has a horse number, so its payout has to be
    // readable.
    put(payoutLetters, 103, "05ABCDEFGHI");
    const Case cases[] = {
        { "letters in 騎手コード", jockeyLetters, rc::Failed, "ClassTablesJV - ReflectSE" },
        { "letters in 確定着順", placeLetters, rc::Failed, "ClassTablesJV - ReflectSE" },
        { "馬名 not Shift-JIS", nameNotSjis, rc::Failed, "ClassTablesJV - ReflectSE" },
        { "NUL in 馬名", nameNul, rc::Failed, "ClassTablesJV - ReflectSE" },
        { "impossible creation date", createdImpossible, rc::Failed, "ClassTablesJV - ReflectRA" },
        { "letters in the payout of a paid entry", payoutLetters, rc::Failed, "ClassTablesJV - ReflectHR" },
        { "short RA", shortRa, rc::Failed, "ClassTablesJV - ReflectRA" },
        { "letter in race number", letterRace, rc::Failed, "ClassTablesJV - ReflectRA" },
        { "impossible race date", badDate, rc::Failed, "ClassTablesJV - ReflectRA" },
        { "course not a code", pathCourse, rc::Failed, "ClassTablesJV - ReflectRA" },
        { "letter in a refund flag", hrFlag, rc::Failed, "ClassTablesJV - ReflectHR" },
        { "letter in horse number", seHorse, rc::Failed, "ClassTablesJV - ReflectSE" },
        { "truncated O1", truncatedO1, rc::Failed, "ClassTablesJV - ReflectO1Text" },
        { "unknown kind", makeRecord("ZZ", 100), KindNotHandled, "" },
        { "local kind in central data", makeRecord("OA", 693), KindNotHandled, "" },
    };
    TJVTables t(dm, &log, home.path());
    // Tables that are not open also give Failed. Opening the four kinds first makes sure that a
    // failure comes from the record.
    for (const char *kind : { "RA", "SE", "HR", "O1" })
        ASSERT_EQ(t.openTables(QLatin1String(kind)), rc::Ok);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The log grows from case to case, so only the lines added by this record are looked at.
        const qsizetype linesBefore = log.lines().size();
        EXPECT_EQ(t.reflectRecord(c.record), c.result);
        const QStringList added = log.lines().mid(linesBefore);
        if (c.result == KindNotHandled) {
            EXPECT_TRUE(added.isEmpty());
            continue;
        }
        // The record itself is at fault: the caller may set it aside and go on.
        EXPECT_TRUE(t.lastRecordRejected());
        EXPECT_FALSE(t.rejectionReason().isEmpty());
        ASSERT_EQ(added.size(), 2);
        EXPECT_TRUE(added[0].contains(QString::fromUtf8(c.process))) << added[0].toStdString();
        // Detail: the first 19 characters; then the whole record as its own line.
        EXPECT_TRUE(added[0].contains(QStringLiteral("詳細 : ") + QString::fromLatin1(c.record.left(19))));
        EXPECT_TRUE(added[1].endsWith(sjis::toUnicode(c.record.chopped(2))));
    }
    // The tables are still open here, and a stored row would be counted even before a commit. The
    // odds side is checked as well: the truncated O1 must neither open a day file nor create its
    // folder.
    EXPECT_EQ(rows(dm.race(), QStringLiteral("レース詳細")), 0);
    EXPECT_EQ(rows(dm.race(), QStringLiteral("払戻")), 0);
    EXPECT_EQ(rows(dm.runners(), QStringLiteral("馬毎レース情報")), 0);
    EXPECT_TRUE(t.openOddsFile().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("db/JRA"))));
    // A good record after the bad ones still imports.
    EXPECT_EQ(t.reflectRecord(ra()), rc::Ok);
    EXPECT_EQ(t.closeTables(QStringLiteral("RA"), true), rc::Ok);
    EXPECT_EQ(rows(dm.race(), QStringLiteral("レース詳細")), 1);
    EXPECT_EQ(t.openTables(QStringLiteral("ZZ")), KindNotHandled);
}

// SE is committed first and stays, while the RA unit holds two good records and a bad one. Closing
// with false returns Ok and removes the good records too; the rejected record does not end the
// unit by itself.
TEST_F(RecordTablesTest, RollbackUndoesTheWholeCommitUnitOfThatKindOnly)
{
    TJVTables t(dm, &log, home.path());
    ASSERT_EQ(t.openTables(QStringLiteral("SE")), rc::Ok);
    ASSERT_EQ(t.reflectRecord(se("01")), rc::Ok);
    ASSERT_EQ(t.closeTables(QStringLiteral("SE"), true), rc::Ok);
    ASSERT_EQ(t.openTables(QStringLiteral("RA")), rc::Ok);
    ASSERT_EQ(t.reflectRecord(ra('2', "01")), rc::Ok);
    ASSERT_EQ(t.reflectRecord(ra('2', "02")), rc::Ok);
    QByteArray bad = ra('2', "03");
    put(bad, 26, "0X");
    ASSERT_EQ(t.reflectRecord(bad), rc::Failed);
    ASSERT_EQ(t.closeTables(QStringLiteral("RA"), false), rc::Ok);
    EXPECT_EQ(rows(dm.race(), QStringLiteral("レース詳細")), 0);
    EXPECT_EQ(rows(dm.runners(), QStringLiteral("馬毎レース情報")), 1);
}

// Follows the lines of a day file in memory: they are sorted by course and race, hold one line per
// race, and go to disk when a record of another day arrives or the tables are closed.
TEST_F(RecordTablesTest, OddsDayFilesStayOrderedReplaceEqualKeysAndSwitchByDay)
{
    TJVTables t(dm, &log, home.path());
    // Records are handed over as the import does: a line that goes in keeps
    // the array's bytes, and any other outcome leaves the array as it was.
    const auto reflect = [&t](const QByteArray &record) {
        // Copies the bytes. A plain QByteArray copy would share its data with record, which is
        // still needed for the comparison.
        QByteArray handed(record.constData(), record.size());
        const int result = t.reflectRecordTaking(handed);
        EXPECT_EQ(handed, result == rc::Ok ? QByteArray() : record);
        return result;
    };
    ASSERT_EQ(t.openTables(QStringLiteral("O1")), rc::Ok);
    const QByteArray r06_05 = odds("O1", 962, "20240106", "06", "05");
    const QByteArray r06_01 = odds("O1", 962, "20240106", "06", "01");
    const QByteArray r08_11 = odds("O1", 962, "20240106", "08", "11");
    const QByteArray r06_12 = odds("O1", 962, "20240106", "06", "12");
    // Handed over out of order on purpose of the check below, which expects course 06 races 01,
    // 05, 12 and then course 08.
    for (const QByteArray &r : { r06_05, r08_11, r06_01, r06_12 })
        ASSERT_EQ(reflect(r), rc::Ok);
    const QString day1 = home.filePath(QStringLiteral("db/JRA/O1/2024/0106.DAT"));
    EXPECT_EQ(t.openOddsFile(), day1);
    EXPECT_EQ(home.readFile(QStringLiteral("db/JRA/O1/2024/0106.DAT")), QByteArray()) << "created empty, written later";
    // The later record for the same race replaces the line.
    const QByteArray r06_05b = odds("O1", 962, "20240106", "06", "05", "20240107", "01061500", '2');
    ASSERT_EQ(reflect(r06_05b), rc::Ok);
    // A record without a creation date replaces only with a later announcement time.
    const QByteArray noDateOld = odds("O1", 962, "20240106", "06", "01", "        ", "01060900", '3');
    const QByteArray noDateNew = odds("O1", 962, "20240106", "06", "12", "00000000", "01061600", '4');
    EXPECT_EQ(reflect(noDateOld), rc::OlderRecord);
    EXPECT_EQ(reflect(noDateNew), rc::Ok);
    EXPECT_EQ(reflect(r06_05.left(900) + "\r\n"), rc::Failed);
    // Another day: the first file is written whole, the new one opened.
    const QByteArray next = odds("O1", 962, "20240107", "06", "01");
    ASSERT_EQ(reflect(next), rc::Ok);
    // The replaced lines stand at the place of their key, not at the end, and the truncated record
    // has left no trace.
    const QByteArray expected
        = line(r06_01) + "\r\n" + line(r06_05b) + "\r\n" + line(noDateNew) + "\r\n" + line(r08_11) + "\r\n";
    EXPECT_EQ(home.readFile(QStringLiteral("db/JRA/O1/2024/0106.DAT")), expected);
    ASSERT_EQ(t.closeTables(QStringLiteral("O1"), true), rc::Ok);
    EXPECT_EQ(home.readFile(QStringLiteral("db/JRA/O1/2024/0107.DAT")), line(next) + "\r\n");

    // Loading an existing file and inserting into it keeps the order.
    ASSERT_EQ(t.openTables(QStringLiteral("O1")), rc::Ok);
    const QByteArray r06_03 = odds("O1", 962, "20240106", "06", "03");
    ASSERT_EQ(reflect(r06_03), rc::Ok);
    ASSERT_EQ(t.closeTables(QStringLiteral("O1"), true), rc::Ok);
    // Five lines, each ending in CR LF, split at LF into six parts, the last one empty. The CR
    // stays at the end of each line, and race 03 lands at index 1, between races 01 and 05.
    const QList<QByteArray> lines = home.readFile(QStringLiteral("db/JRA/O1/2024/0106.DAT")).split('\n');
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[1], line(r06_03) + "\r");

    // Each kind has its folder; O6 records are large.
    ASSERT_EQ(t.openTables(QStringLiteral("O6")), rc::Ok);
    ASSERT_EQ(reflect(odds("O6", 83285, "20240106", "06", "11")), rc::Ok);
    ASSERT_EQ(t.closeTables(QStringLiteral("O6"), true), rc::Ok);
    EXPECT_EQ(QFileInfo(home.filePath(QStringLiteral("db/JRA/O6/2024/0106.DAT"))).size(), 83285);
}

// TNVTables writes below NAR and accepts OA, a kind that TJVTables does not handle. Both ways of
// getting lines to disk are used: closing the tables for OA and saveOddsLines() for O2.
TEST_F(RecordTablesTest, LocalOddsGoBelowNarIncludingOA)
{
    TNVTables t(dm, &log, home.path());
    ASSERT_EQ(t.openTables(QStringLiteral("OA")), rc::Ok);
    const QByteArray oa = odds("OA", 693, "20240106", "44", "11");
    ASSERT_EQ(t.reflectRecord(oa), rc::Ok);
    ASSERT_EQ(t.closeTables(QStringLiteral("OA"), true), rc::Ok);
    EXPECT_EQ(home.readFile(QStringLiteral("db/NAR/OA/2024/0106.DAT")), line(oa) + "\r\n");
    ASSERT_EQ(t.openTables(QStringLiteral("O2")), rc::Ok);
    ASSERT_EQ(t.reflectRecord(odds("O2", 2042, "20240106", "44", "11")), rc::Ok);
    (void)t.saveOddsLines();
    EXPECT_TRUE(QFileInfo::exists(home.filePath(QStringLiteral("db/NAR/O2/2024/0106.DAT"))));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("db/JRA"))));
}

// Predicted lines need no openTables() call and come without CR LF, which is added on saving. The
// order in the file still follows the key: race 01 was inserted after race 02 but is written
// before it.
TEST_F(RecordTablesTest, PredictedOddsLineReplacesByKey)
{
    TJVTables t(dm, &log, home.path());
    const QByteArray a = line(odds("O1", 962, "20240106", "06", "02"));
    const QByteArray b = line(odds("O1", 962, "20240106", "06", "01"));
    // Has an earlier creation date and announcement time than b. It replaces b nevertheless, since
    // the dates are not compared on this path.
    const QByteArray b2 = line(odds("O1", 962, "20240106", "06", "01", "20240101", "01010000", '9'));
    EXPECT_EQ(t.insertPredictedOddsLine(a, QStringLiteral("O1")), rc::Ok);
    EXPECT_EQ(t.insertPredictedOddsLine(b, QStringLiteral("O1")), rc::Ok);
    EXPECT_EQ(t.insertPredictedOddsLine(b2, QStringLiteral("O1")), rc::Ok);
    EXPECT_EQ(t.saveOddsLines(), rc::Ok);
    EXPECT_EQ(home.readFile(QStringLiteral("db/JRA/O1/2024/0106.DAT")), b2 + "\r\n" + a + "\r\n");
    // Too short to hold a key; the failure is also logged, under a process name of its own.
    EXPECT_EQ(t.insertPredictedOddsLine("O1short", QStringLiteral("O1")), rc::Failed);
    EXPECT_TRUE(logText().contains(QStringLiteral("ClassTablesJV - ReflectYosoOddsRecord")));
}

// Records are collected between startRealtimeDay() and writeRealtimeDay(), which then writes one
// file per kind and course, or per kind, course and race. The kinds used here need no
// openRealtimeTables().
TEST_F(RecordTablesTest, RealtimeDayFilesAreSortedPerRaceAndReplaced)
{
    TJVTables t(dm, &log, home.path());
    t.setRealtimeDayPause(0);
    const QDate day(2024, 1, 6);
    // Nothing has been collected yet, and this must not be reported as a failure.
    EXPECT_EQ(t.writeRealtimeDay(day), rc::NothingFound);
    ASSERT_EQ(t.startRealtimeDay(day), rc::Ok);
    // Left over in the folder of the day; the file list below shows that writing the day removes
    // it.
    home.writeFile(QStringLiteral("Sokuho/20240106/old.dat"), "stale");
    QByteArray we = makeRecord("WE", 42, '1', "20240106", "20240106", "06", "00");
    // The time of a WE record starts at 26, where makeRecord() puts the race number, so it
    // overwrites the "00". This fits the file name WE06.dat, which has a course but no race.
    put(we, 26, "01061000");
    QByteArray we2 = we;
    put(we2, 26, "01061200");
    const QByteArray av = makeRecord("AV", 78, '1', "20240106", "20240106", "06", "03");
    const QByteArray jc1 = makeRecord("JC", 161, '1', "20240106", "20240106", "06", "03");
    QByteArray jc2 = jc1;
    put(jc2, 36, "05");
    const QByteArray wh = makeRecord("WH", 847, '1', "20240106", "20240106", "06", "11");
    // we2 and jc2 come before the records they must follow in their files, so arrival order would
    // fail the checks.
    for (const QByteArray &r : { we2, jc2, av, we, jc1, wh })
        ASSERT_EQ(t.reflectRealtimeRecord(r), rc::Ok);
    ASSERT_EQ(t.writeRealtimeDay(day), rc::Ok);
    const QStringList files = QDir(home.filePath(QStringLiteral("Sokuho/20240106"))).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files,
        QStringList({ QStringLiteral("AV0603.dat"), QStringLiteral("JC0603.dat"), QStringLiteral("WE06.dat"),
            QStringLiteral("WH0611.dat") }));
    EXPECT_EQ(home.readFile(QStringLiteral("Sokuho/20240106/WE06.dat")), line(we) + "\r\n" + line(we2) + "\r\n");
    EXPECT_EQ(home.readFile(QStringLiteral("Sokuho/20240106/JC0603.dat")), line(jc1) + "\r\n" + line(jc2) + "\r\n");

    // More than 256 lines is refused and leaves the files of the day as they were.
    ASSERT_EQ(t.startRealtimeDay(day), rc::Ok);
    // 257 is the first count over the limit. The same record is used throughout, so the lines
    // belong to one race; each is accepted, and the refusal comes on writing.
    for (int i = 0; i < 257; ++i)
        ASSERT_EQ(t.reflectRealtimeRecord(av), rc::Ok);
    EXPECT_EQ(t.writeRealtimeDay(day), rc::Failed);
    EXPECT_EQ(QDir(home.filePath(QStringLiteral("Sokuho/20240106"))).entryList(QDir::Files).size(), 4);
}

// Changes of time and course update a race whose row has stage '2' and leave the stage '5' row as
// it was. Neither a skipped change nor one without a stored race is an error.
TEST_F(RecordTablesTest, TimeAndCourseChangesOnlyTouchRaceCardRows)
{
    TJVTables t(dm, &log, home.path());
    ASSERT_EQ(t.openRealtimeTables(), rc::Ok);
    ASSERT_EQ(t.reflectRealtimeRecord(ra('2', "11")), rc::Ok);
    ASSERT_EQ(t.reflectRealtimeRecord(ra('5', "12")), rc::Ok);
    QByteArray tc11 = makeRecord("TC", 45, '1', "20240106", "20240106", "06", "11");
    // The new time comes first, then the former one: 1540 replaces the 1525 that ra() set. Race 12
    // gets 1620 in the same way but must still read 1525 at the end.
    put(tc11, 36, "15401525");
    QByteArray tc12 = makeRecord("TC", 45, '1', "20240106", "20240106", "06", "12");
    put(tc12, 36, "16201610");
    QByteArray cc11 = makeRecord("CC", 50, '1', "20240106", "20240106", "06", "11");
    // Four digits of distance and two of track code: 1800 and 24.
    put(cc11, 36, "180024");
    // Race 01 has no row. The change returns Ok and must not create one, which the count of 2
    // confirms.
    const QByteArray tcMissing = makeRecord("TC", 45, '1', "20240106", "20240106", "06", "01");
    for (const QByteArray &r : { tc11, tc12, cc11, tcMissing })
        ASSERT_EQ(t.reflectRealtimeRecord(r), rc::Ok);
    ASSERT_EQ(t.closeRealtimeTables(true), rc::Ok);
    const auto race = [&](int n, const char *col) {
        return value(dm.race(),
            QStringLiteral("SELECT \"%1\" FROM \"レース詳細\" WHERE \"レース番号\" = %2")
                .arg(QString::fromUtf8(col))
                .arg(n));
    };
    EXPECT_EQ(race(11, "発走時刻").toString(), QStringLiteral("1540"));
    EXPECT_EQ(race(11, "距離").toInt(), 1800);
    EXPECT_EQ(race(11, "トラックコード").toInt(), 24);
    EXPECT_EQ(race(12, "発走時刻").toString(), QStringLiteral("1525"));
    EXPECT_EQ(rows(dm.race(), QStringLiteral("レース詳細")), 2);
    // 42 bytes with CR LF instead of 45.
    QByteArray shortTc = tc11.left(40) + "\r\n";
    EXPECT_EQ(t.reflectRealtimeRecord(shortTc), rc::Failed);
    EXPECT_TRUE(logText().contains(QStringLiteral("ClassTablesJV - ReflectSokuhoTC")));
}

// The lines are keyed by race date and sorted by it: two records for 20240107 and one for 20240106
// leave two lines, with the later of the equal dates in place of the first. Opening the kind
// already creates the file.
TEST_F(RecordTablesTest, WinFiveRecordsKeepOneLinePerDateInTheTuFile)
{
    TNVTables t(dm, &log, home.path());
    ASSERT_EQ(t.openTables(QStringLiteral("WF")), rc::Ok);
    EXPECT_TRUE(QFileInfo::exists(t.tuFilePath()));
    QByteArray wf1 = makeRecord("WF", 7215, '1', "20240105", "20240107", "00", "00");
    QByteArray wf0 = makeRecord("WF", 7215, '1', "20240105", "20240106", "00", "00");
    QByteArray wf1b = makeRecord("WF", 7215, '3', "20240107", "20240107", "00", "00");
    for (const QByteArray &r : { wf1, wf0, wf1b })
        ASSERT_EQ(t.reflectRecord(r), rc::Ok);
    ASSERT_EQ(t.closeTables(QStringLiteral("WF"), true), rc::Ok);
    EXPECT_EQ(home.readFile(QStringLiteral("db/NAR/TU.DAT")), line(wf0) + "\r\n" + line(wf1b) + "\r\n");
    // WF belongs to the local tables; the central class turns the kind down when it is opened.
    EXPECT_EQ(TJVTables(dm, &log, home.path()).openTables(QStringLiteral("WF")), KindNotHandled);
}

// Compares an uninterrupted import with one that is cut off and then repeated from the start;
// running records again over rows already committed must give the same table.
TEST_F(RecordTablesTest, ImportingAgainAfterAnAbortGivesTheCleanResult)
{
    // The records of one import, with a commit every three records.
    QList<QByteArray> records;
    for (int race = 1; race <= 4; ++race) {
        const QByteArray n = QByteArray::number(race).rightJustified(2, '0');
        records << ra('2', n.constData());
    }
    // Stage '7' rewrites race 02 and stage '0' deletes race 03, so a clean import of the four
    // races ends with 01, 02 and 04.
    records << ra('7', "02") << ra('0', "03");
    const auto import = [&](TdmdQX &db, const QString &folder, int stopAfter) {
        TJVTables t(db, nullptr, folder);
        EXPECT_EQ(t.openTables(QStringLiteral("RA")), rc::Ok);
        for (int i = 0; i < records.size(); ++i) {
            // A stop at 5 comes after records 0 to 4: the first three are committed, the other two
            // are still in the open unit. The value 100 lies beyond the six records and lets the
            // import finish.
            if (i == stopAfter)
                return; // the process dies: nothing after the last commit stays
            EXPECT_EQ(t.reflectRecord(records[i]), rc::Ok);
            // Closing ends the commit unit, so the tables have to be opened again before the next
            // record.
            if ((i + 1) % 3 == 0) {
                EXPECT_EQ(t.closeTables(QStringLiteral("RA"), true), rc::Ok);
                EXPECT_EQ(t.openTables(QStringLiteral("RA")), rc::Ok);
            }
        }
        EXPECT_EQ(t.closeTables(QStringLiteral("RA"), true), rc::Ok);
    };
    const auto dump = [&](SqliteDatabase &db) {
        QStringList out;
        // Sorted by column position, so the order in which rows were inserted cannot make two
        // dumps differ.
        SqliteStatement st = db.prepare(QStringLiteral("SELECT * FROM \"レース詳細\" ORDER BY 3, 4, 5"));
        while (st.step() == SqliteStatement::Step::Row) {
            QStringList row;
            for (int c = 0; c < st.columnCount(); ++c)
                row << st.value(c).toString();
            out << row.join(QLatin1Char('|'));
        }
        return out;
    };
    import(dm, home.path(), 100);
    const QStringList clean = dump(dm.race());
    ASSERT_EQ(clean.size(), 3);

    test::TempProgramFolder other;
    ASSERT_TRUE(createRaceDatabases(other.filePath(QStringLiteral("db"))));
    {
        // The inner scope ends this connection before the folder is opened again, as the end of
        // the process would; the two uncommitted records go with it.
        TdmdQX aborted(other.filePath(QStringLiteral("db")));
        ASSERT_EQ(aborted.openAtStart(nullptr, nullptr), rc::Ok);
        import(aborted, other.path(), 5);
    }
    TdmdQX again(other.filePath(QStringLiteral("db")));
    ASSERT_EQ(again.openAtStart(nullptr, nullptr), rc::Ok);
    // These are races 01, 02 and 03. The clean result also has three rows, but with race 04
    // instead of 03, so the count alone would not prove the repeat worked.
    EXPECT_EQ(dump(again.race()).size(), 3) << "the first commit unit was kept";
    import(again, other.path(), 100);
    EXPECT_EQ(dump(again.race()), clean);
}

// A day change must save the old day first. When that fails, the new record is refused and the
// collected lines stay in memory, so a later close can still write them.
TEST_F(RecordTablesTest, AFailedDayFileWriteKeepsTheOldFileAndTheLinesInMemory)
{
    TJVTables t(dm, &log, home.path());
    const QByteArray first = odds("O1", 962, "20240106", "06", "01");
    home.writeFile(QStringLiteral("db/JRA/O1/2024/0106.DAT"), line(first) + "\r\n");
    ASSERT_EQ(t.openTables(QStringLiteral("O1")), rc::Ok);
    const QByteArray second = odds("O1", 962, "20240106", "06", "02");
    ASSERT_EQ(t.reflectRecord(second), rc::Ok);
    // The day file's name is taken by a folder: the replace cannot happen.
    const QString path = home.filePath(QStringLiteral("db/JRA/O1/2024/0106.DAT"));
    ASSERT_TRUE(QFile::remove(path));
    // mkpath() creates the day file's name as a folder with a folder inside; being non-empty, it
    // cannot be replaced by a file.
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/blocker")));
    EXPECT_EQ(t.reflectRecord(odds("O1", 962, "20240107", "06", "01")), rc::Failed);
    EXPECT_TRUE(logText().contains(QStringLiteral("ClassTablesJV - ReflectO1Text")));
    // One line was loaded from the file and one was added; the record for 20240107 is not among
    // them.
    EXPECT_EQ(t.oddsLines().size(), 2);
    EXPECT_EQ(t.openOddsFile(), path);
    ASSERT_TRUE(QDir(path).removeRecursively());
    EXPECT_EQ(t.closeTables(QStringLiteral("O1"), true), rc::Ok);
    // The file was removed above, so the first line can only come from memory.
    EXPECT_EQ(home.readFile(QStringLiteral("db/JRA/O1/2024/0106.DAT")), line(first) + "\r\n" + line(second) + "\r\n");
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("db/JRA/O1/2024/0107.DAT"))));
}

// Opened tables are tied to the connection they were opened on. After the connection is closed and
// reopened, a record is refused until openTables() has been called again.
TEST_F(RecordTablesTest, TablesOpenedBeforeAConnectionRefreshMustBeOpenedAgain)
{
    TJVTables t(dm, &log, home.path());
    EXPECT_EQ(t.reflectRecord(ra()), rc::Failed) << "tables not open";
    ASSERT_EQ(t.openTables(QStringLiteral("RA")), rc::Ok);
    ASSERT_EQ(t.reflectRecord(ra('2', "01")), rc::Ok);
    dm.closeRaceAndRunners(); // rolls the open transaction back
    ASSERT_TRUE(dm.reopenRaceAndRunners());
    EXPECT_EQ(t.reflectRecord(ra('2', "02")), rc::Failed);
    ASSERT_EQ(t.openTables(QStringLiteral("RA")), rc::Ok);
    ASSERT_EQ(t.reflectRecord(ra('2', "03")), rc::Ok);
    ASSERT_EQ(t.closeTables(QStringLiteral("RA"), true), rc::Ok);
    // Race 03 alone is left: 01 was lost with the rolled-back transaction and 02 was refused.
    EXPECT_EQ(value(dm.race(), QStringLiteral("SELECT group_concat(\"レース番号\") FROM \"レース詳細\"")).toString(),
        QStringLiteral("3"));
}
