#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>

namespace mirvek {

class SimulationPayouts;
class TAutoHandleJoken;
class TTohyoKaime;

/**
 * The hit report of a replayed day (的中情報): the purchase conditions, the
 * races where a printed condition paid, and per bet type the bought and
 * refunded amounts with the hit and return rates, as HTML-ready text lines.
 * Every bet counts as one 100-yen ticket, and the refund of a race is the
 * payout of its first paying bet, so the figures compare races, not stakes.
 */
class TReplayHitReport
{
public:
    /** Starts a report: the title and the purchase conditions of the given condition. */
    void begin(const QDate &date, const TAutoHandleJoken &conditions);
    /**
     * A printed condition of a race: its bets against the race's payouts
     * (loaded here). Returns false when the race has no payouts (nothing is counted).
     */
    bool addCondition(SimulationPayouts &payouts, const QDate &date, const QString &courseCode, int raceNo, int betType,
        const TTohyoKaime &bets);
    /** The summary lines; the report is complete after this. */
    void finish();

    const QStringList &lines() const { return m_lines; }
    /** Where the report is saved: the program folder + "/的中情報" + the voting-area text + ".txt". */
    static QString filePath(const QString &programFolder, const QString &areaText);
    /** Saves the lines (Shift-JIS, CR LF) when there are any; false with *error when it could not be written. */
    bool save(const QString &path, QString *error = nullptr) const;

private:
    struct Counter
    {
        qint64 bought = 0;
        qint64 refund = 0;
        int races = 0;
        int hitRaces = 0;
    };
    std::array<Counter, 9> m_counters {};
    QStringList m_lines;
};

} // namespace mirvek
