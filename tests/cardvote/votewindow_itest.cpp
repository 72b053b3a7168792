/*
 * Feeds prepared HTML pages to VoteWindow and checks what it reads from them: status, amounts, bet
 * codes, receipt data and messages. runOver() registers a page as the test site's answer, posts to
 * it from a manual window and returns that window, so the tests inspect state left behind after
 * the page was handled. SetUp() has to create the log and script the user first. The
 * classification test skips the window and passes bare text to a static function.
 */
#include "cardvotetestsupport.h"

#include "cardvote/codes.h"
#include "cardvote/ipatlog.h"

using namespace mirvek;
using namespace mirvek::cardvote;
using namespace mirvek::cardvote::test;

namespace {

// The parts agree with each other: two rows of 1,000 and 200 yen, a stated total of 1,200, and one
// nb[] line per row. Tests that need a faulty page alter a copy.
const QString kTotalPage = QStringLiteral(
    "<html><head><title>合計金額入力</title></head><body>\n<h1>合計金額入力</h1>\n"
    "<UL class=\"voteList\">\n"
    "<li><a data-value=\"01\"><span class=\"orderNum\">01</span><span class=\"courseRace\">東京11R</span>"
    "<span class=\"style\">馬連</span><span class=\"horseCombi\">03-07</span><span "
    "class=\"amount\">1,000円</span></a></li>\n"
    "<li><a data-value=\"02\"><span class=\"orderNum\">02</span><span class=\"courseRace\">東京12R</span>"
    "<span class=\"style\">単勝</span><span class=\"horseCombi\">05</span><span "
    "class=\"amount\">200円</span></a></li>\n"
    "</ul>\n<ul><li class=\"gray\">合計金額</li>\n  <li>1,200円</li></ul>\n"
    "  nb[0] = \"100150B101000000000000000a0\";\n"
    "nb[1] = \"100250C10108000000000000002\";\n"
    "<form name=\"FORM0\"><input type=hidden name=uh value=\"h1\"><input type=hidden name=t value=\"9\"></form>\n"
    "</body></html>");

class CardvoteVoteWindow : public SiteFixture
{
protected:
    void SetUp() override
    {
        SiteFixture::SetUp();
        // runOver() dereferences m_log, so it has to exist before a test body starts.
        m_log = std::make_unique<IpatLog>(folder(), clock);
        m_log->prepare();
        ui.interactiveMode = true;
        ui.pressSendOnTotal = false;
        ui.pressCloseWhenDone = true;
    }

    /** Runs a manual window over one served page; the scripted user closes it once it is handled. */
    std::unique_ptr<VoteWindow> runOver(const QString &page, const QString &html, bool win5 = false)
    {
        // Registered before the post, so that the request for this page is answered with the given
        // HTML.
        site.faults().overrides.insert(page, html);
        const QUrl base = env.sites.umacaBase();
        auto window = std::make_unique<VoteWindow>(env, *m_log, base, true, win5);
        window->setAutomatic(false);
        // A fatal ASSERT_TRUE would not compile here, because GoogleTest allows it only in
        // functions returning void.
        EXPECT_TRUE(window->place());
        window->postPage(base.resolved(QUrl(page)), "001=0&");
        return window;
    }

    // As a fixture member the log outlives the windows, which are locals of the test bodies.
    std::unique_ptr<IpatLog> m_log;
};

} // namespace

TEST_F(CardvoteVoteWindow, ClassifiesErrorPages)
{
    // Several texts differ by a single sentence, which decides the code. The closing notice alone
    // gives -900, but with the "no bets to place" sentence it gives -805. The refusal alone gives
    // -900, but with the request to check earlier votes it gives -899. Text that fits no special
    // case, such as the maintenance notice, also gives -900.
    const struct
    {
        const char16_t *text;
        int status;
    } cases[] = {
        { u"ご指定の金額は購入限度額を超えました", -803 },
        { u"お申し込み件数が上限になりましたので、受け付けはできません", -804 },
        { u"<p>締&nbsp;&nbsp;切</p><p>投票する内容がありません。</p>", -805 },
        { u"<p>締&nbsp;&nbsp;切</p>", -900 },
        { u"取り消しまたは締め切りのため、全ての投票が受け付けられませんでした", -805 },
        { u"お申し込みの投票は受け付けられませんでした。<br>"
          u"これまでの投票内容を必ずＩＰＡＴ照会メニューまたはＰＡＴサービスセンターにてご確認ください。",
            -899 },
        { u"お申し込みの投票は受け付けられませんでした。", -900 },
        { u"メンテナンス中です", -900 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(VoteWindow::classifyPage(QString::fromUtf16(c.text)), c.status)
            << qPrintable(QString::fromUtf16(c.text));
}

TEST_F(CardvoteVoteWindow, ReadsTheTotalPage)
{
    const auto window = runOver(QStringLiteral("pw_741_i.cgi"), kTotalPage);
    EXPECT_EQ(window->status(), 0);
    // The total is parsed to a number, "1,200円" becoming 1200, while the row fields below keep the
    // page's text, unit included.
    EXPECT_EQ(window->amountField(), 1200);
    EXPECT_EQ(window->betCodes(),
        (QStringList { QStringLiteral("100150B101000000000000000a0"), QStringLiteral("100250C10108000000000000002") }));
    // Fatal, because the at() calls below would be out of range on a shorter list.
    ASSERT_EQ(window->rows().size(), 2);
    EXPECT_EQ(window->rows().at(0).position, QStringLiteral("01"));
    EXPECT_EQ(window->rows().at(0).race, QStringLiteral("東京11R"));
    EXPECT_EQ(window->rows().at(0).style, QStringLiteral("馬連"));
    EXPECT_EQ(window->rows().at(0).combination, QStringLiteral("03-07"));
    EXPECT_EQ(window->rows().at(1).amount, QStringLiteral("200円"));
    EXPECT_TRUE(window->messages()
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("内容に問題なければ「投票送信」ボタンを押してください。")));
    EXPECT_EQ(ui.voteCaptions.value(0), QStringLiteral("JRA　ネット投票"));
}

TEST_F(CardvoteVoteWindow, TotalPageWithoutEchoedBetsKeepsTheVoteHidden)
{
    QString page = kTotalPage;
    // With the nb[ prefix gone no bet code can be found, although the rows and the total of 1,200
    // are still on the page. That alone must keep the user from sending.
    page.replace(QStringLiteral("nb["), QStringLiteral("xx["));
    page.replace(QStringLiteral("<li class=\"gray\">合計金額</li>"),
        QStringLiteral("<li class=\"gray\">合計金額</li><P>投票できる内容がありません。</P>"));
    const auto window = runOver(QStringLiteral("pw_741_i.cgi"), page);
    EXPECT_FALSE(window->voteGroupVisible());
    EXPECT_EQ(window->status(), -900);
    const QString memo = window->messages().join(QLatin1Char('\n'));
    EXPECT_TRUE(memo.contains(QStringLiteral("正常に処理されませんでした。「閉じる」ボタンで終了してください。")));
    EXPECT_TRUE(memo.contains(QStringLiteral("投票締め切り時刻を過ぎた可能性があります。")));
}

TEST_F(CardvoteVoteWindow, ReadsTheResultPage)
{
    // The balance label occurs twice, the second time with an id and 1 yen, so the expected 98800
    // shows that the plain entry is the one read.
    const QString page = QStringLiteral(
        "<html><body>\n<h1>投票結果</h1>\n<li><b>受付番号　：</b>0123</li>\n<li><b>受付時刻　：</b>10:25</li>\n"
        "<ul class=\"voteList\"><li><a data-value=\"02\"><span class=\"orderNum\">02</span></a></li></ul>\n"
        "<li class=\"gray\">購入金額</li>\n<li>200円</li>\n"
        "nb[0] = \"100250C1010800000000000000002\";\n"
        "<dt>投票用残高（Ａ＋Ｂ）</dt><dd>98,800円</dd>\n<dt "
        "id=\"G742_CREPBETBAL\">投票用残高（Ａ＋Ｂ）</dt><dd>1円</dd>\n"
        "<dt>購入可能件数</dt>\n<dd>1,234件</dd>\n</body></html>");
    const auto window = runOver(QStringLiteral("pw_741_i.cgi"), page);
    EXPECT_EQ(window->status(), 0);
    EXPECT_EQ(window->screenCode(), -3300000);
    EXPECT_EQ(window->receptionNumber(), QStringLiteral("0123"));
    EXPECT_EQ(window->receptionTime(), QStringLiteral("10:25"));
    EXPECT_EQ(window->pageTotal(), 200);
    EXPECT_EQ(window->balance(), 98800);
    EXPECT_EQ(window->purchasableCount(), 1234);
    EXPECT_EQ(window->acceptedPositions(), QStringList { QStringLiteral("02") });
    // One character per requested position, in the order given: 0 if the page lists it as
    // accepted, 1 if not. Here just 02 is listed, so 01, 02, 03 gives "101".
    EXPECT_EQ(window->acceptanceString({ QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03") }),
        QStringLiteral("101"));

    // Without a reception number it is an error page, whatever its heading.
    QString noNumber = page;
    // The heading, the time and the voteList stay in place, so the empty position list below shows
    // that nothing is taken from a page without its number.
    noNumber.replace(QStringLiteral("受付番号"), QStringLiteral("番号"));
    const auto failed = runOver(QStringLiteral("pw_741_i.cgi"), noNumber);
    EXPECT_EQ(failed->status(), -900);
    EXPECT_EQ(failed->screenCode(), -3100000);
    EXPECT_TRUE(failed->acceptedPositions().isEmpty());
}

TEST_F(CardvoteVoteWindow, Win5WindowGivesUpAfterFifteenSeconds)
{
    // The clock's waited total is compared as a difference, so waits made earlier do not count
    // towards the limit.
    const qint64 before = clock.waited();
    const auto window = runOver(
        QStringLiteral("pw_762_i.cgi"), QStringLiteral("<html><body>ただいま混み合っております。</body></html>"), true);
    EXPECT_EQ(window->status(), -3);
    // The window stops at the first check past the limit, so the wait is slightly over 15000 ms
    // but less than one second more.
    EXPECT_GT(clock.waited() - before, 15000);
    EXPECT_LT(clock.waited() - before, 16000);
    EXPECT_EQ(ui.voteCaptions.value(0), QStringLiteral("WIN5投票"));
    EXPECT_TRUE(allLogs().contains(QStringLiteral("timHTMLTimer#タイムオーバで終了")));
}
