// A new user's month: a fresh program folder takes its index data from the
// local provider with the console program, and a backtest over that month
// gives the totals the generator's own index files give.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QProcess>

#include "app/programfolder.h"
#include "base/atomicfile.h"
#include "platform/secretstore.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

// Labels are matched at the very start of a line, before trimming, so an indented label is
// dropped; trimming then takes off a trailing carriage return. Kept lines stay in printed order
// and the rest of the output is left out, so two runs can be compared by their figures alone.
QString totalsOf(const QByteArray &out)
{
    QStringList totals;
    for (const QString &line : QString::fromUtf8(out).split(QLatin1Char('\n'))) {
        for (const char16_t *label :
            { u"購入金額：", u"払戻金額：", u"収支：", u"回収率：", u"的中レース数：", u"対象レース数：" }) {
            if (line.startsWith(QString::fromUtf16(label)))
                totals << line.trimmed();
        }
    }
    return totals.join(QLatin1Char('\n'));
}

// Copies files under their path relative to the source, makes no folders itself and stops at the
// first read or write that fails, leaving what was copied by then. A source without files counts
// as success.
bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QByteArray bytes;
        if (!readWholeFile(file, &bytes)
            || !writeFileAtomic(QDir(to).filePath(QDir(from).relativeFilePath(file)), bytes))
            return false;
    }
    return true;
}

} // namespace

TEST(IndexDownloadFlow, AMonthFromTheLocalProviderBacktestsLikeTheGeneratorsOwnFiles)
{
    TempProgramFolder home, provider, config;
    QString problem;
    ASSERT_TRUE(makeGeneratedWorld(
        home.path(), QStringLiteral("20240106"), QStringLiteral("20240128"), QStringLiteral("06"), &problem))
        << problem.toStdString();
    const QString demo = QDir(shippedDataFolder()).filePath(QStringLiteral("demo/デモ中央馬連.sim"));
    // Both backtests use this one list, so their conditions and dates cannot drift apart. The
    // range asked for, 1 to 31 January, encloses the generated 6 to 28 January.
    const QStringList simulate { QStringLiteral("simulate"), QStringLiteral("--home"), home.path(),
        QStringLiteral("--conditions"), demo, QStringLiteral("--from"), QStringLiteral("20240101"),
        QStringLiteral("--to"), QStringLiteral("20240131") };
    QByteArray out, err;
    ASSERT_EQ(runBuiltProgram(QStringLiteral("mirvek-cli"), simulate, &out, &err), 0) << err.toStdString();
    const QString generatorTotals = totalsOf(out);
    // Without this check two outputs that hold no totals would both reduce to an empty string and
    // compare equal at the end.
    ASSERT_TRUE(generatorTotals.contains(QStringLiteral("対象レース数："))) << generatorTotals.toStdString();

    // The provider serves the generated index data; the user's folder keeps none of it.
    ASSERT_TRUE(copyTree(home.filePath(QStringLiteral("Data")), provider.filePath(QStringLiteral("Data"))));
    // The baseline run and the copy have to be done by now. With the whole folder gone, an index
    // file found here later was written by a later step.
    ASSERT_TRUE(QDir(home.filePath(QStringLiteral("Data"))).removeRecursively());
    QProcess server;
    server.start(builtProgramPath(QStringLiteral("mirvek-feedgen")),
        { QStringLiteral("serve"), QStringLiteral("--home"), provider.path() });
    ASSERT_TRUE(server.waitForReadyRead(30000));
    const QString url = QString::fromUtf8(server.readLine()).trimmed();

    // The account lives in the user's secret file, as the first run's question would leave it.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QByteArray ini;
    readWholeFile(home.filePath(QStringLiteral("mirvek.ini")), &ini);
    writeFileAtomic(home.filePath(QStringLiteral("mirvek.ini")), ini + "[Platform]\r\nSecretStore=file\r\n");
    // The path is asked for after XDG_CONFIG_HOME points at the temporary folder, so a path
    // derived from that variable stays away from the real user's settings.
    FileSecretStore secrets(FileSecretStore::defaultPath());
    ASSERT_TRUE(secrets.write(QStringLiteral("TalvorinID"), QStringLiteral("demo@example.jp")));
    ASSERT_TRUE(secrets.write(QStringLiteral("TalvorinPass"), QStringLiteral("demo12345")));

    // Each item gets its own run. The fixed --today of 1 February 2024 makes January a past month
    // whatever day the test runs.
    for (const char *item : { "ARWJRA", "NPQJRA" }) {
        ASSERT_EQ(runBuiltProgram(QStringLiteral("mirvek-cli"),
                      { QStringLiteral("index"), QStringLiteral("--home"), home.path(), QStringLiteral("--item"),
                          QString::fromLatin1(item), QStringLiteral("--past"), QStringLiteral("202401"),
                          QStringLiteral("--server"), url, QStringLiteral("--today"), QStringLiteral("20240201") },
                      &out, &err),
            0)
            << out.toStdString() << err.toStdString();
        EXPECT_FALSE(out.contains("demo12345"));
    }
    // The server stops before the second backtest, which therefore has to work from the files
    // already stored.
    server.kill();
    server.waitForFinished(5000);
    qunsetenv("XDG_CONFIG_HOME");

    ASSERT_EQ(runBuiltProgram(QStringLiteral("mirvek-cli"), simulate, &out, &err), 0) << err.toStdString();
    EXPECT_EQ(totalsOf(out), generatorTotals);
    QDirIterator it(home.filePath(QStringLiteral("Data/ARWJRA")), QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString file = it.next();
        ++files;
        EXPECT_EQ(home.readFile(QStringLiteral("Data/ARWJRA/")
                      + QDir(home.filePath(QStringLiteral("Data/ARWJRA"))).relativeFilePath(file)),
            provider.readFile(QStringLiteral("Data/ARWJRA/")
                + QDir(home.filePath(QStringLiteral("Data/ARWJRA"))).relativeFilePath(file)));
    }
    // An empty folder would skip the loop above and pass, so a minimum number of compared files is
    // required.
    EXPECT_GE(files, 6);
}
