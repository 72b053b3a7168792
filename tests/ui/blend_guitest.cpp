/*
 * Drives the blend settings dialog without ever showing it, checking the running total, the typing
 * filter and what OK refuses or saves. Each test builds a Blend, whose config starts with ratios
 * adding up to 100 in a temporary folder, and hands that config and a recording messenger to the
 * dialog. Edits go in through the line edits; outcomes are read from the label, the recorded
 * warnings, the config and the ini file.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/config.h"
#include "app/ui/messageboxmessenger.h"
#include "index/ui/blendsetting.h"
#include "uitestsupport.h"

using namespace mirvek;

namespace {

// Members are initialised in declaration order, and config takes the folder's path and the
// messenger's address, so both must stay above it.
struct Blend
{
    test::TempProgramFolder home;
    MessageBoxMessenger messenger;
    TConfig config { home.path(), &messenger };

    Blend()
    {
        messenger.script();
        // Loading comes before the assignments below, so loaded values cannot replace the ones the
        // tests count on.
        config.load();
        config.BlendRatioUSE = true;
        config.BlendJokenUSE = false;
        // Blank every ratio that blendCodes() lists, so just the 60 and 40 set next make up the
        // total.
        for (const QString &code : TConfig::blendCodes())
            *config.blendRatioField(code) = QString();
        config.BlendRatioARW = QStringLiteral("60");
        config.BlendRatioNPQ = QStringLiteral("40");
    }
    bool iniWritten() const { return QFile::exists(home.filePath(QStringLiteral("mirvek.ini"))); }
    QStringList warnings() const
    {
        QStringList list;
        for (const auto &m : messenger.shown())
            list << m.text;
        return list;
    }
};

} // namespace

TEST(BlendSetting, TotalFollowsEveryFieldIncludingHiddenOnes)
{
    Blend b;
    TfrmBlendSetting dialog(&b.config, &b.messenger, nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("指数ブレンド設定"));
    EXPECT_EQ(dialog.totalLabel()->text(), QStringLiteral("100.0％"));
    EXPECT_TRUE(dialog.ratioCheck()->isChecked());
    // isHidden() reports an explicit hide, so it works on a dialog that was not shown; isVisible()
    // would be false for all its children.
    EXPECT_TRUE(dialog.ratioCheck()->isHidden());
    EXPECT_TRUE(dialog.ratioEdit(QStringLiteral("SEN"))->isHidden());
    EXPECT_FALSE(dialog.ratioEdit(QStringLiteral("VTX"))->isHidden());

    // The rows build on one another, so their order matters. Starting from 60 + 40, AR2 gives
    // 133.3, then "abc" counts as 0 and brings back 100.0, XBR adds 5 for 105.0, and blanking NPQ
    // takes 40 away, leaving 65.0.
    const struct
    {
        const char *code;
        const char *text;
        const char *label;
    } cases[] = {
        { "AR2", "33.3", "133.3％" },
        { "AR2", "abc", "100.0％" },
        { "XBR", "5", "105.0％" },
        { "NPQ", "", "65.0％" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        dialog.ratioEdit(QString::fromLatin1(c.code))->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(dialog.totalLabel()->text(), QString::fromUtf8(c.label));
    }
}

TEST(BlendSetting, KeyFilterKeepsDigitsAndPointAndFourCharacters)
{
    Blend b;
    TfrmBlendSetting dialog(&b.config, &b.messenger, nullptr);
    QLineEdit *edit = dialog.ratioEdit(QStringLiteral("HIT"));
    edit->clear();
    // Key events pass through the filter, which setText would not show. The letters and the minus
    // are dropped, leaving 1, 2, point and 5; the last 5 would be a fifth character.
    QTest::keyClicks(edit, QStringLiteral("1a-2.x55"));
    EXPECT_EQ(edit->text(), QStringLiteral("12.5"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QStringLiteral("12."));
}

TEST(BlendSetting, OkRefusesAndSavesNothingUntilTheRatiosMakeOneHundred)
{
    Blend b;
    TfrmBlendSetting dialog(&b.config, &b.messenger, nullptr);
    // A stale hidden ratio keeps the total off 100.
    dialog.ratioEdit(QStringLiteral("XKS"))->setText(QStringLiteral("10"));
    dialog.btnOKClick();
    // Rejected is also the result of a dialog that has not finished, so the warning, the absent
    // ini file and the untouched config value are what prove the refusal.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(b.warnings(), QStringList { QStringLiteral("比率の合計は100になるように設定してください") });
    EXPECT_FALSE(b.iniWritten());
    EXPECT_EQ(b.config.BlendRatioXKS, QString());

    // 33.3 + 33.3 + 33.4 is exactly 100.
    dialog.ratioEdit(QStringLiteral("XKS"))->clear();
    dialog.ratioEdit(QStringLiteral("ARW"))->setText(QStringLiteral("33.3"));
    dialog.ratioEdit(QStringLiteral("NPQ"))->setText(QStringLiteral("33.3"));
    dialog.ratioEdit(QStringLiteral("MRW"))->setText(QStringLiteral("33.4"));
    dialog.btnOKClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(b.iniWritten());
    EXPECT_EQ(b.config.BlendRatioARW, QStringLiteral("33.3"));
    EXPECT_EQ(b.config.BlendRatioMRW, QStringLiteral("33.4"));
    EXPECT_TRUE(b.config.blendValid());

    // A second config reads the same folder, so these values come from the saved file and not from
    // memory.
    TConfig reread(b.home.path(), &b.messenger);
    reread.load();
    EXPECT_EQ(reread.BlendRatioMRW, QStringLiteral("33.4"));
    EXPECT_TRUE(reread.BlendRatioUSE);
}

TEST(BlendSetting, OkWithoutAMethodChecksTheRatioBlendAndStays)
{
    Blend b;
    b.config.BlendRatioUSE = false;
    b.config.BlendJokenUSE = false;
    TfrmBlendSetting dialog(&b.config, &b.messenger, nullptr);
    EXPECT_FALSE(dialog.ratioCheck()->isChecked());
    // The ratios already add up to 100 here, so the missing method alone causes the refusal.
    dialog.btnOKClick();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(dialog.ratioCheck()->isChecked());
    EXPECT_EQ(b.warnings(), QStringList { QStringLiteral("指数の掛け合わせ方を設定してください") });
    EXPECT_FALSE(b.iniWritten());

    // The condition blend needs no total; checking it clears the other.
    dialog.jokenCheck()->click();
    EXPECT_FALSE(dialog.ratioCheck()->isChecked());
    // The total is now 1 + 40 = 41, which the ratio blend would refuse.
    dialog.ratioEdit(QStringLiteral("ARW"))->setText(QStringLiteral("1"));
    dialog.btnOKClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(b.config.BlendRatioUSE);
    EXPECT_TRUE(b.config.BlendJokenUSE);
}
