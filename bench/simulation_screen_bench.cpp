// A whole backtest through the simulation screen (shown, on the offscreen
// platform) against the same run through the engine alone, to see what the
// grid, the chart and the progress window add. Needs a program folder with
// imported racing and a usable blend in MIRVEK_BENCH_HOME and a condition
// file in MIRVEK_BENCH_SIM; without them it reports nothing.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTableWidget>
#include <QTimer>

#include <memory>

#include "app/config.h"
#include "app/errorlog.h"
#include "app/ui/messageboxmessenger.h"
#include "app/ui/progress.h"
#include "import/datamodule.h"
#include "index/catalogue.h"
#include "index/openedprogram.h"
#include "simulation/racequery.h"
#include "simulation/simulationengine.h"
#include "simulation/ui/simulationscreen.h"

using namespace mirvek;

namespace {

struct World
{
    QString home = qEnvironmentVariable("MIRVEK_BENCH_HOME");
    QString sim = qEnvironmentVariable("MIRVEK_BENCH_SIM");
    MessageBoxMessenger messenger;
    std::unique_ptr<OpenedProgram> program;
    TSimulationJoken conditions;
    TConfig *config = nullptr;
    TErrorLog *log = nullptr;
    TdmdQX *dm = nullptr;
    TSisu *catalogue = nullptr;

    bool open()
    {
        if (home.isEmpty() || sim.isEmpty())
            return false;
        messenger.script();
        program = std::make_unique<OpenedProgram>(home);
        OpenedProgram::Options options;
        options.messenger = &messenger;
        if (!program->open(options) || !conditions.load(sim, &messenger))
            return false;
        config = &program->config();
        log = program->errorLog();
        dm = &program->database();
        catalogue = program->catalogue();
        return true;
    }
};

World &world()
{
    static World w;
    static const bool ok = w.open();
    Q_UNUSED(ok);
    return w;
}

void BM_EngineRun(benchmark::State &state)
{
    World &w = world();
    if (!w.dm) {
        state.SkipWithError("MIRVEK_BENCH_HOME / MIRVEK_BENCH_SIM not set");
        return;
    }
    TSimulationJoken j = w.conditions;
    resolveListCodes(j, w.dm);
    IndexStoreLoader indexes(IndexBlendSettings::fromConfig(*w.config), w.config->blendValid(), w.catalogue);
    const SimulationEnvironment env
        = SimulationEnvironment::of(w.home, w.dm, w.catalogue, w.log, &w.messenger, &indexes);
    int rows = 0;
    for (auto _ : state) {
        rows = 0;
        SimulationEngine engine(env, simulationSettingsFromConfig(*w.config));
        benchmark::DoNotOptimize(engine.Start(j, nullptr, [&rows](const QStringList &) { ++rows; }));
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_EngineRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_ScreenRun(benchmark::State &state)
{
    World &w = world();
    if (!w.dm) {
        state.SkipWithError("MIRVEK_BENCH_HOME / MIRVEK_BENCH_SIM not set");
        return;
    }
    TfrmProgress progress;
    TfrmBakenSimulation::Environment env;
    env.programFolder = w.home;
    env.config = w.config;
    env.database = w.dm;
    env.catalogue = w.catalogue;
    env.errorLog = w.log;
    env.messenger = &w.messenger;
    env.progress = &progress;
    TfrmBakenSimulation screen(env);
    screen.jokenToScreen(w.conditions);
    screen.resize(1000, 680);
    screen.show();
    // How long the window goes without handling events: a timer that should
    // fire every 10 ms records the longest gap between its calls.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    for (auto _ : state) {
        sinceTick.start();
        ticker.start();
        benchmark::DoNotOptimize(screen.startSimulation());
        ticker.stop();
    }
    state.counters["rows"] = screen.grid()->rowCount();
    state.counters["longest_gap_ms"] = double(longestGap);
    screen.hide();
}
BENCHMARK(BM_ScreenRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
