#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "race/raceevaluation.h"
#include "simulation/conditioncheck.h"
#include "simulation/conditionset.h"
#include "simulation/subjecthorses.h"

namespace mirvek {

class SimulationLog;
class TErrorLog;
class TRace;
class TTempKaime;
class TTohyoKaime;

/** The inputs of a race's bet building, fixed for a run. */
struct BetBuildSettings
{
    int betType = 1;
    Composition composition = Composition::Tsujo;
    int distribution = 0; ///< 0 均等買い, 1 的中率買い, 2 均等払い戻し
    std::int32_t amount = 100; ///< unit price, or the race amount with 均等払い戻し
    bool substitutes = false;
    bool predictedOdds = false;
    int correctionMode = 0;
    bool multi = false; ///< NagashiMulti
    int stakeRounding = 0; ///< HaibunTekichuRitsuKubun: 0 up, 1 down, 2 nearest
    bool restrictedSubstitutes = false; ///< substitute sets only of 馬単 (the race day's 馬単のみ options)
    bool capOn = false; ///< buy within capAmount by capRule (the race day's cap amount)
    int capRule = 0; ///< 0 all or nothing, 1 highest hit rates first
    std::int64_t capAmount = 0;
    HorseSet excluded; ///< horses no bet may contain (the race day's jockey changes); 枠連 is not filtered
};

/** The odds the bets of a bet type need (shared by the backtest and the race day). */
RaceOddsRequest betOddsRequest(int betType, Composition composition, bool substitutes, bool predicted);

/** What the horse selection of a race needs besides the bet settings. */
struct HorseSelectionPlan
{
    std::vector<SubjectRuleLimits> rules; ///< parseSubjectRules of the condition
    int correctionMode = 0; ///< 0 none, 1 subtract, 2 scale
    double subtract = 0;
    double multiply = 1;
    bool substitutes = false;
};

/**
 * The step between the win rates and the bets, shared by the backtest and
 * the race day: hit rates and expected values without correction, the
 * subject horses, then the hit rates again with the condition's correction.
 */
void SelectRaceHorses(
    TRace &race, int betType, Composition composition, const HorseSelectionPlan &plan, HorseSets *sets);

/**
 * Calls visit on every combination of a bet type that the composition takes
 * from the horse sets, in the order the bets are evaluated. Numbers are
 * (first, second, third), 0 where unused; brackets for 枠連, where
 * liveInBracket[b] is the number of live runners of bracket b.
 * @return the first result of visit other than 0, else 0; *sortAfter says
 *         whether the candidates are to be sorted by combination afterwards.
 */
[[nodiscard]] int enumerateCombinations(int betType, Composition composition, int runnerCount, const HorseSets &sets,
    bool multi, const std::array<int, 9> &liveInBracket, const std::function<int(int, int, int)> &visit,
    bool *sortAfter = nullptr);

/**
 * Builds and buys the bets of one simulated race: enumerates, tests and
 * stakes the combinations, replaces them by substitute tickets where those
 * pay better, and turns the candidates into purchases.
 */
class BetBuilder
{
public:
    BetBuilder(TRace &race, TTempKaime &candidates, TTohyoKaime &purchases, const ExtractionFilter &filter,
        const BetBuildSettings &settings, SimulationLog *log = nullptr, TErrorLog *errorLog = nullptr);

    /** Fills the candidate list, then the purchase list. @return 0 or the first other result met. */
    [[nodiscard]] int BuildCandidates(const HorseSets &sets);
    /** @return 0, -906 (candidate list full), -999. */
    [[nodiscard]] int EvaluateCombination(int betType, int first, int second, int third);
    /** @return 0, -902 (no candidates), -906 (purchase list full), -999. */
    [[nodiscard]] int DecidePurchases(int betType);
    /** Spreads the race amount over the purchases with equal payout. @return 0, -902, -999. */
    [[nodiscard]] int RespreadEqualPayout();

private:
    /** EvaluateCombination for a bet type known to be sold. */
    [[nodiscard]] int evaluateSold(int betType, int first, int second, int third);
    [[nodiscard]] int evaluate(int betType, int first, int second, int third);
    /** The cell of a valid combination taken as a candidate when it passes the expected value and odds. */
    [[nodiscard]] int takeCell(int betType, const OddsCell &cell, int a, int b, int c);
    /** Substitute tickets are tried for each combination as it is evaluated. */
    bool trySubstitutes() const;
    void logEvaluationError(int betType, int first, int second, int third, const QString &what);

    TRace &m_race;
    TTempKaime &m_candidates;
    TTohyoKaime &m_purchases;
    const ExtractionFilter &m_filter;
    BetBuildSettings m_settings;
    SimulationLog *m_log;
    TErrorLog *m_errorLog;
};

} // namespace mirvek
