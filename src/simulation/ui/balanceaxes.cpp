#include "simulation/ui/balanceaxes.h"

#include <QChart>
#include <QFont>
#include <QValueAxis>

namespace mirvek {

BalanceAxes addBalanceAxes(QChart *chart, const QString &xObjectName, const QFont &labelFont)
{
    BalanceAxes axes;
    axes.x = new QValueAxis(chart);
    axes.x->setObjectName(xObjectName);
    axes.x->setLabelFormat(QStringLiteral("%d"));
    axes.y = new QValueAxis(chart);
    axes.y->setObjectName(QStringLiteral("axisBalance"));
    axes.y->setLabelFormat(QStringLiteral("%.0f"));
    // Axis texts in the screen's font, not the chart's larger default.
    for (QValueAxis *a : { axes.x, axes.y }) {
        // Yen amounts are wide: the chart would cut them to "…" rather than make room.
        a->setTruncateLabels(false);
        a->setLabelsFont(labelFont);
    }
    chart->addAxis(axes.x, Qt::AlignBottom);
    chart->addAxis(axes.y, Qt::AlignLeft);
    return axes;
}

} // namespace mirvek
