#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

namespace mirvek {

class Messenger;
class TSimulationJoken;

/**
 * The hit report (的中情報): ten stored condition files run one after the
 * other over the last months, one summary line each, saved for pasting into
 * a web page. This class holds the report's lines and formats them; the
 * simulation screen runs the conditions and hands over the totals.
 */
class HitReport
{
public:
    /** The date fields a report run sets: year, month and day texts of both ends. */
    struct Period
    {
        QString fromYear, fromMonth, fromDay;
        QString toYear, toMonth, toDay;
    };
    /** Totals of one completed run. */
    struct Totals
    {
        bool central = true; ///< the voting area shows "中央"
        QString betTypeText;
        qint64 stake = 0;
        qint64 payout = 0;
        int hitRaces = 0; ///< hits counted as the settings say
        int boughtRaces = 0;
    };

    /** The ten condition files, in run order, below SimulationJoken/的中ブログ条件. */
    static QStringList conditionFiles(const QString &programFolder);
    /**
     * The period of a report started on today: from the first of the month of
     * (yesterday − N months) to the last day of the previous month; N is the
     * months field (3 when it is not a number).
     */
    static Period period(const QDate &today, const QString &monthsText);
    static QString heading(const Period &p);
    static QString entry(const Totals &t);
    /** Where the report is saved. */
    static QString outputFile(const QString &programFolder);

    void start()
    {
        m_running = true;
        m_lines.clear();
    }
    bool running() const { return m_running; }
    /** Adds a completed run's entry (and, before the first, the heading of the period). */
    void addEntry(const Period &p, const Totals &t);
    /** Saves the lines (when any) and ends the report; false with *error when the file could not be written. */
    bool finish(const QString &programFolder, QString *error = nullptr);
    const QStringList &lines() const { return m_lines; }

    /** Runs one condition set as the "シミュレーション" button does; true with *totals when the run completed. */
    using RunOne = std::function<bool(const TSimulationJoken &conditions, Totals *totals)>;
    /**
     * The whole report: each of the ten condition files is loaded into
     * conditions (the screen's set), given the report period and run; every
     * completed run adds its entry. A file that is missing or unreadable is
     * passed over. Saves the report at the end.
     * @return false when the report file could not be written (*error says why).
     */
    bool run(const QString &programFolder, const QDate &today, const QString &monthsText, TSimulationJoken &conditions,
        const RunOne &runOne, Messenger *messenger = nullptr, QString *error = nullptr);

private:
    bool m_running = false;
    QStringList m_lines;
};

} // namespace mirvek
