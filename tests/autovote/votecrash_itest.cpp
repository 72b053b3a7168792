// Crash tests: a second process is killed with SIGKILL at each of its durable
// steps (fsync, fdatasync, unlink, rename; see killpoints.c) and the program
// is run again on what it left.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>

#include "../simulation/qtprint.h"

#include "autovote/votedispatch.h"
#include "autovote/votejournal.h"
#include "autovote/votinglog.h"
#include "base/sjis.h"
#include "crashday.h"
#include "import/sqlitedb.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

/**
 * A fresh program folder, in memory where the machine has one: a kill stops
 * the process, not the machine, so what reached the page cache stays either
 * way, and the many syncs of these tests cost nothing there.
 */
class CrashFolder
{
public:
    CrashFolder()
        : m_dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                ? QStringLiteral("/dev/shm/mirvek-crash-XXXXXX")
                : QDir::tempPath() + QStringLiteral("/mirvek-crash-XXXXXX"))
    { }
    QString path() const { return m_dir.path(); }
    void writeFile(const QString &relative, const QByteArray &bytes) const
    {
        const QString p = QDir(path()).filePath(relative);
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }

private:
    QTemporaryDir m_dir;
};

struct ChildRun
{
    bool killed = false;
    int exitCode = -1;
    long points = 0;
    QString out;
};

ChildRun runHelper(const QStringList &args, long killAt)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MIRVEK_KILL_AT"), QString::number(killAt));
    p.setProcessEnvironment(env);
    p.start(builtProgramPath(QStringLiteral("mirvek-vote-helper")), args);
    ChildRun r;
    if (!p.waitForFinished(120000))
        return r;
    r.killed = p.exitStatus() == QProcess::CrashExit;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    const qsizetype at = err.lastIndexOf(QStringLiteral("points="));
    if (at >= 0)
        r.points = err.mid(at + 7).trimmed().toLong();
    return r;
}

QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return sjis::toUnicode(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// ---- Sorting ----

/** Drop files of every kind; returns the lines the day files must end with (dates widened). */
QStringList fillDropFiles(const CrashFolder &home)
{
    QStringList expected;
    auto drop = [&](const QString &name, const QStringList &lines) {
        home.writeFile(QStringLiteral("TohyoLog/") + name,
            test::sjis(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    };
    int id = 0;
    auto line = [&](const QString &tag, const QString &date, const QString &course) {
        return tag + QStringLiteral("_093000_") + QString::asprintf("%.3d", ++id)
            + QStringLiteral(",20240106,0000,10:00,00,") + date + QLatin1Char(',') + course
            + QStringLiteral(",01,1,0,mask,0,00001,AB1*****,1");
    };
    for (int f = 0; f < 4; ++f) {
        QStringList lines;
        for (int i = 0; i < 6; ++i)
            lines << line(QStringLiteral("NETVOTELOG001"),
                i % 2 ? QStringLiteral("20240106") : QStringLiteral("20240107"), QStringLiteral("06"));
        expected += lines;
        drop(QStringLiteral("ipat2401061000%1.log").arg(f, 2, 10, QLatin1Char('0')), lines);
    }
    QStringList narLines;
    for (int i = 0; i < 5; ++i)
        narLines << line(QStringLiteral("LOCALVOTELOG001"), QStringLiteral("20240106"), QStringLiteral("44"));
    expected += narLines;
    drop(QStringLiteral("nar240106100000.log"), narLines);
    const QString seven = line(QStringLiteral("NETVOTELOG001"), QStringLiteral("2024106"), QStringLiteral("06"));
    expected << QString(seven).replace(QStringLiteral(",2024106,"), QStringLiteral(",20240106,"));
    drop(QStringLiteral("ipat240106100500.log"), { seven, QStringLiteral("FOREIGN,1,2") });
    drop(QStringLiteral("ipat240106100600.log"), { QStringLiteral("OTHER,1"), QStringLiteral("OTHER,2") });
    const QString win5 = line(QStringLiteral("NETVOTEWIN5LOG001"), QStringLiteral("20240107"), QStringLiteral("06"));
    expected << win5;
    drop(QStringLiteral("ipatWin5240106100000.log"), { win5 });
    return expected;
}

/** Every line of the day files; the drop files and the marker must be gone. */
QStringList sortedLines(const QString &folder, QString *leftOver)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QFileInfo(path).fileName();
        if (name.startsWith(QStringLiteral("sk")))
            out += readLines(path);
        else
            *leftOver += name + QLatin1Char(' ');
    }
    std::sort(out.begin(), out.end());
    return out;
}

// ---- The race day ----

/** Course + race + masks + stake: what a bet line and its voting-log line share. */
QString betKey(const QString &betLine)
{
    return betLine.mid(5, 2) + betLine.mid(7, 2) + betLine.mid(11, 54) + betLine.mid(65, 5);
}

QString logKey(const VotingLogLine &l)
{
    return l.field(6) + l.field(7) + l.field(10) + l.field(12);
}

QStringList ledger(const QString &home)
{
    QStringList out;
    SqliteDatabase db;
    if (!db.open(QDir(home).filePath(QStringLiteral("netvote-paper.db"))))
        return out;
    SqliteStatement q = db.prepare(QStringLiteral("SELECT line FROM bets ORDER BY id"));
    while (q.step() == SqliteStatement::Step::Row)
        out << q.columnText(0);
    return out;
}

QString paperLibrary()
{
    return QStringLiteral(MIRVEK_BINARY_DIR "/src/libnetvote-paper.so");
}

struct DayOutcome
{
    bool ok = true;
    int unconfirmed = 0;
    int racesWithoutVote = 0;
};

/**
 * Checks what a killed day and its restart left: nothing voted twice, every
 * bet in the ledger logged or covered by an unconfirmed intent, nothing
 * logged that the ledger lacks, and the restart named every unconfirmed intent.
 */
DayOutcome checkDay(const QString &home, const QList<JournalEntry> &unconfirmed, const QString &restartOut)
{
    DayOutcome o;
    o.unconfirmed = static_cast<int>(unconfirmed.size());
    const QStringList bets = ledger(home);
    QSet<QString> betKeys;
    for (const QString &b : bets) {
        EXPECT_FALSE(betKeys.contains(betKey(b))) << "voted twice: " << b.toStdString();
        betKeys.insert(betKey(b));
    }
    EXPECT_EQ(SortVotingLog(votingLogFolder(home)), 0);
    QSet<QString> logged;
    for (const VotingLogLine &l : readVotingDay(votingLogFolder(home), crashday::Day, crashday::Course)) {
        EXPECT_FALSE(logged.contains(logKey(l))) << "logged twice";
        EXPECT_TRUE(betKeys.contains(logKey(l))) << "logged but not placed";
        logged.insert(logKey(l));
    }
    QSet<QString> open;
    for (const JournalEntry &e : unconfirmed) {
        EXPECT_TRUE(restartOut.contains(QStringLiteral("未確認 ") + VoteJournal::describe(e)))
            << restartOut.toStdString();
        for (const QString &line : crashday::lines(e.raceNo).mid(e.chunk * 50, 50))
            open.insert(betKey(line));
    }
    for (const QString &key : betKeys)
        EXPECT_TRUE(logged.contains(key) || open.contains(key)) << "a placed bet without record";
    VoteJournal journal(votingLogFolder(home), crashday::Day);
    journal.load();
    for (int n = 1; n <= crashday::Races; ++n) {
        if (journal.hasIntent(crashday::Course, n))
            continue;
        ++o.racesWithoutVote;
        for (const QString &line : crashday::lines(n))
            EXPECT_FALSE(betKeys.contains(betKey(line))) << "placed without an intent";
    }
    o.ok = !::testing::Test::HasFailure();
    return o;
}

} // namespace

TEST(VotingLogCrash, SortKilledAtEveryStepLeavesEachLineInExactlyOnePlace)
{
    QStringList expected;
    long points = 0;
    {
        CrashFolder clean;
        expected = fillDropFiles(clean);
        std::sort(expected.begin(), expected.end());
        const ChildRun r = runHelper({ QStringLiteral("sort"), votingLogFolder(clean.path()) }, 0);
        ASSERT_EQ(r.exitCode, 0);
        points = r.points;
        QString left;
        EXPECT_EQ(sortedLines(votingLogFolder(clean.path()), &left), expected);
        EXPECT_TRUE(left.isEmpty()) << left.toStdString();
    }
    ASSERT_GT(points, 10);
    int kills = 0, midMove = 0, chained = 0;
    std::mt19937 random(18);
    for (long at = 1; at <= points + 20; ++at) {
        SCOPED_TRACE("kill at step " + std::to_string(at));
        CrashFolder home;
        fillDropFiles(home);
        const QString folder = votingLogFolder(home.path());
        const bool chain = at > points; // the last rounds kill twice at random steps
        ChildRun r = runHelper(
            { QStringLiteral("sort"), folder }, chain ? std::uniform_int_distribution<long>(1, points)(random) : at);
        ASSERT_TRUE(r.killed);
        ++kills;
        midMove += QFile::exists(QDir(folder).filePath(QStringLiteral("sorting.pending"))) ? 1 : 0;
        if (chain) {
            r = runHelper({ QStringLiteral("sort"), folder }, std::uniform_int_distribution<long>(1, points)(random));
            kills += r.killed ? 1 : 0;
            ++chained;
        }
        ASSERT_EQ(runHelper({ QStringLiteral("sort"), folder }, 0).exitCode, 0);
        QString left;
        ASSERT_EQ(sortedLines(folder, &left), expected);
        ASSERT_TRUE(left.isEmpty()) << left.toStdString();
    }
    std::cout << "sort: " << points << " steps, " << kills << " kills (" << midMove << " in the middle of a move, "
              << chained << " rounds killed twice)" << std::endl;
    RecordProperty("kills", kills);
}

TEST(VoteCrash, KilledRaceDayNeverVotesTwiceAndLosesNoRecord)
{
    long points = 0;
    {
        CrashFolder clean;
        const ChildRun r = runHelper({ QStringLiteral("raceday"), clean.path(), paperLibrary() }, 0);
        ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
        points = r.points;
        int total = 0;
        for (int n = 1; n <= crashday::Races; ++n)
            total += static_cast<int>(crashday::lines(n).size());
        ASSERT_EQ(ledger(clean.path()).size(), total);
        const DayOutcome o = checkDay(clean.path(), {}, r.out);
        ASSERT_TRUE(o.ok);
        EXPECT_EQ(o.racesWithoutVote, 0);
    }
    ASSERT_GT(points, 20);
    int kills = 0, withUnconfirmed = 0, unconfirmed = 0, racesLost = 0;
    for (long at = 1; at <= points; ++at) {
        SCOPED_TRACE("kill at step " + std::to_string(at));
        CrashFolder home;
        const ChildRun killed = runHelper({ QStringLiteral("raceday"), home.path(), paperLibrary() }, at);
        ASSERT_TRUE(killed.killed);
        ++kills;
        VoteJournal journal(votingLogFolder(home.path()), crashday::Day);
        ASSERT_TRUE(journal.load());
        const QList<JournalEntry> open = journal.unconfirmed();
        const ChildRun restart = runHelper({ QStringLiteral("raceday"), home.path(), paperLibrary() }, 0);
        ASSERT_EQ(restart.exitCode, 0);
        const DayOutcome o = checkDay(home.path(), open, restart.out);
        ASSERT_TRUE(o.ok);
        withUnconfirmed += open.isEmpty() ? 0 : 1;
        unconfirmed += o.unconfirmed;
        racesLost += o.racesWithoutVote;
    }
    std::cout << "race day: " << points << " steps, " << kills << " kills, " << withUnconfirmed
              << " left unconfirmed intents (" << unconfirmed << " in all), " << racesLost
              << " races recorded as processed before any intent (not voted after the restart)" << std::endl;
    RecordProperty("kills", kills);
}

namespace {

/**
 * The local voting site as its own program, so it lives on while the race
 * day is killed and restarted: its ledger file holds every bet it accepted.
 */
class SiteProcess
{
public:
    explicit SiteProcess(const QString &ledgerFile)
    {
        m_process.start(builtProgramPath(QStringLiteral("mirvek-votesite")),
            { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--card"), crashday::card::CardNumber,
                QStringLiteral("--birth"), crashday::card::BirthDate, QStringLiteral("--pin"), crashday::card::Pin,
                QStringLiteral("--balance"), QStringLiteral("10000000"), QStringLiteral("--no-notices"),
                QStringLiteral("--ledger"), ledgerFile });
        static const QRegularExpression originRe(QStringLiteral("(http://127\\.0\\.0\\.1:\\d+)/"));
        QString out;
        while (m_origin.isEmpty() && m_process.waitForReadyRead(30000)) {
            out += QString::fromUtf8(m_process.readAllStandardOutput());
            const QRegularExpressionMatch m = originRe.match(out);
            if (m.hasMatch())
                m_origin = m.captured(1);
        }
    }
    ~SiteProcess()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    QString origin() const { return m_origin; }

private:
    QProcess m_process;
    QString m_origin;
};

/** cardvote.ini pointing the card library at the site. */
QByteArray siteSettings(const QString &origin)
{
    return "[Site]\r\nUmacaUrl=" + origin.toLatin1() + "\r\nIpatUrl=" + origin.toLatin1() + "\r\n";
}

/** The stakes (yen) of the bets in the site's ledger file, in the order accepted. */
QList<qint64> siteLedger(const QString &ledgerFile)
{
    QList<qint64> out;
    QFile f(ledgerFile);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            out << line.mid(line.lastIndexOf(',') + 1).trimmed().toLongLong();
    return out;
}

/**
 * What a killed card day and its restart left: nothing twice at the site,
 * every bet the site accepted logged or under an unconfirmed intent the
 * restart named, nothing logged that the site lacks, and no race's bets at
 * the site without an intent.
 */
bool checkCardDay(
    const QString &home, const QString &ledgerFile, const QList<JournalEntry> &unconfirmed, const QString &restartOut)
{
    QSet<qint64> accepted;
    for (qint64 yen : siteLedger(ledgerFile)) {
        EXPECT_FALSE(accepted.contains(yen)) << "voted twice: " << yen;
        accepted.insert(yen);
    }
    EXPECT_EQ(SortVotingLog(votingLogFolder(home)), 0);
    QSet<qint64> logged;
    for (const VotingLogLine &l : readVotingDay(votingLogFolder(home), crashday::Day, crashday::Course)) {
        EXPECT_EQ(l.account(), 6);
        EXPECT_FALSE(logged.contains(l.stakeYen())) << "logged twice";
        EXPECT_TRUE(accepted.contains(l.stakeYen())) << "logged but not accepted";
        logged.insert(l.stakeYen());
    }
    QSet<qint64> open;
    for (const JournalEntry &e : unconfirmed) {
        EXPECT_EQ(e.account, 6);
        EXPECT_TRUE(restartOut.contains(QStringLiteral("未確認 ") + VoteJournal::describe(e)))
            << restartOut.toStdString();
        for (const QString &line : crashday::card::lines(e.raceNo).mid(e.chunk * 50, 50))
            open.insert(TVoteDispatch::lineYen(line));
    }
    for (qint64 yen : std::as_const(accepted))
        EXPECT_TRUE(logged.contains(yen) || open.contains(yen)) << "an accepted bet without record: " << yen;
    VoteJournal journal(votingLogFolder(home), crashday::Day);
    journal.load();
    for (int n = 1; n <= crashday::card::Races; ++n) {
        if (journal.hasIntent(crashday::Course, n))
            continue;
        for (const QString &line : crashday::card::lines(n))
            EXPECT_FALSE(accepted.contains(TVoteDispatch::lineYen(line))) << "accepted without an intent";
    }
    return !::testing::Test::HasFailure();
}

/** The kill points at which the helper began building each race's bets ("race <n> at <p>"). */
QList<long> raceStarts(const QString &err)
{
    QList<long> out;
    static const QRegularExpression re(QStringLiteral("race \\d+ at (\\d+)"));
    for (auto m = re.globalMatch(err); m.hasNext();)
        out << m.next().captured(1).toLong();
    return out;
}

ChildRun runCardDay(const QString &home, long killAt, QString *err = nullptr)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MIRVEK_KILL_AT"), QString::number(killAt));
    p.setProcessEnvironment(env);
    p.start(builtProgramPath(QStringLiteral("mirvek-vote-helper")),
        { QStringLiteral("cardday"), home, paperLibrary(),
            QStringLiteral(MIRVEK_BINARY_DIR "/src/cardvote/libcardvote.so") });
    ChildRun r;
    if (!p.waitForFinished(300000))
        return r;
    r.killed = p.exitStatus() == QProcess::CrashExit;
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    const QString e = QString::fromUtf8(p.readAllStandardError());
    const qsizetype at = e.lastIndexOf(QStringLiteral("points="));
    if (at >= 0)
        r.points = e.mid(at + 7).trimmed().toLong();
    if (err)
        *err = e;
    return r;
}

} // namespace

// The card channel killed while it votes: the helper dies at chosen durable
// steps between the first card race's bets and the end of the last call
// (the journal's intent and outcome, the card library's detailed log as the
// site's pages come and go, the voting log), then runs the day again.
TEST(VoteCrash, KilledDuringCardVotesNeverVotesTwiceAndLosesNoRecord)
{
    long points = 0;
    QList<long> starts;
    {
        CrashFolder clean;
        const QString ledger = clean.path() + QStringLiteral("/site-ledger.csv");
        SiteProcess site(ledger);
        ASSERT_FALSE(site.origin().isEmpty());
        clean.writeFile(QStringLiteral("cardvote.ini"), siteSettings(site.origin()));
        QString err;
        const ChildRun r = runCardDay(clean.path(), 0, &err);
        ASSERT_EQ(r.exitCode, 0) << r.out.toStdString() << err.toStdString();
        points = r.points;
        starts = raceStarts(err);
        ASSERT_EQ(starts.size(), crashday::card::Races) << err.toStdString();
        ASSERT_EQ(siteLedger(ledger).size(), 2 * crashday::card::Races) << r.out.toStdString();
        ASSERT_TRUE(checkCardDay(clean.path(), ledger, {}, r.out));
    }
    // Four steps of the first race's call (its first, two in between, its last) and one in the
    // middle of the second race's: each run is a whole day of real page waits, so a few chosen
    // points, not every one.
    ASSERT_GT(starts[1] - starts[0], 8);
    const long first = starts[0] + 1, last = starts[1];
    const QList<long> killAt { first, first + (last - first) / 3, first + 2 * (last - first) / 3, last,
        starts[1] + (points - starts[1]) / 2 };
    int unconfirmedRuns = 0, acceptedUnconfirmed = 0;
    for (long at : killAt) {
        SCOPED_TRACE("kill at step " + std::to_string(at) + " of " + std::to_string(points));
        CrashFolder home;
        const QString ledger = home.path() + QStringLiteral("/site-ledger.csv");
        SiteProcess site(ledger);
        ASSERT_FALSE(site.origin().isEmpty());
        home.writeFile(QStringLiteral("cardvote.ini"), siteSettings(site.origin()));
        const ChildRun killed = runCardDay(home.path(), at);
        ASSERT_TRUE(killed.killed);
        VoteJournal journal(votingLogFolder(home.path()), crashday::Day);
        ASSERT_TRUE(journal.load());
        const QList<JournalEntry> open = journal.unconfirmed();
        unconfirmedRuns += open.isEmpty() ? 0 : 1;
        // The case that matters most: the site took the bets, the record of the outcome never came.
        const QList<qint64> taken = siteLedger(ledger);
        for (const JournalEntry &e : open) {
            const QString firstLine = crashday::card::lines(e.raceNo).value(e.chunk * 50);
            acceptedUnconfirmed += taken.contains(TVoteDispatch::lineYen(firstLine)) ? 1 : 0;
        }
        const ChildRun restart = runCardDay(home.path(), 0);
        ASSERT_EQ(restart.exitCode, 0) << restart.out.toStdString();
        ASSERT_TRUE(checkCardDay(home.path(), ledger, open, restart.out));
    }
    std::cout << "card day: " << points << " steps, " << killAt.size() << " kills, " << unconfirmedRuns
              << " left an unconfirmed card call (" << acceptedUnconfirmed << " after the site had taken the bets)"
              << std::endl;
    EXPECT_GT(acceptedUnconfirmed, 0);
    RecordProperty("kills", static_cast<int>(killAt.size()));
}
