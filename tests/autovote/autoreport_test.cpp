/*
 * Checks the judging of logged bets and the wording of the mails as plain functions, without a
 * run, a clock or a mail server. Voting-log lines are built by hand and judged against payout rows
 * stored in a temporary database, giving the lines taken, the refund and the text of each hit. The
 * other tests feed bet lines, amounts and finishing places to the text builders and compare whole
 * strings. Central and local races number their bet types differently and use masks of different
 * width, so most helpers and tables cover both.
 */
#include <gtest/gtest.h>

#include <QDateTime>

#include "../race/race_testdata.h"
#include "app/utils.h"
#include "autovote/autoreport.h"
#include "autovote/mailtext.h"
#include "base/resultcodes.h"
#include "race/payouts.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

const QDate Day(2026, 12, 13);
// Written into the first field of each log line and passed to the judge, which takes only lines
// where the two agree.
const QString RunStart = QStringLiteral("101500");

// The width is 18 for a central leg and 24 for a local one. Horse n sets index n - 1, so numbers
// must lie between 1 and the width.
QString mask(int width, std::initializer_list<int> horses)
{
    QString m(width, QLatin1Char('0'));
    for (int h : horses)
        m[h - 1] = QLatin1Char('1');
    return m;
}

/** A voting-log line as the race day writes it. */
QString logLine(bool local, const QString &start, const QString &course, int race, int betType, const QString &method,
    const QString &masks, int units, const QDate &date = Day)
{
    // The fields are joined in a fixed order that the judge reads by position: after course and
    // race come bet type, method, the three masks as one field and, one field later, the stake in
    // units of 100 yen. Here the type stands before the method for both kinds of race, unlike in a
    // central bet line.
    return joinCommaText({ (local ? QStringLiteral("LOCALVOTELOG001_") : QStringLiteral("NETVOTELOG001_")) + start
            + QStringLiteral("_001"),
        date.toString(QStringLiteral("yyyyMMdd")), QStringLiteral("0000"), QStringLiteral("10:00"),
        QStringLiteral("00"), date.toString(QStringLiteral("yyyyMMdd")), course, QString::asprintf("%.2d", race),
        QString::number(betType), method, masks, QStringLiteral("0"), QString::asprintf("%.5d", units),
        QStringLiteral("abc*****"), QStringLiteral("1") });
}

// Bet types are in data order here, where 4 is 馬連. The start time can be replaced to imitate a
// line of another run.
QString central(int betType, const QString &method, std::initializer_list<int> m1, std::initializer_list<int> m2,
    std::initializer_list<int> m3, int units, const QString &start = RunStart)
{
    return logLine(
        false, start, QStringLiteral("05"), 11, betType, method, mask(18, m1) + mask(18, m2) + mask(18, m3), units);
}

// Bet types are in voting order here, where 4 is 枠単 and 5 is 馬連, so the same number means another
// bet than in central().
QString local(int voteBetType, const QString &method, std::initializer_list<int> m1, std::initializer_list<int> m2,
    std::initializer_list<int> m3, int units)
{
    return logLine(true, RunStart, QStringLiteral("44"), 11, voteBetType, method,
        mask(24, m1) + mask(24, m2) + mask(24, m3), units);
}

class JudgeTest : public ::testing::Test
{
protected:
    JudgeTest()
        : data(folder.path())
    { }

    // Stores a payout row for race 11 with 12 starters. Columns, values and placeholders grow
    // together in three lists and must stay in step, because each value is bound by its position.
    // Column names cannot be bound, so they are quoted and placed in the SQL text.
    void addPayout(const QString &course, const QList<std::pair<QString, QVariant>> &values)
    {
        QStringList cols { QStringLiteral("\"開催年月日\""), QStringLiteral("\"競馬場コード\""),
            QStringLiteral("\"レース番号\""), QStringLiteral("\"出走頭数\"") };
        QVariantList binds { Day, course, 11, 12 };
        QStringList marks { QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?") };
        for (const auto &[name, value] : values) {
            cols << QLatin1Char('"') + name + QLatin1Char('"');
            binds << value;
            marks << QStringLiteral("?");
        }
        data.exec(data.db.race(),
            QStringLiteral("INSERT INTO \"払戻\" (%1) VALUES (%2)")
                .arg(cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
            binds);
    }

    // Must stay ahead of the database, which is opened in this folder: members are built in the
    // order they are declared and destroyed in reverse.
    TempProgramFolder folder;
    TestDatabase data;
};

} // namespace

TEST_F(JudgeTest, CentralAndLocalLinesAgainstStoredPayouts)
{
    const auto s = [](const char *t) { return QString::fromUtf8(t); };
    // Combinations are horse numbers of two digits each, run together, and amounts are yen per 100
    // staked. The 馬単 combination 0501 is in finishing order, while the 馬連 one, 0105, is ascending.
    addPayout(QStringLiteral("05"),
        { { s("単勝払戻馬番1"), s("01") }, { s("単勝払戻払戻金1"), 320 }, { s("馬連払戻組番1"), s("0105") },
            { s("馬連払戻払戻金1"), 1230 }, { s("ワイド払戻組番1"), s("0103") }, { s("ワイド払戻払戻金1"), 310 },
            { s("ワイド払戻組番2"), s("0107") }, { s("ワイド払戻払戻金2"), 550 }, { s("ワイド払戻組番3"), s("0305") },
            { s("ワイド払戻払戻金3"), 0 }, { s("馬単払戻組番1"), s("0501") }, { s("馬単払戻払戻金1"), 2500 },
            { s("3連複払戻組番1"), s("010305") }, { s("3連複払戻払戻金1"), 4200 }, { s("3連単払戻組番1"), s("010503") },
            { s("3連単払戻払戻金1"), 23400 } });
    addPayout(QStringLiteral("44"),
        { { s("単勝払戻馬番1"), s("02") }, { s("単勝払戻払戻金1"), 180 }, { s("馬連払戻組番1"), s("0209") },
            { s("馬連払戻払戻金1"), 990 }, { s("3連単払戻組番1"), s("020916") }, { s("3連単払戻払戻金1"), 45600 } });
    // One object holds the payouts of one race, so each race is loaded once and shared by its
    // rows.
    THaito central05(&data.db);
    THaito local44(&data.db);
    ASSERT_EQ(central05.LoadPayouts(QStringLiteral("05"), 11, Day), rc::Ok);
    ASSERT_EQ(local44.LoadPayouts(QStringLiteral("44"), 11, Day), rc::Ok);

    // The taken count covers each line that belongs to the run and race, whether it wins or not.
    // That tells a bet that lost from one that was never this run's: the 枠単 row expects 1 line and
    // no refund, the earlier run's row 0 lines.
    struct Row
    {
        const char *name;
        QStringList lines;
        bool isLocal;
        int keta;
        int taken;
        qint64 refund;
        QStringList hits;
    } rows[] = {
        { "two 馬連 lines, one pays",
            { central(4, s("0"), { 1 }, { 5 }, {}, 10), central(4, s("0"), { 1 }, { 7 }, {}, 5) }, false, 0, 2, 12300,
            { s("01-05 (12300)円") } },
        { "16-character lines leave out 円", { central(4, s("0"), { 1 }, { 5 }, {}, 10) }, false, 1, 1, 12300,
            { s("01-05 (12300)") } },
        { "merged ワイド with two hits", { central(5, s("3"), { 1 }, {}, { 3, 5, 7 }, 2) }, false, 0, 1, 1720,
            { s("1-3,5,7 (620)円"), s("1-3,5,7 (1100)円") } },
        { "馬単 is ordered", { central(6, s("3"), { 1 }, {}, { 5 }, 1), central(6, s("0"), { 5 }, { 1 }, {}, 1) },
            false, 0, 2, 2500, { s("05>01 (2500)円") } },
        { "３連複 formation and ３連単 single",
            { central(7, s("6"), { 1 }, { 3 }, { 5, 6 }, 1), central(8, s("0"), { 1 }, { 5 }, { 3 }, 2) }, false, 0, 2,
            4200 + 46800, { s("1-3-5,6 (4200)円"), s("01>05>03 (46800)円") } },
        { "lines of an earlier run are not this run's", { central(4, s("0"), { 1 }, { 5 }, {}, 10, s("093000")) },
            false, 0, 0, 0, {} },
        { "local 馬連 merged, partners in the second mask", { local(5, s("1"), { 2 }, { 9, 11 }, {}, 3) }, true, 0, 1,
            2970, { s("2-9,11 (2970)円") } },
        { "local ３連単 and 単勝", { local(9, s("0"), { 2 }, { 9 }, { 16 }, 1), local(1, s("0"), { 2 }, {}, {}, 4) },
            true, 0, 2, 45600 + 720, { s("02>09>16 (45600)円"), s("02 (720)円") } },
        { "local 枠単 has nothing to pay", { local(4, s("0"), { 2 }, { 5 }, {}, 1) }, true, 0, 1, 0, {} },
    };
    // A merged line can win more than once. ワイド 1-3,5,7 at 2 units hits 1-3 for 310 x 2 = 620 and
    // 1-7 for 550 x 2 = 1100, so one line refunds 1720 and gives two hit texts. The local 馬連 line
    // at 3 units pays 990 x 3 = 2970, with its partners read from the second mask, where the
    // central ワイド line keeps them in the third.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const RaceJudgement j = JudgeVotingLines(row.lines, row.isLocal ? local44 : central05, Day,
            row.isLocal ? QStringLiteral("44") : QStringLiteral("05"), 11, RunStart, row.keta);
        EXPECT_EQ(j.takenLines, row.taken);
        EXPECT_EQ(j.refund, row.refund);
        QStringList texts;
        for (const HitLine &h : j.hits)
            texts << h.text;
        EXPECT_EQ(texts, row.hits);
    }
}

TEST(MailText, BuildersAndSubjects)
{
    // Labels fill eight columns, a full-width character counting as two, and a space follows. 払戻計
    // takes six columns and so gets three spaces in all, while a longer label is cut to four
    // full-width characters. The last argument set to 1 drops 円.
    EXPECT_EQ(AmountLine(QStringLiteral("払戻計"), 0, 1), QStringLiteral("払戻計   (0)"));
    EXPECT_EQ(AmountLine(QStringLiteral("投票累計"), 4500, 0), QStringLiteral("投票累計 (4500)円"));
    EXPECT_EQ(AmountLine(QStringLiteral("とても長いラベル"), 1, 0), QStringLiteral("とても長 (1)円"));
    EXPECT_EQ(RaceMailHeader(QStringLiteral("05"), 11, 1600, 11, QDateTime(Day, QTime(15, 58))),
        QStringLiteral("東京11R芝1600m\r\n(15:58)"));
    // With distance and track both 0 the header leaves that part out instead of printing a zero.
    // The race number is padded to two digits.
    EXPECT_EQ(RaceMailHeader(QStringLiteral("05"), 1, 0, 0, QDateTime(Day, QTime(9, 5))),
        QStringLiteral("東京01R\r\n(09:05)"));
    // The course decides how the type number is read: 4 is 馬連 at 05 but 枠単 at 44. Horses are
    // padded to two digits and bracket numbers are not, '>' joins ordered bets and '-' the others,
    // and legs the bet does not use are 0.
    struct Combo
    {
        int type, a, b, c;
        const char *course;
        const char *text;
    } combos[] = {
        { 3, 3, 5, 0, "05", "3-5" }, { 4, 1, 5, 0, "05", "01-05" }, { 6, 5, 1, 0, "05", "05>01" },
        { 8, 1, 5, 3, "05", "01>05>03" }, { 4, 3, 5, 0, "44", "3>5" }, // 枠単 in voting order
        { 7, 2, 9, 0, "44", "02-09" }, // ワイド in voting order
        { 9, 2, 9, 16, "44", "02>09>16" }, { 1, 7, 0, 0, "44", "07" }, { 3, 3, 5, 0, "44", "3-5" },
        { 5, 2, 9, 0, "44", "02-09" }, // 馬連 in voting order
        { 6, 9, 2, 0, "44", "09>02" }, { 8, 2, 9, 16, "44", "02-09-16" },
        { 9, 1, 2, 3, "05", "" }, // no such bet type in data order
    };
    for (const Combo &c : combos)
        EXPECT_EQ(ComboText(c.type, c.a, c.b, c.c, QString::fromLatin1(c.course)), QString::fromUtf8(c.text));
    const QDate past(2025, 3, 2);
    // The subject's date is the race day's, without a year. A test run adds its mark at the end.
    EXPECT_EQ(ReportSubject(MailKind::Hit, past, QStringLiteral("中山11R"), true),
        QStringLiteral("03/02中山11R 成績　テスト"));
    EXPECT_EQ(ReportSubject(MailKind::RunEnd, Day, {}, false), QStringLiteral("12/13自動運転"));
    // The race name is ignored for this kind, as the mail covers results in general.
    EXPECT_EQ(ReportSubject(MailKind::Results, Day, QStringLiteral("東京11R"), false), QStringLiteral("12/13成績情報"));
    EXPECT_EQ(
        ReportSubject(MailKind::Vote, Day, QStringLiteral("東京11R"), false), QStringLiteral("12/13東京11R 投票"));
}

TEST_F(JudgeTest, FinishingOrderWithDeadHeatAndPlacesStillOpen)
{
    const QDate day = Day;
    for (int h = 1; h <= 4; ++h)
        data.addRunner(day, QStringLiteral("05"), 11, h, h, 0, QStringLiteral("ホース%1").arg(h));
    const auto place = [&](int horse, int p) {
        // Selects by horse number alone, which is enough because the test stores a single race.
        data.exec(data.db.runners(),
            QStringLiteral("UPDATE \"馬毎レース情報\" SET \"確定着順\" = ? WHERE \"馬番\" = ?"), { p, horse });
    };
    // Horses 1 and 4 share second place and horse 2 gets none, so the list has both a tie and open
    // places.
    place(3, 1);
    place(1, 2);
    place(4, 2);
    QStringList log;
    const QString text
        = FinishingOrderText(&data.db, QStringLiteral("05"), 11, 12, day, [&](const QString &l) { log << l; });
    // After two seconds the next row is numbered 4, not 3, and a place without a horse reads 未確定.
    // With 12 as the fourth argument five rows are written, with 3 only three.
    EXPECT_EQ(text, QStringLiteral("[着順]\r\n1着 ホース3\r\n2着 ホース1\r\n2着 ホース4\r\n4着 未確定\r\n5着 未確定"));
    EXPECT_TRUE(log.contains(QStringLiteral("2頭目 馬名：ホース1")));
    EXPECT_EQ(FinishingOrderText(&data.db, QStringLiteral("05"), 11, 3, day),
        QStringLiteral("[着順]\r\n1着 ホース3\r\n2着 ホース1\r\n2着 ホース4"));
}

namespace {

/** A bet line: central (data-order type at 11, method at 10) or local (voting-order type at 10, method at 11). */
QString betLine(bool isLocal, int type, const QString &method, std::initializer_list<int> m1,
    std::initializer_list<int> m2, std::initializer_list<int> m3, int units)
{
    const int width = isLocal ? 24 : 18;
    const QString head
        = QStringLiteral("01213") + (isLocal ? QStringLiteral("44") : QStringLiteral("05")) + QStringLiteral("11");
    // The two codes swap places between the kinds, so a line read with the wrong layout would take
    // its method for its type.
    const QString codes = isLocal ? QString::number(type) + method : method + QString::number(type);
    return head + codes + mask(width, m1) + mask(width, m2) + mask(width, m3) + QString::asprintf("%.5d", units)
        + QStringLiteral("00");
}

} // namespace

TEST(MailText, AccountPartOfTheVoteMail)
{
    const auto s = [](const char *t) { return QString::fromUtf8(t); };
    const QStringList central = {
        betLine(false, 4, s("0"), { 1 }, { 5 }, {}, 10), betLine(false, 5, s("3"), { 1 }, {}, { 3, 5, 7 }, 2),
        betLine(false, 8, s("6"), { 1 }, { 2 }, { 3, 4 }, 1),
        betLine(false, 4, s("9"), { 1 }, { 5 }, {}, 1), // a method the mail does not know: no line
    };
    EXPECT_EQ(central[0].size(), 72);
    // The digits "010" go to the first three lines in order, giving ○, × and ○. A stake of 10
    // units is printed as 1000 yen, and method 6 gets the same 流し label as method 3.
    EXPECT_EQ(AccountBetList(central, { s("010") }, 0),
        s("馬連　01-05 (1000)円 ○\r\n"
          "ワイド流し01-03,05,07 (200)円 ×\r\n"
          "３連単流し01>02>03,04 (100)円 ○\r\n"));
    const QStringList local = {
        betLine(true, 5, s("1"), { 2 }, { 9, 11 }, {}, 3), // 馬連 in voting order: partners in the second mask
        betLine(true, 4, s("0"), { 3 }, { 5 }, {}, 1), // 枠単
        betLine(true, 9, s("0"), { 2 }, { 9 }, { 17 }, 1), // horse 17 is beyond a local mask
    };
    EXPECT_EQ(local[0].size(), 90);
    // Only two status digits come with three lines, and the line left without one is marked ×, so
    // a missing answer does not pass as accepted. The horse that cannot be read prints as 00.
    EXPECT_EQ(AccountBetList(local, { s("00") }, 1),
        s("馬連　流し02-09,11 (300) ○\r\n枠単　3>5 (100) ○\r\n３連単02>09>00 (100) ×\r\n"));
    // A line too short to hold its fields replaces the list with a message.
    EXPECT_EQ(AccountBetList({ s("0121305") }, {}, 0), s("（買い目リストを作成できない）"));

    const QDateTime now(Day, QTime(15, 36));
    // The total is the amount passed in, not a sum over the lines: it prints 1200 although the one
    // line shown is 1000.
    EXPECT_EQ(AccountMailPart(1200, central.mid(0, 1), { s("0") }, s("投票結果正常"), { { 1, 6 } }, 0, 0, now),
        s("\r\n(15:36)\r\n投票結果正常\r\n馬連　01-05 (1000)円 ○\r\n単勝→馬単 代用馬券適用買い目有り\r\n"
          "投票計   (1200)円\r\n"));
    // With nothing accepted, no statuses and both switches at 1, only the time and the message
    // remain. The message may itself span several lines.
    EXPECT_EQ(AccountMailPart(0, central, {}, s("投票エラー（コード=-201）\r\n処理：投票"), {}, 1, 1, now),
        s("\r\n(15:36)\r\n投票エラー（コード=-201）\r\n処理：投票\r\n"));
}
