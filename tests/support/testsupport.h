#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "testpaths.h"

namespace mirvek::test {

/** A fresh, empty program folder that is removed when the object goes away. */
class TempProgramFolder
{
public:
    TempProgramFolder();
    QString path() const { return m_dir.path(); }
    /** Absolute path of a file or folder below the program folder ("/" separated). */
    QString filePath(const QString &relative) const;
    /** Writes bytes to a file below the folder, creating parent folders. */
    void writeFile(const QString &relative, const QByteArray &bytes) const;
    QByteArray readFile(const QString &relative) const;

private:
    QTemporaryDir m_dir;
};

/** Path of a fixture below tests/data. */
QString testDataPath(const QString &relative);
/** Path of a program built next to the tests (mirvek-cli, mirvek-feedgen). */
QString builtProgramPath(const QString &name);
/** Shift-JIS bytes of a text (test convenience). */
QByteArray sjis(const QString &text);
/** Runs a program of this build: its exit code, or -1 when it crashed or ran over two minutes. */
int runBuiltProgram(const QString &name, const QStringList &args, QByteArray *out = nullptr, QByteArray *err = nullptr);
/**
 * Fills a fresh program folder through the programs a user runs: init,
 * generated central racing from..to (YYYYMMDD) on the given courses, import,
 * and a usable blend (ARW 60, NPQ 40). False with *problem when a step failed.
 */
bool makeGeneratedWorld(
    const QString &home, const QString &from, const QString &to, const QString &courses, QString *problem = nullptr);

/**
 * The same with realTimeDay (YYYYMMDD) delivered as a real-time day and the
 * import run as of importClock (YYYYMMDDhhmm): the folder as it stands on
 * that morning, its card imported and nothing later.
 */
bool makeRealTimeWorld(const QString &home, const QString &from, const QString &to, const QString &courses,
    const QString &realTimeDay, const QString &importClock, QString *problem = nullptr);

} // namespace mirvek::test
