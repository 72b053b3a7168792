/*
 * Picks the payout percentages for a race from fixed rate arrays, by course code and date. The
 * lookup starts from a flat default and replaces it only when a course and period match, so input
 * it cannot place still gets a complete table. Central courses are settled first against their own
 * change date; the others then pass a second date check and a switch.
 */
#include "race/racereturnrate.h"

#include "app/codes.h"

namespace mirvek {

namespace {

using Rates = std::array<double, ReturnRateTable::SlotCount>;

// Order: 単勝, 複勝, 枠連, 枠単, 馬連, ワイド, 馬単, ３連複, ３連単.
constexpr Rates Base = { 73.8, 73.8, 73.8, 73.8, 73.8, 73.8, 73.8, 73.8, 73.8 };
constexpr Rates CentralBefore = { 78.8, 78.8, 73.8, 73.8, 73.8, 73.8, 73.8, 73.8, 73.8 };
constexpr Rates CentralFrom = { 80.0, 80.0, 77.5, 73.8, 77.5, 77.5, 75.0, 75.0, 72.5 };
constexpr Rates Obihiro = { 80.0, 80.0, 73.8, 73.8, 75.0, 73.8, 75.0, 72.5, 72.5 };
constexpr Rates Hokkaido = { 80.0, 80.0, 75.0, 73.8, 75.0, 80.0, 75.0, 70.0, 70.0 };
constexpr Rates Iwate = { 80.0, 80.0, 75.0, 73.8, 75.0, 75.0, 75.0, 72.5, 72.5 };
constexpr Rates OiOpening = { 75.0, 75.0, 75.0, 75.0, 75.0, 75.0, 75.0, 75.0, 75.0 };
constexpr Rates MinamiKanto = { 80.0, 80.0, 75.0, 75.0, 75.0, 75.0, 75.0, 72.5, 72.5 };
constexpr Rates Kanazawa = { 80.0, 80.0, 75.0, 75.0, 75.0, 75.0, 75.0, 72.5, 72.5 };
constexpr Rates Tokai = { 80.0, 80.0, 75.0, 73.8, 75.0, 75.0, 75.0, 72.5, 72.5 };
constexpr Rates Sonoda2014 = { 80.0, 80.0, 77.5, 73.8, 77.5, 77.5, 75.0, 75.0, 72.5 };
constexpr Rates Sonoda2015 = { 80.0, 80.0, 75.0, 73.8, 77.5, 75.0, 75.0, 72.5, 72.5 };
constexpr Rates Kochi = { 80.0, 80.0, 75.0, 73.8, 75.0, 75.0, 75.0, 72.5, 72.5 };
constexpr Rates Saga = { 80.0, 80.0, 75.0, 73.8, 75.0, 75.0, 75.0, 75.0, 72.5 };

} // namespace

ReturnRateTable returnRateTableFor(const QString &courseCode, const QDate &date, bool kochiFinal)
{
    ReturnRateTable t;
    // Set before the checks so that the early returns, and a course missing from the switch, yield
    // 73.8 in each slot.
    t.rates = Base;
    bool numeric = false;
    const int course = courseCode.toInt(&numeric);
    if (!numeric || !date.isValid())
        return t;

    static const QDate centralChange(2014, 6, 7);
    static const QDate localChange(2014, 4, 1);
    // A two-character text can still convert to a negative number ("-5" gives -5), so the sign is
    // tested before the lookup. A one-digit "5" skips this branch and keeps the base rates.
    if (courseCode.size() == 2 && course >= 0 && isCentralCourse(course)) {
        t.rates = date < centralChange ? CentralBefore : CentralFrom;
        return t;
    }
    if (date < localChange)
        return t;
    switch (course) {
    case 33:
    case 83:
        t.rates = Obihiro;
        break;
    case 30:
    case 58:
        t.rates = Hokkaido;
        break;
    case 35:
    case 36:
        t.rates = Iwate;
        break;
    case 42:
    case 43:
    case 44:
    case 45:
        // Earlier dates have already returned, so course 44 has its own rates from 1 to 19 April
        // 2014 and joins the other three on the 20th.
        t.rates = course == 44 && date <= QDate(2014, 4, 19) ? OiOpening : MinamiKanto;
        break;
    case 46:
        t.rates = Kanazawa;
        break;
    case 47:
    case 48:
        t.rates = Tokai;
        break;
    case 50:
        t.rates = date <= QDate(2015, 3, 31) ? Sonoda2014 : Sonoda2015;
        break;
    case 54:
        t.rates = Kochi;
        // Overrides one slot of the copied array, first on 7 June 2014; the shared Kochi table is
        // not touched.
        if (kochiFinal && date > QDate(2014, 6, 6))
            t.rates[ReturnRateTable::Sanrentan] = 77.0;
        break;
    case 55:
        t.rates = Saga;
        break;
    default:
        break;
    }
    return t;
}

} // namespace mirvek
