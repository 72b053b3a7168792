/*
 * Runs whole simulations over a generated program folder, both through the engine in this process
 * and through the built console program. The folder is made once and shared by the tests, while
 * each Rig opens it afresh and wires messenger, database, indexes and engine together. Conditions
 * come from the demo file, are adjusted by the test and go to Start(), which hands result rows to
 * a callback; totals, end state, messages and log files are read afterwards. The last test changes
 * the shared race data for good, so its place at the end matters.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "qtprint.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <memory>

#include "app/config.h"
#include "app/errorlog.h"
#include "app/programfolder.h"
#include "base/messenger.h"
#include "base/sjis.h"
#include "import/datamodule.h"
#include "import/sqlitedb.h"
#include "index/catalogue.h"
#include "index/indexstore.h"
#include "platform/shellservices.h"
#include "index/openedprogram.h"
#include "platform/shellservices.h"
#include "simulation/conditionset.h"
#include "simulation/racequery.h"
#include "simulation/simulationengine.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

// Keeps the messages in the order they came, with a letter for their kind, so that two runs can be
// compared as plain lists. A question is answered with no, so no test waits for a user.
class QuietMessenger : public Messenger
{
public:
    void error(const QString &t) override { messages << QStringLiteral("E:") + t; }
    void warning(const QString &t) override { messages << QStringLiteral("W:") + t; }
    void information(const QString &t) override { messages << QStringLiteral("I:") + t; }
    bool confirm(const QString &) override { return false; }
    QStringList messages;
};

/** Two generated weeks of central racing, imported, with a usable blend. */
class SimulationRun : public ::testing::Test
{
protected:
    // Building the world is done once for the suite, not per test. Files written by one test
    // therefore remain for the next, which is why log files are counted before and after a run.
    static void SetUpTestSuite()
    {
        s_home = std::make_unique<TempProgramFolder>();
        QString problem;
        ASSERT_TRUE(makeGeneratedWorld(
            s_home->path(), QStringLiteral("20240106"), QStringLiteral("20240211"), QStringLiteral("05,06"), &problem))
            << problem.toStdString();
    }
    static void TearDownTestSuite() { s_home.reset(); }

    static QString home() { return s_home->path(); }
    static QString demo() { return QDir(shippedDataFolder()).filePath(QStringLiteral("demo/デモ中央馬連.sim")); }

    /** The engine as the console program wires it. */
    struct Rig
    {
        // Members are destroyed in reverse order, so the engine goes first, then the indexes, the
        // program and the messenger. The engine's environment holds pointers to these, so keep the
        // engine below them.
        QuietMessenger messenger;
        OpenedProgram program { home() };
        std::unique_ptr<IndexStoreLoader> indexes;
        std::unique_ptr<SimulationEngine> engine;
        TdmdQX *dm = nullptr;

        Rig()
        {
            // The messenger must be in the options before open(), and the database, catalogue and
            // index loader are fetched only after it. EXPECT_TRUE is used because the ASSERT
            // macros return from the function, which a constructor does not allow.
            OpenedProgram::Options options;
            options.messenger = &messenger;
            EXPECT_TRUE(program.open(options)) << program.error().toStdString();
            dm = &program.database();
            indexes = std::make_unique<IndexStoreLoader>(program.indexLoader());
            const SimulationEnvironment env = SimulationEnvironment::of(
                home(), dm, program.catalogue(), program.errorLog(), &messenger, indexes.get());
            engine = std::make_unique<SimulationEngine>(env, simulationSettingsFromConfig(program.config()));
        }
        TSimulationJoken conditions()
        {
            TSimulationJoken j;
            EXPECT_TRUE(j.load(demo()));
            // Resolving the list codes needs the opened database, so conditions can be made only
            // from a complete Rig, and after the file has been loaded.
            EXPECT_TRUE(resolveListCodes(j, dm));
            return j;
        }
    };

    static QStringList simulationLogs()
    {
        return QDir(QDir(home()).filePath(QStringLiteral("Log")))
            .entryList({ QStringLiteral("シミュレーションログ*.txt") }, QDir::Files);
    }

    static std::unique_ptr<TempProgramFolder> s_home;
};

std::unique_ptr<TempProgramFolder> SimulationRun::s_home;

// Asks the engine to stop after a given number of races. The old value of the counter is tested,
// so with 20 the first 20 calls of advance() return false and the 21st returns true; with 0 the
// first call already cancels. The counter goes on falling, so later calls repeat the request.
class CancelAfter : public SimulationProgress
{
public:
    explicit CancelAfter(int races)
        : m_left(races)
    { }
    void begin(int races) override { total = races; }
    bool advance() override { return m_left-- <= 0; }
    void end() override { ended = true; }
    int total = 0;
    bool ended = false;

private:
    int m_left;
};

/** Shell services that record what they were asked to play. */
class RecordingShell : public CoreShellServices
{
public:
    // The file is recorded even when the answer is false, which lets a test tell a sound that was
    // tried and failed from one that was never asked for.
    bool playSound(const QString &file) override
    {
        played << file;
        return playable;
    }
    QStringList played;
    bool playable = true;
};

} // namespace

// With the setting on, a completed run asks the shell services to play the
// configured file once; a missing file or one the shell cannot play costs a
// line in the error log and nothing else (no message, the run succeeds).
TEST_F(SimulationRun, EndSoundPlaysOnceOrLeavesOneErrorLogLine)
{
    const QString wav = s_home->filePath(QStringLiteral("end.wav"));
    // The length is given because the header contains zero bytes: without it the array would end
    // after 5 bytes, at the first zero, instead of holding all 16.
    s_home->writeFile(QStringLiteral("end.wav"), QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16));
    const QString missing = s_home->filePath(QStringLiteral("no-such.wav"));
    const struct
    {
        bool setting;
        QString file;
        bool playable;
        QStringList played;
        // The text expected just before the file name in the error log, or null when the case must
        // add no line.
        const char16_t *logged;
    } cases[] = {
        { true, wav, true, { wav }, nullptr },
        { false, wav, true, {}, nullptr },
        { true, missing, true, {}, u"終了音のファイルがありません ： " },
        { true, wav, false, { wav }, u"終了音を再生できません ： " },
    };
    // A new Rig for each case keeps messages and engine state of one case out of the next.
    for (const auto &c : cases) {
        Rig rig;
        TSimulationJoken j = rig.conditions();
        // The demo file's end date is overridden to keep the four runs short; the sound is due at
        // the end of a completed run, however few races it has.
        j.yy2 = QStringLiteral("2024"); // the first weekend is enough
        j.mm2 = QStringLiteral("01");
        j.dd2 = QStringLiteral("08");
        RecordingShell shell;
        shell.playable = c.playable;
        SimulationSettings settings = simulationSettingsFromConfig(rig.program.config());
        settings.simulationEndSound = c.setting;
        settings.simulationEndSoundFileName = c.file;
        // The shell has to be in the environment before an engine is built from it, so this test
        // makes its own engine and leaves the one in the Rig unused.
        SimulationEnvironment env = SimulationEnvironment::of(
            home(), rig.dm, rig.program.catalogue(), rig.program.errorLog(), &rig.messenger, rig.indexes.get());
        env.shell = &shell;
        SimulationEngine engine(env, settings);
        // Opening the program may already have logged or reported something. Only what Start()
        // adds is judged, so both lists are noted first.
        const qsizetype linesBefore = rig.program.errorLog()->lines().size();
        const QStringList messagesBefore = rig.messenger.messages;
        ASSERT_EQ(engine.Start(j, nullptr, [](const QStringList &) {}), 0) << qPrintable(c.file);
        EXPECT_EQ(shell.played, c.played) << qPrintable(c.file);
        const QStringList added = rig.program.errorLog()->lines().mid(linesBefore);
        if (c.logged) {
            ASSERT_EQ(added.size(), 1) << qPrintable(added.join(QLatin1Char('\n')));
            EXPECT_TRUE(added[0].contains(QString::fromUtf16(c.logged) + c.file)) << qPrintable(added[0]);
        } else {
            EXPECT_TRUE(added.isEmpty()) << qPrintable(added.join(QLatin1Char('\n')));
        }
        EXPECT_EQ(rig.messenger.messages, messagesBefore);
    }
}

TEST_F(SimulationRun, ConsoleRunPrintsTotalsAndWritesCsvAndHtml)
{
    const QString csv = QDir(home()).filePath(QStringLiteral("out.csv"));
    const QString html = QDir(home()).filePath(QStringLiteral("out.html"));
    QByteArray out, err;
    // The console program is a separate process that works on the same folder through --home, so
    // its files can be read back from there afterwards.
    ASSERT_EQ(runBuiltProgram(QStringLiteral("mirvek-cli"),
                  { QStringLiteral("simulate"), QStringLiteral("--home"), home(), QStringLiteral("--conditions"),
                      demo(), QStringLiteral("--to"), QStringLiteral("20240131"), QStringLiteral("--csv"), csv,
                      QStringLiteral("--html"), html },
                  &out, &err),
        0)
        << err.toStdString();
    const QString text = QString::fromUtf8(out);
    // The newline before the label demands that it begins a line; the same words inside another
    // line would not count.
    for (const char16_t *label : { u"購入金額：", u"払戻金額：", u"収支：", u"回収率：", u"点的中率：",
             u"レース的中率：", u"的中レース数：", u"対象レース数：" })
        EXPECT_TRUE(text.contains(QLatin1Char('\n') + QString::fromUtf16(label)))
            << QString::fromUtf16(label).toStdString();
    // The generated races run on into February, so a February date in the output would mean that
    // --to had no effect.
    EXPECT_FALSE(text.contains(QStringLiteral("2024/02/")));

    const QByteArray csvBytes = s_home->readFile(QStringLiteral("out.csv"));
    // The three bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise the
    // encoding of the Japanese headings.
    EXPECT_TRUE(csvBytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(QString::fromUtf8(csvBytes).contains(QStringLiteral("日付,場名,レース,買い目")));
    const QString htmlText = QString::fromUtf8(s_home->readFile(QStringLiteral("out.html")));
    EXPECT_TRUE(htmlText.contains(QStringLiteral("<svg")));
    EXPECT_TRUE(htmlText.contains(QStringLiteral("<polyline")));
}

TEST_F(SimulationRun, ConsoleRefusesBadConditionsAndEmptySearches)
{
    // This file has a stake but no bet type, so the refusal must be about the bet type. It is
    // written in Shift-JIS, and the path lies in the shared folder.
    s_home->writeFile(QStringLiteral("SimulationJoken/notype.sim"),
        test::sjis(QStringLiteral("[SimulationJoken]\r\nSimulationJokenHaibunKingaku=100\r\n")));
    QByteArray err;
    EXPECT_NE(runBuiltProgram(QStringLiteral("mirvek-cli"),
                  { QStringLiteral("simulate"), QStringLiteral("--home"), home(), QStringLiteral("--conditions"),
                      s_home->filePath(QStringLiteral("SimulationJoken/notype.sim")) },
                  nullptr, &err),
        0);
    EXPECT_TRUE(QString::fromUtf8(err).contains(QStringLiteral("馬券種類が選択されていません")));

    // The conditions are valid here, but the start lies years after the last generated race. An
    // empty search must end with an error code, not with totals of zero.
    EXPECT_NE(runBuiltProgram(QStringLiteral("mirvek-cli"),
                  { QStringLiteral("simulate"), QStringLiteral("--home"), home(), QStringLiteral("--conditions"),
                      demo(), QStringLiteral("--from"), QStringLiteral("20300101") },
                  nullptr, &err),
        0);
    EXPECT_TRUE(QString::fromUtf8(err).contains(QStringLiteral("該当するレースがありません")));

    // 30 February has the right number of digits but is no calendar date. Only the exit code is
    // checked, not the wording.
    EXPECT_NE(runBuiltProgram(QStringLiteral("mirvek-cli"),
                  { QStringLiteral("simulate"), QStringLiteral("--home"), home(), QStringLiteral("--conditions"),
                      demo(), QStringLiteral("--from"), QStringLiteral("20240230") },
                  nullptr, &err),
        0);
}

#ifdef Q_OS_UNIX
TEST_F(SimulationRun, CtrlCStopsAConsoleRunWithoutTotalsOrFiles)
{
    // Every ３連複 of every race, one row each: about a megabyte, far more than
    // a pipe holds, so the program is still running, blocked on its output,
    // when Ctrl-C comes.
    TSimulationJoken j;
    ASSERT_TRUE(j.load(demo()));
    j.kakeshikiIndex = 6;
    // Emptying the limits on hit rate, expected value and odds removes the filters that would cut
    // the number of rows. Too few rows would fit in the pipe, and the program could finish before
    // the signal arrives.
    j.tekichuRitsu1 = j.kitaichi1 = j.odds1 = j.odds2 = QString();
    j.oddsRange = false;
    j.shukeiTanniIndex = 1;
    const QString conditions = s_home->filePath(QStringLiteral("SimulationJoken/allsanrenpuku.sim"));
    ASSERT_TRUE(j.save(conditions));
    const QString csv = s_home->filePath(QStringLiteral("interrupted.csv"));

    QProcess cli;
    cli.start(builtProgramPath(QStringLiteral("mirvek-cli")),
        { QStringLiteral("simulate"), QStringLiteral("--home"), home(), QStringLiteral("--conditions"), conditions,
            QStringLiteral("--csv"), csv });
    // QProcess reads the pipe only while it is being waited on here, as no event loop runs.
    // Between this wait and the next the program can fill the pipe and block; waitForFinished()
    // then drains it, so the program can get out of its write and react to the signal.
    ASSERT_TRUE(cli.waitForReadyRead(60000)); // the first row: the run has begun
    ASSERT_EQ(::kill(static_cast<pid_t>(cli.processId()), SIGINT), 0);
    ASSERT_TRUE(cli.waitForFinished(60000));
    // A process killed by SIGINT would be reported as a crash. A normal exit with 130, which is
    // 128 plus signal number 2, shows that the program caught the signal and ended by itself.
    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(cli.exitCode(), 130);
    EXPECT_TRUE(QString::fromUtf8(cli.readAllStandardError()).contains(QStringLiteral("中止しました")));
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    // Rows printed before the interruption stay in the output, while totals and the CSV file
    // belong to completed runs.
    EXPECT_TRUE(out.contains(QStringLiteral("2024/01/06")));
    EXPECT_FALSE(out.contains(QStringLiteral("購入金額：")));
    EXPECT_FALSE(QFile::exists(csv));
}
#endif

TEST_F(SimulationRun, CancellingKeepsRowsLeavesTotalsEmptyAndWritesNoLog)
{
    Rig rig;
    TSimulationJoken j = rig.conditions();
    // Logging must be on, otherwise the missing log file at the end would prove nothing.
    j.outputLog = true;
    const QStringList logsBefore = simulationLogs();
    CancelAfter cancel(20);
    QList<QStringList> rows;
    EXPECT_EQ(rig.engine->Start(j, &cancel, [&rows](const QStringList &r) { rows << r; }), -901);
    EXPECT_EQ(rig.engine->runEnd(), RunEnd::Cancelled);
    EXPECT_TRUE(cancel.ended);
    // The search has to find more than 20 races, or the request to cancel would never be made.
    EXPECT_GT(cancel.total, 20);
    EXPECT_FALSE(rows.isEmpty());
    EXPECT_TRUE(rig.engine->totals().isEmpty());
    EXPECT_EQ(simulationLogs(), logsBefore);
    // The log lines gathered up to the cancellation are still held in memory, although no file was
    // written from them.
    EXPECT_FALSE(rig.engine->log().lines().isEmpty());
}

TEST_F(SimulationRun, CompletedRunsAgreeAcrossUnitsAndWriteTheLog)
{
    Rig rig;
    TSimulationJoken j = rig.conditions();
    SimulationTotals perRace;
    QList<QStringList> raceRows;
    ASSERT_EQ(rig.engine->Start(j, nullptr, [&](const QStringList &r) { raceRows << r; }), 0);
    // Copied, because the second Start() on this same engine replaces its totals.
    perRace = rig.engine->totals();
    ASSERT_FALSE(raceRows.isEmpty());
    // Holds only when the demo conditions report per race: one row for each race counted.
    EXPECT_EQ(perRace.raceCount, QString::number(raceRows.size()));
    EXPECT_EQ(raceRows.last()[10], perRace.shushi); // the running balance ends at the total balance

    j.shukeiTanniIndex = 3; // 月毎
    j.outputLog = true;
    const qsizetype logsBefore = simulationLogs().size();
    QList<QStringList> monthRows;
    ASSERT_EQ(rig.engine->Start(j, nullptr, [&](const QStringList &r) { monthRows << r; }), 0);
    const SimulationTotals perMonth = rig.engine->totals();
    // The unit changes how results are grouped, not what is bought, so stake and payout must agree
    // between the two runs. The generated dates lie in January and February, hence exactly two
    // monthly rows.
    EXPECT_EQ(perMonth.konyuKingaku, perRace.konyuKingaku);
    EXPECT_EQ(perMonth.haraimodoshiKingaku, perRace.haraimodoshiKingaku);
    ASSERT_EQ(monthRows.size(), 2);
    EXPECT_EQ(monthRows[0][0], QStringLiteral("2024/01"));
    EXPECT_EQ(monthRows[1][0], QStringLiteral("2024/02"));
    EXPECT_EQ(monthRows[1][10], perMonth.shushi);

    const QStringList logs = simulationLogs();
    ASSERT_EQ(logs.size(), logsBefore + 1);
    // File names carry the time of the run and the listing is sorted by name, so the newest log
    // comes last.
    const QByteArray bytes = s_home->readFile(QStringLiteral("Log/") + logs.last());
    const QString text = sjis::toUnicode(bytes);
    EXPECT_TRUE(text.contains(QStringLiteral("Rの処理\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("馬ごとの指数とシェア率、最終的な単勝率")));
    EXPECT_TRUE(text.contains(QStringLiteral("買い目抽出（馬連, 代用指定なし）")));
    // The mark at the end of a line shows that at least one combination was taken.
    EXPECT_TRUE(text.contains(QStringLiteral(" ○\r\n")));
}

TEST_F(SimulationRun, RacesWithoutPayoutsAreNotEvaluated)
{
    // A copy of the program folder whose 払戻 table is empty.
    TempProgramFolder copy;
    const QString src = QDir(home()).filePath(QStringLiteral("db"));
    QDir().mkpath(copy.filePath(QStringLiteral("db")));
    for (const QString &f : QDir(src).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(QDir(src).filePath(f), copy.filePath(QStringLiteral("db/") + f)));
    {
        // The inner block closes this connection before the data module opens the same files.
        SqliteDatabase db;
        ASSERT_TRUE(db.open(copy.filePath(QStringLiteral("db/race.db"))));
        ASSERT_TRUE(db.exec(QStringLiteral("DELETE FROM 払戻")));
    }
    QuietMessenger messenger;
    TdmdQX dm(copy.filePath(QStringLiteral("db")));
    ASSERT_EQ(dm.openAtStart(&messenger, nullptr), 0);
    TConfig config(home());
    config.load();
    TSisu catalogue(home(), &config);
    catalogue.load();
    IndexStoreLoader indexes(IndexBlendSettings::fromConfig(config), config.blendValid(), &catalogue);
    SimulationEnvironment env;
    // The environment is filled by hand because it mixes two folders: the database comes from the
    // copy, while the data used per race points to the original.
    env.programFolder = copy.path();
    env.database = &dm;
    env.race.programFolder = home();
    env.race.indexItems = catalogue.count();
    env.messenger = &messenger;
    env.indexes = &indexes;
    SimulationEngine engine(env, simulationSettingsFromConfig(config));
    TSimulationJoken j;
    ASSERT_TRUE(j.load(demo()));
    QList<QStringList> rows;
    // Having nothing to evaluate is a completed run, not an error: the result is 0, no row is sent
    // and a warning is given. With a stake of zero the return rate must read 0%, not the result of
    // a division by zero.
    ASSERT_EQ(engine.Start(j, nullptr, [&rows](const QStringList &r) { rows << r; }), 0);
    EXPECT_EQ(engine.evaluatedRaces(), 0);
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_EQ(engine.totals().raceCount, QStringLiteral("0"));
    EXPECT_EQ(engine.totals().kaishuRitsu, QStringLiteral("0%"));
    EXPECT_TRUE(messenger.messages.contains(QStringLiteral("W:シミュレーション可能なレースが1件もありません")));
}

// Spreading the days over threads changes nothing a user sees: the same rows
// in the same order, totals, messages and end, whether the run completes, is
// cancelled midway or stops at a race whose runners are inconsistent (that
// race is done again on the calling thread, which says so).
TEST_F(SimulationRun, ThreadsGiveTheSameRowsTotalsMessagesAndEnd)
{
    // What a user could notice of a run, copied into plain values because Rig and engine are gone
    // when runWith() returns. The worker count is the one field that is meant to differ.
    struct Outcome
    {
        int result = 0;
        RunEnd end = RunEnd::NotStarted;
        QList<QStringList> rows;
        QStringList totals;
        QStringList messages;
        int evaluated = 0;
        int workers = 0;
    };
    auto runWith = [](int threads, int unit, int cancelAfter) {
        Rig rig;
        SimulationSettings settings = simulationSettingsFromConfig(rig.program.config());
        settings.threads = threads;
        const SimulationEnvironment env = SimulationEnvironment::of(
            home(), rig.dm, rig.program.catalogue(), rig.program.errorLog(), &rig.messenger, rig.indexes.get());
        SimulationEngine engine(env, settings);
        TSimulationJoken j = rig.conditions();
        j.shukeiTanniIndex = unit;
        CancelAfter cancel(cancelAfter);
        Outcome o;
        o.result = engine.Start(j, &cancel, [&o](const QStringList &r) { o.rows << r; });
        o.end = engine.runEnd();
        const SimulationTotals &t = engine.totals();
        // A flat list lets one comparison cover the twelve figures, and a failure prints them.
        o.totals = { t.konyuKingaku, t.haraimodoshiKingaku, t.tenTekichuRitsu, t.raceTekichuRitsu, t.shushi,
            t.kaishuRitsu, t.raceCount, t.tekichuCount, t.maxRuikei, t.minRuikei, t.maxShushi, t.minShushi };
        o.messages = rig.messenger.messages;
        o.evaluated = engine.evaluatedRaces();
        o.workers = engine.workerThreads();
        return o;
    };
    // Takes the run with one thread as the reference and repeats it with 2 and 3. One thread means
    // no workers at all: the calling thread does the job itself. The reference is returned so that
    // callers can check what the comparison alone cannot, such as whether rows were produced.
    auto expectSame = [&](int unit, int cancelAfter, RunEnd end) {
        const Outcome one = runWith(1, unit, cancelAfter);
        EXPECT_EQ(one.end, end);
        EXPECT_EQ(one.workers, 0);
        for (const int threads : { 2, 3 }) {
            SCOPED_TRACE(
                testing::Message() << "unit " << unit << ", cancel after " << cancelAfter << ", threads " << threads);
            const Outcome many = runWith(threads, unit, cancelAfter);
            EXPECT_EQ(many.result, one.result);
            EXPECT_EQ(many.end, one.end);
            EXPECT_EQ(many.rows, one.rows);
            EXPECT_EQ(many.totals, one.totals);
            EXPECT_EQ(many.messages, one.messages);
            EXPECT_EQ(many.evaluated, one.evaluated);
            EXPECT_EQ(many.workers, threads);
        }
        return one;
    };

    // More than a billion calls, which the generated races do not come near, and still within the
    // range of int.
    const int never = 1 << 30;
    const Outcome perRace = expectSame(1, never, RunEnd::Completed);
    EXPECT_GT(perRace.rows.size(), 20);
    expectSame(3, never, RunEnd::Completed); // 月毎
    // Stops at the 101st call of advance(), so more than 100 races must be found; with fewer the
    // run would complete and the check of the end state would fail.
    expectSame(1, 100, RunEnd::Cancelled);

    // One runner of a race in the middle gets a number beyond the field.
    {
        SqliteDatabase db;
        ASSERT_TRUE(db.open(QDir(home()).filePath(QStringLiteral("db/racese.db"))));
        // Sorting the runners by date, course, race and number and skipping half of them picks one
        // in the middle: of 1000 rows, the 501st. Rows must exist both before and after the broken
        // race for the checks below to mean something. The change stays in the shared folder, so
        // tests that need intact runners must come before it.
        ASSERT_TRUE(db.exec(
            QStringLiteral("UPDATE 馬毎レース情報 SET 馬番 = 99 WHERE (開催年月日, 競馬場コード, レース番号, 馬番) = "
                           "(SELECT 開催年月日, 競馬場コード, レース番号, 馬番 FROM 馬毎レース情報 "
                           "ORDER BY 開催年月日, 競馬場コード, レース番号, 馬番 LIMIT 1 OFFSET (SELECT COUNT(*) / 2 "
                           "FROM 馬毎レース情報))")))
            << db.lastError().toStdString();
    }
    const Outcome broken = expectSame(1, never, RunEnd::Aborted);
    // Races before the broken one keep their rows and those after it give none. Exactly one
    // message is expected, so the worker threads must not report the same race as well.
    EXPECT_GT(broken.rows.size(), 0);
    EXPECT_LT(broken.rows.size(), perRace.rows.size());
    ASSERT_EQ(broken.messages.size(), 1);
    EXPECT_TRUE(broken.messages[0].startsWith(QStringLiteral("E:馬毎レース情報が正しくありません")));
}
