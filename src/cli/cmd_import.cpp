/*
 * Imports racing data into the program folder's databases for the JV family, the NV family or both
 * in turn. After the arguments are checked, the folder is opened and locked, and each family gets
 * its own data link, tables, sink and engine over the shared TdmdQX. With --realtime a family
 * fetches one day's data and odds. Otherwise it runs the stored-data import, and JV then goes on
 * to the data-mining step. A failure is remembered while the loop usually goes on, whereas
 * cancelling returns 130 at once.
 */
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

#include "app/codes.h"
#include "app/config.h"
#include "app/errorlog.h"
#include "app/programfolder.h"
#include "app/programfolderlock.h"
#include "base/atomicfile.h"
#include "base/consoleinterrupt.h"
#include "base/messenger.h"
#include "base/clock.h"
#include "cli/commands.h"
#include "import/datamodule.h"
#include "import/importengine.h"
#include "import/jvtables.h"
#include "import/nvtables.h"
#include "import/sqlitedb.h"
#include "index/indeximport.h"
#include "index/openedprogram.h"

namespace mirvek::cli {
namespace {

/** Prints the log page of the import (with --verbose) and the version line. */
class ConsoleImportSink : public ImportSink
{
public:
    explicit ConsoleImportSink(bool verbose)
        : m_verbose(verbose)
    { }
    /** Ctrl-C stops the engine at its next step, as the window's 中止 button does. */
    void setEngine(ImportEngine *engine) { m_engine = engine; }
    // The progress figures are not shown. These three callbacks serve as the points where Ctrl-C
    // is noticed while the engine is working.
    void downloadProgress(int, int) override { checkInterrupt(); }
    void readProgress(qint64, qint64) override { checkInterrupt(); }
    void counters(qint64, qint64) override { checkInterrupt(); }
    void logLine(const QString &text) override
    {
        if (m_verbose)
            printLine(QStringLiteral("    ") + text);
    }
    void statusPanel(int panel, const QString &text) override
    {
        // Panel 0 is printed even without --verbose, and text for other panels is dropped.
        if (panel == 0)
            printLine(QStringLiteral("  ") + text);
    }
    void autoDriveReport(const QString &text) override { printError(text); }

private:
    void checkInterrupt()
    {
        // The pointer is null until setEngine is called. Testing isCancelled() keeps later
        // callbacks from calling cancel() again for the same Ctrl-C.
        if (m_engine && ConsoleInterrupt::requested() && !m_engine->isCancelled())
            m_engine->cancel();
    }

    bool m_verbose;
    // Not owned. The engine's constructor needs the sink, so the sink is made first and told of
    // the engine afterwards.
    ImportEngine *m_engine = nullptr;
};

/**
 * The data-mining step follows the race import, which has already moved the
 * import stamp on: this note keeps the step's start until the step has run
 * through, so an import stopped in between does the step again from there.
 */
class PendingMining
{
public:
    explicit PendingMining(const QString &dbFolder)
        : m_path(QDir(dbFolder).filePath(QStringLiteral("MINING.PENDING")))
    { }

    /** The earlier of the start left open by an unfinished run and this run's start. */
    QString startFrom(const QString &thisRun) const
    {
        static const QRegularExpression stamp(QStringLiteral("^[0-9]{14}$"));
        QByteArray text;
        // A note that is missing or cannot be read means that no earlier start is left open.
        if (!readWholeFile(m_path, &text))
            return thisRun;
        const QString open = QString::fromLatin1(text.trimmed());
        // The stamps are compared as text, which agrees with their numeric order when both have 14
        // digits. A note of 20240105090000 wins over a run starting at 20240107090000, while a
        // damaged note is ignored.
        return stamp.match(open).hasMatch() && open < thisRun ? open : thisRun;
    }
    bool keep(const QString &start, QString *error) const { return writeFileAtomic(m_path, start.toLatin1(), error); }
    // Removing the note is what marks the step as finished. If it stays behind, the next run
    // merely starts from the older time again.
    void done() const { QFile::remove(m_path); }

private:
    QString m_path;
};

// Returns -1 when the query cannot be prepared or run, which keeps a failed count apart from an
// empty table's 0.
qint64 countRows(SqliteDatabase &db, const QString &table)
{
    // table names are fixed texts of this program, never outside input
    SqliteStatement st = db.prepare(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(table));
    if (!st.isValid() || st.step() != SqliteStatement::Step::Row)
        return -1;
    return st.columnInt64(0);
}

// Counts matching files in the folder and everything below it. A folder that does not exist gives
// 0.
int countFiles(const QString &folder, const QString &pattern)
{
    int n = 0;
    QDirIterator it(folder, { pattern }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    return n;
}

/**
 * The real-time data of one day (race data, results, meeting changes) and the
 * latest odds of each of the day's races, as the race day fetches them.
 */
int importRealtimeDay(ImportEngine &engine, TdmdQX &dm, const QDate &date, bool central)
{
    // This comes before the query so that races stored by the fetch are in the list. An error here
    // is passed up as it is, and no odds are tried.
    const int day = engine.realtimeDayData(date);
    printLine(QStringLiteral("  速報データ %1")
                  .arg(day == 0 ? QStringLiteral("取得成功") : QStringLiteral("取得エラー（%1）").arg(day)));
    if (day != 0)
        return day;
    SqliteStatement st = dm.race().prepare(QStringLiteral(
        "SELECT 競馬場コード, レース番号 FROM レース詳細 WHERE 開催年月日 = ? ORDER BY 発走時刻, 競馬場コード"));
    if (!st.isValid())
        return -900;
    st.bind(1, date);
    // The list is read to its end before the first odds request, so the engine does not work in
    // the middle of this query loop.
    QList<QPair<QString, int>> races;
    while (st.step() == SqliteStatement::Step::Row) {
        const QString course = st.columnText(0);
        // The query returns the day's races of both families. Each pass keeps its own, central
        // courses for JV and the others for NV.
        if (isCentralCourse(course.toInt()) == central)
            races << qMakePair(course, st.columnInt(1));
    }
    int ok = 0, failedRaces = 0;
    for (const auto &race : races) {
        // Ctrl-C is checked before each race. The caller recognises -901 and turns it into exit
        // status 130.
        if (ConsoleInterrupt::requested())
            return -901;
        const int odds = engine.realtimeOdds(race.first, race.second, date);
        if (odds == 0)
            ++ok;
        else {
            // One race without odds does not hold up the rest. It is reported and counted, and the
            // loop goes on.
            ++failedRaces;
            printError(
                QStringLiteral("  速報オッズ取得エラー ： %1 %2R （%3）").arg(race.first).arg(race.second).arg(odds));
        }
    }
    printLine(QStringLiteral("  速報オッズ %1レース （エラー %2）").arg(ok).arg(failedRaces));
    // A single failure makes the day count as failed: 35 races fetched and 1 missed returns -900.
    // A day without races for this family returns 0.
    return failedRaces == 0 ? 0 : -900;
}

} // namespace

int cmdImport(QStringList args)
{
    const QString homeOption = takeOption(args, QStringLiteral("--home"));
    const QString familyOption = takeOption(args, QStringLiteral("--family"), QStringLiteral("all"));
    const QString todayOption = takeOption(args, QStringLiteral("--today"));
    const bool verbose = takeFlag(args, QStringLiteral("--verbose"));
    const QString realtimeOption = takeOption(args, QStringLiteral("--realtime"));
    // The feed as it stood at a moment: nothing announced later is read.
    const QString clockOption = takeOption(args, QStringLiteral("--clock"));
    if (!args.isEmpty()) {
        printError(QStringLiteral("不明な引数です ： %1").arg(args.join(QLatin1Char(' '))));
        return usageError(QStringLiteral("import"));
    }
    if (familyOption != QLatin1String("all") && familyOption != QLatin1String("jv")
        && familyOption != QLatin1String("nv")) {
        printError(QStringLiteral("--family は all, jv, nv のいずれかを指定して下さい"));
        return 2;
    }
    QDate today = QDate::currentDate();
    if (!todayOption.isEmpty()) {
        today = QDate::fromString(todayOption, QStringLiteral("yyyyMMdd"));
        if (!today.isValid()) {
            printError(QStringLiteral("日付の指定が不正です（YYYYMMDD） ： %1").arg(todayOption));
            return 2;
        }
    }

    // Stays invalid without --realtime, and isValid() is what later selects the real-time path.
    QDate realtimeDate;
    if (!realtimeOption.isEmpty()) {
        realtimeDate = QDate::fromString(realtimeOption, QStringLiteral("yyyyMMdd"));
        if (!realtimeDate.isValid()) {
            printError(QStringLiteral("日付の指定が不正です（YYYYMMDD） ： %1").arg(realtimeOption));
            return 2;
        }
    }

    // Stays null without --clock, and the data link is then given a null clock.
    std::unique_ptr<ManualClock> feedClock;
    if (!clockOption.isEmpty()) {
        const QDateTime at = QDateTime::fromString(clockOption, QStringLiteral("yyyyMMddHHmm"));
        if (!at.isValid()) {
            printError(QStringLiteral("時刻の指定が不正です（YYYYMMDDhhmm） ： %1").arg(clockOption));
            return 2;
        }
        feedClock = std::make_unique<ManualClock>(at);
        // An explicit --today wins. Otherwise --clock 202401051000 also makes 2024-01-05 the day
        // the engine works with.
        if (todayOption.isEmpty())
            today = at.date();
    }

    ConsoleMessenger messenger;
    OpenedProgram program(homeOption);
    if (!openProgram(program, &messenger, OpenedProgram::Catalogue::None))
        return 1;
    const QString home = program.root();
    const QString dbFolder = program.folder().db();
    TConfig &config = program.config();
    TErrorLog &log = *program.errorLog();
    TdmdQX &dm = program.database();
    config.setErrorLog(&log);

    // One writer at a time: both families are imported under one hold of the folder.
    ProgramFolderLock folderLock(home);
    // A busy folder has its own exit status, so a calling script can tell it from a failed import.
    // The lock object lives to the end of the function and so covers the closing counts too.
    if (!folderLock.acquire()) {
        printError(folderLock.errorString());
        return ExitFolderBusy;
    }

    const QTime clockTime(12, 0);
    // The engine sees noon of the chosen day whatever the real time is. This is separate from
    // feedClock, which goes to the data link.
    const auto clock = [today, clockTime]() { return QDateTime(today, clockTime); };
    bool failed = false;
    qint64 quarantined = 0;
    QStringList quarantineFiles;
    const ConsoleInterrupt interrupt;
    printLine(realtimeDate.isValid() ? QStringLiteral("速報系データのインポート ： %1 （%2）")
                                           .arg(home, realtimeDate.toString(QStringLiteral("yyyy/MM/dd")))
                                     : QStringLiteral("蓄積系データのインポート ： %1").arg(home));
    for (const DataLinkFamily family : { DataLinkFamily::JV, DataLinkFamily::NV }) {
        const bool central = family == DataLinkFamily::JV;
        if ((central && familyOption == QLatin1String("nv")) || (!central && familyOption == QLatin1String("jv")))
            continue;
        const QString feed = program.folder().feed(family);
        printLine(central ? QStringLiteral("中央競馬 （%1）").arg(feed) : QStringLiteral("地方競馬 （%1）").arg(feed));
        const std::unique_ptr<DataLinkControl> link = program.dataLink(family);
        link->setClock(feedClock.get());
        // The table set has to match the family given to the engine below, since both come from
        // the same central flag.
        std::unique_ptr<TRecordTables> tables;
        if (central)
            tables = std::make_unique<TJVTables>(dm, &log, home);
        else
            tables = std::make_unique<TNVTables>(dm, &log, home);
        // Declared before the engine that keeps using it, so it is destroyed after the engine at
        // the end of each pass.
        ConsoleImportSink sink(verbose);
        ImportEngine engine(family, *link, *tables, dm, config, &log, &sink, clock);
        sink.setEngine(&engine);
        engine.useFolderLock(&folderLock);
        engine.setPollInterval(100);
        engine.initialise();
        if (realtimeDate.isValid()) {
            const int result = importRealtimeDay(engine, dm, realtimeDate, central);
            if (result == -901) {
                printError(QStringLiteral("中止しました"));
                return 130;
            }
            // The result is joined to the earlier state so that a good second family cannot hide a
            // failed first one. The import stamp and mining steps below are not part of the
            // real-time path.
            failed = failed || result != 0;
            continue;
        }
        // Copied before the import because runImport moves the stamp on. The old value is needed
        // for the mining start and for the line that shows the change.
        const QString before = central ? config.RACE : config.RACENV;
        const PendingMining pendingMining(dbFolder);
        QString miningFrom;
        if (central) {
            // With no stamp yet the default start is used. If an unfinished run left an earlier
            // start in the note, that one is taken instead.
            miningFrom = pendingMining.startFrom(before.isEmpty() ? config.defaultImportStart() : before);
            QString error;
            // The note has to be on disk before the race import moves the stamp. Without it an
            // interruption would lose the mining start, so the JV import is skipped and the loop
            // goes on to the next family.
            if (!pendingMining.keep(miningFrom, &error)) {
                printError(QStringLiteral("データマイニングの取得開始時刻を保存できません ： %1").arg(error));
                failed = true;
                continue;
            }
        }
        const int result = engine.runImport(ImportParameters());
        const ImportCounts &c = engine.counts();
        printLine(QStringLiteral("  ファイル %1 （スキップ %2）  レコード %3 （旧データ %4）  エラー %5")
                      .arg(c.files)
                      .arg(c.skippedFiles)
                      .arg(c.records)
                      .arg(c.olderRecords)
                      .arg(c.errors));
        printLine(QStringLiteral("  最終取込時刻 %1 → %2  結果 %3")
                      .arg(before, central ? config.RACE : config.RACENV)
                      .arg(result));
        if (result == -901) {
            // What was committed stays; the next import goes on from there.
            printError(QStringLiteral("中止しました"));
            // The mining note of a JV run is still there at this point, so the next import takes
            // up the mining from the same start.
            return 130;
        }
        for (const QString &reason : c.refusedFileReasons)
            printError(QStringLiteral("読み込めないファイルを飛ばしました ： ") + reason);
        if (c.quarantined > 0) {
            quarantined += c.quarantined;
            // Both families may name the same quarantine file, which is then listed once while
            // their counts are added together.
            if (!quarantineFiles.contains(c.quarantinePath))
                quarantineFiles << c.quarantinePath;
        }
        if (result != 0)
            failed = true;
        // Mining runs only after a complete race import. After a failed one the note remains and
        // its start is used again next time.
        if (central && result == 0) {
            // The data-mining predictions come over the same data link, from the same time on.
            const int mining = importMiningRecords(
                *link, home, &log, miningFrom, {},
                [verbose](const QString &text) {
                    if (verbose)
                        printLine(QStringLiteral("    ") + text);
                },
                [] { return ConsoleInterrupt::requested(); });
            printLine(QStringLiteral("  データマイニング → 指数フォルダ MINTIM・MINOPP  結果 %1").arg(mining));
            if (mining == -901) {
                printError(QStringLiteral("中止しました"));
                return 130;
            }
            // Any other result leaves the note in place, so the same span is fetched again by the
            // next run.
            if (mining == 0)
                pendingMining.done();
            failed = failed || mining != 0;
        }
        if (c.settingsSaveFailed) {
            // Without the settings the new stamp is lost: no use importing more.
            printError(QStringLiteral("設定ファイルを保存できません ： %1").arg(config.iniFileName()));
            // Leaves the loop rather than the function, so the totals below are still printed.
            break;
        }
    }

    // These are totals of the whole database, not of this run, and a count that failed shows as
    // -1.
    printLine(QStringLiteral("データベース ： レース詳細 %1行  馬毎レース情報 %2行  払戻 %3行")
                  .arg(countRows(dm.race(), QStringLiteral("レース詳細")))
                  .arg(countRows(dm.runners(), QStringLiteral("馬毎レース情報")))
                  .arg(countRows(dm.race(), QStringLiteral("払戻"))));
    printLine(QStringLiteral("オッズファイル ： 中央 %1  地方 %2")
                  .arg(countFiles(QDir(dbFolder).filePath(QStringLiteral("JRA")), QStringLiteral("*.DAT")))
                  .arg(countFiles(QDir(dbFolder).filePath(QStringLiteral("NAR")), QStringLiteral("*.DAT"))));
    int indexFiles = 0;
    const QDir data(program.folder().data());
    for (const QString &item : data.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Only files inside subfolders of the data folder are counted, and the Jusoku folder is
        // left out.
        if (item != QLatin1String("Jusoku"))
            indexFiles += countFiles(data.filePath(item), QStringLiteral("*.DAT"));
    }
    printLine(QStringLiteral("指数ファイル ： %1").arg(indexFiles));
    if (quarantined > 0)
        printError(QStringLiteral("読めないレコード %1件を隔離しました ： %2")
                       .arg(quarantined)
                       .arg(quarantineFiles.join(QStringLiteral(", "))));
    if (failed)
        printError(QStringLiteral("インポートに失敗しました（詳細は Log フォルダのエラーログ）"));
    // A failure takes precedence over quarantined records: 3 records set aside and one failed
    // family give 1, the same 3 with no failure give ExitRecordsSetAside.
    return failed ? 1 : quarantined > 0 ? ExitRecordsSetAside : 0;
}

} // namespace mirvek::cli
