/*
 * Runs a betting simulation from a saved condition file, printing each row as it arrives and the
 * totals at the end, with optional CSV and HTML files. The conditions are loaded first, then
 * changed by the date options, and their list codes are resolved against the opened database
 * before the engine starts. During the run one callback hands each row to the terminal, the CSV
 * stream and the list kept for HTML. Both files are put in place after a completed run, the CSV
 * before the HTML.
 */
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>

#include "app/config.h"
#include "app/errorlog.h"
#include "app/programfolder.h"
#include "base/atomicfile.h"
#include "base/consoleinterrupt.h"
#include "base/messenger.h"
#include "cli/commands.h"
#include "import/datamodule.h"
#include "index/openedprogram.h"
#include "simulation/conditionset.h"
#include "simulation/racequery.h"
#include "simulation/simulationengine.h"
#include "simulation/simulationexport.h"

namespace mirvek::cli {
namespace {

/** Puts a YYYYMMDD option into the date fields of one end; false when it is not a date. */
bool setDate(const QString &text, QString *yy, QString *mm, QString *dd)
{
    // The length is tested as well because the pieces are cut by position: "20240305" gives
    // "2024", "03" and "05", leading zeros kept. The three targets are left unchanged when the
    // text is refused.
    const QDate d = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
    if (text.size() != 8 || !d.isValid())
        return false;
    *yy = text.left(4);
    *mm = text.mid(4, 2);
    *dd = text.mid(6, 2);
    return true;
}

/** Ctrl-C is the console's cancel button. */
/**
 * The CSV file written while the run goes, so a long run does not hold its
 * rows; the file appears (replaced whole) only when the run completes.
 */
class StreamedCsv
{
public:
    explicit StreamedCsv(const QString &path)
        : m_file(path)
    {
        // A failure here is kept in m_error, not thrown; the caller learns of it from finish().
        // The heading is written once the file is open.
        const QFileInfo info(path);
        if (!QDir().mkpath(info.absolutePath()))
            m_error = QStringLiteral("フォルダを作成できません ： %1").arg(info.absolutePath());
        else if (!m_file.open(QIODevice::WriteOnly))
            m_error = m_file.errorString();
        else
            write(simulationCsvHead());
    }
    ~StreamedCsv()
    {
        // Still open means that finish() did not commit, as after a cancelled run. The rows
        // written so far are dropped and an existing file of that name stays as it was.
        if (m_file.isOpen())
            m_file.cancelWriting();
    }
    void write(const QByteArray &bytes)
    {
        // The first error sticks and turns later writes into no-ops, which also covers a file that
        // could not be opened. A short write counts as an error.
        if (m_error.isEmpty() && m_file.write(bytes) != bytes.size())
            m_error = m_file.errorString();
    }
    /** Writes the totals and replaces the file; false with error() when anything failed. */
    bool finish(const SimulationTotals &totals)
    {
        write(simulationCsvTail(totals));
        // Committing is skipped after any earlier error, so an incomplete CSV never replaces the
        // target.
        if (m_error.isEmpty() && !m_file.commit())
            m_error = m_file.errorString();
        return m_error.isEmpty();
    }
    QString error() const { return m_error; }

private:
    QSaveFile m_file;
    QString m_error;
};

class ConsoleProgress : public SimulationProgress
{
public:
    void begin(int) override { }
    // The engine learns of Ctrl-C through this return value, where true asks it to stop. begin()
    // and end() have nothing to do, as no progress bar is drawn.
    bool advance() override { return ConsoleInterrupt::requested(); }
    void end() override { }
};

} // namespace

int cmdSimulate(QStringList args)
{
    const QString home = takeOption(args, QStringLiteral("--home"));
    const QString conditions = takeOption(args, QStringLiteral("--conditions"));
    const QString from = takeOption(args, QStringLiteral("--from"));
    const QString to = takeOption(args, QStringLiteral("--to"));
    const QString csv = takeOption(args, QStringLiteral("--csv"));
    const QString html = takeOption(args, QStringLiteral("--html"));
    if (!args.isEmpty() || conditions.isEmpty())
        return usageError(QStringLiteral("simulate"));

    ConsoleMessenger messenger;
    TSimulationJoken j;
    if (!j.load(conditions, &messenger))
        return 1;
    // The options override the dates of the condition file, so they are applied after loading.
    // Each end is independent: with --from alone, the end date of the file stays in force.
    if (!from.isEmpty() && !setDate(from, &j.yy1, &j.mm1, &j.dd1)) {
        printError(QStringLiteral("日付の指定が不正です（YYYYMMDD） ： %1").arg(from));
        return 2;
    }
    if (!to.isEmpty() && !setDate(to, &j.yy2, &j.mm2, &j.dd2)) {
        printError(QStringLiteral("日付の指定が不正です（YYYYMMDD） ： %1").arg(to));
        return 2;
    }

    // Tested before the folder is opened, and given its own exit status so that a caller can tell
    // a busy folder from a failed run.
    if (databaseBeingUpdated(home))
        return ExitFolderBusy;
    OpenedProgram program(home);
    if (!openProgram(program, &messenger, OpenedProgram::Catalogue::Always))
        return 1;
    QString problem;
    // Needs the open database and must come before the engine gets the conditions. On failure,
    // problem holds the name shown in the message.
    if (!resolveListCodes(j, &program.database(), &problem)) {
        printError(QStringLiteral("条件ファイルの「%1」の指定が一覧にありません").arg(problem));
        return 1;
    }

    const SimulationSettings settings = simulationSettingsFromConfig(program.config());
    IndexStoreLoader indexes = program.indexLoader();
    const SimulationEnvironment env = SimulationEnvironment::of(
        program.root(), &program.database(), program.catalogue(), program.errorLog(), &messenger, &indexes);

    SimulationEngine engine(env, settings);
    // Rows are kept only for the HTML page; the CSV takes them as they come.
    QList<QStringList> rows;
    // Created after the checks above, so a refused date or a busy folder does not touch the CSV
    // path. It stays null when no CSV was asked for.
    const std::unique_ptr<StreamedCsv> csvFile = csv.isEmpty() ? nullptr : std::make_unique<StreamedCsv>(csv);
    const bool keepRows = !html.isEmpty();
    ConsoleProgress progress;
    const ConsoleInterrupt interrupt;
    const int result = engine.Start(j, &progress, [&](const QStringList &r) {
        if (keepRows)
            rows << r;
        if (csvFile)
            csvFile->write(simulationCsvRow(r));
        printLine(r.join(QLatin1Char('\t')));
    });
    if (result == -901) {
        // The rows so far are printed; no totals and no files, as on the screen.
        printError(QStringLiteral("中止しました"));
        return 130;
    }
    // Leaves without totals; csvFile then goes out of scope uncommitted and discards its rows.
    if (result != 0 || engine.runEnd() != RunEnd::Completed)
        return 1;
    const SimulationTotals &totals = engine.totals();
    for (const auto &t : simulationTotalLines(totals))
        printLine(t.first + QStringLiteral("：") + t.second);

    QString error;
    // The CSV is committed first, so if the HTML page then fails the new CSV stays in place
    // although the command ends with 1.
    if (csvFile && !csvFile->finish(totals)) {
        printError(QStringLiteral("CSVファイルを書き込めません ： %1").arg(csvFile->error()));
        return 1;
    }
    // The title uses the file name without its folder and last suffix: "a/spring.v2.ini" gives
    // "spring.v2".
    const QString title = QStringLiteral("馬券シミュレーション ： ") + QFileInfo(conditions).completeBaseName();
    if (!html.isEmpty() && !writeFileAtomic(html, simulationHtml(title, rows, totals), &error)) {
        printError(QStringLiteral("HTMLファイルを書き込めません ： %1").arg(error));
        return 1;
    }
    return 0;
}

} // namespace mirvek::cli
