/*
 * Checks TSisu, the list of index items read from Data/item.dat, and what is decided from an
 * item's code: where its daily file lies, which region file serves it, which provider it comes
 * from and whether it counts as accepted today. Tests address items by position, so the order of
 * the lines in itemDat() matters. Date and config are handed in, which lets a test move the day
 * and see a setting written back.
 */
#include <gtest/gtest.h>

#include "app/config.h"
#include "index/catalogue.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

// Positions count the non-blank lines from 0: ARWJRA 0, ARWNAN 1, QACNAN 2, AR2NAN 3, MRWJRA 4,
// HITNAN 5. The odd lines each try a parsing case: a quoted name holding a comma, an empty line, a
// line that stops after the code and one with text after the month.
QByteArray itemDat()
{
    return sjis(QStringLiteral("QX☆ARROW!,ARWJRA,,200401,\r\n"
                               "QX☆ARROW!,ARWNAN,,200501,\r\n"
                               "\"ＡＭＢＥＲ,クラシック\",QACNAN,,200601,\r\n"
                               "\r\n"
                               "QX☆ARROW!2,AR2NAN,,201001,\r\n"
                               "MORIWA2指数,MRWJRA\r\n"
                               "探究ＨＩＴ指数,HITNAN,,201101,x\r\n"));
}

} // namespace

TEST(Sisu, LoadsItemsAndAppendsTheMiningItems)
{
    TempProgramFolder folder;
    EXPECT_FALSE(TSisu::catalogueExists(folder.path()));
    folder.writeFile(QStringLiteral("Data/item.dat"), itemDat());
    TSisu sisu(folder.path());
    ASSERT_TRUE(sisu.catalogueExists());
    ASSERT_TRUE(sisu.load());
    // Six lines from the file plus the two mining items, which take positions 6 and 7; position 8
    // is therefore past the end.
    ASSERT_EQ(sisu.count(), 8);
    EXPECT_EQ(sisu.codeAt(2), QStringLiteral("QACNAN"));
    EXPECT_EQ(sisu.nameAt(2), QStringLiteral("ＡＭＢＥＲ,クラシック"));
    EXPECT_EQ(sisu.startMonthAt(1), QStringLiteral("200501"));
    EXPECT_EQ(sisu.startMonthAt(4), QString()) << "missing columns stay empty";
    EXPECT_EQ(sisu.codeAt(6), QStringLiteral("MINTIM"));
    EXPECT_EQ(sisu.nameAt(7), QStringLiteral("ﾃﾞｰﾀﾏｲﾆﾝｸﾞ(対戦型)"));
    EXPECT_EQ(sisu.startMonthAt(7), QStringLiteral("200109"));
    EXPECT_EQ(sisu.positionOf(QStringLiteral("HITNAN")), 5);
    // An unknown code gives 0, which is also the position of the first item, so the number alone
    // does not tell the two apart.
    EXPECT_EQ(sisu.positionOf(QStringLiteral("NOPE")), 0);
    EXPECT_EQ(sisu.storePath(1, QStringLiteral("2024"), QStringLiteral("0105")),
        folder.path() + QStringLiteral("/Data/ARWNAN/2024/0105.DAT"));
    EXPECT_TRUE(sisu.storePath(8, QStringLiteral("2024"), QStringLiteral("0105")).isEmpty());
}

TEST(Sisu, ItemCodesNeverLeaveTheDataFolder)
{
    TempProgramFolder folder;
    // Codes become folder names in the store path, hence the parent references and the slash. The
    // file still loads; it is storePath that answers with an empty path.
    folder.writeFile(QStringLiteral("Data/item.dat"), "x,../../etc,,,\r\ny,a/b,,,\r\nz,..,,,\r\n");
    TSisu sisu(folder.path());
    ASSERT_TRUE(sisu.load());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(sisu.storePath(i, QStringLiteral("2024"), QStringLiteral("0105")).isEmpty()) << i;
}

TEST(Sisu, WithoutItemDatOnlyTheMiningItems)
{
    TempProgramFolder folder;
    TSisu sisu(folder.path());
    EXPECT_FALSE(sisu.load());
    EXPECT_EQ(sisu.count(), 2);
}

TEST(Sisu, Regions)
{
    struct Case
    {
        const char *course;
        const char *region;
        const char *file;
    };
    const Case cases[] = { { "05", "JRA", "101.TXT" }, { "44", "NAN", "102.TXT" }, { "58", "HOK", "103.TXT" },
        { "36", "IWA", "104.TXT" }, { "46", "KAN", "105.TXT" }, { "47", "TOK", "106.TXT" }, { "51", "HYO", "107.TXT" },
        { "53", "FUK", "108.TXT" }, { "54", "KOC", "109.TXT" }, { "55", "SAG", "110.TXT" }, { "83", "BAN", "111.TXT" },
        { "31", "", "" }, { "xx", "", "" }, { "00", "", "" } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.course);
        EXPECT_EQ(TSisu::regionOfCourse(QString::fromLatin1(c.course)), QString::fromLatin1(c.region));
        EXPECT_EQ(TSisu::regionFileOfCourse(QString::fromLatin1(c.course)), QString::fromLatin1(c.file));
    }
    // The last three letters pick the region file, as KOC does in NPQKOC. MINTIM has no such
    // ending and still gets 101.TXT, while RINPOTOK gets none although it ends in TOK.
    EXPECT_EQ(TSisu::regionFileOfItem(QStringLiteral("ARWJRA")), QStringLiteral("101.TXT"));
    EXPECT_EQ(TSisu::regionFileOfItem(QStringLiteral("MINTIM")), QStringLiteral("101.TXT"));
    EXPECT_EQ(TSisu::regionFileOfItem(QStringLiteral("NPQKOC")), QStringLiteral("109.TXT"));
    EXPECT_EQ(TSisu::regionFileOfItem(QStringLiteral("MRWNAR")), QString());
    EXPECT_EQ(TSisu::regionFileOfItem(QStringLiteral("RINPOTOK")), QString());
    EXPECT_EQ(TSisu::regionOfRegionFile(QStringLiteral("109")), QStringLiteral("KOC"));
    EXPECT_EQ(TSisu::regionOfRegionFile(QStringLiteral("111.TXT")), QStringLiteral("BAN"));
    EXPECT_EQ(TSisu::regionOfRegionFile(QStringLiteral("112")), QString());
}

TEST(Sisu, AcceptanceMarksAndSources)
{
    TempProgramFolder folder;
    folder.writeFile(QStringLiteral("Data/item.dat"), itemDat());
    QDate today(2024, 6, 1);
    TConfig config(folder.path());
    config.ArrowDataProvider = QStringLiteral("2");
    config.GaibuSisuDataProvider = QStringLiteral("3");
    // The lambda captures today by reference, so changing the variable below moves the day that
    // TSisu sees.
    TSisu sisu(folder.path(), &config, [&] { return today; });
    ASSERT_TRUE(sisu.load());
    EXPECT_EQ(sisu.lastAcceptedAt(0), QStringLiteral("20200101"));
    EXPECT_FALSE(sisu.acceptedToday(QStringLiteral("ARWNAN")));
    // One mark covers ARWNAN, QACNAN and AR2NAN together; ARWJRA and HITNAN stay unmarked.
    sisu.markAccepted(QStringLiteral("ARWNAN"));
    EXPECT_TRUE(sisu.acceptedToday(QStringLiteral("ARWNAN")));
    EXPECT_TRUE(sisu.acceptedToday(QStringLiteral("QACNAN")));
    EXPECT_TRUE(sisu.acceptedToday(QStringLiteral("AR2NAN")));
    EXPECT_FALSE(sisu.acceptedToday(QStringLiteral("ARWJRA")));
    EXPECT_FALSE(sisu.acceptedToday(QStringLiteral("HITNAN")));
    // A mark counts for its own day: on the next one it has lapsed without a reset.
    today = today.addDays(1);
    EXPECT_FALSE(sisu.acceptedToday(QStringLiteral("ARWNAN")));
    sisu.markAccepted(QStringLiteral("HITNAN"));
    EXPECT_TRUE(sisu.acceptedToday(QStringLiteral("HITNAN")));
    sisu.resetAcceptanceMarks();
    EXPECT_FALSE(sisu.acceptedToday(QStringLiteral("HITNAN")));

    EXPECT_EQ(sisu.sourceOf(QStringLiteral("QACNAN")), QStringLiteral("2"));
    EXPECT_EQ(sisu.sourceOf(QStringLiteral("HITNAN")), QStringLiteral("3"));
    EXPECT_EQ(sisu.sourceOf(QStringLiteral("MRWJRA")), QString());
    // Items share a setting: NPQJRA, which is not in this item.dat, writes ArrowDataProvider, the
    // field that gave QACNAN its source. YMB is refused.
    EXPECT_TRUE(sisu.setSourceOf(QStringLiteral("NPQJRA"), QStringLiteral("1")));
    EXPECT_EQ(config.ArrowDataProvider, QStringLiteral("1"));
    EXPECT_FALSE(sisu.setSourceOf(QStringLiteral("YMB"), QStringLiteral("1")));
}
