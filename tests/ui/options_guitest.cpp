/*
 * Drives the options dialog and the folder chooser through their widgets, then checks what reached
 * the settings, the settings file and the secret store. Each options test starts from a fresh
 * Options, which leaves no settings file, no recorded secret write and one acceptance mark, so a
 * later difference in these comes from the dialog. On OK, input passes from the widgets into
 * TConfig and on to the file and the store, while a refused field stops it before anything is
 * copied. The scripted messenger answers the questions and keeps the texts that the tests compare.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include "app/config.h"
#include "app/errorlog.h"
#include "app/ui/getdirectory.h"
#include "app/ui/messageboxmessenger.h"
#include "gui/optionsetting.h"
#include "index/catalogue.h"
#include "platform/secretstore.h"
#include "uitestsupport.h"

using namespace mirvek;

namespace {

// Both the settings and the catalogue take their time from here, so an acceptance mark set during
// setup still counts as today's when a test asks, whatever day the tests run.
QDateTime fixedNow()
{
    return QDateTime(QDate(2024, 6, 20), QTime(10, 0));
}

/** Counts the values written, so a test sees whether the store was touched at all. */
class CountingSecretStore : public MemorySecretStore
{
public:
    // The name is noted before the call is passed on, so an attempt counts even if the base store
    // fails, and writing one name twice gives two entries.
    bool write(const QString &name, const QString &value, QString *error = nullptr) override
    {
        written << name;
        return MemorySecretStore::write(name, value, error);
    }
    QStringList written;
};

// Member order matters: config takes the addresses of messenger and secrets, and sisu that of
// config, so each must be declared after what it uses. Destruction runs the other way round and
// keeps those pointers valid to the end.
struct Options
{
    test::TempProgramFolder home;
    MessageBoxMessenger messenger;
    CountingSecretStore secrets;
    test::FakeShell shell;
    TConfig config { home.path(), &messenger, &secrets, fixedNow };
    TSisu sisu { home.path(), &config, [] { return fixedNow().date(); } };

    Options()
    {
        messenger.script();
        // The data file has to exist before sisu.load() reads the folder. Its one line carries the
        // code ARWJRA, which the marks below refer to.
        home.writeFile(QStringLiteral("Data/item.dat"), test::sjis(QStringLiteral("QX☆ARROW!,ARWJRA,0,200601,0\r\n")));
        config.load();
        sisu.load();
        // Clearing first and then marking ARWJRA gives a known start: exactly this mark is set, so
        // marksReset() is false until the dialog drops it.
        sisu.resetAcceptanceMarks();
        sisu.markAccepted(QStringLiteral("ARWJRA"));
        // Comes last, so that a write made while loading is not taken for one made by the dialog.
        secrets.written.clear();
    }
    // Looks at the single mark set in the constructor; true means it is gone.
    bool marksReset() const { return !sisu.acceptedToday(QStringLiteral("ARWJRA")); }
    bool iniWritten() const { return QFile::exists(home.filePath(QStringLiteral("mirvek.ini"))); }
};

// Finds a child by object name at any depth and requires the type to match as well. The names are
// therefore a contract with the dialog: renaming a widget there, or changing its class, fails here
// with the name in the message.
template <typename T> T *field(QWidget &dialog, const char *name)
{
    T *w = dialog.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

} // namespace

TEST(OptionSetting, OpensOnTheDefaultPageWithTheSettings)
{
    Options o;
    // Neither open() nor showPage() is called, so the constructor alone must choose the page and
    // fill the fields from the settings.
    TfrmOptionSetting dialog(&o.config, &o.sisu, &o.messenger, nullptr, &o.shell);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("オプション"));
    EXPECT_EQ(dialog.currentPage(), TfrmOptionSetting::Default);
    EXPECT_EQ(field<QLineEdit>(dialog, "edtCommitKensuJV")->text(), QStringLiteral("500"));
    EXPECT_EQ(field<QLineEdit>(dialog, "edtMinTanshoRitsu")->text(), QStringLiteral("0.1"));
    EXPECT_TRUE(field<QRadioButton>(dialog, "rdgHaibunTekichuRitsuKubun2")->isChecked());
    EXPECT_EQ(field<QLineEdit>(dialog, "edtTankyuPass")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field<QLineEdit>(dialog, "edtTankyuID")->maxLength(), 8);
}

TEST(OptionSetting, CancelChangesNothing)
{
    Options o;
    TfrmOptionSetting dialog(&o.config, &o.sisu, &o.messenger, nullptr, &o.shell);
    dialog.open();
    // Inverting the current value makes sure the box really differs from the setting; otherwise an
    // unchanged setting would prove nothing.
    field<QCheckBox>(dialog, "chkLogOutput")->setChecked(!o.config.LogOutput);
    field<QLineEdit>(dialog, "edtTankyuPass")->setText(QStringLiteral("secret"));
    QTest::mouseClick(field<QPushButton>(dialog, "btnCancel"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(o.config.LogOutput);
    EXPECT_TRUE(o.config.TankyuPass.isEmpty());
    EXPECT_FALSE(o.iniWritten());
    EXPECT_TRUE(o.secrets.written.isEmpty());
}

TEST(OptionSetting, OkWithoutChangesSavesTheFileButLeavesTheAccounts)
{
    Options o;
    TfrmOptionSetting dialog(&o.config, &o.sisu, &o.messenger, nullptr, &o.shell);
    dialog.open();
    // OK writes the settings file even when no field was touched, but the secret store and the
    // acceptance marks change only when an account or provider differs from before.
    dialog.okClicked();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(o.iniWritten());
    EXPECT_TRUE(o.secrets.written.isEmpty());
    EXPECT_FALSE(o.marksReset());
    EXPECT_TRUE(o.messenger.shown().isEmpty());
}

TEST(OptionSetting, BadFieldsAreRefusedBeforeAnythingIsCopied)
{
    // The numbers sit on the edges: 0 is just under the lowest count and 65536 just over the
    // highest, each with its own message. 99999999999 consists of digits only but exceeds a 32-bit
    // integer, and it gets the same message as 1.5.
    struct Case
    {
        const char *field;
        const char *text;
        TfrmOptionSetting::Page page;
        const char *message;
    } cases[] = {
        { "edtCommitKensuJV", "0", TfrmOptionSetting::System, "1以上の整数を入力する必要があります" },
        { "edtCommitKensuJV", "", TfrmOptionSetting::System, "1以上の整数を入力する必要があります" },
        { "edtCommitKensuJV", "abc", TfrmOptionSetting::System, "1以上の整数を入力する必要があります" },
        { "edtCommitKensuJV", "65536", TfrmOptionSetting::System, "65535以下の整数を入力する必要があります" },
        { "edtTotalHyosuUmaren", "1.5", TfrmOptionSetting::Odds, "票数合計には整数を入力する必要があります" },
        { "edtTotalHyosuSanrentan", "99999999999", TfrmOptionSetting::Odds,
            "票数合計には整数を入力する必要があります" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.text);
        // New for every case, so a file or a value left by one case cannot decide the next.
        Options o;
        TfrmOptionSetting dialog(&o.config, &o.sisu, &o.messenger, nullptr, &o.shell);
        dialog.open();
        // Fields earlier in the list than the bad one must not be copied either.
        field<QCheckBox>(dialog, "chkLogOutput")->setChecked(false);
        field<QLineEdit>(dialog, "edtTalvorinPass")->setText(QStringLiteral("pw"));
        field<QLineEdit>(dialog, c.field)->setText(QString::fromUtf8(c.text));
        dialog.okClicked();
        // A refusal keeps the dialog open and turns to the page holding the bad field, so the user
        // sees what the message is about.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.currentPage(), c.page);
        EXPECT_EQ(o.messenger.texts(), QStringList { QString::fromUtf8(c.message) });
        EXPECT_TRUE(o.config.LogOutput);
        EXPECT_EQ(o.config.CommitKensuJV, 500);
        EXPECT_FALSE(o.iniWritten());
        EXPECT_TRUE(o.secrets.written.isEmpty());
        dialog.reject();
    }
}

TEST(OptionSetting, PartnerBoxDecidesTheProviders)
{
    // With the partner box on, both providers become 1. With it off the arrow provider is 2, and
    // the external one becomes 3 only if mail and password are both filled: a mail with an empty
    // password gives 2, as does a password without a mail.
    struct Case
    {
        bool partner;
        const char *mail;
        const char *pass;
        const char *arrow;
        const char *gaibu;
    } cases[] = {
        { true, "", "", "1", "1" },
        { false, "a@b.jp", "pw", "2", "3" },
        { false, "a@b.jp", "", "2", "2" },
        { false, "", "pw", "2", "2" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.partner << c.mail << c.pass);
        Options o;
        // A value that no case ends with, so OK always changes the provider and the marks must be
        // reset in all four cases.
        o.config.ArrowDataProvider = QStringLiteral("9");
        TfrmOptionSetting dialog(&o.config, &o.sisu, &o.messenger, nullptr, &o.shell);
        dialog.open();
        QCheckBox *box = field<QCheckBox>(dialog, "chkNinshoTankyu");
        field<QLineEdit>(dialog, "edtMultiCrossID")->setText(QString::fromLatin1(c.mail));
        field<QLineEdit>(dialog, "edtMultiCrossPass")->setText(QString::fromLatin1(c.pass));
        // A click toggles, so it is sent only when the box is not yet in the wanted state. Which
        // ID field is enabled must follow from that state.
        if (box->isChecked() != c.partner)
            QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_EQ(field<QLineEdit>(dialog, "edtTankyuID")->isEnabled(), c.partner);
        EXPECT_EQ(field<QLineEdit>(dialog, "edtTalvorinID")->isEnabled(), !c.partner);
        dialog.okClicked();
        EXPECT_EQ(o.config.ArrowDataProvider, QString::fromLatin1(c.arrow));
        EXPECT_EQ(o.config.GaibuSisuDataProvider, QString::fromLatin1(c.gaibu));
        // Another service or another account: the acceptance marks start over.
        EXPECT_TRUE(o.marksReset());
    }
}

TEST(OptionSetting, RatiosAndAccounts)
{
    Options o;
    TfrmOptionSetting dialog(&o.config, &o.sisu, &o.messenger, nullptr, &o.shell);
    dialog.open();
    // Ratios are stored as whole numbers in units of 1/10000: 1.05 becomes 1.05 × 10000 = 10500.
    field<QLineEdit>(dialog, "edtTanshoRitsuGensanKeisu")->setText(QStringLiteral("1.05"));
    // Unlike the counts, a ratio that is no number is not refused: it is stored as 0 and the OK
    // goes through.
    field<QLineEdit>(dialog, "edtTanshoRitsuGosaHosei")->setText(QStringLiteral("abc"));
    field<QRadioButton>(dialog, "rdoTanshoRitsuChosei2")->setChecked(true);
    field<QLineEdit>(dialog, "edtTalvorinPass")->setText(QStringLiteral("newpass"));
    dialog.okClicked();
    EXPECT_EQ(o.config.TanshoRitsuGensanKeisu, 10500);
    EXPECT_EQ(o.config.TanshoRitsuGosaHosei, 0);
    EXPECT_EQ(o.config.TanshoRitsuChoseiOption, 2);
    EXPECT_EQ(o.config.TalvorinPass, QStringLiteral("newpass"));
    // One changed password writes all six values, never into the settings file.
    EXPECT_EQ(o.secrets.written.size(), 6);
    QString stored;
    o.secrets.read(QStringLiteral("TalvorinPass"), &stored);
    EXPECT_EQ(stored, QStringLiteral("newpass"));
    EXPECT_FALSE(
        QString::fromLatin1(o.home.readFile(QStringLiteral("mirvek.ini"))).contains(QStringLiteral("newpass")));
    EXPECT_TRUE(o.marksReset());
}

TEST(OptionSetting, RetentionPeriodsTakeDaysOnly)
{
    Options o;
    // Both values are set before the dialog is built, since it fills its widgets from the settings
    // at that point. They differ from what is entered later, so an early copy would show.
    o.config.AutoDelete = false;
    o.config.LogHozonKikan = 7;
    TfrmOptionSetting dialog(&o.config, &o.sisu, &o.messenger, nullptr, &o.shell);
    dialog.open();
    QLineEdit *days = field<QLineEdit>(dialog, "edtLogHozonKikan");
    // Typing keeps the digits only.
    days->clear();
    for (const QChar c : QStringLiteral("1週間4")) {
        // QTest::keyClicks knows ASCII only; a key event with the character is what an input method gives.
        QKeyEvent press(
            QEvent::KeyPress, c.isDigit() ? Qt::Key_0 + c.digitValue() : Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(days, &press);
    }
    // Of the four characters sent, 1 and 4 are kept and the two between them dropped.
    EXPECT_EQ(days->text(), QStringLiteral("14"));
    // Pasted or empty text is refused before anything is stored.
    for (const QString &text : { QStringLiteral("一週間"), QString(), QStringLiteral("-1") }) {
        SCOPED_TRACE(text.toStdString());
        o.messenger.clear();
        // setText() does not pass through the key handling tested above, so these texts reach the
        // check made on OK.
        days->setText(text);
        field<QCheckBox>(dialog, "chkAutoDelete")->setChecked(true);
        dialog.okClicked();
        EXPECT_EQ(o.messenger.texts(),
            QStringList { QStringLiteral("ログ保存期間には0以上の整数（日数）を入力する必要があります") });
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_EQ(o.config.LogHozonKikan, 7);
        EXPECT_FALSE(o.config.AutoDelete);
    }
    // The delete box is still ticked from the loop, so this OK stores it along with the 14 days.
    days->setText(QStringLiteral("14"));
    dialog.okClicked();
    EXPECT_EQ(o.config.LogHozonKikan, 14);
    EXPECT_TRUE(o.config.AutoDelete);
}

TEST(OptionSetting, BrowsingWarnsAboutAMissingFolder)
{
    Options o;
    TfrmOptionSetting dialog(&o.config, &o.sisu, &o.messenger, nullptr, &o.shell);
    QStringList titles;
    QString answer = o.home.filePath(QStringLiteral("missing"));
    // The lambda holds titles and answer by reference: assigning answer later changes what the
    // next click gets, and both must outlive the clicks.
    dialog.setFolderChooser([&](const QString &title, const QString &) {
        titles << title;
        return answer;
    });
    dialog.showPage(TfrmOptionSetting::ImportDir);
    QTest::mouseClick(field<QPushButton>(dialog, "btnBrowseImportDirYMB"), Qt::LeftButton);
    EXPECT_EQ(titles, QStringList { QStringLiteral("ヤマブキの一括予想出力先フォルダの選択") });
    // The missing folder is still entered in the field; the message only warns.
    EXPECT_EQ(field<QLineEdit>(dialog, "edtImportDirYMB")->text(), answer);
    EXPECT_EQ(o.messenger.texts(), QStringList { QStringLiteral("指定されたフォルダは存在しません") });

    o.messenger.clear();
    answer = o.home.path();
    QTest::mouseClick(field<QPushButton>(dialog, "btnBrowseImportDirVCR"), Qt::LeftButton);
    EXPECT_EQ(titles.last(), QStringLiteral("VECTOR RUNNERの一括予想出力先フォルダの選択"));
    EXPECT_TRUE(o.messenger.shown().isEmpty());
}

TEST(GetDirectory, StartsAtTheProgramFolderAndCreatesMissingFoldersOnYes)
{
    test::TempProgramFolder home;
    MessageBoxMessenger messenger;
    messenger.script();
    TfrmGetDirectory chooser(home.path(), &messenger);
    // An empty title gives the default caption and an empty start folder the program folder. The
    // sub-folder name is trimmed before it is added: " Sub " ends up as "/Sub".
    chooser.prepare(QString(), QString(), QStringLiteral(" Sub "));
    EXPECT_EQ(chooser.windowTitle(), QStringLiteral("ディレクトリの設定"));
    EXPECT_EQ(chooser.pathEdit()->text(), home.path() + QStringLiteral("/Sub"));

    chooser.prepare(QStringLiteral("題"), home.path() + QStringLiteral("/"));
    EXPECT_EQ(chooser.windowTitle(), QStringLiteral("題"));
    // The trailing slash passed to prepare() is missing from the result.
    EXPECT_EQ(chooser.result(), home.path());

    // A missing folder: No keeps the chooser open, Yes creates the whole path.
    const QString deep = home.filePath(QStringLiteral("a/b/c"));
    chooser.open();
    chooser.pathEdit()->setText(deep + QStringLiteral("/"));
    messenger.script({ false });
    QTest::mouseClick(chooser.okButton(), Qt::LeftButton);
    EXPECT_TRUE(chooser.isVisible());
    // The question quotes the path as typed, slash included, while result() below returns it
    // without.
    EXPECT_EQ(messenger.texts().last(),
        QStringLiteral("ディレクトリ ") + deep + QStringLiteral("/ は存在しません\r\n新しく作成しますか？"));
    messenger.script({ true });
    QTest::mouseClick(chooser.okButton(), Qt::LeftButton);
    EXPECT_EQ(chooser.result(), deep);
    // TfrmGetDirectory has its own result(), which returns the path and hides the one of QDialog;
    // the cast reaches the dialog code.
    EXPECT_EQ(static_cast<QDialog &>(chooser).result(), QDialog::Accepted);
    EXPECT_TRUE(QDir(deep).exists());

    // Choosing in the list fills the field (with the sub-folder name).
    chooser.prepare(QString(), home.path(), QStringLiteral("Sub"));
    // Folder a exists by now because the Yes above created a/b/c.
    chooser.setListFolder(home.filePath(QStringLiteral("a")));
    EXPECT_EQ(chooser.pathEdit()->text(), home.filePath(QStringLiteral("a")) + QStringLiteral("/Sub"));
}
