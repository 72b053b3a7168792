/*
 * Turns the rows and totals of a simulation run into CSV bytes or into one HTML page with an
 * inline SVG chart. Both formats take their column headers and total lines from the same two
 * functions, so a label changed there changes in both. The whole-file CSV is the head, the rows
 * and the tail joined, so a caller writing those parts in that order gets the same bytes. Cells
 * stay text throughout; only the chart turns the running balance back into numbers.
 */
#include "simulation/simulationexport.h"

#include <algorithm>

#include "simulation/simulationstats.h"

namespace mirvek {
namespace {

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside. So 1,200 becomes "1,200", while 1200 is returned as it is.
QString csvField(const QString &t)
{
    if (!t.contains(QLatin1Char(',')) && !t.contains(QLatin1Char('"')) && !t.contains(QLatin1Char('\n'))
        && !t.contains(QLatin1Char('\r')))
        return t;
    QString q = t;
    q.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString htmlEscape(const QString &t)
{
    return t.toHtmlEscaped();
}

} // namespace

// Only commas are stripped before parsing, so "-1,200" gives -1200, while a text with a unit or
// other letters fails to parse and gives 0.
qint64 simulationMoneyValue(const QString &t)
{
    QString digits = t;
    digits.remove(QLatin1Char(','));
    return digits.toLongLong();
}

// The order is a contract with the row cells: the HTML page right-aligns cells from index 5 on and
// charts index 10, so moving a column means changing those numbers too.
const QStringList &simulationGridHeaders()
{
    static const QStringList headers = { QStringLiteral("日付"), QStringLiteral("場名"), QStringLiteral("レース"),
        QStringLiteral("買い目"), QStringLiteral("的中"), QStringLiteral("購入金額"), QStringLiteral("配当金"),
        QStringLiteral("点的中率"), QStringLiteral("レース的中率"), QStringLiteral("収支"), QStringLiteral("累計") };
    return headers;
}

QList<QPair<QString, QString>> simulationTotalLines(const SimulationTotals &t)
{
    return { { QStringLiteral("購入金額"), t.konyuKingaku }, { QStringLiteral("払戻金額"), t.haraimodoshiKingaku },
        { QStringLiteral("収支"), t.shushi }, { QStringLiteral("回収率"), t.kaishuRitsu },
        { QStringLiteral("点的中率"), t.tenTekichuRitsu }, { QStringLiteral("レース的中率"), t.raceTekichuRitsu },
        { QStringLiteral("的中レース数"), t.tekichuCount }, { QStringLiteral("対象レース数"), t.raceCount } };
}

// Cells are quoted before the join, so the only bare commas left are the separators.
QByteArray simulationCsvRow(const QStringList &cells)
{
    QStringList q;
    for (const QString &c : cells)
        q << csvField(c);
    return (q.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8();
}

// The byte-order mark has to be the very first bytes of the output, so this part is written once,
// before any row.
QByteArray simulationCsvHead()
{
    return QByteArray("\xEF\xBB\xBF") + simulationCsvRow(simulationGridHeaders());
}

QByteArray simulationCsvTail(const SimulationTotals &totals)
{
    QByteArray out("\r\n");
    for (const auto &t : simulationTotalLines(totals))
        out += simulationCsvRow({ t.first, t.second });
    return out;
}

QByteArray simulationCsv(const QList<QStringList> &rows, const SimulationTotals &totals)
{
    QByteArray out = simulationCsvHead();
    for (const QStringList &r : rows)
        out += simulationCsvRow(r);
    return out + simulationCsvTail(totals);
}

QByteArray simulationHtml(const QString &title, const QList<QStringList> &rows, const SimulationTotals &totals)
{
    // The running balance (column 10) of the rows as a line chart.
    QList<qint64> balance;
    // value() tolerates a row with fewer than eleven cells, whose point then counts as 0; r[10]
    // would be out of range there.
    for (const QStringList &r : rows)
        balance << simulationMoneyValue(r.value(10));
    const int width = 800, height = 240, pad = 20;
    // Both bounds start at 0 so that the zero line lies inside the chart even when the balance
    // stays on one side of it.
    qint64 lo = 0, hi = 0;
    for (qint64 v : balance) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // With no rows, or all balances 0, the range is empty; 1.0 avoids a division by zero.
    const double span = hi > lo ? static_cast<double>(hi - lo) : 1.0;
    // SVG's y grows downwards, so the highest balance maps to the top margin. For balances from
    // -500 to 1500 the span is 2000: 1500 lands at 20, 0 at 170 and -500 at 220.
    auto yOf = [&](qint64 v) { return pad + (height - 2 * pad) * (static_cast<double>(hi - v) / span); };
    QString points;
    for (int i = 0; i < balance.size(); ++i) {
        // Points are spread evenly over the inner 760 units: three rows get x = 20, 400 and 780. A
        // single row stays at the left margin, which also avoids dividing by 0.
        const double x = pad + (balance.size() > 1 ? (width - 2.0 * pad) * i / (balance.size() - 1) : 0.0);
        points += QStringLiteral("%1,%2 ").arg(x, 0, 'f', 1).arg(yOf(balance[i]), 0, 'f', 1);
    }
    QString h;
    h += QStringLiteral("<!DOCTYPE html>\n<html lang=\"ja\"><head><meta charset=\"utf-8\"><title>") + htmlEscape(title)
        + QStringLiteral("</title>\n<style>body{font-family:sans-serif}"
                         "table{border-collapse:collapse}td,th{border:1px solid #999;"
                         "padding:2px 6px}td.n{text-align:right}</style></head><body>\n");
    h += QStringLiteral("<h1>") + htmlEscape(title) + QStringLiteral("</h1>\n<table>\n");
    for (const auto &t : simulationTotalLines(totals))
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
    for (const QString &c : simulationGridHeaders())
        h += QStringLiteral("<th>") + htmlEscape(c) + QStringLiteral("</th>");
    h += QStringLiteral("</tr>\n");
    for (const QStringList &r : rows) {
        h += QStringLiteral("<tr>");
        // Cells from index 5 on hold amounts, rates and balances and get the right-aligned class;
        // the earlier ones are left-aligned.
        for (int i = 0; i < r.size(); ++i)
            h += (i >= 5 ? QStringLiteral("<td class=\"n\">") : QStringLiteral("<td>")) + htmlEscape(r[i])
                + QStringLiteral("</td>");
        h += QStringLiteral("</tr>\n");
    }
    h += QStringLiteral("</table>\n</body></html>\n");
    return h.toUtf8();
}

} // namespace mirvek
