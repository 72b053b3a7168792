#pragma once

#include "world.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>
#include <vector>

namespace mirvek::feedgen {

/** Store record layouts of the index files. */
enum class IndexLayout { Arrow, FiveColumn, Mrw };

/** One index family of the synthetic providers. */
struct IndexFamily
{
    const char *family; // three letters, or a whole code (MINTIM, MINOPP)
    const char *name;
    IndexLayout layout;
    enum Regions { PerRegion, CentralLocalPair, CentralOnly } regions;
    double noise; // standard deviation of its error, in units of ability
    double offset;
    double scale;
};

const QList<IndexFamily> &indexFamilies();

/** Per-runner views of one family for one race (ability plus the family's own noise). */
std::vector<double> indexViews(std::uint64_t seed, int familyIndex, const Race &race);

/**
 * Collects the index store lines of each day and the 充足率 lines, and
 * writes them below <home>/Data: one file per item and day, the 充足率関連
 * files and item.dat.
 */
class IndexWriter
{
public:
    IndexWriter(const QString &home, std::uint64_t seed);

    /** Adds every item's line for the races of one day and writes the day's files. */
    bool writeDay(const WorldDay &day, bool realtimeDay, QString *error);
    /** Writes the 充足率関連 files (merged with lines already there) and item.dat. */
    bool finish(QString *error);

    int filesWritten() const { return m_files; }
    QStringList itemCodes() const;

private:
    QString m_home;
    std::uint64_t m_seed;
    int m_files = 0;
    // (year or "newdata", region file) -> race key -> line
    QMap<QPair<QString, QByteArray>, QMap<QByteArray, QByteArray>> m_jusoku;
};

/** Formats a value for a store slot: "##.0" in 4 characters or "%5.1f" in 5. */
QByteArray formatIndexValue(double value, int width);

} // namespace mirvek::feedgen
