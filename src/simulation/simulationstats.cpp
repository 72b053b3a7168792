/*
 * Adds up betting results race by race and turns them into eleven-cell grid rows and run totals.
 * For each race raceEvaluated has to come before raceBought, because the first closes a finished
 * day or month and the second adds to the one then open; finishPeriods writes the last one. Race
 * rows and period rows both pass through writeRow, which keeps the running balance and the
 * extremes. With TotalOnly no row is written and the results come from totals alone.
 */
#include "simulation/simulationstats.h"

#include <algorithm>

#include "app/utils.h"

namespace mirvek {
namespace {

/** A rate: one decimal cut, then "%". */
QString rateText(double percent)
{
    return decimalCut(percent, 1) + QLatin1Char('%');
}

} // namespace

SimulationStatistics::SimulationStatistics(
    AggregationUnit unit, bool raceHitsCountOnce, const QString &courseText, RowSink sink)
    : m_unit(unit)
    , m_once(raceHitsCountOnce)
    , m_courseText(courseText)
    , m_sink(std::move(sink))
{ }

QString SimulationStatistics::combinationColumn(const QStringList &combinations)
{
    const QString text = combinations.join(QLatin1Char(' '));
    // The separating spaces count too; a text of exactly 30000 characters is still shown.
    return text.size() > 30000 ? QStringLiteral("※買い目多数につき表示不可") : text;
}

QString SimulationStatistics::combinationColumn(QByteArrayView joined)
{
    return joined.size() > 30000 ? QStringLiteral("※買い目多数につき表示不可") : QString::fromLatin1(joined);
}

// The text is also the key that tells periods apart: in a monthly run 2024-03-02 and 2024-03-30
// both give "2024/03" and share a row.
QString SimulationStatistics::periodText(const QDate &date) const
{
    return date.toString(
        m_unit == AggregationUnit::PerMonth ? QStringLiteral("yyyy/MM") : QStringLiteral("yyyy/MM/dd"));
}

// Without m_once the rate can pass 100: 5 hits spread over 3 of 4 races give 125, with m_once 75.
double SimulationStatistics::raceRate(int hits, int hitRaces, int races) const
{
    return races > 0 ? static_cast<double>(m_once ? hitRaces : hits) / races * 100.0 : 0.0;
}

void SimulationStatistics::raceEvaluated(const QDate &date)
{
    ++m_evaluated;
    if (m_unit != AggregationUnit::PerDay && m_unit != AggregationUnit::PerMonth)
        return;
    const QString text = periodText(date);
    // An empty period text means none is open yet, so the first race writes no row. A period whose
    // races were evaluated but not bought still gets a row of zeros.
    if (text != m_currentPeriod && !m_currentPeriod.isEmpty())
        writePeriodRow();
    m_currentPeriod = text;
}

void SimulationStatistics::raceBought(const BoughtRace &r)
{
    const int hitFlag = r.hit() ? 1 : 0;
    m_purchases += r.purchases;
    ++m_races;
    m_hits += r.hits;
    m_hitRaces += hitFlag;
    m_stake += r.stake;
    m_payout += r.payout;
    m_period.purchases += r.purchases;
    ++m_period.races;
    m_period.hits += r.hits;
    m_period.hitRaces += hitFlag;
    m_period.stake += r.stake;
    m_period.payout += r.payout;

    if (m_unit != AggregationUnit::PerRace)
        return;
    const qint64 balance = r.payout - r.stake;
    const double pointRate = r.purchases > 0 ? static_cast<double>(r.hits) / r.purchases * 100.0 : 0.0;
    // The last cell is a placeholder that writeRow replaces. A race with 3 hits in 12 purchases
    // has a point rate of 25 percent and a race rate of 300, or 100 with m_once.
    writeRow(
        { r.date.toString(QStringLiteral("yyyy/MM/dd")), r.courseName, QString::number(r.raceNumber), r.combinations,
            r.hit() ? QStringLiteral("的中") : QStringLiteral("×"), thousands(r.stake), thousands(r.payout),
            rateText(pointRate), rateText((m_once ? hitFlag : r.hits) * 100.0), thousands(balance), QString() },
        balance);
}

void SimulationStatistics::writePeriodRow()
{
    const Counters &p = m_period;
    const qint64 balance = p.payout - p.stake;
    const QString pointRate
        = p.purchases > 0 ? rateText(static_cast<double>(p.hits) / p.purchases * 100.0) : QStringLiteral("0.0%");
    const QString raceRateText = p.races > 0 ? rateText(raceRate(p.hits, p.hitRaces, p.races)) : QStringLiteral("0.0%");
    writeRow({ m_currentPeriod, m_courseText, QString(), QString(), QString(), thousands(p.stake), thousands(p.payout),
                 pointRate, raceRateText, thousands(balance), QString() },
        balance);
    // Cleared so that the next period starts from zero; the run counters stay untouched.
    m_period = {};
}

void SimulationStatistics::writeRow(QStringList cells, qint64 balance)
{
    // The running balance must move before its cell and extremes are set. Balances of +500 and
    // then -800 leave it at -300, with balance extremes 500 and -800 and running extremes 500 and
    // -300.
    m_running += balance;
    cells[10] = thousands(m_running);
    m_maxShushi = std::max(m_maxShushi, balance);
    m_minShushi = std::min(m_minShushi, balance);
    m_maxRuikei = std::max(m_maxRuikei, m_running);
    m_minRuikei = std::min(m_minRuikei, m_running);
    if (m_sink)
        m_sink(cells);
}

void SimulationStatistics::finishPeriods()
{
    if ((m_unit == AggregationUnit::PerDay || m_unit == AggregationUnit::PerMonth) && !m_currentPeriod.isEmpty())
        writePeriodRow();
    // With the period text gone, a second call writes no further row.
    m_currentPeriod.clear();
}

SimulationTotals SimulationStatistics::totals() const
{
    SimulationTotals t;
    t.konyuKingaku = thousands(m_stake);
    t.haraimodoshiKingaku = thousands(m_payout);
    if (m_purchases > 0)
        t.tenTekichuRitsu = rateText(static_cast<double>(m_hits) / m_purchases * 100.0);
    if (m_races > 0)
        t.raceTekichuRitsu = rateText(raceRate(m_hits, m_hitRaces, m_races));
    t.shushi = thousands(m_payout - m_stake);
    t.kaishuRitsu = m_stake > 0 ? rateText(static_cast<double>(m_payout) / m_stake * 100.0) : QStringLiteral("0%");
    t.raceCount = QString::number(m_races);
    t.tekichuCount = QString::number(m_once ? m_hitRaces : m_hits);
    t.stake = m_stake;
    t.payout = m_payout;
    t.hitCount = m_once ? m_hitRaces : m_hits;
    t.boughtRaces = m_races;
    // The extremes are set only by writeRow, so a run without rows leaves these texts empty.
    if (m_unit != AggregationUnit::TotalOnly) {
        t.maxRuikei = thousands(m_maxRuikei);
        t.minRuikei = thousands(m_minRuikei);
        t.maxShushi = thousands(m_maxShushi);
        t.minShushi = thousands(m_minShushi);
    }
    return t;
}

} // namespace mirvek
