#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>

namespace mirvek {

class THaito;

/**
 * One bet of the voting log as the voting history reads it: the fields of
 * the line (missing ones read as "0") and what they say, and its settlement
 * against the race's payout record.
 */
struct HistoryRecord
{
    /** Field positions of a log line; 15 to 21 are written by the settlement. */
    enum Field {
        Tag = 0,
        VoteTime = 3,
        RaceDate = 5,
        Course = 6,
        RaceNo = 7,
        BetKind = 8,
        Method = 9,
        Masks = 10,
        Multi = 11,
        Units = 12,
        Combinations = 15,
        Purchase = 16,
        Judged = 17,
        Hit = 18,
        Payout = 19,
        RefundedCombinations = 20,
        Refund = 21,
        FieldCount = 24, ///< VotingLogLine::HistoryFieldCount
    };

    enum class Status {
        Unsettled, ///< no payout record yet (or a bet type the record does not carry)
        Settled,
    };

    /** The line's fields, extended to FieldCount with "0"; in the working list field 0 holds the race date. */
    QStringList fields;
    QString tag; ///< the line's own field 0 ("NETVOTELOG001_hhnnss_nnn")
    QString kaime; ///< the detail row's 買い目, filled when the records are expanded
    QString dayFile; ///< the day file the line came from
    int lineIndex = -1; ///< its line there

    bool local = false; ///< a local-racing line (90-character bet line)
    QDate raceDate;
    QString course;
    int raceNo = 0;
    int betType = 0; ///< data order 1..8; 0 for a type that has none (枠単) or an unreadable one
    int method = 0; ///< the program's method code (local codes converted)
    bool multi = false;
    std::array<QString, 3> masks; ///< 18 (central) or 24 (local) positions each
    int units = 0; ///< stake per combination in 100 yen

    Status status = Status::Unsettled;
    int combinations = 0;
    qint64 purchase = 0;
    bool hit = false;
    qint64 payout = 0;
    int refundedCombinations = 0;
    qint64 refund = 0;

    /** The vote sequence number at the end of the tag ("…_093015_007" → "007"). */
    QString sequence() const;
    /** 買い目: bet type name, " マルチ", the method name and the horse selection. */
    QString kaimeText() const;
    /** The horse selection: each non-empty mask's numbers "%.2d" joined by ",", masks by the type's separator. */
    QString selectionText() const;
    qint64 balance() const { return payout + refund - purchase; }
};

/**
 * Reads one line of a day file; false for a line that is no bet of the
 * history (blank, WIN5, or a foreign tag). Short lines are extended with "0"
 * to the voting log's history width.
 */
bool parseHistoryLine(const QString &line, HistoryRecord *record);

/**
 * The combinations a record buys: for single lines one, for merged lines
 * (流し, formation) every distinct combination of its masks. Unordered types
 * come sorted ascending, the order THaito compares them in.
 */
QList<std::array<int, 3>> historyCombinations(const HistoryRecord &record);

/**
 * Settles a record: combinations and purchase always; hit, payout and refund
 * when the payout record of its race is loaded (haito found). A race without
 * a payout record leaves it unsettled, never a loss.
 */
void settleRecord(HistoryRecord &record, const THaito *haito);

/** The line text of a record: its fields with the settlement in 15..21 when settled, else unchanged. */
QString settledLine(const HistoryRecord &record, const QString &original);

/** Method name of a program method code ("流し", "ﾌｫｰﾒｰｼｮﾝ", ...); empty for a single bet or an unknown code. */
QString methodName(int method);

} // namespace mirvek
