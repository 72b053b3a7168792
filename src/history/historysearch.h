#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include "app/codes.h"
#include "simulation/racequery.h"

namespace mirvek {

class TdmdQX;

/** The year, month and day fields of one end of the date search ("*" counts as empty). */
struct HistoryDateFields
{
    QString yy, mm, dd;
};

/**
 * Checks one date end and widens it to the days it stands for: a year alone
 * is the whole year, year and month the whole month. Returns the message to
 * show, or an empty text when the fields are good.
 */
QString checkHistoryDate(const HistoryDateFields &fields, QDate *first, QDate *last);

/** The 詳細 search conditions; empty texts are not used. Codes come from the code tables. */
struct HistoryDetail
{
    enum class TrackGroup { None, Turf, Dirt, Jump };
    enum class Area { All, Central, Local };

    QString courseCode; ///< 場名
    Area area = Area::All; ///< central (codes up to "10") or local racing
    QString grade; ///< グレードコード
    QString weightKind; ///< 重量種別コード
    QString raceKind; ///< 競走種別コード
    QString raceCondition; ///< 競走条件コード最若年条件
    QString raceSymbol; ///< 競走記号コード
    TrackGroup trackGroup = TrackGroup::None;
    QString trackCode; ///< one トラックコード ("詳細指定"); wins over the group
    QString distance1, distance2;
    bool distanceRange = false;
    QString going; ///< 馬場状態コード, compared per race with the going of its track
    QString weather; ///< 天候コード
    QString heads1, heads2; ///< 出走頭数 (compared with 登録頭数)
    bool headsRange = false;
};

/**
 * The race search over レース詳細 for a date range and the detail
 * conditions, every value bound. Returns an empty text and fills *query, or
 * the message of a bad distance or runner count.
 */
QString buildHistoryRaceQuery(const HistoryDetail &detail, const QDate &from, const QDate &to, RaceQuery *query);

/**
 * Runs the race search and keeps the races whose going matches (ban'ei races
 * of 200 m skip that test). 0, -902 when no race matched, -999 on a database
 * error (*error says which).
 */
int findHistoryRaces(TdmdQX *database, const HistoryDetail &detail, const RaceQuery &query, QList<RaceKey> *races,
    QString *error = nullptr);

} // namespace mirvek

namespace mirvek {

struct SelectionList;

/**
 * The items of a detail list from a code table (table and name column are
 * fixed texts of the caller), key order, with an empty first item. *empty is
 * set when the table has no row. False with *error on a database error.
 */
bool historyCodeList(TdmdQX *database, const QString &table, const QString &nameColumn, SelectionList *list,
    bool *empty, QString *error = nullptr);

} // namespace mirvek
