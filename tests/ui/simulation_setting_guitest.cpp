/*
 * Drives two input forms of the simulation screen through their widgets, with no event loop and no
 * user. Each test puts a MessageBoxMessenger into scripted mode, fills in fields, calls the form's
 * check directly and then reads the outcome from three places: the return value or dialog result,
 * the widget contents and the texts the messenger recorded. The recorded list grows throughout a
 * test, so message positions depend on the order of the steps.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>

#include "app/ui/messageboxmessenger.h"
#include "simulation/ui/subjecthorsedialog.h"
#include "simulation/ui/extractionframe.h"

using namespace mirvek;

namespace {

// Keeps the order in which the messenger lists its entries, so callers can ask for a message by
// position or take the last one.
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
        // A failed expectation does not end the loop, so the trace tells which bet type a failure
        // belongs to.
        SCOPED_TRACE(c.betType);
        TfrmBakenSimulationSetting dialog(&j, c.betType, c.composition, &messenger);
        QStringList captions;
        for (const auto &g : dialog.groups())
            captions << g.box->title();
        // Whole lists are compared, so a missing, extra or reordered group fails as well as a
        // wrong caption.
        EXPECT_EQ(captions, c.captions);
        // The check box may be absent for a bet type; a row with multiEnabled false therefore
        // passes with no box or with a disabled one.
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
    // Must stop the test on failure, because the next two lines index both groups.
    ASSERT_EQ(dialog.groups().size(), 2u);
    const auto &axis = dialog.groups()[0];
    const auto &partners = dialog.groups()[1];

    // Nothing but the expected value in the axis group.
    axis.evFrom->setText(QStringLiteral("80"));
    dialog.btnOKClick();
    // Rejected is also the result a QDialog starts with, so this shows that the dialog was not
    // accepted.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(shown(messenger).value(0), QStringLiteral("「単勝期待値」以外のいずれかは入力必須です"));
    EXPECT_TRUE(j.nagashiJiku.evFrom.isEmpty());

    // A rank above 24 is refused.
    axis.rankFrom->setText(QStringLiteral("25"));
    dialog.btnOKClick();
    // The first message is still in the list, so this second refusal is at position 1.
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
    // The text typed before the first refusal is still in the field, so a refused OK leaves the
    // input in place.
    EXPECT_EQ(j.nagashiJiku.evFrom, QStringLiteral("80"));
    EXPECT_EQ(j.nagashiAite.rateKind, 2);
    EXPECT_EQ(j.nagashiAite.rateFrom, QStringLiteral("10"));
}

TEST(ChushutsuJoken, LeavingABadFieldClearsItWithAWarning)
{
    MessageBoxMessenger messenger;
    messenger.script();
    TfraChushutsuJoken frame;
    frame.setMessenger(&messenger);
    const struct
    {
        QLineEdit *field;
        const char *text;
        const char *message; // empty: accepted
    } cases[] = {
        { frame.tekichuRitsu.from, "100", "" },
        { frame.tekichuRitsu.from, "100.1", "的中率の値が不正です" },
        { frame.tekichuRitsu.to, "101", "" },
        { frame.odds.from, "0.9", "オッズの値が不正です" },
        { frame.odds.to, "1", "" },
        { frame.kitaichi.from, "0", "" },
        { frame.tekichuRitsuGokei.to, "302", "的中率合計の値が不正です" },
        { frame.tekichuRitsuGokeiTHTR.from, "55", "的中率合計（単平均的率×ｎ指定）の値が不正です" },
        { frame.tekichuRitsuGokeiTHTR.to, "56", "的中率合計（単勝平均的中率×ｎ指定）の値が不正です" },
        { frame.kitaichiGokei.from, "1.2.3", "期待値合計の値が不正です" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Taken before the check so that an accepted value can be shown to raise no message at
        // all.
        const qsizetype before = messenger.shown().size();
        c.field->setText(QString::fromLatin1(c.text));
        const bool accepted = frame.checkField(c.field);
        // An empty message marks an accepted row: its first character is already the terminator.
        EXPECT_EQ(accepted, *c.message == '\0');
        if (accepted) {
            EXPECT_EQ(c.field->text(), QString::fromLatin1(c.text));
            EXPECT_EQ(messenger.shown().size(), before);
        } else {
            // A refused field ends up empty, so later rows of the same pair start without it: 101
            // is checked after 100.1 was cleared.
            EXPECT_TRUE(c.field->text().isEmpty());
            EXPECT_EQ(shown(messenger).last(), QString::fromUtf8(c.message));
        }
    }
    // The relative coefficients must rise.
    frame.heikinTekichuRitsu.from->setText(QStringLiteral("2"));
    frame.heikinTekichuRitsu.to->setText(QStringLiteral("1.5"));
    EXPECT_FALSE(frame.checkField(frame.heikinTekichuRitsu.to));
    EXPECT_EQ(shown(messenger).last(), QStringLiteral("平均的中率の指定が不正です"));
}
