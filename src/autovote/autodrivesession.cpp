#include "autovote/autodrivesession.h"

#include <QDir>

#include "app/config.h"
#include "app/errorlog.h"
#include "autovote/autohandleconfig.h"
#include "autovote/autoreport.h"
#include "autovote/conditionfile.h"
#include "autovote/importfetcher.h"
#include "autovote/processrace.h"
#include "autovote/racedaydata.h"
#include "base/clock.h"
#include "base/messenger.h"
#include "import/datamodule.h"
#include "import/importengine.h"
#include "import/jvtables.h"
#include "import/nvtables.h"
#include "index/openedprogram.h"
#include "platform/datalinkcontrol.h"

namespace mirvek {

namespace {

/** Messages of the settings and databases go to the message sink instead of a box. */
class SinkMessenger final : public Messenger
{
public:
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
        if (m_sink)
            m_sink(text);
    }
    std::function<void(const QString &)> m_sink;
};

} // namespace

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
    TdmdQX &dm = m_program.database();
    TAutoHandleConfig options(home, m_request.secrets, &messenger, &log);
    if (!options.Load())
        return 1;
    const ConditionFileContent conditions = readConditionFile(conditionListPath(home));
    if (!conditions.ok) {
        say(conditions.error);
        return static_cast<int>(DriveEnd::StartRefused);
    }
    for (const QString &s : conditions.skipped)
        say(QStringLiteral("読み飛ばしました ： ") + s);

    // The data services of the feed folders, as the import windows hold them.
    const std::unique_ptr<DataLinkControl> jvLink = m_program.dataLink(DataLinkFamily::JV);
    const std::unique_ptr<DataLinkControl> nvLink = m_program.dataLink(DataLinkFamily::NV);
    TJVTables jvTables(dm, &log, home);
    TNVTables nvTables(dm, &log, home);
    if (m_request.simulatedClock) {
        jvTables.setRealtimeDayPause(0);
        nvTables.setRealtimeDayPause(0);
    }
    Clock *clock = m_clock;
    const auto now = [clock]() { return clock->now(); };
    ImportEngine jv(DataLinkFamily::JV, *jvLink, jvTables, dm, config, &log, nullptr, now);
    ImportEngine nv(DataLinkFamily::NV, *nvLink, nvTables, dm, config, &log, nullptr, now);
    jv.initialise();
    nv.initialise();

    DatabaseRaceDay day(&dm.race(), &dm.runners());
    ImportRealtimeFetcher fetcher(&jv, &nv);
    PendingRaceDayEvaluation evaluation(&dm.race());
    UnsupportedDispatch dispatch;
    ProcessSettings settings;
    settings.retryCount = options.TsushinRetryCount;
    settings.retryWaitSeconds = options.RetryWaitTime;
    settings.courseChangeCancel = options.CourseHenkoCancel;
    TAutoReport report(options, &dm, &fetcher, home, &log);
    TAutoDriveRace process(settings, &fetcher, &evaluation, &dispatch, &report);
    AutoDriveRun run(home, m_clock, &day, &log);
    run.setProcessor(&process);
    run.setJudge(&report);
    run.setLineSink(m_sink);

    RunOptions ro;
    ro.meetingDate = date;
    ro.testMode = m_request.testMode;
    ro.leadSeconds = options.processingLeadSeconds();
    ro.judgementStartMinutes = options.TekichuHanteiStart;
    ro.judgementSpanMinutes = options.TekichuHanteiSpan;
    ro.resultsMail = options.MailEnabled && options.MailAllSeisekiInfo;
    ro.kishuHenkoJogai = options.KishuHenkoJogai;
    ro.purchaseLimit = options.KonyuKingakuJogen;
    ro.plusAmount = options.ShushiPlus;
    ro.minusAmount = options.ShushiMinus;
    ro.conditionLines = conditions.lines;

    const QString refused = run.Prepare(ro, replay ? AutoDriveRun::Mode::Replay : AutoDriveRun::Mode::Live);
    if (!refused.isEmpty()) {
        say(refused);
        return static_cast<int>(DriveEnd::StartRefused);
    }
    say(QStringLiteral("対象開催日：") + date.toString(QStringLiteral("yyyy/MM/dd")));
    say(QStringLiteral("投票候補レース数： ") + QString::number(run.candidateCount()));
    say(QStringLiteral("投票候補のべレース数： ") + QString::number(run.matchTotal()));

    if (replay) {
        run.Log(QStringLiteral("********************************"), 0, false);
        run.Log(QStringLiteral(" シミュレーション開始"));
        run.Log(QStringLiteral("********************************"), 0, false);
        const bool done = run.Replay();
        m_logFile = run.logFilePath();
        return static_cast<int>(done ? DriveEnd::AllDone : DriveEnd::Cancelled);
    }

    run.Start();
    while (run.Tick()) {
        m_clock->wait(10'000);
        if (m_interrupted && m_interrupted())
            run.Cancel();
    }
    m_logFile = run.logFilePath();
    return static_cast<int>(run.endReason());
}

} // namespace mirvek
