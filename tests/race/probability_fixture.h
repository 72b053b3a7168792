#pragma once

#include <memory>
#include <utility>
#include <vector>

#include <QDate>
#include <QString>

#include "race/race.h"

namespace mirvek::test {

/**
 * Sets a race model up without database: n runners in the given brackets (bracket 0
 * spreads them like the real draw), the listed horse numbers scratched, every
 * bet type on sale and the place-pay count given.
 */
inline void setUpRace(
    TRace &race, int n, const std::vector<int> &scratched = {}, int placePay = 3, std::vector<int> brackets = {})
{
    race.SetRace(QStringLiteral("05"), 11, QDate(2024, 6, 2));
    race.SetHeadCounts(n, n);
    for (int h = 1; h <= n && h <= racelimits::MaxHorses; ++h) {
        int b = 0;
        if (h - 1 < static_cast<int>(brackets.size()))
            b = brackets[static_cast<std::size_t>(h - 1)];
        else
            b = n <= 8 ? h : std::min(8, 1 + (h - 1) * 8 / n);
        race.runners[h].bracket = static_cast<quint8>(b);
    }
    for (int h : scratched)
        race.runners[h].status = 1;
    race.RebuildRunnerTables();
    race.header.winPlaceOddsLoaded = true;
    for (int t = 1; t <= 8; ++t)
        race.header.saleFlags[static_cast<std::size_t>(t)] = true;
    race.header.placePayCount = placePay;
    race.header.returnRates.rates = { 80.0, 80.0, 77.5, 73.8, 77.5, 77.5, 75.0, 75.0, 72.5 };
}

inline std::unique_ptr<TRace> makeRace(int n, const std::vector<int> &scratched = {}, int placePay = 3,
    std::vector<int> brackets = {}, TRace::Environment env = {})
{
    auto race = std::make_unique<TRace>(true, env);
    setUpRace(*race, n, scratched, placePay, std::move(brackets));
    return race;
}

/** Sets every runner's WinRate (percent x 10000) from the list, horse 1 first. */
inline void setWinRates(TRace &race, const std::vector<qint64> &w)
{
    for (std::size_t i = 0; i < w.size(); ++i)
        race.runners[i + 1].WinRate = w[i];
}

} // namespace mirvek::test
