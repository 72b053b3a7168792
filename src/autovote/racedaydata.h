#pragma once

#include "autovote/autodriverun.h"
#include "autovote/processrace.h"

namespace mirvek {

class SqliteDatabase;

/** The race day's data read from the race database (レース詳細 and 馬毎レース情報). */
class DatabaseRaceDay final : public RaceDayData
{
public:
    DatabaseRaceDay(SqliteDatabase *race, SqliteDatabase *runners)
        : m_race(race)
        , m_runners(runners)
    { }

    [[nodiscard]] int races(const QDate &date, const QStringList &courseCodes, QList<DayRace> *out) override;
    [[nodiscard]] int conditionRaces(
        const QString &conditionLine, const QDate &date, QList<QPair<QString, int>> *out) override;
    [[nodiscard]] int runners(
        const QDate &date, const QString &course, int raceNo, QList<QPair<int, qint32>> *out) override;
    QString postTime(const QDate &date, const QString &course, int raceNo) override;

private:
    SqliteDatabase *m_race;
    SqliteDatabase *m_runners;
};

} // namespace mirvek
