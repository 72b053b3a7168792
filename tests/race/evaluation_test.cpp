/*
 * Checks how a race's bet list is filled, valued and staked, and the per-runner and substitute
 * figures built on it. A test sets odds in tenths and hit rates in units of 1/10000 percent in the
 * race's odds tables, then fills the one evaluation list the race holds, by single combinations,
 * by runner or by pattern. Computed totals and stakes are written back into that same list, so it
 * has to be cleared or refilled before the next case. Tests of computed figures run win rates, hit
 * rates and expected values in that order first.
 */
#include <gtest/gtest.h>

#include <random>

#include <QStringList>

#include "app/errorlog.h"
#include "base/messenger.h"
#include "base/resultcodes.h"
#include "probability_fixture.h"
#include "race/evaluation.h"
#include "race/probability.h"
#include "race/race.h"
#include "testsupport.h"

namespace mirvek {
namespace {

using test::makeRace;
using test::setWinRates;

// Collects the texts of errors, warnings and information in one list, in the order they arrive, so
// a test can check both the wording and that nothing else was reported. The kind of message is not
// kept. A question put through confirm is answered with no and leaves no entry.
class RecordingMessenger : public Messenger
{
public:
    void error(const QString &text) override { messages << text; }
    void warning(const QString &text) override { messages << text; }
    void information(const QString &text) override { messages << text; }
    bool confirm(const QString &) override { return false; }
    QStringList messages;
};

// One bet gives back its own figures: odds 35 are 3.5 times, hit rate 200000 is 20.0 %, and 3.5 x
// 20.0 makes an expected value of 70. Several bets are combined through the sum of their inverse
// odds, which is why a bet without odds needs separate treatment.
TEST(EvaluationTest, SyntheticOddsOfOneAndOfMany)
{
    auto race = makeRace(4);
    race->odds->tansho[1] = { 35, 200000, 0 };
    ClearEvaluationList(*race, 10);
    ASSERT_TRUE(AddCombination(*race, betno::Tansho, 1, 0, 0));
    SyntheticOdds(*race);
    // The reference is taken once and read again after later clears, so clearing has to empty the
    // list in place and not put a new one in the race.
    const EvaluationList &list = *race->evaluation;
    EXPECT_DOUBLE_EQ(list.syntheticOdds, 3.5);
    EXPECT_DOUBLE_EQ(list.totalHitRate, 20.0);
    EXPECT_DOUBLE_EQ(list.expectedValue, 70.0);

    race->odds->umatan[1][2] = { 20, 300000, 0 };
    race->odds->umatan[2][1] = { 40, 100000, 0 };
    race->odds->umatan[3][1] = { 0, 50000, 0 }; // no odds: counts for the hit rate only
    // The clear must also reset the synthetic odds left by the single bet; otherwise a list that
    // gets no usable odds would go on showing 3.5.
    ClearEvaluationList(*race, 10);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.syntheticOdds, 0.0);
    ASSERT_TRUE(AddCombination(*race, betno::Umatan, 1, 2, 0));
    ASSERT_TRUE(AddCombination(*race, betno::Umatan, 2, 1, 0));
    ASSERT_TRUE(AddCombination(*race, betno::Umatan, 3, 1, 0));
    SyntheticOdds(*race);
    // 2.0 and 4.0 times give 1 / (0.5 + 0.25) = 1.33. The third bet has odds 0 and would divide by
    // zero, so it stays out of this sum, yet its 5 % is in the total: 30 + 10 + 5 = 45, and 1.33 x
    // 45 = 60.
    EXPECT_DOUBLE_EQ(list.syntheticOdds, 1.0 / (0.5 + 0.25));
    EXPECT_DOUBLE_EQ(list.totalHitRate, 45.0);
    EXPECT_DOUBLE_EQ(list.expectedValue, 60.0);
    // A hit rate passed in replaces the summed one for the expected value, 1.33 x 30 = 40, while
    // the stored total stays at 45.
    SyntheticOdds(*race, 30.0);
    EXPECT_DOUBLE_EQ(list.expectedValue, 40.0);
    EXPECT_DOUBLE_EQ(list.totalHitRate, 45.0);

    ClearEvaluationList(*race, 10);
    SyntheticOdds(*race); // an empty list changes nothing
    EXPECT_EQ(list.expectedValue, 0.0);
}

// Follows a combination from the check of its numbers to the stored entry, then fills the list to
// its capacity. A refused bet returns false and must leave the count as it was.
TEST(EvaluationTest, AddCombinationRules)
{
    test::TempProgramFolder folder;
    TErrorLog log(folder.path(), false);
    TRace::Environment env;
    env.errorLog = &log;
    auto race = makeRace(18, { 7 }, 3, {}, env);
    // The figures are put in cell [2][5] alone, while the bet is added as 5-2. Finding 123 in the
    // entry proves that the numbers are sorted before the table is read.
    race->odds->umaren[2][5].odds = 123;
    race->odds->umaren[2][5].hitRate = 45678;
    ClearEvaluationList(*race, 0);
    ASSERT_TRUE(AddCombination(*race, betno::Umaren, 5, 2, 0)); // unordered numbers are sorted
    const EvaluationEntry &e = race->evaluation->entries[0];
    EXPECT_TRUE(e.used);
    EXPECT_EQ(e.first, 2);
    EXPECT_EQ(e.second, 5);
    EXPECT_EQ(e.odds, 123);
    EXPECT_DOUBLE_EQ(e.hitRate, 4.5678);

    EXPECT_FALSE(AddCombination(*race, betno::Umaren, 7, 2, 0)); // scratched
    EXPECT_FALSE(AddCombination(*race, betno::Umatan, 2, 19, 0)); // beyond the field
    // Sorting and table access come after the range check: 19 is past the 18 runners of this race,
    // and 25 as first horse is refused in the same way, as is the unknown bet type 9.
    EXPECT_FALSE(AddCombination(*race, betno::Sanrentan, 25, 1, 2));
    EXPECT_FALSE(AddCombination(*race, 9, 1, 2, 3));
    // Horses 1 and 2 are both live, so the sale flag of the bet type is the one thing that can
    // refuse this bet.
    race->header.saleFlags[betno::Wide] = false;
    EXPECT_FALSE(AddCombination(*race, betno::Wide, 1, 2, 0));
    EXPECT_EQ(race->evaluation->count, 1);

    // The list holds every ordered triple of 18 runners and one more; the next is refused and logged.
    race->runners[7].status = 0;
    // Horse 7 was scratched when the race was made. Setting its status back is followed by a
    // rebuild of the tables derived from the runners, because the count below needs 18 live
    // horses.
    race->RebuildRunnerTables();
    ClearEvaluationList(*race, 0);
    for (int a = 1; a <= 18; ++a)
        for (int b = 1; b <= 18; ++b)
            for (int c = 1; c <= 18; ++c)
                if (a != b && a != c && b != c)
                    AddCombination(*race, betno::Sanrentan, a, b, c);
    // 18 x 17 x 16 = 4896 ordered triples. The win bet after them takes the last place, number
    // 4897, and the exacta 3-4 finds the list full.
    EXPECT_EQ(race->evaluation->count, 4896);
    EXPECT_TRUE(AddCombination(*race, betno::Tansho, 1, 0, 0));
    EXPECT_FALSE(AddCombination(*race, betno::Umatan, 3, 4, 0));
    EXPECT_EQ(race->evaluation->count, racelimits::EvaluationCapacity);
    ASSERT_FALSE(log.lines().isEmpty());
    // The log lines are joined before the search, since the expected text itself runs over several
    // lines. It has to name the bet type, the count at the time of refusal and the numbers, with 0
    // for the unused third horse.
    const QString logged = log.lines().join(QLatin1Char('\n'));
    EXPECT_TRUE(logged.contains(QStringLiteral("RaceClass - 買い目追加関数")));
    EXPECT_TRUE(logged.contains(QStringLiteral("賭式 = 馬単\r\n買い目カウント = 4897\r\n目 = 3,4,0")));
}

// Stakes are multiples of 100 yen. A budget too small for one unit on each bet goes to the
// likeliest ones; a larger one is split so that the payback is equal whichever bet hits.
TEST(EvaluationTest, SpreadStake)
{
    auto race = makeRace(4);
    // Horses 1 to 4 get 10, 40, 30 and 20 %, and odds of 2.0 to 5.0 in rising order. Horse 1 thus
    // has the lowest odds but also the lowest hit rate, so choosing by odds instead of hit rate
    // would give a different result with 300 yen.
    const double hits[] = { 100000, 400000, 300000, 200000 };
    for (int h = 1; h <= 4; ++h)
        race->odds->tansho[h] = { 10 * (h + 1), static_cast<FixedPoint4>(hits[h - 1]), 0 };
    // Refills the list before each spread, so that stakes from the previous budget cannot show up
    // in the next check.
    const auto fill = [&] {
        ClearEvaluationList(*race, 0);
        for (int h = 1; h <= 4; ++h)
            AddCombination(*race, betno::Tansho, h, 0, 0);
    };
    const EvaluationList &list = *race->evaluation;

    fill();
    SpreadResult r = SpreadStake(*race, 300);
    EXPECT_EQ(r.total, 300);
    EXPECT_EQ(r.staked, 3);
    // Highest hit rates first: horses 2, 3, 4 are staked; horse 1 is not.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.entries[static_cast<std::size_t>(i)].stake,
            list.entries[static_cast<std::size_t>(i)].first == 1 ? 0 : 100);

    fill();
    r = SpreadStake(*race, 400);
    EXPECT_EQ(r.total, 400);
    EXPECT_EQ(r.staked, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list.entries[static_cast<std::size_t>(i)].stake, 100);

    // Odds 2.0 and 4.0 with 1,200 yen pay back 1,600 each.
    ClearEvaluationList(*race, 0);
    race->odds->tansho[1].odds = 20;
    race->odds->tansho[3].odds = 40;
    AddCombination(*race, betno::Tansho, 1, 0, 0);
    AddCombination(*race, betno::Tansho, 3, 0, 0);
    // Inverse odds of 0.5 and 0.25 split the money 2 to 1, which gives 800 and 400. Here the
    // entries are read by position: the 800 yen belong to horse 1, added first, although horse 3
    // has the higher hit rate.
    r = SpreadStake(*race, 1200);
    EXPECT_EQ(r.total, 1200);
    EXPECT_EQ(r.staked, 2);
    EXPECT_EQ(list.entries[0].stake, 800);
    EXPECT_EQ(list.entries[1].stake, 400);
}

// The three flags choose the places the runner may take in the combination. With the first flag
// horse 3 leads, with the second it follows, and with none of them the list ends up empty and the
// call still succeeds.
TEST(EvaluationTest, FillRunnerCombinations)
{
    RecordingMessenger messenger;
    TRace::Environment env;
    env.messenger = &messenger;
    auto race = makeRace(5, { 4 }, 3, {}, env);
    for (int x = 1; x <= 5; ++x) {
        if (x != 3) {
            race->odds->umatan[3][x].odds = x == 5 ? 0 : 10 * x + 5;
            race->odds->umatan[x][3].odds = 100;
        }
    }
    double ev = -1, odds = -1;
    ASSERT_EQ(FillRunnerCombinations(*race, 3, betno::Umatan, true, false, false, &ev, &odds), 0);
    // Leaving out 3→5 is a rule of this filling, since AddCombination by itself accepts a bet
    // without odds.
    EXPECT_EQ(race->evaluation->count, 2); // 3→1, 3→2; 3→4 scratched, 3→5 without odds
    EXPECT_DOUBLE_EQ(odds, 1.0 / (10.0 / 15 + 10.0 / 25));
    ASSERT_EQ(FillRunnerCombinations(*race, 3, betno::Umatan, true, true, false, &ev, &odds), 0);
    // The second flag adds 1→3, 2→3 and 5→3 to the two bets before. Horse 5 counts in this
    // direction because its odds there are 100.
    EXPECT_EQ(race->evaluation->count, 5);
    ASSERT_EQ(FillRunnerCombinations(*race, 3, betno::Umatan, false, false, false, &ev, &odds), 0);
    EXPECT_EQ(race->evaluation->count, 0);

    // An unknown type is reported through the race's messenger, and exactly once; the successful
    // calls before must have stayed silent.
    EXPECT_EQ(FillRunnerCombinations(*race, 3, 9, true, false, false, &ev, &odds), rc::Failed);
    ASSERT_EQ(messenger.messages.size(), 1);
    EXPECT_EQ(messenger.messages[0], QStringLiteral("馬毎期待値算出関数エラー : 不正な賭式指定"));
}

// The per-runner figures are computed without the working list; they must be
// exactly what the list gives.
TEST(EvaluationTest, RunnerFiguresEqualTheListComputation)
{
    auto race = makeRace(14, { 6, 11 }, 3);
    // The fixed seed makes each run use the same odds, so a failing horse and kind can be
    // reproduced.
    std::mt19937 rng(20240602);
    std::uniform_int_distribution<int> oddsOf(0, 30000);
    OddsTables &t = *race->odds;
    // The cells of scratched horses 6 and 11 receive odds too, and [i][j] and [j][i] differ even
    // for unordered bets. A figure that reads a scratched horse or the unsorted cell would
    // therefore depart from the list.
    for (int i = 1; i <= 14; ++i) {
        t.tansho[i].odds = oddsOf(rng) % 500;
        t.fukusho[i].odds = oddsOf(rng) % 100;
        for (int j = 1; j <= 14; ++j) {
            t.umaren[i][j].odds = oddsOf(rng) % 5000;
            t.wide[i][j].odds = oddsOf(rng) % 1000;
            t.umatan[i][j].odds = oddsOf(rng) % 9000;
            for (int k = 1; k <= 14; ++k) {
                t.sanrenpuku[i][j][k].odds = oddsOf(rng);
                t.sanrentan[i][j][k].odds = oddsOf(rng) * 3;
            }
        }
    }
    for (int a = 1; a <= 8; ++a)
        for (int b = a; b <= 8; ++b)
            t.wakuren[a][b].odds = oddsOf(rng) % 3000;
    std::vector<qint64> w(14, 0);
    for (int h = 0; h < 14; ++h)
        w[static_cast<std::size_t>(h)] = (h == 5 || h == 10) ? 0 : 60000 + 5000 * h;
    setWinRates(*race, w);
    ComputeHitRates(*race, betno::All, HitRateAsIs, 1.0, 0.0);
    ComputeExpectedValues(*race, betno::All);

    ComputeRunnerFigures(*race);
    struct Kind
    {
        int type;
        bool f, s, th;
    };
    // The position of a row is also the index into the runner's figure arrays, so this order must
    // match the one ComputeRunnerFigures writes. Kinds 5 to 7, for example, are the exacta with
    // the runner first, second, and in either place.
    const Kind kinds[14] = { { 1, 1, 0, 0 }, { 2, 1, 0, 0 }, { 3, 1, 0, 0 }, { 4, 1, 0, 0 }, { 5, 1, 0, 0 },
        { 6, 1, 0, 0 }, { 6, 0, 1, 0 }, { 6, 1, 1, 0 }, { 7, 1, 0, 0 }, { 8, 1, 0, 0 }, { 8, 0, 1, 0 }, { 8, 0, 0, 1 },
        { 8, 1, 1, 0 }, { 8, 1, 1, 1 } };
    for (int h = 1; h <= 14; ++h) {
        const RaceRunner &r = race->runners[h];
        for (int k = 0; k < 14; ++k) {
            SCOPED_TRACE(QStringLiteral("horse %1 kind %2").arg(h).arg(k).toStdString());
            double ev = 0, odds = 0;
            (void)FillRunnerCombinations(*race, h, kinds[k].type, kinds[k].f, kinds[k].s, kinds[k].th, &ev, &odds);
            // A scratched runner keeps 0 in each slot; what the list route gives for it is not
            // compared.
            if (!r.isLive()) {
                EXPECT_EQ(r.syntheticOdds[static_cast<std::size_t>(k)], 0.0);
                continue;
            }
            // EXPECT_EQ on doubles asks for identical values, not close ones. Floating-point sums
            // depend on the order of the terms, so reordering the additions in one route can be
            // enough to fail here.
            EXPECT_EQ(r.syntheticOdds[static_cast<std::size_t>(k)], odds);
            EXPECT_EQ(r.figureExpectedValue[static_cast<std::size_t>(k)], ev);
        }
        if (r.isLive()) {
            EXPECT_DOUBLE_EQ(r.ShareRate[RaceRunner::ShareTansho], 80.0 / r.syntheticOdds[0]);
            // A pair belongs to two runners and a triple to three. Dividing by 2 and 3 keeps a
            // combination from being counted once for each of its horses when shares are added up
            // over the field.
            EXPECT_DOUBLE_EQ(r.ShareRate[RaceRunner::ShareUmaren], 77.5 / r.syntheticOdds[3] / 2);
            EXPECT_DOUBLE_EQ(r.ShareRate[RaceRunner::ShareSanrenpuku], 75.0 / r.syntheticOdds[8] / 3);
        }
    }
}

// One call of FillPattern and the number of bets it must leave in the list. The numbers a, b and c
// are horses or brackets depending on the kind; 0 marks an unused one.
struct PatternCase
{
    PatternKind kind;
    int a, b, c;
    int count;
};

TEST(EvaluationTest, FillPatternKinds)
{
    // Brackets 1:{1,2} 2:{3,4} 3:{5,6} 4:{7,8}; horse 5 scratched.
    auto race = makeRace(8, { 5 }, 3, { 1, 1, 2, 2, 3, 3, 4, 4 });
    // Seven horses are live. From horse 1 that makes 6 exactas and 6 x 5 = 30 trifectas; brackets
    // 1-2 make 2 x 2 = 4 pairs, or 8 when order counts; bracket 1-1 leaves the single pair 1-2. A
    // pair completed by a third horse has 7 - 2 = 5 choices. Numbers out of range give 0 bets, not
    // an error.
    const PatternCase cases[] = {
        { PatternKind::UmatanFrom, 1, 0, 0, 6 },
        { PatternKind::SanrentanFrom, 1, 0, 0, 30 },
        { PatternKind::WideWith, 1, 0, 0, 6 },
        { PatternKind::WakurenAsUmaren, 1, 2, 0, 4 },
        { PatternKind::WakurenAsUmaren, 1, 1, 0, 1 },
        { PatternKind::WakurenAsUmaren, 2, 3, 0, 2 }, // horse 5 drops out
        { PatternKind::WakurenAsUmatan, 1, 2, 0, 8 },
        { PatternKind::WakurenAsUmatan, 1, 1, 0, 2 },
        { PatternKind::UmarenAsWakuren, 1, 3, 0, 1 },
        { PatternKind::UmarenAsWakuren, 1, 2, 0, 1 },
        { PatternKind::UmarenAsUmatan, 1, 3, 0, 2 },
        { PatternKind::WideAsSanrenpuku, 1, 3, 0, 5 },
        { PatternKind::UmatanAsSanrentan, 1, 3, 0, 5 },
        { PatternKind::SanrenpukuAsSanrentan, 1, 3, 4, 6 },
        { PatternKind::SanrenpukuAsSanrentan, 1, 3, 5, 0 },
        { PatternKind::UmatanFrom, 30, 0, 0, 0 },
        { PatternKind::WakurenAsUmaren, 9, 1, 0, 0 },
    };
    for (const PatternCase &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        SCOPED_TRACE(c.a * 100 + c.b);
        EXPECT_EQ(FillPattern(*race, c.kind, c.a, c.b, c.c), c.count);
    }
    (void)FillPattern(*race, PatternKind::UmarenAsWakuren, 1, 3);
    // The entry holds bracket numbers, not horses: horse 1 is in bracket 1 and horse 3 in bracket
    // 2.
    EXPECT_EQ(race->evaluation->entries[0].betType, betno::Wakuren);
    EXPECT_EQ(race->evaluation->entries[0].first, 1);
    EXPECT_EQ(race->evaluation->entries[0].second, 2);
    // A win bet has no wide bet as substitute, so this pairing is an error, unlike a valid pattern
    // that merely yields no bets.
    EXPECT_EQ(FillSubstitutePattern(*race, betno::Tansho, betno::Wide, 1, 0, 0), rc::Failed);
    EXPECT_EQ(FillSubstitutePattern(*race, betno::Umatan, betno::Sanrentan, 3, 1, 0), 5);
    // For ordered bets the numbers stay as given, 3 before 1, where an unordered type would be
    // sorted.
    EXPECT_EQ(race->evaluation->entries[0].first, 3);
    EXPECT_EQ(race->evaluation->entries[0].second, 1);

    // A bracket with five runners is a data error; the set stays within the four kept.
    auto crowded = makeRace(8, {}, 3, { 1, 1, 1, 1, 1, 2, 3, 4 });
    // Four kept horses make 4 x 3 / 2 = 6 pairs; five would have made 10. With horse 6 alone in
    // bracket 2 the ordered count is 4 x 1 x 2 = 8.
    EXPECT_EQ(FillPattern(*crowded, PatternKind::WakurenAsUmaren, 1, 1), 6);
    EXPECT_EQ(FillPattern(*crowded, PatternKind::WakurenAsUmatan, 1, 2), 8);
}

// A win bet on horse 3 can be replaced by exactas from horse 3 to the 14 others. The substitute
// counts if the stake covers 100 yen for each of them.
TEST(EvaluationTest, SubstitutesNeedOneHundredYenAPoint)
{
    auto race = makeRace(15, {}, 3);
    OddsTables &t = *race->odds;
    for (int i = 1; i <= 15; ++i) {
        t.tansho[i].odds = 100;
        for (int j = 1; j <= 15; ++j)
            t.umatan[i][j].odds = 500;
    }
    std::vector<qint64> w(15, 1000000 / 15);
    setWinRates(*race, w);
    ComputeHitRates(*race, betno::All, HitRateAsIs, 1.0, 0.0);
    ComputeExpectedValues(*race, betno::All);

    ComputeSubstitutes(*race, betno::Tansho, 3, true, 1000, 0, 0);
    EXPECT_EQ(race->substitutes[0].points, 0); // 14 points need 1,400 yen
    EXPECT_FALSE(race->substitutes[0].better);

    ComputeSubstitutes(*race, betno::Tansho, 3, true, 1400, 0, 0);
    const SubstituteCandidate &c = race->substitutes[0];
    EXPECT_EQ(c.points, 14);
    EXPECT_EQ(c.betType, betno::Umatan);
    // Fourteen bets at 50.0 times combine to 50 / 14 = 3.57. With a chance of about 6.67 % that is
    // an expected value near 24, against about 67 for the win bet at 10.0.
    EXPECT_DOUBLE_EQ(c.syntheticOdds, 50.0 / 14);
    // 14 x 1/14 of the runner's 1/15 chance at 3.57 times beats 10.0 x 6.67 % ? No.
    EXPECT_FALSE(c.better);
    EXPECT_EQ(race->substitutes[1].points, 0); // restricted: no ３連単

    // Single rate: the set is valued with the runner's own win rate.
    ComputeSubstitutesSingleRate(*race, betno::Tansho, 3, true, 1400, 0, 0);
    EXPECT_DOUBLE_EQ(race->substitutes[0].hitRate, t.tansho[3].hitRate / 10000.0);
    EXPECT_DOUBLE_EQ(race->substitutes[0].expectedValue, 50.0 / 14 * (t.tansho[3].hitRate / 10000.0));

    // The call before left a filled candidate. With no stake the slot has to be emptied, or the
    // old substitute would still be offered.
    ComputeSubstitutes(*race, betno::Tansho, 3, true, 0, 0, 0);
    EXPECT_EQ(race->substitutes[0].betType, 0);
}

// Covers the order of the two candidate slots. The pair 1-2 can be replaced by its bracket bet,
// one point, or by the exacta both ways, two points; the one with the better value belongs in slot
// 0.
TEST(EvaluationTest, SubstituteCandidatesSwapWhenTheSecondPaysMore)
{
    auto race = makeRace(8, {}, 3);
    OddsTables &t = *race->odds;
    t.umaren[1][2].odds = 100;
    t.wakuren[1][2].odds = 50;
    t.umatan[1][2].odds = 300;
    t.umatan[2][1].odds = 300;
    std::vector<qint64> w { 200000, 150000, 150000, 100000, 100000, 100000, 100000, 100000 };
    setWinRates(*race, w);
    ComputeHitRates(*race, betno::All, HitRateAsIs, 1.0, 0.0);
    ComputeExpectedValues(*race, betno::All);

    // The horses are passed as 2 and then 1 although the odds sit in [1][2], so the pair must be
    // found in either order. Two exactas at 30.0 combine to 1 / (1/30 + 1/30) = 15.0.
    ComputeSubstitutes(*race, betno::Umaren, 2, false, 200, 0, 1);
    // 馬単 both ways: 15.0 times on the same chance beats 10.0; 枠連 at 5.0 does not.
    const SubstituteCandidate &first = race->substitutes[0];
    const SubstituteCandidate &second = race->substitutes[1];
    EXPECT_EQ(first.betType, betno::Umatan);
    EXPECT_TRUE(first.better);
    EXPECT_EQ(first.points, 2);
    EXPECT_DOUBLE_EQ(first.syntheticOdds, 15.0);
    EXPECT_EQ(second.betType, betno::Wakuren);
    EXPECT_FALSE(second.better);
    EXPECT_DOUBLE_EQ(second.syntheticOdds, 5.0);

    ComputeSubstitutes(*race, betno::Umaren, 1, true, 200, 0, 2); // restricted: no 枠連
    EXPECT_EQ(race->substitutes[0].betType, betno::Umatan);
    EXPECT_EQ(race->substitutes[1].betType, 0);

    // The exacta needs 200 yen for its two points. Without it the bracket bet moves up to slot 0,
    // and slot 1 must be cleared of what earlier calls put there.
    ComputeSubstitutes(*race, betno::Umaren, 1, false, 100, 0, 2); // one unit buys only the 枠連
    EXPECT_EQ(race->substitutes[0].betType, betno::Wakuren);
    EXPECT_EQ(race->substitutes[1].betType, 0);
}

} // namespace
} // namespace mirvek
