// Data-service records (JV-Data and NV-Data) through the record tables of
// both families, as accumulated and as real-time records; the record kind is
// the record's own first two bytes. Every record is stored or refused; the
// odds day file a record names stays below the program folder's database
// folder. Each run rolls back, so the databases stay small.
#include "base/resultcodes.h"
#include "import/datamodule.h"
#include "import/dbschema.h"
#include "import/jvtables.h"
#include "import/nvtables.h"
#include "fuzzsupport.h"

#include <QDate>
#include <QDir>

#include <memory>

using namespace mirvek;

namespace {

struct World
{
    QString home = fuzz::scratchFolder();
    QString dbFolder = home + QStringLiteral("/db");
    std::unique_ptr<TdmdQX> dm;
    std::unique_ptr<TRecordTables> tables[2];

    World()
    {
        if (!createRaceDatabases(dbFolder))
            fuzz::fail("cannot create the databases");
        dm = std::make_unique<TdmdQX>(dbFolder);
        if (dm->openAtStart(nullptr, nullptr) != rc::Ok)
            fuzz::fail("cannot open the databases");
        tables[0] = std::make_unique<TJVTables>(*dm, nullptr, home);
        tables[1] = std::make_unique<TNVTables>(*dm, nullptr, home);
        for (auto &t : tables)
            t->setRealtimeDayPause(0);
    }
};

void checkOddsPath(const World &w, const TRecordTables &t)
{
    const QString path = t.openOddsFile();
    if (path.isEmpty())
        return;
    const QString clean = QDir::cleanPath(path);
    if (!clean.startsWith(w.dbFolder + QLatin1Char('/')) || clean != path)
        fuzz::fail("an odds day file outside the database folder");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::ensureApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static World world;
    const QByteArray record = fuzz::bytesOf(data, size);
    const QString kind = QString::fromLatin1(record.left(2));
    for (auto &t : world.tables) {
        if (t->handlesKind(record.left(2)) && t->openTables(kind) == rc::Ok) {
            (void)t->reflectRecord(record);
            checkOddsPath(world, *t);
            t->clearOddsLines();
            (void)t->closeTables(kind, false);
        }
        if (t->openRealtimeTables() == rc::Ok) {
            if (t->startRealtimeDay(QDate(2024, 1, 6)) != rc::Ok)
                fuzz::fail("cannot start the real-time day");
            (void)t->reflectRealtimeRecord(record);
            (void)t->closeRealtimeTables(false);
        }
    }
    return 0;
}
