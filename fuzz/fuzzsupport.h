#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace mirvek::fuzz {

/** The input as bytes (a deep copy: the fuzzer's buffer must not outlive the call). */
inline QByteArray bytesOf(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

/** A Qt application object for targets whose code needs one (event loop, application paths). */
inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "mirvek-fuzz";
    static char *argv[] = { name, nullptr };
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

/** A folder that lives as long as the fuzz run. */
inline const QString &scratchFolder()
{
    static QTemporaryDir dir;
    static const QString path = dir.isValid() ? dir.path() : QString();
    if (path.isEmpty()) {
        std::fprintf(stderr, "no temporary folder\n");
        std::abort();
    }
    return path;
}

/** Writes the input to a file (plainly: a fuzz run writes thousands a second). */
inline void writeScratch(const QString &path, const uint8_t *data, size_t size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || f.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) != static_cast<qint64>(size)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

/** Stops the run with a report that libFuzzer records as a crash. */
[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

} // namespace mirvek::fuzz
