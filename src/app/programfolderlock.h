#pragma once

#include <QString>

#include <memory>

class QLockFile;

namespace mirvek {

class Clock;

/** Result code of a writer that found another writer at work on the program folder. */
inline constexpr int FolderBusy = -908;

/**
 * The one-writer-at-a-time lock of a program folder: every process or screen
 * that changes the race database or its day files (imports, the race-day run,
 * compaction, record deletion) holds it while it writes, so two writers never
 * meet inside the database. It is a lock file in the program folder; a lock
 * left by a process that died is taken over.
 *
 * Readers (backtests, the race command, the simulation screen) do not take it;
 * they ask writerRunning() and refuse to total a half-written period.
 */
class ProgramFolderLock
{
public:
    explicit ProgramFolderLock(const QString &programFolder);
    ~ProgramFolderLock();
    ProgramFolderLock(const ProgramFolderLock &) = delete;
    ProgramFolderLock &operator=(const ProgramFolderLock &) = delete;

    /**
     * Takes the lock, trying again for up to waitMs of the clock's time while
     * events run (no clock: the system clock). False when another writer still
     * holds it then, or the lock file cannot be made (see errorString()).
     */
    bool acquire(qint64 waitMs = DefaultWaitMs, Clock *clock = nullptr);
    void release();
    bool isHeld() const { return m_held; }
    /** Why acquire() failed: the busy message, or the file error. */
    QString errorString() const { return m_error; }

    /** True while another process or object holds the lock of the folder. */
    static bool writerRunning(const QString &programFolder);
    /** Path of the lock file. */
    static QString lockFilePath(const QString &programFolder);
    /** "別の処理がデータベースを更新中です" */
    static QString busyMessage();

    /** How long a writer waits for another one before it refuses. */
    static constexpr qint64 DefaultWaitMs = 5000;

private:
    std::unique_ptr<QLockFile> m_file;
    bool m_held = false;
    QString m_error;
};

} // namespace mirvek
