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

/**
 * The race evaluation until the shared race pipeline serves the race day:
 * the race is read from the database, and every condition is given up with a
 * log line saying why, so a run goes through its whole day without buying.
 */
class PendingRaceDayEvaluation final : public RaceDayEvaluation
{
public:
    explicit PendingRaceDayEvaluation(SqliteDatabase *race)
        : m_race(race)
    { }
    [[nodiscard]] int LoadRace(AutoDriveRun &run, int index, QString *reason) override;
    void CurrentCourse(AutoDriveRun &run, int index, int *track, int *distance, QString *courseKind) override;
    [[nodiscard]] int BuildConditionBets(AutoDriveRun &run, int index, int slot, ConditionBets *bets) override;

private:
    SqliteDatabase *m_race;
};

} // namespace mirvek
