// Cost of one race in the race model: odds from day files already held in
// memory, index values from the store, and the whole probability arithmetic,
// for an 18-runner central race with every bet type on sale.

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "index/catalogue.h"
#include "index/indexloader.h"
#include "race/probability.h"
#include "race/race.h"
#include "race/raceevaluation.h"
#include "race/raceodds.h"

using namespace mirvek;

namespace {

// Times loading and evaluating a race from files that the program writes itself: six odds day
// files and an index store, with 12 races each, laid out in a temporary folder. Fixture writes
// them first, then loads the index catalogue and builds the race and the index loader on top. The
// benchmarks share that one fixture and its single race object, so each calls setRace before
// loading odds or index values. The loading benchmarks step through the 12 races, while the
// arithmetic ones stay on race 11.
const QDate Day(2024, 1, 6);
constexpr int Runners = 18;

QByteArray num(qint64 v, int width)
{
    // Pads with zeros on the left, so 7 at width 2 gives "07". A value wider than the field is not
    // cut and would shift what follows.
    return QByteArray::number(v).rightJustified(width, '0');
}

QByteArray record(int kind, int race)
{
    QByteArray r(oddsRecordLength(kind), ' ');
    // These fields add up to 39 bytes, so the first free position is 40, counted from 1, which is
    // where dayFile goes on.
    const QByteArray head = "O" + QByteArray::number(kind) + "3" + "20240106" + "20240106" + "06" + "0101"
        + num(race, 2) + "01061530" + num(Runners, 2) + num(Runners, 2);
    r.replace(0, head.size(), head);
    return r;
}

void put(QByteArray &r, int pos, const QByteArray &text)
{
    // Positions count from 1, so 40 writes at index 39. As many bytes are replaced as written,
    // which keeps the record length as long as the text ends inside the record.
    r.replace(pos - 1, text.size(), text);
}

// Odds that grow with the horse numbers, so every cell differs.
QByteArray dayFile(int kind)
{
    QByteArray file;
    for (int race = 1; race <= 12; ++race) {
        QByteArray r = record(kind, race);
        switch (kind) {
        case 1:
            put(r, 40, "773");
            for (int h = 1; h <= Runners; ++h) {
                // The tables have room for 28 runners, whatever the field size: 44 + 28 * 8 = 268
                // starts the next one and 268 + 28 * 12 = 604 the bracket pairs. 36 pairs of 9
                // bytes then end at 928.
                put(r, 44 + 8 * (h - 1), num(h, 2) + num(15 + 7 * h, 4) + "01");
                put(r, 268 + 12 * (h - 1), num(h, 2) + num(11 + h, 4) + num(14 + 2 * h, 4) + "01");
            }
            {
                int k = 0;
                for (int a = 1; a <= 8; ++a)
                    for (int b = a; b <= 8; ++b)
                        put(r, 604 + 9 * k++, num(a, 1) + num(b, 1) + num(30 + a * b * 9, 5) + "01");
            }
            put(r, 928, num(8000000, 11));
            break;
        case 2:
        case 3:
        case 4: {
            put(r, 40, "7");
            // The step between entries is wider than the text written: kind 3 fills 14 of 17 bytes
            // and the other two 10 of 13. The rest stays blank.
            const int size = kind == 3 ? 17 : 13;
            int k = 0;
            for (int a = 1; a <= Runners; ++a)
                for (int b = 1; b <= Runners; ++b) {
                    // Kind 4 keeps both orders of a pair, 306 entries for 18 runners; kinds 2 and
                    // 3 keep the ascending one, 153. Skipped pairs do not advance k, so the
                    // entries stay packed.
                    if (a == b || (kind != 4 && b < a))
                        continue;
                    const QByteArray odds
                        = kind == 3 ? num(20 + a + b, 5) + num(40 + a * b, 5) : num(60 + a * b * 5, 6);
                    put(r, 41 + size * k++, num(a, 2) + num(b, 2) + odds);
                }
            break;
        }
        default: {
            put(r, 40, "7");
            const int size = kind == 5 ? 15 : 17;
            int k = 0;
            for (int a = 1; a <= Runners; ++a)
                for (int b = 1; b <= Runners; ++b)
                    for (int c = 1; c <= Runners; ++c) {
                        // Kind 5 takes ascending triples, 816 of them, and kind 6 every order of
                        // three different runners, 4896.
                        if (a == b || a == c || b == c || (kind == 5 && !(a < b && b < c)))
                            continue;
                        const QByteArray odds = kind == 5 ? num(100 + a * b * c, 6) : num(300 + a * b * c * 3, 7);
                        put(r, 41 + size * k++, num(a, 2) + num(b, 2) + num(c, 2) + odds);
                    }
            break;
        }
        }
        file += r + "\r\n";
    }
    return file;
}

QByteArray storeFile()
{
    QByteArray file;
    for (int race = 1; race <= 12; ++race) {
        QByteArray line = "0"
                          "20240106"
                          "06"
            + num(race, 2);
        // The values run from 10 to 50, so each takes four characters: runner 1 gives 10 + 37 =
        // "47.0", runner 2 gives 10 + 74 % 41 = "43.0". With the 13 characters in front, 18
        // runners end exactly at column 85, where the next field begins.
        for (int h = 1; h <= Runners; ++h)
            line += QByteArray::number(10 + (h * 37) % 41) + ".0";
        line = line.leftJustified(85, ' ') + "085000000000000000000";
        file += line.leftJustified(358, ' ') + "\r\n";
    }
    return file;
}

struct Fixture
{
    Fixture()
    {
        // The files have to be on disk before the catalogue is loaded from them, and its item
        // count is needed to create the race.
        for (int kind = 1; kind <= 6; ++kind)
            write(QStringLiteral("db/JRA/O%1/2024/0106.DAT").arg(kind), dayFile(kind));
        write(QStringLiteral("Data/item.dat"), "ARROW,ARWJRA,,200401,\r\n");
        write(QStringLiteral("Data/ARWJRA/2024/0106.DAT"), storeFile());
        sisu = std::make_unique<TSisu>(dir.path());
        sisu->load();
        RaceEnvironment env;
        env.programFolder = dir.path();
        env.indexItems = sisu->count();
        race = std::make_unique<TRace>(true, env);
        blend.ratios.insert(QStringLiteral("ARW"), 100);
        // The loader gets a bare pointer to the catalogue, which the fixture owns. Members are
        // destroyed in reverse order, so the loader goes before the catalogue and the folder goes
        // last.
        indexes = std::make_unique<IndexStoreLoader>(blend, true, sisu.get());
        probability.blend = [](TRace &r) { r.ComputeBlendedValues(); };
    }

    void write(const QString &relative, const QByteArray &bytes)
    {
        const QString path = dir.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }

    // What the simulation does per race after reading the race row and entries.
    void setRace(int number)
    {
        race->SetRace(QStringLiteral("06"), number, Day);
        race->SetHeadCounts(Runners, Runners);
        // Runners 1 to 16 pair up, so 1 and 2 share bracket 1; 17 and 18 join 15 and 16 in bracket
        // 8.
        for (int h = 1; h <= Runners; ++h)
            race->runners[h].bracket = static_cast<quint8>(h <= 16 ? (h + 1) / 2 : 8);
        race->RebuildRunnerTables();
    }

    QTemporaryDir dir;
    std::unique_ptr<TSisu> sisu;
    std::unique_ptr<TRace> race;
    IndexBlendSettings blend;
    std::unique_ptr<IndexStoreLoader> indexes;
    ProbabilitySettings probability;
};

Fixture &fixture()
{
    // Built on the first call, outside the timed loops, and kept for the rest of the run.
    static Fixture f;
    return f;
}

void BM_LoadAllOdds(benchmark::State &state)
{
    Fixture &f = fixture();
    int n = 0;
    for (auto _ : state) {
        // Cycles through races 1 to 12 and back to 1, so successive rounds load different races.
        f.setRace(n++ % 12 + 1);
        benchmark::DoNotOptimize(f.race->LoadAllOdds(true));
    }
}
BENCHMARK(BM_LoadAllOdds);

void BM_RunnerFigures(benchmark::State &state)
{
    Fixture &f = fixture();
    f.setRace(11);
    (void)f.race->LoadAllOdds(true);
    for (auto _ : state)
        ComputeRunnerFigures(*f.race);
}
BENCHMARK(BM_RunnerFigures);

void BM_IndexAndBlend(benchmark::State &state)
{
    Fixture &f = fixture();
    int n = 0;
    for (auto _ : state) {
        f.setRace(n++ % 12 + 1);
        f.indexes->loadIndexValues(*f.race);
        benchmark::DoNotOptimize(f.indexes->blendWeights(*f.race));
    }
}
BENCHMARK(BM_IndexAndBlend);

void BM_Arithmetic(benchmark::State &state)
{
    Fixture &f = fixture();
    f.setRace(11);
    // The index values, blend and odds are loaded once here; the loop repeats the calculation
    // alone.
    f.indexes->loadIndexValues(*f.race);
    (void)f.indexes->blendWeights(*f.race);
    (void)f.race->LoadAllOdds(true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ComputeWinRates(*f.race, 4.0, f.probability));
        ComputeRuleValues(*f.race);
        RankByRuleValue(*f.race);
        ComputeHitRates(*f.race, betno::All, 0, 1.0, 1.0);
        ComputeExpectedValues(*f.race, betno::All);
        RankByRuleValue(*f.race);
        ComputeRunnerRates(*f.race);
    }
}
BENCHMARK(BM_Arithmetic);

void BM_FullRace(benchmark::State &state)
{
    Fixture &f = fixture();
    RaceEvaluationSettings settings;
    settings.probability = f.probability;
    settings.correction = { 0, 1.0, 1.0 };
    int n = 0;
    for (auto _ : state) {
        f.setRace(n++ % 12 + 1);
        benchmark::DoNotOptimize(EvaluateRace(*f.race, true, *f.indexes, settings).winRates);
    }
}
BENCHMARK(BM_FullRace);

} // namespace

BENCHMARK_MAIN();
