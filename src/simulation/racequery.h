#pragma once

#include <QString>
#include <QVariantList>

namespace mirvek {

class TSimulationJoken;
struct SearchRanges;

/**
 * The race search of a simulation as one parameterised statement over
 * レース詳細: the SQL text with "?" placeholders and the values to bind, in
 * placeholder order. Dates are bound as ISO "YYYY-MM-DD" text. The races come
 * in the order date, course code, race number.
 */
struct RaceQuery
{
    QString sql;
    QVariantList values;
};

/**
 * Builds the race search from a validated condition set and its resolved
 * ranges. Codes of the selected course, race type and weight type are taken
 * from the condition set's code fields (set by the screen from its lists).
 */
RaceQuery buildRaceQuery(const TSimulationJoken &j, const SearchRanges &ranges);

} // namespace mirvek
