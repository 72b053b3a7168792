#include "autovote/autodrivesession.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include "app/config.h"
#include "app/errorlog.h"
#include "autovote/autohandleconfig.h"
#include "autovote/conditionfile.h"
#include "autovote/autohandlejoken.h"
#include "autovote/importfetcher.h"
#include "autovote/netvotelibrary.h"
#include "autovote/processrace.h"
#include "autovote/racedaydata.h"
#include "autovote/votedispatch.h"
#include "autovote/votejournal.h"
#include "autovote/votinglog.h"
#include "base/inifile.h"
#include "platform/cardvotelibrary.h"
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

bool usesCard(const QStringList &conditionLines)
{
    for (const QString &line : conditionLines) {
        TAutoHandleJoken j;
        if (j.LoadFromLine(line) && j.rec.enabled && j.rec.patNo == 6)
            return true;
    }
    return false;
}

} // namespace

QString netvoteLibraryPath(const TConfig &config)
{
    return config.NetvoteLibrary.trimmed().isEmpty() ? NetvoteLibrary::defaultPath() : config.NetvoteLibrary.trimmed();
}

QString cardvoteLibraryPath(const TConfig &config)
{
    return CardvoteLibrary::defaultPath(config.CardvoteLibrary);
}

bool cardSiteIsLocal(const QString &programFolder)
{
    IniFile ini(QDir(programFolder).filePath(QStringLiteral("cardvote.ini")));
    ini.load();
    const QString host
        = QUrl(ini.readString(QStringLiteral("Site"), QStringLiteral("UmacaUrl")).trimmed()).host().toLower();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1");
}

QString votingStartRefusal(const TConfig &config, const QStringList &conditionLines, bool liveConfirmed)
{
    // The card library moves money unless its site is the local one of tests and demos.
    for (qsizetype i = 0; i < conditionLines.size(); ++i) {
        TAutoHandleJoken j;
        if (!j.LoadFromLine(conditionLines[i]) || !j.rec.enabled || j.rec.patNo != 6)
            continue;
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

    const bool voting = !replay && !m_request.testMode;
    const QString refusal = voting ? votingStartRefusal(config, conditions.lines, m_request.live) : QString();
    if (!refusal.isEmpty()) {
        say(refusal);
        return static_cast<int>(DriveEnd::StartRefused);
    }
    NetvoteLibrary library;
    QString libraryProblem;
    const QString libraryPath = netvoteLibraryPath(config);
    if (voting) {
        if (library.load(libraryPath, &libraryProblem))
            library.setHost(home, m_clock);
        else
            say(libraryProblem + QStringLiteral("（中央競馬のレースは投票されません）"));
        say((library.isPaper() ? QStringLiteral("ペーパー投票 ： ") : QStringLiteral("実投票 ： ")) + libraryPath);
    }
    VoteJournal journal(votingLogFolder(home), date);
    QString journalProblem;
    if (voting && !journal.load(&journalProblem)) {
        say(QStringLiteral("投票記録（ジャーナル）を読めないため開始できません ： ") + journalProblem);
        return static_cast<int>(DriveEnd::StartRefused);
    }
    // Account 6 votes through the card library; it finds its settings and logs
    // through MIRVEK_HOME, so it must see this program folder.
    CardvoteLibrary cardLibrary;
    QString cardProblem;
    if (voting && usesCard(conditions.lines)) {
        qputenv("MIRVEK_HOME", QFile::encodeName(home));
        if (!cardLibrary.load(cardvoteLibraryPath(config)))
            cardProblem = cardLibrary.error();
        say((cardSiteIsLocal(home) ? QStringLiteral("ペーパー投票（UMACA） ： ")
                                   : QStringLiteral("実投票（UMACA） ： "))
            + cardLibrary.fileName() + (cardProblem.isEmpty() ? QString() : QStringLiteral("\r\n") + cardProblem));
    }
    DispatchSettings dispatchSettings;
    dispatchSettings.retryCount = options.TohyoRetryCount;
    dispatchSettings.retryWaitSeconds = options.RetryWaitTime;
    TVoteDispatch dispatch(config, dispatchSettings, &library, nvLink.get(), &journal, &log);
    dispatch.setLibraryProblem(libraryProblem);
    dispatch.setCardLibrary(&cardLibrary, cardProblem);
    ProcessSettings settings;
    settings.retryCount = options.TsushinRetryCount;
    settings.retryWaitSeconds = options.RetryWaitTime;
    settings.courseChangeCancel = options.CourseHenkoCancel;
    TAutoDriveRace process(settings, &fetcher, &evaluation, &dispatch);
    AutoDriveRun run(home, m_clock, &day, &log);
    run.setProcessor(&process);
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

    if (voting)
        TVoteDispatch::ReportJournal(run, journal, &log);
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
