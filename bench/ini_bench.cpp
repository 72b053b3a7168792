// Loading a large mirvek.ini: every key of the settings is looked up in a file
// that has grown to tens of megabytes (foreign sections, keys piling up in the
// program's own sections). Lookups must not scan the file, or loading turns
// quadratic.

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "app/config.h"
#include "base/inifile.h"

using namespace mirvek;

namespace {

/**
 * A settings file of about `megabytes` MB: the program's keys, with many foreign
 * keys in front of them in their own busiest section and foreign sections after.
 */
QString bigIni(QTemporaryDir &dir, int megabytes)
{
    {
        TConfig config(dir.path());
        config.setDefaults();
        config.save();
    }
    QFile file(dir.filePath(QStringLiteral("mirvek.ini")));
    file.open(QIODevice::ReadOnly);
    QByteArray bytes = file.readAll();
    file.close();
    const qint64 target = qint64(megabytes) * 1024 * 1024;
    QByteArray foreign;
    for (qint64 n = 0; foreign.size() < target / 2; ++n)
        foreign += QStringLiteral("ForeignKey%1=some value written by another tool %1\r\n").arg(n).toLatin1();
    const QByteArray header = "[CustomSetting]\r\n";
    bytes.insert(bytes.indexOf(header) + header.size(), foreign);
    for (int section = 0; bytes.size() < target; ++section) {
        bytes += QStringLiteral("[Other%1]\r\n").arg(section).toLatin1();
        for (int i = 0; i < 1000; ++i)
            bytes += QStringLiteral("Key%1=value %1\r\n").arg(i).toLatin1();
    }
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return dir.path();
}

void BM_ConfigLoad(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString home = bigIni(dir, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TConfig config(home);
        benchmark::DoNotOptimize(config.load());
    }
    state.SetBytesProcessed(state.iterations() * QFile(dir.filePath(QStringLiteral("mirvek.ini"))).size());
}

void BM_ConfigSave(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString home = bigIni(dir, static_cast<int>(state.range(0)));
    TConfig config(home);
    config.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(config.save());
}

} // namespace

// 1 MB and 50 MB: with linear loading the time grows with the size, not its square.
BENCHMARK(BM_ConfigLoad)->Arg(1)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ConfigSave)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
