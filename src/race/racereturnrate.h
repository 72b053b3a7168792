#pragma once

#include "race/race.h"

namespace mirvek {

/**
 * The return rates (控除後の払戻率, percent) that apply to a race of this
 * course on this date; kochiFinal says the race is the last race of its day
 * at course "54" (only that course looks at it).
 */
ReturnRateTable returnRateTableFor(const QString &courseCode, const QDate &date, bool kochiFinal);

} // namespace mirvek
