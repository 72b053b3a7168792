// Time of mirvek-feedgen for a month of racing (central only, and central
// with local), run as the built program into a temporary folder.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Times the feed generator as a child process over January 2024 and reports races per second. The
// program is looked up relative to the benchmark's own folder, so it has to be built beforehand.
QString feedgenPath()
{
    const QDir bin(QCoreApplication::applicationDirPath());
    return QDir::cleanPath(bin.filePath(QStringLiteral("../tools/feedgen/mirvek-feedgen")));
}

void runMonth(benchmark::State &state, const QString &courses)
{
    int races = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        state.ResumeTiming();
        QProcess p;
        QStringList args = { QStringLiteral("--home"), dir.path(), QStringLiteral("--from"), QStringLiteral("20240101"),
            QStringLiteral("--to"), QStringLiteral("20240131") };
        if (!courses.isEmpty())
            args << QStringLiteral("--courses") << courses;
        p.start(feedgenPath(), args);
        // Waits up to ten minutes; a timeout or a non-zero exit code ends the benchmark with an
        // error.
        if (!p.waitForFinished(600000) || p.exitCode() != 0) {
            state.SkipWithError("mirvek-feedgen failed");
            return;
        }
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const qsizetype at = out.indexOf(QStringLiteral("中央 "));
        // Skips the three characters of the marker and reads up to the next word: "中央 288レース"
        // gives 288, and output without the marker gives 0.
        races = at < 0 ? 0 : out.mid(at + 3).section(QStringLiteral("レース"), 0, 0).toInt();
    }
    state.counters["central_races"] = races;
    state.counters["central_races_per_s"]
        = benchmark::Counter(races * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FeedgenCentralMonth(benchmark::State &state)
{
    runMonth(state, QStringLiteral("01,02,03,04,05,06,07,08,09,10"));
}
// The work happens in another process, so wall time is measured, not this process's processor
// time.
BENCHMARK(BM_FeedgenCentralMonth)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_FeedgenAllCoursesMonth(benchmark::State &state)
{
    runMonth(state, {});
}
BENCHMARK(BM_FeedgenAllCoursesMonth)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // applicationDirPath needs a live application object, hence a written-out main instead of
    // BENCHMARK_MAIN.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
