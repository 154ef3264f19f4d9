/*
 * batch.h - a batch of history records in memory: what a turn added, as the writer will write it.
 *
 * A batch keeps its records in the order they were added and is written in that order, so an
 * update always finds the row it changes. The main thread fills one batch a turn and hands it to
 * the writer thread (writer.h), which writes it; a batch belongs to one thread at a time. Clearing
 * keeps the memory, so a batch handed back and forth stops allocating. Owns no table.
 */
#ifndef TOLVANE_HISTORY_BATCH_H
#define TOLVANE_HISTORY_BATCH_H

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "history/record.h"
#include "history/statements.h"

// Most records held in memory waiting for the file.
enum { HISTORY_PENDING_LIMIT = 20000 };

enum HISTORY_RECORD_TYPE {
  HISTORY_RECORD_NAME,      // Names[Index]: citizen and name
  HISTORY_RECORD_STEP,      // id, citizen, time, job
  HISTORY_RECORD_DROP,      // citizen: its undone steps are dropped
  HISTORY_RECORD_STATE,     // state, id
  HISTORY_RECORD_CHANGE,    // Changes[Index]
  HISTORY_RECORD_JOB,       // Jobs[Index]
  HISTORY_RECORD_PROGRESS,  // done, total, id
  HISTORY_RECORD_FINISH     // time, id
};

// One record: its numbers in the order of its statement's parameters.
struct HISTORY_RECORD {
  HISTORY_RECORD_TYPE Type;
  int Count;
  int64_t Values[4];
  size_t Index;
};

struct HISTORY_BATCH {
  std::vector<HISTORY_RECORD> Records;
  std::vector<HISTORY_CHANGE> Changes;
  std::vector<HISTORY_JOB> Jobs;
  std::vector<std::pair<int32_t, std::string>> Names;
};

// Appends a record of numbers only (STEP, DROP, STATE, PROGRESS, FINISH).
void HistoryBatchAdd(HISTORY_BATCH *batch, HISTORY_RECORD_TYPE type,
                     std::initializer_list<int64_t> values);
void HistoryBatchNameAdd(HISTORY_BATCH *batch, int32_t citizen, const char *name);
void HistoryBatchChangeAdd(HISTORY_BATCH *batch, const HISTORY_CHANGE &change);
void HistoryBatchJobAdd(HISTORY_BATCH *batch, const HISTORY_JOB &job);

// Empties the batch, keeping its memory.
void HistoryBatchClear(HISTORY_BATCH *batch);

// Writes every record of the batch on db, inside the caller's transaction: SQLite's code.
int HistoryBatchWrite(sqlite3 *db, HISTORY_STATEMENTS *statements, const HISTORY_BATCH &batch);

#endif
