#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "platform/datalinkcontrol.h"

namespace mirvek {

class TConfig;
class TdmdQX;
class TErrorLog;
class TRecordTables;
class ProgramFolderLock;
class QuarantineFile;

/** Result code of a download that ended on a stopping error of the data service. */
inline constexpr int ImportStopped = -905;

/**
 * Where an import reports to. The import windows show these in their log
 * page, bars, counters and status bar; the console program prints them.
 * Every method has an empty default.
 */
class ImportSink
{
public:
    virtual ~ImportSink() = default;
    /** One line of the log page "処理ログ" (empty lines included). */
    virtual void logLine(const QString &text) { Q_UNUSED(text); }
    /** Status bar panel 0 (version), 1 (data kind) or 2 (file name). */
    virtual void statusPanel(int panel, const QString &text)
    {
        Q_UNUSED(panel);
        Q_UNUSED(text);
    }
    /** The "ダウンロード" bar. */
    virtual void downloadProgress(int value, int maximum)
    {
        Q_UNUSED(value);
        Q_UNUSED(maximum);
    }
    /** The "読込処理" bar (kilobytes). */
    virtual void readProgress(qint64 value, qint64 maximum)
    {
        Q_UNUSED(value);
        Q_UNUSED(maximum);
    }
    /** The counters "読込済件数" and "処理中件数". */
    virtual void counters(qint64 readTotal, qint64 inFile)
    {
        Q_UNUSED(readTotal);
        Q_UNUSED(inFile);
    }
    /** A failure text for the open auto-drive window ("…取得エラー：" + code). */
    virtual void autoDriveReport(const QString &text) { Q_UNUSED(text); }
    /** The settings were saved after an import: open screens re-read them. */
    virtual void settingsChanged() { }
};

/** The process choice "処理区分" of the import window. */
enum class ImportProcess { Normal, Individual, Setup };

/** What the import window's fields say. */
struct ImportParameters
{
    ImportProcess process = ImportProcess::Normal;
    bool raceData = true; ///< "レース情報"
    QString individualDate; ///< eight digits (yyyymmdd), individual import
    QString individualTime; ///< six digits (hhmmss), individual import
    bool setupMode = false; ///< "セットアップ・モード", individual import
    QString setupYear; ///< setup import
    QString setupMonth;
};

/** The resolved request of an accumulated import, or why the fields are refused. */
struct ImportRequest
{
    QString message; ///< empty when the fields are valid
    enum Field { None, RaceData, IndividualDateTime, SetupYear, SetupMonth } field = None;
    QString dataSpec; ///< "RACE"
    QString fromTime; ///< "yyyymmddhhnnss"
    int option = 1;
};

/** Counts of one accumulated import, for summaries. */
struct ImportCounts
{
    int files = 0; ///< files read to their end
    int skippedFiles = 0; ///< files of kinds that are not imported
    qint64 records = 0; ///< records handed to the tables (older ones included)
    qint64 olderRecords = 0; ///< records older than the stored rows
    int errors = 0; ///< records or reads that failed
    qint64 quarantined = 0; ///< records set aside into the quarantine file
    int refusedFiles = 0; ///< files that could not be read (too large, unreadable)
    QStringList refusedFileReasons; ///< the file and why, one entry per refused file
    QString quarantinePath; ///< the quarantine file written, when any
    bool settingsSaveFailed = false; ///< the settings (and the last-import stamp) could not be saved
};

/**
 * The accumulated and real-time imports of one data family (central racing
 * through JV-Link, local racing through UmaConn), shared by the import
 * windows, the auto drive and the console program.
 *
 * It drives a DataLinkControl and hands every record to the family's record
 * tables; texts for the log page, progress and counters go to the sink, error
 * entries to the error log. Long loops let pending events run between records
 * and poll the cancel flag, so one thread stays responsive. Results are the
 * program's codes: 0, -900 failure (reported), -901 cancelled, -902 nothing
 * new, -905 stopped by a data-service error, -908 another writer holds the
 * program folder, -999 unexpected (logged).
 *
 * A record that cannot be read is set aside into the quarantine file
 * (QuarantineFile) and the import goes on with the next one; the last-import
 * stamp moves on when every record was imported or set aside. A file the
 * control cannot read is passed over, and then the stamp stays where it was.
 */
class ImportEngine
{
public:
    using Clock = std::function<QDateTime()>;

    /** None of the objects is owned; all must outlive the engine. */
    ImportEngine(DataLinkFamily family, DataLinkControl &link, TRecordTables &tables, TdmdQX &dm, TConfig &config,
        TErrorLog *log, ImportSink *sink = nullptr, Clock clock = {});
    ~ImportEngine();

    DataLinkFamily family() const { return m_family; }
    /** "JRA-VAN Data Lab.データ インポート処理" or "地方競馬データ インポート処理". */
    QString caption() const;

    /** Initialises the control and reports its version in status panel 0 (creation of the window). */
    void initialise();

    /** Checks the import window's fields and works out data kind, from-time and option. */
    ImportRequest resolve(const ImportParameters &parameters) const;

    /**
     * The "ダウンロード実行" run: the accumulated import of the request and,
     * for a normal import, today's real-time entries; then saves the settings.
     * A request with a message is refused (-900) without touching anything.
     */
    [[nodiscard]] int runImport(const ImportParameters &parameters);

    /**
     * Accumulated import of one data kind from a from-time: download, read
     * every record into the tables, and on full success store the last file's
     * time stamp as the new last-import stamp.
     */
    [[nodiscard]] int accumulatedImport(const QString &dataSpec, const QString &fromTime, int option);

    /** Real-time entries ("0B15"), results ("0B12") and meeting information ("0B14") of a day. */
    [[nodiscard]] int realtimeEntries(const QDate &date);
    [[nodiscard]] int realtimeResults(const QDate &date);
    [[nodiscard]] int realtimeMeeting(const QDate &date);
    /** The auto drive's real-time day data: results, meeting information, then the day files. */
    [[nodiscard]] int realtimeDayData(const QDate &date);
    /** Real-time odds ("0B30") of one race into the day's odds files. */
    [[nodiscard]] int realtimeOdds(const QString &course, int raceNo, const QDate &date);

    // UmaConn betting (local racing). Each hands the parent window to the control first.

    /** The application window handed to the control before betting calls (0 for none). */
    void setParentWindow(quintptr window) { m_parentWindow = window; }
    /**
     * Logs in with the stored local-racing account; -202 (a login still open)
     * logs out and tries once more. On success the configuration records the
     * open login.
     */
    [[nodiscard]] int betLogin();
    /** Logs in with a given account ("show", "form" opens the control's account dialog). */
    [[nodiscard]] int betLogin(const QString &account, const QString &password);
    /** Logs out and forgets the open login. */
    [[nodiscard]] int betLogout();
    /**
     * Votes the bet text for the account code (flag 1); a non-zero result is
     * written to the operation log as "楽天投票エラー エラーコード=" + code.
     */
    [[nodiscard]] int bet(
        const QString &accountCode, const QString &betText, QString *resultText, int *out1, int *out2, int *out3);
    /** "楽天入金": login with the stored account, deposit, logout; the deposit's result (or the login's failure). */
    [[nodiscard]] int deposit();

    /** "中止": the running loop stops at its next step. */
    void cancel() { m_cancel = 9; }
    bool isCancelled() const { return m_cancel == 9; }
    bool isRunning() const { return m_running; }

    /** How long an import waits for another writer of the program folder before it refuses (ms). */
    void setLockWait(qint64 ms) { m_lockWaitMs = ms; }
    /**
     * The writer lock to use instead of the engine's own, for a caller that
     * holds the folder across several runs (the console import of both
     * families, the race day). Not owned.
     */
    void useFolderLock(ProgramFolderLock *lock) { m_sharedLock = lock; }

    /** Pause between download status calls (500 ms; tests use 0). */
    void setPollInterval(int ms) { m_pollMs = ms; }
    const ImportCounts &counts() const { return m_counts; }
    /** Time stamp of the last file of the last open. */
    QString lastFileTimestamp() const { return m_lastFileStamp; }

private:
    [[nodiscard]] int download(const QString &dataSpec, const QString &fromTime, int option);
    [[nodiscard]] int readAccumulated();
    [[nodiscard]] int readRealtime();
    /** Sets a record aside; false when the quarantine file could not take it. */
    bool quarantine(const QString &fileName, qint64 recordNo, const QByteArray &record, const QString &reason);
    /** Takes the program folder's writer lock unless this engine holds it; FolderBusy when refused. */
    [[nodiscard]] int lockFolder();
    void unlockFolder();
    [[nodiscard]] int realtimeRequest(const QString &dataSpec, const QString &key);
    [[nodiscard]] int realtimeDay(const QString &dataSpec, const QDate &date, const QString &process);
    void closeLink();
    void log(const QString &text);
    void operation(const QString &text);
    QString codeText(int code) const;
    QString storedStamp() const;
    void storeStamp(const QString &stamp);
    bool central() const { return m_family == DataLinkFamily::JV; }
    QDateTime now() const;

    DataLinkFamily m_family;
    DataLinkControl &m_link;
    TRecordTables &m_tables;
    TdmdQX &m_dm;
    TConfig &m_config;
    TErrorLog *m_log;
    ImportSink m_nullSink;
    ImportSink *m_sink;
    Clock m_clock;
    int m_cancel = 0;
    bool m_running = false;
    int m_pollMs = 500;
    int m_filesSinceRefresh = 0;
    int m_filesToRead = 0;
    QString m_lastFileStamp;
    ImportCounts m_counts;
    quintptr m_parentWindow = 0;
    std::unique_ptr<ProgramFolderLock> m_lock;
    ProgramFolderLock *m_sharedLock = nullptr;
    bool m_releaseLock = false;
    int m_lockDepth = 0;
    qint64 m_lockWaitMs = 5000;
    std::unique_ptr<QuarantineFile> m_quarantine;
};

} // namespace mirvek
