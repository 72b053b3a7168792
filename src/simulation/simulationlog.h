#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "base/fixedpoint.h"

namespace mirvek {

/** What the race block of the log shows about one race. */
struct RaceLogBlock
{
    QDate date;
    QString courseName;
    int raceNumber = 0;
    int distance = 0;
    QString goingName;
    int starters = 0;
    bool blendRatioUse = false;
    QString blendDescription; ///< may hold its own line breaks; one entry
    QString exponentText; ///< the win-rate exponent as typed
    QString adjustmentDescription; ///< the win-rate adjustment text of the settings
    bool weightTotalIs100 = true;
    QStringList indexLabels; ///< the columns: labels of the indexes in use
    struct Runner
    {
        int horse = 0;
        std::vector<double> values; ///< raw value per column
        std::vector<double> shares; ///< share (percent) per column
        double winRate = 0; ///< percent
    };
    std::vector<Runner> runners; ///< horses 1..registered count
};

/** The label of an index item in the log table ("QX☆ARROW!" for ARW…); the code itself when unknown. */
QString indexLogLabel(const QString &itemCode);

class RaceIndexSource;
class TRace;

/** Fills the block's index columns and one row per registered horse (at most 24) from the evaluated race. */
void fillRunnerRows(RaceLogBlock &block, const TRace &race, const RaceIndexSource &indexes);

/**
 * The simulation log: lines collected in memory and written in chunks to
 * "Log/シミュレーションログ<yyyymmdd>_<hhnnss>_<nnn>.txt" (Shift-JIS, CR LF)
 * below the program folder. Writes never touch an existing file: each chunk
 * gets its own name from the moment it is written and the sequence.
 */
class SimulationLog
{
public:
    static constexpr qsizetype DefaultChunkLimit = 1000000;
    /** Largest horse number the taken marks cover. */
    static constexpr int MaxHorse = 24;

    using Clock = std::function<QDateTime()>;
    explicit SimulationLog(const QString &programFolder, Clock clock = {});

    /** Empties the list and sets the sequence to 1 (start of a run). */
    void start();
    void append(const QString &line) { m_lines.append(line); }
    /** Appends " ○" to the line written last. */
    void markLastTaken();

    /** When more than the chunk limit is held: writes a file, empties the list, advances the sequence. */
    bool rollover(QString *error = nullptr);
    /** Writes the remaining lines (if any) to a file; used after a completed run. */
    bool writeFinal(QString *error = nullptr);
    /** The file name a chunk written at the given moment gets. */
    QString fileName(const QDateTime &moment) const;

    const QStringList &lines() const { return m_lines; }
    int sequence() const { return m_sequence; }
    void setChunkLimit(qsizetype limit) { m_chunkLimit = limit; }
    /** Files written by this object, in order. */
    const QStringList &writtenFiles() const { return m_written; }

    // ---- writers ----
    void writeRaceBlock(const RaceLogBlock &block);
    /** The table of the runners' index values, shares and win rates: header, rule and one line per runner. */
    static QStringList runnerTable(const RaceLogBlock &block);
    /** 的中率調整オプション, extraction kind, odds kind. */
    void writeOptionLines(int correctionMode, double subtractCoefficient, double multiplyCoefficient,
        const QString &betTypeText, bool substitutes, bool predictedOdds);
    void writeExtractionHeader();
    /** One combination line: text "%8.8s", hit rate "%7.4f", expected value "%10.4f", odds "%9.1f". */
    void writeCombinationLine(
        const QString &combinationText, FixedPoint4 hitRate, FixedPoint4 expectedValue, qint32 oddsTenths);
    void writeExtractionFooter();

    // ---- taken marks of the listing of multi-horse bet types ----
    void clearTaken();
    void setTaken(int first, int second, int third = 0);
    bool isTaken(int first, int second, int third = 0) const;

    struct CellFigures
    {
        FixedPoint4 hitRate = 0;
        FixedPoint4 expectedValue = 0;
        qint32 odds = 0;
    };
    /**
     * Lists every combination of a multi-horse bet type (4..8) over runners
     * 1..n in ascending order with its figures and the taken mark.
     */
    void writeCombinationListing(
        int betType, int runnerCount, const std::function<CellFigures(int, int, int)> &figures);

private:
    bool writeChunk(QString *error);
    static int slot(int a, int b, int c) { return (a * (MaxHorse + 1) + b) * (MaxHorse + 1) + c; }

    QString m_programFolder;
    Clock m_clock;
    QStringList m_lines;
    int m_sequence = 1;
    qsizetype m_chunkLimit = DefaultChunkLimit;
    QStringList m_written;
    std::vector<bool> m_taken;
};

} // namespace mirvek
