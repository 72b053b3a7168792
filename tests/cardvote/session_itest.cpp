/*
 * Drives whole voting sessions against the fake site, from the login to the result page, and
 * checks them from three sides: the object's results, the requests and ledger of the site, and the
 * log files. A session object is created, set to automatic or manual, and then given one job: a
 * normal vote, a WIN5 vote or a balance inquiry. Time is the fixture's manual clock, so timeouts
 * cost little real time. Site, logs and windows live as long as one test, so cases that share a
 * test compare against counts taken beforehand or clear what earlier cases left.
 */
#include <QDirIterator>

#include "cardvotetestsupport.h"

#include "cardvote/betrecords.h"
#include "cardvote/tipat.h"

using namespace mirvek;
using namespace mirvek::cardvote;
using namespace mirvek::cardvote::test;

namespace {

class CardvoteSession : public SiteFixture
{
protected:
    Credentials credentials() const { return { kCard, kBirth, kPin }; }

    // Runs one normal vote with a fresh session. Characters 5 and 6 of the first record are the
    // course, which has to choose the site before the vote starts. The session stays in m_ipat so
    // that a test can read its results afterwards; the pointer in out is valid until the next
    // vote() or a reset.
    int vote(const QStringList &records, bool automatic = true, TIPAT **out = nullptr)
    {
        m_ipat = std::make_unique<TIPAT>(env);
        m_ipat->create();
        m_ipat->setAutomatic(automatic);
        m_ipat->chooseSite(records.value(0).mid(5, 2));
        if (out)
            *out = m_ipat.get();
        return m_ipat->normalVote(credentials(), records);
    }

    // Lists the pages in the order the site received them; the top page appears as an empty
    // string.
    QStringList pagesRequested() const
    {
        QStringList pages;
        for (const auto &r : site.requests())
            pages << r.page;
        return pages;
    }

    // Declared in the derived class, so it is destroyed before the env it was built with.
    std::unique_ptr<TIPAT> m_ipat;
};

} // namespace

TEST_F(CardvoteSession, VotesUnattendedThroughEveryPage)
{
    // Stakes of 2, 1 and 5 units make 800 yen over three bets, which explains the total, the
    // balance and the count of 897 below.
    const QStringList records = { cardRecord(QStringLiteral("05"), 11, 3, 2), cardRecord(QStringLiteral("05"), 11, 7),
        cardRecord(QStringLiteral("06"), 2, 1, 5) };
    TIPAT *ipat = nullptr;
    ASSERT_EQ(vote(records, true, &ipat), 0) << qPrintable(allLogs());
    EXPECT_EQ(ipat->total(), 800);
    EXPECT_EQ(ipat->balance(), 100000 - 800);
    EXPECT_EQ(ipat->purchasableCount(), 900 - 3);
    EXPECT_EQ(ipat->resultMessage(), QStringLiteral("000"));

    // The login and the menu step post to the same page, so only the field g, checked below, tells
    // them apart.
    EXPECT_EQ(pagesRequested(),
        (QStringList { QString(), QStringLiteral("pw_732_i.cgi"), QStringLiteral("pw_732_i.cgi"),
            QStringLiteral("pw_740_i.cgi"), QStringLiteral("pw_741_i.cgi"), QStringLiteral("pw_742_i.cgi") }));
    const auto requests = site.requests();
    EXPECT_EQ(requests.at(0).path, QStringLiteral("/sp/umaca/"));
    EXPECT_EQ(requests.at(1).fields.value(QStringLiteral("uu")), kCard + kBirth + kPin);
    EXPECT_EQ(requests.at(1).fields.value(QStringLiteral("g")), QStringLiteral("780"));
    EXPECT_EQ(requests.at(1).fields.value(QStringLiteral("ulf")), QStringLiteral("0"));
    EXPECT_EQ(requests.at(2).fields.value(QStringLiteral("g")), QStringLiteral("733"));
    EXPECT_EQ(requests.at(4).fields.value(QStringLiteral("g")), QStringLiteral("740"));
    EXPECT_EQ(requests.at(5).fields.value(QStringLiteral("g")), QStringLiteral("741"));
    // The total of the first page of bets is sent back to the site as the amount to confirm.
    EXPECT_EQ(requests.at(5).fields.value(QStringLiteral("l")), QStringLiteral("800"));
    // Starts at 1 because the first request only opens the top page; the later ones post forms.
    for (int i = 1; i < requests.size(); ++i)
        EXPECT_EQ(requests.at(i).contentType, QStringLiteral("application/x-www-form-urlencoded"));

    // The expected codes come from the same converter the session uses. This proves that the codes
    // arrive unchanged and in order, not that the encoding itself is right. The year matches the
    // manual clock.
    const Conversion expected = convertCardBets(records, true, 2025);
    const auto ledger = site.ledger();
    ASSERT_EQ(ledger.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ledger.at(i).code, expected.pages.at(0).encoded.at(i));
        EXPECT_EQ(ledger.at(i).site, QStringLiteral("umaca"));
    }
    EXPECT_EQ(ledger.at(0).amount, 200);

    const QString logs = allLogs();
    for (const char *line : { "iniファイル読込済み", "ログ出力準備済み", "パラメタ変換成功 件数:3",
             "「重要なお知らせ」画面を通過しました。", "「メニュー画面」へアクセスしました。",
             "「買い目選択」画面へ遷移成功", "投票命令実行前  1/1", "合計金額入力画面にきた", "「投票結果」画面を確認",
             "フォームのステータスを取得：0", "今回金額計算：800", "全ページの投票を完了",
             "処理終了：リターンコード = 0", "結果コード：正常", "／以上" })
        EXPECT_TRUE(logs.contains(QString::fromUtf8(line))) << line;
    // Both logs are Shift-JIS lines with CR LF, stamped with the clock's time.
    QFile day(folder() + QStringLiteral("/IpatLog/Log20250601.txt"));
    // The day's log is compared whole: it holds just the two start-up lines, and the details of
    // the vote go to a file of their own, named after the time it began.
    ASSERT_TRUE(day.open(QIODevice::ReadOnly));
    EXPECT_EQ(day.readAll(),
        sjis::fromUnicode(QStringLiteral("2025/06/01 10:00:00 iniファイル読込済み\r\n"
                                         "2025/06/01 10:00:00 ログ出力準備済み\r\n")));
    QFile detailed(folder() + QStringLiteral("/IpatLog/2025/06/01/Ipat20250601_100000.txt"));
    ASSERT_TRUE(detailed.open(QIODevice::ReadOnly));
    const QByteArray bytes = detailed.readAll();
    EXPECT_TRUE(bytes.startsWith(sjis::fromUnicode(QStringLiteral("2025/06/01 10:00:00 パラメタ変換成功 件数:3\r\n"))));
    // The result line stands directly after a line break, so it carries no time stamp, unlike the
    // lines before it.
    EXPECT_TRUE(bytes.contains(sjis::fromUnicode(QStringLiteral("\r\n結果コード：正常\r\n"))));
    // The browser emulation value is kept for the calling program.
    QString emulation;
    // The last part of the key is the program file name set by the fixture.
    secrets.read(QStringLiteral("FeatureControl/FEATURE_BROWSER_EMULATION/mirvek"), &emulation);
    EXPECT_EQ(emulation, QStringLiteral("11001"));
    // The unattended window pressed "投票送信" 1.6 s after the total page and closed itself.
    EXPECT_GE(clock.waited(), 4 * 2000 + 2 * 1600);
}

TEST_F(CardvoteSession, LocalRacesGoToTheIpatSiteInPagesOfFifty)
{
    QStringList records;
    for (int i = 0; i < 51; ++i)
        records << cardRecord(QStringLiteral("44"), 1 + i % 12, 1 + i % 18);
    TIPAT *ipat = nullptr;
    ASSERT_EQ(vote(records, true, &ipat), 0);
    EXPECT_FALSE(ipat->isUmaca());
    EXPECT_EQ(site.requests().at(0).path, QStringLiteral("/sp/"));
    EXPECT_EQ(site.ledger().size(), 51);
    EXPECT_EQ(site.ledger().at(50).code.right(2), QStringLiteral("61"));
    EXPECT_EQ(site.ledger().at(50).code.mid(2, 2), QStringLiteral("01"));
    EXPECT_EQ(ipat->resultMessage(), QString(51, QLatin1Char('0')));
    EXPECT_EQ(ipat->total(), 5100);
    EXPECT_TRUE(allLogs().contains(QStringLiteral("投票命令実行前  2/2")));
}

TEST_F(CardvoteSession, PartialAcceptanceMarksTheRefusedBets)
{
    // Race 11 of course 5 closes between the total page and the vote.
    site.faults().closedRaces = {};
    const QStringList records = { cardRecord(QStringLiteral("05"), 10, 3), cardRecord(QStringLiteral("05"), 11, 7),
        cardRecord(QStringLiteral("05"), 12, 1) };
    // Replaces the fixture's hook, so it has to call pumpNetwork itself; otherwise no answer would
    // be handled during a wait. The race is named 5B: course 5 and race 11 as a hexadecimal digit.
    // Closing it before pw_741_i.cgi was requested would make the site refuse at the earlier page
    // instead.
    clock.setWaitHook([this](const QDateTime &) {
        // Closing the race once the bets were entered.
        if (!site.requests().isEmpty() && site.requests().last().page == QLatin1String("pw_741_i.cgi"))
            site.faults().closedRaces = { QStringLiteral("5B") };
        pumpNetwork();
    });
    TIPAT *ipat = nullptr;
    // A partly refused vote still returns 0. Only the result message shows which bet failed, here
    // the second of three, and the total covers the two accepted ones.
    ASSERT_EQ(vote(records, true, &ipat), 0);
    EXPECT_EQ(ipat->resultMessage(), QStringLiteral("010"));
    EXPECT_EQ(ipat->total(), 200);
    EXPECT_EQ(site.ledger().size(), 2);
}

TEST_F(CardvoteSession, FailuresOfEachPage)
{
    struct Case
    {
        const char *name;
        // Changes the site's faults for one case; the faults are reset before each call.
        std::function<void(votesite::Faults &, SiteFixture &)> arrange;
        int expected;
        const char *logLine;
    };
    const QString closedAll = QStringLiteral("5B");
    // The expected codes show how far the session came: step 11 is the top page, 12 the login, 14
    // the menu, and the seven-digit codes add the screen, 31 after the bets and 32 after the
    // total. An empty page name stands for the top page. expireAfterPosts = 3 lets the login, the
    // menu and the bet selection pass, so the bets fail; 4 lets the bets pass too, so the vote
    // fails.
    const Case cases[] = {
        { "top page never completes", [](auto &f, auto &) { f.stall = { QString() }; }, -11002,
            "レスポンス待ち時にタイムオーバー発生" },
        { "top page without login",
            [](auto &f, auto &) {
                f.overrides.insert(QString(), QStringLiteral("<html><body>メンテナンス中</body></html>"));
            },
            -11005, "「ログイン」画面へのアクセスに失敗" },
        { "login never completes", [](auto &f, auto &) { f.stall = { QStringLiteral("pw_732_i.cgi") }; }, -12002,
            "レスポンス待ち時にタイムオーバー発生" },
        { "menu missing", [](auto &f, auto &) { f.menuMissing = true; }, -14003,
            "「メニュー画面」へアクセスできませんでした。" },
        { "bet selection missing",
            [](auto &f, auto &) {
                f.overrides.insert(QStringLiteral("pw_740_i.cgi"), QStringLiteral("<html><body>休止中</body></html>"));
            },
            -14003, "メニュー画面から買い目選択画面へのアクセスに失敗" },
        { "session expires before the bets", [](auto &f, auto &) { f.expireAfterPosts = 3; }, -3115900,
            "正常に投票されませんでした" },
        { "all races closed", [closedAll](auto &f, auto &) { f.closedRaces = { closedAll }; }, -3115805,
            "正常に投票されませんでした" },
        { "no echoed bets", [](auto &f, auto &) { f.noEchoedCodes = true; }, -3115900, "合計金額入力画面にきた" },
        { "too many bets today", [](auto &f, auto &) { f.betCountExceeded = true; }, -3216804,
            "正常に投票されませんでした" },
        { "refused without a cause", [](auto &f, auto &) { f.unknownRejection = true; }, -3216899,
            "正常に投票されませんでした" },
        { "session expires before the vote", [](auto &f, auto &) { f.expireAfterPosts = 4; }, -3216900,
            "正常に投票されませんでした" },
        { "result never completes", [](auto &f, auto &) { f.stall = { QStringLiteral("pw_742_i.cgi") }; }, -3216002,
            "レスポンス待ち時にタイムオーバー発生" },
        { "result without reception number",
            [](auto &f, auto &) {
                // The result heading alone is not taken as success; without a reception number the
                // vote counts as failed.
                f.overrides.insert(QStringLiteral("pw_742_i.cgi"),
                    QStringLiteral("<html><body><h1>投票結果</h1>\n<p>お申し込みの投票は受け付けられませんでした。</"
                                   "p></body></html>"));
            },
            -3216900, "正常に投票されませんでした" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        site.faults() = votesite::Faults();
        c.arrange(site.faults(), *this);
        // The ledger is shared by all cases, so each one compares with the size before its own
        // vote.
        const int before = static_cast<int>(site.ledger().size());
        EXPECT_EQ(vote({ cardRecord(QStringLiteral("05"), 11, 3) }), c.expected);
        EXPECT_EQ(site.ledger().size(), before);
        // One bet was given, so the message is a single 1, whichever page failed.
        EXPECT_EQ(m_ipat->resultMessage(), QStringLiteral("1"));
        EXPECT_EQ(m_ipat->total(), 0);
        EXPECT_TRUE(allLogs().contains(QString::fromUtf8(c.logLine))) << c.logLine;
        EXPECT_TRUE(allLogs().contains(QStringLiteral("処理終了：リターンコード = %1").arg(c.expected)));
        // Destroying the session drops the requests it still has open. This has to come before
        // releaseStalled, which waits for the site to notice that.
        m_ipat.reset();
        // Held requests are let go before the next case.
        releaseStalled();
    }
}

TEST_F(CardvoteSession, ArgumentFailuresComeBeforeAnyRequest)
{
    struct Case
    {
        Credentials credentials;
        QStringList records;
        int expected;
        const char *logLine;
    };
    const QString good = cardRecord(QStringLiteral("05"), 11, 3);
    // Wrong lengths of the credentials give step 1. A record cut to 71 characters is no record at
    // all (-2001), while race 13 has the right length but can't be converted (-2900).
    const Case cases[] = {
        { { kCard.left(11), kBirth, kPin }, { good }, -1900, "カード番号の長さが不正" },
        { { kCard, kBirth + QStringLiteral("1"), kPin }, { good }, -1900, "生年月日の長さが不正" },
        { { kCard, kBirth, QString() }, { good }, -1900, "暗証番号の長さが不正" },
        { { kCard, kBirth, kPin }, { good.left(71) }, -2001, "有効な投票が存在しない" },
        { { kCard, kBirth, kPin }, { cardRecord(QStringLiteral("05"), 13, 3) }, -2900, "パラメタの長さが不正" },
    };
    for (const Case &c : cases) {
        // A new object for each case keeps one failure from affecting the next.
        TIPAT ipat(env);
        ipat.create();
        ipat.setAutomatic(true);
        EXPECT_EQ(ipat.normalVote(c.credentials, c.records), c.expected) << c.logLine;
        EXPECT_TRUE(allLogs().contains(QString::fromUtf8(c.logLine))) << c.logLine;
    }
    // Checked once for all cases: none of them contacted the site.
    EXPECT_TRUE(site.requests().isEmpty());
}

TEST_F(CardvoteSession, RefusedLoginAndCancel)
{
    // The site knows the account with another PIN, so the refusal is the site's own answer and
    // carries step 12 with reason 011.
    TIPAT wrong(env);
    wrong.create();
    wrong.setAutomatic(true);
    EXPECT_EQ(wrong.normalVote({ kCard, kBirth, QStringLiteral("0000") }, { cardRecord(QStringLiteral("05"), 11, 3) }),
        -12011);

    // "キャンセル" in the waiting window while the login page is requested.
    ui.waitMessages.clear();
    ui.cancelAfterMessages = 5;
    // Holding the login page keeps the session waiting, which gives it time to see the cancel.
    // Reason 901 marks a cancellation, and step 12 the login.
    site.faults().stall = { QStringLiteral("pw_732_i.cgi") };
    EXPECT_EQ(vote({ cardRecord(QStringLiteral("05"), 11, 3) }), -12901);
    EXPECT_TRUE(site.ledger().isEmpty());
}

TEST_F(CardvoteSession, ManualVoteWaitsForTheUser)
{
    ui.interactiveMode = true;
    // With these two switches the scripted user answers the enabled send button by closing the
    // window.
    ui.pressSendOnTotal = false;
    ui.pressCloseWhenDone = true;
    // The user looks at the total page and closes the window without sending.
    EXPECT_EQ(vote({ cardRecord(QStringLiteral("05"), 11, 3) }, false), 0);
    EXPECT_TRUE(site.ledger().isEmpty());
    // Closing without sending returns 0 as well, so a caller can't tell from the code whether a
    // bet was placed; the 1 in the result message says it was not.
    EXPECT_EQ(m_ipat->resultMessage(), QStringLiteral("1"));
    EXPECT_EQ(ui.voteCaptions.value(0), QStringLiteral("JRA　ネット投票"));

    // Pressing "投票送信" again while the result is on its way sends nothing more.
    ui.pressSendOnTotal = true;
    ui.pressSendAgain = true;
    EXPECT_EQ(vote({ cardRecord(QStringLiteral("05"), 11, 3) }, false), 0);
    // The first vote sent nothing, so the one entry belongs to the second. The count of result
    // page requests below also rules out a repeat that the site might have turned down.
    EXPECT_EQ(site.ledger().size(), 1);
    int votes = 0;
    for (const auto &r : site.requests())
        votes += r.page == QLatin1String("pw_742_i.cgi") ? 1 : 0;
    EXPECT_EQ(votes, 1);
    EXPECT_EQ(m_ipat->resultMessage(), QStringLiteral("0"));
}

TEST_F(CardvoteSession, SecretsNeverReachTheLogs)
{
    // A total page that cannot be read is dumped whole, hidden login value and all.
    site.faults().noEchoedCodes = true;
    // The failure matters only because it triggers the page dump; its exact code is covered by the
    // table of page failures.
    EXPECT_NE(vote({ cardRecord(QStringLiteral("05"), 11, 3) }), 0);
    const QString logs = allLogs();
    // The page dumps are there (the total page holds the session's login value), masked.
    EXPECT_TRUE(logs.contains(QStringLiteral("　OuterHTML　ここから")));
    // The last request carries the login value the session was holding when it failed, which is
    // the one the dumped page contains.
    const QString sessionValue = site.requests().last().fields.value(QStringLiteral("uu"));
    // An empty string is contained in every text, so the search below would make no sense with
    // one.
    ASSERT_FALSE(sessionValue.isEmpty());
    EXPECT_TRUE(logs.contains(QStringLiteral("name=\"uu\" value=\"*****\"")));
    // The values are searched singly and joined, because the login field sends card, birth date
    // and PIN as one string.
    for (const QString &secret : { kCard, kBirth, kPin, kCard + kBirth + kPin, sessionValue })
        EXPECT_FALSE(logs.contains(secret)) << qPrintable(secret);
}

TEST_F(CardvoteSession, Win5VotesAndWritesTheVotingLog)
{
    TIPAT ipat(env);
    ipat.create();
    ipat.setAutomatic(true);
    // Stakes of 2 and 1 units make the 300 yen below.
    const QStringList records = { win5Record(1, 2), win5Record(5) };
    ASSERT_EQ(ipat.win5Vote({ kCard, kBirth, kPin }, records, 0), 0);
    EXPECT_EQ(ipat.total(), 300);
    const auto ledger = site.ledger();
    ASSERT_EQ(ledger.size(), 2);
    EXPECT_EQ(ledger.at(0).site, QStringLiteral("win5"));
    // Takes the session's own encoder as the reference, so the check is about what was sent and
    // not about the encoding.
    EXPECT_EQ(ledger.at(0).code, encodeWin5Bet(records.at(0), 1, 1));
    QStringList pages;
    for (const auto &r : site.requests())
        pages << r.page;
    EXPECT_TRUE(pages.contains(QStringLiteral("pw_760_i.cgi")));
    EXPECT_TRUE(pages.contains(QStringLiteral("pw_761_i.cgi")));
    EXPECT_EQ(pages.last(), QStringLiteral("pw_763_i.cgi"));

    QDirIterator it(folder() + QStringLiteral("/TohyoLog"), { QStringLiteral("ipatWin5*.log") }, QDir::Files);
    ASSERT_TRUE(it.hasNext());
    QFile drop(it.next());
    ASSERT_TRUE(drop.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = drop.readAll().split('\n');
    // Two lines that both end in a line feed split into three parts, the last one empty.
    ASSERT_EQ(lines.size(), 3);
    // trimmed removes the CR, which would otherwise stick to the last field; the CR itself is
    // checked at the end on the untouched line.
    const QStringList fields = QString::fromLatin1(lines.at(0).trimmed()).split(QLatin1Char(','));
    ASSERT_EQ(fields.size(), 15);
    EXPECT_EQ(fields.at(0), QStringLiteral("NETVOTEWIN5LOG001"));
    EXPECT_EQ(fields.at(1), QStringLiteral("20250601"));
    EXPECT_EQ(fields.at(2), ledger.at(0).receptionNumber);
    EXPECT_EQ(fields.at(3), ledger.at(0).receptionTime);
    EXPECT_EQ(fields.at(5), QStringLiteral("20250601"));
    // The 90 mask digits follow 11 leading characters: a zero, four of the date and 050100.
    EXPECT_EQ(fields.at(10), records.at(0).mid(11, 90));
    // The four-digit stake of the record is widened to five digits.
    EXPECT_EQ(fields.at(12), QStringLiteral("00002"));
    // Only the first three digits of the card number are written, the rest is masked.
    EXPECT_EQ(fields.at(13), QStringLiteral("123*****"));
    EXPECT_EQ(fields.at(14), QStringLiteral("6"));
    EXPECT_TRUE(lines.at(0).endsWith('\r'));
}

TEST_F(CardvoteSession, Win5RetriesFromTheTopPageOnlyBeforeTheTotalIsSent)
{
    struct Case
    {
        const char *name;
        // Number of times the site fails the entry of the bets before it accepts them.
        int entryFailures;
        bool stallResult;
        int retryLimit;
        bool ok;
        int logins;
        // Expected value of retried(). It is true only where the allowed retries were used up
        // without success; a retry that succeeds leaves it false.
        bool retried;
    };
    // Logins count the attempts: the first one plus each retry, so a limit of 2 with five failures
    // ends after 3. Once the total was sent the bet may already be placed, and another attempt
    // could place it twice, so that case stays at one login in spite of a limit of 3.
    const Case cases[] = {
        { "no retry with limit 0", 1, false, 0, false, 1, false },
        { "one retry succeeds", 1, false, 1, true, 2, false },
        { "limit reached", 5, false, 2, false, 3, true },
        { "never after sending the total", 0, true, 3, false, 1, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        site.faults() = votesite::Faults();
        site.faults().win5EntryFailures = c.entryFailures;
        if (c.stallResult)
            site.faults().stall = { QStringLiteral("pw_763_i.cgi") };
        // Logins and ledger entries add up over the cases, so each case measures only its own
        // increase.
        const int loginsBefore = site.logins();
        const int ledgerBefore = static_cast<int>(site.ledger().size());
        TIPAT ipat(env);
        ipat.create();
        ipat.setAutomatic(true);
        const int code = ipat.win5Vote({ kCard, kBirth, kPin }, { win5Record(2) }, c.retryLimit);
        EXPECT_EQ(code == 0, c.ok) << code;
        if (!c.ok) {
            // Both failures have step 17 and reason 003. The screen differs: 32 means the total
            // was already sent, 31 that it was not.
            EXPECT_EQ(code, c.stallResult ? -3217003 : -3117003);
        }
        EXPECT_EQ(site.logins() - loginsBefore, c.logins);
        EXPECT_EQ(ipat.retried(), c.retried);
        EXPECT_EQ(site.ledger().size() - ledgerBefore, c.ok ? 1 : 0);
        releaseStalled();
    }
    EXPECT_TRUE(allLogs().contains(QStringLiteral("timHTMLTimer#タイムオーバで終了")));
    EXPECT_TRUE(allLogs().contains(QStringLiteral("TIPAT.ExecBetWin5#リトライ1回目です。")));
}

TEST_F(CardvoteSession, BalanceInquiry)
{
    TIPAT ipat(env);
    ipat.create();
    // An inquiry needs neither a site choice nor the automatic setting, as it shows no bets to
    // confirm.
    ASSERT_EQ(ipat.balanceInquiry({ kCard, kBirth, kPin }), 0);
    EXPECT_EQ(ipat.balance(), 100000);
    EXPECT_EQ(ipat.todaysPurchases(), 0);
    EXPECT_EQ(ipat.todaysRefunds(), 2500);
    EXPECT_EQ(ipat.purchasableCount(), 900);
    EXPECT_TRUE(allLogs().contains(QStringLiteral("残高確認ＯＫ")));

    // The login still works here and only the inquiry page is replaced, so the failure carries
    // step 22 with the general reason 900.
    site.faults().overrides.insert(
        QStringLiteral("pw_751_i.cgi"), QStringLiteral("<html><body>照会できません</body></html>"));
    TIPAT failing(env);
    failing.create();
    EXPECT_EQ(failing.balanceInquiry({ kCard, kBirth, kPin }), -22900);
}
