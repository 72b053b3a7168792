#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace mirvek {

/**
 * Checks one line of an external-index CSV file (race ID, then the value of
 * horse k in field 2k-1). Empty problem when the line is valid; otherwise the
 * log line that names the fault ("    レースID長さ不正 ", ...).
 */
QString externalCsvProblem(const QByteArray &line);

/** A fixed-width store record with the values of horses 1..18 and an empty 充足率 block. */
struct IndexCsvRecord
{
    QByteArray date; ///< yyyymmdd
    QByteArray course;
    QByteArray raceNo;
    QByteArray record; ///< without the 充足率 block's real content
    int blockOffset = 0;
    bool valid = false;
    QString problem; ///< why the line gives no record
    bool tooManyRunners = false; ///< a value for a horse number above 18
};

/** A line of the external format as a five-column record (123 characters). */
IndexCsvRecord fiveColumnFromCsv(const QByteArray &line);
/** A partner MRW line (kind, race ID, the value of horse k in field 2k) as an MRW record (124 characters). */
IndexCsvRecord mrwFromCsv(const QByteArray &line);

/** "%5.1f" of a decimal text; empty when the text is empty or not a number. */
QByteArray formatFiveColumnValue(const QByteArray &text);

} // namespace mirvek
