// Bad input in the feed, files that cannot be read and more than one writer:
// nothing is lost in silence, nothing blocks the records after it, and the
// database always ends up as one clean import.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <random>

#include <gtest/gtest.h>

#include "base/inifile.h"
#include "app/programfolderlock.h"
#include "databasesnapshot.h"
#include "import/quarantine.h"
#include "platform/feeddatalink.h"
#include "testsupport.h"

using namespace mirvek;

namespace {

// A fixed day passed to each import, so results do not depend on the clock. It also selects the
// quarantine file that the test opens afterwards.
const QString kToday = QStringLiteral("20240108");

// Runs the real program in its own process and returns its exit code, so locks and files behave as
// they do between separate runs.
int cli(const QStringList &args, QByteArray *out = nullptr, QByteArray *err = nullptr)
{
    return test::runBuiltProgram(QStringLiteral("mirvek-cli"), args, out, err);
}

// Exit codes the tests rely on: 0 for a clean import, 3 when records were set aside, 1 when a file
// could not be read or the settings not saved, 75 when another writer holds the folder, and 130
// after an interrupt.
int import(const QString &home, QByteArray *err = nullptr)
{
    QByteArray out;
    return cli(
        { QStringLiteral("import"), QStringLiteral("--home"), home, QStringLiteral("--today"), kToday }, &out, err);
}

// Copies a program folder and points it at its own feed. The function must return void for the
// ASSERT macros to compile, and a failed one leaves this function but not its caller.
void copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
        QDir().mkpath(QFileInfo(target).absolutePath());
        // QFile::copy does not overwrite, so the target folder must not hold these files yet.
        ASSERT_TRUE(QFile::copy(source, target)) << target.toStdString();
    }
    // The copy reads its own feed.
    IniFile ini(QDir(to).filePath(QStringLiteral("mirvek.ini")));
    // The copied settings still name the source's feed folders. Left so, an import in the copy
    // would read the shared feed, and changes a test makes to its own files would have no effect.
    ASSERT_TRUE(ini.load());
    ini.writeString(
        QStringLiteral("Database"), QStringLiteral("FeedFolderJV"), QDir(to).filePath(QStringLiteral("feed/JV")));
    ini.writeString(
        QStringLiteral("Database"), QStringLiteral("FeedFolderNV"), QDir(to).filePath(QStringLiteral("feed/NV")));
    ASSERT_TRUE(ini.save());
}

// The stamp marks how far the central feed has been imported. Tests compare it with the value
// before the import to see whether it moved on or was held back.
QString stampOf(const QString &home)
{
    IniFile ini(QDir(home).filePath(QStringLiteral("mirvek.ini")));
    ini.load();
    return ini.readString(QStringLiteral("CurrentInformation"), QStringLiteral("RACE"));
}

// Writing the earlier stamp back makes the next import read the same period again.
void setStamp(const QString &home, const QString &stamp)
{
    IniFile ini(QDir(home).filePath(QStringLiteral("mirvek.ini")));
    ASSERT_TRUE(ini.load());
    ini.writeString(QStringLiteral("CurrentInformation"), QStringLiteral("RACE"), stamp);
    ASSERT_TRUE(ini.save());
}

/** Two days of generated racing (central and local), made once, imported nowhere. */
class BadFeed : public ::testing::Test
{
protected:
    // Runs once for the whole suite because generating and importing the feed is slow compared
    // with copying it. The generated folder stays without an import and serves as the template; a
    // copy of it is imported to get the snapshot that the tests compare with.
    static void SetUpTestSuite()
    {
        s_feed = new test::TempProgramFolder;
        s_clean = new test::TempProgramFolder;
        const QString home = s_feed->path();
        ASSERT_EQ(cli({ QStringLiteral("init"), QStringLiteral("--home"), home }), 0);
        ASSERT_EQ(test::runBuiltProgram(QStringLiteral("mirvek-feedgen"),
                      { QStringLiteral("--home"), home, QStringLiteral("--from"), QStringLiteral("20240106"),
                          QStringLiteral("--to"), QStringLiteral("20240107"), QStringLiteral("--courses"),
                          QStringLiteral("06,44"), QStringLiteral("--realtime-day"), QStringLiteral("none") }),
            0);
        // The copy has to be made before the import: once imported, the template would hand every
        // test a filled database and a moved stamp.
        copyTree(home, s_clean->path());
        ASSERT_EQ(import(s_clean->path()), 0);
        *s_expected = test::databaseSnapshot(s_clean->path());
        // Guards the comparisons in the tests: if the reference were almost empty, a broken import
        // could match it.
        ASSERT_GT(s_expected->size(), 100);
    }
    static void TearDownTestSuite()
    {
        delete s_feed;
        delete s_clean;
        s_feed = s_clean = nullptr;
    }

    /** A fresh copy of the generated, unimported folder. */
    void SetUp() override
    {
        ASSERT_NE(s_feed, nullptr);
        copyTree(s_feed->path(), m_home.path());
        // Read before the test imports anything, so it is the stamp of an untouched folder.
        m_startStamp = stampOf(home());
    }

    QString home() const { return m_home.path(); }
    QString raceFeed() const { return m_home.filePath(QStringLiteral("feed/JV/RACE")); }
    /** The first runners file of the central feed: every other kind and day comes after it. */
    QString firstRunnersFile() const
    {
        // Sorted by name, so the first entry does not depend on how the file system lists the
        // folder. If nothing matches, the result is an empty string.
        const QStringList names = QDir(raceFeed()).entryList({ QStringLiteral("*-SE_*.txt") }, QDir::Files, QDir::Name);
        return names.isEmpty() ? QString() : QDir(raceFeed()).filePath(names.first());
    }

    static test::TempProgramFolder *s_feed;
    static test::TempProgramFolder *s_clean;
    // Rows of the clean import, shared by all tests and to be left unchanged by them.
    static QStringList *s_expected;
    test::TempProgramFolder m_home;
    QString m_startStamp;
};

test::TempProgramFolder *BadFeed::s_feed = nullptr;
test::TempProgramFolder *BadFeed::s_clean = nullptr;
QStringList *BadFeed::s_expected = new QStringList;

// Splits after each line feed and keeps it, so joining the pieces gives the input back byte for
// byte and their sizes add up to file offsets. A last piece without a line feed is kept too:
// "a\nb" gives "a\n" and "b". Empty input gives no pieces.
QList<QByteArray> splitRecords(const QByteArray &data)
{
    QList<QByteArray> out;
    qsizetype pos = 0;
    while (pos < data.size()) {
        const qsizetype nl = data.indexOf('\n', pos);
        const qsizetype end = nl < 0 ? data.size() : nl + 1;
        out << data.mid(pos, end - pos);
        pos = end;
    }
    return out;
}

// Overwrites bytes in a copy of the record, counting positions from 1. Position 4 with eight bytes
// replaces indexes 3 to 10. As many bytes go in as come out, so the length stays 555 and the
// field's content is the one thing wrong.
QByteArray withField(QByteArray record, int pos, const QByteArray &bytes)
{
    record.replace(pos - 1, bytes.size(), bytes);
    return record;
}

} // namespace

// The bad record is added to the file, not put in place of a good one. The database must therefore
// match the clean import exactly, and the quarantine must hold the one extra record.
TEST_F(BadFeed, ABadRecordInTheMiddleIsSetAsideAndEverythingElseImports)
{
    const QString file = firstRunnersFile();
    ASSERT_FALSE(file.isEmpty());
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray original = in.readAll();
    in.close();
    const QList<QByteArray> records = splitRecords(original);
    ASSERT_GT(records.size(), 10);
    // In the middle, so that good records stand on both sides. With 12 records this is index 6,
    // and the inserted record becomes number 7, counted from 1.
    const qsizetype at = records.size() / 2; // the bad record becomes record at + 1
    const QByteArray good = records.at(at);
    // The cases depend on this size: 553 bytes of data and the CR LF. The field positions below
    // are also meant for a record of this length.
    ASSERT_EQ(good.size(), 555);
    const QByteArray body = good.chopped(2);

    // The seed is fixed and the generator's sequence is set by the C++ standard, so each run tests
    // the same bytes.
    std::mt19937 random(14);
    QByteArray noise;
    for (int i = 0; i < 553; ++i) {
        char c = static_cast<char>(random() & 0xFF);
        // A line ending within the noise would split it into several records, and the count of
        // exactly one in quarantine would no longer hold.
        noise += (c == '\n' || c == '\r') ? 'x' : c;
    }
    // The first eight cases break the kind, the length or the line ending; the others keep the
    // frame intact and spoil one field. Byte arrays with NUL are built with an explicit size,
    // since a plain literal would end at the first one.
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        { "unknown kind", "ZZ" + good.mid(2) },
        { "empty line", "\r\n" },
        { "spaces", QByteArray(553, ' ') + "\r\n" },
        { "NUL bytes", QByteArray(553, '\0') + "\r\n" },
        { "random bytes", noise + "\r\n" },
        { "truncated", good.left(300) + "\r\n" },
        { "overlong", body + "0123456789\r\n" },
        { "LF only", body + "\n" },
        { "letters in 騎手コード", withField(good, 297, "AB12C") },
        { "letters in 確定着順", withField(good, 335, "A1") },
        { "impossible creation date", withField(good, 4, "20241345") },
        { "course code ../", withField(good, 20, "../") },
        { "invalid Shift-JIS in 馬名", withField(good, 41, QByteArray("\x81\x20", 2)) },
        { "NUL in 馬名", withField(good, 41, QByteArray(4, '\0')) },
    };
    const QString work = home();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each case.
        test::TempProgramFolder folder;
        copyTree(work, folder.path());
        const QString target = QDir(folder.path()).filePath(QDir(work).relativeFilePath(file));
        QByteArray bad = original;
        // The sizes of the records before the middle add up to the byte position where the extra
        // one goes in.
        qsizetype offset = 0;
        for (qsizetype i = 0; i < at; ++i)
            offset += records.at(i).size();
        bad.insert(offset, c.bytes);
        {
            // The inner block closes the file, which flushes it to disk before the import reads it
            // in another process.
            QFile out(target);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(bad);
        }

        QByteArray err;
        EXPECT_EQ(import(folder.path(), &err), 3) << err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(err).contains(QStringLiteral("1件を隔離しました"))) << err.toStdString();
        // Every good record of this file and of all later files is in.
        EXPECT_EQ(test::databaseSnapshot(folder.path()), *s_expected);
        // A record set aside does not hold the stamp back, as it is kept in the quarantine. A
        // whole file that cannot be read does, as the next test shows.
        EXPECT_NE(stampOf(folder.path()), m_startStamp);

        // The quarantine holds the record byte for byte, with its file and number.
        bool readOk = false;
        const QList<QuarantineFile::Entry> entries = QuarantineFile::read(
            QuarantineFile::pathFor(folder.path(), QDate::fromString(kToday, QStringLiteral("yyyyMMdd"))), &readOk);
        EXPECT_TRUE(readOk);
        ASSERT_EQ(entries.size(), 1);
        // The line ending belongs to the record here, so even the empty line is kept as its two
        // bytes.
        EXPECT_EQ(entries[0].bytes, c.bytes);
        EXPECT_EQ(entries[0].recordNo, at + 1);
        // The quarantine gives the file's name without its extension and possibly without its
        // beginning, so the end of the name is compared.
        EXPECT_TRUE(QFileInfo(file).fileName().endsWith(entries[0].file + QStringLiteral(".txt")));
        EXPECT_FALSE(entries[0].reason.isEmpty());

        // With the record taken out, importing the period again gives a clean import.
        {
            QFile out(target);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(original);
        }
        // The first import moved the stamp on. Without setting it back, the repaired file would
        // count as already read and the check would prove nothing.
        setStamp(folder.path(), m_startStamp);
        EXPECT_EQ(import(folder.path(), &err), 0) << err.toStdString();
        EXPECT_EQ(test::databaseSnapshot(folder.path()), *s_expected);
    }
}

// One unreadable file must not stop those after it, but it must hold the stamp back, so that the
// next import tries it again once it has been put right.
TEST_F(BadFeed, AFileThatCannotBeReadIsNamedPassedOverAndKeepsTheStamp)
{
    // Sorts right after the first runners file, before every later file.
    const QString first = QFileInfo(firstRunnersFile()).fileName();
    // Keeps the first 14 characters of the real name, so the file is taken for one of the same
    // kind and moment.
    const QString name = first.left(14) + QStringLiteral("-SE_ZZ.txt");
    const QString path = QDir(raceFeed()).filePath(name);
    // Each case creates the file in its own way when called. The size case is one byte over the
    // limit, and the device would deliver data without end, so it has to be refused by its type
    // before it is read.
    const struct
    {
        const char *name;
        std::function<bool()> make;
        const char *reason;
    } cases[] = {
        { "above the size limit",
            [&] {
                QFile f(path);
                // sparse: no disk is used for the size
                return f.open(QIODevice::WriteOnly) && f.resize(FeedDataLink::DefaultMaxFileSize + 1);
            },
            "ファイルが大きすぎます" },
        { "a link to an endless device", [&] { return QFile::link(QStringLiteral("/dev/zero"), path); },
            "通常のファイルではありません" },
        { "a link to nothing", [&] { return QFile::link(QDir(raceFeed()).filePath(QStringLiteral("gone")), path); },
            "ファイルが見つかりません" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left, since a link cannot be created over an existing name.
        // For a link this removes the link itself and not what it points to; in the first round
        // there is nothing to remove.
        QFile::remove(path);
        setStamp(home(), m_startStamp);
        ASSERT_TRUE(c.make());
        QByteArray err;
        // Exit code 1, not 3: a file is missing from the import, which is more than a record set
        // aside.
        EXPECT_EQ(import(home(), &err), 1);
        const QString text = QString::fromUtf8(err);
        EXPECT_TRUE(text.contains(QStringLiteral("SE_ZZ"))) << err.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.reason))) << err.toStdString();
        // The rest is imported; the stamp stays before the file so it is read again.
        EXPECT_EQ(test::databaseSnapshot(home()), *s_expected);
        EXPECT_EQ(stampOf(home()), m_startStamp);
    }
    // With the file gone the same folder imports cleanly, and the stamp held back so far moves on.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(import(home()), 0);
    EXPECT_NE(stampOf(home()), m_startStamp);
    EXPECT_EQ(test::databaseSnapshot(home()), *s_expected);
}

// Starts two imports on one folder and accepts either outcome of the race. One may be turned away
// as busy, or both may succeed if the first has finished before the second asks for the lock.
TEST_F(BadFeed, TwoImportsAtOnceNeverMeetInTheDatabase)
{
    // Which process gets ahead depends on timing, so a few rounds on fresh folders give different
    // overlaps a chance.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        test::TempProgramFolder folder;
        copyTree(home(), folder.path());
        QProcess a, b;
        const QStringList args
            = { QStringLiteral("import"), QStringLiteral("--home"), folder.path(), QStringLiteral("--today"), kToday };
        a.start(test::builtProgramPath(QStringLiteral("mirvek-cli")), args);
        b.start(test::builtProgramPath(QStringLiteral("mirvek-cli")), args);
        ASSERT_TRUE(a.waitForFinished(120000));
        ASSERT_TRUE(b.waitForFinished(120000));
        int imported = 0;
        for (QProcess *p : { &a, &b }) {
            const QString err = QString::fromUtf8(p->readAllStandardError());
            // The second import has to stop at the folder lock with its own message; an error
            // about a locked database would mean that both had got as far as the database.
            EXPECT_FALSE(err.contains(QStringLiteral("locked"))) << err.toStdString();
            EXPECT_TRUE(p->exitCode() == 0 || p->exitCode() == 75) << p->exitCode() << err.toStdString();
            if (p->exitCode() == 75) {
                EXPECT_TRUE(err.contains(ProgramFolderLock::busyMessage()));
            }
            // Adds 1 for exit code 0 and 0 otherwise. Both being refused would leave the folder
            // without an import, so at least one must succeed.
            imported += p->exitCode() == 0;
        }
        EXPECT_GE(imported, 1);
        EXPECT_EQ(test::databaseSnapshot(folder.path()), *s_expected);
    }
}

#ifdef Q_OS_UNIX
// Commands that just read are refused as well while an import holds the folder, with exit code 75
// and the busy message instead of figures from a half-filled database.
TEST_F(BadFeed, ReadersAreRefusedWhileAnImportRuns)
{
    // An import whose download never completes holds the folder.
    m_home.writeFile(QStringLiteral("feed/JV/faults.ini"), "[Status]\r\nStall=1\r\n");
    QProcess running;
    running.start(test::builtProgramPath(QStringLiteral("mirvek-cli")),
        { QStringLiteral("import"), QStringLiteral("--home"), home(), QStringLiteral("--today"), kToday });
    // Waits for the import's first output as the sign that it is under way. Asking for the lock
    // straight after the start could come too early.
    ASSERT_TRUE(running.waitForReadyRead(60000));
    EXPECT_TRUE(ProgramFolderLock::writerRunning(home()));

    QByteArray out, err;
    EXPECT_EQ(cli({ QStringLiteral("simulate"), QStringLiteral("--home"), home(), QStringLiteral("--conditions"),
                      QStringLiteral(MIRVEK_SOURCE_DIR "/data/demo/デモ中央馬連.sim") },
                  &out, &err),
        75);
    EXPECT_TRUE(QString::fromUtf8(err).contains(ProgramFolderLock::busyMessage())) << err.toStdString();
    EXPECT_TRUE(out.isEmpty()); // no totals of a half-imported period
    EXPECT_EQ(cli({ QStringLiteral("race"), QStringLiteral("--home"), home(), QStringLiteral("20240106"),
                      QStringLiteral("06"), QStringLiteral("1") },
                  &out, &err),
        75);

    // SIGINT asks the program to stop and lets it clean up. Exit code 130 is the usual 128 plus
    // signal number 2.
    ASSERT_EQ(::kill(static_cast<pid_t>(running.processId()), SIGINT), 0);
    ASSERT_TRUE(running.waitForFinished(60000));
    EXPECT_EQ(running.exitCode(), 130);
    EXPECT_FALSE(ProgramFolderLock::writerRunning(home()));
}

// Here the program gets no chance to clean up, since kill() sends SIGKILL on Unix. The lock must
// count as free as soon as its owner is gone, whatever is left on disk.
TEST_F(BadFeed, AWriterKilledOutrightLeavesNoLockBehind)
{
    m_home.writeFile(QStringLiteral("feed/JV/faults.ini"), "[Status]\r\nStall=1\r\n");
    QProcess running;
    running.start(test::builtProgramPath(QStringLiteral("mirvek-cli")),
        { QStringLiteral("import"), QStringLiteral("--home"), home(), QStringLiteral("--today"), kToday });
    ASSERT_TRUE(running.waitForReadyRead(60000));
    running.kill();
    // Without this wait the process might still exist when the lock is checked.
    running.waitForFinished();
    EXPECT_FALSE(ProgramFolderLock::writerRunning(home()));
    // The stall setting has to go first, or the next import would hang in the same way.
    ASSERT_TRUE(QFile::remove(m_home.filePath(QStringLiteral("feed/JV/faults.ini"))));
    EXPECT_EQ(import(home()), 0);
    EXPECT_EQ(test::databaseSnapshot(home()), *s_expected);
}
#endif

// The import ends by saving its stamp to the settings file. If that fails, the run must report an
// error, and the stamp on disk stays as it was.
TEST_F(BadFeed, SettingsThatCannotBeSavedFailTheImportOnce)
{
    const QString ini = m_home.filePath(QStringLiteral("mirvek.ini"));
    ASSERT_TRUE(QFile::setPermissions(ini, QFile::ReadOwner | QFile::ReadUser | QFile::ReadGroup));
    QByteArray err;
    EXPECT_EQ(import(home(), &err), 1);
    const QString text = QString::fromUtf8(err);
    // Counts the message rather than looking for it, because saving may be attempted at several
    // points and the user should be told once.
    EXPECT_EQ(text.count(QStringLiteral("設定ファイル書込エラー")), 1) << err.toStdString();
    EXPECT_EQ(stampOf(home()), m_startStamp);
    // Gives the owner write access again, so the temporary folder is left in an ordinary state for
    // its removal.
    QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
}
