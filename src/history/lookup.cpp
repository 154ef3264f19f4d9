/*
 * Answers questions about the edit history by running prepared SQLite queries and turning their
 * rows into plain records. A lookup asks the store for its statement, binds the parameters and, as
 * a rule, hands both statement and row reader to one shared loop that collects the rows and resets
 * the statement. The row readers depend on the column order of their queries. The rollback lookup
 * builds on this: it folds a citizen's changes into one entry a corner, then asks about each
 * corner whether others touched it later.
 */
#include "history/lookup.h"

#include <climits>
#include <map>
#include <utility>

#include "history/store.h"
#include "util/str.h"

// Reads every row of a bound statement into rows.
template <class T>
static HISTORY_RESULT HistoryRowsRead(sqlite3_stmt *statement, void (*read)(sqlite3_stmt *, T *),
                                      std::vector<T> *rows) {
  // When a step fails midway, the rows read before it stay in the vector, so callers must go by
  // the result and not by what rows holds.
  rows->clear();
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    // The new element starts zeroed, so a field its reader does not set is zero rather than
    // leftover memory.
    rows->emplace_back();
    read(statement, &rows->back());
  }
  // The reset ends the read and readies the statement for its next use, whether the loop ended
  // with the last row or with an error.
  sqlite3_reset(statement);
  return rc == SQLITE_DONE ? HISTORY_OK : HistoryStoreFailed(rc);
}

// Copies the text out because SQLite's pointer is only good until the statement is stepped or
// reset. A NULL column, as with an absent marker's description, becomes an empty text.
static void HistoryTextRead(sqlite3_stmt *statement, int column, char *text, size_t size) {
  const unsigned char *value = sqlite3_column_text(statement, column);
  StrCopy(text, value != nullptr ? reinterpret_cast<const char *>(value) : "", size);
}

static void HistoryStepRead(sqlite3_stmt *statement, HISTORY_STEP *step) {
  step->Id = sqlite3_column_int64(statement, 0);
  step->Citizen = sqlite3_column_int(statement, 1);
  step->Time = sqlite3_column_int64(statement, 2);
  step->Job = sqlite3_column_int64(statement, 3);
  step->State = static_cast<HISTORY_STEP_STATE>(sqlite3_column_int(statement, 4));
}

// One side of a change from column first on, in the order the store writes them.
static void HistoryMarkerRead(sqlite3_stmt *statement, int first, bool present, bool visible,
                              HISTORY_MARKER *marker) {
  *marker = HISTORY_MARKER{};
  // Presence and visibility come from the caller, which takes them from the flags column. For an
  // absent marker the object columns are NULL, and SQLite reads NULL as 0.
  marker->Present = present;
  marker->Visible = visible;
  marker->ObjectId = sqlite3_column_int(statement, first);
  // Global numbers are unsigned and stored as positive 64-bit values, so one such as 3000000000
  // would not fit the signed 32-bit read used for the other fields.
  marker->GlobalId = static_cast<uint32_t>(sqlite3_column_int64(statement, first + 1));
  marker->Owner = sqlite3_column_int(statement, first + 2);
  marker->X = sqlite3_column_int(statement, first + 3);
  marker->Y = sqlite3_column_int(statement, first + 4);
  marker->Z = sqlite3_column_int(statement, first + 5);
  HistoryTextRead(statement, first + 6, marker->Description, sizeof marker->Description);
  marker->Height = sqlite3_column_int(statement, first + 7);
  marker->TextureWord = sqlite3_column_int(statement, first + 8);
}

// The columns do not line up with the parameters HistoryChangeBind fills: the query also returns
// the id and the citizen's name, so the marker before starts at column 10 and the one after at 19.
static void HistoryChangeRead(sqlite3_stmt *statement, HISTORY_CHANGE *change) {
  change->Id = sqlite3_column_int64(statement, 0);
  change->Time = sqlite3_column_int64(statement, 1);
  change->Citizen = sqlite3_column_int(statement, 2);
  HistoryTextRead(statement, 3, change->Name, sizeof change->Name);
  change->X = sqlite3_column_int(statement, 4);
  change->Z = sqlite3_column_int(statement, 5);
  change->Kind = static_cast<HISTORY_KIND>(sqlite3_column_int(statement, 6));
  change->Step = sqlite3_column_int64(statement, 7);
  change->Job = sqlite3_column_int64(statement, 8);
  const int flags = sqlite3_column_int(statement, 9);
  // Flags of 13 (1 + 4 + 8) mean a marker that was present but hidden and is now present and
  // visible. A nonzero bit becomes true on its way into the bool parameter.
  HistoryMarkerRead(statement, 10, flags & 1, flags & 2, &change->Before);
  HistoryMarkerRead(statement, 19, flags & 4, flags & 8, &change->After);
}

// Reads the columns by position, 0 to 20, so the queries for one job and for unfinished jobs must
// both select them in this order.
static void HistoryJobRead(sqlite3_stmt *statement, HISTORY_JOB *job) {
  job->Id = sqlite3_column_int64(statement, 0);
  job->Citizen = sqlite3_column_int(statement, 1);
  HistoryTextRead(statement, 2, job->Name, sizeof job->Name);
  job->Kind = static_cast<HISTORY_KIND>(sqlite3_column_int(statement, 3));
  job->Step = sqlite3_column_int64(statement, 4);
  job->State = static_cast<HISTORY_JOB_STATE>(sqlite3_column_int(statement, 5));
  job->Done = sqlite3_column_int64(statement, 6);
  job->Total = sqlite3_column_int64(statement, 7);
  job->Started = sqlite3_column_int64(statement, 8);
  job->Finished = sqlite3_column_int64(statement, 9);
  HISTORY_JOB_ARGS &args = job->Args;
  args.X0 = sqlite3_column_int(statement, 10);
  args.Z0 = sqlite3_column_int(statement, 11);
  args.X1 = sqlite3_column_int(statement, 12);
  args.Z1 = sqlite3_column_int(statement, 13);
  args.Whole = sqlite3_column_int(statement, 14) != 0;
  args.Owner = sqlite3_column_int(statement, 15);
  args.Texture = sqlite3_column_int(statement, 16);
  args.Target = sqlite3_column_int(statement, 17);
  args.Since = sqlite3_column_int64(statement, 18);
  args.Count = sqlite3_column_int(statement, 19);
  HistoryTextRead(statement, 20, args.Text, sizeof args.Text);
}

// A lookup of one row by its number.
template <class T>
static HISTORY_RESULT HistoryRowGet(HISTORY_SQL which, int64_t id,
                                    void (*read)(sqlite3_stmt *, T *), T *row) {
  // The caller's row is written only on HISTORY_OK; after a failure or HISTORY_NOT_FOUND it keeps
  // what it held.
  HISTORY_RESULT result;
  sqlite3_stmt *statement = HistoryStoreLookup(which, &result);
  // With no statement, HistoryStoreLookup has put the reason in result, which is passed on as it
  // is.
  if (statement == nullptr) return result;
  sqlite3_bind_int64(statement, 1, id);
  std::vector<T> rows;
  result = HistoryRowsRead(statement, read, &rows);
  if (result != HISTORY_OK) return result;
  if (rows.empty()) return HISTORY_NOT_FOUND;
  *row = rows[0];
  return HISTORY_OK;
}

// Both directions share the parameters, citizen then count, and differ only in the query. A
// citizen without such steps gives HISTORY_OK and an empty vector, not HISTORY_NOT_FOUND.
HISTORY_RESULT HistoryStepsFind(int32_t citizen, bool undone, int count,
                                std::vector<HISTORY_STEP> *steps) {
  HISTORY_RESULT result;
  sqlite3_stmt *statement = HistoryStoreLookup(
      undone ? HISTORY_SQL_STEPS_UNDONE : HISTORY_SQL_STEPS_DONE, &result);
  if (statement == nullptr) return result;
  sqlite3_bind_int64(statement, 1, citizen);
  sqlite3_bind_int(statement, 2, count);
  return HistoryRowsRead(statement, HistoryStepRead, steps);
}

HISTORY_RESULT HistoryStepGet(int64_t id, HISTORY_STEP *step) {
  return HistoryRowGet(HISTORY_SQL_STEP_GET, id, HistoryStepRead, step);
}

// A step number that does not exist looks the same as a step without changes: HISTORY_OK and an
// empty vector. HistoryStepGet tells them apart.
HISTORY_RESULT HistoryStepChanges(int64_t step, std::vector<HISTORY_CHANGE> *changes) {
  HISTORY_RESULT result;
  sqlite3_stmt *statement = HistoryStoreLookup(HISTORY_SQL_STEP_CHANGES, &result);
  if (statement == nullptr) return result;
  sqlite3_bind_int64(statement, 1, step);
  return HistoryRowsRead(statement, HistoryChangeRead, changes);
}

HISTORY_RESULT HistoryCornerChanges(int32_t x, int32_t z, int count,
                                    std::vector<HISTORY_CHANGE> *changes) {
  HISTORY_RESULT result;
  sqlite3_stmt *statement = HistoryStoreLookup(HISTORY_SQL_CORNER_CHANGES, &result);
  if (statement == nullptr) return result;
  sqlite3_bind_int(statement, 1, x);
  sqlite3_bind_int(statement, 2, z);
  sqlite3_bind_int(statement, 3, count);
  return HistoryRowsRead(statement, HistoryChangeRead, changes);
}

// Whether anyone but citizen changed the corner after the change numbered after.
static HISTORY_RESULT HistoryOthersSince(const HISTORY_ROLLBACK_CORNER &corner, int32_t citizen,
                                         bool *others) {
  HISTORY_RESULT result;
  sqlite3_stmt *statement = HistoryStoreLookup(HISTORY_SQL_CORNER_OTHERS, &result);
  if (statement == nullptr) return result;
  sqlite3_bind_int(statement, 1, corner.X);
  sqlite3_bind_int(statement, 2, corner.Z);
  sqlite3_bind_int64(statement, 3, corner.FirstChange);
  sqlite3_bind_int64(statement, 4, citizen);
  // A single step is enough: a row means someone else changed the corner, no row means nobody did.
  // The reset then drops any further rows unread.
  const int rc = sqlite3_step(statement);
  sqlite3_reset(statement);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return HistoryStoreFailed(rc);
  *others = rc == SQLITE_ROW;
  return HISTORY_OK;
}

// Relies on the query giving the changes oldest first, since the first row seen for a corner
// supplies its Before state. With changes 5 at (1,2), 7 at (3,4) and 9 at (1,2), the result is two
// corners: (1,2) with FirstChange 5, Changes 2 and the time of 9 as LastTime, then (3,4) with
// Changes 1.
HISTORY_RESULT HistoryRollbackCorners(int32_t citizen, int64_t since, bool whole, int32_t x0,
                                      int32_t z0, int32_t x1, int32_t z1,
                                      std::vector<HISTORY_ROLLBACK_CORNER> *corners) {
  corners->clear();
  HISTORY_RESULT result;
  sqlite3_stmt *statement = HistoryStoreLookup(HISTORY_SQL_CITIZEN_WINDOW, &result);
  if (statement == nullptr) return result;
  // The widest possible rectangle lets the same query serve the whole world; the bounds the caller
  // gave are ignored.
  if (whole) x0 = z0 = INT32_MIN, x1 = z1 = INT32_MAX;
  // The query takes both x bounds and then both z bounds, unlike this function's own parameters,
  // which go corner by corner.
  const int64_t values[] = {citizen, since, x0, x1, z0, z1};
  for (int i = 0; i < 6; ++i) sqlite3_bind_int64(statement, i + 1, values[i]);
  std::vector<HISTORY_CHANGE> changes;
  result = HistoryRowsRead(statement, HistoryChangeRead, &changes);
  if (result != HISTORY_OK) return result;
  // Maps a corner to its position in corners. Positions are kept rather than pointers because
  // push_back may move the elements.
  std::map<std::pair<int32_t, int32_t>, size_t> seen;
  for (const HISTORY_CHANGE &change : changes) {
    // The size before the push is the position the new corner will get. For a corner already seen,
    // emplace changes nothing and returns the old entry, with second false.
    auto found = seen.emplace(std::make_pair(change.X, change.Z), corners->size());
    if (found.second) {
      HISTORY_ROLLBACK_CORNER corner{};
      corner.X = change.X;
      corner.Z = change.Z;
      corner.FirstChange = change.Id;
      corner.FirstTime = change.Time;
      corner.Before = change.Before;
      corners->push_back(corner);
    }
    // Runs for new and known corners alike: a new one starts with Changes at 0 and is counted
    // here, and LastTime ends up as the time of the last row.
    HISTORY_ROLLBACK_CORNER &corner = (*corners)[found.first->second];
    ++corner.Changes;
    corner.LastTime = change.Time;
  }
  // A separate pass, after the window has been read to its end, with one more query for each
  // corner found.
  for (HISTORY_ROLLBACK_CORNER &corner : *corners) {
    result = HistoryOthersSince(corner, citizen, &corner.OthersSince);
    if (result != HISTORY_OK) {
      // A list with some OthersSince answers missing would pass for corners nobody else touched,
      // so a failure leaves the caller with none.
      corners->clear();
      return result;
    }
  }
  return HISTORY_OK;
}

// Having nothing to resume is a normal answer: HISTORY_OK with an empty vector.
HISTORY_RESULT HistoryJobsUnfinished(std::vector<HISTORY_JOB> *jobs) {
  HISTORY_RESULT result;
  sqlite3_stmt *statement = HistoryStoreLookup(HISTORY_SQL_JOBS_UNFINISHED, &result);
  if (statement == nullptr) return result;
  return HistoryRowsRead(statement, HistoryJobRead, jobs);
}

HISTORY_RESULT HistoryJobGet(int64_t id, HISTORY_JOB *job) {
  return HistoryRowGet(HISTORY_SQL_JOB_GET, id, HistoryJobRead, job);
}
