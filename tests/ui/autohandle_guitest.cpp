/*
 * Drives the automatic betting screen and its dialogs as a user would, without a real message box,
 * file chooser or modal dialog. The fixture hands the screen an environment whose messenger,
 * secret store, clock and dialog runner are under the test's control. A test queues answers, acts
 * on widgets or slots, and then reads the grid, the shown texts, the log or the files on disk.
 * Conditions travel from the editor to a grid row and its text line, and from there to the
 * condition file when the screen closes. The last tests open the screen from the main window and
 * drive a whole run by moving the clock and calling tick.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QButtonGroup>
#include <QGroupBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "../simulation/qtprint.h"

#include "app/config.h"
#include "app/errorlog.h"
#include "app/ui/dateinput.h"
#include "app/ui/messageboxmessenger.h"
#include "autovote/conditionfile.h"
#include "autovote/ui/autohandleoption.h"
#include "autovote/ui/autohandlescreen.h"
#include "autovote/ui/coursedialog.h"
#include "base/clock.h"
#include "base/sjis.h"
#include "gui/autovotescreens.h"
#include "gui/simulationscreens.h"
#include "import/datamodule.h"
#include "import/dbschema.h"
#include "simulation/conditionset.h"
#include "simulation/ui/extractionframe.h"
#include "simulation/ui/subjecthorsedialog.h"
#include "smtpsink.h"
#include "uitestsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

/** A program folder with databases holding one race today, and the objects the screen is given. */
class AutoHandleScreenTest : public ::testing::Test
{
protected:
    // The order matters: the database files must exist before TdmdQX opens them, the messenger and
    // log are needed by openAtStart, and the race can be inserted only once the connection is
    // open. The race is dated on the day of the manual clock, so the screen has exactly one date
    // to offer.
    void SetUp() override
    {
        ASSERT_TRUE(createRaceDatabases(home.filePath(QStringLiteral("db"))));
        data = std::make_unique<TdmdQX>(home.filePath(QStringLiteral("db")));
        messenger.script();
        config = std::make_unique<TConfig>(home.path(), &messenger, &secrets);
        config->ipatAccounts[0].name = QStringLiteral("メイン口座");
        config->ipatAccounts[0].inetId = QStringLiteral("ABCD1234");
        log = std::make_unique<TErrorLog>(home.path(), false, &messenger);
        log->setDialogFlag(false);
        ASSERT_EQ(data->openAtStart(&messenger, log.get()), 0);
        ASSERT_TRUE(data->race().exec(QStringLiteral("INSERT INTO レース詳細 (データ区分, 開催年月日, 競馬場コード, "
                                                     "レース番号) VALUES ('1', '2024-06-20', '05', 1)")));
    }

    // Builds a new screen over the same folder and objects on each call, so a test can close one
    // and see what the next reads back from disk.
    std::unique_ptr<TfrmAutoHandle> open()
    {
        TfrmAutoHandle::Environment e;
        e.programFolder = home.path();
        e.config = config.get();
        e.database = data.get();
        e.errorLog = log.get();
        e.messenger = &messenger;
        e.secrets = &secrets;
        e.clock = &clock;
        // Reads chosenFile when called, so a test may set it after the screen was built.
        e.chooseFile = [this](const QString &, const QString &, const QString &, bool) { return chosenFile; };
        // Takes the place of running the dialog modally: the test's function works on the dialog
        // and returns its result. With no function set, a dialog counts as cancelled.
        e.runDialog = [this](QDialog *d) { return answerDialog ? answerDialog(d) : int(QDialog::Rejected); };
        return std::make_unique<TfrmAutoHandle>(e);
    }

    /** The editor filled with a condition that passes every check. */
    static void fillValid(TfrmAutoHandle &s)
    {
        // Starts from a cleared editor so that nothing from an earlier row or selection leaks into
        // the next condition.
        s.clearEditor();
        s.frame()->kitaichi.from->setText(QStringLiteral("100"));
        s.edtHaibunKingaku->setText(QStringLiteral("100"));
        s.edtTanshoRitsuKeisu->setText(QStringLiteral("4"));
        s.cboPatNo->setCurrentIndex(0);
    }

    QStringList texts() const { return messenger.texts(); }

    // Declared first and so destroyed last: the databases and the configuration below it live in
    // this folder. Messenger and secrets likewise outlive the objects that hold pointers to them.
    TempProgramFolder home;
    MessageBoxMessenger messenger;
    MemorySecretStore secrets;
    // 09:00 on the race day. Time moves only when a test sets it.
    ManualClock clock { QDateTime(QDate(2024, 6, 20), QTime(9, 0)) };
    std::unique_ptr<TdmdQX> data;
    std::unique_ptr<TConfig> config;
    std::unique_ptr<TErrorLog> log;
    QString chosenFile;
    std::function<int(QDialog *)> answerDialog;
};

} // namespace

TEST_F(AutoHandleScreenTest, AppendOverwriteMoveDeleteAndClear)
{
    auto s = open();
    EXPECT_EQ(s->offeredDates(), (QList<QDate> { QDate(2024, 6, 20) }));
    EXPECT_TRUE(s->cboKaisaibi->currentText().startsWith(QStringLiteral("2024年 06 月 20日（")));
    messenger.clear();

    // A refused condition leaves the grid alone.
    fillValid(*s);
    s->frame()->kitaichi.from->clear();
    EXPECT_FALSE(s->appendCondition());
    EXPECT_EQ(texts(), QStringList { QStringLiteral("期待値の指定は必須です") });
    EXPECT_EQ(s->rowCount(), 0);
    messenger.clear();
    // With an empty grid there is no row to replace, so this is refused with its own message.
    EXPECT_FALSE(s->overwriteCondition());
    EXPECT_EQ(texts(), QStringList { QStringLiteral("上書きすべき条件がありません") });

    fillValid(*s);
    ASSERT_TRUE(s->appendCondition());
    fillValid(*s);
    s->cboTohyoArea->setCurrentIndex(2); // 南関東: every course ticked, account 1 for local votes
    s->frame()->cmbKakeshiki->setCurrentIndex(3);
    s->findChild<QPushButton *>(QStringLiteral("btnAppend"))->click(); // the button, not only the slot
    ASSERT_EQ(s->rowCount(), 2);
    EXPECT_EQ(s->cellText(0, 2), QStringLiteral("中央"));
    EXPECT_EQ(s->cellText(0, 3), QStringLiteral("*"));
    EXPECT_EQ(s->cellText(0, 14), QStringLiteral("単勝"));
    EXPECT_EQ(s->cellText(0, 16), QStringLiteral("100～"));
    EXPECT_EQ(s->cellText(0, 28), QStringLiteral("メイン口座"));
    EXPECT_EQ(s->cellText(1, 2), QStringLiteral("南関東"));
    EXPECT_EQ(s->cellText(1, 3), QStringLiteral("*"));
    EXPECT_EQ(s->cellText(1, 14), QStringLiteral("馬連"));
    EXPECT_EQ(s->cellText(1, 28), QStringLiteral("楽天銀行"));
    // The line begins with an empty field, then the tick, the area index and the course codes run
    // together: 42, 43, 44 and 45. The grid shows the same full selection as "*".
    EXPECT_TRUE(s->rowLine(1).startsWith(QStringLiteral(",1,2,42434445,")));
    EXPECT_EQ(s->footer()->text(), QStringLiteral("対象条件数：2"));

    // Move the second row up and back down.
    const QString first = s->rowLine(0), second = s->rowLine(1);
    s->selectRow(1);
    EXPECT_EQ(s->frame()->cmbKakeshiki->currentIndex(), 3); // the row is in the editor
    // The selection moves with the row. That is why the next moveUp is refused at the top and
    // moveDown brings the row back without a new selectRow.
    s->findChild<QPushButton *>(QStringLiteral("btnUp"))->click();
    EXPECT_EQ(s->rowLine(0), second);
    EXPECT_FALSE(s->moveUp());
    EXPECT_TRUE(s->moveDown());
    EXPECT_EQ(s->rowLine(1), second);
    EXPECT_FALSE(s->moveDown());

    // Overwrite keeps the row's tick; unticking rewrites field 1 and the count.
    s->selectRow(0);
    s->frame()->odds.range->setChecked(true);
    s->frame()->odds.from->setText(QStringLiteral("2"));
    s->frame()->odds.to->setText(QStringLiteral("10"));
    ASSERT_TRUE(s->overwriteCondition());
    EXPECT_EQ(s->cellText(0, 17), QStringLiteral("2～10"));
    // The line must change as well as the visible cell, since the line is what gets saved.
    EXPECT_NE(s->rowLine(0), first);
    s->grid()->item(0, 0)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(s->rowLine(0).startsWith(QStringLiteral(",0,")));
    EXPECT_EQ(s->footer()->text(), QStringLiteral("対象条件数：1"));

    // Delete asks first; No keeps the row.
    messenger.clear();
    s->selectRow(0);
    // No answer is queued here, and the question then counts as declined.
    EXPECT_FALSE(s->deleteCondition());
    EXPECT_EQ(texts(), QStringList { QStringLiteral("選択されている条件を削除します。\r\nよろしいですか？") });
    // Queues a yes for the next question.
    messenger.answer(true);
    EXPECT_TRUE(s->deleteCondition());
    ASSERT_EQ(s->rowCount(), 1);
    EXPECT_EQ(s->rowLine(0), second);

    // 項目クリア: 中央, every going, 単勝, 通常, empty texts.
    s->clearEditor();
    EXPECT_EQ(s->cboTohyoArea->currentIndex(), 0);
    for (QCheckBox *c : s->chkBabaJotai)
        EXPECT_TRUE(c->isChecked());
    EXPECT_EQ(s->frame()->cmbKakeshiki->currentIndex(), 0);
    EXPECT_EQ(s->rgrHoshiki->checkedId(), 0);
    EXPECT_TRUE(s->frame()->kitaichi.from->text().isEmpty());
    EXPECT_EQ(s->edtJoCodes->text(), QStringLiteral("*"));
}

TEST_F(AutoHandleScreenTest, CourseDialogStoresTheTickedCourses)
{
    auto s = open();
    fillValid(*s);
    s->cboTohyoArea->setCurrentIndex(2);
    messenger.clear();

    // OK with nothing ticked is refused and the dialog stays; then untick 大井 only.
    answerDialog = [](QDialog *d) {
        auto *dialog = qobject_cast<TfrmFukusuJoSentaku *>(d);
        // The dialog is never shown, so isVisible would be false for both groups; isVisibleTo
        // tells whether a group would appear with its dialog.
        EXPECT_FALSE(dialog->group(0)->isVisibleTo(dialog));
        EXPECT_TRUE(dialog->group(1)->isVisibleTo(dialog));
        for (const char *c : { "42", "43", "44", "45" })
            dialog->box(QString::fromLatin1(c))->setChecked(false);
        EXPECT_FALSE(dialog->btnOKClick());
        for (const char *c : { "42", "43", "45" })
            dialog->box(QString::fromLatin1(c))->setChecked(true);
        return dialog->btnOKClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    EXPECT_TRUE(s->chooseCourses());
    EXPECT_EQ(texts(), QStringList { QStringLiteral("どれか１つはチェックをしてください。") });
    EXPECT_EQ(s->edtJoCodes->text(), QStringLiteral("浦和,船橋,川崎"));
    ASSERT_TRUE(s->appendCondition());
    // Only the ticked codes are stored, in ascending order: 42, 43 and 45, without 44.
    EXPECT_TRUE(s->rowLine(0).startsWith(QStringLiteral(",1,2,424345,")));
    EXPECT_EQ(s->cellText(0, 3), QStringLiteral("浦和,船橋,川崎"));

    // Changing the area without opening the dialog stores the whole new area.
    s->cboTohyoArea->setCurrentIndex(3);
    ASSERT_TRUE(s->appendCondition());
    EXPECT_TRUE(s->rowLine(1).startsWith(QStringLiteral(",1,3,3035364647485051545583,")));
    EXPECT_EQ(s->cellText(1, 3), QStringLiteral("*"));
}

TEST_F(AutoHandleScreenTest, SimulationFileGoesIntoTheEditorOnly)
{
    TSimulationJoken sim;
    sim.setDefaults();
    sim.tohyoAreaIndex = 0;
    sim.kakeshikiIndex = 3; // 馬連
    // An expected value is required, so without this line the later appendCondition would be
    // refused.
    sim.kitaichi1 = QStringLiteral("110");
    sim.haibunKingaku = QStringLiteral("300");
    sim.tanshoRitsuKeisu = QStringLiteral("3.5");
    sim.hoshiki = 2; // BOX
    // The box composition needs a member rule too. It has no input on the screen itself, so it
    // must come through the import.
    sim.box.rankFrom = QStringLiteral("1");
    sim.box.rankTo = QStringLiteral("4");
    const QString file = home.filePath(QStringLiteral("SimulationJoken/test.sim"));
    ASSERT_TRUE(sim.save(file));

    auto s = open();
    ASSERT_TRUE(s->importSimulationFile(file));
    EXPECT_EQ(s->rowCount(), 0);
    EXPECT_EQ(s->frame()->cmbKakeshiki->currentIndex(), 3);
    EXPECT_EQ(s->edtHaibunKingaku->text(), QStringLiteral("300"));
    EXPECT_EQ(s->rgrHoshiki->checkedId(), 2);
    // Chosen by hand, just as fillValid does for conditions typed in.
    s->cboPatNo->setCurrentIndex(0);
    ASSERT_TRUE(s->appendCondition()) << texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(s->cellText(0, 14), QStringLiteral("馬連"));
    EXPECT_EQ(s->cellText(0, 24), QStringLiteral("単勝率を3.5乗する"));
    EXPECT_EQ(s->cellText(0, 29), QStringLiteral("BOX"));
    // The grid only says BOX, so the rank limit is checked by parsing the row's line back.
    TAutoHandleJoken j;
    j.LoadFromLine(s->rowLine(0));
    EXPECT_EQ(j.rec.box.rankTo, QStringLiteral("4"));
}

TEST_F(AutoHandleScreenTest, CloseWritesTheFileAndAnEmptyGridDeletesIt)
{
    const QString path = conditionListPath(home.path());
    QStringList lines;
    {
        auto s = open();
        fillValid(*s);
        ASSERT_TRUE(s->appendCondition());
        // Set before the second fillValid, yet the value still reaches the settings file on close:
        // clearing the editor does not touch the purchase limit.
        s->edtKonyuKingakuJogen->setText(QStringLiteral("20000"));
        // A saved condition file loads back in place of the grid.
        chosenFile = home.filePath(QStringLiteral("AutoHandle/two.dat"));
        fillValid(*s);
        s->frame()->cmbKakeshiki->setCurrentIndex(1);
        ASSERT_TRUE(s->appendCondition());
        ASSERT_TRUE(s->saveConditionFile(chosenFile));
        for (int r = 0; r < s->rowCount(); ++r)
            lines << s->rowLine(r);
        s->close();
    }
    ASSERT_TRUE(QFileInfo::exists(path));
    // The lines must come back unchanged and in grid order.
    EXPECT_EQ(readConditionFile(path).lines, lines);
    EXPECT_TRUE(home.readFile(QStringLiteral("mirvekauto.ini")).contains("KonyuKingakuJogen=20000"));

    {
        auto s = open();
        ASSERT_EQ(s->rowCount(), 2);
        EXPECT_EQ(s->edtKonyuKingakuJogen->text(), QStringLiteral("20000"));
        // One answer for each of the two deletions below.
        messenger.answer(true);
        messenger.answer(true);
        s->selectRow(0);
        ASSERT_TRUE(s->deleteCondition());
        // Row 0 again, because the remaining row has moved up.
        s->selectRow(0);
        ASSERT_TRUE(s->deleteCondition());
        s->close();
    }
    // Deleting the file, instead of keeping the old one, is what makes the next screen start
    // empty. The separately saved file is not affected and can still be loaded.
    EXPECT_FALSE(QFileInfo::exists(path));

    {
        auto s = open();
        EXPECT_EQ(s->rowCount(), 0);
        ASSERT_TRUE(s->loadConditionFile(chosenFile));
        EXPECT_EQ(s->rowCount(), 2);
        // A directory or a garbage file changes nothing.
        EXPECT_FALSE(s->loadConditionFile(home.filePath(QStringLiteral("AutoHandle"))));
        EXPECT_EQ(s->rowCount(), 2);
    }
}

TEST_F(AutoHandleScreenTest, SubjectHorseDialogWritesTheCondition)
{
    auto s = open();
    fillValid(*s);
    s->frame()->cmbKakeshiki->setCurrentIndex(3); // 馬連
    messenger.clear();
    // The settings button follows the same rule as settingsButtonMessage: this composition has
    // member rules for the first two bet types only.
    EXPECT_FALSE(s->openSubjectSettings()); // 通常 with 馬連
    EXPECT_EQ(texts(), QStringList { QStringLiteral("単勝・複勝のいずれかで使用可能です") });

    s->rgrHoshiki->button(2)->setChecked(true); // BOX
    messenger.clear();
    // The check of the subject rules also runs on append, so a box condition cannot enter the grid
    // without a member rule.
    EXPECT_FALSE(s->appendCondition()); // no member rule yet
    EXPECT_EQ(texts(), QStringList { QStringLiteral("「単勝期待値」以外のいずれかは入力必須です") });
    answerDialog = [](QDialog *d) {
        auto *dialog = qobject_cast<TfrmBakenSimulationSetting *>(d);
        EXPECT_NE(dialog, nullptr);
        dialog->groups().at(0).rankTo->setText(QStringLiteral("4"));
        dialog->btnOKClick();
        // The OK handler sets the result. Had it refused the input, the result would still be
        // Rejected and openSubjectSettings would return false.
        return dialog->result();
    };
    ASSERT_TRUE(s->openSubjectSettings());
    ASSERT_TRUE(s->appendCondition());
    // Parsing the line shows that the dialog's values reached the stored condition, not just the
    // editor.
    TAutoHandleJoken j;
    j.LoadFromLine(s->rowLine(0));
    EXPECT_EQ(j.rec.hoshiki, 2);
    EXPECT_EQ(j.rec.box.rankTo, QStringLiteral("4"));
    EXPECT_EQ(s->cellText(0, 29), QStringLiteral("BOX"));
}

TEST_F(AutoHandleScreenTest, BadConditionFileAtOpenKeepsWhatLoaded)
{
    TAutoHandleJoken j;
    j.rec.enabled = true;
    j.rec.kakeshiki = 1;
    const QString good = j.SaveToLine();
    home.writeFile(QStringLiteral("AutoHandleJoken.dat"),
        sjis::fromUnicode(good) + "\r\n" + QByteArray("\x82 bad,1\r\n") + sjis::fromUnicode(good) + "\r\n");
    {
        auto s = open();
        EXPECT_EQ(s->rowCount(), 2);
        EXPECT_TRUE(log->lines().join(QLatin1Char('\n')).contains(QStringLiteral("2行目")));
    }
    // A folder in the file's place: an empty list, a log entry, no crash.
    QFile::remove(conditionListPath(home.path()));
    // A folder of that name exists but cannot be read as a file, which is a different case from a
    // missing list.
    QDir(home.path()).mkdir(QStringLiteral("AutoHandleJoken.dat"));
    auto s = open();
    EXPECT_EQ(s->rowCount(), 0);
    EXPECT_TRUE(log->lines().join(QLatin1Char('\n')).contains(QStringLiteral("フォルダ")));
}

TEST_F(AutoHandleScreenTest, NoDatesOfferedWarns)
{
    // Emptied after the fixture opened the databases but before the screen is built, since the
    // dates are collected when it opens.
    ASSERT_TRUE(data->race().exec(QStringLiteral("DELETE FROM レース詳細")));
    auto s = open();
    EXPECT_TRUE(s->offeredDates().isEmpty());
    EXPECT_TRUE(texts().contains(QStringLiteral("自動運転\r\n本日以降のレースデータが取得されていません")));
}

TEST_F(AutoHandleScreenTest, OptionsDialogChecksInOrderAndSwitchesTabs)
{
    auto s = open();
    TAutoHandleConfig &c = s->options();
    // One edit that makes OK fail, the message it must give and the tab the dialog must switch to.
    struct Case
    {
        std::function<void(TfrmAutoHandleOption &)> change;
        const char *message;
        int tab;
    };
    const Case cases[] = {
        { [](TfrmAutoHandleOption &d) { d.edtShoriTimeSS->setText(QStringLiteral("60")); },
            "処理時刻は0～59の範囲で設定してください。", 0 },
        { [](TfrmAutoHandleOption &d) { d.edtTekichuHanteiSpan->setText(QStringLiteral("0")); },
            "的中判定は1～59の範囲で設定してください。", 0 },
        { [](TfrmAutoHandleOption &d) { d.chkMailEnabled->setChecked(true); },
            "メール送信指定時は、メールサーバーを指定する必要があります", 2 },
        { [](TfrmAutoHandleOption &d) {
             // Server and addresses are filled in because their checks come first and would hide
             // the one meant here.
             d.chkMailEnabled->setChecked(true);
             d.edtMailServer->setText(QStringLiteral("smtp.test"));
             d.edtMailFrom->setText(QStringLiteral("a@test"));
             d.edtMailTo->setText(QStringLiteral("b@test"));
             d.chkMailAllSeisekiInfo->setChecked(true);
             d.chkMailSeisekiInfoPay->setChecked(false);
             d.chkMailSeisekiInfoChakujun->setChecked(false);
         },
            "成績情報を送信する場合は、その内容を指定する必要があります", 2 },
        { [](TfrmAutoHandleOption &d) {
             // Mail itself stays off in this case: the port is required as soon as the advanced
             // settings are ticked.
             d.chkMailSmtp->setChecked(true);
             d.edtMailSmtpPort->clear();
         },
            "高度な設定を行う場合は、ポート番号を指定する必要があります", 2 },
    };
    for (const Case &k : cases) {
        // A new dialog for each case, so the edits of one case cannot trigger the message of
        // another.
        TfrmAutoHandleOption d(&c, &messenger, log.get());
        // No case expects tab 1, so ending on 0 or 2 proves that the dialog switched.
        d.tabs()->setCurrentIndex(1);
        k.change(d);
        messenger.clear();
        EXPECT_FALSE(d.btnOKClick());
        EXPECT_EQ(texts(), QStringList { QString::fromUtf8(k.message) });
        EXPECT_EQ(d.tabs()->currentIndex(), k.tab) << k.message;
    }

    // With mail off empty addresses pass; the result options exclude each other; the port defaults to 25.
    TfrmAutoHandleOption d(&c, &messenger, log.get());
    EXPECT_FALSE(d.chkMailTekichuHantei->isEnabled());
    EXPECT_TRUE(d.btnTestMail->isEnabled()); // the test mail needs no saved setting
    d.chkMailEnabled->setChecked(true);
    d.chkMailTekichuHantei->setChecked(true);
    d.chkMailPutSeisekiInfo->setChecked(true);
    // Ticking either of the two options clears the other, so both directions are tried.
    d.chkMailAllSeisekiInfo->setChecked(true);
    EXPECT_FALSE(d.chkMailPutSeisekiInfo->isChecked());
    d.chkMailPutSeisekiInfo->setChecked(true);
    EXPECT_FALSE(d.chkMailAllSeisekiInfo->isChecked());
    d.chkDaiyo[1]->setChecked(true);
    d.chkDaiyo1_UmaTanOnly->setChecked(true);
    // The dependent option must not stay ticked once the option it belongs to is off.
    d.chkDaiyo[1]->setChecked(false);
    EXPECT_FALSE(d.chkDaiyo1_UmaTanOnly->isChecked());
    // The addresses are still empty, so OK passes only with mail off. The advanced settings are
    // off too, which lets the cleared port fall back to 25 instead of being refused.
    d.chkMailEnabled->setChecked(false);
    d.edtMailSmtpPort->clear();
    // A leading blank is accepted and the field is read as 0.
    d.edtShoriTimeNN->setText(QStringLiteral(" 0"));
    d.edtMailPass->setText(QStringLiteral("pw"));
    EXPECT_TRUE(d.btnOKClick());
    EXPECT_EQ(c.MailSmtpPort, 25);
    EXPECT_EQ(c.ShoriTimeNN, 0);
    EXPECT_EQ(c.MailPass, QStringLiteral("pw"));
}

TEST_F(AutoHandleScreenTest, TestMailGoesWithTheValuesOnScreen)
{
    SmtpSink sink;
    // A return value of 0 means that the local mail server could not listen.
    ASSERT_NE(sink.listen(), 0);
    sink.requireLogin(QStringLiteral("keiba"), QStringLiteral("typed-not-saved"));
    auto s = open();
    TAutoHandleConfig &c = s->options();
    TfrmAutoHandleOption d(&c, &messenger, log.get());
    // The yes is not used up by the first click, which is refused before any question, nor by the
    // clear below. It answers the question of the second click.
    messenger.script({ true });

    // Server first: the checks of the button come in the dialog's order, without switching tabs.
    d.tabs()->setCurrentIndex(0);
    EXPECT_FALSE(d.btnTestMailClick());
    EXPECT_EQ(texts(), QStringList { QStringLiteral("メール送信指定時は、メールサーバーを指定する必要があります") });
    // Unlike OK, the test button leaves the current tab alone.
    EXPECT_EQ(d.tabs()->currentIndex(), 0);

    messenger.clear();
    d.edtMailServer->setText(QStringLiteral("127.0.0.1"));
    d.edtMailFrom->setText(QStringLiteral("mirvek@example.test"));
    d.edtMailTo->setText(QStringLiteral("owner@example.test"));
    d.chkMailSmtp->setChecked(true);
    // The port is only known at run time, so it is taken from the sink.
    d.edtMailSmtpPort->setText(QString::number(sink.port()));
    d.edtMailAccount->setText(QStringLiteral("keiba"));
    // Typed into the dialog and never stored. Since the sink demands this login, a delivered mail
    // proves that the values on screen were used.
    d.edtMailPass->setText(QStringLiteral("typed-not-saved"));
    EXPECT_TRUE(d.btnTestMailClick());
    // The question first, then the report of success; an error message in between would change the
    // count.
    ASSERT_EQ(messenger.shown().size(), 2);
    EXPECT_EQ(messenger.shown()[0].kind, MessageBoxMessenger::Kind::Question);
    EXPECT_EQ(messenger.shown()[0].text,
        QStringLiteral("メール送信テストを行います\r\n\r\n（上記のアドレスにテストメールが送信されます）"));
    EXPECT_EQ(messenger.shown()[1].text, QStringLiteral("テストメールを送信しました"));
    const auto mails = sink.mails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].user, QStringLiteral("keiba"));
    EXPECT_EQ(mails[0].subject(), QStringLiteral("メール送信テスト"));
    EXPECT_EQ(mails[0].body(),
        QStringLiteral("このメールはソフトからのテスト送信です。\r\n正しく送信されているかをご確認下さい。\r\n"));
    // The dialog has to be usable again after sending.
    EXPECT_TRUE(d.isEnabled());
    EXPECT_TRUE(c.MailServer.isEmpty()); // nothing was saved

    // Cancelled at the question: nothing goes out.
    messenger.clear();
    messenger.script({ false });
    EXPECT_FALSE(d.btnTestMailClick());
    // The sink keeps the mail of the first attempt, so a count still at 1 means that nothing was
    // added.
    EXPECT_EQ(sink.mails().size(), 1);
}

TEST(AutoHandleWiring, MainWindowOpensTheScreenExclusively)
{
    MainWindowRig rig;
    TfrmMain::Environment env = rig.env();
    env.showSplash = false;
    TfrmMain main(env);
    ASSERT_TRUE(main.started());
    // Both sets of screens are registered because the test needs the simulation action to be
    // refused while the other screen is open.
    registerSimulationScreens(main);
    registerAutoVoteScreens(main, &rig.secrets);
    main.show();
    // The window becomes enabled only after its start-up work, so events are processed until then,
    // for three seconds at most.
    ASSERT_TRUE(QTest::qWaitFor([&main] { return main.isEnabled(); }, 3000));
    ASSERT_TRUE(main.action(QStringLiteral("actAutoHandle"))->isEnabled());
    main.action(QStringLiteral("actAutoHandle"))->trigger();
    ASSERT_EQ(main.mdiArea()->subWindowList().size(), 1);
    auto *screen = qobject_cast<TfrmAutoHandle *>(main.mdiArea()->subWindowList().first()->widget());
    ASSERT_NE(screen, nullptr);
    rig.messenger.clear();
    main.action(QStringLiteral("actBakenSimulation"))->trigger();
    // The second screen must not open beside the first; a message asks to close that one instead.
    EXPECT_EQ(main.mdiArea()->subWindowList().size(), 1);
    EXPECT_TRUE(rig.messenger.texts().contains(
        QStringLiteral("馬券シミュレーション画面を起動するには自動運転画面を閉じてください。")));
    // Closes the child while the main window and the rig's objects it uses still exist.
    main.mdiArea()->closeAllSubWindows();
}

// 開始, キャンセル and シミュレーション drive the run object; the screen only shows its state.
TEST_F(AutoHandleScreenTest, StartCancelAndReplayDriveTheRun)
{
    // The fixture's race has no start time, and a run needs one to know when to process it. The
    // single row is updated to start at 15:00.
    ASSERT_TRUE(data->race().exec(
        QStringLiteral("UPDATE レース詳細 SET 発走時刻 = '1500', 登録頭数 = 0, 距離 = 1600, トラックコード = 17")));
    config->BlendRatioUSE = true;
    config->BlendRatioARW = QStringLiteral("60");
    config->BlendRatioNPQ = QStringLiteral("40");
    auto s = open();
    fillValid(*s);
    ASSERT_TRUE(s->appendCondition());
    messenger.clear();

    // 開始: the confirmation names the day's candidates; the run starts with its timer.
    messenger.answer(true);
    ASSERT_TRUE(s->startRun()) << texts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(texts().size(), 1);
    EXPECT_TRUE(texts()[0].contains(QStringLiteral("自動運転を開始します。よろしいですか？")));
    EXPECT_TRUE(texts()[0].contains(QStringLiteral("投票候補レース数： 1")));
    EXPECT_TRUE(s->running());
    EXPECT_TRUE(s->timer()->isActive());
    // While a run is active the screen can be neither started again nor closed; only cancelling is
    // possible.
    EXPECT_FALSE(s->btnStart->isEnabled());
    EXPECT_FALSE(s->btnClose->isEnabled());
    EXPECT_TRUE(s->btnCancel->isEnabled());
    EXPECT_FALSE(s->lblIndicator->isHidden());
    EXPECT_TRUE(s->memLog->toPlainText().contains(QStringLiteral("自動運転開始")));

    // キャンセル is honoured at the next tick.
    QTest::mouseClick(s->btnCancel, Qt::LeftButton);
    // The click only records the wish, and the tick acts on it. The test calls tick directly so
    // that it need not wait for the timer.
    s->tick();
    EXPECT_FALSE(s->running());
    EXPECT_FALSE(s->timer()->isActive());
    EXPECT_TRUE(s->memLog->toPlainText().contains(QStringLiteral("キャンセルされました")));
    EXPECT_TRUE(s->btnStart->isEnabled());
    EXPECT_TRUE(s->lblIndicator->isHidden());

    // Started again, the race is processed once its time has come and the run ends by itself.
    messenger.answer(true);
    ASSERT_TRUE(s->startRun());
    // At 09:00 the race is still six hours away, so the tick must leave it alone and keep the run
    // going.
    s->tick();
    EXPECT_TRUE(s->running());
    EXPECT_FALSE(s->memLog->toPlainText().contains(QStringLiteral("の投票処理")));
    // Two minutes before the 15:00 start the race is due. It is the only candidate, so the same
    // tick also completes the run and frees the buttons.
    clock.setNow(QDateTime(QDate(2024, 6, 20), QTime(14, 58)));
    s->tick();
    EXPECT_TRUE(s->memLog->toPlainText().contains(QStringLiteral("1Rの投票処理")));
    EXPECT_TRUE(s->memLog->toPlainText().contains(QStringLiteral("全レースの処理を完了")));
    EXPECT_FALSE(s->running());
    EXPECT_TRUE(s->btnClose->isEnabled());

    // シミュレーション asks for the date and replays it at once.
    messenger.clear();
    // Fills in the date that the replay asks for. The month is typed as a single digit and must be
    // stored as 06, giving 20240620.
    answerDialog = [](QDialog *d) {
        auto *input = static_cast<TfrmDateInput *>(d);
        input->yearEdit()->setText(QStringLiteral("2024"));
        input->monthEdit()->setText(QStringLiteral("6"));
        input->dayEdit()->setText(QStringLiteral("20"));
        return int(QDialog::Accepted);
    };
    // The replay needs neither ticks nor a moved clock: it has finished when the call returns, and
    // the closing message is the only text shown.
    EXPECT_TRUE(s->replayRun());
    EXPECT_EQ(texts(), QStringList { QStringLiteral("シミュレーションが終了しました") });
    EXPECT_TRUE(s->memLog->toPlainText().contains(QStringLiteral("シミュレーション開始")));
    // The replayed day ends with a total stake of 0 yen, and the log still has to carry the sum
    // line.
    EXPECT_TRUE(s->memLog->toPlainText().contains(QStringLiteral("投票金額合計 = 0円")));
    EXPECT_EQ(s->options().SimYMD, QStringLiteral("20240620"));
}
