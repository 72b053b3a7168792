/*
 * Checks the conversions between code numbers and display texts for courses, tracks, going, bet
 * types and race conditions. The cases sit mainly in tables run through loops, with SCOPED_TRACE
 * naming the entry that failed. Two bet type numberings are in play, the data order (BetType) and
 * the voting order (VoteBetType), and much of the last test is about moving between them without
 * changing the meaning.
 */
#include <gtest/gtest.h>

#include "app/codes.h"

using namespace mirvek;

TEST(Codes, CourseNamesBothWays)
{
    // Several codes may share one name: 07, 61 and the unpadded 7 all give 中京. An unknown number
    // and a text that is no number both give the "？？" placeholder rather than an empty string.
    struct Case
    {
        QString code;
        QString name;
    } names[] = {
        { QStringLiteral("07"), QStringLiteral("中京") },
        { QStringLiteral("61"), QStringLiteral("中京") },
        { QStringLiteral("44"), QStringLiteral("大井") },
        { QStringLiteral("83"), QStringLiteral("帯広") },
        { QStringLiteral("7"), QStringLiteral("中京") },
        { QStringLiteral("11"), QStringLiteral("？？") },
        { QStringLiteral("ab"), QStringLiteral("？？") },
    };
    for (const Case &c : names) {
        SCOPED_TRACE(c.code.toStdString());
        EXPECT_EQ(courseName(c.code), c.name);
    }
    // The reverse look-up prefers central codes and the 30s over the later duplicates.
    struct Reverse
    {
        QString name;
        QString code;
    } reverse[] = {
        { QStringLiteral("中京"), QStringLiteral("07") },
        { QStringLiteral("札幌"), QStringLiteral("01") },
        { QStringLiteral("新潟"), QStringLiteral("04") },
        { QStringLiteral("北見"), QStringLiteral("31") },
        { QStringLiteral("旭川"), QStringLiteral("34") },
        { QStringLiteral("中津"), QStringLiteral("57") },
        { QStringLiteral("ロンシャン"), QStringLiteral("00") },
    };
    for (const Reverse &r : reverse) {
        SCOPED_TRACE(r.name.toStdString());
        EXPECT_EQ(courseCodeFromName(r.name), r.code);
    }
    EXPECT_EQ(courseNameCentralKanto(QStringLiteral("43")), QStringLiteral("船橋"));
    // A code this look-up does not name comes back unchanged, so 46 yields the text "46" and not
    // the placeholder of courseName().
    EXPECT_EQ(courseNameCentralKanto(QStringLiteral("46")), QStringLiteral("46"));
    EXPECT_TRUE(isCourseGroup(QStringLiteral("81")));
    EXPECT_FALSE(isCourseGroup(QStringLiteral("80")));
    EXPECT_TRUE(isCentralCourse(QStringLiteral("10")));
    EXPECT_FALSE(isCentralCourse(QStringLiteral("30")));
}

TEST(Codes, TracksAndGoing)
{
    // 27 lies between the dirt codes 23 and 29 but has its own letter, with kind and side 0, so a
    // plain range test for dirt would be wrong. 30 and 0 belong to no track and give an empty
    // letter.
    struct Case
    {
        int track;
        const char *letter;
        int kind, side;
    } cases[] = {
        { 10, "芝", 1, 1 },
        { 22, "芝", 1, 1 },
        { 23, "ダ", 2, 2 },
        { 29, "ダ", 2, 2 },
        { 27, "サ", 0, 0 },
        { 51, "障", 3, 1 },
        { 59, "障", 3, 1 },
        { 30, "", 0, 0 },
        { 0, "", 0, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.track);
        EXPECT_EQ(trackLetter(c.track), QString::fromUtf8(c.letter));
        EXPECT_EQ(trackKind(c.track), c.kind);
        EXPECT_EQ(trackSide(c.track), c.side);
    }
    EXPECT_EQ(raceGoing(54, 2, 3), 2); // jump races run on turf
    // The second argument is the turf going and the third the dirt going: track 24 picks 3, and
    // 27, which is neither, gives 0.
    EXPECT_EQ(raceGoing(24, 2, 3), 3);
    EXPECT_EQ(raceGoing(27, 2, 3), 0);
    EXPECT_EQ(goingName(2), QStringLiteral("稍重"));
    // Going 0 prints as one full-width space, not as an empty string.
    EXPECT_EQ(goingName(0), QStringLiteral("　"));
}

TEST(Codes, BetTypesAndConversions)
{
    EXPECT_EQ(betTypeName(BetType(5)), QStringLiteral("ワイド"));
    EXPECT_EQ(betTypeNamePadded(BetType(1)), QStringLiteral("単勝　"));
    EXPECT_EQ(voteBetTypeName(VoteBetType(4)), QStringLiteral("枠単"));
    EXPECT_EQ(voteBetTypeNamePadded(VoteBetType(9)), QStringLiteral("３連単"));
    // A number outside the known types returns the caller's second argument, here for 9 and for 0.
    EXPECT_EQ(betTypeName(BetType(9), QStringLiteral("前")), QStringLiteral("前"));
    EXPECT_EQ(voteBetTypeName(VoteBetType(0), QStringLiteral("前")), QStringLiteral("前"));

    // Data order → voting order and back is the identity on 1..8.
    for (int t = 1; t <= 8; ++t) {
        SCOPED_TRACE(t);
        // The names are compared because the numbers may differ between the two orders.
        EXPECT_EQ(voteBetTypeName(dataToVoteBetType(BetType(t))), betTypeName(BetType(t)));
        EXPECT_EQ(voteToDataBetType(dataToVoteBetType(BetType(t))), BetType(t));
        const QString code = QString::number(t);
        EXPECT_EQ(voteToDataBetType(dataToVoteBetType(code)), code);
    }
    // Voting type 4 is 枠単, which none of the data types 1 to 8 stands for, so it maps to 9,
    // outside the round trip above.
    EXPECT_EQ(voteToDataBetType(QStringLiteral("4")), QStringLiteral("9"));
    EXPECT_EQ(dataToVoteBetType(QStringLiteral("0"), QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_EQ(dataToVoteBetType(QStringLiteral("12"), QStringLiteral("x")), QStringLiteral("x"));
    // The position is the local method digit and the entry the expected result. Both 3 and 4 lead
    // to 2, so this mapping cannot be reversed.
    const char *local[] = { "0", "3", "4", "2", "2", "5", "6", "7", "8", "1" };
    for (int i = 0; i <= 9; ++i)
        EXPECT_EQ(localToProgramMethod(QString::number(i)), QString::fromLatin1(local[i]));

    EXPECT_EQ(betTypeSeparator(BetType(4)), QStringLiteral("-"));
    EXPECT_EQ(betTypeSeparator(BetType(8)), QStringLiteral(">"));
    EXPECT_EQ(betTypeSeparator(BetType(2)), QString());
    EXPECT_EQ(voteBetTypeSeparator(VoteBetType(4)), QStringLiteral(">"));
    EXPECT_EQ(voteBetTypeSeparator(VoteBetType(7)), QStringLiteral("-"));

    EXPECT_EQ(combinationText(BetType(1), 3), QStringLiteral("03"));
    EXPECT_EQ(combinationText(BetType(5), 3, 12), QStringLiteral("03-12"));
    // The numbers stay in the order they are passed; 12 and 3 are not sorted. Horses the type does
    // not use are left out, and type 0 gives no text.
    EXPECT_EQ(combinationText(BetType(6), 12, 3), QStringLiteral("12>03"));
    EXPECT_EQ(combinationText(BetType(7), 1, 2, 18), QStringLiteral("01-02-18"));
    EXPECT_EQ(combinationText(BetType(8), 1, 2, 18), QStringLiteral("01>02>18"));
    EXPECT_EQ(combinationText(BetType(0), 1, 2, 18), QString());
    // The in-place form writes after what is there, and prints like "%.2d" beyond two digits too.
    char joined[1 + 2 * CombinationTextRoom] = { '*' };
    // The returned pointer stands just behind the last character written, so calls can be chained
    // and the length is end - joined, here 16.
    char *end = writeCombinationText(joined + 1, BetType(8), 1, 2, 18);
    *end++ = ' ';
    end = writeCombinationText(end, BetType(3), 100, 0);
    EXPECT_EQ(QByteArrayView(joined, end - joined), QByteArrayView("*01>02>18 100-00"));

    for (int i = 0; i <= 7; ++i) {
        const int condition = raceConditionFromIndex(i);
        // Indexes 1 to 6 survive the round trip; 0 and 7, just outside, both come back as 0.
        EXPECT_EQ(raceConditionIndex(condition), (i >= 1 && i <= 6) ? i : 0);
    }
    EXPECT_EQ(raceConditionFromIndex(4), 26);
}
