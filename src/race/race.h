#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/fixedpoint.h"

namespace mirvek {

class TErrorLog;
class TdmdQX;
class Messenger;
class OddsDayCache;
struct RaceStatementCache;

/** Data-order bet types (1..8) and the "all types" selector. */
namespace betno {
inline constexpr int Tansho = 1; ///< 単勝
inline constexpr int Fukusho = 2; ///< 複勝
inline constexpr int Wakuren = 3; ///< 枠連
inline constexpr int Umaren = 4; ///< 馬連
inline constexpr int Wide = 5; ///< ワイド
inline constexpr int Umatan = 6; ///< 馬単
inline constexpr int Sanrenpuku = 7; ///< ３連複
inline constexpr int Sanrentan = 8; ///< ３連単
inline constexpr int All = 99;
} // namespace betno

namespace racelimits {
inline constexpr int MaxHorses = 24; ///< horse numbers 1..24
inline constexpr int MaxBrackets = 8; ///< bracket numbers 1..8
inline constexpr int MaxIndexItems = 256; ///< catalogue positions a race keeps
inline constexpr int HorseSlots = MaxHorses + 1; ///< tables are indexed directly by horse number (slot 0 unused)
inline constexpr int BracketSlots = MaxBrackets + 1;
inline constexpr int EvaluationCapacity = 4897; ///< ordered triples of 18 runners + 1
inline constexpr int RunnerFigureKinds = 14;
} // namespace racelimits

/** One combination of a bet type: odds in tenths, hit rate and expected value as FixedPoint4. */
struct OddsCell
{
    qint32 odds = 0; ///< tenths; 0 = no odds known
    FixedPoint4 hitRate = 0;
    FixedPoint4 expectedValue = 0;
};

/** The 複勝 cell also carries the runner's top-3 probability. */
struct PlaceOddsCell : OddsCell
{
    FixedPoint4 top3 = 0;
};

/**
 * The cell tables of the eight bet types, indexed directly by horse or bracket
 * number (index 0 unused). Unordered types use the ascending order only:
 * 枠連 [a][b] with a <= b, 馬連/ワイド [a][b] with a < b, ３連複 [a][b][c] with a < b < c.
 */
struct OddsTables
{
    using Line = std::array<OddsCell, racelimits::HorseSlots>;
    using Square = std::array<Line, racelimits::HorseSlots>;
    using Cube = std::array<Square, racelimits::HorseSlots>;

    std::array<OddsCell, racelimits::HorseSlots> tansho {};
    std::array<PlaceOddsCell, racelimits::HorseSlots> fukusho {};
    std::array<std::array<OddsCell, racelimits::BracketSlots>, racelimits::BracketSlots> wakuren {};
    Square umaren {};
    Square wide {};
    Square umatan {};
    Cube sanrenpuku {};
    Cube sanrentan {};
};

/** Return rates (percent) in the order 単勝, 複勝, 枠連, 枠単, 馬連, ワイド, 馬単, ３連複, ３連単. */
struct ReturnRateTable
{
    enum Slot { Tansho, Fukusho, Wakuren, Wakutan, Umaren, Wide, Umatan, Sanrenpuku, Sanrentan, SlotCount };
    std::array<double, SlotCount> rates {};

    /** The rate of a data-order bet type 1..8 (枠単 has no data-order type); 0 for other types. */
    double forBetType(int betType) const;
};

/** One runner slot of the race (horse number = slot index). */
struct RaceRunner
{
    quint8 status = 0; ///< 異常区分コード when 1..3, else 0; status != 0 counts as scratched
    quint8 abnormalityCode = 0; ///< 異常区分コード as read
    quint8 bracket = 0; ///< 枠番 0..8
    qint64 pedigreeNumber = 0; ///< 血統登録番号
    QString horseName; ///< 馬名, trimmed
    qint32 jockeyCode = 0; ///< 騎手コード
    bool jockeyChanged = false;

    double RuleValue = 0;
    quint8 RuleRank = 0;
    FixedPoint4 WinRate = 0;
    double placeRate = 0; ///< percent
    double top2Rate = 0; ///< percent
    double top3Rate = 0; ///< percent

    std::vector<double> indexValues; ///< raw value per catalogue position; 0 for scratched runners
    std::vector<double> indexShares; ///< share per catalogue position after normalisation

    /** Synthetic odds (times) and expected value (percent) per RunnerFigureKind, in that order. */
    std::array<double, racelimits::RunnerFigureKinds> syntheticOdds {};
    std::array<double, racelimits::RunnerFigureKinds> figureExpectedValue {};

    /** Vote shares (percent) for 単勝, 馬連, 馬単, ３連複, ３連単, and the combined share. */
    enum ShareSlot { ShareTansho, ShareUmaren, ShareUmatan, ShareSanrenpuku, ShareSanrentan, ShareSlots };
    std::array<double, ShareSlots> ShareRate {};
    double combinedShareRate = 0;

    bool isLive() const { return status == 0; }
};

/** Runners of one bracket (a fifth runner in one bracket is a data error and is not kept). */
struct BracketGroup
{
    quint8 runnerCount = 0;
    quint8 liveCount = 0;
    std::array<quint8, 4> horses {}; ///< horse numbers in horse-number order
};

/** One entry of the evaluation list. */
struct EvaluationEntry
{
    bool used = false;
    quint8 betType = 0;
    quint8 first = 0;
    quint8 second = 0;
    quint8 third = 0;
    qint32 odds = 0; ///< tenths
    double hitRate = 0; ///< percent
    qint32 stake = 0; ///< yen
};

/** The working list of combinations with its totals; a fixed array that is never reallocated. */
struct EvaluationList
{
    std::array<EvaluationEntry, racelimits::EvaluationCapacity> entries {};
    int count = 0;
    double syntheticOdds = 0; ///< times
    double totalHitRate = 0; ///< percent
    double expectedValue = 0; ///< percent
};

/** One substitute-ticket candidate. */
struct SubstituteCandidate
{
    bool better = false;
    quint8 betType = 0;
    double syntheticOdds = 0;
    double hitRate = 0;
    double expectedValue = 0;
    quint16 points = 0;
};

/** Settings the race model reads while loading odds (from the configuration). */
struct RaceOddsSettings
{
    int denmaFukushoTekiyo = 0; ///< 複勝: 0 lowest, 1 floor of the mean, 2 highest
    int denmaWideTekiyo = 0; ///< ワイド: the same
    bool setMaxOddsSanrentan = false; ///< ３連単 without votes becomes 9999999 instead of 0
};

/** What the race model reaches besides its own tables; every pointer may be null. */
struct RaceEnvironment
{
    QString programFolder;
    TErrorLog *errorLog = nullptr;
    int indexItems = 0; ///< catalogue positions the race keeps index values for (at most MaxIndexItems)
    TdmdQX *database = nullptr;
    Messenger *messenger = nullptr;
};

/** The race header: what the model knows about the race as a whole. */
struct RaceHeader
{
    QString dataKind; ///< データ区分 of the race row
    QDate raceDate;
    QString courseCode; ///< two digits
    int raceNumber = 0;
    int registeredCount = 0; ///< 登録頭数; every per-runner loop runs over 1..registeredCount
    int starters = 0; ///< 出走頭数
    QString startTime; ///< 発走時刻 "hhmm"
    int trackCode = 0;
    qint32 distance = 0;
    QString courseKind; ///< コース区分, trimmed
    int goingCode = 0;
    QString courseShortName; ///< 場略名(3文字)
    QString goingText;
    int surfaceClass = 0; ///< 1 turf side, 2 dirt side, else 0
    int trackKind = 0; ///< 1 turf, 2 dirt, 3 jump, else 0
    QString conditionName;
    QString weightTypeName;
    int liveRunners = 0;
    std::array<double, 9> AverageHitRate {}; ///< per bet type 1..8 (slot 0 unused)
    QString fillRateText; ///< 充足率 (three digits)
    QString experienceRateText; ///< 経験率 (three digits)
    std::array<bool, 9> saleFlags {}; ///< per bet type 1..8
    std::array<qint32, 9> voteTotals {}; ///< 票数合計 per bet type 1..8
    qint32 shareWeightTotal = 0;
    QString oddsDataKind; ///< データ区分 of the 単複枠 odds record
    QString oddsTime; ///< "hh:mm" of the 単複枠 odds record
    int placePayCount = -1; ///< PlacePayCount: -1 after reset, 0 not sold, 2 or 3 places paid
    bool winPlaceOddsLoaded = false; ///< the 単複枠 record was found for the race
    ReturnRateTable returnRates;
};

/**
 * One race in memory: header, up to 24 runners, the odds of the eight bet
 * types with hit rates and expected values, index values, derived figures and
 * a working evaluation list. One instance is reused race after race; the
 * tables are fixed arrays allocated once (about two megabytes, on the heap).
 *
 * The probability arithmetic, the evaluation list operations and the stake
 * spreading work on the public tables of this class from their own files.
 */
class TRace
{
public:
    using Environment = RaceEnvironment;

    explicit TRace(bool simulationMode, Environment environment = {});
    ~TRace();
    TRace(const TRace &) = delete;
    TRace &operator=(const TRace &) = delete;

    bool SimulationMode() const { return m_simulationMode; }
    const Environment &environment() const { return m_env; }
    void setOddsSettings(const RaceOddsSettings &settings) { m_oddsSettings = settings; }
    const RaceOddsSettings &oddsSettings() const { return m_oddsSettings; }
    /** Run by LoadAllOdds after the odds, return rates and per-runner figures are in (callers' extra steps). */
    void setAfterOddsLoaded(std::function<void(TRace &)> hook) { m_afterOddsLoaded = std::move(hook); }
    /** Whether odds day files are read again at every use (on outside simulation mode) or held per day. */
    void setVerifyOddsFiles(bool on);

    // ---- lifetime of one race ----
    void Reset();
    void SetRace(const QString &courseCode, int raceNumber, const QDate &date);
    void SetHeadCounts(int registered, int starters);

    // ---- loading (result codes) ----
    [[nodiscard]] int LoadRaceInfo();
    [[nodiscard]] int LoadEntries();
    [[nodiscard]] int LoadEntriesForSimulation();
    void RebuildRunnerTables();
    /**
     * All eight bet types, then the return rates and the per-runner synthetic
     * odds and shares; -900 when a reader fails, -902 when 単勝 is not on sale
     * (the other readers are then not run).
     */
    [[nodiscard]] int LoadAllOdds(bool central);
    /** The reader of one bet type 1..8. */
    [[nodiscard]] int LoadOddsOf(int betType, bool central);
    void BuildReturnRates();
    /** True when the race is the last race of its day at course "54". */
    bool IsKochiFinalRace();
    [[nodiscard]] int ApplyBreakingNewsGoing();
    [[nodiscard]] int ApplyBreakingNewsRunners();

    // ---- index values and blend ----
    // The values are filled by the index side through a RaceIndexSource.
    /** The blended rate of every runner from its shares and the normalised weights. */
    void ComputeBlendedValues();

    // ---- odds from bytes (the readers use these; tests and tools may too) ----
    /**
     * Applies one odds record (a line of an odds day file, without CR LF) of
     * kind 1..6 ("O1".."O6") for the bet types it covers; only1to3 restricts an
     * "O1" record to one of 単勝/複勝/枠連 (0 = all three). Returns 0, or -900
     * when the record is too short for what it claims.
     */
    [[nodiscard]] int ApplyOddsRecord(int recordKind, QByteArrayView record, int only1to3 = 0);
    /** Finds the line of this race in an odds day file held in memory; empty when none. */
    QByteArrayView FindOddsLine(QByteArrayView dayFile) const;

    /**
     * Called by whatever is about to write hit rates or expected values into
     * the cells, for a field of registered runners: returns whether they are
     * all still 0 from the last reset (so they need no clearing), and from now
     * on they are not, up to that field.
     */
    bool beginHitRates(int registered)
    {
        m_oddsExtent = std::max(m_oddsExtent, std::clamp(registered, 0, racelimits::MaxHorses));
        return std::exchange(m_hitRatesClear, false);
    }

    // ---- queries ----
    bool IsSold(int betType) const;
    bool IsValidCombination(int betType, int first, int third, int second) const
    {
        return IsSold(betType) && IsValidSoldCombination(betType, first, third, second);
    }
    /** The same test for a bet type already known to be sold: the backtest asks IsSold once a race. */
    inline bool IsValidSoldCombination(int betType, int first, int third, int second) const;
    int LiveRunnerCount() const { return header.liveRunners; }
    QString OddsKindText(bool predicted) const;
    /** The detail text of error-log entries: date, course and race number. */
    QString raceDetailText() const;

    /** The cell of a combination (unordered types must be passed in ascending order); nullptr when out of range. */
    OddsCell *cell(int betType, int first, int second = 0, int third = 0)
    {
        return const_cast<OddsCell *>(std::as_const(*this).cell(betType, first, second, third));
    }
    inline const OddsCell *cell(int betType, int first, int second = 0, int third = 0) const;

    // ---- the data model ----
    RaceHeader header;
    std::array<RaceRunner, racelimits::HorseSlots> runners {}; ///< [horse number], slot 0 unused
    std::array<BracketGroup, racelimits::BracketSlots> brackets {}; ///< [bracket number], slot 0 unused
    std::unique_ptr<OddsTables> odds; ///< the cell tables (heap: about two megabytes)

    // per catalogue position (sized to environment().indexItems at creation, at most 256)
    std::vector<char> indexPresent; ///< the race has data of the item
    std::vector<double> blendWeight;
    std::vector<double> normalisedBlendWeight; ///< rescaled to a total of 100
    double totalBlendWeight = 0;

    // working arrays of the win-rate arithmetic, [horse number]
    std::array<double, racelimits::HorseSlots> blendedRate {};
    std::array<double, racelimits::HorseSlots> rateBeforePower {};
    std::array<double, racelimits::HorseSlots> winRatePercent {};
    double minimumShare = 0.1;

    std::unique_ptr<EvaluationList> evaluation;
    std::array<SubstituteCandidate, 2> substitutes {};

    int indexItemCount() const { return static_cast<int>(indexPresent.size()); }

private:
    [[nodiscard]] int loadEntriesImpl(bool withNames);
    [[nodiscard]] int readOddsFile(int recordKind, bool central, int only1to3);
    /** One line of a day file's parsed form (O2, O4, O5, O6), its block [block, end), as ApplyOddsRecord would read its
     * text. */
    int applyParsedOdds(int recordKind, const qint32 *block, const qint32 *end);
    void clearOddsOf(int betType);
    void logRaceError(int code, const QString &process, const QString &content) const;
    RaceStatementCache &statements();
    QString sokuhoFolder() const;

    bool m_simulationMode;
    Environment m_env;
    RaceOddsSettings m_oddsSettings;
    int m_oddsExtent = 0; ///< highest horse number whose odds cells may be non-zero
    bool m_hitRatesClear = false; ///< no hit rate or expected value written since the last reset
    std::unique_ptr<OddsDayCache> m_oddsCache;
    std::function<void(TRace &)> m_afterOddsLoaded;
    std::unique_ptr<RaceStatementCache> m_statements;
};

// Inline: the backtest asks both for every combination of every race.
bool TRace::IsValidSoldCombination(int betType, int a, int c, int b) const
{
    const int reg = std::min(header.registeredCount, racelimits::MaxHorses);
    if (a > reg || c > reg || b > reg)
        return false;
    auto live = [&](int h) { return h >= 1 && h <= reg && runners[h].status == 0; };
    switch (betType) {
    case betno::Tansho:
    case betno::Fukusho:
        return live(a);
    case betno::Wakuren:
        if (a < 1 || c > racelimits::MaxBrackets || a > c)
            return false;
        if (a != c)
            return brackets[a].liveCount > 0 && brackets[c].liveCount > 0;
        return brackets[a].runnerCount >= 2;
    case betno::Umaren:
    case betno::Wide:
        return a < c && live(a) && live(c);
    case betno::Umatan:
        return a != c && live(a) && live(c);
    case betno::Sanrenpuku:
        return a < c && c < b && live(a) && live(c) && live(b);
    case betno::Sanrentan:
        return a != c && a != b && c != b && live(a) && live(c) && live(b);
    default:
        return false;
    }
}

const OddsCell *TRace::cell(int betType, int first, int second, int third) const
{
    auto horse = [](int h) { return h >= 1 && h <= racelimits::MaxHorses; };
    const OddsTables &t = *odds;
    switch (betType) {
    case betno::Tansho:
        return horse(first) ? &t.tansho[first] : nullptr;
    case betno::Fukusho:
        return horse(first) ? &t.fukusho[first] : nullptr;
    case betno::Wakuren:
        return first >= 1 && second >= first && second <= racelimits::MaxBrackets ? &t.wakuren[first][second] : nullptr;
    case betno::Umaren:
        return horse(first) && horse(second) && first < second ? &t.umaren[first][second] : nullptr;
    case betno::Wide:
        return horse(first) && horse(second) && first < second ? &t.wide[first][second] : nullptr;
    case betno::Umatan:
        return horse(first) && horse(second) && first != second ? &t.umatan[first][second] : nullptr;
    case betno::Sanrenpuku:
        return horse(first) && horse(third) && first < second && second < third ? &t.sanrenpuku[first][second][third]
                                                                                : nullptr;
    case betno::Sanrentan:
        return horse(first) && horse(second) && horse(third) && first != second && first != third && second != third
            ? &t.sanrentan[first][second][third]
            : nullptr;
    default:
        return nullptr;
    }
}

/** The going text of a band race: "$" + the two going characters read as hexadecimal, / 10, one decimal; "　" for 0. */
QString moistureText(const QString &turfGoing, const QString &dirtGoing);
/** The going of a race: turf going on the turf side, dirt going on the dirt side, else 0. */
int goingCodeOf(int trackCode, int turfGoing, int dirtGoing);
/** "良", "稍重", "重", "不良", or "　" for any other code. */
QString goingTextOf(int goingCode);

/** Selection-list contents for screens: the item texts and, where a list has them, the codes. */
struct SelectionList
{
    QStringList items;
    QStringList codes;
    int selected = -1;
};

} // namespace mirvek
