#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <cstdint>
#include <vector>

namespace mirvek::feedgen {

/** How strongly ability decides the finish (Plackett-Luce strength = exp(k * ability)). */
constexpr double kAbilityWeight = 1.15;

/** One runner of a synthetic race. */
struct Runner
{
    int horseNo = 0;
    int bracket = 0;
    QByteArray pedigree; // 10 digits
    QString name;
    int sex = 1;
    int age = 3;
    int coat = 1;
    int region = 1; // 東西所属
    int trainerCode = 0;
    QString trainerName;
    int ownerCode = 0;
    QString ownerName;
    int weightCarried = 550; // 0.1 kg
    int jockeyCode = 0;
    QString jockeyName;
    int prevJockeyCode = 0; // set when the jockey was changed on the day
    QString prevJockeyName;
    int bodyWeight = 480;
    int bodyDiff = 0;
    double ability = 0; // hidden truth
    double marketView = 0; // the betting public's belief about the ability
    int abnormal = 0; // 異常区分コード
    bool scratchedAfterSale = false; // bets on it are refunded
    int arrival = 0; // 入線順位
    int finish = 0; // 確定着順, 0 when it has none
    int deadHeatWith = 0; // other horses sharing its placing
    int timeTenths = 0;
    int lateStyle = 0;
    bool live() const { return abnormal < 1 || abnormal > 3; }
};

/** One synthetic race with its hidden truth and its result. */
struct Race
{
    QDate date;
    QByteArray course; // two digits
    int kai = 1;
    int nichi = 1;
    int raceNo = 1;
    bool central = true;
    int weekdayCode = 0;
    QString name;
    QString shortName;
    char grade = ' ';
    int kind = 13; // 競走種別
    QByteArray symbol = "000";
    int weightRule = 3;
    int condition = 0; // 競走条件コード (youngest)
    QString conditionName; // local races
    int distance = 1600;
    int track = 17;
    QByteArray courseVariant = "  ";
    int postTime = 1000; // hhmm
    int prevPostTime = 0;
    int prevDistance = 0;
    int prevTrack = 0;
    int weather = 1;
    int turfGoing = 1;
    int dirtGoing = 1;
    int prize1 = 0; // 100 yen
    int fillRate = 0; // 充足率 percent
    QByteArray fillBlock; // 21 characters
    QList<Runner> runners; // by horse number
    int registered() const { return static_cast<int>(runners.size()); }
    int starters() const;
    int finishers() const;
    QByteArray date8() const { return date.toString(QStringLiteral("yyyyMMdd")).toLatin1(); }
    QByteArray key12() const;
};

/** The same-day changes announced on the real-time day. */
struct DayEvents
{
    bool active = false;
    QByteArray goingCourse; // course whose going changes
    int goingTime = 0; // hhmm of the announcement
    int oldTurf = 0, oldDirt = 0, newTurf = 0, newDirt = 0, weather = 0;
    int postChangeRace = 0; // race numbers on the first course of the day
    int scratchRace = 0, scratchHorse = 0;
    int jockeyRace = 0, jockeyHorse = 0;
    int courseChangeRace = 0;
    QByteArray eventCourse; // course of the race-level events
};

/** One course's racing on one day. */
struct CourseDay
{
    QDate date;
    QByteArray course;
    bool central = true;
    int kai = 1;
    int nichi = 1;
    int weather = 1;
    int turfGoing = 1;
    int dirtGoing = 1;
    QList<Race> races;
};

/** Settings of the world. */
struct WorldOptions
{
    std::uint64_t seed = 1;
    QList<QByteArray> courses; // empty: every course of the default calendar
    QDate realtimeDay; // invalid: none
};

/** Region code of a course (JRA, NAN, ...), empty when none. */
QByteArray regionOfCourse(const QByteArray &course);
/** Region file ("101.TXT"...) of a region code. */
QByteArray regionFile(const QByteArray &region);
bool isCentralCourse(const QByteArray &course);
/** Courses of the default calendar: central first, then local. */
QList<QByteArray> defaultCourses();

/** Everything that happens on one date. */
struct WorldDay
{
    QDate date;
    QList<CourseDay> courses;
    DayEvents events; // active on the real-time day only
};

/**
 * The courses racing on a day with their meeting numbers and every race drawn
 * from the seed: the same date always gives the same day, whatever range is
 * being generated. On the real-time day the same-day changes are drawn too
 * and already reflected in the races and results.
 */
WorldDay buildDay(const QDate &date, const WorldOptions &options);
/** True when any selected course races on the date (cheap, no races drawn). */
bool hasRacing(const QDate &date, const WorldOptions &options, bool centralOnly);

} // namespace mirvek::feedgen
