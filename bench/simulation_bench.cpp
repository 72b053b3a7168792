/*
 * Times bet building on one synthetic race, and separately the bare enumeration of combinations.
 * Race, filter and builder are set up once outside the timed loop; each pass then refills the same
 * purchase list, with or without a log. The counters are read after the loop and show how much one
 * pass produced.
 */
#include <benchmark/benchmark.h>

#include "race/candidatebets.h"
#include "race/purchaselist.h"
#include "race/race.h"
#include "simulation/betbuilder.h"
#include "simulation/conditioncheck.h"
#include "simulation/simulationlog.h"

using namespace mirvek;

namespace {

/** An 18-runner race with odds, hit rates and expected values in every ３連単 and 馬連 cell. */
std::unique_ptr<TRace> fullRace()
{
    auto race = std::make_unique<TRace>(true);
    race->SetRace(QStringLiteral("05"), 11, QDate(2024, 5, 26));
    race->SetHeadCounts(18, 18);
    // Two runners share a bracket up to 8, and the cap puts the rest there: runner 17 gives 18 / 2
    // = 9, so 15 to 18 all land in bracket 8.
    for (int h = 1; h <= 18; ++h)
        race->runners[h].bracket = static_cast<quint8>((h + 1) / 2 > 8 ? 8 : (h + 1) / 2);
    race->RebuildRunnerTables();
    for (int a = 1; a <= 18; ++a)
        for (int b = 1; b <= 18; ++b) {
            if (a == b)
                continue;
            // An unordered pair is filled once, under its smaller number first.
            if (a < b)
                race->odds->umaren[a][b] = { 50 + a * b, 10000 + a * 100, 900000 + b * 1000 };
            // Order counts here, giving 18 * 17 * 16 = 4896 cells; 1-2-3 gets { 1006, 2003,
            // 1000500 }.
            for (int c = 1; c <= 18; ++c)
                if (c != a && c != b)
                    race->odds->sanrentan[a][b][c] = { 1000 + a * b * c, 2000 + c, 1000000 + a * 500 };
        }
    return race;
}

ExtractionFilter filter()
{
    TSimulationJoken j;
    j.kakeshikiIndex = 7;
    j.haibunKingaku = QStringLiteral("100");
    j.kitaichi1 = QStringLiteral("100");
    SearchRanges r;
    ExtractionFilter f;
    checkConditions(j, &r, &f);
    return f;
}

// The heaviest bet building of a run: every ordered triple of 18 runners.
void BM_BuildCandidatesSanrentan18(benchmark::State &state)
{
    auto race = fullRace();
    TTempKaime candidates;
    TTohyoKaime purchases;
    const ExtractionFilter f = filter();
    BetBuildSettings s;
    s.betType = 8;
    const bool withLog = state.range(0) != 0;
    SimulationLog log(QStringLiteral("/unused"));
    BetBuilder builder(*race, candidates, purchases, f, s, withLog ? &log : nullptr);
    for (auto _ : state) {
        // Resetting is part of the timed work. Without clearing, purchases from earlier passes
        // could carry over into the next one.
        log.start();
        purchases.ClearPurchases();
        benchmark::DoNotOptimize(builder.BuildCandidates({}));
    }
    state.counters["purchases"] = purchases.count();
    state.counters["log lines"] = static_cast<double>(log.lines().size());
}
BENCHMARK(BM_BuildCandidatesSanrentan18)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_EnumerateSanrentan24(benchmark::State &state)
{
    for (auto _ : state) {
        int n = 0;
        (void)enumerateCombinations(8, Composition::Tsujo, 24, {}, false, {}, [&n](int, int, int) {
            ++n;
            return 0;
        });
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_EnumerateSanrentan24)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
