/*
 * Copies configuration values into the plain settings structs that the race model and its
 * probability arithmetic take, so those need no TConfig themselves. Each call builds a fresh copy,
 * so a configuration changed later has no effect until the function is called again.
 */
#include "race/raceconfig.h"

#include "app/config.h"

namespace mirvek {

RaceOddsSettings raceOddsSettings(const TConfig &config)
{
    RaceOddsSettings s;
    s.denmaFukushoTekiyo = config.DenmaFukushoTekiyo;
    s.denmaWideTekiyo = config.DenmaWideTekiyo;
    s.setMaxOddsSanrentan = config.SetMaxOddsSanrentan;
    return s;
}

ProbabilitySettings raceProbabilitySettings(const TConfig &config)
{
    ProbabilitySettings s;
    // Coefficients kept in fixed point become doubles here, while options and totals are passed on
    // as they are.
    s.minTanshoRitsu = fromFixed(config.MinTanshoRitsu);
    s.tanshoRitsuChoseiOption = config.TanshoRitsuChoseiOption;
    s.tanshoRitsuGensanKeisu = fromFixed(config.TanshoRitsuGensanKeisu);
    s.tanshoRitsuGosaHosei = fromFixed(config.TanshoRitsuGosaHosei);
    s.totalHyosuTansyo = config.TotalHyosuTansyo;
    s.totalHyosuUmaren = config.TotalHyosuUmaren;
    s.totalHyosuUmatan = config.TotalHyosuUmatan;
    s.totalHyosuSanrenpuku = config.TotalHyosuSanrenpuku;
    s.totalHyosuSanrentan = config.TotalHyosuSanrentan;
    s.denmaFukushoTekiyo = config.DenmaFukushoTekiyo;
    s.denmaWideTekiyo = config.DenmaWideTekiyo;
    s.blendRatioUse = config.BlendRatioUSE;
    return s;
}

HitRateCorrectionSettings raceHitRateCorrection(const TConfig &config)
{
    HitRateCorrectionSettings s;
    // Both coefficients are filled in whatever the mode is, so the mode alone has to decide which
    // of them applies.
    s.mode = config.TekichuRitsuChoseiOption;
    s.multiplication = fromFixed(config.TekichuRitsuChoseiKeisu);
    s.subtraction = fromFixed(config.TekichuRitsuGensanKeisu);
    return s;
}

} // namespace mirvek
