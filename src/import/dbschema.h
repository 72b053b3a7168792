#pragma once

#include <QString>
#include <QStringList>

namespace mirvek {

/** File names of the three race databases below the database folder, in the order they are opened. */
inline constexpr const char *RaceDbFileName = "race.db";
inline constexpr const char *CodeDbFileName = "code.db";
inline constexpr const char *RaceseDbFileName = "racese.db";

/**
 * Creates the database files that are missing (and any missing table in the
 * existing ones) from the schema in <dataFolder>/schema, and seeds the code
 * tables from <dataFolder>/codes without overwriting rows that exist.
 * dataFolder defaults to the shipped data folder. False with *error on failure;
 * a file that could not be completed is removed again when it was new.
 */
bool createRaceDatabases(const QString &dbFolder, QString *error = nullptr, const QString &dataFolder = {});

/** Seeds one code table from a seed file (first line the table, second the columns, tab separated). */
class SqliteDatabase;
bool seedCodeTable(SqliteDatabase &db, const QString &seedFile, QString *error = nullptr);

} // namespace mirvek
