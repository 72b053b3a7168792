/*
 * Builds the chain of one race day and can replay a date through it. The data links feed the
 * import engines, these serve the real-time fetcher, and the fetcher and the bet building go to
 * the per-race processing that the run object is given. The parts point to one another inside a
 * single Impl, so their declaration order matters. Changed settings or another dispatch are
 * applied by building the processing anew. A replay with a hit report turns merging off for its
 * duration and then restores the configured option.
 */
#include "autovote/racedayrig.h"

#include "app/config.h"
#include "app/errorlog.h"
#include "autovote/autodrivesession.h"
#include "autovote/autohandleconfig.h"
#include "autovote/autohandlejoken.h"
#include "autovote/autoreport.h"
#include "autovote/importfetcher.h"
#include "autovote/processrace.h"
#include "autovote/racedaybets.h"
#include "autovote/racedaydata.h"
#include "autovote/replayhitreport.h"
#include "base/clock.h"
#include "import/datamodule.h"
#include "import/importengine.h"
#include "import/jvtables.h"
#include "import/nvtables.h"
#include "index/catalogue.h"
#include "index/indeximport.h"
#include "index/indexloader.h"
#include "simulation/simulationengine.h"

namespace mirvek {

namespace {

IndexStoreLoader indexLoaderOf(const RaceDayPlace &place)
{
    const TConfig &c = *place.config;
    return IndexStoreLoader(IndexBlendSettings::fromConfig(c), c.blendValid(), place.catalogue);
}

RaceEnvironment raceEnvironmentOf(const RaceDayPlace &place)
{
    RaceEnvironment env;
    env.programFolder = place.home;
    env.errorLog = place.errorLog;
    // Without a catalogue there are no index values, so the count is 0.
    env.indexItems = place.catalogue ? place.catalogue->count() : 0;
    env.database = place.database;
    env.messenger = place.messenger;
    return env;
}

/** The download client's lines go to the race log, indented under the race. */
class RunLogView final : public DownloadView
{
public:
    explicit RunLogView(AutoDriveRun &run)
        : m_run(run)
    { }
    void logLine(const QString &text) override
    {
        // The text may hold several lines; each becomes its own log entry, so the indent applies
        // to all of them.
        for (const QString &line : text.split(QStringLiteral("\r\n")))
            m_run.Log(line, 0, false, true);
    }

private:
    AutoDriveRun &m_run;
};

} // namespace

// Members are initialised in declaration order, and each stands after the ones its constructor
// uses: links and tables before the engines, the engines before the fetcher, and the fetcher
// before report and process. Destruction runs in reverse, so a user goes before what it points to.
// Keep this order when adding or moving a member.
struct RaceDayRig::Impl
{
    Impl(const RaceDayPlace &place, const TAutoHandleConfig &options, Clock *clock, bool simulatedClock)
        : place(place)
        , options(options)
        , jvLink(place.dataLink(DataLinkFamily::JV))
        , nvLink(place.dataLink(DataLinkFamily::NV))
        , jvTables(*place.database, place.errorLog, place.home)
        , nvTables(*place.database, place.errorLog, place.home)
        , jv(DataLinkFamily::JV, *jvLink, jvTables, *place.database, *place.config, place.errorLog, nullptr,
              [clock] { return clock->now(); })
        , nv(DataLinkFamily::NV, *nvLink, nvTables, *place.database, *place.config, place.errorLog, nullptr,
              [clock] { return clock->now(); })
        , day(&place.database->race(), &place.database->runners())
        , fetcher(&jv, &nv)
        , indexes(indexLoaderOf(place))
        , bets(raceEnvironmentOf(place), &indexes, simulationSettingsFromConfig(*place.config),
              RaceDayBetOptions::fromConfig(options))
        , settings(processSettings(options))
        , report(options, place.database, &fetcher, place.home, place.errorLog)
        , process(settings, &fetcher, &bets, &unsupported, &report)
        , run(place.home, clock, &day, place.errorLog)
    {
        // The feed serves what has been announced by the run's clock.
        jvLink->setClock(clock);
        nvLink->setClock(clock);
        // With a simulated clock there is no need to spend real time between real-time imports, so
        // both pauses are zero.
        if (simulatedClock) {
            jvTables.setRealtimeDayPause(0);
            nvTables.setRealtimeDayPause(0);
        }
        jv.initialise();
        nv.initialise();
        // Account numbers start at 1 while ipatAccounts starts at 0: account 1 takes entry 0 and
        // account 5 takes entry 4. Number 6 is the separate umacaAccount. process has already been
        // constructed when the names are filled in; the setDispatch call further down builds it
        // again from the completed settings.
        for (int a = 1; a <= 5; ++a)
            settings.accountNames[static_cast<size_t>(a)] = place.config->ipatAccounts[static_cast<size_t>(a - 1)].name;
        settings.accountNames[6] = place.config->umacaAccount.name;
        // Without a catalogue the three download objects stay null, and process is given a null
        // index refresh.
        if (place.catalogue) {
            const IndexProviderHosts hosts
                = place.indexProviders ? *place.indexProviders : IndexProviderHosts::load(place.home);
            download = std::make_unique<TDownload>(
                *place.config, *place.catalogue, place.errorLog, hosts, [clock] { return clock->now().date(); });
            download->setClock(clock);
            download->setView(&logView);
            if (!place.indexServerBase.isEmpty())
                download->setIndexServerBase(place.indexServerBase);
            indexImport = std::make_unique<IndexImport>(*download, *place.catalogue, *place.config, place.errorLog);
            DataLinkControl *link = jvLink.get();
            const QString home = place.home;
            TErrorLog *errors = place.errorLog;
            // The callback holds a pointer to the run and reads the meeting date when it is
            // called, so it does not freeze the date present while the rig is built.
            AutoDriveRun *day = &run;
            RunLogView *view = &logView;
            indexRefresh = std::make_unique<DownloadRaceIndexRefresh>(*indexImport, *download,
                IndexBlendSettings::fromConfig(*place.config), settings.jvLinkInstalled, options.DownloadSisu,
                [link, home, errors, day, view] {
                    return importMiningRecords(
                        *link, home, errors, QString(), day->options().meetingDate,
                        [view](const QString &text) { view->logLine(text); }, [] { return false; });
                });
            // A server address given in the place is used as it is; only an empty one still has to
            // be resolved.
            indexRefresh->setResolveServer(place.indexServerBase.isEmpty());
        }
        // Has to come after the index refresh is created, since setDispatch hands that pointer to
        // process.
        setDispatch(&unsupported);
        // This address stays valid for the life of the rig: setDispatch assigns a new value into
        // process and does not move it.
        run.setProcessor(&process);
        run.setJudge(&report);
    }

    /** The per-race processing over a vote dispatch, with the index refresh. */
    void setDispatch(VoteDispatch *dispatch)
    {
        // The assignment replaces the whole object, so the index refresh has to be set again each
        // time.
        process = TAutoDriveRace(settings, &fetcher, &bets, dispatch, &report);
        process.setIndexRefresh(indexRefresh.get());
    }

    RaceDayPlace place;
    const TAutoHandleConfig &options;
    std::unique_ptr<DataLinkControl> jvLink, nvLink;
    TJVTables jvTables;
    TNVTables nvTables;
    ImportEngine jv, nv;
    DatabaseRaceDay day;
    ImportRealtimeFetcher fetcher;
    IndexStoreLoader indexes;
    TRaceDayBets bets;
    UnsupportedDispatch unsupported;
    // Edited after construction too; follow each edit with setDispatch, which rebuilds process
    // from it.
    ProcessSettings settings;
    TAutoReport report; ///< hit judgement and every report mail
    TAutoDriveRace process;
    AutoDriveRun run;
    RunLogView logView { run };
    std::unique_ptr<TDownload> download;
    std::unique_ptr<IndexImport> indexImport;
    std::unique_ptr<DownloadRaceIndexRefresh> indexRefresh;
};

RaceDayRig::RaceDayRig(const RaceDayPlace &place, const TAutoHandleConfig &options, Clock *clock, bool simulatedClock)
    : d(std::make_unique<Impl>(place, options, clock, simulatedClock))
{ }

// Defined here because unique_ptr needs the complete Impl to delete it.
RaceDayRig::~RaceDayRig() = default;

AutoDriveRun &RaceDayRig::run()
{
    return d->run;
}

RaceJudge *RaceDayRig::judge()
{
    return &d->report;
}

TRaceDayBets &RaceDayRig::bets()
{
    return d->bets;
}

bool RaceDayRig::blendUsable() const
{
    return d->indexes.blendUsable();
}

void RaceDayRig::setDispatch(VoteDispatch *dispatch)
{
    // Null goes back to the built-in dispatch, so process is not left without one.
    d->setDispatch(dispatch ? dispatch : &d->unsupported);
}

RunOptions RaceDayRig::runOptions(const QDate &date, bool testMode, const QStringList &conditionLines) const
{
    const TAutoHandleConfig &o = d->options;
    RunOptions ro;
    ro.meetingDate = date;
    ro.testMode = testMode;
    ro.leadSeconds = o.processingLeadSeconds();
    ro.judgementStartMinutes = o.TekichuHanteiStart;
    ro.judgementSpanMinutes = o.TekichuHanteiSpan;
    // The results mail needs both the general mail switch and its own option.
    ro.resultsMail = o.MailEnabled && o.MailAllSeisekiInfo;
    ro.kishuHenkoJogai = o.KishuHenkoJogai;
    ro.purchaseLimit = o.KonyuKingakuJogen;
    ro.plusAmount = o.ShushiPlus;
    ro.minusAmount = o.ShushiMinus;
    ro.conditionLines = conditionLines;
    return ro;
}

QString RaceDayRig::Replay(
    const QDate &date, const QStringList &conditionLines, bool hitReport, const QString &areaText)
{
    // Cleared first, so that a refused replay or one without a report does not show the path of an
    // earlier one.
    m_hitReportFile.clear();
    AutoDriveRun &run = d->run;
    const QString refused = run.Prepare(runOptions(date, false, conditionLines), AutoDriveRun::Mode::Replay);
    if (!refused.isEmpty())
        return refused;
    run.Log(QStringLiteral("********************************"), 0, false);
    run.Log(QStringLiteral(" シミュレーション開始"));
    run.Log(QStringLiteral("********************************"), 0, false);

    TReplayHitReport report;
    HaitoPayouts payouts(d->place.database, d->place.errorLog);
    QString area = areaText;
    if (hitReport) {
        // The report heading describes one condition: the first enabled line that can be loaded.
        // If there is none, a default-constructed condition is used. An area text given by the
        // caller wins over that condition's area name.
        TAutoHandleJoken first;
        for (const QString &line : conditionLines) {
            TAutoHandleJoken j;
            if (j.LoadFromLine(line) && j.rec.enabled) {
                first = j;
                break;
            }
        }
        if (area.isEmpty())
            area = TAutoHandleJoken::areaName(first.rec.tohyoArea);
        report.begin(date, first);
        // Every condition is printed on its own while the report is made.
        d->settings.nagashiMatome = false;
        // Rebuilds process with merging off; bets holds its own option and is set separately. Both
        // rebuilds in this method install the unsupported dispatch, so a caller that wants another
        // one sets it after the replay.
        d->setDispatch(&d->unsupported);
        d->bets.setNagashiMatome(false);
        // The sink captures local objects by reference, so it must be removed before Replay
        // returns. Its index refers to the run's race list, from which the course and race number
        // are taken.
        d->bets.setPrintedSink([&](const PrintedCondition &c) {
            const RaceKanriWork &race = run.races()[c.index];
            report.addCondition(payouts, date, race.courseCode, race.raceNo, c.betType, *c.bets);
        });
    }
    run.Replay();
    if (hitReport) {
        d->bets.setPrintedSink({});
        d->settings.nagashiMatome = d->options.NagashiMatome;
        d->bets.setNagashiMatome(d->options.NagashiMatome);
        d->setDispatch(&d->unsupported);
        report.finish();
        m_hitReportFile = TReplayHitReport::filePath(d->place.home, area);
        QString error;
        // A report that cannot be written goes to the error log and does not make the replay
        // itself fail.
        if (!report.save(m_hitReportFile, &error) && d->place.errorLog)
            d->place.errorLog->quietError(-999, QStringLiteral("自動運転 - 的中情報出力"), m_hitReportFile, error);
    }
    return {};
}

} // namespace mirvek
