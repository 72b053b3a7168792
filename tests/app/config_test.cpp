/*
 * Exercises TConfig by loading and saving mirvek.ini in a temporary program folder, mostly with a
 * fixed clock so that date-based defaults can be compared exactly. A recording messenger collects
 * the error texts, and an in-memory secret store supplies the account values that must stay out of
 * the file. Much of the code guards one rule: saving must not destroy what the user or another
 * tool wrote, even after a load that failed half-way. The last test covers the helpers that store
 * folders relative to the program folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/config.h"
#include "app/programfolder.h"
#include "base/inifile.h"
#include "base/sjis.h"
#include "apptestsupport.h"
#include "platform/secretstore.h"
#include "simulation/conditionset.h"
#include "testsupport.h"

using namespace mirvek;

namespace {

// Start of each load error text; the detail follows after another line break.
const QString kLoadError = QStringLiteral("SYSTEM-ERROR\r\n設定ファイル読込エラー");

// The single-digit month, day, hour, minute and second also show that the stamps are padded with
// zeros.
QDateTime fixedNow()
{
    return QDateTime(QDate(2024, 5, 4), QTime(9, 5, 7));
}

// Lets the tests write plain \n and get the CRLF and Shift-JIS bytes of the real file. Text passed
// in must not contain \r\n already, since that would become \r\r\n.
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
    // A folder without the file counts as a first start, not as an error.
    ASSERT_TRUE(config.load());
    EXPECT_TRUE(messenger.errors.isEmpty());

    EXPECT_TRUE(config.LogOutput);
    EXPECT_EQ(config.LogHozonKikan, 7);
    // Folders inside the program folder are kept relative to it, so a moved folder uses its own.
    EXPECT_EQ(config.BackUpDir, QStringLiteral("backup"));
    EXPECT_EQ(folderInProgramFolder(dir.path(), config.BackUpDir), dir.path() + QStringLiteral("/backup"));
    EXPECT_EQ(config.DatabaseDriver, QStringLiteral("Access"));
    EXPECT_EQ(config.CommitKensuJV, 500);
    EXPECT_EQ(config.FeedFolderNV, QStringLiteral("feed/NV"));
    // The month before the clock's May 2024.
    EXPECT_EQ(config.UmaConnCheckMonth, QStringLiteral("202404"));
    // Seven days before the clock, with the time of day kept: 4 May 09:05:07 gives 27 April
    // 09:05:07.
    EXPECT_EQ(config.RACE, QStringLiteral("20240427090507"));
    EXPECT_EQ(config.RACENV, QStringLiteral("20240427090507"));
    // One calendar month back, unlike the seven days of the stamps above.
    EXPECT_EQ(config.LatestDate, QStringLiteral("20240404090507"));
    EXPECT_EQ(config.FormMainWidth, 1024);
    EXPECT_EQ(config.TekichuRitsuGensanKeisu, 10000);
    // Ratios are held as whole ten-thousandths, so 1000 means 0.1, which is the text expected in
    // the file further down.
    EXPECT_EQ(config.MinTanshoRitsu, 1000);
    EXPECT_EQ(config.HaibunTekichuRitsuKubun, 2);
    EXPECT_EQ(config.TotalHyosuSanrentan, 1600);
    EXPECT_TRUE(config.BlendRatioUSE);
    EXPECT_EQ(config.ColShushiKanriDetailKaime, 178);
    EXPECT_TRUE(config.AutoZandakaKanri);
    // The day before the clock's date, so the first balance update of the day starts new figures.
    EXPECT_EQ(config.IpatLatestKanriDate, QDate(2024, 5, 3));
    EXPECT_EQ(config.NARLatestKanriDate, QDate(2024, 5, 3));
    EXPECT_EQ(config.selectedAccount, 0);

    // The simulation screen's last state is its own, written with the rest.
    config.setKeysOwnedElsewhere(&TSimulationJoken::writeMissingSettings);
    ASSERT_TRUE(config.save());
    IniFile ini(config.iniFileName());
    ASSERT_TRUE(ini.load());
    TSimulationJoken screenState;
    screenState.readSettings(ini);
    EXPECT_TRUE(screenState.babaJotai[2]);
    EXPECT_EQ(screenState.kakeshikiIndex, -1);
    EXPECT_EQ(screenState.tohyoAreaIndex, 0);
    EXPECT_EQ(screenState.tanshoRitsuKeisu, QStringLiteral("4.0"));
    EXPECT_EQ(screenState.tekichuRitsuChoseiKeisu, 1.0);
    // The list comparison also fixes the order in which the sections are written.
    EXPECT_EQ(ini.sections(),
        QStringList({ QStringLiteral("System"), QStringLiteral("Database"), QStringLiteral("UmaConn"),
            QStringLiteral("CurrentInformation"), QStringLiteral("CustomSetting"), QStringLiteral("ColWidths"),
            QStringLiteral("Ipat"), QStringLiteral("NAR"), QStringLiteral("Vote") }));
    qsizetype keyCount = 0;
    for (const QString &s : ini.sections())
        keyCount += ini.keys(s).size();
    // The total over all sections. Adding or removing a setting changes it, so this number must be
    // adjusted along with the settings.
    EXPECT_EQ(keyCount, 283);
    EXPECT_EQ(
        ini.readString(QStringLiteral("CustomSetting"), QStringLiteral("SimulationParallel")), QStringLiteral("1"));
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
        // A negative ratio, -0.25 in the file's terms, must survive as well.
        config.TekichuRitsuGensanKeisu = -2500;
        config.BlendJoken3HALIndex = -7;
        // 65535 and, in the next line, 255 are the largest values their fields accept; one more
        // makes loading stop, as a later test shows.
        config.ShushiKanriRaceHeight = 65535;
        config.DenmaWideTekiyo = 255;
        config.NARLatestKanriDate = QDate(2023, 12, 31);
        config.NARLatestUpdateTime = QStringLiteral("12/31 17:59");
        TSimulationJoken screenState;
        screenState.setSettingsDefaults();
        // Comma, space and quotation marks in one value check that the writer's quoting is undone
        // by the reader.
        screenState.kyori1 = QStringLiteral("1,600 \"m\"");
        // The callback adds the simulation screen's keys to the same save, so both groups of
        // settings land in the file together.
        ASSERT_TRUE(config.save([&screenState](IniFile &ini) { screenState.writeSettings(ini); }));
        first = dir.readFile(QStringLiteral("mirvek.ini"));
    }
    TConfig again(dir.path(), nullptr, nullptr, fixedNow);
    ASSERT_TRUE(again.load());
    EXPECT_FALSE(again.LogOutput);
    EXPECT_EQ(again.TanshoRitsuGosaHosei, 8525);
    EXPECT_EQ(again.TekichuRitsuGensanKeisu, -2500);
    IniFile written(again.iniFileName());
    ASSERT_TRUE(written.load());
    TSimulationJoken screenState;
    screenState.readSettings(written);
    EXPECT_EQ(screenState.kyori1, QStringLiteral("1,600 \"m\""));
    EXPECT_EQ(again.BlendJoken3HALIndex, -7);
    EXPECT_EQ(again.ShushiKanriRaceHeight, 65535);
    EXPECT_EQ(again.DenmaWideTekiyo, 255);
    EXPECT_EQ(again.NARLatestKanriDate, QDate(2023, 12, 31));
    // This save gets no callback, yet the file must match byte for byte. It thus also proves that
    // the screen's keys already in the file are left alone.
    ASSERT_TRUE(again.save());
    EXPECT_EQ(dir.readFile(QStringLiteral("mirvek.ini")), first);
}

TEST(Config, HandWrittenIniKeepsForeignKeysAfterSave)
{
    test::TempProgramFolder dir;
    // Works on a copy, because the save below changes the file.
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
    // The full-width digit is kept as text and not turned into a plain 1.
    EXPECT_EQ(config.ArrowDataProvider, QStringLiteral("１"));
    EXPECT_EQ(config.IpatLatestKanriDate, QDate(2024, 5, 4));
    EXPECT_EQ(config.IpatLatestKonyuKingaku, 1200);
    EXPECT_EQ(config.SokuhoDataHozonKikan, 14); // missing key: default
    {
        IniFile handWritten(config.iniFileName());
        ASSERT_TRUE(handWritten.load());
        TSimulationJoken screenState;
        screenState.readSettings(handWritten);
        EXPECT_EQ(screenState.box.factor1, QStringLiteral("1.5")); // under the screen's own name
    }

    config.LogHozonKikan = 10;
    ASSERT_TRUE(config.save());
    // Read through IniFile and not through another TConfig, because the foreign keys and sections
    // have no member there.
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
    // The value was loaded as 8500 and is unchanged, so the line must keep the spelling 0.85 the
    // user chose.
    EXPECT_TRUE(bytes.contains(test::sjis(QStringLiteral("TanshoRitsuGosaHosei=0.85\r\n"))));
    EXPECT_TRUE(bytes.contains("IpatLatestKanriDate=2024/05/04\r\n"));
}

// A number that can be read but does not fit its field makes load() fail at that key. Keys are
// read in the program's own order: those before the bad one are usable afterwards, those behind it
// are not, even if the file holds good values for them.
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
        { "ratio beyond 64 bits",
            QStringLiteral(
                "[Database]\nCommitKensuJV=1000\n[CustomSetting]\nTotalHyosuTansyo=77\nMinTanshoRitsu=1e300\n") },
        { "word 65536",
            QStringLiteral("[Database]\nCommitKensuJV=1000\n[CustomSetting]\nTotalHyosuTansyo=77\n"
                           "ShushiKanriRaceHeight=65536\n") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempProgramFolder dir;
        dir.writeFile(QStringLiteral("mirvek.ini"), iniBytes(c.ini));
        MemorySecretStore secrets;
        // Present so that the empty TalvorinID checked below shows that the account values were
        // not loaded after the failure.
        secrets.write(QStringLiteral("TalvorinID"), QStringLiteral("user@example.jp"));
        test::RecordingMessenger messenger;
        TConfig config(dir.path(), &messenger, &secrets, fixedNow);
        EXPECT_FALSE(config.load());
        // An assertion that ends the test, since the next checks index errors[0].
        ASSERT_EQ(messenger.errors.size(), 1);
        // The message names the key and its line.
        EXPECT_TRUE(messenger.errors[0].startsWith(kLoadError + QStringLiteral("\r\n[")));
        EXPECT_TRUE(messenger.errors[0].contains(QStringLiteral("行目")));
        // Read before the error: values and defaults kept.
        EXPECT_EQ(config.CommitKensuJV, 1000);
        EXPECT_EQ(config.TotalHyosuTansyo, 77);
        // LogOutput is not in these files, but it is read before the bad key and so still received
        // its default.
        EXPECT_TRUE(config.LogOutput);
        // From the bad key on: zero, empty or false, not the defaults.
        EXPECT_FALSE(config.AutoZandakaKanri);
        // The default is true here and 178 for the column below, so false and 0 prove that no
        // defaults were filled in.
        EXPECT_FALSE(config.BlendRatioUSE);
        EXPECT_EQ(config.ColShushiKanriDetailKaime, 0);
        EXPECT_FALSE(config.IpatLatestKanriDate.isValid());
        EXPECT_TRUE(config.TalvorinID.isEmpty());
    }
}

// The value 300 does not fit DenmaWideTekiyo and stops the load, so BlendRatioARW and
// NARLatestKonyuKingaku stay empty and zero in memory while the file holds 100 and 5000. A plain
// save would replace them with those blanks. The test demands that unread keys keep their text,
// while a member changed since the load is written.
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
    // Read before the failure, so its default is a real value and is added to the file.
    EXPECT_EQ(ini.readString(QStringLiteral("System"), QStringLiteral("LogOutput")), QStringLiteral("1"));
}

// Text that cannot be read as a value is treated more gently than a number out of range: the
// default is taken, load() succeeds and nothing is reported. The original text has to outlive the
// next save unless the program sets the member itself.
TEST(Config, GarbageValuesAndBytesFallBackToDefaults)
{
    test::TempProgramFolder dir;
    // The very long integer falls back to its default of 14, whereas the ratio 1e300 in the test
    // above stops the load. An impossible date such as 30 February also counts as unreadable.
    QByteArray bytes = iniBytes(
        QStringLiteral("[System]\nLogHozonKikan=abc\nSokuhoDataHozonKikan=100000000000000000000000\n"
                       "[CustomSetting]\nMinTanshoRitsu=x.y\nTanshoRitsuGosaHosei=nan\nHaibunTekichuRitsuKubun=二\n"
                       "TekichuRitsuGensanKeisu=\n[Ipat]\nIpatLatestKanriDate=2024/02/30\n"));
    const char junk[] = "\x81\x00\xFF\xFE garbage without equals\r\n\x00\x01\x02=\x85\x86\r\n";
    // The length is passed because the junk contains zero bytes, at which a plain string
    // constructor would stop. The 1 taken off leaves out the literal's closing zero.
    bytes += QByteArray(junk, sizeof junk - 1);
    // The 0xFF byte makes this a value the program cannot hold as text, so it must appear in the
    // kept list and be saved with the same bytes.
    bytes += "[NAR]\r\nNARLatestUpdateTime=\x82\xA0\xFF\r\n";
    dir.writeFile(QStringLiteral("mirvek.ini"), bytes);
    test::RecordingMessenger messenger;
    TConfig config(dir.path(), &messenger, nullptr, fixedNow);
    ASSERT_TRUE(config.load());
    EXPECT_TRUE(messenger.errors.isEmpty());
    EXPECT_EQ(config.LogHozonKikan, 7);
    EXPECT_EQ(config.SokuhoDataHozonKikan, 14);
    EXPECT_EQ(config.MinTanshoRitsu, 1000);
    EXPECT_EQ(config.TanshoRitsuGosaHosei, 10000);
    EXPECT_EQ(config.HaibunTekichuRitsuKubun, 2);
    EXPECT_EQ(config.TekichuRitsuGensanKeisu, 10000);
    EXPECT_EQ(config.IpatLatestKanriDate, QDate(2024, 5, 3));
    // Values the program cannot hold are not rewritten with the defaults it took.
    const QStringList kept = config.keptAsWritten();
    for (const char *key :
        { "[System] LogHozonKikan", "[System] SokuhoDataHozonKikan", "[CustomSetting] MinTanshoRitsu",
            "[CustomSetting] HaibunTekichuRitsuKubun", "[Ipat] IpatLatestKanriDate", "[NAR] NARLatestUpdateTime" })
        EXPECT_TRUE(kept.contains(QString::fromUtf8(key))) << key;
    EXPECT_FALSE(kept.contains(QStringLiteral("[CustomSetting] TekichuRitsuGensanKeisu"))); // empty: nothing to keep
    // Overrides the kept text "abc": the member no longer has the value the load gave it, 7, so
    // the new one wins.
    config.LogHozonKikan = 30; // set by the program: written
    ASSERT_TRUE(config.save());
    // Compared as raw bytes, since decoding could hide a change. The first search passes the
    // length 12, four junk bytes and the eight of " garbage", because the zero byte would
    // otherwise cut it short.
    const QByteArray saved = dir.readFile(QStringLiteral("mirvek.ini"));
    // The garbage lines are not ours to judge: they stay as they were.
    EXPECT_TRUE(saved.contains(QByteArray("\x81\x00\xFF\xFE garbage", 12)));
    EXPECT_TRUE(saved.contains("SokuhoDataHozonKikan=100000000000000000000000\r\n"));
    EXPECT_TRUE(saved.contains("MinTanshoRitsu=x.y\r\n"));
    EXPECT_TRUE(saved.contains("IpatLatestKanriDate=2024/02/30\r\n"));
    EXPECT_TRUE(saved.contains("NARLatestUpdateTime=\x82\xA0\xFF\r\n"));
    EXPECT_TRUE(saved.contains("LogHozonKikan=30\r\n"));
}

TEST(Config, ReadErrorNamesTheKeyAndItsLine)
{
    test::TempProgramFolder dir;
    // The empty line and the comment count too: section 1, LogOutput 2, blank 3, section 4, note
    // 5, bad key 6.
    dir.writeFile(QStringLiteral("mirvek.ini"),
        iniBytes(QStringLiteral("[System]\nLogOutput=1\n\n[CustomSetting]\n; note\nHaibunTekichuRitsuKubun=300\n")));
    test::RecordingMessenger messenger;
    TConfig config(dir.path(), &messenger, nullptr, fixedNow);
    EXPECT_FALSE(config.load());
    ASSERT_EQ(messenger.errors.size(), 1);
    EXPECT_EQ(
        messenger.errors[0], kLoadError + QStringLiteral("\r\n[CustomSetting] HaibunTekichuRitsuKubun （6行目）"));
}

// Follows the voting balance over a change of racing day. The first update of a day replaces the
// purchase total, later ones add to it, and the payout is worked out as balance minus starting
// amount plus purchases. The day changes in the evening and not at midnight: 17:59 still belongs
// to 4 May, 18:01 already to 5 May.
TEST(Config, BalanceUpdateStartsAfreshOnANewRacingDay)
{
    test::TempProgramFolder dir;
    QDateTime clock(QDate(2024, 5, 4), QTime(17, 59));
    // The clock is captured by reference, so assigning to it later moves the time for this object.
    TConfig config(dir.path(), nullptr, nullptr, [&] { return clock; });
    config.load();
    config.IpatLatestKaishiKingaku = 10000;
    config.updateIpatBalance(1000, 9000, 40);
    EXPECT_EQ(config.IpatLatestKonyuKingaku, 1000); // yesterday's figures are replaced
    // The same day again, so 500 is added to 1000.
    config.updateIpatBalance(500, 8500, 39);
    EXPECT_EQ(config.IpatLatestKonyuKingaku, 1500);
    EXPECT_EQ(config.IpatLatestGendogaku, 8500);
    // Comes to 0: the balance fell by exactly the 1500 spent, so nothing was paid out.
    EXPECT_EQ(config.IpatLatestHaraimodoshiKingaku, 8500 - 10000 + 1500);
    EXPECT_EQ(config.IpatLatestKonyuKanouKensu, 39);
    EXPECT_EQ(config.IpatLatestUpdateTime, QStringLiteral("05/04 17:59"));
    EXPECT_EQ(config.IpatLatestKanriDate, QDate(2024, 5, 4));

    clock = QDateTime(QDate(2024, 5, 4), QTime(18, 1)); // same date, next racing day
    // The total restarts at 300 instead of growing to 1800.
    config.updateIpatBalance(300, 8200, 38);
    EXPECT_EQ(config.IpatLatestKonyuKingaku, 300);
    EXPECT_EQ(config.IpatLatestKanriDate, QDate(2024, 5, 5));
    EXPECT_EQ(config.NARLatestKonyuKingaku, 0); // the local figures are separate

    // Each update is saved at once.
    TConfig reread(dir.path(), nullptr, nullptr, [&] { return clock; });
    // No save() was called here, so the values can only come from the updates themselves.
    reread.load();
    EXPECT_EQ(reread.IpatLatestKonyuKingaku, 300);
    EXPECT_EQ(reread.IpatLatestKanriDate, QDate(2024, 5, 5));
    // The update time shows the real date, 4 May, while the management date above is already the
    // racing day, 5 May.
    EXPECT_EQ(reread.IpatLatestUpdateTime, QStringLiteral("05/04 18:01"));

    config.updateNarBalance(700, 5000, 10);
    EXPECT_EQ(config.NARLatestKonyuKingaku, 700);
    // The starting amount is still 0 here, so the payout is 5000 - 0 + 700.
    EXPECT_EQ(config.NARLatestHaraimodoshiKingaku, 5700);
}

// Account values travel between the secret store and TConfig, and the ini must show no trace of
// them. An IPAT entry has six comma-separated fields, beginning with the selection mark, the name
// and the inetId; the card entry has five.
TEST(Config, AccountsComeFromTheSecretStoreAndNeverReachTheIni)
{
    test::TempProgramFolder dir;
    MemorySecretStore secrets;
    secrets.write(QStringLiteral("TalvorinID"), QStringLiteral("me@example.jp"));
    secrets.write(QStringLiteral("TalvorinPass"), QStringLiteral("pw-secret-1"));
    secrets.write(QStringLiteral("IPATCODE1"), QStringLiteral("1,主口座,AB12CD34,12345678,1111,2222"));
    secrets.write(QStringLiteral("IPATCODE2"), QStringLiteral("0,副口座,EF56GH78,87654321,3333,4444"));
    // The quotation marks are removed on reading, which leaves the name 三 番.
    secrets.write(QStringLiteral("IPATCODE3"), QStringLiteral("1,\"三 番\",IJ90KL12,11223344,5555,6666"));
    secrets.write(QStringLiteral("IPATCODE4"), QStringLiteral("1,short,AAAA,BBBB,CCCC")); // five fields: ignored
    {
        TConfig config(dir.path(), nullptr, &secrets, fixedNow);
        ASSERT_TRUE(config.load());
        EXPECT_EQ(config.TalvorinPass, QStringLiteral("pw-secret-1"));
        EXPECT_EQ(config.ipatAccounts[2].name, QStringLiteral("三 番"));
        EXPECT_TRUE(config.ipatAccounts[3].name.isEmpty());
        // The entry carries the mark 1, but with its wrong field count not even the mark is taken
        // over.
        EXPECT_FALSE(config.ipatAccounts[3].selected);
        // The selected number counts from 1, so 3 means ipatAccounts[2]; 0 stands for no
        // selection. Entries 1 and 3 are both marked.
        EXPECT_EQ(config.selectedAccount, 3); // the highest marked account wins
        EXPECT_EQ(config.selectedIpatCodes.inetId, QStringLiteral("IJ90KL12"));
        // While an IPAT account is selected the card codes stay empty, so the two sets are not in
        // use together.
        EXPECT_TRUE(config.selectedUmacaCodes.cardNo.isEmpty());
        ASSERT_TRUE(config.save());
    }
    const QByteArray ini = dir.readFile(QStringLiteral("mirvek.ini"));
    // "IPATCODE" is searched as well, so that not even the key names reach the file.
    for (const char *secret : { "pw-secret-1", "me@example.jp", "IJ90KL12", "1111", "IPATCODE" })
        EXPECT_FALSE(ini.contains(secret)) << secret;

    // A marked card overrides the IPAT marks; the written values read back the same.
    secrets.write(QStringLiteral("UMACA"), QStringLiteral("1,カード,123456789012,19800101,9999"));
    TConfig config(dir.path(), nullptr, &secrets, fixedNow);
    ASSERT_TRUE(config.load());
    // 6 is the card, the number after the five IPAT accounts.
    EXPECT_EQ(config.selectedAccount, 6);
    EXPECT_EQ(config.selectedUmacaCodes,
        (UmacaCodes { QStringLiteral("123456789012"), QStringLiteral("19800101"), QStringLiteral("9999") }));
    // A copy, because loadAccountValues() refills the member that it is compared with.
    const auto before = config.ipatAccounts;
    ASSERT_TRUE(config.saveVotingAccounts());
    config.loadAccountValues();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(config.ipatAccounts[i].name, before[i].name);
        EXPECT_EQ(config.ipatAccounts[i].parsNo, before[i].parsNo);
    }

    // No values at all: everything empty, nothing reported.
    test::TempProgramFolder other;
    // A store without entries must behave like a fresh start; the absent accounts are no error.
    MemorySecretStore empty;
    test::RecordingMessenger messenger;
    TConfig bare(other.path(), &messenger, &empty, fixedNow);
    ASSERT_TRUE(bare.load());
    EXPECT_EQ(bare.selectedAccount, 0);
    EXPECT_TRUE(bare.TalvorinID.isEmpty());
    EXPECT_TRUE(messenger.errors.isEmpty());
}

// The vote libraries keep their own settings files, which have to go when other codes are handed
// over. The object remembers the codes last handed, and a switch returns true and deletes the file
// if the wanted codes differ from them.
TEST(Config, CodeSwitchDeletesTheLibrarySettingsFileWhenCodesChange)
{
    test::TempProgramFolder dir;
    MemorySecretStore secrets;
    secrets.write(QStringLiteral("IPATCODE1"), QStringLiteral("1,A,AAAAAAAA,11111111,1111,1111"));
    secrets.write(QStringLiteral("IPATCODE2"), QStringLiteral("0,B,BBBBBBBB,22222222,2222,2222"));
    secrets.write(QStringLiteral("UMACA"), QStringLiteral("0,C,123456789012,19800101,9999"));
    TConfig config(dir.path(), nullptr, &secrets, fixedNow);
    ASSERT_TRUE(config.load());
    const QString netvote = QStringLiteral("netvotesetting.ini");
    dir.writeFile(netvote, "x");
    // Nothing has been handed over yet, so the first call counts as a change.
    EXPECT_TRUE(config.netvoteCodeSwitch());
    EXPECT_FALSE(QFile::exists(dir.filePath(netvote)));
    dir.writeFile(netvote, "x");
    EXPECT_FALSE(config.netvoteCodeSwitch()); // same codes: the file stays
    EXPECT_TRUE(QFile::exists(dir.filePath(netvote)));
    // The argument chooses account 2 although account 1 is the marked one.
    EXPECT_TRUE(config.netvoteCodeSwitch(2));
    EXPECT_FALSE(QFile::exists(dir.filePath(netvote)));
    EXPECT_EQ(config.netvoteHandedCodes.inetId, QStringLiteral("BBBBBBBB"));
    // True again, because the comparison is with the codes of account 2 handed over just before,
    // not with the first ones.
    EXPECT_TRUE(config.netvoteCodeSwitch(1));

    // The card codes count only when the card is selected.
    EXPECT_FALSE(config.cardvoteCodeSwitch());
    config.umacaAccount.selected = true;
    // Needed after changing the mark by hand: the selected codes are filled here, and the switch
    // looks at those, not at the mark.
    config.applyAccountSelection();
    dir.writeFile(QStringLiteral("cardvotesetting.ini"), "x");
    EXPECT_TRUE(config.cardvoteCodeSwitch());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("cardvotesetting.ini"))));
    EXPECT_FALSE(config.cardvoteCodeSwitch());

    // UmaConn login.
    const UmaConnLogin mine { QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("1234") };
    // Without an open login there is nothing to differ from, whatever is passed in.
    EXPECT_FALSE(config.umaConnLoginDiffers(mine));
    config.umaConnLoginOpen = true;
    config.umaConnLoginAccount = mine;
    EXPECT_FALSE(config.umaConnLoginDiffers(mine));
    EXPECT_TRUE(
        config.umaConnLoginDiffers(UmaConnLogin { QStringLiteral("u"), QStringLiteral("p"), QStringLiteral("9") }));
}

TEST(Config, BlendTotalsValidityAndDescription)
{
    test::TempProgramFolder dir;
    TConfig config(dir.path(), nullptr, nullptr, fixedNow);
    config.load();
    config.BlendRatioARW = QStringLiteral("33.3");
    config.BlendRatioTIM = QStringLiteral("33.3");
    config.BlendRatioRINPOTOK = QStringLiteral("33.3");
    config.BlendRatioSEN = QStringLiteral("abc");
    // Percentages are summed in ten-thousandths of a percent: three times 333000 gives 999000, and
    // 100% is 1000000. The text "abc" adds nothing. Whole numbers make the comparison with 100%
    // exact.
    EXPECT_EQ(config.blendTotal(), 999000);
    EXPECT_FALSE(config.blendValid()); // 99.9 is not 100
    config.BlendRatioRINPOTOK = QStringLiteral("33.4");
    EXPECT_EQ(config.blendTotal(), 1000000);
    EXPECT_TRUE(config.blendValid());
    // With neither the ratios nor the conditions in use there is nothing to blend by. Turning the
    // conditions on is enough, even with the ratios off.
    config.BlendRatioUSE = false;
    EXPECT_FALSE(config.blendValid());
    config.BlendJokenUSE = true;
    EXPECT_TRUE(config.blendValid());
    // With the ratios back in use their total counts again, and 5 + 33.3 + 33.4 = 71.7 is not 100.
    config.BlendRatioUSE = true;
    config.BlendRatioARW = QStringLiteral("5");
    EXPECT_FALSE(config.blendValid());
    config.BlendRatioARW = QStringLiteral("33.3");

    // Names and numbers are padded so that the lines align, and the unreadable SEN ratio gets no
    // line.
    EXPECT_EQ(config.blendDescription(),
        QStringLiteral("QX☆ARROW! ：33.3%\r\nタイム型    ：33.3%\r\n輪宝Ｚ得点  ：33.4%\r\n"));
    // One digit before the point is filled with a space, " 5.0%". This brings the total to 105%,
    // so the true results in the table below do not depend on blendValid().
    config.BlendRatioXKS = QStringLiteral("5");
    EXPECT_TRUE(config.blendDescription().contains(QStringLiteral("騎手        ： 5.0%\r\n")));

    struct Case
    {
        const char *code;
        bool blended;
    } cases[] = { { "ARWJRA", true }, { "ARWNAR", true }, { "AR2JRA", false }, { "SISTIM", true }, { "XXXOPP", false },
        { "RINPOTOK", true }, { "RINPOYTS", false }, { "XKSJRA", true }, { "ZZZ", false } };
    // Relies on the ratios set above. Some codes match by their beginning, as ARWJRA and ARWNAR
    // do, others by their end, as SISTIM does.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(config.isBlended(QString::fromLatin1(c.code)), c.blended);
    }
    // The same code was blended a moment ago; the switch overrides its ratio.
    config.BlendRatioUSE = false;
    EXPECT_FALSE(config.isBlended(QStringLiteral("ARWJRA")));
}

TEST(Config, DescriptionsStampsAndDerivedPaths)
{
    test::TempProgramFolder dir;
    TConfig config(dir.path(), nullptr, nullptr, fixedNow);
    config.load();
    // 12500 and 9000 must print as 1.25 and 0.9, without trailing zeros.
    config.TanshoRitsuGensanKeisu = 12500;
    config.TanshoRitsuGosaHosei = 9000;
    const QString modes[] = { QStringLiteral("単勝率調整オプション：使用しない"),
        QStringLiteral("単勝率調整オプション：平均的中率×1.25を誤差として単勝率から減算する"),
        QStringLiteral("単勝率調整オプション：単勝率×0.9を誤差補正した単勝率として扱う"), QString() };
    // Runs one step past the last known mode, 2, which has to give an empty text.
    for (int mode = 0; mode <= 3; ++mode) {
        config.TanshoRitsuChoseiOption = mode;
        EXPECT_EQ(config.tanshoRitsuChoseiDescription(), modes[mode]);
    }

    config.setLastImportTime(QStringLiteral("RACE"), QStringLiteral("20240504120000"));
    // ODDS is no known kind of data: the call is ignored, and the look-up below returns an empty
    // string instead of the stamp.
    config.setLastImportTime(QStringLiteral("ODDS"), QStringLiteral("19990101000000"));
    // The NV stamps are separate, so this leaves the RACE stamp set above as it was.
    config.setLastImportTimeNV(QStringLiteral("RACE"), QStringLiteral("20240503120000"));
    EXPECT_EQ(config.RACE, QStringLiteral("20240504120000"));
    EXPECT_EQ(config.lastImportTime(QStringLiteral("RACE")), QStringLiteral("20240504120000"));
    EXPECT_EQ(config.lastImportTime(QStringLiteral("ODDS")), QString());
    EXPECT_EQ(config.lastImportTimeNV(QStringLiteral("RACE")), QStringLiteral("20240503120000"));

    // Ends in a slash, so file names can be appended directly.
    EXPECT_EQ(config.databaseFolder(), dir.path() + QStringLiteral("/db/"));
    EXPECT_EQ(config.narTuFileName(), dir.path() + QStringLiteral("/db/NAR/TU.DAT"));
    EXPECT_EQ(config.netvoteSettingsFileName(), dir.path() + QStringLiteral("/netvotesetting.ini"));
    EXPECT_EQ(TConfig::databaseFileNames(),
        QStringList({ QStringLiteral("race.db"), QStringLiteral("code.db"), QStringLiteral("racese.db") }));
    // The same rule as the LatestDate default: one month before the clock.
    EXPECT_EQ(config.defaultImportStart(), QStringLiteral("20240404090507"));
    EXPECT_EQ(config.defaultUmaConnCheckMonth(), QStringLiteral("202404"));
}

TEST(Config, SaveFailureIsReported)
{
    test::TempProgramFolder dir;
    // A program folder below a plain file can never be created.
    dir.writeFile(QStringLiteral("plain"), "x");
    test::RecordingMessenger messenger;
    TConfig config(dir.filePath(QStringLiteral("plain/home")), &messenger, nullptr, fixedNow);
    EXPECT_TRUE(config.load()); // no file yet: a first start
    EXPECT_FALSE(config.save());
    // The successful load reported nothing, so the single error comes from save().
    ASSERT_EQ(messenger.errors.size(), 1);
    EXPECT_TRUE(messenger.errors[0].startsWith(QStringLiteral("SYSTEM-ERROR\r\n設定ファイル書込エラー")));
}

TEST(Config, UnreadableFileIsALoadErrorAndIsNotReplaced)
{
    // An existing file that cannot be read differs from an absent one: load() fails instead of
    // giving defaults, and save() must refuse too, or it would replace contents nobody has seen.
    test::TempProgramFolder dir;
    // A folder in place of the file stands for a file that cannot be read.
    QDir().mkpath(dir.filePath(QStringLiteral("mirvek.ini")));
    test::RecordingMessenger messenger;
    TConfig config(dir.path(), &messenger, nullptr, fixedNow);
    EXPECT_FALSE(config.load());
    EXPECT_FALSE(config.LogOutput); // nothing read: zero, not the default
    EXPECT_FALSE(config.save());
    ASSERT_EQ(messenger.errors.size(), 2);
    EXPECT_TRUE(messenger.errors[0].startsWith(kLoadError + QStringLiteral("\r\n")));
    // Both attempts are reported, in order; this one carries no further detail, so the whole text
    // is compared.
    EXPECT_EQ(messenger.errors[1], QStringLiteral("SYSTEM-ERROR\r\n設定ファイル書込エラー"));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("mirvek.ini"))).isDir());
}

TEST(ProgramFolder, FoldersInsideAreStoredRelativeAndResolvedBelowTheFolderInUse)
{
    // A trailing slash is dropped. The program folder itself is stored as ".", which keeps it
    // apart from the empty string, the value of a folder that is not set.
    struct Case
    {
        const char *path;
        const char *stored;
    } cases[] = {
        { "/p/home/feed/JV", "feed/JV" },
        { "/p/home/backup/", "backup" },
        { "/p/home", "." },
        { "/p/homework/x", "/p/homework/x" }, // a neighbour with the same beginning is outside
        { "/elsewhere/feed", "/elsewhere/feed" },
        { "", "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(
            folderForSettings(QStringLiteral("/p/home"), QString::fromLatin1(c.path)), QString::fromLatin1(c.stored));
    }
    // A copied program folder reads its own folders; absolute ones stay where the user put them.
    EXPECT_EQ(
        folderInProgramFolder(QStringLiteral("/copy"), QStringLiteral("feed/JV")), QStringLiteral("/copy/feed/JV"));
    EXPECT_EQ(folderInProgramFolder(QStringLiteral("/copy"), QStringLiteral("/elsewhere/feed")),
        QStringLiteral("/elsewhere/feed"));
    // An empty setting stays empty and does not turn into the program folder itself.
    EXPECT_EQ(folderInProgramFolder(QStringLiteral("/copy"), QString()), QString());
}
