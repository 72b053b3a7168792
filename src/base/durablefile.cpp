/*
 * Makes file changes last by following them with fsync: on the file for its bytes, on the folder
 * for a newly made name. POSIX treats the two separately, so an append that creates its file syncs
 * both.
 */
#include "base/durablefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace mirvek {

bool appendDurably(const QString &path, QByteArrayView data, QString *error)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        if (error)
            *error = QStringLiteral("フォルダを作成できません ： %1").arg(info.absolutePath());
        return false;
    }
    // Asked before the open, which creates the file and would hide that it was missing.
    const bool created = !info.exists();
    QFile file(path);
    // Unbuffered hands the bytes to the system in write(), so the fsync after it covers them.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        if (error)
            *error = file.errorString();
        return false;
    }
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
    // WriteOnly alone would empty the file before resize() could keep its first bytes.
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
