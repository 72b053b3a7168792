#pragma once

#include "market.h"
#include "world.h"

#include <QByteArray>

namespace mirvek::feedgen {

/**
 * Builders of the JV-Data records of the synthetic world. Each returns one
 * record of its kind's exact length, CR LF included. created is the
 * データ作成年月日 "yyyymmdd"; stage the データ区分.
 */
namespace records {

/** Race card (stage '2', no results) or result (stage '5'..'7') of a race. */
QByteArray ra(const Race &race, char stage, const QByteArray &created);
QByteArray se(const Race &race, const Runner &runner, char stage, const QByteArray &created, const Market *market);
QByteArray hr(const Race &race, const Market &market, char stage, const QByteArray &created);
/** Odds record of kind "O1".."O6" or "OA"; announced "mmddhhmm". */
QByteArray odds(const char *kind, const Race &race, const Market &market, char stage, const QByteArray &created,
    const QByteArray &announced);
QByteArray we(const CourseDay &day, const QByteArray &created, const QByteArray &announced, int change, int weather,
    int turf, int dirt, int prevWeather, int prevTurf, int prevDirt);
QByteArray av(const Race &race, const Runner &runner, const QByteArray &created, const QByteArray &announced);
QByteArray jc(const Race &race, const Runner &runner, const QByteArray &created, const QByteArray &announced);
QByteArray tc(const Race &race, const QByteArray &created, const QByteArray &announced);
QByteArray cc(const Race &race, const QByteArray &created, const QByteArray &announced);
/** Mining forecasts from per-runner views (index kind MINTIM / MINOPP). */
/** Mining forecasts; stage '1' the day before, '2' race day, '3' just before the race. */
QByteArray dm(
    const Race &race, const std::vector<double> &views, const QByteArray &created, int hhmm, char stage = '1');
QByteArray tm(
    const Race &race, const std::vector<double> &views, const QByteArray &created, int hhmm, char stage = '1');

/** Predicted time (tenths of a second... in hundredths) and score of the mining forecasts. */
int miningTimeHundredths(const Race &race, double view);
int miningScore(double view);

} // namespace records
} // namespace mirvek::feedgen
