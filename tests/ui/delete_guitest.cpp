/*
 * Runs the record deletion dialog against freshly created databases in a temporary folder, with a
 * messenger that records messages and gives scripted answers. It follows one dialog through a
 * refused date, a declined question, a confirmed run and closing. The steps share the dialog's
 * fields, so values typed early on are still there when closing saves them.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>

#include "app/config.h"
#include "base/resultcodes.h"
#include "app/ui/messageboxmessenger.h"
#include "import/dbschema.h"
#include "import/datamodule.h"
#include "import/ui/delete.h"
#include "platform/secretstore.h"
#include "uitestsupport.h"

using namespace mirvek;

TEST(RecordDeletion, RefusesBadFieldsBeforeAskingAndRemembersTheChoices)
{
    test::TempProgramFolder home;
    MessageBoxMessenger messenger;
    messenger.script();
    MemorySecretStore secrets;
    TConfig config(home.path(), &messenger, &secrets);
    config.load();
    // Set before the dialog is built, because its constructor copies the config values into the
    // date fields.
    config.DeleteYY1 = QStringLiteral("2010");
    // The database files have to exist before the data module opens them, so a failure in either
    // step ends the test.
    ASSERT_TRUE(createRaceDatabases(home.filePath(QStringLiteral("db"))));
    TdmdQX data(home.filePath(QStringLiteral("db")));
    ASSERT_EQ(data.openAtStart(&messenger, nullptr), 0);

    TfrmDelete dialog(&config, &data, &messenger, nullptr);
    EXPECT_TRUE(dialog.raceCheck()->isChecked());
    EXPECT_EQ(dialog.dateField(0)->text(), QStringLiteral("2010"));

    // A month without a year is refused before any question.
    dialog.dateField(0)->clear();
    dialog.dateField(1)->setText(QStringLiteral("2"));
    EXPECT_EQ(dialog.execute(), rc::Failed);
    // Exactly one message means the confirmation question was not reached.
    EXPECT_EQ(messenger.texts(), QStringList { QStringLiteral("月を指定する場合は年の指定も必要です") });

    // A valid range asks first; No deletes nothing.
    messenger.clear();
    dialog.dateField(0)->setText(QStringLiteral("2010"));
    messenger.script({ false });
    EXPECT_EQ(dialog.execute(), rc::Cancelled);
    EXPECT_EQ(messenger.shown().size(), 1);
    EXPECT_EQ(messenger.shown().first().kind, MessageBoxMessenger::Kind::Question);

    messenger.script({ true });
    // The test adds no records of its own, so Ok shows that the run completed, not that rows were
    // removed.
    EXPECT_EQ(dialog.execute(), rc::Ok);
    EXPECT_EQ(messenger.texts().last(), QStringLiteral("レコード削除を完了しました"));

    dialog.dateField(5)->setText(QStringLiteral("31"));
    dialog.closeClicked();
    // Field 1 still holds the "2" typed for the refused attempt. Closing copies the fields to the
    // config and writes the ini file, without another execute().
    EXPECT_EQ(config.DeleteMM1, QStringLiteral("2"));
    EXPECT_EQ(config.DeleteDD2, QStringLiteral("31"));
    EXPECT_TRUE(
        QString::fromLatin1(home.readFile(QStringLiteral("mirvek.ini"))).contains(QStringLiteral("DeleteDD2=31")));
}
