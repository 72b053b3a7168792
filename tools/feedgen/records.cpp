/*
 * Turns races, runners and betting pools into fixed-position records. The race builders start from
 * raceRecord(), which lays down the blank record and its key, and then write their fields; the
 * course-day record sets up its own buffer. In ra() and se() the stage decides whether result
 * fields carry values or zeros, while the payout and odds builders write whatever the market
 * holds. Pool arrays are read by slot, the index of a combination in combosOf(), so a pool and
 * that list must keep the same order. No state is kept between calls.
 */
#include "records.h"

#include "recordbuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace mirvek::feedgen::records {
namespace {

RecordBuffer raceRecord(const char *kind, int length, const Race &race, char stage, const QByteArray &created)
{
    RecordBuffer b(kind, length);
    b.header(stage, created, race.date8(), race.course, race.kai, race.nichi, race.raceNo);
    return b;
}

bool resultStage(char stage)
{
    // Stages '3' to '7' count as results; with others, ra() and se() must not give away the
    // outcome of the race.
    return stage >= '3' && stage <= '7';
}

int baseTimeTenths(const Race &race)
{
    int best = 0;
    for (const Runner &r : race.runners) {
        if (r.finish == 1)
            best = r.timeTenths;
    }
    // Without a winner's time the race is taken at 16 m/s, so 1600 m gives 1000 tenths. This keeps
    // the lap figures derived from it above zero.
    if (best == 0)
        best = race.distance * 10 / 16;
    return best;
}

// The horse numbers of a runner's scratch kind for the odds records: '-'
// cancelled before sale, '*' after sale, 0 on sale.
char scratchMark(const Race &race, std::initializer_list<int> horses)
{
    char mark = 0;
    for (int h : horses) {
        // Numbers outside 1..registered are skipped, so a combination slot holding 0 has no effect
        // and the index below stays in range. The lookup relies on runners being stored in horse
        // number order.
        if (h < 1 || h > race.registered())
            continue;
        const Runner &r = race.runners[h - 1];
        // '*' wins over '-' whatever the order of the horses: once one of them was scratched after
        // sale started, a later '-' cannot replace it.
        if (!r.live())
            mark = r.scratchedAfterSale ? '*' : (mark == '*' ? '*' : '-');
    }
    return mark;
}

void writeEntries(RecordBuffer &b, const Race &race, const BetPool &pool, BetKind kind, int start, int size,
    int comboLen, int oddsLen, int popLen, bool range)
{
    // An unsold pool leaves its whole area as spaces; odds() tells the reader so through the sale
    // flag.
    if (!pool.sold)
        return;
    const std::vector<Combo> &list = combosOf(kind);
    const int n = race.registered();
    const bool brackets = kind == Wakuren || kind == Wakutan;
    std::array<int, 9> bracketCount {};
    for (const Runner &r : race.runners)
        ++bracketCount[static_cast<size_t>(r.bracket)];
    for (size_t s = 0; s < list.size(); ++s) {
        const Combo &c = list[s];
        // The position follows from the slot and not from the number of entries written, so
        // skipped combinations keep their blank place. With start 41 and size 13, slot 2 is at 67
        // even if slot 1 was skipped.
        const int pos = start + static_cast<int>(s) * size;
        if (pos + size - 1 > b.bytes().size() - 2)
            break;
        char mark = 0;
        if (brackets) {
            // A bracket pair needs a horse in both brackets, and a pair of the same bracket needs
            // two horses in it. Scratched runners still count here, because their combinations are
            // marked below and not left blank.
            if (c.a > 8 || c.b > 8 || bracketCount[static_cast<size_t>(c.a)] == 0
                || bracketCount[static_cast<size_t>(c.b)] == 0
                || (c.a == c.b && bracketCount[static_cast<size_t>(c.a)] < 2))
                continue; // not a possible combination: blank
            if (pool.votes[s] <= 0) {
                mark = '-';
                for (const Runner &r : race.runners) {
                    if ((r.bracket == c.a || r.bracket == c.b) && r.scratchedAfterSale)
                        mark = '*';
                }
            }
        } else {
            if (c.a > n || c.b > n || c.c > n)
                continue;
            if (pool.votes[s] <= 0)
                mark = scratchMark(race, { c.a, c.b, c.c });
            // A combination whose horses are all live but which drew no votes has no odds either,
            // so it is marked '-' as well.
            if (pool.votes[s] <= 0 && mark == 0)
                mark = '-';
        }
        QByteArray combo;
        // Brackets are single digits, so 3 and 6 become "36"; horse numbers take two digits each,
        // so 3 and 11 become "0311".
        if (comboLen == 2 && brackets)
            combo = QByteArray::number(c.a) + QByteArray::number(c.b);
        else {
            combo = QByteArray::number(c.a).rightJustified(2, '0');
            if (comboLen >= 4)
                combo += QByteArray::number(c.b).rightJustified(2, '0');
            if (comboLen >= 6)
                combo += QByteArray::number(c.c).rightJustified(2, '0');
        }
        b.text(pos, comboLen, combo);
        int at = pos + comboLen;
        const int oddsFields = range ? 2 : 1;
        if (mark) {
            // The mark covers the odds and popularity fields together, while the combination
            // before them stays readable. With 4-digit odds and 2-digit popularity that is 6
            // characters, or 10 when the odds are a range.
            b.fill(at, oddsLen * oddsFields + popLen, mark);
            continue;
        }
        b.num(at, oddsLen, pool.odds[s]);
        at += oddsLen;
        if (range) {
            b.num(at, oddsLen, pool.oddsHigh[s]);
            at += oddsLen;
        }
        b.num(at, popLen, pool.popularity[s]);
    }
}

QByteArray comboText(BetKind kind, const Combo &c)
{
    // The length of the text must agree with the comboLen the caller passes to writePayouts(),
    // since text() would cut or pad it. The default case serves the three-horse bets.
    switch (kind) {
    case Tansho:
    case Fukusho:
        return QByteArray::number(c.a).rightJustified(2, '0');
    case Wakuren:
    case Wakutan:
        return QByteArray::number(c.a) + QByteArray::number(c.b);
    case Umaren:
    case Wide:
    case Umatan:
        return QByteArray::number(c.a).rightJustified(2, '0') + QByteArray::number(c.b).rightJustified(2, '0');
    default:
        return QByteArray::number(c.a).rightJustified(2, '0') + QByteArray::number(c.b).rightJustified(2, '0')
            + QByteArray::number(c.c).rightJustified(2, '0');
    }
}

void writePayouts(
    RecordBuffer &b, const BetPool &pool, BetKind kind, int start, int size, int count, int comboLen, int popLen)
{
    for (int i = 0; i < count; ++i) {
        const int pos = start + i * size;
        // Each slot is zeroed first, so places without a payout read as zeros and not as spaces.
        // Payouts beyond count are not written.
        b.fill(pos, size, '0');
        if (i >= static_cast<int>(pool.payouts.size()))
            continue;
        const Payout &p = pool.payouts[static_cast<size_t>(i)];
        // A slot is the combination, 9 digits of yen and the popularity, and size must be their
        // sum: 4 + 9 + 3 = 16 for Umaren.
        b.text(pos, comboLen, comboText(kind, combosOf(kind)[static_cast<size_t>(p.slot)]));
        b.num(pos + comboLen, 9, p.yen);
        b.num(pos + comboLen + 9, popLen, p.popularity);
    }
}

} // namespace

int miningTimeHundredths(const Race &race, double view)
{
    const bool turf = race.track >= 10 && race.track <= 22;
    const double speed = race.track >= 51 ? 14.6 : turf ? 16.7 : 16.1;
    // A higher view means a faster horse, 0.6 % per unit. For 1600 m at 16.7 m/s a view of 0 gives
    // 9580 hundredths and a view of 1 gives 9523.
    return static_cast<int>(race.distance / speed * 100.0 * (1.0 - 0.006 * view));
}

int miningScore(double view)
{
    // A view of 0 scores 500 and a view of 1 scores 620; beyond about 4.17 either way the score
    // stays at 1000 or 0.
    return std::clamp(static_cast<int>(std::lround(500 + 120 * view)), 0, 1000);
}

QByteArray ra(const Race &race, char stage, const QByteArray &created)
{
    RecordBuffer b = raceRecord("RA", 1272, race, stage, created);
    const bool result = resultStage(stage);
    b.num(28, 1, race.weekdayCode);
    // The number is made up from course and race, so it is the same on the card and in the result:
    // course "05", race 11 gives 1000 + 50 + 11 = 1061. Grades outside A to C get 0.
    b.num(29, 4, race.grade >= 'A' && race.grade <= 'C' ? 1000 + race.course.toInt() * 10 + race.raceNo : 0);
    b.zen(33, 60, race.name);
    b.zen(93, 60, QString());
    b.zen(153, 60, QString());
    b.zen(573, 20, race.shortName);
    b.zen(593, 12, race.shortName.left(6));
    b.zen(605, 6, race.shortName.left(3));
    b.num(611, 1, race.grade >= 'A' && race.grade <= 'C' ? 1 : 0);
    // Gives a count between 20 and 59 that grows by one a year until it wraps: 2024 gives 20 + 24
    // = 44.
    b.num(612, 3, race.grade >= 'A' && race.grade <= 'C' ? 20 + race.date.year() % 40 : 0);
    b.text(615, 1, QByteArray(1, race.grade));
    b.text(616, 1, " ");
    b.num(617, 2, race.kind);
    b.text(619, 3, race.symbol);
    b.num(622, 1, race.weightRule);
    const int cond = race.condition;
    // The race kind selects which of these fields carry the condition: kind 13 fills the three at
    // 626, 629 and 632 but not the one at 623. The field at 635 gets it for every kind.
    b.num(623, 3, race.kind == 11 ? cond : 0);
    b.num(626, 3, race.kind == 12 || race.kind == 13 || race.kind == 18 ? cond : 0);
    b.num(629, 3, race.kind == 13 || race.kind == 14 || race.kind == 18 ? cond : 0);
    b.num(632, 3, race.kind == 13 || race.kind == 14 || race.kind == 18 ? cond : 0);
    b.num(635, 3, cond);
    b.zen(638, 60, race.conditionName);
    b.num(698, 4, race.distance);
    b.num(702, 4, race.prevDistance);
    b.num(706, 2, race.track);
    b.num(708, 2, race.prevTrack);
    b.text(710, 2, race.courseVariant);
    b.text(712, 2, "  ");
    // Percentages of the first prize by place. A prize1 of 1000 gives 1000, 400, 250, 150 and 100,
    // then two zeros.
    static const int prizeShare[] = { 100, 40, 25, 15, 10, 0, 0 };
    for (int i = 0; i < 7; ++i)
        b.num(714 + 8 * i, 8, race.prize1 * prizeShare[i] / 100);
    b.fill(770, 40, '0');
    b.fill(810, 40, '0');
    b.fill(850, 24, '0');
    b.num(874, 4, race.postTime);
    b.num(878, 4, race.prevPostTime);
    b.num(882, 2, race.registered());
    b.num(884, 2, race.starters());
    b.num(886, 2, result ? race.finishers() : 0);
    b.num(888, 1, result ? race.weather : 0);
    b.num(889, 1, result ? race.turfGoing : 0);
    b.num(890, 1, result ? race.dirtGoing : 0);
    const int base = baseTimeTenths(race);
    // One lap per full 200 m, limited to the 25 fields of the record. A distance under 200 m gives
    // 0 laps, hence the max(1, ...) in the divisions below.
    const int furlongs = std::min(25, race.distance / 200);
    // All laps get the same average: 960 tenths over 1600 m gives eight laps of 120. Unused laps,
    // and all laps on tracks 51 and up, are zero.
    for (int i = 0; i < 25; ++i)
        b.num(891 + 3 * i, 3, result && i < furlongs && race.track < 51 ? base / std::max(1, furlongs) : 0);
    b.num(966, 4, 0);
    // The opening and closing 600 m and 800 m are the average pace with small offsets. A time of
    // 960 over 8 laps gives 355 and 474 for the opening, then 362 and 483 for the closing.
    b.num(970, 3, result ? base * 3 / std::max(1, furlongs) - 5 : 0);
    b.num(973, 3, result ? base * 4 / std::max(1, furlongs) - 6 : 0);
    b.num(976, 3, result ? base * 3 / std::max(1, furlongs) + 2 : 0);
    b.num(979, 3, result ? base * 4 / std::max(1, furlongs) + 3 : 0);
    for (int corner = 0; corner < 4; ++corner) {
        const int pos = 982 + 72 * corner;
        // Just the last two blocks are filled, as corners 3 and 4. The first two keep zeros in
        // their number fields and spaces in their order text.
        b.num(pos, 1, result && corner >= 2 ? corner + 1 : 0);
        b.num(pos + 1, 1, 0);
        if (result && corner >= 2) {
            QByteArray order;
            std::vector<const Runner *> finishers;
            for (const Runner &r : race.runners) {
                // Runners without an arrival place are left out. Both corners show the final
                // arrival order, which agrees with the corner places se() writes for each runner.
                if (r.arrival > 0)
                    finishers.push_back(&r);
            }
            std::sort(finishers.begin(), finishers.end(),
                [](const Runner *x, const Runner *y) { return x->arrival < y->arrival; });
            for (const Runner *r : finishers) {
                if (!order.isEmpty())
                    order += ',';
                order += QByteArray::number(r->horseNo);
            }
            b.text(pos + 2, 70, order.left(70));
        }
    }
    b.num(1270, 1, 0);
    return b.bytes();
}

QByteArray se(const Race &race, const Runner &r, char stage, const QByteArray &created, const Market *market)
{
    static const char *const colours[] = { "青，白星散らし", "赤，白一本輪", "黄，黒縦縞", "緑，白襷", "白，紫袖",
        "黒，赤山形一文字", "水色，白二本輪", "桃，白菱山形" };
    RecordBuffer b = raceRecord("SE", 555, race, stage, created);
    const bool result = resultStage(stage);
    b.num(28, 1, r.bracket);
    b.num(29, 2, r.horseNo);
    b.text(31, 10, r.pedigree);
    b.zen(41, 36, r.name);
    b.text(77, 2, "00");
    b.num(79, 1, r.sex);
    b.num(80, 1, 1);
    b.num(81, 2, r.coat);
    b.num(83, 2, r.age);
    b.num(85, 1, r.region);
    b.num(86, 5, r.trainerCode);
    b.zen(91, 8, r.trainerName);
    b.num(99, 6, r.ownerCode);
    b.zen(105, 64, r.ownerName);
    // The code picks the colours, so an owner keeps the same ones in every record. The code must
    // not be negative, as it is used as an index.
    b.zen(169, 60, QString::fromUtf8(colours[r.ownerCode % 8]));
    b.num(289, 3, r.weightCarried);
    b.num(292, 3, 0);
    b.num(295, 1, 0);
    // the card is made before a jockey change of the day; the result shows it
    const bool changed = result && r.prevJockeyCode != 0;
    // A prevJockeyCode of 0 means there was no change, and then the card and the result name the
    // same jockey.
    const int jockey = r.prevJockeyCode != 0 && !result ? r.prevJockeyCode : r.jockeyCode;
    const QString jockeyName = r.prevJockeyCode != 0 && !result ? r.prevJockeyName : r.jockeyName;
    b.num(297, 5, jockey);
    b.num(302, 5, changed ? r.prevJockeyCode : 0);
    b.zen(307, 8, jockeyName);
    b.zen(315, 8, changed ? r.prevJockeyName : QString());
    b.num(323, 1, 0);
    b.num(324, 1, 0);
    const bool ran = result && r.live();
    b.num(325, 3, ran ? r.bodyWeight : 0);
    // The sign has its own field and the number is written without it, because num() would turn a
    // negative value into 0. A change of -4 becomes "-" and "004".
    b.text(328, 1, ran ? (r.bodyDiff > 0 ? "+" : r.bodyDiff < 0 ? "-" : " ") : " ");
    b.num(329, 3, ran ? std::abs(r.bodyDiff) : 0);
    // Before the result, only an abnormal code of 1 from before the start of sale is shown. Other
    // codes wait for the result stage.
    b.num(332, 1, result || (r.abnormal == 1 && !r.scratchedAfterSale) ? r.abnormal : 0);
    b.num(333, 2, result ? r.arrival : 0);
    b.num(335, 2, result ? r.finish : 0);
    b.num(337, 1, result && r.deadHeatWith > 0 ? 1 : 0);
    b.num(338, 1, result ? r.deadHeatWith : 0);
    b.text(339, 4, result && r.timeTenths > 0 ? timeDigits(r.timeTenths) : QByteArray("0000"));
    b.text(343, 9, "         ");
    for (int corner = 0; corner < 4; ++corner)
        b.num(352 + 2 * corner, 2, result && corner >= 2 ? r.arrival : 0);
    int winOdds = 0, pop = 0;
    // The market may be null, and the odds are then written as zeros. Scratched runners get zeros
    // too. The index assumes that win slots follow the horse numbers.
    if (result && market && market->pools[Tansho].sold && r.live()) {
        winOdds = market->pools[Tansho].odds[static_cast<size_t>(r.horseNo - 1)];
        pop = market->pools[Tansho].popularity[static_cast<size_t>(r.horseNo - 1)];
    }
    b.num(360, 4, winOdds);
    b.num(364, 2, pop);
    // Indexed by finishing place, unlike the table in ra(), which starts at first place. The
    // leading 0 only fills index 0; the check on places 1 to 5 keeps the index inside the table.
    static const int prizeShare[] = { 0, 100, 40, 25, 15, 10 };
    b.num(366, 8, result && r.finish >= 1 && r.finish <= 5 ? race.prize1 * prizeShare[r.finish] / 100 : 0);
    b.num(374, 8, 0);
    b.num(388, 3, ran && r.timeTenths > 0 ? 480 + r.arrival * 3 : 0);
    b.num(391, 3, ran && r.timeTenths > 0 ? 350 + r.arrival * 2 : 0);
    const Runner *winner = nullptr;
    const Runner *second = nullptr;
    for (const Runner &x : race.runners) {
        if (x.arrival == 1)
            winner = &x;
        if (x.arrival == 2)
            second = &x;
    }
    // The winner is paired with the second horse and every other runner with the winner. The
    // comparison is by address, so r must be an element of race.runners; a copy of the winner
    // would be paired with itself.
    const Runner *other = winner == &r ? second : winner;
    for (int i = 0; i < 3; ++i) {
        const int pos = 394 + 46 * i;
        if (result && i == 0 && other) {
            b.text(pos, 10, other->pedigree);
            b.zen(pos + 10, 36, other->name);
        } else {
            b.fill(pos, 10, '0');
            b.zen(pos + 10, 36, QString());
        }
    }
    // The time gap in tenths is signed: the winner gets "-" and its lead over the second, the
    // others "+" and their distance to the winner. With times 945 and 947 the fields are "-002"
    // and "+002". A winner without a second gets "+000". Runners with no usable gap get "9999" in
    // a result, and the field is "0000" before it.
    if (result && !r.live())
        b.text(532, 4, "9999");
    else if (result && r.timeTenths > 0 && winner)
        b.text(532, 4,
            (winner == &r && second ? "-" : "+")
                + QByteArray::number(
                    std::abs(r.timeTenths - (winner == &r && second ? second->timeTenths : winner->timeTenths)))
                      .rightJustified(3, '0'));
    else
        b.text(532, 4, result ? "9999" : "0000");
    b.num(536, 1, 0);
    b.num(537, 1, 0);
    b.num(538, 5, 0);
    b.num(543, 4, 0);
    b.num(547, 4, 0);
    b.num(551, 2, 0);
    b.num(553, 1, result ? r.lateStyle : 0);
    return b.bytes();
}

QByteArray hr(const Race &race, const Market &m, char stage, const QByteArray &created)
{
    RecordBuffer b = raceRecord("HR", 719, race, stage, created);
    b.num(28, 2, race.registered());
    b.num(30, 2, race.starters());
    b.fill(32, 9, '0');
    b.fill(41, 9, '0');
    b.fill(50, 9, '0');
    bool anyRefund = false;
    std::array<int, 9> inBracket {}, liveInBracket {}, refundInBracket {};
    for (const Runner &r : race.runners) {
        const bool refunded = m.refunded[static_cast<size_t>(r.horseNo - 1)];
        anyRefund = anyRefund || refunded;
        ++inBracket[static_cast<size_t>(r.bracket)];
        if (r.live())
            ++liveInBracket[static_cast<size_t>(r.bracket)];
        if (refunded)
            ++refundInBracket[static_cast<size_t>(r.bracket)];
    }
    b.fill(59, 28, '0');
    for (int h = 1; h <= race.registered(); ++h)
        b.num(58 + h, 1, m.refunded[static_cast<size_t>(h - 1)] ? 1 : 0);
    bool bracketRefund = false;
    for (int k = 1; k <= 8; ++k) {
        // Set when no runner of the bracket is left and at least one of them was refunded.
        const bool all = inBracket[static_cast<size_t>(k)] > 0 && liveInBracket[static_cast<size_t>(k)] == 0
            && refundInBracket[static_cast<size_t>(k)] > 0;
        // Set when the bracket can no longer supply both horses of a same-bracket pair. With three
        // runners of which two are scratched and refunded, this flag is 1 while the one for the
        // whole bracket stays 0.
        const bool same = inBracket[static_cast<size_t>(k)] >= 2 && liveInBracket[static_cast<size_t>(k)] < 2
            && refundInBracket[static_cast<size_t>(k)] > 0;
        b.num(86 + k, 1, all ? 1 : 0);
        b.num(94 + k, 1, same ? 1 : 0);
        bracketRefund = bracketRefund || all || same;
    }
    // refund flags in record order: 単勝 複勝 枠連 馬連 ワイド (枠単) 馬単 ３連複 ３連単
    const BetKind order[] = { Tansho, Fukusho, Wakuren, Umaren, Wide, Wakutan, Umatan, Sanrenpuku, Sanrentan };
    for (int i = 0; i < 9; ++i) {
        const BetKind k = order[i];
        const bool sold = m.pools[k].sold;
        // Bracket bets are refunded only when a bracket flag was set. One refunded horse in a
        // bracket with two live runners left sets the flag of Umaren but not that of Wakuren.
        const bool refund = sold && (k == Wakuren || k == Wakutan ? bracketRefund : anyRefund);
        b.num(50 + i, 1, refund ? 1 : 0);
    }
    // The payout areas adjoin without gaps, so each start is the previous start plus size times
    // count: 103 + 13 * 3 = 142. Changing a size or count moves everything after it.
    writePayouts(b, m.pools[Tansho], Tansho, 103, 13, 3, 2, 2);
    writePayouts(b, m.pools[Fukusho], Fukusho, 142, 13, 5, 2, 2);
    writePayouts(b, m.pools[Wakuren], Wakuren, 207, 13, 3, 2, 2);
    writePayouts(b, m.pools[Umaren], Umaren, 246, 16, 3, 4, 3);
    writePayouts(b, m.pools[Wide], Wide, 294, 16, 7, 4, 3);
    if (race.central) {
        // The 48 zeros cover the same positions as the three Wakutan slots and the 9 reserved
        // bytes of the other branch.
        b.fill(406, 48, '0');
    } else {
        writePayouts(b, m.pools[Wakutan], Wakutan, 406, 13, 3, 2, 2);
        b.fill(445, 9, '0');
    }
    writePayouts(b, m.pools[Umatan], Umatan, 454, 16, 6, 4, 3);
    writePayouts(b, m.pools[Sanrenpuku], Sanrenpuku, 550, 18, 3, 6, 3);
    writePayouts(b, m.pools[Sanrentan], Sanrentan, 604, 19, 6, 6, 4);
    return b.bytes();
}

QByteArray odds(const char *kind, const Race &race, const Market &m, char stage, const QByteArray &created,
    const QByteArray &announced)
{
    const QByteArray k(kind);
    // Writes positions 1 to 39, which the odds kinds share; the sale flags start at 40.
    auto front = [&](int length) {
        RecordBuffer b = raceRecord(kind, length, race, stage, created);
        b.text(28, 8, announced);
        b.num(36, 2, race.registered());
        b.num(38, 2, race.starters());
        return b;
    };
    auto flag = [&](BetKind t) { return QByteArray(m.pools[t].sold ? "7" : "0"); };
    if (k == "O1") {
        RecordBuffer b = front(962);
        b.text(40, 1, flag(Tansho));
        b.text(41, 1, flag(Fukusho));
        b.text(42, 1, flag(Wakuren));
        b.num(43, 1, m.placeKey);
        writeEntries(b, race, m.pools[Tansho], Tansho, 44, 8, 2, 4, 2, false);
        writeEntries(b, race, m.pools[Fukusho], Fukusho, 268, 12, 2, 4, 2, true);
        writeEntries(b, race, m.pools[Wakuren], Wakuren, 604, 9, 2, 5, 2, false);
        b.num(928, 11, m.pools[Tansho].total);
        b.num(939, 11, m.pools[Fukusho].total);
        b.num(950, 11, m.pools[Wakuren].total);
        return b.bytes();
    }
    struct Layout
    {
        const char *kind;
        BetKind bet;
        int length, size, comboLen, oddsLen, popLen;
        bool range;
    };
    // An entry's size must equal combination, odds and popularity lengths, with the odds counted
    // twice for a range: O3 has 4 + 2 * 5 + 3 = 17.
    static const Layout layouts[] = {
        { "O2", Umaren, 2042, 13, 4, 6, 3, false },
        { "O3", Wide, 2654, 17, 4, 5, 3, true },
        { "O4", Umatan, 4031, 13, 4, 6, 3, false },
        { "O5", Sanrenpuku, 12293, 15, 6, 6, 3, false },
        { "O6", Sanrentan, 83285, 17, 6, 7, 4, false },
        { "OA", Wakutan, 693, 10, 2, 6, 2, false },
    };
    for (const Layout &l : layouts) {
        if (k != l.kind)
            continue;
        RecordBuffer b = front(l.length);
        b.text(40, 1, flag(l.bet));
        writeEntries(b, race, m.pools[l.bet], l.bet, 41, l.size, l.comboLen, l.oddsLen, l.popLen, l.range);
        // The 11-digit total ends right before the CR LF. For O2 it starts at 2042 - 12 = 2030,
        // exactly where 153 entries of 13 bytes from position 41 end.
        b.num(l.length - 12, 11, m.pools[l.bet].total);
        return b.bytes();
    }
    Q_ASSERT(false);
    return {};
}

QByteArray we(const CourseDay &day, const QByteArray &created, const QByteArray &announced, int change, int weather,
    int turf, int dirt, int prevWeather, int prevTurf, int prevDirt)
{
    // The conditions come from the arguments and not from the day, so one day can have several
    // records with different changes.
    RecordBuffer b("WE", 42);
    b.header(
        '1', created, day.date.toString(QStringLiteral("yyyyMMdd")).toLatin1(), day.course, day.kai, day.nichi, -1);
    b.text(26, 8, announced);
    b.num(34, 1, change);
    b.num(35, 1, weather);
    b.num(36, 1, turf);
    b.num(37, 1, dirt);
    b.num(38, 1, prevWeather);
    b.num(39, 1, prevTurf);
    b.num(40, 1, prevDirt);
    return b.bytes();
}

QByteArray av(const Race &race, const Runner &r, const QByteArray &created, const QByteArray &announced)
{
    // The abnormal code picks the data kind here, so the caller passes no stage.
    RecordBuffer b = raceRecord("AV", 78, race, r.abnormal == 1 ? '1' : '2', created);
    b.text(28, 8, announced);
    b.num(36, 2, r.horseNo);
    b.zen(38, 36, r.name.left(9));
    b.text(74, 3, "001");
    return b.bytes();
}

QByteArray jc(const Race &race, const Runner &r, const QByteArray &created, const QByteArray &announced)
{
    RecordBuffer b = raceRecord("JC", 161, race, '1', created);
    b.text(28, 8, announced);
    b.num(36, 2, r.horseNo);
    b.zen(38, 36, r.name.left(9));
    b.num(74, 3, r.weightCarried);
    b.num(77, 5, r.jockeyCode);
    b.zen(82, 34, r.jockeyName);
    b.num(116, 1, 0);
    // The same weight is written on the new and the old side, so the record reports a change of
    // jockey alone.
    b.num(117, 3, r.weightCarried);
    b.num(120, 5, r.prevJockeyCode);
    b.zen(125, 34, r.prevJockeyName);
    b.num(159, 1, 0);
    return b.bytes();
}

QByteArray tc(const Race &race, const QByteArray &created, const QByteArray &announced)
{
    RecordBuffer b = raceRecord("TC", 45, race, '1', created);
    b.text(28, 8, announced);
    // The current value comes first and the previous one second, as in the post time fields of
    // ra().
    b.num(36, 4, race.postTime);
    b.num(40, 4, race.prevPostTime);
    return b.bytes();
}

QByteArray cc(const Race &race, const QByteArray &created, const QByteArray &announced)
{
    RecordBuffer b = raceRecord("CC", 50, race, '1', created);
    b.text(28, 8, announced);
    b.num(36, 4, race.distance);
    b.num(40, 2, race.track);
    b.num(42, 4, race.prevDistance);
    b.num(46, 2, race.prevTrack);
    b.num(48, 1, 4);
    return b.bytes();
}

QByteArray dm(const Race &race, const std::vector<double> &views, const QByteArray &created, int hhmm, char stage)
{
    RecordBuffer b = raceRecord("DM", 303, race, stage, created);
    b.num(28, 4, hhmm);
    // The record has room for 18 rows; rows of absent horses stay blank. The views are indexed by
    // horse number - 1 and must cover every row written, scratched runners included.
    for (int h = 1; h <= std::min(18, race.registered()); ++h) {
        const int pos = 32 + 15 * (h - 1);
        const int t = miningTimeHundredths(race, views[static_cast<size_t>(h - 1)]);
        b.num(pos, 2, h);
        // The time is split into minutes and hundredths of a second: 9580 becomes 1 and 3580,
        // which is 1:35.80.
        b.num(pos + 2, 1, t / 6000);
        b.num(pos + 3, 4, t % 6000);
        // The two margins vary with the horse number alone, so they repeat from run to run: horse
        // 9 gets 40 + 2 * 3 = 46 and 60 + 4 * 4 = 76.
        b.num(pos + 7, 4, 40 + h % 7 * 3);
        b.num(pos + 11, 4, 60 + h % 5 * 4);
    }
    return b.bytes();
}

QByteArray tm(const Race &race, const std::vector<double> &views, const QByteArray &created, int hhmm, char stage)
{
    RecordBuffer b = raceRecord("TM", 141, race, stage, created);
    b.num(28, 4, hhmm);
    for (int h = 1; h <= std::min(18, race.registered()); ++h) {
        const int pos = 32 + 6 * (h - 1);
        b.num(pos, 2, h);
        // The same views feed dm(), so a horse with a faster predicted time does not get a lower
        // score. Horse 3 with a view of 1 gives the row "030620".
        b.num(pos + 2, 4, miningScore(views[static_cast<size_t>(h - 1)]));
    }
    return b.bytes();
}

} // namespace mirvek::feedgen::records
