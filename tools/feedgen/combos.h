#pragma once

#include <array>
#include <vector>

namespace mirvek::feedgen {

/** Bet types in the order of the return-rate table. */
enum BetKind { Tansho, Fukusho, Wakuren, Wakutan, Umaren, Wide, Umatan, Sanrenpuku, Sanrentan, kBetKinds };

/** One combination: horse (or bracket) numbers in the order the record lists them. */
struct Combo
{
    int a = 0, b = 0, c = 0;
};

/**
 * The combination lists of the odds records, in record order, for 18 horse
 * numbers and 8 brackets: 馬連/ワイド 153, 馬単 306, ３連複 816, ３連単 4896,
 * 枠連 36, 枠単 64, 単勝/複勝 28 (horse numbers 1..28).
 */
const std::vector<Combo> &combosOf(BetKind kind);
/** Slot of a combination in its list; -1 when not listed. */
int slotOf(BetKind kind, int a, int b = 0, int c = 0);

} // namespace mirvek::feedgen
