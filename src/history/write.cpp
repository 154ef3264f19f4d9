/*
 * Turns history events into records in the store's batch. Each call first asks for room for its
 * whole group of records, so a refusal leaves the batch untouched, and only then takes numbers and
 * appends. The room's answer is also the result, which is how a caller learns that the file is
 * failing although its records were buffered.
 */
#include "history/write.h"

#include "history/store.h"
#include "util/clock.h"
#include "util/str.h"

// OK or UNAVAILABLE when the records may be buffered now; OFF or LOST when not.
static bool HistoryRoomRefused(HISTORY_RESULT room) {
  return room == HISTORY_OFF || room == HISTORY_LOST;
}

HISTORY_RESULT HistoryStepOpen(int32_t citizen, const char *name, int64_t job, int64_t *step) {
  *step = 0;
  // Two records, the drop and the step, plus one for a new or changed name: with only two places
  // left, a new name gets HISTORY_LOST.
  const HISTORY_RESULT room = HistoryStoreRoom(2 + HistoryStoreNameIsNew(citizen, name));
  if (HistoryRoomRefused(room)) return room;
  HistoryStoreNameNote(citizen, name);
  *step = HistoryStoreNumberNext(false);
  HISTORY_BATCH *batch = HistoryStoreBatch();
  // The drop matches steps in state 1 only, so the new step, inserted in state 0, is unaffected.
  HistoryBatchAdd(batch, HISTORY_RECORD_DROP, {citizen});
  HistoryBatchAdd(batch, HISTORY_RECORD_STEP, {*step, citizen, ClockNow(), job});
  return room;
}

HISTORY_RESULT HistoryChangeAdd(const HISTORY_CHANGE *change) {
  const HISTORY_RESULT room =
      HistoryStoreRoom(1 + HistoryStoreNameIsNew(change->Citizen, change->Name));
  if (HistoryRoomRefused(room)) return room;
  HistoryStoreNameNote(change->Citizen, change->Name);
  HISTORY_BATCH *batch = HistoryStoreBatch();
  HistoryBatchChangeAdd(batch, *change);
  // The time is set on the batch's entry, as the caller's change is const.
  if (batch->Changes.back().Time == 0) batch->Changes.back().Time = ClockNow();
  return room;
}

HISTORY_RESULT HistoryStepStateSet(int64_t step, HISTORY_STEP_STATE state) {
  const HISTORY_RESULT room = HistoryStoreRoom(1);
  if (HistoryRoomRefused(room)) return room;
  HistoryBatchAdd(HistoryStoreBatch(), HISTORY_RECORD_STATE, {state, step});
  return room;
}

HISTORY_RESULT HistoryJobOpen(int32_t citizen, const char *name, HISTORY_KIND kind,
                              const HISTORY_JOB_ARGS *args, bool ownStep, int64_t *job,
                              int64_t *step) {
  *job = 0;
  *step = 0;
  const HISTORY_RESULT room =
      HistoryStoreRoom(1 + (ownStep ? 2 : 0) + HistoryStoreNameIsNew(citizen, name));
  if (HistoryRoomRefused(room)) return room;
  HISTORY_JOB record{};
  record.Id = HistoryStoreNumberNext(true);
  record.Citizen = citizen;
  StrCopy(record.Name, name, sizeof record.Name);
  record.Kind = kind;
  if (args != nullptr) record.Args = *args;
  record.Started = ClockNow();
  // The result can be ignored: the room asked for above includes these records, and nothing was
  // added since.
  if (ownStep) HistoryStepOpen(citizen, name, record.Id, &record.Step);
  *job = record.Id;
  *step = record.Step;
  // The job row goes in after its step's, which is harmless either way: neither refers by key.
  HistoryBatchJobAdd(HistoryStoreBatch(), record);
  return room;
}

HISTORY_RESULT HistoryJobProgressSet(int64_t job, int64_t done, int64_t total) {
  const HISTORY_RESULT room = HistoryStoreRoom(1);
  if (HistoryRoomRefused(room)) return room;
  HistoryBatchAdd(HistoryStoreBatch(), HISTORY_RECORD_PROGRESS, {done, total, job});
  return room;
}

HISTORY_RESULT HistoryJobFinish(int64_t job) {
  const HISTORY_RESULT room = HistoryStoreRoom(1);
  if (HistoryRoomRefused(room)) return room;
  // The time is taken here, so a delayed write does not shift the age the job purge tests.
  HistoryBatchAdd(HistoryStoreBatch(), HISTORY_RECORD_FINISH, {ClockNow(), job});
  return room;
}
