/*
 * store.h - the history file: its connection, the turn's transaction, retention and failures.
 *
 * The file is mSettings.HistoryFile in the working folder (empty: history is off and every
 * history function answers HISTORY_OFF), an SQLite database in WAL mode at the schema's latest
 * version. What a turn adds (write.h) goes in with one transaction by HistoryTurnCommit, which
 * costs nothing when nothing was added. A file that cannot be opened, is locked by another
 * process (the wait for a lock is short: a turn is never held up long), is read-only or full
 * never stops the caller: the buffer is kept and written again at HISTORY_RETRY_SECONDS
 * intervals, and in the meantime every lookup answers HISTORY_UNAVAILABLE. A file that is not a
 * database, or is corrupt, is moved aside as FILE.corrupt-YYYYMMDD-HHMMSS and a fresh one is
 * started. The action log gets one Error entry when history fails and one when it works again.
 * Owns the connection and the failure state. Main thread only.
 */
#ifndef TOLVANE_HISTORY_STORE_H
#define TOLVANE_HISTORY_STORE_H

#include <sqlite3.h>

#include "history/record.h"

// Seconds between attempts on a failing file; milliseconds a write waits for another's lock.
enum { HISTORY_RETRY_SECONDS = 5, HISTORY_BUSY_MILLISECONDS = 20 };

// Rows removed by one HistoryIdlePurge; journal pages after which a commit folds the journal
// into the file itself (else idle work does).
enum { HISTORY_PURGE_BATCH = 500, HISTORY_JOURNAL_PAGES = 10000 };

// Opens mSettings.HistoryFile (at start-up and after each reload of the settings): nothing when
// that file is open already; what was added and not yet written goes to the new file. OK, OFF,
// or UNAVAILABLE (logged; retried by HistoryTurnCommit).
HISTORY_RESULT HistoryStoreOpen(void);

// Writes what is left (one attempt), closes the file and forgets everything: the state at process
// start. Records that still could not be written are lost, and the action log says how many.
void HistoryStoreClose(void);

// OFF, OK, or UNAVAILABLE while the file is failing.
HISTORY_RESULT HistoryStoreState(void);

// Writes every record added since the last commit in one transaction; once per main-loop turn.
// OK, OFF, or UNAVAILABLE (the records are kept).
HISTORY_RESULT HistoryTurnCommit(void);

// Idle work: removes at most HISTORY_PURGE_BATCH of the oldest changes, steps and finished jobs
// older than mSettings.HistoryDays days (0 or less keeps everything); when there is nothing to
// remove, folds the journal into the file. Returns the rows removed; the caller calls again
// while it is idle and the result is not 0.
int HistoryIdlePurge(void);

// For lookups (lookup.h): writes what is pending, then OK with the connection in *db, or OFF or
// UNAVAILABLE. HistoryStoreFailed takes a lookup's failing SQLite code.
HISTORY_RESULT HistoryStoreReady(sqlite3 **db);
HISTORY_RESULT HistoryStoreFailed(int rc);

// The open connection, or null: for the tests' faults (a page limit, query_only) and the
// benchmark's measurements.
sqlite3 *HistoryStoreDatabase(void);

#endif
