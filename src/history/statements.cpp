/*
 * Keeps the SQL texts in a table indexed by HISTORY_SQL and turns an entry into a prepared
 * statement the first time a connection asks for it. The statement then stays in the caller's
 * HISTORY_STATEMENTS, and later requests only reset it. A set belongs to one connection and is
 * finalized before that closes, after which it can serve the next.
 */
#include "history/statements.h"

// The columns of a change as read back, in the order HistoryChangeRead expects them.
#define HISTORY_CHANGE_COLUMNS                                                                 \
  "changes.id, time, changes.citizen, names.name, x, z, kind, step, job, flags, b_object,"   \
  " b_global, b_owner, b_x, b_y, b_z, b_description, b_height, b_texture, a_object, a_global," \
  " a_owner, a_x, a_y, a_z, a_description, a_height, a_texture"
// The left join keeps changes whose citizen has no names row; their name reads as NULL. Since
// names holds one row per citizen, old changes show the latest name.
#define HISTORY_CHANGE_FROM " FROM changes LEFT JOIN names ON names.citizen = changes.citizen"
#define HISTORY_STEP_COLUMNS "SELECT id, citizen, time, job, state FROM steps"
#define HISTORY_JOB_COLUMNS                                                                  \
  "SELECT id, citizen, name, kind, step, state, done, total, started, finished, x0, z0, x1," \
  " z1, whole, owner, texture, target, since, count, text FROM jobs"

// Entries follow the order of HISTORY_SQL, so both change together. Step states appear as numbers:
// 0 on insert, 1 undone, 2 dropped. The purges take the lowest ids first and test age afterwards:
// with a limit of 100, an expired row that is 101st by id waits until rows before it are gone.
static const char *const kSql[HISTORY_SQL_COUNT] = {
    "INSERT INTO steps(id, citizen, time, job, state) VALUES(?, ?, ?, ?, 0)",
    "UPDATE steps SET state = ? WHERE id = ?",
    "UPDATE steps SET state = 2 WHERE citizen = ? AND state = 1",
    "INSERT INTO names(citizen, name) VALUES(?, ?)"
    " ON CONFLICT(citizen) DO UPDATE SET name = excluded.name",
    "INSERT INTO changes(time, citizen, x, z, kind, step, job, flags, b_object, b_global,"
    " b_owner, b_x, b_y, b_z, b_description, b_height, b_texture, a_object, a_global, a_owner,"
    " a_x, a_y, a_z, a_description, a_height, a_texture)"
    " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
    "INSERT INTO jobs(id, citizen, name, kind, step, state, done, total, started, finished, x0,"
    " z0, x1, z1, whole, owner, texture, target, since, count, text)"
    " VALUES(?, ?, ?, ?, ?, 0, 0, 0, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
    "UPDATE jobs SET done = ?, total = ? WHERE id = ?",
    "UPDATE jobs SET state = 1, finished = ? WHERE id = ?",
    "SELECT MAX(id) FROM steps",
    "SELECT MAX(id) FROM jobs",
    "DELETE FROM changes WHERE id IN (SELECT id FROM changes ORDER BY id LIMIT ?) AND time < ?",
    "DELETE FROM steps WHERE id IN (SELECT id FROM steps ORDER BY id LIMIT ?) AND time < ?",
    "DELETE FROM jobs WHERE id IN (SELECT id FROM jobs WHERE state = 1 ORDER BY id LIMIT ?)"
    " AND finished < ?",
    HISTORY_STEP_COLUMNS " WHERE citizen = ? AND state = 0 ORDER BY id DESC LIMIT ?",
    // Undone steps are the newest of the citizen's; the oldest of them was undone last.
    HISTORY_STEP_COLUMNS " WHERE citizen = ? AND state = 1 ORDER BY id LIMIT ?",
    HISTORY_STEP_COLUMNS " WHERE id = ?",
    "SELECT " HISTORY_CHANGE_COLUMNS HISTORY_CHANGE_FROM " WHERE step = ? ORDER BY changes.id",
    "SELECT " HISTORY_CHANGE_COLUMNS HISTORY_CHANGE_FROM
    " WHERE x = ? AND z = ? ORDER BY changes.id DESC LIMIT ?",
    "SELECT " HISTORY_CHANGE_COLUMNS HISTORY_CHANGE_FROM
    " WHERE changes.citizen = ? AND time >= ? AND x BETWEEN ? AND ? AND z BETWEEN ? AND ?"
    " ORDER BY changes.id",
    "SELECT 1 FROM changes WHERE x = ? AND z = ? AND id > ? AND citizen <> ? LIMIT 1",
    HISTORY_JOB_COLUMNS " WHERE state = 0 ORDER BY id",
    HISTORY_JOB_COLUMNS " WHERE id = ?",
};

const char *HistorySqlText(HISTORY_SQL which) { return kSql[which]; }

// Asking again for the same text rewinds the same statement, so a caller finishes reading its rows
// first.
sqlite3_stmt *HistoryStatement(HISTORY_STATEMENTS *set, sqlite3 *db, HISTORY_SQL which) {
  sqlite3_stmt *&statement = set->Prepared[which];
  if (statement == nullptr) {
    if (sqlite3_prepare_v3(db, kSql[which], -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
        SQLITE_OK) {
      sqlite3_finalize(statement);
      // A null slot makes the next call try to prepare the text again.
      statement = nullptr;
    }
    return statement;
  }
  sqlite3_reset(statement);
  // A reset alone keeps the bindings; cleared, a parameter the caller skips reads as NULL instead
  // of its previous value.
  sqlite3_clear_bindings(statement);
  return statement;
}

void HistoryStatementsFinalize(HISTORY_STATEMENTS *set) {
  for (sqlite3_stmt *&statement : set->Prepared) {
    sqlite3_finalize(statement);
    // Allows a repeated call, as finalizing null does nothing, and lets the set be prepared afresh
    // on another connection.
    statement = nullptr;
  }
}
