/*
 * Feeds three hand-made bets and a fixed payout source through the hit report and compares the
 * whole text line by line. The calls follow the report's life cycle: begin with the date and
 * condition, addCondition once per race, finish for the totals, then lines.
 */
#include <gtest/gtest.h>

#include "../simulation/qtprint.h"

#include "app/utils.h"
#include "autovote/autohandlejoken.h"
#include "autovote/replayhitreport.h"
#include "race/purchaselist.h"
#include "simulation/simulationengine.h"

using namespace mirvek;

namespace {

/** 中山11R paid 1,230 yen on 馬連 3-7; 中山12R has no payouts yet. */
class OneRacePayouts : public SimulationPayouts
{
public:
    // Zero means the payouts were loaded. The negative code for other races makes addCondition
    // return false, which keeps race 12 out of the totals.
    int LoadPayouts(const QString &, int raceNumber, const QDate &) override { return raceNumber == 11 ? 0 : -902; }
    int PayoutOf(int betType, int first, int, int second) override
    {
        return betType == 4 && first == 3 && second == 7 ? 1230 : 0;
    }
};

} // namespace

TEST(ReplayHitReport, OneRaceAgainstAHandMadeReport)
{
    TAutoHandleJoken j;
    j.Clear(1);
    j.rec.kakeshiki = 4;
    j.rec.haibun = 0;
    j.rec.haibunKingaku = QStringLiteral("100");
    j.rec.kitaichi1 = QStringLiteral("120");
    TTohyoKaime bets;
    // The combinations are 3-5, 3-7 and 5-7, so exactly one matches the payout. The second carries
    // 200 instead of 100, to show that this amount does not affect the totals.
    ASSERT_EQ(bets.AddPurchase(4, 3, 10.0, 100, 0, 5), 0);
    ASSERT_EQ(bets.AddPurchase(4, 3, 8.0, 200, 0, 7), 0);
    ASSERT_EQ(bets.AddPurchase(4, 5, 4.0, 100, 0, 7), 0);

    const QDate day(2024, 1, 6);
    OneRacePayouts payouts;
    TReplayHitReport report;
    report.begin(day, j);
    EXPECT_TRUE(report.addCondition(payouts, day, QStringLiteral("06"), 11, 4, bets));
    EXPECT_FALSE(report.addCondition(payouts, day, QStringLiteral("06"), 12, 4, bets)); // not counted
    report.finish();

    QStringList expected { QStringLiteral("2024年01月06日 的中情報"), QStringLiteral("<div>購入条件</div>"),
        QStringLiteral("<div></div>"), QStringLiteral("<div>均等買い　単価100円</div>"),
        QStringLiteral("<div>期待値：120％以上</div>"),
        QStringLiteral("<div>その他、オッズなどいくつかの条件を設定</div>"),
        QStringLiteral("<div>指数ブレンド設定：●●●●●</div>"), QStringLiteral("<br />"), QStringLiteral("<br /><br />"),
        QStringLiteral("中山11R"), QStringLiteral("<br />"), QStringLiteral("馬連3-7　　　　　1,230円"),
        QStringLiteral("<br />"), QStringLiteral("<br />") };
    // Each bet type gets its two lines even when nothing was bought; the rates then read 0.0
    // although there is no purchase to divide by.
    for (const char16_t *name : { u"単勝", u"複勝", u"馬連", u"ワイド", u"馬単", u"３連複", u"３連単" }) {
        expected << QStringLiteral("<div>・") + QString::fromUtf16(name) + QStringLiteral("</div>");
        if (QString::fromUtf16(name) == QStringLiteral("馬連")) {
            // Three bets count as three 100-yen tickets against the race's payout.
            expected << QStringLiteral("<div>　購入金額計　　　300円　払戻金額計　　1,230円  </div>")
                     << QStringLiteral("<div>　的中率100.0％　回収率") + htmlPercent(410.0) + QStringLiteral("</div>");
        } else {
            expected << QStringLiteral("<div>　購入金額計　　　　0円　払戻金額計　　　　0円  </div>")
                     << QStringLiteral("<div>　的中率 0.0％　回収率  0.0％</div>");
        }
    }
    EXPECT_EQ(report.lines(), expected);
    EXPECT_TRUE(TReplayHitReport::filePath(QStringLiteral("/p"), QStringLiteral("中央"))
                    .endsWith(QStringLiteral("/p/的中情報中央.txt")));
}
