#pragma once

#include <QString>

#include <array>
#include <bitset>
#include <vector>

#include "simulation/conditioncheck.h"
#include "simulation/conditionset.h"

namespace mirvek {

/** Runners chosen by one subject-horse group, indexed by horse number (1..24). */
using HorseSet = std::bitset<25>;
/** The three sets: 通常/BOX members or 流し axis in set 1, 流し partners in set 2, formation columns 1..3. */
using HorseSets = std::array<HorseSet, 3>;

/** What a runner offers to the subject-horse rules (taken from the race model before any correction). */
struct SubjectRunner
{
    int ruleRank = 0; ///< 指数順位; 0 for a scratched runner
    FixedPoint4 winRate = 0; ///< 単勝率, percent × 10000
    double top2Rate = 0; ///< 連勝率, percent
    double top3Rate = 0; ///< 複勝率, percent
    FixedPoint4 tanshoEv = 0; ///< the runner's 単勝 expected value, percent × 10000
};

/** One group of the dialog's visible tab. */
struct SubjectGroup
{
    const SubjectHorseRule *rule = nullptr;
    int set = 0; ///< 0..2
    bool hasEv = false; ///< the group has the 単勝 expected-value range
};

/** Fields of a group, for focusing the one that failed. */
enum class RuleField { None, RankFrom, RankTo, RateFrom, RateTo, Factor1, Factor2, EvFrom, EvTo };

/** The first failure of the dialog's OK check. */
struct RuleCheck
{
    QString message; ///< empty when every group passed
    int group = -1; ///< index into subjectGroups()
    RuleField field = RuleField::None;
};

/** Number of formation columns a bet type shows (2 for 馬連, ワイド, 馬単; 3 for ３連複, ３連単). */
int formationColumns(int betType);

/** The groups of the tab for (bet type, composition), in tab order. */
std::vector<SubjectGroup> subjectGroups(const TSimulationJoken &j, int betType, Composition composition);

/** Group captions of the formation tab for a bet type ("構成馬 (1)" …, "1着馬" …); empty for a hidden group. */
std::array<QString, 3> formationCaptions(int betType);

/** The refusal of a composition the bet type does not allow, or empty. */
QString compositionMessage(int betType, Composition composition);
/** What the dialog's settings button reports for a combination it cannot serve, or empty. */
QString settingsButtonMessage(int betType, Composition composition);

/** The OK check of the dialog over the visible tab. */
RuleCheck validateSubjectRules(const TSimulationJoken &j, int betType, Composition composition);

/** The check before a run: "対象馬設定の「単勝期待値」以外のいずれかは入力必須です。" or empty. */
QString subjectCheckBeforeRun(const TSimulationJoken &j, Composition composition);

/** One group's rule with its texts read as numbers (blank fields take their defaults). */
struct SubjectRuleLimits
{
    int set = 0; ///< 0..2
    int rankFrom = 1;
    int rankTo = 99;
    int rateKind = 0; ///< 0 単勝率, 1 連勝率, 2 複勝率
    bool average = false; ///< the rate range is factor1..factor2 × the race's average 単勝 hit rate
    double factor1 = 0;
    double factor2 = 100000;
    FixedPoint4 rateFrom = 0;
    FixedPoint4 rateTo = 0;
    FixedPoint4 evFrom = 0;
    FixedPoint4 evTo = 0;
};

/** The rules of the composition's groups read once, for a run over many races. */
std::vector<SubjectRuleLimits> parseSubjectRules(const TSimulationJoken &j, int betType, Composition composition);

/** Fills the horse sets from rules read once (see the overload below). */
void SelectSubjectHorses(const std::vector<SubjectRuleLimits> &rules, Composition composition,
    const std::vector<SubjectRunner> &runners, double tanshoAverage, HorseSets *sets);

/**
 * Fills the horse sets of the composition's groups. runners[h - 1] describes
 * horse h for h = 1..runners.size(); tanshoAverage is the race's average
 * 単勝 hit rate in percent.
 */
void SelectSubjectHorses(const TSimulationJoken &j, int betType, Composition composition,
    const std::vector<SubjectRunner> &runners, double tanshoAverage, HorseSets *sets);

} // namespace mirvek
