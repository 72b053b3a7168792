/*
 * Passes each call on to a QLockFile in the log folder; constructing the object takes nothing, and
 * tryLock gives up at once when refused.
 */
#include "autovote/votingloglock.h"

#include <QDir>
#include <QLockFile>

namespace mirvek {

VotingLogLock::VotingLogLock(const QString &logFolder)
    : m_file(std::make_unique<QLockFile>(QDir(logFolder).filePath(fileName())))
{ }

VotingLogLock::~VotingLogLock() = default;

bool VotingLogLock::tryLock()
{
    return m_file->tryLock(0);
}

void VotingLogLock::unlock()
{
    m_file->unlock();
}

bool VotingLogLock::isLocked() const
{
    return m_file->isLocked();
}

} // namespace mirvek
