#include "history/store.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include <unistd.h>

#include "config/settings.h"
#include "history/schema.h"
#include "history/statements.h"
#include "history/write.h"
#include "log/log.h"
#include "util/clock.h"
#include "util/str.h"

static sqlite3 *mDb;
static char mFile[256];        // the file in use; empty while history is off
static bool mFailing;          // the last attempt failed; logged once
static time_t mRetryAt;        // no attempt on a failing file before this time
static char mError[256];       // what the last failure was

static void HistoryDisconnect(void) {
  HistoryStatementsFinalize();
  sqlite3_close(mDb);
  mDb = nullptr;
}

static bool HistoryIsCorrupt(int rc) {
  return (rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB;
}

// Keeps SQLite's words for the failure rc while the connection can still give them.
static void HistoryErrorNote(int rc) {
  const char *what = mDb != nullptr && sqlite3_errcode(mDb) == rc ? sqlite3_errmsg(mDb)
                                                                   : sqlite3_errstr(rc);
  StrCopy(mError, what, sizeof mError);
}

// One Error entry of the action log.
static void HistoryLogError(const char *format, ...) __attribute__((format(printf, 1, 2)));
static void HistoryLogError(const char *format, ...) {
  char message[1024];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  ActionLogWrite(ACTIONLOG_ERROR, message, -1, nullptr);
}

static int HistoryExec(const char *sql) { return sqlite3_exec(mDb, sql, nullptr, nullptr, nullptr); }

static int64_t HistoryMaxRead(HISTORY_SQL which, int *rc) {
  sqlite3_stmt *statement = HistoryStatement(mDb, which);
  if (statement == nullptr) {
    *rc = sqlite3_errcode(mDb);
    return 0;
  }
  const int step = sqlite3_step(statement);
  const int64_t max = step == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
  if (step != SQLITE_ROW) *rc = step;
  sqlite3_reset(statement);
  return max;
}

// Opens the file, in WAL mode and at the latest schema, and learns its highest numbers. On
// failure the connection is closed again and mError says why.
static int HistoryConnectOnce(void) {
  int rc = sqlite3_open_v2(mFile, &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(mDb, HISTORY_BUSY_MILLISECONDS);
  // Reading the journal mode reads the file's header: the first sign of a file of garbage.
  if (rc == SQLITE_OK) rc = HistoryExec("PRAGMA journal_mode = WAL");
  // In WAL mode a commit without a sync loses nothing when the process dies, only at a power cut.
  if (rc == SQLITE_OK) rc = HistoryExec("PRAGMA synchronous = NORMAL");
  // The journal is folded into the file as idle work (HistoryIdlePurge); inside a turn only when
  // the bot has not been idle for HISTORY_JOURNAL_PAGES pages of changes.
  if (rc == SQLITE_OK) rc = sqlite3_wal_autocheckpoint(mDb, HISTORY_JOURNAL_PAGES);
  if (rc == SQLITE_OK) rc = HistorySchemaMigrate(mDb, HistorySchemaVersion());
  int64_t step = 0, job = 0;
  if (rc == SQLITE_OK) step = HistoryMaxRead(HISTORY_SQL_STEP_MAX, &rc);
  if (rc == SQLITE_OK) job = HistoryMaxRead(HISTORY_SQL_JOB_MAX, &rc);
  if (rc != SQLITE_OK) {
    HistoryErrorNote(rc);
    HistoryDisconnect();
    return rc;
  }
  HistoryPendingConnected(step, job);
  return SQLITE_OK;
}

// Moves a corrupt file (and its journal files) aside under a name with the time, for the
// operator to look at or delete; a fresh file takes its place.
static void HistoryMoveAside(void) {
  char stamp[32];
  const time_t now = ClockNow();
  struct tm local;
  localtime_r(&now, &local);
  strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  char aside[300];
  snprintf(aside, sizeof aside, "%s.corrupt-%s", mFile, stamp);
  // A second corruption within the same second must not overwrite the first one's file.
  for (int n = 2; access(aside, F_OK) == 0 && n < 100; ++n)
    snprintf(aside, sizeof aside, "%s.corrupt-%s-%d", mFile, stamp, n);
  rename(mFile, aside);
  for (const char *suffix : {"-wal", "-shm"}) {
    char from[300], to[320];
    snprintf(from, sizeof from, "%s%s", mFile, suffix);
    snprintf(to, sizeof to, "%s%s", aside, suffix);
    rename(from, to);
  }
  HistoryLogError("History file %s is corrupt (%s): moved aside as %s, a fresh one started",
                  mFile, mError, aside);
}

// Writes the buffer in one transaction.
static int HistoryWrite(void) {
  int rc = HistoryExec("BEGIN IMMEDIATE");
  if (rc == SQLITE_OK) rc = HistoryPendingWrite(mDb);
  if (rc == SQLITE_OK) rc = HistoryExec("COMMIT");
  if (rc != SQLITE_OK) {
    HistoryErrorNote(rc);
    if (!sqlite3_get_autocommit(mDb)) HistoryExec("ROLLBACK");
  }
  return rc;
}

// Connects if need be and writes the buffer; a corrupt file is moved aside and the buffer goes
// to a fresh one.
static int HistoryAttempt(void) {
  int rc = mDb != nullptr ? SQLITE_OK : HistoryConnectOnce();
  if (rc == SQLITE_OK) rc = HistoryWrite();
  if (HistoryIsCorrupt(rc)) {
    HistoryDisconnect();
    HistoryMoveAside();
    rc = HistoryConnectOnce();
    if (rc == SQLITE_OK) rc = HistoryWrite();
  }
  return rc;
}

static HISTORY_RESULT HistoryFail(void) {
  HistoryDisconnect();
  mRetryAt = ClockNow() + HISTORY_RETRY_SECONDS;
  if (!mFailing) {
    mFailing = true;
    HistoryLogError("History file %s is unavailable (%s); its records are kept in memory and "
                    "written when it works again", mFile, mError);
  }
  return HISTORY_UNAVAILABLE;
}

// One attempt now; the result of a commit.
static HISTORY_RESULT HistoryCommitNow(void) {
  const int records = HistoryPendingCount();
  const int rc = HistoryAttempt();
  if (rc != SQLITE_OK) return HistoryFail();
  HistoryPendingCommitted();
  if (mFailing) {
    mFailing = false;
    HistoryLogError("History file %s works again; %d records kept in memory were written", mFile,
                    records);
  }
  return HISTORY_OK;
}

HISTORY_RESULT HistoryStoreOpen(void) {
  if (mSettings.HistoryFile[0] == '\0') {
    HistoryStoreClose();
    return HISTORY_OFF;
  }
  if (mFile[0] != '\0' && strcmp(mFile, mSettings.HistoryFile) == 0)
    return HistoryStoreState();
  HistoryDisconnect();
  StrCopy(mFile, mSettings.HistoryFile, sizeof mFile);
  return HistoryCommitNow();
}

void HistoryStoreClose(void) {
  if (mFile[0] != '\0' && HistoryPendingCount() > 0) {
    const int records = HistoryPendingCount();
    if (HistoryCommitNow() != HISTORY_OK) {
      HistoryLogError("History file %s: %d records could not be written and are lost", mFile,
                      records);
    }
  }
  HistoryDisconnect();
  HistoryPendingReset();
  mFile[0] = '\0';
  mFailing = false;
  mRetryAt = 0;
  mError[0] = '\0';
}

HISTORY_RESULT HistoryStoreState(void) {
  if (mFile[0] == '\0') return HISTORY_OFF;
  return mFailing ? HISTORY_UNAVAILABLE : HISTORY_OK;
}

HISTORY_RESULT HistoryTurnCommit(void) {
  if (mFile[0] == '\0') return HISTORY_OFF;
  if (!mFailing && HistoryPendingCount() == 0) return HISTORY_OK;
  if (mFailing && ClockNow() < mRetryAt) return HISTORY_UNAVAILABLE;
  return HistoryCommitNow();
}

HISTORY_RESULT HistoryStoreReady(sqlite3 **db) {
  *db = nullptr;
  const HISTORY_RESULT result = HistoryTurnCommit();
  if (result == HISTORY_OK) *db = mDb;
  return result;
}

HISTORY_RESULT HistoryStoreFailed(int rc) {
  HistoryErrorNote(rc);
  if (HistoryIsCorrupt(rc)) {
    HistoryDisconnect();
    HistoryMoveAside();
    if (HistoryConnectOnce() == SQLITE_OK) return HISTORY_UNAVAILABLE;
  }
  return HistoryFail();
}

int HistoryIdlePurge(void) {
  if (HistoryStoreState() != HISTORY_OK || mDb == nullptr || HistoryPendingCount() > 0 ||
      mSettings.HistoryDays <= 0)
    return 0;
  const int64_t cutoff = static_cast<int64_t>(ClockNow()) - mSettings.HistoryDays * 86400LL;
  int removed = 0;
  int rc = HistoryExec("BEGIN IMMEDIATE");
  for (HISTORY_SQL which : {HISTORY_SQL_PURGE_CHANGES, HISTORY_SQL_PURGE_STEPS,
                            HISTORY_SQL_PURGE_JOBS}) {
    if (rc != SQLITE_OK) break;
    sqlite3_stmt *statement = HistoryStatement(mDb, which);
    if (statement == nullptr) {
      rc = sqlite3_errcode(mDb);
      break;
    }
    sqlite3_bind_int(statement, 1, HISTORY_PURGE_BATCH);
    sqlite3_bind_int64(statement, 2, cutoff);
    rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc == SQLITE_DONE) {
      rc = SQLITE_OK;
      removed += sqlite3_changes(mDb);
    }
  }
  if (rc == SQLITE_OK) rc = HistoryExec("COMMIT");
  // With nothing left to purge, the journal's pages go into the file; PASSIVE never waits for a
  // reader (an operator's sqlite3 session), it folds in what it can.
  if (rc == SQLITE_OK && removed == 0)
    rc = sqlite3_wal_checkpoint_v2(mDb, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
    if (!sqlite3_get_autocommit(mDb)) HistoryExec("ROLLBACK");
    HistoryStoreFailed(rc);
    return 0;
  }
  return removed;
}

sqlite3 *HistoryStoreDatabase(void) { return mDb; }
