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

/**
 * A folder setting as it is used: a relative value (as stored for folders
 * inside the program folder) is taken below the program folder, so a copied
 * or moved program folder uses its own folders; an absolute value stays.
 * Empty stays empty.
 */
QString folderInProgramFolder(const QString &programFolder, const QString &value);

/**
 * A folder as it is stored in the settings: relative ("feed/JV") when it lies
 * inside the program folder, else the absolute path the user chose.
 */
QString folderForSettings(const QString &programFolder, const QString &path);

/** Folder of the data files shipped with the program (schema, code seeds, demo files). */
QString shippedDataFolder();

} // namespace mirvek
