// The market of the synthetic world over a month of central racing: blind
// betting pays back about the return rates, and the rarer events of real
// results (dead heats, refunds) occur and are paid as real records pay them.

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/atomicfile.h"
#include "feedgentestsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

class FeedgenMarketTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_status = runFeedgen(s_dir->path(),
            { QStringLiteral("--from"), QStringLiteral("20240101"), QStringLiteral("--to"), QStringLiteral("20240229"),
                QStringLiteral("--courses"), QStringLiteral("01,02,03,04,05,06,07,08,09,10"), QStringLiteral("--seed"),
                QStringLiteral("3"), QStringLiteral("--report") },
            &s_output);
    }
    static void TearDownTestSuite() { delete s_dir; }

    static QTemporaryDir *s_dir;
    static int s_status;
    static QString s_output;
};

QTemporaryDir *FeedgenMarketTest::s_dir = nullptr;
int FeedgenMarketTest::s_status = -1;
QString FeedgenMarketTest::s_output;

TEST_F(FeedgenMarketTest, BuyingEveryCombinationPaysBackAboutTheReturnRate)
{
    ASSERT_EQ(s_status, 0) << s_output.toStdString();
    struct Row
    {
        const char *name;
        double tolerance; // points between the expected payback and the return rate
    };
    // 複勝 and ワイド split the pool in equal thirds among the placed, which
    // pays blind betting less than the rate; the single-winner pools do not.
    const Row rows[] = { { "単勝", 3 }, { "馬連", 3 }, { "馬単", 3 }, { "３連複", 3 }, { "３連単", 3 }, { "枠連", 3 },
        { "ワイド", 5 } };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QRegularExpression re(
            QString::fromUtf8(row.name) + QStringLiteral("\\x{3000}*\\s+([0-9.]+)%\\s+([0-9.]+)%\\s+([0-9.]+)%"));
        const QRegularExpressionMatch m = re.match(s_output);
        ASSERT_TRUE(m.hasMatch()) << s_output.toStdString();
        const double configured = m.captured(1).toDouble(), realised = m.captured(2).toDouble(),
                     expected = m.captured(3).toDouble();
        EXPECT_NEAR(expected, configured, row.tolerance);
        EXPECT_GT(realised, 40.0);
        EXPECT_LT(realised, 120.0);
    }
}

TEST_F(FeedgenMarketTest, DeadHeatsAndRefundsArePaidAsRealRecordsPayThem)
{
    ASSERT_EQ(s_status, 0);
    int races = 0, deadHeats = 0, refunds = 0;
    QDirIterator it(
        QDir(s_dir->path()).filePath(QStringLiteral("feed/JV/RACE")), { QStringLiteral("*-HR_*.txt") }, QDir::Files);
    while (it.hasNext()) {
        QByteArray bytes;
        ASSERT_TRUE(readWholeFile(it.next(), &bytes));
        for (QByteArray line : bytes.split('\n')) {
            if (line.size() < 700)
                continue;
            ++races;
            ASSERT_EQ(line.size(), 718); // CR kept, LF split off
            const bool secondWinner = line.mid(115, 2) != "00";
            const bool fourthPlace = line.mid(180, 2) != "00";
            if (secondWinner || fourthPlace) {
                ++deadHeats;
                // both sides of the dead heat are paid, neither below stakes back
                const int at = secondWinner ? 115 : 180;
                EXPECT_GE(line.mid(at + 2, 9).toLongLong(), 100);
            }
            if (line.at(49) == '1') {
                ++refunds;
                EXPECT_TRUE(line.mid(58, 28).contains('1')); // which horses were refunded
            }
            // payouts of every on-sale type: never below 100 yen
            for (int e = 0; e < 3; ++e) {
                const QByteArray win = line.mid(102 + 13 * e, 13);
                if (win.left(2) != "00") {
                    EXPECT_GE(win.mid(2, 9).toLongLong(), 100);
                }
            }
        }
    }
    EXPECT_GT(races, 500);
    EXPECT_GT(deadHeats, 0);
    EXPECT_GT(refunds, 0);
}

} // namespace
