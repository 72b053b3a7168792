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

    /**
     * Reads from now on only the payout slots of the bet types in `types`
     * (bits 1..8; 0 or all of them: everything), for a caller that asks
     * PayoutOf of those types alone: the other types pay nothing, and neither
     * the refunds nor the data kind are read (RefundOf and cancelled() answer
     * as for a race without them). The row of a race has some 130 columns.
     */
    void setPayoutTypes(quint32 types);
    /** Whether the slots of a bet type 1..8 are read. */
    bool readsPayoutsOf(int betType) const;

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

    /** The loaded row is the record of a cancelled race (データ区分 "9"): every stake comes back. */
    bool cancelled() const { return m_found && m_cancelled; }
    /**
     * Whether the stake of a combination comes back (a scratched horse, a
     * bracket left empty, a same-bracket pair that can no longer happen, or a
     * cancelled race); same arguments as PayoutOf. False after a failed load.
     */
    bool RefundOf(int betType, int first, int third, int second) const;
    /** Refund flag of a bet type 1..8 (refunds exist for it). */
    bool refundFlag(int betType) const;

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
    quint32 m_types = 0x1FE; ///< bet types whose slots are read (bits 1..8)
    std::unique_ptr<SqliteStatement> m_select; ///< prepared once per connection, reused race after race
    quint64 m_selectSerial = 0;
    QDate m_date;
    QString m_course;
    int m_race = 0;
    int m_starters = 0;
    bool m_found = false;
    bool m_cancelled = false;
    std::array<bool, 9> m_refundFlags {}; // [bet type]
    std::array<bool, 29> m_refundedHorses {}; // [horse number]
    std::array<bool, 9> m_refundedBrackets {}; // [bracket]
    std::array<bool, 9> m_refundedSameBrackets {}; // [bracket]: the pair i-i
    std::array<std::array<Slot, MaxSlots>, 9> m_slots {}; // [bet type][slot - 1]
};

} // namespace mirvek
