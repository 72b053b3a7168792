/*
 * Runs imports over a data link control: a delivery is opened, its download awaited, and its
 * records are read one at a time into the record tables. For accumulated data, resolve turns the
 * user's parameters into a request, and accumulatedImport then runs download, readAccumulated and
 * closeLink. The stored stamp moves only after every step has succeeded, so a failed run asks for
 * the same data again. Real-time data goes through realtimeRequest and readRealtime and does not
 * touch the stamp. The paths share m_cancel, where 9 asks for a stop, and m_counts; a counted
 * folder lock covers the accumulated import and the whole of runImport.
 */
#include "import/importengine.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QThread>

#include <exception>

#include "app/config.h"
#include "app/errorlog.h"
#include "app/programfolderlock.h"
#include "base/eventpump.h"
#include "base/resultcodes.h"
#include "base/sjis.h"
#include "import/datamodule.h"
#include "import/quarantine.h"
#include "import/recordtables.h"

namespace mirvek {
namespace {

// Records older than the stored row are counted as read, not as errors.
constexpr int OlderRecord = -907;
// Connections are refreshed after this many files: long imports otherwise
// keep growing the database engine's caches.
constexpr int FilesPerRefresh = 99;

// Accepts ASCII digits only. QChar::isDigit would also let full-width digits through, which must
// not reach the control's time string. Empty text is refused, because the loop alone would accept
// it.
bool allDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// A record shorter than two bytes gives a shorter text, not a read past the end.
QString kindOf(const QByteArray &record)
{
    return QString::fromLatin1(record.left(2));
}

/** A record that names a kind at all: two capital letters or digits. */
bool plausibleKind(const QByteArray &record)
{
    if (record.size() < 2)
        return false;
    // "RA" and "O1" pass; "r1" or a leading blank does not. The test is on form only, so a kind
    // the tables do not handle can still pass.
    for (int i = 0; i < 2; ++i) {
        const char c = record[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

/**
 * Read errors that concern one file (missing, unreadable, too large, broken),
 * after which the control can go on with the next file.
 */
bool fileReadError(int code)
{
    return code == -402 || code == -403 || code == -503;
}

} // namespace

// A null sink is replaced by m_nullSink, so m_sink is called without a test. The log has no such
// replacement: it may stay null and has to be tested before each use. An empty clock is allowed
// too, see now().
ImportEngine::ImportEngine(DataLinkFamily family, DataLinkControl &link, TRecordTables &tables, TdmdQX &dm,
    TConfig &config, TErrorLog *log, ImportSink *sink, Clock clock)
    : m_family(family)
    , m_link(link)
    , m_tables(tables)
    , m_dm(dm)
    , m_config(config)
    , m_log(log)
    , m_sink(sink ? sink : &m_nullSink)
    , m_clock(std::move(clock))
    , m_quarantine(std::make_unique<QuarantineFile>(tables.programFolder()))
{ }

// Defined here because the unique_ptr members need the complete lock and quarantine types when
// they are destroyed.
ImportEngine::~ImportEngine() = default;

// Nested calls only count: runImport takes the lock at depth 1 and accumulatedImport raises it to
// 2 without acquiring again. Each rc::Ok must be matched by one unlockFolder(). After FolderBusy
// the depth is still 0, so no unlock belongs to it.
int ImportEngine::lockFolder()
{
    if (m_lockDepth > 0) {
        ++m_lockDepth;
        return rc::Ok;
    }
    if (!m_sharedLock && !m_lock)
        m_lock = std::make_unique<ProgramFolderLock>(m_tables.programFolder());
    // A shared lock takes precedence over the engine's own one. Whether it is already held must be
    // asked before acquire(), since afterwards the answer would no longer tell who took it.
    ProgramFolderLock *lock = m_sharedLock ? m_sharedLock : m_lock.get();
    // A lock the caller already holds stays held after the run.
    m_releaseLock = !lock->isHeld();
    if (!lock->acquire(m_lockWaitMs)) {
        log(lock->errorString());
        if (m_log)
            m_log->error(FolderBusy, caption(), QStringLiteral("インポート"), lock->errorString());
        return FolderBusy;
    }
    m_lockDepth = 1;
    return rc::Ok;
}

void ImportEngine::unlockFolder()
{
    // Going from depth 2 to 1 releases nothing; going from 1 to 0 releases the lock if this engine
    // acquired it. The first test keeps an unmatched call from driving the depth below zero.
    if (m_lockDepth > 0 && --m_lockDepth == 0 && m_releaseLock)
        (m_sharedLock ? m_sharedLock : m_lock.get())->release();
}

// Returns true only when the record was written to the quarantine file. On false the record exists
// nowhere else, so callers must stop rather than go on to the next one. The write is not synced
// here: accumulatedImport syncs once before the stamp moves, readRealtime after each record.
bool ImportEngine::quarantine(const QString &fileName, qint64 recordNo, const QByteArray &record, const QString &reason)
{
    if (!m_quarantine->add(now(), fileName, recordNo, reason, record)) {
        if (m_log)
            m_log->error(rc::Failed, caption(), QStringLiteral("隔離ファイル"), m_quarantine->errorString());
        log(QStringLiteral("> 隔離ファイルに書き込めません ： ") + m_quarantine->errorString());
        return false;
    }
    // Counted only after a successful write, because accumulatedImport uses this number to decide
    // whether a sync is needed.
    ++m_counts.quarantined;
    m_counts.quarantinePath = m_quarantine->path();
    if (m_log)
        m_log->write(QStringLiteral("レコードを隔離しました ： %1 %2件目 （%3） → %4")
                         .arg(fileName)
                         .arg(recordNo)
                         .arg(reason, m_quarantine->path()));
    log(QStringLiteral("> %1 %2件目を隔離しました （%3）").arg(fileName).arg(recordNo).arg(reason));
    return true;
}

QString ImportEngine::caption() const
{
    return central() ? QStringLiteral("JRA-VAN Data Lab.データ インポート処理")
                     : QStringLiteral("地方競馬データ インポート処理");
}

QDateTime ImportEngine::now() const
{
    // An injected clock decides both the time noted in the quarantine file and the day whose
    // entries runImport fetches.
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

void ImportEngine::log(const QString &text)
{
    m_sink->logLine(text);
}

void ImportEngine::operation(const QString &text)
{
    if (m_log)
        m_log->writeOperation(caption(), text);
}

QString ImportEngine::codeText(int code) const
{
    return dataLinkCodeText(m_family, code);
}

// Each family has its own stamp, so importing one does not move the starting point of the other.
// Must read the same setting that storeStamp writes.
QString ImportEngine::storedStamp() const
{
    return central() ? m_config.lastImportTime(QStringLiteral("RACE"))
                     : m_config.lastImportTimeNV(QStringLiteral("RACE"));
}

void ImportEngine::storeStamp(const QString &stamp)
{
    if (central())
        m_config.setLastImportTime(QStringLiteral("RACE"), stamp);
    else
        m_config.setLastImportTimeNV(QStringLiteral("RACE"), stamp);
}

void ImportEngine::initialise()
{
    // A control that does not start shows in its version caption and in the next open.
    (void)m_link.init(dataLinkSoftwareId(m_family));
    m_sink->statusPanel(0, dataLinkVersionCaption(m_family, m_link.version()));
}

// Only reads settings and changes no state. A refusal shows as a non-empty message, with field
// naming the input at fault; the other members are then not to be used.
ImportRequest ImportEngine::resolve(const ImportParameters &p) const
{
    ImportRequest r;
    r.dataSpec = QStringLiteral("RACE");
    switch (p.process) {
    case ImportProcess::Normal:
        // Continues from the stamp that the last complete import stored.
        r.fromTime = storedStamp();
        r.option = 1;
        break;
    case ImportProcess::Individual:
        if (!p.raceData) {
            r.message = QStringLiteral("取得対象データ種別が指定されていません");
            r.field = ImportRequest::RaceData;
            break;
        }
        // Date and time are joined before checking: "20240105" and "093000" give "20240105093000".
        // The length and digit tests come first, so that the split after eight characters is
        // certain to separate the date from the time.
        r.fromTime = p.individualDate.trimmed() + p.individualTime.trimmed();
        // The control takes any 14 digits; a date or time that does not exist (2024/02/31) is refused
        // here instead of ending the import with a bare -900.
        if (r.fromTime.size() != 14 || !allDigits(r.fromTime)
            || !QDate::fromString(r.fromTime.left(8), QStringLiteral("yyyyMMdd")).isValid()
            || !QTime::fromString(r.fromTime.mid(8), QStringLiteral("HHmmss")).isValid()) {
            r.message = QStringLiteral("日付・時刻の指定が不正です");
            r.field = ImportRequest::IndividualDateTime;
            break;
        }
        r.option = p.setupMode ? 3 : 1;
        break;
    case ImportProcess::Setup: {
        // toInt gives 0 for unreadable text, so the flags are needed to tell a bad entry from a
        // number. They are tested before the range, and a blank year is therefore reported as
        // invalid, not as too early.
        bool okYear = false, okMonth = false;
        const int year = p.setupYear.trimmed().toInt(&okYear);
        const int month = p.setupMonth.trimmed().toInt(&okMonth);
        const int firstYear = central() ? 1986 : 2005;
        if (!okYear) {
            r.message = QStringLiteral("開始年の指定が不正です");
            r.field = ImportRequest::SetupYear;
        } else if (!okMonth) {
            r.message = QStringLiteral("開始月の指定が不正です");
            r.field = ImportRequest::SetupMonth;
        } else if (year < firstYear) {
            r.message = QStringLiteral("開始年は%1年以降である必要があります").arg(firstYear);
            r.field = ImportRequest::SetupYear;
        } else if (!p.raceData) {
            r.message = QStringLiteral("取得対象データ種別が指定されていません");
            r.field = ImportRequest::RaceData;
        } else {
            // Zero padding keeps the fixed width of 14 digits: year 2005 and month 3 give "2005" +
            // "03" + "01000000", midnight on the first of the month.
            r.fromTime = QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'))
                + QStringLiteral("%1").arg(month, 2, 10, QLatin1Char('0')) + QStringLiteral("01000000");
            r.option = 3;
        }
        break;
    }
    }
    return r;
}

// A refused request returns before the lock is taken and before m_running is set. From there on,
// every return has to undo both by hand, as no guard object does it here.
int ImportEngine::runImport(const ImportParameters &parameters)
{
    operation(QStringLiteral("「ダウンロード実行」ボタン"));
    // Starts the refresh count for the whole run; readAccumulated carries it from file to file.
    m_filesSinceRefresh = 0;
    const ImportRequest request = resolve(parameters);
    if (!request.message.isEmpty())
        return rc::Failed;
    const QString family = central() ? QStringLiteral("中央競馬") : QStringLiteral("地方競馬");
    m_running = true;
    // One writer at a time: the whole run, real-time entries included.
    if (const int locked = lockFolder(); locked != rc::Ok) {
        m_running = false;
        return locked;
    }
    log(family + QStringLiteral("　蓄積系データのインポート開始"));
    int result = accumulatedImport(request.dataSpec, request.fromTime, request.option);
    // These results end the run at once, without real-time entries and without settingsChanged().
    // Other failures, such as rc::Failed, go on, so the day's entries are still fetched and the
    // result is returned at the end.
    if (result == ImportStopped || result == rc::Unexpected || result == FolderBusy) {
        unlockFolder();
        m_running = false;
        return result;
    }
    log(QString());
    log(family + QStringLiteral("　蓄積系データのインポート終了"));
    if (parameters.process == ImportProcess::Normal) {
        log(QString());
        log(family + QStringLiteral("　速報系データのインポート開始"));
        // The day's entries are a refresh on top of the accumulated data: the accumulated result stands.
        (void)realtimeEntries(now().date());
        log(family + QStringLiteral("　速報系データのインポート終了"));
    }
    // A save that failed once is reported once: the stamp is lost either way.
    if (!m_counts.settingsSaveFailed && !m_config.save()) {
        m_counts.settingsSaveFailed = true;
        log(QStringLiteral("設定ファイルを保存できませんでした"));
    }
    // An earlier failure keeps its own code; only a success is turned into rc::Failed.
    if (m_counts.settingsSaveFailed && result == 0)
        result = rc::Failed;
    unlockFolder();
    // Sent after the folder is unlocked, so a receiver does not run under this engine's lock.
    m_sink->settingsChanged();
    m_running = false;
    return result;
}

// Opens the delivery and waits until its files are there. Returns 0 when reading can start,
// otherwise rc::NothingFound, rc::Cancelled, rc::Failed, rc::Unexpected or ImportStopped. The link
// is left open in each case; the caller closes it.
int ImportEngine::download(const QString &dataSpec, const QString &fromTime, int option)
{
    operation((central() ? QStringLiteral("JVLink - JVOpen実行(") : QStringLiteral("NVLink - NVOpen実行(")) + dataSpec
        + QStringLiteral(")"));
    log(QString());
    log(QStringLiteral("> ダウンロード開始"));
    // Forgets a cancel from an earlier run. Only requests made from here on count, both for the
    // wait below and for the reading that follows.
    m_cancel = 0;
    int readCount = 0, downloadCount = 0;
    int result;
    try {
        (void)m_link.init(dataLinkSoftwareId(m_family)); // a failed start shows in the open that follows
        // Cleared so that a failed open cannot leave the stamp of an earlier delivery behind.
        // accumulatedImport stores the value that open() fills in, once the records are in place.
        m_lastFileStamp.clear();
        result = m_link.open(dataSpec, fromTime, option, &readCount, &downloadCount, &m_lastFileStamp);
        // Kept for readAccumulated, where it limits how many unreadable files may be passed over.
        m_filesToRead = readCount;
    } catch (const std::exception &e) {
        if (central()) {
            if (m_log)
                m_log->write(QStringLiteral("蓄積系ダウンロード 例外発生"));
            (void)m_link.init(dataLinkSoftwareId(m_family)); // a reset: the exception is what is reported
        } else {
            if (m_log)
                m_log->write(QStringLiteral("蓄積系ダウンロード　例外発生：リターンコード：%1").arg(rc::Unexpected));
            log(QStringLiteral("> 蓄積系ダウンロード　例外発生：%1").arg(rc::Unexpected));
        }
        Q_UNUSED(e);
        return rc::Unexpected;
    }
    m_sink->downloadProgress(0, downloadCount);
    if (result == 0 && downloadCount > 0) {
        // With 5 files announced, a status of 3 is reported and waited on again, 5 ends the loop
        // with result still 0, and 6 is a failure. A negative status becomes the result and is
        // mapped below.
        for (bool first = true;; first = false) {
            // Wait between status calls while keeping the window alive; the
            // first call goes at once, as the control may have the files already.
            QDeadlineTimer wait(first ? 0 : m_pollMs);
            // The body runs at least once, so events are handled and a cancel is seen even when
            // the first wait is zero.
            do {
                pumpEvents();
                if (m_cancel == 9)
                    break;
                // Sleeps in slices of at most 10 ms, so a cancel is noticed quickly: a remaining
                // wait of 25 ms becomes about 10, 10 and 5.
                if (!wait.hasExpired())
                    QThread::msleep(static_cast<unsigned long>(qMin<qint64>(10, wait.remainingTime())));
            } while (!wait.hasExpired());
            // Tested again because the break above leaves only the inner loop.
            if (m_cancel == 9) {
                m_link.cancel();
                log(QStringLiteral("> ダウンロード キャンセル"));
                result = rc::Cancelled;
                break;
            }
            const int done = m_link.status();
            if (done < 0) {
                result = done;
                break;
            }
            if (done < downloadCount) {
                m_sink->downloadProgress(done, downloadCount);
                continue;
            }
            if (done == downloadCount) {
                m_sink->downloadProgress(downloadCount, downloadCount);
                break;
            }
            result = rc::Failed; // more files than announced: the control is confused
            break;
        }
    } else if (result == 0) {
        m_sink->downloadProgress(1, 1);
    }
    // Narrows the control's codes to the few that the caller tells apart. -1 means no new data,
    // which is not an error. The control's own text is logged only for stopping errors; for other
    // failures the caller logs the mapped code.
    int mapped;
    if (result == 0)
        mapped = 0;
    else if (result == -1)
        mapped = rc::NothingFound;
    else if (result == rc::Cancelled)
        mapped = rc::Cancelled;
    else if (isDataLinkStoppingError(result)) {
        log(QStringLiteral("> ダウンロード・エラー：") + codeText(result));
        mapped = ImportStopped;
    } else
        mapped = rc::Failed;
    log(QStringLiteral("> ダウンロード終了"));
    return mapped;
}

// A failing close is logged but does not change the result, since the records have been dealt with
// by then.
void ImportEngine::closeLink()
{
    const int code = m_link.close();
    if (code != 0 && m_log)
        m_log->error(code, central() ? QStringLiteral("JV-Link JVClose()") : QStringLiteral("NV-Link NVClose()"),
            QStringLiteral("終了エラー"), codeText(code));
}

// The order carries the guarantee: tables committed, day files flushed, quarantine synced, then
// the stamp stored and saved. Moving the stamp earlier would let a failure skip records for good,
// as the next normal import starts from it.
int ImportEngine::accumulatedImport(const QString &dataSpec, const QString &fromTime, int option)
{
    // Reset before the lock is tried, so a busy folder reports zero counts and not those of the
    // last run.
    m_counts = ImportCounts();
    if (const int locked = lockFolder(); locked != rc::Ok)
        return locked;
    // Declared before Release and therefore destroyed after it: the statements are released while
    // the folder is still locked. Both stand outside the try block, so they also act after an
    // exception has been handled.
    struct Unlock
    {
        ImportEngine *engine;
        ~Unlock() { engine->unlockFolder(); }
    } unlock { this };
    // Statements kept from file to file must not outlive the run: the
    // connections may be closed and their files replaced after it.
    struct Release
    {
        TRecordTables &tables;
        ~Release() { tables.releaseStatements(); }
    } release { m_tables };
    try {
        m_sink->statusPanel(1, QStringLiteral("データ種別：") + dataSpec + QStringLiteral("を処理中"));
        log(QString());
        log(QStringLiteral("データ種別：") + dataSpec);
        const int downloaded = download(dataSpec, fromTime, option);
        int readResult = 0;
        if (downloaded == 0) {
            // The day files go in place together, before the stamp can move past their records.
            m_tables.setDeferDayFiles(true);
            // Cancelled or failed readings still reach the flush below, because the batches
            // committed until then have day files as well. The reading's own code wins over a
            // failed flush.
            readResult = readAccumulated();
            m_tables.setDeferDayFiles(false);
            if (m_tables.flushDayFiles() != 0 && readResult == 0)
                readResult = rc::Failed;
        }
        // Comes before the results are looked at, so a failed open or a cancelled download is
        // closed as well.
        closeLink();
        if (downloaded == ImportStopped || downloaded == rc::Unexpected) {
            log(QStringLiteral("処理を中止します"));
            return downloaded;
        }
        // No new data counts as success, and the stamp stays where it was.
        if (downloaded == rc::NothingFound) {
            log(QStringLiteral("新規データはありません"));
            return 0;
        }
        if (downloaded != 0) {
            log(QStringLiteral("ダウンロードできませんでした"));
            log(QStringLiteral("ダウンロード・エラーコード = %1").arg(downloaded));
            return downloaded == rc::Cancelled ? rc::Cancelled : rc::Failed;
        }
        // Also reached when only single files were passed over: the others are committed, but the
        // stamp stays, so the refused files are asked for again.
        if (readResult != 0) {
            log(QStringLiteral("DBに反映されなかったデータがあります"));
            log(QStringLiteral("読込処理エラーコード = %1").arg(readResult));
            return readResult == rc::Cancelled ? rc::Cancelled : rc::Failed;
        }
        // Records set aside must be on disk before the stamp moves past their files.
        if (m_counts.quarantined > 0 && !m_quarantine->sync()) {
            log(QStringLiteral("DBに反映されなかったデータがあります"));
            log(QStringLiteral("隔離ファイルに書き込めません ： ") + m_quarantine->errorString());
            return rc::Failed;
        }
        if (m_counts.quarantined > 0)
            log(QStringLiteral("DBに反映できないレコードを隔離しました ： %1件 （%2）")
                    .arg(m_counts.quarantined)
                    .arg(m_counts.quarantinePath));
        else
            log(QStringLiteral("全件DBに反映されました"));
        // Without a stamp from the control the stored one is kept, because an empty value would
        // lose the starting point of the next import.
        if (!m_lastFileStamp.isEmpty())
            storeStamp(m_lastFileStamp);
        if (!m_config.save()) {
            m_counts.settingsSaveFailed = true;
            log(QStringLiteral("設定ファイルを保存できませんでした"));
            return rc::Failed;
        }
        return 0;
    } catch (const std::exception &e) {
        if (m_log)
            m_log->error(rc::Unexpected,
                central() ? QStringLiteral("FormJVLink - ImportJVData") : QStringLiteral("FormNVLink - ImportNVData"),
                QStringLiteral("Exception"), QString::fromLocal8Bit(e.what()));
        log(QStringLiteral("DBに反映されなかったデータがあります"));
        return rc::Failed;
    }
}

// Reading follows the codes of read(): positive is a record, -1 the end of a file, 0 the end of
// the delivery, other negatives an error. Tables are open exactly while openKind is set. They are
// committed at the end of a file, on a change of kind and after each full commit unit. Returns 0
// only if no file was passed over.
int ImportEngine::readAccumulated()
{
    log(QStringLiteral("> 読込処理開始"));
    // At least 1, so the progress range is not empty: a delivery of 800 bytes would divide to 0.
    // Each file's size is rounded down separately, hence the clamp at each report and the jump to
    // full at the end.
    const qint64 totalKb = qMax<qint64>(1, m_link.totalReadFileSize() / 1000);
    qint64 readKb = 0;
    qint64 readTotal = 0;
    qint64 inFile = 0;
    // Records stored since the tables were last opened; closeOpen sets it back to 0.
    int pending = 0;
    bool fileStart = true;
    bool kindSeen = false; // a record of a known shape was seen in this file
    int fileFailure = 0; // the read error of a file that was passed over
    QByteArray openKind; // as the record holds it
    QString fileName;
    QByteArray record;
    m_sink->readProgress(0, totalKb);
    m_sink->counters(0, 0);

    // Leaves the current file without counting its records as read. The size is added before
    // skip(), while the link is still on that file.
    auto skipFile = [&](const QString &kind) {
        log(QStringLiteral("> ") + fileName + QStringLiteral(" (") + kind + QStringLiteral(") スキップ"));
        readKb += m_link.currentReadFileSize() / 1000;
        m_link.skip();
        m_sink->readProgress(qMin(readKb, totalKb), totalKb);
        ++m_counts.skippedFiles;
        fileStart = true;
    };
    // Does nothing when no tables are open, so error paths can call it freely. openKind is cleared
    // even if the close fails, so the same tables are not closed twice. With commit false, the
    // records since the last commit are given up.
    auto closeOpen = [&](bool commit) -> int {
        if (openKind.isEmpty())
            return 0;
        const int closed = m_tables.closeTables(QString::fromLatin1(openKind), commit);
        openKind.clear();
        pending = 0;
        return closed;
    };
    // Counts and logs only. The callers have already closed the tables, or could not open them.
    auto stopOnError = [&](int code) {
        ++m_counts.errors;
        log(QStringLiteral("> %1 %2件目でエラー").arg(fileName).arg(inFile));
        return code;
    };

    ThrottledEventPump pump;
    for (;;) {
        pump();
        // Drops the unfinished batch; batches committed earlier stay. The stamp does not move, so
        // the next import delivers these records again.
        if (m_cancel == 9) {
            closeOpen(false);
            log(QStringLiteral("> 読込処理 キャンセル"));
            return rc::Cancelled;
        }
        const int got = m_link.read(&record, &fileName);
        // The length is limited because first() must not go beyond the data, and a record may be a
        // single byte. The view points into record and is valid only until that changes.
        if (got > 0) {
            // Compared as bytes: a text of the kind is made only when the tables change.
            const QByteArrayView kindBytes = QByteArrayView(record).first(qMin<qsizetype>(2, record.size()));
            if (fileStart) {
                fileStart = false;
                kindSeen = false;
                m_sink->statusPanel(2, fileName);
                inFile = 0;
                // Counts file starts: files 1 to 99 pass, and the hundredth makes 100 > 99 and
                // refreshes before its first record is stored. Open tables are committed and
                // statements released first, since both depend on the connections being closed.
                if (++m_filesSinceRefresh > FilesPerRefresh) {
                    if (const int closed = closeOpen(true); closed != 0)
                        return stopOnError(closed);
                    m_tables.releaseStatements();
                    m_dm.closeRaceAndRunners();
                    m_dm.reopenRaceAndRunners();
                    m_filesSinceRefresh = 0;
                }
            }
            // Counted from 1 and before any check, so the number in the log and the quarantine
            // file is the record's position in its file.
            ++inFile;
            ++m_counts.records;
            m_sink->counters(readTotal, inFile);
            if (!m_tables.handlesKind(kindBytes)) {
                // The service delivers one kind per file: an unwanted kind at the
                // start of a file leaves the file. Anything else that cannot be
                // read is set aside, never a reason to drop the records after it.
                if (!kindSeen && plausibleKind(record)) {
                    if (const int closed = closeOpen(true); closed != 0)
                        return stopOnError(closed);
                    skipFile(kindOf(record));
                    continue;
                }
                if (m_log)
                    m_log->error(rc::Failed,
                        central() ? QStringLiteral("FormJVLink - ImportJVData")
                                  : QStringLiteral("FormNVLink - ImportNVData"),
                        sjis::toUnicode(sjis::leftBytes(record, 19)), QStringLiteral("レコード種別が不正です"));
                // If the record cannot be set aside it would be lost, so the import stops and the
                // open batch is rolled back.
                if (!quarantine(fileName, inFile, record, QStringLiteral("レコード種別が不正です"))) {
                    closeOpen(false);
                    return stopOnError(rc::Failed);
                }
                continue;
            }
            kindSeen = true;
            // Also true for the first handled record after the end of a file, where openKind is
            // empty; this is how the tables get opened at all.
            if (kindBytes != openKind) {
                // a file that mixes kinds: switch the open tables rather than lose records
                if (const int closed = closeOpen(true); closed != 0)
                    return stopOnError(closed);
                const int opened = m_tables.openTables(kindOf(record));
                if (opened != 0)
                    return stopOnError(opened);
                // A real copy, because kindBytes points into record, whose content the next read
                // replaces.
                openKind = kindBytes.toByteArray();
            }
            const int reflected = m_tables.reflectRecordTaking(record);
            // Changed nothing in the tables, so it does not count towards the commit unit.
            if (reflected == OlderRecord) {
                ++m_counts.olderRecords;
                continue;
            }
            if (reflected != 0) {
                // Only faults of the record itself lead to quarantine. Other codes, and a
                // quarantine that fails, fall through to the rollback, because going on would lose
                // a record that may be good.
                if (reflected == KindNotHandled || m_tables.lastRecordRejected()) {
                    // the record itself is at fault and changed nothing
                    const QString reason = reflected == KindNotHandled ? QStringLiteral("レコード種別が不正です")
                                                                       : m_tables.rejectionReason();
                    if (quarantine(fileName, inFile, record, reason))
                        continue;
                }
                closeOpen(false);
                return stopOnError(reflected);
            }
            // A setting of 0 or less commits after every record. With 500, the 500th stored record
            // closes the tables with a commit and opens them again for the same kind.
            const int commitUnit = qMax(1, static_cast<int>(m_config.CommitKensuJV));
            if (++pending >= commitUnit) {
                // Copied first, because closeOpen clears openKind.
                const QByteArray kindOpen = openKind;
                const int closed = closeOpen(true);
                const int reopened = closed == 0 ? m_tables.openTables(QString::fromLatin1(kindOpen)) : closed;
                if (reopened != 0)
                    return stopOnError(reopened);
                // Set only once the tables are open again; otherwise a later closeOpen would close
                // tables that are not.
                openKind = kindOpen;
            }
        } else if (got == -1) {
            readTotal += inFile;
            readKb += m_link.currentReadFileSize() / 1000;
            m_sink->counters(readTotal, inFile);
            m_sink->readProgress(qMin(readKb, totalKb), totalKb);
            // The file is committed before it is counted and logged as done.
            if (const int closed = closeOpen(true); closed != 0)
                return stopOnError(closed);
            ++m_counts.files;
            log(QStringLiteral("> %1 %2件").arg(fileName).arg(inFile));
            fileStart = true;
        } else if (got == 0) {
            m_sink->readProgress(totalKb, totalKb);
            log(QStringLiteral("> 読込処理終了"));
            // Not 0 if a file was passed over, even though the rest is committed; this keeps the
            // caller from moving the stamp.
            return fileFailure;
        } else {
            ++m_counts.errors;
            const QString detail = m_link.lastErrorDetail();
            if (m_log)
                m_log->write((central() ? QStringLiteral("JVRead()でエラー発生  ")
                                        : QStringLiteral("ExecNVReadChikuseki#NVRead()でエラー発生："))
                    + codeText(got) + (detail.isEmpty() ? QString() : QStringLiteral("  ") + detail));
            log(QStringLiteral("> %1 エラー%2").arg(fileName).arg(got)
                + (detail.isEmpty() ? QString() : QStringLiteral(" ： ") + detail));
            // One file that cannot be read does not hold the later files back;
            // the stamp stays before it, so it is read again next time.
            if (fileReadError(got) && m_counts.refusedFiles < m_filesToRead) {
                // Records read before the error are kept. The limit in the condition makes the
                // loop end even if skip() does not get past the error: with 3 files to read, the
                // fourth refusal stops the import.
                if (const int closed = closeOpen(true); closed != 0)
                    return stopOnError(closed);
                ++m_counts.refusedFiles;
                m_counts.refusedFileReasons
                    << QStringLiteral("%1 ： %2").arg(fileName, detail.isEmpty() ? codeText(got) : detail);
                // With several refused files the last code is returned; the reason for each is in
                // refusedFileReasons.
                fileFailure = got;
                readKb += m_link.currentReadFileSize() / 1000;
                m_link.skip();
                m_sink->readProgress(qMin(readKb, totalKb), totalKb);
                fileStart = true;
                continue;
            }
            // Other errors concern more than one file, so the open batch is rolled back and the
            // control's code is returned as it is.
            closeOpen(false);
            return got;
        }
    }
}

// Reads one real-time delivery with the same read() codes as readAccumulated, but neither opens
// nor commits tables. That is left to the caller, which can keep or discard the delivery as a
// whole. Here an unreadable file ends the reading.
int ImportEngine::readRealtime()
{
    QString fileName;
    QByteArray record;
    qint64 inFile = 0;
    ThrottledEventPump pump;
    for (;;) {
        pump();
        if (m_cancel == 9) {
            log(QStringLiteral("> 読込処理キャンセル"));
            return rc::Cancelled;
        }
        const int got = m_link.read(&record, &fileName);
        if (got > 0) {
            ++inFile;
            const int reflected = m_tables.reflectRealtimeRecord(record);
            // An older record is passed over in silence, since the stored row is newer.
            if (reflected != 0 && reflected != OlderRecord) {
                // A record that cannot be read is set aside; the day's other records still count.
                if ((reflected == KindNotHandled || m_tables.lastRecordRejected())
                    && quarantine(fileName, inFile, record,
                        reflected == KindNotHandled ? QStringLiteral("レコード種別が不正です")
                                                    : m_tables.rejectionReason())) {
                    // Synced at once, because no later step on the real-time path does it.
                    m_quarantine->sync();
                    continue;
                }
                ++m_counts.errors;
                log(QStringLiteral("> 読込処理中にエラー"));
                return rc::Failed;
            }
        } else if (got == -1) {
            log(QStringLiteral("> %1 %2件").arg(fileName).arg(inFile));
            inFile = 0;
        } else if (got == 0) {
            log(QStringLiteral("> 読込処理終了"));
            return 0;
        } else {
            ++m_counts.errors;
            if (m_log)
                m_log->write((central() ? QStringLiteral("JVRead()でエラー発生  ")
                                        : QStringLiteral("ExecNVReadSokuho#NVRead()でエラー発生："))
                    + codeText(got));
            log(QStringLiteral("> 読込処理中にエラー"));
            return rc::Failed;
        }
    }
}

// Only opens the request; the caller has to call closeLink() whatever the result. An exception is
// returned as rc::Unexpected, so callers need to test only for a code other than 0.
int ImportEngine::realtimeRequest(const QString &dataSpec, const QString &key)
{
    if (m_log)
        m_log->write(
            QStringLiteral("速報系ダウンロード実行（") + dataSpec + QStringLiteral(",") + key + QStringLiteral("）"));
    // Each request starts uncancelled, so a cancel stops the request in progress and not the ones
    // after it.
    m_cancel = 0;
    try {
        (void)m_link.init(dataLinkSoftwareId(m_family)); // a failed start shows in the open that follows
        return m_link.rtOpen(dataSpec, key);
    } catch (const std::exception &) {
        if (m_log)
            m_log->write(central()
                    ? QStringLiteral("速報系ダウンロード 例外発生")
                    : QStringLiteral("速報系ダウンロード　例外発生：リターンコード：%1").arg(rc::Unexpected));
        if (central())
            (void)m_link.init(dataLinkSoftwareId(m_family)); // a reset: the exception is what is reported
        return rc::Unexpected;
    }
}

// Fetches one data type for one day, all or nothing. The key is the plain date, 5 January 2024
// giving "20240105". The process text is used only to label an exception in the error log.
int ImportEngine::realtimeDay(const QString &dataSpec, const QDate &date, const QString &process)
{
    const QString key = date.toString(QStringLiteral("yyyyMMdd"));
    try {
        const int opened = realtimeRequest(dataSpec, key);
        int result;
        // Counts as success, and the tables are not opened at all.
        if (opened == -1) {
            result = 0; // nothing delivered yet
        } else if (opened != 0) {
            result = rc::Failed;
        } else {
            if (m_tables.openRealtimeTables() != rc::Ok) {
                // Logged there; what was begun is rolled back and nothing is read.
                (void)m_tables.closeRealtimeTables(false);
                result = rc::Failed;
            } else {
                // The commit depends on the complete reading: a cancel or an error at the last
                // record rolls back the whole delivery.
                const int read = readRealtime();
                // A failed commit loses the records read: that is a failure, not a success.
                const int closed = m_tables.closeRealtimeTables(read == 0);
                result = (read == 0 && closed == rc::Ok) ? 0 : rc::Failed;
            }
        }
        closeLink();
        return result;
    } catch (const std::exception &e) {
        closeLink();
        if (m_log)
            m_log->error(rc::Unexpected, process, QStringLiteral("開催日 = ") + key, QString::fromLocal8Bit(e.what()));
        return rc::Unexpected;
    }
}

int ImportEngine::realtimeEntries(const QDate &date)
{
    return realtimeDay(QStringLiteral("0B15"), date,
        central() ? QStringLiteral("FormJVLink - 速報レース情報取得0B15")
                  : QStringLiteral("FormNVLink - 速報レース情報取得0B15"));
}

int ImportEngine::realtimeResults(const QDate &date)
{
    return realtimeDay(QStringLiteral("0B12"), date,
        central() ? QStringLiteral("FormJVLink - 速報レース情報取得")
                  : QStringLiteral("FormNVLink - 速報レース情報取得"));
}

int ImportEngine::realtimeMeeting(const QDate &date)
{
    return realtimeDay(QStringLiteral("0B14"), date,
        central() ? QStringLiteral("FormJVLink - 速報開催情報取得") : QStringLiteral("FormNVLink - 速報開催情報取得"));
}

// Fetches the day's parts in a fixed order and writes the day last. The first part that fails ends
// the method, so a day with a missing part is not written; parts already committed stay in the
// tables.
int ImportEngine::realtimeDayData(const QDate &date)
{
    if (m_log)
        m_log->write(QStringLiteral("速報開催情報取得メソッド"));
    try {
        // The day's folder is made again when the day is written, which reports a failure.
        (void)m_tables.startRealtimeDay(date);
        // Only the local racing family fetches the entries here; the central one starts with the
        // results.
        if (!central()) {
            const int entries = realtimeEntries(date);
            if (entries != 0) {
                if (m_log)
                    m_log->write(QStringLiteral("速報レース情報(出走馬名表～）取得エラー"));
                m_sink->autoDriveReport(QStringLiteral("速報レース情報(出走馬名表～）取得エラー：%1").arg(entries));
                return rc::Failed;
            }
        }
        const int results = realtimeResults(date);
        if (results != 0) {
            if (m_log)
                m_log->write(QStringLiteral("速報レース情報(成績確定後）取得エラー"));
            m_sink->autoDriveReport(QStringLiteral("速報レース情報(成績確定後）取得エラー：%1").arg(results));
            return rc::Failed;
        }
        const int meeting = realtimeMeeting(date);
        if (meeting != 0) {
            if (m_log)
                m_log->write(QStringLiteral("速報開催情報(一括)取得エラー"));
            m_sink->autoDriveReport(QStringLiteral("速報開催情報(一括)取得エラー：%1").arg(meeting));
            return rc::Failed;
        }
        // Having nothing to write is a success, as a day may have no data yet.
        const int written = m_tables.writeRealtimeDay(date);
        return written == 0 || written == rc::NothingFound ? 0 : rc::Failed;
    } catch (const std::exception &e) {
        if (m_log)
            m_log->error(rc::Unexpected,
                central() ? QStringLiteral("FormJVLink - 速報データ取得")
                          : QStringLiteral("FormNVLink - 速報データ取得（RequestSokuhoInfo）"),
                QStringLiteral("開催日 = ") + date.toString(QStringLiteral("yyyyMMdd")),
                QString::fromLocal8Bit(e.what()));
        return rc::Unexpected;
    }
}

// The key is date, course and a two-digit race number: 5 January 2024, course "05" and race 7 give
// "202401050507". Unlike realtimeDay, a failed open returns its code unchanged, so the caller can
// see -1 for nothing delivered.
int ImportEngine::realtimeOdds(const QString &course, int raceNo, const QDate &date)
{
    if (m_log)
        m_log->write(QStringLiteral("速報オッズ取得メソッド"));
    const QString key = date.toString(QStringLiteral("yyyyMMdd")) + course
        + QStringLiteral("%1").arg(raceNo, 2, 10, QLatin1Char('0'));
    try {
        const int opened = realtimeRequest(QStringLiteral("0B30"), key);
        int result = opened;
        if (opened == 0) {
            // Lines of an earlier request must not be saved together with this one's.
            m_tables.clearOddsLines();
            result = readRealtime();
            // Saves what was read even when the reading broke off. The reading's code is kept, and
            // a failed save counts only after a complete reading.
            const int saved = m_tables.saveOddsLines();
            if (result == 0 && saved != 0)
                result = rc::Failed;
        }
        closeLink();
        return result;
    } catch (const std::exception &e) {
        closeLink();
        if (m_log)
            m_log->error(rc::Unexpected,
                central() ? QStringLiteral("FormJVLink - 速報オッズ取得")
                          : QStringLiteral("FormNVLink - 地方速報オッズ取得"),
                QStringLiteral("Key = ") + key, QString::fromLocal8Bit(e.what()));
        return rc::Failed;
    }
}

// Logs in with the configured account and notes the login in the settings object on success only.
// A -202 is answered by one logout and one more attempt; a second -202 is returned like any other
// error.
int ImportEngine::betLogin()
{
    const RakutenAccount &account = m_config.rakutenAccount;
    m_link.setParentWindow(m_parentWindow);
    int result = m_link.betLogin(account.userId, account.password);
    if (result == -202) {
        // a login of an earlier session is still open: close it; the new login's result decides
        (void)m_link.betLogout();
        m_link.setParentWindow(m_parentWindow);
        result = m_link.betLogin(account.userId, account.password);
    }
    pumpEvents();
    if (result == 0) {
        m_config.umaConnLoginOpen = true;
        // The details are copied, so the open login stays known even if the configured account is
        // edited during the session.
        m_config.umaConnLoginAccount = UmaConnLogin { account.userId, account.password, account.anshoNo };
    }
    return result;
}

// Tries the given account once, without the logout and retry above, and leaves the noted login
// state as it is.
int ImportEngine::betLogin(const QString &account, const QString &password)
{
    m_link.setParentWindow(m_parentWindow);
    const int result = m_link.betLogin(account, password);
    pumpEvents();
    return result;
}

// The login is forgotten even if the control reports an error; the code is still returned for the
// caller to judge.
int ImportEngine::betLogout()
{
    m_link.setParentWindow(m_parentWindow);
    const int result = m_link.betLogout();
    pumpEvents();
    m_config.umaConnLoginOpen = false;
    m_config.umaConnLoginAccount = UmaConnLogin();
    return result;
}

// Does not log in by itself, unlike deposit(). A failure is logged here and its code passed on
// unchanged.
int ImportEngine::bet(
    const QString &accountCode, const QString &betText, QString *resultText, int *out1, int *out2, int *out3)
{
    m_link.setParentWindow(m_parentWindow);
    const int result = m_link.bet(accountCode, betText, 1, resultText, out1, out2, out3);
    pumpEvents();
    if (result != 0 && m_log)
        m_log->write(QStringLiteral("楽天投票エラー エラーコード=%1").arg(result));
    return result;
}

// A complete session of its own: login, deposit, logout. If the login fails, its code is returned
// and no deposit is tried. Because of the logout, a login that was open before the call is closed
// afterwards.
int ImportEngine::deposit()
{
    const int login = betLogin();
    if (login != 0)
        return login;
    m_link.setParentWindow(m_parentWindow);
    const int result = m_link.betDeposit();
    pumpEvents();
    // Logging out tidies up: the deposit's result is what the caller acts on, and the login is forgotten
    // either way.
    (void)betLogout();
    return result;
}

} // namespace mirvek
