/*
 * Enumerates the combinations of each bet type once and maps both ways between a combination and
 * its position. The position lookups are filled while the lists are built, so the two agree by
 * construction; types with a regular layout are computed instead. Both public functions share one
 * table set that is constant after its first use.
 */
#include "combos.h"

namespace mirvek::feedgen {
namespace {

// A slot is the list size just before the push. Combinations that are not listed keep 0 in the
// lookup arrays, which is also a valid slot, so slotOf must test its arguments before reading
// them.
struct Tables
{
    std::array<std::vector<Combo>, kBetKinds> lists;
    int pair[19][19] = {};
    int exacta[19][19] = {};
    int trio[19][19][19] = {};
    int bracketPair[9][9] = {};
    Tables()
    {
        for (int h = 1; h <= 28; ++h) {
            lists[Tansho].push_back({ h, 0, 0 });
            lists[Fukusho].push_back({ h, 0, 0 });
        }
        for (int a = 1; a <= 8; ++a) {
            // Starting at a admits pairs within one bracket, giving 8 + 7 + ... + 1 = 36 entries.
            for (int b = a; b <= 8; ++b) {
                bracketPair[a][b] = static_cast<int>(lists[Wakuren].size());
                lists[Wakuren].push_back({ a, b, 0 });
            }
            for (int b = 1; b <= 8; ++b)
                lists[Wakutan].push_back({ a, b, 0 });
        }
        for (int a = 1; a <= 18; ++a) {
            for (int b = a + 1; b <= 18; ++b) {
                pair[a][b] = static_cast<int>(lists[Umaren].size());
                lists[Umaren].push_back({ a, b, 0 });
                // Pushed in step with Umaren, so one pair lookup serves both types.
                lists[Wide].push_back({ a, b, 0 });
                for (int c = b + 1; c <= 18; ++c) {
                    trio[a][b][c] = static_cast<int>(lists[Sanrenpuku].size());
                    lists[Sanrenpuku].push_back({ a, b, c });
                }
            }
            for (int b = 1; b <= 18; ++b) {
                if (b == a)
                    continue;
                exacta[a][b] = static_cast<int>(lists[Umatan].size());
                lists[Umatan].push_back({ a, b, 0 });
                for (int c = 1; c <= 18; ++c) {
                    if (c != a && c != b)
                        lists[Sanrentan].push_back({ a, b, c });
                }
            }
        }
    }
};

const Tables &tables()
{
    static const Tables t;
    return t;
}

bool inRange(int h)
{
    return h >= 1 && h <= 18;
}

} // namespace

const std::vector<Combo> &combosOf(BetKind kind)
{
    return tables().lists[kind];
}

int slotOf(BetKind kind, int a, int b, int c)
{
    const Tables &t = tables();
    switch (kind) {
    case Tansho:
    case Fukusho:
        return a >= 1 && a <= 28 ? a - 1 : -1;
    case Wakuren:
        // With a <= b, the two outer tests bound both numbers to 1..8.
        return a >= 1 && b <= 8 && a <= b ? t.bracketPair[a][b] : -1;
    case Wakutan:
        return a >= 1 && a <= 8 && b >= 1 && b <= 8 ? (a - 1) * 8 + (b - 1) : -1;
    case Umaren:
    case Wide:
        return inRange(a) && inRange(b) && a < b ? t.pair[a][b] : -1;
    case Umatan:
        return inRange(a) && inRange(b) && a != b ? t.exacta[a][b] : -1;
    case Sanrenpuku:
        return inRange(a) && inRange(b) && inRange(c) && a < b && b < c ? t.trio[a][b][c] : -1;
    case Sanrentan:
        if (!inRange(a) || !inRange(b) || !inRange(c) || a == b || a == c || b == c)
            return -1;
        // Each first horse owns 17 * 16 = 272 entries and each second horse 16; the subtractions
        // close the gaps left by horses already used. For 2-3-1 this is 272 + 16 + 0 = 288, and
        // 18-17-16 gives the last slot, 4895.
        return (a - 1) * 272 + (b - 1 - (b > a ? 1 : 0)) * 16 + (c - 1 - (c > a ? 1 : 0) - (c > b ? 1 : 0));
    default:
        return -1;
    }
}

} // namespace mirvek::feedgen
