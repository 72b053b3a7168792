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

class SqliteDatabase;

/**
 * Sets the code fields of a condition set (course, race type, weight type)
 * from its list positions, the way the screen's lists are filled from the
 * code tables: every list starts with an empty item; the course list leaves
 * out the courses that are never offered and keeps those of the voting area.
 * @return false when a position is outside its list (the code stays empty).
 */
bool resolveListCodes(TSimulationJoken &j, SqliteDatabase &codeDb, QString *problem = nullptr);

/** Course codes of the course list for a voting-area position (-1 for all), without the empty item. */
QStringList courseListCodes(SqliteDatabase &codeDb, int areaIndex);

} // namespace mirvek
