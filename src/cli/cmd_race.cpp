/*
 * Evaluates one race and prints its runners, odds, hit rates and expected values, as text tables
 * or as one line of JSON. The arguments are checked first; then the race is selected, its header
 * and entries are loaded, and EvaluateRace runs on it, in that order. The output helpers just read
 * the race afterwards. Both forms take their cells from validCombinations, so they agree on which
 * combinations exist, but the tables format and may shorten the figures while the JSON carries
 * them unscaled and in full.
 */
#include <QDate>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/codes.h"
#include "app/config.h"
#include "app/errorlog.h"
#include "app/programfolder.h"
#include "base/messenger.h"
#include "base/resultcodes.h"
#include "cli/commands.h"
#include "import/datamodule.h"
#include "index/catalogue.h"
#include "index/openedprogram.h"
#include "race/probability.h"
#include "race/race.h"
#include "race/raceconfig.h"
#include "race/raceevaluation.h"

namespace mirvek::cli {
namespace {

// Indexed directly by bet type number, 1 to 8; the empty entry at 0 keeps the numbers and the
// positions in step.
const char *const betTypeNames[] = { "", "単勝", "複勝", "枠連", "馬連", "ワイド", "馬単", "３連複", "３連単" };

// One combination and its odds cell. Positions that a bet type does not use are 0, so a win bet on
// horse 5 is 5, 0, 0. Copying a Combination copies the pointer, not the cell.
struct Combination
{
    int first, second, third;
    const OddsCell *cell;
};

// Every valid combination of a bet type on sale, in cell order.
std::vector<Combination> validCombinations(const TRace &race, int type)
{
    // A bet type that is not on sale gives an empty list, which callers treat as a normal result.
    std::vector<Combination> out;
    if (!race.IsSold(type))
        return out;
    // The count from the race header is capped at MaxHorses, so the loops never ask for a horse
    // number above that limit.
    const int n = std::min(race.header.registeredCount, racelimits::MaxHorses);
    // The loops below may offer too much, such as 1-1 or both 1-2 and 2-1; IsValidCombination
    // decides what is kept for the bet type. The cell is looked up after that test, so it is not
    // requested for a rejected combination.
    auto add = [&](int a, int b, int c) {
        if (race.IsValidCombination(type, a, b, c))
            out.push_back({ a, b, c, race.cell(type, a, b, c) });
    };
    switch (type) {
    case betno::Tansho:
    case betno::Fukusho:
        for (int a = 1; a <= n; ++a)
            add(a, 0, 0);
        break;
    case betno::Wakuren:
        // Brackets run to their own limit, not to the number of horses. Starting b at a offers
        // each pair once, in ascending order, and includes pairs within one bracket such as 3-3.
        for (int a = 1; a <= racelimits::MaxBrackets; ++a)
            for (int b = a; b <= racelimits::MaxBrackets; ++b)
                add(a, b, 0);
        break;
    case betno::Umaren:
    case betno::Wide:
    case betno::Umatan:
        for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b)
                add(a, b, 0);
        break;
    // The remaining types take three horses. With 10 registered horses this tries 1000 triples,
    // and add() drops the ones that are not valid.
    default:
        for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b)
                for (int c = 1; c <= n; ++c)
                    add(a, b, c);
        break;
    }
    return out;
}

QString percent(FixedPoint4 v)
{
    return QString::number(fromFixed(v), 'f', 4);
}

QString oddsText(qint32 tenths)
{
    // The odds are held in tenths: 35 prints as "3.5". Zero stands for no odds and prints as a
    // dash.
    return tenths == 0 ? QStringLiteral("-") : QString::number(tenths / 10.0, 'f', 1);
}

QString combinationText(int type, const Combination &c)
{
    // The two types where the finishing order matters use ">", so 1>2 and 2>1 read as different
    // bets; the others use "-". Zero positions are left out, so a win bet prints as just its horse
    // number.
    const QString sep = type == betno::Umatan || type == betno::Sanrentan ? QStringLiteral(">") : QStringLiteral("-");
    QString text = QString::number(c.first);
    if (c.second)
        text += sep + QString::number(c.second);
    if (c.third)
        text += sep + QString::number(c.third);
    return text;
}

// With allCells each type is listed in full in cell order; otherwise it is cut down to the
// combinations with the highest expected value.
void printTables(const TRace &race, const QList<int> &types, bool allCells)
{
    const RaceHeader &h = race.header;
    printLine(QStringLiteral("%1 %2 %3R  %4 %5m %6  登録%7頭 出走%8頭  %9")
                  .arg(h.raceDate.toString(QStringLiteral("yyyy/MM/dd")),
                      h.courseShortName.isEmpty() ? h.courseCode : h.courseShortName)
                  .arg(h.raceNumber)
                  .arg(h.startTime)
                  .arg(h.distance)
                  .arg(h.goingText)
                  .arg(h.registeredCount)
                  .arg(h.starters)
                  .arg(race.OddsKindText(false)));
    printLine(QStringLiteral("複勝払い: %1  充足率: %2  経験率: %3")
                  .arg(h.placePayCount)
                  .arg(h.fillRateText.isEmpty() ? QStringLiteral("-") : h.fillRateText,
                      h.experienceRateText.isEmpty() ? QStringLiteral("-") : h.experienceRateText));
    printLine(QString());
    printLine(QStringLiteral("馬番 枠 状態     単勝率(%)   ルール値 順位  単勝オッズ  馬名"));
    // The runners and the win odds are both indexed by horse number, starting at 1. The cap keeps
    // the index within MaxHorses even if the header gives a larger count.
    for (int b = 1; b <= std::min(h.registeredCount, racelimits::MaxHorses); ++b) {
        const RaceRunner &r = race.runners[b];
        printLine(QStringLiteral("%1 %2 %3 %4 %5 %6 %7  %8")
                      .arg(b, 4)
                      .arg(r.bracket, 2)
                      .arg(r.status, 4)
                      .arg(percent(r.WinRate), 14)
                      .arg(r.RuleValue, 10, 'f', 1)
                      .arg(r.RuleRank, 4)
                      .arg(oddsText(race.odds->tansho[b].odds), 10)
                      .arg(r.horseName));
    }
    for (int type : types) {
        // The heading is printed even for a type with no combinations, so the reader sees that it
        // is not on sale; the table itself is then skipped.
        const std::vector<Combination> cells = validCombinations(race, type);
        printLine(QString());
        printLine(QStringLiteral("[%1] %2  平均的中率 %3%  組合せ %4")
                      .arg(QString::fromUtf8(betTypeNames[type]),
                          race.IsSold(type) ? QStringLiteral("発売") : QStringLiteral("発売なし"))
                      .arg(h.AverageHitRate[static_cast<size_t>(type)], 0, 'f', 4)
                      .arg(cells.size()));
        if (cells.empty())
            continue;
        std::vector<Combination> shown = cells;
        // The sort is stable, so combinations with equal expected values stay in cell order and
        // the output is repeatable. Of 28 combinations the best 10 are shown; if there are just 6,
        // all are shown and the heading says 6.
        if (!allCells) {
            std::stable_sort(shown.begin(), shown.end(), [](const Combination &x, const Combination &y) {
                return x.cell->expectedValue > y.cell->expectedValue;
            });
            if (shown.size() > 10)
                shown.resize(10);
            printLine(QStringLiteral("  期待値の高い順（上位%1件）").arg(shown.size()));
        }
        printLine(QStringLiteral("  組番         オッズ      的中率(%)      期待値(%)"));
        for (const Combination &c : shown)
            printLine(QStringLiteral("  %1 %2 %3 %4")
                          .arg(combinationText(type, c), -8)
                          .arg(oddsText(c.cell->odds), 10)
                          .arg(percent(c.cell->hitRate), 14)
                          .arg(percent(c.cell->expectedValue), 14));
    }
}

// Figures go out as stored, without the conversions used for the tables: odds of 35 mean 3.5, and
// the rates and expected values are not passed through fromFixed(). A reader of the JSON has to
// scale them.
QJsonObject toJson(const TRace &race, const QList<int> &types)
{
    const RaceHeader &h = race.header;
    QJsonObject head { { QStringLiteral("date"), h.raceDate.toString(Qt::ISODate) },
        { QStringLiteral("course"), h.courseCode }, { QStringLiteral("race"), h.raceNumber },
        { QStringLiteral("registered"), h.registeredCount }, { QStringLiteral("starters"), h.starters },
        { QStringLiteral("place_pay_count"), h.placePayCount } };
    QJsonArray runners;
    for (int b = 1; b <= std::min(h.registeredCount, racelimits::MaxHorses); ++b) {
        const RaceRunner &r = race.runners[b];
        runners.append(QJsonObject { { QStringLiteral("horse"), b }, { QStringLiteral("bracket"), r.bracket },
            { QStringLiteral("status"), r.status }, { QStringLiteral("win_rate"), r.WinRate },
            { QStringLiteral("rule_value"), r.RuleValue }, { QStringLiteral("rule_rank"), r.RuleRank } });
    }
    QJsonArray betTypes;
    for (int type : types) {
        QJsonArray cells;
        // All valid combinations are written, with no cut to ten. The combo array has three
        // entries for every bet type, with 0 in unused positions, so a win bet on horse 5 is
        // [5,0,0]. A type not on sale still appears, with an empty cells array.
        for (const Combination &c : validCombinations(race, type))
            cells.append(QJsonObject { { QStringLiteral("combo"), QJsonArray { c.first, c.second, c.third } },
                { QStringLiteral("odds"), c.cell->odds }, { QStringLiteral("hit_rate"), c.cell->hitRate },
                { QStringLiteral("ev"), c.cell->expectedValue } });
        betTypes.append(QJsonObject { { QStringLiteral("type"), type }, { QStringLiteral("sold"), race.IsSold(type) },
            { QStringLiteral("average_hit_rate"), h.AverageHitRate[static_cast<size_t>(type)] },
            { QStringLiteral("cells"), cells } });
    }
    return QJsonObject { { QStringLiteral("race"), head }, { QStringLiteral("runners"), runners },
        { QStringLiteral("bet_types"), betTypes } };
}

} // namespace

int cmdRace(QStringList args)
{
    const QString home = takeOption(args, QStringLiteral("--home"));
    const QString exponentText = takeOption(args, QStringLiteral("--exponent"), QStringLiteral("4.0"));
    const QString betTypeText = takeOption(args, QStringLiteral("--bet-type"));
    const bool json = takeFlag(args, QStringLiteral("--json"));
    // The known options have been taken out by now, so exactly the date, course and race number
    // should remain. The dash test catches a mistyped option that would otherwise be read as one
    // of the three.
    if (args.size() != 3
        || std::any_of(args.cbegin(), args.cend(), [](const QString &a) { return a.startsWith(QLatin1Char('-')); }))
        return usageError(QStringLiteral("race"));
    const QDate date = QDate::fromString(args.at(0), QStringLiteral("yyyyMMdd"));
    const QString course = args.at(1);
    bool raceOk = false;
    const int raceNumber = args.at(2).toInt(&raceOk);
    bool exponentOk = false;
    const double exponent = exponentText.toDouble(&exponentOk);
    // 0 means that no single bet type was asked for and all eight are shown.
    int onlyType = 0;
    if (!betTypeText.isEmpty()) {
        bool ok = false;
        onlyType = betTypeText.toInt(&ok);
        if (!ok || onlyType < 1 || onlyType > 8) {
            printError(QStringLiteral("賭式は1～8で指定してください ： %1").arg(betTypeText));
            return 2;
        }
    }
    if (!date.isValid() || course.size() != 2 || !course.at(0).isDigit() || !course.at(1).isDigit() || !raceOk
        || raceNumber < 1 || raceNumber > 12) {
        printError(QStringLiteral("開催日・競馬場コード・レース番号が正しくありません"));
        return usageError(QStringLiteral("race"));
    }
    // Written as !(exponent > 0) so that NaN is refused as well, since every comparison with NaN
    // is false. Infinity fails the upper limit.
    if (!exponentOk || !(exponent > 0) || exponent > 100) {
        printError(QStringLiteral("単勝率の乗数が正しくありません ： %1").arg(exponentText));
        return 2;
    }

    ConsoleMessenger messenger;
    OpenedProgram program(home);
    if (!openProgram(program, &messenger, OpenedProgram::Catalogue::IfPresent))
        return 1;
    const TConfig &config = program.config();
    TRace race(true, program.raceEnvironment());
    race.setOddsSettings(raceOddsSettings(config));

    // The race must be selected before anything is loaded. The header comes next, and its
    // registered count is used in the message if the entries then fail to load.
    race.SetRace(course, raceNumber, date);
    if (race.LoadRaceInfo() != rc::Ok) {
        printError(QStringLiteral("レースが見つかりません ： %1 %2 %3R").arg(args.at(0), course).arg(raceNumber));
        return 1;
    }
    if (race.LoadEntries() != rc::Ok) {
        printError(QStringLiteral("出馬表が揃っていません ： 登録%1頭").arg(race.header.registeredCount));
        return 1;
    }

    IndexStoreLoader indexes = program.indexLoader();
    const bool central = isCentralCourse(course);
    const RaceEvaluation evaluation
        = EvaluateRace(race, central, indexes, RaceEvaluationSettings::fromConfig(config, exponent));
    // Held back when the odds failed, because that case gets its own message and ends the command
    // just below.
    if (evaluation.odds != rc::Failed && evaluation.blend != rc::Ok)
        printError(QStringLiteral("このレースにはブレンドに使える指数がありません"));
    if (evaluation.odds == rc::Failed) {
        printError(QStringLiteral("オッズを読み込めません（エラーログを参照してください）"));
        return 1;
    }
    // From here on the findings are just warnings: the tables or the JSON still follow, and the
    // command ends with 0.
    if (evaluation.odds == rc::NothingFound)
        printError(QStringLiteral("単勝オッズがありません"));
    if (evaluation.winRates != rc::Ok)
        printError(QStringLiteral("単勝率を計算できません（指数がありません）"));

    QList<int> types;
    for (int t = 1; t <= 8; ++t)
        if (onlyType == 0 || onlyType == t)
            types << t;
    // Compact form keeps the whole document on one line of output.
    if (json)
        printLine(QString::fromUtf8(QJsonDocument(toJson(race, types)).toJson(QJsonDocument::Compact)));
    else
        printTables(race, types, onlyType != 0);
    return 0;
}

} // namespace mirvek::cli
