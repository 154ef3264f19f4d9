#include "history/writer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <unistd.h>

#include "history/schema.h"
#include "history/statements.h"

namespace {

struct HANDOVER {
  HISTORY_BATCH Batch;
  HISTORY_ASK Ask;
  int64_t Number;
};

// Spare batches kept for reuse: enough for the hand-overs of a busy main thread between two
// looks of the writer, so that its turns do not allocate; a batch grown past kSpareRecords (an
// outage's) is freed instead.
const size_t kSpares = 256;
const size_t kSpareRecords = 1024;

}  // namespace

struct WRITER_STATE {
  std::string File;
  std::mutex Lock;
  std::condition_variable Wake;  // the writer waits here for hand-overs
  std::condition_variable Done;  // the main thread waits here for the writer
  // Under Lock.
  std::vector<HANDOVER> Inbox;
  std::vector<HISTORY_BATCH> Spares;
  int64_t Handed = 0, Finished = 0; // numbers of the last hand-over given and done
  int HeldRecords = 0;              // records the writer took and has not written
  bool Sleeping = false, Stopping = false, StopWrite = false, Ended = false;
  HISTORY_NEWS News{};
  std::atomic<bool> HasNews{false};
  // The writer thread's own.
  sqlite3 *Db = nullptr;
  HISTORY_STATEMENTS Statements{};
  std::vector<HISTORY_BATCH> Held;
  std::unordered_map<int32_t, std::string> Names; // every name handed over: a fresh file needs them
  bool NamesOwed = false;                          // the connection has not had them yet
  bool Failing = false;
  int64_t Now = 0;
  std::string Error;
  // Reports gathered while unlocked, published under Lock.
  HISTORY_NEWS Report{};
};

struct HISTORY_WRITER {
  std::shared_ptr<WRITER_STATE> State;
  std::thread Thread;
};

static bool HistoryIsCorrupt(int rc) {
  return (rc & 0xFF) == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_NOTADB;
}

static int HistoryExec(WRITER_STATE *w, const char *sql) {
  return sqlite3_exec(w->Db, sql, nullptr, nullptr, nullptr);
}

// Keeps SQLite's words for the failure rc while the connection can still give them.
static void HistoryErrorNote(WRITER_STATE *w, int rc) {
  w->Error = w->Db != nullptr && sqlite3_errcode(w->Db) == rc ? sqlite3_errmsg(w->Db)
                                                              : sqlite3_errstr(rc);
}

static void HistoryDisconnect(WRITER_STATE *w) {
  HistoryStatementsFinalize(&w->Statements);
  sqlite3_close(w->Db);
  w->Db = nullptr;
}

static int64_t HistoryMaxRead(WRITER_STATE *w, HISTORY_SQL which, int *rc) {
  sqlite3_stmt *statement = HistoryStatement(&w->Statements, w->Db, which);
  if (statement == nullptr) {
    *rc = sqlite3_errcode(w->Db);
    return 0;
  }
  const int step = sqlite3_step(statement);
  const int64_t max = step == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
  if (step != SQLITE_ROW) *rc = step;
  sqlite3_reset(statement);
  return max;
}

// Opens the file, in WAL mode and at the latest schema, and learns its highest numbers. On
// failure the connection is closed again and Error says why.
static int HistoryConnect(WRITER_STATE *w) {
  int rc = sqlite3_open_v2(w->File.c_str(), &w->Db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                           nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_busy_timeout(w->Db, HISTORY_BUSY_MILLISECONDS);
  // Reading the journal mode reads the file's header: the first sign of a file of garbage.
  if (rc == SQLITE_OK) rc = HistoryExec(w, "PRAGMA journal_mode = WAL");
  // In WAL mode a commit without a sync loses nothing when the process dies, only at a power cut.
  if (rc == SQLITE_OK) rc = HistoryExec(w, "PRAGMA synchronous = NORMAL");
  // The journal is folded into the file as idle work (the purge); inside a write only when the
  // bot has not been idle for HISTORY_JOURNAL_PAGES pages of changes.
  if (rc == SQLITE_OK) rc = sqlite3_wal_autocheckpoint(w->Db, HISTORY_JOURNAL_PAGES);
  if (rc == SQLITE_OK) rc = HistorySchemaMigrate(w->Db, HistorySchemaVersion());
  int64_t step = 0, job = 0;
  if (rc == SQLITE_OK) step = HistoryMaxRead(w, HISTORY_SQL_STEP_MAX, &rc);
  if (rc == SQLITE_OK) job = HistoryMaxRead(w, HISTORY_SQL_JOB_MAX, &rc);
  if (rc != SQLITE_OK) {
    HistoryErrorNote(w, rc);
    HistoryDisconnect(w);
    return rc;
  }
  ++w->Report.Connections;
  w->Report.MaxStep = step;
  w->Report.MaxJob = job;
  w->NamesOwed = true;
  return SQLITE_OK;
}

// Moves a corrupt file (and its journal files) aside under a name with the time, for the
// operator to look at or delete; a fresh file takes its place.
static void HistoryMoveAside(WRITER_STATE *w) {
  char stamp[32];
  const time_t now = static_cast<time_t>(w->Now);
  struct tm local;
  localtime_r(&now, &local);
  strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const char *file = w->File.c_str();
  char aside[300];
  snprintf(aside, sizeof aside, "%s.corrupt-%s", file, stamp);
  // A second corruption within the same second must not overwrite the first one's file.
  for (int n = 2; access(aside, F_OK) == 0 && n < 100; ++n)
    snprintf(aside, sizeof aside, "%s.corrupt-%s-%d", file, stamp, n);
  rename(file, aside);
  for (const char *suffix : {"-wal", "-shm"}) {
    char from[300], to[320];
    snprintf(from, sizeof from, "%s%s", file, suffix);
    snprintf(to, sizeof to, "%s%s", aside, suffix);
    rename(from, to);
  }
  w->Report.Asides.emplace_back(aside, w->Error);
}

// Writes every batch held, after the names a new connection lacks, in one transaction.
static int HistoryWrite(WRITER_STATE *w) {
  int rc = HistoryExec(w, "BEGIN IMMEDIATE");
  if (rc == SQLITE_OK && w->NamesOwed) {
    HISTORY_BATCH names;
    for (const auto &name : w->Names) HistoryBatchNameAdd(&names, name.first, name.second.c_str());
    rc = HistoryBatchWrite(w->Db, &w->Statements, names);
  }
  for (const HISTORY_BATCH &batch : w->Held)
    if (rc == SQLITE_OK) rc = HistoryBatchWrite(w->Db, &w->Statements, batch);
  if (rc == SQLITE_OK) rc = HistoryExec(w, "COMMIT");
  if (rc != SQLITE_OK) {
    HistoryErrorNote(w, rc);
    if (!sqlite3_get_autocommit(w->Db)) HistoryExec(w, "ROLLBACK");
    return rc;
  }
  w->NamesOwed = false;
  return SQLITE_OK;
}

// After a failure: a corrupt file is moved aside and a fresh one connected; anything else leaves
// the writer disconnected and failing until the main thread asks again.
static void HistoryFailed(WRITER_STATE *w, int rc) {
  HistoryErrorNote(w, rc);
  if (HistoryIsCorrupt(rc)) {
    HistoryDisconnect(w);
    HistoryMoveAside(w);
    if (HistoryConnect(w) == SQLITE_OK) return;
  }
  HistoryDisconnect(w);
  w->Failing = true;
  w->Report.Attempted = true;
}

// Connects if need be and writes what is held; a corrupt file is moved aside and what is held
// goes to a fresh one.
static void HistoryAttempt(WRITER_STATE *w) {
  int rc = w->Db != nullptr ? SQLITE_OK : HistoryConnect(w);
  if (rc == SQLITE_OK) rc = HistoryWrite(w);
  if (HistoryIsCorrupt(rc)) {
    HistoryDisconnect(w);
    HistoryMoveAside(w);
    rc = HistoryConnect(w);
    if (rc == SQLITE_OK) rc = HistoryWrite(w);
  }
  w->Report.Attempted = true;
  w->Failing = rc != SQLITE_OK;
  if (w->Failing) {
    HistoryDisconnect(w);
    return;
  }
  for (HISTORY_BATCH &batch : w->Held) w->Report.Written += static_cast<int>(batch.Records.size());
}

// Removes at most a batch of the oldest rows of each table older than cutoff; with nothing left
// to remove, folds the journal into the file.
static void HistoryPurge(WRITER_STATE *w, int64_t cutoff) {
  int removed = 0;
  int rc = HistoryExec(w, "BEGIN IMMEDIATE");
  for (HISTORY_SQL which : {HISTORY_SQL_PURGE_CHANGES, HISTORY_SQL_PURGE_STEPS,
                            HISTORY_SQL_PURGE_JOBS}) {
    if (rc != SQLITE_OK) break;
    sqlite3_stmt *statement = HistoryStatement(&w->Statements, w->Db, which);
    if (statement == nullptr) {
      rc = sqlite3_errcode(w->Db);
      break;
    }
    sqlite3_bind_int(statement, 1, HISTORY_PURGE_BATCH);
    sqlite3_bind_int64(statement, 2, cutoff);
    rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc == SQLITE_DONE) {
      rc = SQLITE_OK;
      removed += sqlite3_changes(w->Db);
    }
  }
  if (rc == SQLITE_OK) rc = HistoryExec(w, "COMMIT");
  // PASSIVE never waits for a reader (an operator's sqlite3 session): it folds in what it can.
  if (rc == SQLITE_OK && removed == 0)
    rc = sqlite3_wal_checkpoint_v2(w->Db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  w->Report.Attempted = true;
  w->Report.Purged = removed;
  if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
    if (!sqlite3_get_autocommit(w->Db)) HistoryExec(w, "ROLLBACK");
    w->Report.Purged = 0;
    HistoryFailed(w, rc);
  }
}

// Does what the hand-overs taken ask, without the lock.
static void HistoryHandoversDo(WRITER_STATE *w, std::vector<HANDOVER> *taken) {
  bool attempt = false, moveAside = false;
  int64_t purge = 0;
  for (HANDOVER &handover : *taken) {
    const HISTORY_ASK &ask = handover.Ask;
    w->Now = ask.Now;
    if (!handover.Batch.Records.empty()) {
      for (const auto &name : handover.Batch.Names) w->Names[name.first] = name.second;
      w->Held.push_back(std::move(handover.Batch));
      attempt = attempt || !w->Failing;
    }
    attempt = attempt || ask.Attempt;
    moveAside = moveAside || ask.MoveAside;
    if (ask.PurgeBefore != 0) purge = ask.PurgeBefore;
  }
  if (moveAside) {
    HistoryDisconnect(w);
    HistoryMoveAside(w);
    attempt = true;  // to a fresh file
  }
  if (attempt) HistoryAttempt(w);
  // Not failing: whatever is held was written just now.
  if (purge != 0 && !w->Failing && w->Db != nullptr) HistoryPurge(w, purge);
}

// Under Lock: what was done becomes news, and written batches become spares.
static void HistoryReportPublish(WRITER_STATE *w) {
  HISTORY_NEWS &news = w->News;
  HISTORY_NEWS &report = w->Report;
  if (report.Attempted) {
    news.Attempted = true;
    news.Failing = w->Failing;
    news.Error = w->Error;
    news.Purged = report.Purged;
  }
  news.Written += report.Written;
  news.Connections += report.Connections;
  if (report.Connections > 0) {
    news.MaxStep = report.MaxStep;
    news.MaxJob = report.MaxJob;
  }
  for (auto &aside : report.Asides) news.Asides.push_back(std::move(aside));
  report = HISTORY_NEWS{};
  if (!w->Failing) {
    for (HISTORY_BATCH &batch : w->Held) {
      if (w->Spares.size() >= kSpares) break;
      if (batch.Records.capacity() > kSpareRecords) continue;
      HistoryBatchClear(&batch);
      w->Spares.push_back(std::move(batch));
    }
    w->Held.clear();
  }
  w->HeldRecords = 0;
  for (const HISTORY_BATCH &batch : w->Held)
    w->HeldRecords += static_cast<int>(batch.Records.size());
  w->HasNews.store(true, std::memory_order_release);
}

static void HistoryWriterRun(std::shared_ptr<WRITER_STATE> state) {
  WRITER_STATE *w = state.get();
  std::unique_lock<std::mutex> lock(w->Lock);
  auto awakeUntil = std::chrono::steady_clock::now();
  for (;;) {
    if (w->Inbox.empty()) {
      if (w->Stopping) break;
      if (std::chrono::steady_clock::now() < awakeUntil) {
        w->Wake.wait_for(lock, std::chrono::milliseconds(HISTORY_WRITER_POLL_MILLISECONDS));
      } else {
        w->Sleeping = true;
        w->Wake.wait(lock);
        w->Sleeping = false;
      }
      continue;
    }
    std::vector<HANDOVER> taken;
    taken.swap(w->Inbox);
    for (const HANDOVER &handover : taken)
      w->HeldRecords += static_cast<int>(handover.Batch.Records.size());
    lock.unlock();
    HistoryHandoversDo(w, &taken);
    lock.lock();
    HistoryReportPublish(w);
    w->Finished = taken.back().Number;
    w->Done.notify_all();
    awakeUntil = std::chrono::steady_clock::now() +
                 std::chrono::milliseconds(HISTORY_WRITER_AWAKE_MILLISECONDS);
  }
  lock.unlock();
  if (w->StopWrite && !w->Held.empty()) {
    HistoryAttempt(w);
    if (!w->Failing) w->Held.clear();
  }
  HistoryDisconnect(w);
  lock.lock();
  w->Ended = true;
  w->Done.notify_all();
}

HISTORY_WRITER *HistoryWriterStart(const char *file) {
  HISTORY_WRITER *writer = new HISTORY_WRITER;
  writer->State = std::make_shared<WRITER_STATE>();
  writer->State->File = file;
  writer->Thread = std::thread(HistoryWriterRun, writer->State);
  return writer;
}

int64_t HistoryWriterHand(HISTORY_WRITER *writer, HISTORY_BATCH *batch, const HISTORY_ASK &ask) {
  WRITER_STATE *w = writer->State.get();
  std::lock_guard<std::mutex> lock(w->Lock);
  w->Inbox.push_back(HANDOVER{std::move(*batch), ask, ++w->Handed});
  if (!w->Spares.empty()) {
    *batch = std::move(w->Spares.back());
    w->Spares.pop_back();
  } else {
    *batch = HISTORY_BATCH{};
  }
  // A writer still looking every few milliseconds finds it without being woken.
  if (w->Sleeping) w->Wake.notify_one();
  return w->Handed;
}

bool HistoryWriterWait(HISTORY_WRITER *writer, int64_t number, int milliseconds) {
  WRITER_STATE *w = writer->State.get();
  std::unique_lock<std::mutex> lock(w->Lock);
  if (w->Finished >= number) return true;
  w->Wake.notify_one();
  return w->Done.wait_for(lock, std::chrono::milliseconds(milliseconds),
                          [&] { return w->Finished >= number; });
}

bool HistoryWriterNews(HISTORY_WRITER *writer, HISTORY_NEWS *news) {
  WRITER_STATE *w = writer->State.get();
  if (!w->HasNews.load(std::memory_order_acquire)) return false;
  std::lock_guard<std::mutex> lock(w->Lock);
  w->HasNews.store(false, std::memory_order_relaxed);
  *news = w->News;
  news->Held = w->HeldRecords;
  for (const HANDOVER &handover : w->Inbox)
    news->Held += static_cast<int>(handover.Batch.Records.size());
  // What stays true until the next connection stays in the news; the rest was told.
  HISTORY_NEWS &kept = w->News;
  kept.Attempted = false;
  kept.Written = 0;
  kept.Purged = 0;
  kept.Asides.clear();
  return true;
}

sqlite3 *HistoryWriterDatabase(HISTORY_WRITER *writer) {
  WRITER_STATE *w = writer->State.get();
  std::lock_guard<std::mutex> lock(w->Lock);
  return w->Db;
}

bool HistoryWriterStop(HISTORY_WRITER *writer, bool write, int milliseconds,
                       std::vector<HISTORY_BATCH> *left) {
  WRITER_STATE *w = writer->State.get();
  left->clear();
  bool ended;
  {
    std::unique_lock<std::mutex> lock(w->Lock);
    w->Stopping = true;
    w->StopWrite = write;
    w->Wake.notify_one();
    ended = w->Done.wait_for(lock, std::chrono::milliseconds(milliseconds),
                             [&] { return w->Ended; });
  }
  if (ended) {
    writer->Thread.join();
    for (HANDOVER &handover : w->Inbox) w->Held.push_back(std::move(handover.Batch));
    for (HISTORY_BATCH &batch : w->Held)
      if (!batch.Records.empty()) left->push_back(std::move(batch));
  } else {
    // The thread holds the state with its own reference and frees it when it ends.
    writer->Thread.detach();
  }
  delete writer;
  return ended;
}
