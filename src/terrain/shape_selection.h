/*
 * shape_selection.h - the heights the shaping tools (raise, lower, flatten, smooth) give the
 * markers they select, and the world's range of terrain heights they keep to.
 *
 * A height command names its marker's new height by a mode and an amount: to a height, by a
 * difference from the marker's height when the command is served, or from the session's table
 * of smoothed heights. Smoothing works out every pass in memory when the job starts, from the
 * cache, so the job stays one paced job; the table lives until the job's finished message.
 * Owns mShapeTables (one per session running a shaping job). Main thread only.
 */
#ifndef TOLVANE_TERRAIN_SHAPE_SELECTION_H
#define TOLVANE_TERRAIN_SHAPE_SELECTION_H

#include <cstdint>

#include "terrain/selection.h"

// The world keeps a corner's height and an object's Y as 32-bit integers (centimetres): no tool
// takes a marker past them.
const int64_t TERRAIN_HEIGHT_LOWEST = INT32_MIN;
const int64_t TERRAIN_HEIGHT_HIGHEST = INT32_MAX;

// The most smoothing passes one job makes.
enum { TERRAIN_SMOOTH_PASSES_MAX = 10 };

enum TERRAIN_SHAPE_MODE {
  SHAPE_TO = 0,    // the amount is the height
  SHAPE_BY = 1,    // the amount is added to the marker's height
  SHAPE_TABLE = 2,  // the height is the session's smoothed one
  SHAPE_AGAIN = 3   // a request sent again: to the amount, reloaded even when the marker is
                    // there already (the first load may have gone through with its event lost,
                    // and only a reload's event records the change)
};

// A height within the world's range.
int32_t TerrainShapeClamp(int64_t height);

// The selection of the shaping tools: the square of radius around cell (x, z), or the whole
// world, as the show and hide commands take it.
TERRAIN_SELECTION TerrainShapeSelection(int x, int z, int radius, bool whole, int citizen,
                                        bool anyOwner);

// Works out passes of smoothing over the selection's markers into the session's table (each
// marker: the mean, toward zero, of the markers on the 3 x 3 corners around it, itself included,
// as the previous pass left them); returns the markers selected.
int TerrainShapeSmoothPrepare(int session, const TERRAIN_SELECTION &selection, int passes);

// The height the command's mode and amount give the marker now at height, or false when the
// session's table has none for the corner (a marker come since the job started).
bool TerrainShapeTarget(int session, int x, int z, int32_t height, int mode, int32_t amount,
                        int32_t *target);

// The session's shaping job is over: its table is dropped. True when it ran one.
bool TerrainShapeJobEnd(int session);

// Marks the session as running a shaping job (a smoothing job is marked by its table).
void TerrainShapeJobNote(int session);

// Forgets every table (the bot's state at process start).
void TerrainShapeClear(void);

#endif
