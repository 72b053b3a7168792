#include <QDir>
#include <QFileInfo>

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
    const QDate d = QDate::fromString(text, QStringLiteral("yyyyMMdd"));
    if (text.size() != 8 || !d.isValid())
        return false;
    *yy = text.left(4);
    *mm = text.mid(4, 2);
    *dd = text.mid(6, 2);
    return true;
}

/** Ctrl-C is the console's cancel button. */
class ConsoleProgress : public SimulationProgress
{
public:
    void begin(int) override { }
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
    if (!from.isEmpty() && !setDate(from, &j.yy1, &j.mm1, &j.dd1)) {
        printError(QStringLiteral("日付の指定が不正です（YYYYMMDD） ： %1").arg(from));
        return 2;
    }
    if (!to.isEmpty() && !setDate(to, &j.yy2, &j.mm2, &j.dd2)) {
        printError(QStringLiteral("日付の指定が不正です（YYYYMMDD） ： %1").arg(to));
        return 2;
    }

    OpenedProgram program(home);
    if (!openProgram(program, &messenger, OpenedProgram::Catalogue::Always))
        return 1;
    QString problem;
    if (!resolveListCodes(j, &program.database(), &problem)) {
        printError(QStringLiteral("条件ファイルの「%1」の指定が一覧にありません").arg(problem));
        return 1;
    }

    const SimulationSettings settings = simulationSettingsFromConfig(program.config());
    IndexStoreLoader indexes = program.indexLoader();
    const SimulationEnvironment env = SimulationEnvironment::of(
        program.root(), &program.database(), program.catalogue(), program.errorLog(), &messenger, &indexes);

    SimulationEngine engine(env, settings);
    QList<QStringList> rows;
    ConsoleProgress progress;
    const ConsoleInterrupt interrupt;
    const int result = engine.Start(j, &progress, [&rows](const QStringList &r) {
        rows << r;
        printLine(r.join(QLatin1Char('\t')));
    });
    if (result == -901) {
        // The rows so far are printed; no totals and no files, as on the screen.
        printError(QStringLiteral("中止しました"));
        return 130;
    }
    if (result != 0 || engine.runEnd() != RunEnd::Completed)
        return 1;
    const SimulationTotals &totals = engine.totals();
    for (const auto &t : simulationTotalLines(totals))
        printLine(t.first + QStringLiteral("：") + t.second);

    QString error;
    if (!csv.isEmpty() && !writeFileAtomic(csv, simulationCsv(rows, totals), &error)) {
        printError(QStringLiteral("CSVファイルを書き込めません ： %1").arg(error));
        return 1;
    }
    const QString title = QStringLiteral("馬券シミュレーション ： ") + QFileInfo(conditions).completeBaseName();
    if (!html.isEmpty() && !writeFileAtomic(html, simulationHtml(title, rows, totals), &error)) {
        printError(QStringLiteral("HTMLファイルを書き込めません ： %1").arg(error));
        return 1;
    }
    return 0;
}

} // namespace mirvek::cli
