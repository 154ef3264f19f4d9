#include "history/store.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>
#include <vector>

#include "config/settings.h"
#include "log/log.h"
#include "util/clock.h"
#include "util/str.h"

static HISTORY_WRITER *mWriter;  // null while history is off
static char mFile[256];          // the file in use; empty while history is off
static HISTORY_BATCH mBatch;     // what the turn added
static int64_t mHanded;          // the number of the last hand-over
static int mHeld;                // records handed over and not known written
static bool mFailing;            // the last attempt failed; logged once
static time_t mRetryAt;          // no attempt on a failing file before this time
static int mPurged;              // rows the last purge removed
static int mConnections;         // the writer's connections as last told
static sqlite3 *mReader;         // the lookups' connection
static HISTORY_STATEMENTS mReaderStatements;
static int mReaderConnection;    // the writer's connection it was opened after

// Each citizen's name as last buffered, so that a name goes in once, not per change.
static std::unordered_map<int32_t, std::string> mKnownNames;

static int64_t mNextStep, mNextJob;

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

static void HistoryReaderClose(void) {
  HistoryStatementsFinalize(&mReaderStatements);
  sqlite3_close(mReader);
  mReader = nullptr;
}

static void HistoryFailingSet(const char *why) {
  mRetryAt = ClockNow() + HISTORY_RETRY_SECONDS;
  HistoryReaderClose();
  if (mFailing) return;
  mFailing = true;
  HistoryLogError("History file %s is unavailable (%s); its records are kept in memory and "
                  "written when it works again", mFile, why);
}

// Takes what the writer reports: logs it, and learns the failure state and the file's numbers.
static void HistoryNewsTake(void) {
  HISTORY_NEWS news;
  if (mWriter == nullptr || !HistoryWriterNews(mWriter, &news)) return;
  for (const auto &aside : news.Asides) {
    HistoryLogError("History file %s is corrupt (%s): moved aside as %s, a fresh one started",
                    mFile, aside.second.c_str(), aside.first.c_str());
  }
  mHeld = news.Held;
  mPurged = news.Purged;
  if (news.Connections != mConnections) {
    mConnections = news.Connections;
    // New numbers come after the file's; a fresh file's are below those given already.
    if (mNextStep <= news.MaxStep) mNextStep = news.MaxStep + 1;
    if (mNextJob <= news.MaxJob) mNextJob = news.MaxJob + 1;
  }
  if (!news.Attempted) return;
  if (news.Failing) {
    HistoryFailingSet(news.Error.c_str());
  } else if (mFailing) {
    mFailing = false;
    HistoryLogError("History file %s works again; %d records kept in memory were written", mFile,
                    news.Written);
  }
}

static void HistoryHand(HISTORY_ASK ask) {
  ask.Now = ClockNow();
  mHeld += static_cast<int>(mBatch.Records.size());
  mHanded = HistoryWriterHand(mWriter, &mBatch, ask);
}

// Waits for the writer to have done every hand-over; the state then.
static HISTORY_RESULT HistorySettle(int milliseconds) {
  if (!HistoryWriterWait(mWriter, mHanded, milliseconds)) return HISTORY_UNAVAILABLE;
  HistoryNewsTake();
  return HistoryStoreState();
}

// Hands the turn's records over, or a retry once a failing file's time has come: OK; OFF; or
// UNAVAILABLE while a failing file waits for that time (nothing handed).
static HISTORY_RESULT HistoryHandOver(void) {
  if (mWriter == nullptr) return HISTORY_OFF;
  HistoryNewsTake();
  if (mFailing) {
    if (ClockNow() < mRetryAt) return HISTORY_UNAVAILABLE;
    mRetryAt = ClockNow() + HISTORY_RETRY_SECONDS;
    HistoryHand({true, false, 0, 0});
  } else if (!mBatch.Records.empty()) {
    HistoryHand({});
  }
  return HISTORY_OK;
}

HISTORY_RESULT HistoryStoreOpen(void) {
  if (mSettings.HistoryFile[0] == '\0') {
    HistoryStoreClose();
    return HISTORY_OFF;
  }
  if (mWriter != nullptr && strcmp(mFile, mSettings.HistoryFile) == 0) return HistoryStoreState();
  std::vector<HISTORY_BATCH> left;
  if (mWriter != nullptr) HistoryWriterStop(mWriter, false, HISTORY_SLOW_WAIT_MILLISECONDS, &left);
  HistoryReaderClose();
  StrCopy(mFile, mSettings.HistoryFile, sizeof mFile);
  mWriter = HistoryWriterStart(mFile);
  mConnections = 0;
  mHanded = 0;
  mHeld = 0;
  // The new file may lack the names: they go in again.
  mKnownNames.clear();
  for (HISTORY_BATCH &batch : left) {
    mHeld += static_cast<int>(batch.Records.size());
    mHanded = HistoryWriterHand(mWriter, &batch, {});
  }
  HistoryHand({true, false, 0, 0});
  return HistorySettle(HISTORY_SLOW_WAIT_MILLISECONDS);
}

void HistoryStoreClose(void) {
  if (mWriter != nullptr) {
    if (!mBatch.Records.empty()) HistoryHand({});
    std::vector<HISTORY_BATCH> left;
    int lost = mHeld;
    if (HistoryWriterStop(mWriter, true, HISTORY_SLOW_WAIT_MILLISECONDS, &left)) {
      lost = 0;
      for (const HISTORY_BATCH &batch : left) lost += static_cast<int>(batch.Records.size());
    }
    if (lost > 0)
      HistoryLogError("History file %s: %d records could not be written and are lost", mFile, lost);
    mWriter = nullptr;
  }
  HistoryReaderClose();
  HistoryBatchClear(&mBatch);
  mKnownNames.clear();
  mFile[0] = '\0';
  mHanded = mNextStep = mNextJob = 0;
  mHeld = mPurged = mConnections = mReaderConnection = 0;
  mFailing = false;
  mRetryAt = 0;
}

HISTORY_RESULT HistoryStoreState(void) {
  if (mWriter == nullptr) return HISTORY_OFF;
  return mFailing ? HISTORY_UNAVAILABLE : HISTORY_OK;
}

HISTORY_RESULT HistoryTurnCommit(void) {
  const HISTORY_RESULT result = HistoryHandOver();
  return result == HISTORY_OK ? HistoryStoreState() : result;
}

HISTORY_RESULT HistoryStoreFlush(int milliseconds) {
  const HISTORY_RESULT result = HistoryHandOver();
  return result == HISTORY_OK ? HistorySettle(milliseconds) : result;
}

int HistoryIdlePurge(void) {
  if (HistoryStoreState() != HISTORY_OK || mSettings.HistoryDays <= 0) return 0;
  const int64_t cutoff = static_cast<int64_t>(ClockNow()) - mSettings.HistoryDays * 86400LL;
  HistoryHand({false, false, cutoff, 0});
  mPurged = 0;
  return HistorySettle(HISTORY_LOOKUP_WAIT_MILLISECONDS) == HISTORY_OK ? mPurged : 0;
}

int HistoryStorePending(void) { return static_cast<int>(mBatch.Records.size()) + mHeld; }

// The lookups' connection, opened again after each new connection of the writer: the file it
// read may have been moved aside. SQLite's code.
static int HistoryReaderOpen(void) {
  if (mReader != nullptr && mReaderConnection == mConnections) return SQLITE_OK;
  HistoryReaderClose();
  // Not created here: only the writer makes the file (and its tables).
  int rc = sqlite3_open_v2(mFile, &mReader, SQLITE_OPEN_READWRITE, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(mReader, HISTORY_BUSY_MILLISECONDS);
  mReaderConnection = mConnections;
  return rc;
}

sqlite3_stmt *HistoryStoreLookup(HISTORY_SQL which, HISTORY_RESULT *result) {
  *result = HistoryStoreFlush(HISTORY_LOOKUP_WAIT_MILLISECONDS);
  if (*result != HISTORY_OK) return nullptr;
  const int rc = HistoryReaderOpen();
  if (rc != SQLITE_OK) {
    *result = HistoryStoreFailed(rc);
    return nullptr;
  }
  sqlite3_stmt *statement = HistoryStatement(&mReaderStatements, mReader, which);
  if (statement == nullptr) *result = HistoryStoreFailed(sqlite3_errcode(mReader));
  return statement;
}

HISTORY_RESULT HistoryStoreFailed(int rc) {
  const std::string why = mReader != nullptr && sqlite3_errcode(mReader) == rc
                              ? sqlite3_errmsg(mReader)
                              : sqlite3_errstr(rc);
  HistoryReaderClose();
  if (mWriter == nullptr) return HISTORY_OFF;
  if ((rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB) {
    // The writer owns the file: it moves it aside and starts the fresh one.
    HistoryHand({false, true, 0, 0});
    HistorySettle(HISTORY_LOOKUP_WAIT_MILLISECONDS);
  } else {
    HistoryFailingSet(why.c_str());
  }
  return HISTORY_UNAVAILABLE;
}

HISTORY_BATCH *HistoryStoreBatch(void) { return &mBatch; }

HISTORY_RESULT HistoryStoreRoom(int records) {
  const HISTORY_RESULT state = HistoryStoreState();
  if (state == HISTORY_OFF) return HISTORY_OFF;
  if (HistoryStorePending() + records > HISTORY_PENDING_LIMIT) return HISTORY_LOST;
  return state;
}

// Before the file has told its highest numbers (it may never have opened), numbers start from
// the clock, far above any a file can have reached one at a time.
int64_t HistoryStoreNumberNext(bool job) {
  int64_t *next = job ? &mNextJob : &mNextStep;
  if (*next == 0) *next = static_cast<int64_t>(ClockNow()) * 1000;
  return (*next)++;
}

bool HistoryStoreNameIsNew(int32_t citizen, const char *name) {
  if (name == nullptr || name[0] == '\0') return false;
  auto known = mKnownNames.find(citizen);
  return known == mKnownNames.end() || known->second != name;
}

void HistoryStoreNameNote(int32_t citizen, const char *name) {
  if (!HistoryStoreNameIsNew(citizen, name)) return;
  mKnownNames[citizen] = name;
  HistoryBatchNameAdd(&mBatch, citizen, name);
}

sqlite3 *HistoryStoreDatabase(void) {
  return mWriter != nullptr ? HistoryWriterDatabase(mWriter) : nullptr;
}
