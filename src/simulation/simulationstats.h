#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

namespace mirvek {

/** Aggregation unit of a run (radio group "集計単位"). */
enum class AggregationUnit : int { TotalOnly = 0, PerRace = 1, PerDay = 2, PerMonth = 3 };

/** The total fields of a run, as the screen shows them; empty texts are empty fields. */
struct SimulationTotals
{
    QString konyuKingaku; ///< 購入金額
    QString haraimodoshiKingaku; ///< 払戻金額
    QString tenTekichuRitsu; ///< 点的中率
    QString raceTekichuRitsu; ///< レース的中率
    QString shushi; ///< 収支
    QString kaishuRitsu; ///< 回収率
    QString raceCount; ///< 対象レース数 (bought races)
    QString tekichuCount; ///< 的中レース数
    QString maxRuikei, minRuikei, maxShushi, minShushi;

    // The same as numbers.
    qint64 stake = 0;
    qint64 payout = 0;
    int hitCount = 0; ///< as 的中レース数 counts
    int boughtRaces = 0;

    bool isEmpty() const { return konyuKingaku.isEmpty() && raceCount.isEmpty(); }
};

/** One bought race as the statistics take it. */
struct BoughtRace
{
    QDate date;
    QString courseName;
    int raceNumber = 0;
    QString combinations; ///< column 3 text
    int purchases = 0;
    int hits = 0;
    qint64 stake = 0;
    qint64 payout = 0;
    bool hit() const { return hits > 0; }
};

/**
 * The counters of a run and the rows they produce: one row per bought race
 * (ﾚｰｽ毎) or per day or month, the four extremes and the totals. Rows go to
 * a sink as the eleven cell texts of the result grid.
 */
class SimulationStatistics
{
public:
    using RowSink = std::function<void(const QStringList &)>;

    SimulationStatistics(AggregationUnit unit, bool raceHitsCountOnce, const QString &courseListText, RowSink sink);

    /** An evaluated race, before its bets are built (the period step). */
    void raceEvaluated(const QDate &date);
    /** A race that bought something, after settlement. */
    void raceBought(const BoughtRace &race);
    /** After the last race: writes the current period's row. */
    void finishPeriods();
    SimulationTotals totals() const;

    int evaluatedRaces() const { return m_evaluated; }
    int boughtRaces() const { return m_races; }
    int hits() const { return m_hits; }
    int hitRaces() const { return m_hitRaces; }
    qint64 stake() const { return m_stake; }
    qint64 payout() const { return m_payout; }

    static constexpr qint64 LargestInitial = -999999999;
    static constexpr qint64 SmallestInitial = 999999999;

    /** The combination column text: over 30,000 characters becomes "※買い目多数につき表示不可". */
    static QString combinationColumn(const QStringList &combinations);
    /** The same for texts already joined with single spaces (Latin-1). */
    static QString combinationColumn(QByteArrayView joined);

private:
    struct Counters
    {
        int purchases = 0, races = 0, hits = 0, hitRaces = 0;
        qint64 stake = 0, payout = 0;
    };
    void writeRow(QStringList cells, qint64 balance);
    void writePeriodRow();
    QString periodText(const QDate &date) const;
    double raceRate(int hits, int hitRaces, int races) const;

    AggregationUnit m_unit;
    bool m_once;
    QString m_courseText;
    RowSink m_sink;

    Counters m_period;
    QString m_currentPeriod;
    int m_evaluated = 0;
    int m_races = 0, m_purchases = 0, m_hits = 0, m_hitRaces = 0;
    qint64 m_stake = 0, m_payout = 0;
    qint64 m_running = 0;
    qint64 m_maxShushi = LargestInitial, m_minShushi = SmallestInitial;
    qint64 m_maxRuikei = LargestInitial, m_minRuikei = SmallestInitial;
};

} // namespace mirvek
