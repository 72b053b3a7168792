/*
 * Checks how external CSV lines are judged, turned into fixed-width store records and imported by
 * folder, and which server addresses a download accepts. The import test runs the whole path: a
 * catalogue is loaded, CSV files are read, rejected lines are reported through the download's
 * view, and the rest land in one store file per date. The conversion tests pin the column
 * positions that path relies on. Where dates matter the clock is passed in as a function, so
 * results do not depend on the current day.
 */
#include <gtest/gtest.h>

#include "app/config.h"
#include "app/errorlog.h"
#include "base/resultcodes.h"
#include "index/catalogue.h"
#include "index/download.h"
#include "index/indexcsv.h"
#include "index/indeximport.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

// Each horse takes two fields, the value and an empty one, so the line has 1 + 18 × 2 = 37 fields.
// The same value goes to all 18 horses.
QByteArray line18(const QByteArray &id, const QByteArray &value = "50.5")
{
    QByteArray l = id;
    for (int h = 1; h <= 18; ++h)
        l += "," + value + ",";
    return l;
}

class Memo : public DownloadView
{
public:
    void logLine(const QString &text) override { lines << text; }
    QStringList lines;
};

} // namespace

TEST(ExternalCsv, LineChecks)
{
    // The 16-digit ID is read as date (8), course (2), four further digits and race (2). Each
    // faulty line breaks one rule, and the expected text echoes the offending part. 999.99 and
    // 1000 sit on either side of the value limit.
    const struct
    {
        QByteArray line;
        const char *problem; // empty: valid
    } cases[] = {
        { line18("2024010706010101"), "" },
        { "2024010706010101,50.1,,60.2", "    項目数(カンマ区切り)不足" },
        { line18("202401070601011"), "    レースID長さ不正 202401070601011" },
        { line18("2024023006010101"), "    開催年月日不正 20240230" },
        { line18("2024010700010101"), "    競馬場コード不正 00" },
        { line18("2024010706010100"), "    レース番号不正 00" },
        { line18("2024010706010101", "1000"), "    指数の値不正 1000" },
        { line18("2024010706010101", "999.99"), "" },
        { line18("2024010706010101", "5a"), "    使用文字不正 a" },
        { line18("2024010706010101") + " ", "    使用文字不正  " },
    };
    for (const auto &c : cases)
        EXPECT_EQ(externalCsvProblem(c.line), QString::fromUtf8(c.problem)) << c.line.toStdString();
}

TEST(ExternalCsv, RecordsOfBothLayouts)
{
    // The record key drops the four digits before the race number: 2024010706010111 becomes
    // 202401070611. Eighteen 5-column values follow, then a 21-character block: 12 + 90 + 21 =
    // 123. Horse 2 is empty and stays blank, and the exact tie 51.25 becomes 51.2.
    const IndexCsvRecord ok = fiveColumnFromCsv("2024010706010111,51.25,,,,7,");
    ASSERT_TRUE(ok.valid) << ok.problem.toStdString();
    EXPECT_EQ(ok.record.size(), 123);
    EXPECT_EQ(ok.record.left(12), "202401070611");
    EXPECT_EQ(ok.record.mid(12, 15), " 51.2       7.0");
    EXPECT_EQ(ok.record.mid(102), "000000000000000000000");

    // This layout puts a kind digit first, which shifts everything by one column and makes 124
    // characters. The second field of each pair, here x and y, does not reach the record.
    const IndexCsvRecord mrw = mrwFromCsv("1,2024010744010105,101.5,x,88,y");
    ASSERT_TRUE(mrw.valid);
    EXPECT_EQ(mrw.record.size(), 124);
    EXPECT_EQ(mrw.record.left(13), "1202401074405");
    EXPECT_EQ(mrw.record.mid(13, 10), "101.5 88.0");

    QByteArray nineteen = "2024010706010101";
    for (int h = 1; h <= 19; ++h)
        nineteen += ",60,";
    EXPECT_TRUE(fiveColumnFromCsv(nineteen).tooManyRunners);
}

TEST(ExternalCsv, AFolderOfTwoDatesWritesTwoStoreFilesAndSkipsBadLines)
{
    TempProgramFolder home;
    home.writeFile(QStringLiteral("Data/item.dat"), sjis(QStringLiteral("ヤマブキ,YMBJRA,,200601,\r\n")));
    home.writeFile(QStringLiteral("Data/Jusoku/2024/101.TXT"), "202401060601091000000000000000000000\r\n");
    home.writeFile(QStringLiteral("Data/YMBJRA/2024/0105.DAT"), "untouched\r\n");
    home.writeFile(QStringLiteral("csv/a.csv"),
        line18("2024010606010101") + "\r\n" + line18("2024010706010102", "1000") + "\r\n" + "2024010706010102,1,,2,\r\n"
            + line18("2024010706010103") + "\r\n");
    home.writeFile(QStringLiteral("csv/b.CSV"), line18("2024010606010201") + "\r\n");
    TConfig config(home.path());
    config.load();
    TErrorLog log(home.path(), false);
    TSisu sisu(home.path(), &config, [] { return QDate(2024, 2, 1); });
    ASSERT_TRUE(sisu.load());
    TDownload download(config, sisu, &log, IndexProviderHosts {}, [] { return QDate(2024, 2, 1); });
    Memo memo;
    download.setView(&memo);
    IndexImport import(download, sisu, config, &log);
    EXPECT_EQ(import.importExternal(QStringLiteral("YMBJRA"), home.filePath(QStringLiteral("csv"))), rc::Ok);
    EXPECT_TRUE(memo.lines.contains(QStringLiteral("    指数の値不正 1000")));
    EXPECT_TRUE(memo.lines.contains(QStringLiteral("    項目数(カンマ区切り)不足")));
    const QByteArray first = home.readFile(QStringLiteral("Data/YMBJRA/2024/0106.DAT"));
    EXPECT_EQ(first.count("\r\n"), 2) << "both files' lines of the date in one file";
    EXPECT_EQ(first.mid(102, 21), "091000000000000000000") << "充足率 block of race 1 from the local file";
    EXPECT_EQ(home.readFile(QStringLiteral("Data/YMBJRA/2024/0107.DAT")).count("\r\n"), 1);
    EXPECT_EQ(home.readFile(QStringLiteral("Data/YMBJRA/2024/0105.DAT")), "untouched\r\n");

    EXPECT_EQ(
        import.importExternal(QStringLiteral("YMBJRA"), home.filePath(QStringLiteral("empty"))), rc::NothingFound);
    EXPECT_TRUE(memo.lines.contains(QStringLiteral("フォルダ下に指数ファイルが見つかりませんでした。")));
    EXPECT_TRUE(import.itemsOfFamily(QStringLiteral("VCR")).isEmpty()) << "a family without catalogue items";
}

TEST(IndexServerBase, AFetchedAddressNeverDowngradesAnHttpsInstallation)
{
    TempProgramFolder home;
    TConfig config(home.path());
    config.load();
    TSisu sisu(home.path(), &config);
    IndexProviderHosts hosts;
    hosts.indexDataServer = QStringLiteral("https://data.example.jp/");
    TDownload download(config, sisu, nullptr, hosts);
    // A plain http or ftp address, one carrying a login and a text that is no address each leave
    // the earlier base in place.
    for (const char *refused :
        { "http://data.example.jp/", "ftp://x/", "https://user:pw@data.example.jp/", "garbage" }) {
        download.setIndexServerBase(QString::fromLatin1(refused));
        EXPECT_EQ(download.indexServerBase(), QStringLiteral("https://data.example.jp/")) << refused;
    }
    download.setIndexServerBase(QStringLiteral("https://mirror.example.jp/idx"));
    EXPECT_EQ(download.indexServerBase(), QStringLiteral("https://mirror.example.jp/idx/"));
    // The login and the whole query are cut, as both can carry an ID and a password.
    EXPECT_EQ(loggableAddress(QUrl(QStringLiteral("https://u:p@h.example.jp/a/b.cgi?I=id&p=secret"))),
        QStringLiteral("https://h.example.jp/a/b.cgi"));
}
