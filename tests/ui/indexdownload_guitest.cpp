#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "app/config.h"
#include "app/ui/messageboxmessenger.h"
#include "base/atomicfile.h"
#include "gui/indexscreens.h"
#include "gui/mainwindow.h"
#include "index/ui/download.h"
#include "index/ui/yosoodds.h"
#include "uitestsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

struct Rig : MainWindowRig
{
    std::unique_ptr<TfrmMain> main;
    Rig()
    {
        home.writeFile(QStringLiteral("Data/item.dat"),
            sjis(QStringLiteral("QX☆ARROW!（中央）,ARWJRA,,200601,\r\nヤマブキ（中央）,YMBJRA,,200601,\r\n")));
        TfrmMain::Environment e = env();
        e.showSplash = false;
        main = std::make_unique<TfrmMain>(e);
    }
    QStringList texts() const { return messenger.texts(); }
};

QByteArray csvLine(const QByteArray &id, const QByteArray &value)
{
    QByteArray l = id;
    for (int h = 1; h <= 10; ++h)
        l += "," + value + ",";
    return l + "\r\n";
}

} // namespace

TEST(IndexDownloadScreen, LayoutFamiliesWithoutItemsAndTheExternalImport)
{
    Rig rig;
    ASSERT_TRUE(rig.main->started());
    IndexProviderHosts hosts;
    hosts.pointAllAt(QStringLiteral("http://127.0.0.1:1/"));
    TfrmDownload screen(rig.main.get(), hosts);
    EXPECT_EQ(screen.windowTitle(), QStringLiteral("指数データの取得"));
    EXPECT_EQ(screen.cboShoriKubun()->itemText(1), QStringLiteral("過去データ"));
    for (const char *name : { "btnDownloadARW", "btnDownloadMIN", "btnDownloadRINPOYTS", "btnDownloadVTX",
             "btnDownloadVCR", "btnStart", "btnCancel", "btnClose" })
        EXPECT_NE(screen.button(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_FALSE(screen.button(QStringLiteral("btnCancel"))->isEnabled());

    // A family the catalogue does not hold fetches nothing at all.
    screen.button(QStringLiteral("btnDownloadAR2"))->click();
    EXPECT_TRUE(screen.lastItems().isEmpty());
    EXPECT_TRUE(screen.memLog()->toPlainText().isEmpty());

    rig.home.writeFile(QStringLiteral("Data/Jusoku/2024/101.TXT"), "202401060601091000000000000000000000\r\n");
    rig.home.writeFile(QStringLiteral("ymb/a.csv"),
        csvLine("2024010606010101", "50.5") + csvLine("2024010606010102", "1000") + csvLine("2024010706010101", "7"));
    QString askedTitle;
    screen.chooseFolder = [&](const QString &title) {
        askedTitle = title;
        return rig.home.filePath(QStringLiteral("ymb"));
    };
    screen.button(QStringLiteral("btnDownloadYMB"))->click();
    EXPECT_EQ(askedTitle, QStringLiteral("フォルダの選択"));
    const QString memo = screen.memLog()->toPlainText();
    EXPECT_TRUE(memo.contains(QStringLiteral("*** ヤマブキ（中央）取得開始 ***"))) << memo.toStdString();
    EXPECT_TRUE(memo.contains(QStringLiteral("    指数の値不正 1000")));
    EXPECT_TRUE(memo.contains(QStringLiteral("*** ヤマブキ（中央）取得終了 ***")));
    EXPECT_EQ(screen.txtPostCount()->text(), QStringLiteral("1"));
    EXPECT_TRUE(QFile::exists(rig.home.filePath(QStringLiteral("Data/YMBJRA/2024/0106.DAT"))));
    EXPECT_TRUE(QFile::exists(rig.home.filePath(QStringLiteral("Data/YMBJRA/2024/0107.DAT"))));

    // The partner range is checked like the history screen's dates.
    screen.dateField(0)->setText(QStringLiteral("24"));
    screen.button(QStringLiteral("btnDownloadMRW"))->click();
    EXPECT_TRUE(rig.texts().contains(QStringLiteral("年を正しく指定して下さい")));
}

// "全ての指数を取得" presses every family button in order, the two 輪宝Ｚ buttons
// and the two folder-based imports included; a provider that cannot be
// reached fails its items without stopping the list.
TEST(IndexDownloadScreen, AllIndexesRunEveryFamilyInButtonOrder)
{
    Rig rig;
    QString catalogue;
    for (const char *code : { "ARWJRA", "AR2JRA", "AR3JRA", "QACJRA", "NPQJRA", "HITJRA", "RINPOTOK", "RINPOYTS",
             "MRWJRA", "TMOJRA", "PLXJRA", "VTXJRA", "YMBJRA", "VCRJRA" })
        catalogue += QStringLiteral("名前,%1,,200601,\r\n").arg(QLatin1String(code));
    rig.main.reset();
    rig.home.writeFile(QStringLiteral("Data/item.dat"), sjis(catalogue));
    TfrmMain::Environment e = rig.env();
    e.showSplash = false;
    rig.main = std::make_unique<TfrmMain>(e);
    ASSERT_TRUE(rig.main->started());
    TConfig *config = rig.main->config();
    config->TankyuID = QStringLiteral("demo");
    config->TankyuPass = QStringLiteral("demo1234");
    config->TalvorinID = QStringLiteral("demo@example.jp");
    config->TalvorinPass = QStringLiteral("demo12345");
    config->ImportDirRINPO = rig.home.filePath(QStringLiteral("rinpo"));
    QDir().mkpath(config->ImportDirRINPO);
    rig.home.writeFile(QStringLiteral("ymb/a.csv"), csvLine("2024010606010101", "50.5"));
    rig.home.writeFile(QStringLiteral("vcr/a.csv"), csvLine("2024010606010101", "60.5"));

    IndexProviderHosts hosts;
    hosts.pointAllAt(QStringLiteral("http://127.0.0.1:1/"));
    TfrmDownload screen(rig.main.get(), hosts);
    QStringList folders;
    screen.chooseFolder = [&](const QString &title) {
        folders << title;
        return rig.home.filePath(folders.size() == 1 ? QStringLiteral("ymb") : QStringLiteral("vcr"));
    };
    const char *range[] = { "2024", "01", "06", "2024", "01", "07" };
    for (int i = 0; i < 6; ++i)
        screen.dateField(i)->setText(QString::fromLatin1(range[i]));
    rig.messenger.clear();
    screen.button(QStringLiteral("btnStart"))->click();
    EXPECT_EQ(screen.lastItems(),
        (QStringList { QStringLiteral("ARWJRA"), QStringLiteral("AR2JRA"), QStringLiteral("AR3JRA"),
            QStringLiteral("QACJRA"), QStringLiteral("MINTIM"), QStringLiteral("MINOPP"), QStringLiteral("NPQJRA"),
            QStringLiteral("HITJRA"), QStringLiteral("RINPOTOK"), QStringLiteral("RINPOYTS"), QStringLiteral("MRWJRA"),
            QStringLiteral("TMOJRA"), QStringLiteral("PLXJRA"), QStringLiteral("VTXJRA"), QStringLiteral("YMBJRA"),
            QStringLiteral("VCRJRA") }));
    const QString memo = screen.memLog()->toPlainText();
    EXPECT_TRUE(memo.contains(QStringLiteral("***　輪宝Ｚ（予想タイム指数）取得開始　***"))) << memo.toStdString();
    // A provider out of reach is said so, never taken for a wrong password (no "認証エラー" alarm stops the run).
    EXPECT_TRUE(memo.contains(QStringLiteral("　サーバに接続できませんでした（http://127.0.0.1:1/")));
    EXPECT_FALSE(memo.contains(QStringLiteral("認証エラー")));
    EXPECT_EQ(folders.size(), 2) << "each external product's folder is asked once";
    EXPECT_TRUE(QFile::exists(rig.home.filePath(QStringLiteral("Data/YMBJRA/2024/0106.DAT"))));
    EXPECT_TRUE(QFile::exists(rig.home.filePath(QStringLiteral("Data/VCRJRA/2024/0106.DAT"))));
    EXPECT_TRUE(screen.button(QStringLiteral("btnStart"))->isEnabled());

    // Without a date range the two 輪宝Ｚ items are passed over with a line, not a box in the middle of the run.
    for (int i = 0; i < 6; ++i)
        screen.dateField(i)->clear();
    rig.messenger.clear();
    screen.btnStartClick();
    EXPECT_TRUE(screen.memLog()->toPlainText().contains(
        QStringLiteral("***　輪宝Ｚ（得点）：日付範囲の指定がないため取得しません ***")));
    EXPECT_FALSE(rig.texts().contains(QStringLiteral("日付範囲を指定して下さい")));
}

// Without addresses of its own in [Web], the main window reads the index data
// server where the index screens look for it: the installation's provider settings.
TEST(IndexDownloadScreen, MainWindowFindsTheIndexServerThroughTheProviderSettings)
{
    test::MainWindowRig rig;
    rig.home.writeFile(QStringLiteral("mirvek.ini"),
        sjis(QStringLiteral("[IndexProviders]\r\nMakerSite=http://127.0.0.1:1/\r\n"
                            "IndexDataServer=http://127.0.0.1:1/index/\r\n")));
    TfrmMain::Environment e = rig.env();
    e.showSplash = false;
    TfrmMain main(e);
    ASSERT_TRUE(main.started());
    EXPECT_EQ(main.indexServerBase(), QStringLiteral("http://127.0.0.1:1/index/"));
}

TEST(IndexDownloadScreen, AccountEntryAndThePeriodDialogs)
{
    Rig rig;
    ASSERT_TRUE(rig.main->started());
    TConfig *config = rig.main->config();
    {
        TfrmEntryID entry(config, rig.main->errorLog(), &rig.messenger);
        ASSERT_TRUE(entry.prepare(2));
        EXPECT_EQ(entry.windowTitle(), QStringLiteral("認証ID登録"));
        EXPECT_EQ(entry.groupCaption(), QStringLiteral("TALVORIN-IDの登録"));
        EXPECT_EQ(entry.idLabel()->text(), QStringLiteral("メールアドレス："));
        EXPECT_EQ(entry.passwordEdit()->echoMode(), QLineEdit::Password);
        const struct
        {
            const char *id;
            const char *password;
            const char *message; // empty: stored
        } cases[] = {
            { "abc", "secret1", "IDの桁数が不正です" },
            { "demo@example.jp", "12345", "パスワードの桁数が不正です" },
            { "demo@example.jp", "123456", "" },
        };
        for (const auto &c : cases) {
            rig.messenger.clear();
            entry.idEdit()->setText(QString::fromLatin1(c.id));
            entry.passwordEdit()->setText(QString::fromLatin1(c.password));
            entry.btnEntryClick();
            EXPECT_EQ(rig.texts().value(0), QString::fromUtf8(c.message)) << c.id;
        }
        EXPECT_EQ(entry.result(), QDialog::Accepted);
        QString stored;
        ASSERT_TRUE(rig.secrets.read(QStringLiteral("TalvorinPass"), &stored));
        EXPECT_EQ(stored, QStringLiteral("123456"));
        EXPECT_FALSE(rig.ini().contains(QStringLiteral("123456"))) << "never in the settings file";
    }
    {
        TfrmEntryID entry(config, rig.main->errorLog(), &rig.messenger);
        rig.messenger.clear();
        EXPECT_FALSE(entry.prepare(4));
        EXPECT_TRUE(rig.texts().contains(QStringLiteral("登録ID処理区分の指定が不正")));
    }

    TfrmKakoDataSelect select(QStringLiteral("202311"), QDate(2024, 1, 20));
    EXPECT_EQ(select.windowTitle(), QStringLiteral("過去データの選択"));
    EXPECT_EQ(select.pages()->tabText(1), QStringLiteral("3ヶ月単位"));
    ASSERT_EQ(select.page(1)->count(), 3);
    EXPECT_EQ(select.page(1)->item(0)->text(), QStringLiteral("2024年1月"));
    EXPECT_EQ(select.page(2)->item(1)->text(), QStringLiteral("2023年10～12月"));
    select.pages()->setCurrentIndex(1);
    select.page(2)->setCurrentRow(1);
    select.btnStartClick();
    EXPECT_EQ(select.choice().kind, 2);
    EXPECT_EQ(select.choice().year, 2023);
    EXPECT_EQ(select.choice().month, 10);

    TfrmKakoDataInput input(&rig.messenger);
    rig.messenger.clear();
    input.yearEdit()->setText(QStringLiteral("1985"));
    input.monthEdit()->setText(QStringLiteral("1"));
    input.btnStartClick();
    EXPECT_TRUE(rig.texts().contains(QStringLiteral("1986年以降の年を4桁で指定して下さい")));
    input.yearEdit()->setText(QStringLiteral("2001"));
    input.btnStartClick();
    EXPECT_EQ(input.result(), QDialog::Accepted);
}

TEST(IndexDownloadScreen, PredictedOddsScreenAndTheMainWindowCommands)
{
    Rig rig;
    ASSERT_TRUE(rig.main->started());
    registerIndexScreens(*rig.main);
    rig.main->show();
    ASSERT_TRUE(QTest::qWaitFor([&rig] { return rig.main->isEnabled(); }, 3000));
    EXPECT_TRUE(rig.main->action(QStringLiteral("actSisuImport"))->isEnabled());
    // The menu command opens the screen as a modal dialog.
    QAction *yosoAction = rig.main->action(QStringLiteral("actYosoOddsImport"));
    ASSERT_TRUE(yosoAction->isEnabled()) << yosoAction->toolTip().toStdString();
    EXPECT_TRUE(rig.main->menu(QStringLiteral("mnuData"))->actions().contains(yosoAction));
    QString opened;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&opened, &closer] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            opened = dialog->windowTitle();
            closer.stop();
            dialog->reject();
        }
    });
    closer.start(10);
    yosoAction->trigger();
    closer.stop();
    EXPECT_EQ(opened, QStringLiteral("専門紙確率データのインポート"));
    IndexProviderHosts hosts;
    TfrmYosoOdds screen(rig.main.get(), hosts);
    EXPECT_EQ(screen.windowTitle(), QStringLiteral("専門紙確率データのインポート"));
    EXPECT_EQ(screen.yearGrid()->item(0)->text(), QStringLiteral("最新"));
    EXPECT_EQ(screen.yearOfRow(0), 0);
    EXPECT_TRUE(screen.yearGrid()->item(1)->text().endsWith(QStringLiteral("年分")));
    EXPECT_EQ(screen.yearOfRow(1), screen.yearGrid()->item(1)->text().left(4).toInt());
}

TEST(IndexDownloadScreen, UnattendedItemKeepsTheResultAndReportsToTheLog)
{
    QTemporaryDir world;
    QByteArray out, err;
    ASSERT_EQ(
        runBuiltProgram(QStringLiteral("mirvek-feedgen"),
            { QStringLiteral("--home"), world.path(), QStringLiteral("--from"), QStringLiteral("20240107"),
                QStringLiteral("--to"), QStringLiteral("20240107"), QStringLiteral("--courses"), QStringLiteral("06") },
            &out, &err),
        0)
        << err.toStdString();
    QProcess server;
    server.start(builtProgramPath(QStringLiteral("mirvek-feedgen")),
        { QStringLiteral("serve"), QStringLiteral("--home"), world.path() });
    ASSERT_TRUE(server.waitForReadyRead(30000));
    IndexProviderHosts hosts;
    hosts.pointAllAt(QString::fromUtf8(server.readLine()).trimmed());

    Rig rig;
    ASSERT_TRUE(rig.main->started());
    rig.main->config()->ArrowDataProvider = QStringLiteral("1");
    rig.main->config()->TankyuID = QStringLiteral("demo");
    rig.main->config()->TankyuPass = QStringLiteral("wrong");
    TfrmDownload screen(rig.main.get(), hosts);
    screen.setUnattendedItem(QStringLiteral("ARWJRA"));
    rig.messenger.clear();
    screen.btnDownloadARWClick();
    EXPECT_EQ(screen.lastResult(), -9001);
    EXPECT_TRUE(screen.memLog()->toPlainText().contains(
        QStringLiteral("登録されているユーザ情報、またはパスワードが不正です。")));
    EXPECT_TRUE(rig.texts().isEmpty()) << "no dialog while unattended";

    rig.main->config()->TankyuPass = QStringLiteral("demo1234");
    screen.btnDownloadARWClick();
    EXPECT_EQ(screen.lastResult(), 0) << screen.memLog()->toPlainText().toStdString();
    EXPECT_TRUE(QFile::exists(rig.home.filePath(QStringLiteral("Data/ARWJRA/2024/0107.DAT"))));
    server.kill();
    server.waitForFinished(5000);
}
