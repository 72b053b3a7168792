// Cost of the per-race arithmetic on a full 18-runner field: hit rates per bet
// type, the whole evaluation chain, the per-runner figures and estimated odds.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include <QDate>

#include "race/evaluation.h"
#include "race/probability.h"
#include "race/race.h"

namespace {

using namespace mirvek;

// Times the probability and odds arithmetic on a synthetic 18-runner race held in memory. A
// benchmark takes its own race from makeField, runs the stages its target builds on before the
// loop, then repeats the target on the same object, so later rounds start from a race that already
// holds results. The full chain goes from win rates through hit rates to expected values and
// runner rates. One result cell goes to DoNotOptimize in each round so that the compiler cannot
// drop the work.
std::unique_ptr<TRace> makeField()
{
    auto race = std::make_unique<TRace>(true);
    race->SetRace(QStringLiteral("05"), 11, QDate(2024, 6, 2));
    race->SetHeadCounts(18, 18);
    // Integer division spreads the brackets: runner 3 gives 1 + 16 / 18 = 1, runner 4 gives 1 + 24
    // / 18 = 2 and runner 18 gives 1 + 136 / 18 = 8.
    for (int h = 1; h <= 18; ++h)
        race->runners[h].bracket = static_cast<quint8>(std::min(8, 1 + (h - 1) * 8 / 18));
    race->RebuildRunnerTables();
    race->header.winPlaceOddsLoaded = true;
    for (int t = 1; t <= 8; ++t)
        race->header.saleFlags[static_cast<std::size_t>(t)] = true;
    race->header.placePayCount = 3;
    race->header.returnRates.rates = { 80.0, 80.0, 77.5, 73.8, 77.5, 77.5, 75.0, 75.0, 72.5 };

    // The fixed seed gives the same odds on each run, so timings of two builds compare like with
    // like.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> odds(11, 99999);
    OddsTables &t = *race->odds;
    for (int i = 1; i <= 18; ++i) {
        // The remainder narrows the draw of 11 to 99999 down to 11 to 3010; the offset keeps the
        // odds above zero.
        t.tansho[i].odds = odds(rng) % 3000 + 11;
        t.fukusho[i].odds = odds(rng) % 500 + 10;
        for (int j = 1; j <= 18; ++j) {
            t.umaren[i][j].odds = odds(rng);
            t.wide[i][j].odds = odds(rng) % 20000 + 10;
            t.umatan[i][j].odds = odds(rng);
            for (int k = 1; k <= 18; ++k) {
                t.sanrenpuku[i][j][k].odds = odds(rng) * 3;
                t.sanrentan[i][j][k].odds = odds(rng) * 20;
            }
        }
    }
    // Starting b at a fills 36 pairs, a bracket paired with itself included.
    for (int a = 1; a <= 8; ++a)
        for (int b = a; b <= 8; ++b)
            t.wakuren[a][b].odds = odds(rng) % 10000 + 10;
    return race;
}

ProbabilitySettings settingsWithBlend()
{
    ProbabilitySettings s;
    // Stands in for index values: the rates climb from 1.7 for runner 1 to 13.6 for runner 18, so
    // no two runners tie.
    s.blend = [](TRace &race) {
        for (int h = 1; h <= 18; ++h)
            race.blendedRate[h] = 1.0 + h * 0.7;
    };
    return s;
}

void BM_ComputeHitRates(benchmark::State &state)
{
    auto race = makeField();
    const ProbabilitySettings s = settingsWithBlend();
    (void)ComputeWinRates(*race, 4.0, s);
    const int type = static_cast<int>(state.range(0));
    for (auto _ : state) {
        ComputeHitRates(*race, type, HitRateAsIs, 1.0, 0.0);
        benchmark::DoNotOptimize(race->odds->sanrentan[1][2][3].hitRate);
    }
}
// Each argument is passed on as the bet type and gets its own result row.
BENCHMARK(BM_ComputeHitRates)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(7)->Arg(8)->Arg(99);

void BM_ComputeHitRatesCorrected(benchmark::State &state)
{
    auto race = makeField();
    (void)ComputeWinRates(*race, 4.0, settingsWithBlend());
    for (auto _ : state) {
        ComputeHitRates(*race, betno::All, HitRateMultiply, 0.8, 0.0);
        benchmark::DoNotOptimize(race->odds->sanrentan[1][2][3].hitRate);
    }
}
BENCHMARK(BM_ComputeHitRatesCorrected);

// The chain a simulation runs for every race once the race and its odds are loaded.
void BM_FullEvaluation(benchmark::State &state)
{
    auto race = makeField();
    const ProbabilitySettings s = settingsWithBlend();
    for (auto _ : state) {
        (void)ComputeWinRates(*race, 4.0, s);
        ComputeRuleValues(*race);
        RankByRuleValue(*race);
        ComputeHitRates(*race, betno::All, HitRateAsIs, 1.0, 0.0);
        ComputeExpectedValues(*race, betno::All);
        // The ranking runs a second time after the expected values, so a round carries its cost
        // twice.
        RankByRuleValue(*race);
        ComputeRunnerRates(*race);
        benchmark::DoNotOptimize(race->odds->sanrentan[1][2][3].expectedValue);
    }
}
BENCHMARK(BM_FullEvaluation);

void BM_ComputeRunnerFigures(benchmark::State &state)
{
    auto race = makeField();
    (void)ComputeWinRates(*race, 4.0, settingsWithBlend());
    ComputeHitRates(*race, betno::All, HitRateAsIs, 1.0, 0.0);
    for (auto _ : state) {
        ComputeRunnerFigures(*race);
        benchmark::DoNotOptimize(race->runners[1].syntheticOdds[13]);
    }
}
BENCHMARK(BM_ComputeRunnerFigures);

void BM_EstimatedOdds(benchmark::State &state)
{
    auto race = makeField();
    ComputeRunnerFigures(*race);
    const ProbabilitySettings s;
    for (auto _ : state) {
        ComputeCombinedShares(*race, true, s);
        EstimateOddsFromShares(*race, s);
        benchmark::DoNotOptimize(race->odds->sanrentan[1][2][3].odds);
    }
}
BENCHMARK(BM_EstimatedOdds);

void BM_Substitutes(benchmark::State &state)
{
    auto race = makeField();
    (void)ComputeWinRates(*race, 4.0, settingsWithBlend());
    // Needed once as input; the loop then times the substitutes alone.
    ComputeHitRates(*race, betno::All, HitRateAsIs, 1.0, 0.0);
    ComputeExpectedValues(*race, betno::All);
    for (auto _ : state) {
        ComputeSubstitutes(*race, betno::Tansho, 3, false, 30000, 0, 0);
        benchmark::DoNotOptimize(race->substitutes[0].expectedValue);
    }
}
BENCHMARK(BM_Substitutes);

} // namespace

BENCHMARK_MAIN();
