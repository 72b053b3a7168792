/*
 * Carries out a whole run for a caller without a window, from reading the settings and the
 * condition file to an exit status. A replay goes through the rig and returns early. A live run
 * must pass votingStartRefusal and open its voting channels before the run is prepared, started
 * and ticked to its end. Test mode takes the same path but leaves out the refusal check and the
 * channels. Messages go to m_message and the run's log lines to m_sink.
 */
#include "autovote/autodrivesession.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include "app/config.h"
#include "app/errorlog.h"
#include "autovote/autohandleconfig.h"
#include "autovote/autoreport.h"
#include "autovote/conditionfile.h"
#include "autovote/autohandlejoken.h"
#include "autovote/netvotelibrary.h"
#include "autovote/processrace.h"
#include "autovote/racedayrig.h"
#include "autovote/votingchannels.h"
#include "base/inifile.h"
#include "platform/cardvotelibrary.h"
#include "base/clock.h"
#include "base/messenger.h"
#include "import/datamodule.h"
#include "index/openedprogram.h"

namespace mirvek {

namespace {

/** Messages of the settings and databases go to the message sink instead of a box. */
class SinkMessenger final : public Messenger
{
public:
    // confirm answers yes because nobody is there to be asked, so code using this messenger goes
    // ahead at each question.
    explicit SinkMessenger(std::function<void(const QString &)> sink)
        : m_sink(std::move(sink))
    { }
    void information(const QString &text) override { put(text); }
    void warning(const QString &text) override { put(text); }
    void error(const QString &text) override { put(text); }
    bool confirm(const QString &) override { return true; }

private:
    void put(const QString &text)
    {
        // Calling an empty std::function throws, so without a receiver the text is dropped.
        if (m_sink)
            m_sink(text);
    }
    std::function<void(const QString &)> m_sink;
};

} // namespace

// Looks for an enabled row with account 6, the card account; run passes the answer on when it
// opens the channels. Disabled or unreadable rows do not count.
bool usesCard(const QStringList &conditionLines)
{
    for (const QString &line : conditionLines) {
        TAutoHandleJoken j;
        if (j.LoadFromLine(line) && j.rec.enabled && j.rec.patNo == 6)
            return true;
    }
    return false;
}

// A setting of blanks counts as unset. The checks and the question below all take the path from
// here, so they speak of the same library.
QString netvoteLibraryPath(const TConfig &config)
{
    return config.NetvoteLibrary.trimmed().isEmpty() ? NetvoteLibrary::defaultPath() : config.NetvoteLibrary.trimmed();
}

QString cardvoteLibraryPath(const TConfig &config)
{
    return CardvoteLibrary::defaultPath(config.CardvoteLibrary);
}

// Compares the host alone, in lower case, so port and path play no part and a longer name that
// merely contains "localhost" does not match. An address without a host matches none of the three
// and counts as a real site.
bool cardSiteIsLocal(const QString &programFolder)
{
    IniFile ini(QDir(programFolder).filePath(QStringLiteral("cardvote.ini")));
    ini.load();
    const QString host
        = QUrl(ini.readString(QStringLiteral("Site"), QStringLiteral("UmacaUrl")).trimmed()).host().toLower();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1");
}

// Returns an empty string when voting may start, else the message. Real voting needs two separate
// consents, LiveVoting in the settings and liveConfirmed for this start, and the settings are
// tested first. The card site and the vote library are checked one after the other, so passing the
// first does not excuse the second.
QString votingStartRefusal(const TConfig &config, const QStringList &conditionLines, bool liveConfirmed)
{
    // The card library moves money unless its site is the local one of tests and demos.
    for (qsizetype i = 0; i < conditionLines.size(); ++i) {
        TAutoHandleJoken j;
        if (!j.LoadFromLine(conditionLines[i]) || !j.rec.enabled || j.rec.patNo != 6)
            continue;
        // The first enabled card row decides for all of them, since they share one site; hence the
        // break here and below. Its index plus 1 is the row number shown, so index 2 is reported
        // as row 3.
        if (cardSiteIsLocal(config.programFolder()))
            break;
        const QString what = QStringLiteral("抽出条件（") + QString::number(i + 1)
            + QStringLiteral("）行目の投票口座6（UMACA）は cardvote.ini の投票サイトで実際に投票します。");
        if (!config.LiveVoting)
            return what + QStringLiteral("mirvek.ini の [Vote] LiveVoting=1 が必要です");
        if (!liveConfirmed)
            return what + QStringLiteral("よろしければ --live を付けて起動して下さい");
        break;
    }
    const QString path = netvoteLibraryPath(config);
    if (NetvoteLibrary::isPaperLibrary(path))
        return {};
    if (!config.LiveVoting)
        return QStringLiteral("投票ライブラリ（") + path
            + QStringLiteral("）で実際に投票するには mirvek.ini の [Vote] LiveVoting=1 が必要です");
    if (!liveConfirmed)
        return QStringLiteral("投票ライブラリ（") + path
            + QStringLiteral("）で実際に投票します。よろしければ --live を付けて起動して下さい");
    return {};
}

// An empty result means that no question is needed, because the paper library does not vote with
// real money.
QString liveVotingQuestion(const TConfig &config)
{
    const QString path = netvoteLibraryPath(config);
    if (NetvoteLibrary::isPaperLibrary(path))
        return {};
    // Account numbers start at 1 and the array at 0, so account 3 reads ipatAccounts[2]. A number
    // outside 1 to 5 is shown as not selected and never reaches the array.
    const int n = config.selectedAccount;
    const QString account = n >= 1 && n <= 5
        ? QString::number(n) + QStringLiteral("（") + config.ipatAccounts[n - 1].name + QStringLiteral("）")
        : QStringLiteral("未選択");
    return QStringLiteral("ペーパー投票ではなく、実際のお金で投票します。\r\n投票ライブラリ：") + path
        + QStringLiteral("\r\n投票口座：") + account + QStringLiteral("\r\nよろしいですか？");
}

ProcessSettings processSettings(const TAutoHandleConfig &options)
{
    ProcessSettings settings;
    settings.retryCount = options.TsushinRetryCount;
    settings.retryWaitSeconds = options.RetryWaitTime;
    settings.courseChangeCancel = options.CourseHenkoCancel;
    settings.nagashiMatome = options.NagashiMatome;
    return settings;
}

AutoDriveSession::AutoDriveSession(OpenedProgram &program, SessionRequest request, Clock *clock)
    : m_program(program)
    , m_request(std::move(request))
    , m_clock(clock)
{ }

int AutoDriveSession::run()
{
    const QString home = m_program.root();
    const QDate date = m_request.date;
    const bool replay = m_request.replay;
    auto say = [this](const QString &text) {
        if (m_message)
            m_message(text);
    };
    SinkMessenger messenger(m_message);
    TConfig &config = m_program.config();
    TErrorLog &log = *m_program.errorLog();
    TAutoHandleConfig options(home, m_request.secrets, &messenger, &log);
    // Returns 1, which is none of the DriveEnd values, so a caller can tell unreadable settings
    // from a refused start (4).
    if (!options.Load())
        return 1;
    const ConditionFileContent conditions = readConditionFile(conditionListPath(home));
    if (!conditions.ok) {
        say(conditions.error);
        return static_cast<int>(DriveEnd::StartRefused);
    }
    for (const QString &s : conditions.skipped)
        say(QStringLiteral("読み飛ばしました ： ") + s);

    RaceDayPlace place;
    place.home = home;
    place.config = &config;
    place.errorLog = &log;
    place.database = &m_program.database();
    place.catalogue = m_program.catalogue();
    place.messenger = &messenger;
    place.dataLink = [this](DataLinkFamily family) { return m_program.dataLink(family); };
    // The provider hosts are only set when the request names a server, and then all of them point
    // to it.
    if (!m_request.indexServer.isEmpty()) {
        IndexProviderHosts hosts = IndexProviderHosts::load(home);
        hosts.pointAllAt(m_request.indexServer);
        place.indexProviders = hosts;
    }
    RaceDayRig rig(place, options, m_clock, m_request.simulatedClock);
    AutoDriveRun &run = rig.run();
    // Set before Replay or Prepare so that no line of the run is missed.
    run.setLineSink(m_sink);
    if (replay) {
        // The replay branch returns before the channels are created, so it needs no voting
        // consent. The file names are taken before the refusal is tested, so they are set in both
        // outcomes.
        const QString refused = rig.Replay(date, conditions.lines, m_request.hitReport);
        m_logFile = run.logFilePath();
        m_hitReportFile = rig.hitReportFile();
        if (!refused.isEmpty()) {
            say(refused);
            return static_cast<int>(DriveEnd::StartRefused);
        }
        return static_cast<int>(run.endReason() == DriveEnd::Cancelled ? DriveEnd::Cancelled : DriveEnd::AllDone);
    }

    const bool voting = !m_request.testMode;
    const QString refusal = voting ? votingStartRefusal(config, conditions.lines, m_request.live) : QString();
    if (!refusal.isEmpty()) {
        say(refusal);
        return static_cast<int>(DriveEnd::StartRefused);
    }
    VotingChannels channels(home, config, &log, m_clock, options, m_program.dataLink(DataLinkFamily::NV));
    if (voting) {
        // Opened ahead of Prepare: when the channels are not available, the start is refused
        // without building the race list.
        if (!channels.open(date, say, rig.judge(), usesCard(conditions.lines)))
            return static_cast<int>(DriveEnd::StartRefused);
        // The rig receives the address of an object belonging to channels, so channels has to
        // exist for as long as the run is ticked.
        rig.setDispatch(&channels.dispatch());
    }

    const RunOptions ro = rig.runOptions(date, m_request.testMode, conditions.lines);
    const QString refused = run.Prepare(ro, AutoDriveRun::Mode::Live);
    if (!refused.isEmpty()) {
        say(refused);
        return static_cast<int>(DriveEnd::StartRefused);
    }
    say(QStringLiteral("対象開催日：") + date.toString(QStringLiteral("yyyy/MM/dd")));
    say(QStringLiteral("投票候補レース数： ") + QString::number(run.candidateCount()));
    say(QStringLiteral("投票候補のべレース数： ") + QString::number(run.matchTotal()));

    // Prepare empties the run's log and totals, so whatever this adds to the run has to come after
    // it.
    if (voting)
        channels.reportJournal(run);
    run.Start();
    // An interruption is only looked at after the wait, and Cancel merely sets a flag. The loop
    // goes round once more so that Tick can log the cancellation, save the log and set the end
    // reason, giving exit status 130.
    while (run.Tick()) {
        m_clock->wait(10'000);
        if (m_interrupted && m_interrupted())
            run.Cancel();
    }
    channels.close();
    m_logFile = run.logFilePath();
    return static_cast<int>(run.endReason());
}

} // namespace mirvek
