/*
 * job_resume.h - the history's jobs on the command queue: making a job's commands from its row,
 * taking up at start-up the jobs a stop or a crash interrupted, and recording each one's end.
 *
 * Owns the table of the jobs it runs. A job's commands are made again from its kind and arguments
 * for the markers the cache holds; a marker already as asked gives a command dropped without a
 * request, so making them again after part of the job was done is safe. At the first admission
 * to the world of the process every unfinished job of the history is taken up: the cells it
 * covers are queried first (the cache starts empty), then its commands are made for its user's
 * session when the user is in the world, else for a session of the bot's own (JOB_SESSION_OWN,
 * never a user's), whose end is an action-log entry instead of a finished message. A job is
 * finished in the history once nothing of its session is queued or pending. Per turn the cost
 * is a test while no job is taken up. Main thread only.
 */
#ifndef TOLVANE_TERRAIN_JOB_RESUME_H
#define TOLVANE_TERRAIN_JOB_RESUME_H

#include <cstdint>

#include "history/record.h"

// The session a job whose user is gone runs as: below every session number the world gives.
inline int JobSessionOwn(int64_t job) { return -static_cast<int>(job); }

// Queues the commands of job for session: one per selected marker for a hide, show, delete,
// detach or texture job; one per corner a rollback restores. Returns the count; -1 for a kind
// that is not made here, or a history that cannot answer.
int TerrainJobCommandsMake(const HISTORY_JOB *job, int session);

// Records the end of job, whose commands run for session, once nothing of it is left.
void TerrainJobTrack(const HISTORY_JOB *job, int session);

// The job session runs, 0 for none: for recording its changes under the job.
int64_t TerrainJobOfSession(int session);

// At the first admission of the process: takes up every unfinished job of the history.
void TerrainJobsResumeStart(void);

// Once per connected turn: makes the commands of jobs taken up whose cells are known, and ends
// the jobs that are done.
void TerrainJobsProcess(void);

// Forgets every job it runs (the state at process start).
void TerrainJobsClear(void);

#endif
