/*
 * Checks the two bet lists: candidates, which are added, given stakes, sorted and selected within
 * a budget, and purchases, which keep running totals and gather vote lines. Both have a fixed
 * capacity and refuse a further bet with a result code, leaving count and total stake as they
 * were. Stakes are in yen and units are whole hundreds of it. Vote lines are fixed-width strings;
 * merging puts bets that differ in one horse into one line by setting more digits in a mask.
 */
#include <gtest/gtest.h>

#include <QString>

#include "app/errorlog.h"
#include "base/resultcodes.h"
#include "race/candidatebets.h"
#include "race/purchaselist.h"
#include "testsupport.h"

namespace mirvek {
namespace {

// A refused candidate, whether the list is full or the bet is bad, must leave no trace in the
// count or the total, since both are read as the state of the list.
TEST(TempKaimeTest, CapacityAndBadBets)
{
    test::TempProgramFolder folder;
    TErrorLog log(folder.path(), false);
    log.setDialogFlag(false);
    auto list = std::make_unique<TTempKaime>(&log);
    // The remainder keeps the horse number between 1 and 18 whatever the capacity is, so that no
    // bet is refused for its number before the list is full.
    for (int i = 0; i < TTempKaime::Capacity; ++i)
        ASSERT_EQ(list->AddCandidate(false, 1, 100, 20, 1.0, 1 + i % 18, 0, 0), rc::Ok);
    EXPECT_EQ(list->AddCandidate(false, 1, 100, 20, 1.0, 1, 0, 0), rc::ListFull);
    EXPECT_EQ(list->count(), TTempKaime::Capacity);
    EXPECT_EQ(list->totalStake(), 100 * TTempKaime::Capacity);

    list->ClearCandidates();
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(list->totalStake(), 0);
    // Unknown type 9, horse number 25 and a negative stake each give the same code. The count
    // stays 0 and the refusal goes to the log.
    EXPECT_EQ(list->AddCandidate(false, 9, 100, 20, 1.0, 1, 0, 0), rc::Unexpected);
    EXPECT_EQ(list->AddCandidate(false, 4, 100, 20, 1.0, 1, 25, 0), rc::Unexpected);
    EXPECT_EQ(list->AddCandidate(false, 4, -100, 20, 1.0, 1, 2, 0), rc::Unexpected);
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(log.lines().last().contains(QStringLiteral("テンポラリ買い目クラス - 買い目追加")));

    ASSERT_EQ(list->AddCandidate(true, 6, 250, 153, 4.5, 3, 7, 0), rc::Ok);
    const CandidateBet &bet = list->at(0);
    EXPECT_TRUE(bet.substitute);
    EXPECT_EQ(bet.odds, 153000); // tenths x 1000
    // Units are rounded down, 250 / 100 = 2, but the stake itself keeps its 250 yen and is not cut
    // to 200.
    EXPECT_EQ(bet.units, 2);
    EXPECT_EQ(bet.stake, 250);
}

// Method 0 gives each bet the same amount, method 1 multiplies the amount by the hit rate in
// percent, and method 2 splits the amount over the bets by their odds. Stakes, units and the total
// have to change together.
TEST(TempKaimeTest, DistributeAmountMethods)
{
    auto list = std::make_unique<TTempKaime>();
    EXPECT_EQ(list->DistributeAmount(0, 300), rc::NothingFound);
    const double rates[] = { 10.0, 0.5, 33.3, 2.0 };
    for (int i = 0; i < 4; ++i)
        (void)list->AddCandidate(false, 4, 0, (i + 2) * 10, rates[i], 1, i + 2, 0);

    ASSERT_EQ(list->DistributeAmount(0, 300), rc::Ok);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(list->at(i).stake, 300);
    EXPECT_EQ(list->at(0).units, 3);
    EXPECT_EQ(list->totalStake(), 1200);

    ASSERT_EQ(list->DistributeAmount(1, 100), rc::Ok);
    EXPECT_EQ(list->at(0).stake, 1000); // 10 %
    EXPECT_EQ(list->at(1).stake, 100); // 0.5 % gives 0, raised to the minimum
    // 100 x 33.3 = 3330 is cut to full hundreds, 3300. For the second bet 100 x 0.5 = 50 is cut to
    // 0 and then raised to one unit, so the total can exceed the plain sum of the products.
    EXPECT_EQ(list->at(2).stake, 3300);
    EXPECT_EQ(list->at(3).stake, 200);
    EXPECT_EQ(list->at(2).units, 33);
    EXPECT_EQ(list->totalStake(), 4600);

    EXPECT_EQ(list->DistributeAmount(2, 300), rc::Failed); // 4 bets need 400
    auto noOdds = std::make_unique<TTempKaime>();
    (void)noOdds->AddCandidate(false, 1, 0, 0, 5.0, 1, 0, 0);
    EXPECT_EQ(noOdds->DistributeAmount(2, 1000), rc::Failed); // nothing to distribute over
    // The checks come before the first stake is written. A refused distribution therefore leaves
    // the stakes of the last successful one, here 10 % times 100 yen.
    EXPECT_EQ(list->at(0).stake, 1000); // unchanged
    EXPECT_EQ(list->DistributeAmount(3, 300), rc::Failed);
    EXPECT_EQ(list->DistributeAmount(0, 0), rc::Failed);

    // Odds 2.0, 3.0, 4.0, 5.0 (tenths 20..50).
    ASSERT_EQ(list->DistributeAmount(2, 2000), rc::Ok);
    int total = 0;
    for (int i = 0; i < 4; ++i)
        total += list->at(i).stake;
    // An equal payback would need about 779, 519, 390 and 312 yen, none of them a full hundred.
    // Cutting each down would give 1800, so the rounding has to hand out the rest for the sum to
    // reach 2000.
    EXPECT_EQ(total, 2000);
    EXPECT_EQ(list->totalStake(), 2000);
    EXPECT_GT(list->at(0).stake, list->at(3).stake);
    EXPECT_EQ(list->at(0).units * 100, list->at(0).stake);
}

// Selection sorts the list by hit rate, highest first, and marks bets from the top while the
// budget lasts. The first argument switches the budget on; the second is the number of bets that
// must fit, where 0 demands the entire list.
TEST(TempKaimeTest, SelectCandidatesWithinBudget)
{
    auto list = std::make_unique<TTempKaime>();
    EXPECT_EQ(list->SelectCandidates(false, 0, 0), rc::NothingFound);
    // Added cheapest first; by hit rate the order is 500, 400, 300.
    (void)list->AddCandidate(true, 1, 300, 50, 10.0, 3, 0, 0);
    (void)list->AddCandidate(false, 1, 400, 40, 20.0, 2, 0, 0);
    (void)list->AddCandidate(false, 1, 500, 30, 30.0, 1, 0, 0);

    // 500 fits into 800 but 500 + 400 = 900 does not, so one bet can be had where two are
    // required.
    EXPECT_EQ(list->SelectCandidates(true, 2, 800), rc::Failed);

    ASSERT_EQ(list->SelectCandidates(true, 1, 800), rc::Ok);
    // The 500 yen bet was added last and now stands at index 0: the list itself has been
    // reordered, and indexes taken before the call point to other bets.
    EXPECT_EQ(list->at(0).stake, 500);
    EXPECT_TRUE(list->at(0).selected);
    EXPECT_FALSE(list->at(1).selected);
    EXPECT_FALSE(list->at(2).selected); // 300 would fit but comes after the first overrun
    EXPECT_EQ(list->selectedCount(), 1);
    EXPECT_EQ(list->selectedSubstituteCount(), 0);

    // With 0 as the number it is all or nothing. The three bets cost 1200, so 1199 selects none of
    // them, and this still counts as success.
    ASSERT_EQ(list->SelectCandidates(true, 0, 1199), rc::Ok);
    EXPECT_EQ(list->selectedCount(), 0);
    ASSERT_EQ(list->SelectCandidates(true, 0, 1200), rc::Ok);
    EXPECT_EQ(list->selectedCount(), 3);
    EXPECT_EQ(list->selectedSubstituteCount(), 1);
    // Without a budget the required number is ignored too: 7 is more than the list holds, yet the
    // three bets are selected.
    ASSERT_EQ(list->SelectCandidates(false, 7, 0), rc::Ok);
    EXPECT_EQ(list->selectedCount(), 3);
}

// Bets with equal keys keep the order they had before the sort, so two sorts in a row give a
// defined result: by hit rate, and within the same rate by combination.
TEST(TempKaimeTest, SortsAreStable)
{
    auto list = std::make_unique<TTempKaime>();
    (void)list->AddCandidate(false, 6, 100, 10, 5.0, 10, 2, 0);
    (void)list->AddCandidate(false, 4, 100, 10, 7.0, 2, 10, 0);
    (void)list->AddCandidate(false, 6, 100, 10, 5.0, 2, 10, 0); // same numbers as the 馬連, later
    (void)list->AddCandidate(false, 8, 100, 10, 7.0, 2, 9, 12);

    list->SortByCombination();
    // The numbers are ordered by value, so 2 comes before 10 and 9 before 10, which unpadded text
    // would get wrong. The bet type takes no part: the two 2-10 bets count as equal.
    const int order[][3] = { { 2, 9, 12 }, { 2, 10, 0 }, { 2, 10, 0 }, { 10, 2, 0 } };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list->at(i).first, order[i][0]);
        EXPECT_EQ(list->at(i).second, order[i][1]);
        EXPECT_EQ(list->at(i).third, order[i][2]);
    }
    EXPECT_EQ(list->at(1).betType, 4); // equal texts keep their order
    EXPECT_EQ(list->at(2).betType, 6);

    list->SortByHitRate();
    // Types 8 and 4 share 7.0 %. Type 4 was added earlier, but the combination sort had put type 8
    // in front, and that is the order kept.
    EXPECT_EQ(list->at(0).betType, 8);
    EXPECT_EQ(list->at(1).betType, 4);
    EXPECT_EQ(list->at(2).betType, 6);
    EXPECT_EQ(list->at(2).first, 2);
    EXPECT_EQ(list->at(3).first, 10);
}

// Purchases add up stake and hit rate as they come in. The expected value needs two steps: returns
// are gathered one by one, then divided by the stake once at the end.
TEST(TohyoKaimeTest, PurchasesAndTotals)
{
    auto list = std::make_unique<TTohyoKaime>();
    ASSERT_EQ(list->AddPurchase(4, 1, 12.5, 300, 0, 3), rc::Ok);
    ASSERT_EQ(list->AddPurchase(6, 3, 2.5, 150, 0, 1), rc::Ok);
    // The second horse is the last argument and the third comes before it, so 0, 3 means second
    // horse 3 and no third.
    EXPECT_EQ(list->at(0).second, 3);
    EXPECT_EQ(list->at(1).units, 1);
    EXPECT_EQ(list->totalStake(), 450);
    EXPECT_DOUBLE_EQ(list->hitRateSum(), 15.0);
    EXPECT_EQ(list->AddPurchase(0, 1, 1.0, 100, 0, 0), rc::Failed);

    list->AddExpectedReturn(300, 8.0, 12.5); // expected value 100 %
    list->AddExpectedReturn(150, 50.0, 2.5); // 125 %
    list->FinishExpectedValue();
    // The mean is weighted by stake: (300 x 100 + 150 x 125) / 450 = 108.3, not the plain mean of
    // 112.5.
    EXPECT_DOUBLE_EQ(list->expectedValueTotal(), (300 * 100.0 + 150 * 125.0) / 450);

    list->ClearPurchases();
    EXPECT_EQ(list->count(), 0);
    // Nothing has been staked after the clear, so the division has to be skipped and the result is
    // 0.
    list->FinishExpectedValue();
    EXPECT_EQ(list->expectedValueTotal(), 0.0);

    // The same purchase is entered again and again; equal purchases are kept as separate entries
    // and not merged.
    for (int i = 0; i < TTohyoKaime::Capacity; ++i)
        ASSERT_EQ(list->AddPurchase(1, 1, 0.1, 100, 0, 0), rc::Ok);
    EXPECT_EQ(list->AddPurchase(1, 1, 0.1, 100, 0, 0), rc::ListFull);
    EXPECT_EQ(list->count(), TTohyoKaime::Capacity);
    EXPECT_EQ(list->totalStake(), 100 * TTohyoKaime::Capacity);
}

// Builds the digit field for one horse: position horse - 1 is set to 1. Horse 0 gives a field of
// zeros, which is how an unused place is written; mask(3, 5) is 00100.
QString mask(int horse, int width)
{
    QString m(width, QLatin1Char('0'));
    if (horse >= 1 && horse <= width)
        m[horse - 1] = QLatin1Char('1');
    return m;
}

// Builds a 72-character line: 9 characters for the race, the method digit at 9, the bet type at
// 10, three masks of 18 from 11, 29 and 47, five digits of units at 65 and two closing zeros. The
// positions read in the tests rest on this layout.
QString centralLine(int type, int a, int b, int c, int units)
{
    return QStringLiteral("0") + QStringLiteral("0106") + QStringLiteral("05") + QStringLiteral("11")
        + QStringLiteral("0") + QString::number(type) + mask(a, 18) + mask(b, 18) + mask(c, 18)
        + QStringLiteral("%1").arg(units, 5, 10, QLatin1Char('0')) + QStringLiteral("00");
}

// The local line has the same parts but masks of 24, starting at 11, 35 and 59, which makes 90
// characters. The type stands at 9 and the method digit at 10, the reverse of the central line.
QString localLine(int voteType, int a, int b, int c, int units)
{
    return QStringLiteral("0") + QStringLiteral("0106") + QStringLiteral("44") + QStringLiteral("11")
        + QString::number(voteType) + QStringLiteral("0") + mask(a, 24) + mask(b, 24) + mask(c, 24)
        + QStringLiteral("%1").arg(units, 5, 10, QLatin1Char('0')) + QStringLiteral("00");
}

// Expected mask for a merged line, with one digit set for each horse. There is no range check,
// unlike in mask, so the horses must lie between 1 and the width.
QString maskOf(const std::initializer_list<int> &horses, int width)
{
    QString m(width, QLatin1Char('0'));
    for (int h : horses)
        m[h - 1] = QLatin1Char('1');
    return m;
}

// Lines merge when race, type, units and the leading horses agree. The differing horse is then
// added to the third mask, and the method digit changes from 0 to 3 for pairs and to 6 for
// triples.
TEST(TohyoKaimeTest, CentralLinesMergeIntoNagashiAndFormation)
{
    auto list = std::make_unique<TTohyoKaime>();
    list->InitVoteLines(4);
    ASSERT_EQ(centralLine(4, 1, 3, 0, 5).size(), 72);

    ASSERT_EQ(list->MergeVoteLine(centralLine(4, 1, 3, 0, 5)), rc::Ok);
    ASSERT_EQ(list->MergeVoteLine(centralLine(4, 1, 5, 0, 5)), rc::Ok);
    ASSERT_EQ(list->MergeVoteLine(centralLine(4, 1, 5, 0, 5)), rc::Ok); // already there
    ASSERT_EQ(list->MergeVoteLine(centralLine(4, 1, 7, 0, 3)), rc::Ok); // other units
    ASSERT_EQ(list->MergeVoteLine(centralLine(1, 2, 0, 0, 5)), rc::Ok);
    ASSERT_EQ(list->MergeVoteLine(centralLine(1, 2, 0, 0, 5)), rc::Ok); // singles are never merged

    // This is a reference to the list's own store and is read again after further merges; a copy
    // would not show the lines added below.
    const auto &lines = list->voteLines();
    EXPECT_EQ(list->voteLineCount(), 4);
    const QString nagashi = lines[0];
    // The line came in as 04 with horse 3 in the second mask. In its merged form the second mask
    // is blank and the partners 3 and 5 are in the third. The repeated 1-5 neither adds a line nor
    // raises the units.
    EXPECT_EQ(nagashi.mid(9, 2), QStringLiteral("34"));
    EXPECT_EQ(nagashi.mid(11, 18), mask(1, 18));
    EXPECT_EQ(nagashi.mid(29, 18), mask(0, 18));
    EXPECT_EQ(nagashi.mid(47, 18), maskOf({ 3, 5 }, 18));
    EXPECT_EQ(nagashi.mid(65, 5), QStringLiteral("00005"));
    // Units of 3 against 5 keep this bet apart. Even with a single partner it is stored in the
    // same form, ready to take in others.
    EXPECT_EQ(lines[1].mid(47, 18), mask(7, 18));
    EXPECT_EQ(lines[1].mid(65, 5), QStringLiteral("00003"));
    EXPECT_EQ(lines[2], centralLine(1, 2, 0, 0, 5));
    EXPECT_EQ(lines[3], centralLine(1, 2, 0, 0, 5));

    // Three-horse bets merge by their third horse; the store grows past its size.
    ASSERT_EQ(list->MergeVoteLine(centralLine(8, 1, 2, 3, 1)), rc::Ok);
    ASSERT_EQ(list->MergeVoteLine(centralLine(8, 1, 2, 9, 1)), rc::Ok);
    ASSERT_EQ(list->MergeVoteLine(centralLine(8, 1, 4, 9, 1)), rc::Ok);
    ASSERT_EQ(list->MergeVoteLine(centralLine(7, 1, 2, 9, 1)), rc::Ok); // other type
    // Four lines from before and three new ones. 1-2-3 and 1-2-9 share a line; 1-4-9 has another
    // second horse and 1-2-9 of type 7 another type, so each of them starts its own.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[4].mid(9, 2), QStringLiteral("68"));
    EXPECT_EQ(lines[4].mid(11, 36), mask(1, 18) + mask(2, 18));
    EXPECT_EQ(lines[4].mid(47, 18), maskOf({ 3, 9 }, 18));
    EXPECT_EQ(lines[5].mid(29, 18), mask(4, 18));
    EXPECT_EQ(lines[6].mid(9, 2), QStringLiteral("67"));

    // A line of another race is never merged into this one.
    QString other = centralLine(4, 1, 9, 0, 5);
    other[8] = QLatin1Char('2');
    ASSERT_EQ(list->MergeVoteLine(other), rc::Ok);
    EXPECT_EQ(list->voteLineCount(), 8);
    EXPECT_EQ(lines[0].mid(47, 18), maskOf({ 3, 5 }, 18));

    // A line that is too short and one with an unknown type are refused before anything is stored,
    // as the unchanged count shows.
    EXPECT_EQ(list->MergeVoteLine(QStringLiteral("0010605")), rc::Failed);
    EXPECT_EQ(list->MergeVoteLine(centralLine(9, 1, 2, 3, 1)), rc::Failed);
    EXPECT_EQ(list->voteLineCount(), 8);
}

// For pairs the local form gathers the partners in the second mask and leaves the third blank,
// where the central one uses the third. Triples still merge by their third horse, and a single
// stays exactly as it was given.
TEST(TohyoKaimeTest, LocalLinesMergeIntoMaskTwo)
{
    auto list = std::make_unique<TTohyoKaime>();
    list->InitVoteLines(3);
    ASSERT_EQ(localLine(5, 2, 4, 0, 1).size(), 90);
    ASSERT_EQ(list->MergeVoteLineLocal(localLine(5, 2, 4, 0, 1)), rc::Ok); // 馬連 in voting order
    ASSERT_EQ(list->MergeVoteLineLocal(localLine(5, 2, 16, 0, 1)), rc::Ok);
    ASSERT_EQ(list->MergeVoteLineLocal(localLine(9, 1, 2, 3, 2)), rc::Ok); // ３連単
    ASSERT_EQ(list->MergeVoteLineLocal(localLine(9, 1, 2, 5, 2)), rc::Ok);
    ASSERT_EQ(list->MergeVoteLineLocal(localLine(1, 6, 0, 0, 2)), rc::Ok);
    const auto &lines = list->voteLines();
    EXPECT_EQ(list->voteLineCount(), 3);
    // The type digit stays in front and the method digit behind it changes: 50 becomes 51 for the
    // pair and 90 becomes 96 for the triple.
    EXPECT_EQ(lines[0].mid(9, 2), QStringLiteral("51"));
    EXPECT_EQ(lines[0].mid(11, 24), mask(2, 24));
    EXPECT_EQ(lines[0].mid(35, 24), maskOf({ 4, 16 }, 24));
    EXPECT_EQ(lines[0].mid(59, 24), mask(0, 24));
    EXPECT_EQ(lines[1].mid(9, 2), QStringLiteral("96"));
    EXPECT_EQ(lines[1].mid(59, 24), maskOf({ 3, 5 }, 24));
    EXPECT_EQ(lines[2], localLine(1, 6, 0, 0, 2));
}

} // namespace
} // namespace mirvek
