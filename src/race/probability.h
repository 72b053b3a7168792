#pragma once

#include <cmath>
#include <cstdint>
#include <functional>

#include <QString>

namespace mirvek {

class TRace;

/**
 * Settings of the probability arithmetic (section CustomSetting of mirvek.ini).
 * Coefficients are given as real numbers.
 */
struct ProbabilitySettings
{
    double minTanshoRitsu = 0.1; ///< floor of win rates (percent)
    int tanshoRitsuChoseiOption = 0; ///< win-rate correction: 0 none, 1 subtract, 2 multiply
    double tanshoRitsuGensanKeisu = 0.0; ///< subtraction coefficient of mode 1
    double tanshoRitsuGosaHosei = 1.0; ///< multiplication coefficient of mode 2
    std::int32_t totalHyosuTansyo = 50;
    std::int32_t totalHyosuUmaren = 170;
    std::int32_t totalHyosuUmatan = 250;
    std::int32_t totalHyosuSanrenpuku = 400;
    std::int32_t totalHyosuSanrentan = 1600;
    int denmaFukushoTekiyo = 0; ///< estimated 複勝 odds: 0 smallest, 1 middle, 2 largest
    int denmaWideTekiyo = 0; ///< estimated ワイド odds: the same
    bool blendRatioUse = true; ///< blend the index shares into the blended rates
    /** Fills the race's blended rates from its index shares and weights (run when blendRatioUse is on). */
    std::function<void(TRace &)> blend;
};

/** Hit-rate correction modes of ComputeHitRates. */
enum HitRateCorrection { HitRateAsIs = 0, HitRateSubtractAverage = 1, HitRateMultiply = 2 };

/**
 * Brings one-decimal percentages of the live runners to a total of exactly
 * 100 in steps of 0.1, lowering the leaders (too much) or raising the
 * followers (too little) and keeping the order of the values.
 *
 * values are indexed by horse number; live[h] says whether horse h takes
 * part; total is the current total of those values; floor is the smallest
 * value a step may leave. Horses that do not take part are not touched.
 */
void DistributeResidual(double *values, const bool *live, int count, double total, double floor);

/** Shares of one catalogue item: one decimal, the live runners total 100. */
void NormaliseIndexShares(TRace &race, int item);

/**
 * Win rates from the blended rates raised to exponent, floored, brought to a
 * total of 100 and corrected into WinRate by the settings.
 * @return 0; -900 when no runner has a rate.
 */
[[nodiscard]] int ComputeWinRates(TRace &race, double exponent, const ProbabilitySettings &settings);

/** RuleValue = 2 x the rate before the power step. */
void ComputeRuleValues(TRace &race);
/** RuleRank by RuleValue, largest first (stable); scratched runners get value -100 and rank 0. */
void RankByRuleValue(TRace &race);

/**
 * Hit rates of every combination of betType (1..8, or 99 for all) from the
 * runners' WinRate with the ordered-finish model, then the correction mode
 * (0 none, 1 subtract average x subtraction, 2 multiply by multiplication).
 * Clears every hit rate and expected value first.
 */
void ComputeHitRates(TRace &race, int betType, int mode, double multiplication, double subtraction);

/** Expected value of every cell of the types on sale: nearest(odds / 10 x hit rate). */
void ComputeExpectedValues(TRace &race, int betType);
/** ComputeHitRates, then ComputeExpectedValues, with the same results. */
void ComputeHitRatesAndExpectedValues(TRace &race, int betType, int mode, double multiplication, double subtraction);

/** Place, top-2 and top-3 rate of every runner from the hit-rate tables. */
void ComputeRunnerRates(TRace &race);

/**
 * Per-runner synthetic odds and expected values of the fourteen runner
 * figure kinds, and the vote shares derived from them (live runners only).
 */
void ComputeRunnerFigures(TRace &race);

/** Combined vote share of every runner, weighted by the pools' vote totals. */
void ComputeCombinedShares(TRace &race, bool central, const ProbabilitySettings &settings);

/** Replaces the odds of every type on sale by odds estimated from the combined shares. */
void EstimateOddsFromShares(TRace &race, const ProbabilitySettings &settings);

// ---- rounding of the race arithmetic: halves go upward ----

/** floor(x) as an integer without a library call; values beyond the integer range saturate, NaN gives 0. */
inline std::int64_t floorToInt(double x)
{
    if (!(x > -9.0e18 && x < 9.0e18))
        return x > 0 ? INT64_MAX : (x < 0 ? INT64_MIN : 0);
    const auto t = static_cast<std::int64_t>(x);
    return t - (x < static_cast<double>(t) ? 1 : 0);
}

inline std::int64_t nearest(double x)
{
    // Nearly every value rounded here is a non-negative rate or amount, where
    // the truncation is already the floor: the adjustment stays off that path.
    const double y = x + 0.5;
    if (y >= 0.0 && y < 9.0e18)
        return static_cast<std::int64_t>(y);
    return floorToInt(y);
}

/**
 * Two doubles in one register: a division or addition of two pairs gives each
 * lane exactly what the scalar operation gives, in one instruction.
 */
using DoublePair = double __attribute__((vector_size(16)));

inline double tenth(double x)
{
    return static_cast<double>(floorToInt(x * 10.0 + 0.5)) / 10.0;
}

inline double hundredth(double x)
{
    return static_cast<double>(floorToInt(x * 100.0 + 0.5)) / 100.0;
}

} // namespace mirvek
