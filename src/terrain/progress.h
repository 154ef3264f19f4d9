/*
 * progress.h - how far a user's long job is: once it has run ProgressSeconds, and every
 * ProgressSeconds after that, the user hears what is done, the total, the percent and an estimate
 * of the time left from the pace so far. A job that ends first says nothing; 0 seconds says
 * nothing ever.
 *
 * Owns the table of the jobs watched, one per session. What is left of a job is asked of the job
 * (the function given at its start) only when a message is due, so a turn costs one test per job
 * watched. Main thread only.
 */
#ifndef TOLVANE_TERRAIN_PROGRESS_H
#define TOLVANE_TERRAIN_PROGRESS_H

#include <string>

// What is left of the session's job: markers still to change, cells still to read.
typedef int (*TERRAIN_PROGRESS_LEFT)(int session);

// Watches the session's job of total steps from now (a job already watched starts again).
void TerrainProgressStart(int session, int total, TERRAIN_PROGRESS_LEFT left);

// The session's job is over (or its user gone): no message for it any more.
void TerrainProgressEnd(int session);

// True while the session's job is watched.
bool TerrainProgressWatched(int session);

// Once per connected turn: the messages due. A job with nothing left is no longer watched.
void TerrainProgressProcess(void);

// The text with each {name} replaced by values[i]: the language file's texts carry their numbers
// so, never as formats.
std::string TerrainProgressTextFill(const char *text, const char *const names[],
                                    const std::string values[], int count);

// Forgets every job watched (the state at process start).
void TerrainProgressClear(void);

#endif
