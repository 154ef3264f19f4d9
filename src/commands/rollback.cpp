// The rollback command: its checks, the preview and its confirmation, and the job it starts.
#include "commands/rollback.h"

#include <cstdio>
#include <ctime>
#include <unordered_map>
#include <vector>

#include "commands/show_hide.h"
#include "config/language.h"
#include "history/lookup.h"
#include "history/store.h"
#include "history/write.h"
#include "log/log.h"
#include "log/message_queue.h"
#include "terrain/job_resume.h"
#include "util/clock.h"

namespace {

// A preview waiting for the same line again: what it covers and when it was answered.
struct ROLLBACK_PREVIEW {
  HISTORY_JOB_ARGS Args;
  int64_t Seconds;
  time_t Time;
};

std::unordered_map<int, ROLLBACK_PREVIEW> mRollbackPreviews;

// What the corners of a rollback come to: those it restores, those others changed since.
struct ROLLBACK_SUM {
  int Changes = 0, Corners = 0, Skipped = 0;
  int64_t First = 0, Last = 0;
};

ROLLBACK_SUM RollbackSum(const std::vector<HISTORY_ROLLBACK_CORNER> &corners) {
  ROLLBACK_SUM sum;
  for (const HISTORY_ROLLBACK_CORNER &corner : corners) {
    if (corner.OthersSince) {
      ++sum.Skipped;
      continue;
    }
    sum.Changes += corner.Changes;
    if (sum.Corners++ == 0 || corner.FirstTime < sum.First) sum.First = corner.FirstTime;
    if (corner.LastTime > sum.Last) sum.Last = corner.LastTime;
  }
  return sum;
}

bool RollbackRefuse(const STRUCT_AVATAR_SESSION *record, const char *text) {
  TerrainCacheConsoleMessage(record->Session, "%s", text);
  return false;
}

// The line's citizen, window and place: the square of show and hide around the user.
HISTORY_JOB_ARGS RollbackArgs(const STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args) {
  HISTORY_JOB_ARGS job{};
  job.Target = args->Citizen;
  job.Since = ClockNow() - args->Seconds;
  job.Whole = args->All;
  if (!job.Whole) {
    int x = 0, z = 0;
    TerrainCommandUserCell(record, &x, &z);
    // Rows z - r .. z + r - 1 and columns x - r .. x + r, as show and hide select them.
    job.X0 = x - TERRAIN_COMMAND_RADIUS;
    job.X1 = x + TERRAIN_COMMAND_RADIUS;
    job.Z0 = z - TERRAIN_COMMAND_RADIUS;
    job.Z1 = z + TERRAIN_COMMAND_RADIUS - 1;
  }
  return job;
}

// The same line from the same place, within the time: the window's start may move on meanwhile.
bool RollbackConfirms(int session, const HISTORY_JOB_ARGS &job, int64_t seconds) {
  const auto found = mRollbackPreviews.find(session);
  if (found == mRollbackPreviews.end()) return false;
  const ROLLBACK_PREVIEW &preview = found->second;
  const bool same = preview.Seconds == seconds && preview.Args.Target == job.Target &&
                    preview.Args.Whole == job.Whole && preview.Args.X0 == job.X0 &&
                    preview.Args.Z0 == job.Z0;
  const bool inTime = ClockNow() - preview.Time <= ROLLBACK_CONFIRM_SECONDS;
  mRollbackPreviews.erase(found);
  return same && inTime;
}

void RollbackTimeText(char *buffer, size_t size, int64_t seconds) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm parts{};
  gmtime_r(&t, &parts);
  std::strftime(buffer, size, "%Y-%m-%d %H:%M:%S", &parts);
}

void RollbackPreview(const STRUCT_AVATAR_SESSION *record, const HISTORY_JOB_ARGS &job,
                     int64_t seconds, const ROLLBACK_SUM &sum) {
  char first[32], last[32];
  RollbackTimeText(first, sizeof first, sum.First);
  RollbackTimeText(last, sizeof last, sum.Last);
  TerrainCacheConsoleMessage(record->Session, "%s %d: %d %s %d %s %s %s %s UTC",
                             LanguageText(LANG_X_ROLLBACK_PREVIEW_MESSAGE), job.Target, sum.Changes,
                             LanguageText(LANG_X_ROLLBACK_CHANGES), sum.Corners,
                             LanguageText(LANG_X_ROLLBACK_CORNERS), first,
                             LanguageText(LANG_X_ROLLBACK_TO), last);
  if (sum.Skipped > 0) {
    TerrainCacheConsoleMessage(record->Session, "%d %s", sum.Skipped,
                               LanguageText(LANG_X_ROLLBACK_SKIPPED));
  }
  TerrainCacheConsoleMessage(record->Session, "%s", LanguageText(LANG_X_ROLLBACK_CONFIRM_MESSAGE));
  mRollbackPreviews[record->Session] = {job, seconds, ClockNow()};
}

// The job: one step of the moderator's, its restores queued, the action log told.
void RollbackRun(const STRUCT_AVATAR_SESSION *record, const HISTORY_JOB_ARGS &args,
                 const ROLLBACK_SUM &sum) {
  HISTORY_JOB job{};
  job.Citizen = record->Privilege;
  job.Kind = HISTORY_ROLLBACK;
  job.Args = args;
  if (HistoryJobOpen(record->Privilege, record->Name, HISTORY_ROLLBACK, &args, true, &job.Id,
                     &job.Step) == HISTORY_LOST ||
      job.Id == 0) {
    RollbackRefuse(record, LanguageText(LANG_X_ROLLBACK_UNAVAILABLE_MESSAGE));
    return;
  }
  const int queued = TerrainJobCommandsMake(&job, record->Session);
  HistoryJobProgressSet(job.Id, 0, queued > 0 ? queued : 0);
  TerrainJobTrack(&job, record->Session);
  TerrainCacheConsoleMessage(record->Session, "%d %s", queued > 0 ? queued : 0,
                             LanguageText(LANG_X_ROLLBACK_STARTED_MESSAGE));
  char entry[256];
  std::snprintf(entry, sizeof entry, "Rolls back %d change%s of citizen %d at %d corner%s",
                sum.Changes, sum.Changes == 1 ? "" : "s", args.Target, sum.Corners,
                sum.Corners == 1 ? "" : "s");
  ActionLogWrite(ACTIONLOG_COMMAND, entry, record->Privilege, record->Name);
}

}  // namespace

bool RollbackCheckRight(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args) {
  return args->OtherMarkersRight || RollbackRefuse(record, LanguageText(LANG_MESSAGES_NO_ED_MESSAGE));
}

// A quoted name no citizen has gets seed's answer (the name keeps its own quotes); anything else
// that is no citizen, the command's usage.
bool RollbackCheckCitizen(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args) {
  if (!TerrainCommandArgsCitizenKnown(record, args, '"')) return false;
  return (args->CitizenGiven && args->Citizen > 0) ||
         RollbackRefuse(record, LanguageText(LANG_X_ROLLBACK_USAGE_ERROR));
}

bool RollbackCheckTime(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args) {
  if (args->Seconds >= 0) return true;
  TerrainCacheConsoleMessage(record->Session, "'%s' %s", args->Word != nullptr ? args->Word : "",
                             LanguageText(LANG_X_ROLLBACK_TIME_ERROR));
  return false;
}

bool RollbackCheckHistory(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS * /*args*/) {
  return HistoryStoreState() == HISTORY_OK ||
         RollbackRefuse(record, LanguageText(LANG_X_ROLLBACK_UNAVAILABLE_MESSAGE));
}

void TerrainCommandRollback(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args) {
  DebugLogWrite(DEBUG_COMMAND, "%s %d %lld %d", "TerrainCommandRollback", args->Citizen,
                static_cast<long long>(args->Seconds), args->All ? 1 : 0);
  const HISTORY_JOB_ARGS job = RollbackArgs(record, args);
  std::vector<HISTORY_ROLLBACK_CORNER> corners;
  if (HistoryRollbackCorners(job.Target, job.Since, job.Whole, job.X0, job.Z0, job.X1, job.Z1,
                             &corners) != HISTORY_OK) {
    RollbackRefuse(record, LanguageText(LANG_X_ROLLBACK_UNAVAILABLE_MESSAGE));
    return;
  }
  const ROLLBACK_SUM sum = RollbackSum(corners);
  if (sum.Corners == 0) {
    mRollbackPreviews.erase(record->Session);
    RollbackRefuse(record, LanguageText(LANG_X_ROLLBACK_NOTHING_MESSAGE));
    return;
  }
  if (RollbackConfirms(record->Session, job, args->Seconds)) {
    RollbackRun(record, job, sum);
  } else {
    RollbackPreview(record, job, args->Seconds, sum);
  }
}

void RollbackPreviewsClear(void) { mRollbackPreviews.clear(); }
