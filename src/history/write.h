/*
 * write.h - adding to the history: steps, changes, undone marks and jobs.
 *
 * Nothing here touches the file: every call appends to the store's buffer in memory, and
 * HistoryTurnCommit (store.h) hands it to the writer thread, which writes it in one transaction.
 * Step and job numbers are given at once, so a caller can use them before they are written.
 * Opening a step drops the citizen's undone steps: redo is valid only until the citizen's next new
 * step. While the file cannot be written the records kept keep growing up to
 * HISTORY_PENDING_LIMIT (batch.h), so an outage loses nothing within that bound; past it a call
 * answers HISTORY_LOST and keeps nothing.
 * Answers: HISTORY_OK (buffered), HISTORY_OFF (history off: numbers are 0), HISTORY_UNAVAILABLE
 * (buffered, but the file is failing now), HISTORY_LOST. Owns no table. Main thread only.
 */
#ifndef TOLVANE_HISTORY_WRITE_H
#define TOLVANE_HISTORY_WRITE_H

#include <cstdint>

#include "history/batch.h"
#include "history/record.h"

// Opens a step of citizen (named name) and gives its number; job is the job it belongs to, 0 for
// one marker action.
HISTORY_RESULT HistoryStepOpen(int32_t citizen, const char *name, int64_t job, int64_t *step);

// Adds a change; a Time of 0 becomes ClockNow(). Name, when given, is kept as the citizen's name.
HISTORY_RESULT HistoryChangeAdd(const HISTORY_CHANGE *change);

// Marks a step undone, done again (redo) or dropped.
HISTORY_RESULT HistoryStepStateSet(int64_t step, HISTORY_STEP_STATE state);

// Opens a running job of citizen and gives its number; with ownStep the job's step too (*step),
// else *step is 0 (undo and redo work on the steps they take back).
HISTORY_RESULT HistoryJobOpen(int32_t citizen, const char *name, HISTORY_KIND kind,
                              const HISTORY_JOB_ARGS *args, bool ownStep, int64_t *job,
                              int64_t *step);

// The job's progress: done of total changes.
HISTORY_RESULT HistoryJobProgressSet(int64_t job, int64_t done, int64_t total);

// Marks the job finished, now.
HISTORY_RESULT HistoryJobFinish(int64_t job);

#endif
