/*
 * Drives the account dialog and the deposit function through their public calls and checks what
 * ends up in the configuration, the secret store, the messages and the log. Accounts bundles a
 * temporary program folder, a scripted messenger, an in-memory secret store, a configuration and a
 * log, which the dialogs then share by pointer. A dialog test fills fields, calls the OK or Cancel
 * handler directly and reads the shared objects afterwards. The deposit tests use a recording
 * channel first and then the real paper library behind the main window's menu command. Several
 * tests also search the log or the program folder for the typed codes, which must not appear
 * there.
 */
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <functional>

#include "app/config.h"
#include "app/errorlog.h"
#include "app/ui/messageboxmessenger.h"
#include "autovote/ipatdeposit.h"
#include "autovote/ui/ipatninshocode.h"
#include "gui/autovotescreens.h"
#include "import/sqlitedb.h"
#include "platform/secretstore.h"
#include "uitestsupport.h"

using namespace mirvek;

namespace {

// A constant clock, handed over as a function, so that nothing the configuration or the log
// derives from the time depends on the day of the run.
QDateTime fixedNow()
{
    return QDateTime(QDate(2024, 6, 20), QTime(10, 0));
}

// The order of the members matters: config and log take the folder path and the addresses of
// messenger and secrets in their initialisers, so those must be declared first. They are then also
// destroyed last, after the objects that point to them.
struct Accounts
{
    test::TempProgramFolder home;
    MessageBoxMessenger messenger;
    MemorySecretStore secrets;
    TConfig config { home.path(), &messenger, &secrets, fixedNow };
    TErrorLog log { home.path(), true, &messenger, fixedNow };

    Accounts()
    {
        // The messenger is scripted before the load, because config already holds it and could
        // speak through it while loading.
        messenger.script();
        config.load();
    }
    // The result of read() is not looked at: an entry that yields nothing comes back as an empty
    // string. The tests therefore use isEmpty() to mean that nothing was stored under the name.
    QString secret(const QString &name)
    {
        QString v;
        secrets.read(name, &v);
        return v;
    }
};

// Replaces all four code fields of row n, counted from 1, so a null string empties a field. The
// name and the tick are left alone and have to be set separately. QLineEdit cuts a text set this
// way at its maxLength, so a value that is too long would not arrive whole.
void fillIpat(TfrmIpatNinshoCode &d, int n, const QString &inet, const QString &kanyusha, const QString &ansho,
    const QString &pars)
{
    d.edtInetID(n)->setText(inet);
    d.edtKanyushaNo(n)->setText(kanyusha);
    d.edtAnshoNo(n)->setText(ansho);
    d.edtParsNo(n)->setText(pars);
}

// Sets the three card values but neither the card's name nor its tick, which is radUse(6). A test
// can thus fill the card and leave it unselected.
void fillCard(TfrmIpatNinshoCode &d, const QString &card, const QString &birthday, const QString &ansho)
{
    d.edtUmacaCardNo()->setText(card);
    d.edtUmacaBirthday()->setText(birthday);
    d.edtUmacaAnshoNo()->setText(ansho);
}

// Every file below the program folder, as text: no secret may be found in any of them.
QString everythingInFolder(const QString &root)
{
    QString all;
    // Hidden files and subfolders are included, otherwise a code written to a dot file or into a
    // folder such as Log would go unnoticed. A file that cannot be opened adds nothing to the
    // text.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += QString::fromLatin1(f.readAll()); // the codes are ASCII in any encoding
    }
    return all;
}

// Stands in for the voting library: it keeps a copy of the codes of each call and returns the
// result set beforehand, 0 by default. An empty list proves that the library was not reached.
class FakeDeposit : public IpatDepositChannel
{
public:
    int sokuPatNyukin(const IpatCodes &codes) override
    {
        calls.append(codes);
        return result;
    }
    QList<IpatCodes> calls;
    int result = 0;
};

} // namespace

// One table for the checks on OK, in their order: the first failure is shown,
// its field gets the focus, the dialog stays open and nothing is stored.
TEST(IpatNinshoCode, ChecksOnOkInOrderWithMessageAndFocus)
{
    using Fill = std::function<void(TfrmIpatNinshoCode &)>;
    // A ticked row that passes every check, with lengths 8, 8, 4 and 4. Cases start from it so
    // that the fault they add is the only one to report.
    const Fill goodRow1 = [](TfrmIpatNinshoCode &d) {
        d.radUse(1)->setChecked(true);
        fillIpat(d, 1, QStringLiteral("AB123456"), QStringLiteral("12345678"), QStringLiteral("1234"),
            QStringLiteral("5678"));
    };
    // The lambdas capture goodRow1 by reference, so the table must not outlive it. The messages
    // hold Japanese text and are read back as UTF-8, while the focus names are plain ASCII object
    // names.
    const struct
    {
        const char *what;
        Fill fill;
        const char *message;
        const char *focus;
    } cases[] = {
        { "INET-ID short in row 2",
            [&](TfrmIpatNinshoCode &d) {
                // Seven characters instead of eight, in a row that is not ticked: rows with codes
                // are checked whether or not they are the selected account.
                goodRow1(d);
                fillIpat(d, 2, QStringLiteral("AB12345"), QStringLiteral("12345678"), QStringLiteral("1234"),
                    QStringLiteral("5678"));
            },
            "INET-IDは8文字でなければなりません", "edtInetID2" },
        { "加入者番号 short in row 3",
            [&](TfrmIpatNinshoCode &d) {
                goodRow1(d);
                fillIpat(d, 3, QStringLiteral("AB123456"), QStringLiteral("1234567"), QStringLiteral("1234"),
                    QStringLiteral("5678"));
            },
            "加入者番号は8文字でなければなりません", "edtKanyushaNo3" },
        { "only the PIN filled in row 5",
            [&](TfrmIpatNinshoCode &d) {
                // One filled field is enough for the row to count as in use. The fields are then
                // checked from the left, so the complaint is about the empty INET-ID and not about
                // the PIN, which has its four characters.
                goodRow1(d);
                fillIpat(d, 5, QString(), QString(), QStringLiteral("1234"), QString());
            },
            "INET-IDは8文字でなければなりません", "edtInetID5" },
        { "暗証番号 short",
            [&](TfrmIpatNinshoCode &d) {
                // Overwrites one field of the good row, so the two checks before it, INET-ID and
                // 加入者番号, pass and the third is the first to fail.
                goodRow1(d);
                d.edtAnshoNo(1)->setText(QStringLiteral("123"));
            },
            "暗証番号は4文字でなければなりません", "edtAnshoNo1" },
        { "P-ARS番号 short",
            [&](TfrmIpatNinshoCode &d) {
                goodRow1(d);
                d.edtParsNo(1)->setText(QStringLiteral("567"));
            },
            "P-ARS番号は4文字でなければなりません", "edtParsNo1" },
        { "IPAT rows before the card",
            [&](TfrmIpatNinshoCode &d) {
                // Both the row and the ticked card are wrong here. Only the row's message may
                // appear, which pins the order of the two groups.
                goodRow1(d);
                d.edtParsNo(1)->setText(QStringLiteral("5"));
                d.radUse(6)->setChecked(true);
                fillCard(d, QStringLiteral("1"), QString(), QString());
            },
            "P-ARS番号は4文字でなければなりません", "edtParsNo1" },
        { "card number short",
            [&](TfrmIpatNinshoCode &d) {
                // Eleven characters where twelve are needed. The IPAT rows stay empty, which is
                // accepted because the tick is on the card.
                d.radUse(6)->setChecked(true);
                fillCard(d, QStringLiteral("12345678901"), QStringLiteral("19800101"), QStringLiteral("1234"));
            },
            "カード番号は12文字でなければなりません", "edtUmacaCardNo" },
        { "birthday short",
            [&](TfrmIpatNinshoCode &d) {
                // The card number is complete at twelve characters, so the check gets as far as
                // the birthday, which has seven instead of eight.
                d.radUse(6)->setChecked(true);
                fillCard(d, QStringLiteral("123456789012"), QStringLiteral("1980011"), QStringLiteral("1234"));
            },
            "生年月日は8文字でなければなりません", "edtUmacaBirthday" },
        { "card PIN short",
            [&](TfrmIpatNinshoCode &d) {
                d.radUse(6)->setChecked(true);
                fillCard(d, QStringLiteral("123456789012"), QStringLiteral("19800101"), QStringLiteral("12"));
            },
            "暗証番号は4文字でなければなりません", "edtUmacaAnshoNo" },
        { "ticked row without codes",
            [&](TfrmIpatNinshoCode &d) {
                // The tick moves from row 1 to row 4. A name alone does not make a row count as
                // filled, so the length checks skip row 4, and the later check of the selected
                // account reports it with its own message.
                goodRow1(d);
                d.radUse(4)->setChecked(true);
                d.edtName(4)->setText(QStringLiteral("予備"));
            },
            "選択された口座の項目に不備があります", "edtInetID4" },
    };
    for (const auto &c : cases) {
        // Adds the case's name to any failure below, since all cases share the same assertion
        // lines.
        SCOPED_TRACE(c.what);
        // Built anew for every case, so that messages, stored codes or a selection of one case
        // cannot satisfy or spoil the next.
        Accounts a;
        TfrmIpatNinshoCode dialog(&a.config, &a.messenger, &a.log);
        // The dialog has to be shown, because isVisible() is false for a widget that never was,
        // and the check that it stays open would fail.
        dialog.show();
        c.fill(dialog);
        EXPECT_FALSE(dialog.btnOKClick());
        // Comparing the whole list also proves that checking stopped at the first failure: a
        // second message would make the lists differ.
        EXPECT_EQ(a.messenger.texts(), QStringList { QString::fromUtf8(c.message) });
        // Must be an ASSERT, as the next line dereferences the pointer.
        ASSERT_TRUE(dialog.focusWidget());
        EXPECT_EQ(dialog.focusWidget()->objectName(), QString::fromLatin1(c.focus));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(a.secret(QStringLiteral("IPATCODE1")).isEmpty());
        EXPECT_TRUE(a.secret(QStringLiteral("UMACA")).isEmpty());
        // 0 means that no account is selected; the accounts themselves count from 1 to 6, with 6
        // for the card.
        EXPECT_EQ(a.config.selectedAccount, 0);
    }

    // What passes: a card with bad values that is not ticked, an empty row that is not ticked.
    Accounts a;
    TfrmIpatNinshoCode dialog(&a.config, &a.messenger, &a.log);
    // Row 1 supplies the valid ticked account that OK needs. Row 2 has a name only, and the card's
    // one-character values would fail the lengths 12, 8 and 4 if the card were ticked.
    goodRow1(dialog);
    dialog.edtName(2)->setText(QStringLiteral("名前だけ"));
    fillCard(dialog, QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"));
    EXPECT_TRUE(dialog.btnOKClick());
    EXPECT_TRUE(a.messenger.texts().isEmpty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(IpatNinshoCode, OneAccountAtMostIsTicked)
{
    Accounts a;
    TfrmIpatNinshoCode dialog(&a.config, &a.messenger, &a.log);
    // Uses click() rather than setChecked(), to go the way a user's click does. The sequence 2, 6,
    // 5 crosses between the IPAT rows and the card in both directions, so the card must belong to
    // the same exclusive group.
    dialog.radUse(2)->click();
    EXPECT_TRUE(dialog.radUse(2)->isChecked());
    dialog.radUse(6)->click();
    EXPECT_TRUE(dialog.radUse(6)->isChecked());
    EXPECT_FALSE(dialog.radUse(2)->isChecked());
    dialog.radUse(5)->click();
    EXPECT_FALSE(dialog.radUse(6)->isChecked());
    for (int n = 1; n <= 4; ++n)
        EXPECT_FALSE(dialog.radUse(n)->isChecked()) << n;
    EXPECT_EQ(dialog.edtAnshoNo(1)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.edtUmacaAnshoNo()->echoMode(), QLineEdit::Password);
    // The limits equal the required lengths, so a user can type too few characters but not too
    // many.
    EXPECT_EQ(dialog.edtInetID(3)->maxLength(), 8);
    EXPECT_EQ(dialog.edtUmacaCardNo()->maxLength(), 12);
}

// OK stores every row in the secret store, makes the ticked account the
// selected one and reloads; the next opening shows the stored values. No code
// reaches mirvek.ini or the log.
TEST(IpatNinshoCode, OkStoresInTheSecretStoreAndReopensWithTheValues)
{
    Accounts a;
    // Counts the calls of the accounts-changed callback; one OK must give exactly one.
    int refreshed = 0;
    {
        TfrmIpatNinshoCode dialog(&a.config, &a.messenger, &a.log);
        dialog.setAccountsChanged([&refreshed] { ++refreshed; });
        // The stored account is one comma-separated text, so a name with a comma and quotation
        // marks would shift the fields behind it if it were not escaped. The parse further down
        // checks that it comes back unchanged.
        dialog.edtName(2)->setText(QStringLiteral("サブ, \"口座\""));
        fillIpat(dialog, 2, QStringLiteral("INET2222"), QStringLiteral("KANY2222"), QStringLiteral("9876"),
            QStringLiteral("5432"));
        dialog.radUse(2)->setChecked(true);
        dialog.edtUmacaName()->setText(QStringLiteral("カード"));
        // The card is filled but not ticked. It must be stored all the same, yet leave
        // selectedUmacaCodes empty, because only the ticked account's codes are taken over.
        fillCard(dialog, QStringLiteral("CARD00000012"), QStringLiteral("19800101"), QStringLiteral("4321"));
        ASSERT_TRUE(dialog.btnOKClick());
    }
    EXPECT_EQ(refreshed, 1);
    EXPECT_EQ(a.config.selectedAccount, 2);
    EXPECT_EQ(a.config.selectedIpatCodes,
        (IpatCodes {
            QStringLiteral("INET2222"), QStringLiteral("KANY2222"), QStringLiteral("9876"), QStringLiteral("5432") }));
    EXPECT_EQ(a.config.selectedUmacaCodes, UmacaCodes {});
    IpatAccount stored;
    // Reads the store directly instead of the configuration, which proves that the values were
    // written and not just kept in memory.
    ASSERT_TRUE(TConfig::parseIpatAccountText(a.secret(QStringLiteral("IPATCODE2")), &stored));
    EXPECT_EQ(stored.name, QStringLiteral("サブ, \"口座\""));
    EXPECT_TRUE(stored.selected);
    EXPECT_EQ(stored.parsNo, QStringLiteral("5432"));

    // Another configuration over the same store sees the same accounts.
    TConfig again(a.home.path(), &a.messenger, &a.secrets, fixedNow);
    // Everything this second configuration knows about the accounts comes from load(), as it
    // shares only the folder and the secret store with the first.
    again.load();
    TfrmIpatNinshoCode reopened(&again, &a.messenger, &a.log);
    EXPECT_TRUE(reopened.radUse(2)->isChecked());
    EXPECT_EQ(reopened.edtInetID(2)->text(), QStringLiteral("INET2222"));
    EXPECT_EQ(reopened.edtUmacaCardNo()->text(), QStringLiteral("CARD00000012"));
    EXPECT_FALSE(reopened.radUse(6)->isChecked());
    // Leaves by Cancel so that the log also gets the line for that button, which is looked for at
    // the end.
    reopened.btnCancelClick();

    // Choosing the card moves the selection and its codes.
    TfrmIpatNinshoCode card(&again, &a.messenger, &a.log);
    // The card's codes are not typed again: they come from the store and must pass the checks on
    // OK as loaded. Ticking 6 unticks row 2, so the IPAT codes have to become empty.
    card.radUse(6)->setChecked(true);
    ASSERT_TRUE(card.btnOKClick());
    EXPECT_EQ(again.selectedAccount, 6);
    EXPECT_EQ(again.selectedIpatCodes, IpatCodes {});
    EXPECT_EQ(again.selectedUmacaCodes.cardNo, QStringLiteral("CARD00000012"));

    // The settings are written out before the search, otherwise a code that save() puts into the
    // file would not be found.
    again.save();
    const QString files = everythingInFolder(a.home.path());
    for (const char *code : { "INET2222", "KANY2222", "9876", "5432", "CARD00000012", "4321" })
        EXPECT_FALSE(files.contains(QLatin1String(code))) << code;
    // The log must still tell what the user did: opening the dialog, OK and Cancel each leave a
    // line.
    const QString log = a.log.lines().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("[IPAT認証コード] 起動"))) << qPrintable(log);
    EXPECT_TRUE(log.contains(QStringLiteral("[IPAT認証コード] 「OK」ボタン"))) << qPrintable(log);
    EXPECT_TRUE(log.contains(QStringLiteral("[IPAT認証コード] 「キャンセル」ボタン"))) << qPrintable(log);
}

TEST(IpatNinshoCode, NothingTickedAsksAndNoKeepsTheDialogOpen)
{
    Accounts a;
    // Index 0 is account 1, since the array counts from 0 and the dialog's rows from 1.
    a.config.ipatAccounts[0] = IpatAccount { true, QStringLiteral("旧"), QStringLiteral("AB123456"),
        QStringLiteral("12345678"), QStringLiteral("1234"), QStringLiteral("5678") };
    // Saved and then loaded back, so that selectedAccount becomes 1 by way of the stored tick
    // instead of being set by hand.
    ASSERT_TRUE(a.config.saveVotingAccounts());
    a.config.loadAccountValues();
    ASSERT_EQ(a.config.selectedAccount, 1);

    TfrmIpatNinshoCode dialog(&a.config, &a.messenger, &a.log);
    dialog.show();
    // The group is exclusive, so the only way to none is an untick by code.
    dialog.findChild<QRadioButton *>(QStringLiteral("radUse1"))->group()->setExclusive(false);
    dialog.radUse(1)->setChecked(false);
    // The next question is answered with No. OK then returns false, and the selection in the
    // configuration must still be the old account 1, although the tick is already gone in the
    // dialog.
    a.messenger.answer(false);
    EXPECT_FALSE(dialog.btnOKClick());
    EXPECT_EQ(a.messenger.texts(), QStringList { QStringLiteral("使用する口座が選択されていませんが終了しますか？") });
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(a.config.selectedAccount, 1);

    // The same dialog is used again with Yes, which shows that a refused OK leaves it usable. The
    // selection goes to 0 and the selected codes become empty.
    a.messenger.answer(true);
    EXPECT_TRUE(dialog.btnOKClick());
    EXPECT_EQ(a.config.selectedAccount, 0);
    EXPECT_EQ(a.config.selectedIpatCodes, IpatCodes {});
    // The row itself is kept, only no longer ticked.
    EXPECT_EQ(a.config.ipatAccounts[0].inetId, QStringLiteral("AB123456"));
    EXPECT_FALSE(a.config.ipatAccounts[0].selected);
}

TEST(IpatNinshoCode, CancelChangesNothing)
{
    Accounts a;
    TfrmIpatNinshoCode dialog(&a.config, &a.messenger, &a.log);
    // The row is complete and ticked, so OK would have accepted it. That nothing is stored can
    // therefore only be due to Cancel.
    fillIpat(dialog, 1, QStringLiteral("AB123456"), QStringLiteral("12345678"), QStringLiteral("1234"),
        QStringLiteral("5678"));
    dialog.radUse(1)->setChecked(true);
    dialog.btnCancelClick();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(a.config.selectedAccount, 0);
    EXPECT_TRUE(a.secret(QStringLiteral("IPATCODE1")).isEmpty());
}

// "即PAT入金": without a selected IPAT account the dialog comes first; the
// code switch deletes the library's settings file when the account changes,
// and only then.
TEST(IpatDeposit, OpensTheDialogFirstAndSwitchesCodes)
{
    Accounts a;
    FakeDeposit channel;
    // The deletion is observed through this path. writeSettings puts a file there before each
    // deposit whose effect on it is checked, because a file missing from the start would prove
    // nothing.
    const QString settings = a.config.netvoteSettingsFileName();
    const auto writeSettings = [&] { a.home.writeFile(QStringLiteral("netvotesetting.ini"), "[Paper]\r\n"); };

    int opened = 0;
    // The callback counts its call and then returns false through the comma operator, as if the
    // user had cancelled. The deposit must end with -900 and without a call to the channel.
    EXPECT_EQ(IpatDeposit(
                  a.config, &channel, [&] { return ++opened, false; }, &a.messenger, &a.log),
        -900);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(channel.calls.isEmpty());

    // Fills and ticks account n, then returns what OK returned. It can therefore serve as the
    // callback that opens the dialog or be called directly to change the account beforehand.
    const auto choose = [&](int n, const QString &inet) {
        TfrmIpatNinshoCode dialog(&a.config, &a.messenger, &a.log);
        fillIpat(dialog, n, inet, QStringLiteral("12345678"), QStringLiteral("1234"), QStringLiteral("5678"));
        dialog.radUse(n)->setChecked(true);
        return dialog.btnOKClick();
    };
    // The first deposit goes through the dialog. The channel's code -31805 must come back
    // unchanged, and the settings file is deleted because these codes were not handed over before,
    // even though the deposit itself fails.
    writeSettings();
    channel.result = -31805;
    EXPECT_EQ(IpatDeposit(
                  a.config, &channel, [&] { return choose(1, QStringLiteral("FIRST001")); }, &a.messenger, &a.log),
        -31805);
    ASSERT_EQ(channel.calls.size(), 1);
    EXPECT_EQ(channel.calls[0].inetId, QStringLiteral("FIRST001"));
    EXPECT_FALSE(QFile::exists(settings));

    writeSettings();
    channel.result = 0;
    // An account is selected by now, so the callback must not run; if it did, its false would also
    // end the deposit. The codes equal those of the call before, so the file stays.
    opened = 0;
    EXPECT_EQ(IpatDeposit(
                  a.config, &channel, [&] { return ++opened, false; }, &a.messenger, &a.log),
        0);
    EXPECT_EQ(opened, 0);
    EXPECT_TRUE(QFile::exists(settings)) << "the same codes keep the library's settings";

    // Changes the account outside the deposit. The empty callback is enough afterwards, because a
    // selection exists, and the new codes make the settings file go again.
    ASSERT_TRUE(choose(2, QStringLiteral("SECOND02")));
    EXPECT_EQ(IpatDeposit(a.config, &channel, {}, &a.messenger, &a.log), 0);
    EXPECT_EQ(channel.calls.last().inetId, QStringLiteral("SECOND02"));
    EXPECT_FALSE(QFile::exists(settings));

    // No library: the user is told, nothing is called.
    a.messenger.clear();
    // Returns -900 like a cancelled dialog, but with a message. The list was cleared just before,
    // so the size 1 counts this message alone.
    EXPECT_EQ(IpatDeposit(a.config, nullptr, {}, &a.messenger, &a.log), -900);
    EXPECT_EQ(a.messenger.shown().size(), 1);

    const QString log = a.log.lines().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("[即PAT入金] 結果コード=-31805"))) << qPrintable(log);
    for (const char *code : { "FIRST001", "SECOND02", "12345678" })
        EXPECT_FALSE(everythingInFolder(a.home.path()).contains(QLatin1String(code))) << code;
}

// The menu command: the selected account's deposit reaches the paper library
// of the settings, and the operation log has the result, not the codes.
TEST(IpatDeposit, MenuCommandDepositsThroughThePaperLibrary)
{
    test::MainWindowRig rig;
    // Must be written before the window is built, since the accounts are read during start-up. The
    // leading 1 is the tick, followed by the name and the four codes.
    ASSERT_TRUE(rig.secrets.write(QStringLiteral("IPATCODE1"), QStringLiteral("1,メイン,AB123456,12345678,1234,5678")));
    // The library takes its opening balance and the amount from this file. It would be deleted if
    // the account's codes differed from those last handed over, and the balance expected below
    // would not come out.
    rig.home.writeFile(
        QStringLiteral("netvotesetting.ini"), "[Paper]\r\nStartBalance=50000\r\nDepositAmount=10000\r\n");
    TfrmMain::Environment env = rig.env();
    env.showSplash = false;
    TfrmMain main(env);
    ASSERT_TRUE(main.started());
    registerAutoVoteScreens(main, &rig.secrets);
    // The path is joined at compile time from the build folder. It is set before the command is
    // triggered, so that the deposit loads the paper library.
    main.config()->NetvoteLibrary = QStringLiteral(MIRVEK_BINARY_DIR "/src/libnetvote-paper.so");
    ASSERT_TRUE(main.action(QStringLiteral("actSokuPatNyukin"))->isEnabled());
    // Same codes as last handed over: the library keeps its settings file.
    main.config()->netvoteHandedCodes = main.config()->selectedIpatCodes;
    main.action(QStringLiteral("actSokuPatNyukin"))->trigger();

    SqliteDatabase db;
    ASSERT_TRUE(db.open(rig.home.filePath(QStringLiteral("netvote-paper.db"))));
    SqliteStatement q = db.prepare(QStringLiteral("SELECT inet_id, balance FROM accounts"));
    // Must be an ASSERT, because the columns can be read only while the statement stands on a row.
    ASSERT_EQ(q.step(), SqliteStatement::Step::Row);
    // The book names the account by a digest of its INET-ID, never the code itself.
    EXPECT_EQ(
        q.columnText(0), QString::fromLatin1(QCryptographicHash::hash("AB123456", QCryptographicHash::Sha256).toHex()));
    // The opening balance 50000 plus one deposit of 10000; a second deposit would give 70000.
    EXPECT_EQ(q.columnInt64(1), 60000);
    const QString log = main.errorLog()->lines().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("「即PAT入金」起動"))) << qPrintable(log);
    EXPECT_TRUE(log.contains(QStringLiteral("[即PAT入金] 結果コード=0"))) << qPrintable(log);
    EXPECT_FALSE(log.contains(QStringLiteral("AB123456")));
    // A successful deposit shows no message. If one does appear, its text is printed with the
    // failure.
    EXPECT_TRUE(rig.messenger.texts().isEmpty()) << qPrintable(rig.messenger.texts().join(QLatin1Char('\n')));
    main.close();
}
