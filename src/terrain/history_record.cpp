// Edit-history changes made from what happens at corners, and the history's running jobs.
#include "terrain/history_record.h"

#include <cstring>

#include "config/settings.h"
#include "history/lookup.h"
#include "history/store.h"
#include "history/write.h"
#include "terrain/cache_store.h"
#include "terrain/cell.h"
#include "terrain/marker.h"
#include "terrain/requests/command_queue.h"
#include "util/str.h"
#include "vw_sdk.h"

namespace {

// Turns pairs of corner states into history changes. A caller reads a corner with
// TerrainHistoryCornerRead, lets the event alter the cache, reads again and passes both states to
// the function for whoever caused it. That function drops pairs without a difference, settles
// which step the change belongs to and ends in HistoryChangeWrite, the one place that hands
// changes to the history. The job and seed variants return false when the event is not theirs, so
// the caller can try another cause.
std::unordered_map<int32_t, TERRAIN_HISTORY_JOB> mHistoryJobs;

// A seed's citizen and name, by corner, until its object is reported.
struct NOTED_SEED {
  int32_t Citizen;
  char Name[HISTORY_NAME_SIZE];
};
// Holds one seed per corner: a second note at the same corner replaces the first.
std::unordered_map<int64_t, NOTED_SEED> mHistorySeeds;

// The terrain of corners whose marker went, packed (height, texture word); a corner not here has
// the default terrain.
std::unordered_map<int64_t, std::pair<int32_t, int32_t>> mEmptyTerrain;

// The corner whose verification's answer is being received, as the cache held it when the answer
// began: a repeated begin of the same answer must not take the emptied cell for what it knew.
struct VERIFIED_CORNER {
  bool Open;
  int32_t X, Z;
  HISTORY_MARKER Before;
};
VERIFIED_CORNER mVerified;

// A user's last delete: the world reports a move as the object's delete and its add again, which
// are one action of the user, so one step.
struct USER_DELETE {
  int32_t Citizen;
  uint32_t GlobalId;
  int64_t Step;
};
// Step 0 means there is no delete to pair with.
USER_DELETE mLastUserDelete{};

// Job progress goes to the file every this many changes, and at the end.
const int64_t kProgressEvery = 64;

// Progress is of changes made: undo and redo add theirs to the step they take back.
// The step of each corner's newest change recorded by this process, so that a correction takes
// its step without a lookup, which would wait for the writer inside the turn. Forgotten whole when
// it grows past kCornerStepsMost: the lookup then answers for the corners it no longer holds.
const size_t kCornerStepsMost = 1 << 16;
std::unordered_map<int64_t, int64_t> mCornerSteps;

void HistoryChangeWrite(int32_t citizen, const char *name, HISTORY_KIND kind, int64_t step,
                        int64_t job, int x, int z, const HISTORY_MARKER &before,
                        const HISTORY_MARKER &after) {
  // Checked before the insert, so the table never holds more than 65536 corners. Losing it costs
  // only lookups in TerrainHistoryBotChange.
  if (mCornerSteps.size() >= kCornerStepsMost) mCornerSteps.clear();
  mCornerSteps[TerrainCornerKey(x, z)] = step;
  // Zeroed first, so a null name, as the bot's corrections pass, leaves Name empty.
  HISTORY_CHANGE change{};
  change.Citizen = citizen;
  if (name != nullptr) StrCopy(change.Name, name, sizeof change.Name);
  change.X = x;
  change.Z = z;
  change.Kind = kind;
  change.Step = step;
  change.Job = job;
  change.Before = before;
  change.After = after;
  HistoryChangeAdd(&change);
}

// Stricter than TerrainHistoryCornerSame, which ignores the terrain of two empty corners. Here an
// empty corner going from height 0 to 150 differs and is recorded; so is a marker whose position
// or description alone changed.
bool HistoryCornerDiffers(const HISTORY_MARKER &before, const HISTORY_MARKER &after) {
  return !TerrainHistoryCornerSame(before, after) || before.Height != after.Height ||
         before.TextureWord != after.TextureWord || before.X != after.X || before.Y != after.Y ||
         before.Z != after.Z || std::strcmp(before.Description, after.Description) != 0;
}

}  // namespace

bool TerrainHistoryOn(void) { return HistoryStoreState() != HISTORY_OFF; }

void TerrainHistoryCornerRead(int x, int z, HISTORY_MARKER *state) {
  *state = HISTORY_MARKER{};
  STRUCT_TERRAIN_MARKER marker{};
  // Two cases fall through to the empty-corner terrain below: a corner the cache does not hold
  // (-1) and a known cell without a marker (CellID 0).
  if (TerrainCacheMarkerGet(&marker, x, z, -1) != -1 && marker.CellID != 0) {
    state->Present = true;
    state->ObjectId = marker.CellID;
    state->GlobalId = marker.GlobalID;
    state->Owner = marker.Owner;
    state->X = marker.PosX;
    state->Y = marker.PosY;
    state->Z = marker.PosZ;
    state->Visible = marker.Visible;
    StrCopy(state->Description, TerrainCacheBuildObjectDescription(&marker),
            sizeof state->Description);
    // The working record has no separate terrain height, so PosY serves as both the object's Y and
    // the corner's height.
    state->Height = marker.PosY;
    state->TextureWord = TerrainTextureWord(marker.Hole, marker.Texture, marker.Rotation);
    return;
  }
  const auto found = mEmptyTerrain.find(TerrainCornerKey(x, z));
  state->Height = found == mEmptyTerrain.end() ? mSettings.DefaultHeight : found->second.first;
  state->TextureWord = found == mEmptyTerrain.end() ? 0 : found->second.second;
}

bool TerrainHistoryCornerSame(const HISTORY_MARKER &a, const HISTORY_MARKER &b) {
  if (a.Present != b.Present) return false;
  if (!a.Present) return true;
  return a.GlobalId == b.GlobalId && a.ObjectId == b.ObjectId && a.Owner == b.Owner &&
         a.Visible == b.Visible && a.Height == b.Height && a.TextureWord == b.TextureWord;
}

void TerrainHistoryTerrainNote(int x, int z, int textureWord, int height) {
  const int64_t key = TerrainCornerKey(x, z);
  // Default terrain is erased instead of stored, because TerrainHistoryCornerRead takes a missing
  // entry as the default. Leaving an older entry in place would make the corner still read as its
  // former height and texture.
  if (textureWord == 0 && height == mSettings.DefaultHeight) {
    mEmptyTerrain.erase(key);
  } else {
    mEmptyTerrain[key] = {height, textureWord};
  }
}

void TerrainHistoryUserChange(const STRUCT_AVATAR_SESSION *record, HISTORY_KIND kind, int x,
                              int z, const HISTORY_MARKER &before, const HISTORY_MARKER &after) {
  if (!TerrainHistoryOn() || !HistoryCornerDiffers(before, after)) return;
  int64_t step = 0;
  const USER_DELETE last = mLastUserDelete;
  // Cleared before the decision, so a delete can pair only with the next user change recorded,
  // whoever makes it. Example: citizen 7 deletes global number 500 under step 31; if the next
  // change is citizen 7 adding 500 at another corner, it becomes a HISTORY_MOVE in step 31. Had
  // another user's change come between, the add would open its own step.
  mLastUserDelete = USER_DELETE{};
  if (after.Present && last.Step != 0 && last.Citizen == record->Privilege &&
      last.GlobalId == after.GlobalId) {
    step = last.Step;
    kind = HISTORY_MOVE;
  } else {
    HistoryStepOpen(record->Privilege, record->Name, 0, &step);
  }
  if (kind == HISTORY_DELETE) mLastUserDelete = {record->Privilege, before.GlobalId, step};
  HistoryChangeWrite(record->Privilege, record->Name, kind, step, 0, x, z, before, after);
}

bool TerrainHistoryJobChange(int session, int x, int z, const HISTORY_MARKER &before,
                             const HISTORY_MARKER &after) {
  TERRAIN_HISTORY_JOB *job = TerrainHistoryJobFind(session);
  if (job == nullptr) return false;
  // True although nothing is written: the event belongs to the job, and false would tell the
  // caller that the session runs none.
  if (!HistoryCornerDiffers(before, after)) return true;
  int64_t step = job->Step;
  // Undo and redo jobs have no step of their own (0), so each corner takes the step stored in its
  // restore entry. A corner without an entry keeps the job's step.
  if (!job->Restores.empty()) {
    const auto found = job->Restores.find(TerrainCornerKey(x, z));
    if (found != job->Restores.end()) step = found->second.Step;
  }
  HistoryChangeWrite(job->Citizen, job->Name, job->Kind, step, job->Job, x, z, before, after);
  // Only recorded changes count. With 130 of them, progress is written at 64 and 128, and
  // TerrainHistoryJobEnd writes the final 130.
  if (++job->Done % kProgressEvery == 0) HistoryJobProgressSet(job->Job, job->Done, job->Total);
  return true;
}

void TerrainHistorySeedNote(const STRUCT_AVATAR_SESSION *record, int x, int z) {
  if (!TerrainHistoryOn()) return;
  NOTED_SEED &seed = mHistorySeeds[TerrainCornerKey(x, z)];
  seed.Citizen = record->Privilege;
  StrCopy(seed.Name, record->Name, sizeof seed.Name);
}

bool TerrainHistorySeedChange(int x, int z, const HISTORY_MARKER &before,
                              const HISTORY_MARKER &after) {
  const auto found = mHistorySeeds.find(TerrainCornerKey(x, z));
  if (found == mHistorySeeds.end()) return false;
  // Copied because the erase destroys the entry. The note is used up even when the states turn out
  // equal, so a later event at this corner is not credited to the seed.
  const NOTED_SEED seed = found->second;
  mHistorySeeds.erase(found);
  if (!HistoryCornerDiffers(before, after)) return true;
  int64_t step = 0;
  HistoryStepOpen(seed.Citizen, seed.Name, 0, &step);
  HistoryChangeWrite(seed.Citizen, seed.Name, HISTORY_SEED, step, 0, x, z, before, after);
  return true;
}

void TerrainHistoryBotChange(int x, int z, const HISTORY_MARKER &before,
                             const HISTORY_MARKER &after) {
  if (!TerrainHistoryOn() || !HistoryCornerDiffers(before, after)) return;
  int64_t step = 0;
  const auto known = mCornerSteps.find(TerrainCornerKey(x, z));
  if (known != mCornerSteps.end()) {
    step = known->second;
  } else {
    std::vector<HISTORY_CHANGE> newest;
    // Asks for the single newest change. If the lookup fails or finds none, the correction is
    // recorded with step 0.
    if (HistoryCornerChanges(x, z, 1, &newest) == HISTORY_OK && !newest.empty())
      step = newest.front().Step;
  }
  HistoryChangeWrite(vw_int(VW_LOGIN_OWNER), nullptr, HISTORY_CORRECT, step, 0, x, z, before,
                     after);
}

void TerrainHistoryVerifyLeft(void) {
  if (!mVerified.Open) return;
  // Closed before the work, so a second call records nothing. The after state is whatever the
  // cache holds at this moment, so this must run before anything else alters the corner.
  mVerified.Open = false;
  HISTORY_MARKER after;
  TerrainHistoryCornerRead(mVerified.X, mVerified.Z, &after);
  TerrainHistoryBotChange(mVerified.X, mVerified.Z, mVerified.Before, after);
}

void TerrainHistoryVerifyBegin(int x, int z) {
  if (mVerified.Open && mVerified.X == x && mVerified.Z == z) return;
  // Settles a verification still open at another corner before mVerified is overwritten; otherwise
  // its Before state, and the correction, would be lost.
  TerrainHistoryVerifyLeft();
  // A cell the cache never held is being learnt, not put right: nothing changed that the bot knew.
  mVerified.Open = TerrainHistoryOn() && TerrainCacheGetCellXIndex(x, z) != -1;
  mVerified.X = x;
  mVerified.Z = z;
  if (mVerified.Open) TerrainHistoryCornerRead(x, z, &mVerified.Before);
}

void TerrainHistoryVerifyEnd(int x, int z) {
  if (mVerified.Open && mVerified.X == x && mVerified.Z == z) TerrainHistoryVerifyLeft();
}

TERRAIN_HISTORY_JOB *TerrainHistoryJobStart(const STRUCT_AVATAR_SESSION *record, HISTORY_KIND kind,
                                            const HISTORY_JOB_ARGS *args, bool ownStep,
                                            int64_t total) {
  if (!TerrainHistoryOn()) return nullptr;
  TERRAIN_HISTORY_JOB job;
  const HISTORY_RESULT result =
      HistoryJobOpen(record->Privilege, record->Name, kind, args, ownStep, &job.Job, &job.Step);
  // HISTORY_UNAVAILABLE still gives the session a running job. On any other failure the function
  // returns before touching the table, so the session's earlier entry stays as it was.
  if (result != HISTORY_OK && result != HISTORY_UNAVAILABLE) return nullptr;
  job.Citizen = record->Privilege;
  StrCopy(job.Name, record->Name, sizeof job.Name);
  job.Kind = kind;
  job.Total = total;
  HistoryJobProgressSet(job.Job, 0, total);
  // Replaces an earlier job of the session in the same entry, so a pointer already held to it now
  // shows the new job.
  TERRAIN_HISTORY_JOB &stored = mHistoryJobs[record->Session];
  stored = std::move(job);
  return &stored;
}

// Done continues from the row: a job adopted at 70 next writes progress at 128. Restores starts
// empty, so changes carry the row's step until the caller fills it through the returned pointer.
TERRAIN_HISTORY_JOB *TerrainHistoryJobAdopt(int session, const HISTORY_JOB &row) {
  if (!TerrainHistoryOn()) return nullptr;
  TERRAIN_HISTORY_JOB job;
  job.Job = row.Id;
  job.Step = row.Step;
  job.Citizen = row.Citizen;
  StrCopy(job.Name, row.Name, sizeof job.Name);
  job.Kind = row.Kind;
  job.Done = row.Done;
  job.Total = row.Total;
  TERRAIN_HISTORY_JOB &stored = mHistoryJobs[session];
  stored = std::move(job);
  return &stored;
}

void TerrainHistoryBulkJobStart(const STRUCT_AVATAR_SESSION *record, int commandKind, bool click,
                                int x, int z, int radius, bool whole, int owner, const char *text,
                                int total) {
  if (total <= 0 || !TerrainHistoryOn()) return;
  static const HISTORY_KIND kKinds[] = {HISTORY_HIDE, HISTORY_SHOW, HISTORY_JOB_DELETE,
                                        HISTORY_DETACH, HISTORY_TEXTURE};
  static_assert(COMMAND_HIDE == 0 && COMMAND_SHOW == 1 && COMMAND_DELETE == 2 &&
                    COMMAND_DETACH == 3 && COMMAND_TEXTURE == 4,
                "kKinds is indexed by command kind");
  // Guards the index into kKinds, and applies to clicks too, although they are recorded as
  // HISTORY_CLICK.
  if (commandKind < COMMAND_HIDE || commandKind > COMMAND_TEXTURE) return;
  HISTORY_JOB_ARGS args{};
  // Corner (10, 20) with radius 2 gives X 8 to 12 and Z 18 to 22. The square is filled in even
  // when whole is set.
  args.X0 = x - radius;
  args.Z0 = z - radius;
  args.X1 = x + radius;
  args.Z1 = z + radius;
  args.Whole = whole;
  args.Owner = owner;
  if (text != nullptr) StrCopy(args.Text, text, sizeof args.Text);
  TerrainHistoryJobStart(record, click ? HISTORY_CLICK : kKinds[commandKind], &args, true, total);
}

// The pointer survives other sessions' jobs being added or removed, but not TerrainHistoryJobEnd
// for this session or TerrainHistoryClear.
TERRAIN_HISTORY_JOB *TerrainHistoryJobFind(int session) {
  const auto found = mHistoryJobs.find(session);
  return found == mHistoryJobs.end() ? nullptr : &found->second;
}

void TerrainHistoryJobEnd(int session) {
  const auto found = mHistoryJobs.find(session);
  if (found == mHistoryJobs.end()) return;
  // Writes the changes made since the last multiple of 64 before the job is marked finished. The
  // entry is erased last because both calls read from it.
  HistoryJobProgressSet(found->second.Job, found->second.Done, found->second.Total);
  HistoryJobFinish(found->second.Job);
  mHistoryJobs.erase(found);
}

// Only memory is reset: running jobs are not marked finished, and an open verification is dropped
// without recording a correction.
void TerrainHistoryClear(void) {
  mLastUserDelete = USER_DELETE{};
  mHistoryJobs.clear();
  mHistorySeeds.clear();
  mEmptyTerrain.clear();
  mVerified = VERIFIED_CORNER{};
  mCornerSteps.clear();
}
