#include "base/fixedpoint.h"

#include <cmath>

namespace mirvek {

FixedPoint4 toFixed(double value, bool *ok)
{
    const double scaled = std::round(value * 10000.0);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    const bool fits = std::isfinite(scaled) && scaled < 9223372036854775808.0 && scaled >= -9223372036854775808.0;
    if (ok)
        *ok = fits;
    return fits ? static_cast<FixedPoint4>(scaled) : 0;
}

QString fixedToText(FixedPoint4 value)
{
    const bool negative = value < 0;
    // Work on the unsigned magnitude so the smallest value does not overflow.
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(value) : static_cast<quint64>(value);
    QString text = QString::number(magnitude / 10000);
    quint64 frac = magnitude % 10000;
    if (frac != 0) {
        QString digits = QString::number(frac).rightJustified(4, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += QLatin1Char('.') + digits;
    }
    return negative ? QLatin1Char('-') + text : text;
}

bool parseFixed(const QString &text, FixedPoint4 *value)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    FixedPoint4 v = 0;
    if (ok)
        v = toFixed(d, &ok);
    if (value)
        *value = ok ? v : 0;
    return ok;
}

} // namespace mirvek
