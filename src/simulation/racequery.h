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

namespace mirvek {

class TdmdQX;

/**
 * Sets the code fields of a condition set (course, race type, weight type)
 * from its list positions, with the lists the screen fills from the code
 * tables (each starts with an empty item).
 * @return false when a position is outside its list (the code stays empty);
 *         *problem names the list.
 */
bool resolveListCodes(TSimulationJoken &j, TdmdQX *database, QString *problem = nullptr);

} // namespace mirvek
