#pragma once

#include "combos.h"
#include "world.h"

#include <QtGlobal>

#include <array>
#include <cstdint>
#include <vector>

namespace mirvek::feedgen {

/** Return rates in tenths of a percent (800 = 80.0 %), in BetKind order. */
using ReturnRates = std::array<int, kBetKinds>;

/** The return rates that apply to a course on a date (final race: the last race of the day). */
ReturnRates returnRatesFor(const QByteArray &course, const QDate &date, bool finalRace);

/** One winning combination with its payout per 100 yen. */
struct Payout
{
    int slot = 0;
    qint64 yen = 0;
    int popularity = 0;
};

/** The pari-mutuel pool of one bet type of one race. */
struct BetPool
{
    bool sold = false;
    qint64 total = 0; // 票数合計, 100 yen units
    std::vector<qint64> votes; // per slot; 0 = combination not on sale
    std::vector<int> odds; // tenths; the lowest value for 複勝 and ワイド
    std::vector<int> oddsHigh; // 複勝 and ワイド: the highest value
    std::vector<int> popularity;
    std::vector<Payout> payouts; // the result's winning combinations
};

/** Figures for the statistics report, per bet type. */
struct MarketStats
{
    std::array<double, kBetKinds> stake {}; // yen for 100 on every combination on sale
    std::array<double, kBetKinds> returned {}; // paid back for those bets
    std::array<double, kBetKinds> expected {}; // expected payback under the true abilities
    std::array<double, kBetKinds> configured {}; // stake-weighted configured return rate
};

/** The betting market of one race: pools, odds and payouts of every bet type. */
struct Market
{
    ReturnRates rates {};
    int placeKey = 0; // 複勝着払キー: 0 no place betting, 2 or 3 places paid
    std::array<BetPool, kBetKinds> pools;
    std::array<bool, 28> refunded {}; // horse numbers whose bets were refunded
};

/**
 * Builds the market of a race from the public's noisy belief about the
 * runners' abilities, and the payouts of its drawn result. With stats, adds
 * the race's figures for the report (costly; only for --report).
 */
Market buildMarket(const Race &race, std::uint64_t seed, MarketStats *stats = nullptr);

} // namespace mirvek::feedgen
