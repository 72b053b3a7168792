/*
 * Keeps the bets bought in one race with their running totals and, independently of them, a store
 * of fixed-width vote lines in which single bets are joined to save lines. Clearing the bets
 * leaves the lines alone, and starting new lines leaves the bets alone. Purchases and expected
 * returns first build up sums; the finishing step then turns the return sum into a mean, so it has
 * to come last. Central and local lines go through one merge routine, steered by a layout table.
 */
#include "race/purchaselist.h"

#include <algorithm>

#include "base/resultcodes.h"

namespace mirvek {

namespace {

// Where the fields of a vote line are, and how bets of each kind merge.
// Positions are 0-based character offsets.
struct VoteLineLayout
{
    int length;
    int methodPos;
    int typePos;
    int maskLength;
    int partnerLimit; ///< partners are searched among mask positions 1..partnerLimit
    QLatin1StringView singleTypes; ///< kept as they are
    QLatin1StringView pairTypes; ///< merged as nagashi lines
    QLatin1StringView tripleTypes; ///< merged as formation lines
    QChar pairMethod;
    int pairMergeMask; ///< 2 or 3: the mask the partners of a nagashi line go into
    bool pairMovesPartner; ///< the partner moves from mask 2 to mask 3

    // Masks count from 1 and lie back to back from offset 11: central mask 3 starts at 11 + 2 x 18
    // = 47 and the units at 11 + 54 = 65.
    int maskStart(int mask) const { return 11 + (mask - 1) * maskLength; }
    int unitsStart() const { return 11 + 3 * maskLength; }
};

constexpr int kRacePartLength = 9;
constexpr int kUnitsLength = 5;

// Central lines carry data-order bet types, local lines voting-order ones.
constexpr VoteLineLayout kCentral { TTohyoKaime::CentralLineLength, 9, 10, 18, 18, QLatin1StringView("12"),
    QLatin1StringView("3456"), QLatin1StringView("78"), QLatin1Char('3'), 3, true };
// Local masks are 24 characters wide, but a partner is looked for only in the first 16; one beyond
// that gives the bet a line of its own.
constexpr VoteLineLayout kLocal { TTohyoKaime::LocalLineLength, 10, 9, 24, 16, QLatin1StringView("12"),
    QLatin1StringView("34567"), QLatin1StringView("89"), QLatin1Char('1'), 2, false };

// The range must lie inside the line, because at() needs a valid index; merge checks the length
// first for this reason.
bool onlyBinary(const QString &line, int start, int length)
{
    for (int i = start; i < start + length; ++i) {
        const QChar c = line.at(i);
        if (c != QLatin1Char('0') && c != QLatin1Char('1'))
            return false;
    }
    return true;
}

bool onlyDigits(const QString &line, int start, int length)
{
    for (int i = start; i < start + length; ++i) {
        // isDigit also accepts digits of other scripts, such as full-width ones, so the code is
        // limited to ASCII as well.
        if (!line.at(i).isDigit() || line.at(i).unicode() > 0x7f)
            return false;
    }
    return true;
}

bool sameRange(const QString &a, const QString &b, int start, int length)
{
    return QStringView(a).mid(start, length) == QStringView(b).mid(start, length);
}

} // namespace

void TTohyoKaime::ClearPurchases()
{
    // Records from m_count on are still in their default state, as AddPurchase writes only at
    // m_count, so clearing the used part is enough.
    std::fill_n(m_bets.begin(), m_count, PurchaseBet {});
    m_count = 0;
    m_totalStake = 0;
    m_hitRateSum = 0.0;
    m_expectedValueTotal = 0.0;
}

// The third number comes before the second in the parameters, so callers must watch the order.
// Every check runs before the first write, so a refused bet changes neither list nor totals.
int TTohyoKaime::AddPurchase(int betType, int first, double hitRate, std::int32_t stake, int third, int second)
{
    if (m_count >= Capacity)
        return rc::ListFull;
    const auto number = [](int n) { return n >= 0 && n <= 24; };
    if (betType < 1 || betType > 8 || !number(first) || !number(second) || !number(third) || stake < 0)
        return rc::Failed;
    PurchaseBet &bet = m_bets[static_cast<std::size_t>(m_count)];
    bet.betType = static_cast<std::uint8_t>(betType);
    bet.first = static_cast<std::uint8_t>(first);
    bet.second = static_cast<std::uint8_t>(second);
    bet.third = static_cast<std::uint8_t>(third);
    bet.stake = stake;
    bet.units = stake / 100;
    ++m_count;
    std::int64_t total = 0;
    // If the stake sum would overflow, both totals stay as they were, although the bet itself is
    // already stored and counted.
    if (!__builtin_add_overflow(m_totalStake, static_cast<std::int64_t>(stake), &total)) {
        m_totalStake = total;
        m_hitRateSum += hitRate;
    }
    return rc::Ok;
}

void TTohyoKaime::AddExpectedReturn(std::int32_t stake, double odds, double hitRate)
{
    m_expectedValueTotal += stake * (odds * hitRate);
}

void TTohyoKaime::FinishExpectedValue()
{
    // Stakes of 100 and 300 with products of 120 and 80 give (12000 + 24000) / 400 = 90. A second
    // call would divide again, so call it once, after the last purchase.
    m_expectedValueTotal = m_totalStake != 0 ? m_expectedValueTotal / static_cast<double>(m_totalStake) : 0.0;
}

void TTohyoKaime::InitVoteLines(int n)
{
    m_lines.assign(static_cast<std::size_t>(std::max(n, 0)), QString());
}

int TTohyoKaime::voteLineCount() const
{
    return static_cast<int>(
        std::count_if(m_lines.begin(), m_lines.end(), [](const QString &l) { return !l.isEmpty(); }));
}

int TTohyoKaime::MergeVoteLine(const QString &line)
{
    return merge(line, false);
}

int TTohyoKaime::MergeVoteLineLocal(const QString &line)
{
    return merge(line, true);
}

void TTohyoKaime::store(const QString &line)
{
    const auto empty = std::find_if(m_lines.begin(), m_lines.end(), [](const QString &l) { return l.isEmpty(); });
    if (empty != m_lines.end())
        *empty = line;
    else
        m_lines.push_back(line);
}

int TTohyoKaime::merge(const QString &line, bool local)
{
    const VoteLineLayout &layout = local ? kLocal : kCentral;
    // The length test has to come first, since the later ones index into the line. The two
    // characters after the units are not checked.
    if (line.size() != layout.length || !onlyDigits(line, 0, kRacePartLength)
        || !onlyBinary(line, layout.maskStart(1), 3 * layout.maskLength)
        || !onlyDigits(line, layout.unitsStart(), kUnitsLength))
        return rc::Failed;

    const QChar type = line.at(layout.typePos);
    if (layout.singleTypes.contains(type)) {
        store(line);
        return rc::Ok;
    }
    const bool pair = layout.pairTypes.contains(type);
    if (!pair && !layout.tripleTypes.contains(type))
        return rc::Failed;

    // Rewrite the single bet into the merged form.
    QString rewritten = line;
    int mergeMask = 3;
    int keyMasks = 2;
    if (pair) {
        rewritten[layout.methodPos] = layout.pairMethod;
        mergeMask = layout.pairMergeMask;
        keyMasks = 1;
        if (layout.pairMovesPartner) {
            // The partner is copied from the untouched input line and mask 2 is then zeroed, so
            // mask 1 alone identifies the line to join.
            rewritten.replace(layout.maskStart(3), layout.maskLength, line.mid(layout.maskStart(2), layout.maskLength));
            rewritten.replace(layout.maskStart(2), layout.maskLength, QString(layout.maskLength, QLatin1Char('0')));
        }
    } else {
        rewritten[layout.methodPos] = QLatin1Char('6');
    }

    const int mergeStart = layout.maskStart(mergeMask);
    // The first set position is taken as the partner, so a line is expected to carry a single bet.
    int partner = -1;
    for (int p = 0; p < layout.partnerLimit; ++p) {
        if (rewritten.at(mergeStart + p) == QLatin1Char('1')) {
            partner = p;
            break;
        }
    }
    if (partner < 0) {
        // Nothing to merge by (a number beyond the mask): keep the bet on its own line.
        store(rewritten);
        return rc::Ok;
    }

    for (QString &stored : m_lines) {
        // Central lines with the same mask 1 and partners at positions 7 and 9 of mask 3 become
        // one line with offsets 53 and 55 set. Different units must stay apart, because one line
        // has a single units field.
        if (stored.size() != layout.length || stored.at(layout.typePos) != type
            || !sameRange(stored, rewritten, 0, kRacePartLength)
            || !sameRange(stored, rewritten, layout.maskStart(1), keyMasks * layout.maskLength)
            || !sameRange(stored, rewritten, layout.unitsStart(), kUnitsLength))
            continue;
        // Same bet already there (a mask cannot hold a partner twice), or a new partner.
        stored[mergeStart + partner] = QLatin1Char('1');
        return rc::Ok;
    }
    store(rewritten);
    return rc::Ok;
}

} // namespace mirvek
