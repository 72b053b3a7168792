// A second process for the crash tests (see killpoints.c for MIRVEK_KILL_AT):
//   mirvek-vote-helper sort FOLDER      sorts a voting-log folder
//   mirvek-vote-helper raceday HOME LIB lives the crash race day on a manual clock
//   mirvek-vote-helper cardday HOME LIB CARDLIB lives the card day (account 6 through
//                                   the card voting library; cardvote.ini names the site)
// Prints the screen log to standard output, "race <n> at <p>" to standard
// error as each race's bets are built (p: the kill points passed so far) and,
// at a normal end, "points=<n>" (the kill points passed) to standard error.

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

#include "app/config.h"
#include "app/errorlog.h"
#include "autovote/autohandlejoken.h"
#include "autovote/netvotelibrary.h"
#include "autovote/processrace.h"
#include "autovote/votedispatch.h"
#include "autovote/votejournal.h"
#include "autovote/votinglog.h"
#include "base/clock.h"
#include "platform/cardvotelibrary.h"
#include "base/resultcodes.h"
#include "crashday.h"

extern "C" long mirvek_kill_points(void);

using namespace mirvek;
namespace day = mirvek::test::crashday;

namespace {

/** Which day the helper lives. */
struct DayPlan
{
    int races = day::Races;
    int account = 1;
    QStringList (*lines)(int raceNo) = day::lines;
};

class CrashRaceDay : public RaceDayData
{
public:
    explicit CrashRaceDay(const DayPlan &plan)
        : m_plan(plan)
    { }
    int races(const QDate &, const QStringList &, QList<DayRace> *out) override
    {
        for (int n = 1; n <= m_plan.races; ++n) {
            DayRace r;
            r.dataKind = QStringLiteral("2");
            r.courseCode = day::Course;
            r.raceNo = n;
            r.postTime = day::postTime(n).toString(QStringLiteral("HHmm"));
            *out << r;
        }
        return rc::Ok;
    }
    int conditionRaces(const QString &, const QDate &, QList<QPair<QString, int>> *out) override
    {
        for (int n = 1; n <= m_plan.races; ++n)
            *out << qMakePair(day::Course, n);
        return rc::Ok;
    }
    int runners(const QDate &, const QString &, int, QList<QPair<int, qint32>> *) override { return rc::Ok; }
    QString postTime(const QDate &, const QString &, int raceNo) override
    {
        return day::postTime(raceNo).toString(QStringLiteral("HHmm"));
    }

private:
    DayPlan m_plan;
};

class HandMadeBets : public RaceDayEvaluation
{
public:
    explicit HandMadeBets(const DayPlan &plan)
        : m_plan(plan)
    { }
    int LoadRace(AutoDriveRun &, int, QString *) override { return rc::Ok; }
    void CurrentCourse(AutoDriveRun &, int, int *, int *, QString *) override { }
    int BuildConditionBets(AutoDriveRun &run, int index, int, ConditionBets *bets) override
    {
        const int raceNo = run.races()[index].raceNo;
        std::fprintf(stderr, "race %d at %ld\n", raceNo, mirvek_kill_points());
        bets->account = m_plan.account;
        bets->lines = m_plan.lines(raceNo);
        for (const QString &line : bets->lines)
            bets->amount += static_cast<qint32>(TVoteDispatch::lineYen(line));
        return rc::Ok;
    }

private:
    DayPlan m_plan;
};

int raceDay(const QString &home, const QString &libraryPath, const QString &cardLibraryPath = {})
{
    const bool card = !cardLibraryPath.isEmpty();
    DayPlan plan;
    if (card) {
        plan.races = day::card::Races;
        plan.account = 6;
        plan.lines = day::card::lines;
    }
    TConfig config(home);
    config.ipatAccounts[0] = IpatAccount { true, QStringLiteral("ペーパー"), QStringLiteral("PA123456"),
        QStringLiteral("87654321"), QStringLiteral("1111"), QStringLiteral("2222") };
    config.netvoteHandedCodes = IpatCodes { QStringLiteral("PA123456"), QStringLiteral("87654321"),
        QStringLiteral("1111"), QStringLiteral("2222") };
    config.umacaAccount
        = UmacaAccount { false, QStringLiteral("カード"), day::card::CardNumber, day::card::BirthDate, day::card::Pin };
    // The codes the card library was given before: a restart hands over nothing new.
    config.cardvoteHandedCodes = UmacaCodes { day::card::CardNumber, day::card::BirthDate, day::card::Pin };
    TErrorLog errors(home, true);
    const QString paperSettings = QDir(home).filePath(QStringLiteral("netvotesetting.ini"));
    if (!QFile::exists(paperSettings)) {
        QFile f(paperSettings);
        if (f.open(QIODevice::WriteOnly))
            f.write("[Paper]\r\nStartBalance=10000000\r\n");
    }
    ManualClock clock(QDateTime(day::Day, QTime(9, 50)));
    NetvoteLibrary library;
    QString why;
    if (!library.load(libraryPath, &why)) {
        std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
        return 1;
    }
    library.setHost(home, &clock);
    CardvoteLibrary cardLibrary;
    if (card) {
        // The card library finds cardvote.ini and writes its logs in the program folder it is told.
        qputenv("MIRVEK_HOME", QFile::encodeName(home));
        if (!cardLibrary.load(cardLibraryPath)) {
            std::fprintf(stderr, "%s\n", cardLibrary.error().toLocal8Bit().constData());
            return 1;
        }
    }
    VoteJournal journal(votingLogFolder(home), day::Day);
    if (!journal.load(&why))
        return 1;
    CrashRaceDay data(plan);
    HandMadeBets bets(plan);
    DispatchSettings ds;
    ds.retryCount = 1;
    TVoteDispatch dispatch(config, ds, &library, nullptr, &journal, &errors);
    if (card)
        dispatch.setCardLibrary(&cardLibrary);
    ProcessSettings ps;
    TAutoDriveRace process(ps, nullptr, &bets, &dispatch);
    AutoDriveRun run(home, &clock, &data, &errors);
    run.setProcessor(&process);
    run.setLineSink([](const QString &line) { std::printf("%s\n", line.toUtf8().constData()); });
    TAutoHandleJoken j;
    j.Clear(1);
    j.rec.enabled = true;
    j.rec.joCodes = day::Course;
    j.rec.kakeshiki = 1;
    j.rec.patNo = plan.account;
    RunOptions options;
    options.meetingDate = day::Day;
    options.conditionLines = { j.SaveToLine() };
    const QString refused = run.Prepare(options, AutoDriveRun::Mode::Live);
    if (!refused.isEmpty()) {
        std::printf("%s\n", refused.toUtf8().constData());
        return 4;
    }
    TVoteDispatch::ReportJournal(run, journal, &errors);
    run.Start();
    while (run.Tick())
        clock.wait(10'000);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    int code = 2;
    if (args.size() == 2 && args[0] == QLatin1String("sort"))
        code = SortVotingLog(args[1]) == rc::Ok ? 0 : 1;
    else if (args.size() == 3 && args[0] == QLatin1String("raceday"))
        code = raceDay(args[1], args[2]);
    else if (args.size() == 4 && args[0] == QLatin1String("cardday"))
        code = raceDay(args[1], args[2], args[3]);
    std::fflush(stdout);
    std::fprintf(stderr, "points=%ld\n", mirvek_kill_points());
    return code;
}
