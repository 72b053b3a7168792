// The import windows over a generated feed: the screen, the checks of the
// fields, an import with commit units, data-service errors, "中止", and the
// UmaConn window's own parts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "../feedgen/feedgentestsupport.h"
#include "app/ui/alarmdialog.h"
#include "app/ui/messageboxmessenger.h"
#include "base/atomicfile.h"
#include "base/resultcodes.h"
#include "gui/datalinkwindows.h"
#include "gui/mainwindow.h"
#include "import/sqlitedb.h"
#include "import/ui/jvlink.h"
#include "import/ui/nvlink.h"
#include "platform/secretstore.h"
#include "uitestsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

const QString JvCaption = QStringLiteral("JRA-VAN Data Lab.データ インポート処理");

// The table name is joined into the text because SQL cannot bind an identifier as a parameter. The
// result is -1 when no row comes back, so a failed query cannot pass for an empty table.
qint64 rows(SqliteDatabase &db, const char *table)
{
    SqliteStatement st = db.prepare(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromUtf8(table));
    return st.step() == SqliteStatement::Step::Row ? st.columnInt64(0) : -1;
}

// Gives each test its own copy of the generated feed with an ImportRig over it. Windows are built
// on the first call of jv() or nv(), so a test can still change the configuration or the feed
// files before that.
class ImportWindowTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // One central day at two courses (24 races), generated once and copied per test.
        s_feed = new QTemporaryDir;
        ASSERT_EQ(runFeedgen(s_feed->path(),
                      { QStringLiteral("--from"), QStringLiteral("20240106"), QStringLiteral("--to"),
                          QStringLiteral("20240106"), QStringLiteral("--courses"), QStringLiteral("06,07"),
                          QStringLiteral("--realtime-day"), QStringLiteral("none") }),
            0);
    }
    static void TearDownTestSuite()
    {
        // Deleting the QTemporaryDir also removes the generated feed from disk.
        delete s_feed;
        s_feed = nullptr;
    }

    void SetUp() override
    {
        // The tests write faults.ini and feed.ini into this copy, so the shared feed stays as
        // generated. The copy comes before the rig, which is built over the same folder.
        copyTree(s_feed->path(), m_dir.path());
        m_rig = std::make_unique<ImportRig>(m_dir.path());
        m_messenger.script();
        // The log and the windows get the same messenger, so a message from either one counts in
        // the checks of shown texts.
        m_rig->log->setMessenger(&m_messenger);
    }
    void TearDown() override
    {
        // The windows were given raw pointers to the rig's objects and to the messenger, so they
        // go first.
        m_jv.reset();
        m_nv.reset();
    }

    static void copyTree(const QString &from, const QString &to)
    {
        const QDir src(from);
        // Without NoDotAndDotDot the listing would contain "." and the recursion would not end.
        for (const QFileInfo &fi : src.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            const QString target = QDir(to).filePath(fi.fileName());
            if (fi.isDir()) {
                // The folder must exist before its contents are copied, because QFile::copy does
                // not create parent folders.
                QDir().mkpath(target);
                copyTree(fi.filePath(), target);
            } else {
                QFile::copy(fi.filePath(), target);
            }
        }
    }

    // Builds a new environment, with a control of its own, for each window. The other pointers are
    // borrowed from the fixture and must outlive the window.
    DataLinkFormEnvironment environment(DataLinkFamily family)
    {
        DataLinkFormEnvironment env;
        env.config = m_rig->config.get();
        env.data = m_rig->dm.get();
        env.log = m_rig->log.get();
        env.messenger = &m_messenger;
        env.programFolder = m_dir.path();
        // The control reads from the test's own folder, so a fault written under feed/JV does not
        // reach an NV window, nor the other way round.
        env.control = std::make_unique<FeedDataLink>(family,
            QDir(m_dir.path())
                .filePath(family == DataLinkFamily::JV ? QStringLiteral("feed/JV") : QStringLiteral("feed/NV")));
        env.settingsBroadcast = [this] { ++m_broadcasts; };
        // The clock stands at noon on the day after the feed's only race day. Requests for "today"
        // therefore carry 20240107 on any run date.
        env.clock = [] { return QDateTime(QDate(2024, 1, 7), QTime(12, 0)); };
        env.pollIntervalMs = 0;
        return env;
    }
    // Returns the same window until m_jv is reset, so field contents and log text carry over
    // between calls in one test. It is shown at once because the tests check visibility.
    TfrmJVLink &jv()
    {
        if (!m_jv) {
            m_jv = std::make_unique<TfrmJVLink>(environment(DataLinkFamily::JV));
            m_jv->tables().setRealtimeDayPause(0);
            m_jv->show();
        }
        return *m_jv;
    }
    // Unlike jv(), this does not show the window. After m_nv.reset() the next call builds a new
    // window with a new control, which is how a test brings in a changed feed.ini.
    TfrmNVLink &nv()
    {
        if (!m_nv) {
            m_nv = std::make_unique<TfrmNVLink>(environment(DataLinkFamily::NV));
            m_nv->tables().setRealtimeDayPause(0);
        }
        return *m_nv;
    }
    // Creates missing parent folders first, then replaces the file as a whole. A failed ASSERT
    // here leaves only this helper: the test is marked as failed but goes on running.
    void writeFeed(const QString &relative, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(QDir(m_dir.path()).filePath(relative)).absolutePath());
        ASSERT_TRUE(writeFileAtomic(QDir(m_dir.path()).filePath(relative), bytes));
    }
    // Splits the window's log into lines, so that contains() on the result compares whole lines
    // and a longer line with the same words does not match.
    QStringList page(DataLinkImportForm &form) const { return form.logMemo()->toPlainText().split(QLatin1Char('\n')); }
    // Searches for a part of a line, unlike page(), and covers all lines the log holds. An entry
    // from an earlier step of the same test also matches.
    bool logged(const QString &text) const
    {
        for (const QString &line : m_rig->log->lines()) {
            if (line.contains(text))
                return true;
        }
        return false;
    }
    // The state a window must return to after each run, whether it succeeded, failed, was refused
    // or was cancelled. A remaining override cursor would mean that a run set one without
    // restoring it.
    void expectIdle(DataLinkImportForm &form)
    {
        EXPECT_FALSE(form.isBusy());
        EXPECT_TRUE(form.executeButton()->isEnabled());
        EXPECT_TRUE(form.closeButton()->isEnabled());
        EXPECT_FALSE(form.cancelButton()->isEnabled());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }

    static QTemporaryDir *s_feed;
    // Members are destroyed in reverse order, so the windows go before the messenger, the rig and
    // finally the folder they work on. Keep this order when adding members.
    QTemporaryDir m_dir;
    std::unique_ptr<ImportRig> m_rig;
    MessageBoxMessenger m_messenger;
    int m_broadcasts = 0;
    std::unique_ptr<TfrmJVLink> m_jv;
    std::unique_ptr<TfrmNVLink> m_nv;
};

QTemporaryDir *ImportWindowTest::s_feed = nullptr;

TEST_F(ImportWindowTest, CreationShowsTheScreenAndTheStoredStamp)
{
    // Must be set before the first jv() call, because the fields are expected to be filled when
    // the window is created: 20231231235958 becomes 2023/12/31 and 23:59:58.
    m_rig->config->RACE = QStringLiteral("20231231235958");
    TfrmJVLink &w = jv();
    EXPECT_EQ(w.windowTitle(), JvCaption);
    EXPECT_EQ(w.processGroup()->title(), QStringLiteral("処理区分"));
    EXPECT_EQ(w.processButton(ImportProcess::Normal)->text(), QStringLiteral("通常 （差分データ）"));
    EXPECT_EQ(w.processButton(ImportProcess::Individual)->text(), QStringLiteral("個別設定 （メンテナンス）"));
    EXPECT_EQ(w.processButton(ImportProcess::Setup)->text(), QStringLiteral("セットアップ （年次指定）"));
    EXPECT_EQ(w.selectedProcess(), ImportProcess::Normal);
    EXPECT_TRUE(w.findChild<QLabel *>(QStringLiteral("lblNormalNote"))->isVisible());
    EXPECT_EQ(w.individualDateEdit()->text(), QStringLiteral("2023/12/31"));
    EXPECT_EQ(w.individualTimeEdit()->text(), QStringLiteral("23:59:58"));
    EXPECT_TRUE(w.individualRaceCheck()->isChecked());
    EXPECT_TRUE(w.setupRaceCheck()->isChecked());
    EXPECT_EQ(w.setupYearEdit()->text(), QStringLiteral("2022"));
    EXPECT_EQ(w.setupMonthCombo()->currentText(), QStringLiteral("1"));
    EXPECT_EQ(w.statusPanelLabel(0)->text(), QStringLiteral("JV-Link : 4.5.1"));
    EXPECT_TRUE(w.logMemo()->toPlainText().isEmpty());
    EXPECT_EQ(w.executeButton()->text(), QStringLiteral("ダウンロード実行"));
    EXPECT_EQ(w.closeButton()->text(), QStringLiteral("閉じる"));
    EXPECT_EQ(w.cancelButton()->text(), QStringLiteral("中止"));
    expectIdle(w);
    EXPECT_TRUE(logged(QStringLiteral("[") + JvCaption + QStringLiteral("] 生成")));

    // choosing a process shows its fields
    w.processButton(ImportProcess::Setup)->click();
    EXPECT_TRUE(w.setupYearEdit()->isVisible());
    EXPECT_FALSE(w.individualDateEdit()->isVisible());

    // "閉じる" hides the window and it can be shown again
    w.closeButton()->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(logged(QStringLiteral("「閉じる」ボタン")));
    EXPECT_TRUE(logged(QStringLiteral("] 終了")));
}

// Each case must be refused before any import work starts: one warning, the focus on the field at
// fault, an empty window log and an unchanged stamp.
TEST_F(ImportWindowTest, RefusedFieldsShowTheirMessageAndFocusTheField)
{
    TfrmJVLink &w = jv();
    struct Case
    {
        const char *name;
        std::function<void()> set;
        QString message;
        QWidget *focus;
    };
    // The cases share one window and build on the fields left by the case before, so their order
    // matters. The month case, for example, does not select the setup process itself but relies on
    // the year case having done so.
    const Case cases[] = {
        { "individual without race data",
            [&] {
                w.selectProcess(ImportProcess::Individual);
                w.individualRaceCheck()->setChecked(false);
            },
            QStringLiteral("取得対象データ種別が指定されていません"), w.individualRaceCheck() },
        { "individual time partly empty",
            [&] {
                w.selectProcess(ImportProcess::Individual);
                w.individualRaceCheck()->setChecked(true);
                w.individualDateEdit()->setText(QStringLiteral("2024/01/06"));
                w.individualTimeEdit()->setText(QStringLiteral("12:3"));
            },
            QStringLiteral("日付・時刻の指定が不正です"), w.individualTimeEdit() },
        { "individual date that does not exist",
            [&] {
                // The date does not exist but the time is valid, so the focus has to land on the
                // date. The next case turns this round and expects the time field.
                w.selectProcess(ImportProcess::Individual);
                w.individualDateEdit()->setText(QStringLiteral("2024/02/31"));
                w.individualTimeEdit()->setText(QStringLiteral("12:30:00"));
            },
            QStringLiteral("日付・時刻の指定が不正です"), w.individualDateEdit() },
        { "individual time that does not exist",
            [&] {
                w.selectProcess(ImportProcess::Individual);
                w.individualDateEdit()->setText(QStringLiteral("2024/01/06"));
                w.individualTimeEdit()->setText(QStringLiteral("25:00:00"));
            },
            QStringLiteral("日付・時刻の指定が不正です"), w.individualTimeEdit() },
        { "individual date empty",
            [&] {
                w.selectProcess(ImportProcess::Individual);
                w.individualDateEdit()->clear();
                w.individualTimeEdit()->setText(QStringLiteral("12:30:00"));
            },
            QStringLiteral("日付・時刻の指定が不正です"), w.individualDateEdit() },
        { "setup year not a number",
            [&] {
                w.selectProcess(ImportProcess::Setup);
                w.setupYearEdit()->setText(QStringLiteral("20x4"));
            },
            QStringLiteral("開始年の指定が不正です"), w.setupYearEdit() },
        { "setup month not a number",
            [&] {
                // Replaces the "20x4" of the case before with a valid year, so that only the month
                // is left to refuse.
                w.setupYearEdit()->setText(QStringLiteral("2020"));
                w.setupMonthCombo()->setEditText(QStringLiteral("六"));
            },
            QStringLiteral("開始月の指定が不正です"), w.setupMonthCombo() },
        { "setup from 1985",
            [&] {
                // 1985 is the last year refused. The next case enters 1986, which must pass the
                // year check, since the complaint there is about the data type.
                w.setupYearEdit()->setText(QStringLiteral("1985"));
                w.setupMonthCombo()->setEditText(QStringLiteral("1"));
            },
            QStringLiteral("開始年は1986年以降である必要があります"), w.setupYearEdit() },
        { "setup without race data",
            [&] {
                w.setupYearEdit()->setText(QStringLiteral("1986"));
                w.setupRaceCheck()->setChecked(false);
            },
            QStringLiteral("取得対象データ種別が指定されていません"), w.setupRaceCheck() },
    };
    const QString before = m_rig->config->RACE;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that the count of one below means one message for this case
        // and not a sum over the table.
        m_messenger.clear();
        c.set();
        EXPECT_EQ(w.runDownload(), rc::Failed);
        ASSERT_EQ(m_messenger.shown().size(), 1);
        EXPECT_EQ(m_messenger.shown()[0].kind, MessageBoxMessenger::Kind::Warning);
        EXPECT_EQ(m_messenger.shown()[0].text, c.message);
        // QWidget::focusWidget() gives the child that last took the focus within this window, so
        // the check does not need the window to be the active one.
        EXPECT_EQ(w.focusWidget(), c.focus);
        EXPECT_TRUE(w.logMemo()->toPlainText().isEmpty());
        expectIdle(w);
    }
    // Compared after all the cases: no refusal may have moved the stamp or written a race.
    EXPECT_EQ(m_rig->config->RACE, before);
    EXPECT_EQ(rows(m_rig->dm->race(), "レース詳細"), 0);
    EXPECT_TRUE(logged(QStringLiteral("「ダウンロード実行」ボタン")));

    // The stand-in control has no settings dialog: "JV-Linkのプロパティ" says so instead of nothing.
    m_messenger.clear();
    w.showControlSettings();
    ASSERT_EQ(m_messenger.texts().size(), 1);
    EXPECT_TRUE(m_messenger.texts()[0].startsWith(QStringLiteral("JV-Linkの設定画面はこの環境では使用できません。")));
}

TEST_F(ImportWindowTest, NormalImportWithCommitUnitsFillsTheDatabaseAndTheScreen)
{
    // A unit of 100 is small against the more than 200 runner rows expected below, so the run
    // spans several units.
    m_rig->config->CommitKensuJV = 100;
    TfrmJVLink &w = jv();
    EXPECT_EQ(w.runDownload(), 0);
    const QStringList lines = page(w);
    for (const char *text :
        { "中央競馬　蓄積系データのインポート開始", "データ種別：RACE", "> ダウンロード開始", "> ダウンロード終了",
            "> 読込処理開始", "> 読込処理終了", "全件DBに反映されました", "中央競馬　蓄積系データのインポート終了",
            "中央競馬　速報系データのインポート開始", "中央競馬　速報系データのインポート終了" }) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(lines.contains(QString::fromUtf8(text)));
    }
    // Two courses with 12 races each give 24 races, and there is one payout row per race.
    EXPECT_EQ(rows(m_rig->dm->race(), "レース詳細"), 24);
    EXPECT_EQ(rows(m_rig->dm->race(), "払戻"), 24);
    const qint64 runners = rows(m_rig->dm->runners(), "馬毎レース情報");
    EXPECT_GT(runners, 200);
    // The stamp moves to the time of the last file read. The second run below depends on it, since
    // it must find nothing new.
    EXPECT_EQ(m_rig->config->RACE, m_jv->engine().lastFileTimestamp());
    // the stored stamp is what the individual fields offer next
    EXPECT_EQ(w.individualDateEdit()->text().remove(QLatin1Char('/')), m_rig->config->RACE.left(8));
    EXPECT_EQ(w.downloadBar()->value(), w.downloadBar()->maximum());
    EXPECT_EQ(w.readBar()->value(), w.readBar()->maximum());
    // At least one record was read for each runner, race and payout, and 24 + 24 gives the 48.
    // With 300 runners the label must show 348 or more; it may be higher because other records can
    // count too.
    EXPECT_GE(w.readTotalLabel()->text().toLongLong(), runners + 48);
    // The status line tells how the run ended, not what it was last doing.
    EXPECT_EQ(w.statusPanelLabel(1)->text(), QStringLiteral("データ種別：RACEの処理終了"));
    EXPECT_TRUE(w.statusPanelLabel(2)->text().isEmpty());
    EXPECT_EQ(m_broadcasts, 1);
    expectIdle(w);

    // nothing new the second time: RACE stays and today's entries are still asked for
    const QString stamp = m_rig->config->RACE;
    // Clears the first run's text, which already contains the closing line expected below.
    w.logMemo()->clear();
    EXPECT_EQ(w.runDownload(), 0);
    EXPECT_TRUE(page(w).contains(QStringLiteral("新規データはありません")));
    EXPECT_TRUE(page(w).contains(QStringLiteral("中央競馬　速報系データのインポート終了")));
    EXPECT_EQ(m_rig->config->RACE, stamp);
    // The day in the request comes from the fixed clock, not from the feed, whose only race day is
    // 20240106.
    EXPECT_TRUE(logged(QStringLiteral("速報系ダウンロード実行（0B15,20240107）")));
}

// Puts faults into the feed and checks the result code, the lines on the page and above all the
// stamp, which must stay so that the next run asks for the same data again.
TEST_F(ImportWindowTest, DataServiceErrorsEndTheImportAndKeepTheStamp)
{
    struct Case
    {
        const char *name;
        QByteArray faults;
        int result;
        QStringList expected;
        bool finished; ///< "…インポート終了" follows
    };
    // The first fault ends the whole import, so the closing line is missing; after the other two
    // the import still runs to that line. In the second case the service returns -2 but the page
    // reports -900, so the code shown is not the injected one.
    const Case cases[] = {
        { "download stopped by the service", "[Status]\r\nResult=-502\r\nAtCall=1\r\n", ImportStopped,
            { QStringLiteral("> ダウンロード・エラー：-502 （ダウンロード失敗）"), QStringLiteral("処理を中止します") },
            false },
        { "download failed", "[Status]\r\nResult=-2\r\n", rc::Failed,
            { QStringLiteral("ダウンロードできませんでした"), QStringLiteral("ダウンロード・エラーコード = -900") },
            true },
        { "read failure after the first commits", "[Read]\r\nResult=-403\r\nAtRecord=150\r\n", rc::Failed,
            { QStringLiteral("DBに反映されなかったデータがあります"), QStringLiteral("読込処理エラーコード = -403") },
            true },
    };
    // With a unit of 100 and a failure at record 150, the first unit is complete when reading
    // breaks off, and 49 records of the next one have been read.
    m_rig->config->CommitKensuJV = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the fault file while the same window stays in use, so a case also
        // shows that the window recovers from the failure before it.
        writeFeed(QStringLiteral("feed/JV/faults.ini"), c.faults);
        TfrmJVLink &w = jv();
        w.logMemo()->clear();
        const QString before = m_rig->config->RACE;
        EXPECT_EQ(w.runDownload(), c.result);
        const QStringList lines = page(w);
        for (const QString &text : c.expected)
            EXPECT_TRUE(lines.contains(text)) << qPrintable(text);
        EXPECT_FALSE(lines.contains(QStringLiteral("全件DBに反映されました")));
        EXPECT_EQ(lines.contains(QStringLiteral("中央競馬　蓄積系データのインポート終了")), c.finished);
        EXPECT_EQ(m_rig->config->RACE, before);
        expectIdle(w);
    }
    // The read failure at record 150 (RA_ has 24 records, then runners) passes that file over: its
    // records before the failure and every later file are imported, and the stamp stays for a rerun.
    EXPECT_EQ(rows(m_rig->dm->race(), "レース詳細"), 24);
    // Of the 149 records before the failure 24 are races, which leaves 125 at most for runners. A
    // count above 125 cannot come from those records alone, so reading must have gone on.
    EXPECT_GT(rows(m_rig->dm->runners(), "馬毎レース情報"), 149 - 24);
}

// Cancels one run during the download and one during reading. The actions run from timers inside
// runDownload, which handles events while it works, so the test needs no second thread.
TEST_F(ImportWindowTest, CancelDuringDownloadAndReadAndTheWindowStaysOpenMeanwhile)
{
    TfrmJVLink &w = jv();
    // The first pass uses a stalled download, so the cancel surely meets a download still under
    // way. The second removes the fault file so that the run gets as far as reading.
    for (const bool duringRead : { false, true }) {
        SCOPED_TRACE(duringRead ? "read" : "download");
        if (!duringRead)
            writeFeed(QStringLiteral("feed/JV/faults.ini"), "[Status]\r\nStall=1\r\n");
        else
            QFile::remove(QDir(m_dir.path()).filePath(QStringLiteral("feed/JV/faults.ini")));
        w.logMemo()->clear();
        bool closeRefused = false, realtimeRefused = false, clicked = false;
        auto press = [&] {
            // The start line stays in the log, so each later text change queues another call. The
            // flag lets only the first one act.
            if (clicked)
                return;
            clicked = true;
            // the window and the shared control stay with the running import
            w.close();
            // A dialog can be dismissed by close() or, as with the Esc key, by reject(), so both
            // have to be refused while the import runs.
            w.reject();
            closeRefused = w.isVisible() && w.isBusy() && !w.closeButton()->isEnabled()
                && !w.executeButton()->isEnabled() && QGuiApplication::overrideCursor() != nullptr;
            // An import already holds the control, so a request for real-time entries must fail at
            // once instead of starting a second use of it.
            realtimeRefused = w.realtimeEntries(QDate(2024, 1, 7)) == rc::Failed;
            w.cancelButton()->click();
        };
        QMetaObject::Connection watch;
        if (duringRead) {
            watch = QObject::connect(w.logMemo(), &QPlainTextEdit::textChanged, &w, [&] {
                // The zero timer moves the actions out of the textChanged signal, so they do not
                // run in the middle of the import's own write to the log.
                if (w.logMemo()->toPlainText().contains(QStringLiteral("> 読込処理開始")))
                    QTimer::singleShot(0, &w, press);
            });
        } else {
            // Queued before the run starts, and called once runDownload handles events for the
            // first time.
            QTimer::singleShot(0, &w, press);
        }
        const QString before = m_rig->config->RACE;
        EXPECT_EQ(w.runDownload(), rc::Cancelled);
        // The lambda refers to locals of this pass, while the window lives on into the next, so
        // the connection must end here. In the download pass nothing was connected, and disconnect
        // just returns false.
        QObject::disconnect(watch);
        EXPECT_TRUE(clicked);
        EXPECT_TRUE(closeRefused);
        EXPECT_TRUE(realtimeRefused);
        const QStringList lines = page(w);
        EXPECT_TRUE(lines.contains(
            duringRead ? QStringLiteral("> 読込処理 キャンセル") : QStringLiteral("> ダウンロード キャンセル")));
        EXPECT_FALSE(lines.contains(QStringLiteral("全件DBに反映されました")));
        EXPECT_EQ(m_rig->config->RACE, before);
        EXPECT_EQ(rows(m_rig->dm->race(), "レース詳細"), 0);
        EXPECT_TRUE(w.isVisible());
        expectIdle(w);
    }
    // The button is labelled "中止", but the log names it "キャンセル".
    EXPECT_TRUE(logged(QStringLiteral("「キャンセル」ボタン")));
}

TEST_F(ImportWindowTest, UmaConnWindowOffersSetupFromVersion0203AndCarriesTheBettingOperations)
{
    for (const char *version : { "0202", "0203" }) {
        SCOPED_TRACE(version);
        // The version is looked at when a window is created, so the old window must go before
        // feed.ini is replaced; otherwise nv() would hand it back.
        m_nv.reset();
        writeFeed(QStringLiteral("feed/NV/feed.ini"), QByteArray("[Control]\r\nVersion=") + version + "\r\n");
        TfrmNVLink &w = nv();
        const bool setup = QByteArray(version) == "0203";
        EXPECT_EQ(w.windowTitle(), QStringLiteral("地方競馬データ インポート処理"));
        EXPECT_EQ(w.processButton(ImportProcess::Setup)->isEnabled(), setup);
        // The group box is 96 high exactly when setup is not offered, so this fails if the height
        // and the enabled state get out of step.
        EXPECT_EQ(w.processGroup()->height() == 96, !setup);
        EXPECT_TRUE(w.statusPanelLabel(0)->text().startsWith(QStringLiteral("UmaConn : ")));
        EXPECT_NE(w.alarmDialog(), nullptr);
    }
    // This is still the window of the last pass, version 0203, where setup can be chosen. The year
    // 2004 is one below the first one accepted.
    TfrmNVLink &w = nv();
    w.selectProcess(ImportProcess::Setup);
    w.setupYearEdit()->setText(QStringLiteral("2004"));
    m_messenger.clear();
    EXPECT_EQ(w.runDownload(), rc::Failed);
    EXPECT_EQ(m_messenger.texts(), QStringList { QStringLiteral("開始年は2005年以降である必要があります") });

    // a login left open is logged out and tried once more
    m_rig->config->rakutenAccount.userId = QStringLiteral("user1");
    // A distinctive text, so that the search through the log at the end cannot match by chance.
    m_rig->config->rakutenAccount.password = QStringLiteral("pw-secret");
    writeFeed(QStringLiteral("feed/NV/faults.ini"), "[Login]\r\nResult=-202\r\n[Vote]\r\nResult=-3\r\n");
    m_nv.reset();
    TfrmNVLink &w2 = nv();
    EXPECT_EQ(w2.loginStored(), 0);
    EXPECT_TRUE(m_rig->config->umaConnLoginOpen);
    QString text;
    int a = 0, b = 0, c = 0;
    // The code of the failed vote must reach the caller unchanged and also appear in the log.
    EXPECT_EQ(w2.vote(QStringLiteral("1234"), QStringLiteral("bet"), &text, &a, &b, &c), -3);
    EXPECT_TRUE(logged(QStringLiteral("楽天投票エラー エラーコード=-3")));
    w2.logoutBetting();
    // The flag in the configuration and the state of the control are separate, and a logout has to
    // clear both.
    EXPECT_FALSE(m_rig->config->umaConnLoginOpen);
    EXPECT_FALSE(static_cast<FeedDataLink &>(w2.control()).isLoggedIn());

    // Removes the login and vote faults, so that the deposit is the only step that fails.
    QFile::remove(QDir(m_dir.path()).filePath(QStringLiteral("feed/NV/faults.ini")));
    writeFeed(QStringLiteral("feed/NV/faults.ini"), "[Deposit]\r\nResult=-7\r\n");
    // The caller gets the deposit's own code, and the login must be closed again even though the
    // deposit failed.
    EXPECT_EQ(w2.depositToAccount(), -7);
    EXPECT_FALSE(static_cast<FeedDataLink &>(w2.control()).isLoggedIn());
    EXPECT_FALSE(m_rig->config->umaConnLoginOpen);
    // Looks through the whole log, which by now covers the login, the failed vote and the failed
    // deposit.
    for (const QString &line : m_rig->log->lines())
        EXPECT_FALSE(line.contains(QStringLiteral("pw-secret")));
}

TEST(ImportWindowMain, MainWindowCommandsOpenTheKeptImportWindows)
{
    MainWindowRig rig;
    const TempProgramFolder &home = rig.home;
    MessageBoxMessenger &messenger = rig.messenger;
    TfrmMain::Environment env = rig.env();
    // a feed whose download never completes, for closing the main window during an import
    ASSERT_EQ(runFeedgen(home.path(),
                  { QStringLiteral("--from"), QStringLiteral("20240106"), QStringLiteral("--to"),
                      QStringLiteral("20240106"), QStringLiteral("--courses"), QStringLiteral("06"),
                      QStringLiteral("--realtime-day"), QStringLiteral("none") }),
        0);
    home.writeFile(QStringLiteral("feed/JV/faults.ini"), "[Status]\r\nStall=1\r\n");
    {
        // The inner scope destroys the main window before the messages are checked, so a message
        // shown during its destruction would count too.
        TfrmMain main(env);
        ASSERT_TRUE(main.started());
        registerDataLinkWindows(main);
        main.show();
        // The main window becomes enabled only after events have been handled, so the test waits
        // for that, up to 3 seconds, before it uses the actions.
        ASSERT_TRUE(QTest::qWaitFor([&main] { return main.isEnabled(); }, 3000));
        for (const bool jra : { true, false }) {
            SCOPED_TRACE(jra ? "JV" : "NV");
            QAction *open = main.action(jra ? QStringLiteral("actJVImport") : QStringLiteral("actNVImport"));
            ASSERT_TRUE(open->isEnabled());
            open->trigger();
            // A window of the wrong type gives null here, and the ASSERT stops the test before the
            // pointer is used.
            auto *form = dynamic_cast<DataLinkImportForm *>(main.dataLinkWindow(jra));
            ASSERT_NE(form, nullptr);
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(form->family(), jra ? DataLinkFamily::JV : DataLinkFamily::NV);
            EXPECT_EQ(form->parentWidget(), &main);
            form->closeButton()->click();
            EXPECT_FALSE(form->isVisible());
            open->trigger();
            EXPECT_EQ(main.dataLinkWindow(jra), form); // kept, not created again
            EXPECT_TRUE(form->isVisible());
        }
        EXPECT_NE(dynamic_cast<TfrmJVLink *>(main.dataLinkWindow(true)), nullptr);
        EXPECT_NE(dynamic_cast<TfrmNVLink *>(main.dataLinkWindow(false)), nullptr);
        EXPECT_FALSE(main.dataLinkWindow(true)->controlSaveFolder().isEmpty());
        main.action(QStringLiteral("actRakutenNyukin"))->trigger();
        EXPECT_FALSE(main.config()->umaConnLoginOpen);

        // closing the program during an import stops the import and keeps the program open
        auto *jv = static_cast<DataLinkImportForm *>(main.dataLinkWindow(true));
        bool mainStayed = false;
        // Runs inside runDownload below. The close request must be turned down, and it alone must
        // end the import, since nobody presses the cancel button.
        QTimer::singleShot(0, jv, [&] {
            main.close();
            mainStayed = main.isVisible();
        });
        EXPECT_EQ(jv->runDownload(), rc::Cancelled);
        EXPECT_TRUE(mainStayed);
        EXPECT_TRUE(main.errorLog() != nullptr);
        // With no import running any more, the same request now closes the window.
        main.close();
        EXPECT_FALSE(main.isVisible());
    }
    EXPECT_TRUE(messenger.texts().isEmpty()) << qPrintable(messenger.texts().join(QLatin1Char('\n')));
}

} // namespace
