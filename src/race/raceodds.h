#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>

#include <array>
#include <memory>
#include <new>
#include <utility>
#include <vector>

struct stat;

namespace mirvek {

/**
 * An allocator whose elements start unset: an array that is written whole
 * right after it is sized (read from a file, parsed into) is not cleared first.
 */
template <typename T> struct UnsetAllocator : std::allocator<T>
{
    template <typename U> struct rebind
    {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() = default;
    template <typename U> UnsetAllocator(const UnsetAllocator<U> &) noexcept { }
    template <typename U> void construct(U *p) noexcept { ::new (static_cast<void *>(p)) U; }
    template <typename U, typename... Args> void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};

/**
 * Odds day files kept in memory: one file per record kind ("O1".."O6") and
 * family (JRA/NAR), with an index of its lines, so consecutive races of one
 * day read each file once. With verification on (race day, where the files
 * are rewritten between races) every use reads the file again.
 */
class OddsDayCache
{
public:
    struct Line
    {
        qsizetype offset = 0;
        qsizetype length = 0; ///< without CR LF
        int course = -1; ///< 競馬場コード read as a number, -1 when not numeric
        int race = -1; ///< レース番号 read as a number, -1 when not numeric
    };

    struct DayFile
    {
        QString path;
        bool exists = false;
        QByteArray bytes; ///< the text; empty when the parsed entries are used
        std::vector<Line>
            lines; ///< with parsed entries: offset is where the line's block starts, length its record length
        /**
         * The parsed form of an O2, O4, O5 or O6 file, a block of at most
         * parsedBlock(kind) values per line: on sale (0/1), the vote total, the
         * horse numbers seen (a bit each), then each entry's odds as read, in
         * the order of the record's array (-1 unreadable), a run of n blank
         * entries as the one value -1 - n. Every value is written when the form
         * is read or parsed.
         */
        std::vector<qint32, UnsetAllocator<qint32>> parsed;
    };

    /** The file at path, read (and indexed) when it is not held or changed on disk. */
    const DayFile &file(int recordKind, bool central, const QString &path);
    /** On: read the file again at every use; off: a held copy is used until the path changes. */
    void setVerifyChanges(bool on) { m_verify = on; }
    void clear();

    /** Splits bytes into lines and reads the race keys (positions 20-21 and 26-27). */
    static void indexLines(QByteArrayView bytes, std::vector<Line> &lines);

    /** The parsed form's file next to a day file ("mmdd.DAT" → "mmdd.ODC"). */
    static QString parsedPath(const QString &dayFilePath);

private:
    bool readParsed(int recordKind, DayFile &f) const;
    void writeParsed(int recordKind, const DayFile &f, const struct stat &source) const;

    std::array<DayFile, 12> m_files; // [central ? 0 : 6] + kind - 1
    bool m_verify = true;
};

/** Path of an odds day file: programFolder/db/(JRA|NAR)/O<kind>/yyyy/mmdd.DAT. */
QString oddsDayFilePath(const QString &programFolder, bool central, int recordKind, const QDate &date);

/** Lengths of the odds records O1..O6 without CR LF. */
int oddsRecordLength(int recordKind);

/** The most values a line takes in OddsDayCache::DayFile::parsed (0 for the kinds without a parsed form: O1, O3). */
int parsedBlock(int recordKind);
/** The values in front of a line's entries in the parsed form. */
int parsedHead();
/**
 * Parses every line of an O2, O4, O5 or O6 day file into f.parsed. False (and
 * f.parsed empty) when a line is short or has an entry outside its own place
 * in the array: such a file is read from its text.
 */
bool parseOddsDayFile(int recordKind, OddsDayCache::DayFile &f);

} // namespace mirvek
