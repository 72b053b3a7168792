#pragma once

#include <QStringList>

#include "index/openedprogram.h"

namespace mirvek {
class SecretStore;
}

namespace mirvek::cli {

/** Exit status of an import that set records aside (everything else was imported). */
inline constexpr int ExitRecordsSetAside = 3;
/** Exit status when another process is updating the database of the program folder. */
inline constexpr int ExitFolderBusy = 75;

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
/** Whether a --server value is an http:// or https:// address without user information (else the message is printed).
 */
bool serverOptionValid(const QString &server);

void printLine(const QString &text);
void printError(const QString &text);
/** One line of standard input without its line end; a null text when nothing could be read. */
QString readInputLine();
/**
 * Reads standard input to its end, or one line, with the terminal's echo off
 * when it is a terminal (what is typed there holds passwords); a null text
 * when nothing could be read.
 */
QByteArray readHiddenInput();
QString readHiddenLine();
/**
 * Opens the program folder the way every console command does (databases
 * required, settings must load, no dialogs from the error log); false after
 * printing the one message of the failure. Without secrets the account values
 * are empty (commands that vote or mail pass the user's store).
 */
bool openProgram(
    OpenedProgram &program, Messenger *messenger, OpenedProgram::Catalogue catalogue, SecretStore *secrets = nullptr);
/** True (and says so) while another process updates the database: readers would see half of it. */
bool databaseBeingUpdated(const QString &home);

int cmdInit(QStringList args);
int cmdRace(QStringList args);
int cmdImport(QStringList args);
int cmdSimulate(QStringList args);
int cmdConditions(QStringList args);
int cmdAutodrive(QStringList args);
int cmdMailTest(QStringList args);
int cmdJudge(QStringList args);
int cmdAccounts(QStringList args);
int cmdVotes(QStringList args);
int cmdHistory(QStringList args);
int cmdIndex(QStringList args);

} // namespace mirvek::cli
