/*
 * history_record.h - the one place that turns what happens at a corner into edit-history changes,
 * and the history's view of the jobs running now.
 *
 * A corner's state is read from the cache (a corner without a marker takes the terrain the bot
 * last left there: a detached marker's, else DefaultHeight). Marker processing reads a corner
 * before and after each object event it handles and hands both here with who caused it: a user
 * (each marker action is a step of its own), a job (the session's running job: its changes carry
 * the job's step, or for undo and redo the step they take back or bring again), a seed, or the
 * bot itself (a correction: it carries the step of the corner's newest change, whose consequence
 * it is, so that step can still be undone). Nothing is recorded while history is off, and no
 * change is recorded where nothing changed.
 *
 * Owns the jobs table (one history job per session: the bulk command, click or undo it runs),
 * the seeds awaiting their object, the terrain of empty corners, the corner under verification
 * and the step of each corner's newest change it recorded. Main thread only.
 */
#ifndef TOLVANE_TERRAIN_HISTORY_RECORD_H
#define TOLVANE_TERRAIN_HISTORY_RECORD_H

#include <cstdint>
#include <unordered_map>

#include "history/record.h"
#include "session/session_table.h"

// What an undo or redo job does at one corner: it acts only while the corner holds Expected.
struct TERRAIN_HISTORY_RESTORE {
  HISTORY_MARKER Expected;
  HISTORY_MARKER Target;
  int64_t Step;  // the step taken back or brought again
};

// A session's running job, as the history knows it.
struct TERRAIN_HISTORY_JOB {
  int64_t Job = 0;
  int64_t Step = 0;  // the job's own step; 0 for undo and redo
  int32_t Citizen = 0;
  char Name[HISTORY_NAME_SIZE] = {};
  HISTORY_KIND Kind = HISTORY_BUILD;
  int64_t Done = 0, Total = 0;
  int32_t Skipped = 0;  // undo and redo: corners someone else changed since
  std::unordered_map<int64_t, TERRAIN_HISTORY_RESTORE> Restores;  // by TerrainCornerKey
};


// True unless history is off.
bool TerrainHistoryOn(void);

// The corner's state now.
void TerrainHistoryCornerRead(int x, int z, HISTORY_MARKER *state);

// Whether two states of a corner are the same marker as it stands (for an empty corner: both
// empty; its terrain is not compared, the cache does not keep it).
bool TerrainHistoryCornerSame(const HISTORY_MARKER &a, const HISTORY_MARKER &b);

// The terrain the bot leaves on a corner whose marker went (a detached marker's or the default).
void TerrainHistoryTerrainNote(int x, int z, int textureWord, int height);

// A change an object event made, by a user's own action (a step of its own).
void TerrainHistoryUserChange(const STRUCT_AVATAR_SESSION *record, HISTORY_KIND kind, int x,
                              int z, const HISTORY_MARKER &before, const HISTORY_MARKER &after);

// A change of the session's running job; false (nothing recorded) when it runs none.
bool TerrainHistoryJobChange(int session, int x, int z, const HISTORY_MARKER &before,
                             const HISTORY_MARKER &after);

// A seed's marker is on its way to corner (x, z); its add is then recorded as the user's seed.
void TerrainHistorySeedNote(const STRUCT_AVATAR_SESSION *record, int x, int z);
bool TerrainHistorySeedChange(int x, int z, const HISTORY_MARKER &before,
                              const HISTORY_MARKER &after);

// A change the bot made on its own account.
void TerrainHistoryBotChange(int x, int z, const HISTORY_MARKER &before,
                             const HISTORY_MARKER &after);

// A verification's answer begins at the corner, about to replace what the cache holds there (a
// begin repeated before the end keeps the first one's state), and ends: what the answer put right
// is recorded as the bot's own change. A cell the cache did not hold is learnt, not recorded. When another answer begins first (the end was lost), the
// verification is over as it stands (TerrainHistoryVerifyLeft): the cache holds what its answer
// brought, and that is what is recorded.
void TerrainHistoryVerifyBegin(int x, int z);
void TerrainHistoryVerifyEnd(int x, int z);
void TerrainHistoryVerifyLeft(void);

// Starts the session's job (recorded as running with its arguments; with ownStep a step of its
// own) and returns it; nullptr while history is off or when it could not be recorded.
TERRAIN_HISTORY_JOB *TerrainHistoryJobStart(const STRUCT_AVATAR_SESSION *record, HISTORY_KIND kind,
                                            const HISTORY_JOB_ARGS *args, bool ownStep,
                                            int64_t total);

// Makes a job the history holds already (its row: a rollback's, or one taken up after a restart)
// the session's running job, so that its changes carry its step; nullptr while history is off.
TERRAIN_HISTORY_JOB *TerrainHistoryJobAdopt(int session, const HISTORY_JOB &row);

// A bulk command's or click's job (commandKind COMMAND_*, clicks with click): its square of
// radius around (x, z) or the whole world, the owner filter (0: any), the text (a texture's
// description) and the markers counted. Nothing when none were.
void TerrainHistoryBulkJobStart(const STRUCT_AVATAR_SESSION *record, int commandKind, bool click,
                                int x, int z, int radius, bool whole, int owner, const char *text,
                                int total);

// The session's running job, or nullptr.
TERRAIN_HISTORY_JOB *TerrainHistoryJobFind(int session);

// The session's job sent its finished message: recorded finished, forgotten.
void TerrainHistoryJobEnd(int session);

// Forgets every job, seed and noted terrain (the bot's state at process start).
void TerrainHistoryClear(void);

#endif
