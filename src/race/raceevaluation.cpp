/*
 * Takes a race through odds, index values with blend weights, win rates, then hit rates and
 * expected values, each step leaving its results in the same TRace for later steps. EvaluateRace
 * chains the steps and keeps their result codes; a caller running them singly must keep this order
 * and check the codes itself.
 */
#include "race/raceevaluation.h"

#include "base/resultcodes.h"
#include "race/raceindex.h"

namespace mirvek {

RaceEvaluationSettings RaceEvaluationSettings::fromConfig(const TConfig &config, double exponent)
{
    RaceEvaluationSettings s;
    s.exponent = exponent;
    s.probability = raceProbabilitySettings(config);
    s.probability.blend = [](TRace &race) { race.ComputeBlendedValues(); };
    s.correction = raceHitRateCorrection(config);
    return s;
}

int LoadRaceOdds(TRace &race, bool central, const RaceOddsRequest &request, const ProbabilitySettings &probability)
{
    // A listed request ends in this branch, so shares and estimated have no effect on it. A type
    // that is not on sale still counts as Ok: {1, 4} with 単勝 closed gives 0, where LoadAllOdds
    // gives -902.
    if (!request.betTypes.empty()) {
        for (int t : request.betTypes) {
            if (race.LoadOddsOf(t, central) == rc::Failed)
                return rc::Failed;
        }
        return rc::Ok;
    }
    const int result = race.LoadAllOdds(central);
    if (result != rc::Ok)
        return result;
    if (request.shares)
        ComputeCombinedShares(race, central, probability);
    // The flags are tested separately, so a request with estimated must set shares too.
    if (request.estimated)
        EstimateOddsFromShares(race, probability);
    return rc::Ok;
}

int LoadRaceIndexes(TRace &race, RaceIndexSource &indexes)
{
    indexes.loadIndexValues(race);
    return indexes.blendWeights(race);
}

int ComputeRaceWinRates(TRace &race, double exponent, const ProbabilitySettings &probability)
{
    const int result = ComputeWinRates(race, exponent, probability);
    if (result != rc::Ok)
        return result;
    ComputeRuleValues(race);
    RankByRuleValue(race);
    return rc::Ok;
}

void ComputeRaceProbabilities(
    TRace &race, int betTypes, int correctionMode, double multiplication, double subtraction, bool runnerRates)
{
    ComputeHitRatesAndExpectedValues(race, betTypes, correctionMode, multiplication, subtraction);
    if (runnerRates) {
        RankByRuleValue(race);
        ComputeRunnerRates(race);
    }
}

RaceEvaluation EvaluateRace(TRace &race, bool central, RaceIndexSource &indexes, const RaceEvaluationSettings &s)
{
    RaceEvaluation e;
    e.odds = LoadRaceOdds(race, central, s.odds, s.probability);
    // Only Failed stops here; after -902 the index values and win rates are still computed,
    // without new combined shares.
    if (e.odds == rc::Failed)
        return e;
    e.blend = LoadRaceIndexes(race, indexes);
    e.winRates = ComputeRaceWinRates(race, s.exponent, s.probability);
    if (e.winRates != rc::Ok)
        return e;
    ComputeRaceProbabilities(
        race, s.hitRateTypes, s.correction.mode, s.correction.multiplication, s.correction.subtraction, s.runnerRates);
    return e;
}

int LoadOddsWithShares(TRace &race, bool central, bool estimated, const ProbabilitySettings &settings)
{
    // betTypes stays empty, which selects the LoadAllOdds path.
    RaceOddsRequest request;
    request.shares = true;
    request.estimated = estimated;
    return LoadRaceOdds(race, central, request, settings);
}

} // namespace mirvek
