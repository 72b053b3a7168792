/*
 * Lets a test generate a synthetic feed with mirvek-feedgen and import it through a real engine
 * inside one program folder. ImportRig creates the folder tree, databases, settings and log in its
 * constructor, then makes the link, tables and engine of a family on demand. Both families share
 * one database module, config and log, while each has a sink of its own that gathers its log page.
 * The engines look for feeds below the rig's home, so runFeedgen and the rig must be given the
 * same path.
 */
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

#include <memory>

#include "app/config.h"
#include "app/errorlog.h"
#include "app/programfolder.h"
#include "import/dbschema.h"
#include "import/datamodule.h"
#include "import/importengine.h"
#include "import/jvtables.h"
#include "import/nvtables.h"
#include "platform/feeddatalink.h"
#include "testsupport.h"

namespace mirvek::test {

/** Runs mirvek-feedgen into a program folder; returns its exit code (stdout in *output). */
inline int runFeedgen(const QString &home, const QStringList &args, QString *output = nullptr)
{
    QByteArray out, err;
    const int code = runBuiltProgram(
        QStringLiteral("mirvek-feedgen"), QStringList { QStringLiteral("--home"), home } + args, &out, &err);
    // Stdout comes first and all of stderr after it, so a failing test can print the generator's
    // error text as well.
    if (output)
        *output = QString::fromUtf8(out + err);
    return code;
}

/** Collects the log page of an import. */
class RecordingSink : public ImportSink
{
public:
    void logLine(const QString &text) override { lines << text; }
    void downloadProgress(int value, int maximum) override
    {
        if (onDownload)
            onDownload(value, maximum);
    }
    QStringList lines;
    std::function<void(int, int)> onDownload;
};

/** A program folder with its databases, settings, error log and one import engine per family. */
struct ImportRig
{
    explicit ImportRig(const QString &home_)
        : home(home_)
    {
        createProgramTree(home);
        createRaceDatabases(QDir(home).filePath(QStringLiteral("db")));
        config = std::make_unique<TConfig>(home);
        config->load();
        log = std::make_unique<TErrorLog>(home, true);
        log->setDialogFlag(false);
        dm = std::make_unique<TdmdQX>(QDir(home).filePath(QStringLiteral("db")));
        (void)dm->openAtStart(nullptr, log.get()); // the tests check the imported rows themselves
    }

    /** The engine of a family over the feed below the program folder. */
    ImportEngine &engine(DataLinkFamily family)
    {
        const bool central = family == DataLinkFamily::JV;
        const int i = central ? 0 : 1;
        // Built on first use and then kept, so a later call in the same test still sees the counts
        // of the last run. Index 0 is JV and 1 is NV in each array.
        if (!engines[i]) {
            links[i] = std::make_unique<FeedDataLink>(
                family, QDir(home).filePath(central ? QStringLiteral("feed/JV") : QStringLiteral("feed/NV")));
            if (central)
                tables[i] = std::make_unique<TJVTables>(*dm, log.get(), home);
            else
                tables[i] = std::make_unique<TNVTables>(*dm, log.get(), home);
            tables[i]->setRealtimeDayPause(0);
            // The fixed time, noon on the day after the 6 January racing, keeps results
            // independent of the real date.
            engines[i] = std::make_unique<ImportEngine>(family, *links[i], *tables[i], *dm, *config, log.get(),
                &sinks[i], [] { return QDateTime(QDate(2024, 1, 7), QTime(12, 0)); });
            engines[i]->setPollInterval(0);
        }
        return *engines[i];
    }
    RecordingSink &sink(DataLinkFamily family) { return sinks[family == DataLinkFamily::JV ? 0 : 1]; }

    QString home;
    std::unique_ptr<TConfig> config;
    std::unique_ptr<TErrorLog> log;
    std::unique_ptr<TdmdQX> dm;
    std::unique_ptr<FeedDataLink> links[2];
    std::unique_ptr<TRecordTables> tables[2];
    // Members are destroyed in reverse order, so the engines go before the tables, links,
    // databases, log and config they were given.
    std::unique_ptr<ImportEngine> engines[2];
    RecordingSink sinks[2];
};

} // namespace mirvek::test
