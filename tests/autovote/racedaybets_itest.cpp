/*
 * Checks the race-day betting code against a generated racing database, first by comparing it with
 * the backtest and then by provoking its refusals one at a time. The fixture builds the program
 * folder once for the suite, while each test opens its own program, options and clock on it. A
 * condition starts as a backtest object and is converted to a race-day line, so both sides work
 * from the same values. The comparison reduces both results to maps from race to combination text.
 * The refusal test bypasses Replay and drives the steps itself: Prepare, LoadRace, LoadIndexes,
 * then BuildConditionBets.
 */
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "../simulation/qtprint.h"

#include <QMap>

#include <functional>
#include <memory>

#include "app/codes.h"
#include "app/config.h"
#include "autovote/autohandleconfig.h"
#include "autovote/autohandlejoken.h"
#include "autovote/racedaybets.h"
#include "autovote/racedaydata.h"
#include "autovote/racedayrig.h"
#include "base/clock.h"
#include "base/messenger.h"
#include "base/resultcodes.h"
#include "import/datamodule.h"
#include "import/sqlitedb.h"
#include "index/indexloader.h"
#include "index/openedprogram.h"
#include "race/purchaselist.h"
#include "simulation/conditionset.h"
#include "simulation/racequery.h"
#include "simulation/simulationengine.h"
#include "testsupport.h"

using namespace mirvek;
using namespace mirvek::test;

namespace {

// Keeps the tests unattended: messages are dropped and a confirmation is answered with yes, so
// code that asks before going on takes the accepting path.
class QuietMessenger : public Messenger
{
public:
    void error(const QString &) override { }
    void warning(const QString &) override { }
    void information(const QString &) override { }
    bool confirm(const QString &) override { return true; }
};

/** Four generated weeks of racing at 中山, imported, with a usable blend. */
class RaceDayBets : public ::testing::Test
{
protected:
    // Runs before a fixture object exists, which the program member relies on when its initialiser
    // reads s_home->path(). The folder is shared, so what one test writes there stays visible to
    // the next.
    static void SetUpTestSuite()
    {
        s_home = std::make_unique<TempProgramFolder>();
        QString problem;
        ASSERT_TRUE(makeGeneratedWorld(
            s_home->path(), QStringLiteral("20240106"), QStringLiteral("20240204"), QStringLiteral("06"), &problem))
            << problem.toStdString();
    }
    static void TearDownTestSuite() { s_home.reset(); }

    void SetUp() override
    {
        OpenedProgram::Options o;
        o.messenger = &messenger;
        ASSERT_TRUE(program.open(o)) << program.error().toStdString();
        options = std::make_unique<TAutoHandleConfig>(program.root());
        options->NagashiMatome = false;
        options->LogDetailOutput = false;
        // The backtest builds its settings from the same program.config(), so copying this value
        // keeps both sides on one setting.
        options->HaibunTekichuRitsuKubun = static_cast<quint8>(program.config().HaibunTekichuRitsuKubun);
        // raceDayLine copies no daiyoEnabled, so the race-day side takes its substitute setting
        // from these options, while the 単勝 pair sets the backtest's own flag.
        options->DaiyoEnabled[1] = true;
    }

    // Call this only after SetUp has opened the program. The result holds raw pointers into the
    // fixture and a lambda capturing this, so a rig built from it must not outlive the test; as a
    // local of the test body it is destroyed first.
    RaceDayPlace place()
    {
        RaceDayPlace p;
        p.home = program.root();
        p.config = &program.config();
        p.errorLog = program.errorLog();
        p.database = &program.database();
        p.catalogue = program.catalogue();
        p.messenger = &messenger;
        p.dataLink = [this](DataLinkFamily f) { return program.dataLink(f); };
        return p;
    }

    static std::unique_ptr<TempProgramFolder> s_home;
    // Declared before program and so destroyed after it, because the program is given a pointer to
    // this object when it opens.
    QuietMessenger messenger;
    OpenedProgram program { s_home->path() };
    std::unique_ptr<TAutoHandleConfig> options;
    // Later than the last generated day, 4 February, and than the backtest's end date, 29
    // February, so the replayed days are in the past by this clock.
    ManualClock clock { QDateTime(QDate(2024, 3, 1), QTime(20, 0)) };
};

std::unique_ptr<TempProgramFolder> RaceDayBets::s_home;

/** One condition in the backtest's form and the same condition as a race-day line. */
struct Pair
{
    const char *name;
    // Applied last in simulationCondition, so it can override a base value, as the 単勝 pair does
    // when it raises haibunKingaku from 100 to 1000.
    std::function<void(TSimulationJoken &)> edit;
};

// The range 1 January to 29 February encloses the generated 6 January to 4 February, so the
// backtest's dates exclude no race that the day-by-day replay visits.
TSimulationJoken simulationCondition(const Pair &p)
{
    TSimulationJoken j;
    j.setDefaults();
    j.yy1 = QStringLiteral("2024");
    j.mm1 = QStringLiteral("01");
    j.dd1 = QStringLiteral("01");
    j.yy2 = QStringLiteral("2024");
    j.mm2 = QStringLiteral("02");
    j.dd2 = QStringLiteral("29");
    j.tohyoAreaIndex = 0;
    j.jomeiIndex = 0;
    j.trackIndex = 0;
    j.tanshoRitsuKeisu = QStringLiteral("4.0");
    j.kingakuHaibunIndex = 0;
    j.haibunKingaku = QStringLiteral("100");
    j.shukeiTanniIndex = 1;
    p.edit(j);
    return j;
}

// Fields not copied here keep what Clear(1) gave them. A new pair that edits another field of the
// backtest condition needs a matching copy here, or the two sides would run different conditions
// and the comparison would mean nothing. The bet type goes through betType() rather than the raw
// kakeshikiIndex.
QString raceDayLine(const TSimulationJoken &s)
{
    TAutoHandleJoken j;
    j.Clear(1);
    AutoHandleJokenRec &r = j.rec;
    r.enabled = true;
    r.tohyoArea = 0;
    r.joCodes = QStringLiteral("0");
    // One flag per going, with goingCode 1 to 4 at positions 0 to 3. All are on so that a known
    // going does not cancel the condition; the refusal cases switch flags off.
    r.babaJotai = { true, true, true, true };
    r.tanshoRitsuKeisu = s.tanshoRitsuKeisu;
    r.kakeshiki = s.betType();
    r.hoshiki = s.hoshiki;
    r.tsuJo = s.tsuJo;
    r.nagashiJiku = s.nagashiJiku;
    r.nagashiAite = s.nagashiAite;
    r.nagashiMulti = s.nagashiMulti;
    r.box = s.box;
    r.frm = s.frm;
    r.tekichuRitsu1 = s.tekichuRitsu1;
    r.tekichuRitsu2 = s.tekichuRitsu2;
    r.tekichuRitsuRange = s.tekichuRitsuRange;
    r.kitaichi1 = s.kitaichi1;
    r.kitaichi2 = s.kitaichi2;
    r.kitaichiRange = s.kitaichiRange;
    r.odds1 = s.odds1;
    r.odds2 = s.odds2;
    r.oddsRange = s.oddsRange;
    r.tekichuRitsuGokei1 = s.tekichuRitsuGokei1;
    r.tekichuRitsuGokei2 = s.tekichuRitsuGokei2;
    r.tekichuRitsuGokeiRange = s.tekichuRitsuGokeiRange;
    r.kitaichiGokei1 = s.kitaichiGokei1;
    r.kitaichiGokei2 = s.kitaichiGokei2;
    r.kitaichiGokeiRange = s.kitaichiGokeiRange;
    r.haibun = s.kingakuHaibunIndex;
    r.haibunKingaku = s.haibunKingaku;
    r.oddsKubun = s.oddsKubunIndex;
    return j.SaveToLine();
}

using RaceBets = QMap<QString, QString>; ///< "yyyy/MM/dd course race" → the combination column

// Both sides must build their keys here, since the maps are compared as text. Race 11 at 中山 on 6
// January 2024 gives "2024/01/06 中山 11", with no padding on the race number.
QString raceKey(const QDate &date, const QString &courseName, int raceNo)
{
    return date.toString(QStringLiteral("yyyy/MM/dd ")) + courseName + QLatin1Char(' ') + QString::number(raceNo);
}

} // namespace

// A race replayed on race day with the same condition and the final odds buys
// exactly what the backtest buys for it: both run the same race pipeline and
// bet building, so a change to either shows here.
TEST_F(RaceDayBets, ReplayBuysWhatTheBacktestBuys)
{
    // The pairs differ in bet type and also cover the three kingakuHaibunIndex values 0, 1 and 2,
    // so stake calculation is compared along with selection: a bet whose stake falls to zero on
    // race day drops out of the text.
    const QList<Pair> pairs = {
        { "馬連 通常",
            [](TSimulationJoken &j) {
                j.kakeshikiIndex = 3;
                j.tekichuRitsu1 = QStringLiteral("3");
                j.kitaichi1 = QStringLiteral("110");
                j.odds1 = QStringLiteral("3.0");
                j.odds2 = QStringLiteral("80.0");
                j.oddsRange = true;
            } },
        { "単勝 代用あり",
            [](TSimulationJoken &j) {
                j.kakeshikiIndex = 0;
                j.daiyoEnabled = true;
                j.kitaichi1 = QStringLiteral("100");
                j.haibunKingaku = QStringLiteral("1000");
            } },
        { "馬単 流し 的中率買い",
            [](TSimulationJoken &j) {
                j.kakeshikiIndex = 5;
                j.hoshiki = 1;
                // One axis rank, 1, is combined with the five partner ranks 2 to 6.
                j.nagashiJiku.rankFrom = QStringLiteral("1");
                j.nagashiJiku.rankTo = QStringLiteral("1");
                j.nagashiAite.rankFrom = QStringLiteral("2");
                j.nagashiAite.rankTo = QStringLiteral("6");
                j.kingakuHaibunIndex = 1;
                j.haibunKingaku = QStringLiteral("2000");
                j.kitaichiGokei1 = QStringLiteral("90");
            } },
        { "ワイド 均等払い戻し",
            [](TSimulationJoken &j) {
                j.kakeshikiIndex = 4;
                j.tekichuRitsu1 = QStringLiteral("10");
                j.kingakuHaibunIndex = 2;
                j.haibunKingaku = QStringLiteral("3000");
            } },
    };
    TdmdQX &dm = program.database();
    for (const Pair &p : pairs) {
        TSimulationJoken s = simulationCondition(p);
        // Must come before both runs: Start and the later raceDayLine read the same s, so they see
        // the same resolved codes.
        ASSERT_TRUE(resolveListCodes(s, &dm));
        RaceBets backtest;
        // The engine's environment receives a pointer to this loader, so it is declared first and
        // outlives the engine.
        IndexStoreLoader indexes = program.indexLoader();
        SimulationEngine engine(SimulationEnvironment::of(
                                    program.root(), &dm, program.catalogue(), program.errorLog(), &messenger, &indexes),
            simulationSettingsFromConfig(program.config()));
        ASSERT_EQ(engine.Start(s, nullptr,
                      [&](const QStringList &row) {
                          // Only rows whose first cell has the ten characters of a date such as
                          // "2024/01/06" are race rows; others are skipped. Date and number are
                          // parsed and formatted again so that the key does not depend on how the
                          // row writes them.
                          if (row.size() > 3 && row[0].size() == 10)
                              backtest.insert(raceKey(QDate::fromString(row[0], QStringLiteral("yyyy/MM/dd")), row[1],
                                                  row[2].toInt()),
                                  row[3]);
                      }),
            rc::Ok)
            << p.name;

        RaceBets raceDay;
        RaceDayRig rig(place(), *options, &clock, true);
        const int betType = s.betType();
        // Has to be installed before Replay, which delivers the printed conditions. With a single
        // condition line each race has one entry; a second line would overwrite the first in the
        // map.
        rig.bets().setPrintedSink([&](const PrintedCondition &c) {
            const RaceKanriWork &race = rig.run().races()[c.index];
            QStringList texts;
            for (int i = 0; i < c.bets->count(); ++i) {
                const PurchaseBet &b = c.bets->at(i);
                // Bets without a stake are not purchases and are left out. A bet of another type
                // than the condition's is a substitute and gets a leading "*", which the check
                // further down searches for.
                if (b.stake > 0)
                    texts << (b.betType != betType ? QStringLiteral("*") : QString())
                            + combinationText(static_cast<BetType>(b.betType), b.first, b.second, b.third);
            }
            raceDay.insert(raceKey(rig.run().options().meetingDate, courseName(race.courseCode), race.raceNo),
                texts.join(QLatin1Char(' ')));
        });
        const QString line = raceDayLine(s);
        RaceBets substitutes; // the races' substitute pairs, for the vote mail
        // Walks every calendar day, including those without racing, which is why two refusals are
        // accepted below: no race data for the date, and no race matching the condition. Another
        // refusal ends the test.
        for (QDate d(2024, 1, 6); d <= QDate(2024, 2, 4); d = d.addDays(1)) {
            const QString refused = rig.Replay(d, { line }, false);
            ASSERT_TRUE(refused.isEmpty() || refused == QStringLiteral("指定された日付のレースデータが存在しません")
                || refused == QStringLiteral("条件に合致するレースが一つもありません"))
                << p.name << " " << refused.toStdString();
            for (const RaceKanriWork &race : rig.run().races()) {
                QStringList pairs;
                for (const auto &[type, bought] : race.substitutes)
                    pairs << QString::number(type) + QLatin1Char('>') + QString::number(bought);
                if (!pairs.isEmpty())
                    substitutes.insert(
                        raceKey(d, courseName(race.courseCode), race.raceNo), pairs.join(QLatin1Char(' ')));
            }
        }
        // Guards against an empty success: two empty maps would be equal in the next check.
        EXPECT_GT(backtest.size(), 5) << p.name;
        // Map equality also catches a race present on one side only, and the order of combinations
        // within a race counts because the values are joined text.
        EXPECT_EQ(raceDay, backtest) << p.name;
        // Every race that bought a substitute names the pair, and no other race does.
        for (auto it = raceDay.cbegin(); it != raceDay.cend(); ++it) {
            QStringList expected;
            static const QRegularExpression marked(QStringLiteral("\\*(\\S+)"));
            for (auto m = marked.globalMatch(it.value()); m.hasNext();) {
                const QString combination = m.next().captured(1);
                // The type is read back from the separators: "3>7" has one ">" and gives 6,
                // "3>7>1" has two and gives 8. Text without ">" gives 0 and adds no pair.
                const int bought
                    = combination.contains(QLatin1Char('>')) ? (combination.count(QLatin1Char('>')) == 2 ? 8 : 6) : 0;
                const QString pair = QString::number(betType) + QLatin1Char('>') + QString::number(bought);
                // Several substitute combinations of one type name their pair once, in order of
                // first appearance.
                if (bought != 0 && !expected.contains(pair))
                    expected << pair;
            }
            // A race without substitutes has no entry, so value() returns an empty string, which
            // equals the join of an empty list.
            EXPECT_EQ(substitutes.value(it.key()), expected.join(QLatin1Char(' ')))
                << p.name << " " << it.key().toStdString();
        }
    }
}

/** The race day's data of the database, where every condition applies to the day's first race. */
class FirstRaceForAll : public RaceDayData
{
public:
    // m_db keeps using the tables of dm, so the database must outlive this object.
    explicit FirstRaceForAll(TdmdQX &dm)
        : m_db(&dm.race(), &dm.runners())
    { }
    int races(const QDate &date, const QStringList &courses, QList<DayRace> *out) override
    {
        return m_db.races(date, courses, out);
    }
    // Ignores the condition and returns just the day's first race, so a condition reaches
    // BuildConditionBets even if its own filters would have excluded that race. The date needs at
    // least one race, because first() requires a non-empty list; the test uses 6 January, the
    // first generated day.
    int conditionRaces(const QString &, const QDate &date, QList<QPair<QString, int>> *out) override
    {
        QList<DayRace> all;
        if (m_db.races(date, {}, &all) != rc::Ok)
            return rc::Failed;
        *out << qMakePair(all.first().courseCode, all.first().raceNo);
        return rc::Ok;
    }
    int runners(const QDate &date, const QString &course, int raceNo, QList<QPair<int, qint32>> *out) override
    {
        return m_db.runners(date, course, raceNo, out);
    }
    QString postTime(const QDate &date, const QString &course, int raceNo) override
    {
        return m_db.postTime(date, course, raceNo);
    }

private:
    DatabaseRaceDay m_db;
};

// Each reason a condition is given up for one race, with the race day's log text.
TEST_F(RaceDayBets, ConditionLevelCancelReasons)
{
    RaceDayRig rig(place(), *options, &clock, true);
    TRaceDayBets &bets = rig.bets();
    FirstRaceForAll data(program.database());
    const QDate day(2024, 1, 6);
    TAutoHandleJoken base;
    // Passing the base condition through its saved line gives it the same form that Prepare later
    // receives from SaveToLine.
    ASSERT_TRUE(base.LoadFromLine(
        raceDayLine(simulationCondition({ "馬連", [](TSimulationJoken &j) { j.kakeshikiIndex = 3; } }))));

    struct Case
    {
        const char *name;
        // Receives the unmodified race from the probe run, so a case can aim at that race's actual
        // values.
        std::function<void(AutoHandleJokenRec &, const TRace &)> condition;
        std::function<void(TRace &)> race; ///< a change to the loaded race
        // Matched as a fragment, since some messages carry values of the race before or after the
        // fixed words.
        QString logged; ///< in the run log or as the cancel mail
        int result;
    };
    const auto same = [](TRace &) {};
    const QList<Case> cases = {
        { "area", [](AutoHandleJokenRec &r, const TRace &) { r.tohyoArea = 1; }, same,
            QStringLiteral("投票場所(地方)が条件に合わないため、この条件をキャンセル"), rc::NothingFound },
        { "going",
            [](AutoHandleJokenRec &r, const TRace &race) {
                // Switches off only the going this race really has: goingCode 1 clears position 0
                // and leaves the other three on. The code must be 1 to 4 here.
                r.babaJotai[static_cast<size_t>(race.header.goingCode - 1)] = false;
            },
            same, QStringLiteral("が条件に合わないため、この条件をキャンセル"), rc::NothingFound },
        { "going unknown",
            [](AutoHandleJokenRec &r, const TRace &) {
                r.babaJotai = { true, false, false, false };
            },
            [](TRace &race) { race.header.goingCode = 0; },
            QStringLiteral("馬場状態が不明のため、この条件をキャンセル"), rc::NothingFound },
        { "runners",
            [](AutoHandleJokenRec &r, const TRace &) {
                r.tosuRange = true;
                r.tosu1 = QStringLiteral("1");
                r.tosu2 = QStringLiteral("2");
            },
            same, QStringLiteral("頭）が条件範囲外のため、この条件をキャンセル"), rc::NothingFound },
        { "fill rate",
            [](AutoHandleJokenRec &r, const TRace &) {
                r.jusokuRitsuRange = true;
                r.jusokuRitsu1 = QStringLiteral("101");
                r.jusokuRitsu2 = QStringLiteral("102");
            },
            same, QStringLiteral("%）が条件範囲外のため、この条件をキャンセル"), rc::NothingFound },
        { "no bet", [](AutoHandleJokenRec &r, const TRace &) { r.kitaichi1 = QStringLiteral("99999"); }, same,
            QStringLiteral("抽出された買い目がゼロ件のため、この条件をキャンセル"), rc::NothingFound },
        { "hit-rate total",
            [](AutoHandleJokenRec &r, const TRace &) {
                // The bets themselves are still found; only their sum misses the range 0 to
                // 0.0001. Likewise kitaichi1 at 99999 leaves no bet at all, while kitaichiGokei1
                // at 99999 fails later, on the total.
                r.tekichuRitsuGokeiRange = true;
                r.tekichuRitsuGokei1 = QStringLiteral("0");
                r.tekichuRitsuGokei2 = QStringLiteral("0.0001");
            },
            same, QStringLiteral("的中率合計が条件範囲外のため、この条件をキャンセル（合計的中率 "), rc::NothingFound },
        { "expected-value total",
            [](AutoHandleJokenRec &r, const TRace &) { r.kitaichiGokei1 = QStringLiteral("99999"); }, same,
            QStringLiteral("期待値合計が条件範囲外のため、この条件をキャンセル（期待値合計 "), rc::NothingFound },
        // Band racing (200 m) reports moisture, so its going never cancels a condition.
        { "band racing",
            [](AutoHandleJokenRec &r, const TRace &) {
                r.babaJotai = { false, false, false, true };
            },
            [](TRace &race) {
                // The going code is 0 as in the unknown case, yet the distance of 200 makes the
                // expected result rc::Ok.
                race.header.distance = 200;
                race.header.goingCode = 0;
            },
            QStringLiteral("件を買い目として抽出"), rc::Ok },
    };
    for (const Case &c : cases) {
        // The day's first race as it is, for the conditions that depend on it.
        AutoDriveRun probe(program.root(), &clock, &data);
        // Prepare returns an empty string on success and otherwise the reason for refusing.
        ASSERT_EQ(
            probe.Prepare(rig.runOptions(day, false, { base.SaveToLine() }), AutoDriveRun::Mode::Replay), QString());
        QString reason;
        ASSERT_EQ(bets.LoadRace(probe, 0, &reason), rc::Ok) << c.name << reason.toStdString();
        bets.LoadIndexes(probe, 0);
        TAutoHandleJoken j = base;
        c.condition(j.rec, bets.race());

        AutoDriveRun run(program.root(), &clock, &data);
        ASSERT_EQ(run.Prepare(rig.runOptions(day, false, { j.SaveToLine() }), AutoDriveRun::Mode::Replay), QString())
            << c.name;
        ASSERT_EQ(bets.LoadRace(run, 0, &reason), rc::Ok) << c.name;
        bets.LoadIndexes(run, 0);
        // The edit must follow LoadRace, which fills the race held by bets, and precede
        // BuildConditionBets, which judges it. Loading again for the next case replaces the edited
        // race.
        c.race(bets.race());
        ConditionBets out;
        const int result = bets.BuildConditionBets(run, 0, 0, &out);
        // A reason may appear in the run log or in the cancel mail, so both are searched as one
        // text.
        const QString log = run.logLines().join(QLatin1Char('\n')) + QLatin1Char('\n') + out.cancelMail;
        EXPECT_EQ(result, c.result) << c.name << "\n" << log.toStdString();
        EXPECT_TRUE(log.contains(c.logged)) << c.name << "\n" << log.toStdString();
        if (c.result == rc::Ok) {
            EXPECT_FALSE(out.lines.isEmpty()) << c.name;
            EXPECT_EQ(out.account, 1);
            for (const QString &l : out.lines)
                EXPECT_EQ(l.size(), 72) << c.name;
        }
    }
}
