// The race day fetches the latest indexes of each race from the providers
// before the race is evaluated: here the local provider (mirvek-feedgen serve)
// on 127.0.0.1, and a provider that never answers.

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

#include "app/config.h"
#include "autovote/autodrivesession.h"
#include "autovote/autohandleconfig.h"
#include "autovote/autohandlejoken.h"
#include "autovote/conditionfile.h"
#include "base/atomicfile.h"
#include "base/clock.h"
#include "base/inifile.h"
#include "index/openedprogram.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

const QDate kDay(2024, 1, 7);

QStringList generateArgs(const QString &home)
{
    return { QStringLiteral("--home"), home, QStringLiteral("--from"), QStringLiteral("20240107"),
        QStringLiteral("--to"), QStringLiteral("20240107"), QStringLiteral("--courses"), QStringLiteral("06"),
        QStringLiteral("--realtime-day"), QStringLiteral("20240107") };
}

/**
 * A program folder on the morning of a generated real-time day at 中山 (its
 * card imported, the day's index files not yet there), one 馬連 condition
 * and the ARROW/PQ blend; beside it the provider's own world of the same day.
 */
class RaceDayIndexRefresh : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString h = home.path();
        ASSERT_EQ(
            runBuiltProgram(QStringLiteral("mirvek-cli"), { QStringLiteral("init"), QStringLiteral("--home"), h }), 0);
        ASSERT_EQ(runBuiltProgram(QStringLiteral("mirvek-feedgen"), generateArgs(h)), 0);
        ASSERT_EQ(runBuiltProgram(QStringLiteral("mirvek-cli"),
                      { QStringLiteral("import"), QStringLiteral("--home"), h, QStringLiteral("--clock"),
                          QStringLiteral("202401070700") }),
            0);
        ASSERT_EQ(runBuiltProgram(QStringLiteral("mirvek-feedgen"), generateArgs(world.path())), 0);
        // The day's figures are what the providers will deliver, not yet in the store.
        for (const char *item : { "ARWJRA", "NPQJRA" })
            QFile::remove(home.filePath(QStringLiteral("Data/%1/2024/0107.DAT").arg(QLatin1String(item))));

        TConfig config(h);
        ASSERT_TRUE(config.load());
        config.BlendRatioUSE = true;
        config.BlendRatioARW = QStringLiteral("60");
        config.BlendRatioNPQ = QStringLiteral("40");
        ASSERT_TRUE(config.save());
        TAutoHandleConfig options(h);
        ASSERT_TRUE(options.Load());
        options.DownloadSisu = true;
        ASSERT_TRUE(options.Save());
        TAutoHandleJoken j;
        j.Clear(1);
        j.rec.enabled = true;
        j.rec.joCodes = QStringLiteral("06");
        j.rec.kakeshiki = 4;
        j.rec.babaJotai = { true, true, true, true };
        ASSERT_TRUE(writeConditionFile(conditionListPath(h), { j.SaveToLine() }));
    }

    /** Lives through the day on a manual clock with the accounts of the local provider; the log lines joined. */
    int drive(const QString &server, ManualClock *clock, QString *out)
    {
        OpenedProgram program(home.path());
        OpenedProgram::Options options;
        options.catalogue = OpenedProgram::Catalogue::IfPresent;
        if (!program.open(options)) {
            *out = program.error();
            return 1;
        }
        TConfig &c = program.config();
        c.TankyuID = QStringLiteral("demo");
        c.TankyuPass = QStringLiteral("demo1234");
        c.TalvorinID = QStringLiteral("demo@example.jp");
        c.TalvorinPass = QStringLiteral("demo12345");
        SessionRequest request;
        request.date = kDay;
        request.simulatedClock = true;
        request.indexServer = server;
        AutoDriveSession session(program, request, clock);
        QStringList lines;
        session.setLineSink([&](const QString &l) { lines << l; });
        session.setMessageSink([&](const QString &l) { lines << l; });
        const int end = session.run();
        *out = lines.join(QLatin1Char('\n'));
        return end;
    }

    TempProgramFolder home;
    QTemporaryDir world;
};

} // namespace

TEST_F(RaceDayIndexRefresh, TheDaysIndexesComeFromTheProviderBeforeEachRaceIsEvaluated)
{
    // The provider's figures carry a mark: horse 1 of every race at 99.9.
    const QString arrow = world.filePath(QStringLiteral("Data/ARWJRA/2024/0107.DAT"));
    QByteArray bytes;
    ASSERT_TRUE(readWholeFile(arrow, &bytes));
    QList<QByteArray> lines = bytes.split('\n');
    for (QByteArray &line : lines)
        if (line.size() > 17)
            line.replace(13, 4, "99.9");
    bytes = lines.join('\n');
    ASSERT_TRUE(writeFileAtomic(arrow, bytes));

    QProcess provider;
    provider.start(builtProgramPath(QStringLiteral("mirvek-feedgen")),
        { QStringLiteral("serve"), QStringLiteral("--home"), world.path() });
    ASSERT_TRUE(provider.waitForReadyRead(30000)) << provider.readAllStandardError().toStdString();
    const QString url = QString::fromUtf8(provider.readLine()).trimmed();
    ASSERT_TRUE(url.startsWith(QLatin1String("http://127.0.0.1:"))) << url.toStdString();

    ManualClock clock(QDateTime(kDay, QTime(9, 0)));
    QString out;
    ASSERT_EQ(drive(url, &clock, &out), 0) << out.toStdString();
    provider.kill();
    provider.waitForFinished(5000);

    EXPECT_EQ(out.count(QStringLiteral("Rの処理終了")), 12) << out.toStdString();
    EXPECT_GE(out.count(QStringLiteral("ARWJRA　直前指数の取得成功")), 10) << out.toStdString();
    EXPECT_GE(out.count(QStringLiteral("NPQJRA　直前指数の取得成功")), 10);
    EXPECT_EQ(home.readFile(QStringLiteral("Data/ARWJRA/2024/0107.DAT")), bytes);
    // Fetched before the first race's figures are read, and those figures are the provider's.
    const qsizetype fetched = out.indexOf(QStringLiteral("ARWJRA　直前指数の取得成功"));
    const qsizetype table = out.indexOf(QStringLiteral("馬ごとの指数とシェア率"));
    ASSERT_GE(table, 0) << out.toStdString();
    EXPECT_LT(fetched, table);
    EXPECT_TRUE(out.contains(QStringLiteral("\n   1  99.9 "))) << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("必要な指数が１つもないため")), 0);
    // The index data server's address was read from the maker's site once, before the first fetch.
    QByteArray requests;
    ASSERT_TRUE(readWholeFile(world.filePath(QStringLiteral("provider-requests.log")), &requests));
    EXPECT_EQ(requests.count("/URL.txt"), 1);
    EXPECT_TRUE(requests.startsWith("/URL.txt"));
}

TEST_F(RaceDayIndexRefresh, ASilentProviderCostsEachRaceOneTimeOutAndTheDayRunsOn)
{
    // A short time-out from the settings keeps the day quick on the manual clock.
    IniFile ini(home.filePath(QStringLiteral("mirvek.ini")));
    ASSERT_TRUE(ini.load());
    ini.writeString(QStringLiteral("IndexProviders"), QStringLiteral("TimeoutSeconds"), QStringLiteral("10"));
    ASSERT_TRUE(ini.save());
    // The stored figures of the day are all the race day will have.
    for (const char *item : { "ARWJRA", "NPQJRA" }) {
        const QString relative = QStringLiteral("Data/%1/2024/0107.DAT").arg(QLatin1String(item));
        QByteArray stored;
        ASSERT_TRUE(readWholeFile(world.filePath(relative), &stored));
        home.writeFile(relative, stored);
    }
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    ManualClock clock(QDateTime(kDay, QTime(9, 0)));
    QString out;
    ASSERT_EQ(drive(QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()), &clock, &out), 0)
        << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("Rの処理終了")), 12) << out.toStdString();
    EXPECT_GE(out.count(QStringLiteral("サーバから応答がありませんでした")), 10);
    EXPECT_EQ(out.count(QStringLiteral("直前指数の取得成功")), 0);
    EXPECT_GE(out.count(QStringLiteral("馬ごとの指数とシェア率")), 10) << "the stored figures are used";
}
