#pragma once

#include <QString>

namespace mirvek::simtext {

/** These forward to the code tables; kept so simulation code reads in one vocabulary. */

/** Course name of a course code ("05" → "東京"); "？？" for a code not in the table. */
QString courseName(const QString &courseCode);
/** Name of a data-order bet type 1..8 ("単勝" … "３連単"); empty otherwise. */
QString betTypeName(int betType);
/** Going name of a going code: "良", "稍重", "重", "不良", else one full-width space. */
QString goingName(int goingCode);
/** Combination text: "01", "01-02", "01>02", "01-02-03", "01>02>03" by bet type. */
QString combinationText(int betType, int first, int second = 0, int third = 0);
/** Decimal text with d decimals, the next digit cut (12.36 with d = 1 gives "12.3"). */
QString cutDecimal(double value, int decimals);
/** A rate: one decimal cut, then "%". */
QString rateText(double percent);
/** Money with thousands separators and no decimals ("-1,234"). */
QString moneyText(qint64 yen);
/**
 * Stake rounding: the raw value is the amount (mode 0), amount × ratio but at
 * least 100 (mode 1), else 0; divided by 100, rounded up (rounding 0), down
 * (1) or to the nearest with halves up (other), times 100.
 */
qint64 roundedStake(int mode, qint64 amount, int rounding, double ratio);

} // namespace mirvek::simtext
