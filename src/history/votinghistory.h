#pragma once

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

#include "app/codes.h"
#include "history/historyrecord.h"
#include "history/historysearch.h"

namespace mirvek {

class TErrorLog;
class TdmdQX;

/** One search of the voting history. */
struct HistoryRequest
{
    QDate from, to;
    bool byDetail = false; ///< "詳細": only the races the race search finds
    HistoryDetail detail;
    int betType = 0; ///< 0 "すべて", else the data-order bet type kept
    QString area; ///< "投票場所": a course code, empty for every course
};

/** One row of the race grid: the bets of one race added up. */
struct HistoryRaceRow
{
    RaceKey key;
    QList<int> records; ///< indices into VotingHistory::records()
    int bets = 0;
    int combinations = 0;
    qint64 purchase = 0; ///< every bet of the race
    qint64 settledPurchase = 0; ///< the settled bets only: an open bet is no loss
    qint64 payout = 0;
    qint64 refund = 0;
    bool hit = false;
    bool settled = false; ///< at least one bet settled
    bool unsettled = false; ///< at least one bet still open
    qint64 balance() const { return payout + refund - settledPurchase; }
};

/**
 * The overall totals. Only settled bets count: a bet whose race has no
 * payout record yet is neither a loss nor a hit; its races and purchases are
 * counted apart.
 */
struct HistoryTotals
{
    int races = 0;
    int hitRaces = 0;
    qint64 purchase = 0;
    qint64 refund = 0;
    qint64 payout = 0;
    int unsettledRaces = 0; ///< races without any settled bet
    int unsettledBets = 0;
    qint64 unsettledPurchase = 0;

    qint64 netPurchase() const { return purchase - refund; }
    qint64 balance() const { return payout + refund - purchase; }
    QString hitRateText() const;
    QString returnRateText() const;
    /** The eight totals with the screen's labels, in the screen's order. */
    QList<QPair<QString, QString>> lines() const;
};

/** A point of the balance chart: the running 収支 after a race or a day. */
struct BalancePoint
{
    QDate date;
    QString label; ///< "yyyy/MM/dd 場名 nR" or "yyyy/MM/dd"
    qint64 balance = 0;
};

/**
 * The voting history: reads the day files of the voting log for a search,
 * settles every bet against its race's payout record, writes back the day
 * files whose lines changed, filters and totals.
 */
class VotingHistory
{
public:
    /** Called once per day file; false stops the reading (what was read stays). */
    using Progress = std::function<bool(int done, int total)>;

    VotingHistory(const QString &programFolder, TdmdQX *database, TErrorLog *errorLog);

    /**
     * Runs a search: 0, -902 when the detail search found no race, -901 when
     * stopped, -999 when the race search failed (logged). Day files that
     * cannot be read are logged and skipped; the rest is shown.
     */
    int search(const HistoryRequest &request, const Progress &progress = {});

    /** The message of the last search when it found nothing, else empty. */
    QString message() const { return m_message; }
    const QList<HistoryRecord> &records() const { return m_records; }
    const QList<HistoryRaceRow> &races() const { return m_races; }
    const HistoryTotals &totals() const { return m_totals; }
    /** Running balance after each settled race, and after each day. */
    QList<BalancePoint> balanceByRace() const;
    QList<BalancePoint> balanceByDay() const;
    /** Day files written back by the last search. */
    const QStringList &rewrittenFiles() const { return m_rewritten; }

    /** The day files of a month in the date range: central first, then local, each by date. */
    static QStringList dayFiles(const QString &logFolder, int year, int month, const QDate &from, const QDate &to);

    QString logFolder() const;

private:
    void readDayFile(const QString &path);
    void build(const HistoryRequest &request, const QList<RaceKey> &races, bool byDetail);
    void total();

    QString m_root;
    TdmdQX *m_db;
    TErrorLog *m_log;
    QString m_message;
    QList<HistoryRecord> m_all;
    QList<HistoryRecord> m_records;
    QList<HistoryRaceRow> m_races;
    HistoryTotals m_totals;
    QStringList m_rewritten;
};

/** The detail grid's columns ("番号" ... "投票収支") of one record, as shown. */
QStringList historyDetailCells(const HistoryRecord &record);
/** The race grid's columns ("日付" ... "合計投票収支") of one race row, as shown. */
QStringList historyRaceCells(const HistoryRaceRow &row);
/** The detail rows as CSV: UTF-8 with a byte-order mark, CR LF, the totals at the end. */
QByteArray historyCsv(const VotingHistory &history);

} // namespace mirvek

namespace mirvek {

/**
 * The detail rows (indices into records) ordered by a column of
 * historyDetailCells: numbers and money by value, 場名 by course code, the
 * rest as text; equal keys keep their order.
 */
QList<int> sortedHistoryRows(const QList<HistoryRecord> &records, QList<int> rows, int column, bool ascending);

} // namespace mirvek
