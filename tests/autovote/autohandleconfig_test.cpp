/*
 * Runs TAutoHandleConfig against mirvekauto.ini in a temporary program folder and checks the
 * values, the saved bytes and the error messages. A recording messenger collects what would be
 * error boxes, and an in-memory store stands in for the place where mail credentials are kept. The
 * tests go from no file at all, through a load, edit, save and reload round trip, to a path that
 * can be neither read nor written.
 */
#include <gtest/gtest.h>

#include "../simulation/qtprint.h"

#include "../app/apptestsupport.h"
#include "app/errorlog.h"
#include "autovote/autohandleconfig.h"
#include "platform/secretstore.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::test;

TEST(AutoHandleConfig, MissingFileGivesEveryDefault)
{
    TempProgramFolder home;
    RecordingMessenger messenger;
    TAutoHandleConfig c(home.path(), nullptr, &messenger);
    EXPECT_TRUE(c.Load());
    EXPECT_TRUE(messenger.errors.isEmpty());
    EXPECT_EQ(c.ShoriTimeNN, 1);
    EXPECT_EQ(c.ShoriTimeSS, 0);
    EXPECT_EQ(c.TekichuHanteiStart, 15);
    EXPECT_EQ(c.TekichuHanteiSpan, 3);
    EXPECT_EQ(c.TsushinRetryCount, 1);
    EXPECT_EQ(c.TohyoRetryCount, 1);
    EXPECT_EQ(c.RetryWaitTime, 3);
    EXPECT_TRUE(c.NagashiMatome);
    EXPECT_TRUE(c.DownloadSisu);
    EXPECT_TRUE(c.LogDetailOutput);
    EXPECT_EQ(c.HaibunTekichuRitsuKubun, 2);
    EXPECT_FALSE(c.MailEnabled);
    EXPECT_EQ(c.MailSmtpPort, 25);
    EXPECT_EQ(c.MailNaiyoKubun, 1);
    EXPECT_EQ(c.MailKetaKubun, 1);
    EXPECT_EQ(c.TimeAdjust, 1);
    // One minute from ShoriTimeNN plus a fixed two minutes makes 3 * 60 = 180 seconds.
    EXPECT_EQ(c.processingLeadSeconds(), 180);
    c.ShoriTimeNN = 0;
    EXPECT_EQ(c.processingLeadSeconds(), 120); // still 2 minutes before the post time
}

TEST(AutoHandleConfig, TruncationUnknownEntriesAndSecrets)
{
    TempProgramFolder home;
    // Mixes values too large for their fields with an unknown key and an unknown section, so one
    // save shows both what is narrowed and what is carried over.
    home.writeFile(QStringLiteral("mirvekauto.ini"),
        "[Kihon]\r\nShoriTimeNN=65537\r\nTsushinRetryCount=258\r\nSokuhoSpan=70000\r\nJokenGendogaku=12345\r\n"
        "MyOwnKey=keep me\r\n[Kanri]\r\nLatestDate=2019/05/01 10:00:00\r\n[Mail]\r\nMailSmtpPort=587\r\n"
        "[Other]\r\nX=1\r\n");
    MemorySecretStore secrets;
    secrets.write(QStringLiteral("MAILACCOUNT"), QStringLiteral("user"));
    secrets.write(QStringLiteral("MAILPASS"), QStringLiteral("s3cret"));
    RecordingMessenger messenger;
    TAutoHandleConfig c(home.path(), &secrets, &messenger);
    ASSERT_TRUE(c.Load());
    EXPECT_EQ(c.ShoriTimeNN, 1); // 65537 in 16 bits
    EXPECT_EQ(c.TsushinRetryCount, 2); // 258 in 8 bits
    EXPECT_EQ(c.MailSmtpPort, 587);
    EXPECT_EQ(c.MailAccount, QStringLiteral("user"));
    EXPECT_EQ(c.MailPass, QStringLiteral("s3cret"));

    c.MailPass = QStringLiteral("n3w");
    c.KonyuKingakuJogen = 30000;
    ASSERT_TRUE(c.Save());
    const QByteArray saved = home.readFile(QStringLiteral("mirvekauto.ini"));
    EXPECT_TRUE(saved.contains("MyOwnKey=keep me"));
    EXPECT_TRUE(saved.contains("[Other]"));
    // 70000 does not fit in 16 bits, yet the text comes back as it was: saving must not replace an
    // untouched entry with its narrowed value.
    EXPECT_TRUE(saved.contains("SokuhoSpan=70000"));
    EXPECT_TRUE(saved.contains("JokenGendogaku=12345"));
    EXPECT_TRUE(saved.contains("LatestDate=2019/05/01 10:00:00"));
    EXPECT_TRUE(saved.contains("KonyuKingakuJogen=30000"));
    // The changed password may reach only the secret store; neither its value nor its key name
    // belongs in the INI.
    EXPECT_FALSE(saved.contains("n3w"));
    EXPECT_FALSE(saved.contains("MAILPASS"));
    QString pass;
    secrets.read(QStringLiteral("MAILPASS"), &pass);
    EXPECT_EQ(pass, QStringLiteral("n3w"));

    TAutoHandleConfig again(home.path(), &secrets);
    again.Load();
    EXPECT_EQ(again.KonyuKingakuJogen, 30000);
    EXPECT_EQ(again.ShoriTimeNN, 1);
}

TEST(AutoHandleConfig, UnreadableFilesShowTheErrorBoxes)
{
    TempProgramFolder home;
    home.writeFile(QStringLiteral("mirvekauto.ini/x"), "a"); // the INI name is a folder
    RecordingMessenger messenger;
    TAutoHandleConfig c(home.path(), nullptr, &messenger);
    EXPECT_FALSE(c.Load());
    // A failed load still leaves usable defaults behind.
    EXPECT_EQ(c.ShoriTimeNN, 1);
    EXPECT_FALSE(c.Save());
    // One message per failed call, load before save.
    EXPECT_EQ(messenger.errors,
        (QStringList { QStringLiteral("SYSTEM-ERROR\r\n自動運転設定ファイル読込エラー"),
            QStringLiteral("SYSTEM-ERROR\r\n自動運転設定ファイル書込エラー") }));
}
