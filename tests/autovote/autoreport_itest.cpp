#include <gtest/gtest.h>

#include <QDir>

#include "../race/race_testdata.h"
#include "autovote/autodriverun.h"
#include "autovote/autohandleconfig.h"
#include "autovote/autohandlejoken.h"
#include "autovote/autoreport.h"
#include "autovote/votinglog.h"
#include "base/clock.h"
#include "base/resultcodes.h"
#include "smtpsink.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

const QDate Day(2026, 12, 13);

// Horse n sets the character at index n - 1, so {5} gives a '1' at index 4 of 18. Numbers must lie
// in 1 to 18, since the index is not checked here. An empty list leaves all zeros, which is how an
// unused leg is written.
QString mask(std::initializer_list<int> horses)
{
    QString m(18, QLatin1Char('0'));
    for (int h : horses)
        m[h - 1] = QLatin1Char('1');
    return m;
}

/** The day's races in memory; every condition matches every race. */
class Day05 : public RaceDayData
{
public:
    int races(const QDate &, const QStringList &, QList<DayRace> *out) override
    {
        for (int r : { 11, 12 }) {
            DayRace d;
            d.dataKind = QStringLiteral("2");
            d.courseCode = QStringLiteral("05");
            d.raceNo = r;
            // Post times are HHmm strings and must agree with postTime() below. The times in the
            // tests hang on them: 15:40 for race 11 and 16:20 for race 12.
            d.postTime = r == 11 ? QStringLiteral("1540") : QStringLiteral("1620");
            d.trackCode = 11;
            d.distance = r == 11 ? 1600 : 2400;
            *out << d;
        }
        return rc::Ok;
    }
    int conditionRaces(const QString &, const QDate &, QList<QPair<QString, int>> *out) override
    {
        *out << qMakePair(QStringLiteral("05"), 11) << qMakePair(QStringLiteral("05"), 12);
        return rc::Ok;
    }
    int runners(const QDate &, const QString &, int, QList<QPair<int, qint32>> *) override { return rc::Ok; }
    QString postTime(const QDate &, const QString &, int raceNo) override
    {
        return raceNo == 11 ? QStringLiteral("1540") : QStringLiteral("1620");
    }
};

/** A central 馬連 bet line of race 05/11 or 05/12. */
QString umarenBetLine(int race, int first, int second, int units)
{
    // The line is 72 characters: 9 of head with the course and race, the method '0' and the bet
    // type '4', three masks of 18, five digits of stake and a two-character tail. The stake counts
    // units of 100 yen, so 10 units are printed in the mails as 1000 yen.
    return QStringLiteral("01213") + QStringLiteral("05") + QString::asprintf("%.2d", race) + QStringLiteral("04")
        + mask({ first }) + mask({ second }) + mask({}) + QString::asprintf("%.5d", units) + QStringLiteral("00");
}

/**
 * Votes 1500 yen in each race and logs the accepted lines through drop files
 * as the voting channels do (race 12 as if an earlier run had voted it).
 */
class PaperVoter : public RaceProcessor
{
public:
    explicit PaperVoter(QString folder)
        : m_folder(std::move(folder))
    { }
    // The start time written here decides whose bets the lines are, because the judge takes only
    // those carrying its own run's start. The status string holds one '0' per line, meaning
    // accepted. The method returns void because a gtest ASSERT needs that, and a failed one leaves
    // only this method, not the test.
    void log(AutoDriveRun &run, const QString &start, const QStringList &lines) const
    {
        VoteLogCall call;
        call.runStart = start;
        call.voteSequence = 1;
        call.votedAt = run.clock()->now();
        call.raceDate = Day;
        call.account = 1;
        call.accountCode = QStringLiteral("abc12345");
        ASSERT_EQ(WriteCentralLog(m_folder, 0, lines, QString(lines.size(), QLatin1Char('0')), call), rc::Ok);
    }
    int ProcessRace(AutoDriveRun &run, int index) override
    {
        const int race = run.races()[index].raceNo;
        run.markProcessed(index);
        // Race 12 is logged under 09:30:00 while the run starts at 15:00, so the judge will find
        // its lines but not match them. The two stakes, 10 and 5 units, make the 1500 yen added
        // below.
        log(run, race == 11 ? run.startTime() : QStringLiteral("093000"),
            { umarenBetLine(race, 1, 5, 10), umarenBetLine(race, 1, 7, 5) });
        run.addVoted(index, 1500);
        run.EndRace(index);
        return 0;
    }

private:
    QString m_folder;
};

QString conditionLine()
{
    TAutoHandleJoken j;
    j.Clear(1);
    j.rec.enabled = true;
    j.rec.joCodes = QStringLiteral("05");
    j.rec.kakeshiki = 4;
    return j.SaveToLine();
}

} // namespace

TEST(AutoReport, RaceDayJudgesLaterPassesAndMailsEveryReport)
{
    TempProgramFolder home;
    TestDatabase data(home.path());
    SmtpSink sink;
    ASSERT_NE(sink.listen(), 0);

    TAutoHandleConfig options(home.path());
    options.MailEnabled = true;
    options.MailServer = QStringLiteral("127.0.0.1");
    options.MailSmtp = true;
    options.MailSmtpPort = sink.port();
    options.MailFrom = QStringLiteral("mirvek@example.test");
    options.MailTo = QStringLiteral("owner@example.test");
    options.MailTekichuHantei = true;
    options.MailPutSeisekiInfo = true;
    options.MailSeisekiInfoPayTogaiOnly = true;
    options.MailSeisekiInfoChakujun = false;
    options.MailAllSeisekiInfo = true;
    options.MailNaiyoKubun = 0;
    options.MailKetaKubun = 0;

    ManualClock clock(QDateTime(Day, QTime(15, 0)));
    Day05 day;
    PaperVoter voter(votingLogFolder(home.path()));
    // The run keeps pointers to the voter and the report, so both are declared before it and
    // outlive it when the test's locals are destroyed in reverse order.
    TAutoReport report(options, &data.db, nullptr, home.path(), nullptr);
    AutoDriveRun run(home.path(), &clock, &day);
    run.setProcessor(&voter);
    run.setJudge(&report);
    RunOptions ro;
    ro.meetingDate = Day;
    ro.resultsMail = true;
    ro.conditionLines = { conditionLine() };
    ASSERT_EQ(run.Prepare(ro, AutoDriveRun::Mode::Live), QString());
    run.Start();
    // Time moves only here, in steps of ten seconds, and the end time itself is not ticked. A
    // Tick() that returns false ends the loop early, which is how the last call gets out once the
    // run has stopped.
    auto tickUntil = [&](const QTime &end) {
        while (clock.now().time() < end && run.Tick())
            clock.advance(10'000);
    };
    // Searches the whole log since the run was prepared, so a text that an earlier stage already
    // logged also counts as found.
    auto logHas = [&](const QString &text) {
        for (const QString &line : run.logLines())
            if (line.contains(text))
                return true;
        return false;
    };

    // Race 11 is judged from 15:55 (passes every 3 minutes: 15:57); its payouts are not stored yet.
    tickUntil(QTime(15, 58));
    EXPECT_TRUE(logHas(QStringLiteral("配当データ無し")));
    // A pass without payouts must leave the race open: it stays unjudged with its results mail
    // pending, so that a later pass can try again.
    EXPECT_FALSE(run.races()[0].judged);
    EXPECT_TRUE(run.races()[0].resultsMailPending);
    EXPECT_TRUE(sink.mails().isEmpty());

    data.exec(data.db.race(),
        QStringLiteral("INSERT INTO \"払戻\" (\"開催年月日\", \"競馬場コード\", \"レース番号\", \"出走頭数\", "
                       "\"馬連払戻組番1\", \"馬連払戻払戻金1\", \"単勝払戻馬番1\", \"単勝払戻払戻金1\") "
                       "VALUES (?, '05', ?, 12, '0105', 1230, '01', 250)"),
        { Day, 11 });
    // The next pass falls at 16:00, the time shown in the mail's header, and now finds the payout
    // row.
    tickUntil(QTime(16, 1));
    EXPECT_TRUE(run.races()[0].judged);
    EXPECT_FALSE(run.races()[0].resultsMailPending);
    // The 1-5 bet wins 1230 yen per 100 on 10 units, which is 12300. The 1-7 bet adds nothing.
    EXPECT_EQ(run.payoutTotal(), 12300);
    EXPECT_TRUE(logHas(QStringLiteral("東京11R 的中判定完了")));
    EXPECT_TRUE(logHas(QStringLiteral("メール送信処理正常終了")));

    QList<SinkMail> mails = sink.mails();
    // One judged race gives two mails, in this order: the race's own result, limited to the bet
    // type that was voted, and the general results, which also list the 単勝 payout.
    ASSERT_EQ(mails.size(), 2);
    EXPECT_EQ(mails[0].subject(), QStringLiteral("12/13東京11R 成績"));
    const QString hit = mails[0].body();
    EXPECT_TRUE(hit.startsWith(QStringLiteral("東京11R芝1600m\r\n(16:00)\r\n\r\n[払戻金]\r\n馬連 1-5 1,230円")))
        << hit.toStdString();
    EXPECT_FALSE(hit.contains(QStringLiteral("単勝"))); // only the voted bet type
    EXPECT_TRUE(hit.contains(QStringLiteral("○ 的中あり\r\n01-05 (12300)円\r\n")));
    // The vote total is still 1500 because race 12 has not been voted by 16:00.
    EXPECT_TRUE(hit.endsWith(QStringLiteral("払戻計   (12300)円\r\n投票累計 (1500)円\r\n払戻累計 (12300)円\r\n")))
        << hit.toStdString();
    EXPECT_EQ(mails[1].subject(), QStringLiteral("12/13成績情報"));
    EXPECT_TRUE(mails[1].body().contains(QStringLiteral("単勝 1 250円")));

    // Race 12 was voted by an earlier run only: its lines are not this run's.
    data.exec(data.db.race(),
        QStringLiteral("INSERT INTO \"払戻\" (\"開催年月日\", \"競馬場コード\", \"レース番号\", \"出走頭数\", "
                       "\"馬連払戻組番1\", \"馬連払戻払戻金1\") VALUES (?, '05', ?, 12, '0107', 800)"),
        { Day, 12 });
    tickUntil(QTime(16, 40));
    EXPECT_TRUE(logHas(QStringLiteral("投票ログに一致するレコードが見つからないため、このレースをスキップ")));
    EXPECT_FALSE(run.races()[1].judged);
    // An unjudged race keeps the run alive, even though both races have been voted and every
    // payout is stored.
    EXPECT_EQ(run.state(), AutoDriveRun::State::Started);

    // Once this run's line is there the race is judged (a miss) and the run ends with its mail.
    voter.log(run, run.startTime(), { umarenBetLine(12, 2, 3, 1) });
    tickUntil(QTime(17, 0));
    EXPECT_TRUE(run.races()[1].judged);
    EXPECT_EQ(run.state(), AutoDriveRun::State::Stopped);
    // This also proves that the 09:30 lines stayed out. Their 1-7 bet of 5 units would have won
    // 800 x 5 = 4000 and raised the total to 16300.
    EXPECT_EQ(run.payoutTotal(), 12300);
    mails = sink.mails();
    // The sink keeps what it received earlier, so race 11's two mails are counted again. As the
    // number is only a lower bound, the checks below go by subject, except for the closing mail,
    // which must come last.
    ASSERT_GE(mails.size(), 5);
    QStringList subjects;
    for (const SinkMail &m : mails)
        subjects << m.subject();
    EXPECT_TRUE(subjects.contains(QStringLiteral("12/13東京12R 成績")));
    EXPECT_EQ(subjects.last(), QStringLiteral("12/13自動運転"));
    EXPECT_TRUE(mails.last().body().endsWith(QStringLiteral("\r\n自動運転終了\r\n")));
    // The loop checks nothing if no mail has this subject, so it relies on the subject check
    // above.
    for (const SinkMail &m : mails) {
        if (m.subject() == QStringLiteral("12/13東京12R 成績")) {
            EXPECT_TRUE(m.body().contains(QStringLiteral("× 的中なし")));
        }
    }
}

TEST(AutoReport, UnreachableServerLogsTheErrorAndTheDayGoesOn)
{
    TempProgramFolder home;
    TAutoHandleConfig options(home.path());
    options.MailEnabled = true;
    options.MailTohyoCancel = true;
    options.MailRetry = true;
    options.MailServer = QStringLiteral("127.0.0.1");
    options.MailSmtp = true;
    options.MailSmtpPort = 1; // nothing listens there
    options.MailFrom = QStringLiteral("mirvek@example.test");
    options.MailTo = QStringLiteral("owner@example.test");
    ManualClock clock(QDateTime(Day, QTime(15, 0)));
    Day05 day;
    TAutoReport report(options, nullptr, nullptr, home.path(), nullptr);
    AutoDriveRun run(home.path(), &clock, &day);
    RunOptions ro;
    ro.meetingDate = Day;
    ro.conditionLines = { conditionLine() };
    ASSERT_EQ(run.Prepare(ro, AutoDriveRun::Mode::Live), QString());
    report.SendCancelMail(run, 0, QStringLiteral("オッズ情報読込エラー"));
    const QStringList &log = run.logLines();
    // The reason for the cancellation is logged before any sending is tried, so it survives a mail
    // that never leaves.
    EXPECT_TRUE(log[0].endsWith(QStringLiteral("オッズ情報読込エラー")));
    EXPECT_EQ(log.filter(QStringLiteral("メール送信リトライ")).size(), 2);
    EXPECT_TRUE(log.last().endsWith(QStringLiteral("メール送信処理エラー")));
    // Two retries account for the whole wait of 6000 ms. It is spent on the manual clock, so the
    // test itself does not sleep.
    EXPECT_EQ(clock.waited(), 6000);

    // A replay never mails.
    AutoDriveRun replay(home.path(), &clock, &day);
    ASSERT_EQ(replay.Prepare(ro, AutoDriveRun::Mode::Replay), QString());
    EXPECT_EQ(report.SendReportMail(replay, MailKind::RunEnd, {}, QStringLiteral("x")), rc::NothingFound);
}

TEST(AutoReport, VoteMailGathersTheAccountsOfTheRace)
{
    TempProgramFolder home;
    SmtpSink sink;
    ASSERT_NE(sink.listen(), 0);
    TAutoHandleConfig options(home.path());
    options.MailEnabled = true;
    options.MailServer = QStringLiteral("127.0.0.1");
    options.MailSmtp = true;
    options.MailSmtpPort = sink.port();
    options.MailFrom = QStringLiteral("mirvek@example.test");
    options.MailTo = QStringLiteral("owner@example.test");
    options.MailNaiyoKubun = 0;
    options.MailKetaKubun = 0;
    ManualClock clock(QDateTime(Day, QTime(15, 37)));
    Day05 day;
    TAutoReport report(options, nullptr, nullptr, home.path(), nullptr);
    AutoDriveRun run(home.path(), &clock, &day);
    RunOptions ro;
    ro.meetingDate = Day;
    ro.conditionLines = { conditionLine() };
    ASSERT_EQ(run.Prepare(ro, AutoDriveRun::Mode::Live), QString());

    AccountVoteReport first;
    first.account = 1;
    first.accountName = QStringLiteral("メイン口座");
    first.accepted = 1500;
    first.lines = { umarenBetLine(11, 1, 5, 10), umarenBetLine(11, 1, 7, 5) };
    // Each character of a status belongs to one bet line in order: '0' prints ○ and anything
    // refused prints ×. Here two lines take "00", and the second account's single line takes "1".
    first.chunkStatuses = { QStringLiteral("00") };
    first.resultMessage = QStringLiteral("投票結果正常");
    first.balance = 98500;
    first.purchasableCount = 985;
    first.substitutes = { { 4, 6 } };
    AccountVoteReport second;
    second.account = 2;
    second.accountName = QStringLiteral("予備");
    second.lines = { umarenBetLine(11, 2, 3, 1) };
    second.chunkStatuses = { QStringLiteral("1") };
    second.resultMessage = QStringLiteral("投票エラー（コード=-201）");
    // Parts are collected per race and come out in the order they were appended, so both calls
    // must precede SendVoteMail. Adding to the run's vote total is a separate step that appending
    // does not replace.
    report.AppendAccountMailPart(run, 0, first);
    report.AppendAccountMailPart(run, 0, second);
    run.addVoted(0, 1500);
    report.SendVoteMail(run, 0);

    const auto mails = sink.mails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].subject(), QStringLiteral("12/13東京11R 投票"));
    // The first account shows a subtotal of 1500 yen, the second none because nothing of it was
    // accepted. The closing block names only the first account, the one with a balance. Both parts
    // show 15:37 since the clock is never moved.
    EXPECT_EQ(mails[0].body(),
        QStringLiteral(
            "東京11R芝1600m\r\n(15:37)\r\n投票結果正常\r\n馬連　01-05 (1000)円 ○\r\n馬連　01-07 (500)円 ○\r\n"
            "馬連→馬単 代用馬券適用買い目有り\r\n投票計   (1500)円\r\n"
            "\r\n(15:37)\r\n投票エラー（コード=-201）\r\n馬連　02-03 (100)円 ×\r\n\r\n"
            "\r\n投票累計 (1500)円\r\n\r\n投票口座 メイン口座\r\n残高     (98500)円\r\n購入可能件数985\r\n\r\n"));

    // Sent once: the parts went with it. A test-mode run sends no vote mail.
    report.SendVoteMail(run, 0);
    EXPECT_EQ(sink.mails().size(), 1);
    // Preparing the same run again switches it to test mode, while the report object and the sink
    // with its one mail carry on.
    ro.testMode = true;
    ASSERT_EQ(run.Prepare(ro, AutoDriveRun::Mode::Live), QString());
    report.AppendAccountMailPart(run, 0, first);
    report.SendVoteMail(run, 0);
    EXPECT_EQ(sink.mails().size(), 1);
    // It mails its printouts instead, the merged ones per account.
    report.SendPrintMail(run, 0, {}, QStringLiteral("printed"));
    report.SendPrintMail(run, 0, QStringLiteral("_2"), QStringLiteral("merged"));
    ASSERT_EQ(sink.mails().size(), 3);
    EXPECT_EQ(sink.mails()[1].subject(), QStringLiteral("12/13東京11R 投票　テスト"));
    EXPECT_EQ(sink.mails()[1].body(), QStringLiteral("printed\r\n"));
    EXPECT_EQ(sink.mails()[2].subject(), QStringLiteral("12/13東京11R_2 投票　テスト"));
    EXPECT_EQ(sink.mails()[2].body(), QStringLiteral("merged\r\n"));
}
