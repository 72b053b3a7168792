/*
 * Holds the state of one race and reuses its tables from race to race instead of allocating them
 * again. Starting a race first wipes the previous one and then sets its identity; head counts and
 * runners follow, and from these the bracket groups, live count and average hit rates are rebuilt.
 * The clearing of odds is limited to the field size in use, so the extent and the registered count
 * of the old race must survive until the wipe is done. Sale and place rules are derived from field
 * size and date until loaded win and place odds take their place.
 */
#include "race/race.h"

#include "app/errorlog.h"
#include "base/resultcodes.h"
#include "race/racedb_p.h"
#include "race/raceodds.h"

#include <algorithm>
#include <cstring>

namespace mirvek {

using namespace racelimits;

// The switch keeps the order of rates independent of the bet type numbers. An unknown bet type
// gives 0, so a caller that divides by the result must check it.
double ReturnRateTable::forBetType(int betType) const
{
    switch (betType) {
    case betno::Tansho:
        return rates[Tansho];
    case betno::Fukusho:
        return rates[Fukusho];
    case betno::Wakuren:
        return rates[Wakuren];
    case betno::Umaren:
        return rates[Umaren];
    case betno::Wide:
        return rates[Wide];
    case betno::Umatan:
        return rates[Umatan];
    case betno::Sanrenpuku:
        return rates[Sanrenpuku];
    case betno::Sanrentan:
        return rates[Sanrentan];
    default:
        return 0;
    }
}

namespace {

// The configured item count is limited here, so a negative or oversized setting cannot reach the
// vectors sized from it.
int catalogueCount(const TRace::Environment &env)
{
    return std::clamp(env.indexItems, 0, MaxIndexItems);
}

} // namespace

TRace::TRace(bool simulationMode, Environment environment)
    : odds(std::make_unique<OddsTables>())
    , evaluation(std::make_unique<EvaluationList>())
    , m_simulationMode(simulationMode)
    , m_env(std::move(environment))
    , m_oddsCache(std::make_unique<OddsDayCache>())
{
    // A backtest replays finished days, so a day file read once stays valid;
    // on race day the files are rewritten between races.
    m_oddsCache->setVerifyChanges(!simulationMode);
    // The count is read from m_env because the parameter has already been moved from.
    const int n = catalogueCount(m_env);
    indexPresent.assign(n, 0);
    blendWeight.assign(n, 0.0);
    normalisedBlendWeight.assign(n, 0.0);
    for (RaceRunner &r : runners) {
        r.indexValues.assign(n, 0.0);
        r.indexShares.assign(n, 0.0);
    }
    // Starting from the largest extent makes the first Reset cover the tables for every horse
    // number.
    m_oddsExtent = MaxHorses;
    Reset();
}

TRace::~TRace() = default;

// Overrides the choice the constructor made from the simulation mode.
void TRace::setVerifyOddsFiles(bool on)
{
    m_oddsCache->setVerifyChanges(on);
}

// The index vectors are filled with zeros and not cleared, so they keep the size given by the
// constructor. The registered and starter counts are not reset; the former is still needed below
// to bound the clearing of the odds.
void TRace::Reset()
{
    header.dataKind.clear();
    header.courseShortName.clear();
    header.goingText.clear();
    header.courseKind.clear();
    header.conditionName.clear();
    header.weightTypeName.clear();
    header.fillRateText.clear();
    header.experienceRateText.clear();
    header.placePayCount = -1;
    header.winPlaceOddsLoaded = false;
    brackets = {};
    std::fill(indexPresent.begin(), indexPresent.end(), 0);
    std::fill(blendWeight.begin(), blendWeight.end(), 0.0);
    std::fill(normalisedBlendWeight.begin(), normalisedBlendWeight.end(), 0.0);
    totalBlendWeight = 0;
    for (RaceRunner &r : runners) {
        r.status = 0;
        r.abnormalityCode = 0;
        r.bracket = 0;
        r.pedigreeNumber = 0;
        r.horseName.clear();
        r.jockeyCode = 0;
        r.jockeyChanged = false;
        r.RuleValue = 0;
        r.RuleRank = 0;
        r.WinRate = 0;
        r.placeRate = r.top2Rate = r.top3Rate = 0;
        std::fill(r.indexValues.begin(), r.indexValues.end(), 0.0);
        std::fill(r.indexShares.begin(), r.indexShares.end(), 0.0);
        r.syntheticOdds = {};
        r.figureExpectedValue = {};
        r.ShareRate = {};
        r.combinedShareRate = 0;
    }
    blendedRate = {};
    rateBeforePower = {};
    winRatePercent = {};
    // Estimated odds are written up to the registered count without passing
    // through the readers, so the previous field size bounds the clearing too.
    m_oddsExtent = std::max(m_oddsExtent, std::clamp(header.registeredCount, 0, MaxHorses));
    for (int t = 1; t <= 8; ++t)
        clearOddsOf(t);
    // Goes to 0 only after the loop, since clearOddsOf reads the extent to know how far to clear.
    m_oddsExtent = 0;
    m_hitRatesClear = true;
    header.saleFlags = {};
    header.voteTotals = {};
    header.oddsDataKind.clear();
    header.oddsTime.clear();
    header.raceDate = QDate();
    header.courseCode.clear();
    header.raceNumber = 0;
}

void TRace::SetRace(const QString &courseCode, int raceNumber, const QDate &date)
{
    // Must run before the assignments, because Reset also wipes the date, course and race number.
    Reset();
    header.raceDate = date;
    header.courseCode = courseCode;
    header.raceNumber = raceNumber;
}

// Call this after SetRace: Reset takes registeredCount as the size of the previous race, and a
// smaller new count set too early could leave old estimated odds behind.
void TRace::SetHeadCounts(int registered, int starters)
{
    header.registeredCount = registered;
    header.starters = starters;
}

// Clears every cell of one bet type up to the highest horse number written
// since the last reset, so a race costs what its field size needs. Only cells
// of real combinations are ever written (numbers from 1, an unordered type in
// ascending order, an ordered one without a number twice), so only their rows
// are cleared: the cubes are most of a race's clearing.
void TRace::clearOddsOf(int betType)
{
    OddsTables &t = *odds;
    const int n = std::min(m_oddsExtent, MaxHorses);
    switch (betType) {
    case betno::Tansho:
        for (int a = 0; a <= n; ++a)
            t.tansho[a] = OddsCell {};
        break;
    case betno::Fukusho:
        for (int a = 0; a <= n; ++a)
            t.fukusho[a] = PlaceOddsCell {};
        break;
    case betno::Wakuren:
        // The bracket table is cleared whole, as its size does not depend on the number of horses.
        t.wakuren = {};
        break;
    case betno::Umaren:
    case betno::Wide:
    case betno::Umatan: {
        OddsTables::Square &sq = betType == betno::Umaren ? t.umaren : betType == betno::Wide ? t.wide : t.umatan;
        for (int a = 1; a <= n; ++a)
            std::fill(sq[a].begin() + 1, sq[a].begin() + n + 1, OddsCell {});
        break;
    }
    case betno::Sanrenpuku:
        // The second number stops before n because a third, larger one must still follow: with n =
        // 5 the last row is a = 3, b = 4, which clears only c = 5.
        for (int a = 1; a <= n; ++a)
            for (int b = a + 1; b < n; ++b)
                std::fill(t.sanrenpuku[a][b].begin() + b + 1, t.sanrenpuku[a][b].begin() + n + 1, OddsCell {});
        break;
    case betno::Sanrentan:
        for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b)
                if (b != a)
                    std::fill(t.sanrentan[a][b].begin() + 1, t.sanrentan[a][b].begin() + n + 1, OddsCell {});
        break;
    default:
        break;
    }
}

namespace {

// C(n, k) for the small k used by the average hit rates.
double pairs(int n)
{
    // The product is formed in integers and divided as a double; 18 runners give 153 pairs, and
    // triples gives 816.
    return n * (n - 1) / 2.0;
}
double triples(int n)
{
    return n * (n - 1) * (n - 2) / 6.0;
}

} // namespace

// Run this once the registered count and each runner's status and bracket are set. It starts the
// brackets afresh, so it can be repeated after a scratching.
void TRace::RebuildRunnerTables()
{
    const int reg = std::clamp(header.registeredCount, 0, MaxHorses);
    int live = 0;
    brackets = {};
    int highestBracket = 0;
    for (int h = 1; h <= reg; ++h) {
        const RaceRunner &r = runners[h];
        if (r.status == 0)
            ++live;
        // A runner without a valid bracket still counts as live but joins no group.
        if (r.bracket < 1 || r.bracket > MaxBrackets)
            continue;
        BracketGroup &g = brackets[r.bracket];
        // runnerCount goes on counting when the horses array is full, so code that walks the array
        // must also stop at its size.
        if (g.runnerCount < g.horses.size())
            g.horses[g.runnerCount] = static_cast<quint8>(h);
        if (g.runnerCount < 255)
            ++g.runnerCount;
        if (r.status == 0 && g.liveCount < 255)
            ++g.liveCount;
        highestBracket = std::max<int>(highestBracket, r.bracket);
    }
    header.liveRunners = live;

    const int n = live;
    if (n > 0) {
        auto &avg = header.AverageHitRate;
        avg[betno::Tansho] = 100.0 / n;
        avg[betno::Fukusho] = 300.0 / n;
        // The size checks keep the divisors above zero: one live runner has no pair and two have
        // no triple.
        if (n >= 2) {
            avg[betno::Umaren] = 100.0 / pairs(n);
            avg[betno::Wide] = 300.0 / pairs(n);
            avg[betno::Umatan] = 100.0 / (n * (n - 1.0));
        }
        if (n >= 3) {
            avg[betno::Sanrenpuku] = 100.0 / triples(n);
            avg[betno::Sanrentan] = 100.0 / (n * (n - 1.0) * (n - 2.0));
        }
        const int a = highestBracket;
        if (a > 1) {
            int j = 0;
            for (int b = 1; b <= MaxBrackets; ++b)
                if (brackets[b].runnerCount > 1)
                    ++j;
            // A bracket with more than one runner can also pair with itself. Nine runners in eight
            // brackets, one of them holding two, give 28 + 1 = 29 combinations and an average of
            // about 3.45. Scratched runners count here, unlike in the other averages.
            avg[betno::Wakuren] = 100.0 / (a * (a - 1) / 2.0 + j);
        }
    }

    // Without loaded odds the number of paid places follows the registered count, not the live
    // one: none below 5, two for 5 to 7, three from 8. A loaded value is kept.
    if (!header.winPlaceOddsLoaded) {
        const int r = header.registeredCount;
        header.placePayCount = r < 5 ? 0 : r <= 7 ? 2 : 3;
    }
}

bool TRace::IsSold(int betType) const
{
    if (betType < 1 || betType > 8)
        return false;
    // Loaded sale flags override the rules below, which only estimate from date and field size.
    // Eight registered runners in 2006 give Umaren but no Wakuren; nine give both.
    if (header.winPlaceOddsLoaded)
        return header.saleFlags[betType];
    static const QDate cutOver(2005, 1, 1);
    if (betType == betno::Wakuren)
        return header.raceDate < cutOver || header.registeredCount > 8;
    if (betType == betno::Umaren)
        return header.raceDate >= cutOver || header.registeredCount > 8;
    return true;
}

QString TRace::OddsKindText(bool predicted) const
{
    if (predicted)
        return QStringLiteral("予測オッズ");
    const QString &k = header.oddsDataKind;
    if (k == QLatin1String("1"))
        return QStringLiteral("中間オッズ(") + header.oddsTime + QLatin1Char(')');
    if (k == QLatin1String("2"))
        return QStringLiteral("前日オッズ");
    if (k == QLatin1String("3"))
        return QStringLiteral("最終オッズ");
    if (k == QLatin1String("4") || k == QLatin1String("5"))
        return QStringLiteral("確定オッズ");
    if (k == QLatin1String("8"))
        return QStringLiteral("専門紙確率");
    // Also the answer after Reset, which empties the data kind.
    return QStringLiteral("オッズ未取得");
}

QString TRace::raceDetailText() const
{
    return QStringLiteral("開催日 = ") + header.raceDate.toString(QStringLiteral("yyyy/MM/dd"))
        + QStringLiteral("\r\n競馬場 = ") + header.courseCode + QStringLiteral("\r\nレース番号 = ")
        + QString::number(header.raceNumber);
}

void TRace::logRaceError(int code, const QString &process, const QString &content) const
{
    // Without an error log in the environment the message is dropped silently.
    if (m_env.errorLog)
        m_env.errorLog->quietError(code, process, raceDetailText(), content);
}

} // namespace mirvek
