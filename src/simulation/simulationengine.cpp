#include "simulation/simulationengine.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cmath>
#include <exception>
#include <stdexcept>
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
#include "race/payouts.h"
#include "race/candidatebets.h"
#include "race/purchaselist.h"
#include "race/raceconfig.h"
#include "simulation/betbuilder.h"
#include "simulation/conditioncheck.h"
#include "simulation/racequery.h"
#include "simulation/conditionset.h"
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
    s.probability.blend = [](TRace &race) { race.ComputeBlendedValues(); };
    s.odds = raceOddsSettings(c);
    return s;
}

// ---------------------------------------------------------------- payouts

HaitoPayouts::HaitoPayouts(TdmdQX *database, TErrorLog *errorLog)
    : m_haito(std::make_unique<THaito>(database, errorLog))
{ }

HaitoPayouts::~HaitoPayouts() = default;

int HaitoPayouts::LoadPayouts(const QString &courseCode, int raceNumber, const QDate &date)
{
    return m_haito->LoadPayouts(courseCode, raceNumber, date);
}

int HaitoPayouts::PayoutOf(int betType, int first, int third, int second)
{
    return static_cast<int>(std::clamp<qint64>(m_haito->PayoutOf(betType, first, third, second), 0, 2000000000));
}

// ---------------------------------------------------------------- indexes

ModelIndexSource::ModelIndexSource(const IndexBlendSettings &blend, bool blendValid, const TSisu *catalogue)
    : m_blend(blend)
    , m_valid(blendValid)
    , m_catalogue(catalogue)
{ }

void ModelIndexSource::loadIndexValues(TRace &race)
{
    race.LoadIndexValues(m_blend);
}

int ModelIndexSource::blendWeights(TRace &race)
{
    return race.ComputeBlendWeights(m_blend);
}

QList<QPair<int, QString>> ModelIndexSource::logColumns(const TRace &race) const
{
    // The blended items this race has data of, in catalogue order.
    QList<QPair<int, QString>> out;
    if (!m_catalogue)
        return out;
    for (int p = 0; p < std::min(m_catalogue->count(), race.indexItemCount()); ++p) {
        const QString code = m_catalogue->codeAt(p);
        if (m_blend.isBlended(code) && race.indexPresent[static_cast<size_t>(p)])
            out.append({ p, code });
    }
    return out;
}

// ----------------------------------------------------------------- engine

namespace {

/** One row of the race search. */
struct RaceRow
{
    QDate date;
    QString courseCode;
    int raceNumber = 0;
    int distance = 0;
    int trackCode = 0;
    int turfGoing = 0;
    int dirtGoing = 0;
    int registered = 0;
    int starters = 0;
};

int goingOf(int trackCode, int turf, int dirt)
{
    if ((trackCode >= 10 && trackCode <= 22) || (trackCode >= 51 && trackCode <= 59))
        return turf;
    if ((trackCode >= 23 && trackCode <= 26) || trackCode == 29)
        return dirt;
    return 0;
}

/** Odds types read with substitutes for the 通常 composition and real odds. */
std::vector<int> substituteOddsTypes(int betType)
{
    switch (betType) {
    case 1:
        return { 1, 6, 8 };
    case 2:
        return { 2, 5 };
    case 3:
        return { 3, 4, 6 };
    case 4:
        return { 4, 3, 6 };
    case 5:
        return { 5, 7 };
    case 6:
        return { 6, 8 };
    case 7:
        return { 7, 8 };
    default:
        return { 8 };
    }
}

} // namespace

SimulationEnvironment SimulationEnvironment::of(const QString &programFolder, TdmdQX *database, TSisu *catalogue,
    TErrorLog *errorLog, Messenger *messenger, SimulationIndexSource *indexes)
{
    SimulationEnvironment env;
    env.programFolder = programFolder;
    env.database = database;
    env.race.programFolder = programFolder;
    env.race.errorLog = errorLog;
    env.race.catalogue = catalogue;
    env.race.messenger = messenger;
    env.errorLog = errorLog;
    env.messenger = messenger;
    env.indexes = indexes;
    return env;
}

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
    QString problem;
    if (!QFileInfo(file).isFile())
        problem = QStringLiteral("終了音のファイルがありません ： %1").arg(file);
    else if (m_env.shell && !m_env.shell->playSound(file))
        problem = QStringLiteral("終了音を再生できません ： %1").arg(file);
    if (!problem.isEmpty() && m_env.errorLog)
        m_env.errorLog->quietError(rc::Unexpected, QStringLiteral("馬券購入シミュレーション"), QString(), problem);
}

int SimulationEngine::Start(const TSimulationJoken &j, SimulationProgress *progress, const RowSink &rowSink)
{
    m_end = RunEnd::NotStarted;
    m_totals = {};
    m_evaluated = 0;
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

    // The race search.
    const RaceQuery query = buildRaceQuery(j, ranges);
    std::vector<RaceRow> races;
    {
        SqliteStatement st = m_env.database->race().prepare(query.sql);
        bool ok = st.isValid();
        if (ok) {
            for (int i = 0; i < query.values.size(); ++i)
                st.bind(i + 1, query.values.at(i));
            QHash<QString, int> col;
            for (int c = 0; c < st.columnCount(); ++c)
                col.insert(st.columnName(c), c);
            auto num = [&](const char16_t *name) {
                const int c = col.value(QString::fromUtf16(name), -1);
                return c < 0 ? 0 : st.columnText(c).trimmed().toInt();
            };
            SqliteStatement::Step s;
            while ((s = st.step()) == SqliteStatement::Step::Row) {
                RaceRow r;
                r.date = st.columnDate(col.value(QStringLiteral("開催年月日")));
                r.courseCode = st.columnText(col.value(QStringLiteral("競馬場コード")));
                r.raceNumber = num(u"レース番号");
                r.distance = num(u"距離");
                r.trackCode = num(u"トラックコード");
                r.turfGoing = num(u"芝馬場状態コード");
                r.dirtGoing = num(u"ダート馬場状態コード");
                r.registered = num(u"登録頭数");
                r.starters = num(u"出走頭数");
                races.push_back(r);
            }
            ok = s == SqliteStatement::Step::Done;
        }
        if (!ok) {
            if (m_env.errorLog)
                m_env.errorLog->error(rc::Unexpected, QStringLiteral("馬券購入シミュレーション - 検索実行"),
                    QStringLiteral("SQL文 = ") + query.sql, m_env.database->race().lastError());
            return rc::Unexpected;
        }
    }
    if (races.empty()) {
        if (msg)
            msg->information(QStringLiteral("該当するレースがありません"));
        return rc::NothingFound;
    }

    // ---- RunSimulation ----
    std::unique_ptr<HaitoPayouts> ownPayouts;
    SimulationPayouts *payouts = m_env.payouts;
    if (!payouts) {
        ownPayouts = std::make_unique<HaitoPayouts>(m_env.database, m_env.errorLog);
        payouts = ownPayouts.get();
    }
    TRace::Environment raceEnv = m_env.race;
    raceEnv.database = m_env.database;
    if (!raceEnv.errorLog)
        raceEnv.errorLog = m_env.errorLog;
    TRace race(true, raceEnv);
    race.setOddsSettings(m_settings.odds);
    TTempKaime candidates(m_env.errorLog);
    TTohyoKaime purchases;
    HorseSets sets;
    m_log.start();

    const AggregationUnit unit = static_cast<AggregationUnit>(j.shukeiTanniIndex);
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

    BetBuildSettings bs;
    bs.betType = betType;
    bs.composition = composition;
    bs.distribution = j.kingakuHaibunIndex;
    bs.amount = j.haibunKingaku.trimmed().toInt();
    bs.substitutes = j.daiyoEnabled;
    bs.predictedOdds = j.oddsKubunIndex == 1;
    bs.correctionMode = j.tekichuRitsuChoseiOptionIndex;
    bs.multi = j.nagashiMulti;
    bs.stakeRounding = m_settings.haibunTekichuRitsuKubun;
    const bool logOn = j.outputLog;
    BetBuilder builder(race, candidates, purchases, filter, bs, logOn ? &m_log : nullptr, m_env.errorLog);
    const double subtract = fromFixed(toFixedPoint4(j.tekichuRitsuGensanKeisu));
    const double multiply = fromFixed(toFixedPoint4(j.tekichuRitsuChoseiKeisu));
    const bool allGoing = j.babaJotai[0] && j.babaJotai[1] && j.babaJotai[2] && j.babaJotai[3];
    const bool predicted = bs.predictedOdds;

    const RaceRow *current = nullptr;
    try {
        for (const RaceRow &row : races) {
            current = &row;
            if (progress && progress->advance())
                return endRun(RunEnd::Cancelled);
            QString logError;
            if (!m_log.rollover(&logError))
                throw std::runtime_error(logError.toStdString());

            int going = 0;
            if (row.distance != 200) {
                going = goingOf(row.trackCode, row.turfGoing, row.dirtGoing);
                if (!allGoing && (going < 1 || going > 4 || !j.babaJotai[static_cast<size_t>(going - 1)]))
                    continue;
            }
            if (payouts->LoadPayouts(row.courseCode, row.raceNumber, row.date) != rc::Ok)
                continue;
            race.SetRace(row.courseCode, row.raceNumber, row.date);
            race.header.distance = row.distance;
            if (row.distance != 200)
                race.header.goingCode = going;
            race.SetHeadCounts(row.registered, row.starters);
            if (race.LoadEntriesForSimulation() != rc::Ok) {
                if (msg)
                    msg->error(QStringLiteral("馬毎レース情報が正しくありません\r\n\r\n開催年月日：")
                        + row.date.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral("\r\n")
                        + QStringLiteral("競馬場：") + courseName(row.courseCode) + QStringLiteral("\r\n")
                        + QStringLiteral("レース番号：") + QString::number(row.raceNumber));
                return endRun(RunEnd::Aborted);
            }

            const bool central = row.courseCode.toInt() <= 10;
            auto loadAll = [&]() {
                const int r = race.LoadAllOdds(central);
                if (r == rc::Ok && predicted) {
                    ComputeCombinedShares(race, central, m_settings.probability);
                    EstimateOddsFromShares(race, m_settings.probability);
                }
                return r;
            };
            int oddsResult = rc::Ok;
            if (composition == Composition::Tsujo && !predicted) {
                const std::vector<int> types
                    = j.daiyoEnabled ? substituteOddsTypes(betType) : std::vector<int> { betType };
                for (int t : types) {
                    const int r = race.LoadOddsOf(t, central);
                    if (r == rc::Failed) {
                        oddsResult = r;
                        break;
                    }
                }
            } else {
                oddsResult = loadAll();
            }
            if (oddsResult == rc::Failed)
                return endRun(RunEnd::Aborted);
            if (!race.IsSold(betType))
                continue;

            m_env.indexes->loadIndexValues(race);
            if (ranges.fillFilterActive()) {
                const int rate = race.header.fillRateText.trimmed().toInt();
                if (!(ranges.fillFrom <= rate && rate < ranges.fillTo))
                    continue;
            }
            if (ranges.experienceFilterActive()) {
                const int rate = race.header.experienceRateText.trimmed().toInt();
                if (!(ranges.experienceFrom <= rate && rate < ranges.experienceTo))
                    continue;
            }
            if (m_env.indexes->blendWeights(race) != rc::Ok)
                continue;
            if (ComputeWinRates(race, ranges.exponent, m_settings.probability) != rc::Ok)
                continue;
            ComputeRuleValues(race);
            RankByRuleValue(race);

            const bool weight100 = std::abs(race.totalBlendWeight - 100.0) < 1e-9;
            if (logOn) {
                RaceLogBlock b;
                b.date = row.date;
                b.courseName = courseName(row.courseCode);
                b.raceNumber = row.raceNumber;
                b.distance = row.distance;
                b.goingName = goingName(race.header.goingCode);
                b.starters = row.starters;
                b.blendRatioUse = m_settings.blendRatioUse;
                b.blendDescription = m_settings.blendDescription;
                b.exponentText = j.tanshoRitsuKeisu;
                b.adjustmentDescription = m_settings.winRateAdjustmentDescription;
                b.weightTotalIs100 = weight100;
                const auto columns = m_env.indexes->logColumns(race);
                for (const auto &c : columns)
                    b.indexLabels << indexLogLabel(c.second);
                for (int h = 1; h <= std::min(race.header.registeredCount, 24); ++h) {
                    RaceLogBlock::Runner r;
                    r.horse = h;
                    const RaceRunner &rr = race.runners[static_cast<size_t>(h)];
                    for (const auto &c : columns) {
                        const size_t p = static_cast<size_t>(c.first);
                        r.values.push_back(p < rr.indexValues.size() ? rr.indexValues[p] : 0.0);
                        r.shares.push_back(p < rr.indexShares.size() ? rr.indexShares[p] : 0.0);
                    }
                    r.winRate = fromFixed(rr.WinRate);
                    b.runners.push_back(r);
                }
                m_log.writeRaceBlock(b);
            }
            if (!weight100)
                continue;

            stats.raceEvaluated(row.date);

            // Probabilities: without correction for the subject horses, then with the run's correction.
            const bool allTypes = j.daiyoEnabled || composition != Composition::Tsujo || betType <= 2;
            const bool runnerRates = composition != Composition::Tsujo || betType <= 2;
            auto probabilities = [&](int mode, double m, double s) {
                const int types = allTypes ? betno::All : betType;
                ComputeHitRates(race, types, mode, m, s);
                ComputeExpectedValues(race, types);
                if (runnerRates) {
                    RankByRuleValue(race);
                    ComputeRunnerRates(race);
                }
            };
            probabilities(0, 1.0, 0.0);
            std::vector<SubjectRunner> subject(static_cast<size_t>(std::min(race.header.registeredCount, 24)));
            for (size_t i = 0; i < subject.size(); ++i) {
                const RaceRunner &rr = race.runners[i + 1];
                subject[i].ruleRank = rr.RuleRank;
                subject[i].winRate = rr.WinRate;
                subject[i].top2Rate = rr.top2Rate;
                subject[i].top3Rate = rr.top3Rate;
                if (const OddsCell *c = race.cell(1, static_cast<int>(i + 1)))
                    subject[i].tanshoEv = c->expectedValue;
            }
            SelectSubjectHorses(j, betType, composition, subject, race.header.AverageHitRate[1], &sets);
            if (!(composition != Composition::Tsujo && bs.correctionMode == 0))
                probabilities(bs.correctionMode, multiply, subtract);

            if (logOn)
                m_log.writeOptionLines(
                    bs.correctionMode, subtract, multiply, betTypeName(betType), j.daiyoEnabled, predicted);
            purchases.ClearPurchases();
            builder.BuildCandidates(sets);
            if (purchases.count() == 0)
                continue;
            if (!filter.totalHitRateTest(race.header.AverageHitRate[1], toFixedPoint4(purchases.hitRateSum())))
                continue;
            if (!filter.TotalEvAccepts(toFixedPoint4(purchases.expectedValueTotal())))
                continue;
            if (bs.distribution == TTempKaime::EqualPayout && builder.RespreadEqualPayout() != rc::Ok)
                continue;

            // Settlement.
            BoughtRace bought;
            bought.date = row.date;
            bought.courseName = courseName(row.courseCode);
            bought.raceNumber = row.raceNumber;
            bought.purchases = purchases.count();
            bought.stake = purchases.totalStake();
            QStringList texts;
            for (int i = 0; i < purchases.count(); ++i) {
                const PurchaseBet &p = purchases.at(i);
                const int pay = payouts->PayoutOf(p.betType, p.first, p.third, p.second);
                if (pay > 0) {
                    bought.payout += static_cast<qint64>(p.stake / 100) * pay;
                    ++bought.hits;
                }
                if (p.stake > 0)
                    texts << (p.betType != betType ? QStringLiteral("*") : QString())
                            + combinationText(p.betType, p.first, p.second, p.third);
            }
            if (unit == AggregationUnit::PerRace)
                bought.combinations = SimulationStatistics::combinationColumn(texts);
            stats.raceBought(bought);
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
