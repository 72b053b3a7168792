/*
 * Builds the betting market of one race and settles it against the drawn result. Abilities blurred
 * by noise become outcome probabilities, these become votes, and votes become odds, popularity
 * ranks and payouts; each stage reads the one before, so their order is fixed. payoutOf holds the
 * settlement arithmetic shared by the odds ranges, the actual payouts and the expected returns.
 * Random draws are seeded by run, day and race, so a race's market does not depend on which others
 * were built. When statistics are requested, the payback of buying every combination is added to
 * running totals.
 */
#include "market.h"

#include "rng.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace mirvek::feedgen {
namespace {

// How far the public's belief strays from the truth, and the share of money
// spread evenly over every combination by casual bettors (the longshot bias).
// Together they keep the payback of buying every combination near the
// return rate of each bet type, as in real pools.
constexpr double kMarketNoise = 0.30;
// In BetKind order. The share is divided by the number of combinations on sale, so with ten
// runners the win pool gives each horse 0.05 / 10 = 0.005 before its own support counts.
constexpr std::array<double, kBetKinds> kEvenMoney = { 0.05, 0.02, 0.037, 0.035, 0.039, 0.029, 0.039, 0.03, 0.03 };

// Typical pool sizes of central racing in 100-yen units, in BetKind order.
constexpr std::array<double, kBetKinds> kCentralPools
    = { 150000, 100000, 25000, 0, 300000, 120000, 200000, 400000, 1200000 };
// In BetKind order and 100-yen units too. The fourth entry is zero for central racing and not
// here, because 枠単 is sold only at some local courses.
constexpr std::array<double, kBetKinds> kLocalPools = { 9000, 6000, 2000, 1500, 14000, 6000, 12000, 16000, 45000 };

// Expects one rate per bet type in BetKind order, in thousandths, so 775 pays back 77.5%. Missing
// trailing values stay zero; more than kBetKinds values would write past the array.
ReturnRates ratesOf(std::initializer_list<int> values)
{
    ReturnRates r {};
    std::copy(values.begin(), values.end(), r.begin());
    return r;
}

// Deducts all winning stakes from the returnable pool, divides the rest equally among the winners,
// then among the votes of this one, and rounds the profit down to 10 yen. With rate 800, total
// 9000, winning votes 600 + 900 + 1500 = 3000 and three winners, the one with 600 votes gets
// (7200000 - 3000000) * 100 / (1000 * 3 * 600) = 233, so 330 yen per 100. The result is never
// below 100.
qint64 payoutOf(int rate, qint64 total, qint64 winningVotes, int winners, qint64 votes)
{
    const qint64 numer = (static_cast<qint64>(rate) * total - 1000 * winningVotes) * 100;
    if (numer <= 0 || votes <= 0)
        return 100; // the pool cannot pay a profit: stakes back
    const qint64 profit = numer / (1000 * static_cast<qint64>(winners) * votes);
    return 100 + profit / 10 * 10;
}

// Horse numbers in finishing order, of which only the first size entries are filled.
struct Ordering
{
    int h[4] = { 0, 0, 0, 0 };
    int size = 0;
};

// Every order of the first finishers that is consistent with the official
// placings: more than one when horses dead-heated.
std::vector<Ordering> resultOrderings(const Race &race)
{
    // Gathers placings 1 to 3 only. A dead heat for third can make this longer than three, and a
    // race without placed horses gives no orderings and so no payouts.
    std::vector<int> top;
    for (const Runner &r : race.runners) {
        if (r.finish >= 1 && r.finish <= 3)
            top.push_back(r.horseNo);
    }
    std::vector<Ordering> out;
    if (top.empty())
        return out;
    // next_permutation visits every order only when it starts from the sorted one.
    std::sort(top.begin(), top.end());
    do {
        bool ok = true;
        for (size_t k = 1; k < top.size(); ++k) {
            // An order is rejected as soon as a worse placing stands before a better one. Horses
            // 4, 7 and 9 placed 1, 2, 2 leave 4-7-9 and 4-9-7. Looking up by number minus one
            // needs runners stored in number order.
            if (race.runners[top[k] - 1].finish < race.runners[top[k - 1] - 1].finish)
                ok = false;
        }
        if (ok) {
            Ordering o;
            // Larger dead heats are cut to the array size. Orders that then look alike do no harm,
            // since addUnique drops repeated winners.
            o.size = static_cast<int>(std::min<size_t>(top.size(), 4));
            for (int k = 0; k < o.size; ++k)
                o.h[k] = top[static_cast<size_t>(k)];
            out.push_back(o);
        }
    } while (std::next_permutation(top.begin(), top.end()));
    return out;
}

// Ignores negative slots as well as repeats, so several orderings of a dead heat can name the same
// combination without it being paid twice.
void addUnique(std::vector<int> &slotCount, int slot)
{
    if (slot >= 0 && std::find(slotCount.begin(), slotCount.end(), slot) == slotCount.end())
        slotCount.push_back(slot);
}

} // namespace

// Gives the payback rates in thousandths for a course and day. finalRace matters only for course
// 54. A course that is not a number converts to 0 and takes the same branch as 1 to 10.
ReturnRates returnRatesFor(const QByteArray &course, const QDate &date, bool finalRace)
{
    ReturnRates r;
    r.fill(738);
    const int c = course.toInt();
    if (c <= 10) {
        if (date < QDate(2014, 6, 7))
            return ratesOf({ 788, 788, 738, 738, 738, 738, 738, 738, 738 });
        return ratesOf({ 800, 800, 775, 738, 775, 775, 750, 750, 725 });
    }
    // Before this date every course above 10 has the flat rate; afterwards only courses not named
    // in the switch keep it.
    if (date < QDate(2014, 4, 1))
        return r;
    switch (c) {
    case 33:
    case 83:
        return ratesOf({ 800, 800, 738, 738, 750, 738, 750, 725, 725 });
    case 30:
    case 58:
        return ratesOf({ 800, 800, 750, 738, 750, 800, 750, 700, 700 });
    case 35:
    case 36:
    case 47:
    case 48:
        return ratesOf({ 800, 800, 750, 738, 750, 750, 750, 725, 725 });
    case 42:
    case 43:
    case 44:
    case 45:
        // Course 44 keeps a flat 750 up to and including 19 April 2014, then joins the other
        // courses of its group.
        if (c == 44 && date <= QDate(2014, 4, 19))
            return ratesOf({ 750, 750, 750, 750, 750, 750, 750, 750, 750 });
        return ratesOf({ 800, 800, 750, 750, 750, 750, 750, 725, 725 });
    case 46:
        return ratesOf({ 800, 800, 750, 750, 750, 750, 750, 725, 725 });
    case 50:
        // The day compared is still inside the earlier period, so the other set starts on 1 April
        // 2015.
        if (date <= QDate(2015, 3, 31))
            return ratesOf({ 800, 800, 775, 738, 775, 775, 750, 750, 725 });
        return ratesOf({ 800, 800, 750, 738, 775, 750, 750, 725, 725 });
    case 54: {
        ReturnRates k = ratesOf({ 800, 800, 750, 738, 750, 750, 750, 725, 725 });
        // Raises a single bet type for the final race, from 7 June 2014 on; the other eight rates
        // stay as listed.
        if (finalRace && date > QDate(2014, 6, 6))
            k[Sanrentan] = 770;
        return k;
    }
    case 55:
        return ratesOf({ 800, 800, 750, 738, 750, 750, 750, 750, 725 });
    default:
        return r;
    }
}

// stats may be null, in which case only the market is built. Runners must be stored in horse
// number order, because lookups use the number minus one.
Market buildMarket(const Race &race, std::uint64_t seed, MarketStats *stats)
{
    Market m;
    const int n = race.registered();
    m.rates = returnRatesFor(race.course, race.date, race.raceNo == 12);
    // The constant keeps these draws apart from those of other users of the same seed, while day,
    // course and race number separate the races.
    Rng rng(mixSeed(mixSeed(seed ^ 0x3A4C7E7ULL, static_cast<std::uint64_t>(race.date.toJulianDay())),
        static_cast<std::uint64_t>(race.course.toInt() * 100 + race.raceNo)));

    // Both arrays are indexed by horse number from 1 to 18, leaving entry 0 unused.
    std::array<double, 19> belief {};
    std::array<bool, 19> live {};
    int liveCount = 0;
    double beliefSum = 0;
    for (const Runner &r : race.runners) {
        // Drawn before the live check, so a scratched horse uses up its draw too and the noise of
        // the horses after it does not change.
        const double noise = rng.normal();
        // Zero-based, unlike belief and live.
        m.refunded[static_cast<size_t>(r.horseNo - 1)] = r.scratchedAfterSale;
        if (!r.live())
            continue;
        live[static_cast<size_t>(r.horseNo)] = true;
        // The exponential keeps every strength positive, so each live runner has some chance.
        // Noise is added to ability before weighting, which makes the public misjudge a horse
        // consistently across all bet types.
        belief[static_cast<size_t>(r.horseNo)] = std::exp(kAbilityWeight * (r.ability + kMarketNoise * noise));
        beliefSum += belief[static_cast<size_t>(r.horseNo)];
        ++liveCount;
    }
    // Counts live runners, not registered ones: nine registered with two withdrawn leaves seven,
    // so two places pay. Below five runners the place bet is not offered.
    m.placeKey = liveCount >= 8 ? 3 : liveCount >= 5 ? 2 : 0;

    // Sized per bet type and filled with zeros. A slot still at zero after the loops is an
    // impossible combination and is not put on sale.
    std::array<std::vector<double>, kBetKinds> q;
    for (int k = 0; k < kBetKinds; ++k)
        q[static_cast<size_t>(k)].assign(combosOf(static_cast<BetKind>(k)).size(), 0.0);
    auto bracketOf = [&](int h) { return race.runners[h - 1].bracket; };

    // The public's Plackett-Luce probabilities of every outcome.
    if (liveCount >= 2) {
        // Picks first, second and third in turn, each with probability strength over the strength
        // still left. With strengths 3, 2 and 1 the order 1-2-3 has 3/6 * 2/3 * 1/1 = 1/3. Every
        // order is visited, so unordered bets collect their probability from several visits.
        for (int i = 1; i <= n; ++i) {
            if (!live[static_cast<size_t>(i)])
                continue;
            const double pi = belief[static_cast<size_t>(i)] / beliefSum;
            q[Tansho][static_cast<size_t>(i - 1)] += pi;
            const double restI = beliefSum - belief[static_cast<size_t>(i)];
            for (int j = 1; j <= n; ++j) {
                if (j == i || !live[static_cast<size_t>(j)])
                    continue;
                const double pij = pi * belief[static_cast<size_t>(j)] / restI;
                q[Umatan][static_cast<size_t>(slotOf(Umatan, i, j))] += pij;
                q[Umaren][static_cast<size_t>(slotOf(Umaren, std::min(i, j), std::max(i, j)))] += pij;
                // Many horse pairs fall on one bracket slot, so their probabilities add up there.
                q[Wakutan][static_cast<size_t>(slotOf(Wakutan, bracketOf(i), bracketOf(j)))] += pij;
                const int ba = std::min(bracketOf(i), bracketOf(j)), bb = std::max(bracketOf(i), bracketOf(j));
                q[Wakuren][static_cast<size_t>(slotOf(Wakuren, ba, bb))] += pij;
                if (m.placeKey == 2) {
                    // Halved because two horses place in each outcome; the place probabilities
                    // then sum to 1 like those of the other bets. With three places, and for the
                    // three ワイド pairs, thirds do the same.
                    q[Fukusho][static_cast<size_t>(i - 1)] += pij / 2;
                    q[Fukusho][static_cast<size_t>(j - 1)] += pij / 2;
                }
                // With two live runners there is no third horse, and the division by restIJ below
                // would have nothing left to divide by.
                if (liveCount < 3)
                    continue;
                const double restIJ = restI - belief[static_cast<size_t>(j)];
                for (int k = 1; k <= n; ++k) {
                    if (k == i || k == j || !live[static_cast<size_t>(k)])
                        continue;
                    const double p = pij * belief[static_cast<size_t>(k)] / restIJ;
                    q[Sanrentan][static_cast<size_t>(slotOf(Sanrentan, i, j, k))] += p;
                    // Unordered slots are looked up with ascending numbers; the exact order was
                    // already used for 3連単 above.
                    int s[3] = { i, j, k };
                    std::sort(s, s + 3);
                    q[Sanrenpuku][static_cast<size_t>(slotOf(Sanrenpuku, s[0], s[1], s[2]))] += p;
                    q[Wide][static_cast<size_t>(slotOf(Wide, s[0], s[1]))] += p / 3;
                    q[Wide][static_cast<size_t>(slotOf(Wide, s[0], s[2]))] += p / 3;
                    q[Wide][static_cast<size_t>(slotOf(Wide, s[1], s[2]))] += p / 3;
                    if (m.placeKey == 3) {
                        q[Fukusho][static_cast<size_t>(i - 1)] += p / 3;
                        q[Fukusho][static_cast<size_t>(j - 1)] += p / 3;
                        q[Fukusho][static_cast<size_t>(k - 1)] += p / 3;
                    }
                }
            }
        }
    }

    // Which types are on sale, pool sizes, votes, odds and popularity.
    const bool local = !race.central;
    const QByteArray region = regionOfCourse(race.course);
    const bool bracketExacta = local && (region == "NAN" || region == "KAN");
    // One factor scales all pools of the race. Its median is 1, and one standard deviation either
    // way gives about 0.67 or 1.49. The boosts below exclude each other, so a race of grade A that
    // is also number 11 is multiplied by 6 only.
    double size = std::exp(0.4 * rng.normal());
    if (race.grade == 'A')
        size *= 6;
    else if (race.grade == 'B' || race.grade == 'C')
        size *= 2.5;
    else if (race.raceNo >= 11)
        size *= 1.4;
    for (int k = 0; k < kBetKinds; ++k) {
        BetPool &pool = m.pools[static_cast<size_t>(k)];
        const BetKind kind = static_cast<BetKind>(k);
        const size_t slotCount = combosOf(kind).size();
        switch (kind) {
        case Tansho:
            pool.sold = liveCount >= 2;
            break;
        case Fukusho:
            pool.sold = m.placeKey > 0;
            break;
        case Wakuren:
            // Depends on the registered number, so withdrawals that leave eight or fewer runners
            // do not take bracket bets off sale as long as two remain.
            pool.sold = n > 8 && liveCount >= 2;
            break;
        case Wakutan:
            pool.sold = bracketExacta && n > 8 && liveCount >= 2;
            break;
        case Umaren:
        case Umatan:
            pool.sold = liveCount >= 2;
            break;
        default:
            // ワイド, 3連複 and 3連単 need three horses that can finish.
            pool.sold = liveCount >= 3;
            break;
        }
        // Filled even for a type that is not sold, so the arrays always have one entry per slot.
        // Zero votes marks a combination that cannot be bought, and later steps test for that.
        pool.votes.assign(slotCount, 0);
        pool.odds.assign(slotCount, 0);
        pool.popularity.assign(slotCount, 0);
        if (kind == Fukusho || kind == Wide)
            pool.oddsHigh.assign(slotCount, 0);
        if (!pool.sold)
            continue;
        std::vector<double> &qs = q[static_cast<size_t>(k)];
        int onSale = 0;
        for (double v : qs) {
            if (v > 0)
                ++onSale;
        }
        // Closes the pool when no combination is possible, which also keeps the divisions by
        // onSale and qSum below valid.
        if (onSale == 0) {
            pool.sold = false;
            continue;
        }
        const double poolSize = (local ? kLocalPools : kCentralPools)[static_cast<size_t>(k)] * size;
        double qSum = 0;
        for (double v : qs)
            qSum += v;
        for (size_t s = 0; s < slotCount; ++s) {
            if (qs[s] <= 0)
                continue;
            const double even = kEvenMoney[static_cast<size_t>(k)];
            // Blends belief with evenly spread money; the shares still sum to 1. For a win pool
            // with ten runners, a horse believed at 0.30 gets 0.95 * 0.30 + 0.005 = 0.29, and one
            // at 0.01 gets 0.0145, so outsiders are overbet and pay less than they should.
            const double share = (1.0 - even) * qs[s] / qSum + even / onSale;
            // At least one vote keeps the combination on sale and out of a division by zero. total
            // is summed from the rounded votes rather than taken from poolSize, so that settlement
            // matches the votes exactly.
            pool.votes[s] = std::max<qint64>(1, std::llround(poolSize * share));
            pool.total += pool.votes[s];
        }
        const int rate = m.rates[static_cast<size_t>(k)];
        for (size_t s = 0; s < slotCount; ++s) {
            // Odds are in tenths: rate 800, total 10000 and 2000 votes give 8000000 / 200000 = 40,
            // meaning 4.0. The lower limit 10 returns the stake.
            if (pool.votes[s] > 0)
                pool.odds[s] = static_cast<int>(std::max<qint64>(10, rate * pool.total / (100 * pool.votes[s])));
        }
        std::vector<int> order;
        for (size_t s = 0; s < slotCount; ++s) {
            if (pool.votes[s] > 0)
                order.push_back(static_cast<int>(s));
        }
        // The stable sort leaves equal votes in slot order, which keeps the result reproducible.
        std::stable_sort(order.begin(), order.end(),
            [&](int a, int b) { return pool.votes[static_cast<size_t>(a)] > pool.votes[static_cast<size_t>(b)]; });
        for (size_t r = 0; r < order.size(); ++r) {
            const size_t s = static_cast<size_t>(order[r]);
            // Equal votes share a rank and the next one skips ahead: votes 50, 30, 30, 10 rank 1,
            // 2, 2, 4.
            pool.popularity[s] = (r > 0 && pool.votes[s] == pool.votes[static_cast<size_t>(order[r - 1])])
                ? pool.popularity[static_cast<size_t>(order[r - 1])]
                : static_cast<int>(r) + 1;
        }
    }

    // Ranges of 複勝 and ワイド: the payout depends on who else places.
    if (m.pools[Fukusho].sold) {
        // Overwrites the single odds computed above, which assume one winner, with a low and a
        // high bound.
        BetPool &pool = m.pools[Fukusho];
        const int places = m.placeKey;
        for (int i = 1; i <= n; ++i) {
            const qint64 vi = pool.votes[static_cast<size_t>(i - 1)];
            if (vi <= 0)
                continue;
            std::vector<qint64> others;
            for (int j = 1; j <= n; ++j) {
                if (j != i && pool.votes[static_cast<size_t>(j - 1)] > 0)
                    others.push_back(pool.votes[static_cast<size_t>(j - 1)]);
            }
            std::sort(others.begin(), others.end());
            qint64 high = vi, low = vi;
            // More votes on the other placed horses leave less profit to share. The low bound
            // therefore adds the most backed rivals and the high bound the least backed, one fewer
            // than the number of places.
            for (int t = 0; t < places - 1 && t < static_cast<int>(others.size()); ++t) {
                low += others[others.size() - 1 - static_cast<size_t>(t)];
                high += others[static_cast<size_t>(t)];
            }
            // payoutOf answers in yen per 100, so dividing by 10 gives odds in tenths.
            pool.odds[static_cast<size_t>(i - 1)]
                = static_cast<int>(payoutOf(m.rates[Fukusho], pool.total, low, places, vi) / 10);
            pool.oddsHigh[static_cast<size_t>(i - 1)]
                = static_cast<int>(payoutOf(m.rates[Fukusho], pool.total, high, places, vi) / 10);
        }
    }
    if (m.pools[Wide].sold) {
        BetPool &pool = m.pools[Wide];
        auto votesOf = [&](int a, int b) {
            return pool.votes[static_cast<size_t>(slotOf(Wide, std::min(a, b), std::max(a, b)))];
        };
        for (int i = 1; i <= n; ++i) {
            for (int j = i + 1; j <= n; ++j) {
                const qint64 vij = votesOf(i, j);
                if (vij <= 0)
                    continue;
                // -1 means not set yet. The pool is sold only with three live runners and a pair
                // with votes is made of live horses, so at least one third horse sets both bounds.
                qint64 lo = -1, hi = -1;
                for (int k = 1; k <= n; ++k) {
                    if (k == i || k == j || !live[static_cast<size_t>(k)])
                        continue;
                    // With k as the third horse the pairs i-j, i-k and j-k all win, so the votes
                    // of all three are deducted and the profit is split in three.
                    const qint64 p = payoutOf(m.rates[Wide], pool.total, vij + votesOf(i, k) + votesOf(j, k), 3, vij);
                    lo = lo < 0 ? p : std::min(lo, p);
                    hi = std::max(hi, p);
                }
                const size_t s = static_cast<size_t>(slotOf(Wide, i, j));
                pool.odds[s] = static_cast<int>(lo / 10);
                pool.oddsHigh[s] = static_cast<int>(hi / 10);
            }
        }
    }

    // Payouts of the drawn result.
    std::array<std::vector<int>, kBetKinds> winners;
    // Without a dead heat there is one ordering and each type gets its normal winners. Two horses
    // sharing first place give two orderings: both become 単勝 winners and both orders win 馬単, but
    // their 馬連 pair is added once.
    for (const Ordering &o : resultOrderings(race)) {
        if (o.size >= 1)
            addUnique(winners[Tansho], slotOf(Tansho, o.h[0]));
        for (int t = 0; t < m.placeKey && t < o.size; ++t)
            addUnique(winners[Fukusho], slotOf(Fukusho, o.h[t]));
        if (o.size >= 2) {
            const int a = o.h[0], b = o.h[1];
            addUnique(winners[Umaren], slotOf(Umaren, std::min(a, b), std::max(a, b)));
            addUnique(winners[Umatan], slotOf(Umatan, a, b));
            addUnique(winners[Wakuren],
                slotOf(Wakuren, std::min(bracketOf(a), bracketOf(b)), std::max(bracketOf(a), bracketOf(b))));
            addUnique(winners[Wakutan], slotOf(Wakutan, bracketOf(a), bracketOf(b)));
        }
        if (o.size >= 3) {
            int s[3] = { o.h[0], o.h[1], o.h[2] };
            addUnique(winners[Sanrentan], slotOf(Sanrentan, s[0], s[1], s[2]));
            std::sort(s, s + 3);
            addUnique(winners[Sanrenpuku], slotOf(Sanrenpuku, s[0], s[1], s[2]));
            // Pairs come from one ordering at a time. With a dead heat for third, the two
            // orderings give five winning pairs, and the two horses that tied for third do not
            // form one together.
            addUnique(winners[Wide], slotOf(Wide, s[0], s[1]));
            addUnique(winners[Wide], slotOf(Wide, s[0], s[2]));
            addUnique(winners[Wide], slotOf(Wide, s[1], s[2]));
        }
    }
    for (int k = 0; k < kBetKinds; ++k) {
        BetPool &pool = m.pools[static_cast<size_t>(k)];
        std::vector<int> &w = winners[static_cast<size_t>(k)];
        // Payouts are listed by slot, not in the order the orderings were found.
        std::sort(w.begin(), w.end());
        if (!pool.sold || w.empty())
            continue;
        // Summed over all winners before the first payout, because each payout deducts the stakes
        // of every winner.
        qint64 winningVotes = 0;
        for (int s : w)
            winningVotes += pool.votes[static_cast<size_t>(s)];
        for (int s : w) {
            const qint64 v = pool.votes[static_cast<size_t>(s)];
            if (v <= 0)
                continue; // 枠連 of a bracket pair that was not on sale
            pool.payouts.push_back(
                { s, payoutOf(m.rates[static_cast<size_t>(k)], pool.total, winningVotes, static_cast<int>(w.size()), v),
                    pool.popularity[static_cast<size_t>(s)] });
        }
    }

    // Stakes and returns are also added inside this block, so the ratios in the report compare
    // sums over the same races.
    if (stats && race.finishers() >= 3) {
        // Expected payback under the true abilities, by every possible top three.
        std::array<double, 19> truth {};
        double truthSum = 0;
        for (const Runner &r : race.runners) {
            if (r.abnormal == 0) {
                // Uses ability without the public's noise. The gap between these chances and the
                // votes is what moves the expected payback away from the configured rate.
                truth[static_cast<size_t>(r.horseNo)] = std::exp(kAbilityWeight * r.ability);
                truthSum += truth[static_cast<size_t>(r.horseNo)];
            }
        }
        // Yen paid on a combination that wins alone, or 0 when it could not be bought. Bets with
        // several winners at once are worked out separately below.
        auto single = [&](int k, int slot) -> double {
            const BetPool &pool = m.pools[static_cast<size_t>(k)];
            if (!pool.sold || slot < 0 || pool.votes[static_cast<size_t>(slot)] <= 0)
                return 0;
            const qint64 v = pool.votes[static_cast<size_t>(slot)];
            return static_cast<double>(payoutOf(m.rates[static_cast<size_t>(k)], pool.total, v, 1, v));
        };
        // Adds probability times payout over every outcome. As each combination is bought for 100
        // yen, the sum is the expected return on the stake counted at the end.
        for (int i = 1; i <= n; ++i) {
            if (truth[static_cast<size_t>(i)] <= 0)
                continue;
            const double pi = truth[static_cast<size_t>(i)] / truthSum;
            const double restI = truthSum - truth[static_cast<size_t>(i)];
            stats->expected[Tansho] += pi * single(Tansho, slotOf(Tansho, i));
            for (int j = 1; j <= n; ++j) {
                if (j == i || truth[static_cast<size_t>(j)] <= 0)
                    continue;
                const double pij = pi * truth[static_cast<size_t>(j)] / restI;
                const double restIJ = restI - truth[static_cast<size_t>(j)];
                stats->expected[Umatan] += pij * single(Umatan, slotOf(Umatan, i, j));
                // The pair is met as i-j and as j-i, each time with the probability of that order,
                // so the sum covers the unordered pair once.
                stats->expected[Umaren] += pij * single(Umaren, slotOf(Umaren, std::min(i, j), std::max(i, j)));
                stats->expected[Wakuren] += pij
                    * single(Wakuren,
                        slotOf(Wakuren, std::min(bracketOf(i), bracketOf(j)), std::max(bracketOf(i), bracketOf(j))));
                stats->expected[Wakutan] += pij * single(Wakutan, slotOf(Wakutan, bracketOf(i), bracketOf(j)));
                if (m.placeKey == 2 && m.pools[Fukusho].sold) {
                    const BetPool &pool = m.pools[Fukusho];
                    const qint64 vi = pool.votes[static_cast<size_t>(i - 1)],
                                 vj = pool.votes[static_cast<size_t>(j - 1)];
                    // Both placed horses are held, so both payouts are added, each computed with
                    // the stakes of the two deducted.
                    stats->expected[Fukusho] += pij
                        * static_cast<double>(payoutOf(m.rates[Fukusho], pool.total, vi + vj, 2, vi)
                            + payoutOf(m.rates[Fukusho], pool.total, vi + vj, 2, vj));
                }
                for (int k = 1; k <= n; ++k) {
                    if (k == i || k == j || truth[static_cast<size_t>(k)] <= 0)
                        continue;
                    const double p = pij * truth[static_cast<size_t>(k)] / restIJ;
                    stats->expected[Sanrentan] += p * single(Sanrentan, slotOf(Sanrentan, i, j, k));
                    int s[3] = { i, j, k };
                    std::sort(s, s + 3);
                    // unordered outcomes are visited six times: weigh each visit by its own probability
                    stats->expected[Sanrenpuku] += p * single(Sanrenpuku, slotOf(Sanrenpuku, s[0], s[1], s[2]));
                    if (m.pools[Wide].sold) {
                        const BetPool &pool = m.pools[Wide];
                        const qint64 v1 = pool.votes[static_cast<size_t>(slotOf(Wide, s[0], s[1]))];
                        const qint64 v2 = pool.votes[static_cast<size_t>(slotOf(Wide, s[0], s[2]))];
                        const qint64 v3 = pool.votes[static_cast<size_t>(slotOf(Wide, s[1], s[2]))];
                        // All three pairs win together and all three tickets are held, so the
                        // payouts share one deduction and are added up.
                        const qint64 all = v1 + v2 + v3;
                        stats->expected[Wide] += p
                            * static_cast<double>(payoutOf(m.rates[Wide], pool.total, all, 3, v1)
                                + payoutOf(m.rates[Wide], pool.total, all, 3, v2)
                                + payoutOf(m.rates[Wide], pool.total, all, 3, v3));
                    }
                    if (m.placeKey == 3 && m.pools[Fukusho].sold) {
                        const BetPool &pool = m.pools[Fukusho];
                        const qint64 vi = pool.votes[static_cast<size_t>(i - 1)],
                                     vj = pool.votes[static_cast<size_t>(j - 1)],
                                     vk = pool.votes[static_cast<size_t>(k - 1)];
                        const qint64 all = vi + vj + vk;
                        stats->expected[Fukusho] += p
                            * static_cast<double>(payoutOf(m.rates[Fukusho], pool.total, all, 3, vi)
                                + payoutOf(m.rates[Fukusho], pool.total, all, 3, vj)
                                + payoutOf(m.rates[Fukusho], pool.total, all, 3, vk));
                    }
                }
            }
        }
        // Ten runners in the win pool cost 1000 yen. At rate 800 configured grows by 1000 * 80 =
        // 80000, which is yen times percent and is divided by 100 when printed. Weighting by stake
        // lets races with different rates be averaged correctly.
        for (int k = 0; k < kBetKinds; ++k) {
            const BetPool &pool = m.pools[static_cast<size_t>(k)];
            if (!pool.sold)
                continue;
            double combos = 0;
            for (qint64 v : pool.votes) {
                if (v > 0)
                    ++combos;
            }
            stats->stake[static_cast<size_t>(k)] += 100.0 * combos;
            stats->configured[static_cast<size_t>(k)] += 100.0 * combos * m.rates[static_cast<size_t>(k)] / 10.0;
            // Uses the payouts of the drawn result, so over few races this total can lie far from
            // the expected one.
            for (const Payout &p : pool.payouts)
                stats->returned[static_cast<size_t>(k)] += static_cast<double>(p.yen);
        }
    }
    return m;
}

} // namespace mirvek::feedgen
