#include <QDir>
#include <QFileInfo>

#include "app/atomicfile.h"
#include "app/config.h"
#include "app/errorlog.h"
#include "app/messenger.h"
#include "app/programfolder.h"
#include "cli/commands.h"
#include "import/dmdqx.h"
#include "index/indexstore.h"
#include "index/sisu.h"
#include "simulation/racequery.h"
#include "simulation/simulationengine.h"
#include "simulation/simulationjoken.h"

namespace mirvek::cli {
namespace {

const QStringList GridHeaders = { QStringLiteral("日付"), QStringLiteral("場名"), QStringLiteral("レース"),
    QStringLiteral("買い目"), QStringLiteral("的中"), QStringLiteral("購入金額"), QStringLiteral("配当金"),
    QStringLiteral("点的中率"), QStringLiteral("レース的中率"), QStringLiteral("収支"), QStringLiteral("累計") };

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

QString csvField(const QString &t)
{
    if (!t.contains(QLatin1Char(',')) && !t.contains(QLatin1Char('"')) && !t.contains(QLatin1Char('\n')))
        return t;
    QString q = t;
    q.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString htmlEscape(const QString &t)
{
    return t.toHtmlEscaped();
}

qint64 moneyValue(const QString &t)
{
    QString digits = t;
    digits.remove(QLatin1Char(','));
    return digits.toLongLong();
}

QList<QPair<QString, QString>> totalLines(const SimulationTotals &t)
{
    return { { QStringLiteral("購入金額"), t.konyuKingaku }, { QStringLiteral("払戻金額"), t.haraimodoshiKingaku },
        { QStringLiteral("収支"), t.shushi }, { QStringLiteral("回収率"), t.kaishuRitsu },
        { QStringLiteral("点的中率"), t.tenTekichuRitsu }, { QStringLiteral("レース的中率"), t.raceTekichuRitsu },
        { QStringLiteral("的中レース数"), t.tekichuCount }, { QStringLiteral("対象レース数"), t.raceCount } };
}

QByteArray csvOf(const QList<QStringList> &rows, const SimulationTotals &totals)
{
    QString out;
    auto line = [&out](const QStringList &cells) {
        QStringList q;
        for (const QString &c : cells)
            q << csvField(c);
        out += q.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    };
    line(GridHeaders);
    for (const QStringList &r : rows)
        line(r);
    out += QStringLiteral("\r\n");
    for (const auto &t : totalLines(totals))
        line({ t.first, t.second });
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

QByteArray htmlOf(const QString &title, const QList<QStringList> &rows, const SimulationTotals &totals)
{
    // The running balance (column 10) of the rows as a line chart.
    QList<qint64> balance;
    for (const QStringList &r : rows)
        balance << moneyValue(r.value(10));
    const int width = 800, height = 240, pad = 20;
    qint64 lo = 0, hi = 0;
    for (qint64 v : balance) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    const double span = hi > lo ? static_cast<double>(hi - lo) : 1.0;
    auto yOf = [&](qint64 v) { return pad + (height - 2 * pad) * (static_cast<double>(hi - v) / span); };
    QString points;
    for (int i = 0; i < balance.size(); ++i) {
        const double x = pad + (balance.size() > 1 ? (width - 2.0 * pad) * i / (balance.size() - 1) : 0.0);
        points += QStringLiteral("%1,%2 ").arg(x, 0, 'f', 1).arg(yOf(balance[i]), 0, 'f', 1);
    }
    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\"><title>") + htmlEscape(title)
        + QStringLiteral("</title>\n<style>body{font-family:sans-serif}"
                         "table{border-collapse:collapse}td,th{border:1px solid #999;"
                         "padding:2px 6px}td.n{text-align:right}</style></head><body>\n");
    h += QStringLiteral("<h1>") + htmlEscape(title) + QStringLiteral("</h1>\n<table>\n");
    for (const auto &t : totalLines(totals))
        h += QStringLiteral("<tr><th>") + htmlEscape(t.first) + QStringLiteral("</th><td class=\"n\">")
            + htmlEscape(t.second) + QStringLiteral("</td></tr>\n");
    h += QStringLiteral("</table>\n<h2>累計</h2>\n");
    h += QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">")
             .arg(width)
             .arg(height);
    h += QStringLiteral("<rect width=\"%1\" height=\"%2\" fill=\"#fff\" stroke=\"#ccc\"/>").arg(width).arg(height);
    h += QStringLiteral("<line x1=\"%1\" x2=\"%2\" y1=\"%3\" y2=\"%3\" stroke=\"#999\" stroke-dasharray=\"4\"/>")
             .arg(pad)
             .arg(width - pad)
             .arg(yOf(0), 0, 'f', 1);
    if (!balance.isEmpty())
        h += QStringLiteral("<polyline fill=\"none\" stroke=\"#d33\" stroke-width=\"2\" points=\"%1\"/>")
                 .arg(points.trimmed());
    h += QStringLiteral("</svg>\n<h2>明細</h2>\n<table>\n<tr>");
    for (const QString &c : GridHeaders)
        h += QStringLiteral("<th>") + htmlEscape(c) + QStringLiteral("</th>");
    h += QStringLiteral("</tr>\n");
    for (const QStringList &r : rows) {
        h += QStringLiteral("<tr>");
        for (int i = 0; i < r.size(); ++i)
            h += (i >= 5 ? QStringLiteral("<td class=\"n\">") : QStringLiteral("<td>")) + htmlEscape(r[i])
                + QStringLiteral("</td>");
        h += QStringLiteral("</tr>\n");
    }
    h += QStringLiteral("</table>\n</body></html>\n");
    return h.toUtf8();
}

/** The console has no cancel button. */
class ConsoleProgress : public SimulationProgress
{
public:
    void begin(int) override { }
    bool advance() override { return false; }
    void end() override { }
};

} // namespace

int cmdSimulate(QStringList args)
{
    const QString home = resolveProgramFolder(takeOption(args, QStringLiteral("--home")));
    const QString conditions = takeOption(args, QStringLiteral("--conditions"));
    const QString from = takeOption(args, QStringLiteral("--from"));
    const QString to = takeOption(args, QStringLiteral("--to"));
    const QString csv = takeOption(args, QStringLiteral("--csv"));
    const QString html = takeOption(args, QStringLiteral("--html"));
    if (!args.isEmpty() || conditions.isEmpty()) {
        printError(QStringLiteral("使い方: mirvek-cli simulate --home フォルダ --conditions 条件ファイル.sim "
                                  "[--from YYYYMMDD] [--to YYYYMMDD] [--csv ファイル] [--html ファイル]"));
        return 2;
    }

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

    const QString dbFolder = QDir(home).filePath(QStringLiteral("db"));
    for (const QString &file : TConfig::databaseFileNames()) {
        if (!QFileInfo::exists(QDir(dbFolder).filePath(file))) {
            printError(QStringLiteral(
                "データベースファイルがありません ： %1\n先に mirvek-cli init --home %2 を実行して下さい")
                           .arg(QDir(dbFolder).filePath(file), home));
            return 1;
        }
    }
    TConfig config(home, &messenger);
    if (!config.load())
        return 1;
    TErrorLog log(home, config.LogOutput, &messenger);
    log.setDialogFlag(false);
    TdmdQX dm(dbFolder);
    if (dm.openAtStart(&messenger, &log) != 0)
        return 1;
    QString problem;
    if (!resolveListCodes(j, &dm, &problem)) {
        printError(QStringLiteral("条件ファイルの「%1」の指定が一覧にありません").arg(problem));
        return 1;
    }
    TSisu catalogue(home, &config);
    catalogue.load();

    const SimulationSettings settings = simulationSettingsFromConfig(config);
    ModelIndexSource indexes(IndexBlendSettings::fromConfig(config), config.blendValid(), &catalogue);
    SimulationEnvironment env;
    env.programFolder = home;
    env.database = &dm;
    env.race.programFolder = home;
    env.race.errorLog = &log;
    env.race.catalogue = &catalogue;
    env.race.messenger = &messenger;
    env.errorLog = &log;
    env.messenger = &messenger;
    env.indexes = &indexes;

    SimulationEngine engine(env, settings);
    QList<QStringList> rows;
    ConsoleProgress progress;
    const int result = engine.Start(j, &progress, [&rows](const QStringList &r) {
        rows << r;
        printLine(r.join(QLatin1Char('\t')));
    });
    if (result != 0 || engine.runEnd() != RunEnd::Completed)
        return 1;
    const SimulationTotals &totals = engine.totals();
    for (const auto &t : totalLines(totals))
        printLine(t.first + QStringLiteral("：") + t.second);

    QString error;
    if (!csv.isEmpty() && !writeFileAtomic(csv, csvOf(rows, totals), &error)) {
        printError(QStringLiteral("CSVファイルを書き込めません ： %1").arg(error));
        return 1;
    }
    const QString title = QStringLiteral("馬券シミュレーション ： ") + QFileInfo(conditions).completeBaseName();
    if (!html.isEmpty() && !writeFileAtomic(html, htmlOf(title, rows, totals), &error)) {
        printError(QStringLiteral("HTMLファイルを書き込めません ： %1").arg(error));
        return 1;
    }
    return 0;
}

} // namespace mirvek::cli
