#include "history/write.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "history/statements.h"
#include "history/store.h"
#include "util/clock.h"
#include "util/str.h"

namespace {

enum PENDING_TYPE {
  PENDING_NAME,      // Citizen, Text
  PENDING_STEP,      // Id, Citizen, A = time, B = job
  PENDING_DROP,      // Citizen
  PENDING_STATE,     // Id, A = state
  PENDING_CHANGE,    // Index into mChanges
  PENDING_JOB,       // Index into mJobs
  PENDING_PROGRESS,  // Id, A = done, B = total
  PENDING_FINISH     // Id, A = time
};

struct PENDING {
  PENDING_TYPE Type;
  int64_t Id;
  int32_t Citizen;
  int64_t A, B;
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

static void HistoryPendingAdd(PENDING_TYPE type, int64_t id, int32_t citizen, int64_t a,
                              int64_t b, size_t index = 0) {
  mPending.push_back(PENDING{type, id, citizen, a, b, index});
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
  HistoryPendingAdd(PENDING_NAME, 0, citizen, 0, 0, mNames.size() - 1);
}

HISTORY_RESULT HistoryStepOpen(int32_t citizen, const char *name, int64_t job, int64_t *step) {
  *step = 0;
  const HISTORY_RESULT room = HistoryPendingRoom(2 + HistoryNameIsNew(citizen, name));
  if (room == HISTORY_OFF || room == HISTORY_LOST) return room;
  HistoryNameNote(citizen, name);
  *step = HistoryNumberNext(&mNextStep);
  HistoryPendingAdd(PENDING_DROP, 0, citizen, 0, 0);
  HistoryPendingAdd(PENDING_STEP, *step, citizen, ClockNow(), job);
  return room;
}

HISTORY_RESULT HistoryChangeAdd(const HISTORY_CHANGE *change) {
  const HISTORY_RESULT room =
      HistoryPendingRoom(1 + HistoryNameIsNew(change->Citizen, change->Name));
  if (room == HISTORY_OFF || room == HISTORY_LOST) return room;
  HistoryNameNote(change->Citizen, change->Name);
  mChanges.push_back(*change);
  if (mChanges.back().Time == 0) mChanges.back().Time = ClockNow();
  HistoryPendingAdd(PENDING_CHANGE, 0, 0, 0, 0, mChanges.size() - 1);
  return room;
}

HISTORY_RESULT HistoryStepStateSet(int64_t step, HISTORY_STEP_STATE state) {
  const HISTORY_RESULT room = HistoryPendingRoom(1);
  if (room == HISTORY_OFF || room == HISTORY_LOST) return room;
  HistoryPendingAdd(PENDING_STATE, step, 0, state, 0);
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
  HistoryPendingAdd(PENDING_JOB, record.Id, citizen, 0, 0, mJobs.size() - 1);
  return room;
}

HISTORY_RESULT HistoryJobProgressSet(int64_t job, int64_t done, int64_t total) {
  const HISTORY_RESULT room = HistoryPendingRoom(1);
  if (room == HISTORY_OFF || room == HISTORY_LOST) return room;
  HistoryPendingAdd(PENDING_PROGRESS, job, 0, done, total);
  return room;
}

HISTORY_RESULT HistoryJobFinish(int64_t job) {
  const HISTORY_RESULT room = HistoryPendingRoom(1);
  if (room == HISTORY_OFF || room == HISTORY_LOST) return room;
  HistoryPendingAdd(PENDING_FINISH, job, 0, ClockNow(), 0);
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
  switch (record.Type) {
    case PENDING_NAME:
      sqlite3_bind_int64(statement, 1, record.Citizen);
      sqlite3_bind_text(statement, 2, mNames[record.Index].c_str(), -1, SQLITE_STATIC);
      break;
    case PENDING_STEP:
      sqlite3_bind_int64(statement, 1, record.Id);
      sqlite3_bind_int64(statement, 2, record.Citizen);
      sqlite3_bind_int64(statement, 3, record.A);
      sqlite3_bind_int64(statement, 4, record.B);
      break;
    case PENDING_DROP:
      sqlite3_bind_int64(statement, 1, record.Citizen);
      break;
    case PENDING_STATE:
      sqlite3_bind_int64(statement, 1, record.A);
      sqlite3_bind_int64(statement, 2, record.Id);
      break;
    case PENDING_CHANGE:
      HistoryChangeBind(statement, mChanges[record.Index]);
      break;
    case PENDING_JOB:
      HistoryJobBind(statement, mJobs[record.Index]);
      break;
    case PENDING_PROGRESS:
      sqlite3_bind_int64(statement, 1, record.A);
      sqlite3_bind_int64(statement, 2, record.B);
      sqlite3_bind_int64(statement, 3, record.Id);
      break;
    case PENDING_FINISH:
      sqlite3_bind_int64(statement, 1, record.A);
      sqlite3_bind_int64(statement, 2, record.Id);
      break;
  }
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
