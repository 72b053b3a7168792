/*
 * Checks that account data goes to the store the settings name, outlives the process, and stays
 * out of the program folder. A helper program sets and shows the accounts in processes of its own,
 * with XDG_CONFIG_HOME pointing at a temporary folder, so the real user's configuration is not
 * touched by it. Other tests call the file store and the store selection directly in the test
 * process. File modes and raw file contents are looked at on disk, not through the store.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "platform/secretstore.h"
#include "testsupport.h"

using namespace mirvek;

namespace {

// These must match what the helper's set command stores; otherwise the scan of the program folder
// would look for values nobody wrote and prove nothing.
const char *const kSecrets[] = { "Tv-secret-7731", "INET8842", "K4471923", "P5519" };

/** A program folder, and a configuration folder of its own standing in for the user's. */
struct Rig
{
    QTemporaryDir config;
    test::TempProgramFolder home;

    Rig(const char *choice)
    {
        home.writeFile(QStringLiteral("mirvek.ini"), QByteArray("[Platform]\r\nSecretStore=") + choice + "\r\n");
    }
    QString secretFile() const { return QDir(config.path()).filePath(QStringLiteral("mirvek/secrets.json")); }

    // Returns the helper's exit code, or -1 if it does not start, crashes or takes longer than 60
    // seconds. The changed environment applies to the child only.
    int helper(const QString &command, QByteArray *out = nullptr)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        p.setProcessEnvironment(env);
        p.start(test::builtProgramPath(QStringLiteral("mirvek-secrets-helper")), { command, home.path() });
        if (!p.waitForFinished(60000))
            return -1;
        if (out)
            *out = p.readAllStandardOutput();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
};

mode_t modeOf(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // Keeps the permission bits and drops the file type. A path that cannot be examined gives 0,
    // which matches none of the expected modes.
    return st.st_mode & 07777;
}

} // namespace

// Accounts stored in one process are there in the next, in a file only the
// user can read, in the user's configuration folder.
TEST(SecretStoreFile, AccountsSurviveARestartInAFileOnlyTheUserCanRead)
{
    Rig rig("file");
    QByteArray out;
    ASSERT_EQ(rig.helper(QStringLiteral("set"), &out), 0);
    // The set command prints only the notice, so the whole output can be compared. With show the
    // notice comes first, hence endsWith below.
    EXPECT_EQ(out, QStringLiteral("認証情報の保存先 ： ファイル %1\n").arg(rig.secretFile()).toUtf8());
    ASSERT_EQ(rig.helper(QStringLiteral("show"), &out), 0);
    EXPECT_TRUE(out.endsWith("talvorin-user\nTv-secret-7731\nINET8842,K4471923,6630,P5519\n")) << out.constData();

    EXPECT_EQ(modeOf(rig.secretFile()), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(rig.secretFile()).absolutePath()), 0700u);
    // No temporary file may be left behind, as it could hold the same values.
    EXPECT_FALSE(QFileInfo::exists(rig.secretFile() + QStringLiteral(".tmp")));
}

// Taking a value out and a file that cannot be parsed: the store never
// replaces what it could not read.
TEST(SecretStoreFile, RemovesValuesAndLeavesAnUnreadableFileAlone)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("mirvek/secrets.json"));
    FileSecretStore store(path);
    // Writing an empty string means removing the key. With no file yet this succeeds and does not
    // create one.
    EXPECT_TRUE(store.write(QStringLiteral("TankyuPass"), QString())); // nothing to remove
    EXPECT_FALSE(QFileInfo::exists(path));
    // Quotes, a line break and non-ASCII text have to survive the JSON escaping.
    ASSERT_TRUE(store.write(QStringLiteral("TankyuPass"), QStringLiteral("p@ss \"quoted\"\n改行")));
    ASSERT_TRUE(store.write(QStringLiteral("TankyuID"), QStringLiteral("me")));
    QString value;
    // A new store object on the same path, so the value has to come from the file and not from the
    // first object's memory.
    ASSERT_TRUE(FileSecretStore(path).read(QStringLiteral("TankyuPass"), &value));
    EXPECT_EQ(value, QStringLiteral("p@ss \"quoted\"\n改行"));
    ASSERT_TRUE(store.write(QStringLiteral("TankyuPass"), QString()));
    // Reading a removed key succeeds with an empty value; false is kept for a store that cannot be
    // read, as with the broken file below.
    ASSERT_TRUE(store.read(QStringLiteral("TankyuPass"), &value));
    EXPECT_TRUE(value.isEmpty());
    ASSERT_TRUE(store.read(QStringLiteral("TankyuID"), &value));
    EXPECT_EQ(value, QStringLiteral("me"));
    EXPECT_EQ(modeOf(path), 0600u);

    QFile broken(path);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("{ not json");
    broken.close();
    QString error;
    EXPECT_FALSE(store.write(QStringLiteral("TankyuID"), QStringLiteral("other"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(store.read(QStringLiteral("TankyuID"), &value));
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // The refused write must leave the bytes exactly as they were, so that a damaged file can
    // still be repaired by hand.
    EXPECT_EQ(again.readAll(), QByteArray("{ not json"));
}

// The setting decides; "keyring" without a keyring keeps values in memory and says so.
TEST(SecretStoreFile, TheSettingChoosesTheStore)
{
    Rig rig("file");
    // openSecretStore runs in this process here, so the variable has to be set for the test
    // itself. The checks up to qunsetenv are EXPECTs, which carry on after a failure, so the
    // variable is always taken out again.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(rig.config.path()));
    const QString ini = rig.home.filePath(QStringLiteral("mirvek.ini"));
    EXPECT_EQ(readSecretStoreChoice(ini), SecretStoreChoice::File);
    // Section, key and value are matched without regard to case; an unknown value such as "cloud"
    // counts as Auto.
    rig.home.writeFile(QStringLiteral("mirvek.ini"), "[platform]\r\nsecretstore=Keyring\r\n");
    EXPECT_EQ(readSecretStoreChoice(ini), SecretStoreChoice::Keyring);
    rig.home.writeFile(QStringLiteral("mirvek.ini"), "[Platform]\r\nSecretStore=cloud\r\n");
    EXPECT_EQ(readSecretStoreChoice(ini), SecretStoreChoice::Auto);

    QString notice, warning;
    std::unique_ptr<SecretStore> file = openSecretStore(SecretStoreChoice::File, &notice, &warning);
    EXPECT_EQ(file->backendName(), QStringLiteral("ファイル"));
    EXPECT_TRUE(warning.isEmpty());
    EXPECT_TRUE(notice.contains(rig.secretFile()));

    std::unique_ptr<SecretStore> store = openSecretStore(SecretStoreChoice::Keyring, &notice, &warning);
    // The result depends on the machine. Without a keyring, an explicit Keyring choice ends in
    // memory with a warning, while Auto turns to the file without one. With a keyring this block
    // is skipped.
    if (!store->isPersistent()) { // no keyring service on this machine
        EXPECT_EQ(warning, memorySecretStoreWarning());
        EXPECT_EQ(notice, QStringLiteral("認証情報の保存先 ： メモリ（キーリングが応答しません）"));
        store = openSecretStore(SecretStoreChoice::Auto, &notice, &warning);
        EXPECT_EQ(store->backendName(), QStringLiteral("ファイル"));
        EXPECT_TRUE(warning.isEmpty());
    }
    qunsetenv("XDG_CONFIG_HOME");
}

// After a demo-like run with accounts set, nothing below the program folder
// holds a credential: not the settings, not a log, not a database.
TEST(SecretStoreFile, ADemoRunWithAccountsLeavesNoCredentialInTheProgramFolder)
{
    Rig rig("file");
    QString problem;
    ASSERT_TRUE(test::makeGeneratedWorld(
        rig.home.path(), QStringLiteral("20240106"), QStringLiteral("20240121"), QStringLiteral("05,06"), &problem))
        << problem.toStdString();
    ASSERT_EQ(rig.helper(QStringLiteral("set")), 0);
    QByteArray out, err;
    ASSERT_EQ(
        test::runBuiltProgram(QStringLiteral("mirvek-cli"),
            { QStringLiteral("simulate"), QStringLiteral("--home"), rig.home.path(), QStringLiteral("--conditions"),
                QDir(QStringLiteral(MIRVEK_SOURCE_DIR)).filePath(QStringLiteral("data/demo/デモ中央馬連.sim")),
                QStringLiteral("--csv"), rig.home.filePath(QStringLiteral("simulation.csv")) },
            &out, &err),
        0)
        << err.constData();
    ASSERT_EQ(rig.helper(QStringLiteral("show"), &out), 0);
    ASSERT_TRUE(out.contains("Tv-secret-7731")); // the accounts are really set

    int files = 0;
    // Hidden files and subfolders are included, so that no file escapes the scan by its name or
    // depth.
    QDirIterator it(rig.home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray bytes = f.readAll();
        ++files;
        for (const char *secret : kSecrets) {
            EXPECT_FALSE(bytes.contains(secret)) << secret << " in " << path.toStdString();
            const QString text = QString::fromLatin1(secret);
            // Qt strings are UTF-16, so a value could be written that way too. Each character
            // takes two bytes, "INET8842" 16 of them, and the length is given because the bytes
            // contain zeros.
            const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
            EXPECT_FALSE(bytes.contains(utf16)) << secret << " (UTF-16) in " << path.toStdString();
        }
    }
    // Guards against a scan that passes because the folder was nearly empty.
    EXPECT_GT(files, 10);
    QFile secrets(rig.secretFile());
    ASSERT_TRUE(secrets.open(QIODevice::ReadOnly));
    // The counter-check: the same value is found in plain bytes in the store's own file, outside
    // the program folder.
    EXPECT_TRUE(secrets.readAll().contains("Tv-secret-7731"));
}
