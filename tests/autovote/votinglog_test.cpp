/*
 * Follows a vote from its vote line into the voting log. Lines the status text accepts are
 * appended to a drop file named after the second of the vote, and SortVotingLog later moves them
 * into day files below year and month folders. Readers then pick a day file by race date and
 * course, and a rewrite can replace it whole. The tests that touch the disk each work in their own
 * temporary program folder and compare the files left there. The last one plants the marker of a
 * sort that died halfway and checks that running it again neither loses nor doubles a line.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include "../simulation/qtprint.h"
#include "testsupport.h"

#include "autovote/voteline.h"
#include "autovote/votinglog.h"
#include "base/sjis.h"

using namespace mirvek;

namespace {

// Run start and sequence end up in the line's identifier, so sequence 7 reads back as
// NETVOTELOG001_093000_007.
VoteLogCall callAt(const QDateTime &when, int account = 1)
{
    VoteLogCall c;
    c.runStart = QStringLiteral("093000");
    c.voteSequence = 7;
    c.votedAt = when;
    c.raceDate = QDate(2024, 1, 6);
    c.account = account;
    c.accountCode = QStringLiteral("AB123456");
    return c;
}

// The stake is i + 1 units, so no two lines are equal even where the horse numbers come round
// again; tests can tell by content which line was taken.
QStringList centralLines(int n)
{
    QStringList lines;
    for (int i = 0; i < n; ++i)
        lines << buildVoteLine(QDate(2024, 1, 6), QStringLiteral("06"), 11, 4, 1 + i % 17, 2 + i % 16, 0, i + 1);
    return lines;
}

// Paths come back relative to the folder with forward slashes, files before subfolders and both
// sorted by name. The expected lists below depend on that order.
QStringList filesBelow(const QString &folder)
{
    QStringList out;
    QDir dir(folder);
    for (const QString &f : dir.entryList(QDir::Files, QDir::Name))
        out << f;
    for (const QString &d : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        for (const QString &f : filesBelow(dir.filePath(d)))
            out << d + QLatin1Char('/') + f;
    return out;
}

// A file that cannot be opened gives the same empty list as an empty one. Skipping empty parts
// drops the piece after the final CR LF, so the count is the number of lines.
QStringList textLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return sjis::toUnicode(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

} // namespace

TEST(VotingLog, CentralAndLocalLineLayouts)
{
    const QDateTime at(QDate(2024, 1, 6), QTime(10, 5, 9));
    const QString central = buildVoteLine(QDate(2024, 1, 6), QStringLiteral("06"), 11, 4, 3, 11, 0, 12);
    // The 54 characters from offset 11 are the three central masks of 18. The log keeps the minute
    // but not the second of the vote, and of the account code only its first three characters stay
    // readable.
    const VotingLogLine c = VotingLogLine::parse(centralLogLine(central, callAt(at, 2)));
    const QStringList expectedCentral = { QStringLiteral("NETVOTELOG001_093000_007"), QStringLiteral("20240106"),
        QStringLiteral("0000"), QStringLiteral("10:05"), QStringLiteral("00"), QStringLiteral("20240106"),
        QStringLiteral("06"), QStringLiteral("11"), QStringLiteral("4"), QStringLiteral("0"), central.mid(11, 54),
        QStringLiteral("0"), QStringLiteral("00012"), QStringLiteral("AB1*****"), QStringLiteral("2") };
    EXPECT_EQ(c.fields(), expectedCentral);
    EXPECT_EQ(c.kind(), VotingLogLine::Kind::Central);
    // The log holds units of 100 yen: 00012 gives 1200.
    EXPECT_EQ(c.stakeYen(), 1200);
    EXPECT_EQ(c.raceDate(), QDate(2024, 1, 6));

    // Local: voting-order bet type at position 10 goes to field 8, the method at 11 to field 9.
    const QString local = buildVoteLine(QDate(2024, 1, 6), QStringLiteral("44"), 3, 5, 16, 2, 0, 3);
    const VotingLogLine l = VotingLogLine::parse(localLogLine(local, callAt(at)));
    EXPECT_EQ(l.field(0), QStringLiteral("LOCALVOTELOG001_093000_007"));
    EXPECT_EQ(l.field(8), QStringLiteral("7"));
    EXPECT_EQ(l.field(9), QStringLiteral("0"));
    // Local masks are 24 wide, hence 72 characters from the same offset.
    EXPECT_EQ(l.masks(), local.mid(11, 72));
    EXPECT_EQ(l.field(12), QStringLiteral("00003"));
    EXPECT_EQ(l.field(13), QStringLiteral("********"));
    EXPECT_EQ(l.kind(), VotingLogLine::Kind::Local);

    // Readers take missing fields as "0"; the history widens a line to 24 fields.
    VotingLogLine shortLine = VotingLogLine::parse(QStringLiteral("NETVOTELOG001_1_1,20240106"));
    EXPECT_EQ(shortLine.field(14), QStringLiteral("0"));
    EXPECT_EQ(shortLine.account(), 0);
    // Setting a field past the end first fills the gap: a line of 2 fields grows to 18, with 0 in
    // the fields between.
    shortLine.setField(17, QStringLiteral("1"));
    EXPECT_EQ(shortLine.fieldCount(), 18);
    shortLine.extend(VotingLogLine::HistoryFieldCount);
    EXPECT_EQ(shortLine.fieldCount(), 24);
    EXPECT_EQ(shortLine.field(16), QStringLiteral("0"));
}

TEST(VotingLog, StatusTextPicksTheAcceptedLinesOfTheChunk)
{
    const QStringList lines = centralLines(54);
    struct Case
    {
        int chunk;
        QString status;
        QList<int> expected; // indexes into lines
    };
    const QList<Case> cases = {
        { 0, QStringLiteral("0100"), { 0, 2, 3 } },
        { 1, QStringLiteral("0100"), { 50, 52, 53 } },
        { 1, QStringLiteral("00000"), { 50, 51, 52, 53 } }, // a status longer than the chunk takes nothing more
        { 0, QString(), {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status.toStdString() + " chunk " + std::to_string(c.chunk));
        QStringList expected;
        for (int i : c.expected)
            expected << lines[i];
        EXPECT_EQ(acceptedChunkLines(lines, c.chunk, c.status), expected);
    }
}

TEST(VotingLog, TwoCallsInOneSecondShareTheDropFile)
{
    test::TempProgramFolder home;
    const QString folder = votingLogFolder(home.path());
    // The drop file's name goes down to the second, so the call 500 ms later lands on the same
    // name and has to append rather than overwrite.
    const QDateTime at(QDate(2024, 1, 6), QTime(10, 5, 9));
    const QStringList lines = centralLines(4);
    ASSERT_EQ(WriteCentralLog(folder, 0, lines, QStringLiteral("0100"), callAt(at)), 0);
    ASSERT_EQ(WriteCentralLog(folder, 0, lines.mid(1, 1), QStringLiteral("0"), callAt(at.addMSecs(500))), 0);
    // Local votes go to a drop file with its own prefix, even within the same second.
    ASSERT_EQ(WriteLocalLog(folder, 0, { buildVoteLine(QDate(2024, 1, 6), QStringLiteral("44"), 1, 1, 2, 0, 0, 1) },
                  QStringLiteral("0"), callAt(at)),
        0);
    EXPECT_EQ(filesBelow(folder),
        QStringList({ QStringLiteral("ipat240106100509.log"), QStringLiteral("nar240106100509.log") }));
    const QStringList drop = textLines(QDir(folder).filePath(QStringLiteral("ipat240106100509.log")));
    ASSERT_EQ(drop.size(), 4);
    // The first call refused lines[1], leaving three lines; its mask in fourth place shows that
    // the second call added to the end.
    EXPECT_EQ(VotingLogLine::parse(drop[3]).masks(), lines[1].mid(11, 54));
}

TEST(VotingLog, SortMovesLinesIntoDayFiles)
{
    test::TempProgramFolder home;
    const QString folder = votingLogFolder(home.path());
    EXPECT_EQ(SortVotingLog(folder), 0); // no folder yet

    const QString central = centralLogLine(centralLines(1)[0], callAt(QDateTime(QDate(2024, 1, 6), QTime(10, 0))));
    VotingLogLine seven = VotingLogLine::parse(central);
    // The only possible reading is 2024, 1, 06, so this line belongs in the same day file as the
    // central one.
    seven.setField(5, QStringLiteral("2024106")); // four-digit year, one-digit month, two-digit day
    const QString win5
        = QStringLiteral("NETVOTEWIN5LOG001,20240107,1234,10:00,00,20240107,06,11,9,0,x,0,00001,AB1*****,6");
    const QString local
        = QStringLiteral("LOCALVOTELOG001_093000_001,20240106,0000,10:00,00,20240106,44,03,7,0,m,0,00001,********,1");
    // The third line has an identifier the log does not know. It must end up in neither the day
    // file nor unsortable.txt, and must not keep the two lines before it from being moved.
    home.writeFile(QStringLiteral("TohyoLog/ipat240106100000.log"),
        test::sjis(central + QStringLiteral("\r\n") + seven.text() + QStringLiteral("\r\nFOREIGN001,1,2\r\n")));
    home.writeFile(QStringLiteral("TohyoLog/ipatWin5240107100000.log"), test::sjis(win5 + QStringLiteral("\r\n")));
    home.writeFile(QStringLiteral("TohyoLog/nar240106100000.log"), test::sjis(local + QStringLiteral("\r\n")));
    // A drop file holding nothing but unknown lines is cleared away as well, and leaves no trace
    // in the folder listing below.
    home.writeFile(QStringLiteral("TohyoLog/ipat240106100100.log"), test::sjis(QStringLiteral("OTHER,1\r\nX,2\r\n")));
    // A race date that is no date must not pick the folder the line is written to.
    VotingLogLine bad = VotingLogLine::parse(central);
    bad.setField(5, QStringLiteral("../../xx"));
    home.writeFile(QStringLiteral("TohyoLog/ipat240106100200.log"), test::sjis(bad.text() + QStringLiteral("\r\n")));

    ASSERT_EQ(SortVotingLog(folder), 0);
    // No drop file and no marker may remain after a sort that succeeds.
    EXPECT_EQ(filesBelow(folder),
        QStringList({ QStringLiteral("unsortable.txt"), QStringLiteral("2024/01/skjra20240106.txt"),
            QStringLiteral("2024/01/sknar20240106.txt"), QStringLiteral("2024/01/skwin520240107.txt") }));
    // The sort stores the date in its eight-digit form, so the expected text is the line with its
    // date field put right.
    seven.setField(5, QStringLiteral("20240106"));
    EXPECT_EQ(textLines(dayFilePath(folder, DayFileKind::Central, QDate(2024, 1, 6))),
        QStringList({ central, seven.text() }));
    EXPECT_EQ(textLines(dayFilePath(folder, DayFileKind::Win5, QDate(2024, 1, 7))), QStringList({ win5 }));
    // The line with the bad date is kept unchanged here instead of being lost.
    EXPECT_EQ(textLines(QDir(folder).filePath(QStringLiteral("unsortable.txt"))), QStringList({ bad.text() }));

    // Readers: by race date and course, central or local day file.
    bool ok = false;
    EXPECT_EQ(readVotingDay(folder, QDate(2024, 1, 6), QStringLiteral("06"), &ok).size(), 2);
    EXPECT_TRUE(ok);
    const QList<VotingLogLine> nar = readVotingDay(folder, QDate(2024, 1, 6), QStringLiteral("44"));
    ASSERT_EQ(nar.size(), 1);
    EXPECT_EQ(nar[0].courseCode(), QStringLiteral("44"));
    // A day without a file is an empty result, not a read error, so ok stays true.
    EXPECT_TRUE(readVotingDay(folder, QDate(2024, 1, 8), QStringLiteral("06"), &ok).isEmpty());
    EXPECT_TRUE(ok);

    // A second sort appends to the same day file; the history's rewrite keeps every line.
    home.writeFile(QStringLiteral("TohyoLog/ipat240106110000.log"), test::sjis(central + QStringLiteral("\r\n")));
    ASSERT_EQ(SortVotingLog(folder), 0);
    // The course only chooses between the central and the local day file and does not filter: 01
    // returns all three lines although they were voted on course 06.
    QList<VotingLogLine> day = readVotingDay(folder, QDate(2024, 1, 6), QStringLiteral("01"));
    // The line sorted now equals one already stored, and it counts again: 2 + 1 = 3, as the sort
    // does not remove duplicates.
    ASSERT_EQ(day.size(), 3);
    // Field 17 lies beyond the 15 fields written at voting time, so this also checks that a
    // widened line survives the rewrite.
    day[0].setField(17, QStringLiteral("1"));
    ASSERT_TRUE(replaceDayFile(dayFilePath(folder, DayFileKind::Central, QDate(2024, 1, 6)), day));
    EXPECT_EQ(readVotingDay(folder, QDate(2024, 1, 6), QStringLiteral("01"))[0].field(17), QStringLiteral("1"));
}

TEST(VotingLog, SortUndoesAnInterruptedMoveBeforeRedoingIt)
{
    // The state a sort leaves when it dies after appending half of a drop
    // file: the marker with the day file's size before, the lines appended,
    // the drop file still there.
    test::TempProgramFolder home;
    const QString folder = votingLogFolder(home.path());
    const QString a = centralLogLine(centralLines(1)[0], callAt(QDateTime(QDate(2024, 1, 6), QTime(10, 0))));
    // These bytes were in the day file before the broken sort; their length is the size the file
    // has to be cut back to.
    const QByteArray earlier = test::sjis(QStringLiteral("NETVOTELOG001_080000_001,earlier\r\n"));
    home.writeFile(
        QStringLiteral("TohyoLog/2024/01/skjra20240106.txt"), earlier + test::sjis(a + QStringLiteral("\r\n")));
    const QByteArray drop = test::sjis(a + QStringLiteral("\r\n"));
    home.writeFile(QStringLiteral("TohyoLog/ipat240106100000.log"), drop);
    // The marker names its drop file by size and SHA-1 as well, tying the recorded day file sizes
    // to exactly these bytes.
    const QByteArray sha = QCryptographicHash::hash(drop, QCryptographicHash::Sha1).toHex();
    // Each DAY entry gives a day file's size before the move, and -1 says that the file did not
    // exist yet. Undoing therefore cuts the central file back to the earlier line and removes the
    // local one altogether.
    home.writeFile(QStringLiteral("TohyoLog/sorting.pending"),
        "DROP,ipat240106100000.log," + QByteArray::number(drop.size()) + "," + sha + "\nDAY,"
            + QByteArray::number(earlier.size()) + ",2024/01/skjra20240106.txt\nDAY,-1,2024/01/sknar20240106.txt\n");
    home.writeFile(QStringLiteral("TohyoLog/2024/01/sknar20240106.txt"), "half");

    ASSERT_EQ(SortVotingLog(folder), 0);
    // Without the cut the moved line would stand here twice, once from the broken run and once
    // from the repeated one.
    EXPECT_EQ(textLines(dayFilePath(folder, DayFileKind::Central, QDate(2024, 1, 6))),
        QStringList({ QStringLiteral("NETVOTELOG001_080000_001,earlier"), a }));
    EXPECT_FALSE(QFile::exists(dayFilePath(folder, DayFileKind::Local, QDate(2024, 1, 6))));
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("sorting.pending"))));

    // A marker whose drop file is gone belongs to a sort that completed: nothing is cut.
    home.writeFile(QStringLiteral("TohyoLog/sorting.pending"),
        "DROP,ipat240106100000.log," + QByteArray::number(drop.size()) + "," + sha
            + "\nDAY,0,2024/01/skjra20240106.txt\n");
    // The entry's size 0 would empty the day file if it were followed, so the two lines left prove
    // that the marker was ignored.
    ASSERT_EQ(SortVotingLog(folder), 0);
    EXPECT_EQ(textLines(dayFilePath(folder, DayFileKind::Central, QDate(2024, 1, 6))).size(), 2);
}
