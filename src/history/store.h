/*
 * store.h - the history file as the main thread sees it: the turn's buffer and its hand-over to
 * the writer thread, lookups' connection, retention and failures.
 *
 * The file is mSettings.HistoryFile in the working folder (empty: history is off and every
 * history function answers HISTORY_OFF), an SQLite database in WAL mode at the schema's latest
 * version. What a turn adds (write.h) goes into a buffer in memory; HistoryTurnCommit hands it to
 * the writer thread (writer.h), which writes it in one transaction, so a turn costs a copy of its
 * records and one hand-over, and nothing when nothing was added. A file that cannot be opened, is
 * locked by another process, is read-only or full never stops the caller: the records are kept
 * and written again at HISTORY_RETRY_SECONDS intervals, and in the meantime every lookup answers
 * HISTORY_UNAVAILABLE. A file that is not a database, or is corrupt, is moved aside as
 * FILE.corrupt-YYYYMMDD-HHMMSS and a fresh one is started. The action log gets one Error entry
 * when history fails and one when it works again, written here in the main thread from what the
 * writer reports. Lookups read through a connection of their own, after waiting (at most
 * HISTORY_LOOKUP_WAIT_MILLISECONDS) for the writer to have written what was added before them:
 * WAL lets them read while the writer writes, and nothing read is handed between threads. Owns the
 * buffer, the numbering, the lookups' connection and the failure state. Main thread only.
 */
#ifndef TOLVANE_HISTORY_STORE_H
#define TOLVANE_HISTORY_STORE_H

#include <sqlite3.h>

#include <cstdint>

#include "history/batch.h"
#include "history/record.h"
#include "history/statements.h"
#include "history/writer.h"

// Seconds between attempts on a failing file.
enum { HISTORY_RETRY_SECONDS = 5 };

// Most milliseconds a lookup (and the idle purge) waits for the writer; most milliseconds
// HistoryStoreOpen waits for its first attempt and HistoryStoreClose for the final write.
enum { HISTORY_LOOKUP_WAIT_MILLISECONDS = 200, HISTORY_SLOW_WAIT_MILLISECONDS = 5000 };

// Opens mSettings.HistoryFile (at start-up and after each reload of the settings): nothing when
// that file is open already; what was added and not yet written goes to the new file. Waits for
// the first attempt: OK, OFF, or UNAVAILABLE (logged; retried by HistoryTurnCommit).
HISTORY_RESULT HistoryStoreOpen(void);

// Has what is left written (one attempt), stops the writer, closes the file and forgets
// everything: the state at process start. Records that still could not be written are lost, and
// the action log says how many. Bounded by HISTORY_SLOW_WAIT_MILLISECONDS.
void HistoryStoreClose(void);

// OFF, OK, or UNAVAILABLE while the file is failing.
HISTORY_RESULT HistoryStoreState(void);

// Hands every record added since the last commit to the writer; once per main-loop turn. OK,
// OFF, or UNAVAILABLE (the records are kept). A failure of the write shows in a later call.
HISTORY_RESULT HistoryTurnCommit(void);

// Hands over what was added and waits at most milliseconds (lookups wait
// HISTORY_LOOKUP_WAIT_MILLISECONDS) until it is written: OK, OFF, or UNAVAILABLE (failing, or
// not written in time).
HISTORY_RESULT HistoryStoreFlush(int milliseconds);

// Idle work: removes at most HISTORY_PURGE_BATCH of the oldest changes, steps and finished jobs
// older than mSettings.HistoryDays days (0 or less keeps everything); when there is nothing to
// remove, folds the journal into the file. Returns the rows removed; the caller calls again
// while it is idle and the result is not 0.
int HistoryIdlePurge(void);

// Records added and not yet known written: in the buffer and with the writer.
int HistoryStorePending(void);

// For lookups (lookup.h): after HistoryStoreFlush(HISTORY_LOOKUP_WAIT_MILLISECONDS), the
// statement on the lookups' connection, or null with *result OFF or UNAVAILABLE.
// HistoryStoreFailed takes a lookup's failing SQLite code.
sqlite3_stmt *HistoryStoreLookup(HISTORY_SQL which, HISTORY_RESULT *result);
HISTORY_RESULT HistoryStoreFailed(int rc);

// For write.h: the turn's buffer; whether records more records may go in (OK or UNAVAILABLE) or
// not (OFF, LOST); the next step or job number; whether a citizen's name must go in (new or
// changed since it last went in), and noting it in the buffer.
HISTORY_BATCH *HistoryStoreBatch(void);
HISTORY_RESULT HistoryStoreRoom(int records);
int64_t HistoryStoreNumberNext(bool job);
bool HistoryStoreNameIsNew(int32_t citizen, const char *name);
void HistoryStoreNameNote(int32_t citizen, const char *name);

// The writer's connection, or null: for the tests' faults (a page limit, query_only) and the
// benchmark's measurements, used only after HistoryStoreFlush or HistoryStoreOpen.
sqlite3 *HistoryStoreDatabase(void);

#endif
