#include "simulation/simulationengine.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <typeinfo>
#include <vector>

#include "app/codes.h"
#include "app/config.h"
#include "app/errorlog.h"
#include "base/messenger.h"
#include "base/resultcodes.h"
#include "import/datamodule.h"
#include "import/sqlitedb.h"
#include "index/catalogue.h"
#include "race/candidatebets.h"
#include "race/payouts.h"
#include "race/purchaselist.h"
#include "race/raceconfig.h"
#include "race/raceevaluation.h"
#include "simulation/betbuilder.h"
#include "simulation/conditioncheck.h"
#include "simulation/conditionset.h"
#include "simulation/racequery.h"
#include "simulation/subjecthorses.h"

namespace mirvek {

// --------------------------------------------------------------- settings

SimulationSettings simulationSettingsFromConfig(const TConfig &c)
{
    SimulationSettings s;
    s.raceTekichuRitsu100 = c.RaceTekichuRitsu100;
    s.haibunTekichuRitsuKubun = c.HaibunTekichuRitsuKubun;
    s.simulationEndSound = c.SimulationEndSound;
    s.simulationEndSoundFileName = c.SimulationEndSoundFileName;
    s.blendRatioUse = c.BlendRatioUSE;
    s.blendDescription = c.blendDescription();
    s.winRateAdjustmentDescription = c.tanshoRitsuChoseiDescription();
    s.probability = raceProbabilitySettings(c);
    // Must follow the assignment above, which would otherwise replace the callback.
    s.probability.blend = [](TRace &race) { race.ComputeBlendedValues(); };
    s.odds = raceOddsSettings(c);
    // Between 1 and 8 workers: a machine with 16 ideal threads gets 8. A value of 1 keeps the
    // whole run on the calling thread.
    s.threads = c.SimulationParallel ? std::clamp(QThread::idealThreadCount(), 1, 8) : 1;
    return s;
}

// ---------------------------------------------------------------- payouts

HaitoPayouts::HaitoPayouts(TdmdQX *database, TErrorLog *errorLog, quint32 types)
    : m_haito(std::make_unique<THaito>(database, errorLog))
{
    m_haito->setPayoutTypes(types);
}

HaitoPayouts::~HaitoPayouts() = default;

int HaitoPayouts::LoadPayouts(const QString &courseCode, int raceNumber, const QDate &date)
{
    return m_haito->LoadPayouts(courseCode, raceNumber, date);
}

int HaitoPayouts::PayoutOf(int betType, int first, int third, int second)
{
    if (betType >= 1 && betType <= 8 && !m_haito->readsPayoutsOf(betType) && m_haito->found()) {
        m_haito->setPayoutTypes(0);
        (void)m_haito->LoadPayouts(m_haito->courseCode(), m_haito->raceNumber(), m_haito->raceDate());
    }
    return static_cast<int>(std::clamp<qint64>(m_haito->PayoutOf(betType, first, third, second), 0, 2000000000));
}

// ----------------------------------------------------------------- engine

namespace {

/** The bet types whose payouts a run looks up: its own, or every type where substitutes may be bought. */
quint32 payoutTypesOf(const TSimulationJoken &j)
{
    const int betType = j.betType();
    return !j.daiyoEnabled && betType >= 1 && betType <= 8 ? 1U << betType : 0U;
}

} // namespace

/** One row of the race search. */
struct RaceRow
{
    QDate date;
    QString courseCode;
    int raceNumber = 0;
    int distance = 0;
    int trackCode = 0;
    // Both goings are kept because the track code decides later, in goingOf(), which one applies.
    int turfGoing = 0;
    int dirtGoing = 0;
    int registered = 0;
    int starters = 0;
};

namespace {

// Picks the going that fits the track: codes 10 to 22 and 51 to 59 use the turf value, 23 to 26
// and 29 the dirt value. Track 24 with turf 1 and dirt 3 gives 3. Any other track gives 0, which
// passes loadRace() only when all four goings are selected or the distance is 200.
int goingOf(int trackCode, int turf, int dirt)
{
    if ((trackCode >= 10 && trackCode <= 22) || (trackCode >= 51 && trackCode <= 59))
        return turf;
    if ((trackCode >= 23 && trackCode <= 26) || trackCode == 29)
        return dirt;
    return 0;
}

} // namespace

SimulationEnvironment SimulationEnvironment::of(const QString &programFolder, TdmdQX *database, TSisu *catalogue,
    TErrorLog *errorLog, Messenger *messenger, RaceIndexSource *indexes)
{
    // The race database is not set here; Impl::raceEnvironment() fills it from env.database.
    // Without a catalogue the number of index items is 0.
    SimulationEnvironment env;
    env.programFolder = programFolder;
    env.database = database;
    env.race.programFolder = programFolder;
    env.race.errorLog = errorLog;
    env.race.indexItems = catalogue ? catalogue->count() : 0;
    env.race.messenger = messenger;
    env.errorLog = errorLog;
    env.messenger = messenger;
    env.indexes = indexes;
    return env;
}

// The log takes its folder from m_env, since the parameter has already been moved from by then.
// This needs m_env to be declared before m_log.
SimulationEngine::SimulationEngine(SimulationEnvironment environment, SimulationSettings settings)
    : m_env(std::move(environment))
    , m_settings(std::move(settings))
    , m_log(m_env.programFolder)
{ }

SimulationEngine::~SimulationEngine() = default;

void SimulationEngine::playEndSound()
{
    // A sound that cannot play is not worth interrupting the user for: one
    // line in the error log, no message box.
    const QString &file = m_settings.simulationEndSoundFileName;
    // Checking for the file first lets the log tell a missing file from one that will not play.
    // Without a shell nothing is played and nothing is reported.
    QString problem;
    if (!QFileInfo(file).isFile())
        problem = QStringLiteral("終了音のファイルがありません ： %1").arg(file);
    else if (m_env.shell && !m_env.shell->playSound(file))
        problem = QStringLiteral("終了音を再生できません ： %1").arg(file);
    if (!problem.isEmpty() && m_env.errorLog)
        m_env.errorLog->quietError(rc::Unexpected, QStringLiteral("馬券購入シミュレーション"), QString(), problem);
}

/** One run: the condition set read once, the race model and the bet lists it reuses race after race. */
struct SimulationEngine::Impl
{
    /** What loading a race came to. */
    enum class Load { Ready, Skip, Abort };

    // Keeps references to the conditions, ranges, filter and payouts, not copies, so the caller's
    // objects must outlive the run.
    Impl(SimulationEngine &engine, const TSimulationJoken &j, const SearchRanges &ranges,
        const ExtractionFilter &filter, SimulationPayouts &payouts)
        : engine(engine)
        , env(engine.m_env)
        , settings(engine.m_settings)
        , j(j)
        , ranges(ranges)
        , filter(filter)
        , payouts(payouts)
        , race(true, raceEnvironment(engine.m_env))
        , candidates(env.errorLog)
    {
        betType = j.betType();
        composition = j.composition();
        race.setOddsSettings(settings.odds);
        bs.betType = betType;
        bs.composition = composition;
        bs.distribution = j.kingakuHaibunIndex;
        // Text that is not a number gives an amount of 0.
        bs.amount = j.haibunKingaku.trimmed().toInt();
        bs.substitutes = j.daiyoEnabled;
        bs.predictedOdds = j.oddsKubunIndex == 1;
        bs.correctionMode = j.tekichuRitsuChoseiOptionIndex;
        bs.multi = j.nagashiMulti;
        bs.stakeRounding = settings.haibunTekichuRitsuKubun;
        logOn = j.outputLog;
        subtract = fromFixed(toFixedPoint4(j.tekichuRitsuGensanKeisu));
        multiply = fromFixed(toFixedPoint4(j.tekichuRitsuChoseiKeisu));
        // With all four goings selected the going test is switched off, which also lets races
        // through whose going is unknown.
        allGoing = j.babaJotai[0] && j.babaJotai[1] && j.babaJotai[2] && j.babaJotai[3];
        plan.rules = parseSubjectRules(j, betType, composition);
        plan.correctionMode = bs.correctionMode;
        plan.subtract = subtract;
        plan.multiply = multiply;
        plan.substitutes = j.daiyoEnabled;
        odds = betOddsRequest(betType, composition, j.daiyoEnabled, bs.predictedOdds);
        // Created last, because it is handed the finished bs. A null log pointer stands for a run
        // without a log.
        builder = std::make_unique<BetBuilder>(
            race, candidates, purchases, filter, bs, logOn ? &engine.m_log : nullptr, env.errorLog);
    }

    // The engine's database replaces the one in the race settings, while the engine's error log is
    // used only if the race settings have none. Static, because it is called in the initializer
    // list before the members exist.
    static TRace::Environment raceEnvironment(const SimulationEnvironment &env)
    {
        TRace::Environment raceEnv = env.race;
        raceEnv.database = env.database;
        if (!raceEnv.errorLog)
            raceEnv.errorLog = env.errorLog;
        return raceEnv;
    }

    Load loadRace(const RaceRow &row);
    /** Only a race whose blend weights add up to 100 is evaluated. */
    bool weightTotalIs100() const { return std::abs(race.totalBlendWeight - 100.0) < 1e-9; }
    void writeLogBlock(const RaceRow &row);
    bool selectAndBuild();
    BoughtRace settle(const RaceRow &row, AggregationUnit unit);

    /** How far a race got. */
    enum class Step { Abort, Skipped, Evaluated, Bought };
    /**
     * One race from its loading to its settled bets (into *bought when the
     * step is Bought); evaluated() is called once the race counts as
     * evaluated, before its bets are built.
     */
    template <typename Evaluated>
    Step runRace(const RaceRow &row, AggregationUnit unit, BoughtRace *bought, Evaluated &&evaluated)
    {
        // Abort ends the whole run, Skip only this race. A skipped race gets no log block and does
        // not count as evaluated.
        const Load load = loadRace(row);
        if (load == Load::Abort)
            return Step::Abort;
        if (load == Load::Skip)
            return Step::Skipped;
        // Written before the weight test, so a race whose weights do not add up to 100 still
        // appears in the log, with that fact recorded.
        if (logOn)
            writeLogBlock(row);
        if (!weightTotalIs100())
            return Step::Skipped;
        evaluated();
        if (!selectAndBuild())
            return Step::Evaluated;
        *bought = settle(row, unit);
        return Step::Bought;
    }

    SimulationEngine &engine;
    const SimulationEnvironment &env;
    const SimulationSettings &settings;
    const TSimulationJoken &j;
    const SearchRanges &ranges;
    const ExtractionFilter &filter;
    SimulationPayouts &payouts;
    TRace race;
    TTempKaime candidates;
    TTohyoKaime purchases;
    HorseSets sets;
    BetBuildSettings bs;
    std::unique_ptr<BetBuilder> builder;
    HorseSelectionPlan plan;
    RaceOddsRequest odds;
    int betType = 0;
    Composition composition = Composition::Tsujo;
    bool logOn = false;
    bool allGoing = true;
    double subtract = 0;
    double multiply = 1;
    QByteArray combinationTexts;
};

// Collects the matching races in the query's order. *races must be empty on entry, because its
// size decides whether anything was found. A failed query gives Unexpected with an error log
// entry; an empty result gives NothingFound with a message.
int SimulationEngine::findRaces(const TSimulationJoken &j, const SearchRanges &ranges, std::vector<RaceRow> *races)
{
    const RaceQuery query = buildRaceQuery(j, ranges);
    SqliteStatement st = m_env.database->race().prepare(query.sql);
    bool ok = st.isValid();
    if (ok) {
        // SQLite numbers its parameters from 1, the value list from 0.
        for (int i = 0; i < query.values.size(); ++i)
            st.bind(i + 1, query.values.at(i));
        QHash<QString, int> col;
        for (int c = 0; c < st.columnCount(); ++c)
            col.insert(st.columnName(c), c);
        // The columns are looked up once; every race row reads them by number.
        const auto column = [&col](const char16_t *name) { return col.value(QString::fromUtf16(name), -1); };
        const int dateColumn = col.value(QStringLiteral("開催年月日"));
        const int courseColumn = col.value(QStringLiteral("競馬場コード"));
        const int numberColumns[] = { column(u"レース番号"), column(u"距離"), column(u"トラックコード"),
            column(u"芝馬場状態コード"), column(u"ダート馬場状態コード"), column(u"登録頭数"), column(u"出走頭数") };
        auto num = [&st](int c) {
            // A negative number marks a column the result does not have; its value reads as 0.
            if (c < 0)
                return 0;
            // Plain ASCII (every stored number) is read from the bytes; anything
            // else goes through the text, which also trims wide spaces.
            const QByteArrayView bytes = st.columnUtf8(c);
            for (char ch : bytes) {
                if (static_cast<unsigned char>(ch) >= 0x80)
                    return st.columnText(c).trimmed().toInt();
            }
            return bytes.trimmed().toInt();
        };
        SqliteStatement::Step s;
        while ((s = st.step()) == SqliteStatement::Step::Row) {
            RaceRow r;
            r.date = st.columnDate(dateColumn);
            r.courseCode = st.columnText(courseColumn);
            r.raceNumber = num(numberColumns[0]);
            r.distance = num(numberColumns[1]);
            r.trackCode = num(numberColumns[2]);
            r.turfGoing = num(numberColumns[3]);
            r.dirtGoing = num(numberColumns[4]);
            r.registered = num(numberColumns[5]);
            r.starters = num(numberColumns[6]);
            races->push_back(r);
        }
        // The loop also ends when a step fails. Only Done means that all rows were read; otherwise
        // the rows gathered so far are abandoned and the search is reported as failed.
        ok = s == SqliteStatement::Step::Done;
    }
    if (!ok) {
        if (m_env.errorLog)
            m_env.errorLog->error(rc::Unexpected, QStringLiteral("馬券購入シミュレーション - 検索実行"),
                QStringLiteral("SQL文 = ") + query.sql, m_env.database->race().lastError());
        return rc::Unexpected;
    }
    if (races->empty()) {
        if (m_env.messenger)
            m_env.messenger->information(QStringLiteral("該当するレースがありません"));
        return rc::NothingFound;
    }
    return rc::Ok;
}

/** Going, payouts, entries and odds of one race, up to its index values and win rates. */
SimulationEngine::Impl::Load SimulationEngine::Impl::loadRace(const RaceRow &row)
{
    // At a distance of 200 the going is neither tested nor written to the race header.
    int going = 0;
    if (row.distance != 200) {
        going = goingOf(row.trackCode, row.turfGoing, row.dirtGoing);
        // The range test comes before the array access and keeps the index within 0 to 3. A going
        // of 2 is looked up in babaJotai[1].
        if (!allGoing && (going < 1 || going > 4 || !j.babaJotai[static_cast<size_t>(going - 1)]))
            return Load::Skip;
    }
    // settle() later asks for payouts without naming a race, so the ones loaded here must stay
    // current until this race is settled. Checking them first also spares the remaining loading
    // for a race that cannot be settled.
    if (payouts.LoadPayouts(row.courseCode, row.raceNumber, row.date) != rc::Ok)
        return Load::Skip;
    race.SetRace(row.courseCode, row.raceNumber, row.date);
    race.header.distance = row.distance;
    if (row.distance != 200)
        race.header.goingCode = going;
    race.SetHeadCounts(row.registered, row.starters);
    // Entries that cannot be loaded stop the whole run instead of skipping the race. On a worker
    // the message is merely counted, and the repeat on the calling thread shows it to the user.
    if (race.LoadEntriesForSimulation() != rc::Ok) {
        if (env.messenger)
            env.messenger->error(QStringLiteral("馬毎レース情報が正しくありません\r\n\r\n開催年月日：")
                + row.date.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral("\r\n") + QStringLiteral("競馬場：")
                + courseName(row.courseCode) + QStringLiteral("\r\n") + QStringLiteral("レース番号：")
                + QString::number(row.raceNumber));
        return Load::Abort;
    }

    const bool central = isCentralCourse(row.courseCode);
    // Of the possible results only Failed stops the run; with any other the race goes on to the
    // sales check.
    if (LoadRaceOdds(race, central, odds, settings.probability) == rc::Failed)
        return Load::Abort;
    if (!race.IsSold(betType))
        return Load::Skip;

    env.indexes->loadIndexValues(race);
    if (ranges.fillFilterActive()) {
        const int rate = race.header.fillRateText.trimmed().toInt();
        // The lower end is included and the upper is not: 50 to 80 accepts 50 and 79 but rejects
        // 80. A rate text that is not a number counts as 0. The experience filter below works the
        // same way.
        if (!(ranges.fillFrom <= rate && rate < ranges.fillTo))
            return Load::Skip;
    }
    if (ranges.experienceFilterActive()) {
        const int rate = race.header.experienceRateText.trimmed().toInt();
        if (!(ranges.experienceFrom <= rate && rate < ranges.experienceTo))
            return Load::Skip;
    }
    // A failure here skips the race before its log block is written, whereas weights that load but
    // miss 100 are dealt with in runRace() after logging.
    if (env.indexes->blendWeights(race) != rc::Ok)
        return Load::Skip;
    if (ComputeRaceWinRates(race, ranges.exponent, settings.probability) != rc::Ok)
        return Load::Skip;
    return Load::Ready;
}

/** The race's block of the simulation log: header, blend and the runners' index values, shares and win rates. */
void SimulationEngine::Impl::writeLogBlock(const RaceRow &row)
{
    // Uses values loadRace() has prepared, so it must run after it for the same race. The exponent
    // appears as typed in the conditions, not as the parsed number used in the calculation.
    RaceLogBlock b;
    b.date = row.date;
    b.courseName = courseName(row.courseCode);
    b.raceNumber = row.raceNumber;
    b.distance = row.distance;
    b.goingName = goingName(race.header.goingCode);
    b.starters = row.starters;
    b.blendRatioUse = settings.blendRatioUse;
    b.blendDescription = settings.blendDescription;
    b.exponentText = j.tanshoRitsuKeisu;
    b.adjustmentDescription = settings.winRateAdjustmentDescription;
    b.weightTotalIs100 = weightTotalIs100();
    fillRunnerRows(b, race, *env.indexes);
    engine.m_log.writeRaceBlock(b);
}

/**
 * Probabilities without correction for the subject horses, the subject
 * horses, then the run's correction and the bets; false when the race is
 * not bought.
 */
bool SimulationEngine::Impl::selectAndBuild()
{
    // Fills sets, which the builder uses below. The set object is a member reused from race to
    // race.
    SelectRaceHorses(race, betType, composition, plan, &sets);

    if (logOn)
        engine.m_log.writeOptionLines(bs.correctionMode, subtract, multiply, betTypeName(static_cast<BetType>(betType)),
            j.daiyoEnabled, bs.predictedOdds);
    // The purchase list is reused too. Without this, bets of the previous race would be counted
    // and settled again.
    purchases.ClearPurchases();
    // What was bought before a stop stays bought (a full list keeps its bets): the purchases decide.
    (void)builder->BuildCandidates(sets);
    if (purchases.count() == 0)
        return false;
    // Both total tests look at the purchases as first built, before stakes are respread. A race
    // refused here has already been counted as evaluated and simply has no bets.
    if (!filter.totalHitRateTest(race.header.AverageHitRate[1], toFixedPoint4(purchases.hitRateSum())))
        return false;
    if (!filter.TotalEvAccepts(toFixedPoint4(purchases.expectedValueTotal())))
        return false;
    // Equal payout needs the complete set of purchases, so stakes are respread at the end. If that
    // fails, the race is not bought.
    if (bs.distribution == TTempKaime::EqualPayout && builder->RespreadEqualPayout() != rc::Ok)
        return false;
    return true;
}

/** The bought race against its payouts. */
BoughtRace SimulationEngine::Impl::settle(const RaceRow &row, AggregationUnit unit)
{
    // Adds up stake, payout and hits from the purchases that selectAndBuild() left, using the
    // payouts loadRace() fetched. It must therefore run before the next race is loaded.
    BoughtRace bought;
    bought.date = row.date;
    bought.courseName = courseName(row.courseCode);
    bought.raceNumber = row.raceNumber;
    bought.purchases = purchases.count();
    bought.stake = purchases.totalStake();
    // The purchase list is text only where a row shows it; the buffer is kept
    // from race to race and written in place, with room for every purchase.
    const bool showList = unit == AggregationUnit::PerRace;
    // The texts are written through a raw pointer without a bounds check, so this room per
    // purchase has to cover the longest combination plus both extra characters.
    constexpr qsizetype entryRoom = CombinationTextRoom + 2; // with the blank and '*' in front
    combinationTexts.resize(showList ? purchases.count() * entryRoom : 0);
    char *const listStart = combinationTexts.data();
    char *listEnd = listStart;
    bool firstText = true;
    for (int i = 0; i < purchases.count(); ++i) {
        const PurchaseBet &p = purchases.at(i);
        const int pay = payouts.PayoutOf(p.betType, p.first, p.third, p.second);
        if (pay > 0) {
            // Payouts are per 100 staked: a stake of 300 at a payout of 1250 returns 3 × 1250 =
            // 3750. Widening to 64 bits before multiplying keeps large products from overflowing.
            bought.payout += static_cast<qint64>(p.stake / 100) * pay;
            ++bought.hits;
        }
        // A purchase with no stake is left out of the list, though it is included in the purchase
        // count and can count as a hit.
        if (showList && p.stake > 0) {
            if (!firstText)
                *listEnd++ = ' ';
            firstText = false;
            // The star marks a bet whose type differs from the type selected for the run.
            if (p.betType != betType)
                *listEnd++ = '*';
            listEnd = writeCombinationText(listEnd, static_cast<BetType>(p.betType), p.first, p.second, p.third);
        }
    }
    // Cuts the buffer back to what was actually written. Without a list both pointers are equal
    // and the length is 0.
    combinationTexts.truncate(listEnd - listStart);
    if (showList)
        bought.combinations = SimulationStatistics::combinationColumn(combinationTexts);
    return bought;
}

namespace {

/** Counts what a worker thread would have said: such a race is done again on the calling thread, which says it. */
class CountingMessenger : public Messenger
{
public:
    void error(const QString &) override { ++said; }
    void warning(const QString &) override { ++said; }
    void information(const QString &) override { ++said; }
    bool confirm(const QString &) override
    {
        // Declining is just a placeholder answer: the raised count causes the race to be repeated
        // where the user can be asked.
        ++said;
        return false;
    }
    int said = 0;
};

} // namespace

/**
 * A run's days spread over worker threads. Each worker has its own
 * connections, index source, payouts and race model over the same folder;
 * the calling thread takes the days' outcomes in order, so rows and totals
 * come out as from one thread. A race that has anything to say or log (or
 * throws) is done again by the caller, where messages and the log belong.
 * Workers run at most a few days ahead of the caller, which bounds memory.
 */
class SimulationEngine::DayPipeline
{
public:
    /** What a race came to on a worker thread. */
    struct RaceOutcome
    {
        /** Something to say, log or abort (or an exception): the calling thread does the race again. */
        bool redo = true;
        Impl::Step step = Impl::Step::Abort;
        BoughtRace bought;
    };

    explicit DayPipeline(AggregationUnit unit)
        : m_unit(unit)
    { }

    ~DayPipeline()
    {
        {
            // Taking the lock keeps a worker from missing the stop between testing its condition
            // and going to sleep. The threads are then joined before the data they use is
            // destroyed, also when the run is cancelled or throws.
            const std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread &t : m_threads)
            t.join();
    }
    DayPipeline(const DayPipeline &) = delete;
    DayPipeline &operator=(const DayPipeline &) = delete;

    /**
     * Starts the workers, each opening its connections on its own thread
     * while the caller looks up the races; they wait for begin().
     */
    void open(const SimulationEngine &engine, const TSimulationJoken &j, const SearchRanges &ranges,
        const ExtractionFilter &filter, int threads)
    {
        for (int i = 0; i < threads; ++i)
            m_workers.push_back(std::make_unique<Worker>(engine.m_env));
        m_window = 2 * m_workers.size() + 2;
        for (auto &w : m_workers) {
            m_threads.emplace_back([this, worker = w.get(), &engine, &j, &ranges, &filter] {
                const bool opened = worker->open(engine, j, ranges, filter);
                {
                    std::unique_lock lock(m_mutex);
                    ++m_opened;
                    m_openFailed = m_openFailed || !opened;
                    m_wake.notify_all();
                    if (!opened)
                        return;
                    m_wake.wait(lock, [&] { return m_begun || m_stop; });
                    if (m_stop)
                        return;
                }
                work(*worker);
            });
        }
    }

    /**
     * Hands the races to the workers once every one is open; false (the
     * pipeline is then of no use) when one could not open its connections or
     * the races span less than two days.
     */
    bool begin(const std::vector<RaceRow> &races)
    {
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [&] { return m_opened == m_workers.size(); });
        if (m_openFailed)
            return false;
        m_races = &races;
        size_t first = 0;
        for (size_t i = 1; i <= races.size(); ++i) {
            if (i == races.size() || races[i].date != races[first].date) {
                m_days.emplace_back(first, i);
                first = i;
            }
        }
        if (m_days.size() < 2)
            return false;
        m_done.resize(m_days.size());
        m_ready.assign(m_days.size(), false);
        m_begun = true;
        lock.unlock();
        m_wake.notify_all();
        return true;
    }

    size_t dayCount() const { return m_days.size(); }
    std::pair<size_t, size_t> dayRaces(size_t d) const { return m_days[d]; }

    /** Waits for the day's outcomes (one per race, in race order) and lets the workers go one day further. */
    std::vector<RaceOutcome> take(size_t d)
    {
        // Must be called once per day in ascending order: the outcomes are moved out, and m_taken
        // is set from d. Notifying wakes workers that were held back by the window.
        std::unique_lock lock(m_mutex);
        m_wake.wait(lock, [&] { return m_ready[d]; });
        std::vector<RaceOutcome> outcomes = std::move(m_done[d]);
        m_taken = d + 1;
        lock.unlock();
        m_wake.notify_all();
        return outcomes;
    }

private:
    /**
     * One read transaction over a worker's race and runner databases for a
     * day's races: the day is read from one snapshot, and the statements do
     * not each take and drop their own read lock.
     */
    class DayReadSnapshot
    {
    public:
        explicit DayReadSnapshot(TdmdQX &database)
        {
            for (SqliteDatabase *db : { &database.race(), &database.runners() }) {
                // A plain BEGIN in SQLite is deferred, so each database's snapshot starts with its
                // first read. A database that is closed or already in a transaction is left alone,
                // and just those begun here are committed later.
                if (db->isOpen() && !db->inTransaction() && db->exec(QStringLiteral("BEGIN")))
                    m_open.push_back(db);
            }
        }
        ~DayReadSnapshot()
        {
            for (SqliteDatabase *db : m_open)
                (void)db->exec(QStringLiteral("COMMIT"));
        }
        DayReadSnapshot(const DayReadSnapshot &) = delete;
        DayReadSnapshot &operator=(const DayReadSnapshot &) = delete;

    private:
        std::vector<SqliteDatabase *> m_open;
    };

    struct Worker
    {
        explicit Worker(const SimulationEnvironment &main)
            : errorLog(main.programFolder, false)
            , database(main.database->databaseFolder())
        {
            // Worker errors stay in this private log, where quiet() counts them, and no dialog is
            // opened from a worker thread.
            errorLog.keepInMemoryOnly();
            errorLog.setDialogFlag(false);
        }

        bool open(const SimulationEngine &main, const TSimulationJoken &j, const SearchRanges &ranges,
            const ExtractionFilter &filter)
        {
            indexes = main.m_env.indexes->forAnotherThread();
            if (!indexes || database.openAtStart(&messenger, &errorLog) != rc::Ok || quiet() != 0)
                return false;
            payouts = std::make_unique<HaitoPayouts>(&database, &errorLog, payoutTypesOf(j));
            SimulationEnvironment env = main.m_env;
            env.database = &database;
            env.race.database = &database;
            env.race.errorLog = &errorLog;
            env.race.messenger = &messenger;
            env.errorLog = &errorLog;
            env.messenger = &messenger;
            env.payouts = payouts.get();
            env.indexes = indexes.get();
            env.shell = nullptr;
            SimulationSettings settings = main.m_settings;
            settings.threads = 1;
            engine = std::make_unique<SimulationEngine>(std::move(env), std::move(settings));
            run = std::make_unique<Impl>(*engine, j, ranges, filter, *payouts);
            return true;
        }

        /** Messages and log lines so far. */
        qsizetype quiet() const { return messenger.said + errorLog.lines().size(); }

        RaceOutcome race(const RaceRow &row, AggregationUnit unit)
        {
            RaceOutcome o;
            // The counts run on from race to race, so it is the change during this race that shows
            // whether it had anything to say.
            const qsizetype before = quiet();
            try {
                // The callback is empty because the statistics belong to the calling thread, which
                // counts evaluated races from the returned step.
                o.step = run->runRace(row, unit, &o.bought, [] {});
            } catch (...) {
                // A fresh outcome has redo set and carries none of the half-finished results.
                return RaceOutcome {};
            }
            o.redo = o.step == Impl::Step::Abort || quiet() != before;
            return o;
        }

        // Members are destroyed in reverse order, so the run and the engine go before the
        // database, log and messenger they point to. Keep that order when adding members.
        CountingMessenger messenger;
        TErrorLog errorLog;
        TdmdQX database;
        std::unique_ptr<RaceIndexSource> indexes;
        std::unique_ptr<HaitoPayouts> payouts;
        std::unique_ptr<SimulationEngine> engine;
        std::unique_ptr<Impl> run;
    };

    void work(Worker &w)
    {
        for (;;) {
            size_t d = 0;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stop || m_next >= m_days.size() || m_next < m_taken + m_window; });
                if (m_stop || m_next >= m_days.size())
                    return;
                d = m_next++;
            }
            const auto [first, end] = m_days[d];
            std::vector<RaceOutcome> outcomes;
            outcomes.reserve(end - first);
            {
                const DayReadSnapshot snapshot(w.database);
                for (size_t i = first; i < end; ++i) {
                    if (m_stop.load(std::memory_order_relaxed))
                        return;
                    outcomes.push_back(w.race((*m_races)[i], m_unit));
                }
            }
            {
                const std::lock_guard lock(m_mutex);
                m_done[d] = std::move(outcomes);
                m_ready[d] = true;
            }
            m_wake.notify_all();
        }
    }

    const std::vector<RaceRow> *m_races = nullptr; ///< set by begin()
    const AggregationUnit m_unit;
    std::vector<std::pair<size_t, size_t>> m_days; ///< [first, end) race indexes per day
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::vector<RaceOutcome>> m_done;
    std::vector<bool> m_ready;
    size_t m_next = 0; ///< the next day a worker takes
    size_t m_taken = 0; ///< days the caller has taken
    size_t m_window = 0;
    size_t m_opened = 0; ///< workers done opening, whether or not they could
    bool m_openFailed = false;
    bool m_begun = false;
    std::atomic<bool> m_stop = false;
};

int SimulationEngine::Start(const TSimulationJoken &j, SimulationProgress *progress, const RowSink &rowSink)
{
    m_end = RunEnd::NotStarted;
    m_totals = {};
    m_evaluated = 0;
    m_workerThreads = 0;
    Messenger *msg = m_env.messenger;
    auto warn = [msg](const QString &t) {
        if (msg)
            msg->warning(t);
    };

    SearchRanges ranges;
    ExtractionFilter filter;
    if (!ValidateConditions(j, msg, m_env.errorLog, &ranges, &filter))
        return rc::Failed;
    const int betType = j.betType();
    const Composition composition = j.composition();
    if (const QString m = compositionMessage(betType, composition); !m.isEmpty()) {
        warn(m);
        return rc::Failed;
    }
    if (const QString m = subjectCheckBeforeRun(j, composition); !m.isEmpty()) {
        warn(m);
        return rc::Failed;
    }
    if (!m_env.database || !m_env.database->race().isOpen()) {
        if (msg)
            msg->error(QStringLiteral("レースデータベースが開かれていません"));
        return rc::Failed;
    }

    const AggregationUnit unit = static_cast<AggregationUnit>(j.shukeiTanniIndex);
    // Worker threads only where nothing but rows and totals comes out of a race: no
    // log, payouts and index source that can be opened again per thread. They
    // open their connections while the races are looked up here. (The races
    // outlive the pipeline, whose threads read them until it is gone.)
    std::vector<RaceRow> races;
    std::unique_ptr<DayPipeline> pipeline;
    if (m_settings.threads > 1 && !j.outputLog && !m_env.payouts && m_env.indexes && m_env.indexes->blendUsable()) {
        pipeline = std::make_unique<DayPipeline>(unit);
        pipeline->open(*this, j, ranges, filter, m_settings.threads);
    }
    if (const int found = findRaces(j, ranges, &races); found != rc::Ok)
        return found;

    // ---- RunSimulation ----
    std::unique_ptr<HaitoPayouts> ownPayouts;
    SimulationPayouts *payouts = m_env.payouts;
    if (!payouts) {
        ownPayouts = std::make_unique<HaitoPayouts>(m_env.database, m_env.errorLog, payoutTypesOf(j));
        payouts = ownPayouts.get();
    }
    Impl run(*this, j, ranges, filter, *payouts);
    m_log.start();

    // Period rows show the selected course (empty when none is chosen).
    const QString courseText = j.courseCode.isEmpty() ? QString() : courseName(j.courseCode);
    SimulationStatistics stats(unit, m_settings.raceTekichuRitsu100, courseText, rowSink);
    if (progress)
        progress->begin(static_cast<int>(races.size()));
    auto endRun = [&](RunEnd how) {
        if (progress)
            progress->end();
        m_end = how;
        m_evaluated = stats.evaluatedRaces();
        return how == RunEnd::Cancelled ? rc::Cancelled : rc::Failed;
    };

    if (!m_env.indexes || !m_env.indexes->blendUsable()) {
        if (msg)
            msg->error(QStringLiteral("指数ブレンド設定画面で指数の掛け合わせ方を設定してください"));
        return endRun(RunEnd::Aborted);
    }

    // One race on this thread; false when the run ends there.
    auto raceHere = [&](const RaceRow &row) {
        QString logError;
        if (!m_log.rollover(&logError))
            throw std::runtime_error(logError.toStdString());

        BoughtRace bought;
        const Impl::Step step = run.runRace(row, unit, &bought, [&] { stats.raceEvaluated(row.date); });
        if (step == Impl::Step::Bought)
            stats.raceBought(std::move(bought));
        return step != Impl::Step::Abort;
    };

    if (pipeline && !pipeline->begin(races))
        pipeline.reset();
    else if (pipeline)
        m_workerThreads = m_settings.threads;

    const RaceRow *current = nullptr;
    try {
        if (!pipeline) {
            for (const RaceRow &row : races) {
                current = &row;
                if (progress && progress->advance())
                    return endRun(RunEnd::Cancelled);
                if (!raceHere(row))
                    return endRun(RunEnd::Aborted);
            }
        }
        for (size_t d = 0; pipeline && d < pipeline->dayCount(); ++d) {
            std::vector<DayPipeline::RaceOutcome> outcomes = pipeline->take(d);
            const size_t first = pipeline->dayRaces(d).first;
            for (size_t i = 0; i < outcomes.size(); ++i) {
                const RaceRow &row = races[first + i];
                current = &row;
                if (progress && progress->advance())
                    return endRun(RunEnd::Cancelled);
                DayPipeline::RaceOutcome &o = outcomes[i];
                if (o.redo) {
                    if (!raceHere(row))
                        return endRun(RunEnd::Aborted);
                    continue;
                }
                if (o.step == Impl::Step::Evaluated || o.step == Impl::Step::Bought)
                    stats.raceEvaluated(row.date);
                if (o.step == Impl::Step::Bought)
                    stats.raceBought(std::move(o.bought));
            }
        }
    } catch (const std::exception &e) {
        if (m_env.errorLog && current)
            m_env.errorLog->error(rc::Unexpected, QStringLiteral("馬券購入シミュレーション - 統計処理"),
                QStringLiteral("開催日 = ") + current->date.toString(QStringLiteral("yyyy/MM/dd"))
                    + QStringLiteral("\r\n") + QStringLiteral("競馬場 = ") + current->courseCode
                    + QStringLiteral("\r\n") + QStringLiteral("レース番号 = ") + QString::number(current->raceNumber),
                QString::fromUtf8(typeid(e).name()) + QLatin1Char(' ') + QString::fromUtf8(e.what()));
        endRun(RunEnd::Aborted);
        return rc::Unexpected;
    }

    stats.finishPeriods();
    m_totals = stats.totals();
    if (progress)
        progress->end();
    m_end = RunEnd::Completed;
    m_evaluated = stats.evaluatedRaces();
    if (m_evaluated == 0)
        warn(QStringLiteral("シミュレーション可能なレースが1件もありません"));
    if (m_settings.simulationEndSound && !m_settings.simulationEndSoundFileName.isEmpty())
        playEndSound();
    QString logError;
    if (!m_log.writeFinal(&logError) && m_env.errorLog)
        m_env.errorLog->error(
            rc::Unexpected, QStringLiteral("馬券購入シミュレーション - 統計処理"), QString(), logError);
    return rc::Ok;
}

} // namespace mirvek
