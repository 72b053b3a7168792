/*
 * Lists the stored credentials with their secrets masked, or changes one entry from key=value
 * lines on standard input. cmdAccounts() sorts out the arguments, opens the secret store, makes
 * sure the voting entries can be read and loads them into a TConfig before it hands over. Voting
 * accounts are edited in that TConfig and saved together, while mail and provider pairs go
 * straight to the store. Input is parsed and applied in memory first, so an error found before the
 * save leaves the store as it was. The exit code is 2 for bad arguments or input and 1 when the
 * folder, the store or an account check fails.
 */
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>

#include <unistd.h>

#include <cstdio>

#include "app/accountcheck.h"
#include "app/config.h"
#include "app/programfolder.h"
#include "base/messenger.h"
#include "cli/commands.h"
#include "platform/secretstore.h"

namespace mirvek::cli {
namespace {

QString accountsUsage()
{
    return QStringLiteral(
        "使い方: mirvek-cli accounts --home フォルダ list\n"
        "        mirvek-cli accounts --home フォルダ set ipat N|umaca|local|mail|provider A|B|C\n"
        "  投票口座・メール・指数提供元の認証情報を一覧（コードは伏せ字）・設定する。\n"
        "  set は標準入力から key=value の行を読む（コマンド行には書かない：プロセス一覧と履歴に残るため）。\n"
        "  書かなかったキーは今の値のまま、key= で空にする。\n"
        "    ipat N (1..5)  name, inet-id, subscriber, pin, pars, use (1 でこの口座を使用)\n"
        "    umaca          name, card, birthday, pin, use\n"
        "    local          user, password, pin      （楽天銀行）\n"
        "    mail           user, password           （SMTP）\n"
        "    provider A|B|C user, password           （A 競馬探究録WEB, B TALVORIN, C マルチクロス）\n"
        "  値は「IPAT認証コード」画面と同じ規則で検査し、不正なら何も保存しない（終了コード 1）。");
}

// The secret-store names that hold voting accounts; a set rewrites all of them.
const char *const kVotingNames[]
    = { "IPATCODE1", "IPATCODE2", "IPATCODE3", "IPATCODE4", "IPATCODE5", "UMACA", "RAKUTEN" };

// An empty error means the input was accepted. When it is set, map may hold the lines read before
// the bad one and must not be used.
struct Values
{
    QHash<QString, QString> map;
    QString error;
};

// key=value lines; comments (#) and empty lines are skipped. A bad line is
// named by its number only: what was typed may be a secret.
Values readValues(const QByteArray &input, const QStringList &allowed)
{
    Values v;
    const QStringList lines = QString::fromUtf8(input).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        // Only the first "=" separates, so "password=a=b" gives the value "a=b". The key is
        // trimmed and lowercased, but the value is kept as typed, including spaces at either end.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString lineNo = QString::number(i + 1) + QStringLiteral("行目: ");
        if (eq < 0) {
            v.error = lineNo + QStringLiteral("key=value の形ではありません");
            return v;
        }
        const QString key = line.left(eq).trimmed().toLower();
        if (!allowed.contains(key)) {
            v.error
                = lineNo + QStringLiteral("使えないキーです（使えるキー: %1）").arg(allowed.join(QStringLiteral(", ")));
            return v;
        }
        // A repeated key is refused, so neither of two values silently wins.
        if (v.map.contains(key)) {
            v.error = lineNo + QStringLiteral("キー「%1」が2回あります").arg(key);
            return v;
        }
        v.map.insert(key, line.mid(eq + 1));
    }
    // Input of nothing but comments and blank lines is an error too, so a set without any key
    // never gets as far as saving.
    if (v.map.isEmpty())
        v.error = QStringLiteral("標準入力に key=value の行がありません");
    return v;
}

void take(const Values &v, const char *key, QString *field)
{
    // A missing key and an empty value differ: without a "pin" line the field keeps its value,
    // while "pin=" makes it empty.
    const auto it = v.map.constFind(QLatin1String(key));
    if (it != v.map.constEnd())
        *field = it.value();
}

// "use" takes 1 or 0; anything else is refused rather than guessed.
bool takeUse(const Values &v, bool *selected, QString *error)
{
    // Without the key the caller's flag stays as it is and the call succeeds. The value is not
    // trimmed, so "use= 1" is refused.
    const auto it = v.map.constFind(QStringLiteral("use"));
    if (it == v.map.constEnd())
        return true;
    if (it.value() != QLatin1String("1") && it.value() != QLatin1String("0")) {
        *error = QStringLiteral("use は 1 か 0 で指定して下さい");
        return false;
    }
    *selected = it.value() == QLatin1String("1");
    return true;
}

QString masked(const QString &value)
{
    // The dash tells an entry that is not set from one that is set but masked.
    return value.isEmpty() ? QStringLiteral("-") : maskSecret(value);
}

QString accountLabel(int account)
{
    // Account numbers run from 1 to 5 for IPAT, with 6 for UMACA; the IPAT array index is the
    // number less one.
    return account == 6 ? QStringLiteral("UMACA") : QStringLiteral("IPAT%1").arg(account);
}

// The account names and the use marks are the only account values printed as they are; everything
// else passes through masked(). A new field that holds a credential has to do the same.
void list(const TConfig &config, const QString &mailUser, const QString &mailPass, SecretStore &secrets)
{
    printLine(QStringLiteral("保存先: ") + secrets.backendName());
    const auto use = [](bool on) { return on ? QStringLiteral("使用") : QStringLiteral("-"); };
    for (int n = 1; n <= 5; ++n) {
        const IpatAccount &a = config.ipatAccounts[n - 1];
        // The form of arg() with several arguments fills all places in one pass, so an account
        // name that contains "%3" is not itself expanded.
        printLine(QStringLiteral("%1\t%2\t識別名=%3\tINET-ID=%4\t加入者番号=%5\t暗証番号=%6\tP-ARS番号=%7")
                      .arg(accountLabel(n), use(a.selected), a.name, masked(a.inetId), masked(a.kanyushaNo),
                          masked(a.anshoNo), masked(a.parsNo)));
    }
    const UmacaAccount &c = config.umacaAccount;
    printLine(QStringLiteral("UMACA\t%1\t識別名=%2\tカード番号=%3\t生年月日=%4\t暗証番号=%5")
                  .arg(use(c.selected), c.name, masked(c.cardNo), masked(c.birthday), masked(c.anshoNo)));
    const RakutenAccount &r = config.rakutenAccount;
    printLine(QStringLiteral("楽天銀行\tユーザーID=%1\tパスワード=%2\t暗証番号=%3")
                  .arg(masked(r.userId), masked(r.password), masked(r.anshoNo)));
    printLine(QStringLiteral("メール\tアカウント=%1\tパスワード=%2").arg(masked(mailUser), masked(mailPass)));
    const std::pair<const char *, IndexProvider> providers[]
        = { { "A", IndexProvider::A }, { "B", IndexProvider::B }, { "C", IndexProvider::C } };
    for (const auto &[letter, provider] : providers) {
        QString id, pass;
        secrets.read(providerIdName(provider), &id);
        secrets.read(providerPasswordName(provider), &pass);
        printLine(
            QStringLiteral("指数提供元%1\tID=%2\tパスワード=%3").arg(QLatin1String(letter), masked(id), masked(pass)));
    }
}

QByteArray readStandardInput()
{
    // The prompt appears only when a person is typing at a terminal; piped input is read without
    // it.
    if (::isatty(STDIN_FILENO))
        printError(QStringLiteral("key=value を1行ずつ入力し、最後に Ctrl-D を押して下さい。"));
    return readHiddenInput();
}

int setVotingAccount(TConfig &config, const QString &kind, const QString &which, SecretStore &secrets)
{
    // Stays 0 for "local", which has no account number and no "use" key. For example "ipat 3"
    // gives 3 and "umaca" gives 6, and the branches below choose the record to edit by this
    // number.
    int account = 0;
    QStringList allowed;
    if (kind == QLatin1String("ipat")) {
        bool ok = false;
        account = which.toInt(&ok);
        if (!ok || account < 1 || account > 5) {
            printError(QStringLiteral("IPAT口座の番号は 1 から 5 です"));
            return 2;
        }
        allowed = { QStringLiteral("name"), QStringLiteral("inet-id"), QStringLiteral("subscriber"),
            QStringLiteral("pin"), QStringLiteral("pars"), QStringLiteral("use") };
    } else if (kind == QLatin1String("umaca")) {
        account = 6;
        allowed = { QStringLiteral("name"), QStringLiteral("card"), QStringLiteral("birthday"), QStringLiteral("pin"),
            QStringLiteral("use") };
    } else {
        allowed = { QStringLiteral("user"), QStringLiteral("password"), QStringLiteral("pin") };
    }
    // The account number was checked before this, so a wrong one is reported without waiting for
    // input.
    const Values v = readValues(readStandardInput(), allowed);
    if (!v.error.isEmpty()) {
        printError(v.error);
        return 2;
    }

    QString error;
    if (account >= 1 && account <= 5) {
        // A reference into config: the values change in memory at once, and the early returns
        // below are harmless only because nothing is stored before saveVotingAccounts().
        IpatAccount &a = config.ipatAccounts[account - 1];
        take(v, "name", &a.name);
        take(v, "inet-id", &a.inetId);
        take(v, "subscriber", &a.kanyushaNo);
        take(v, "pin", &a.anshoNo);
        take(v, "pars", &a.parsNo);
        bool selected = a.selected;
        if (!takeUse(v, &selected, &error)) {
            printError(error);
            return 2;
        }
        a.selected = selected;
    } else if (account == 6) {
        UmacaAccount &c = config.umacaAccount;
        take(v, "name", &c.name);
        take(v, "card", &c.cardNo);
        take(v, "birthday", &c.birthday);
        take(v, "pin", &c.anshoNo);
        bool selected = c.selected;
        if (!takeUse(v, &selected, &error)) {
            printError(error);
            return 2;
        }
        c.selected = selected;
    } else {
        RakutenAccount &r = config.rakutenAccount;
        take(v, "user", &r.userId);
        take(v, "password", &r.password);
        take(v, "pin", &r.anshoNo);
    }
    // Ticking one account unticks every other, as in the dialog.
    if (account > 0 && v.map.value(QStringLiteral("use")) == QLatin1String("1")) {
        // With "use=1" for account 3 only ipatAccounts[2] stays selected and UMACA is cleared; for
        // account 6 the loop clears all five. "use=0", or no "use" at all, leaves the other
        // accounts alone.
        for (int n = 1; n <= 5; ++n)
            config.ipatAccounts[n - 1].selected = n == account;
        config.umacaAccount.selected = account == 6;
    }

    // The check is given every IPAT account and UMACA, not just the edited one, so the label comes
    // from the check's own account number, and a fault in another account can stop the save.
    const AccountCheck check = checkVotingAccounts(config.ipatAccounts, config.umacaAccount);
    if (!check.ok()) {
        printError(accountLabel(check.account) + QStringLiteral(": ") + check.message);
        return 1;
    }
    config.applyAccountSelection();
    if (!config.saveVotingAccounts(&error)) {
        printError(QStringLiteral("認証情報を保存できませんでした: ") + error);
        return 1;
    }
    // This is only a notice: the values are already saved and the command still succeeds.
    if (!anyAccountSelected(config.ipatAccounts, config.umacaAccount))
        printError(QStringLiteral("注意: 使用する口座が選択されていません（即PAT入金は口座の選択が必要です）"));
    printLine(QStringLiteral("保存しました（%1）").arg(secrets.backendName()));
    return 0;
}

int setPair(SecretStore &secrets, const QString &kind, const QString &which)
{
    const Values v = readValues(readStandardInput(), { QStringLiteral("user"), QStringLiteral("password") });
    if (!v.error.isEmpty()) {
        printError(v.error);
        return 2;
    }
    QString idName, passName;
    IndexProvider provider = IndexProvider::A;
    if (kind == QLatin1String("mail")) {
        idName = QStringLiteral("MAILACCOUNT");
        passName = QStringLiteral("MAILPASS");
    } else {
        // The letter is checked after standard input has been read, so a wrong one is reported
        // only once the input has ended.
        if (which == QLatin1String("A") || which == QLatin1String("a"))
            provider = IndexProvider::A;
        else if (which == QLatin1String("B") || which == QLatin1String("b"))
            provider = IndexProvider::B;
        else if (which == QLatin1String("C") || which == QLatin1String("c"))
            provider = IndexProvider::C;
        else {
            printError(QStringLiteral("登録ID処理区分の指定が不正"));
            return 2;
        }
        idName = providerIdName(provider);
        passName = providerPasswordName(provider);
    }
    QString user, pass, error;
    // The stored pair is read first and the typed values are laid over it, so giving only
    // "password" keeps the user. A failed read stops here, because both entries are written back
    // below and an unread one would be overwritten.
    if (!secrets.read(idName, &user, &error) || !secrets.read(passName, &pass, &error)) {
        printError(QStringLiteral("認証情報を読めませんでした: ") + error);
        return 1;
    }
    take(v, "user", &user);
    take(v, "password", &pass);
    // Mail has no provider rules to meet, so its pair is stored as typed.
    if (kind != QLatin1String("mail")) {
        const AccountCheck check = checkProviderAccount(provider, user, pass);
        if (!check.ok()) {
            printError(check.message);
            return 1;
        }
    }
    if (!secrets.write(idName, user, &error) || !secrets.write(passName, pass, &error)) {
        printError(QStringLiteral("認証情報を保存できませんでした: ") + error);
        return 1;
    }
    printLine(QStringLiteral("保存しました（%1）").arg(secrets.backendName()));
    return 0;
}

} // namespace

int cmdAccounts(QStringList args)
{
    if (takeFlag(args, QStringLiteral("--help")) || takeFlag(args, QStringLiteral("-h"))) {
        printLine(accountsUsage());
        return 0;
    }
    // Options are taken out of args before the verb is read, so what remains is positional and
    // --home may stand anywhere on the line.
    ProgramFolder folder(takeOption(args, QStringLiteral("--home")));
    const QString home = folder.root();
    const QString verb = args.isEmpty() ? QString() : args.takeFirst();
    QString kind, which;
    if (verb == QLatin1String("set")) {
        kind = args.isEmpty() ? QString() : args.takeFirst();
        // Only these two kinds take a further word, and for them it is required.
        if (kind == QLatin1String("ipat") || kind == QLatin1String("provider"))
            which = args.isEmpty() ? QString() : args.takeFirst();
        const QStringList kinds = { QStringLiteral("ipat"), QStringLiteral("umaca"), QStringLiteral("local"),
            QStringLiteral("mail"), QStringLiteral("provider") };
        if (!kinds.contains(kind)
            || ((kind == QLatin1String("ipat") || kind == QLatin1String("provider")) && which.isEmpty())) {
            printError(accountsUsage());
            return 2;
        }
    } else if (verb != QLatin1String("list")) {
        printError(accountsUsage());
        return 2;
    }
    // Whatever is left over is refused, not ignored: "list x" and "set umaca 2" both end here with
    // code 2.
    if (!args.isEmpty()) {
        printError(accountsUsage());
        return 2;
    }
    if (!QDir(home).exists()) {
        printError(QStringLiteral("プログラムフォルダがありません: ") + home);
        return 1;
    }

    QString notice, warning;
    const std::unique_ptr<SecretStore> secrets
        = openSecretStore(readSecretStoreChoice(folder.iniFile()), &notice, &warning);
    // Every voting account is rewritten by a set: a store that cannot be read
    // now would have its other accounts replaced by empty ones.
    QString error;
    // This runs before the verb is acted on, so an unreadable voting entry also stops list, as
    // well as a set of mail or provider.
    for (const char *name : kVotingNames) {
        QString ignored;
        if (!secrets->read(QLatin1String(name), &ignored, &error)) {
            printError(QStringLiteral("認証情報を読めませんでした: ") + error);
            return 1;
        }
    }
    ConsoleMessenger messenger;
    // config is handed plain pointers to the messenger and the store. It is declared after both,
    // so it is destroyed first and never outlives them.
    TConfig config(home, &messenger, secrets.get());
    config.loadAccountValues();

    if (verb == QLatin1String("list")) {
        QString mailUser, mailPass;
        secrets->read(QStringLiteral("MAILACCOUNT"), &mailUser);
        secrets->read(QStringLiteral("MAILPASS"), &mailPass);
        // For list a store warning is shown and the listing goes on; a set is stricter and stops
        // below.
        if (!warning.isEmpty())
            printError(warning);
        list(config, mailUser, mailPass, *secrets);
        return 0;
    }
    // Values written to a store that is not persistent would be gone when this process ends, so a
    // set refuses before it reads any input.
    if (!secrets->isPersistent()) {
        printError(warning.isEmpty() ? memorySecretStoreWarning() : warning);
        return 1;
    }
    if (kind == QLatin1String("mail") || kind == QLatin1String("provider"))
        return setPair(*secrets, kind, which);
    return setVotingAccount(config, kind, which, *secrets);
}

} // namespace mirvek::cli
