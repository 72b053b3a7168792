#include "race/race.h"

#include "base/resultcodes.h"
#include "race/probability.h"
#include "race/raceodds.h"
#include "race/racereturnrate.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

namespace mirvek {

using namespace racelimits;

namespace {

// A whole number written in digits (leading blanks allowed); -1 for anything
// else ("----", "****", blanks), which leaves a cell without odds.
qint64 number(const char *p, int n)
{
    int i = 0;
    while (i < n && p[i] == ' ')
        ++i;
    if (i == n)
        return -1;
    qint64 v = 0;
    for (; i < n; ++i) {
        const unsigned d = static_cast<unsigned char>(p[i]) - '0';
        if (d > 9)
            return -1;
        v = v * 10 + d;
    }
    return v;
}

// The same for a field of N characters, where nearly every one is all digits
// (leading zeros): checked and summed without a branch per character.
template <int N> qint64 number(const char *p)
{
    static_assert(N <= 18, "the sum must fit in a qint64");
    // Unsigned, so a non-digit's garbage wraps instead of overflowing; the sum
    // is only used when every character was a digit.
    quint64 v = 0;
    unsigned notDigit = 0;
#pragma GCC unroll 16
    for (int i = 0; i < N; ++i) {
        const unsigned d = static_cast<unsigned char>(p[i]) - '0';
        notDigit |= d > 9 ? 1U : 0U;
        v = v * 10 + d;
    }
    return notDigit == 0 ? static_cast<qint64>(v) : number(p, N);
}

// Eight characters as a word, the first in the lowest byte.
quint64 load8(const char *p)
{
    quint64 w = 0;
    std::memcpy(&w, p, sizeof w);
    return qFromLittleEndian(w);
}

constexpr quint64 EachByte(quint64 b)
{
    return b * 0x0101010101010101ULL;
}

// Whether every byte of d, a word less "00000000", was a digit: a byte below
// '0' (or one that borrows from it) has its high bit set, and one above '9'
// reaches it when 0x76 is added. A carry or borrow comes only from such bytes.
bool allDigitValues(quint64 d)
{
    return (((d + EachByte(0x76)) | d) & EachByte(0x80)) == 0;
}

// The number of eight digit values (bytes 0..9), the first the most significant.
quint64 eightDigitValues(quint64 w)
{
    w = w * 10 + (w >> 8); // each even byte: the value of a pair
    return (((w & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32)))
               + (((w >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32))))
        >> 32;
}

// Horse and bracket numbers are always two digits; -1 for anything else.
int twoDigitNumber(const char *p)
{
    const unsigned d0 = static_cast<unsigned char>(p[0]) - '0';
    const unsigned d1 = static_cast<unsigned char>(p[1]) - '0';
    return d0 <= 9 && d1 <= 9 ? static_cast<int>(d0 * 10 + d1) : -1;
}

qint32 toOdds(qint64 v)
{
    return v < 0 ? 0 : static_cast<qint32>(std::min<qint64>(v, std::numeric_limits<qint32>::max()));
}

// Applies the low/high rule of 複勝 and ワイド: 0 lowest, 1 floor of the mean, 2 highest.
qint32 rangeOdds(qint64 low, qint64 high, int rule)
{
    switch (rule) {
    case 1:
        return low < 0 || high < 0 ? 0 : toOdds((low + high) / 2);
    case 2:
        return toOdds(high);
    default:
        return toOdds(low);
    }
}

bool horseOk(int h)
{
    return h >= 1 && h <= MaxHorses;
}

struct RecordShape
{
    int entryOffset; // 0-based
    int entrySize;
    int entryCount;
    int votesOffset; // 0-based
};

// O2..O6: the entry array of the one bet type each record carries.
constexpr RecordShape exoticShapes[] = {
    { 0, 0, 0, 0 }, { 0, 0, 0, 0 }, { 40, 13, 153, 2029 }, // O2 馬連
    { 40, 17, 153, 2641 }, // O3 ワイド
    { 40, 13, 306, 4018 }, // O4 馬単
    { 40, 15, 816, 12280 }, // O5 ３連複
    { 40, 17, 4896, 83272 }, // O6 ３連単
};

// The two digits of a horse number as they stand in a 組番, in the low bytes.
constexpr std::array<quint64, HorseSlots> horseDigits = [] {
    std::array<quint64, HorseSlots> d {};
    for (int h = 0; h < HorseSlots; ++h)
        d[static_cast<std::size_t>(h)] = static_cast<quint64>('0' + h / 10) | static_cast<quint64>('0' + h % 10) << 8;
    return d;
}();

// Calls slot(k, a, b, c) for every entry of an O2, O4, O5 or O6 record in the
// order its array lists the combinations of 18 runners; stops at a false.
template <int Kind, typename Slot> constexpr bool forEachSlot(Slot &&slot)
{
    constexpr int n = 18; // the arrays are laid out for 18 runners, whatever the field
    int k = 0;
    for (int a = 1; a <= n; ++a) {
        for (int b = Kind == 4 || Kind == 6 ? 1 : a + 1; b <= n; ++b) {
            if (b == a)
                continue;
            if constexpr (Kind == 2 || Kind == 4) {
                if (!slot(k++, a, b, 0))
                    return false;
            } else {
                for (int c = Kind == 6 ? 1 : b + 1; c <= n; ++c) {
                    if (c == a || c == b)
                        continue;
                    if (!slot(k++, a, b, c))
                        return false;
                }
            }
        }
    }
    return true;
}

// The odds of an O2..O6 entry as written (-1 when not a number): nearly every
// entry is all digits, read a word at a time; any other goes through the
// character reader.
template <int Kind> qint64 entryOdds(const char *e)
{
    constexpr int horseChars = Kind >= 5 ? 6 : 4;
    constexpr int oddsDigits = Kind == 6 ? 7 : 6;
    constexpr int oddsWordAt = horseChars + oddsDigits - 8;
    constexpr quint64 oddsMask = ~0ULL << (8 * (8 - oddsDigits));
    // The bytes in front of the odds count as zeros.
    const quint64 values = (load8(e + oddsWordAt) & oddsMask) - (EachByte('0') & oddsMask);
    return allDigitValues(values) ? static_cast<qint64>(eightDigitValues(values)) : number<oddsDigits>(e + horseChars);
}

// The characters of the numbers that start an O2, O4, O5 or O6 entry, as a word.
template <int Kind> constexpr quint64 HorseMask = ~0ULL >> (64 - 8 * (Kind >= 5 ? 6 : 4));

// The numbers of slot a-b-c as its entry writes them, in the word load8() reads.
template <int Kind> constexpr quint64 slotWord(int a, int b, int c)
{
    return (horseDigits[static_cast<std::size_t>(a)] | horseDigits[static_cast<std::size_t>(b)] << 16
               | horseDigits[static_cast<std::size_t>(c)] << 32)
        & HorseMask<Kind>;
}

// An entry in its own slot carries the numbers the array's order gives it:
// one comparison of the word stands for reading and checking them.
template <int Kind> bool inOwnSlot(const char *e, int a, int b, int c)
{
    return (load8(e) & HorseMask<Kind>) == slotWord<Kind>(a, b, c);
}

// Odds v of an O2, O4, O5 or O6 entry into the cell of a-b-c.
template <int Kind> void storeOdds(OddsTables &odds, const RaceOddsSettings &settings, int a, int b, int c, qint64 v)
{
    if constexpr (Kind == 2)
        odds.umaren[a][b].odds = toOdds(v);
    else if constexpr (Kind == 4)
        odds.umatan[a][b].odds = toOdds(v);
    else if constexpr (Kind == 5)
        odds.sanrenpuku[a][b][c].odds = toOdds(v);
    else if constexpr (Kind == 6)
        odds.sanrentan[a][b][c].odds = toOdds(v == 0 && settings.setMaxOddsSanrentan ? 9999999 : v);
}

qint32 voteTotal(const char *r, int offset)
{
    const qint64 v = number<11>(r + offset);
    return v < 0 ? 0 : static_cast<qint32>(std::min<qint64>(v, std::numeric_limits<qint32>::max()));
}

// The values of the parsed form in front of a line's entries: on sale, votes, numbers seen.
constexpr int ParsedHead = 3;
// A blank entry; a run of n blank entries is the one value BlankEntry - (n - 1).
constexpr qint32 BlankEntry = -2;

// What each slot of an O2, O4, O5 or O6 array holds when its entry is in its
// own place: the numbers as load8() reads them, and a bit per number (bit 0
// for the third of a pair, as the text reader counts it).
struct SlotKey
{
    quint64 word;
    quint32 seen;
};
template <int Kind>
constexpr auto slotKeys = [] {
    std::array<SlotKey, exoticShapes[Kind].entryCount> keys {};
    forEachSlot<Kind>([&keys](int k, int a, int b, int c) {
        keys[static_cast<std::size_t>(k)] = { slotWord<Kind>(a, b, c), (1U << a) | (1U << b) | (1U << c) };
        return true;
    });
    return keys;
}();

/**
 * One line of an O2, O4, O5 or O6 day file into its block of the parsed form;
 * the end of the block (at most parsedBlock(Kind) values on). Null for a line
 * that only the text reader can take: too short, or an entry that is not in
 * its own place in the array. One pass over the array, each slot's numbers
 * from a table.
 */
template <int Kind> qint32 *parseLine(QByteArrayView line, qint32 *block)
{
    constexpr RecordShape s = exoticShapes[Kind];
    if (line.size() < oddsRecordLength(Kind))
        return nullptr;
    const char *r = line.data();
    const bool sale = r[39] == '7';
    block[0] = sale ? 1 : 0;
    block[1] = sale ? voteTotal(r, s.votesOffset) : 0;
    qint32 *const entries = block + ParsedHead;
    qint32 *out = entries;
    quint32 seen = 0;
    if (!sale) {
        *out++ = BlankEntry - (s.entryCount - 1);
    } else {
        const auto &keys = slotKeys<Kind>;
        const char *e = r + s.entryOffset;
        for (std::size_t k = 0; k < keys.size(); ++k, e += s.entrySize) {
            // A blank entry is not in its own place either.
            if ((load8(e) & HorseMask<Kind>) != keys[k].word) {
                if (e[0] != ' ')
                    return nullptr;
                // Blank entries come in runs (the numbers beyond the field).
                if (out != entries && out[-1] <= BlankEntry)
                    --out[-1];
                else
                    *out++ = BlankEntry;
                continue;
            }
            seen |= keys[k].seen;
            *out++ = static_cast<qint32>(entryOdds<Kind>(e));
        }
    }
    block[2] = static_cast<qint32>(seen);
    return out;
}

// The cell of each slot of an O2, O4, O5 or O6 array, as its place in the
// bet type's table read as one run of cells.
template <int Kind>
constexpr auto slotCells = [] {
    std::array<quint16, exoticShapes[Kind].entryCount> cells {};
    forEachSlot<Kind>([&cells](int k, int a, int b, int c) {
        const int square = a * HorseSlots + b;
        cells[static_cast<std::size_t>(k)] = static_cast<quint16>(Kind >= 5 ? square * HorseSlots + c : square);
        return true;
    });
    return cells;
}();

template <int Kind> OddsCell *firstCell(OddsTables &odds)
{
    static_assert(sizeof(OddsTables::Square) == sizeof(OddsCell) * HorseSlots * HorseSlots);
    static_assert(sizeof(OddsTables::Cube) == sizeof(OddsTables::Square) * HorseSlots);
    if constexpr (Kind == 2)
        return odds.umaren.front().data();
    else if constexpr (Kind == 4)
        return odds.umatan.front().data();
    else if constexpr (Kind == 5)
        return odds.sanrenpuku.front().front().data();
    else
        return odds.sanrentan.front().front().data();
}

// A line's block of the parsed form into the table, as the text reader fills
// it (storeOdds): one pass over the array, each slot's cell from a table, a
// run of blank entries passed over at once.
template <int Kind>
void applyBlock(const qint32 *block, const qint32 *end, OddsTables &odds, const RaceOddsSettings &settings)
{
    const qint32 *entry = block + ParsedHead;
    OddsCell *cells = firstCell<Kind>(odds);
    const auto &places = slotCells<Kind>;
    const qint32 zero = Kind == 6 && settings.setMaxOddsSanrentan ? 9999999 : 0;
    for (std::size_t k = 0; k < places.size() && entry < end;) {
        const qint32 v = *entry++;
        if (v <= BlankEntry) {
            k += static_cast<std::size_t>(BlankEntry - v) + 1;
            continue;
        }
        cells[places[k++]].odds = v > 0 ? v : v == 0 ? zero : 0;
    }
}

// The entries of one O2..O6 record into its table; false at the first entry
// with a number out of range or out of order. seen gets a bit per number.
template <int Kind> bool exoticEntries(const char *r, OddsTables &odds, const RaceOddsSettings &settings, quint32 &seen)
{
    constexpr RecordShape s = exoticShapes[Kind];
    static_assert(Kind == 3 || [] {
        int count = 0;
        forEachSlot<Kind>([&count](int, int, int, int) { return ++count > 0; });
        return count;
    }() == s.entryCount);
    constexpr bool three = Kind >= 5;
    // Where an entry's numbers and its odds (all but ワイド's) sit: nearly
    // every entry is all digits, read a word at a time; any other entry goes
    // through the character readers.
    constexpr quint64 horseMask = HorseMask<Kind>;
    const auto oddsOf = [](const char *e) { return entryOdds<Kind>(e); };
    // The odds of entry e into the cell of a-b-c.
    const auto store = [&](int a, int b, int c, const char *e) { storeOdds<Kind>(odds, settings, a, b, c, oddsOf(e)); };
    // Any entry, whatever its numbers.
    const auto entry = [&](const char *e) {
        int a = 0, b = 0, c = 0;
        // The bytes after the numbers count as zeros.
        quint64 pairs = (load8(e) & horseMask) - (EachByte('0') & horseMask);
        if (allDigitValues(pairs)) {
            pairs = pairs * 10 + (pairs >> 8);
            a = static_cast<int>(pairs & 0xFF);
            b = static_cast<int>((pairs >> 16) & 0xFF);
            c = three ? static_cast<int>((pairs >> 32) & 0xFF) : 0;
        } else {
            a = twoDigitNumber(e);
            b = twoDigitNumber(e + 2);
            c = three ? twoDigitNumber(e + 4) : 0;
        }
        if (!horseOk(a) || !horseOk(b) || (three && !horseOk(c)))
            return false;
        // A mask of the numbers seen, not a running maximum: the maximum would
        // chain every entry to the one before it.
        seen |= (1U << a) | (1U << b) | (1U << c);
        if constexpr (Kind == 3) {
            if (a >= b)
                return false;
            odds.wide[a][b].odds = rangeOdds(number<5>(e + 4), number<5>(e + 9), settings.denmaWideTekiyo);
            return true;
        } else {
            if ((Kind == 2 && a >= b) || (Kind == 4 && a == b) || (Kind == 5 && (a >= b || b >= c))
                || (Kind == 6 && (a == b || a == c || b == c)))
                return false;
            store(a, b, c, e);
            return true;
        }
    };
    if constexpr (Kind == 3) {
        for (int k = 0; k < s.entryCount; ++k) {
            const char *e = r + s.entryOffset + s.entrySize * k;
            if (e[0] != ' ' && !entry(e))
                return false;
        }
        return true;
    } else {
        // An entry in its own slot carries the numbers the array's order gives
        // it: one comparison stands for reading and checking them.
        return forEachSlot<Kind>([&](int k, int a, int b, int c) {
            const char *e = r + s.entryOffset + s.entrySize * k;
            if (e[0] == ' ')
                return true;
            if (!inOwnSlot<Kind>(e, a, b, c))
                return entry(e);
            seen |= (1U << a) | (1U << b) | (1U << c);
            store(a, b, c, e);
            return true;
        });
    }
}

} // namespace

int parsedHead()
{
    return ParsedHead;
}

int parsedBlock(int recordKind)
{
    switch (recordKind) {
    case 2:
    case 4:
    case 5:
    case 6:
        return ParsedHead + exoticShapes[recordKind].entryCount;
    default:
        return 0;
    }
}

bool parseOddsDayFile(int recordKind, OddsDayCache::DayFile &f)
{
    static constexpr decltype(&parseLine<2>) parsers[]
        = { nullptr, nullptr, parseLine<2>, nullptr, parseLine<4>, parseLine<5>, parseLine<6> };
    const int block = parsedBlock(recordKind);
    f.parsed.clear();
    if (block == 0)
        return false;
    // Room for the longest blocks; what the runs of blanks leave is given back.
    f.parsed.resize(f.lines.size() * static_cast<size_t>(block));
    qint32 *const start = f.parsed.data();
    qint32 *out = start;
    for (OddsDayCache::Line &line : f.lines) {
        qint32 *const end = parsers[recordKind](QByteArrayView(f.bytes.constData() + line.offset, line.length), out);
        if (!end) {
            f.parsed.clear();
            return false;
        }
        // From here on a line's offset is where its block starts in the parsed form.
        line.offset = out - start;
        out = end;
    }
    f.parsed.resize(static_cast<size_t>(out - start));
    return true;
}

int TRace::applyParsedOdds(int recordKind, const qint32 *block, const qint32 *end)
{
    const int betType = recordKind + 2;
    header.saleFlags[betType] = block[0] != 0;
    if (header.saleFlags[betType]) {
        static constexpr decltype(&applyBlock<2>) appliers[]
            = { nullptr, nullptr, applyBlock<2>, nullptr, applyBlock<4>, applyBlock<5>, applyBlock<6> };
        appliers[recordKind](block, end, *odds, m_oddsSettings);
        header.voteTotals[betType] = block[1];
    }
    const auto seen = static_cast<quint32>(block[2]);
    if (seen != 0)
        m_oddsExtent = std::max(m_oddsExtent, static_cast<int>(std::bit_width(seen)) - 1);
    return rc::Ok;
}

QByteArrayView TRace::FindOddsLine(QByteArrayView dayFile) const
{
    bool ok = false;
    const int course = header.courseCode.toInt(&ok);
    if (!ok)
        return {};
    std::vector<OddsDayCache::Line> lines;
    OddsDayCache::indexLines(dayFile, lines);
    for (const OddsDayCache::Line &line : lines)
        if (line.course == course && line.race == header.raceNumber)
            return dayFile.sliced(line.offset, line.length);
    return {};
}

int TRace::ApplyOddsRecord(int recordKind, QByteArrayView record, int only1to3)
{
    if (recordKind < 1 || recordKind > 6 || record.size() < oddsRecordLength(recordKind))
        return rc::Failed;
    const char *r = record.data();
    auto onSale = [&](int offset) { return r[offset] == '7'; };
    auto votes = [&](int offset) { return voteTotal(r, offset); };
    int highest = 0;
    quint32 seen = 0; // bit n: horse number n appears (the exotic records)
    bool bad = false;

    if (recordKind == 1) {
        header.winPlaceOddsLoaded = true;
        header.oddsDataKind = QString(QLatin1Char(r[2]));
        header.oddsTime = QString::fromLatin1(r + 31, 2) + QLatin1Char(':') + QString::fromLatin1(r + 33, 2);
        if (r[42] >= '1' && r[42] <= '9')
            header.placePayCount = r[42] - '0';
        const bool all = only1to3 == 0;
        // 単勝 and 複勝: 28 entries of horse number and odds; a number outside
        // 1..MaxHorses spoils the record.
        auto runnerEntries = [&](int offset, int size, auto &&apply) {
            for (int k = 0; k < 28; ++k) {
                const char *e = r + offset + size * k;
                if (e[0] == ' ')
                    continue;
                const int h = twoDigitNumber(e);
                if (!horseOk(h))
                    return false;
                apply(h, e + 2);
                highest = std::max(highest, h);
            }
            return true;
        };
        if (all || only1to3 == betno::Tansho) {
            header.saleFlags[betno::Tansho] = onSale(39);
            if (header.saleFlags[betno::Tansho]) {
                bad = !runnerEntries(43, 8, [&](int h, const char *v) { odds->tansho[h].odds = toOdds(number<4>(v)); });
                header.voteTotals[betno::Tansho] = votes(927);
            }
        }
        if (!bad && (all || only1to3 == betno::Fukusho)) {
            header.saleFlags[betno::Fukusho] = onSale(40);
            if (header.saleFlags[betno::Fukusho]) {
                bad = !runnerEntries(267, 12, [&](int h, const char *v) {
                    odds->fukusho[h].odds
                        = rangeOdds(number<4>(v), number<4>(v + 4), m_oddsSettings.denmaFukushoTekiyo);
                });
                header.voteTotals[betno::Fukusho] = votes(938);
            }
        }
        if (!bad && (all || only1to3 == betno::Wakuren)) {
            header.saleFlags[betno::Wakuren] = onSale(41);
            if (header.saleFlags[betno::Wakuren]) {
                for (int k = 0; k < 36; ++k) {
                    const char *e = r + 603 + 9 * k;
                    if (e[0] == ' ')
                        continue;
                    const int a = e[0] - '0';
                    const int b = e[1] - '0';
                    if (a < 1 || a > MaxBrackets || b < a || b > MaxBrackets) {
                        bad = true;
                        break;
                    }
                    odds->wakuren[a][b].odds = toOdds(number<5>(e + 2));
                }
                header.voteTotals[betno::Wakuren] = votes(949);
            }
        }
    } else {
        const int betType = recordKind + 2;
        const RecordShape &s = exoticShapes[recordKind];
        header.saleFlags[betType] = onSale(39);
        if (header.saleFlags[betType]) {
            static constexpr decltype(&exoticEntries<2>) readers[] = { nullptr, nullptr, exoticEntries<2>,
                exoticEntries<3>, exoticEntries<4>, exoticEntries<5>, exoticEntries<6> };
            bad = !readers[recordKind](r, *odds, m_oddsSettings, seen);
            header.voteTotals[betType] = votes(s.votesOffset);
        }
    }
    if (seen != 0)
        highest = std::max(highest, static_cast<int>(std::bit_width(seen)) - 1);
    m_oddsExtent = std::max(m_oddsExtent, highest);
    return bad ? rc::Failed : rc::Ok;
}

namespace {

QString oddsProcessName(int recordKind)
{
    switch (recordKind) {
    case 1:
        return QStringLiteral("RaceClass - 単複枠オッズ読込");
    case 2:
        return QStringLiteral("RaceClass - 馬連オッズ読込");
    case 3:
        return QStringLiteral("RaceClass - ワイドオッズ読込");
    case 4:
        return QStringLiteral("RaceClass - 馬単オッズ読込");
    case 5:
        return QStringLiteral("RaceClass - ３連複オッズ読込");
    default:
        return QStringLiteral("RaceClass - ３連単オッズ読込");
    }
}

} // namespace

int TRace::readOddsFile(int recordKind, bool central, int only1to3)
{
    try {
        // The types this reader covers lose their sale flag first: a missing
        // file or record leaves them not on sale and without odds.
        if (recordKind == 1) {
            for (int t = betno::Tansho; t <= betno::Wakuren; ++t)
                if (only1to3 == 0 || only1to3 == t)
                    header.saleFlags[t] = false;
        } else {
            header.saleFlags[recordKind + 2] = false;
        }
        if (!header.raceDate.isValid())
            return rc::Ok;
        const QString path = oddsDayFilePath(m_env.programFolder, central, recordKind, header.raceDate);
        const OddsDayCache::DayFile &f = m_oddsCache->file(recordKind, central, path);
        if (!f.exists)
            return rc::Ok;
        bool ok = false;
        const int course = header.courseCode.toInt(&ok);
        if (!ok)
            return rc::Ok;
        for (size_t i = 0; i < f.lines.size(); ++i) {
            const OddsDayCache::Line &line = f.lines[i];
            if (line.course != course || line.race != header.raceNumber)
                continue;
            if (!f.parsed.empty()) {
                // A line's block ends where the next one's starts.
                const qint32 *values = f.parsed.data();
                return applyParsedOdds(recordKind, values + line.offset,
                    i + 1 < f.lines.size() ? values + f.lines[i + 1].offset : values + f.parsed.size());
            }
            const QByteArrayView record(f.bytes.constData() + line.offset, line.length);
            if (record.size() < oddsRecordLength(recordKind)) {
                logRaceError(rc::Unexpected, oddsProcessName(recordKind),
                    QStringLiteral("オッズレコードの長さが不足しています（%1バイト）").arg(record.size()));
                return rc::Failed;
            }
            if (ApplyOddsRecord(recordKind, record, only1to3) != rc::Ok) {
                // Never leave half a table behind a failed record.
                if (recordKind == 1) {
                    for (int t = betno::Tansho; t <= betno::Wakuren; ++t)
                        if (only1to3 == 0 || only1to3 == t) {
                            clearOddsOf(t);
                            header.saleFlags[t] = false;
                        }
                } else {
                    clearOddsOf(recordKind + 2);
                    header.saleFlags[recordKind + 2] = false;
                }
                logRaceError(rc::Unexpected, oddsProcessName(recordKind),
                    QStringLiteral("オッズレコードの馬番・組番が範囲外です"));
                return rc::Failed;
            }
            return rc::Ok;
        }
        return rc::Ok;
    } catch (const std::exception &e) {
        logRaceError(rc::Unexpected, oddsProcessName(recordKind), QString::fromLocal8Bit(e.what()));
        return rc::Failed;
    }
}

int TRace::LoadOddsOf(int betType, bool central)
{
    if (betType < 1 || betType > 8)
        return rc::Failed;
    if (betType <= betno::Wakuren)
        return readOddsFile(1, central, betType);
    return readOddsFile(betType - 2, central, 0);
}

int TRace::LoadAllOdds(bool central)
{
    if (readOddsFile(1, central, 0) != rc::Ok)
        return rc::Failed;
    if (!header.saleFlags[betno::Tansho])
        return rc::NothingFound;
    for (int kind = 2; kind <= 6; ++kind)
        if (readOddsFile(kind, central, 0) != rc::Ok)
            return rc::Failed;
    BuildReturnRates();
    ComputeRunnerFigures(*this);
    if (m_afterOddsLoaded)
        m_afterOddsLoaded(*this);
    return rc::Ok;
}

void TRace::BuildReturnRates()
{
    bool kochiFinal = false;
    if (header.courseCode == QLatin1String("54") && header.raceDate > QDate(2014, 6, 6))
        kochiFinal = IsKochiFinalRace();
    header.returnRates = returnRateTableFor(header.courseCode, header.raceDate, kochiFinal);
}

} // namespace mirvek
