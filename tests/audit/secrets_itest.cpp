// Secrets audit: a demo run with every account set to a value of its own
// (five IPAT accounts, the UMACA card, the local betting account, the mail
// account and the three index providers), then every file the programs left
// in the program folder and the configuration folder, every program's
// standard output and error, and every mail are searched for each value in
// the encodings a leak would take. The secret store itself is the one place
// the values may be, readable only by the user.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <iostream>

#include <sys/stat.h>

#include "autovote/autohandleconfig.h"
#include "autovote/autohandlejoken.h"
#include "autovote/conditionfile.h"
#include "base/inifile.h"
#include "base/sjis.h"
#include "smtpsink.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

// The name is what a failure message prints, so a hit can be traced to its account without the
// value itself being shown.
struct Secret
{
    QString name;
    QString value;
};

struct Encoded
{
    const char *label;
    QByteArray bytes;
};

// Builds the byte forms of one value that the final search looks for. Letters and digits pass
// through percent-encoding unchanged, so for a value such as a PIN the first two entries are the
// same bytes and one plain occurrence counts more than once. An address differs, since its @
// becomes %40.
QList<Encoded> encodings(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    QList<Encoded> out { { "as is", utf8 }, { "URL-encoded", QUrl::toPercentEncoding(value) },
        { "base64", utf8.toBase64() }, { "base64url", utf8.toBase64(QByteArray::Base64UrlEncoding) },
        { "Shift-JIS", sjis::fromUnicode(value) },
        { "UTF-16LE",
            QByteArray(reinterpret_cast<const char *>(value.utf16()), static_cast<qsizetype>(value.size() * 2)) } };
    return out;
}

/** A program's run: what it printed counts as a place the secrets must not reach. */
struct Place
{
    QString name;
    QByteArray bytes;
};

// Owns the temporary folders and the environment that the started programs share, and gathers what
// they print. A caller uses run() or cli() for programs that end by themselves, and the pair
// startServer() and stopServer() for those that keep running. A server's output reaches outputs()
// only through stopServer().
class DemoRun
{
public:
    DemoRun()
    {
        m_env = QProcessEnvironment::systemEnvironment();
        // Points the programs at a temporary configuration folder, so that the run neither reads
        // nor changes the settings of the user who starts the test. The secret store is later
        // looked up below this same folder.
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
        m_env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    }
    QString home() const { return m_home.path(); }
    QString config() const { return m_config.path(); }
    const QList<Place> &outputs() const { return m_outputs; }

    /** Runs a program of the build to its end; its exit code (-1: killed or timed out). */
    int run(const QString &program, const QStringList &args, const QByteArray &input = {})
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(builtProgramPath(program), args);
        p.write(input);
        // Closing the channel gives the program an end of file once the input is written. Without
        // it, a program that reads standard input to its end would wait until the timeout.
        p.closeWriteChannel();
        // The limit is in milliseconds, so 300000 allows five minutes.
        const bool finished = p.waitForFinished(300000);
        if (!finished) {
            p.kill();
            // Waits again after the kill, so that the process is really gone before its remaining
            // output is read and p is destroyed.
            p.waitForFinished();
        }
        // value(0) yields an empty string for an empty argument list, where indexing would be out
        // of range.
        const QString name = program + QLatin1Char(' ') + args.value(0);
        m_outputs.append({ name + QStringLiteral(" (stdout)"), p.readAllStandardOutput() });
        m_outputs.append({ name + QStringLiteral(" (stderr)"), p.readAllStandardError() });
        // Joins the two entries just appended, standard output first and standard error after it.
        // It has to follow both appends, because it picks them by their position from the end of
        // the list.
        m_last = QString::fromUtf8(m_outputs[m_outputs.size() - 2].bytes + m_outputs.last().bytes);
        // A program that crashed also gives -1, since its exit code means nothing then.
        return finished && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // Runs mirvek-cli on the demo's program folder. The option goes in right after the subcommand,
    // so "accounts list" becomes "accounts --home <folder> list". The list must therefore hold at
    // least the subcommand.
    int cli(const QStringList &args, const QByteArray &input = {})
    {
        QStringList a = args;
        a.insert(1, QStringLiteral("--home"));
        a.insert(2, home());
        return run(QStringLiteral("mirvek-cli"), a, input);
    }
    QString last() const { return m_last; }

    /** A server program started for the run (index providers, voting site): its first address line. */
    QString startServer(QProcess &p, const QString &program, const QStringList &args)
    {
        p.setProcessEnvironment(m_env);
        p.start(builtProgramPath(program), args);
        static const QRegularExpression urlRe(QStringLiteral("http://127\\.0\\.0\\.1:\\d+/?"));
        // Output can arrive in several chunks, so the text is accumulated and the whole of it is
        // matched after each read.
        QByteArray seen;
        while (p.waitForReadyRead(60000)) {
            seen += p.readAllStandardOutput();
            const QRegularExpressionMatch m = urlRe.match(QString::fromUtf8(seen));
            if (m.hasMatch()) {
                // Reading has already drained these bytes from the process. They are kept here so
                // that stopServer() can put them in front of whatever is printed later.
                m_serverOutput[&p] = seen;
                return m.captured(0);
            }
        }
        return {};
    }
    void stopServer(QProcess &p, const QString &name)
    {
        // The process is ended by force and waited for, which makes the output read below
        // complete.
        p.kill();
        p.waitForFinished();
        // take() also removes the entry, so a later process object at the same address can't
        // inherit old output.
        m_outputs.append({ name + QStringLiteral(" (stdout)"), m_serverOutput.take(&p) + p.readAllStandardOutput() });
        m_outputs.append({ name + QStringLiteral(" (stderr)"), p.readAllStandardError() });
    }

private:
    TempProgramFolder m_home;
    QTemporaryDir m_config;
    QProcessEnvironment m_env;
    QList<Place> m_outputs;
    // Start-up output of the running servers, keyed by process object, from startServer() until
    // stopServer() collects it.
    QHash<QProcess *, QByteArray> m_serverOutput;
    // Output of the latest run() only, for failure messages. Starting or stopping a server leaves
    // it as it was, and the next run() overwrites it.
    QString m_last;
};

// Reads the files below root into memory, hidden ones and those in subfolders included. Entries in
// skip are compared as whole paths relative to root, so a file of the same name in another folder
// is still read.
QList<Place> filesBelow(const QString &root, const QString &label, const QStringList &skip = {})
{
    QList<Place> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        if (skip.contains(relative))
            continue;
        QFile f(path);
        // A file that can't be opened fails the test but doesn't stop the walk, so it can't drop
        // out of the search unnoticed.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        out.append({ label + relative, f.readAll() });
    }
    return out;
}

/**
 * Whether the bytes hold the value. A value of a few digits (a PIN) turns up
 * inside any long number of the race data, so it counts only standing alone:
 * not next to a letter, a digit or a decimal point.
 */
bool holds(const QByteArray &bytes, const QByteArray &value)
{
    // The length is that of the encoded bytes, not of the original value. A four-digit PIN is held
    // to the standalone rule as plain text, but its base64 and UTF-16 forms are 8 bytes long and
    // match anywhere.
    if (value.size() >= 6)
        return bytes.contains(value);
    const auto joins
        = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.'; };
    // Moves on by one byte after a rejected match, so a later or overlapping occurrence is still
    // tested. For 5739, "15739" and "5739.5" are rejected, while "pin=5739" and a match at either
    // end of the bytes count.
    for (qsizetype at = bytes.indexOf(value); at >= 0; at = bytes.indexOf(value, at + 1)) {
        const qsizetype end = at + value.size();
        if ((at == 0 || !joins(bytes[at - 1])) && (end == bytes.size() || !joins(bytes[end])))
            return true;
    }
    return false;
}

// Forms the standard input for "accounts set": one key=value pair per line, with the last line
// ended as well.
QByteArray keyValues(const QStringList &pairs)
{
    return (pairs.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

} // namespace

// The steps depend on their order: accounts are stored first, then data is made and imported, then
// the programs that use the accounts run, and only then is everything searched. ASSERT is used
// where later steps would be pointless after a failure, EXPECT where the audit can still go on.
TEST(SecretsAudit, NoAccountValueLeavesTheSecretStore)
{
    // Values no race data, code or text of the program would hold by chance.
    QList<Secret> secrets;
    // These formulas are repeated where the accounts are typed in below. For i = 1 the PIN is 8170
    // + 1 = 8171 in both places. If only one side changes, the check of the store's contents
    // fails.
    for (int i = 1; i <= 5; ++i) {
        secrets.append({ QStringLiteral("IPAT%1 INET-ID").arg(i), QStringLiteral("QZIPAT0%1").arg(i) });
        secrets.append({ QStringLiteral("IPAT%1 加入者番号").arg(i), QStringLiteral("7310400%1").arg(i) });
        secrets.append({ QStringLiteral("IPAT%1 暗証番号").arg(i), QString::number(8170 + i) });
        secrets.append({ QStringLiteral("IPAT%1 P-ARS番号").arg(i), QString::number(9260 + i) });
    }
    const QString card = QStringLiteral("UMCA7Q3X9K2W"), birthday = QStringLiteral("19530917"),
                  cardPin = QStringLiteral("6203");
    secrets.append({ QStringLiteral("UMACA カード番号"), card });
    secrets.append({ QStringLiteral("UMACA 生年月日"), birthday });
    secrets.append({ QStringLiteral("UMACA 暗証番号"), cardPin });
    // The three local values appear again as literals in the "accounts set local" call and have to
    // stay equal to them.
    secrets.append({ QStringLiteral("地方 ユーザー"), QStringLiteral("rakuten-audit-user") });
    secrets.append({ QStringLiteral("地方 パスワード"), QStringLiteral("rakuten-audit-pw") });
    secrets.append({ QStringLiteral("地方 暗証番号"), QStringLiteral("5739") });
    const QString mailUser = QStringLiteral("audit-mailer@example.test"), mailPass = QStringLiteral("smtp-Audit-9Q");
    secrets.append({ QStringLiteral("メール アカウント"), mailUser });
    secrets.append({ QStringLiteral("メール パスワード"), mailPass });
    const QStringList providerIds { QStringLiteral("tankyu-audit-id"), QStringLiteral("talvorin-audit@example.test"),
        QStringLiteral("multicross-audit-id") };
    const QStringList providerPasses { QStringLiteral("tkAuditPw1"), QStringLiteral("tvAuditPw2"),
        QStringLiteral("mcAuditPw3") };
    for (int i = 0; i < 3; ++i) {
        // Adding i to the letter names the providers A, B and C for i = 0, 1 and 2, the same
        // letters that are passed to "accounts set provider" below.
        secrets.append({ QStringLiteral("指数提供元%1 ID").arg(QChar(u'A' + i)), providerIds[i] });
        secrets.append({ QStringLiteral("指数提供元%1 パスワード").arg(QChar(u'A' + i)), providerPasses[i] });
    }

    DemoRun demo;
    const QString h = demo.home();
    ASSERT_EQ(demo.cli({ QStringLiteral("init") }), 0) << demo.last().toStdString();
    {
        IniFile ini(QDir(h).filePath(QStringLiteral("mirvek.ini")));
        ASSERT_TRUE(ini.load());
        // Chooses the file store before the first account is entered, because the test later opens
        // that file to check its mode and contents.
        ini.writeString(QStringLiteral("Platform"), QStringLiteral("SecretStore"), QStringLiteral("file"));
        ASSERT_TRUE(ini.save());
    }
    // The accounts, through the command a user types them into.
    for (int i = 1; i <= 5; ++i) {
        // The values go in through standard input and not as arguments. Only account 1 gets use=1;
        // the other four are stored, and searched for, all the same.
        ASSERT_EQ(
            demo.cli({ QStringLiteral("accounts"), QStringLiteral("set"), QStringLiteral("ipat"), QString::number(i) },
                keyValues({ QStringLiteral("name=口座%1").arg(i), QStringLiteral("inet-id=QZIPAT0%1").arg(i),
                    QStringLiteral("subscriber=7310400%1").arg(i), QStringLiteral("pin=%1").arg(8170 + i),
                    QStringLiteral("pars=%1").arg(9260 + i), QStringLiteral("use=%1").arg(i == 1 ? 1 : 0) })),
            0)
            << demo.last().toStdString();
    }
    ASSERT_EQ(demo.cli({ QStringLiteral("accounts"), QStringLiteral("set"), QStringLiteral("umaca") },
                  keyValues({ QStringLiteral("name=カード"), QStringLiteral("card=") + card,
                      QStringLiteral("birthday=") + birthday, QStringLiteral("pin=") + cardPin })),
        0)
        << demo.last().toStdString();
    ASSERT_EQ(demo.cli({ QStringLiteral("accounts"), QStringLiteral("set"), QStringLiteral("local") },
                  keyValues({ QStringLiteral("user=rakuten-audit-user"), QStringLiteral("password=rakuten-audit-pw"),
                      QStringLiteral("pin=5739") })),
        0)
        << demo.last().toStdString();
    ASSERT_EQ(demo.cli({ QStringLiteral("accounts"), QStringLiteral("set"), QStringLiteral("mail") },
                  keyValues({ QStringLiteral("user=") + mailUser, QStringLiteral("password=") + mailPass })),
        0)
        << demo.last().toStdString();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(demo.cli({ QStringLiteral("accounts"), QStringLiteral("set"), QStringLiteral("provider"),
                               QString(QChar(u'A' + i)) },
                      keyValues({ QStringLiteral("user=") + providerIds[i],
                          QStringLiteral("password=") + providerPasses[i] })),
            0)
            << demo.last().toStdString();
    }
    // The listing is run for its output, which joins the places searched at the end.
    ASSERT_EQ(demo.cli({ QStringLiteral("accounts"), QStringLiteral("list") }), 0);

    // The data: a generated weekend, imported as it stood on Sunday morning, and a backtest.
    ASSERT_EQ(demo.run(QStringLiteral("mirvek-feedgen"),
                  { QStringLiteral("--home"), h, QStringLiteral("--from"), QStringLiteral("20240106"),
                      QStringLiteral("--to"), QStringLiteral("20240107"), QStringLiteral("--courses"),
                      QStringLiteral("06,44"), QStringLiteral("--realtime-day"), QStringLiteral("20240107") }),
        0)
        << demo.last().toStdString();
    ASSERT_EQ(demo.cli({ QStringLiteral("import"), QStringLiteral("--clock"), QStringLiteral("202401070700") }), 0)
        << demo.last().toStdString();
    ASSERT_EQ(demo.cli({ QStringLiteral("simulate"), QStringLiteral("--conditions"),
                  QStringLiteral(MIRVEK_SOURCE_DIR "/data/demo/デモ中央馬連.sim"), QStringLiteral("--csv"),
                  QDir(h).filePath(QStringLiteral("simulation.csv")), QStringLiteral("--html"),
                  QDir(h).filePath(QStringLiteral("simulation.html")) }),
        0)
        << demo.last().toStdString();

    // The index providers, played by the generator on a world of their own, know the same accounts.
    TempProgramFolder world;
    ASSERT_EQ(demo.run(QStringLiteral("mirvek-feedgen"),
                  { QStringLiteral("--home"), world.path(), QStringLiteral("--from"), QStringLiteral("20240106"),
                      QStringLiteral("--to"), QStringLiteral("20240114"), QStringLiteral("--courses"),
                      QStringLiteral("06"), QStringLiteral("--realtime-day"), QStringLiteral("none") }),
        0);
    {
        IniFile ini(world.filePath(QStringLiteral("provider.ini")));
        // The rows must follow the order of providerIds and providerPasses, since one index
        // selects from all three.
        const char *keys[3][2]
            = { { "TankyuID", "TankyuPass" }, { "TalvorinID", "TalvorinPass" }, { "MultiCrossID", "MultiCrossPass" } };
        for (int i = 0; i < 3; ++i) {
            ini.writeString(QStringLiteral("Accounts"), QLatin1String(keys[i][0]), providerIds[i]);
            ini.writeString(QStringLiteral("Accounts"), QLatin1String(keys[i][1]), providerPasses[i]);
        }
        ASSERT_TRUE(ini.save());
    }
    // If an assertion leaves the test early, the destructor of QProcess kills the server, so it
    // doesn't outlive the run.
    QProcess serve;
    const QString providers = demo.startServer(
        serve, QStringLiteral("mirvek-feedgen"), { QStringLiteral("serve"), QStringLiteral("--home"), world.path() });
    ASSERT_FALSE(providers.isEmpty());
    // Items of every provider and of the maker's server, each behind its account.
    QString indexOut;
    // Failures are counted and not asserted inside the loop. That way the remaining items are
    // still tried, the server is stopped and its output recorded, and one message then shows the
    // output of the items that failed.
    int indexFailures = 0;
    for (const char *item : { "ARWJRA", "NPQJRA", "HITJRA", "MRWJRA", "TMOJRA", "PLXJRA", "VTXJRA", "ARWNAN" }) {
        if (demo.cli({ QStringLiteral("index"), QStringLiteral("--item"), QLatin1String(item), QStringLiteral("--past"),
                QStringLiteral("202401"), QStringLiteral("--server"), providers })
            != 0) {
            ++indexFailures;
            indexOut += demo.last();
        }
    }
    demo.stopServer(serve, QStringLiteral("mirvek-feedgen serve"));
    ASSERT_EQ(indexFailures, 0) << indexOut.toStdString();

    // The race day: mail with a login to the test's server, paper IPAT votes,
    // the card at the local voting site and the local races through the feed.
    SmtpSink sink;
    // The sink gets the same user and password as the stored mail account, so mail is sent with a
    // real login and the values actually travel through the program.
    sink.requireLogin(mailUser, mailPass);
    ASSERT_NE(sink.listen(), 0);
    QProcess site;
    // The site is started with the card data that was stored for the UMACA account, so the two
    // sides agree.
    const QString siteUrl = demo.startServer(site, QStringLiteral("mirvek-votesite"),
        { QStringLiteral("--card"), card, QStringLiteral("--birth"), birthday, QStringLiteral("--pin"), cardPin,
            QStringLiteral("--balance"), QStringLiteral("10000000"), QStringLiteral("--no-notices") });
    ASSERT_FALSE(siteUrl.isEmpty());
    {
        QFile ini(QDir(h).filePath(QStringLiteral("cardvote.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        const QString origin = siteUrl.endsWith(QLatin1Char('/')) ? siteUrl.chopped(1) : siteUrl;
        // A single arg() call replaces both %1 marks. The block ends right after this, which
        // closes the file and flushes it before another program reads it.
        ini.write(QStringLiteral("[Site]\r\nUmacaUrl=%1\r\nIpatUrl=%1\r\n").arg(origin).toUtf8());
    }
    {
        TAutoHandleConfig options(h);
        // Loads the existing options first, so that saving changes only the fields set below.
        ASSERT_TRUE(options.Load());
        options.MailEnabled = true;
        options.MailServer = QStringLiteral("127.0.0.1");
        options.MailSmtp = true;
        // The port is known only once the sink is listening, so listen() has to come before this.
        options.MailSmtpPort = sink.port();
        options.MailFrom = QStringLiteral("mirvek@example.test");
        options.MailTo = QStringLiteral("owner@example.test");
        options.MailTekichuHantei = true;
        options.MailAllSeisekiInfo = true;
        options.MailNaiyoKubun = 0;
        options.MailKetaKubun = 0;
        options.LogDetailOutput = true;
        ASSERT_TRUE(options.Save());
        QStringList lines;
        // The tuples give account, course code and bet kind. The course codes 06 and 44 are the
        // two for which the weekend was generated above.
        for (const auto &[account, courses, kind] :
            { std::tuple { 1, "06", 4 }, std::tuple { 6, "06", 1 }, std::tuple { 1, "44", 1 } }) {
            TAutoHandleJoken j;
            // Clear() comes before the fields are filled in, so that it can't reset them.
            j.Clear(account);
            j.rec.enabled = true;
            j.rec.joCodes = QLatin1String(courses);
            j.rec.kakeshiki = kind;
            j.rec.babaJotai = { true, true, true, true };
            j.rec.haibunKingaku = QStringLiteral("100");
            lines << j.SaveToLine();
        }
        ASSERT_TRUE(writeConditionFile(conditionListPath(h), lines));
    }
    EXPECT_EQ(demo.cli({ QStringLiteral("mail-test") }), 0) << demo.last().toStdString();
    const int day = demo.cli({ QStringLiteral("autodrive"), QStringLiteral("--date"), QStringLiteral("20240107"),
        QStringLiteral("--clock"), QStringLiteral("202401071400"), QStringLiteral("--speed"), QStringLiteral("300") });
    // Copied now because the following cli() calls replace last(), while this text is needed again
    // for the summary at the end.
    const QString dayOut = demo.last();
    // The site is stopped before the exit code is asserted, so its output is recorded even on a
    // failed day.
    demo.stopServer(site, QStringLiteral("mirvek-votesite"));
    ASSERT_EQ(day, 0) << dayOut.toStdString();
    EXPECT_TRUE(dayOut.contains(QStringLiteral("投票結果 …… 投票結果正常"))) << dayOut.toStdString();
    const int votes = demo.cli({ QStringLiteral("votes"), QStringLiteral("--date"), QStringLiteral("20240107") });
    EXPECT_TRUE(votes == 0 || votes == 3) << demo.last().toStdString();
    EXPECT_EQ(demo.cli({ QStringLiteral("judge"), QStringLiteral("--date"), QStringLiteral("20240107") }), 0)
        << demo.last().toStdString();
    EXPECT_EQ(demo.cli({ QStringLiteral("history"), QStringLiteral("--from"), QStringLiteral("20240101"),
                  QStringLiteral("--csv"), QDir(h).filePath(QStringLiteral("history.csv")) }),
        0)
        << demo.last().toStdString();
    EXPECT_EQ(demo.cli({ QStringLiteral("autodrive"), QStringLiteral("--date"), QStringLiteral("20240107"),
                  QStringLiteral("--replay"), QStringLiteral("--hit-report"), QStringLiteral("--clock"),
                  QStringLiteral("202401080900") }),
        0)
        << demo.last().toStdString();
    // Without at least one mail, the loop below would pass without having checked anything.
    ASSERT_FALSE(sink.mails().isEmpty());
    for (const SinkMail &m : sink.mails())
        EXPECT_EQ(m.user, mailUser);

    // The secret store: the user's file, mode 0600 in a folder of mode 0700.
    const QString store = QDir(demo.config()).filePath(QStringLiteral("mirvek/secrets.json"));
    ASSERT_TRUE(QFile::exists(store));
    // The keyword struct is required here, because the function stat() hides the type of the same
    // name.
    struct stat fileStat
    {
    }, folderStat {};
    ASSERT_EQ(::stat(QFile::encodeName(store).constData(), &fileStat), 0);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(store).absolutePath()).constData(), &folderStat), 0);
    // The mask drops the file type bits and leaves the permissions: for a regular file, 0100600 &
    // 0777 is 0600.
    EXPECT_EQ(fileStat.st_mode & 0777, 0600u);
    EXPECT_EQ(folderStat.st_mode & 0777, 0700u);
    QByteArray storeBytes;
    {
        QFile f(store);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        storeBytes = f.readAll();
    }
    // This is the counter-check to the search: a value that was never stored could not turn up
    // anywhere, and its zero hits would prove nothing.
    for (const Secret &s : secrets)
        EXPECT_TRUE(storeBytes.contains(s.value.toUtf8())) << "not in the store: " << s.name.toStdString();

    // Collected only after the last program has run, so files written by the final steps are
    // included.
    QList<Place> places = filesBelow(h, QStringLiteral("program folder: "));
    places += filesBelow(
        demo.config(), QStringLiteral("configuration folder: "), { QStringLiteral("mirvek/secrets.json") });
    // Both servers have been stopped by now, so their output is part of this list too.
    places += demo.outputs();
    for (const SinkMail &m : sink.mails())
        places.append({ QStringLiteral("mail ") + m.subject(), m.data });
    int files = 0;
    qint64 bytes = 0;
    for (const Place &p : places) {
        ++files;
        bytes += p.bytes.size();
    }
    int hits = 0;
    // With 34 values in 6 encodings, this makes 204 searches per place. ADD_FAILURE doesn't end
    // the test, so one run reports the full set of hits.
    for (const Secret &s : secrets) {
        for (const Encoded &e : encodings(s.value)) {
            for (const Place &p : places) {
                if (holds(p.bytes, e.bytes)) {
                    ++hits;
                    ADD_FAILURE() << s.name.toStdString() << " (" << e.label << ") in " << p.name.toStdString();
                }
            }
        }
    }
    // These two counts are only printed. They show a reader how much voting took place, and so how
    // much the search result says.
    std::cout << "race day: " << dayOut.count(QStringLiteral("投票結果 …… 投票結果正常")) << " calls accepted, "
              << dayOut.count(QStringLiteral("UMACA")) << " lines naming the card" << std::endl;
    std::cout << "secrets audit: " << secrets.size() << " values in 6 encodings, " << places.size() << " places ("
              << bytes << " bytes), " << sink.mails().size() << " mails: " << hits << " hits" << std::endl;
    // Adds the count to the test's entry in the GoogleTest report file, when one is written.
    RecordProperty("hits", hits);
}
