/*
 * Runs whole votes through the real host windows while a simulated user watches them. normalVote()
 * blocks until the vote is over, so the user acts from the clock's wait hook: each wait calls
 * watch(), which finds windows by object name, notes their texts and clicks buttons, and then
 * pumps the network. The tests check those notes afterwards, because the windows are closed by the
 * time the call returns.
 */
#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include "cardvotetestsupport.h"

#include "cardvote/hostenvironment.h"
#include "cardvote/tipat.h"

using namespace mirvek;
using namespace mirvek::cardvote;
using namespace mirvek::cardvote::test;

namespace {

// Qt's top-level list also holds hidden widgets, so the visibility test is what lets nullptr mean
// "closed" as well as "not created".
QWidget *visibleWindow(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && w->isVisible())
            return w;
    }
    return nullptr;
}

/** The real windows of the library, driven the way a user drives them. */
class CardvoteWindows : public SiteFixture
{
protected:
    void SetUp() override
    {
        SiteFixture::SetUp();
        m_ui = createHostUi(0);
        // Has to happen before a test builds its TIPAT from env. The pointer does not own the
        // windows; m_ui keeps them alive.
        env.ui = m_ui.get();
        clock.setWaitHook([this](const QDateTime &) {
            watch();
            pumpNetwork();
        });
    }

    void watch()
    {
        // The texts are overwritten on each wait, so after the vote they hold what was last seen
        // while the window was visible.
        if (QWidget *wait = visibleWindow(QStringLiteral("frmIpatAccess"))) {
            waitCaption = wait->windowTitle();
            waitMemo = wait->findChild<QPlainTextEdit *>(QStringLiteral("memoMessage"))->toPlainText();
        }
        QWidget *browse = visibleWindow(QStringLiteral("frmBrowse"));
        if (!browse)
            return;
        caption = browse->windowTitle();
        auto *send = browse->findChild<QPushButton *>(QStringLiteral("btnSend"));
        auto *close = browse->findChild<QPushButton *>(QStringLiteral("btnClose"));
        auto *memo = browse->findChild<QPlainTextEdit *>(QStringLiteral("memoMessage"));
        auto *group = browse->findChild<QGroupBox *>(QStringLiteral("grpTohyo"));
        // Checked after the caption is noted, so the unattended test still learns the title
        // without any click from here.
        if (!pressUser)
            return;
        // Clicks only when a person could: the voting group is shown, and both the button and its
        // window are enabled. The amount and row count are read before the click, while the total
        // is still on display.
        if (group->isVisible() && send->isEnabled() && browse->isEnabled()) {
            amountText = browse->findChild<QLineEdit *>(QStringLiteral("edtAmount"))->text();
            rowsOnTotal = browse->findChild<QTableWidget *>(QStringLiteral("grdKaime"))->rowCount();
            send->click();
        } else if (memo->toPlainText().contains(QStringLiteral("投票されました")) && close->isEnabled()) {
            close->click();
        }
    }

    std::unique_ptr<CardvoteUi> m_ui;
    bool pressUser = true;
    QString caption;
    QString waitCaption;
    QString waitMemo;
    QString amountText;
    // Stays -1 if the total was never seen, which differs from a grid with no rows.
    int rowsOnTotal = -1;
};

} // namespace

TEST_F(CardvoteWindows, UserConfirmsThePageInTheVotingWindow)
{
    TIPAT ipat(env);
    ipat.create();
    ipat.setAutomatic(false);
    const QStringList records = { cardRecord(QStringLiteral("05"), 11, 3, 2), cardRecord(QStringLiteral("05"), 12, 4) };
    ASSERT_EQ(ipat.normalVote({ kCard, kBirth, kPin }, records), 0);
    EXPECT_EQ(site.ledger().size(), 2);
    EXPECT_EQ(caption, QStringLiteral("JRA　ネット投票"));
    EXPECT_EQ(amountText, QStringLiteral("300"));
    EXPECT_EQ(rowsOnTotal, 2);
    EXPECT_EQ(waitCaption, QStringLiteral("投票サイトにアクセス中（しばらくお待ちください）"));
    EXPECT_TRUE(waitMemo.contains(QStringLiteral("◆◆◆ＵＭＡＣＡ　通常投票処理◆◆◆")));
    EXPECT_TRUE(waitMemo.contains(QStringLiteral("「メニュー」画面へアクセスします。")));
    // Every window is closed when the call returns.
    EXPECT_EQ(visibleWindow(QStringLiteral("frmBrowse")), nullptr);
    EXPECT_EQ(visibleWindow(QStringLiteral("frmIpatAccess")), nullptr);
}

TEST_F(CardvoteWindows, UnattendedWindowPressesSendAndClosesItself)
{
    // No click comes from the test, so the vote can complete only if the window sends and closes
    // by itself.
    pressUser = false;
    TIPAT ipat(env);
    ipat.create();
    ipat.setAutomatic(true);
    ASSERT_EQ(ipat.normalVote({ kCard, kBirth, kPin }, { cardRecord(QStringLiteral("05"), 11, 3) }), 0);
    EXPECT_EQ(site.ledger().size(), 1);
    EXPECT_EQ(caption, QStringLiteral("JRA　ネット投票（自動投票）"));
    EXPECT_EQ(visibleWindow(QStringLiteral("frmBrowse")), nullptr);
}

TEST_F(CardvoteWindows, CancelInTheWaitingWindow)
{
    site.faults().stall = { QStringLiteral("pw_732_i.cgi") };
    // Takes the place of the hook from SetUp(), so watch() does not run here and this hook has to
    // pump the network itself.
    clock.setWaitHook([this](const QDateTime &) {
        if (QWidget *wait = visibleWindow(QStringLiteral("frmIpatAccess"))) {
            auto *cancel = wait->findChild<QPushButton *>(QStringLiteral("btnCancel"));
            // Waits for a stalled request, so that the cancel interrupts an access in progress
            // instead of arriving before it.
            if (cancel->isEnabled() && site.stalledRequests() > 0)
                cancel->click();
        }
        pumpNetwork();
    });
    TIPAT ipat(env);
    ipat.create();
    ipat.setAutomatic(true);
    EXPECT_EQ(ipat.normalVote({ kCard, kBirth, kPin }, { cardRecord(QStringLiteral("05"), 11, 3) }), -12901);
    EXPECT_TRUE(site.ledger().isEmpty());
}
