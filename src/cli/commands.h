#pragma once

#include <QStringList>

namespace mirvek::cli {

/** Runs one subcommand; the result is the process exit status. */
int run(const QStringList &args);

/** Takes "--name value" out of args; returns the value or def. */
QString takeOption(QStringList &args, const QString &name, const QString &def = {});
/** Takes a "--name" switch out of args. */
bool takeFlag(QStringList &args, const QString &name);

/** "program version", the version being the project's one in CMake. */
QString versionText(const QString &program);
/** Prints the usage of a command (or of the program when unknown) to standard error; returns 2. */
int usageError(const QString &command);

void printLine(const QString &text);
void printError(const QString &text);
/** True when the program folder has its race databases; otherwise says how to make them. */
bool databasesPresent(const QString &home);

int cmdInit(QStringList args);
int cmdRace(QStringList args);
int cmdImport(QStringList args);
int cmdSimulate(QStringList args);

} // namespace mirvek::cli
