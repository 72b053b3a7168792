#pragma once

#include <QString>
#include <QtGlobal>

namespace mirvek {

/**
 * A decimal value held as value × 10000 in a 64-bit integer: rates, expected
 * values and ratio settings. Percentages are held this way too (12.34 % is
 * 123400).
 */
using FixedPoint4 = qint64;

inline constexpr FixedPoint4 kFixedOne = 10000;

/** value × 10000 rounded to the nearest integer (halves away from zero); *ok false when out of range or not finite. */
FixedPoint4 toFixed(double value, bool *ok = nullptr);
/** The value as a double (value ÷ 10000). */
constexpr double fromFixed(FixedPoint4 value)
{
    return static_cast<double>(value) / 10000.0;
}
/**
 * The shortest decimal text of a fixed-point value with "." as separator:
 * 10000 → "1", 5000 → "0.5", -12345 → "-1.2345".
 */
QString fixedToText(FixedPoint4 value);
/**
 * Reads a decimal text ("12.5", "-0.25", "1e2"; "." as separator, blanks
 * around allowed) into a fixed-point value. Empty or invalid text gives
 * false and 0.
 */
bool parseFixed(const QString &text, FixedPoint4 *value);

} // namespace mirvek
