/*
 * Runs the weekly refresh against a feed emulator and a clock set by the tests, then checks
 * results, messages, waiting time and the exact order of control calls. The fixture writes feed
 * files and gives ServiceEnvironment a factory that wraps the emulator in a RecordingLink; each
 * link appends to the fixture's one call list, which therefore outlives the links. Faults are
 * scripted through faults.ini or the throw sets, and both have to be in place before
 * runWeeklyRefresh is called. Tests that loop over cases clear the shared lists and counters they
 * check at the start of each case. The last test uses the emulator directly, without the service.
 */
#include <QDir>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>

#include "base/clock.h"
#include "platform/feeddatalink.h"
#include "service/initjvlink.h"
#include "service/weeklyservice.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::service;

namespace {

// Saturday 12 December 2026, 06:00.
const QDateTime saturday(QDate(2026, 12, 12), QTime(6, 0));

/** Passes every call to the feed emulator and writes it down; can be told to throw. */
class RecordingLink : public DataLinkControl
{
public:
    // The call list is borrowed and must outlive the link. Several links may share it, so it shows
    // their calls in one common order.
    RecordingLink(const QString &feed, QStringList *calls)
        : m_feed(DataLinkFamily::JV, feed)
        , m_calls(calls)
    { }

    // Data kinds whose open or status call throws instead of returning a code.
    std::set<QString> throwOnOpen;
    std::set<QString> throwOnStatus;
    // Arguments of the latest open, kept even when that open throws.
    QString lastFromTime;
    int lastOption = 0;

    DataLinkFamily family() const override { return DataLinkFamily::JV; }
    int init(const QString &softwareId) override
    {
        m_calls->append(QStringLiteral("init ") + softwareId);
        return m_feed.init(softwareId);
    }
    QString version() const override { return m_feed.version(); }
    void setParentWindow(quintptr) override { }
    int showSettingsDialog() override { return 0; }
    int open(const QString &dataSpec, const QString &fromTime, int option, int *readCount, int *downloadCount,
        QString *lastFileTimestamp) override
    {
        m_calls->append(QStringLiteral("open ") + dataSpec);
        // status() receives no data kind, so the kind is kept here for the throwOnStatus lookup.
        // It is set before the throw below and stays set after close.
        m_spec = dataSpec;
        lastFromTime = fromTime;
        lastOption = option;
        // The open is already in the log at this point, but the emulator never sees it.
        if (throwOnOpen.count(dataSpec))
            throw std::runtime_error("open failed");
        return m_feed.open(dataSpec, fromTime, option, readCount, downloadCount, lastFileTimestamp);
    }
    int status() override
    {
        // Throws before anything is logged or forwarded, so a throwing status leaves no entry and
        // does not use up a step of the scripted sequence.
        if (throwOnStatus.count(m_spec))
            throw std::runtime_error("status failed");
        // The emulator is asked first because its answer is part of the log entry, for example
        // "status 8".
        const int s = m_feed.status();
        m_calls->append(QStringLiteral("status %1").arg(s));
        return s;
    }
    // Logged so that a test can prove the refresh downloads without reading a record.
    int read(QByteArray *record, QString *fileName) override
    {
        m_calls->append(QStringLiteral("read"));
        return m_feed.read(record, fileName);
    }
    void skip() override { m_feed.skip(); }
    void cancel() override
    {
        m_calls->append(QStringLiteral("cancel"));
        m_feed.cancel();
    }
    int close() override
    {
        m_calls->append(QStringLiteral("close"));
        return m_feed.close();
    }
    int rtOpen(const QString &dataSpec, const QString &key) override { return m_feed.rtOpen(dataSpec, key); }
    qint64 totalReadFileSize() const override { return m_feed.totalReadFileSize(); }
    qint64 currentReadFileSize() const override { return m_feed.currentReadFileSize(); }
    QString saveFolder() const override { return m_feed.saveFolder(); }

private:
    FeedDataLink m_feed;
    QStringList *m_calls;
    QString m_spec;
};

// Fixture that holds everything a run touches: feed folder, clock, environment, call log and
// messages. The lambdas in env capture this, and env also points to clock, so env must not be used
// after the fixture is gone.
class WeeklyRefreshTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Files of each kind within the last seven days, and one older file
        // that a seven-day open must not count.
        for (const QString &spec : refreshDataSpecs()) {
            // For TOKU, i = 1 gives 20261210000001-TOKU1.txt and i = 12 gives
            // 20261210000012-TOKU12.txt, one second apart by name.
            for (int i = 1; i <= filesPerSpec; ++i)
                home.writeFile(
                    QStringLiteral("feed/JV/%1/20261210%2-%1%3.txt").arg(spec).arg(i, 6, 10, QLatin1Char('0')).arg(i),
                    spec.toLatin1() + "00001\r\n");
            // With the clock at 12 December, 06:00, the window starts on 5 December, 06:00, so 1
            // December falls outside it.
            home.writeFile(QStringLiteral("feed/JV/%1/20261201000000-%1old.txt").arg(spec), spec.toLatin1() + "\r\n");
        }
        env.clock = &clock;
        // At one poll every 500 ms these limits are reached after 10 polls without progress and
        // after 40 polls in total.
        env.limits.stallTimeoutMs = 5000;
        env.limits.specTimeoutMs = 20000;
        // Called by the service for each control it needs. The throw sets are copied when a link
        // is made, so changing them later does not affect existing links.
        env.createControl = [this]() -> std::unique_ptr<DataLinkControl> {
            // Counted before the comparison: the first creation is number 1, and a failCreationAt
            // of 0 never matches.
            ++created;
            if (failCreationAt == created)
                return nullptr;
            auto link = std::make_unique<RecordingLink>(feed(), &calls);
            link->throwOnOpen = throwOnOpen;
            link->throwOnStatus = throwOnStatus;
            return link;
        };
        env.info = [this](const QString &line) { infoLines.append(line); };
        env.error = [this](const QString &line) { errorLines.append(line); };
    }

    QString feed() const { return home.filePath(QStringLiteral("feed/JV")); }
    // Scripts the emulator. A [Status] section applies to all kinds, while one such as
    // [Status.TOKU] replaces it for that kind.
    void faults(const QByteArray &ini) const { home.writeFile(QStringLiteral("feed/JV/faults.ini"), ini); }

    /** The calls made for one kind, from its open to its close. */
    QStringList callsOf(const QString &spec) const
    {
        // Finds the first open of the kind, so the log has to be cleared between runs that are
        // looked at separately.
        const qsizetype from = calls.indexOf(QStringLiteral("open ") + spec);
        if (from < 0)
            return {};
        const qsizetype to = calls.indexOf(QStringLiteral("close"), from);
        // The close itself is included: an open at index 2 and a close at index 6 give 6 - 2 + 1 =
        // 5 entries. Without a close, -1 takes the rest of the log.
        return calls.mid(from, to < 0 ? -1 : to - from + 1);
    }
    // The pointer leads into outcome.results and is valid only as long as that outcome lives. A
    // kind without a result gives nullptr.
    const RefreshResult *resultOf(const ServiceOutcome &outcome, const QString &spec) const
    {
        for (const RefreshResult &r : outcome.results)
            if (r.dataSpec == spec)
                return &r;
        return nullptr;
    }

    // Scripted sequences end in 12 because a status equal to the download count completes the
    // wait. Changing this number means changing those sequences and the expected message texts
    // too.
    static constexpr int filesPerSpec = 12;
    test::TempProgramFolder home;
    // Tests read waited() to check polling times in milliseconds; the sum keeps growing over
    // several runs.
    ManualClock clock { saturday };
    ServiceEnvironment env;
    QStringList calls;
    QStringList infoLines;
    QStringList errorLines;
    // Number of factory calls so far, including the one that returns nullptr.
    int created = 0;
    int failCreationAt = 0;
    std::set<QString> throwOnOpen;
    std::set<QString> throwOnStatus;
};

} // namespace

TEST_F(WeeklyRefreshTest, OnlySaturdaysRefreshAndEveryOtherDayOnlyCreatesTheControl)
{
    const struct
    {
        QDateTime clockNow;
        // Without a value the clock's own date decides.
        std::optional<QDate> date;
        bool refresh;
    } cases[] = {
        { saturday, std::nullopt, true },
        { saturday.addDays(1), std::nullopt, false }, // Sunday
        { saturday.addDays(-1), std::nullopt, false }, // Friday
        { saturday.addDays(-5), std::nullopt, false }, // Monday
        { QDateTime(QDate(2026, 12, 12), QTime(23, 59, 59)), std::nullopt, true },
        { QDateTime(QDate(2026, 12, 13), QTime(0, 0)), std::nullopt, false },
        // The date given on the command line wins over the clock's date.
        { saturday.addDays(-1), QDate(2026, 12, 19), true },
        { saturday, QDate(2026, 12, 18), false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.clockNow.toString(Qt::ISODate).toStdString());
        calls.clear();
        infoLines.clear();
        // The factory only counts up, so the expected 2 or 1 holds per case only after this reset.
        created = 0;
        clock.setNow(c.clockNow);
        env.date = c.date;
        const ServiceOutcome outcome = runWeeklyRefresh(env);
        EXPECT_EQ(outcome.exitCode, ExitNormal);
        EXPECT_EQ(outcome.refreshRan, c.refresh);
        EXPECT_EQ(calls.filter(QStringLiteral("open ")).size(), c.refresh ? 5 : 0);
        EXPECT_EQ(created, c.refresh ? 2 : 1) << "the probe, and the worker's own control on Saturdays";
        if (!c.refresh) {
            // On other days the control is created but not even initialised, hence an empty log.
            EXPECT_TRUE(calls.isEmpty());
            // Has to stop the test on a mismatch, since the next line reads element 0.
            ASSERT_EQ(infoLines.size(), 1);
            EXPECT_TRUE(infoLines[0].contains(QStringLiteral("土曜日ではない"))) << infoLines[0].toStdString();
        }
    }
}

TEST_F(WeeklyRefreshTest, FiveKindsInOrderEachOpenedSevenDaysBackAndClosed)
{
    faults("[Status]\r\nSequence=4,8,12\r\n");
    clock.setNow(QDateTime(QDate(2026, 12, 12), QTime(7, 30, 15)));
    const ServiceOutcome outcome = runWeeklyRefresh(env);
    EXPECT_EQ(outcome.exitCode, ExitNormal);
    EXPECT_TRUE(errorLines.isEmpty()) << errorLines.join(QLatin1Char('\n')).toStdString();

    const QString init = QStringLiteral("init ") + serviceSoftwareId();
    // One init comes before the first kind, then each kind starts with its own. That makes 1 + 5 ×
    // 6 = 31 entries.
    QStringList expected { init };
    for (const char *spec : { "TOKU", "BLOD", "MING", "SLOP", "YSCH" })
        expected << init << QStringLiteral("open ") + QLatin1String(spec) << QStringLiteral("status 4")
                 << QStringLiteral("status 8") << QStringLiteral("status 12") << QStringLiteral("close");
    EXPECT_EQ(calls, expected);
    // The expected list above takes the ID from the same function, so a changed ID would pass
    // there; this literal pins it.
    EXPECT_EQ(serviceSoftwareId(), QStringLiteral("SA480213/SD772064/MIRVEK/Ver.1.0.0"));

    ASSERT_EQ(outcome.results.size(), 5);
    for (const RefreshResult &r : outcome.results) {
        EXPECT_EQ(r.end, RefreshEnd::Complete) << r.dataSpec.toStdString();
        // Each folder holds 13 files: 12 of 10 December and one of 1 December, which is before the
        // start on 5 December, 07:30:15.
        EXPECT_EQ(r.readCount, filesPerSpec) << "the file older than seven days is not selected";
        EXPECT_EQ(r.downloadCount, filesPerSpec);
    }
    // Two polls of 500 ms between the three status calls of each kind; nothing is read.
    EXPECT_EQ(clock.waited(), 5 * 2 * 500);
    EXPECT_FALSE(calls.contains(QStringLiteral("read")));
    EXPECT_EQ(infoLines.filter(QStringLiteral("ダウンロード完了")).size(), 5);
}

TEST_F(WeeklyRefreshTest, FromTimeIsSevenTimesTwentyFourHoursBeforeNowWithTheGivenDate)
{
    RecordingLink link(feed(), &calls);
    // The worker takes its moment as an argument. Seven days before 7 March 2026 is 28 February,
    // so the example also crosses a month end in a year without a leap day.
    TfrmInitJVLink worker(link, clock, QDateTime(QDate(2026, 3, 7), QTime(0, 5, 9)));
    EXPECT_EQ(worker.fromTime(), QStringLiteral("20260228000509"));
    worker.run();
    EXPECT_EQ(link.lastFromTime, QStringLiteral("20260228000509"));
    EXPECT_EQ(link.lastOption, 1);

    // --date keeps the clock's time of day.
    faults("[Status]\r\nSequence=12\r\n");
    // The clock says Wednesday 9 December, 21:15, and the given date is Saturday 12 December.
    // Seven days before the 12th at 21:15 is 20261205211500.
    clock.setNow(QDateTime(QDate(2026, 12, 9), QTime(21, 15, 0)));
    env.date = QDate(2026, 12, 12);
    runWeeklyRefresh(env);
    // The link of this run belongs to the service and is out of reach here, so the start time is
    // looked up in the messages.
    EXPECT_TRUE(infoLines.join(QLatin1Char('\n')).contains(QStringLiteral("20261205211500")))
        << infoLines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(WeeklyRefreshTest, EachEndOfTheWaitStopsOnlyItsOwnKind)
{
    QByteArrayList steps;
    // Each value from 1 to 11 appears four times, so the status rises once every 4 × 500 ms = 2 s
    // and never gets to the 12 that would complete the download.
    for (int i = 0; i < 44; ++i)
        steps << QByteArray::number(1 + i / 4);
    const QByteArray slowProgress = steps.join(',');
    const struct
    {
        const char *name;
        // Lines placed under [Status.TOKU]; the other kinds keep the plain sequence of 12.
        QByteArray tokuFaults;
        RefreshEnd end;
        int lastStatus;
        // The first status comes without a wait, so n calls mean n - 1 polls. For "stalled later"
        // the 3 first appears at 1 s and the stall ends at 6 s: 13 calls, 12 polls, 6000 ms. For
        // "time limit" the 41st call reads 1 + 40 / 4 = 11.
        int statusCalls;
        bool cancelled;
        qint64 waited;
    } cases[] = {
        { "complete", "Sequence=3,3,12", RefreshEnd::Complete, 12, 3, false, 1000 },
        { "negative status", "Sequence=3,-502,12", RefreshEnd::StatusError, -502, 2, false, 500 },
        { "status above the count", "Sequence=3,13", RefreshEnd::StatusBeyondCount, 13, 2, false, 500 },
        { "status fault from the emulator", "Sequence=3\r\nResult=-421\r\nAtCall=3", RefreshEnd::StatusError, -421, 3,
            false, 1000 },
        // No progress for the 5 s stall time-out: 0 at 0 s … 5 s, then cancel.
        { "stalled", "Stall=1", RefreshEnd::Stalled, 0, 11, true, 5000 },
        // A download that stalls after some progress counts from its last step.
        { "stalled later", "Sequence=1,2,3", RefreshEnd::Stalled, 3, 13, true, 6000 },
        // One file every 2 s never stalls but runs into the 20 s limit.
        { "time limit", "Sequence=" + slowProgress, RefreshEnd::TimedOut, 11, 41, true, 20000 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        errorLines.clear();
        faults("[Status]\r\nSequence=12\r\n[Status.TOKU]\r\n" + c.tokuFaults + "\r\n");
        // The clock is not set back between cases, so only the difference belongs to this one. All
        // cases together wait 34 s, which keeps the date on Saturday.
        const qint64 waitedBefore = clock.waited();
        const ServiceOutcome outcome = runWeeklyRefresh(env);
        EXPECT_EQ(outcome.exitCode, ExitNormal) << "errors of single kinds keep the normal exit code";
        const RefreshResult *toku = resultOf(outcome, QStringLiteral("TOKU"));
        ASSERT_NE(toku, nullptr);
        EXPECT_EQ(toku->end, c.end);
        EXPECT_EQ(toku->lastStatus, c.lastStatus);
        const QStringList tokuCalls = callsOf(QStringLiteral("TOKU"));
        EXPECT_EQ(tokuCalls.filter(QStringLiteral("status ")).size(), c.statusCalls);
        // Only the two time-outs cancel; a bad status or a full count goes straight to close.
        EXPECT_EQ(tokuCalls.contains(QStringLiteral("cancel")), c.cancelled);
        EXPECT_EQ(tokuCalls.last(), QStringLiteral("close"));
        EXPECT_EQ(clock.waited() - waitedBefore, c.waited) << "the other kinds finish at their first status";
        EXPECT_EQ(errorLines.size(), c.end == RefreshEnd::Complete ? 0 : 1);
        // TOKU is the first kind, so mid(1) gives the four that must stay unaffected.
        for (const QString &spec : refreshDataSpecs().mid(1))
            EXPECT_EQ(resultOf(outcome, spec)->end, RefreshEnd::Complete) << spec.toStdString();
    }
}

TEST_F(WeeklyRefreshTest, OpenResultsDecideWhetherToWait)
{
    // BLOD fails to open, MING has nothing new, SLOP has everything cached.
    faults("[Status]\r\nSequence=12\r\n[Open.BLOD]\r\nResult=-502\r\n[Open.SLOP]\r\nDownloadCount=0\r\n");
    // With its folder gone, the emulator has no file to select for MING and the open returns -1.
    QDir(home.filePath(QStringLiteral("feed/JV/MING"))).removeRecursively();
    const ServiceOutcome outcome = runWeeklyRefresh(env);
    EXPECT_EQ(outcome.exitCode, ExitNormal);

    EXPECT_EQ(resultOf(outcome, QStringLiteral("BLOD"))->end, RefreshEnd::NotOpened);
    EXPECT_EQ(resultOf(outcome, QStringLiteral("BLOD"))->openResult, -502);
    EXPECT_EQ(resultOf(outcome, QStringLiteral("MING"))->end, RefreshEnd::NotOpened);
    EXPECT_EQ(resultOf(outcome, QStringLiteral("MING"))->openResult, -1);
    EXPECT_EQ(resultOf(outcome, QStringLiteral("SLOP"))->end, RefreshEnd::NothingToDownload);
    // The files are still counted as readable; only the download count is 0, so no status call is
    // needed.
    EXPECT_EQ(resultOf(outcome, QStringLiteral("SLOP"))->readCount, filesPerSpec);
    // A close follows even a failed open, and none of the three kinds asks for a status.
    for (const char *spec : { "BLOD", "MING", "SLOP" })
        EXPECT_EQ(callsOf(QString::fromLatin1(spec)),
            QStringList({ QStringLiteral("open ") + QString::fromLatin1(spec), QStringLiteral("close") }))
            << spec;
    EXPECT_EQ(resultOf(outcome, QStringLiteral("YSCH"))->end, RefreshEnd::Complete);
    // Only the real error is reported as one; "nothing new" is normal.
    ASSERT_EQ(errorLines.size(), 1);
    EXPECT_EQ(errorLines[0], QStringLiteral("BLOD : JVOpenエラー -502 （ダウンロード失敗）"));
}

TEST_F(WeeklyRefreshTest, ExceptionsOfTheControlAreAbsorbedPerKind)
{
    // This close fault applies to every kind, whichever way its refresh ended.
    faults("[Status]\r\nSequence=12\r\n[Close]\r\nResult=-401\r\n");
    throwOnOpen = { QStringLiteral("TOKU") };
    throwOnStatus = { QStringLiteral("MING") };
    const ServiceOutcome outcome = runWeeklyRefresh(env);
    EXPECT_EQ(outcome.exitCode, ExitNormal);

    const RefreshResult *toku = resultOf(outcome, QStringLiteral("TOKU"));
    // The exception's text ends up in the result, and the run goes on with the next kind.
    EXPECT_EQ(toku->end, RefreshEnd::Raised);
    EXPECT_EQ(toku->error, QStringLiteral("open failed"));
    // After a throwing open the control is initialised once more, then closed.
    const QString init = QStringLiteral("init ") + serviceSoftwareId();
    // Index 0 is the init made before the first kind, so the slice starts at TOKU's own init. Its
    // last entry already belongs to BLOD.
    EXPECT_EQ(calls.mid(1, 5), QStringList({ init, QStringLiteral("open TOKU"), init, QStringLiteral("close"), init }));
    EXPECT_EQ(resultOf(outcome, QStringLiteral("MING"))->end, RefreshEnd::Raised);
    EXPECT_EQ(resultOf(outcome, QStringLiteral("BLOD"))->end, RefreshEnd::Complete);
    EXPECT_EQ(resultOf(outcome, QStringLiteral("YSCH"))->end, RefreshEnd::Complete);
    // A close error is reported with its kind (here after a complete download).
    EXPECT_EQ(resultOf(outcome, QStringLiteral("BLOD"))->closeResult, -401);
    // Only part of the text is searched for, because the other kinds add error lines of their own
    // in this run.
    EXPECT_TRUE(
        errorLines.join(QLatin1Char('\n'))
            .contains(QStringLiteral(
                "BLOD : ダウンロード完了（12ファイル）　JVCloseエラー -401 （JV-Link内部エラー）（終了エラー）")))
        << errorLines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(WeeklyRefreshTest, ControlThatCannotBeCreatedGivesTheFailureExitCode)
{
    // 999 - 3 × 256 = 231, so the outcome already carries the value that fits into one byte of
    // process status.
    EXPECT_EQ(ExitFailure, 999 % 256);
    const struct
    {
        const char *name;
        // Two days before the Saturday is Thursday 10 December: a control that cannot be created
        // is a failure even on a day without a refresh.
        QDateTime now;
        int failAt;
        bool throws;
        bool refreshRan;
    } cases[] = {
        { "not installed, weekday", saturday.addDays(-2), 1, false, false },
        { "not installed, Saturday", saturday, 1, false, false },
        { "creation throws", saturday, 1, true, false },
        { "the worker's control fails", saturday, 2, false, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        errorLines.clear();
        created = 0;
        clock.setNow(c.now);
        failCreationAt = c.failAt;
        if (c.throws)
            env.createControl
                = []() -> std::unique_ptr<DataLinkControl> { throw std::runtime_error("not registered"); };
        const ServiceOutcome outcome = runWeeklyRefresh(env);
        EXPECT_EQ(outcome.exitCode, ExitFailure);
        EXPECT_EQ(outcome.refreshRan, c.refreshRan);
        EXPECT_TRUE(calls.filter(QStringLiteral("open ")).isEmpty());
        ASSERT_EQ(errorLines.size(), 1);
        EXPECT_TRUE(errorLines[0].contains(QStringLiteral("JVDTLab.JVLink")));
        if (c.throws) {
            // The exception does not leave runWeeklyRefresh; its text is added to the error line.
            EXPECT_TRUE(errorLines[0].contains(QStringLiteral("not registered")));
        }
    }
}

TEST(FeedDataLinkFaults, StatusSequenceAndDownloadCountPerDataKind)
{
    test::TempProgramFolder home;
    // TOKU and RACE get two files each and BLOD one, all named later than the start time used
    // below.
    for (const char *name : { "TOKU/20240101000001-a.txt", "TOKU/20240101000002-b.txt", "BLOD/20240101000001-a.txt",
             "RACE/20240101000001-a.txt", "RACE/20240101000002-b.txt" })
        home.writeFile(QStringLiteral("feed/") + QString::fromLatin1(name), "TK00001\r\n");
    // The blank after the first comma is accepted: the second status still reads as 5.
    home.writeFile(QStringLiteral("feed/faults.ini"),
        "[Status.TOKU]\r\nSequence=0, 5,-3\r\n[Open.BLOD]\r\nResult=-504\r\n[Open.RACE]\r\nDownloadCount=1\r\n");
    FeedDataLink link(DataLinkFamily::NV, home.filePath(QStringLiteral("feed")));
    ASSERT_EQ(link.init(QStringLiteral("x")), 0);
    int reads = 0, downloads = 0;
    const QString from = QStringLiteral("20240101000000");
    // The last argument may be null when the caller has no use for the latest file time.
    ASSERT_EQ(link.open(QStringLiteral("TOKU"), from, 1, &reads, &downloads, nullptr), 0);
    // Without a DownloadCount entry every selected file counts as still to be downloaded.
    EXPECT_EQ(downloads, 2);
    EXPECT_EQ(link.status(), 0);
    // Scripted values are returned as they are, even above the two files that were opened.
    EXPECT_EQ(link.status(), 5);
    EXPECT_EQ(link.status(), -3);
    EXPECT_EQ(link.status(), -3) << "the last value repeats";
    (void)link.close();
    // The scripted result replaces a normal open, although BLOD has a matching file.
    EXPECT_EQ(link.open(QStringLiteral("BLOD"), from, 1, &reads, &downloads, nullptr), -504);

    // One of two files still to download: the cached one reads at once, the
    // other only after the status reported it (UmaConn answers -3 until then).
    ASSERT_EQ(link.open(QStringLiteral("RACE"), from, 1, &reads, &downloads, nullptr), 0);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(downloads, 1);
    QByteArray record;
    QString file;
    EXPECT_GT(link.read(&record, &file), 0);
    // -1 marks the end of the first file, not the end of the data.
    EXPECT_EQ(link.read(&record, &file), -1);
    EXPECT_EQ(link.read(&record, &file), -3);
    // RACE has no scripted sequence, so the emulator reports its own progress. Reaching 1 of 1
    // releases the second file for the read below.
    EXPECT_EQ(link.status(), 1);
    EXPECT_GT(link.read(&record, &file), 0);
    (void)link.close();
}
