#include "history/write.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "history/statements.h"
#include "history/store.h"
#include "util/clock.h"
#include "util/str.h"

namespace {

enum PENDING_TYPE {
  PENDING_NAME,      // citizen; the name mNames[Index]
  PENDING_STEP,      // id, citizen, time, job
  PENDING_DROP,      // citizen
  PENDING_STATE,     // state, id
  PENDING_CHANGE,    // mChanges[Index]
  PENDING_JOB,       // mJobs[Index]
  PENDING_PROGRESS,  // done, total, id
  PENDING_FINISH     // time, id
};

// One buffered record: its numbers in the order of its statement's parameters.
struct PENDING {
  PENDING_TYPE Type;
  int Count;
  int64_t Values[4];
  size_t Index;
};

// The records in the order they were added; written in that order, so an update always finds
// the row it changes.
std::vector<PENDING> mPending;
std::vector<HISTORY_CHANGE> mChanges;
std::vector<HISTORY_JOB> mJobs;
std::vector<std::string> mNames;

// Each citizen's name as last written or buffered, so that a name goes in once, not per change.
std::unordered_map<int32_t, std::string> mKnownNames;

int64_t mNextStep, mNextJob;

}  // namespace

// Before the file has told its highest numbers (it may never have opened), numbers start from
// the clock, far above any a file can have reached one at a time.
static int64_t HistoryNumberNext(int64_t *next) {
  if (*next == 0) *next = static_cast<int64_t>(ClockNow()) * 1000;
  return (*next)++;
}

// OK or UNAVAILABLE when a record may be buffered now; OFF or LOST when not.
static HISTORY_RESULT HistoryPendingRoom(int records) {
  const HISTORY_RESULT state = HistoryStoreState();
  if (state == HISTORY_OFF) return HISTORY_OFF;
  if (mPending.size() + records > HISTORY_PENDING_LIMIT) return HISTORY_LOST;
  return state;
}

static void HistoryPendingAdd(PENDING_TYPE type, std::initializer_list<int64_t> values,
                              size_t index = 0) {
  PENDING record{type, static_cast<int>(values.size()), {}, index};
  std::copy(values.begin(), values.end(), record.Values);
  mPending.push_back(record);
}

// A name goes in when it is new or changed.
static bool HistoryNameIsNew(int32_t citizen, const char *name) {
  if (name == nullptr || name[0] == '\0') return false;
  auto known = mKnownNames.find(citizen);
  return known == mKnownNames.end() || known->second != name;
}

static void HistoryNameNote(int32_t citizen, const char *name) {
  if (!HistoryNameIsNew(citizen, name)) return;
  mKnownNames[citizen] = name;
  mNames.push_back(name);
  HistoryPendingAdd(PENDING_NAME, {citizen}, mNames.size() - 1);
}

HISTORY_RESULT HistoryStepOpen(int32_t citizen, const char *name, int64_t job, int64_t *step) {
  *step = 0;
  const HISTORY_RESULT room = HistoryPendingRoom(2 + HistoryNameIsNew(citizen, name));
  if (room == HISTORY_OFF || room == HISTORY_LOST) return room;
  HistoryNameNote(citizen, name);
  *step = HistoryNumberNext(&mNextStep);
  HistoryPendingAdd(PENDING_DROP, {citizen});
  HistoryPendingAdd(PENDING_STEP, {*step, citizen, ClockNow(), job});
  return room;
}

HISTORY_RESULT HistoryChangeAdd(const HISTORY_CHANGE *change) {
  const HISTORY_RESULT room =
      HistoryPendingRoom(1 + HistoryNameIsNew(change->Citizen, change->Name));
  if (room == HISTORY_OFF || room == HISTORY_LOST) return room;
  HistoryNameNote(change->Citizen, change->Name);
  mChanges.push_back(*change);
  if (mChanges.back().Time == 0) mChanges.back().Time = ClockNow();
  HistoryPendingAdd(PENDING_CHANGE, {}, mChanges.size() - 1);
  return room;
}

HISTORY_RESULT HistoryStepStateSet(int64_t step, HISTORY_STEP_STATE state) {
  const HISTORY_RESULT room = HistoryPendingRoom(1);
  if (room == HISTORY_OFF || room == HISTORY_LOST) return room;
  HistoryPendingAdd(PENDING_STATE, {state, step});
  return room;
}

HISTORY_RESULT HistoryJobOpen(int32_t citizen, const char *name, HISTORY_KIND kind,
                              const HISTORY_JOB_ARGS *args, bool ownStep, int64_t *job,
                              int64_t *step) {
  *job = 0;
  *step = 0;
  const HISTORY_RESULT room =
      HistoryPendingRoom(1 + (ownStep ? 2 : 0) + HistoryNameIsNew(citizen, name));
  if (room == HISTORY_OFF || room == HISTORY_LOST) return room;
  HISTORY_JOB record{};
  record.Id = HistoryNumberNext(&mNextJob);
  record.Citizen = citizen;
  StrCopy(record.Name, name, sizeof record.Name);
  record.Kind = kind;
  if (args != nullptr) record.Args = *args;
  record.Started = ClockNow();
  if (ownStep) HistoryStepOpen(citizen, name, record.Id, &record.Step);
  *job = record.Id;
  *step = record.Step;
  mJobs.push_back(record);
  // The job row goes in after its step's, which is harmless either way: neither refers by key.
  HistoryPendingAdd(PENDING_JOB, {}, mJobs.size() - 1);
  return room;
}

HISTORY_RESULT HistoryJobProgressSet(int64_t job, int64_t done, int64_t total) {
  const HISTORY_RESULT room = HistoryPendingRoom(1);
  if (room == HISTORY_OFF || room == HISTORY_LOST) return room;
  HistoryPendingAdd(PENDING_PROGRESS, {done, total, job});
  return room;
}

HISTORY_RESULT HistoryJobFinish(int64_t job) {
  const HISTORY_RESULT room = HistoryPendingRoom(1);
  if (room == HISTORY_OFF || room == HISTORY_LOST) return room;
  HistoryPendingAdd(PENDING_FINISH, {ClockNow(), job});
  return room;
}

// Binds one side of a change from column first on: object, global, owner, x, y, z, description
// (NULL when absent, so an absent marker costs no byte but its header), then the corner's height
// and texture.
static void HistoryMarkerBind(sqlite3_stmt *statement, int first, const HISTORY_MARKER &marker) {
  if (marker.Present) {
    sqlite3_bind_int64(statement, first, marker.ObjectId);
    sqlite3_bind_int64(statement, first + 1, marker.GlobalId);
    sqlite3_bind_int64(statement, first + 2, marker.Owner);
    sqlite3_bind_int64(statement, first + 3, marker.X);
    sqlite3_bind_int64(statement, first + 4, marker.Y);
    sqlite3_bind_int64(statement, first + 5, marker.Z);
    if (marker.Description[0] != '\0')
      sqlite3_bind_text(statement, first + 6, marker.Description, -1, SQLITE_STATIC);
  }
  sqlite3_bind_int64(statement, first + 7, marker.Height);
  sqlite3_bind_int64(statement, first + 8, marker.TextureWord);
}

static void HistoryChangeBind(sqlite3_stmt *statement, const HISTORY_CHANGE &change) {
  const int flags = (change.Before.Present ? 1 : 0) | (change.Before.Visible ? 2 : 0) |
                    (change.After.Present ? 4 : 0) | (change.After.Visible ? 8 : 0);
  sqlite3_bind_int64(statement, 1, change.Time);
  sqlite3_bind_int64(statement, 2, change.Citizen);
  sqlite3_bind_int64(statement, 3, change.X);
  sqlite3_bind_int64(statement, 4, change.Z);
  sqlite3_bind_int64(statement, 5, change.Kind);
  sqlite3_bind_int64(statement, 6, change.Step);
  sqlite3_bind_int64(statement, 7, change.Job);
  sqlite3_bind_int64(statement, 8, flags);
  HistoryMarkerBind(statement, 9, change.Before);
  HistoryMarkerBind(statement, 18, change.After);
}

static void HistoryJobBind(sqlite3_stmt *statement, const HISTORY_JOB &job) {
  const HISTORY_JOB_ARGS &args = job.Args;
  sqlite3_bind_int64(statement, 1, job.Id);
  sqlite3_bind_int64(statement, 2, job.Citizen);
  sqlite3_bind_text(statement, 3, job.Name, -1, SQLITE_STATIC);
  sqlite3_bind_int64(statement, 4, job.Kind);
  sqlite3_bind_int64(statement, 5, job.Step);
  sqlite3_bind_int64(statement, 6, job.Started);
  const int64_t values[] = {args.X0,     args.Z0,     args.X1,    args.Z1,   args.Whole,
                            args.Owner,  args.Texture, args.Target, args.Since, args.Count};
  int column = 7;
  for (int64_t value : values) sqlite3_bind_int64(statement, column++, value);
  sqlite3_bind_text(statement, column, args.Text, -1, SQLITE_STATIC);
}

// Binds one buffered record to its statement; null when it cannot be prepared.
static sqlite3_stmt *HistoryPendingBind(sqlite3 *db, const PENDING &record) {
  static const HISTORY_SQL kStatement[] = {
      HISTORY_SQL_NAME_PUT,      HISTORY_SQL_STEP_INSERT, HISTORY_SQL_STEP_DROP,
      HISTORY_SQL_STEP_STATE,    HISTORY_SQL_CHANGE_INSERT, HISTORY_SQL_JOB_INSERT,
      HISTORY_SQL_JOB_PROGRESS, HISTORY_SQL_JOB_FINISH};
  sqlite3_stmt *statement = HistoryStatement(db, kStatement[record.Type]);
  if (statement == nullptr) return nullptr;
  for (int i = 0; i < record.Count; ++i) sqlite3_bind_int64(statement, i + 1, record.Values[i]);
  if (record.Type == PENDING_NAME)
    sqlite3_bind_text(statement, 2, mNames[record.Index].c_str(), -1, SQLITE_STATIC);
  else if (record.Type == PENDING_CHANGE)
    HistoryChangeBind(statement, mChanges[record.Index]);
  else if (record.Type == PENDING_JOB)
    HistoryJobBind(statement, mJobs[record.Index]);
  return statement;
}

int HistoryPendingCount(void) { return static_cast<int>(mPending.size()); }

int HistoryPendingWrite(sqlite3 *db) {
  for (const PENDING &record : mPending) {
    sqlite3_stmt *statement = HistoryPendingBind(db, record);
    if (statement == nullptr) return sqlite3_errcode(db);
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE) return rc;
  }
  return SQLITE_OK;
}

void HistoryPendingCommitted(void) {
  mPending.clear();
  mChanges.clear();
  mJobs.clear();
  mNames.clear();
}

void HistoryPendingConnected(int64_t step, int64_t job) {
  mKnownNames.clear();
  if (mNextStep <= step) mNextStep = step + 1;
  if (mNextJob <= job) mNextJob = job + 1;
}

void HistoryPendingReset(void) {
  HistoryPendingCommitted();
  mKnownNames.clear();
  mNextStep = 0;
  mNextJob = 0;
}
