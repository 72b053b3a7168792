/*
 * Calls the C interface in two ways: linked into the test against the fake site, and loaded from
 * the shared library as a foreign program would. The fixture installs its environment as an
 * override, so the C functions, which take no environment argument, reach the fake site, the
 * manual clock and the scripted windows. The tests then compare the return code and the out values
 * with the site's ledger, the log files and the messages shown. Strings handed out by the
 * interface belong to the caller and go back through CardvoteFreeString.
 */
#include <QDirIterator>
#include <QLibrary>

#include "cardvotetestsupport.h"

#include "cardvote/cardvote.h"
#include "cardvote/hostenvironment.h"

using namespace mirvek;
using namespace mirvek::cardvote;
using namespace mirvek::cardvote::test;

namespace {

class CardvoteExports : public SiteFixture
{
protected:
    void SetUp() override
    {
        // The base fills env first; the override then points at that finished object.
        SiteFixture::SetUp();
        setEnvironmentOverride(&env);
    }
    // env is a member of the fixture, so the pointer to it is withdrawn before the fixture is
    // destroyed.
    void TearDown() override { setEnvironmentOverride(nullptr); }

    QString takeString(char16_t *text)
    {
        // A null pointer becomes a visible marker, so a test that expects an empty status also
        // proves that a real string was returned. The text is copied before the buffer is freed.
        const QString out = text ? QString::fromUtf16(text) : QStringLiteral("<null>");
        CardvoteFreeString(text);
        return out;
    }

    int bet(const QString &bets, int automatic, int *total, int *count, int *balance, QString *status)
    {
        // The byte arrays are named locals because the call receives raw pointers into them, which
        // have to stay valid until it returns.
        const QByteArray card = kCard.toLatin1();
        const QByteArray birth = kBirth.toLatin1();
        const QByteArray pin = kPin.toLatin1();
        char16_t *text = nullptr;
        const int code = UMACABet(0, card.constData(), birth.constData(), pin.constData(),
            reinterpret_cast<const char16_t *>(bets.utf16()), automatic, total, count, balance, &text);
        *status = takeString(text);
        return code;
    }
};

} // namespace

TEST_F(CardvoteExports, UmacaBetVotesAndFillsTheOuts)
{
    // Stakes count in units of 100 yen: 2 + 1 units make the total of 300, which leaves 99,700 of
    // 100,000. Two bets lower the purchasable count from 900 to 898.
    const QString r1 = cardRecord(QStringLiteral("05"), 11, 3, 2);
    const QString r2 = cardRecord(QStringLiteral("05"), 12, 3, 1);
    int total = -1, count = -1, balance = -1;
    QString status;
    ASSERT_EQ(bet(r1 + r2, 1, &total, &count, &balance, &status), 0);
    EXPECT_EQ(total, 300);
    EXPECT_EQ(count, 898);
    EXPECT_EQ(balance, 99700);
    // The status holds one character per bet in the order given, with 0 for an accepted bet.
    EXPECT_EQ(status, QStringLiteral("00"));
    EXPECT_EQ(site.ledger().size(), 2);
    const QString logs = allLogs();
    for (const char *line : { "投票の種類：通常", "投票の方式：自動", "買い目に流し：なし",
             "ソフトから受け取った買い目の数：2", "UMACA通常投票結果：0" })
        EXPECT_TRUE(logs.contains(QString::fromUtf8(line))) << line;
}

TEST_F(CardvoteExports, BetStringsOutsideOneToFiftyRecordsDoNothing)
{
    const QString r = cardRecord(QStringLiteral("05"), 11, 3);
    struct Case
    {
        QString bets;
        int expected;
    };
    // A record is 72 characters long. The cases are no text, one character short of a record, and
    // 51 records where 50 is the limit.
    const Case cases[] = { { QString(), -4 }, { r.left(71), -4 }, { r.repeated(51), -4 } };
    for (const Case &c : cases) {
        // Starting at -1 shows that the call itself writes 0 to the outs, even when it refuses the
        // arguments.
        int total = -1, count = -1, balance = -1;
        QString status;
        EXPECT_EQ(bet(c.bets, 1, &total, &count, &balance, &status), c.expected);
        EXPECT_EQ(total, 0);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(balance, 0);
        EXPECT_EQ(status, QString());
    }
    // The refusal comes before any work: no request is sent and not even the log folder is
    // created.
    EXPECT_TRUE(site.requests().isEmpty());
    EXPECT_FALSE(QDir(folder() + QStringLiteral("/IpatLog")).exists());

    // 73 characters are one record, cut to 72.
    int total = 0, count = 0, balance = 0;
    QString status;
    EXPECT_EQ(bet(r + QStringLiteral("9"), 1, &total, &count, &balance, &status), 0);
    EXPECT_EQ(status, QStringLiteral("0"));
}

TEST_F(CardvoteExports, ManualFailureInformsTheUser)
{
    ui.interactiveMode = true;
    site.faults().betCountExceeded = true;
    int total = 0, count = 0, balance = 0;
    QString status;
    // Character 9 of a record is the method digit. Changing it from 0 to 3 makes the log report
    // the bet as a merged one, and the mask is logged in groups of 18 digits.
    const QString merged = cardRecord(QStringLiteral("05"), 11, 3).replace(9, 1, QStringLiteral("3"));
    // -3216804 reads as screen 32, step 16, reason 804. The scripted user presses send at the
    // total page and closes the window once the error enables the close button.
    EXPECT_EQ(bet(merged, 0, &total, &count, &balance, &status), -3216804);
    EXPECT_EQ(status, QStringLiteral("1"));
    EXPECT_EQ(ui.informations,
        QStringList { QStringLiteral("通常投票が正常に終わりませんでした。\r\nエラーコード：-3216804") });
    const QString logs = allLogs();
    EXPECT_TRUE(logs.contains(QStringLiteral("買い目に流し：あり")));
    EXPECT_TRUE(logs.contains(QStringLiteral("賭式：1／買い目：001000000000000000_")));

    // Without windows nobody can confirm a page.
    ui.interactiveMode = false;
    ui.informations.clear();
    // The same manual call now stops at step 3 with the general reason 900.
    EXPECT_EQ(bet(merged, 0, &total, &count, &balance, &status), -3900);
}

TEST_F(CardvoteExports, Win5InGroupsOfFifty)
{
    QList<QByteArray> records;
    for (int i = 0; i < 51; ++i)
        records << win5Record(1 + i % 18).toLatin1();
    // This record lies behind the count passed below (52 pointers minus 1), so the vote succeeds
    // only if the function respects the count and does not read on.
    records << QByteArray("too short");
    QList<const char *> pointers;
    // The pointers refer to the arrays in records, so that list must neither change nor go away
    // before the call. Iterating it as const avoids a detach.
    for (const QByteArray &r : std::as_const(records))
        pointers << r.constData();
    const QByteArray card = kCard.toLatin1(), birth = kBirth.toLatin1(), pin = kPin.toLatin1();
    int total = -1, count = -1, balance = -1;
    const int code = UMACABetWin5(0, card.constData(), birth.constData(), pin.constData(), pointers.constData(),
        static_cast<int>(pointers.size()) - 1, 1, 0, &total, &count, &balance);
    ASSERT_EQ(code, 0);
    // 51 bets of 100 yen make 5,100. They go out as groups of 50 and 1, and each group logs in
    // anew, hence two logins.
    EXPECT_EQ(total, 5100);
    EXPECT_EQ(balance, 100000 - 5100);
    EXPECT_EQ(count, 900 - 51);
    EXPECT_EQ(site.ledger().size(), 51);
    EXPECT_EQ(site.logins(), 2);
    const QString logs = allLogs();
    for (const char *line :
        { "UMACABetWin5[START]", "投票の種類：ＷＩＮ５", "ソフトから受け取った買い目の数：51",
            "投票する回数（１回５０件まで）：2", "ＷＩＮ５自動投票（2）回目の投票処理が終わりました。リターンコード：0",
            "ＷＩＮ５投票（1）回目の処理　正常", "UMACABetWin5[END]" })
        EXPECT_TRUE(logs.contains(QString::fromUtf8(line))) << line;
    // Lines are summed over all matching files, so the check holds however the 51 bets are spread
    // over them.
    int lines = 0;
    QDirIterator it(folder() + QStringLiteral("/TohyoLog"), { QStringLiteral("ipatWin5*.log") }, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        lines += static_cast<int>(file.readAll().count('\n'));
    }
    EXPECT_EQ(lines, 51);
}

TEST_F(CardvoteExports, BalanceInquiryFillsItsOuts)
{
    const QByteArray card = kCard.toLatin1(), birth = kBirth.toLatin1(), pin = kPin.toLatin1();
    int limit = -1, purchases = -1, refunds = -1, count = -1;
    ASSERT_EQ(
        UmacaGetZandaka(0, card.constData(), birth.constData(), pin.constData(), &limit, &purchases, &refunds, &count),
        0);
    EXPECT_EQ(limit, 100000);
    EXPECT_EQ(purchases, 0);
    EXPECT_EQ(refunds, 2500);
    EXPECT_EQ(count, 900);
    EXPECT_TRUE(allLogs().contains(QStringLiteral("残高:100,000")));

    // The outs still hold the values of the successful inquiry here, so a limit of 0 shows that a
    // failing call clears it.
    EXPECT_EQ(
        UmacaGetZandaka(0, "short", birth.constData(), pin.constData(), &limit, &purchases, &refunds, &count), -1900);
    EXPECT_EQ(limit, 0);
}

// The shared library as a third party loads it: only the C names, nothing else.
TEST(CardvoteSharedLibrary, ExportsTheCInterface)
{
    // The path comes from a macro that the build has to define.
    QLibrary library(QStringLiteral(CARDVOTE_LIBRARY_PATH));
    ASSERT_TRUE(library.load()) << qPrintable(library.errorString());
    using ErrorInfo = void (*)(char16_t **, int);
    using FreeString = void (*)(char16_t *);
    using Bet = int (*)(
        uintptr_t, const char *, const char *, const char *, const char16_t *, int, int *, int *, int *, char16_t **);
    // resolve returns an untyped address, so the aliases above must match the header's signatures
    // by hand; the compiler can't notice a difference.
    auto errorInfo = reinterpret_cast<ErrorInfo>(library.resolve("UmacaGetErrorInfo"));
    auto freeString = reinterpret_cast<FreeString>(library.resolve("CardvoteFreeString"));
    auto umacaBet = reinterpret_cast<Bet>(library.resolve("UMACABet"));
    // A missing name resolves to null, and calling it would crash the whole test program, so the
    // test stops here instead.
    ASSERT_TRUE(errorInfo && freeString && umacaBet);
    EXPECT_TRUE(library.resolve("UMACABetWin5"));
    EXPECT_TRUE(library.resolve("UmacaGetZandaka"));
    // Internal code stays hidden.
    EXPECT_FALSE(library.resolve("_ZN6mirvek8cardvote13errorInfoTextEi"));

    char16_t *text = nullptr;
    errorInfo(&text, -12011);
    EXPECT_EQ(QString::fromUtf16(text),
        QStringLiteral("IPAT連携エラー詳細\r\n処理：ログイン\r\n理由：ログインに失敗しました。アカウントをご確認いただ"
                       "くか、再試行して下さい。"));
    freeString(text);
    errorInfo(&text, 0);
    // Code 0 yields an allocated empty string, not null, and it has to be freed like any other.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text[0], u'\0');
    freeString(text);

    int total = -1, count = -1, balance = -1;
    char16_t *status = nullptr;
    EXPECT_EQ(umacaBet(0, "123456789012", "19800101", "1234", u"", 1, &total, &count, &balance, &status), -4);
    EXPECT_EQ(total, 0);
    freeString(status);

    // With no site configured an unattended call fails at the top page, having logged in the program folder.
    QTemporaryDir home;
    // The library takes its program folder from this variable, so its logs land in the temporary
    // folder, where the last check looks for them.
    qputenv("MIRVEK_HOME", home.path().toLocal8Bit());
    // Built by hand as 12 + 53 + 7 = 72 characters: June 1, course 05, race 11, horse 1, a stake
    // of one unit.
    const QString record = QStringLiteral("006010511011") + QString(53, QLatin1Char('0')) + QStringLiteral("0000100");
    ASSERT_EQ(record.size(), 72);
    EXPECT_EQ(umacaBet(0, "123456789012", "19800101", "1234", reinterpret_cast<const char16_t *>(record.utf16()), 1,
                  &total, &count, &balance, &status),
        -11005);
    EXPECT_EQ(QString::fromUtf16(status), QStringLiteral("1"));
    freeString(status);
    qunsetenv("MIRVEK_HOME");
    EXPECT_TRUE(QDir(home.path() + QStringLiteral("/IpatLog")).exists());
}
