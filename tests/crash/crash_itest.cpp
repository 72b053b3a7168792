// Crash tests of the program's durable writes: the console program is killed
// with SIGKILL at one of its durable steps (fsync, fdatasync, unlink, rename;
// see tests/autovote/killpoints.c), then run again on what it left, and the
// result is compared with one run that was never killed.

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>
#include <set>

#include "../history/historytestsupport.h"
#include "../import/databasesnapshot.h"
#include "autovote/conditionfile.h"
#include "base/inifile.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

/**
 * A fresh folder, in memory where the machine has one: a kill stops the
 * process, not the machine, so what reached the page cache stays either way,
 * and the many syncs of these tests cost nothing there.
 */
class CrashFolder
{
public:
    // isWritable is also false when /dev/shm does not exist, so such a machine falls back to the
    // ordinary temporary folder. QTemporaryDir replaces the XXXXXX with random characters, which
    // gives each object a folder of its own.
    CrashFolder()
        : m_dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                ? QStringLiteral("/dev/shm/mirvek-crash-XXXXXX")
                : QDir::tempPath() + QStringLiteral("/mirvek-crash-XXXXXX"))
    { }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &relative) const { return QDir(path()).filePath(relative); }

private:
    // Deletes the folder with its contents when the object goes out of scope, so anything a test
    // still needs must be read before that.
    QTemporaryDir m_dir;
};

// The defaults describe a run that hung: neither killed nor ended with status 0, so a caller fails
// whichever of the two it asserts.
struct Child
{
    bool killed = false;
    int code = -1;
    // Stays 0 for a killed run, because the helper prints its count just before a normal end. Take
    // it from a run with killAt 0.
    long points = 0;
    QString out, err;
};

/** Runs the helper with the kill set at a step (0: never); its own configuration folder keeps the user's out. */
Child helper(const QStringList &args, long killAt, const QString &configHome, const QByteArray &input = {})
{
    QProcess p;
    // Starts from the caller's environment so that the child still finds its libraries and paths;
    // the two inserts below then override single entries.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MIRVEK_KILL_AT"), QString::number(killAt));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    p.setProcessEnvironment(env);
    p.start(builtProgramPath(QStringLiteral("mirvek-crash-helper")), args);
    // A question on standard input gets its end, never a wait.
    p.write(input);
    // The channel closes once the pending input is written, so the child reads the input and then
    // end of file.
    p.closeWriteChannel();
    Child r;
    // Five minutes at most. On a timeout the child is stopped and reaped, and the untouched
    // defaults are returned.
    if (!p.waitForFinished(300000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // QProcess reports death by a signal as CrashExit, and the exit code means nothing then, hence
    // the -1.
    r.killed = p.exitStatus() == QProcess::CrashExit;
    r.code = r.killed ? -1 : p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    // The last match is taken because the command may write its own messages first and the helper
    // adds its line at the end. "points=" has 7 characters, so from "points=12\n" the rest is
    // "12\n", which trims to 12.
    const qsizetype at = r.err.lastIndexOf(QStringLiteral("points="));
    if (at >= 0)
        r.points = r.err.mid(at + 7).trimmed().toLong();
    return r;
}

// The leading "cli" selects the helper's command mode; the helper strips it and passes the rest to
// cli::run.
Child cli(const QStringList &args, long killAt, const QString &configHome, const QByteArray &input = {})
{
    return helper(QStringList { QStringLiteral("cli") } + args, killAt, configHome, input);
}

// Copies files and the folders that hold them; an empty folder is not recreated. QFile::copy
// refuses to overwrite, so the target should be a fresh folder. The ASSERT leaves this function
// alone, and the calling test runs on with the failure recorded.
void copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        // The path below the source root is kept: with from "/a" and to "/b", "/a/db/x" goes to
        // "/b/db/x".
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
        QDir().mkpath(QFileInfo(target).absolutePath());
        ASSERT_TRUE(QFile::copy(source, target)) << target.toStdString();
    }
}

/** Every file below a folder whose relative path the filter accepts: path → bytes. */
QMap<QString, QByteArray> files(const QString &root, const std::function<bool(const QString &)> &wanted)
{
    // QMap sorts by path, so two snapshots compare equal whatever order the directory walk
    // returned the files in.
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        if (!wanted(relative))
            continue;
        QFile f(path);
        // An ASSERT cannot be used in a function that returns a value. A file that does not open
        // fails the test here and still gets an entry.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << relative.toStdString();
        out.insert(relative, f.readAll());
    }
    return out;
}

/**
 * A temporary file a replace left when killed before its rename ("<name>.XXXXXX"
 * beside the file): never read by the program, counted in the report.
 */
bool isLeftOverTemporary(const QString &relative)
{
    // "mirvek.ini.aB3xYz" matches, while "mirvek.ini" does not, having three characters after its
    // last dot. A regular file with a six-character extension would match too, so the tests must
    // not rely on such a name.
    static const QRegularExpression temporary(QStringLiteral("\\.[A-Za-z0-9]{6}$"));
    return temporary.match(relative).hasMatch();
}

// Passes absolute paths to the check, which works because the pattern is anchored at the end of
// the name only.
int leftOverTemporaries(const QString &root)
{
    int n = 0;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        n += isLeftOverTemporary(it.next()) ? 1 : 0;
    return n;
}

// The marker keeps a missing file apart from an empty one, so a file lost in a kill matches
// neither the old nor the new content.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

/**
 * The steps to kill at: all of them when there are few, else the first and
 * last ones and a seeded random sample between.
 */
std::vector<long> killSteps(long points, long most, unsigned seed)
{
    // A set drops the steps drawn twice and returns the rest in ascending order.
    std::set<long> steps;
    if (points <= most) {
        for (long s = 1; s <= points; ++s)
            steps.insert(s);
    } else {
        // With 200 points this takes 1 to 5 and 196 to 200, the start and the end of the run.
        for (long s = 1; s <= 5; ++s) {
            steps.insert(s);
            steps.insert(points + 1 - s);
        }
        // The fixed seed repeats the same sample for the same number of points, so a failing step
        // comes up again on the next run.
        std::mt19937 random(seed);
        // The range leaves out the ten steps already taken. With most at 40 and 41 points, 6 to 36
        // offers 31 values for the 30 still needed, so the loop below can end. A much smaller
        // most, below ten, would skip the sampling altogether.
        std::uniform_int_distribution<long> pick(6, points - 5);
        while (static_cast<long>(steps.size()) < most)
            steps.insert(pick(random));
    }
    return { steps.begin(), steps.end() };
}

// Called as the last statement of a test, since a failed ASSERT in the test body returns before
// it. The two numbers also go into the test's recorded properties.
void report(const char *what, long points, int kills, const std::string &more = {})
{
    std::cout << what << ": " << points << " kill points, " << kills << " kills, nothing lost" << more << std::endl;
    ::testing::Test::RecordProperty("kills", kills);
    ::testing::Test::RecordProperty("points", static_cast<int>(points));
}

// Returns a bool so that the caller can wrap it in ASSERT_TRUE and stop; the EXPECT inside adds
// the program's output to the failure.
bool run(const QString &program, const QStringList &args)
{
    QByteArray out, err;
    const int code = runBuiltProgram(program, args, &out, &err);
    EXPECT_EQ(code, 0) << out.toStdString() << err.toStdString();
    return code == 0;
}

} // namespace

// An import killed anywhere and then run again gives the database, the odds
// files and the data-mining files of one import that was never killed.
TEST(CrashImport, KilledImportThenImportAgainEqualsOneCleanImport)
{
    QTemporaryDir config;
    // Prepared once and not changed afterwards: the clean run and each killed run work on their
    // own copy, so they start from the same bytes.
    CrashFolder world;
    ASSERT_TRUE(run(QStringLiteral("mirvek-cli"), { QStringLiteral("init"), QStringLiteral("--home"), world.path() }));
    ASSERT_TRUE(run(QStringLiteral("mirvek-feedgen"),
        { QStringLiteral("--home"), world.path(), QStringLiteral("--from"), QStringLiteral("20240106"),
            QStringLiteral("--to"), QStringLiteral("20240107"), QStringLiteral("--courses"), QStringLiteral("06,44"),
            QStringLiteral("--realtime-day"), QStringLiteral("none") }));
    // Ends with --home so that each run just appends its own folder.
    const QStringList import { QStringLiteral("import"), QStringLiteral("--home") };

    // The data-mining day files the import fills after the races (temporaries aside).
    const auto mining = [](const QString &home) {
        // One line per file, path and SHA-1, in path order. A mismatch then shows up as a readable
        // text difference instead of raw bytes.
        std::string out;
        const auto found = files(QDir(home).filePath(QStringLiteral("Data")), [](const QString &relative) {
            return (relative.startsWith(QStringLiteral("MINTIM/")) || relative.startsWith(QStringLiteral("MINOPP/")))
                && !isLeftOverTemporary(relative);
        });
        for (auto it = found.cbegin(); it != found.cend(); ++it)
            out += it.key().toStdString() + ' '
                + QCryptographicHash::hash(it.value(), QCryptographicHash::Sha1).toHex().toStdString() + '\n';
        return out;
    };

    long points = 0;
    QStringList expected;
    std::string expectedMining;
    {
        // The unkilled run supplies both the expected result and the number of steps to choose
        // from. The results are read inside this block, because the folder is gone at its end.
        CrashFolder clean;
        copyTree(world.path(), clean.path());
        const Child r = cli(import + QStringList { clean.path() }, 0, config.path());
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        points = r.points;
        expected = databaseSnapshot(clean.path());
        // Guards against comparing nothing with nothing: an import that quietly did no work would
        // otherwise match itself.
        ASSERT_GT(expected.size(), 100);
        expectedMining = mining(clean.path());
        ASSERT_NE(expectedMining, "");
    }
    ASSERT_GT(points, 5);
    int kills = 0;
    // At most 40 steps, as each one costs a copy of the folder and two imports.
    for (long at : killSteps(points, 40, 24)) {
        SCOPED_TRACE("kill at step " + std::to_string(at));
        CrashFolder home;
        copyTree(world.path(), home.path());
        // The kill must really have happened. A run that ends normally means the step was not
        // reached, and the comparison after it would prove nothing about crashes.
        ASSERT_TRUE(cli(import + QStringList { home.path() }, at, config.path()).killed);
        ++kills;
        // Runs on the same folder with no kill set, so it has to cope with whatever the first run
        // left half done.
        const Child again = cli(import + QStringList { home.path() }, 0, config.path());
        ASSERT_EQ(again.code, 0) << again.out.toStdString() << again.err.toStdString();
        ASSERT_EQ(databaseSnapshot(home.path()), expected);
        ASSERT_EQ(mining(home.path()), expectedMining);
        // Odds day files the killed run left waiting beside their place are gone.
        QStringList waiting;
        // Looks for what the second run should have cleared away below db. Temporaries of TU.DAT
        // are exempt and may remain.
        QDirIterator it(QDir(home.path()).filePath(QStringLiteral("db")), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (isLeftOverTemporary(path) && !QFileInfo(path).fileName().startsWith(QStringLiteral("TU.DAT")))
                waiting << path;
        }
        // Comparing the joined list with an empty string puts the offending paths into the failure
        // message.
        EXPECT_EQ(waiting.join(QLatin1Char('\n')).toStdString(), "");
    }
    report("import", points, kills);
}

// mirvek.ini and mirvekauto.ini are each, after a kill anywhere in their
// save, the old file or the new one byte for byte, and load.
TEST(CrashSettings, KilledSaveLeavesEachSettingsFileOldOrNew)
{
    QTemporaryDir config;
    CrashFolder base;
    ASSERT_TRUE(run(QStringLiteral("mirvek-cli"), { QStringLiteral("init"), QStringLiteral("--home"), base.path() }));
    // Variant 1 gives a saved starting state with known values. Variant 2 then changes them, for
    // example BlendRatioARW from 10 to 20 and the run of sevens from 40 to 80 characters, so the
    // files differ in length as well.
    ASSERT_EQ(helper({ QStringLiteral("settings"), base.path(), QStringLiteral("1") }, 0, config.path()).code, 0);
    const QStringList names { QStringLiteral("mirvek.ini"), QStringLiteral("mirvekauto.ini") };
    QMap<QString, QByteArray> before, after;
    for (const QString &n : names)
        before.insert(n, fileBytes(base.filePath(n)));
    long points = 0;
    {
        CrashFolder clean;
        copyTree(base.path(), clean.path());
        const Child r = helper({ QStringLiteral("settings"), clean.path(), QStringLiteral("2") }, 0, config.path());
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        points = r.points;
        for (const QString &n : names)
            after.insert(n, fileBytes(clean.filePath(n)));
    }
    // If a file were the same in both variants, the old-or-new check below could not fail for it.
    for (const QString &n : names)
        ASSERT_NE(before[n], after[n]) << n.toStdString();
    ASSERT_GE(points, 4);
    // old and fresh count files, not kills, so together they come to twice the number of kills.
    int kills = 0, old = 0, fresh = 0;
    // No sampling here: two small files have few steps, so each one is tried.
    for (long at = 1; at <= points; ++at) {
        SCOPED_TRACE("kill at step " + std::to_string(at));
        CrashFolder home;
        copyTree(base.path(), home.path());
        ASSERT_TRUE(helper({ QStringLiteral("settings"), home.path(), QStringLiteral("2") }, at, config.path()).killed);
        ++kills;
        // The files are judged one by one because they are saved one after the other. A kill
        // between the two saves rightly leaves one new and the other old.
        for (const QString &n : names) {
            const QByteArray now = fileBytes(home.filePath(n));
            ASSERT_TRUE(now == before[n] || now == after[n]) << n.toStdString() << ":\n" << now.toStdString();
            (now == before[n] ? old : fresh) += 1;
        }
        // The next start loads what the kill left and saves over it.
        ASSERT_EQ(helper({ QStringLiteral("settings"), home.path(), QStringLiteral("2") }, 0, config.path()).code, 0);
        // The second save must reach the same bytes as the clean one, whichever mixture of old and
        // new it started from.
        for (const QString &n : names)
            ASSERT_EQ(fileBytes(home.filePath(n)), after[n]) << n.toStdString();
    }
    report("settings", points, kills,
        ", " + std::to_string(old) + " files left old and " + std::to_string(fresh) + " new");
}

// The condition list file after a kill anywhere in its save is the old list
// or the new one, whole.
TEST(CrashConditions, KilledSaveLeavesTheOldListOrTheNew)
{
    QTemporaryDir config;
    CrashFolder base;
    const QString relative = QStringLiteral("AutoHandleJoken.dat");
    // The helper writes 2 + 3 * variant lines, so variant 1 gives 5 lines and variant 2 gives 8.
    // The line count alone thus tells the lists apart.
    ASSERT_EQ(
        helper({ QStringLiteral("conditions"), base.filePath(relative), QStringLiteral("1") }, 0, config.path()).code,
        0);
    const QByteArray before = fileBytes(base.filePath(relative));
    QByteArray after;
    long points = 0;
    {
        CrashFolder clean;
        copyTree(base.path(), clean.path());
        const Child r
            = helper({ QStringLiteral("conditions"), clean.filePath(relative), QStringLiteral("2") }, 0, config.path());
        ASSERT_EQ(r.code, 0);
        points = r.points;
        after = fileBytes(clean.filePath(relative));
    }
    // Confirms that the reader sees the five lines of variant 1 before its answer is relied on in
    // the loop.
    ASSERT_EQ(readConditionFile(base.filePath(relative)).lines.size(), 5);
    ASSERT_NE(before, after);
    ASSERT_GE(points, 2);
    int kills = 0;
    for (long at = 1; at <= points; ++at) {
        SCOPED_TRACE("kill at step " + std::to_string(at));
        CrashFolder home;
        copyTree(base.path(), home.path());
        ASSERT_TRUE(
            helper({ QStringLiteral("conditions"), home.filePath(relative), QStringLiteral("2") }, at, config.path())
                .killed);
        ++kills;
        const QByteArray now = fileBytes(home.filePath(relative));
        ASSERT_TRUE(now == before || now == after) << now.toStdString();
        // Besides the byte comparison, the program's own reader has to accept the file without
        // skipping a line.
        const ConditionFileContent content = readConditionFile(home.filePath(relative));
        ASSERT_TRUE(content.ok);
        ASSERT_TRUE(content.skipped.isEmpty());
        ASSERT_EQ(content.lines.size(), now == before ? 5 : 8);
    }
    report("condition file", points, kills);
}

// The voting history settles day files by rewriting them; killed anywhere and
// run again, it leaves the day files and prints the figures of one clean run.
TEST(CrashHistory, KilledRewriteOfDayFilesThenRunAgainEqualsOneCleanRun)
{
    QTemporaryDir config;
    CrashFolder base;
    ASSERT_TRUE(run(QStringLiteral("mirvek-cli"), { QStringLiteral("init"), QStringLiteral("--home"), base.path() }));
    const QList<QDate> days { QDate(2024, 6, 15), QDate(2024, 6, 16), QDate(2024, 6, 22) };
    {
        // The block ends the database object's life before the folder is copied for the runs.
        TestDatabase data(base.path());
        for (const QDate &day : days) {
            // Race 1 gets the code 02 and the value 210, race 2 gets 03 and 320, race 3 gets 04
            // and 430.
            for (int race = 1; race <= 3; ++race)
                addPayoutRow(data, day, QStringLiteral("05"), race,
                    slot(QStringLiteral("単勝"), 1, QString::asprintf("%.2d", race + 1), 100 + 110 * race));
        }
    }
    for (const QDate &day : days) {
        QStringList lines;
        // Restarts for each day; with four races of three lines it runs from 1 to 12.
        int sequence = 0;
        for (int race = 1; race <= 4; ++race) { // race 4 has no payout yet and stays open
            // The horse number is horse + race - 1, so race 2 has 2, 3 and 4, and its payout code
            // is 03. The middle line of each paid race therefore hits and the other two miss.
            for (int horse = 1; horse <= 3; ++horse)
                lines << logLine(
                    day, { QStringLiteral("05"), race, 1, 0, { horse + race - 1 }, {}, {}, horse, ++sequence });
        }
        const QString path = base.filePath(dayFile(day));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dayFileBytes(lines));
    }
    // The range covers all three days, so one run has every day file to settle.
    const QStringList history { QStringLiteral("history"), QStringLiteral("--from"), QStringLiteral("20240601"),
        QStringLiteral("--to"), QStringLiteral("20240630"), QStringLiteral("--home") };
    const auto dayFiles = [](const QString &root) {
        return files(
            root, [](const QString &r) { return r.startsWith(QLatin1String("TohyoLog/")) && !isLeftOverTemporary(r); });
    };
    // Taken before any run, as the old state that a killed run may still show.
    const QMap<QString, QByteArray> unsettled = dayFiles(base.path());
    long points = 0;
    QString expectedOut;
    QMap<QString, QByteArray> expectedFiles;
    {
        CrashFolder clean;
        copyTree(base.path(), clean.path());
        const Child r = cli(history + QStringList { clean.path() }, 0, config.path());
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        points = r.points;
        expectedOut = r.out;
        expectedFiles = dayFiles(clean.path());
    }
    // Race 4 keeps some lines open, so the printed figures must include the unsettled part too.
    ASSERT_TRUE(expectedOut.contains(QStringLiteral("未確定："))) << expectedOut.toStdString();
    // Settling has to rewrite the files under their old names, neither adding nor dropping one.
    // The loop after this makes sure each was in fact changed.
    ASSERT_EQ(expectedFiles.keys(), unsettled.keys());
    for (const QString &k : expectedFiles.keys())
        ASSERT_NE(expectedFiles[k], unsettled[k]) << "not rewritten: " << k.toStdString();
    ASSERT_GE(points, static_cast<long>(days.size()));
    int kills = 0, temporaries = 0;
    for (long at = 1; at <= points; ++at) {
        SCOPED_TRACE("kill at step " + std::to_string(at));
        CrashFolder home;
        copyTree(base.path(), home.path());
        ASSERT_TRUE(cli(history + QStringList { home.path() }, at, config.path()).killed);
        ++kills;
        // Each day file is, until the run ends, the old one or the settled one.
        for (auto it = unsettled.begin(); it != unsettled.end(); ++it) {
            const QByteArray now = fileBytes(home.filePath(it.key()));
            ASSERT_TRUE(now == it.value() || now == expectedFiles[it.key()]) << it.key().toStdString();
        }
        const Child again = cli(history + QStringList { home.path() }, 0, config.path());
        ASSERT_EQ(again.code, 0) << again.err.toStdString();
        // The killed run may have settled some days already. Equal output shows that the figures
        // do not depend on whether a day was settled in this run or before it.
        ASSERT_EQ(again.out, expectedOut);
        const auto now = dayFiles(home.path());
        // Checked ahead of the full comparison because a list of names is far easier to read in a
        // failure than whole files.
        ASSERT_EQ(now.keys(), expectedFiles.keys()) << QStringList(now.keys()).join(QLatin1Char(' ')).toStdString();
        ASSERT_EQ(now, expectedFiles);
        // Counted for the report and not asserted: a kill before a rename may leave one behind.
        temporaries += leftOverTemporaries(home.path());
    }
    report("voting history", points, kills, ", " + std::to_string(temporaries) + " temporary files left over");
}

// The index download splits a provider's answer into the index store; killed
// anywhere and run again, it leaves the store of one clean download.
TEST(CrashIndex, KilledSplitIntoTheStoreThenRunAgainEqualsOneCleanRun)
{
    QTemporaryDir config;
    CrashFolder world;
    ASSERT_TRUE(run(QStringLiteral("mirvek-feedgen"),
        { QStringLiteral("--home"), world.path(), QStringLiteral("--from"), QStringLiteral("20240106"),
            QStringLiteral("--to"), QStringLiteral("20240121"), QStringLiteral("--courses"), QStringLiteral("06"),
            QStringLiteral("--realtime-day"), QStringLiteral("none") }));
    QProcess serve;
    // The generator serves its own folder over local HTTP for the length of the test. The port is
    // not fixed, so it is read from what the process prints.
    serve.start(builtProgramPath(QStringLiteral("mirvek-feedgen")),
        { QStringLiteral("serve"), QStringLiteral("--home"), world.path() });
    ASSERT_TRUE(serve.waitForStarted());
    QString url;
    static const QRegularExpression urlRe(QStringLiteral("http://127\\.0\\.0\\.1:\\d+/"));
    // Waits up to 60 seconds for each piece of output. If the server ends or stays silent, the
    // loop stops with an empty url and the assertion below fails.
    while (url.isEmpty() && serve.waitForReadyRead(60000)) {
        const QRegularExpressionMatch m = urlRe.match(QString::fromUtf8(serve.readAllStandardOutput()));
        if (m.hasMatch())
            url = m.captured(0);
    }
    ASSERT_FALSE(url.isEmpty());
    // An ASSERT returns from the middle of the test, so the server is stopped in a destructor.
    // Being declared after serve, this object is destroyed first, while the process it refers to
    // still exists.
    struct StopServe
    {
        QProcess &p;
        ~StopServe()
        {
            p.kill();
            p.waitForFinished();
        }
    } stop { serve };

    CrashFolder base;
    ASSERT_TRUE(run(QStringLiteral("mirvek-cli"), { QStringLiteral("init"), QStringLiteral("--home"), base.path() }));
    // The provider's account (the generator's default one), kept in the test's own secret file.
    {
        // Has to be saved before the accounts command starts, because that is a separate process
        // and reads the setting from the file.
        IniFile ini(base.filePath(QStringLiteral("mirvek.ini")));
        ASSERT_TRUE(ini.load());
        ini.writeString(QStringLiteral("Platform"), QStringLiteral("SecretStore"), QStringLiteral("file"));
        ASSERT_TRUE(ini.save());
    }
    // The user and password go in through standard input as key=value lines, and the end of the
    // input finishes the entry.
    ASSERT_EQ(cli({ QStringLiteral("accounts"), QStringLiteral("--home"), base.path(), QStringLiteral("set"),
                      QStringLiteral("provider"), QStringLiteral("B") },
                  0, config.path(), "user=demo@example.jp\npassword=demo12345\n")
                  .code,
        0);
    const QStringList index { QStringLiteral("index"), QStringLiteral("--item"), QStringLiteral("ARWJRA"),
        QStringLiteral("--past"), QStringLiteral("202401"), QStringLiteral("--server"), url, QStringLiteral("--home") };
    // What the download leaves: everything but the error log and the database's working files.
    const auto store = [](const QString &root) {
        // Paths are relative to the root, so "Log/" means the top folder only. Leftover
        // temporaries are dropped too, as a killed run may leave some that a clean run does not
        // have.
        return files(root, [](const QString &r) {
            return !r.startsWith(QLatin1String("Log/")) && !r.endsWith(QLatin1String("-wal"))
                && !r.endsWith(QLatin1String("-shm")) && !r.endsWith(QLatin1String(".lock")) && !isLeftOverTemporary(r);
        });
    };
    long points = 0;
    QMap<QString, QByteArray> expected;
    {
        CrashFolder clean;
        copyTree(base.path(), clean.path());
        const Child r = cli(index + QStringList { clean.path() }, 0, config.path());
        ASSERT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
        points = r.points;
        expected = store(clean.path());
    }
    const auto before = store(base.path());
    // Counts the files that are new or changed against the prepared folder. A path missing from
    // before yields empty bytes, so a new file counts as soon as it has content.
    int written = 0;
    for (auto it = expected.begin(); it != expected.end(); ++it)
        written += before.value(it.key()) != it.value() ? 1 : 0;
    // The download must have stored a fair number of files, or the kills would test next to
    // nothing.
    ASSERT_GT(written, 5);
    ASSERT_GT(points, 5);
    int kills = 0, temporaries = 0;
    for (long at : killSteps(points, 60, 6)) {
        SCOPED_TRACE("kill at step " + std::to_string(at));
        CrashFolder home;
        copyTree(base.path(), home.path());
        ASSERT_TRUE(cli(index + QStringList { home.path() }, at, config.path()).killed);
        ++kills;
        const Child again = cli(index + QStringList { home.path() }, 0, config.path());
        ASSERT_EQ(again.code, 0) << again.out.toStdString() << again.err.toStdString();
        const auto now = store(home.path());
        // Equal names come first; then the files are compared one at a time, so that a failure
        // names the file concerned.
        ASSERT_EQ(now.keys(), expected.keys());
        for (auto it = expected.begin(); it != expected.end(); ++it)
            ASSERT_EQ(now[it.key()], it.value()) << it.key().toStdString();
        temporaries += leftOverTemporaries(home.path());
    }
    report("index store", points, kills,
        ", " + std::to_string(written) + " files written per run, " + std::to_string(temporaries)
            + " temporary files left over");
}
