#include "autovote/autodrivesession.h"

#include <QDir>

#include "app/config.h"
#include "app/errorlog.h"
#include "autovote/autohandleconfig.h"
#include "autovote/conditionfile.h"
#include "autovote/processrace.h"
#include "autovote/racedayrig.h"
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
    TAutoHandleConfig options(home, nullptr, &messenger, &log);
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
    RaceDayRig rig(place, options, m_clock, m_request.simulatedClock);
    AutoDriveRun &run = rig.run();
    run.setLineSink(m_sink);
    if (replay) {
        const QString refused = rig.Replay(date, conditions.lines, m_request.hitReport);
        m_logFile = run.logFilePath();
        m_hitReportFile = rig.hitReportFile();
        if (!refused.isEmpty()) {
            say(refused);
            return static_cast<int>(DriveEnd::StartRefused);
        }
        return static_cast<int>(run.endReason() == DriveEnd::Cancelled ? DriveEnd::Cancelled : DriveEnd::AllDone);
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
