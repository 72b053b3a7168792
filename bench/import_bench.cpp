// Import throughput: generated JV-Data records (RA, SE, HR, O1-O6 in the
// proportions of real race days) through TJVTables into fresh databases and
// odds day files, next to the time it takes to just read the same bytes.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/resultcodes.h"
#include "import/dbschema.h"
#include "import/datamodule.h"
#include "import/jvtables.h"

using namespace mirvek;

namespace {

// Measures how fast generated records pass through TJVTables into new databases, beside a plain
// read of the same bytes. The feed is built once, on first use, and shared: the import benchmarks
// take its records from memory, while the read benchmark goes through copies written to a
// temporary folder. It holds 8 days of 3 courses with 12 races, which makes 288 races of 22
// records, or 6336 in 72 files. Each import round starts from empty databases, so rounds do not
// meet rows left by earlier ones.
struct Feed
{
    // One "file" per kind and day, as the service delivers them.
    struct File
    {
        QString kind;
        std::vector<QByteArray> records;
    };
    std::vector<File> files;
    qint64 bytes = 0;
    qint64 oddsBytes = 0;
    qint64 records = 0;
};

QByteArray record(
    const char *kind, int length, const QByteArray &date, const QByteArray &course, int race, std::mt19937 &rng)
{
    // The zero fill survives at offsets 21 to 24; from offset 27 up to the line end random digits
    // replace it, and the key fields are written over the front afterwards.
    QByteArray r(length, '0');
    std::uniform_int_distribution<int> digit('0', '9');
    for (int i = 27; i < length - 2; ++i)
        r[i] = static_cast<char>(digit(rng));
    std::memcpy(r.data(), kind, 2);
    r[2] = '7';
    r.replace(3, 8, date);
    r.replace(11, 8, date);
    r.replace(19, 2, course);
    r.replace(25, 2, QByteArray::number(race).rightJustified(2, '0'));
    r[length - 2] = '\r';
    r[length - 1] = '\n';
    return r;
}

const Feed &feed()
{
    // A function-local static runs the lambda on the first call alone, so the benchmarks work on
    // identical bytes. The fixed seed repeats the content from run to run.
    static const Feed f = [] {
        Feed feed;
        std::mt19937 rng(20240106);
        const char *courses[] = { "05", "06", "08" };
        const struct
        {
            const char *kind;
            int length;
        } kinds[] = { { "RA", 1272 }, { "SE", 555 }, { "HR", 719 }, { "O1", 962 }, { "O2", 2042 }, { "O3", 2654 },
            { "O4", 4031 }, { "O5", 12293 }, { "O6", 83285 } };
        for (int day = 0; day < 8; ++day) {
            // Day 0 gives 20240106 and day 7 gives 20240113.
            const QByteArray date = QByteArray("202401") + QByteArray::number(6 + day).rightJustified(2, '0');
            for (const auto &k : kinds) {
                Feed::File file;
                file.kind = QString::fromLatin1(k.kind);
                for (const char *course : courses) {
                    for (int race = 1; race <= 12; ++race) {
                        // A race has one record of each kind except SE, which has one for each of
                        // 14 entries.
                        const int count = std::strcmp(k.kind, "SE") == 0 ? 14 : 1;
                        for (int n = 1; n <= count; ++n) {
                            QByteArray r = record(k.kind, k.length, date, course, race, rng);
                            if (count > 1) {
                                // Random digits could repeat within a race, so the entries get the
                                // numbers 01 to 14, which keeps them distinct. The digit before
                                // pairs them up: entries 1 and 2 get 1, entries 13 and 14 get 7.
                                r.replace(27, 1, QByteArray::number((n + 1) / 2));
                                r.replace(28, 2, QByteArray::number(n).rightJustified(2, '0'));
                                r.replace(30, 10, "2019100001");
                            }
                            if (std::strcmp(k.kind, "HR") == 0)
                                r.replace(49, 53, QByteArray(53, '0'));
                            // The sizes are added up before the record is moved into the file,
                            // since a moved-from array no longer has a dependable size.
                            feed.bytes += r.size();
                            if (k.kind[0] == 'O')
                                feed.oddsBytes += r.size();
                            ++feed.records;
                            file.records.push_back(std::move(r));
                        }
                    }
                }
                feed.files.push_back(std::move(file));
            }
        }
        return feed;
    }();
    return f;
}

/** The feed written as files, as the emulator serves them. */
const QString &feedFolder()
{
    // Declared ahead of the path because the lambda below writes into it. Being static, the folder
    // stays until the program ends and is then deleted.
    static QTemporaryDir dir;
    static const QString path = [] {
        int i = 0;
        for (const Feed::File &f : feed().files) {
            QFile out(dir.filePath(QStringLiteral("%1.txt").arg(i++)));
            if (out.open(QIODevice::WriteOnly)) {
                for (const QByteArray &r : f.records)
                    out.write(r);
            }
        }
        return dir.path();
    }();
    return path;
}

void BM_ReadFeedBytes(benchmark::State &state)
{
    const QString folder = feedFolder();
    const QStringList files = QDir(folder).entryList(QDir::Files);
    for (auto _ : state) {
        qint64 records = 0;
        for (const QString &name : files) {
            QFile in(QDir(folder).filePath(name));
            if (!in.open(QIODevice::ReadOnly))
                continue;
            const QByteArray data = in.readAll();
            // Walks from one line end to the next and steps over its two bytes; a tail without a
            // line end would count as one last record.
            for (qsizetype pos = 0; pos < data.size();) {
                const qsizetype nl = data.indexOf("\r\n", pos);
                benchmark::DoNotOptimize(data.constData() + pos);
                ++records;
                pos = nl < 0 ? data.size() : nl + 2;
            }
        }
        benchmark::DoNotOptimize(records);
    }
    // The feed's size is that of a single round, so this flag multiplies it by the iterations
    // before dividing by the time.
    state.counters["records/s"]
        = benchmark::Counter(static_cast<double>(feed().records), benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(state.iterations() * feed().bytes);
}

void runImport(benchmark::State &state, bool oddsOnly)
{
    const Feed &f = feed();
    qint64 records = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        // Creating the folder, the schema and the open connections stays outside the measured
        // time.
        state.PauseTiming();
        QTemporaryDir home;
        createRaceDatabases(QDir(home.path()).filePath(QStringLiteral("db")));
        TdmdQX dm(QDir(home.path()).filePath(QStringLiteral("db")));
        (void)dm.openAtStart(nullptr, nullptr);
        state.ResumeTiming();
        {
            // The inner scope destroys the tables object before closeAll shuts the databases it
            // works on, and keeps that destruction inside the measured time.
            TJVTables tables(dm, nullptr, home.path());
            // The tables are closed and reopened after this many records. An SE file has 3 * 12 *
            // 14 = 504, so it is split once and leaves 4 for the final close; the other kinds have
            // 36 per file and never reach the limit.
            const int commitUnit = 500;
            for (const Feed::File &file : f.files) {
                if (oddsOnly && !file.kind.startsWith(QLatin1Char('O')))
                    continue;
                (void)tables.openTables(file.kind);
                int pending = 0;
                for (const QByteArray &r : file.records) {
                    if (tables.reflectRecord(r) != rc::Ok)
                        state.SkipWithError("record refused");
                    ++records;
                    bytes += r.size();
                    if (++pending == commitUnit) {
                        (void)tables.closeTables(file.kind, true);
                        (void)tables.openTables(file.kind);
                        pending = 0;
                    }
                }
                (void)tables.closeTables(file.kind, true);
            }
        }
        state.PauseTiming();
        dm.closeAll();
        state.ResumeTiming();
    }
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
    // The byte count has grown over all rounds already, so it is not multiplied by the iterations
    // as in the read benchmark.
    state.SetBytesProcessed(bytes);
}

void BM_ImportAll(benchmark::State &state)
{
    runImport(state, false);
}

void BM_ImportOddsOnly(benchmark::State &state)
{
    runImport(state, true);
}

void BM_ImportRowsOnly(benchmark::State &state)
{
    const Feed &f = feed();
    qint64 records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir home;
        createRaceDatabases(QDir(home.path()).filePath(QStringLiteral("db")));
        TdmdQX dm(QDir(home.path()).filePath(QStringLiteral("db")));
        (void)dm.openAtStart(nullptr, nullptr);
        state.ResumeTiming();
        {
            TJVTables tables(dm, nullptr, home.path());
            for (const Feed::File &file : f.files) {
                // The reverse of the odds filter in runImport: RA, SE and HR remain, 4608 of the
                // 6336 records, and the odds kinds account for the other 1728.
                if (file.kind.startsWith(QLatin1Char('O')))
                    continue;
                (void)tables.openTables(file.kind);
                int pending = 0;
                for (const QByteArray &r : file.records) {
                    (void)tables.reflectRecord(r);
                    ++records;
                    if (++pending == 500) {
                        (void)tables.closeTables(file.kind, true);
                        (void)tables.openTables(file.kind);
                        pending = 0;
                    }
                }
                (void)tables.closeTables(file.kind, true);
            }
        }
        state.PauseTiming();
        dm.closeAll();
        state.ResumeTiming();
    }
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_ReadFeedBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
// Three fixed rounds bound the run time, as each one needs a new set of databases; the rates are
// taken from wall time.
BENCHMARK(BM_ImportAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ImportRowsOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ImportOddsOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
