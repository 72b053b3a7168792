/*
 * Checks how mining records, DM with times and TM with scores, become one value per horse, and how
 * those values reach the day files under Data/MINTIM and Data/MINOPP. The first tests call the
 * TDataMining functions directly on small inputs. The FilesJV tests take the whole path in a
 * temporary program folder: openFiles picks the day file from a record, reflectRecord writes or
 * replaces one 360-byte record per race, and sortFiles, closeFiles and flushDayFiles settle the
 * file on disk. A fixed clock keeps the date rules stable from run to run.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <climits>
#include <utility>
#include <vector>

#include "app/errorlog.h"
#include "base/resultcodes.h"
#include "import/datamining.h"
#include "import/filesjv.h"
#include "testsupport.h"

using namespace mirvek;

namespace {

using Kind = TDataMining::Kind;

// Horse numbers follow the position in the list, starting at 1, so the expected values in the
// tests can be read in the same order as the measures.
std::vector<TDataMining::Entry> entries(const std::vector<qint64> &measures)
{
    std::vector<TDataMining::Entry> out;
    for (size_t i = 0; i < measures.size(); ++i)
        out.push_back({ int(i) + 1, measures[i] });
    return out;
}

// A DM record (303 bytes) or TM record (141 bytes) of one race. Times are
// given as "MSSss", scores as four digits.
QByteArray mining(const char *kind, const QByteArray &date, const QByteArray &course, int race,
    const std::vector<QByteArray> &figures, char stage = '2')
{
    const bool dm = QByteArray(kind) == "DM";
    // The head is 31 bytes: kind 2, stage 1, a date 8, the race date 8, course 2, four fixed
    // digits, race number 2 and four more fixed digits. The race date therefore starts at offset
    // 11 and the first horse entry at offset 31.
    QByteArray r = QByteArray(kind) + stage + "20240101" + date + course + "0102"
        + QByteArray::number(race).rightJustified(2, '0') + "1530";
    // All 18 entries are written, blank ones included, to keep the record length fixed: 31 + 18 *
    // 15 + 2 = 303 bytes for DM and 31 + 18 * 6 + 2 = 141 for TM.
    for (size_t i = 0; i < 18; ++i) {
        if (i < figures.size()) {
            QByteArray e = QByteArray::number(qulonglong(i + 1)).rightJustified(2, '0') + figures[i];
            if (dm)
                e += "00100020";
            r += e;
        } else {
            r += QByteArray(dm ? 15 : 6, ' ');
        }
    }
    r += "\r\n";
    return r;
}

// Today for the tests that pass it on: races up to 2024-06-02 count as no later than tomorrow.
QDateTime fixedNow()
{
    return QDateTime(QDate(2024, 6, 1), QTime(10, 0));
}

// The value slots follow a 13-byte head, four bytes per horse number counted from 1: horse 1 is at
// offset 13, horse 4 at 25, and horse 18 ends just before offset 85.
QByteArray slot(const QByteArray &record, int horse)
{
    return record.mid(13 + 4 * (horse - 1), 4);
}

} // namespace

// The lowest time but the highest score ranks first, so the same numbers would give another order
// under the other kind. Values are listed by horse, not by rank. In the fourteen-runner case they
// add up to 752, which is 192 above a floor of 14 * 40 = 560, against a wanted total of 200.
TEST(DataMining, ValuesFollowTheStaircaseRules)
{
    struct Case
    {
        const char *name;
        Kind kind;
        std::vector<qint64> measures;
        std::vector<int> expected;
    } cases[] = {
        // Four runners want no total above the floor: the spread is pulled in
        // towards 40 and the staircase 40, 41 stays.
        { "four runners", Kind::Time, { 9456, 9480, 9500, 9550 }, { 48, 43, 41, 40 } },
        // Equal times: the smaller horse number ranks higher.
        { "equal times", Kind::Time, { 9500, 9450, 9450, 9600, 9520 }, { 61, 80, 77, 40, 59 } },
        // A close field lies below the wanted total: the top third gains.
        { "close field gains", Kind::Opponent, { 523, 510, 520, 515, 519, 512, 514, 505, 521, 511 },
            { 70, 49, 62, 57, 60, 52, 55, 42, 64, 51 } },
        // A wide field lies above it: the ranks above the floor staircase lose,
        // the top three stay strictly decreasing.
        { "wide field loses", Kind::Time, { 7000, 7300, 7450, 7800, 8000, 8200, 9000, 9500 },
            { 82, 81, 80, 63, 53, 43, 41, 40 } },
        { "within ten of the wanted total", Kind::Opponent,
            { 523, 610, 480, 455, 700, 512, 390, 505, 620, 410, 575, 530, 468, 601 },
            { 53, 63, 46, 42, 82, 52, 40, 50, 66, 41, 59, 54, 44, 60 } },
        // One runner has no spread; it gets the floor.
        { "single runner", Kind::Time, { 9500 }, { 40 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TDataMining::computeValues(c.kind, entries(c.measures)), c.expected);
    }
}

TEST(DataMining, WantedTotalsAndFormat)
{
    // Fields of one and four want nothing. The rows from five runners on fit 70 + 10 * n, as in 70
    // + 80 = 150 for eight, until 200 is reached at thirteen.
    const std::vector<std::pair<int, int>> totals
        = { { 1, 0 }, { 4, 0 }, { 5, 120 }, { 8, 150 }, { 12, 190 }, { 13, 200 }, { 18, 200 } };
    for (const auto &[n, t] : totals)
        EXPECT_EQ(TDataMining::wantedTotal(n), t) << n;
    // The text is padded on the left to four characters, the width of one slot in the day file.
    EXPECT_EQ(TDataMining::formatValue(48), QByteArray("48.0"));
    EXPECT_EQ(TDataMining::formatValue(7), QByteArray(" 7.0"));
}

// A slot is exactly four bytes wide, so a longer text must lose its leading characters instead of
// running into the next horse's slot. The negative and extreme integers check this well outside
// the usual range.
TEST(DataMining, EachValueTakesTheLastFourCharactersOfItsFormat)
{
    const std::vector<int> values { 0, 7, 48, 99, 100, 123, 1000, -1, -5, -12, -123, INT_MIN, INT_MAX };
    std::vector<TDataMining::Entry> horses(values.size());
    for (size_t i = 0; i < horses.size(); ++i)
        horses[i].horseNumber = static_cast<int>(i + 1);
    // The filler makes stray writes visible. The 13 values cover offsets 13 to 64 of the 85 bytes,
    // and the head and the total size are checked afterwards.
    QByteArray record(85, 'x');
    TDataMining::writeValues(horses, values, &record);
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(record.mid(13 + 4 * static_cast<qsizetype>(i), 4), TDataMining::formatValue(values[i]).right(4))
            << values[i];
    EXPECT_EQ(record.left(13), QByteArray(13, 'x'));
    EXPECT_EQ(record.size(), 85);
}

TEST(DataMining, ParsesEntriesUntilABlankHorseNumber)
{
    std::vector<TDataMining::Entry> got;
    const QByteArray dm = mining("DM", "20240601", "05", 11, { "13456", "13500" });
    ASSERT_TRUE(TDataMining::parseEntries(Kind::Time, dm, &got));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].horseNumber, 1);
    EXPECT_EQ(got[0].measure, 9456); // 1:34.56 in hundredths
    EXPECT_EQ(got[1].measure, 9500);

    // The same vector is passed again and must end with three entries, not five, so parsing
    // replaces earlier content. The score 0000 still counts as an entry: a blank horse number ends
    // the list, a zero measure doesn't.
    const QByteArray tm = mining("TM", "20240601", "05", 11, { "0523", "1000", "0000" });
    ASSERT_TRUE(TDataMining::parseEntries(Kind::Opponent, tm, &got));
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].measure, 1000);

    QByteArray broken = dm;
    // Offset 34 is the second digit of horse 1's time, since the head takes 31 bytes and the horse
    // number two more. The time becomes 1x456, and the whole parse must fail.
    broken[32 + 2] = 'x';
    EXPECT_FALSE(TDataMining::parseEntries(Kind::Time, broken, &got));
}

TEST(FilesJV, WritesOneRecordPerRaceAndOverwritesInPlace)
{
    test::TempProgramFolder home;
    // 充足率 lines of past races live in the race year's folder.
    home.writeFile(QStringLiteral("Data/Jusoku/2024/101.TXT"),
        "202405250511085123456789012345678901\r\n202405250512099000000000000000000000\r\n");
    TErrorLog log(home.path(), false, nullptr, fixedNow);
    TFilesJV files(home.path(), &log, fixedNow);

    const QByteArray first = mining("DM", "20240525", "05", 11, { "13456", "13480", "13500", "13550" }, '1');
    // One open serves both races below, because they share kind and date.
    ASSERT_EQ(files.openFiles(first), rc::Ok);
    ASSERT_EQ(files.reflectRecord(first), rc::Ok);
    ASSERT_EQ(files.reflectRecord(mining("DM", "20240525", "05", 12, { "13456", "13480" })), rc::Ok);
    EXPECT_FALSE(files.jusokuMissing());

    const QString path = home.filePath(QStringLiteral("Data/MINTIM/2024/0525.DAT"));
    QByteArray data = home.readFile(QStringLiteral("Data/MINTIM/2024/0525.DAT"));
    ASSERT_EQ(data.size(), 720);
    QByteArray rec = data.left(360);
    // A record begins with the stage character, then date, course and race number, 13 characters
    // in all.
    EXPECT_EQ(rec.left(13), QByteArray("1202405250511"));
    EXPECT_EQ(slot(rec, 1), QByteArray("48.0"));
    EXPECT_EQ(slot(rec, 4), QByteArray("40.0"));
    EXPECT_EQ(slot(rec, 5), QByteArray("    ")); // slots of absent horses stay blank
    // The 21 digits come from the line of the same date, course and race: its first 12 characters
    // are the key, and the first 21 of the 24 digits after it are copied.
    EXPECT_EQ(rec.mid(85, 21), QByteArray("085123456789012345678"));
    // Blanks fill offsets 106 to 357, which leaves the last two of the 360 bytes for the line end.
    EXPECT_EQ(rec.mid(106, 252), QByteArray(252, ' '));
    EXPECT_EQ(rec.right(2), QByteArray("\r\n"));

    // A newer record of race 11 replaces its 360 bytes; the file does not grow.
    const QByteArray newer = mining("DM", "20240525", "05", 11, { "13550", "13480", "13500", "13456" }, '3');
    ASSERT_EQ(files.reflectRecord(newer), rc::Ok);
    data = home.readFile(QStringLiteral("Data/MINTIM/2024/0525.DAT"));
    ASSERT_EQ(data.size(), 720);
    rec = data.left(360);
    EXPECT_EQ(rec[0], '3');
    // Horses 1 and 4 have swapped times, so their values swap as well, which shows that the values
    // were computed anew.
    EXPECT_EQ(slot(rec, 1), QByteArray("40.0"));
    EXPECT_EQ(slot(rec, 4), QByteArray("48.0"));
    // Race 12 must still be intact in the second place after the write in front of it.
    EXPECT_EQ(data.mid(361, 12), QByteArray("202405250512"));

    files.closeFiles();
    EXPECT_TRUE(QFile::exists(path));

    // Opened again, the records already in the file are found and replaced too.
    const QByteArray again = mining("DM", "20240525", "05", 12, { "13480", "13456" }, '5');
    ASSERT_EQ(files.openFiles(again), rc::Ok);
    ASSERT_EQ(files.reflectRecord(again), rc::Ok);
    files.closeFiles();
    data = home.readFile(QStringLiteral("Data/MINTIM/2024/0525.DAT"));
    // Had the reopened file not been searched for race 12, the record would have been appended and
    // the size would be 1080.
    ASSERT_EQ(data.size(), 720);
    EXPECT_EQ(data.mid(360, 13), QByteArray("5202405250512"));
}

TEST(FilesJV, RacesAfterTomorrowAreIgnoredAndMissingJusokuIsFlagged)
{
    test::TempProgramFolder home;
    TFilesJV files(home.path(), nullptr, fixedNow);

    // Today is 2024-06-01: the 3rd is after tomorrow, the 2nd is tomorrow.
    const QByteArray later = mining("TM", "20240603", "06", 1, { "0523", "0610" });
    ASSERT_EQ(files.openFiles(later), rc::Ok);
    // Being skipped for its date is no error: the call returns Ok, and the next check finds
    // nothing written.
    EXPECT_EQ(files.reflectRecord(later), rc::Ok);
    EXPECT_EQ(home.readFile(QStringLiteral("Data/MINOPP/2024/0603.DAT")).size(), 0);

    // Tomorrow's race reads the "newdata" folder, which is missing here.
    const QByteArray tomorrow = mining("TM", "20240602", "06", 1, { "0523", "0610" });
    ASSERT_EQ(files.openFiles(tomorrow), rc::Ok);
    EXPECT_EQ(files.reflectRecord(tomorrow), rc::Ok);
    EXPECT_TRUE(files.jusokuMissing());
    const QByteArray data = home.readFile(QStringLiteral("Data/MINOPP/2024/0602.DAT"));
    ASSERT_EQ(data.size(), 360);
    // Without the digits the record is still written, with zeros in their place, and the flag
    // tells the caller.
    EXPECT_EQ(data.mid(85, 21), QByteArray(21, '0'));

    EXPECT_EQ(files.openFiles("RA1202406010000"), TFilesJV::KindNotHandled);
    EXPECT_EQ(files.reflectRecord("SE1202406010000"), TFilesJV::KindNotHandled);
    // The race date should start at offset 11, where this text has only abcd, so no file name can
    // be formed.
    EXPECT_EQ(files.openFiles("DM120240101abcd"), TFilesJV::NoFileName);
}

TEST(FilesJV, SortsRecordsAsText)
{
    test::TempProgramFolder home;
    TFilesJV files(home.path(), nullptr, fixedNow);
    // Stage, date and course are equal in these records, so the race number decides the text
    // order.
    const std::vector<int> races = { 12, 3, 7 };
    ASSERT_EQ(files.openFiles(mining("TM", "20240525", "05", 12, { "0500" })), rc::Ok);
    for (int race : races)
        ASSERT_EQ(files.reflectRecord(mining("TM", "20240525", "05", race, { "0500", "0600" })), rc::Ok);
    ASSERT_EQ(files.sortFiles(), rc::Ok);
    // Still writable after the sort: a fourth race goes to the end.
    ASSERT_EQ(files.reflectRecord(mining("TM", "20240525", "05", 1, { "0500", "0600" })), rc::Ok);
    const QByteArray data = home.readFile(QStringLiteral("Data/MINOPP/2024/0525.DAT"));
    ASSERT_EQ(data.size(), 4 * 360);
    EXPECT_EQ(data.mid(11, 2), QByteArray("03"));
    EXPECT_EQ(data.mid(360 + 11, 2), QByteArray("07"));
    EXPECT_EQ(data.mid(720 + 11, 2), QByteArray("12"));
    EXPECT_EQ(data.mid(1080 + 11, 2), QByteArray("01"));
}

// Deferred, a sorted file waits beside its place until the flush; a day opened
// and sorted again meanwhile ends sorted with every record.
TEST(FilesJV, DeferredSortsGoInPlaceAtTheFlush)
{
    test::TempProgramFolder home;
    TFilesJV files(home.path(), nullptr, fixedNow);
    // Set before the first file is opened, so the sorts below don't replace the day files at once.
    files.setDeferDayFiles(true);
    const auto race = [](const char *day, int number) { return mining("TM", day, "05", number, { "0500", "0600" }); };
    const auto raceAt = [](const QByteArray &data, int i) { return data.mid(360 * i + 11, 2); };

    ASSERT_EQ(files.openFiles(race("20240525", 12)), rc::Ok);
    for (int n : { 12, 3 })
        ASSERT_EQ(files.reflectRecord(race("20240525", n)), rc::Ok);
    ASSERT_EQ(files.sortFiles(), rc::Ok);
    files.closeFiles();
    // Race 12 was written first and still leads, although the sort has already returned Ok.
    EXPECT_EQ(raceAt(home.readFile(QStringLiteral("Data/MINOPP/2024/0525.DAT")), 0), "12"); // not yet in place

    ASSERT_EQ(files.openFiles(race("20240526", 1)), rc::Ok);
    ASSERT_EQ(files.reflectRecord(race("20240526", 1)), rc::Ok);
    ASSERT_EQ(files.sortFiles(), rc::Ok);
    files.closeFiles();

    // The first day is opened again while its sorted copy is still waiting. The new race must join
    // the two earlier ones, and the flush must not bring back a copy without it.
    ASSERT_EQ(files.openFiles(race("20240525", 7)), rc::Ok);
    ASSERT_EQ(files.reflectRecord(race("20240525", 7)), rc::Ok);
    ASSERT_EQ(files.sortFiles(), rc::Ok);
    files.closeFiles();
    ASSERT_EQ(files.flushDayFiles(), rc::Ok);

    const QByteArray day = home.readFile(QStringLiteral("Data/MINOPP/2024/0525.DAT"));
    ASSERT_EQ(day.size(), 3 * 360);
    EXPECT_EQ(raceAt(day, 0) + raceAt(day, 1) + raceAt(day, 2), "030712");
    EXPECT_EQ(home.readFile(QStringLiteral("Data/MINOPP/2024/0526.DAT")).size(), 360);
    // Two files for two days: the flush leaves no waiting copies behind.
    EXPECT_EQ(QDir(home.filePath(QStringLiteral("Data/MINOPP/2024"))).entryList(QDir::Files).size(), 2);
}

TEST(FilesJV, ABrokenRecordIsLoggedAndLeavesTheFile)
{
    test::TempProgramFolder home;
    TErrorLog log(home.path(), false, nullptr, fixedNow);
    log.setDialogFlag(false);
    TFilesJV files(home.path(), &log, fixedNow);
    QByteArray bad = mining("DM", "20240525", "05", 11, { "13456", "1x480" });
    ASSERT_EQ(files.openFiles(bad), rc::Ok);
    // Only the second horse's time is unreadable, yet nothing of the record may reach the file,
    // not even the first horse.
    EXPECT_EQ(files.reflectRecord(bad), rc::Failed);
    EXPECT_EQ(home.readFile(QStringLiteral("Data/MINTIM/2024/0525.DAT")).size(), 0);
    const QString all = log.lines().join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("ClassFilesJV - SetWrkDM")));
    // The log entry quotes the record from its start, here the kind, the stage and both dates, so
    // the bad input can be found.
    EXPECT_TRUE(all.contains(QStringLiteral("DM22024010120240525")));
}

// The sort puts the file in another order: a record written after it still
// replaces its own race.
TEST(FilesJV, ARecordAfterTheSortReplacesItsOwnRace)
{
    test::TempProgramFolder home;
    TErrorLog log(home.path(), false, nullptr, fixedNow);
    TFilesJV files(home.path(), &log, fixedNow);
    // The stage is the first character of a stored record. Race 12 with stage 2 therefore sorts
    // before race 11 with stage 3, and race 11 moves from offset 0 to 360.
    const QByteArray eleven = mining("DM", "20240525", "05", 11, { "13456" }, '3');
    ASSERT_EQ(files.openFiles(eleven), rc::Ok);
    ASSERT_EQ(files.reflectRecord(eleven), rc::Ok);
    ASSERT_EQ(files.reflectRecord(mining("DM", "20240525", "05", 12, { "13480" }, '2')), rc::Ok);
    ASSERT_EQ(files.sortFiles(), rc::Ok);
    ASSERT_EQ(files.reflectRecord(mining("DM", "20240525", "05", 11, { "13500" }, '4')), rc::Ok);
    files.closeFiles();

    const QByteArray data = home.readFile(QStringLiteral("Data/MINTIM/2024/0525.DAT"));
    ASSERT_EQ(data.size(), 720);
    // A position remembered from before the sort would have put the new race 11 over race 12 here.
    EXPECT_EQ(data.left(13), QByteArray("2202405250512"));
    EXPECT_EQ(data.mid(360, 13), QByteArray("4202405250511"));
}
