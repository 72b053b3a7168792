// The index download client against the local provider (mirvek-feedgen serve)
// over real sockets on 127.0.0.1.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>

#include <memory>

#include "app/config.h"
#include "app/errorlog.h"
#include "app/programfolder.h"
#include "base/atomicfile.h"
#include "base/clock.h"
#include "base/resultcodes.h"
#include "index/catalogue.h"
#include "index/download.h"
#include "index/indeximport.h"
#include "index/yosoodds.h"
#include "platform/feeddatalink.h"
#include "import/datamodule.h"
#include "import/dbschema.h"
#include "import/jvtables.h"
#include "import/nvtables.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

// The day each Client takes as today. It is the last day of the generated world, which is why the
// tests of the current day look for 2024/0107.DAT.
const QDate kToday(2024, 1, 7);

/** The generated world and the provider serving it, shared by the tests of this file. */
struct Provider
{
    QTemporaryDir world;
    QProcess process;
    QString url;

    // Runs mirvek-feedgen twice: first to its end, to generate two days for courses 06 and 44,
    // then as a server that stays running over the same folder. The server's first output line is
    // its address, which becomes url; no test can connect before that line has been read.
    bool start(QString *problem)
    {
        QByteArray out, err;
        if (runBuiltProgram(QStringLiteral("mirvek-feedgen"),
                { QStringLiteral("--home"), world.path(), QStringLiteral("--from"), QStringLiteral("20240106"),
                    QStringLiteral("--to"), QStringLiteral("20240107"), QStringLiteral("--courses"),
                    QStringLiteral("06,44"), QStringLiteral("--realtime-day"), QStringLiteral("20240107") },
                &out, &err)
            != 0) {
            *problem = QString::fromUtf8(err);
            return false;
        }
        process.start(builtProgramPath(QStringLiteral("mirvek-feedgen")),
            { QStringLiteral("serve"), QStringLiteral("--home"), world.path() });
        if (!process.waitForReadyRead(30000)) {
            *problem = QString::fromUtf8(process.readAllStandardError());
            return false;
        }
        url = QString::fromUtf8(process.readLine()).trimmed();
        return url.startsWith(QLatin1String("http://127.0.0.1:"));
    }
    // Replaces the whole rule file, one rule a line: a path, with a query if need be, and then the
    // answer to give, such as 404, truncated, RETURN=1 or file:NAME. The server is already
    // running, so a rule must be written before the request it is meant for.
    void answers(const QByteArray &rules) const
    {
        writeFileAtomic(world.filePath(QStringLiteral("provider-answers.txt")), rules);
    }
    void file(const QString &name, const QByteArray &bytes) const { writeFileAtomic(world.filePath(name), bytes); }
    QStringList requests() const
    {
        QByteArray bytes;
        readWholeFile(world.filePath(QStringLiteral("provider-requests.log")), &bytes);
        return QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The provider lives on through the tests of the suite, so its log and rules have to be
    // dropped between them. Body files written with file() stay.
    void clear() const
    {
        QFile::remove(world.filePath(QStringLiteral("provider-requests.log")));
        QFile::remove(world.filePath(QStringLiteral("provider-answers.txt")));
    }
    // The server runs until it is stopped. The wait gives it time to end before the members are
    // destroyed, process first and then the world folder it works in.
    ~Provider()
    {
        process.kill();
        process.waitForFinished(5000);
    }
};

// Set only between SetUpTestSuite and TearDownTestSuite. Client uses it without a check, so a
// Client can be made only in a test of IndexDownload.
Provider *g_provider = nullptr;

// Keeps log lines and dialog messages apart, so that a test can tell which way a report went.
// refusalAlarm just counts the call and answers false.
class RecordingView : public DownloadView
{
public:
    void logLine(const QString &text) override { lines << text; }
    void message(const QString &text, bool) override { messages << text; }
    bool refusalAlarm() override
    {
        ++alarms;
        return false;
    }
    QString all() const { return lines.join(QLatin1Char('\n')); }
    QStringList lines, messages;
    int alarms = 0;
};

/** A fresh program folder with the catalogue and accounts, and a client pointed at the provider. */
struct Client
{
    TempProgramFolder home;
    // The order is that of dependence: sisu uses config, download uses config, sisu and log, and
    // import uses all four. Destruction runs backwards, so of these import goes first and config
    // last.
    std::unique_ptr<TConfig> config;
    std::unique_ptr<TSisu> sisu;
    std::unique_ptr<TErrorLog> log;
    std::unique_ptr<TDownload> download;
    std::unique_ptr<IndexImport> import;
    RecordingView view;

    // Making a Client clears the provider's log and rules, also for a Client made earlier in the
    // same test. Calls to answers() therefore come after the constructor, and requests() counts
    // from the latest Client on.
    explicit Client(const QString &source = QStringLiteral("1"))
    {
        g_provider->clear();
        createProgramTree(home.path());
        QByteArray catalogue;
        readWholeFile(g_provider->world.filePath(QStringLiteral("Data/item.dat")), &catalogue);
        home.writeFile(QStringLiteral("Data/item.dat"), catalogue);
        config = std::make_unique<TConfig>(home.path());
        config->load();
        config->TankyuID = QStringLiteral("demo");
        config->TankyuPass = QStringLiteral("demo1234");
        config->TalvorinID = QStringLiteral("demo@example.jp");
        config->TalvorinPass = QStringLiteral("demo12345");
        config->MultiCrossID = QStringLiteral("demo");
        config->MultiCrossPass = QStringLiteral("demo1234");
        config->ArrowDataProvider = source;
        config->GaibuSisuDataProvider = source;
        log = std::make_unique<TErrorLog>(home.path(), true);
        log->setDialogFlag(false);
        sisu = std::make_unique<TSisu>(home.path(), config.get(), [] { return kToday; });
        sisu->load();
        IndexProviderHosts hosts = IndexProviderHosts::load(home.path());
        hosts.pointAllAt(g_provider->url);
        download = std::make_unique<TDownload>(*config, *sisu, log.get(), hosts, [] { return kToday; });
        download->setView(&view);
        // Reports go to the view's log lines instead of dialogs; the edge cases rely on this when
        // they expect messages to be empty.
        download->reportToLog = true;
        download->resolveIndexServer();
        import = std::make_unique<IndexImport>(*download, *sisu, *config, log.get());
    }
    QStringList storeFiles(const QString &item) const
    {
        QStringList files;
        QDirIterator it(home.filePath(QStringLiteral("Data/") + item), { QStringLiteral("*.DAT") }, QDir::Files,
            QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(home.filePath(QStringLiteral("Data/") + item)).relativeFilePath(it.next());
        // The directory iterator promises no order; sorting lets tests compare with a fixed list.
        files.sort();
        return files;
    }
    QByteArray errorLogText() const
    {
        QByteArray all;
        QDirIterator it(home.filePath(QStringLiteral("Log")), QDir::Files);
        while (it.hasNext()) {
            QByteArray bytes;
            readWholeFile(it.next(), &bytes);
            all += bytes;
        }
        return all;
    }
    QByteArray storeFile(const QString &item, const QString &relative) const
    {
        return home.readFile(QStringLiteral("Data/%1/%2").arg(item, relative));
    }
    QByteArray generated(const QString &item, const QString &relative) const
    {
        QByteArray bytes;
        readWholeFile(g_provider->world.filePath(QStringLiteral("Data/%1/%2").arg(item, relative)), &bytes);
        return bytes;
    }
};

class IndexDownload : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        g_provider = new Provider;
        QString problem;
        if (!g_provider->start(&problem))
            FAIL() << problem.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete g_provider;
        g_provider = nullptr;
    }
};

} // namespace

TEST_F(IndexDownload, CurrentDayOfAnArrowItemLandsInTheStoreAsTheProviderHasIt)
{
    Client c;
    EXPECT_EQ(c.import->importItem(QStringLiteral("ARWJRA")), rc::Ok) << c.view.all().toStdString();
    EXPECT_EQ(c.storeFiles(QStringLiteral("ARWJRA")), QStringList { QStringLiteral("2024/0107.DAT") });
    EXPECT_EQ(c.storeFile(QStringLiteral("ARWJRA"), QStringLiteral("2024/0107.DAT")),
        c.generated(QStringLiteral("ARWJRA"), QStringLiteral("2024/0107.DAT")));
    EXPECT_TRUE(c.view.all().contains(QStringLiteral("　指数データ　ダウンロード完了")));

    // The same item again today: no second account check.
    EXPECT_EQ(c.import->importItem(QStringLiteral("ARWJRA")), rc::Ok);
    // The first import leaves an acceptance mark for the day, which spares the second the account
    // check but not the data: one request to download.cgi, two for 101.TXT.
    EXPECT_EQ(g_provider->requests().filter(QStringLiteral("/members/tal_vorin/arrow/download.cgi")).size(), 1)
        << g_provider->requests().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(g_provider->requests().filter(QStringLiteral("/arrowdata10/newdata/101.TXT")).size(), 2);

    // Neither the memo nor the error log ever carries a password.
    EXPECT_FALSE(c.view.all().contains(QStringLiteral("demo1234")));
    EXPECT_FALSE(c.errorLogText().contains("demo1234"));
}

TEST_F(IndexDownload, EdgeCasesOfTheProviders)
{
    struct Case
    {
        const char *name;
        const char *source;
        const char *item;
        const char *answers;
        const char *bodyFile; // served as file:body.txt
        QByteArray body;
        int result;
        const char *logged;
        // Held apart from result, because rc::Ok can come with an empty store: a body of nothing
        // but undated lines is read through and gives no file.
        bool storeWritten;
    };
    // Eight digits of date and 680 of filler. Unlike lines without a readable date, which are
    // skipped with rc::Ok, a first line dated 1985 fails the import as not ready yet.
    const QByteArray date1985 = "19850105" + QByteArray(680, '1') + "\r\n";
    const QByteArray html = "<html><body>Maintenance</body></html>\r\n";
    // The RETURN codes of provider C lead to different results: 1 is a refused account, 4 means
    // the data is not ready. HITJRA asks /ProviderIndexDownload.do with source 1 as well as with
    // 3.
    const Case cases[] = {
        { "404 of the index data server", "1", "ARWJRA", "/arrowdata10/newdata/101.TXT 404", nullptr, {},
            rc::NothingFound, "　指数データ ファイルがありませんでした", false },
        { "provider C refuses with RETURN=1", "3", "HITJRA", "/ProviderIndexDownload.do RETURN=1", nullptr, {},
            downloadrc::AccountRefused, "　認証エラー", false },
        { "a first line dated 1985", "3", "HITJRA", "/ProviderIndexDownload.do file:body.txt", "body.txt", date1985,
            rc::Failed, "指数データがまだ準備できていません。", false },
        { "HTML instead of data", "3", "HITJRA", "/ProviderIndexDownload.do file:body.txt", "body.txt", html,
            rc::Failed, "指数データがまだ準備できていません。", false },
        { "a truncated body", "1", "ARWJRA", "/arrowdata10/newdata/101.TXT truncated", nullptr, {}, rc::Failed, "",
            false },
        { "the account check answers 500", "1", "ARWJRA", "/members/tal_vorin/arrow/download.cgi 500", nullptr, {},
            rc::Failed, "", false },
        { "the index data server answers 401", "1", "ARWJRA", "/arrowdata10/newdata/101.TXT 401", nullptr, {},
            downloadrc::Unauthorized, "", false },
        { "provider C has nothing yet", "1", "HITJRA", "/ProviderIndexDownload.do RETURN=4", nullptr, {},
            downloadrc::NotReady, "　対象データが準備できていません。", false },
        { "garbage lines are skipped", "1", "ARWJRA", "/arrowdata10/newdata/101.TXT file:body.txt", "body.txt",
            "garbage\r\n../../../x\r\n", rc::Ok, "日付の読めない行を読み飛ばしました", false },
        { "provider B accepts with 0", "2", "ARWJRA", "", nullptr, {}, rc::Ok, "ダウンロード完了", true },
        { "HIT through provider C with the service account", "1", "HITJRA", "", nullptr, {}, rc::Ok,
            "指数ファイル切り分け処理完了", true },
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // A new Client for each case gives an empty store and clears the last case's rules, so the
        // rules are written after it.
        Client c(QString::fromLatin1(k.source));
        g_provider->answers(k.answers);
        if (k.bodyFile)
            g_provider->file(QString::fromLatin1(k.bodyFile), k.body);
        EXPECT_EQ(c.import->importItem(QString::fromLatin1(k.item)), k.result) << c.view.all().toStdString();
        EXPECT_TRUE(c.view.all().contains(QString::fromUtf8(k.logged))) << c.view.all().toStdString();
        EXPECT_TRUE(c.view.messages.isEmpty()) << "reported to the log, never as a dialog";
        EXPECT_EQ(!c.storeFiles(QString::fromLatin1(k.item)).isEmpty(), k.storeWritten);
        EXPECT_FALSE(c.errorLogText().contains("demo1234"));
        EXPECT_FALSE(c.errorLogText().contains("mvk2024sv"));
    }
}

TEST_F(IndexDownload, HitLinesAreConvertedWithTheirFillRate)
{
    Client c(QStringLiteral("3"));
    ASSERT_EQ(c.import->importItem(QStringLiteral("HITJRA")), rc::Ok) << c.view.all().toStdString();
    const QByteArray stored = c.storeFile(QStringLiteral("HITJRA"), QStringLiteral("2024/0107.DAT"));
    const QByteArray generated = c.generated(QStringLiteral("HITJRA"), QStringLiteral("2024/0107.DAT"));
    const QList<QByteArray> a = stored.split('\n'), b = generated.split('\n');
    ASSERT_EQ(a.size(), b.size());
    // Splitting at the line feed leaves the CR on each line and an empty piece after the last one,
    // which the loop bound skips.
    for (qsizetype i = 0; i + 1 < a.size(); ++i) {
        EXPECT_EQ(a[i].size(), 359) << "358 characters and CR";
        EXPECT_EQ(a[i].left(13), b[i].left(13));
        // The 13 leading bytes and 18 values of 4 characters come first: 13 + 18 * 4 = 85, where
        // the block of 21 begins.
        EXPECT_EQ(a[i].mid(85, 21), b[i].mid(85, 21)) << "充足率 block from the 充足率関連 file";
        // whole values written "##.0"
        EXPECT_EQ(a[i].mid(15, 2), ".0");
        // Rounding to whole numbers moves a value by at most a half, as from 54.5 to 55.0; the
        // extra 0.01 absorbs floating-point error.
        EXPECT_NEAR(a[i].mid(13, 4).trimmed().toDouble(), b[i].mid(13, 4).trimmed().toDouble(), 0.51);
    }
}

TEST_F(IndexDownload, AmberClassicOfProviderAIsAcceptedOnTheSecondRetry)
{
    Client c(QStringLiteral("1"));
    // The rule matches checks with sh=amber, so the first two are refused and the third, which
    // asks with sh=qx, gets the provider's normal answer.
    g_provider->answers("/members/tal_vorin/arrow/download.cgi?sh=amber RETURN=1\n");
    const int result = c.import->importItem(QStringLiteral("QACNAN"));
    EXPECT_TRUE(result == rc::Ok || result == rc::NothingFound) << result;
    const QString memo = c.view.all();
    EXPECT_TRUE(memo.contains(QStringLiteral("再度確認１回目")));
    EXPECT_TRUE(memo.contains(QStringLiteral("再度確認２回目")));
    EXPECT_FALSE(memo.contains(QStringLiteral("再度確認３回目")));
    const QStringList checks = g_provider->requests().filter(QStringLiteral("/members/tal_vorin/arrow/download.cgi"));
    // The first try plus two retries: amber with bc=200, amber with bc=102, then qx with bc=200.
    ASSERT_EQ(checks.size(), 3) << checks.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(checks[0].contains(QStringLiteral("sh=amber&bc=200")));
    EXPECT_TRUE(checks[1].contains(QStringLiteral("sh=amber&bc=102")));
    EXPECT_TRUE(checks[2].contains(QStringLiteral("sh=qx&bc=200")));
    EXPECT_TRUE(c.sisu->acceptedToday(QStringLiteral("QACNAN")));
}

TEST_F(IndexDownload, APastMonthOfTwoRacingDaysGivesTwoStoreFiles)
{
    Client c;
    const IndexImport::PastChoice month { 1, 2024, 1 };
    ASSERT_EQ(c.import->importItem(QStringLiteral("ARWJRA"), &month), rc::Ok) << c.view.all().toStdString();
    EXPECT_EQ(c.storeFiles(QStringLiteral("ARWJRA")),
        (QStringList { QStringLiteral("2024/0106.DAT"), QStringLiteral("2024/0107.DAT") }));
    for (const QString &f : c.storeFiles(QStringLiteral("ARWJRA")))
        EXPECT_EQ(c.storeFile(QStringLiteral("ARWJRA"), f), c.generated(QStringLiteral("ARWJRA"), f));
    // One request brings the whole month; the client itself divides it into a file for each racing
    // day.
    EXPECT_TRUE(g_provider->requests().filter(QStringLiteral("/arrowdata10/202401/101.TXT")).size() == 1);
}

TEST_F(IndexDownload, PartnerCsvIsSplitByDateAndNineteenRunnersStopTheSplit)
{
    Client c;
    ASSERT_EQ(c.import->importPartner(QStringLiteral("TMOJRA"), QDate(2024, 1, 6), QDate(2024, 1, 7)), rc::Ok)
        << c.view.all().toStdString();
    EXPECT_EQ(c.storeFiles(QStringLiteral("TMOJRA")),
        (QStringList { QStringLiteral("2024/0106.DAT"), QStringLiteral("2024/0107.DAT") }));
    for (const QString &f : c.storeFiles(QStringLiteral("TMOJRA")))
        EXPECT_EQ(c.storeFile(QStringLiteral("TMOJRA"), f), c.generated(QStringLiteral("TMOJRA"), f));
    ASSERT_EQ(c.import->importPartner(QStringLiteral("MRWJRA")), rc::Ok) << c.view.all().toStdString();
    EXPECT_EQ(c.storeFile(QStringLiteral("MRWJRA"), QStringLiteral("2024/0107.DAT")),
        c.generated(QStringLiteral("MRWJRA"), QStringLiteral("2024/0107.DAT")));

    // A second Client, because its store must start empty: the files c has already written would
    // hide whether the bad line left any.
    Client d;
    QByteArray line = "2024010706010101";
    // Adds runners 1 to 19 with the values 51.0 to 69.0. A store line has room for 18, so the last
    // is one too many, and the split ends with rc::Unexpected without writing even the first 18.
    for (int h = 1; h <= 19; ++h)
        line += "," + QByteArray::number(50 + h) + ".0,";
    g_provider->file(QStringLiteral("csv19.csv"), line + "\r\n");
    g_provider->answers("/members/tal_vorin/arrow/download.cgi?sh=tmo file:csv19.csv\n");
    EXPECT_EQ(d.import->importPartner(QStringLiteral("TMOJRA")), rc::Unexpected);
    EXPECT_TRUE(d.view.all().contains(QStringLiteral("*** 巴指数の切り分け時に例外 ***")));
    EXPECT_TRUE(d.storeFiles(QStringLiteral("TMOJRA")).isEmpty());
}

TEST_F(IndexDownload, RaceDayRefreshFetchesTheBlendedItemsOfTheRacesRegion)
{
    Client c;
    IndexBlendSettings blend;
    blend.ratios.insert(QStringLiteral("ARW"), 60);
    blend.ratios.insert(QStringLiteral("NPQ"), 40);
    blend.ratios.insert(QStringLiteral("MRW"), 10);
    // With the last argument false the ARW item is left out despite its ratio of 60; the refresh
    // below, made with true, fetches ARWJRA for the same course.
    EXPECT_EQ(indexRefreshList(blend, QStringLiteral("06"), true, false),
        (QStringList { QStringLiteral("NPQJRA"), QStringLiteral("MRWJRA") }));
    // Course 44 turns the endings of ARW and NPQ to NAN, but MRW takes NAR.
    EXPECT_EQ(indexRefreshList(blend, QStringLiteral("44"), true, true),
        (QStringList { QStringLiteral("ARWNAN"), QStringLiteral("NPQNAN"), QStringLiteral("MRWNAR") }));
    DownloadRaceIndexRefresh refresh(*c.import, *c.download, blend, true, true);
    const QStringList lines = refresh.RefreshBeforeVoting(QStringLiteral("06"));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("ARWJRA　直前指数の取得成功"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("NPQJRA")));
    EXPECT_EQ(lines[2], QStringLiteral("MRWJRA　直前指数の取得成功"));

    c.config->TankyuPass = QStringLiteral("wrong");
    // Without this, the mark left by the successful refresh would skip the account check, and the
    // wrong password would never be tried. The change to config reaches the existing client
    // because both use the same object.
    c.sisu->resetAcceptanceMarks();
    const QStringList refused = refresh.RefreshBeforeVoting(QStringLiteral("06"));
    EXPECT_EQ(refused[0], QStringLiteral("ARWJRA　指数取得時の認証エラー"));
}

// A provider that takes the connection and never answers costs the race one
// time-out of the client's clock, however many requests the refresh would make.
TEST_F(IndexDownload, RaceDayRefreshGivesUpOnASilentProviderAfterOneTimeOut)
{
    Client c;
    // Listening is enough for the system to complete a connection; no code here accepts it or
    // replies, so the client's request is left hanging.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    IndexProviderHosts hosts = IndexProviderHosts::load(c.home.path());
    hosts.pointAllAt(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));
    hosts.timeoutSeconds = 5;
    // The time-out is measured on this clock, and waited() tells how many milliseconds have been
    // spent waiting by it.
    ManualClock clock(QDateTime(kToday, QTime(10, 0)));
    TDownload download(*c.config, *c.sisu, c.log.get(), hosts, [&clock] { return clock.now().date(); });
    download.setClock(&clock);
    RecordingView view;
    download.setView(&view);
    IndexImport import(download, *c.sisu, *c.config, c.log.get());
    IndexBlendSettings blend;
    blend.ratios.insert(QStringLiteral("ARW"), 60);
    blend.ratios.insert(QStringLiteral("NPQ"), 40);
    DownloadRaceIndexRefresh refresh(import, download, blend, true, true);
    refresh.setResolveServer(true);
    const QStringList lines = refresh.RefreshBeforeVoting(QStringLiteral("06"));
    EXPECT_EQ(lines,
        (QStringList { QStringLiteral("ARWJRA　直前指数の取得エラー（-900）"),
            QStringLiteral("NPQJRA　直前指数の取得エラー（-900）") }))
        << view.all().toStdString();
    // One time-out of 5 seconds gives 5000 ms. NPQJRA reports the same -900 without a wait of its
    // own; a second time-out would bring the sum to 10000 and break the upper bound.
    EXPECT_GE(clock.waited(), 5000);
    EXPECT_LE(clock.waited(), 6000);
    EXPECT_TRUE(view.all().contains(QStringLiteral("サーバから応答がありませんでした"))) << view.all().toStdString();
    // Nothing of the address's query (the account) reaches the log.
    EXPECT_FALSE(view.all().contains(QStringLiteral("demo1234")));
    EXPECT_FALSE(c.errorLogText().contains("demo1234"));

    // The next race is given its own time-out again.
    const qint64 before = clock.waited();
    (void)refresh.RefreshBeforeVoting(QStringLiteral("06"));
    // The count of waited() adds up over the clock's life, so the second race is judged by the
    // difference.
    EXPECT_GE(clock.waited() - before, 5000);
    EXPECT_LE(clock.waited() - before, 6000);

    // Without the providers' accounts nothing is asked and nobody is called, not even the maker's site.
    QTcpServer untouched;
    ASSERT_TRUE(untouched.listen(QHostAddress::LocalHost));
    hosts.pointAllAt(QStringLiteral("http://127.0.0.1:%1/").arg(untouched.serverPort()));
    c.config->TankyuID.clear();
    c.config->TalvorinID.clear();
    TDownload unregistered(*c.config, *c.sisu, c.log.get(), hosts, [&clock] { return clock.now().date(); });
    unregistered.setClock(&clock);
    RecordingView quiet;
    unregistered.setView(&quiet);
    IndexImport none(unregistered, *c.sisu, *c.config, c.log.get());
    DownloadRaceIndexRefresh idle(none, unregistered, blend, true, true);
    idle.setResolveServer(true);
    // Missing accounts are reported item by item as an authentication error, the same text a wrong
    // password gives.
    EXPECT_EQ(idle.RefreshBeforeVoting(QStringLiteral("06")),
        (QStringList {
            QStringLiteral("ARWJRA　指数取得時の認証エラー"), QStringLiteral("NPQJRA　指数取得時の認証エラー") }));
    EXPECT_TRUE(quiet.all().contains(QStringLiteral("　処理を中止しました。")));
    // QTcpServer learns of a connection through the event loop. Without this turn of it,
    // hasPendingConnections() could be false even though someone had called.
    QCoreApplication::processEvents();
    EXPECT_FALSE(untouched.hasPendingConnections());
}

// The real-time mining kinds of the day (0B13 time-type, 0B17 match-up) go
// through the data-mining files into MINTIM and MINOPP, as the accumulated
// MING data of the same races do; the link serves only what was announced.
TEST_F(IndexDownload, RealtimeMiningOfTheDayFillsBothMiningItems)
{
    const QString feed = g_provider->world.filePath(QStringLiteral("feed/JV"));
    Client c;
    FeedDataLink link(DataLinkFamily::JV, feed);
    ManualClock clock(QDateTime(kToday, QTime(8, 30)));
    link.setClock(&clock);
    // Having nothing to fetch is rc::Ok too, so the empty store is the sign that the clock held
    // the announcements back.
    EXPECT_EQ(c.import->importMining(link, QString(), kToday), rc::Ok);
    EXPECT_TRUE(c.storeFiles(QStringLiteral("MINTIM")).isEmpty()) << "nothing announced before 09:00";

    clock.setNow(QDateTime(kToday, QTime(17, 0)));
    // Drops the lines of the 08:30 run, so that the start and end messages below can only come
    // from this one.
    c.view.lines.clear();
    ASSERT_EQ(c.import->importMining(link, QString(), kToday), rc::Ok) << c.view.all().toStdString();
    EXPECT_TRUE(c.view.all().contains(QStringLiteral("データマイニング最新データ取得開始")));
    EXPECT_TRUE(c.view.all().contains(QStringLiteral("データマイニング最新データ取得終了")));
    const QByteArray time = c.storeFile(QStringLiteral("MINTIM"), QStringLiteral("2024/0107.DAT"));
    const QByteArray match = c.storeFile(QStringLiteral("MINOPP"), QStringLiteral("2024/0107.DAT"));
    // One record for each of the day's 12 races: 358 characters, CR and LF make 360 bytes.
    EXPECT_EQ(time.size(), 12 * 360);
    EXPECT_EQ(match.size(), 12 * 360);

    // The same races from the accumulated data give the same figures.
    Client d;
    FeedDataLink accumulated(DataLinkFamily::JV, feed);
    // Goes into the folder of a second Client, because both imports write 2024/0107.DAT under the
    // same item names and could not be compared afterwards in one store.
    ASSERT_EQ(d.import->importMining(accumulated, QStringLiteral("20240106000000")), rc::Ok);
    const QByteArray timeMing = d.storeFile(QStringLiteral("MINTIM"), QStringLiteral("2024/0107.DAT"));
    const QByteArray matchMing = d.storeFile(QStringLiteral("MINOPP"), QStringLiteral("2024/0107.DAT"));
    ASSERT_EQ(timeMing.size(), time.size());
    for (qsizetype at = 0; at < time.size(); at += 360) {
        // The first byte is the forecast's stage (3 just before the race, 1 the day before); the
        // race and the 18 values follow; the fill-rate block may differ (the day's own file against the year's).
        EXPECT_EQ(time.at(at), '3');
        // The compared part ends at 1 + 12 + 4 * 18 = 85, the offset where the fill-rate block
        // begins.
        EXPECT_EQ(time.mid(at + 1, 12 + 4 * 18), timeMing.mid(at + 1, 12 + 4 * 18)) << at;
        EXPECT_EQ(match.mid(at + 1, 12 + 4 * 18), matchMing.mid(at + 1, 12 + 4 * 18)) << at;
    }
}

TEST_F(IndexDownload, PredictedOddsNeverReplaceOfficialOddsAndLocalRacesGoToTheLocalFiles)
{
    Client c;
    // The databases have to exist before dm opens them; the central and the local tables then both
    // work on that one dm.
    createRaceDatabases(c.home.filePath(QStringLiteral("db")));
    TdmdQX dm(c.home.filePath(QStringLiteral("db")));
    ASSERT_EQ(dm.openAtStart(nullptr, c.log.get()), rc::Ok);
    TJVTables central(dm, c.log.get(), c.home.path());
    TNVTables local(dm, c.log.get(), c.home.path());
    YosoOddsImport yoso(*c.download, central, local, c.log.get());
    ASSERT_EQ(yoso.download(2024), rc::Ok) << c.view.all().toStdString();
    EXPECT_TRUE(g_provider->requests().contains(QStringLiteral("/ozz/2024.DAT")));
    YosoOddsImport::Counts first;
    ASSERT_EQ(yoso.registerFile(2024, &first), rc::Ok) << c.view.all().toStdString();
    // Two racing days of 12 races each; the file of the second day, read below, holds its 12.
    EXPECT_EQ(first.stored, 24);
    EXPECT_EQ(first.official, 0);
    const QString day = QStringLiteral("db/JRA/O1/2024/0107.DAT");
    QByteArray odds = c.home.readFile(day);
    ASSERT_EQ(odds.count("\r\n"), 12);
    EXPECT_EQ(odds.mid(0, 3), "O18");
    EXPECT_EQ(odds.indexOf("\r\n"), 960);

    // One race gets its official odds; importing the year again leaves them.
    odds[2] = '4';
    // The third byte tells predicted from official odds: 8 as stored from the file, 4 now for the
    // first race alone. The next import therefore counts 1 official and stores the other 23 of 24.
    c.home.writeFile(day, odds);
    YosoOddsImport::Counts second;
    ASSERT_EQ(yoso.registerFile(2024, &second), rc::Ok);
    EXPECT_EQ(second.official, 1);
    EXPECT_EQ(second.stored, 23);
    // 960 bytes of record and the CR: the first race, the one marked 4, is unchanged byte for
    // byte.
    EXPECT_EQ(c.home.readFile(day).left(961), odds.left(961));
    EXPECT_TRUE(c.view.all().contains(QStringLiteral("  既に公式オッズが存在：1件")));

    // A local race and a line too short to be one.
    QByteArray localLine = "202401084401";
    // Each of the 12 runners adds 8 characters: number, 0123, number, as 01012301 for the first.
    // With the 12 digits in front that makes 108, padded with blanks to 158 below.
    for (int h = 1; h <= 12; ++h)
        localLine
            += QByteArray::number(h).rightJustified(2, '0') + "0123" + QByteArray::number(h).rightJustified(2, '0');
    // The second line has 11 digits, one fewer than the date, course and race number that open the
    // first.
    g_provider->file(QStringLiteral("ozz.txt"), localLine.leftJustified(158, ' ') + "\r\n20240108440\r\n");
    g_provider->answers("/ozz/0000.DAT file:ozz.txt\n");
    ASSERT_EQ(yoso.download(0), rc::Ok);
    YosoOddsImport::Counts latest;
    // The short line makes the result rc::Failed, but the good line before it is stored all the
    // same. Unlike the partner split, this import keeps what it could read.
    EXPECT_EQ(yoso.registerFile(0, &latest), rc::Failed);
    EXPECT_EQ(latest.stored, 1);
    EXPECT_TRUE(c.view.all().contains(QStringLiteral("*** DBへの登録エラー ***")));
    // After O18 come the client's today 20240107, the race's date 20240108, course 44, four zeros
    // for figures the input line does not have, and race 01. Course 44 also sends the record to
    // db/NAR instead of db/JRA.
    EXPECT_EQ(c.home.readFile(QStringLiteral("db/NAR/O1/2024/0108.DAT")).left(27), "O18202401072024010844000001");
}
