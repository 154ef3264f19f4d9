/*
 * statements.h - every SQL text of the history, prepared once on the store's connection.
 *
 * Each text is fixed; values only ever go in through bound parameters. HistoryStatement prepares
 * a text on first use on a connection and hands it back reset with its bindings cleared, so a
 * caller binds, steps and leaves it. Each connection keeps its own prepared set (the writer's and
 * the lookups'), finalized before the connection closes; a set is used by one thread at a time.
 */
#ifndef TOLVANE_HISTORY_STATEMENTS_H
#define TOLVANE_HISTORY_STATEMENTS_H

#include <sqlite3.h>

enum HISTORY_SQL {
  // writing
  HISTORY_SQL_STEP_INSERT,
  HISTORY_SQL_STEP_STATE,
  HISTORY_SQL_STEP_DROP,
  HISTORY_SQL_NAME_PUT,
  HISTORY_SQL_CHANGE_INSERT,
  HISTORY_SQL_JOB_INSERT,
  HISTORY_SQL_JOB_PROGRESS,
  HISTORY_SQL_JOB_FINISH,
  HISTORY_SQL_STEP_MAX,
  HISTORY_SQL_JOB_MAX,
  // retention: each reads at most a batch of the oldest rows by id
  HISTORY_SQL_PURGE_CHANGES,
  HISTORY_SQL_PURGE_STEPS,
  HISTORY_SQL_PURGE_JOBS,
  // lookups: each one an index search, never a scan of a table
  HISTORY_SQL_LOOKUP_FIRST,
  HISTORY_SQL_STEPS_DONE = HISTORY_SQL_LOOKUP_FIRST,
  HISTORY_SQL_STEPS_UNDONE,
  HISTORY_SQL_STEP_GET,
  HISTORY_SQL_STEP_CHANGES,
  HISTORY_SQL_CORNER_CHANGES,
  HISTORY_SQL_CITIZEN_WINDOW,
  HISTORY_SQL_CORNER_OTHERS,
  HISTORY_SQL_JOBS_UNFINISHED,
  HISTORY_SQL_JOB_GET,
  HISTORY_SQL_COUNT
};

// The text of one statement.
const char *HistorySqlText(HISTORY_SQL which);

// The statements prepared on one connection; zero-initialized before the first use.
struct HISTORY_STATEMENTS {
  sqlite3_stmt *Prepared[HISTORY_SQL_COUNT];
};

// The prepared statement of set on db, reset and unbound; null (db's error says why) when it
// cannot be prepared.
sqlite3_stmt *HistoryStatement(HISTORY_STATEMENTS *set, sqlite3 *db, HISTORY_SQL which);

// Finalizes every statement of set; before its connection closes.
void HistoryStatementsFinalize(HISTORY_STATEMENTS *set);

#endif
