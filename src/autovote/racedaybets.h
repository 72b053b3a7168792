#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

#include "autovote/processrace.h"
#include "race/race.h"
#include "simulation/simulationengine.h"

namespace mirvek {

class RaceIndexSource;
class TAutoHandleConfig;
class TAutoHandleJoken;
class TTempKaime;
class TTohyoKaime;

/** The race-day options the bets of a condition depend on. */
struct RaceDayBetOptions
{
    std::array<bool, 9> substitutes {}; ///< DaiyoEnabled per bet type 1..8
    bool umaTanOnly1 = false; ///< Daiyo1_UmaTanOnly
    bool umaTanOnly4 = false; ///< Daiyo4_UmaTanOnly
    bool logDetail = true; ///< LogDetailOutput
    int stakeRounding = 2; ///< HaibunTekichuRitsuKubun
    bool nagashiMatome = true; ///< NagashiMatome: the bets are printed per account after merging
    bool jvLinkInstalled = true;

    static RaceDayBetOptions fromConfig(const TAutoHandleConfig &options);
};

/** One printed condition of a race, for the replay's hit report. */
struct PrintedCondition
{
    int index = 0; ///< race entry
    int gridRow = 0;
    int betType = 0;
    const TTohyoKaime *bets = nullptr; ///< the bets in their order
};

/**
 * The race day's bets through the same race pipeline and bet building as the
 * backtest: the race is read with its real-time going, scratches and jockey
 * changes, and for each condition the odds, the win rates with the
 * condition's exponent, the subject horses, the candidates and the totals
 * tests, each step logged as the race day logs it.
 */
class TRaceDayBets final : public RaceDayEvaluation
{
public:
    TRaceDayBets(RaceEnvironment race, RaceIndexSource *indexes, SimulationSettings program, RaceDayBetOptions options);
    ~TRaceDayBets() override;

    int LoadRace(AutoDriveRun &run, int index, QString *reason) override;
    void LoadIndexes(AutoDriveRun &run, int index) override;
    void CurrentCourse(AutoDriveRun &run, int index, int *track, int *distance, QString *courseKind) override;
    int BuildConditionBets(AutoDriveRun &run, int index, int slot, ConditionBets *bets) override;

    /** Called for every printed condition (the replay's hit report). */
    void setPrintedSink(std::function<void(const PrintedCondition &)> sink) { m_printed = std::move(sink); }
    void setNagashiMatome(bool on) { m_options.nagashiMatome = on; }
    const RaceDayBetOptions &options() const { return m_options; }
    TRace &race() { return *m_race; }

private:
    int build(AutoDriveRun &run, int index, const TAutoHandleJoken &j, int gridRow, ConditionBets *bets);
    void logBlend(AutoDriveRun &run, const TAutoHandleJoken &j);
    void print(AutoDriveRun &run, int index, const TAutoHandleJoken &j, int gridRow, ConditionBets *bets);

    std::unique_ptr<TRace> m_race;
    std::unique_ptr<TTempKaime> m_candidates;
    std::unique_ptr<TTohyoKaime> m_purchases;
    RaceIndexSource *m_indexes;
    SimulationSettings m_program;
    RaceDayBetOptions m_options;
    std::function<void(const PrintedCondition &)> m_printed;
};

} // namespace mirvek
