#pragma once

#include "market.h"
#include "world.h"

#include <QDate>
#include <QString>

#include <array>
#include <functional>

namespace mirvek::feedgen {

/** What one run of the generator is asked to do. */
struct GeneratorOptions
{
    QString home; // program folder
    QDate from;
    QDate to;
    std::uint64_t seed = 1;
    QList<QByteArray> courses; // empty: all
    QDate realtimeDay; // invalid: none
    bool report = false;
};

/** Counts of what was written, for the summary. */
struct GeneratorSummary
{
    int days = 0;
    std::array<int, 2> races {}; // central, local
    std::array<int, 2> runners {};
    std::array<int, 2> payouts {};
    int feedFiles = 0;
    int realtimeFiles = 0;
    int indexFiles = 0;
    qint64 feedBytes = 0;
    MarketStats stats;
};

/**
 * Writes the synthetic world of a date range into a program folder: the
 * JV-Data and NV-Data feeds below feed/JV and feed/NV, the index store,
 * the 充足率関連 files and item.dat below Data, and the feed locations in
 * mirvek.ini. Days are generated and written one at a time.
 */
class Generator
{
public:
    explicit Generator(GeneratorOptions options);

    /** false with error() on failure (bad folder, write error). */
    bool run(const std::function<void(const QDate &)> &progress = {});
    const GeneratorSummary &summary() const { return m_summary; }
    QString error() const { return m_error; }

    /** Feed folder of a family below the program folder. */
    static QString feedFolder(const QString &home, bool central);

private:
    bool writeDay(const WorldDay &day);
    bool writeFeedFile(
        bool central, const QString &dataSpec, const QString &stamp, const QString &name, const QByteArray &content);
    bool writeRealtime(bool central, const QString &dataSpec, const QString &key, const QByteArray &content);
    /** A real-time file as delivered at a moment ("yyyymmddhhnn"): RT/<dataspec>/<key>/<moment>.txt. */
    bool writeRealtimeSnapshot(
        bool central, const QString &dataSpec, const QString &key, const QByteArray &stamp, const QByteArray &content);
    /** The day's snapshots of a data kind, each holding every record announced by its moment. */
    bool writeDaySnapshots(
        bool central, const QString &dataSpec, const QString &key, QList<QPair<QByteArray, QByteArray>> records);
    bool writeSettings();

    GeneratorOptions m_options;
    WorldOptions m_world;
    GeneratorSummary m_summary;
    QString m_error;
    QString m_firstStamp;
};

} // namespace mirvek::feedgen
