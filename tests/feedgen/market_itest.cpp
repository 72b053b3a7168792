// The market of the synthetic world over a month of central racing: blind
// betting pays back about the return rates, and the rarer events of real
// results (dead heats, refunds) occur and are paid as real records pay them.

#include <gtest/gtest.h>

#include <cmath>

#include <QDirIterator>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "base/atomicfile.h"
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

// Each index family is a noisy view of the same abilities with its own
// noise: the winner's share under a blend of several is higher on average
// than under any one of them.
TEST_F(FeedgenMarketTest, BlendingIndexesBeatsEachOfThem)
{
    ASSERT_EQ(s_status, 0);
    // winners by race key, from the result records
    QHash<QByteArray, int> winners;
    QDirIterator se(
        QDir(s_dir->path()).filePath(QStringLiteral("feed/JV/RACE")), { QStringLiteral("*-SE_6_*.txt") }, QDir::Files);
    while (se.hasNext()) {
        QByteArray bytes;
        ASSERT_TRUE(readWholeFile(se.next(), &bytes));
        for (const QByteArray &line : bytes.split('\n')) {
            if (line.size() >= 550 && line.mid(334, 2) == "01")
                winners.insert(line.mid(11, 8) + line.mid(19, 2) + line.mid(25, 2), line.mid(28, 2).toInt());
        }
    }
    ASSERT_GT(winners.size(), 500);

    struct Family
    {
        QString item;
        int keyAt, slot0, width;
    };
    const Family families[] = { { QStringLiteral("ARWJRA"), 1, 13, 4 }, { QStringLiteral("NPQJRA"), 1, 13, 4 },
        { QStringLiteral("MRWJRA"), 1, 13, 5 }, { QStringLiteral("TMOJRA"), 0, 12, 5 } };
    // shares of every runner by family and race, as the share normalisation makes them
    QHash<QByteArray, QList<QList<double>>> shares;
    for (int f = 0; f < 4; ++f) {
        QDirIterator it(QDir(s_dir->path()).filePath(QStringLiteral("Data/") + families[f].item),
            { QStringLiteral("*.DAT") }, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QByteArray bytes;
            ASSERT_TRUE(readWholeFile(it.next(), &bytes));
            for (QByteArray line : bytes.split('\n')) {
                if (line.size() < 100)
                    continue;
                const QByteArray key = line.mid(families[f].keyAt, 12);
                QList<double> values;
                double total = 0;
                for (int h = 0; h < 18; ++h) {
                    const double v
                        = line.mid(families[f].slot0 + families[f].width * h, families[f].width).trimmed().toDouble();
                    values.append(v);
                    total += v;
                }
                for (double &v : values)
                    v = total > 0 ? v / total : 0;
                QList<QList<double>> &perRace = shares[key];
                perRace.resize(4);
                perRace[f] = values;
            }
        }
    }
    // win probabilities from shares through the power step of the win-rate
    // arithmetic (exponent 4, the default), as the program turns blends into rates
    auto logWin = [](const QList<double> &share, int winner) {
        double total = 0;
        for (double v : share)
            total += std::pow(v, 4);
        return total > 0 && share[winner] > 0 ? std::log(std::pow(share[winner], 4) / total) : -50.0;
    };
    double single[4] = { 0, 0, 0, 0 }, blended = 0;
    int races = 0;
    for (auto it = winners.cbegin(); it != winners.cend(); ++it) {
        const QList<QList<double>> &perRace = shares.value(it.key());
        if (perRace.size() != 4)
            continue;
        const int w = it.value() - 1;
        QList<double> mix(18, 0.0);
        for (int f = 0; f < 4; ++f) {
            single[f] += logWin(perRace[f], w);
            for (int h = 0; h < 18; ++h)
                mix[h] += perRace[f][h] / 4;
        }
        blended += logWin(mix, w);
        ++races;
    }
    ASSERT_GT(races, 500);
    for (int f = 0; f < 4; ++f) {
        SCOPED_TRACE(families[f].item.toStdString());
        EXPECT_GT(blended, single[f]);
    }
}

} // namespace
