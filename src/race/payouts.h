#pragma once

#include <QDate>
#include <QString>

#include <array>
#include <memory>

namespace mirvek {

class TdmdQX;
class TErrorLog;
class SqliteStatement;

/**
 * What the combinations of one race paid, from the 払戻 table: per bet type
 * numbered slots (dead heats and several paying combinations are all there);
 * a slot whose payout is 0 is empty. Amounts are yen per 100 yen staked.
 * Each race calls LoadPayouts before any lookup; after a failed load every
 * lookup answers 0.
 */
class THaito
{
public:
    static constexpr int MaxSlots = 7;

    explicit THaito(TdmdQX *database, TErrorLog *errorLog = nullptr);
    ~THaito();
    THaito(const THaito &) = delete;
    THaito &operator=(const THaito &) = delete;

    /** 0 when the row exists, -902 when it does not (or cannot be read; logged). */
    [[nodiscard]] int LoadPayouts(const QString &courseCode, int raceNumber, const QDate &date);
    /** Payout per 100 yen of a combination (brackets for 枠連; unordered types ascending); 0 when it did not pay. */
    qint64 PayoutOf(int betType, int first, int third, int second) const;
    /** The payout lines of one bet type, or of all with "[払戻金]" first for 99; empty on failure. */
    QString PayoutText(int betType) const;
    int PayoutStarters() const { return m_starters; }

    bool found() const { return m_found; }
    QDate raceDate() const { return m_date; }
    QString courseCode() const { return m_course; }
    int raceNumber() const { return m_race; }

    /** Number of payout slots of a bet type 1..8 (0 for others). */
    static int slotCount(int betType);

    struct Slot
    {
        qint64 payout = 0;
        std::array<int, 3> numbers {}; ///< decoded combination; -1 where the text is not a number
    };
    /** A slot of the loaded race (1-based slot number); an empty slot for anything out of range. */
    Slot slot(int betType, int n) const;

private:
    void clear();

    TdmdQX *m_db;
    TErrorLog *m_log;
    QDate m_date;
    QString m_course;
    int m_race = 0;
    int m_starters = 0;
    bool m_found = false;
    std::array<std::array<Slot, MaxSlots>, 9> m_slots {}; // [bet type][slot - 1]
};

} // namespace mirvek
