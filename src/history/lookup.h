/*
 * lookup.h - what the history can tell: a citizen's steps, a step's changes, a corner's changes,
 * a citizen's changes in a time window for a rollback, and the jobs left unfinished.
 *
 * Each lookup first has what is pending written (so it sees every change added so far) and is one
 * index search of the file, never a scan: its cost does not grow with the history's size. Each
 * answers HISTORY_OK with its results (replacing what the vector held), HISTORY_OFF, or
 * HISTORY_UNAVAILABLE (nothing found can be trusted while the file fails, or what was added
 * before could not be written in time). Main thread only.
 */
#ifndef TOLVANE_HISTORY_LOOKUP_H
#define TOLVANE_HISTORY_LOOKUP_H

#include <cstdint>
#include <vector>

#include "history/record.h"

// The citizen's last count steps not undone, newest first (undo's order); with undone, the steps
// redo may bring back, the last undone first (redo's order).
HISTORY_RESULT HistoryStepsFind(int32_t citizen, bool undone, int count,
                                std::vector<HISTORY_STEP> *steps);

// One step; HISTORY_NOT_FOUND when there is none of that number.
HISTORY_RESULT HistoryStepGet(int64_t id, HISTORY_STEP *step);

// Every change of the step, undo and redo changes included, oldest first.
HISTORY_RESULT HistoryStepChanges(int64_t step, std::vector<HISTORY_CHANGE> *changes);

// The corner's last count changes, newest first.
HISTORY_RESULT HistoryCornerChanges(int32_t x, int32_t z, int count,
                                    std::vector<HISTORY_CHANGE> *changes);

// The corners the citizen changed since the time given (seconds since 1970) within the rectangle
// of corners x0..x1, z0..z1 (inclusive), or anywhere with whole: for each, the state before the
// citizen's first change there and whether anyone else changed it after that, in the order of
// those first changes.
HISTORY_RESULT HistoryRollbackCorners(int32_t citizen, int64_t since, bool whole, int32_t x0,
                                      int32_t z0, int32_t x1, int32_t z1,
                                      std::vector<HISTORY_ROLLBACK_CORNER> *corners);

// Every job not finished, oldest first: what start-up resumes.
HISTORY_RESULT HistoryJobsUnfinished(std::vector<HISTORY_JOB> *jobs);

// One job; HISTORY_NOT_FOUND when there is none of that number.
HISTORY_RESULT HistoryJobGet(int64_t id, HISTORY_JOB *job);

#endif
