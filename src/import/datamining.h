#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace mirvek {

/**
 * Turns the two data-mining predictions of a race (DM: predicted running
 * times, TM: predicted scores) into one index value per runner, on the same
 * scale as the other ARROW-family items: a floor of 40, the best runner at
 * most 90, and a total above the floor that grows with the field size.
 */
class TDataMining
{
public:
    enum class Kind {
        Time, ///< DM: predicted time, smaller is better
        Opponent, ///< TM: predicted score, larger is better
    };

    struct Entry
    {
        int horseNumber = 0;
        qint64 measure = 0; ///< DM: time in hundredths of a second; TM: score
    };

    /**
     * Reads the entries of a DM or TM record (1-based positions from 32). A
     * blank horse number ends the list. False when a horse number or figure
     * is not a number, or a horse number lies outside 1..18.
     */
    static bool parseEntries(Kind kind, QByteArrayView record, std::vector<Entry> *entries);

    /** The wanted total of the values above the floor for a field of n runners. */
    static int wantedTotal(int n);

    /** The values of the entries, in the order of the entries. */
    static std::vector<int> computeValues(Kind kind, const std::vector<Entry> &entries);

    /**
     * Writes each entry's value into its horse's 4-byte slot of an
     * ARROW-family record (offset 13 + 4 * (horse number - 1)), formatted
     * "##.0". The record must be at least 85 bytes long.
     */
    static void writeValues(const std::vector<Entry> &entries, const std::vector<int> &values, QByteArray *record);

    /** Formats a value as "##.0", right-aligned in four characters. */
    static QByteArray formatValue(int value);
};

} // namespace mirvek
