/*
 * Checks how fixed-width store lines become index values for each runner and then one blended
 * rate. The fixture sets up a program folder, a catalogue of seven items and a race; a test writes
 * store files, picks the race and lets the loader fill it. Items are addressed by their place in
 * the catalogue, from 0 for ARWJRA to 6 for XBR. The order is fixed: set the race, load the
 * values, compute the weights, then compute the blended values, since each step uses what the one
 * before left in the race.
 */
#include <gtest/gtest.h>

#include "app/errorlog.h"
#include "base/resultcodes.h"
#include "index/catalogue.h"
#include "index/indexloader.h"
#include "race/race.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

// writeStore has this date fixed in its path as 2024/0105.DAT, so the two must change together.
const QDate Day(2024, 1, 5);

// An ARROW-family line: kind, date, course, race, values as "##.0" in 4 columns, 充足率 block.
QByteArray arrowLine(const QString &course, int race, const QList<QByteArray> &values, const QByteArray &fill = "085")
{
    // The key takes 13 characters, so runner h's slot starts at 13 + 4 × (h - 1) and the rate
    // block at 13 + 72 = 85. Justifying pads but does not cut, so a value longer than four
    // characters would shift everything after it.
    QByteArray line = "0" + Day.toString(QStringLiteral("yyyyMMdd")).toLatin1() + course.toLatin1()
        + QByteArray::number(race).rightJustified(2, '0');
    for (int k = 0; k < 18; ++k)
        line += (k < values.size() ? values.at(k) : QByteArray()).rightJustified(4, ' ');
    line += (fill + "000000000000000000").left(21);
    return line.leftJustified(358, ' ');
}

// A five-column (offset 0 date) or MRW (offset 1) line with "%5.1f" values.
QByteArray fiveLine(bool mrw, const QString &course, int race, const QList<QByteArray> &values, const QByteArray &fill)
{
    // The key is 12 characters, or 13 with the kind digit, so the rate block starts at 102 or 103.
    // Unlike arrowLine there is no padding behind it.
    QByteArray line = (mrw ? "1" : "") + Day.toString(QStringLiteral("yyyyMMdd")).toLatin1() + course.toLatin1()
        + QByteArray::number(race).rightJustified(2, '0');
    for (int k = 0; k < 18; ++k)
        line += (k < values.size() ? values.at(k) : QByteArray()).rightJustified(5, ' ');
    line += (fill + "000000000000000000").left(21);
    return line;
}

class IndexStoreTest : public ::testing::Test
{
protected:
    IndexStoreTest()
        : log(folder.path(), false)
    {
        folder.writeFile(QStringLiteral("Data/item.dat"),
            "A,ARWJRA,,,\r\nB,NPQJRA,,,\r\nC,HITNAN,,,\r\nD,MRWJRA,,,\r\nE,MRWNAR,,,\r\nF,YMB,,,\r\nG,XBR,,,\r\n");
        // The catalogue is read from item.dat, so that file has to be written first, and count()
        // below has to be taken after the load.
        sisu = std::make_unique<TSisu>(folder.path());
        sisu->load();
        RaceEnvironment env;
        env.programFolder = folder.path();
        env.errorLog = &log;
        env.indexItems = sisu->count();
        race = std::make_unique<TRace>(false, env);
        blend.ratios.insert(QStringLiteral("ARW"), 60);
        blend.ratios.insert(QStringLiteral("NPQ"), 40);
    }

    /** The index side as a run builds it, over the current blend. */
    IndexStoreLoader loader() const { return IndexStoreLoader(blend, true, sisu.get()); }

    // Brackets pair the horses: 1 and 2 give 1, 3 and 4 give 2. They are set after the head counts
    // and before the runner tables are rebuilt.
    void setRace(const QString &course, int number, int runners, const QDate &date = Day)
    {
        race->SetRace(course, number, date);
        race->SetHeadCounts(runners, runners);
        for (int h = 1; h <= runners; ++h)
            race->runners[h].bracket = static_cast<quint8>((h + 1) / 2);
        race->RebuildRunnerTables();
    }

    void writeStore(const QString &code, const QList<QByteArray> &lines)
    {
        folder.writeFile(QStringLiteral("Data/%1/2024/0105.DAT").arg(code), lines.join("\r\n") + "\r\n");
    }

    // The order matters: log is built from the folder's path, and race is given a pointer to log.
    // Members are destroyed in reverse, so the race goes before the log and the folder goes last.
    TempProgramFolder folder;
    TErrorLog log;
    std::unique_ptr<TSisu> sisu;
    std::unique_ptr<TRace> race;
    IndexBlendSettings blend;
};

} // namespace

TEST(IndexStore, SlotValues)
{
    struct Case
    {
        const char *slot;
        double value;
    };
    // A malformed slot counts as 0 as a whole, not as the part that would parse: "1.2." gives 0,
    // not 1.2. A sign and a trailing point are accepted.
    const Case cases[] = { { "12.0", 12.0 }, { " 7.5", 7.5 }, { "    ", 0 }, { " 1x5", 0 }, { "1.2.", 0 },
        { " -3.", -3 }, { "  . ", 0 }, { "\x82\xa0..", 0 }, { "9999", 9999 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_DOUBLE_EQ(indexSlotValue(c.slot, 4), c.value);
    }
    EXPECT_EQ(indexRecordKindOf(QStringLiteral("MINOPP")), IndexRecordKind::Arrow);
    EXPECT_EQ(indexRecordKindOf(QStringLiteral("RINPOYTS")), IndexRecordKind::FiveColumn);
    EXPECT_EQ(indexRecordKindOf(QStringLiteral("VTXNAR")), IndexRecordKind::FiveColumn);
    EXPECT_EQ(indexRecordKindOf(QStringLiteral("MRWJRA")), IndexRecordKind::Mrw);
    EXPECT_EQ(indexRecordKindOf(QStringLiteral("XBR")), IndexRecordKind::None);
}

TEST(IndexStore, BlendKeysFollowTheSettings)
{
    IndexBlendSettings s;
    s.ratios.insert(QStringLiteral("TIM"), 20);
    s.ratios.insert(QStringLiteral("RINPOTOK"), 30);
    s.ratios.insert(QStringLiteral("MRW"), 50);
    // MINTIM is found under TIM and MRWNAR under MRW, while RINPOTOK has a key of its own. A code
    // without an entry gets 0.
    EXPECT_DOUBLE_EQ(s.ratioOf(QStringLiteral("MINTIM")), 20);
    EXPECT_DOUBLE_EQ(s.ratioOf(QStringLiteral("RINPOTOK")), 30);
    EXPECT_DOUBLE_EQ(s.ratioOf(QStringLiteral("MRWNAR")), 50);
    EXPECT_DOUBLE_EQ(s.ratioOf(QStringLiteral("MINOPP")), 0);
    EXPECT_DOUBLE_EQ(s.ratioOf(QStringLiteral("ZZZ")), 0);
    EXPECT_TRUE(s.isBlended(QStringLiteral("MRWJRA")));
    s.blendRatioUse = false;
    EXPECT_FALSE(s.isBlended(QStringLiteral("MRWJRA")));
}

TEST_F(IndexStoreTest, ArrowReaderFillsValuesSharesAndFillRate)
{
    setRace(QStringLiteral("05"), 11, 5);
    race->runners[4].abnormalityCode = 2; // scratched: no value
    race->runners[4].status = 2;
    // The race 10 line must be passed over, and of the two race 11 lines the first one counts.
    // Slot 3 is garbage and runner 4 is scratched, so 40, 30 and 10 remain; they add up to 80, but
    // the shares must total 100.
    writeStore(QStringLiteral("ARWJRA"),
        { arrowLine(QStringLiteral("05"), 10, { "99.0" }),
            arrowLine(QStringLiteral("05"), 11, { "40.0", "30.0", "bad!", "20.0", "10.0" }, "072"),
            arrowLine(QStringLiteral("05"), 11, { "1.0" }) });
    ASSERT_EQ(loader().loadIndexItem(*race, 0), rc::Ok);
    EXPECT_DOUBLE_EQ(race->runners[1].indexValues[0], 40.0);
    EXPECT_DOUBLE_EQ(race->runners[3].indexValues[0], 0.0) << "garbage in a slot reads 0";
    EXPECT_DOUBLE_EQ(race->runners[4].indexValues[0], 0.0);
    EXPECT_TRUE(race->indexPresent[0]);
    double total = 0;
    for (int h = 1; h <= 5; ++h)
        total += race->runners[h].indexShares[0];
    EXPECT_NEAR(total, 100.0, 1e-9);
    EXPECT_DOUBLE_EQ(race->runners[4].indexShares[0], 0.0);
    EXPECT_EQ(race->header.fillRateText, QStringLiteral("072"));
    EXPECT_TRUE(race->header.experienceRateText.isEmpty());

    // A race that is not in the file, and a missing file.
    setRace(QStringLiteral("05"), 12, 5);
    EXPECT_EQ(loader().loadIndexItem(*race, 0), rc::NothingFound);
    EXPECT_FALSE(race->indexPresent[0]);
    EXPECT_EQ(loader().loadIndexItem(*race, 1), rc::NothingFound);
}

TEST_F(IndexStoreTest, ShortLinesAndBlankValues)
{
    setRace(QStringLiteral("05"), 1, 3);
    // Cut after the second runner's slot: the rest reads as blanks.
    writeStore(QStringLiteral("ARWJRA"), { arrowLine(QStringLiteral("05"), 1, { "50.0", "25.0", "25.0" }).left(21) });
    writeStore(QStringLiteral("NPQJRA"), { arrowLine(QStringLiteral("05"), 1, {}, "033") });
    ASSERT_EQ(loader().loadIndexItem(*race, 0), rc::Ok);
    EXPECT_DOUBLE_EQ(race->runners[2].indexValues[0], 25.0);
    EXPECT_DOUBLE_EQ(race->runners[3].indexValues[0], 0.0);
    EXPECT_TRUE(race->indexPresent[0]);
    EXPECT_EQ(race->header.fillRateText, QStringLiteral("   ")) << "the block lies beyond the cut";
    // Ok means that the race's line was found, while indexPresent says whether it held a usable
    // value. A line of blanks gives Ok without presence, and its rate is still taken over.
    ASSERT_EQ(loader().loadIndexItem(*race, 1), rc::Ok);
    EXPECT_FALSE(race->indexPresent[1]) << "all values blank";
    EXPECT_EQ(race->header.experienceRateText, QStringLiteral("033"));
}

TEST_F(IndexStoreTest, FiveColumnAndMrwReaders)
{
    setRace(QStringLiteral("44"), 3, 20);
    QList<QByteArray> values;
    // The values run from 10.0 to 27.0, so horse 18 reads 27.0. Horses 19 and 20 run in the race
    // but lie beyond the 18 slots.
    for (int k = 0; k < 18; ++k)
        values << QByteArray::number(10 + k) + ".0";
    writeStore(QStringLiteral("YMB"), { fiveLine(false, QStringLiteral("44"), 3, values, "091") });
    writeStore(QStringLiteral("MRWNAR"), { fiveLine(true, QStringLiteral("44"), 3, { " 12.5", "  7.5" }, "066") });
    ASSERT_EQ(loader().loadIndexItem(*race, 5), rc::Ok);
    EXPECT_DOUBLE_EQ(race->runners[18].indexValues[5], 27.0);
    EXPECT_DOUBLE_EQ(race->runners[19].indexValues[5], 0.0) << "horse 19 has no slot";
    EXPECT_EQ(race->header.fillRateText, QStringLiteral("091"));
    // Item 4 is loaded after item 5 on purpose: its rate 066 must not replace the 091 already in
    // the header.
    ASSERT_EQ(loader().loadIndexItem(*race, 4), rc::Ok);
    EXPECT_DOUBLE_EQ(race->runners[1].indexValues[4], 12.5);
    EXPECT_DOUBLE_EQ(race->runners[2].indexValues[4], 7.5);
    EXPECT_EQ(race->header.fillRateText, QStringLiteral("091")) << "kept once above 0";
    EXPECT_EQ(loader().loadIndexItem(*race, 6), rc::NothingFound) << "no store record for XBR";
}

TEST_F(IndexStoreTest, WeightsRescaleToPresentItemsOfTheRegion)
{
    setRace(QStringLiteral("05"), 1, 3);
    writeStore(QStringLiteral("ARWJRA"), { arrowLine(QStringLiteral("05"), 1, { "50.0", "30.0", "20.0" }) });
    writeStore(QStringLiteral("NPQJRA"), { arrowLine(QStringLiteral("05"), 2, { "50.0", "30.0", "20.0" }) });
    blend.ratios.insert(QStringLiteral("HIT"), 25);
    blend.ratios.insert(QStringLiteral("MRW"), 10);
    loader().loadIndexValues(*race);
    EXPECT_TRUE(race->indexPresent[0]);
    EXPECT_FALSE(race->indexPresent[1]) << "NPQ has no line for race 1";
    // Of the items for a central race only ARWJRA has a line, so the total is 60 and its weight
    // becomes 60 / 60 = 100 %. NPQJRA and MRWJRA keep their raw ratios of 40 and 10 in blendWeight
    // although they add nothing to the total.
    ASSERT_EQ(loader().blendWeights(*race), rc::Ok);
    EXPECT_DOUBLE_EQ(race->totalBlendWeight, 60);
    EXPECT_DOUBLE_EQ(race->normalisedBlendWeight[0], 100);
    EXPECT_DOUBLE_EQ(race->blendWeight[1], 40);
    EXPECT_DOUBLE_EQ(race->blendWeight[2], 0) << "HITNAN is not for a central race";
    EXPECT_DOUBLE_EQ(race->blendWeight[3], 10) << "MRWJRA for course 05";
    EXPECT_DOUBLE_EQ(race->blendWeight[4], 0) << "MRWNAR is not";
    race->ComputeBlendedValues();
    EXPECT_DOUBLE_EQ(race->blendedRate[1], 50.0);
    EXPECT_DOUBLE_EQ(race->blendedRate[3], 20.0);

    // Nothing present with a positive ratio: the blend is impossible.
    setRace(QStringLiteral("05"), 7, 3);
    loader().loadIndexValues(*race);
    EXPECT_EQ(loader().blendWeights(*race), rc::Failed);
    EXPECT_DOUBLE_EQ(race->totalBlendWeight, 0);

    // Under the condition blend the weights are left alone.
    blend.blendJokenUse = true;
    // 12 is a marker that no ratio here would give, so finding it again shows that the total was
    // not recomputed.
    race->totalBlendWeight = 12;
    EXPECT_EQ(loader().blendWeights(*race), rc::Ok);
    EXPECT_DOUBLE_EQ(race->totalBlendWeight, 12);
}

TEST_F(IndexStoreTest, RegionalItemsOfLocalRaces)
{
    blend.ratios.insert(QStringLiteral("HIT"), 25);
    blend.ratios.insert(QStringLiteral("MRW"), 75);
    writeStore(QStringLiteral("HITNAN"), { arrowLine(QStringLiteral("44"), 1, { "30.0", "30.0", "40.0" }) });
    writeStore(
        QStringLiteral("MRWNAR"), { fiveLine(true, QStringLiteral("44"), 1, { " 10.0", " 10.0", " 80.0" }, "050") });
    writeStore(
        QStringLiteral("MRWJRA"), { fiveLine(true, QStringLiteral("44"), 1, { " 90.0", "  5.0", "  5.0" }, "050") });
    // The MRWJRA file also has a line for this race, and the MRW ratio applies to both MRW items.
    // It must still stay out by region; counted in, the total would be 25 + 75 + 75 = 175 instead
    // of 100.
    setRace(QStringLiteral("44"), 1, 3);
    loader().loadIndexValues(*race);
    ASSERT_EQ(loader().blendWeights(*race), rc::Ok);
    EXPECT_DOUBLE_EQ(race->totalBlendWeight, 100);
    EXPECT_DOUBLE_EQ(race->normalisedBlendWeight[2], 25);
    EXPECT_DOUBLE_EQ(race->normalisedBlendWeight[4], 75);
    EXPECT_DOUBLE_EQ(race->normalisedBlendWeight[3], 0);
    race->ComputeBlendedValues();
    // 30 × 25 % + 10 × 75 % = 15.0; 40 × 25 % + 80 × 75 % = 70.0
    EXPECT_DOUBLE_EQ(race->blendedRate[1], 15.0);
    EXPECT_DOUBLE_EQ(race->blendedRate[3], 70.0);
}

TEST_F(IndexStoreTest, ItemWithoutRatioIsNeverRead)
{
    setRace(QStringLiteral("05"), 1, 3);
    writeStore(QStringLiteral("YMB"), { fiveLine(false, QStringLiteral("05"), 1, { " 50.0", " 50.0" }, "099") });
    // loadIndexValues passes over an item without a ratio, whereas loadIndexItem reads whichever
    // item it is given, as the YMB load in the reader test shows. The empty rate text confirms
    // that the line was not used.
    loader().loadIndexValues(*race);
    EXPECT_FALSE(race->indexPresent[5]);
    EXPECT_DOUBLE_EQ(race->runners[1].indexValues[5], 0);
    EXPECT_TRUE(race->header.fillRateText.isEmpty());
}

TEST_F(IndexStoreTest, AHeldLoaderFollowsTheDayAndTheCatalogue)
{
    IndexStoreLoader held = loader();
    setRace(QStringLiteral("05"), 11, 3);
    writeStore(QStringLiteral("ARWJRA"), { arrowLine(QStringLiteral("05"), 11, { "50.0", "30.0", "20.0" }, "050") });
    // Written directly because writeStore knows one date only. arrowLine still puts 5 January into
    // the line, and the load below is expected to succeed, so the day is chosen by the file and
    // not by the date in the line.
    folder.writeFile(QStringLiteral("Data/ARWJRA/2024/0106.DAT"),
        arrowLine(QStringLiteral("05"), 11, { "10.0", "30.0", "60.0" }, "060") + "\r\n");
    ASSERT_EQ(held.loadIndexItem(*race, 0), rc::Ok);
    EXPECT_DOUBLE_EQ(race->runners[1].indexValues[0], 50.0);

    // The next day reads the next day's file.
    setRace(QStringLiteral("05"), 11, 3, Day.addDays(1));
    ASSERT_EQ(held.loadIndexItem(*race, 0), rc::Ok);
    EXPECT_DOUBLE_EQ(race->runners[1].indexValues[0], 10.0);
    // A rate above 0 is otherwise kept, so 060 in place of the earlier 050 also shows that setRace
    // starts with a fresh header.
    EXPECT_EQ(race->header.fillRateText, QStringLiteral("060"));

    // Another item at the same place after the catalogue is read again: its
    // own file, and its figure is the 経験率.
    folder.writeFile(QStringLiteral("Data/item.dat"), "B,NPQJRA,,,\r\nA,ARWJRA,,,\r\n");
    // The held loader points to this same catalogue object. Place 0 now means NPQJRA while the day
    // is unchanged, so lines remembered by place and day alone would give 10.0 again instead of
    // 70.0.
    ASSERT_TRUE(sisu->load());
    folder.writeFile(QStringLiteral("Data/NPQJRA/2024/0106.DAT"),
        arrowLine(QStringLiteral("05"), 11, { "70.0", "20.0", "10.0" }, "070") + "\r\n");
    setRace(QStringLiteral("05"), 11, 3, Day.addDays(1));
    ASSERT_EQ(held.loadIndexItem(*race, 0), rc::Ok);
    EXPECT_DOUBLE_EQ(race->runners[1].indexValues[0], 70.0);
    EXPECT_EQ(race->header.experienceRateText, QStringLiteral("070"));
    EXPECT_TRUE(race->header.fillRateText.isEmpty());
}
