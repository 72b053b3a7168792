/*
 * Lets one writer at a time work on a folder by means of a QLockFile. acquire() tries the lock
 * without blocking and pauses between tries through a clock, m_held records success, and release()
 * or the destructor gives the lock back. writerRunning() finds out by briefly trying the lock
 * itself.
 */
#include "app/programfolderlock.h"

#include <QDir>
#include <QLockFile>

#include "base/clock.h"

namespace mirvek {

namespace {

constexpr qint64 RetryStepMs = 100;

} // namespace

ProgramFolderLock::ProgramFolderLock(const QString &programFolder)
    : m_file(std::make_unique<QLockFile>(lockFilePath(programFolder)))
{
    // A writer may work for a long time: only a dead holder makes the lock stale.
    m_file->setStaleLockTime(0);
}

ProgramFolderLock::~ProgramFolderLock()
{
    release();
}

QString ProgramFolderLock::lockFilePath(const QString &programFolder)
{
    return QDir(programFolder).filePath(QStringLiteral("mirvek-db.lock"));
}

QString ProgramFolderLock::busyMessage()
{
    return QStringLiteral("別の処理がデータベースを更新中です");
}

bool ProgramFolderLock::acquire(qint64 waitMs, Clock *clock)
{
    if (m_held)
        return true;
    m_error.clear();
    SystemClock systemClock;
    Clock &time = clock ? *clock : systemClock;
    const QDateTime until = time.now().addMSecs(waitMs);
    for (;;) {
        // Tried before the deadline is checked, so a waitMs of 0 still gets one attempt.
        if (m_file->tryLock(0)) {
            m_held = true;
            return true;
        }
        // Waiting helps only against another holder; other errors end the loop at once.
        if (m_file->error() != QLockFile::LockFailedError) {
            m_error = QStringLiteral("ロックファイルを作成できません ： %1")
                          .arg(QDir::toNativeSeparators(m_file->fileName()));
            return false;
        }
        const qint64 left = time.now().msecsTo(until);
        if (left <= 0) {
            m_error = busyMessage();
            return false;
        }
        // With 30 ms left this waits 30, not 100, and one last try follows.
        time.wait(qMin(left, RetryStepMs));
    }
}

void ProgramFolderLock::release()
{
    if (!m_held)
        return;
    m_file->unlock();
    m_held = false;
}

bool ProgramFolderLock::writerRunning(const QString &programFolder)
{
    QLockFile probe(lockFilePath(programFolder));
    probe.setStaleLockTime(0);
    if (probe.tryLock(0)) {
        probe.unlock();
        return false;
    }
    return probe.error() == QLockFile::LockFailedError;
}

} // namespace mirvek
