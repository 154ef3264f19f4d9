/*
 * whole_world.h - a whole-world job starts only once the bot knows the whole world: the cells it
 * has not read are read first, ahead of the background learning, and then the job runs.
 *
 * Owns the table of the sessions waiting (at most one job each) with the function that runs each
 * one's job. TerrainWholeWorldReady is the one step every whole-world job (show, hide, delete,
 * detach, texture, the shaping tools with "all") takes before it selects: true when every cell
 * of the world, -WorldSize..WorldSize on both axes, is known (the job goes on at once); else the
 * user hears how many cells must be read and about how long that takes, the query queue reads
 * them (TerrainWholeWorldWanted), progress is told as for a long job, and once the last cell is
 * known the function runs the job (TerrainWholeWorldTurn, from the query queue's turn). Whether
 * every cell is known is a count the store keeps, so a turn costs a test. Main thread only.
 */
#ifndef TOLVANE_TERRAIN_WHOLE_WORLD_H
#define TOLVANE_TERRAIN_WHOLE_WORLD_H

#include <cstdint>

// Runs a waiting session's job once the world is known (run true; the session is still in the
// world), or lets it go when the wait is dropped (run false).
typedef void (*TERRAIN_WHOLE_WORLD_RUN)(int session, bool run);

// Cells of the world the cache does not hold.
int64_t TerrainWholeWorldUnknown(void);

// True when the whole world is known: the caller selects now. Else the session waits (its
// earlier wait, if any, is dropped), is told, and run(session, true) comes once every cell is
// known.
bool TerrainWholeWorldReady(int session, TERRAIN_WHOLE_WORLD_RUN run);

// True while the session waits for the world to be read.
bool TerrainWholeWorldWaiting(int session);

// True while some session waits: the query queue then reads the unknown cells.
bool TerrainWholeWorldWanted(void);

// The session left or stopped editing: its job is dropped.
void TerrainWholeWorldCancel(int session);

// Once per connected turn, after the queries: runs the jobs of the waiting sessions once the
// world is known.
void TerrainWholeWorldTurn(void);

// Drops every wait (the state at process start).
void TerrainWholeWorldClear(void);

#endif
