// The history's jobs on the command queue: their commands, their resumption and their end.
#include "terrain/job_resume.h"

#include <cstdio>
#include <vector>

#include "config/language.h"
#include "config/settings.h"
#include "history/lookup.h"
#include "history/write.h"
#include "log/log.h"
#include "log/message_queue.h"
#include "session/session_table.h"
#include "terrain/cache_store.h"
#include "terrain/cell.h"
#include "terrain/history_record.h"
#include "terrain/requests/command_queue.h"
#include "terrain/requests/jobs.h"
#include "terrain/requests/query_queue.h"
#include "terrain/requests/registry.h"
#include "terrain/selection.h"

namespace {

struct RUNNING_JOB {
  HISTORY_JOB Job;
  int Session;
  bool Made;  // its commands are made; until then it waits for its cells
};

std::vector<RUNNING_JOB> mJobsRunning;

// The object command and the registry type of a selection job's kind; false for another kind.
bool JobCommandKind(HISTORY_KIND kind, int *command, int *type) {
  switch (kind) {
    case HISTORY_HIDE:
      *command = COMMAND_HIDE, *type = CALLBACK_SHOWHIDE;
      return true;
    case HISTORY_SHOW:
      *command = COMMAND_SHOW, *type = CALLBACK_SHOWHIDE;
      return true;
    case HISTORY_JOB_DELETE:
      *command = COMMAND_DELETE, *type = CALLBACK_DELETE;
      return true;
    case HISTORY_DETACH:
      *command = COMMAND_DETACH, *type = CALLBACK_DETACH;
      return true;
    case HISTORY_TEXTURE:
      *command = COMMAND_TEXTURE, *type = CALLBACK_TEXTURE;
      return true;
    default:
      return false;
  }
}

// The job's rows and columns, inside the world; the whole world when it says so.
void JobArea(const HISTORY_JOB_ARGS &args, int *x0, int *z0, int *x1, int *z1) {
  const int n = WorldSize;
  *x0 = args.Whole ? -n : std::max(args.X0, -n);
  *z0 = args.Whole ? -n : std::max(args.Z0, -n);
  *x1 = args.Whole ? n : std::min(args.X1, n);
  *z1 = args.Whole ? n : std::min(args.Z1, n);
}

// The whole world is known once its learning, or the queries of all its cells, are over; a
// rectangle once the cache holds each of its cells (an empty cell's answer is kept too).
bool JobCellsKnown(const HISTORY_JOB &job) {
  if (job.Args.Whole) {
    return !TerrainQueueLearning() && mTerrainCellQueue.Count == 0 &&
           TerrainCallbackGetCount(CALLBACK_QUERY) == 0;
  }
  int x0, z0, x1, z1;
  JobArea(job.Args, &x0, &z0, &x1, &z1);
  for (int z = z0; z <= z1; ++z) {
    for (int x = x0; x <= x1; ++x) {
      if (!TerrainCacheRowInStore(z) || TerrainCacheGetCellXIndex(x, z) == -1) return false;
    }
  }
  return true;
}

void JobCellsQuery(const HISTORY_JOB &job) {
  if (job.Args.Whole) {
    // The learning reads every cell already.
    if (!mSettings.LearnWorld) TerrainQueueAddAllCells();
    return;
  }
  int x0, z0, x1, z1;
  JobArea(job.Args, &x0, &z0, &x1, &z1);
  for (int z = z0; z <= z1; ++z) {
    for (int x = x0; x <= x1; ++x) TerrainQueueAddCell(x, z, false);
  }
}

// The session of the job's user in the world, else the bot's own for the job.
int JobSession(const HISTORY_JOB &job) {
  for (int i = mSessionTable.Low; i < mSessionTable.High; ++i) {
    const STRUCT_AVATAR_SESSION *record = mSessionTable.Get(i);
    if (record != nullptr && record->Privilege == job.Citizen) return record->Session;
  }
  return JobSessionOwn(job.Id);
}

// The job's end: finished in the history, and for a job whose user was gone, the action log.
void JobEnd(const RUNNING_JOB &running) {
  HistoryJobFinish(running.Job.Id);
  if (running.Session >= 0) return;
  char entry[256];
  std::snprintf(entry, sizeof entry, "Job %lld of citizen %d taken up after a restart finished",
                static_cast<long long>(running.Job.Id), running.Job.Citizen);
  ActionLogWrite(ACTIONLOG_COMMAND, entry, running.Job.Citizen, running.Job.Name);
}

// Makes a taken-up job's commands; the user, when present, hears how many are left. A job with
// nothing left ends at once, with its finished message for a user present.
void JobMake(RUNNING_JOB *running) {
  running->Session = JobSession(running->Job);
  running->Made = true;
  const int count = TerrainJobCommandsMake(&running->Job, running->Session);
  if (running->Session < 0) return;
  if (count > 0) {
    TerrainCacheConsoleMessage(running->Session, "%d %s", count,
                               LanguageText(LANG_X_ROLLBACK_RESUMED_MESSAGE));
    return;
  }
  int command = 0, type = 0;
  if (JobCommandKind(running->Job.Kind, &command, &type)) {
    TerrainCallbackJobEnd(running->Session, type);
  }
}

struct JOB_TEXTURE {
  bool Hole;
  int Texture, Rotation;
};

JOB_TEXTURE JobTextureOfWord(int word) {
  const bool hole = word == TERRAIN_TEXTURE_HOLE;
  return {hole, hole ? 0 : word & TERRAIN_TEXTURE_BITS, hole ? 0 : word & TERRAIN_ROTATION_270};
}

// The texture a texture job gives: the description its command was given, read as the command
// read it (the command records that, not a texture word), else its texture word.
JOB_TEXTURE JobTextureOfArgs(const HISTORY_JOB_ARGS &args) {
  if (args.Text[0] == '\0') return JobTextureOfWord(args.Texture);
  JOB_TEXTURE texture{};
  TerrainCacheExtractTexture(args.Text, &texture.Texture, &texture.Rotation, &texture.Hole);
  return texture;
}

// A rollback's restores: each corner the citizen changed in the window goes back to its state
// before the first of those changes (a deleted marker built again, a built one deleted, a changed
// one as it was), as an undo does it: only while the corner still holds what the cache held when
// the job was made, so a corner changed meanwhile is skipped. Corners someone else changed since
// the citizen are left alone. Each restore carries the rollback's own step, so the moderator's
// t:undo takes the rollback back.
int JobRollbackMake(const HISTORY_JOB *job, int session) {
  const HISTORY_JOB_ARGS &a = job->Args;
  std::vector<HISTORY_ROLLBACK_CORNER> corners;
  if (HistoryRollbackCorners(a.Target, a.Since, a.Whole, a.X0, a.Z0, a.X1, a.Z1, &corners) !=
      HISTORY_OK) {
    return -1;
  }
  TERRAIN_HISTORY_JOB *running = TerrainHistoryJobAdopt(session, *job);
  if (running == nullptr) return -1;
  int queued = 0;
  for (const HISTORY_ROLLBACK_CORNER &corner : corners) {
    if (corner.OthersSince) continue;
    HISTORY_MARKER now{};
    TerrainHistoryCornerRead(corner.X, corner.Z, &now);
    if (TerrainHistoryCornerSame(now, corner.Before)) continue;
    running->Restores[TerrainCornerKey(corner.X, corner.Z)] = {now, corner.Before,
                                                                       job->Step};
    TerrainQueueCommand(corner.X, corner.Z, COMMAND_RESTORE, session, false, false, 0, 0);
    ++queued;
  }
  running->Total = queued;
  return queued;
}

}  // namespace

int TerrainJobCommandsMake(const HISTORY_JOB *job, int session) {
  DebugLogWrite(DEBUG_QUEUE, "%s %lld %d", "TerrainJobCommandsMake",
                static_cast<long long>(job->Id), session);
  if (job->Kind == HISTORY_ROLLBACK) return JobRollbackMake(job, session);
  int command = 0, type = 0;
  if (!JobCommandKind(job->Kind, &command, &type)) return -1;
  int x0, z0, x1, z1;
  JobArea(job->Args, &x0, &z0, &x1, &z1);
  // Its changes are the job's, under its step, so that t:undo takes the whole job back.
  TerrainHistoryJobAdopt(session, *job);
  // Owner 0 is every owner's markers (the "ed" selection).
  const TERRAIN_SELECTION selection =
      TerrainSelectionMake(z0, z1 + 1, x0, x1, job->Args.Owner, job->Args.Owner == 0);
  const JOB_TEXTURE texture = JobTextureOfArgs(job->Args);
  return TerrainQueueSelection(selection, command, session, texture.Hole, texture.Texture,
                               texture.Rotation);
}

void TerrainJobTrack(const HISTORY_JOB *job, int session) {
  mJobsRunning.push_back({*job, session, true});
}

int64_t TerrainJobOfSession(int session) {
  for (const RUNNING_JOB &running : mJobsRunning) {
    if (running.Made && running.Session == session) return running.Job.Id;
  }
  return 0;
}

void TerrainJobsResumeStart(void) {
  std::vector<HISTORY_JOB> jobs;
  if (HistoryJobsUnfinished(&jobs) != HISTORY_OK) return;
  for (const HISTORY_JOB &job : jobs) {
    int command = 0, type = 0;
    // Undo and redo are taken up where they are made.
    if (!JobCommandKind(job.Kind, &command, &type) && job.Kind != HISTORY_ROLLBACK) continue;
    char entry[256];
    std::snprintf(entry, sizeof entry, "Job %lld of citizen %d taken up after a restart: %lld of %lld done",
                  static_cast<long long>(job.Id), job.Citizen, static_cast<long long>(job.Done),
                  static_cast<long long>(job.Total));
    ActionLogWrite(ACTIONLOG_MESSAGE, entry, job.Citizen, job.Name);
    mJobsRunning.push_back({job, 0, false});
    JobCellsQuery(job);
  }
}

void TerrainJobsProcess(void) {
  if (mJobsRunning.empty()) return;
  for (size_t i = 0; i < mJobsRunning.size();) {
    RUNNING_JOB &running = mJobsRunning[i];
    if (!running.Made) {
      if (JobCellsKnown(running.Job)) JobMake(&running);
      ++i;
      continue;
    }
    if (TerrainCommandQueueNumberSessionBool(running.Session) ||
        TerrainCallbackIsListed(running.Session)) {
      ++i;
      continue;
    }
    JobEnd(running);
    mJobsRunning.erase(mJobsRunning.begin() + static_cast<long>(i));
  }
}

void TerrainJobsClear(void) { mJobsRunning.clear(); }
