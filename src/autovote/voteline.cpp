/*
 * Builds the fixed-width bet line, choosing the central or local layout from the course code and
 * marking each horse as a single "1" in its own mask.
 */
#include "autovote/voteline.h"

#include "app/codes.h"

namespace mirvek {

namespace {

QString mask(int number, int width, int highest)
{
    QString m(width, QLatin1Char('0'));
    if (number >= 1 && number <= highest)
        m[number - 1] = QLatin1Char('1');
    return m;
}

} // namespace

QString buildVoteLine(
    const QDate &date, const QString &courseCode, int raceNo, int betType, int first, int second, int third, int units)
{
    const bool local = !isCentralCourse(courseCode.toInt());
    const int width = local ? 24 : 18;
    // Local masks are 24 wide but only 16 are usable, so positions 17-24 stay "0".
    const int highest = local ? 16 : 18;
    QString line
        = QStringLiteral("0") + date.toString(QStringLiteral("MMdd")) + courseCode + QString::asprintf("%.2d", raceNo);
    if (local)
        line += QString::number(static_cast<int>(dataToVoteBetType(static_cast<BetType>(betType))))
            + QStringLiteral("0");
    else
        line += QStringLiteral("0") + QString::number(betType);
    line += mask(first, width, highest) + mask(second, width, highest) + mask(third, width, highest);
    // Three units give "0000300", which reads as 300 yen; above 99999 units the line would grow
    // wider.
    line += QString::asprintf("%.5d", units) + QStringLiteral("00");
    return line;
}

} // namespace mirvek
