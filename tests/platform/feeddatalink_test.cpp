/*
 * Drives a data link that serves records from a folder of text files, and pins the result codes it
 * gives back. A session runs init, open or rtOpen, status until the files are reported, read until
 * 0, then close; opening twice or reading with nothing open has a code of its own. Accumulated
 * files are chosen by the time stamp in their names, files under RT by kind and key. The fixture
 * gives a test its own folder, where feed.ini and faults.ini change how the link behaves.
 */
#include <QDir>

#include <gtest/gtest.h>

#include "platform/datalinkcontrol.h"
#include "platform/feeddatalink.h"
#include "base/clock.h"
#include "testsupport.h"

using namespace mirvek;

namespace {

// Makes a record of 9 bytes: two letters, five digits and the line break, as in "RA00001\r\n".
// This is why a successful read returns 9 in these tests.
QByteArray rec(const char *kind, int n)
{
    return QByteArray(kind) + QByteArray::number(n).rightJustified(5, '0') + "\r\n";
}

struct Read
{
    // Above 0 it is the length of the record, -1 marks the end of one file, 0 the end of all
    // files, and anything lower is an error or, with -3, a file not yet downloaded.
    int code;
    QByteArray record;
    QString file;
};

// Reads on past -1 so that all files are covered, and stops at 0 or at a code below -1. The
// closing code is kept in the list, so expected sizes count the end marks too. The guard ends the
// loop if the link never finishes.
std::vector<Read> readAll(DataLinkControl &link)
{
    std::vector<Read> out;
    for (int guard = 0; guard < 1000; ++guard) {
        Read r;
        r.code = link.read(&r.record, &r.file);
        out.push_back(r);
        if (r.code == 0 || r.code < -1)
            break;
    }
    return out;
}

class FeedDataLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The time stamp before the dash decides which files an open selects; the part after it is
        // the file name that read reports. This stamp is also used as a from-time below, to test
        // the boundary.
        home.writeFile(QStringLiteral("feed/RACE/20240105120000-RAVM20240106.txt"), rec("RA", 1) + rec("RA", 2));
        home.writeFile(QStringLiteral("feed/RACE/20240106090000-SEVM20240106.txt"), rec("SE", 1));
        home.writeFile(QStringLiteral("feed/RACE/20240107090000-HRVM20240106.txt"), rec("HR", 1) + rec("HR", 2));
        home.writeFile(QStringLiteral("feed/RT/0B15/20240106.txt"), rec("RA", 9));
    }
    QString feed() const { return home.filePath(QStringLiteral("feed")); }

    test::TempProgramFolder home;
};

} // namespace

TEST_F(FeedDataLinkTest, OpenSelectsByFromTimeAndOptionAndReadsFileByFile)
{
    FeedDataLink link(DataLinkFamily::JV, feed());
    int readCount = -5, downloadCount = -5;
    QString last;
    EXPECT_EQ(
        link.open(QStringLiteral("RACE"), QStringLiteral("20240105120000"), 1, &readCount, &downloadCount, &last), -201)
        << "open before init";
    ASSERT_EQ(link.init(dataLinkSoftwareId(DataLinkFamily::JV)), 0);
    // Option 1: strictly later than the from-time.
    ASSERT_EQ(
        link.open(QStringLiteral("RACE"), QStringLiteral("20240105120000"), 1, &readCount, &downloadCount, &last), 0);
    // The RA file bears exactly the from-time and is left out, which leaves the SE and HR files.
    // The last time stamp is that of the newest file selected.
    EXPECT_EQ(readCount, 2);
    EXPECT_EQ(downloadCount, 2);
    EXPECT_EQ(last, QStringLiteral("20240107090000"));
    // A second open without close is refused, and the first session stays usable, as the reads
    // below show.
    EXPECT_EQ(link.open(QStringLiteral("RACE"), QStringLiteral("20240101000000"), 1, &readCount, &downloadCount, &last),
        -202);
    int status = 0;
    // status returns how many files are downloaded so far. The limit of five calls keeps a stuck
    // count from hanging the test.
    for (int i = 0; i < 5 && status < downloadCount; ++i)
        status = link.status();
    EXPECT_EQ(status, 2);

    const auto reads = readAll(link);
    // One SE record and its end mark, two HR records and theirs, then the final 0: 2 + 3 + 1 = 6.
    ASSERT_EQ(reads.size(), 6u);
    EXPECT_EQ(reads[0].code, 9);
    EXPECT_EQ(reads[0].record, rec("SE", 1));
    EXPECT_EQ(reads[0].file, QStringLiteral("SEVM20240106"));
    EXPECT_EQ(reads[1].code, -1);
    EXPECT_EQ(reads[2].record, rec("HR", 1));
    EXPECT_EQ(reads[3].record, rec("HR", 2));
    EXPECT_EQ(reads[4].code, -1);
    EXPECT_EQ(reads[5].code, 0);
    EXPECT_EQ(link.close(), 0);

    // Setup option: from the from-time on.
    ASSERT_EQ(
        link.open(QStringLiteral("RACE"), QStringLiteral("20240105120000"), 3, &readCount, &downloadCount, &last), 0);
    // Option 3 takes the file at the from-time as well, so all three are selected.
    EXPECT_EQ(readCount, 3);
    EXPECT_GT(link.totalReadFileSize(), 0);
    QByteArray r;
    QString f;
    EXPECT_EQ(link.read(&r, &f), 9);
    link.skip(); // the second RA record is never read
    // After a skip the next file starts at once, with no -1 in between.
    EXPECT_EQ(link.read(&r, &f), 9);
    EXPECT_EQ(r, rec("SE", 1));
    (void)link.close();

    // An open that finds nothing leaves no session behind: the opens after it fail on their own
    // arguments and not with -202, and the final read gives -203. The arguments refused are a
    // lower-case kind, a from-time of 10 digits in place of 14, and option 7.
    EXPECT_EQ(
        link.open(QStringLiteral("RACE"), QStringLiteral("20250101000000"), 1, &readCount, &downloadCount, &last), -1);
    EXPECT_EQ(link.open(QStringLiteral("race"), QStringLiteral("20240101000000"), 1, &readCount, &downloadCount, &last),
        -111);
    EXPECT_EQ(
        link.open(QStringLiteral("RACE"), QStringLiteral("2024010100"), 1, &readCount, &downloadCount, &last), -112);
    EXPECT_EQ(link.open(QStringLiteral("RACE"), QStringLiteral("20240101000000"), 7, &readCount, &downloadCount, &last),
        -115);
    EXPECT_EQ(link.read(&r, &f), -203);
}

TEST_F(FeedDataLinkTest, RealTimeOpenByKindAndKey)
{
    FeedDataLink link(DataLinkFamily::NV, feed());
    (void)link.init(dataLinkSoftwareId(DataLinkFamily::NV));
    // Accumulated files are readable once status() has reported them downloaded.
    int readCount = 0, downloadCount = 0;
    QString last;
    // Lets each status call report one more file. The link is already initialised here, so the
    // setting has to be picked up after init.
    home.writeFile(QStringLiteral("feed/feed.ini"), "[Control]\r\nDownloadStep=1\r\n");
    ASSERT_EQ(
        link.open(QStringLiteral("RACE"), QStringLiteral("20240101000000"), 1, &readCount, &downloadCount, &last), 0);
    QByteArray r;
    QString f;
    // No file has been reported yet, so there is nothing to read; -3 means try again later and
    // does not end the session.
    EXPECT_EQ(link.read(&r, &f), -3);
    EXPECT_EQ(link.status(), 1);
    EXPECT_EQ(link.read(&r, &f), 9);
    EXPECT_EQ(link.read(&r, &f), 9);
    EXPECT_EQ(link.read(&r, &f), -1);
    // The first file is used up and the second not yet reported, so the reader has to wait again.
    EXPECT_EQ(link.read(&r, &f), -3);
    EXPECT_EQ(link.status(), 2);
    EXPECT_EQ(link.status(), 3);
    // The count stops at the three files selected.
    EXPECT_EQ(link.status(), 3);
    EXPECT_EQ(link.read(&r, &f), 9);
    (void)link.close();

    // Real-time data needs no status call before reading. The reported file name is made of the
    // kind and the key.
    ASSERT_EQ(link.rtOpen(QStringLiteral("0B15"), QStringLiteral("20240106")), 0);
    const auto reads = readAll(link);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].record, rec("RA", 9));
    EXPECT_EQ(reads[0].file, QStringLiteral("0B15-20240106"));
    EXPECT_EQ(reads[1].code, -1);
    EXPECT_EQ(reads[2].code, 0);
    (void)link.close();
    // A valid kind without a file gives -1, a key of 10 digits -114, and a kind that is not a
    // real-time one -111.
    EXPECT_EQ(link.rtOpen(QStringLiteral("0B12"), QStringLiteral("20240106")), -1);
    EXPECT_EQ(link.rtOpen(QStringLiteral("0B30"), QStringLiteral("2024010606")), -114);
    EXPECT_EQ(link.rtOpen(QStringLiteral("RACE"), QStringLiteral("20240106")), -111);
}

TEST_F(FeedDataLinkTest, FaultsInjectResultCodes)
{
    // One fault and the codes it should cause. The from-time used below selects the HR file alone,
    // so an undisturbed run reads 9, 9, -1, 0 and the first status is 1.
    struct Case
    {
        DataLinkFamily family;
        const char *faults;
        int open, firstStatus;
        std::vector<int> codes; // read results
        int close;
    };
    // Positions count from 1: AtCall=2 spares the first status call, and AtRecord=2 lets one
    // record through before the error. StillDownloading=2 puts a single -3 before the second
    // record, for the NV family only; JV reads straight on.
    const Case cases[] = {
        { DataLinkFamily::JV, "[Open]\r\nResult=-504\r\n", -504, 0, {}, 0 },
        { DataLinkFamily::JV, "[Status]\r\nResult=-502\r\nAtCall=2\r\n", 0, 1, { 9, 9, -1, 0 }, 0 },
        { DataLinkFamily::JV, "[Status]\r\nStall=1\r\n", 0, 0, { 9, 9, -1, 0 }, 0 },
        { DataLinkFamily::JV, "[Read]\r\nResult=-403\r\nAtRecord=2\r\n", 0, 1, { 9, -403 }, 0 },
        { DataLinkFamily::NV, "[Read]\r\nStillDownloading=2\r\n", 0, 1, { 9, -3, 9, -1, 0 }, 0 },
        { DataLinkFamily::JV, "[Read]\r\nStillDownloading=2\r\n", 0, 1, { 9, 9, -1, 0 }, 0 },
        { DataLinkFamily::JV, "[Close]\r\nResult=-401\r\n", 0, 1, { 9, 9, -1, 0 }, -401 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.faults);
        // Written before the link is created, and replaced for each case so that faults do not add
        // up.
        home.writeFile(QStringLiteral("feed/faults.ini"), QByteArray(c.faults));
        FeedDataLink link(c.family, feed());
        (void)link.init(dataLinkSoftwareId(c.family));
        int readCount = 0, downloadCount = 0;
        QString last;
        ASSERT_EQ(
            link.open(QStringLiteral("RACE"), QStringLiteral("20240106120000"), 1, &readCount, &downloadCount, &last),
            c.open);
        if (c.open != 0)
            continue;
        EXPECT_EQ(link.status(), c.firstStatus);
        // NV files can be read only once status has reported them. The family is tested first so
        // that a JV case makes no extra status call, which would use up the second call that the
        // -502 case needs.
        while (c.family == DataLinkFamily::NV && link.status() < downloadCount) { }
        if (c.firstStatus > 0 && std::string(c.faults).find("-502") != std::string::npos) {
            EXPECT_EQ(link.status(), -502);
        }
        std::vector<int> codes;
        QByteArray r;
        QString f;
        // Reads as often as codes are expected. readAll() would not do here, since it stops at the
        // -3 that an NV reader has to get past.
        for (size_t i = 0; i < c.codes.size(); ++i)
            codes.push_back(link.read(&r, &f));
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(link.close(), c.close);
    }
}

TEST_F(FeedDataLinkTest, BettingOperationsAndLedger)
{
    FeedDataLink jv(DataLinkFamily::JV, feed());
    // Betting belongs to the NV family; the JV link refuses the login.
    EXPECT_EQ(jv.betLogin(QStringLiteral("a"), QStringLiteral("p")), -1);

    FeedDataLink nv(DataLinkFamily::NV, feed());
    QString text;
    int o1 = -1, o2 = -1, o3 = -1;
    EXPECT_EQ(nv.bet(QStringLiteral("1"), QStringLiteral("X"), 1, &text, &o1, &o2, &o3), -301) << "no login";
    EXPECT_EQ(nv.betLogin(QStringLiteral("acct"), QStringLiteral("secret-pass")), 0);
    // A second login without a logout is refused, much like a second open.
    EXPECT_EQ(nv.betLogin(QStringLiteral("acct"), QStringLiteral("secret-pass")), -202);
    EXPECT_EQ(nv.bet(QStringLiteral("1"), QStringLiteral("LINE1\r\nLINE2"), 1, &text, &o1, &o2, &o3), 0);
    EXPECT_EQ(text, QStringLiteral("00"));
    EXPECT_EQ(o1, 100000) << "balance";
    EXPECT_EQ(o3, 0) << "lines of another width carry no stake";
    EXPECT_EQ(nv.betDeposit(), 0);
    EXPECT_EQ(nv.betLogout(), 0);
    const QByteArray ledger = home.readFile(QStringLiteral("feed/bets.txt"));
    // A ledger line starts with the first argument of bet, a tab, and then the bet text.
    EXPECT_TRUE(ledger.startsWith("1\tLINE1"));
    EXPECT_FALSE(ledger.contains("secret-pass"));

    home.writeFile(QStringLiteral("feed/faults.ini"),
        "[Login]\r\nResult=-202\r\n[Vote]\r\nResult=-10\r\nResultText=NG\r\n[Deposit]\r\nResult=-5\r\n");
    // A new link, created after the fault file is in place. The injected login error mimics a
    // session left over from before: after a logout the same login succeeds.
    FeedDataLink nv2(DataLinkFamily::NV, feed());
    EXPECT_EQ(nv2.betLogin(QStringLiteral("acct"), QStringLiteral("p")), -202) << "a login left open";
    (void)nv2.betLogout();
    EXPECT_EQ(nv2.betLogin(QStringLiteral("acct"), QStringLiteral("p")), 0);
    EXPECT_EQ(nv2.bet(QStringLiteral("1"), QStringLiteral("L"), 1, &text, &o1, &o2, &o3), -10);
    EXPECT_EQ(text, QStringLiteral("NG"));
    EXPECT_EQ(nv2.betDeposit(), -5);
}

TEST(DataLinkControl, ResultTextsAndStoppingErrors)
{
    EXPECT_EQ(dataLinkCodeText(DataLinkFamily::JV, -1), QStringLiteral("-1 （該当データなし）"));
    EXPECT_EQ(dataLinkResultText(DataLinkFamily::JV, -203), QStringLiteral("JVOpenが行われていない"));
    EXPECT_EQ(dataLinkResultText(DataLinkFamily::NV, -202),
        QStringLiteral("前回のNVOpen/NVRTOpenに対してNVCloseが呼ばれていない"));
    EXPECT_EQ(dataLinkResultText(DataLinkFamily::NV, -401), QStringLiteral("UmaConn内部エラー"));
    EXPECT_EQ(dataLinkResultText(DataLinkFamily::JV, -304), QStringLiteral("JRAレーシングビュアー連携機能認証エラー"));
    EXPECT_EQ(dataLinkResultText(DataLinkFamily::NV, -304), QStringLiteral("NARレーシングビュアー連携機能認証エラー"));
    EXPECT_EQ(dataLinkResultText(DataLinkFamily::NV, -3),
        QStringLiteral("NVReadエラー。ファイルダウンロード中。少し待ってから再開してください。"));
    EXPECT_EQ(dataLinkResultText(DataLinkFamily::JV, -3), QStringLiteral("その他エラー"));
    EXPECT_EQ(dataLinkResultText(DataLinkFamily::JV, -7), QStringLiteral("その他エラー"));
    // Codes that must end a run. The loop tries every code from -1000 to 0, so those absent from
    // the list, such as -1 (no data) and -3 (still downloading), are checked as not stopping.
    const int stopping[] = { -101, -102, -103, -201, -202, -203, -211, -301, -302, -303, -401, -402, -403, -411, -412,
        -413, -421, -431, -501, -502, -503, -504 };
    for (int code = -1000; code <= 0; ++code) {
        const bool expected = std::find(std::begin(stopping), std::end(stopping), code) != std::end(stopping);
        EXPECT_EQ(isDataLinkStoppingError(code), expected) << code;
    }
    // The leading zero is dropped and the other digits are split by dots: "0451" gives 4.5.1.
    EXPECT_EQ(dataLinkVersionCaption(DataLinkFamily::JV, QStringLiteral("0451")), QStringLiteral("JV-Link : 4.5.1"));
    EXPECT_EQ(dataLinkVersionCaption(DataLinkFamily::NV, QStringLiteral("0203")), QStringLiteral("UmaConn : 2.0.3"));
}

// On a clock the feed serves only what has been announced by then.
TEST_F(FeedDataLinkTest, AClockHoldsBackWhatIsNotAnnouncedYet)
{
    // Two timed snapshots in a folder named after the key, and beside it a whole file for the same
    // key. The record numbers 1, 2 and 3 tell which of them was served.
    home.writeFile(QStringLiteral("feed/RT/0B30/202401060611/202401060900.txt"), rec("O1", 1));
    home.writeFile(QStringLiteral("feed/RT/0B30/202401060611/202401060930.txt"), rec("O1", 2));
    home.writeFile(QStringLiteral("feed/RT/0B30/202401060611.txt"), rec("O1", 3));
    FeedDataLink link(DataLinkFamily::JV, feed());
    ASSERT_EQ(link.init(dataLinkSoftwareId(DataLinkFamily::JV)), 0);
    ManualClock clock(QDateTime(QDate(2024, 1, 6), QTime(8, 59)));
    // The link keeps the pointer, so later setNow calls take effect without setting the clock
    // again.
    link.setClock(&clock);
    const QString key = QStringLiteral("202401060611");
    // At 8:59 neither snapshot is due. The whole file exists, but it is not used in their place
    // while a clock is set.
    EXPECT_EQ(link.rtOpen(QStringLiteral("0B30"), key), -1); // nothing delivered yet
    // The newest snapshot not later than the clock is served: the first still at 9:29, the second
    // from 9:30 exactly.
    for (const auto &[time, expected] : { std::pair { QTime(9, 0), 1 }, std::pair { QTime(9, 29), 1 },
             std::pair { QTime(9, 30), 2 }, std::pair { QTime(17, 0), 2 } }) {
        clock.setNow(QDateTime(QDate(2024, 1, 6), time));
        ASSERT_EQ(link.rtOpen(QStringLiteral("0B30"), key), 0) << time.toString().toStdString();
        EXPECT_EQ(readAll(link)[0].record, rec("O1", expected)) << time.toString().toStdString();
        EXPECT_EQ(link.close(), 0);
    }
    // Without snapshots the whole file is served; accumulated files wait for their time stamp.
    ASSERT_EQ(link.rtOpen(QStringLiteral("0B15"), QStringLiteral("20240106")), 0);
    EXPECT_EQ(link.close(), 0);
    clock.setNow(QDateTime(QDate(2024, 1, 6), QTime(9, 0)));
    int readCount = 0, downloadCount = 0;
    QString last;
    ASSERT_EQ(
        link.open(QStringLiteral("RACE"), QStringLiteral("20240101000000"), 1, &readCount, &downloadCount, &last), 0);
    // At 9:00 on 6 January the files of 5 January and of that very minute are out; the one of 7
    // January is held back and does not count towards the last time stamp either.
    EXPECT_EQ(readCount, 2);
    EXPECT_EQ(last, QStringLiteral("20240106090000"));
    EXPECT_EQ(link.close(), 0);
    // Without a clock everything is there.
    link.setClock(nullptr);
    ASSERT_EQ(link.rtOpen(QStringLiteral("0B30"), key), 0);
    // Now the whole file is served and the snapshots are passed over.
    EXPECT_EQ(readAll(link)[0].record, rec("O1", 3));
    EXPECT_EQ(link.close(), 0);
}

TEST_F(FeedDataLinkTest, LongRecordsAcrossReadChunksAndOverlongLinesCutToTheBuffer)
{
    // Odds records run to 83 kB: a file of them crosses the reader's chunks
    // many times; a line beyond the read buffer comes cut to it, and the rest
    // of that line is passed over.
    std::vector<QByteArray> records;
    QByteArray file;
    for (int i = 0; i < 30; ++i) {
        QByteArray r = "O6" + QByteArray::number(i).rightJustified(5, '0');
        // Seven bytes are already there, so the filler brings the record to 83283 + i % 7, and the
        // line break adds two: 83285 to 83291 bytes. The changing length shifts where records meet
        // the chunk borders, and the changing letter shows up any mix-up between them.
        r += QByteArray(83283 - r.size() + (i % 7), static_cast<char>('a' + i % 26));
        r += "\r\n";
        records.push_back(r);
        file += r;
    }
    const QByteArray overlong = "O6" + QByteArray(DataLinkControl::ReadBufferSize + 5000, 'z') + "\r\n";
    file += overlong + rec("O6", 99);
    home.writeFile(QStringLiteral("feed/ODDS/20240108090000-O6VM20240106.txt"), file);

    FeedDataLink link(DataLinkFamily::JV, feed());
    int readCount = 0, downloadCount = 0;
    QString last;
    ASSERT_EQ(link.init(dataLinkSoftwareId(DataLinkFamily::JV)), 0);
    ASSERT_EQ(
        link.open(QStringLiteral("ODDS"), QStringLiteral("20240101000000"), 1, &readCount, &downloadCount, &last), 0);
    const auto reads = readAll(link);
    // The 30 long records, the cut one, the short one, -1 and 0 make 34.
    ASSERT_EQ(reads.size(), records.size() + 4);
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(reads[i].code, records[i].size());
        EXPECT_EQ(reads[i].record, records[i]) << "record " << i;
    }
    // The line break lies beyond the cut, so this record comes without one. The short record after
    // it shows that the reader found the start of the next line.
    EXPECT_EQ(reads[records.size()].record, overlong.left(DataLinkControl::ReadBufferSize));
    EXPECT_EQ(reads[records.size() + 1].record, rec("O6", 99));
    EXPECT_EQ(reads[records.size() + 2].code, -1);
    EXPECT_EQ(reads[records.size() + 3].code, 0);
}
