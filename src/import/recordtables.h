#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QString>

#include <memory>

#include "base/batchedreplace.h"
#include "platform/datalinkcontrol.h"

namespace mirvek {

class TdmdQX;
class TErrorLog;
class SqliteDatabase;

/** A record kind that these tables do not import (never touches anything). */
inline constexpr int KindNotHandled = -903;

/**
 * Turns data-service records into database rows and data files, for one
 * family: central racing (JV-Link) or local racing (UmaConn). Accumulated
 * records go to the race and runners connections inside a transaction per
 * table kind; real-time records go to the real-time connections and to the
 * real-time text files below "Sokuho". Odds records of both go to per-day
 * odds files (db/JRA or db/NAR), held in memory per day and written when
 * another day file is needed or the tables are closed.
 *
 * Every operation returns 0 or a negative code: -900 failure (logged with
 * the first 19 characters of the record and the whole record), -903 kind not
 * handled, -907 record older than the stored row (not an error), -902 nothing
 * to write. A rejected record changes nothing.
 */
class TRecordTables
{
public:
    TRecordTables(DataLinkFamily family, TdmdQX &dm, TErrorLog *log, const QString &programFolder);
    virtual ~TRecordTables();
    TRecordTables(const TRecordTables &) = delete;
    TRecordTables &operator=(const TRecordTables &) = delete;

    DataLinkFamily family() const { return m_family; }

    /**
     * RA, HR: prepares レース詳細 / 払戻 on the race connection and begins a
     * transaction there; SE: 馬毎レース情報 on the runners connection; odds kinds:
     * forgets the open odds file; WF (local): loads the TU file. Other kinds -903.
     */
    [[nodiscard]] int openTables(const QString &kind);
    /**
     * Commits or rolls back the kind's connection; odds kinds and WF write their
     * file. The prepared statements stay for the next open on the same connection.
     */
    [[nodiscard]] int closeTables(const QString &kind, bool commit);
    /** Lets go of the prepared statements, before their connections are closed. */
    void releaseStatements();
    /** An accumulated record (CR LF included). */
    [[nodiscard]] int reflectRecord(QByteArrayView record);
    /**
     * As reflectRecord; an odds line that goes in keeps the array's bytes
     * instead of a copy of them, and the array is left empty. Any other
     * outcome leaves the array as it was.
     */
    [[nodiscard]] int reflectRecordTaking(QByteArray &record);

    /** Prepares the real-time tables and begins a transaction on the real-time connections. */
    [[nodiscard]] int openRealtimeTables();
    [[nodiscard]] int closeRealtimeTables(bool commit);
    /** A real-time record (CR LF included). */
    [[nodiscard]] int reflectRealtimeRecord(QByteArrayView record);

    /** Clears the real-time line list and makes sure Sokuho/yyyymmdd exists. */
    [[nodiscard]] int startRealtimeDay(const QDate &date);
    /**
     * Replaces the files of Sokuho/yyyymmdd with the real-time lines, sorted,
     * one file per kind, course and race (per kind and course for WE).
     * -902 when there are no lines, -900 for more than 256 lines or a file error.
     */
    [[nodiscard]] int writeRealtimeDay(const QDate &date);

    /** Forgets the open odds file without writing it. */
    void clearOddsLines();
    /** Writes the open odds file (when it holds lines) and puts every deferred day file in place. */
    [[nodiscard]] int saveOddsLines();
    /**
     * While on, odds day files are written beside their place and put there
     * together by flushDayFiles(), with one flush to disk for all of them
     * instead of one each: for long imports, which move their stamp only after
     * the flush.
     */
    void setDeferDayFiles(bool defer) { m_deferDayFiles = defer; }
    /** Puts the deferred day files in place, durably; rc::Failed (logged) when that failed. */
    [[nodiscard]] int flushDayFiles();
    /**
     * Puts one predicted-odds line (a record without CR LF) of the odds kind
     * into its day file, replacing a line with an equal key. The file is written
     * by saveOddsLines() or when another day file is needed.
     */
    [[nodiscard]] int insertPredictedOddsLine(QByteArrayView line, const QString &kind);

    /**
     * True when the last reflect call failed because of the record itself
     * (length, a key, a field that cannot be read): nothing was changed, and the
     * caller may set the record aside and go on. False for failures of the
     * database or files, after which the open transaction must not be trusted.
     */
    bool lastRecordRejected() const { return m_rejected; }
    /** Why the last record was rejected (for the quarantine file). */
    QString rejectionReason() const { return m_rejection; }
    /** True for the record kinds these tables import (accumulated records). */
    bool handlesKind(QByteArrayView kind) const;
    QString programFolder() const { return m_programFolder; }

    /** Path of the odds day file held in memory, empty when none. */
    QString openOddsFile() const { return m_oddsPath; }
    const QList<QByteArray> &oddsLines() const { return m_oddsLines; }
    const QList<QByteArray> &realtimeLines() const { return m_realtimeLines; }
    /** Pause after writing the real-time day files (1000 ms unless changed). */
    void setRealtimeDayPause(int ms) { m_realtimePauseMs = ms; }

    /** Length (CR LF included) of a record kind, 0 when the family does not import it. */
    static int recordLength(DataLinkFamily family, QByteArrayView kind);
    /** Path of the odds day file of a record (race date from the record). */
    QString oddsFilePath(QByteArrayView kind, QByteArrayView record) const;
    QString tuFilePath() const;

    struct Statements;

private:
    enum class Mode { Accumulated, Realtime };
    enum class Table { RA = 0, SE = 1, HR = 2 };

    [[nodiscard]] int dispatch(QByteArrayView record, Mode mode);
    [[nodiscard]] int reflectRow(Table table, QByteArrayView record, Mode mode);
    [[nodiscard]] int reflectOdds(QByteArrayView kind, QByteArrayView record);
    [[nodiscard]] int reflectTimeChange(QByteArrayView kind, QByteArrayView record);
    [[nodiscard]] int reflectWF(QByteArrayView record);
    [[nodiscard]] int switchOddsFile(const QString &path, const QString &process, QByteArrayView record);
    [[nodiscard]] int writeOddsFile(const QString &process, QByteArrayView record);
    [[nodiscard]] int prepareTable(Table table, Mode mode);
    [[nodiscard]] int fail(const QString &process, QByteArrayView record, const QString &why);
    /** A record that cannot be read: logged as a failure and marked rejected. */
    [[nodiscard]] int reject(const QString &process, QByteArrayView record, const QString &why);
    QString process(const QString &name) const;

    DataLinkFamily m_family;
    TdmdQX &m_dm;
    TErrorLog *m_log;
    QString m_programFolder;
    QString m_dbFolder;
    std::unique_ptr<Statements> m_st[2][3]; // [mode][table]
    QString m_oddsPath;
    QByteArray m_oddsKey; ///< record kind and race date of the open odds day file (set by reflectOdds)
    QList<QByteArray> m_oddsLines;
    QByteArray *m_takeFrom = nullptr; ///< the array of the record being reflected, where its bytes may be kept
    bool m_oddsDirty = false;
    bool m_deferDayFiles = false;
    BatchedReplace m_dayFiles;
    QList<QByteArray> m_realtimeLines;
    QList<QByteArray> m_tuLines;
    bool m_tuOpen = false;
    int m_realtimePauseMs = 1000;
    bool m_rejected = false;
    QString m_rejection;
};

} // namespace mirvek
