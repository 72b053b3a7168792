#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "index/indexloader.h"
#include "platform/shellservices.h"
#include "race/probability.h"
#include "race/race.h"
#include "race/raceindex.h"
#include "simulation/simulationlog.h"
#include "simulation/simulationstats.h"

namespace mirvek {

class Messenger;
class TErrorLog;
class THaito;
class TSisu;
class TdmdQX;
class TSimulationJoken;
struct RaceRow;
struct SearchRanges;

/** Payouts of a race: what one 100-yen bet returned. */
class SimulationPayouts
{
public:
    virtual ~SimulationPayouts() = default;
    /** 0 when the race has a payout row, -902 when it has none. */
    [[nodiscard]] virtual int LoadPayouts(const QString &courseCode, int raceNumber, const QDate &date) = 0;
    /** Yen per 100 yen, 0 when the combination did not pay. Unordered numbers come sorted. */
    virtual int PayoutOf(int betType, int first, int third, int second) = 0;
};

/** Payouts through THaito over the race database. */
class HaitoPayouts : public SimulationPayouts
{
public:
    /**
     * Reads the payouts of the bet types in `types` (bits 1..8); a payout
     * asked of another type has the race's row read again whole.
     */
    HaitoPayouts(TdmdQX *database, TErrorLog *errorLog, quint32 types = 0);
    ~HaitoPayouts() override;
    [[nodiscard]] int LoadPayouts(const QString &courseCode, int raceNumber, const QDate &date) override;
    int PayoutOf(int betType, int first, int third, int second) override;

private:
    std::unique_ptr<THaito> m_haito;
};

/** Progress and cancel of a run; the loop polls it once per race. */
class SimulationProgress
{
public:
    virtual ~SimulationProgress() = default;
    virtual void begin(int races) = 0;
    /** Advances by one race and lets pending events run; true when the user cancelled. */
    virtual bool advance() = 0;
    virtual void end() = 0;
};

/** The settings of the program a run reads. */
struct SimulationSettings
{
    bool raceTekichuRitsu100 = false;
    int haibunTekichuRitsuKubun = 0;
    bool simulationEndSound = false;
    QString simulationEndSoundFileName;
    bool blendRatioUse = false;
    QString blendDescription;
    QString winRateAdjustmentDescription;
    ProbabilitySettings probability;
    RaceOddsSettings odds;
    /** Threads the days of a run are spread over (rows and totals are the same); 1: the calling thread only. */
    int threads = 1;
};

class TConfig;
/** The run's settings as the configuration holds them. */
SimulationSettings simulationSettingsFromConfig(const TConfig &config);

/** What a run reaches besides the condition set. */
struct SimulationEnvironment
{
    QString programFolder;
    TdmdQX *database = nullptr; ///< the race search, entries and payouts
    TRace::Environment race; ///< for the race model (its database is set from the one above)
    TErrorLog *errorLog = nullptr;
    Messenger *messenger = nullptr;
    SimulationPayouts *payouts = nullptr; ///< default: THaito over the database
    RaceIndexSource *indexes = nullptr; ///< without one no race can be evaluated
    ShellServices *shell = nullptr; ///< plays the end sound; none on the console

    /** The usual case: one program folder, log and messenger for the run and its race model. */
    static SimulationEnvironment of(const QString &programFolder, TdmdQX *database, TSisu *catalogue,
        TErrorLog *errorLog, Messenger *messenger, RaceIndexSource *indexes);
};

/** How a run ended. */
enum class RunEnd { NotStarted, Completed, Cancelled, Aborted };

/**
 * The bet simulation: checks a condition set, searches its races, replays
 * each with its recorded odds and payouts, and reports rows and totals. The
 * screen and the console program share it; rows go to a sink as the eleven
 * cell texts of the result grid.
 */
class SimulationEngine
{
public:
    using RowSink = SimulationStatistics::RowSink;

    SimulationEngine(SimulationEnvironment environment, SimulationSettings settings);
    ~SimulationEngine();

    /**
     * The "シミュレーション" button without its window work: checks, race
     * search and the run. @return 0 for a completed run, -901 when cancelled,
     * -902 when no race matched, -900 when a check failed or the run ended
     * early (already reported), -999 on an unexpected failure (logged).
     */
    [[nodiscard]] int Start(const TSimulationJoken &conditions, SimulationProgress *progress, const RowSink &rows);

    RunEnd runEnd() const { return m_end; }
    /** Totals of the last completed run (for the screen and the hit report); empty when it did not complete. */
    const SimulationTotals &totals() const { return m_totals; }
    int evaluatedRaces() const { return m_evaluated; }
    /** Worker threads the last run's days were spread over; 0 when it ran on the calling thread alone. */
    int workerThreads() const { return m_workerThreads; }
    SimulationLog &log() { return m_log; }

private:
    struct Impl;
    class DayPipeline;
    /** The end sound of a completed run, or its error-log line. */
    void playEndSound();
    /** The race search of the conditions: 0, -902 when nothing matched (said), -999 on a database failure (logged). */
    [[nodiscard]] int findRaces(const TSimulationJoken &j, const SearchRanges &ranges, std::vector<RaceRow> *races);

    SimulationEnvironment m_env;
    SimulationSettings m_settings;
    SimulationLog m_log;
    SimulationTotals m_totals;
    RunEnd m_end = RunEnd::NotStarted;
    int m_evaluated = 0;
    int m_workerThreads = 0;
};

} // namespace mirvek
