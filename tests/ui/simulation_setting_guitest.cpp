#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>

#include "app/ui/messageboxmessenger.h"
#include "simulation/ui/bakensimulationsetting.h"

using namespace mirvek;

namespace {

QStringList shown(const MessageBoxMessenger &m)
{
    QStringList list;
    for (const auto &x : m.shown())
        list << x.text;
    return list;
}

} // namespace

TEST(BakenSimulationSetting, GroupsFollowTheBetTypeAndComposition)
{
    MessageBoxMessenger messenger;
    messenger.script();
    TSimulationJoken j;
    const struct
    {
        int betType;
        Composition composition;
        QStringList captions;
        bool multiEnabled;
    } cases[] = {
        { 1, Composition::Tsujo, { QStringLiteral("構成馬") }, false },
        { 4, Composition::Nagashi, { QStringLiteral("軸馬"), QStringLiteral("相手馬") }, false },
        { 8, Composition::Nagashi, { QStringLiteral("軸馬"), QStringLiteral("相手馬") }, true },
        { 6, Composition::Formation, { QStringLiteral("1着馬"), QStringLiteral("2着馬") }, false },
        { 7, Composition::Formation,
            { QStringLiteral("構成馬 (1)"), QStringLiteral("構成馬 (2)"), QStringLiteral("構成馬 (3)") }, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.betType);
        TfrmBakenSimulationSetting dialog(&j, c.betType, c.composition, &messenger);
        QStringList captions;
        for (const auto &g : dialog.groups())
            captions << g.box->title();
        EXPECT_EQ(captions, c.captions);
        if (dialog.multiCheck()) {
            EXPECT_EQ(dialog.multiCheck()->isEnabled(), c.multiEnabled);
        }
    }
}

TEST(BakenSimulationSetting, OkWritesOnlyValidRules)
{
    MessageBoxMessenger messenger;
    messenger.script();
    TSimulationJoken j;
    TfrmBakenSimulationSetting dialog(&j, 4, Composition::Nagashi, &messenger);
    ASSERT_EQ(dialog.groups().size(), 2u);
    const auto &axis = dialog.groups()[0];
    const auto &partners = dialog.groups()[1];

    // Nothing but the expected value in the axis group.
    axis.evFrom->setText(QStringLiteral("80"));
    dialog.btnOKClick();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(shown(messenger).value(0), QStringLiteral("「単勝期待値」以外のいずれかは入力必須です"));
    EXPECT_TRUE(j.nagashiJiku.evFrom.isEmpty());

    // A rank above 24 is refused.
    axis.rankFrom->setText(QStringLiteral("25"));
    dialog.btnOKClick();
    EXPECT_EQ(shown(messenger).value(1), QStringLiteral("入力値が不正です"));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    axis.rankFrom->setText(QStringLiteral("1"));
    axis.rankTo->setText(QStringLiteral("2"));
    partners.rankFrom->setText(QStringLiteral("3"));
    partners.rateKind->setCurrentIndex(2);
    partners.rateFrom->setText(QStringLiteral("10"));
    dialog.btnOKClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(j.nagashiJiku.rankTo, QStringLiteral("2"));
    EXPECT_EQ(j.nagashiJiku.evFrom, QStringLiteral("80"));
    EXPECT_EQ(j.nagashiAite.rateKind, 2);
    EXPECT_EQ(j.nagashiAite.rateFrom, QStringLiteral("10"));
}
