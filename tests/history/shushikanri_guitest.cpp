/*
 * Drives the voting history screen as a user would, inside a real main window over a temporary
 * program folder. SetUp() writes payout rows and a day's log before opening the screen from its
 * menu action, so each test starts with two settled races and one open race. The tests then fill
 * in the search fields, run the search and read the grids, the chart, the messages and the saved
 * settings.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QButtonGroup>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include "app/config.h"
#include "gui/historyscreens.h"
#include "gui/mainwindow.h"
#include "history/ui/shushikanri.h"
#include "historytestsupport.h"
#include "../ui/uitestsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

const QDate Day(2024, 6, 15);
const QString Tokyo = QStringLiteral("05");

// A cell without an item becomes an empty string, so positions in the list stay equal to column
// numbers.
QStringList rowTexts(QTableWidget *grid, int row)
{
    QStringList out;
    for (int c = 0; c < grid->columnCount(); ++c)
        out << (grid->item(row, c) ? grid->item(row, c)->text() : QString());
    return out;
}

/** The voting history opened from the main window over two settled races and one open race. */
class ShushiKanriScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestDatabase data(rig.home.path());
        // Race 3 gets no payout row on purpose; its bet is the one that stays open.
        addPayoutRow(data, Day, Tokyo, 1, slot(QStringLiteral("単勝"), 1, QStringLiteral("02"), 1230));
        addPayoutRow(data, Day, Tokyo, 2, slot(QStringLiteral("馬連"), 1, QStringLiteral("0104"), 560));
        // The emptied table is what makes the screen report a missing master when it opens, so
        // this has to come before the action is triggered.
        data.exec(data.db.code(), QStringLiteral("DELETE FROM \"グレードコード\""));
        // Race 1 costs 100 + 2,000 and returns 1,230. Race 2 is three pairs at 2 units, 600 yen,
        // and 1-4 returns 560 * 2 = 1,120. Race 3 has 100 yen still open.
        rig.home.writeFile(dayFile(Day),
            dayFileBytes({ logLine(Day, { Tokyo, 1, 1, 0, { 2 }, {}, {}, 1, 1 }),
                logLine(Day, { Tokyo, 1, 1, 0, { 5 }, {}, {}, 20, 2 }),
                logLine(Day, { Tokyo, 2, 4, 3, { 1 }, {}, { 3, 4, 6 }, 2, 3 }),
                logLine(Day, { Tokyo, 3, 1, 0, { 1 }, {}, {}, 1, 4 }) }));

        TfrmMain::Environment env = rig.env();
        env.showSplash = false;
        main = std::make_unique<TfrmMain>(env);
        ASSERT_TRUE(main->started());
        // The screens have to be registered before the menu action is used; the check for an
        // enabled action below relies on it.
        registerHistoryScreens(*main);
        main->resize(1280, 900);
        main->show();
        ASSERT_TRUE(QTest::qWaitFor([this] { return main->isEnabled(); }, 3000));
        ASSERT_TRUE(main->action(QStringLiteral("actShushiKanri"))->isEnabled());
        // Cleared before the trigger, not after it, so that messages from the opening screen are
        // kept for the test to read.
        rig.messenger.clear();
        main->action(QStringLiteral("actShushiKanri"))->trigger();
        ASSERT_EQ(main->mdiArea()->subWindowList().size(), 1);
        screen = qobject_cast<TfrmShushiKanri *>(main->mdiArea()->subWindowList().first()->widget());
        ASSERT_NE(screen, nullptr);
    }

    // Runs even when SetUp() stopped at a failed assertion, so the main window may not exist yet.
    void TearDown() override
    {
        if (main) {
            main->mdiArea()->closeAllSubWindows();
            main->close();
        }
    }

    // An empty part leaves the date open: 2024, 06 and no day searches the whole month.
    void setDate(const QString &yy, const QString &mm, const QString &dd)
    {
        screen->findChild<QLineEdit *>(QStringLiteral("edtYY1"))->setText(yy);
        screen->findChild<QLineEdit *>(QStringLiteral("edtMM1"))->setText(mm);
        screen->findChild<QLineEdit *>(QStringLiteral("edtDD1"))->setText(dd);
    }

    // Declared before main, so the environment the window was built from is destroyed after the
    // window.
    MainWindowRig rig;
    std::unique_ptr<TfrmMain> main;
    // Borrowed from the MDI area's sub-window and not to be used once that window is closed.
    TfrmShushiKanri *screen = nullptr;
};

} // namespace

TEST_F(ShushiKanriScreen, SearchShowsRacesBetsTotalsAndTheChart)
{
    EXPECT_EQ(screen->objectName(), QStringLiteral("frmShushiKanri"));
    EXPECT_EQ(screen->windowTitle(), QStringLiteral("投票履歴"));
    // An empty code table is reported when the screen opens.
    EXPECT_TRUE(rig.messenger.texts().contains(QStringLiteral("グレードマスタがありません")));

    setDate(QStringLiteral("2024"), QStringLiteral("06"), QString());
    screen->findChild<QPushButton *>(QStringLiteral("btnKensaku"))->click();

    QTableWidget *races = screen->raceGrid();
    ASSERT_EQ(races->rowCount(), 3);
    // Skips column 0. The last cell is the balance, 1,230 - 2,100 = -870.
    EXPECT_EQ(rowTexts(races, 0).mid(1),
        (QStringList { QStringLiteral("2024/06/15"), QStringLiteral("東京"), QStringLiteral("1"), QStringLiteral("2"),
            QStringLiteral("2"), QStringLiteral("2,100"), QStringLiteral("有"), QStringLiteral("1,230"),
            QStringLiteral("0"), QStringLiteral("-870") }));
    EXPECT_EQ(rowTexts(races, 2).value(7), QStringLiteral("未確定"));

    // The totals grid says what the core says; the open race is counted apart.
    QTableWidget *totals = screen->totalGrid();
    const auto lines = screen->history().totals().lines();
    for (int c = 0; c < lines.size(); ++c) {
        EXPECT_EQ(totals->horizontalHeaderItem(c)->text(), lines[c].first);
        EXPECT_EQ(totals->item(0, c)->text(), lines[c].second);
    }
    // Counts the two settled races; the open one is left to the separate label.
    EXPECT_EQ(totals->item(0, 0)->text(), QStringLiteral("2"));
    EXPECT_EQ(totals->item(0, 5)->text(), QStringLiteral("-350")); // 1,230 + 1,120 - 2,100 - 600
    EXPECT_FALSE(screen->findChild<QLabel *>(QStringLiteral("lblUnsettled"))->text().isEmpty());

    // The chart: the start and one point per settled race.
    ASSERT_EQ(screen->balanceSeries()->count(), 3);
    // The points run 0, -870, -350: race 2 adds 1,120 - 600 = 520 to the balance after race 1.
    EXPECT_EQ(screen->balanceSeries()->at(2).y(), -350.0);
    // Both settled races are on one day, so this wider unit leaves the start and a single point.
    screen->findChild<QRadioButton *>(QStringLiteral("rgrChartUnit1"))->click();
    EXPECT_EQ(screen->balanceSeries()->count(), 2);

    // A race row shows its bets; a header click sorts them by value.
    QTableWidget *detail = screen->detailGrid();
    // Until a race is picked, the grid lists the bets of all three races.
    EXPECT_EQ(detail->rowCount(), 4);
    screen->grdRaceClickCell(1);
    ASSERT_EQ(detail->rowCount(), 1);
    EXPECT_EQ(detail->item(0, 5)->text(), QStringLiteral("馬連 流し 01-03,04,06"));
    EXPECT_EQ(detail->item(0, 9)->text(), QStringLiteral("○"));
    screen->grdRaceClickCell(0);
    // Emits the header's signal directly in place of a mouse click. The first click sorts upwards,
    // the second one on the same column downwards.
    detail->horizontalHeader()->sectionClicked(8); // 購入金額
    EXPECT_EQ(detail->item(0, 8)->text(), QStringLiteral("100"));
    EXPECT_EQ(detail->item(1, 8)->text(), QStringLiteral("2,000"));
    detail->horizontalHeader()->sectionClicked(8);
    EXPECT_EQ(detail->item(0, 8)->text(), QStringLiteral("2,000"));

    // CSV of what was found.
    const QString csv = rig.home.filePath(QStringLiteral("out.csv"));
    ASSERT_TRUE(screen->exportCsv(csv));
    // The export opens with the UTF-8 byte order mark, followed directly by the first column's
    // title.
    EXPECT_TRUE(rig.home.readFile(QStringLiteral("out.csv")).startsWith("\xEF\xBB\xBF日付"));
}

TEST_F(ShushiKanriScreen, BadDatesAreRefusedWithTheirMessagesAndNothingFoundIsSaid)
{
    // The first three are refused as dates: February 2024 ends on the 29th, a month needs a year,
    // and 13 is no month. The last is a valid year with no bets in it.
    const struct
    {
        const char *yy, *mm, *dd, *message;
    } cases[] = {
        { "2024", "02", "30", "日付の値が不正です" },
        { "", "06", "", "月を指定する場合は年の指定も必要です" },
        { "2024", "13", "", "月を正しく指定して下さい" },
        { "2023", "", "", "該当する投票履歴データがありません" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        // Emptied for each case, as the check below wants exactly one message.
        rig.messenger.clear();
        setDate(QString::fromUtf8(c.yy), QString::fromUtf8(c.mm), QString::fromUtf8(c.dd));
        EXPECT_FALSE(screen->btnKensakuClick());
        ASSERT_EQ(rig.messenger.texts().size(), 1);
        EXPECT_EQ(rig.messenger.texts().first(), QString::fromUtf8(c.message));
    }
    // Only digits and "*" get into the date fields.
    auto *yy = screen->findChild<QLineEdit *>(QStringLiteral("edtYY1"));
    // The last case left 2023 in the field, and typed keys would be added to it.
    yy->clear();
    yy->setFocus();
    QTest::keyClicks(yy, QStringLiteral("2a0*2"));
    EXPECT_EQ(yy->text(), QStringLiteral("20*2"));
}

// The detail search's area: central racing finds the Tokyo races, local racing none.
TEST_F(ShushiKanriScreen, AreaOfTheDetailSearchPicksCentralOrLocalRaces)
{
    {
        // The fixture stores payouts but no race details, so the three logged races are added here
        // for the detail search to find. The block closes this database before the search runs.
        TestDatabase data(rig.home.path());
        for (int race = 1; race <= 3; ++race)
            data.exec(data.db.race(),
                QStringLiteral("INSERT INTO \"レース詳細\" (\"開催年月日\", \"競馬場コード\", \"レース番号\", "
                               "\"距離\", \"トラックコード\") VALUES (?, ?, ?, 1600, 10)"),
                { Day, Tokyo, race });
    }
    setDate(QStringLiteral("2024"), QStringLiteral("06"), QString());
    screen->findChild<QRadioButton *>(QStringLiteral("rgrKensakuHoho1"))->click();
    auto *area = screen->findChild<QComboBox *>(QStringLiteral("cboArea"));
    ASSERT_NE(area, nullptr);
    area->setCurrentIndex(1); // 中央
    ASSERT_TRUE(screen->btnKensakuClick());
    EXPECT_EQ(screen->raceGrid()->rowCount(), 3);
    area->setCurrentIndex(2); // 地方
    // Drops earlier messages, because the comparison below is with the whole list.
    rig.messenger.clear();
    EXPECT_FALSE(screen->btnKensakuClick());
    EXPECT_EQ(rig.messenger.texts(), QStringList { QStringLiteral("条件に一致するレースがありません") });
}

TEST_F(ShushiKanriScreen, ColumnWidthsAndSizeComeFromTheSettingsAndGoBack)
{
    QTableWidget *detail = screen->detailGrid();
    EXPECT_EQ(detail->columnWidth(5), main->config()->ColShushiKanriDetailKaime);
    detail->setColumnWidth(5, 240);
    // Closing the sub-window is what writes the width and size back to the settings, so both
    // checks must follow it. The screen and its grids are not touched after this.
    main->mdiArea()->subWindowList().first()->close();
    EXPECT_EQ(main->config()->ColShushiKanriDetailKaime, 240);
    EXPECT_GT(main->config()->FormShushiKanriWidth, 0);
}
