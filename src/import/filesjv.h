#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "base/batchedreplace.h"

namespace mirvek {

class TErrorLog;

/**
 * Writes the data-mining predictions (DM and TM records) into the index
 * store's day files of the items MINTIM and MINOPP: one 360-byte
 * ARROW-family record per race, overwritten in place when the race is
 * already in the file. The caller groups the records of one day and kind:
 * openFiles with the first record, reflectRecord for each, then sortFiles and
 * closeFiles.
 */
class TFilesJV
{
public:
    using Clock = std::function<QDateTime()>;

    static constexpr int RecordLength = 360;
    /** A record kind that this class does not handle. */
    static constexpr int KindNotHandled = -903;
    /** No day file can be named from the record. */
    static constexpr int NoFileName = -2;

    /** log may be null (nothing is logged then). */
    TFilesJV(const QString &programFolder, TErrorLog *log, Clock clock = {});
    ~TFilesJV();
    TFilesJV(const TFilesJV &) = delete;
    TFilesJV &operator=(const TFilesJV &) = delete;

    /**
     * Opens the day file of the record's kind and date (created empty when
     * missing) and makes that kind the current one. 0, KindNotHandled,
     * NoFileName or rc::Failed (logged).
     */
    [[nodiscard]] int openFiles(QByteArrayView firstRecord);
    /**
     * Writes the race of a DM or TM record into the open file of its kind.
     * Races dated after tomorrow are ignored (0). 0, KindNotHandled or
     * rc::Failed (logged, with the record as a plain line).
     */
    [[nodiscard]] int reflectRecord(QByteArrayView record);
    /** Sorts the records of the current kind's file as text; 0 or rc::Failed. */
    [[nodiscard]] int sortFiles();
    /**
     * While on, sorted day files are written beside their place and put there
     * together by flushDayFiles(), with one flush to disk for all of them;
     * sortFiles() then ends the writes to the file until it is opened again.
     */
    void setDeferDayFiles(bool defer) { m_deferDayFiles = defer; }
    /** Puts the deferred day files in place, durably; 0 or rc::Failed (logged). */
    [[nodiscard]] int flushDayFiles();
    /** Releases the file of the current kind. */
    void closeFiles();
    /** Forgets the loaded 充足率 lines. */
    void reset();

    /** Current-day mode takes the 充足率 lines from the "newdata" folder. */
    void setCurrentDayMode(bool on) { m_currentDay = on; }
    bool currentDayMode() const { return m_currentDay; }
    /** Set when a race had no 充足率 line (or the file was missing). */
    bool jusokuMissing() const { return m_jusokuMissing; }
    void clearJusokuMissing() { m_jusokuMissing = false; }

    /** Day file of a DM or TM record; empty when none can be named. */
    QString dayFilePath(QByteArrayView record) const;

private:
    enum Slot { DM = 0, TM = 1, None = -1 };
    static Slot slotOf(QByteArrayView record);

    [[nodiscard]] int writeRecord(Slot slot, QByteArrayView record, const QByteArray &built);
    bool buildRecord(Slot slot, QByteArrayView record, QByteArray *out, QString *process);
    void loadJusoku(const QString &yearFolder);
    QByteArray jusokuBlock(const QByteArray &key);
    void logFailure(const QString &process, QByteArrayView record, const QString &content);

    QString m_programFolder;
    TErrorLog *m_log;
    Clock m_clock;
    Slot m_kind = None;
    QDate m_today; ///< the clock's date when the current file was opened
    std::unique_ptr<QFile> m_files[2];
    // Where each race's record sits in the open file, read from the file at
    // the first write (empty until then): a day's records are found without
    // reading it again.
    std::optional<QHash<QByteArray, qint64>> m_positions[2];
    bool m_deferDayFiles = false;
    BatchedReplace m_dayFiles;
    bool m_currentDay = false;
    QString m_jusokuYear; // year folder of the loaded lines; empty when none loaded
    bool m_jusokuLoaded = false;
    QHash<QByteArray, QByteArray> m_jusoku;
    bool m_jusokuMissing = false;
};

} // namespace mirvek
