#pragma once

#include <QString>

#include <memory>

class QLockFile;

namespace mirvek {

/**
 * The lock of the voting log's day files: the sorting step holds it while it
 * appends to day files, and the voting history while it rewrites one, so a
 * rewrite never loses a line appended underneath it. It is a lock file in the
 * log folder (not matched by the drop-file patterns); a lock left by a process
 * that died is taken over. Nobody waits for it: a rewrite that finds it taken
 * is simply left for the next time.
 */
class VotingLogLock
{
public:
    explicit VotingLogLock(const QString &logFolder);
    ~VotingLogLock();
    VotingLogLock(const VotingLogLock &) = delete;
    VotingLogLock &operator=(const VotingLogLock &) = delete;

    /** Takes the lock without waiting; false when another holder has it or the folder is missing. */
    bool tryLock();
    void unlock();
    bool isLocked() const;

    static QString fileName() { return QStringLiteral("tohyolog.lock"); }

private:
    std::unique_ptr<QLockFile> m_file;
};

} // namespace mirvek
