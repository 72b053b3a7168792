/*
 * Plays whole race days through an AutoDriveSession in the test process and checks the joined
 * screen log, the mails caught by a local SMTP sink and the database rows against the changes and
 * payouts of the generated data. The fixture builds one program folder for the suite and copies it
 * before a run has touched it. Three session tests and the console test share the first folder, so
 * a live run there leaves a run file that changes the next start unless a test removes it, and
 * changed settings have to be put back. The sure-hit test works on the copy with its own settings
 * and condition. The last test starts the built console program instead, to see its real exit
 * codes.
 */
#include <QDir>
#include <QFile>
#include <QMultiMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include "app/config.h"
#include "autovote/autodrivesession.h"
#include "autovote/autohandleconfig.h"
#include "autovote/autohandlejoken.h"
#include "base/clock.h"
#include "base/sjis.h"
#include "platform/secretstore.h"
#include "race/payouts.h"
#include "import/datamodule.h"
#include "import/sqlitedb.h"
#include "index/openedprogram.h"
#include "autovote/conditionfile.h"
#include "smtpsink.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

/** A generated weekend at 中山 whose Sunday is delivered as a real-time day, and one 馬連 condition. */
class AutoDriveWorld : public ::testing::Test
{
protected:
    // Runs once for the suite, not once per test. The copy is made last, so it carries the
    // generated data, the saved options and the condition file. A failed ASSERT leaves the
    // function at once, so the later steps are then not done.
    static void SetUpTestSuite()
    {
        s_home = new TempProgramFolder;
        const QString h = s_home->path();
        // The program folder as it stands on the morning of the real-time day: its card, nothing later.
        QString problem;
        ASSERT_TRUE(makeRealTimeWorld(h, QStringLiteral("20240106"), QStringLiteral("20240107"), QStringLiteral("06"),
            QStringLiteral("20240107"), QStringLiteral("202401070700"), &problem))
            << qPrintable(problem);
        // These options decide what the live day logs. The jockey setting leads to the line with
        // the excluded horse number, and the course setting to the line that drops the race. The
        // sure-hit test turns both off again in its own folder.
        TAutoHandleConfig options(h);
        ASSERT_TRUE(options.Load());
        options.KishuHenkoJogai = true;
        options.CourseHenkoCancel = true;
        options.NagashiMatome = false;
        ASSERT_TRUE(options.Save());
        // One enabled condition for course 06 with bet type 4, the 馬連 that the replay's hit report
        // names. The four going flags are all on, so the condition itself sets no limit on the
        // going, which changes during the live day.
        TAutoHandleJoken j;
        j.Clear(1);
        j.rec.enabled = true;
        j.rec.joCodes = QStringLiteral("06");
        j.rec.kakeshiki = 4;
        j.rec.babaJotai = { true, true, true, true };
        ASSERT_TRUE(writeConditionFile(conditionListPath(h), { j.SaveToLine() }));
        // A copy of the morning's folder for a day of its own (no run file, journal or voting log yet).
        s_copy = new TempProgramFolder;
        // The trailing "/." makes cp copy the contents of the folder into the existing target.
        // Without it the files would land one level deeper, in a subfolder of s_copy, and the
        // program would not find them at its root.
        ASSERT_EQ(
            QProcess::execute(QStringLiteral("cp"), { QStringLiteral("-a"), h + QStringLiteral("/."), s_copy->path() }),
            0);
    }
    static void TearDownTestSuite()
    {
        delete s_home;
        s_home = nullptr;
        delete s_copy;
        s_copy = nullptr;
    }
    // Starts the console program as a child process on the shared folder and returns its exit
    // code. Standard output and standard error are joined in that order, so a test can look for a
    // message without knowing which stream carried it. The text replaces what out held before.
    static int autodrive(const QStringList &extra, QString *out)
    {
        QByteArray o, e;
        const int rc = runBuiltProgram(QStringLiteral("mirvek-cli"),
            QStringList { QStringLiteral("autodrive"), QStringLiteral("--home"), s_home->path() } + extra, &o, &e);
        *out = QString::fromUtf8(o) + QString::fromUtf8(e);
        return rc;
    }
    // Shared by the tests and changed by them: a live run records its processed races here. A test
    // that needs a fresh day here has to remove the run file first.
    static TempProgramFolder *s_home;
    // Used by the sure-hit test alone, which can therefore overwrite settings and conditions
    // without restoring them.
    static TempProgramFolder *s_copy;
};

TempProgramFolder *AutoDriveWorld::s_home = nullptr;
TempProgramFolder *AutoDriveWorld::s_copy = nullptr;

} // namespace

/** Runs the race day in this process on a manual clock; the screen log lines come back joined. */
int drive(const QString &home, const SessionRequest &request, ManualClock *clock, QString *out)
{
    // Declared before the session that works on it, so it is destroyed after the session. It
    // closes when this function returns, which lets the callers open the same databases
    // afterwards.
    OpenedProgram program(home);
    OpenedProgram::Options options;
    options.catalogue = OpenedProgram::Catalogue::IfPresent;
    options.secrets = request.secrets;
    // A folder that cannot be opened gives 1 with the reason in out, so the caller's assertion
    // prints the cause instead of an empty log.
    if (!program.open(options)) {
        *out = program.error();
        return 1;
    }
    AutoDriveSession session(program, request, clock);
    QStringList lines;
    // Both sinks append to one list, so log lines and messages keep the order in which they
    // arrived. They have to be set before run(), or the first lines of the day would be lost.
    session.setLineSink([&](const QString &l) { lines << l; });
    session.setMessageSink([&](const QString &l) { lines << l; });
    const int end = session.run();
    *out = lines.join(QLatin1Char('\n'));
    return end;
}

/** The day's changes as the real-time feed announces them: kind → (race, horse). */
QMultiMap<QByteArray, QPair<int, int>> daysChanges(const QString &home)
{
    // A map with several values per key, because a day may announce the same kind of change more
    // than once. A feed file that cannot be opened yields an empty map, which the count checks of
    // the live test then report.
    QMultiMap<QByteArray, QPair<int, int>> out;
    QFile changes(home + QStringLiteral("/feed/JV/RT/0B14/20240107.txt"));
    if (!changes.open(QIODevice::ReadOnly))
        return out;
    // Records are cut by fixed byte positions: the kind in the first two bytes, the race number at
    // 25 and the horse number at 35, two digits each. The length check skips the empty piece after
    // the last newline and keeps both cuts inside the record. The second number is of use just for
    // kinds that concern a horse; for a TC or CC record the callers read the race alone.
    for (const QByteArray &record : changes.readAll().split('\n'))
        if (record.size() > 40)
            out.insert(record.left(2), qMakePair(record.mid(25, 2).toInt(), record.mid(35, 2).toInt()));
    return out;
}

// The headless runner lives through the real-time day on a manual clock: the
// feed hands out odds, results and the day's changes only once announced,
// and the log shows each change handled.
TEST_F(AutoDriveWorld, LiveDayHandlesTheDaysChanges)
{
    // The expected races and horses come from the generated feed rather than from constants.
    // Exactly one change of each kind is required, because value() returns a single entry and the
    // log lines below are checked for that one.
    const auto changes = daysChanges(s_home->path());
    ASSERT_EQ(changes.count("TC"), 1);
    ASSERT_EQ(changes.count("CC"), 1);
    ASSERT_EQ(changes.count("AV"), 1);
    ASSERT_EQ(changes.count("JC"), 1);
    SessionRequest request;
    request.date = QDate(2024, 1, 7);
    request.simulatedClock = true;
    // The test sets the start time and leaves the clock to the session, which moves it on during
    // run(). A day of many hours therefore passes without real waiting.
    ManualClock clock(QDateTime(request.date, QTime(9, 0)));
    QString out;
    ASSERT_EQ(drive(s_home->path(), request, &clock, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("投票候補レース数： 12"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("自動運転開始")));
    // One closing line per race. The race dropped because of its course change is closed too, so
    // it still counts towards the 12.
    EXPECT_EQ(out.count(QStringLiteral("Rの処理終了")), 12);
    // At least one successful result fetch per race; a fetch may be repeated, so this is a lower
    // bound, while the odds in the next check are fetched exactly once per race.
    EXPECT_GE(out.count(QStringLiteral("中央競馬　速報データ取得成功")), 12);
    EXPECT_EQ(out.count(QStringLiteral("中央競馬　速報オッズ取得成功")), 12);
    // Builds the label as the log writes it, with no leading zero: race 5 becomes 中山5R. The mail
    // subjects further down use two digits instead.
    const auto race = [](int n) { return QStringLiteral("中山") + QString::number(n) + QStringLiteral("R"); };
    // TC: the race waits for its new time.
    EXPECT_EQ(
        out.count(QStringLiteral("※ ") + race(changes.value("TC").first) + QStringLiteral("の発走時刻変更を確認（")), 1)
        << out.toStdString();
    // CC: the race is given up.
    EXPECT_EQ(out.count(QStringLiteral("コース変更があったため、このレースを対象から除外")), 1);
    // JC: the horse is left out of the bets.
    EXPECT_TRUE(out.contains(QStringLiteral("騎手変更により馬券対象外となる馬番 = ")
        + QString::asprintf("%.2d", changes.value("JC").second)))
        << out.toStdString();
    // AV: the scratched horse no longer counts among the runners.
    SqliteDatabase db;
    // Opened after drive() has returned, when the program of the run is closed again.
    ASSERT_TRUE(db.open(s_home->path() + QStringLiteral("/db/race.db")));
    // Reads the registered number of runners, which the scratching does not lower in this table.
    // With 14 registered, the log has to say 13頭.
    SqliteStatement st = db.prepare(QStringLiteral(
        "SELECT 登録頭数 FROM レース詳細 WHERE 開催年月日 = '2024-01-07' AND 競馬場コード = '06' AND レース番号 = ?"));
    st.bind(1, changes.value("AV").first);
    ASSERT_EQ(st.step(), SqliteStatement::Step::Row);
    EXPECT_TRUE(out.contains(race(changes.value("AV").first) + QStringLiteral("の出走頭数：")
        + QString::number(st.columnInt(0) - 1) + QStringLiteral("頭")))
        << out.toStdString();
    // WE: the later races run on the announced going.
    QSet<QString> goings;
    // Captures the word after the colon in each race's going line. The set drops repeats, so two
    // or more entries prove that the going changed between races and was not read once for the
    // whole day.
    static const QRegularExpression goingRe(QStringLiteral("Rの馬場状態：(\\S+)"));
    for (auto m = goingRe.globalMatch(out); m.hasNext();)
        goings.insert(m.next().captured(1));
    EXPECT_GE(goings.size(), 2) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("全レースの処理を完了")));
    EXPECT_TRUE(out.contains(QStringLiteral("自動運転終了")));
    // The run has to end because its races are done, well before the evening, and not by letting
    // the clock run on.
    EXPECT_LT(clock.now(), QDateTime(request.date, QTime(18, 0)));

    // A second start on the same day finds every race processed.
    clock.setNow(QDateTime(request.date, QTime(9, 0)));
    // This second call builds a new program and a new session, so what it knows of the processed
    // races comes from the folder. drive() replaces the text in out, so the counts below cover the
    // second start alone.
    ASSERT_EQ(drive(s_home->path(), request, &clock, &out), 0) << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("Rの投票処理")), 0) << out.toStdString();
    EXPECT_EQ(out.count(QStringLiteral("は本日処理済みのため対象外")), 12);
}

// With mail on, the paper votes, the hits, the results of every race and the end of the run reach a local
// SMTP server, and the hit mails add up to the day's refunds.
TEST_F(AutoDriveWorld, LiveDayMailsVotesHitsResultsAndItsEnd)
{
    // The sink picks its own port, which goes into the settings below; listen() returning 0 means
    // that it could not start.
    SmtpSink sink;
    ASSERT_NE(sink.listen(), 0);
    const QString h = s_home->path();
    const QString runFile = h + QStringLiteral("/Auto/2024/01/07/AutoRun20240107.txt");
    QFile::remove(runFile); // a fresh day, not a restart
    QFile saved(h + QStringLiteral("/mirvekauto.ini"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The settings file is kept byte for byte and written back after the run, because the other
    // tests on this folder expect mail to be off.
    const QByteArray before = saved.readAll();
    saved.close();
    {
        // The block ends before the run starts, so this options object is gone and the session
        // reads the saved file.
        TAutoHandleConfig options(h);
        ASSERT_TRUE(options.Load());
        options.MailEnabled = true;
        options.MailServer = QStringLiteral("127.0.0.1");
        options.MailSmtp = true;
        options.MailSmtpPort = sink.port();
        options.MailFrom = QStringLiteral("mirvek@example.test");
        options.MailTo = QStringLiteral("owner@example.test");
        options.MailTekichuHantei = true;
        options.MailAllSeisekiInfo = true;
        options.MailNaiyoKubun = 0;
        options.MailKetaKubun = 0;
        ASSERT_TRUE(options.Save());
    }
    SessionRequest request;
    request.date = QDate(2024, 1, 7);
    request.simulatedClock = true;
    ManualClock clock(QDateTime(request.date, QTime(9, 0)));
    QString out;
    // The result is kept and checked only after the clean-up. An ASSERT here would leave the test
    // at once and hand the mail settings and the run file on to the next test.
    const int end = drive(h, request, &clock, &out);
    QFile restore(h + QStringLiteral("/mirvekauto.ini"));
    ASSERT_TRUE(restore.open(QIODevice::WriteOnly));
    restore.write(before);
    restore.close();
    // Removed a second time, so that this run does not make the day look processed to a later test
    // on the same folder.
    QFile::remove(runFile);
    ASSERT_EQ(end, 0) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("メール送信処理エラー"))) << out.toStdString();

    // Mails are sorted by the end of their subject. The space before 投票 and 成績 belongs to the
    // match, and the results mails have one fixed subject for all races, so they are compared
    // whole.
    int votes = 0, hits = 0, results = 0;
    for (const SinkMail &m : sink.mails()) {
        const QString subject = m.subject();
        const QString body = m.body();
        if (subject.endsWith(QStringLiteral(" 投票"))) {
            ++votes;
            EXPECT_TRUE(body.contains(QStringLiteral("投票結果正常"))) << body.toStdString();
            EXPECT_TRUE(body.contains(QStringLiteral("投票累計 ("))) << body.toStdString();
        } else if (subject.endsWith(QStringLiteral(" 成績"))) {
            ++hits;
            EXPECT_TRUE(body.contains(QStringLiteral("的中"))) << body.toStdString();
            EXPECT_TRUE(body.contains(QStringLiteral("払戻計   ("))) << body.toStdString();
        } else if (subject == QStringLiteral("01/07成績情報")) {
            ++results;
            EXPECT_TRUE(body.contains(QStringLiteral("[着順]\r\n1着 "))) << body.toStdString();
        }
    }
    // A race with paper votes mails them (this world's condition may find no bet worth buying).
    EXPECT_EQ(votes > 0, out.contains(QStringLiteral("投票結果 …… 投票結果正常"))) << out.toStdString();
    // Each judged race logs one line and sends one mail. Both sides may be 0 when the condition
    // bought nothing, which is why the results mails are also required to exist.
    EXPECT_EQ(hits, out.count(QStringLiteral("R 的中判定完了")));
    EXPECT_EQ(results, out.count(QStringLiteral("R 成績メール送信完了")));
    EXPECT_GT(results, 0);
    ASSERT_FALSE(sink.mails().isEmpty());
    // The end-of-run mail closes the day, so no race mail may arrive after it.
    EXPECT_EQ(sink.mails().last().subject(), QStringLiteral("01/07自動運転"));
}

// A 単勝 on every runner surely hits: the hit mail of each voted race names the winner with the stored
// payout times the units voted, and the mails of the day add up.
TEST_F(AutoDriveWorld, PaperDayWithASureHitMailsTheHitAsThePayoutTimesTheUnits)
{
    SmtpSink sink;
    ASSERT_NE(sink.listen(), 0);
    const QString h = s_copy->path();
    // One store serves the configuration that saves the voting account and the session that later
    // votes with it. Two separate stores would leave the session without what was saved here.
    MemorySecretStore secrets;
    {
        TAutoHandleConfig options(h);
        ASSERT_TRUE(options.Load());
        // With both exclusions off, no race is dropped for its course change and no horse for its
        // jockey change. The checks below need this, since they count on the winner having been
        // bought.
        options.CourseHenkoCancel = false;
        options.KishuHenkoJogai = false;
        options.MailEnabled = true;
        options.MailServer = QStringLiteral("127.0.0.1");
        options.MailSmtp = true;
        options.MailSmtpPort = sink.port();
        options.MailFrom = QStringLiteral("mirvek@example.test");
        options.MailTo = QStringLiteral("owner@example.test");
        options.MailTekichuHantei = true;
        options.MailAllSeisekiInfo = true;
        options.MailPutSeisekiInfo = true;
        options.MailSeisekiInfoPay = true;
        options.MailSeisekiInfoPayTogaiOnly = true;
        options.MailSeisekiInfoChakujun = true;
        options.MailNaiyoKubun = 0;
        options.MailKetaKubun = 0;
        ASSERT_TRUE(options.Save());
        TAutoHandleJoken j;
        j.Clear(1);
        j.rec.enabled = true;
        j.rec.joCodes = QStringLiteral("06");
        // Bet type 1 is the 単勝 that the vote mails list below, in place of the 馬連 of the shared
        // condition.
        j.rec.kakeshiki = 1;
        j.rec.babaJotai = { true, true, true, true };
        j.rec.haibunKingaku = QStringLiteral("100");
        // Replaces the list copied from the shared folder, so this is the day's one condition and
        // each bet line in a mail comes from it.
        ASSERT_TRUE(writeConditionFile(conditionListPath(h), { j.SaveToLine() }));
    }
    {
        // Paper voting through the library of this build, on one IPAT account.
        TConfig config(h, nullptr, &secrets);
        ASSERT_TRUE(config.load());
        // The macro is a string literal from the build, joined to the rest of the path by the
        // compiler, so the test loads the library of its own build tree.
        config.NetvoteLibrary = QStringLiteral(MIRVEK_BINARY_DIR "/src/libnetvote-paper.so");
        config.ipatAccounts[0] = IpatAccount { true, QStringLiteral("ペーパー"), QStringLiteral("ABCD1234"),
            QStringLiteral("12345678"), QStringLiteral("1234"), QStringLiteral("5678") };
        ASSERT_TRUE(config.saveVotingAccounts());
        ASSERT_TRUE(config.save());
    }
    SessionRequest request;
    request.date = QDate(2024, 1, 7);
    request.simulatedClock = true;
    request.secrets = &secrets;
    ManualClock clock(QDateTime(request.date, QTime(9, 0)));
    QString out;
    ASSERT_EQ(drive(h, request, &clock, &out), 0) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("メール送信処理エラー"))) << out.toStdString();

    // Opens the folder again after the run, to work out the expected refunds from the stored
    // results instead of from the log.
    OpenedProgram program(h);
    OpenedProgram::Options po;
    po.catalogue = OpenedProgram::Catalogue::IfPresent;
    ASSERT_TRUE(program.open(po)) << program.error().toStdString();
    THaito payouts(&program.database(), nullptr);
    // May return more than one row, since a dead heat has several horses in first place. The order
    // by horse number matters, because the expected lines are joined in that order and compared as
    // one text.
    SqliteStatement winner = program.database().runners().prepare(
        QStringLiteral("select 馬番 from 馬毎レース情報 where 開催年月日 = ? and 競馬場コード = '06' "
                       "and レース番号 = ? and 確定着順 = 1 order by 馬番"));
    ASSERT_TRUE(winner.isValid());

    // Takes a subject such as "01/07中山05R 投票" apart into 05 and 投票. The anchors keep out the
    // results mails and the end mail, which have no race number.
    static const QRegularExpression raceRe(QStringLiteral("^01/07中山(\\d\\d)R (投票|成績)$"));
    static const QRegularExpression betRe(QStringLiteral("単勝　(\\d\\d) +\\((\\d+)\\)円 ○"));
    QMap<int, QMap<int, qint64>> voted; // race → horse → yen
    // Running totals in the order of the mails. They are compared with the totals printed in each
    // hit mail, so the loop must not sort or skip mails.
    qint64 voteTotal = 0, refundTotal = 0, lastRunningRefund = -1;
    int hits = 0, results = 0;
    const QList<SinkMail> mails = sink.mails();
    for (const SinkMail &m : mails) {
        const QString subject = m.subject();
        const QString body = m.body();
        EXPECT_EQ(m.header("Content-Type"), QByteArray("text/plain; charset=ISO-2022-JP")) << subject.toStdString();
        EXPECT_EQ(m.recipients, QStringList { QStringLiteral("owner@example.test") });
        const QRegularExpressionMatch race = raceRe.match(subject);
        if (race.hasMatch() && race.captured(2) == QStringLiteral("投票")) {
            const int no = race.captured(1).toInt();
            EXPECT_TRUE(body.startsWith(QStringLiteral("中山") + race.captured(1) + QStringLiteral("R")))
                << body.toStdString();
            EXPECT_TRUE(body.contains(QStringLiteral("投票結果正常\r\n単勝　"))) << body.toStdString();
            for (auto b = betRe.globalMatch(body); b.hasNext();) {
                const QRegularExpressionMatch bet = b.next();
                // Adds rather than assigns, so several bet lines on one horse sum up; a missing
                // entry starts at 0.
                voted[no][bet.captured(1).toInt()] += bet.captured(2).toLongLong();
                voteTotal += bet.captured(2).toLongLong();
            }
            // value() does not insert, so a mail without readable bets fails here and adds no
            // empty race that would distort the number of voted races.
            EXPECT_FALSE(voted.value(no).isEmpty()) << body.toStdString();
        } else if (race.hasMatch()) {
            ++hits;
            const int no = race.captured(1).toInt();
            ASSERT_TRUE(voted.contains(no)) << "a hit mail before the race's vote mail: " << subject.toStdString();
            // Loads the payouts of this race for PayoutOf() and PayoutText() below; it has to be
            // repeated for each hit mail.
            ASSERT_EQ(payouts.LoadPayouts(QStringLiteral("06"), no, request.date), 0);
            // The statement is reused for each mail, and SQLite accepts new values only after a
            // reset.
            winner.reset();
            winner.bind(1, request.date);
            winner.bind(2, no);
            qint64 refund = 0;
            QString hitLines;
            while (winner.step() == SqliteStatement::Step::Row) {
                const int horse = winner.columnInt(0);
                // Payouts are stored per 100 yen, so the stake becomes units. With 300 yen on the
                // winner and a payout of 250, 3 units give a refund of 750 yen.
                const qint64 units = voted[no].value(horse) / 100;
                const qint64 payout = payouts.PayoutOf(1, horse, 0, 0);
                // A winner that was not bought or has no payout adds neither money nor a line to
                // the expected text.
                if (units == 0 || payout < 1)
                    continue;
                refund += units * payout;
                // Builds the line as the mail prints it: horse 7 with 750 yen becomes "07 (750)円"
                // on a line of its own.
                hitLines += QString::asprintf("\r\n%.2d (%lld)円", horse, units * payout);
            }
            ASSERT_GT(refund, 0) << "every runner was bought, the winner too: " << body.toStdString();
            refundTotal += refund;
            EXPECT_TRUE(body.startsWith(QStringLiteral("中山") + race.captured(1) + QStringLiteral("R")));
            EXPECT_TRUE(body.contains(QStringLiteral("\r\n\r\n[払戻金]") + payouts.PayoutText(1)))
                << body.toStdString();
            EXPECT_TRUE(body.contains(QStringLiteral("\r\n\r\n[着順]\r\n1着 "))) << body.toStdString();
            EXPECT_TRUE(body.contains(QStringLiteral("\r\n\r\n○ 的中あり") + hitLines + QStringLiteral("\r\n\r\n")))
                << body.toStdString();
            EXPECT_TRUE(body.contains(QStringLiteral("払戻計   (") + QString::number(refund) + QStringLiteral(")円")))
                << body.toStdString();
            // The day's purchase total so far: every vote mail before this one.
            EXPECT_TRUE(
                body.contains(QStringLiteral("\r\n投票累計 (") + QString::number(voteTotal) + QStringLiteral(")円")))
                << body.toStdString();
            // The cumulative refund is read as a number, and the comparison below expects it to
            // include the race of this same mail.
            static const QRegularExpression runningRe(QStringLiteral("払戻累計 \\((\\d+)\\)円"));
            const QRegularExpressionMatch running = runningRe.match(body);
            ASSERT_TRUE(running.hasMatch()) << body.toStdString();
            lastRunningRefund = running.captured(1).toLongLong();
            EXPECT_EQ(lastRunningRefund, refundTotal); // the races are judged in the order they were voted
        } else if (subject == QStringLiteral("01/07成績情報")) {
            ++results;
            EXPECT_TRUE(body.contains(QStringLiteral("[着順]\r\n1着 "))) << body.toStdString();
        }
    }
    // Without at least one voted race the following equality would hold as 0 = 0 and prove
    // nothing.
    EXPECT_GT(voted.size(), 0) << out.toStdString();
    // With a bet on each runner, a voted race cannot miss, so votes and hits must match race for
    // race.
    EXPECT_EQ(hits, voted.size());
    EXPECT_EQ(hits, out.count(QStringLiteral("R 的中判定完了")));
    // Results are mailed for the full card, including races in which nothing was bought.
    EXPECT_EQ(results, 12);
    EXPECT_GT(voteTotal, 0);
    ASSERT_FALSE(mails.isEmpty());
    EXPECT_EQ(mails.last().subject(), QStringLiteral("01/07自動運転"));
    EXPECT_TRUE(mails.last().body().contains(QStringLiteral("\r\n自動運転終了"))) << mails.last().body().toStdString();
}

TEST_F(AutoDriveWorld, ReplayProcessesEveryRaceAtOnce)
{
    // Replays the Saturday, which is stored as a past day, with the clock weeks later. A live
    // start at that time would find its races over; the replay goes through them regardless of
    // their post times.
    SessionRequest request;
    request.date = QDate(2024, 1, 6);
    request.replay = true;
    request.hitReport = true;
    request.simulatedClock = true;
    ManualClock clock(QDateTime(QDate(2024, 2, 1), QTime(20, 0)));
    QString out;
    ASSERT_EQ(drive(s_home->path(), request, &clock, &out), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("シミュレーション開始")));
    EXPECT_EQ(out.count(QStringLiteral("Rの処理終了")), 12);
    EXPECT_TRUE(out.contains(QStringLiteral("投票金額合計 = "))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("件を買い目として抽出"))) << out.toStdString();
    // The hit report of the replayed day, named after the conditions' voting area.
    QFile report(s_home->filePath(QStringLiteral("的中情報中央.txt")));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    // The report is written in Shift_JIS, so it is decoded before the comparison with the Unicode
    // text.
    const QString text = sjis::toUnicode(report.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("2024年01月06日 的中情報\r\n<div>購入条件</div>")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<div>・馬連</div>")));
}

TEST_F(AutoDriveWorld, ConsoleRunnerAnswersHelpAndRefusals)
{
    // Checks three different endings by exit code: 4 for a date outside the generated weekend, 2
    // for a speed of 0, and 0 for the help text. Each call replaces out, so the text checks belong
    // to the call just before them.
    QString out;
    EXPECT_EQ(autodrive({ QStringLiteral("--date"), QStringLiteral("20240110"), QStringLiteral("--replay") }, &out), 4);
    EXPECT_TRUE(out.contains(QStringLiteral("指定された日付のレースデータが存在しません"))) << out.toStdString();
    EXPECT_EQ(autodrive({ QStringLiteral("--speed"), QStringLiteral("0") }, &out), 2);
    EXPECT_EQ(autodrive({ QStringLiteral("--help") }, &out), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("--test-mode")));
}
