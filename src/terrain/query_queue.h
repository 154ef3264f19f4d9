/*
 * query_queue.h - the cells the bot wants to learn, queried a few at a time.
 *
 * Owns mTerrainCellQueue and an index of the cells in it, so that a cell is queued at most once
 * and finding it costs the same whatever the queue's length. Each connected turn,
 * TerrainQueryQueueProcess handles at most MaxQueries entries from the head and never lets more
 * than MaxQueries queries wait for their cell end: a cell the cache holds is dropped unqueried, a
 * cell whose query is still pending holds the head, a refused query goes to the tail. A sent query
 * is registered as CALLBACK_QUERY. A cell queued by TerrainQueueRequeryCell is verified: queried
 * even though the cache holds it, and its answer replaces what the cache holds there (the cell
 * events do that, asking TerrainQueueCellVerifying). The bot cannot know of an event it never
 * received, so once something happened in the world (TerrainQueueSweepDue) and the bot has
 * nothing left to do, every cell the cache holds is verified in one sweep, at the queue's pace.
 * May call the cache store, the cell records, the registry, the command queue's length, the
 * settings, the SDK (cell queries) and the debug log. Main thread only.
 */
#ifndef TOLVANE_TERRAIN_QUERY_QUEUE_H
#define TOLVANE_TERRAIN_QUERY_QUEUE_H

#include <cstdint>

#include "util/linked_list.h"

struct STRUCT_TERRAIN_QUEUE_CELL {
  STRUCT_TERRAIN_QUEUE_CELL *next;
  STRUCT_TERRAIN_QUEUE_CELL *prev;
  int32_t CellX;
  int32_t CellZ;
  bool Requery;  // query even though the cache holds the cell (TerrainQueueRequeryCell)
};

extern LinkedList<STRUCT_TERRAIN_QUEUE_CELL> mTerrainCellQueue;

bool TerrainQueueFindCell(int x, int z);

// Queues the cell once: at the head with priority, else at the tail. An already queued cell
// stays where it is, priority or not.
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

// When a sweep is due and no cell, command or pending request is left, verifies every cell the
// cache holds; true when it queued the sweep. Run by TerrainQueryQueueProcess.
bool TerrainQueueSweep(void);

// The 4 by 4 cells around a user's cell (X x-2..x+1, Z z-2..z+1) inside the world.
void TerrainQueueAddArea(int x, int z);

// The area around user session's cell, as TerrainQueueAddArea. Only the latest area of each user
// stays queued, so a user who moves fast cannot grow the queue.
void TerrainQueueAddUserArea(int session, int x, int z);

// The user left: none of its area stays queued for it.
void TerrainQueueUserLeft(int session);

// Every cell of the world, -WorldSize..WorldSize-1 on both axes, row by row.
void TerrainQueueAddAllCells(void);

// Every such cell the cache does not hold, column by column.
void TerrainQueueAddRemainingCells(void);

// Sends this turn's queries. Once per connected turn.
void TerrainQueryQueueProcess(void);

// Empties the queue, its index and the verifications; no sweep is due afterwards.
void TerrainQueueFree(void);

#endif
