/*
 * Loads one race into a shared race object and turns each condition of the automatic run into bet
 * lines with stakes. LoadRace must come first, then LoadIndexes, since the course query and the
 * bet building read what those left in the race object. For each condition, build checks the race
 * against the limits, computes win rates, picks horses, lets the bet builder fill the candidate
 * and purchase lists, and tests the totals before it writes any line. Those lists are reused from
 * one condition to the next. Most refusals give up just the condition, while an odds failure stops
 * the whole race.
 */
#include "autovote/racedaybets.h"

#include <QDir>

#include <cmath>
#include <exception>

#include "app/codes.h"
#include "app/errorlog.h"
#include "autovote/autohandleconfig.h"
#include "autovote/autohandlejoken.h"
#include "autovote/voteline.h"
#include "base/atomicfile.h"
#include "base/resultcodes.h"
#include "base/sjis.h"
#include "race/candidatebets.h"
#include "race/purchaselist.h"
#include "race/raceevaluation.h"
#include "race/raceindex.h"
#include "simulation/betbuilder.h"
#include "simulation/conditioncheck.h"
#include "simulation/simulationlog.h"
#include "simulation/subjecthorses.h"

namespace mirvek {

namespace {

// Unlike the file names built further down, the number is not padded: race 5 reads "5R".
QString raceTitle(const RaceKanriWork &race)
{
    return courseName(race.courseCode) + QString::number(race.raceNo) + QStringLiteral("R");
}

// Describes the correction for the log only. Mode 1 shows the factor applied to the average hit
// rate before subtracting, mode 2 the factor applied to the hit rate itself, and any other value
// reads as unused. One decimal is printed, so a factor of 0.86 appears as 0.9 while the
// calculation gets the unrounded value.
QString adjustmentText(int mode, double subtract, double multiply)
{
    QString t = QStringLiteral("的中率調整オプション = ");
    if (mode == 1)
        return t + QStringLiteral("平均的中率×") + QString::asprintf("%3.1f", subtract)
            + QStringLiteral("を誤差として的中率から減算する");
    if (mode == 2)
        return t + QStringLiteral("的中率×") + QString::asprintf("%3.1f", multiply)
            + QStringLiteral("を誤差補正した的中率として扱う");
    return t + QStringLiteral("使用しない");
}

} // namespace

// Copies the few options needed here into a plain struct, so the bet building does not depend on
// the whole configuration object.
RaceDayBetOptions RaceDayBetOptions::fromConfig(const TAutoHandleConfig &o)
{
    RaceDayBetOptions r;
    r.substitutes = o.DaiyoEnabled;
    r.umaTanOnly1 = o.Daiyo1_UmaTanOnly;
    r.umaTanOnly4 = o.Daiyo4_UmaTanOnly;
    r.logDetail = o.LogDetailOutput;
    r.stakeRounding = o.HaibunTekichuRitsuKubun;
    r.nagashiMatome = o.NagashiMatome;
    return r;
}

// The race, candidate and purchase objects are created once and live as long as this object. The
// index source is only borrowed, may be null, and has to outlive it.
TRaceDayBets::TRaceDayBets(
    RaceEnvironment race, RaceIndexSource *indexes, SimulationSettings program, RaceDayBetOptions options)
    : m_race(std::make_unique<TRace>(false, race))
    , m_candidates(std::make_unique<TTempKaime>(race.errorLog))
    , m_purchases(std::make_unique<TTohyoKaime>())
    , m_indexes(indexes)
    , m_program(std::move(program))
    , m_options(options)
{
    m_race->setOddsSettings(m_program.odds);
}

// Defined here, where the types owned through the unique pointers are complete.
TRaceDayBets::~TRaceDayBets() = default;

// Stored race data is read first and the breaking-news going and runner changes are applied on
// top, so the order of the four steps matters. The first failure sets the reason and returns
// rc::Failed, which makes the caller drop the race.
int TRaceDayBets::LoadRace(AutoDriveRun &run, int index, QString *reason)
{
    const RaceKanriWork &entry = run.races()[index];
    TRace &race = *m_race;
    race.SetRace(entry.courseCode, entry.raceNo, run.options().meetingDate);
    if (race.LoadRaceInfo() != rc::Ok) {
        *reason = QStringLiteral("レース情報読込エラー");
        return rc::Failed;
    }
    if (race.LoadEntries() != rc::Ok) {
        *reason = QStringLiteral("出馬表情報読込エラー");
        return rc::Failed;
    }
    if (race.ApplyBreakingNewsGoing() != rc::Ok) {
        *reason = QStringLiteral("速報レース情報読込エラー");
        return rc::Failed;
    }
    if (race.ApplyBreakingNewsRunners() != rc::Ok) {
        *reason = QStringLiteral("速報出馬情報読込エラー");
        return rc::Failed;
    }
    return rc::Ok;
}

// Without an index source nothing is loaded, and build then cancels each condition that reaches
// its index check.
void TRaceDayBets::LoadIndexes(AutoDriveRun &, int)
{
    if (m_indexes)
        m_indexes->loadIndexValues(*m_race);
}

void TRaceDayBets::CurrentCourse(AutoDriveRun &, int, int *track, int *distance, QString *courseKind)
{
    *track = m_race->header.trackCode;
    *distance = m_race->header.distance;
    *courseKind = m_race->header.courseKind.trimmed();
}

// Finds the condition text through the slot's grid row, which counts from 1: row 3 reads lines[2].
// A bad row, an unreadable line or an exception while building cancels this condition only, and
// the caller goes on with the next one.
int TRaceDayBets::BuildConditionBets(AutoDriveRun &run, int index, int slot, ConditionBets *bets)
{
    const RaceKanriWork &entry = run.races()[index];
    const int gridRow = entry.jokens[slot].gridRow;
    const QStringList &lines = run.options().conditionLines;
    TAutoHandleJoken j;
    if (gridRow < 1 || gridRow > lines.size() || !j.LoadFromLine(lines[gridRow - 1])) {
        bets->cancelMail = QStringLiteral("買い目抽出でエラーが発生");
        return rc::NothingFound;
    }
    // Has to follow the parsing and precede build, which compares the race with the prepared
    // ranges.
    j.PrepareRanges();
    try {
        return build(run, index, j, gridRow, bets);
    } catch (const std::exception &e) {
        if (run.errorLog())
            run.errorLog()->quietError(rc::Unexpected, QStringLiteral("自動運転 - 投票買い目の決定"),
                m_race->raceDetailText(), QString::fromUtf8(e.what()));
        bets->cancelMail = QStringLiteral("買い目抽出でエラーが発生");
        // Lines may already have been added when the exception came. The caller tests this code
        // before it looks at them, so they are not voted.
        return rc::NothingFound;
    }
}

void TRaceDayBets::logBlend(AutoDriveRun &run, const TAutoHandleJoken &j)
{
    if (m_program.blendRatioUse) {
        run.Log(QStringLiteral("買い目抽出に使用される指数の比率"));
        for (const QString &line : m_program.blendDescription.split(QStringLiteral("\r\n")))
            run.Log(line, 0, false);
    } else {
        run.Log(QStringLiteral("買い目抽出に使用される指数の条件"));
    }
    run.Log(QStringLiteral("各指数を掛け合わせた後に単勝率を") + j.rec.tanshoRitsuKeisu.trimmed()
            + QStringLiteral("乗する"),
        0, false);
    if (!m_program.winRateAdjustmentDescription.isEmpty())
        run.Log(m_program.winRateAdjustmentDescription, 0, false);
}

// The cheap tests on area, sale, going, runners and rates come before the index and bet work. On
// rc::Ok the account, lines, amount and substitutes are filled in; on a refusal the caller ignores
// them.
int TRaceDayBets::build(AutoDriveRun &run, int index, const TAutoHandleJoken &j, int gridRow, ConditionBets *bets)
{
    const RaceKanriWork &entry = run.races()[index];
    TRace &race = *m_race;
    const AutoHandleJokenRec &r = j.rec;
    const bool central = entry.isCentral();
    const int betType = std::clamp(r.kakeshiki, 1, 8);
    const Composition composition = static_cast<Composition>(std::clamp(r.hoshiki, 0, 3));
    const bool predicted = r.oddsKubun == 1;
    const QString title = raceTitle(entry);
    // Used where the reason must be reported: the caller passes a non-empty cancelMail on. The
    // refusals that only call Log leave it empty, so they cause no mail.
    auto cancel = [&](const QString &reason, int result) {
        bets->cancelMail = reason;
        return result;
    };

    // Odds of the race, as the bet type and its substitutes need them.
    const bool substitutes = m_options.substitutes[static_cast<size_t>(betType)] && r.haibun != 2 && !predicted;
    // Only rc::Failed counts as an error here, and it ends the race rather than the condition. Any
    // other result goes on to the IsSold test, which reads the loaded odds.
    if (LoadRaceOdds(race, central, betOddsRequest(betType, composition, substitutes, predicted), m_program.probability)
        == rc::Failed)
        return cancel(QStringLiteral("オッズ情報読込エラー"), rc::Failed);

    if (!TAutoHandleJoken::courseInArea(r.tohyoArea, entry.courseCode.toInt())) {
        run.Log(QStringLiteral("投票場所(") + TAutoHandleJoken::areaName(r.tohyoArea)
            + QStringLiteral(")が条件に合わないため、この条件をキャンセル"));
        return rc::NothingFound;
    }
    if (!race.IsSold(betType)) {
        run.Log(betTypeName(static_cast<BetType>(betType))
            + QStringLiteral("のオッズが存在しないため、この条件をキャンセル"));
        return rc::NothingFound;
    }

    const QString going = race.header.goingText.trimmed().isEmpty() ? goingName(race.header.goingCode)
                                                                    : race.header.goingText.trimmed();
    run.Log(title + QStringLiteral("の馬場状態：") + going);
    // When all four goings are allowed the test is skipped, so a race whose going is still unknown
    // passes. With at least one excluded, an unknown going cancels the condition.
    const bool allGoing = r.babaJotai[0] && r.babaJotai[1] && r.babaJotai[2] && r.babaJotai[3];
    // Band racing (200 m) reports a moisture figure, not a going.
    if (race.header.distance != 200 && !allGoing) {
        const int g = race.header.goingCode;
        if (g < 1 || g > 4) {
            run.Log(QStringLiteral("馬場状態が不明のため、この条件をキャンセル"));
            return rc::NothingFound;
        }
        // Going codes start at 1 and the flags at 0: code 2 reads babaJotai[1].
        if (!r.babaJotai[static_cast<size_t>(g - 1)]) {
            run.Log(QStringLiteral("馬場状態") + going + QStringLiteral("が条件に合わないため、この条件をキャンセル"));
            return rc::NothingFound;
        }
    }

    const int runners = race.LiveRunnerCount();
    run.Log(title + QStringLiteral("の出走頭数：") + QString::number(runners) + QStringLiteral("頭"));
    // Both ends of the runner range are inclusive, unlike the two percentage ranges below.
    if (runners < j.ranges.runnersFrom || runners > j.ranges.runnersTo) {
        run.Log(QStringLiteral("出走頭数（") + QString::number(runners)
            + QStringLiteral("頭）が条件範囲外のため、この条件をキャンセル"));
        return rc::NothingFound;
    }
    // A blank or non-integer text converts to 0 and is tested as 0 percent. The upper end is
    // exclusive: from 20 to 50 accepts 49 and refuses 50. The experience rate follows the same
    // rule.
    const int fill = race.header.fillRateText.trimmed().toInt();
    if (fill < j.ranges.fillFrom || fill >= j.ranges.fillTo) {
        run.Log(QStringLiteral("充足率（") + QString::number(fill)
            + QStringLiteral("%）が条件範囲外のため、この条件をキャンセル"));
        return rc::NothingFound;
    }
    const int experience = race.header.experienceRateText.trimmed().toInt();
    if (experience < j.ranges.experienceFrom || experience >= j.ranges.experienceTo) {
        run.Log(QStringLiteral("経験率（") + QString::number(experience)
            + QStringLiteral("%）が条件範囲外のため、この条件をキャンセル"));
        return rc::NothingFound;
    }
    // A missing index source is refused here, which is what allows the pointer to be dereferenced
    // for the runner table below.
    if (!m_indexes || m_indexes->blendWeights(race) != rc::Ok) {
        run.Log(QStringLiteral("必要な指数が１つもないため、この条件をキャンセル"));
        return rc::NothingFound;
    }

    logBlend(run, j);
    double exponent = 1.0;
    parseDecimal(r.tanshoRitsuKeisu, &exponent);
    // The result is kept and tested only after the runner table is logged, so the log shows the
    // figures even for a race that is then skipped.
    const bool rates = ComputeRaceWinRates(race, exponent, m_program.probability) == rc::Ok;
    run.Log(QStringLiteral("馬ごとの指数とシェア率、最終的な単勝率"), 0, false);
    RaceLogBlock block;
    fillRunnerRows(block, race, *m_indexes);
    for (const QString &line : SimulationLog::runnerTable(block))
        run.Log(line, 0, false);
    // The blend weights must add up to 100. The small tolerance absorbs floating-point error only;
    // a total of 99.9 is off by 0.1 and skips the race.
    if (!rates || std::abs(race.totalBlendWeight - 100.0) >= 1e-9) {
        run.Log(QStringLiteral("このレースは必要な指数が不足しているためスキップします"));
        return rc::NothingFound;
    }

    // Horses whose jockey changed since the start of the run are left out.
    HorseSet excluded;
    if (run.options().kishuHenkoJogai) {
        QStringList numbers;
        // Bits are numbered by horse number, so bit 0 is unused, and numbers above 18 are not
        // looked at. A recorded jockey code of 0 means there is nothing to compare with, and the
        // horse stays in.
        for (int h = 1; h <= std::min(race.header.registeredCount, 18); ++h) {
            const qint32 before = entry.jockeyCodes[static_cast<size_t>(h)];
            if (before != 0 && race.runners[static_cast<size_t>(h)].jockeyCode != before) {
                excluded.set(static_cast<size_t>(h));
                numbers << QString::asprintf("%.2d", h);
            }
        }
        run.Log(QStringLiteral("騎手変更により馬券対象外となる馬番 = ")
            + (numbers.isEmpty() ? QStringLiteral("なし") : numbers.join(QLatin1Char(','))));
    }

    HorseSelectionPlan plan;
    plan.rules = parseSubjectRules(j.horseSelection(), betType, composition);
    plan.correctionMode = r.tekichuRitsuChoseiOption;
    plan.subtract = fromFixed(r.tekichuRitsuGensanKeisu);
    plan.multiply = fromFixed(r.tekichuRitsuChoseiKeisu);
    plan.substitutes = substitutes;
    HorseSets sets;
    SelectRaceHorses(race, betType, composition, plan, &sets);

    run.Log(adjustmentText(plan.correctionMode, plan.subtract, plan.multiply));
    run.Log(QStringLiteral("買い目抽出（") + betTypeName(static_cast<BetType>(betType)) + QStringLiteral(", 代用指定")
        + (substitutes ? QStringLiteral("あり") : QStringLiteral("なし")) + QStringLiteral("）"));
    run.Log(QStringLiteral("使用オッズ = ") + race.OddsKindText(predicted));

    BetBuildSettings bs;
    bs.betType = betType;
    bs.composition = composition;
    bs.distribution = r.haibun;
    bs.amount = TAutoHandleJoken::number(r.haibunKingaku, 0);
    bs.substitutes = substitutes;
    bs.predictedOdds = predicted;
    bs.correctionMode = r.tekichuRitsuChoseiOption;
    bs.multi = r.nagashiMulti;
    bs.stakeRounding = m_options.stakeRounding;
    bs.restrictedSubstitutes = (betType == 1 && m_options.umaTanOnly1) || (betType == 4 && m_options.umaTanOnly4);
    const int cap = TAutoHandleJoken::number(r.jogenKingaku, 0);
    // A cap below 100 yen, the price of one unit, counts as no cap: 99 switches it off, 100
    // switches it on.
    bs.capOn = cap >= 100;
    bs.capRule = r.jogenKingakuKubun;
    bs.capAmount = cap;
    bs.excluded = excluded;
    const ExtractionFilter filter = j.extractionFilter();
    // Declared before the builder, which may hold a pointer to it, so that it is destroyed later.
    SimulationLog detail(run.logFolder());
    BetBuilder builder(
        *m_race, *m_candidates, *m_purchases, filter, bs, m_options.logDetail ? &detail : nullptr, run.errorLog());
    // The list still holds the purchases of the previous condition, and those must not reach this
    // one.
    m_purchases->ClearPurchases();
    const int built = builder.BuildCandidates(sets);
    for (const QString &line : detail.lines())
        run.Log(line, 0, false, true);
    // rc::NothingFound is let through so that the counts are still logged; the empty purchase list
    // below then cancels with its own reason.
    if (built != rc::Ok && built != rc::NothingFound)
        return cancel(QStringLiteral("買い目抽出でエラーが発生"), rc::NothingFound);

    const TTempKaime &candidates = *m_candidates;
    const TTohyoKaime &purchases = *m_purchases;
    run.Log(QString::number(candidates.count()) + QStringLiteral("件が条件に一致") + QStringLiteral("（合計金額 = ")
        + QString::number(candidates.totalStake()) + QStringLiteral("円）"));
    if (candidates.count() > 0) {
        QString line = QStringLiteral("内、") + QString::number(purchases.count())
            + QStringLiteral("件を買い目として抽出") + QStringLiteral("（合計金額 = ")
            + QString::number(purchases.totalStake()) + QStringLiteral("円）");
        if (candidates.selectedSubstituteCount() > 0)
            line += QStringLiteral("（") + QString::number(candidates.selectedSubstituteCount())
                + QStringLiteral("件を代用馬券に展開）");
        run.Log(line);
    }
    if (purchases.count() == 0)
        return cancel(QStringLiteral("抽出された買い目がゼロ件のため、この条件をキャンセル"), rc::NothingFound);

    const double tanshoAverage = race.header.AverageHitRate[1];
    // The totals are judged on the extracted purchases, not on all candidates, and are converted
    // to fixed point for the comparison. The average win hit rate is passed along for limits given
    // as a multiple of it.
    if (!filter.totalHitRateTest(tanshoAverage, toFixedPoint4(purchases.hitRateSum()))) {
        const QString head = filter.relativeTotal
            ? QStringLiteral("的中率合計（単勝平均的中率×ｎ指定）が条件範囲外のため、この条件をキャンセル（合計的中率 ")
            : QStringLiteral("的中率合計が条件範囲外のため、この条件をキャンセル（合計的中率 ");
        return cancel(
            head + QString::asprintf("%.1f", purchases.hitRateSum()) + QStringLiteral("%）"), rc::NothingFound);
    }
    if (!filter.TotalEvAccepts(toFixedPoint4(purchases.expectedValueTotal())))
        return cancel(QStringLiteral("期待値合計が条件範囲外のため、この条件をキャンセル（期待値合計 ")
                + QString::asprintf("%.1f", purchases.expectedValueTotal()) + QStringLiteral("%）"),
            rc::NothingFound);
    // Runs after the totals have passed and before the units are read. The builder changes the
    // list that purchases refers to, so the loop below sees the new stakes.
    if (bs.distribution == TTempKaime::EqualPayout && builder.RespreadEqualPayout() != rc::Ok)
        return cancel(QStringLiteral("買い目抽出でエラーが発生"), rc::NothingFound);

    bets->account = r.patNo;
    const QDate date = run.options().meetingDate;
    for (int i = 0; i < purchases.count(); ++i) {
        const PurchaseBet &p = purchases.at(i);
        // Bets without a stake give no line. If that applies to all of them, rc::Ok is returned
        // with an empty list and the caller passes over the condition.
        if (p.units <= 0)
            continue;
        bets->lines << buildVoteLine(
            date, entry.courseCode, entry.raceNo, p.betType, p.first, p.second, p.third, p.units);
        // Units are 100 yen each: bets of 2 and 5 units make 700.
        bets->amount += p.units * 100;
        const QPair<int, int> pair(betType, p.betType);
        if (p.betType != betType && !bets->substitutes.contains(pair))
            bets->substitutes << pair;
    }
    // With merging switched on the bets are printed later per account, so printing them here as
    // well would list them twice.
    if (!m_options.nagashiMatome)
        print(run, index, j, gridRow, bets);
    return rc::Ok;
}

// Walks the purchases with the same stake test as build, so the printed rows match the bet lines
// one for one. It writes them to a file and the log and keeps the log rows for the caller's mail.
void TRaceDayBets::print(AutoDriveRun &run, int index, const TAutoHandleJoken &j, int gridRow, ConditionBets *bets)
{
    const RaceKanriWork &entry = run.races()[index];
    const TTohyoKaime &purchases = *m_purchases;
    const int betType = j.rec.kakeshiki;
    QList<PrintedBet> printed;
    for (int i = 0; i < purchases.count(); ++i) {
        const PurchaseBet &p = purchases.at(i);
        if (p.units <= 0)
            continue;
        PrintedBet b;
        b.typeName = betTypeName(static_cast<BetType>(p.betType));
        b.combination = combinationText(static_cast<BetType>(p.betType), p.first, p.second, p.third);
        b.yen = qint64(p.units) * 100;
        b.substitute = p.betType != betType;
        printed << b;
    }
    const QString title = raceTitle(entry) + QStringLiteral("の買い目");
    const QStringList head { QStringLiteral("条件No. = ") + QString::number(gridRow),
        QStringLiteral("賭式 = ") + betTypeName(static_cast<BetType>(betType)) };
    // The grid row ends the name, so two conditions of one race get separate files: row 3 of race
    // 5 ends in "05R_3.txt".
    const QString file = run.logFolder() + QStringLiteral("/Auto")
        + run.options().meetingDate.toString(QStringLiteral("yyMMdd")) + QStringLiteral("_")
        + courseName(entry.courseCode) + QString::asprintf("%.2d", entry.raceNo) + QStringLiteral("R_")
        + QString::number(gridRow) + QStringLiteral(".txt");
    QByteArray bytes;
    for (const QString &line : printedBetsFile(title, head, printed))
        bytes += sjis::fromUnicode(line) + "\r\n";
    QString error;
    // A failed write is recorded and the bets stay valid.
    if (!writeFileAtomic(file, bytes, &error) && run.errorLog())
        run.errorLog()->quietError(rc::Unexpected, QStringLiteral("自動運転 - 買い目ファイル出力"), file, error);
    const QStringList logLines = printedBetsLog(title, printed);
    for (const QString &line : logLines)
        run.Log(line, 0, false, true);
    // The number 5 depends on the layout of printedBetsLog; if its heading grows or shrinks, this
    // has to change with it.
    bets->printedLines = logLines.mid(5); // the bet lines without the rules and the column head
    if (m_printed)
        m_printed(PrintedCondition { index, gridRow, betType, m_purchases.get() });
}

} // namespace mirvek
