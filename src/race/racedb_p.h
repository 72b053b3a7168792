#pragma once

#include "import/sqlitedb.h"

struct sqlite3;

namespace mirvek {

// Statements the race model runs race after race, prepared once per
// connection. A closed connection stays allocated while a statement of it
// lives, so a matching handle always means the same open connection.
struct RaceStatementCache
{
    struct Entry
    {
        sqlite3 *handle = nullptr;
        SqliteStatement statement;
    };
    Entry raceInfo;
    Entry entries;
    Entry entriesWithNames;
    Entry lastRace;
};

} // namespace mirvek
