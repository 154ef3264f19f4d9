/*
 * Queues history records in memory and later replays them as SQLite statements, in the order they
 * were queued. Plain numbers travel inside the record itself, while names, changes and jobs go
 * into side vectors that the record points to by index. Writing walks the records, picks a
 * statement from the record's type, binds it, runs it once and resets it. Texts are bound without
 * copying, so the batch must stay unchanged until the write returns.
 */
#include "history/batch.h"

#include <algorithm>

// The values must come in the parameter order of the type's statement, and there may be at most
// four, the size of Values; the copy does not check this.
void HistoryBatchAdd(HISTORY_BATCH *batch, HISTORY_RECORD_TYPE type,
                     std::initializer_list<int64_t> values) {
  HISTORY_RECORD record{type, static_cast<int>(values.size()), {}, 0};
  std::copy(values.begin(), values.end(), record.Values);
  batch->Records.push_back(record);
}

void HistoryBatchNameAdd(HISTORY_BATCH *batch, int32_t citizen, const char *name) {
  // The payload goes in first so that size() - 1 is its own position: the first name gets Index 0.
  // An index stays right when the vector grows and moves its elements, which a pointer would not.
  batch->Names.emplace_back(citizen, name);
  batch->Records.push_back({HISTORY_RECORD_NAME, 0, {}, batch->Names.size() - 1});
}

void HistoryBatchChangeAdd(HISTORY_BATCH *batch, const HISTORY_CHANGE &change) {
  batch->Changes.push_back(change);
  batch->Records.push_back({HISTORY_RECORD_CHANGE, 0, {}, batch->Changes.size() - 1});
}

void HistoryBatchJobAdd(HISTORY_BATCH *batch, const HISTORY_JOB &job) {
  batch->Jobs.push_back(job);
  batch->Records.push_back({HISTORY_RECORD_JOB, 0, {}, batch->Jobs.size() - 1});
}

// All four vectors are emptied together because Index counts positions in the side vectors; a
// record left behind would point at nothing or at a later payload.
void HistoryBatchClear(HISTORY_BATCH *batch) {
  batch->Records.clear();
  batch->Changes.clear();
  batch->Jobs.clear();
  batch->Names.clear();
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
  // Outside the test on Present because height and texture belong to the corner, which has them
  // even without a marker.
  sqlite3_bind_int64(statement, first + 7, marker.Height);
  sqlite3_bind_int64(statement, first + 8, marker.TextureWord);
}

static void HistoryChangeBind(sqlite3_stmt *statement, const HISTORY_CHANGE &change) {
  // A marker built on an empty corner and visible gives 4 + 8 = 12; deleting a visible one gives 1
  // + 2 = 3. HistoryChangeRead takes the same bits apart, so the two must change together.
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
  // A marker takes nine parameters: the one before fills 9 to 17, the one after 18 to 26.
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
  // The order here is the statement's parameter order. Ten numbers starting at 7 fill 7 to 16,
  // which leaves column at 17 for the text.
  const int64_t values[] = {args.X0,     args.Z0,     args.X1,    args.Z1,   args.Whole,
                            args.Owner,  args.Texture, args.Target, args.Since, args.Count};
  int column = 7;
  for (int64_t value : values) sqlite3_bind_int64(statement, column++, value);
  sqlite3_bind_text(statement, column, args.Text, -1, SQLITE_STATIC);
}

// Binds one record to its statement; null when it cannot be prepared.
static sqlite3_stmt *HistoryRecordBind(sqlite3 *db, HISTORY_STATEMENTS *statements,
                                       const HISTORY_BATCH &batch, const HISTORY_RECORD &record) {
  // Indexed by record.Type, so the entries must stay in the order of HISTORY_RECORD_TYPE; a type
  // added there needs its statement at the same place here.
  static const HISTORY_SQL kStatement[] = {
      HISTORY_SQL_NAME_PUT,      HISTORY_SQL_STEP_INSERT, HISTORY_SQL_STEP_DROP,
      HISTORY_SQL_STEP_STATE,    HISTORY_SQL_CHANGE_INSERT, HISTORY_SQL_JOB_INSERT,
      HISTORY_SQL_JOB_PROGRESS, HISTORY_SQL_JOB_FINISH};
  sqlite3_stmt *statement = HistoryStatement(statements, db, kStatement[record.Type]);
  if (statement == nullptr) return nullptr;
  // SQLite numbers parameters from 1, hence i + 1. Records with a payload have Count 0 and pass
  // through this loop untouched.
  for (int i = 0; i < record.Count; ++i) sqlite3_bind_int64(statement, i + 1, record.Values[i]);
  if (record.Type == HISTORY_RECORD_NAME) {
    const std::pair<int32_t, std::string> &name = batch.Names[record.Index];
    sqlite3_bind_int64(statement, 1, name.first);
    sqlite3_bind_text(statement, 2, name.second.c_str(), -1, SQLITE_STATIC);
  } else if (record.Type == HISTORY_RECORD_CHANGE) {
    HistoryChangeBind(statement, batch.Changes[record.Index]);
  } else if (record.Type == HISTORY_RECORD_JOB) {
    HistoryJobBind(statement, batch.Jobs[record.Index]);
  }
  return statement;
}

// Stops at the first failure and returns its code. Records before it have already run, so only the
// caller's transaction can take them back. An empty batch gives SQLITE_OK.
int HistoryBatchWrite(sqlite3 *db, HISTORY_STATEMENTS *statements, const HISTORY_BATCH &batch) {
  for (const HISTORY_RECORD &record : batch.Records) {
    sqlite3_stmt *statement = HistoryRecordBind(db, statements, batch, record);
    if (statement == nullptr) return sqlite3_errcode(db);
    const int rc = sqlite3_step(statement);
    // Reset comes before the check so the statement is ready for reuse after a failure too; rc
    // still holds the code from the step.
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE) return rc;
  }
  return SQLITE_OK;
}
