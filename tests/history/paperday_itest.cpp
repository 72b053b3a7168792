/*
 * Votes 60 hand-built bet lines through the paper library on a manual clock, then checks that the
 * command line and the history core both total the purchase booked in the ledger. A small race-day
 * source answers for one race, and the lines go straight to the dispatcher instead of being worked
 * out from the condition. The stages share nothing but one temporary folder, so their order
 * matters: vote, read the ledger, add the payout row, then ask for the history.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "app/config.h"
#include "app/errorlog.h"
#include "app/utils.h"
#include "autovote/autodriverun.h"
#include "autovote/autohandlejoken.h"
#include "autovote/netvotelibrary.h"
#include "autovote/votedispatch.h"
#include "autovote/votejournal.h"
#include "autovote/voteline.h"
#include "autovote/votinglog.h"
#include "base/clock.h"
#include "base/resultcodes.h"
#include "history/votinghistory.h"
#include "historytestsupport.h"
#include "import/sqlitedb.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

const QDate Day(2024, 1, 6);
const QString Nakayama = QStringLiteral("06");

/** One race, 中山11R at 15:00. */
class OneRace : public RaceDayData
{
public:
    int races(const QDate &, const QStringList &, QList<DayRace> *out) override
    {
        // Course, race number and post time have to agree with what conditionRaces() and
        // postTime() answer below, as all of them describe the same race.
        DayRace r;
        r.dataKind = QStringLiteral("2");
        r.courseCode = Nakayama;
        r.raceNo = 11;
        r.postTime = QStringLiteral("1500");
        *out << r;
        return rc::Ok;
    }
    int conditionRaces(const QString &, const QDate &, QList<QPair<QString, int>> *out) override
    {
        *out << qMakePair(Nakayama, 11);
        return rc::Ok;
    }
    // Reports success and leaves the list empty; the horses come from the bet lines the test
    // builds itself.
    int runners(const QDate &, const QString &, int, QList<QPair<int, qint32>> *) override { return rc::Ok; }
    QString postTime(const QDate &, const QString &, int) override { return QStringLiteral("1500"); }
};

// Adds up the stakes of the booked lines. A ledger that cannot be opened gives -1 and an empty one
// 0, so the caller's check for more than zero catches both.
qint64 ledgerYen(const QString &home)
{
    qint64 sum = 0;
    SqliteDatabase db;
    if (!db.open(QDir(home).filePath(QStringLiteral("netvote-paper.db"))))
        return -1;
    SqliteStatement q = db.prepare(QStringLiteral("SELECT line FROM bets"));
    while (q.step() == SqliteStatement::Step::Row)
        sum += TVoteDispatch::lineYen(q.columnText(0));
    return sum;
}

} // namespace

// Bets voted through the paper library on a race day, then the history: the
// purchase it totals is what the paper ledger booked, and the payouts are the
// race's.
TEST(PaperRaceDay, TheHistoryTotalsWhatThePaperLedgerBooked)
{
    TempProgramFolder home;
    ASSERT_EQ(runBuiltProgram(
                  QStringLiteral("mirvek-cli"), { QStringLiteral("init"), QStringLiteral("--home"), home.path() }),
        0);
    // The 60 lines cost 224 units, or 22,400 yen, well inside this balance.
    home.writeFile(QStringLiteral("netvotesetting.ini"), "[Paper]\r\nStartBalance=1000000\r\n");
    {
        // The library and the run receive this clock's address, so it is declared before them and
        // destroyed after them. It stands at 10:00, five hours before the post time.
        ManualClock clock { QDateTime(Day, QTime(10, 0)) };
        OneRace day;
        TConfig config { home.path() };
        config.ipatAccounts[0] = IpatAccount { true, QStringLiteral("メイン"), QStringLiteral("AB123456"),
            QStringLiteral("12345678"), QStringLiteral("1234"), QStringLiteral("5678") };
        config.netvoteHandedCodes = IpatCodes { QStringLiteral("AB123456"), QStringLiteral("12345678"),
            QStringLiteral("1234"), QStringLiteral("5678") };
        TErrorLog errors { home.path(), true };
        NetvoteLibrary library;
        QString why;
        ASSERT_TRUE(library.load(QStringLiteral(MIRVEK_BINARY_DIR "/src/libnetvote-paper.so"), &why))
            << why.toStdString();
        library.setHost(home.path(), &clock);
        VoteJournal journal(votingLogFolder(home.path()), Day);
        ASSERT_TRUE(journal.load());
        AutoDriveRun run(home.path(), &clock, &day, &errors);
        TAutoHandleJoken j;
        j.Clear(1);
        j.rec.enabled = true;
        j.rec.joCodes = Nakayama;
        j.rec.kakeshiki = 1;
        RunOptions options;
        options.meetingDate = Day;
        options.conditionLines = { j.SaveToLine() };
        run.Prepare(options, AutoDriveRun::Mode::Live);
        TVoteDispatch dispatch(config, DispatchSettings {}, &library, nullptr, &journal, &errors);

        // 単勝 on horses 1..5 with 1..5 units, 馬連 1-2 and 3-4 with 3 units: 60 lines in two calls.
        QStringList lines;
        // h is both horse and stake: horse 3 carries 3 units, which is the factor in the 3 * 420
        // expected below.
        for (int h = 1; h <= 5; ++h)
            lines << buildVoteLine(Day, Nakayama, 11, 1, h, 0, 0, h);
        lines << buildVoteLine(Day, Nakayama, 11, 4, 1, 2, 0, 3) << buildVoteLine(Day, Nakayama, 11, 4, 3, 4, 0, 3);
        // i % 8 picks the horse and i / 8 the stake: i = 0 is horse 10 with 1 unit, i = 52 is
        // horse 14 with 7 units. No pair of horse and stake repeats.
        for (int i = 0; i < 53; ++i)
            lines << buildVoteLine(Day, Nakayama, 11, 2, 10 + i % 8, 0, 0, 1 + i / 8);
        qint32 accepted = 0;
        ASSERT_EQ(dispatch.Vote(run, 0, 1, lines, &accepted), rc::Ok);
        ASSERT_GT(accepted, 0);
    }
    // The block above has ended, so the dispatcher, journal and library are already destroyed when
    // the ledger is read.
    const qint64 ledger = ledgerYen(home.path());
    ASSERT_GT(ledger, 0);

    // The results: 単勝 3 pays 420, 馬連 1-2 pays 1,500; 複勝 on 10..17 never pays.
    {
        TestDatabase data(home.path());
        Columns row = slot(QStringLiteral("単勝"), 1, QStringLiteral("03"), 420);
        row << slot(QStringLiteral("馬連"), 1, QStringLiteral("0102"), 1500);
        addPayoutRow(data, Day, Nakayama, 11, row);
    }
    QByteArray out, err;
    ASSERT_EQ(runBuiltProgram(QStringLiteral("mirvek-cli"),
                  { QStringLiteral("history"), QStringLiteral("--home"), home.path(), QStringLiteral("--from"),
                      Day.toString(QStringLiteral("yyyyMMdd")) },
                  &out, &err),
        0)
        << err.toStdString();
    // Comparing whole lines keeps an amount from matching as part of a longer number.
    const QStringList printed = QString::fromUtf8(out).split(QLatin1Char('\n'));
    EXPECT_TRUE(printed.contains(QStringLiteral("購入金額：") + thousands(ledger))) << out.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("払戻金額：") + thousands(3 * 420 + 3 * 1500)));
    // The payout row has no 複勝 slot, yet those 53 bets must count as lost, not as open.
    EXPECT_FALSE(out.contains("未確定"));

    // The screen's core says the same.
    TestDatabase data(home.path());
    VotingHistory history(home.path(), &data.db, nullptr);
    HistoryRequest request;
    request.from = request.to = Day;
    ASSERT_EQ(history.search(request), rc::Ok);
    EXPECT_EQ(history.totals().purchase, ledger);
    EXPECT_EQ(history.records().size(), 60);
}
