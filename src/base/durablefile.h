#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstddef>

struct iovec;

namespace mirvek {

/**
 * Writes every byte of the pieces to fd, in as few calls as the system takes
 * (a short write goes on inside its piece; the pieces are changed on the way).
 * False when a write failed.
 */
bool writePieces(int fd, iovec *pieces, std::size_t count);

/**
 * Appends bytes to a file in one write, then flushes and syncs it to disk
 * before returning, so a record that stands for money survives a crash of the
 * process or the machine. Creates the file and its folder when missing. False
 * (with *error) when any step failed; the bytes may then be partly written.
 */
bool appendDurably(const QString &path, QByteArrayView data, QString *error = nullptr);

/** Cuts a file back to `size` bytes and syncs it; false when that failed. */
bool truncateDurably(const QString &path, qint64 size, QString *error = nullptr);

/** Syncs a folder, so that files created, renamed or removed in it stay so. */
bool syncFolder(const QString &folder);

} // namespace mirvek
