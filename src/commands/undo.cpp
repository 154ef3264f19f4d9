// Undo, redo and who: the user's steps taken back and brought again, corner by corner.
#include "commands/undo.h"

#include <cstdlib>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "config/language.h"
#include "history/lookup.h"
#include "history/store.h"
#include "history/write.h"
#include "log/log.h"
#include "log/message_queue.h"
#include "terrain/cell.h"
#include "terrain/history_record.h"
#include "terrain/history_who.h"
#include "terrain/requests/command_queue.h"
#include "terrain/requests/jobs.h"

namespace {

// What the chosen steps did at one corner.
struct UNDO_CORNER {
  // Earliest and latest go by change id, not by the order in which the steps are read. An id of 0
  // means that no change has been gathered yet.
  int32_t X = 0, Z = 0;
  int64_t EarliestId = 0, LatestId = 0;
  HISTORY_MARKER EarliestBefore{}, LatestBefore{}, LatestAfter{};
  int64_t EarliestStep = 0, LatestStep = 0;
  // Both the membership and the size are used: UndoCornerUntouched asks the history for this many
  // changes and looks each one up here.
  std::unordered_set<int64_t> Ids;
};

// The count asked for: a whole number from 1, else 1.
int UndoCount(const STRUCT_COMMAND_ARGS *args) {
  if (args->Word == nullptr || args->Word[0] == '\0') return 1;
  char *end = nullptr;
  const long count = std::strtol(args->Word, &end, 10);
  // The whole word must be a number: "3x", "0" and "-2" all give 1. A large one is cut to the
  // maximum before the cast, so "250" gives 100.
  if (*end != '\0' || count < 1) return 1;
  return count > TERRAIN_UNDO_MAX_STEPS ? TERRAIN_UNDO_MAX_STEPS : static_cast<int>(count);
}

void UndoUnavailable(const STRUCT_AVATAR_SESSION *record) {
  TerrainCacheConsoleMessage(record->Session, "%s",
                             LanguageText(LANG_X_ERRORS_HISTORY_UNAVAILABLE_ERROR));
}

// Every change of the steps, gathered by corner in the order the corners were first met.
bool UndoCornersGather(const std::vector<HISTORY_STEP> &steps, std::vector<UNDO_CORNER> *corners) {
  // Maps a corner's key to its index in corners. An index stays right when push_back moves the
  // elements, which a pointer would not.
  std::unordered_map<int64_t, size_t> at;
  std::vector<HISTORY_CHANGE> changes;
  for (const HISTORY_STEP &step : steps) {
    // One unreadable step fails the whole gathering and leaves corners half filled, so the caller
    // must not use them after false.
    if (HistoryStepChanges(step.Id, &changes) != HISTORY_OK) return false;
    for (const HISTORY_CHANGE &change : changes) {
      const int64_t key = TerrainCornerKey(change.X, change.Z);
      auto found = at.find(key);
      if (found == at.end()) {
        found = at.emplace(key, corners->size()).first;
        UNDO_CORNER fresh;
        fresh.X = change.X;
        fresh.Z = change.Z;
        corners->push_back(fresh);
      }
      UNDO_CORNER &corner = (*corners)[found->second];
      corner.Ids.insert(change.Id);
      // With changes 12 and 15 of the steps at one corner, the state before 12 is what undo
      // returns to, and the state after 15 is what the corner should still hold.
      if (corner.EarliestId == 0 || change.Id < corner.EarliestId) {
        corner.EarliestId = change.Id;
        corner.EarliestBefore = change.Before;
        corner.EarliestStep = change.Step;
      }
      if (change.Id > corner.LatestId) {
        corner.LatestId = change.Id;
        corner.LatestBefore = change.Before;
        corner.LatestAfter = change.After;
        corner.LatestStep = change.Step;
      }
    }
  }
  return true;
}

// True when nobody changed the corner since the steps: its newest changes are theirs (for redo,
// the newest is the steps' last).
bool UndoCornerUntouched(const UNDO_CORNER &corner, bool undo, bool *failed) {
  // If the steps made changes 12 and 15 here, undo reads the newest two. Should they be 15 and 14,
  // then 14 is someone else's and the corner is left alone.
  std::vector<HISTORY_CHANGE> newest;
  const int count = undo ? static_cast<int>(corner.Ids.size()) : 1;
  // A failed read is told through failed, since false alone means only that the corner is to be
  // skipped.
  if (HistoryCornerChanges(corner.X, corner.Z, count, &newest) != HISTORY_OK) {
    *failed = true;
    return false;
  }
  if (newest.empty() || newest.front().Id != corner.LatestId) return false;
  for (const HISTORY_CHANGE &change : newest) {
    if (corner.Ids.count(change.Id) == 0) return false;
  }
  return true;
}

// Works in phases: find the steps, gather their corners, open the job, check every corner, and
// only then queue restores and mark the steps. A failure in an early phase therefore leaves the
// world and the step states as they were.
void UndoRun(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args, bool undo) {
  const int count = UndoCount(args);
  std::vector<HISTORY_STEP> steps;
  std::vector<UNDO_CORNER> corners;
  if (HistoryStepsFind(record->Privilege, !undo, count, &steps) != HISTORY_OK ||
      !UndoCornersGather(steps, &corners)) {
    UndoUnavailable(record);
    return;
  }
  // Tested after the failure above, so that an unreadable history is not reported as having
  // nothing to undo.
  if (steps.empty()) {
    TerrainCacheConsoleMessage(record->Session, "%s",
                               LanguageText(undo ? LANG_X_MESSAGES_NOTHING_TO_UNDO_MESSAGE
                                                 : LANG_X_MESSAGES_NOTHING_TO_REDO_MESSAGE));
    return;
  }
  HISTORY_JOB_ARGS jobArgs{};
  jobArgs.Count = count;
  // Opened before the corners are checked because the skipped ones are counted in the job. Its
  // total is all the corners, skipped ones included.
  TERRAIN_HISTORY_JOB *job = TerrainHistoryJobStart(record, undo ? HISTORY_UNDO : HISTORY_REDO,
                                                    &jobArgs, false,
                                                    static_cast<int64_t>(corners.size()));
  if (job == nullptr) {
    UndoUnavailable(record);
    return;
  }
  bool failed = false;
  // Points into corners, which must not grow or shrink from here on.
  std::vector<const UNDO_CORNER *> planned;
  for (const UNDO_CORNER &corner : corners) {
    if (UndoCornerUntouched(corner, undo, &failed)) {
      planned.push_back(&corner);
    } else {
      ++job->Skipped;
    }
  }
  if (failed) {
    // Nothing may be trusted of a failing file: no corner is touched.
    TerrainHistoryJobEnd(record->Session);
    UndoUnavailable(record);
    return;
  }
  // The queued command carries only the corner and its kind. What to expect and what to put back
  // stand in job->Restores under the corner's key, so the entry is written before the command is
  // queued.
  for (const UNDO_CORNER *corner : planned) {
    // Undo goes back to before the first of the changes, redo to before the undo it takes back;
    // either carries the step whose change it takes back or brings again.
    job->Restores[TerrainCornerKey(corner->X, corner->Z)] = {
        corner->LatestAfter, undo ? corner->EarliestBefore : corner->LatestBefore,
        undo ? corner->EarliestStep : corner->LatestStep};
    TerrainQueueCommand(corner->X, corner->Z, COMMAND_RESTORE, record->Session, false, false, 0,
                        0);
  }
  // Every chosen step changes state, even one whose corners were all skipped.
  for (const HISTORY_STEP &step : steps)
    HistoryStepStateSet(step.Id, undo ? HISTORY_STEP_UNDONE : HISTORY_STEP_DONE);
  TerrainCacheConsoleMessage(record->Session, "%d %s", static_cast<int>(job->Restores.size()),
                             LanguageText(undo ? LANG_X_MESSAGES_UNDO_MESSAGE
                                               : LANG_X_MESSAGES_REDO_MESSAGE));
  // With no restore queued, no command is left to bring the job to its end, so it is finished
  // here.
  if (job->Restores.empty()) TerrainJobRestoreFinished(record->Session);
}

}  // namespace

bool UndoCheckHistory(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS * /*args*/) {
  if (HistoryStoreState() == HISTORY_OK) return true;
  UndoUnavailable(record);
  return false;
}

void TerrainCommandUndo(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args) {
  DebugLogWrite(DEBUG_COMMAND, "%s", "TerrainCommandUndo");
  UndoRun(record, args, true);
}

void TerrainCommandRedo(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args) {
  DebugLogWrite(DEBUG_COMMAND, "%s", "TerrainCommandRedo");
  UndoRun(record, args, false);
}

void TerrainCommandWho(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS * /*args*/) {
  DebugLogWrite(DEBUG_COMMAND, "%s", "TerrainCommandWho");
  // Rounds to the nearest corner, as t:where does, so both commands speak of the same one.
  TerrainHistoryWhoTell(record->Session, TerrainCoordToCell(record->X, false),
                        TerrainCoordToCell(record->Z, false));
}
