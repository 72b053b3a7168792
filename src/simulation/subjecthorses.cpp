/*
 * Turns the typed subject-horse rules into sets of horse numbers. subjectGroups decides which
 * rules a composition uses and which set each one fills; validateSubjectRules and
 * parseSubjectRules both walk that list, so they agree on the groups. The parsed limits hold for a
 * whole run, and SelectSubjectHorses tests the runners of one race against them. Rank limits
 * include both ends, while rate and expected-value ranges leave out their upper end.
 */
#include "simulation/subjecthorses.h"

#include <cmath>

namespace mirvek {
namespace {

bool filled(const QString &t)
{
    return !t.trimmed().isEmpty();
}

/** The value of a field or def when empty; false for text that is not a number. */
bool number(const QString &t, double def, double *v)
{
    // A blank field counts as valid input, so callers can range-check the default like a typed
    // value.
    if (!filled(t)) {
        *v = def;
        return true;
    }
    return parseDecimal(t, v);
}

// Text that is not a number silently becomes the default, so errors have to be reported beforehand
// by validateSubjectRules.
double numberOr(const QString &t, double def)
{
    double v = def;
    return number(t, def, &v) ? v : def;
}

bool isRunnerType(int betType)
{
    return betType == 1 || betType == 2;
}

} // namespace

// Types without a formation also get 2 here; compositionMessage is what refuses them.
int formationColumns(int betType)
{
    return (betType == 7 || betType == 8) ? 3 : 2;
}

// Types 6 and 8 name finishing places, the others just members. With two columns the third caption
// stays empty, in line with formationColumns.
std::array<QString, 3> formationCaptions(int betType)
{
    switch (betType) {
    case 6:
        return { QStringLiteral("1着馬"), QStringLiteral("2着馬"), QString() };
    case 7:
        return { QStringLiteral("構成馬 (1)"), QStringLiteral("構成馬 (2)"), QStringLiteral("構成馬 (3)") };
    case 8:
        return { QStringLiteral("1着馬"), QStringLiteral("2着馬"), QStringLiteral("3着馬") };
    default:
        return { QStringLiteral("構成馬 (1)"), QStringLiteral("構成馬 (2)"), QString() };
    }
}

// The groups point into j, so j must outlive the returned list and keep its place in memory.
std::vector<SubjectGroup> subjectGroups(const TSimulationJoken &j, int betType, Composition composition)
{
    switch (composition) {
    case Composition::Tsujo:
        return { { &j.tsuJo, 0, false } };
    case Composition::Nagashi:
        // The axis goes to set 0 and the partners to set 1, so later code can tell them apart.
        return { { &j.nagashiJiku, 0, true }, { &j.nagashiAite, 1, true } };
    case Composition::Box:
        return { { &j.box, 0, true } };
    case Composition::Formation: {
        std::vector<SubjectGroup> g;
        for (int c = 0; c < formationColumns(betType); ++c)
            g.push_back({ &j.frm[static_cast<size_t>(c)], c, true });
        return g;
    }
    }
    return {};
}

QString compositionMessage(int betType, Composition composition)
{
    switch (composition) {
    case Composition::Nagashi:
        if (betType == 1 || betType == 2 || betType == 3 || betType == 7)
            return QStringLiteral("この賭式で流しは指定できません");
        break;
    case Composition::Box:
        if (betType == 1 || betType == 2 || betType == 3)
            return QStringLiteral("この賭式でボックスは指定できません");
        break;
    case Composition::Formation:
        if (betType == 1 || betType == 2 || betType == 3)
            return QStringLiteral("この賭式でフォーメーションは指定できません");
        break;
    case Composition::Tsujo:
        break;
    }
    return {};
}

// Bet type 3 gets a message either way: it is not a runner type for Tsujo and is excluded from the
// other compositions.
QString settingsButtonMessage(int betType, Composition composition)
{
    if (composition == Composition::Tsujo) {
        if (!isRunnerType(betType))
            return QStringLiteral("単勝・複勝のいずれかで使用可能です");
    } else if (betType == 1 || betType == 2 || betType == 3) {
        return QStringLiteral("馬連・ワイド・馬単・３連複・３連単のいずれかで使用可能です");
    }
    return {};
}

// Stops at the first failure, so the order of the checks decides which field is reported when
// several are wrong.
RuleCheck validateSubjectRules(const TSimulationJoken &j, int betType, Composition composition)
{
    const std::vector<SubjectGroup> groups = subjectGroups(j, betType, composition);
    const QString invalid = QStringLiteral("入力値が不正です");
    for (size_t gi = 0; gi < groups.size(); ++gi) {
        const SubjectHorseRule &r = *groups[gi].rule;
        const int g = static_cast<int>(gi);
        // Tsujo may be left wholly blank, which then means the default ranges. Elsewhere an
        // expected-value range alone is not enough, but a ticked average passes here and has its
        // factors checked below.
        if (composition != Composition::Tsujo && !filled(r.rankFrom) && !filled(r.rankTo) && !filled(r.rateFrom)
            && !filled(r.rateTo) && !r.average)
            return { QStringLiteral("「単勝期待値」以外のいずれかは入力必須です"), g, RuleField::RankFrom };

        double from = 0, to = 0;
        // The floor comparison refuses fractions such as 2.5. A blank start counts as 1 and a
        // blank end as 99, so either side may be typed alone; 5 to 3 fails on the end field.
        if (!number(r.rankFrom, 1, &from) || from < 1 || from > 24 || from != std::floor(from))
            return { invalid, g, RuleField::RankFrom };
        if (!number(r.rankTo, 99, &to) || to < 1 || to > 99 || to != std::floor(to) || to < from)
            return { invalid, g, RuleField::RankTo };

        // Only the range in use is checked; text left in the other pair does not block the dialog.
        if (!r.average) {
            if (!number(r.rateFrom, 0, &from))
                return { invalid, g, RuleField::RateFrom };
            // Compared in fixed point because selection works in it: 5.00001 and 5.00002 both
            // become 50000, and an empty range like that could match no runner.
            if (!number(r.rateTo, 1000000, &to) || toFixedPoint4(to) <= toFixedPoint4(from))
                return { invalid, g, RuleField::RateTo };
        } else {
            if (!filled(r.factor1) && !filled(r.factor2))
                return { QStringLiteral("「単勝平均的中率」のチェック時は値の入力必須です"), g, RuleField::Factor1 };
            if (!number(r.factor1, 0, &from))
                return { invalid, g, RuleField::Factor1 };
            if (!number(r.factor2, 1000000, &to) || toFixedPoint4(to) <= toFixedPoint4(from))
                return { invalid, g, RuleField::Factor2 };
        }
        if (groups[gi].hasEv) {
            if (!number(r.evFrom, 0, &from))
                return { invalid, g, RuleField::EvFrom };
            if (!number(r.evTo, 1000000, &to) || toFixedPoint4(to) <= toFixedPoint4(from))
                return { invalid, g, RuleField::EvTo };
        }
    }
    return {};
}

// Looks only for the presence of text, not whether it is valid. The average tick does not count by
// itself here; a rank, rate or factor must be filled.
QString subjectCheckBeforeRun(const TSimulationJoken &j, Composition composition)
{
    auto anyFilled = [](const SubjectHorseRule &r) {
        return filled(r.rankFrom) || filled(r.rankTo) || filled(r.rateFrom) || filled(r.rateTo) || filled(r.factor1)
            || filled(r.factor2);
    };
    bool ok = true;
    switch (composition) {
    case Composition::Tsujo:
        break;
    case Composition::Nagashi:
        ok = anyFilled(j.nagashiJiku) && anyFilled(j.nagashiAite);
        break;
    case Composition::Box:
        ok = anyFilled(j.box);
        break;
    case Composition::Formation:
        ok = anyFilled(j.frm[0]);
        break;
    }
    return ok ? QString() : QStringLiteral("対象馬設定の「単勝期待値」以外のいずれかは入力必須です。");
}

std::vector<SubjectRuleLimits> parseSubjectRules(const TSimulationJoken &j, int betType, Composition composition)
{
    std::vector<SubjectRuleLimits> out;
    for (const SubjectGroup &g : subjectGroups(j, betType, composition)) {
        const SubjectHorseRule &r = *g.rule;
        SubjectRuleLimits l;
        l.set = g.set;
        l.rankFrom = static_cast<int>(numberOr(r.rankFrom, 1));
        l.rankTo = static_cast<int>(numberOr(r.rankTo, 99));
        l.rateKind = r.rateKind;
        l.average = r.average;
        // Factors stay plain multipliers, since the average they apply to differs from race to
        // race and is known only at selection.
        if (r.average) {
            l.factor1 = numberOr(r.factor1, 0);
            l.factor2 = numberOr(r.factor2, 100000);
        } else {
            l.rateFrom = toFixedPoint4(numberOr(r.rateFrom, 0));
            l.rateTo = toFixedPoint4(numberOr(r.rateTo, 100));
        }
        // Read for every group, though selection ignores these limits for Tsujo.
        l.evFrom = toFixedPoint4(numberOr(r.evFrom, 0));
        l.evTo = toFixedPoint4(numberOr(r.evTo, 999999));
        out.push_back(l);
    }
    return out;
}

void SelectSubjectHorses(const std::vector<SubjectRuleLimits> &rules, Composition composition,
    const std::vector<SubjectRunner> &runners, double tanshoAverage, HorseSets *sets)
{
    // All three sets are cleared, including those no rule fills, so horses of an earlier race
    // cannot linger in a reused object.
    for (HorseSet &s : *sets)
        s.reset();
    for (const SubjectRuleLimits &r : rules) {
        FixedPoint4 rateFrom = r.rateFrom, rateTo = r.rateTo;
        if (r.average) {
            // The average is in percent, and 10000 brings it to the scale of the runners' rates.
            // With an average of 8.0, factors 0.5 and 1.5 give 40000 to 120000, that is 4 to 12
            // percent.
            rateFrom = std::llround(r.factor1 * tanshoAverage * 10000.0);
            rateTo = std::llround(r.factor2 * tanshoAverage * 10000.0);
        }
        HorseSet &set = (*sets)[static_cast<size_t>(r.set)];
        // The sets have 25 bits with bit 0 unused, so a horse number above 24 would not fit.
        const size_t count = std::min<size_t>(runners.size(), 24);
        for (size_t i = 0; i < count; ++i) {
            const SubjectRunner &h = runners[i];
            // Rank 0 marks a scratched runner, which is left out whatever the limits are.
            if (h.ruleRank == 0 || h.ruleRank < r.rankFrom || h.ruleRank > r.rankTo)
                continue;
            // The win rate is already in fixed point; the other two rates are plain percentages
            // and must be converted before comparing.
            FixedPoint4 rate = h.winRate;
            if (r.rateKind == 1)
                rate = toFixedPoint4(h.top2Rate);
            else if (r.rateKind == 2)
                rate = toFixedPoint4(h.top3Rate);
            // The upper end is exclusive, so adjoining ranges never share a runner: with 40000 to
            // 120000, a rate of 119999 passes and 120000 does not.
            if (rate < rateFrom || rate >= rateTo)
                continue;
            if (composition != Composition::Tsujo && (h.tanshoEv < r.evFrom || h.tanshoEv >= r.evTo))
                continue;
            // Runner index 0 is horse 1.
            set.set(i + 1);
        }
    }
}

// Reads the rule texts again on each call; for many races, parsing once and using the other
// overload avoids that.
void SelectSubjectHorses(const TSimulationJoken &j, int betType, Composition composition,
    const std::vector<SubjectRunner> &runners, double tanshoAverage, HorseSets *sets)
{
    SelectSubjectHorses(parseSubjectRules(j, betType, composition), composition, runners, tanshoAverage, sets);
}

} // namespace mirvek
