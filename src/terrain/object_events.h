/*
 * object_events.h - the world's object and cell-query events: an object added, deleted or
 * selected, and the begin, objects and end that answer a cell query.
 *
 * Owns the state of the cell query being answered (mCellQueryX, mCellQueryZ, mCellQuerySkip). Only
 * markers (model "terrain.rwx" in any letter case, type 0) reach the marker processing; an object
 * add confirms the corner's pending show/hide and texture requests; a cell end ends the cell's
 * pending query and either sets the corner's terrain from the cache's marker or records the cell as
 * known and empty; a corner without a marker keeps its terrain. The answer to a verification
 * (TerrainQueueRequeryCell) replaces what the cache held in the cell; a marker held there and not
 * found is taken as deleted, and its corner reset as its delete event would have. Every object add
 * of a marker and every object delete by a user makes a sweep due. Installed by MainEventSet
 * (main/events.h).
 */
#ifndef TOLVANE_TERRAIN_OBJECT_EVENTS_H
#define TOLVANE_TERRAIN_OBJECT_EVENTS_H

#include <cstdint>

extern int32_t mCellQueryX;
extern int32_t mCellQueryZ;
extern bool mCellQuerySkip;

void TerrainEventObjectAdd(void);
void TerrainEventCellObject(void);
void TerrainEventObjectDelete(void);
void TerrainEventObjectSelect(void);
void TerrainEventCellBegin(void);
void TerrainEventCellEnd(void);

#endif
