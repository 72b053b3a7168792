#pragma once

#include <QString>
#include <QStringList>

namespace mirvek {

/**
 * The program folder is the data root: the --home argument when given, else
 * the MIRVEK_HOME environment variable, else the folder of the executable.
 */
QString resolveProgramFolder(const QString &homeArgument);

/** The working folders below the program folder, in the order they are created. */
QStringList programSubfolders();

/** Creates the program folder and every working folder; false with *error on failure. */
bool createProgramTree(const QString &root, QString *error = nullptr);

/** Folder of the data files shipped with the program (schema, code seeds, demo files). */
QString shippedDataFolder();

} // namespace mirvek
