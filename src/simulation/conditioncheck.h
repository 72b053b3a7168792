#pragma once

#include <QDate>
#include <QString>

#include "base/fixedpoint.h"

namespace mirvek {

class Messenger;
class TErrorLog;
class TSimulationJoken;

/** The nearest FixedPoint4 of a decimal value. */
FixedPoint4 toFixedPoint4(double value);

/**
 * Reads a decimal number typed into a field ("." as separator, surrounding
 * blanks allowed). False for an empty or non-numeric text.
 */
bool parseDecimal(const QString &text, double *value);

/** The race date range of a condition set: both ends included. */
struct DateRange
{
    QDate from;
    QDate to;
};

/**
 * Resolves the date fields (empty or "*" means not given). Returns the
 * warning text for the first fault, or an empty text with *range set.
 */
QString resolveDateRange(const TSimulationJoken &j, DateRange *range);

/** The integer ranges the run applies, resolved from the condition fields. */
struct SearchRanges
{
    DateRange dates;
    int distanceFrom = 0, distanceTo = 9999;
    int headsFrom = 0, headsTo = 99;
    int raceFrom = 0, raceTo = 12;
    int fillFrom = 0, fillTo = 101; ///< from <= rate < to; 0..101 means no filter
    int experienceFrom = 0, experienceTo = 101;
    double exponent = 1.0; ///< win-rate exponent

    bool fillFilterActive() const { return !(fillFrom == 0 && fillTo == 101); }
    bool experienceFilterActive() const { return !(experienceFrom == 0 && experienceTo == 101); }
};

/** Fields of the extraction frame that are checked when the user leaves them. */
enum class FrameField {
    HitRateFrom,
    HitRateTo,
    EvFrom,
    EvTo,
    OddsFrom,
    OddsTo,
    TotalHitRateFrom,
    TotalHitRateTo,
    TotalRelativeFactor1,
    TotalRelativeFactor2,
    TotalEvFrom,
    TotalEvTo,
};

/** The warning for a frame field's text, or empty when it is acceptable (empty is acceptable). */
QString frameFieldMessage(FrameField field, const QString &text);
/** The check of the two relative hit-rate coefficients ("平均的中率×"). */
QString relativeCoefficientsMessage(const QString &coefficient1, const QString &coefficient2);

/**
 * The extraction frame's tests, with the frame's values resolved once per
 * run. All inputs are FixedPoint4 (odds as times × 10000).
 */
class ExtractionFilter
{
public:
    /**
     * Resolves the frame's fields. Returns the warning for the first field
     * or range that is not acceptable, or an empty text with *filter set.
     */
    static QString build(const TSimulationJoken &j, ExtractionFilter *filter);

    /** from <= rate (single) or from <= rate < to (range). */
    bool HitRateAccepts(FixedPoint4 rate) const { return halfOpen(hitRate, rate); }
    /** The "平均的中率×" form: c1 × average <= rate (< c2 × average with the range); average in percent. */
    bool HitRateAcceptsRelative(double average, FixedPoint4 rate) const;
    bool EvAccepts(FixedPoint4 value) const { return halfOpen(ev, value); }
    /** Odds 0 never passes; from <= odds (<= to with the range, both ends included). */
    bool OddsAccepts(FixedPoint4 value) const
    {
        if (value == 0)
            return false;
        return odds.range ? (odds.from <= value && value <= odds.to) : odds.from <= value;
    }
    bool TotalHitRateAccepts(FixedPoint4 sum) const;
    /** The "単平均的率×" form over the 単勝 average (percent). */
    bool TotalHitRateAcceptsRelative(double tanshoAverage, FixedPoint4 sum) const;
    bool TotalEvAccepts(FixedPoint4 meanEv) const;

    /** The hit-rate test in the form the frame's check box selects. */
    bool hitRateTest(double average, FixedPoint4 rate) const
    {
        return relativeHitRate ? HitRateAcceptsRelative(average, rate) : HitRateAccepts(rate);
    }
    bool totalHitRateTest(double tanshoAverage, FixedPoint4 sum) const
    {
        return relativeTotal ? TotalHitRateAcceptsRelative(tanshoAverage, sum) : TotalHitRateAccepts(sum);
    }

    struct Range
    {
        FixedPoint4 from = 0;
        FixedPoint4 to = 0;
        bool range = false;
    };
    Range hitRate, relative, ev, odds, total, totalRelative, totalEv;
    bool relativeHitRate = false;
    bool relativeTotal = false;

private:
    // Inline and without a branch on the value: the backtest asks for every
    // combination of every race, and which pass cannot be foretold.
    static bool halfOpen(const Range &r, FixedPoint4 v) { return (r.from <= v) & (!r.range | (v < r.to)); }
};

/**
 * Resolves the search ranges from the condition fields; the warning of the
 * first fault in the order the screen checks them, or empty.
 */
QString checkConditions(const TSimulationJoken &j, SearchRanges *ranges, ExtractionFilter *filter);

/**
 * The check before every simulation: the first fault is shown as a warning
 * and the result is false. An unexpected failure is logged as
 * "馬券購入シミュレーション - 検索条件チェック" and counts as a fault.
 */
bool ValidateConditions(const TSimulationJoken &j, Messenger *messenger, TErrorLog *errorLog, SearchRanges *ranges,
    ExtractionFilter *filter);

} // namespace mirvek
