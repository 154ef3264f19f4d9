/*
 * schema.h - the history file's tables and their migrations.
 *
 * The file's version is PRAGMA user_version: 0 for a new file, then the number of migration steps
 * applied. Each step runs in its own transaction together with its version number, so a file is
 * always at one version. A file of a later version than this program knows is refused: its
 * tables may mean something else. Owns no table; works on the connection it is given.
 */
#ifndef TOLVANE_HISTORY_SCHEMA_H
#define TOLVANE_HISTORY_SCHEMA_H

#include <sqlite3.h>

// The version this program writes.
int HistorySchemaVersion(void);

// Brings the file up to version target (HistorySchemaVersion() for all). Returns SQLite's code:
// SQLITE_OK, the failing statement's code, or SQLITE_MISMATCH for a file newer than target.
int HistorySchemaMigrate(sqlite3 *db, int target);

#endif
