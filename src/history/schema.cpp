#include "history/schema.h"

#include <cstdio>

// Migration steps, oldest first: step n brings a file from version n to n + 1. A released step
// never changes; a new need is a new step.
static const char *const kMigrations[] = {
    // 1: changes, steps and names. Absent marker fields are NULL, which costs no byte; the two
    // markers' presence and visibility share one column of flags (bit 0 before present, 1 before
    // visible, 2 after present, 3 after visible).
    "CREATE TABLE steps(id INTEGER PRIMARY KEY, citizen INTEGER NOT NULL, time INTEGER NOT NULL,"
    " job INTEGER NOT NULL, state INTEGER NOT NULL);"
    "CREATE INDEX steps_citizen ON steps(citizen, state);"
    "CREATE TABLE names(citizen INTEGER PRIMARY KEY, name TEXT NOT NULL);"
    "CREATE TABLE changes(id INTEGER PRIMARY KEY, time INTEGER NOT NULL,"
    " citizen INTEGER NOT NULL, x INTEGER NOT NULL, z INTEGER NOT NULL, kind INTEGER NOT NULL,"
    " step INTEGER NOT NULL, job INTEGER NOT NULL, flags INTEGER NOT NULL,"
    " b_object, b_global, b_owner, b_x, b_y, b_z, b_description, b_height, b_texture,"
    " a_object, a_global, a_owner, a_x, a_y, a_z, a_description, a_height, a_texture);"
    "CREATE INDEX changes_step ON changes(step);"
    "CREATE INDEX changes_corner ON changes(x, z);"
    "CREATE INDEX changes_citizen ON changes(citizen, time);",
    // 2: jobs that outlive a restart.
    "CREATE TABLE jobs(id INTEGER PRIMARY KEY, citizen INTEGER NOT NULL, name TEXT NOT NULL,"
    " kind INTEGER NOT NULL, step INTEGER NOT NULL, state INTEGER NOT NULL,"
    " done INTEGER NOT NULL, total INTEGER NOT NULL, started INTEGER NOT NULL,"
    " finished INTEGER NOT NULL, x0 INTEGER, z0 INTEGER, x1 INTEGER, z1 INTEGER, whole INTEGER,"
    " owner INTEGER, texture INTEGER, target INTEGER, since INTEGER, count INTEGER, text TEXT);"
    "CREATE INDEX jobs_state ON jobs(state);",
};

static const int kVersion = sizeof kMigrations / sizeof kMigrations[0];

int HistorySchemaVersion(void) { return kVersion; }

static int HistorySchemaVersionRead(sqlite3 *db, int *version) {
  sqlite3_stmt *statement = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
      *version = sqlite3_column_int(statement, 0);
      rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(statement);
  return rc;
}

int HistorySchemaMigrate(sqlite3 *db, int target) {
  int version = 0;
  int rc = HistorySchemaVersionRead(db, &version);
  if (rc != SQLITE_OK) return rc;
  if (version > target) return SQLITE_MISMATCH;
  for (; version < target; ++version) {
    // The pragma takes no parameter; the number is this program's own, never input.
    char bump[48];
    snprintf(bump, sizeof bump, "PRAGMA user_version = %d;", version + 1);
    rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, kMigrations[version], nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, bump, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return rc;
    }
  }
  return SQLITE_OK;
}
