#pragma once

#include <QString>

class QChart;
class QFont;
class QValueAxis;

namespace mirvek {

/** The two axes of a running-balance chart: a whole-number count below, yen on the left. */
struct BalanceAxes
{
    QValueAxis *x = nullptr;
    QValueAxis *y = nullptr; ///< object name "axisBalance"
};

/** Adds both axes to the chart, their labels in the given font and never cut to "…"; the caller attaches its series. */
BalanceAxes addBalanceAxes(QChart *chart, const QString &xObjectName, const QFont &labelFont);

} // namespace mirvek
