#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace mirvek {

class TErrorLog;

/**
 * The voting log: every bet a voting channel accepted, one comma-text line
 * per bet, Shift-JIS with CR LF.
 *
 * Files in the folder "TohyoLog" of the program folder:
 * - drop files, written right after each voting call: "ipat" + yymmddhhnnss +
 *   ".log" (central lines) and "nar" + the same + ".log" (local lines); the card
 *   voting library drops its WIN5 lines there too, also named "ipat…";
 * - day files, filled by SortVotingLog: "<yyyy>/<mm>/skjra<yyyymmdd>.txt"
 *   (central), "sknar…" (local) and "skwin5…" (WIN5), by race date.
 *
 * Fields of a line written by this program (0-based):
 *  0 "NETVOTELOG001_<run start hhnnss>_<vote sequence %.3d>" (local:
 *    "LOCALVOTELOG001_…"), 1 date of voting yyyymmdd, 2 "0000", 3 time of voting
 *    hh:nn, 4 "00", 5 race date yyyymmdd, 6 course code, 7 race number (two
 *    digits), 8 bet type, 9 method, 10 the three horse masks, 11 the last
 *    character of the bet line, 12 stake in 100-yen units (five digits), 13 the
 *    masked account code, 14 the voting account number. The voting history
 *    extends a line to 24 fields (15-21: its judgement) and writes it back.
 */

/** One voting-log line split into its fields; a missing field reads as "0". */
class VotingLogLine
{
public:
    enum class Kind { Central, Local, Win5, Other };
    /** Number of fields the voting history keeps per line. */
    static constexpr int HistoryFieldCount = 24;

    VotingLogLine() = default;
    explicit VotingLogLine(QStringList fields)
        : m_fields(std::move(fields))
    { }
    /** Splits a comma text (one line, without its CR LF). */
    static VotingLogLine parse(const QString &text);

    /** Field i, or "0" when the line has fewer fields. */
    QString field(int i) const;
    /** Sets field i, first extending the line with "0" fields when it is shorter. */
    void setField(int i, const QString &value);
    /** Extends the line with "0" fields to at least n fields. */
    void extend(int n);
    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    const QStringList &fields() const { return m_fields; }
    /** The comma text of the line (without CR LF). */
    QString text() const;

    /** By the prefix of field 0: NETVOTELOG, LOCALVOTELOG, NETVOTEWIN5LOG or anything else. */
    Kind kind() const;
    /** Field 5 as a date (a seven-character date is widened first); invalid when it is none. */
    QDate raceDate() const;
    QString courseCode() const { return field(6); }
    int raceNo() const { return field(7).toInt(); }
    int betType() const { return field(8).toInt(); }
    int method() const { return field(9).toInt(); }
    QString masks() const { return field(10); }
    /** Stake per line in yen (field 12 × 100). */
    qint64 stakeYen() const { return field(12).toLongLong() * 100; }
    int account() const { return field(14).toInt(); }

private:
    QStringList m_fields;
};

/** What one voting call puts into every line it logs. */
struct VoteLogCall
{
    QString runStart; ///< start time of the run, "hhnnss"
    int voteSequence = 0; ///< the run's vote sequence at the time of the call
    QDateTime votedAt; ///< the moment of the call
    QDate raceDate;
    int account = 0; ///< voting account 1-6
    /** INET-ID (accounts 1-5) or card number (6): only its first three characters are written. */
    QString accountCode;
};

/** The folder "TohyoLog" of a program folder. */
QString votingLogFolder(const QString &programFolder);

/** The drop file of a moment: "ipat…" (central) or "nar…" (local) + yymmddhhnnss + ".log". */
QString dropFilePath(const QString &folder, bool local, const QDateTime &moment);

enum class DayFileKind { Central, Local, Win5 };
/** "<folder>/<yyyy>/<mm>/skjra|sknar|skwin5<yyyymmdd>.txt". */
QString dayFilePath(const QString &folder, DayFileKind kind, const QDate &raceDate);

/** A central (72-character) bet line as a voting-log line. */
QString centralLogLine(const QString &betLine, const VoteLogCall &call);
/** A local (90-character) bet line as a voting-log line. */
QString localLogLine(const QString &betLine, const VoteLogCall &call);

/**
 * The lines of chunk `chunk` (50 lines each) of the race's lines that the
 * status text marks accepted: position p (1-based) holding "0" takes line
 * chunk × 50 + p − 1.
 */
QStringList acceptedChunkLines(const QStringList &raceLines, int chunk, const QString &statusText);

/**
 * Appends the accepted lines of one call (central bet lines) to the drop file
 * of call.votedAt and syncs it; a drop file of the same second is extended.
 * 0, or -999 with *error when the file could not be written (the bets stay
 * placed; the caller reports it).
 */
int WriteCentralLog(const QString &folder, int chunk, const QStringList &raceLines, const QString &statusText,
    const VoteLogCall &call, QString *error = nullptr);
/** The same for local bet lines ("nar" drop file, local layout). */
int WriteLocalLog(const QString &folder, int chunk, const QStringList &raceLines, const QString &statusText,
    const VoteLogCall &call, QString *error = nullptr);

/**
 * Moves the lines of every drop file ("ipat*", then "nar*") into the day
 * files and deletes the drop file; lines with an unknown prefix are dropped.
 * Each drop file is moved as a whole: before its first line is appended, the
 * sizes of the day files it touches are written to a marker file in the
 * folder; a sort that was cut short is first undone from that marker and done
 * again, so every line ends in exactly one place. A line whose race date is no
 * date goes to "unsortable.txt" in the folder instead of a day file.
 * 0, or -999 after an error-log entry (the remaining drop files stay).
 */
int SortVotingLog(const QString &folder, TErrorLog *errorLog = nullptr);

/** The lines of one day file (empty when it is missing); *ok false when it could not be read. */
QList<VotingLogLine> readDayFile(const QString &path, bool *ok = nullptr);
/**
 * The day's lines of one race date and course: central courses (01-10) read
 * "skjra", the others "sknar". Sort first (SortVotingLog) to see the latest.
 */
QList<VotingLogLine> readVotingDay(
    const QString &folder, const QDate &raceDate, const QString &courseCode, bool *ok = nullptr);
/** Replaces a day file whole (atomically), e.g. after the history filled in its fields. */
bool replaceDayFile(const QString &path, const QList<VotingLogLine> &lines, QString *error = nullptr);

} // namespace mirvek
