#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QStringList>

namespace mirvek {

struct SimulationTotals;

/** A money text of the grid ("-1,200") as yen; 0 when it is not one. */
qint64 simulationMoneyValue(const QString &text);
/** The headers of the result grid's eleven columns. */
const QStringList &simulationGridHeaders();
/** The totals of a run as (label, text) pairs, in the order they are reported. */
QList<QPair<QString, QString>> simulationTotalLines(const SimulationTotals &totals);
/** Rows and totals as CSV: UTF-8 with a byte-order mark, CR LF line ends. */
QByteArray simulationCsv(const QList<QStringList> &rows, const SimulationTotals &totals);
/** The same CSV in three parts, for writing rows as they come: byte-order mark and header line, */
QByteArray simulationCsvHead();
/** one row's line, */
QByteArray simulationCsvRow(const QStringList &cells);
/** and the empty line with the totals. */
QByteArray simulationCsvTail(const SimulationTotals &totals);
/** Rows, totals and a chart of the running balance as one HTML page (UTF-8). */
QByteArray simulationHtml(const QString &title, const QList<QStringList> &rows, const SimulationTotals &totals);

} // namespace mirvek
