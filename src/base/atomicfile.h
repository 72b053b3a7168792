#pragma once

#include <QByteArrayView>
#include <QString>

namespace mirvek {

/**
 * Replaces a whole file: writes to a temporary file beside it, flushes and
 * renames it over the target, so a crash leaves the old or the new file and
 * never half of one. Creates the parent folder. On failure the target is
 * untouched and *error (when given) says why.
 */
bool writeFileAtomic(const QString &path, QByteArrayView data, QString *error = nullptr);

/** Reads a whole file; false (and empty data) when it cannot be opened. */
bool readWholeFile(const QString &path, QByteArray *data, QString *error = nullptr);

} // namespace mirvek
