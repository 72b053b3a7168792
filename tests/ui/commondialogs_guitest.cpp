/*
 * Exercises the small shared dialogs, the open-window lookup and the scripted messenger with real
 * widgets and simulated clicks. Dialogs are started with open(), which returns at once, so the
 * test itself can press a button and then read the result. The progress window works differently:
 * showMessage lays it out and clears the cancel flag, a click sets the flag for the caller to
 * read, and closeProgress hides the window and stops its timer.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "app/ui/alarmdialog.h"
#include "app/ui/dateinput.h"
#include "app/ui/formutil.h"
#include "app/ui/kakunindialog.h"
#include "app/ui/messageboxmessenger.h"
#include "app/ui/progress.h"

using namespace mirvek;

TEST(Progress, LabelMovesUpWhenBarOrButtonShowAndCancelSetsTheFlag)
{
    QWidget owner;
    owner.resize(800, 600);
    owner.show();
    TfrmProgress progress(&owner);

    // A null message falls back to the default "please wait" text.
    progress.showMessage(QString());
    EXPECT_EQ(progress.messageLabel()->text(), QStringLiteral("しばらくお待ち下さい"));
    EXPECT_EQ(progress.messageLabel()->y(), TfrmProgress::LabelTopAlone);
    EXPECT_FALSE(progress.cursorTimerActive());

    progress.showMessage(QStringLiteral("取込中"), true, true);
    EXPECT_EQ(progress.messageLabel()->y(), TfrmProgress::LabelTopWithControls);
    EXPECT_TRUE(progress.cursorTimerActive());
    progress.setMax(10);
    progress.stepBy(3);
    EXPECT_EQ(progress.bar()->value(), 3);
    // The old value 3 would still fit under a maximum of 5, so reading 0 proves a reset and not a
    // clamp.
    progress.setMax(5); // a new maximum starts from 0
    EXPECT_EQ(progress.bar()->value(), 0);

    EXPECT_FALSE(progress.cancelled());
    QTest::mouseClick(progress.cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(progress.cancelled());
    progress.showMessage(QStringLiteral("次"), false, true); // showing again clears the flag
    EXPECT_FALSE(progress.cancelled());

    progress.closeProgress();
    EXPECT_FALSE(progress.isVisible());
    EXPECT_FALSE(progress.cursorTimerActive());

    // setMax shows the bar even when the message came without one.
    progress.showMessage(QStringLiteral("計算中"));
    progress.setMax(3);
    EXPECT_FALSE(progress.bar()->isHidden());
    EXPECT_EQ(progress.messageLabel()->y(), TfrmProgress::LabelTopWithControls);
    progress.closeProgress();
}

TEST(DateInput, PrefillResultAndValidation)
{
    MessageBoxMessenger messenger;
    messenger.script();
    TfrmDateInput dialog(&messenger);
    dialog.prefill(QStringLiteral("20240229"));
    EXPECT_EQ(dialog.yearEdit()->text(), QStringLiteral("2024"));
    EXPECT_EQ(dialog.result(), QDate(2024, 2, 29));
    // Seven characters are not a full yyyymmdd date, so prefill empties the fields and does not
    // leave the earlier date standing.
    dialog.prefill(QStringLiteral("2024022"));
    EXPECT_TRUE(dialog.yearEdit()->text().isEmpty());
    EXPECT_TRUE(dialog.dayEdit()->text().isEmpty());

    // 2024 is a leap year and 2023 is not, so the same 29 February passes once and fails once. In
    // the third row "ab" becomes month 0, which no date has.
    struct Case
    {
        const char *y, *m, *d;
        int result;
    } cases[] = {
        { "2024", "2", "29", QDialog::Accepted }, { "2023", "2", "29", QDialog::Rejected },
        { "2024", "ab", "1", QDialog::Rejected }, // not a number counts as 0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m);
        // Drops the messages of the previous row, since the check below expects exactly one
        // warning or none.
        messenger.clear();
        dialog.yearEdit()->setText(QString::fromLatin1(c.y));
        dialog.monthEdit()->setText(QString::fromLatin1(c.m));
        dialog.dayEdit()->setText(QString::fromLatin1(c.d));
        // open() also sets the dialog result back to 0, which is Rejected. Without that, the
        // Accepted from the first row would still be there for the refused rows.
        dialog.open();
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        // The date is compared just for the accepted row; for the others both sides are the same
        // call.
        EXPECT_EQ(dialog.result(), c.result == QDialog::Accepted ? QDate(2024, 2, 29) : dialog.result());
        // The dialog's own result() returns a QDate and hides the one in QDialog, so the cast is
        // needed to reach the accept or reject code.
        EXPECT_EQ(static_cast<QDialog &>(dialog).result(), c.result);
        if (c.result == QDialog::Rejected)
            EXPECT_EQ(messenger.texts(), QStringList { QStringLiteral("入力された日付が不正です") });
        else
            EXPECT_TRUE(messenger.shown().isEmpty());
    }
}

TEST(SmallDialogs, ButtonsGiveTheirResults)
{
    TfrmAlarmDialog alarm;
    alarm.setTexts(
        QStringLiteral("確認"), QStringLiteral("1行目"), QStringLiteral("2行目"), QStringLiteral("投票する"));
    EXPECT_EQ(alarm.windowTitle(), QStringLiteral("確認"));
    EXPECT_EQ(alarm.okButton()->text(), QStringLiteral("投票する"));
    alarm.open();
    QTest::mouseClick(alarm.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(alarm.result(), QDialog::Rejected);
    // The same dialog is opened again after a cancel, so its earlier result must not carry over.
    alarm.open();
    QTest::mouseClick(alarm.okButton(), Qt::LeftButton);
    EXPECT_EQ(alarm.result(), QDialog::Accepted);

    TfrmKakuninDialog question;
    question.setTexts(QStringLiteral("確認"), QStringLiteral("よろしいですか？"));
    EXPECT_EQ(question.yesButton()->text(), QStringLiteral("はい"));
    EXPECT_EQ(question.noButton()->text(), QStringLiteral("いいえ"));
    question.open();
    QTest::mouseClick(question.noButton(), Qt::LeftButton);
    EXPECT_EQ(question.result(), QDialog::Rejected);
}

TEST(WindowOpenTest, ClosedWindowsNoLongerCount)
{
    EXPECT_FALSE(isFormOpen(QStringLiteral("frmShushiKanri")));
    // Must be on the heap, because WA_DeleteOnClose makes Qt delete the widget itself.
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("frmShushiKanri"));
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    EXPECT_TRUE(isFormOpen(QStringLiteral("frmShushiKanri")));
    w->close(); // deleted later, but already closed
    // The widget still exists here, as its deletion is only queued, so the lookup has to disregard
    // closed windows and not just missing ones.
    EXPECT_FALSE(isFormOpen(QStringLiteral("frmShushiKanri")));
    // No event loop runs in this test, so the queued deletion is carried out by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(MessageBoxMessenger, ScriptedAnswersInOrderThenNo)
{
    MessageBoxMessenger m;
    m.script({ true, false });
    EXPECT_TRUE(m.confirm(QStringLiteral("1")));
    EXPECT_FALSE(m.confirm(QStringLiteral("2")));
    // Both scripted answers are used up, so this question gets the default No.
    EXPECT_FALSE(m.confirm(QStringLiteral("3")));
    m.warning(QStringLiteral("w"));
    // Three questions and one warning make four. ASSERT stops the test here, since last() needs a
    // list that is not empty.
    ASSERT_EQ(m.shown().size(), 4);
    EXPECT_EQ(m.shown().last().kind, MessageBoxMessenger::Kind::Warning);
}
