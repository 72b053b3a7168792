/*
 * Runs the "accounts" command of mirvek-cli as a separate process and checks its exit code, its
 * output and what it stored. AccountsCli gives each test a program folder and a configuration
 * folder of its own; run() pipes key=value lines to the command, and secret() opens the store file
 * directly, so stored values are checked without relying on the masked list. The terminal test
 * starts the process itself, since it needs a pseudo-terminal as standard input where run() uses a
 * pipe.
 */
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/secretstore.h"
#include "testsupport.h"

using namespace mirvek;

namespace {

struct Result
{
    // Remains -1 when the program times out or crashes, so a test expecting 0, 1 or 2 fails in
    // both cases.
    int code = -1;
    QString out, err;
};

// A program folder whose settings keep the secrets in the user's file, and a
// configuration folder of its own so the test never touches the real user's.
struct AccountsCli
{
    test::TempProgramFolder home;
    QTemporaryDir configHome;

    AccountsCli() { home.writeFile(QStringLiteral("mirvek.ini"), "[Platform]\r\nSecretStore=file\r\n"); }

    Result run(const QStringList &args, const QByteArray &input = {}) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Must name the same folder that secret() reads from; the rest of the environment is
        // inherited.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome.path());
        p.setProcessEnvironment(env);
        p.start(test::builtProgramPath(QStringLiteral("mirvek-cli")),
            QStringList { QStringLiteral("accounts"), QStringLiteral("--home"), home.path() } + args);
        p.write(input);
        // Sends end of input. Without it, a command that reads its input to the end would hang
        // until the timeout, even when there is nothing to send.
        p.closeWriteChannel();
        Result r;
        // On a timeout the default Result is returned, and the QProcess destructor kills the
        // child.
        if (!p.waitForFinished(60000))
            return r;
        // The exit code is meaningful only after a normal exit, so a crash is reported as -1.
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    QString secret(const QString &name) const
    {
        // Opened anew on each call, so the value comes from the file as the last command left it.
        FileSecretStore store(configHome.filePath(QStringLiteral("mirvek/secrets.json")));
        QString v;
        store.read(name, &v);
        return v;
    }
    QString list() const { return run({ QStringLiteral("list") }).out; }
};

// Builds the arguments after "accounts --home". The second part is left out for kinds with a
// single account: set("umaca") gives "set umaca", set("ipat", "1") gives "set ipat 1".
QStringList set(const char *kind, const char *which = nullptr)
{
    QStringList a { QStringLiteral("set"), QString::fromLatin1(kind) };
    if (which)
        a << QString::fromLatin1(which);
    return a;
}

QString folderText(const QString &root)
{
    QString all;
    // Hidden files are included, so a secret written to a dot file would be found too.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += QString::fromLatin1(f.readAll());
    }
    return all;
}

} // namespace

// Values come from standard input, are checked with the account dialog's
// rules and land in the secret store; the list shows them masked; nothing of
// them reaches the program folder.
TEST(AccountsCommand, SetListAndMasking)
{
    AccountsCli cli;
    // The input mixes both line endings with a comment and a blank line, all of which must be
    // accepted. The record is stored in the order use, name, INET-ID, subscriber number, PIN,
    // P-ARS, whatever the order of the lines.
    Result r = cli.run(set("ipat", "1"),
        "name=メイン\ninet-id=AB123456\r\nsubscriber=12345678\n# comment\n\npin=1234\npars=5678\nuse=1\n");
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(cli.secret(QStringLiteral("IPATCODE1")), QStringLiteral("1,メイン,AB123456,12345678,1234,5678"));

    // Keys left out keep their values.
    r = cli.run(set("ipat", "1"), "name=本口座\n");
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_EQ(cli.secret(QStringLiteral("IPATCODE1")), QStringLiteral("1,本口座,AB123456,12345678,1234,5678"));

    ASSERT_EQ(cli.run(set("local"), "user=rakuten-user\npassword=rakuten-pass\npin=4455\n").code, 0);
    ASSERT_EQ(cli.run(set("mail"), "user=mailer@example.jp\npassword=smtp-secret\n").code, 0);
    ASSERT_EQ(cli.run(set("provider", "B"), "user=talvorin@example.jp\npassword=talpass1\n").code, 0);
    EXPECT_EQ(cli.secret(QStringLiteral("MAILPASS")), QStringLiteral("smtp-secret"));
    EXPECT_EQ(cli.secret(QStringLiteral("TalvorinID")), QStringLiteral("talvorin@example.jp"));
    // The trailing comma belongs to the stored form: a fourth field follows the PIN and is empty
    // here.
    EXPECT_EQ(cli.secret(QStringLiteral("RAKUTEN")), QStringLiteral("rakuten-user,rakuten-pass,4455,"));

    // The card ticked for use unticks the IPAT account.
    r = cli.run(set("umaca"), "name=カード\ncard=CARD00000012\nbirthday=19800101\npin=9999\nuse=1\n");
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    EXPECT_TRUE(cli.secret(QStringLiteral("IPATCODE1")).startsWith(QLatin1String("0,")));

    const QString list = cli.list();
    // A mask has as many asterisks as the value has characters, 8 for AB123456 and 4 for 1234.
    // Names are shown in clear, and a field without a value appears as "-", as for IPAT2 below.
    EXPECT_TRUE(list.contains(QStringLiteral("IPAT1\t-\t識別名=本口座\tINET-ID=********\t加入者番号=********\t"
                                             "暗証番号=****\tP-ARS番号=****")))
        << qPrintable(list);
    EXPECT_TRUE(list.contains(QStringLiteral("UMACA\t使用\t識別名=カード\tカード番号=************")))
        << qPrintable(list);
    EXPECT_TRUE(list.contains(QStringLiteral("IPAT2\t-\t識別名=\tINET-ID=-"))) << qPrintable(list);
    EXPECT_TRUE(list.contains(QStringLiteral("指数提供元B\tID=*******************\tパスワード=********")))
        << qPrintable(list);
    // The account names are left out, since the list is meant to show them.
    const QStringList secrets = { QStringLiteral("AB123456"), QStringLiteral("12345678"), QStringLiteral("5678"),
        QStringLiteral("CARD00000012"), QStringLiteral("19800101"), QStringLiteral("9999"),
        QStringLiteral("rakuten-user"), QStringLiteral("rakuten-pass"), QStringLiteral("4455"),
        QStringLiteral("mailer@example.jp"), QStringLiteral("smtp-secret"), QStringLiteral("talpass1") };
    // Read after all the commands have run, so it covers whatever any of them wrote to the program
    // folder.
    const QString folder = folderText(cli.home.path());
    for (const QString &s : secrets) {
        EXPECT_FALSE(list.contains(s)) << qPrintable(s);
        EXPECT_FALSE(folder.contains(s)) << qPrintable(s);
    }
}

// Refused input: the dialog's message (or the usage), the right status, and
// nothing stored. A line that is not key=value is named by its number only,
// since it may hold a secret.
TEST(AccountsCommand, RefusesBadValuesAndStoresNothing)
{
    AccountsCli cli;
    // One account is stored and in use beforehand, so the snapshots would also reveal a refused
    // command that unticked it. The refused card entries ask for use=1, which on success would do
    // just that.
    ASSERT_EQ(cli.run(set("ipat", "1"), "inet-id=AB123456\nsubscriber=12345678\npin=1234\npars=5678\nuse=1\n").code, 0);
    const QStringList names = { QStringLiteral("IPATCODE1"), QStringLiteral("IPATCODE2"), QStringLiteral("IPATCODE3"),
        QStringLiteral("UMACA"), QStringLiteral("TalvorinPass"), QStringLiteral("TankyuID") };
    const auto snapshot = [&] {
        QStringList values;
        for (const QString &name : names)
            values << cli.secret(name);
        return values;
    };
    const QStringList before = snapshot();
    ASSERT_TRUE(before[0].startsWith(QLatin1String("1,")));

    // Status 1 means the values broke a dialog rule, such as an INET-ID of 7 characters instead of
    // 8. Status 2 means the command or its input could not be understood: an unknown kind, number
    // or key, a repeated key, or no input at all.
    const struct
    {
        // The last case passes a value as an argument instead of on standard input, which must be
        // answered with the usage text.
        QStringList args;
        const char *input;
        int code;
        // Part of the expected error text. Where several fields are wrong, the first one checked
        // is reported: a lone "pin=12345" is refused for its missing INET-ID, and a short provider
        // ID comes before a short password.
        const char *message;
    } cases[] = {
        { set("ipat", "2"), "inet-id=AB12345\nsubscriber=12345678\npin=1234\npars=5678\n", 1,
            "IPAT2: INET-IDは8文字でなければなりません" },
        { set("ipat", "2"), "pin=12345\n", 1, "IPAT2: INET-IDは8文字でなければなりません" },
        { set("ipat", "3"), "name=予備\nuse=1\n", 1, "IPAT3: 選択された口座の項目に不備があります" },
        { set("umaca"), "card=CARD0000001\nbirthday=19800101\npin=9999\nuse=1\n", 1,
            "UMACA: カード番号は12文字でなければなりません" },
        { set("umaca"), "card=CARD00000012\nbirthday=1980010\npin=9999\nuse=1\n", 1,
            "UMACA: 生年月日は8文字でなければなりません" },
        { set("provider", "B"), "user=talvorin@example.jp\npassword=12345\n", 1, "パスワードの桁数が不正です" },
        { set("provider", "A"), "user=abc\npassword=12345\n", 1, "IDの桁数が不正です" },
        { set("provider", "D"), "user=abcd\npassword=12345\n", 2, "登録ID処理区分の指定が不正" },
        { set("ipat", "6"), "name=x\n", 2, "IPAT口座の番号は 1 から 5 です" },
        { set("ipat", "2"), "colour=red\n", 2, "使えないキーです" },
        { set("ipat", "2"), "pin=1\npin=2\n", 2, "キー「pin」が2回あります" },
        { set("ipat", "2"), "use=yes\n", 2, "use は 1 か 0 で指定して下さい" },
        { set("ipat", "2"), "", 2, "標準入力に key=value の行がありません" },
        { set("ipat", "2"), "name=x\nSECRETPIN\n", 2, "2行目: key=value の形ではありません" },
        { set("nothing"), "name=x\n", 2, "使い方:" },
        { { QStringLiteral("set"), QStringLiteral("ipat"), QStringLiteral("2"), QStringLiteral("inet-id=AB123456") },
            "", 2, "使い方:" },
    };
    for (const auto &c : cases) {
        // Names the failing case in the test output, since all of them share the same checks.
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString() + " < " + c.input);
        const Result r = cli.run(c.args, c.input);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << qPrintable(r.err);
        EXPECT_FALSE(r.err.contains(QLatin1String("SECRETPIN")));
        // Compared after each case, so a partial write is pinned to the command that caused it.
        EXPECT_EQ(snapshot(), before);
    }
}

// Typed on a terminal, the values do not show there, and the terminal has its
// echo back when the command ends.
TEST(AccountsCommand, TypedValuesDoNotShowOnTheTerminal)
{
    AccountsCli cli;
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // A failed ASSERT returns from the test at once, so the descriptor is closed by a guard.
    const auto closeMaster = qScopeGuard([master] { ::close(master); });
    // The slave side can be opened only after both grantpt() and unlockpt() have succeeded.
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    // On Linux the master reports the settings it shares with the slave, so the child's change of
    // echo is visible from here.
    const auto echoOn = [master] {
        termios t {};
        return ::tcgetattr(master, &t) == 0 && (t.c_lflag & ECHO) != 0;
    };
    // Echo has to be on at the start, or the wait below would end before the command had switched
    // anything.
    ASSERT_TRUE(echoOn());

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), cli.configHome.path());
    p.setProcessEnvironment(env);
    // The child gets the slave side as its standard input, so it sees a real terminal and not a
    // pipe. This has to be set before start().
    p.setStandardInputFile(QString::fromLocal8Bit(::ptsname(master)));
    p.start(test::builtProgramPath(QStringLiteral("mirvek-cli")),
        { QStringLiteral("accounts"), QStringLiteral("--home"), cli.home.path(), QStringLiteral("set"),
            QStringLiteral("mail") });
    ASSERT_TRUE(p.waitForStarted());
    // Typing before the echo is off would be shown, and then thrown away by the switch.
    for (int i = 0; i < 3000 && echoOn() && p.state() == QProcess::Running; ++i)
        p.waitForFinished(10);
    ASSERT_FALSE(echoOn());
    // The final byte is Ctrl-D, which the terminal turns into end of input. It has to follow a
    // newline, because in the middle of a line it would only hand over the text typed so far.
    const QByteArray typed = "user=typed-user@example.jp\npassword=typed-secret\n\x04";
    ASSERT_EQ(::write(master, typed.constData(), static_cast<size_t>(typed.size())), typed.size());
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_EQ(cli.secret(QStringLiteral("MAILPASS")), QStringLiteral("typed-secret"));

    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    QByteArray shown;
    char buffer[512];
    // The master is non-blocking by now, so read() returns -1 once the output is drained instead
    // of waiting for more, and the loop ends.
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, n);
    EXPECT_FALSE(shown.contains("typed-secret")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("typed-user")) << shown.toStdString();
    // Checked after the command has exited, since the terminal keeps whatever settings it was left
    // with.
    EXPECT_TRUE(echoOn());
}
