/*
 * Checks how runner scores and time figures get from a Jet database into fixed-width day files,
 * and how the Jet reader itself treats good and bad files. The import tests put an in-memory table
 * behind the TableSource interface: the rig writes placeholder files so that the importer finds
 * them on disk, then a factory hands it the matching rows. Results are read back from the day
 * files under Data and from the log lines and message boxes that a recording view collects.
 */
#include <gtest/gtest.h>

#include <QMap>

#include "app/config.h"
#include "app/errorlog.h"
#include "base/resultcodes.h"
#include "index/catalogue.h"
#include "index/download.h"
#include "index/rinpo.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

/** A database of one 出走馬T table held in memory. */
class MemorySource : public TableSource
{
public:
    explicit MemorySource(std::vector<QStringList> runners)
        : m_runners(std::move(runners))
    { }
    bool open(const QString &, QString *) override { return true; }
    QStringList tables() const override { return { QStringLiteral("出走馬T") }; }
    qint64 rowCount(const QString &) const override { return static_cast<qint64>(m_runners.size()); }
    bool select(
        const QString &table, const QStringList &columns, std::vector<QStringList> *rows, QString *error) const override
    {
        // This order must match the order in which runner() fills a row, since a column is found
        // by its position in this list. A name not listed gives index -1, for which value()
        // returns an empty string, so an unknown column reads as empty and not as a failure.
        static const QStringList all { QStringLiteral("競走コード"), QStringLiteral("馬番"), QStringLiteral("年月日"),
            QStringLiteral("得点"), QStringLiteral("予想タイム指数") };
        if (table != QStringLiteral("出走馬T")) {
            *error = QStringLiteral("テーブルがありません");
            return false;
        }
        for (const QStringList &r : m_runners) {
            QStringList out;
            for (const QString &c : columns)
                out << r.value(all.indexOf(c));
            rows->push_back(out);
        }
        return true;
    }

private:
    std::vector<QStringList> m_runners;
};

// Keeps log lines and message boxes apart, so a test can tell a notice in the log from one put
// before the user.
class Memo : public DownloadView
{
public:
    void logLine(const QString &text) override { lines << text; }
    void message(const QString &text, bool) override { boxes << text; }
    QString all() const { return lines.join(QLatin1Char('\n')); }
    QStringList lines, boxes;
};

// Member order matters: home must exist before config, log and sisu take its path, and download is
// built from config, sisu and log. The fixed date of 1 February 2024 keeps results independent of
// the day the tests run.
struct RinpoRig
{
    TempProgramFolder home;
    TConfig config { home.path() };
    TErrorLog log { home.path(), false };
    TSisu sisu { home.path(), &config, [] { return QDate(2024, 2, 1); } };
    TDownload download { config, sisu, &log, IndexProviderHosts {}, [] { return QDate(2024, 2, 1); } };
    Memo memo;
    QMap<QString, std::vector<QStringList>> databases; // file name -> rows

    RinpoRig()
    {
        config.load();
        download.setView(&memo);
        // One line for race 202401060601 and none for 202401060602, so the import meets both a
        // race with this figure and one without.
        home.writeFile(QStringLiteral("Data/Jusoku/2024/101.TXT"), "202401060601077000000000000000000000\r\n");
    }
    int run(const QString &code, const QDate &from, const QDate &to)
    {
        for (auto it = databases.cbegin(); it != databases.cend(); ++it)
            home.writeFile(QStringLiteral("rinpo/") + it.key(), "not read: the memory source stands for it");
        auto names = std::make_shared<QStringList>(databases.keys());
        // Shortest name first puts RinpoZ.mdb (10 characters) before RinpoZ.ex.mdb (13); the map's
        // own order is the reverse, as 'e' sorts before 'm'. The factory gets no file name and
        // deals out rows by call count, so this must be the order in which the importer opens the
        // files.
        std::sort(names->begin(), names->end(), [](const QString &a, const QString &b) { return a.size() < b.size(); });
        // Shared, so that copies of the factory go on counting from the same place.
        auto next = std::make_shared<int>(0);
        TRinpo rinpo(config, download, &log, [this, names, next]() -> std::unique_ptr<TableSource> {
            return std::make_unique<MemorySource>(databases.value(names->value((*next)++)));
        });
        return rinpo.import(code, from, to, home.filePath(QStringLiteral("rinpo")));
    }
};

QStringList runner(const char *code, const char *horse, const char *date, const char *score, const char *time)
{
    return { QString::fromLatin1(code), QString::fromLatin1(horse), QString::fromLatin1(date),
        QString::fromLatin1(score), QString::fromLatin1(time) };
}

} // namespace

TEST(JetSource, ReadsThePublicTestDatabaseAsText)
{
    std::unique_ptr<TableSource> jet = openJetSource();
    QString error;
    ASSERT_TRUE(jet->open(testDataPath(QStringLiteral("mdb/DateTestDatabase.mdb")), &error)) << error.toStdString();
    EXPECT_TRUE(jet->tables().contains(QStringLiteral("DateTest")));
    const qint64 count = jet->rowCount(QStringLiteral("DateTest"));
    ASSERT_GT(count, 0);
    std::vector<QStringList> rows;
    const QStringList columns { QStringLiteral("IDCol"), QStringLiteral("DateTimeCol"), QStringLiteral("DateCol"),
        QStringLiteral("TimeCol"), QStringLiteral("LongTextCol"), QStringLiteral("ShortTextCol") };
    ASSERT_TRUE(jet->select(QStringLiteral("DateTest"), columns, &rows, &error)) << error.toStdString();
    ASSERT_EQ(static_cast<qint64>(rows.size()), count);
    // Counts the non-empty dates, so that the slash checks cannot pass merely because the column
    // was empty.
    int dated = 0;
    for (const QStringList &row : rows) {
        ASSERT_EQ(row.size(), 6);
        bool ok = false;
        row.at(0).toInt(&ok);
        EXPECT_TRUE(ok) << row.at(0).toStdString();
        if (!row.at(2).isEmpty()) {
            ++dated;
            EXPECT_EQ(row.at(2).at(4), QLatin1Char('/')) << row.at(2).toStdString();
            EXPECT_EQ(row.at(2).at(7), QLatin1Char('/'));
        }
    }
    EXPECT_GT(dated, 0);
    EXPECT_FALSE(jet->select(QStringLiteral("DateTest"), { QStringLiteral("NoSuchColumn") }, &rows, &error));
    EXPECT_EQ(jet->rowCount(QStringLiteral("NoSuchTable")), -1);
}

TEST(JetSource, RefusesFilesThatAreNotJetDatabases)
{
    TempProgramFolder home;
    home.writeFile(QStringLiteral("text.mdb"), QByteArray(8192, 'x'));
    // The length is given because the data begins with a zero byte, where a plain C string would
    // end: 4 bytes and the 15 characters of the name make 19, and the file stops there.
    home.writeFile(QStringLiteral("short.mdb"), QByteArray("\0\1\0\0Standard Jet DB", 19));
    for (const char *name : { "text.mdb", "short.mdb", "missing.mdb" }) {
        QString error;
        EXPECT_FALSE(openJetSource()->open(home.filePath(QString::fromLatin1(name)), &error)) << name;
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(Rinpo, ImportRules)
{
    RinpoRig rig;
    rig.databases.insert(QStringLiteral("RinpoZ.mdb"),
        {
            runner("24010600601", "1", "2024/01/06 00:00:00", "55.5", "-1200"),
            runner("24010600601", "2", "2024/01/06 00:00:00", "0", "88.25"),
            runner("24010600601", "3", "2024/01/06 00:00:00", "61", "-99.5"),
            runner("24010600602", "2", "2024/01/06 00:00:00", "40", "70"),
            runner("24010700601", "1", "2024/01/07 00:00:00", "30", "60"),
            runner("24012000601", "1", "2024/01/20 00:00:00", "30", "60"), // outside the range
        });
    rig.databases.insert(
        QStringLiteral("RinpoZ.ex.mdb"), { runner("24010700605", "1", "2024/01/07 00:00:00", "12", "13") });
    ASSERT_EQ(rig.run(QStringLiteral("RINPOTOK"), QDate(2024, 1, 6), QDate(2024, 1, 7)), rc::Ok)
        << rig.memo.all().toStdString();
    const QByteArray day1 = rig.home.readFile(QStringLiteral("Data/RINPOTOK/2024/0106.DAT"));
    const QList<QByteArray> lines = day1.split('\n');
    // Two records, and the empty piece after the last line break.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].left(12), "202401060601");
    // Five characters for each horse: " 55.5" for horse 1, blanks for horse 2, " 61.0" for horse
    // 3.
    EXPECT_EQ(lines[0].mid(12, 15), " 55.5      61.0") << "a score of 0 is not taken";
    // The scores take 90 characters, 18 places of five, so this block starts at 12 + 90 = 102.
    // Race 0601 shows the 077 from its Jusoku line; race 0602 has no such line and gets zeros and
    // a log line.
    EXPECT_EQ(lines[0].mid(102, 21), "077000000000000000000");
    EXPECT_EQ(lines[1].mid(102, 21), "000000000000000000000");
    EXPECT_TRUE(rig.memo.all().contains(QStringLiteral("20240106/02の充足率が見つかりませんでした")));
    EXPECT_TRUE(rig.memo.all().contains(QStringLiteral("馬番が2から始まってます。")));
    const QByteArray day2 = rig.home.readFile(QStringLiteral("Data/RINPOTOK/2024/0107.DAT"));
    EXPECT_EQ(day2.count("\r\n"), 1) << "the second database replaces the day file of its own dates";
    EXPECT_TRUE(rig.memo.all().contains(QStringLiteral("***　輪宝Ｚ（得点）（２つ目のデータベース）取得開始　***")));
    EXPECT_FALSE(QFile::exists(rig.home.filePath(QStringLiteral("Data/RINPOTOK/2024/0120.DAT"))));

    RinpoRig times;
    times.databases = rig.databases;
    ASSERT_EQ(times.run(QStringLiteral("RINPOYTS"), QDate(2024, 1, 6), QDate(2024, 1, 6)), rc::Ok);
    const QByteArray t = times.home.readFile(QStringLiteral("Data/RINPOYTS/2024/0106.DAT"));
    // -1200 leaves horse 1 blank, 88.25 is printed as 88.2, and -99.5 exactly fills its five
    // characters.
    EXPECT_EQ(t.mid(12, 15), "      88.2-99.5") << "-1000 or less is ignored";

    RinpoRig empty;
    empty.databases.insert(QStringLiteral("RinpoZ.mdb"), rig.databases.value(QStringLiteral("RinpoZ.mdb")));
    // No row falls in 2023, yet the run returns Ok; it leaves no output folder, and the
    // missing-file text goes to the log only.
    EXPECT_EQ(empty.run(QStringLiteral("RINPOTOK"), QDate(2023, 1, 1), QDate(2023, 12, 31)), rc::Ok);
    EXPECT_FALSE(QFile::exists(empty.home.filePath(QStringLiteral("Data/RINPOTOK"))));
    EXPECT_TRUE(empty.memo.all().contains(QStringLiteral("指定されたデータベースファイルが存在しません ：")));

    RinpoRig missing;
    // With no database at all the run fails, and the text comes in a message box.
    EXPECT_EQ(missing.run(QStringLiteral("RINPOTOK"), QDate(2024, 1, 1), QDate(2024, 1, 31)), rc::Unexpected);
    ASSERT_EQ(missing.memo.boxes.size(), 1);
    EXPECT_TRUE(
        missing.memo.boxes[0].startsWith(QStringLiteral("指定されたデータベースファイルが存在しません ： RinpoZ：")));
}
