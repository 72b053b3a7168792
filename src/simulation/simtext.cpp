/*
 * Turns simulation values into display text and rounds stakes to whole hundreds. The name and
 * combination functions pass straight on to the code tables.
 */
#include "simulation/simtext.h"

#include <cmath>

#include "app/codes.h"

namespace mirvek::simtext {

QString courseName(const QString &courseCode)
{
    return mirvek::courseName(courseCode);
}

QString betTypeName(int betType)
{
    return mirvek::betTypeName(betType);
}

QString goingName(int goingCode)
{
    return mirvek::goingName(goingCode);
}

QString combinationText(int betType, int first, int second, int third)
{
    return mirvek::combinationText(betType, first, second, third);
}

QString cutDecimal(double value, int decimals)
{
    // One digit more than wanted is produced and then dropped. That extra digit is itself rounded,
    // so 12.999 with one decimal becomes "13.00" and then "13.0".
    QString t = QString::number(value, 'f', decimals + 1);
    t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
        t.chop(1);
    return t;
}

QString rateText(double percent)
{
    return cutDecimal(percent, 1) + QLatin1Char('%');
}

QString moneyText(qint64 yen)
{
    const bool negative = yen < 0;
    QString digits = QString::number(negative ? -yen : yen);
    // Works from the right so earlier insertions do not shift later positions: "1234567" becomes
    // "1234,567", then "1,234,567".
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return negative ? QLatin1Char('-') + digits : digits;
}

qint64 roundedStake(int mode, qint64 amount, int rounding, double ratio)
{
    double raw = 0;
    if (mode == 0)
        raw = static_cast<double>(amount);
    else if (mode == 1)
        raw = std::max(static_cast<double>(amount) * ratio, 100.0);
    // The 1e-9 absorbs floating-point noise, so 3.0000000001 units still round up to 3, not 4. An
    // amount of 250 gives 300, 200 and 300 for up, down and nearest.
    const double units = raw / 100.0;
    double r = 0;
    if (rounding == 0)
        r = std::ceil(units - 1e-9);
    else if (rounding == 1)
        r = std::floor(units + 1e-9);
    else
        r = std::floor(units + 0.5);
    return static_cast<qint64>(r) * 100;
}

} // namespace mirvek::simtext
