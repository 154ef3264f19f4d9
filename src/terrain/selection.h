/*
 * selection.h - a selection of cached markers and the cursor that walks it: the rows and
 * columns of a bulk command and whose markers it takes, walked row by row in ascending X, a
 * part at a time.
 *
 * Owns no state. The cursor keeps the corner it goes on from, not an index, so the walk survives
 * cells inserted or emptied between its parts; it never looks at a row outside the world. Main
 * thread only.
 */
#ifndef TOLVANE_TERRAIN_SELECTION_H
#define TOLVANE_TERRAIN_SELECTION_H

#include <algorithm>
#include <cstdint>

#include "terrain/cache_store.h"

struct TERRAIN_SELECTION {
  int32_t ZLow, ZHigh;  // rows ZLow <= z < ZHigh
  int32_t XLow, XHigh;  // in each, the cells with XLow <= CoordX <= XHigh
  int32_t Citizen;      // whose markers; anyone's with AnyOwner
  bool AnyOwner;
  int32_t Z, X;  // the cursor: the walk goes on at the first cell of row Z with CoordX >= X
  bool Done;     // the whole selection walked
};

// The selection of those rows and columns, its cursor at the start.
TERRAIN_SELECTION TerrainSelectionMake(int zLow, int zHigh, int xLow, int xHigh, int citizen,
                                       bool anyOwner);

// Walks on from the cursor, calling visit(x, z) for each selected marker, until markers have been
// visited or cells looked at (then the cursor stays where the walk stopped) or the selection ends
// (Done). Returns the number of markers visited.
template <class Visit>
int TerrainSelectionWalk(TERRAIN_SELECTION *s, int markers, int64_t cells, Visit visit) {
  int visited = 0;
  for (; s->Z < s->ZHigh; ++s->Z, s->X = s->XLow) {
    if (!TerrainWithinObjectBoundaries(s->Z) || !TerrainCacheRowInStore(s->Z)) continue;
    STRUCT_TERRAIN_CACHE_Z &row = mTerrainCache.Get(s->Z);
    if (row.cellCount == 0) continue;
    STRUCT_TERRAIN_CACHE_X *const *items = row.XCells.Items;
    // The row is sorted by X: start at the cursor's cell, not at the row's start.
    int i = TerrainCacheRowLowerBound(row, std::max(s->X, s->XLow));
    for (; i < row.cellCount; ++i) {
      const STRUCT_TERRAIN_CACHE_X *cell = items[i];
      if (cell->CoordX > s->XHigh) break;
      if (visited >= markers || cells <= 0) {
        s->X = cell->CoordX;
        return visited;
      }
      --cells;
      if (cell->CellID == 0 || (!s->AnyOwner && cell->Owner != s->Citizen)) continue;
      visit(cell->CoordX, s->Z);
      ++visited;
    }
  }
  s->Done = true;
  return visited;
}

// The number of markers in the whole selection, from its start; allocates nothing. A selection
// of the whole world takes the store's kept counts, any other is walked.
int TerrainSelectionCount(TERRAIN_SELECTION selection);

#endif
