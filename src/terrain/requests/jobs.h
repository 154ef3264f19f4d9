/*
 * jobs.h - the end of a user's job: its finished message once nothing of it is left, pending in
 * the registry or queued in the command queue.
 *
 * Owns no state. A job (a hide, show, delete, detach or texture of one user) is done when the
 * session has no entry of the job's registry type left and no command queued; the message then
 * goes to the session once, and the session's history job is recorded finished then. An undo or
 * redo (its restores reload, build or delete markers) is done when nothing of the session is left
 * at all, and its message gives what it changed and what it skipped. A bulk job is watched for
 * its progress from its start to its finished message. Main thread only.
 */
#ifndef TOLVANE_TERRAIN_REQUESTS_JOBS_H
#define TOLVANE_TERRAIN_REQUESTS_JOBS_H

#include "terrain/cell.h"
#include "terrain/history_record.h"

// The world confirmed the marker's request of that type: removes the oldest entry of the corner
// and, when it was the session's last of the type and none of its commands is still queued,
// sends the session the message.
void TerrainCallbackFinish(const STRUCT_TERRAIN_MARKER *marker, int type, const char *message);

// A command of the session's job of that type left the queue with nothing to do, so no
// confirmation will come for it. When nothing of the job and none of the session's commands is
// left, the job gets its finished message: a user told that markers will be changed always hears
// that the job is done, even when every marker already looked as asked.
void TerrainCallbackJobEnd(int session, int type);

// The world refused a delete or detach for good: the marker is already gone, so the request can
// never pass. Ends the session's job as a confirmed one would (the finished message when nothing
// of it is left) and has the corner queried again, so the cache learns what really stands there.
// The caller has already taken the request out of the registry or the command queue.
void TerrainCallbackObjectGone(int session, int type, int x, int z);

// The session's job of total markers has just been queued: its user hears its progress while it
// runs long (progress.h), until its finished message. Every bulk job calls it with its count.
void TerrainJobWatch(int session, int total);

// True for an undo or redo job.
bool TerrainJobIsRestore(const TERRAIN_HISTORY_JOB *job);

// Sends the session's undo or redo its finished message (changes made and corners skipped) and
// records it finished.
void TerrainJobRestoreFinished(int session);

#endif
