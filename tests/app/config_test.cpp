#include <gtest/gtest.h>

#include <QFile>

#include "app/config.h"
#include "app/inifile.h"
#include "app/sjis.h"
#include "apptestsupport.h"
#include "platform/secretstore.h"
#include "testsupport.h"

using namespace mirvek;

namespace {

const QString kLoadError = QStringLiteral("SYSTEM-ERROR\r\n設定ファイル読込エラー");

QDateTime fixedNow()
{
    return QDateTime(QDate(2024, 5, 4), QTime(9, 5, 7));
}

QByteArray iniBytes(const QString &text)
{
    QString t = text;
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return test::sjis(t);
}

} // namespace

TEST(Config, FirstStartWithoutIniGivesDefaultsAndFirstSaveWritesEveryKey)
{
    test::TempProgramFolder dir;
    test::RecordingMessenger messenger;
    TConfig config(dir.path(), &messenger, nullptr, fixedNow);
    ASSERT_TRUE(config.load());
    EXPECT_TRUE(messenger.errors.isEmpty());

    EXPECT_TRUE(config.LogOutput);
    EXPECT_EQ(config.LogHozonKikan, 7);
    EXPECT_EQ(config.BackUpDir, dir.path() + QStringLiteral("/backup"));
    EXPECT_EQ(config.DatabaseDriver, QStringLiteral("Access"));
    EXPECT_EQ(config.CommitKensuJV, 500);
    EXPECT_EQ(config.UmaConnCheckMonth, QStringLiteral("202404"));
    EXPECT_EQ(config.RACE, QStringLiteral("20240427090507"));
    EXPECT_EQ(config.RACENV, QStringLiteral("20240427090507"));
    EXPECT_EQ(config.LatestDate, QStringLiteral("20240404090507"));
    EXPECT_EQ(config.FormMainWidth, 1024);
    EXPECT_EQ(config.TekichuRitsuGensanKeisu, 10000);
    EXPECT_EQ(config.MinTanshoRitsu, 1000);
    EXPECT_EQ(config.HaibunTekichuRitsuKubun, 2);
    EXPECT_EQ(config.TotalHyosuSanrentan, 1600);
    EXPECT_TRUE(config.SimulationJokenBabaJotai3);
    EXPECT_EQ(config.SimulationJokenKakeshikiIndex, -1);
    EXPECT_EQ(config.SimulationJokenJRAFlagIndex, 0);
    EXPECT_EQ(config.SimulationJokenTanshoRitsuKeisu, QStringLiteral("4.0"));
    EXPECT_EQ(config.SimulationJokenTekichuRitsuChoseiKeisu, 10000);
    EXPECT_TRUE(config.BlendRatioUSE);
    EXPECT_EQ(config.ColShushiKanriDetailKaime, 178);
    EXPECT_TRUE(config.AutoZandakaKanri);
    EXPECT_EQ(config.IpatLatestKanriDate, QDate(2024, 5, 3));
    EXPECT_EQ(config.NARLatestKanriDate, QDate(2024, 5, 3));
    EXPECT_EQ(config.selectedAccount, 0);

    ASSERT_TRUE(config.save());
    IniFile ini(config.iniFileName());
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.sections(),
        QStringList({ QStringLiteral("System"), QStringLiteral("Database"), QStringLiteral("UmaConn"),
            QStringLiteral("CurrentInformation"), QStringLiteral("CustomSetting"), QStringLiteral("ColWidths"),
            QStringLiteral("Ipat"), QStringLiteral("NAR") }));
    qsizetype keyCount = 0;
    for (const QString &s : ini.sections())
        keyCount += ini.keys(s).size();
    EXPECT_EQ(keyCount, 277);
    EXPECT_EQ(ini.readString(QStringLiteral("CustomSetting"), QStringLiteral("MinTanshoRitsu")), QStringLiteral("0.1"));
    EXPECT_EQ(
        ini.readString(QStringLiteral("Ipat"), QStringLiteral("IpatLatestKanriDate")), QStringLiteral("2024/05/03"));
    EXPECT_EQ(ini.readString(QStringLiteral("System"), QStringLiteral("LogOutput")), QStringLiteral("1"));
}

TEST(Config, ProgramWrittenIniReadsBackIdentically)
{
    test::TempProgramFolder dir;
    QByteArray first;
    {
        TConfig config(dir.path(), nullptr, nullptr, fixedNow);
        config.load();
        config.LogOutput = false;
        config.TanshoRitsuGosaHosei = 8525; // 0.8525
        config.TekichuRitsuGensanKeisu = -2500;
        config.SimulationJokenKyori1 = QStringLiteral("1,600 \"m\"");
        config.BlendJoken3HALIndex = -7;
        config.ShushiKanriRaceHeight = 65535;
        config.DenmaWideTekiyo = 255;
        config.NARLatestKanriDate = QDate(2023, 12, 31);
        config.NARLatestUpdateTime = QStringLiteral("12/31 17:59");
        ASSERT_TRUE(config.save());
        first = dir.readFile(QStringLiteral("mirvek.ini"));
    }
    TConfig again(dir.path(), nullptr, nullptr, fixedNow);
    ASSERT_TRUE(again.load());
    EXPECT_FALSE(again.LogOutput);
    EXPECT_EQ(again.TanshoRitsuGosaHosei, 8525);
    EXPECT_EQ(again.TekichuRitsuGensanKeisu, -2500);
    EXPECT_EQ(again.SimulationJokenKyori1, QStringLiteral("1,600 \"m\""));
    EXPECT_EQ(again.BlendJoken3HALIndex, -7);
    EXPECT_EQ(again.ShushiKanriRaceHeight, 65535);
    EXPECT_EQ(again.DenmaWideTekiyo, 255);
    EXPECT_EQ(again.NARLatestKanriDate, QDate(2023, 12, 31));
    ASSERT_TRUE(again.save());
    EXPECT_EQ(dir.readFile(QStringLiteral("mirvek.ini")), first);
}

TEST(Config, HandWrittenIniKeepsForeignKeysAfterSave)
{
    test::TempProgramFolder dir;
    QFile::copy(
        test::testDataPath(QStringLiteral("app/handwritten_mirvek.ini")), dir.filePath(QStringLiteral("mirvek.ini")));
    TConfig config(dir.path(), nullptr, nullptr, fixedNow);
    ASSERT_TRUE(config.load());
    EXPECT_FALSE(config.LogOutput);
    EXPECT_EQ(config.LogHozonKikan, 30);
    EXPECT_EQ(config.BackUpDir, QStringLiteral("D:\\バックアップ\\競馬"));
    EXPECT_EQ(config.TanshoRitsuGosaHosei, 8500);
    EXPECT_EQ(config.MinTanshoRitsu, 500);
    EXPECT_EQ(config.HaibunTekichuRitsuKubun, 1);
    EXPECT_EQ(config.ArrowDataProvider, QStringLiteral("１"));
    EXPECT_EQ(config.IpatLatestKanriDate, QDate(2024, 5, 4));
    EXPECT_EQ(config.IpatLatestKonyuKingaku, 1200);
    EXPECT_EQ(config.SokuhoDataHozonKikan, 14); // missing key: default

    config.LogHozonKikan = 10;
    ASSERT_TRUE(config.save());
    IniFile ini(config.iniFileName());
    ASSERT_TRUE(ini.load());
    EXPECT_FALSE(ini.hasDecodeErrors());
    EXPECT_EQ(ini.readString(QStringLiteral("System"), QStringLiteral("独自キー")), QStringLiteral("残してください"));
    EXPECT_EQ(ini.readString(QStringLiteral("CustomSetting"), QStringLiteral("MyOwnSetting")), QStringLiteral("abc"));
    EXPECT_EQ(ini.readString(QStringLiteral("他のツール"), QStringLiteral("設定")), QStringLiteral("値"));
    EXPECT_EQ(ini.readString(QStringLiteral("System"), QStringLiteral("LogHozonKikan")), QStringLiteral("10"));
    // Lines the program did not change keep their bytes, the comment included.
    const QByteArray bytes = dir.readFile(QStringLiteral("mirvek.ini"));
    EXPECT_TRUE(bytes.startsWith(test::sjis(QStringLiteral("; 手書きの設定ファイル\r\n[System]\r\nLogOutput=0\r\n"))));
    EXPECT_TRUE(bytes.contains(test::sjis(QStringLiteral("TanshoRitsuGosaHosei=0.85\r\n"))));
    EXPECT_TRUE(bytes.contains("IpatLatestKanriDate=2024/05/04\r\n"));
}

TEST(Config, OutOfRangeByteOrWordStopsLoadingWithoutDefaults)
{
    struct Case
    {
        const char *name;
        QString ini;
    } cases[] = {
        { "byte 256",
            QStringLiteral("[Database]\nCommitKensuJV=1000\n[CustomSetting]\nTotalHyosuTansyo=77\n"
                           "HaibunTekichuRitsuKubun=256\nMainToolBarVisible=1\n[Ipat]\nAutoZandakaKanri=1\n") },
        { "byte -1",
            QStringLiteral("[Database]\nCommitKensuJV=1000\n[CustomSetting]\nTotalHyosuTansyo=77\n"
                           "HaibunTekichuRitsuKubun=-1\n") },
        { "word 65536",
            QStringLiteral("[Database]\nCommitKensuJV=1000\n[CustomSetting]\nTotalHyosuTansyo=77\n"
                           "ShushiKanriRaceHeight=65536\n") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempProgramFolder dir;
        dir.writeFile(QStringLiteral("mirvek.ini"), iniBytes(c.ini));
        MemorySecretStore secrets;
        secrets.write(QStringLiteral("TalvorinID"), QStringLiteral("user@example.jp"));
        test::RecordingMessenger messenger;
        TConfig config(dir.path(), &messenger, &secrets, fixedNow);
        EXPECT_FALSE(config.load());
        EXPECT_EQ(messenger.errors, QStringList { kLoadError });
        // Read before the error: values and defaults kept.
        EXPECT_EQ(config.CommitKensuJV, 1000);
        EXPECT_EQ(config.TotalHyosuTansyo, 77);
        EXPECT_TRUE(config.LogOutput);
        // From the bad key on: zero, empty or false, not the defaults.
        EXPECT_FALSE(config.AutoZandakaKanri);
        EXPECT_FALSE(config.BlendRatioUSE);
        EXPECT_EQ(config.ColShushiKanriDetailKaime, 0);
        EXPECT_FALSE(config.IpatLatestKanriDate.isValid());
        EXPECT_TRUE(config.TalvorinID.isEmpty());
    }
}

TEST(Config, SaveAfterFailedLoadKeepsTheValuesItCouldNotRead)
{
    test::TempProgramFolder dir;
    dir.writeFile(QStringLiteral("mirvek.ini"),
        iniBytes(QStringLiteral(
            "[CustomSetting]\nDenmaWideTekiyo=300\nBlendRatioARW=100\n[NAR]\nNARLatestKonyuKingaku=5000\n")));
    TConfig config(dir.path(), nullptr, nullptr, fixedNow);
    ASSERT_FALSE(config.load());
    config.NARLatestGendogaku = 20000; // set by the program after the failed load
    ASSERT_TRUE(config.save());
    IniFile ini(config.iniFileName());
    ASSERT_TRUE(ini.load());
    EXPECT_EQ(ini.readString(QStringLiteral("CustomSetting"), QStringLiteral("BlendRatioARW")), QStringLiteral("100"));
    EXPECT_EQ(ini.readString(QStringLiteral("NAR"), QStringLiteral("NARLatestKonyuKingaku")), QStringLiteral("5000"));
    EXPECT_EQ(ini.readString(QStringLiteral("NAR"), QStringLiteral("NARLatestGendogaku")), QStringLiteral("20000"));
    EXPECT_EQ(ini.readString(QStringLiteral("System"), QStringLiteral("LogOutput")), QStringLiteral("1"));
}

TEST(Config, GarbageValuesAndBytesFallBackToDefaults)
{
    test::TempProgramFolder dir;
    QByteArray bytes = iniBytes(QStringLiteral("[System]\nLogHozonKikan=abc\nSokuhoDataHozonKikan=99999999999\n"
                                               "[CustomSetting]\nMinTanshoRitsu=x.y\nHaibunTekichuRitsuKubun=二\n"
                                               "TekichuRitsuGensanKeisu=\n[Ipat]\nIpatLatestKanriDate=2024/02/30\n"));
    const char junk[] = "\x81\x00\xFF\xFE garbage without equals\r\n\x00\x01\x02=\x85\x86\r\n";
    bytes += QByteArray(junk, sizeof junk - 1);
    bytes += "[CustomSetting]\r\nLatestDate=\x82\xA0\xFF\r\n";
    dir.writeFile(QStringLiteral("mirvek.ini"), bytes);
    test::RecordingMessenger messenger;
    TConfig config(dir.path(), &messenger, nullptr, fixedNow);
    ASSERT_TRUE(config.load());
    EXPECT_TRUE(messenger.errors.isEmpty());
    EXPECT_EQ(config.LogHozonKikan, 7);
    EXPECT_EQ(config.SokuhoDataHozonKikan, 14);
    EXPECT_EQ(config.MinTanshoRitsu, 1000);
    EXPECT_EQ(config.HaibunTekichuRitsuKubun, 2);
    EXPECT_EQ(config.TekichuRitsuGensanKeisu, 10000);
    EXPECT_EQ(config.IpatLatestKanriDate, QDate(2024, 5, 3));
    ASSERT_TRUE(config.save());
    // The garbage lines are not ours to judge: they stay as they were.
    EXPECT_TRUE(dir.readFile(QStringLiteral("mirvek.ini")).contains(QByteArray("\x81\x00\xFF\xFE garbage", 12)));
}
