// The race day without a window, then the voting history over what it voted:
// the core, the command line and the screen tell the same totals, and they
// are what the voting channels booked (the paper library's ledger, the local
// voting site's ledger for the UMACA card).

#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QTableWidget>

#include <algorithm>
#include <iostream>

#include "app/config.h"
#include "autovote/autodrivesession.h"
#include "autovote/autohandleconfig.h"
#include "autovote/autohandlejoken.h"
#include "autovote/conditionfile.h"
#include "autovote/votedispatch.h"
#include "autovote/votinglog.h"
#include "base/clock.h"
#include "base/messenger.h"
#include "base/resultcodes.h"
#include "history/ui/shushikanri.h"
#include "history/votinghistory.h"
#include "import/sqlitedb.h"
#include "index/openedprogram.h"
#include "testsupport.h"
#include "votesite.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

const QDate Day(2024, 1, 7);

class QuietMessenger : public Messenger
{
public:
    void information(const QString &t) override { texts << t; }
    void warning(const QString &t) override { texts << t; }
    void error(const QString &t) override { texts << t; }
    bool confirm(const QString &) override { return true; }
    QStringList texts;
};

/**
 * A generated weekend at 中山 whose Sunday is delivered as a real-time day,
 * imported as the folder stands that morning, with a usable blend.
 */
void makeRaceDayWorld(const QString &h)
{
    QString problem;
    ASSERT_TRUE(makeRealTimeWorld(h, QStringLiteral("20240106"), QStringLiteral("20240107"), QStringLiteral("06"),
        QStringLiteral("20240107"), QStringLiteral("202401070700"), &problem))
        << qPrintable(problem);
    TAutoHandleConfig options(h);
    ASSERT_TRUE(options.Load());
    options.NagashiMatome = false;
    ASSERT_TRUE(options.Save());
}

/** 単勝 on every runner of races first..last at 中山, 100 yen each, voted on one account. */
QString winCondition(int account, int first, int last)
{
    TAutoHandleJoken j;
    j.Clear(1);
    j.rec.enabled = true;
    j.rec.joCodes = QStringLiteral("06");
    j.rec.kakeshiki = 1;
    j.rec.babaJotai = { true, true, true, true };
    j.rec.raceNo1 = QString::number(first);
    j.rec.raceNo2 = QString::number(last);
    j.rec.tanshoRitsuKeisu = QStringLiteral("4.0");
    j.rec.haibunKingaku = QStringLiteral("100");
    j.rec.patNo = account;
    return j.SaveToLine();
}

OpenedProgram::Options historyOptions()
{
    OpenedProgram::Options o;
    o.catalogue = OpenedProgram::Catalogue::IfPresent;
    return o;
}

struct Drive
{
    int end = -1;
    QString log;
};

/**
 * The console runner's race day in this process, on a manual clock from 9:00,
 * with the paper library of this build and the accounts the test sets.
 */
Drive driveDay(const QString &home, const std::function<void(TConfig &)> &accounts)
{
    Drive d;
    OpenedProgram program(home);
    OpenedProgram::Options options;
    options.catalogue = OpenedProgram::Catalogue::IfPresent;
    if (!program.open(options)) {
        d.log = program.error();
        return d;
    }
    TConfig &config = program.config();
    config.NetvoteLibrary = QStringLiteral(MIRVEK_BINARY_DIR "/src/libnetvote-paper.so");
    config.CardvoteLibrary = QStringLiteral(MIRVEK_BINARY_DIR "/src/cardvote/libcardvote.so");
    accounts(config);
    SessionRequest request;
    request.date = Day;
    request.simulatedClock = true;
    ManualClock clock(QDateTime(Day, QTime(9, 0)));
    AutoDriveSession session(program, request, &clock);
    QStringList lines;
    session.setLineSink([&](const QString &l) { lines << l; });
    session.setMessageSink([&](const QString &l) { lines << l; });
    d.end = session.run();
    d.log = lines.join(QLatin1Char('\n'));
    return d;
}

void setIpatAccount(TConfig &config)
{
    const IpatCodes codes { QStringLiteral("AB123456"), QStringLiteral("12345678"), QStringLiteral("1234"),
        QStringLiteral("5678") };
    config.ipatAccounts[0]
        = IpatAccount { true, QStringLiteral("メイン"), codes.inetId, codes.kanyushaNo, codes.anshoNo, codes.parsNo };
    // The paper settings below are the library's own: these codes were handed over already.
    config.netvoteHandedCodes = codes;
}

QStringList paperLedger(const QString &home)
{
    QStringList out;
    SqliteDatabase db;
    if (!db.open(QDir(home).filePath(QStringLiteral("netvote-paper.db"))))
        return out;
    SqliteStatement q = db.prepare(QStringLiteral("SELECT line FROM bets ORDER BY id"));
    while (q.step() == SqliteStatement::Step::Row)
        out << q.columnText(0);
    return out;
}

QStringList cells(QTableWidget *grid, int row, int first)
{
    QStringList out;
    for (int c = first; c < grid->columnCount(); ++c)
        out << (grid->item(row, c) ? grid->item(row, c)->text() : QString());
    return out;
}

/**
 * The history of the day three ways: the core (returned), `mirvek-cli
 * history` and the screen; the race rows and totals of the command line and
 * the screen must be the core's.
 */
void expectSameHistoryEverywhere(const QString &home, const VotingHistory &core)
{
    QByteArray out, err;
    ASSERT_EQ(runBuiltProgram(QStringLiteral("mirvek-cli"),
                  { QStringLiteral("history"), QStringLiteral("--home"), home, QStringLiteral("--from"),
                      Day.toString(QStringLiteral("yyyyMMdd")) },
                  &out, &err),
        0)
        << err.toStdString();
    const QStringList printed = QString::fromUtf8(out).split(QLatin1Char('\n'));
    QStringList expected;
    for (const HistoryRaceRow &row : core.races())
        expected << historyRaceCells(row).join(QLatin1Char('\t'));
    for (const auto &[label, value] : core.totals().lines())
        expected << label + QStringLiteral("：") + value;
    for (const QString &line : expected)
        EXPECT_TRUE(printed.contains(line)) << line.toStdString() << "\n" << out.toStdString();

    OpenedProgram program(home);
    ASSERT_TRUE(program.open(historyOptions())) << program.error().toStdString();
    QuietMessenger messenger;
    TfrmShushiKanri::Environment env;
    env.programFolder = home;
    env.config = &program.config();
    env.database = &program.database();
    env.errorLog = program.errorLog();
    env.messenger = &messenger;
    TfrmShushiKanri screen(env);
    screen.findChild<QLineEdit *>(QStringLiteral("edtYY1"))->setText(QString::number(Day.year()));
    screen.findChild<QLineEdit *>(QStringLiteral("edtMM1"))->setText(QString::number(Day.month()));
    screen.findChild<QLineEdit *>(QStringLiteral("edtDD1"))->setText(QString::number(Day.day()));
    ASSERT_TRUE(screen.btnKensakuClick()) << messenger.texts.join(QLatin1Char('\n')).toStdString();
    QTableWidget *races = screen.raceGrid();
    ASSERT_EQ(races->rowCount(), core.races().size());
    for (int r = 0; r < races->rowCount(); ++r)
        EXPECT_EQ(cells(races, r, 1), historyRaceCells(core.races()[r]));
    QTableWidget *totals = screen.totalGrid();
    const auto lines = core.totals().lines();
    for (int c = 0; c < lines.size(); ++c) {
        EXPECT_EQ(totals->horizontalHeaderItem(c)->text(), lines[c].first);
        EXPECT_EQ(totals->item(0, c)->text(), lines[c].second);
        EXPECT_TRUE(printed.contains(lines[c].first + QStringLiteral("：") + totals->item(0, c)->text()));
    }
}

} // namespace

// A paper day on an IPAT account: the history over it totals what the paper
// ledger booked, every race settled by the results the run imported.
TEST(RaceDayHistory, PaperDayThroughTheHeadlessRunnerTotalsWhatTheLedgerBooked)
{
    TempProgramFolder home;
    makeRaceDayWorld(home.path());
    home.writeFile(QStringLiteral("netvotesetting.ini"), "[Paper]\r\nStartBalance=1000000\r\n");
    ASSERT_TRUE(writeConditionFile(conditionListPath(home.path()), { winCondition(1, 1, 12) }));

    const Drive day = driveDay(home.path(), setIpatAccount);
    ASSERT_EQ(day.end, 0) << day.log.toStdString();
    EXPECT_TRUE(day.log.contains(QStringLiteral("ペーパー投票 ： "))) << day.log.toStdString();
    const QStringList ledger = paperLedger(home.path());
    ASSERT_FALSE(ledger.isEmpty()) << day.log.toStdString();
    qint64 ledgerYen = 0;
    for (const QString &line : ledger)
        ledgerYen += TVoteDispatch::lineYen(line);

    OpenedProgram program(home.path());
    ASSERT_TRUE(program.open(historyOptions())) << program.error().toStdString();
    VotingHistory history(home.path(), &program.database(), program.errorLog());
    HistoryRequest request;
    request.from = request.to = Day;
    ASSERT_EQ(history.search(request), rc::Ok);
    EXPECT_EQ(history.records().size(), ledger.size());
    EXPECT_EQ(history.totals().unsettledBets, 0);
    EXPECT_EQ(history.totals().purchase, ledgerYen);
    EXPECT_GT(history.totals().races, 0);
    std::cout << "paper day: " << ledger.size() << " bets, " << history.totals().races << " races, purchase "
              << ledgerYen << ", payout " << history.totals().payout << std::endl;
    expectSameHistoryEverywhere(home.path(), history);
}

// Account 6 on the race day: its bets go through the card voting library to
// the local voting site this test starts; what the site accepted is what the
// voting log holds and what the history totals.
TEST(RaceDayHistory, CardDayVotesThroughTheLibraryAndTheHistoryShowsTheSitesLedger)
{
    votesite::VoteSite site;
    ASSERT_TRUE(site.listen());
    votesite::Account card;
    card.cardNumber = QStringLiteral("123456789012");
    card.birthDate = QStringLiteral("19800101");
    card.pin = QStringLiteral("7395");
    card.balance = 1000000;
    site.addAccount(card);

    TempProgramFolder home;
    makeRaceDayWorld(home.path());
    home.writeFile(QStringLiteral("cardvote.ini"),
        "[Site]\r\nUmacaUrl=" + site.origin().toString().toLatin1()
            + "\r\nIpatUrl=" + site.origin().toString().toLatin1() + "\r\n");
    ASSERT_TRUE(writeConditionFile(conditionListPath(home.path()), { winCondition(6, 11, 12) }));

    const Drive day = driveDay(home.path(), [&](TConfig &config) {
        config.umacaAccount
            = UmacaAccount { true, QStringLiteral("カード"), card.cardNumber, card.birthDate, card.pin };
    });
    qunsetenv("MIRVEK_HOME");
    ASSERT_EQ(day.end, 0) << day.log.toStdString();
    EXPECT_TRUE(day.log.contains(QStringLiteral("ペーパー投票（UMACA） ： "))) << day.log.toStdString();
    EXPECT_TRUE(day.log.contains(QStringLiteral("使用投票口座 = カード"))) << day.log.toStdString();
    EXPECT_FALSE(day.log.contains(card.cardNumber) || day.log.contains(card.pin));
    ASSERT_FALSE(site.ledger().isEmpty()) << day.log.toStdString();
    QList<qint64> accepted;
    for (const votesite::LedgerEntry &e : site.ledger())
        accepted << e.amount;

    // The voting log: one line per accepted bet, on account 6, with the card masked.
    ASSERT_EQ(SortVotingLog(votingLogFolder(home.path())), rc::Ok);
    QList<qint64> logged;
    for (const VotingLogLine &line : readVotingDay(votingLogFolder(home.path()), Day, QStringLiteral("06"))) {
        EXPECT_EQ(line.account(), 6);
        EXPECT_EQ(line.field(13), QStringLiteral("123*****"));
        logged << line.stakeYen();
    }
    std::sort(accepted.begin(), accepted.end());
    std::sort(logged.begin(), logged.end());
    EXPECT_EQ(logged, accepted);

    OpenedProgram program(home.path());
    ASSERT_TRUE(program.open(historyOptions())) << program.error().toStdString();
    VotingHistory history(home.path(), &program.database(), program.errorLog());
    HistoryRequest request;
    request.from = request.to = Day;
    ASSERT_EQ(history.search(request), rc::Ok);
    ASSERT_EQ(history.records().size(), site.ledger().size());
    qint64 siteYen = 0;
    for (qint64 a : accepted)
        siteYen += a;
    EXPECT_EQ(history.totals().purchase + history.totals().unsettledPurchase, siteYen);
    EXPECT_EQ(history.totals().unsettledBets, 0);
    for (const HistoryRecord &r : history.records())
        EXPECT_EQ(r.fields.value(14), QStringLiteral("6"));
    expectSameHistoryEverywhere(home.path(), history);
}
