/*
 * Checks the selection lists for courses, bet types, conditions, tracks and race kinds against a
 * fresh database in a temporary program folder. A list keeps codes and display items at matching
 * indexes, so an item can be looked up by position or through its code. The tests insert no code
 * rows themselves and rely on the schema step to fill those tables.
 */
#include <gtest/gtest.h>

#include "base/messenger.h"
#include "race/raceselection.h"
#include "race_testdata.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

QStringList texts(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *t : list)
        out << QString::fromUtf8(t);
    return out;
}

// Collects errors, warnings and information in one list, so a test sees wording and order but not
// severity. Questions are answered with no and are not recorded.
class RecordingMessenger : public Messenger
{
public:
    void error(const QString &t) override { texts << t; }
    void warning(const QString &t) override { texts << t; }
    void information(const QString &t) override { texts << t; }
    bool confirm(const QString &) override { return false; }
    QStringList texts;
};

} // namespace

TEST(RaceSelection, CourseListsByVotingArea)
{
    TempProgramFolder folder;
    TestDatabase data(folder.path());
    struct Case
    {
        const char *area;
        std::initializer_list<const char *> codes;
    };
    const Case cases[] = {
        { "中央", { "", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10" } },
        { "南関東", { "", "42", "43", "44", "45" } },
        { "南関東以外の地方", { "", "30", "35", "36", "46", "47", "48", "50", "51", "52", "54", "55", "83" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.area);
        const SelectionList l = courseSelectionList(&data.db, QString::fromUtf8(c.area), nullptr, nullptr);
        EXPECT_EQ(l.codes, texts(c.codes));
        EXPECT_EQ(l.selected, 0);
        EXPECT_EQ(l.items.size(), l.codes.size());
    }
    const SelectionList all = courseSelectionList(&data.db, QString(), nullptr, nullptr);
    // The blank entry sits at 0 and codes 01 to 04 at 1 to 4, so index 5 belongs to code 05.
    EXPECT_EQ(all.items.value(5), QStringLiteral("東京"));
    EXPECT_FALSE(all.codes.contains(QStringLiteral("58")));
    EXPECT_FALSE(all.codes.contains(QStringLiteral("81")));

    RecordingMessenger messenger;
    // Comes last because the table stays empty afterwards. Only the blank entry remains, and one
    // message reports the missing master data.
    data.exec(data.db.code(), QStringLiteral("DELETE FROM \"競馬場コード\""));
    EXPECT_EQ(courseSelectionList(&data.db, QString(), &messenger, nullptr).items.size(), 1);
    EXPECT_EQ(messenger.texts, QStringList { QStringLiteral("競馬場マスタがありません") });
}

TEST(RaceSelection, FixedAndCodeTableLists)
{
    TempProgramFolder folder;
    TestDatabase data(folder.path());
    const SelectionList bets = betTypeSelectionList();
    EXPECT_EQ(bets.items.size(), 8);
    EXPECT_EQ(bets.items.at(6), QStringLiteral("３連複"));
    const SelectionList cond = conditionSelectionList();
    EXPECT_EQ(cond.codes, texts({ "0", "5", "10", "16", "701", "703", "999" }));
    EXPECT_EQ(trackSelectionList().items, texts({ "", "芝", "ダート", "障害" }));
    // Kind 0 has a visible mark as its name, while the list above shows it as a blank.
    EXPECT_EQ(trackKindName(0), QStringLiteral("＊"));
    EXPECT_EQ(votingAreaSelectionList().items,
        (QStringList { QStringLiteral("中央"), QStringLiteral("地方"), QStringLiteral("南関東"),
            QStringLiteral("南関東以外の地方") }));
    const SelectionList kinds = raceTypeSelectionList(&data.db, nullptr, nullptr);
    EXPECT_TRUE(kinds.items.contains(QStringLiteral("サラ系２歳")));
    const SelectionList weights = weightTypeSelectionList(&data.db, nullptr, nullptr);
    // value() gives an empty string for index -1, so a missing code 3 fails the comparison instead
    // of reading out of range.
    EXPECT_EQ(weights.items.value(weights.codes.indexOf(QStringLiteral("3"))), QStringLiteral("馬齢"));
}
