/*
 * query_queue.h - the cells the bot wants to learn, queried a few at a time, and the reading of
 * the whole world in the background after a start.
 *
 * Owns mTerrainCellQueue, its refusal count and an index of the cells in it, so that a cell is
 * queued at most once and finding it costs the same whatever the queue's length; each user's latest area and how many areas
 * hold each cell; the learning cursor. Each connected turn, TerrainQueryQueueProcess handles at
 * most MaxQueries entries from the head and never lets more than MaxQueries queries wait for their
 * cell end: a cell the cache holds is dropped unqueried, a cell whose query is still pending holds
 * the head, a refused query goes to the tail. A sent query is registered as CALLBACK_QUERY. A cell
 * queued by TerrainQueueRequeryCell is verified: queried even though the cache holds it, and its
 * answer replaces what the cache holds there (the cell events do that, asking
 * TerrainQueueCellVerifying). The bot cannot know of an event it never received, so once something
 * happened in the world (TerrainQueueSweepDue) and the bot has nothing left to do, every cell the
 * cache holds is verified in one sweep, at the queue's pace: a cursor walks the cache and keeps at
 * most MaxQueries of its cells queued, so the queue never holds the whole cache; its cells stay
 * behind every other entry (a user's area, a marker event, a verification goes before them). A user's area stays queued only while it is that user's
 * latest, so moves cannot grow the queue. With LearnWorld, a cursor walks every
 * cell of the world once after start-up and verifies each (a crash may have left piles and crooked
 * markers nobody will report): it holds at most half of MaxQueries (at least 1) while cells or
 * commands are queued, all of them otherwise, and never queues anything up front. While a user
waits for the whole world (whole_world.h), a third cursor reads every cell of the world the cache
does not hold, ahead of the learning, with all of MaxQueries; the turn then runs the jobs that
waited once the world is known, and sends the progress messages due (progress.h). Main thread only.
 */
#ifndef TOLVANE_TERRAIN_REQUESTS_QUERY_QUEUE_H
#define TOLVANE_TERRAIN_REQUESTS_QUERY_QUEUE_H

#include <cstdint>

#include "util/linked_list.h"

struct STRUCT_TERRAIN_QUEUE_CELL {
  STRUCT_TERRAIN_QUEUE_CELL *next;
  STRUCT_TERRAIN_QUEUE_CELL *prev;
  int32_t CellX;
  int32_t CellZ;
  bool Requery;   // query even though the cache holds the cell (TerrainQueueRequeryCell)
  bool AreaOnly;  // queued only for users' areas: leaves the queue when no user's area holds it
  bool Sweep;     // queued only by the sweep: background work, served after every other entry
};

extern LinkedList<STRUCT_TERRAIN_QUEUE_CELL> mTerrainCellQueue;
// Cell queries the world refused since start-up (each goes back to the queue's tail).
extern uint64_t mTerrainQueryRefusals;

bool TerrainQueueFindCell(int x, int z);

// Queues the cell once: at the head with priority, else at the tail. An already queued cell
// moves to the head with priority, else stays where it is.
void TerrainQueueAddCell(int x, int z, bool priority);

// The cache's idea of the cell may be wrong: queues it at the tail, or marks it where it is
// already queued, to be queried although the cache holds it. The cache keeps the cell until the
// answer begins; the answer then rebuilds it. A re-issue of its query is still a verification.
void TerrainQueueRequeryCell(int x, int z);

// True from TerrainQueueRequeryCell until TerrainQueueCellVerified (the cell's end).
bool TerrainQueueCellVerifying(int x, int z);
void TerrainQueueCellVerified(int x, int z);

// Something happened that the bot may have missed part of (an object event, a reconnection).
void TerrainQueueSweepDue(void);

// When a sweep is due and no cell, command or pending request is left, starts verifying every
// cell the cache holds, row by row; true when it started one. Run by TerrainQueryQueueProcess,
// which also feeds a running sweep's cells to the queue as it drains.
bool TerrainQueueSweep(void);

// The 4 by 4 cells around a user's cell (X x-2..x+1, Z z-2..z+1) inside the world.
void TerrainQueueAddArea(int x, int z);

// The area around user session's cell, as TerrainQueueAddArea but for the cells the cache holds
// or whose query is pending. Only the latest area of each user stays queued: the cells of its
// previous area leave the queue unless another user's area or another need (a marker event, a
// priority request, a verification) holds them. Costs the same whatever the queue's length.
void TerrainQueueAddUserArea(int session, int x, int z);

// The user left (or stopped editing): none of its area stays queued for it, and a whole-world job
// it waits for is dropped.
void TerrainQueueUserLeft(int session);

// The connection was lost: the users come back with new sessions, so every area is forgotten
// (cells already queued for one stay until they are handled).
void TerrainQueueUserAreasForget(void);

// After start-up: every cell of the world, -WorldSize..WorldSize on both axes, row by row, is to
// be verified once in the background while LearnWorld is set (TerrainQueryQueueProcess).
void TerrainQueueLearnStart(void);

// True while cells of the world are left to learn, or a learning query awaits its answer.
bool TerrainQueueLearning(void);

// Every cell of the world, -WorldSize..WorldSize-1 on both axes, row by row.
void TerrainQueueAddAllCells(void);

// Every such cell the cache does not hold, column by column.
void TerrainQueueAddRemainingCells(void);

// Sends this turn's queries: the queued cells', the whole world's, then the learning's; runs the
// whole-world jobs whose world is known and sends the progress messages due. Once per connected
// turn.
void TerrainQueryQueueProcess(void);

// Empties the queue, its index, the verifications and the users' areas, stops the learning,
// forgets the whole-world waits and the progress watched; no sweep is due afterwards.
void TerrainQueueFree(void);

#endif
