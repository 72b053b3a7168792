/*
 * Writes through a QSaveFile, so the target changes only when the finished temporary file is
 * renamed over it, and reads a file into memory in one go.
 */
#include "base/atomicfile.h"

#include "base/durablefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace mirvek {

bool writeFileAtomic(const QString &path, QByteArrayView data, QString *error)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        if (error)
            *error = QStringLiteral("フォルダを作成できません ： %1").arg(info.absolutePath());
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.write(data.data(), data.size()) != data.size()) {
        if (error)
            *error = file.errorString();
        // Discards the temporary file and leaves the target as it was.
        file.cancelWriting();
        return false;
    }
    // Nothing is replaced before this call, and a failure here still keeps the old file.
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The rename is durable only once the folder's entry is on disk too.
    syncFolder(info.absolutePath());
    return true;
}

bool readWholeFile(const QString &path, QByteArray *data, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        // Clears what the caller's buffer held before, so old bytes cannot pass for this file's
        // content.
        data->clear();
        return false;
    }
    *data = file.readAll();
    return true;
}

} // namespace mirvek
