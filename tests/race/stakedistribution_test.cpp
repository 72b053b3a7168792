#include <gtest/gtest.h>

#include <vector>

#include "app/errorlog.h"
#include "base/resultcodes.h"
#include "race/stakedistribution.h"
#include "testsupport.h"

namespace mirvek {
namespace {

struct Case
{
    const char *name;
    std::vector<double> odds;
    int amount;
    std::vector<int> stakes;
};

TEST(HaibunTest, EqualPayoutCases)
{
    const Case cases[] = {
        // 1/2 + 1/4 = 0.75; 700 and 400 after the first pass, the last 100 yen goes
        // to the bet that then pays less (800 x 2 = 1,600 against 500 x 4 = 2,000).
        { "two bets", { 2.0, 4.0 }, 1200, { 800, 400 } },
        { "minimum only", { 2.0, 4.0, 10.0 }, 300, { 100, 100, 100 } },
        { "one bet rounds up", { 3.5 }, 1250, { 1300 } },
        { "one bet exact", { 3.5 }, 1200, { 1200 } },
        // An odd amount ends with a last 100 yen even for a remainder below 100.
        { "odd amount", { 2.0, 4.0 }, 1250, { 900, 400 } },
        // A long shot below the minimum share keeps exactly 100 yen.
        { "long shot", { 1.5, 100.0 }, 1000, { 900, 100 } },
        // Inactive entries (odds 0) get nothing and do not count.
        { "inactive", { 2.0, 0.0, 4.0 }, 1200, { 800, 0, 400 } },
        // Ties go to the first entry in list order.
        { "tie", { 3.0, 3.0 }, 700, { 400, 300 } },
    };
    THaibun haibun;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        haibun.InitDistribution(static_cast<int>(c.odds.size()));
        for (std::size_t i = 0; i < c.odds.size(); ++i)
            ASSERT_TRUE(haibun.SetEntry(static_cast<int>(i), true, c.odds[i]));
        ASSERT_EQ(haibun.DistributeEqualPayout(c.amount), rc::Ok);
        for (std::size_t i = 0; i < c.stakes.size(); ++i)
            EXPECT_EQ(haibun.StakeOf(static_cast<int>(i)), c.stakes[i]) << "entry " << i;
    }
}

TEST(HaibunTest, PayoutsStayEvenOnAWideField)
{
    const std::vector<double> odds { 1.8, 3.2, 5.5, 9.9, 15.0, 27.4, 60.0, 120.5 };
    THaibun haibun;
    haibun.InitDistribution(static_cast<int>(odds.size()));
    for (std::size_t i = 0; i < odds.size(); ++i)
        haibun.SetEntry(static_cast<int>(i), true, odds[i]);
    ASSERT_EQ(haibun.DistributeEqualPayout(10000), rc::Ok);
    int total = 0;
    double low = 1e18, high = 0;
    for (std::size_t i = 0; i < odds.size(); ++i) {
        const int stake = haibun.StakeOf(static_cast<int>(i));
        EXPECT_EQ(stake % 100, 0);
        EXPECT_GE(stake, 100);
        total += stake;
        if (stake > 100) { // bets held at the minimum pay less by design
            low = std::min(low, stake * odds[i]);
            high = std::max(high, stake * odds[i]);
        }
    }
    EXPECT_EQ(total, 10000);
    // Each payout is within one 100-yen step of the others.
    EXPECT_LE(high - low, 100 * 120.5);
}

TEST(HaibunTest, RefusalsAreLoggedAndOutOfRangeIsHarmless)
{
    test::TempProgramFolder folder;
    TErrorLog log(folder.path(), false);
    log.setDialogFlag(false);
    THaibun haibun(&log);

    haibun.InitDistribution(2);
    haibun.SetEntry(0, true, 0.0);
    haibun.SetEntry(1, true, -3.0);
    EXPECT_EQ(haibun.DistributeEqualPayout(1000), rc::Failed);
    ASSERT_FALSE(log.lines().isEmpty());
    EXPECT_TRUE(log.lines().last().contains(QStringLiteral("配分すべき買い目がありません")));
    EXPECT_TRUE(log.lines().last().contains(QStringLiteral("資金配分クラス - 均等払戻配分")));

    haibun.SetEntry(0, true, 2.0);
    haibun.SetEntry(1, true, 2.0);
    EXPECT_EQ(haibun.DistributeEqualPayout(199), rc::Failed);
    EXPECT_TRUE(log.lines().last().contains(QStringLiteral("配分資金不足です")));

    EXPECT_FALSE(haibun.SetEntry(2, true, 2.0));
    EXPECT_FALSE(haibun.SetEntry(-1, true, 2.0));
    EXPECT_EQ(haibun.StakeOf(5), 0);
    EXPECT_EQ(haibun.StakeOf(-1), 0);
}

} // namespace
} // namespace mirvek
