/*
 * Changes files so that the new bytes reach the disk, using POSIX calls beside Qt's file classes.
 * Appending and truncating each open, change and fsync the file within one call, and an append
 * that finds no file also syncs the folder. writePieces only hands bytes to the descriptor;
 * syncing them is left to its caller.
 */
#include "base/durablefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace mirvek {

bool appendDurably(const QString &path, QByteArrayView data, QString *error)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        if (error)
            *error = QStringLiteral("フォルダを作成できません ： %1").arg(info.absolutePath());
        return false;
    }
    // Asked before open(), which creates a missing file; afterwards the new folder entry would go
    // unnoticed and unsynced.
    const bool created = !info.exists();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Unbuffered mode passes the bytes straight to the system, so fsync covers them without a
    // flush() first.
    if (file.write(data.data(), data.size()) != data.size() || ::fsync(file.handle()) != 0) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.close();
    if (created)
        syncFolder(info.absolutePath());
    return true;
}

bool truncateDurably(const QString &path, qint64 size, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (!file.resize(size) || ::fsync(file.handle()) != 0) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool writePieces(int fd, iovec *pieces, std::size_t count)
{
    // sysconf gives -1 for no fixed limit; that becomes one piece per call, which still gets
    // through.
    const auto maxPieces = static_cast<std::size_t>(std::max(1L, ::sysconf(_SC_IOV_MAX)));
    std::size_t first = 0;
    while (first < count) {
        ssize_t n = ::writev(fd, pieces + first, static_cast<int>(std::min(count - first, maxPieces)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // A short write ends inside a piece: the rest of it goes next.
        while (first < count && static_cast<std::size_t>(n) >= pieces[first].iov_len)
            n -= static_cast<ssize_t>(pieces[first++].iov_len);
        // With pieces of 4 and 6 bytes and 7 written, n is 3 here: the second piece moves on 3
        // bytes and keeps 3.
        if (n > 0) {
            pieces[first].iov_base = static_cast<char *>(pieces[first].iov_base) + n;
            pieces[first].iov_len -= static_cast<std::size_t>(n);
        }
    }
    return true;
}

bool syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace mirvek
