/*
 * Checks how the rules of a TSimulationJoken pick horses for a bet and how faulty or missing rules
 * are reported. SelectSubjectHorses turns ranks, rates and expected values into up to three horse
 * sets, depending on bet type and composition. The message functions say which compositions a bet
 * type accepts, validateSubjectRules points to the group and field to correct, and
 * subjectCheckBeforeRun repeats only the test for a missing rule. Bet types are passed as numbers
 * from 1 to 8.
 */
#include <gtest/gtest.h>

#include "qtprint.h"

#include <functional>

#include "simulation/subjecthorses.h"

using namespace mirvek;

namespace {

/** Ten live runners ranked by horse number; rates and expected values sit on the interval ends. */
std::vector<SubjectRunner> tenRunners()
{
    std::vector<SubjectRunner> r(10);
    // The pairs 20 / 19.9999 and 10 / 9.9999 differ in the fourth decimal, which the fixed-point
    // conversion keeps, so a wrong open or closed end changes the selected set.
    const double win[] = { 25, 19.9999, 20, 10, 9.9999, 5, 4, 3, 2, 2.0001 };
    for (int i = 0; i < 10; ++i) {
        r[i].ruleRank = i + 1;
        r[i].winRate = toFixedPoint4(win[i]);
        r[i].top2Rate = win[i] * 2;
        r[i].top3Rate = win[i] * 3;
        // Expected values fall in steps of ten from 100 for horse 1 to 10 for horse 10.
        r[i].tanshoEv = toFixedPoint4(100.0 - i * 10);
    }
    return r;
}

// Lists the set in ascending order so that it compares directly with a literal list; only numbers
// 1 to 24 are looked at.
QList<int> members(const HorseSet &s)
{
    QList<int> out;
    for (int h = 1; h <= 24; ++h)
        if (s.test(h))
            out << h;
    return out;
}

} // namespace

TEST(SubjectHorses, SelectsByRankRateAndExpectedValue)
{
    std::vector<SubjectRunner> runners = tenRunners();
    runners[1].ruleRank = 0; // scratched: never joins
    TSimulationJoken j;
    j.tsuJo.rankFrom = QStringLiteral("1");
    j.tsuJo.rankTo = QStringLiteral("3");
    HorseSets sets;
    SelectSubjectHorses(j, 1, Composition::Tsujo, runners, 10.0, &sets);
    // Both rank ends are included. Horse 2 would fit but is left out by its rank of 0.
    EXPECT_EQ(members(sets[0]), (QList<int> { 1, 3 }));

    // The average form: factors 1 and 2 over a 10 % average take 10 <= rate < 20.
    j.tsuJo = {};
    j.tsuJo.average = true;
    j.tsuJo.factor1 = QStringLiteral("1");
    j.tsuJo.factor2 = QStringLiteral("2");
    SelectSubjectHorses(j, 1, Composition::Tsujo, tenRunners(), 10.0, &sets);
    // The limits become 1 × 10 and 2 × 10. Horse 2 at 19.9999 and horse 4 at exactly 10 are in;
    // horse 3 at exactly 20 and horse 5 at 9.9999 are out.
    EXPECT_EQ(members(sets[0]), (QList<int> { 2, 4 }));

    // Rate kinds and the 単勝 expected-value range (not used by 通常).
    j.box.rateKind = 1; // 連勝率 = 2 × win here
    j.box.rateFrom = QStringLiteral("10");
    j.box.rateTo = QStringLiteral("40");
    j.box.evFrom = QStringLiteral("50");
    j.box.evTo = QStringLiteral("90");
    SelectSubjectHorses(j, 4, Composition::Box, tenRunners(), 10.0, &sets);
    // 2: ev 90 is the open upper end; 3: 連勝率 40 likewise; 6: 連勝率 10 and ev 50 are closed lower ends.
    EXPECT_EQ(members(sets[0]), (QList<int> { 4, 5, 6 }));
    EXPECT_TRUE(sets[1].none());
}

TEST(SubjectHorses, GroupsFillTheirSets)
{
    TSimulationJoken j;
    // Only the upper rank is given, which leaves the lower end open, so this selects rank 1 alone.
    j.nagashiJiku.rankTo = QStringLiteral("1");
    j.nagashiAite.rankFrom = QStringLiteral("2");
    j.nagashiAite.rankTo = QStringLiteral("4");
    j.frm[0].rankTo = QStringLiteral("1");
    j.frm[1].rankTo = QStringLiteral("2");
    j.frm[2].rankTo = QStringLiteral("3");
    HorseSets sets;
    SelectSubjectHorses(j, 6, Composition::Nagashi, tenRunners(), 10.0, &sets);
    EXPECT_EQ(members(sets[0]), (QList<int> { 1 }));
    EXPECT_EQ(members(sets[1]), (QList<int> { 2, 3, 4 }));
    SelectSubjectHorses(j, 6, Composition::Formation, tenRunners(), 10.0, &sets);
    // The same sets object is used again: the {2, 3, 4} of the previous call must be replaced, not
    // added to.
    EXPECT_EQ(members(sets[1]), (QList<int> { 1, 2 }));
    EXPECT_TRUE(sets[2].none()); // 馬単 has two columns
    // Bet type 8 does use the third column, so the rule that was ignored for type 6 now fills its
    // set.
    SelectSubjectHorses(j, 8, Composition::Formation, tenRunners(), 10.0, &sets);
    EXPECT_EQ(members(sets[2]), (QList<int> { 1, 2, 3 }));
}

TEST(SubjectHorses, CompositionsPerBetType)
{
    const QString nagashi = QStringLiteral("この賭式で流しは指定できません");
    const QString box = QStringLiteral("この賭式でボックスは指定できません");
    const QString frm = QStringLiteral("この賭式でフォーメーションは指定できません");
    for (int bt = 1; bt <= 8; ++bt) {
        SCOPED_TRACE(bt);
        EXPECT_EQ(compositionMessage(bt, Composition::Tsujo), QString());
        // Type 7 is the exception among the types from 4 up: it takes box and formation but not
        // this composition.
        const bool nagashiOk = bt == 4 || bt == 5 || bt == 6 || bt == 8;
        EXPECT_EQ(compositionMessage(bt, Composition::Nagashi), nagashiOk ? QString() : nagashi);
        const bool multiOk = bt >= 4;
        EXPECT_EQ(compositionMessage(bt, Composition::Box), multiOk ? QString() : box);
        EXPECT_EQ(compositionMessage(bt, Composition::Formation), multiOk ? QString() : frm);
        // The composition itself is accepted for each bet type, but its settings button works for
        // types 1 and 2 only.
        EXPECT_EQ(settingsButtonMessage(bt, Composition::Tsujo).isEmpty(), bt <= 2);
        EXPECT_EQ(settingsButtonMessage(bt, Composition::Box).isEmpty(), multiOk);
    }
    EXPECT_EQ(formationCaptions(6)[0], QStringLiteral("1着馬"));
    // An empty caption marks a column the bet type does not have; type 5 uses two and type 7
    // three.
    EXPECT_TRUE(formationCaptions(5)[2].isEmpty());
    EXPECT_EQ(formationCaptions(7)[2], QStringLiteral("構成馬 (3)"));
}

TEST(SubjectHorses, OkValidation)
{
    // Each row edits an empty condition and names the expected outcome. A null message with group
    // -1 and field None means that the condition passes; otherwise group is the index of the
    // faulty rule group and field the input to correct.
    struct Row
    {
        Composition composition;
        int betType;
        std::function<void(TSimulationJoken &)> edit;
        const char16_t *message;
        int group;
        RuleField field;
    };
    const QString invalid = QStringLiteral("入力値が不正です");
    const Row rows[] = {
        { Composition::Tsujo, 1, [](TSimulationJoken &) {}, nullptr, -1, RuleField::None },
        { Composition::Box, 4, [](TSimulationJoken &j) { j.box.evFrom = QStringLiteral("100"); },
            u"「単勝期待値」以外のいずれかは入力必須です", 0, RuleField::RankFrom },
        { Composition::Box, 4, [](TSimulationJoken &j) { j.box.rankFrom = QStringLiteral("25"); }, u"入力値が不正です",
            0, RuleField::RankFrom },
        { Composition::Box, 4, [](TSimulationJoken &j) { j.box.rankTo = QStringLiteral("100"); }, u"入力値が不正です",
            0, RuleField::RankTo },
        { Composition::Box, 4,
            [](TSimulationJoken &j) {
                // Each limit is valid alone; the pair is refused because it is reversed, and the
                // upper field is blamed.
                j.box.rankFrom = QStringLiteral("5");
                j.box.rankTo = QStringLiteral("4");
            },
            u"入力値が不正です", 0, RuleField::RankTo },
        { Composition::Box, 4,
            [](TSimulationJoken &j) {
                // Equal ends are refused for a rate, since its upper end is open and 20 <= rate <
                // 20 holds for no horse.
                j.box.rateFrom = QStringLiteral("20");
                j.box.rateTo = QStringLiteral("20");
            },
            u"入力値が不正です", 0, RuleField::RateTo },
        { Composition::Box, 4, [](TSimulationJoken &j) { j.box.average = true; },
            u"「単勝平均的中率」のチェック時は値の入力必須です", 0, RuleField::Factor1 },
        { Composition::Box, 4,
            [](TSimulationJoken &j) {
                j.box.average = true;
                j.box.factor1 = QStringLiteral("2");
                j.box.factor2 = QStringLiteral("1");
            },
            u"入力値が不正です", 0, RuleField::Factor2 },
        { Composition::Box, 4,
            [](TSimulationJoken &j) {
                // The rank satisfies the required-rule check, so the text that is no number is
                // what fails.
                j.box.rankTo = QStringLiteral("3");
                j.box.evFrom = QStringLiteral("abc");
            },
            u"入力値が不正です", 0, RuleField::EvFrom },
        { Composition::Nagashi, 6, [](TSimulationJoken &j) { j.nagashiJiku.rankTo = QStringLiteral("1"); },
            u"「単勝期待値」以外のいずれかは入力必須です", 1, RuleField::RankFrom },
        { Composition::Formation, 5,
            [](TSimulationJoken &j) {
                j.frm[0].rankTo = QStringLiteral("1");
                j.frm[1].rankTo = QStringLiteral("2");
            },
            nullptr, -1, RuleField::None }, // the hidden third column is not checked
        { Composition::Formation, 8,
            [](TSimulationJoken &j) {
                // Type 8 shows three columns, so the empty third one (index 2) is reported, unlike
                // in the row before.
                j.frm[0].rankTo = QStringLiteral("1");
                j.frm[1].rankTo = QStringLiteral("2");
            },
            u"「単勝期待値」以外のいずれかは入力必須です", 2, RuleField::RankFrom },
    };
    int i = 0;
    for (const Row &r : rows) {
        // The row index appears in a failure message, as the rows have no names.
        SCOPED_TRACE(i++);
        TSimulationJoken j;
        r.edit(j);
        const RuleCheck c = validateSubjectRules(j, r.betType, r.composition);
        EXPECT_EQ(c.message, r.message ? QString::fromUtf16(r.message) : QString());
        EXPECT_EQ(c.group, r.group);
        EXPECT_EQ(c.field, r.field);
    }
}

TEST(SubjectHorses, CheckBeforeRun)
{
    const QString msg = QStringLiteral("対象馬設定の「単勝期待値」以外のいずれかは入力必須です。");
    TSimulationJoken j;
    // This composition may run without any rule; the others need one.
    EXPECT_EQ(subjectCheckBeforeRun(j, Composition::Tsujo), QString());
    EXPECT_EQ(subjectCheckBeforeRun(j, Composition::Box), msg);
    // The same condition is filled step by step. An expected value alone does not count as a rule,
    // so the message stays until a rate is added.
    j.box.evTo = QStringLiteral("200");
    EXPECT_EQ(subjectCheckBeforeRun(j, Composition::Box), msg);
    j.box.rateFrom = QStringLiteral("5");
    EXPECT_EQ(subjectCheckBeforeRun(j, Composition::Box), QString());
    // Each of the two groups needs its own rule; one filled group is not enough.
    j.nagashiJiku.rankTo = QStringLiteral("1");
    EXPECT_EQ(subjectCheckBeforeRun(j, Composition::Nagashi), msg);
    j.nagashiAite.factor1 = QStringLiteral("1");
    EXPECT_EQ(subjectCheckBeforeRun(j, Composition::Nagashi), QString());
}
