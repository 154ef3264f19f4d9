/*
 * cache_store.h - the terrain cache store: every cell the bot knows, in rows by cell Z
 * (mTerrainCache, rows -WorldSize..WorldSize+1), each row's cells sorted by ascending X.
 *
 * Owns WorldSize, mTerrainCache, every cell record (allocated from a pool of the store and freed
 * only by TerrainCacheFreeStore), mCellTotal, mMarkerCount and the statistics' counts; keeps the
 * index of cached markers by their global number (marker_index.h) through the cell records'
 * writers. Cell indexes are valid until the next insertion into the same row; -1 means a cell the
 * cache does not hold (also for a row outside the store, which is not an error).
 */
#ifndef TOLVANE_TERRAIN_CACHE_STORE_H
#define TOLVANE_TERRAIN_CACHE_STORE_H

#include <cstddef>
#include <cstdint>

#include "terrain/cell_record.h"
#include "util/array.h"

// The world's extent in cells from the centre; set only by TerrainCacheInitStore.
extern int32_t WorldSize;

// One row of the cache: cells 0..cellCount-1 of XCells in strictly ascending CoordX.
struct STRUCT_TERRAIN_CACHE_Z {
  int32_t cellCount;
  Array<STRUCT_TERRAIN_CACHE_X *> XCells;  // no storage until the row's first cell
};

extern Array<STRUCT_TERRAIN_CACHE_Z> mTerrainCache;
extern int32_t mCellTotal;    // cell records created since the store was last built; 0 once freed
extern int32_t mMarkerCount;  // always what TerrainCacheGetCount would return

// True when -WorldSize <= n <= WorldSize (either axis).
bool TerrainWithinObjectBoundaries(int n);

// Index of cell (x, z) in row z, or -1.
int TerrainCacheGetCellXIndex(int x, int z);

// Index of cell (x, z) in row z, created empty if it was not there; -1 when z is outside the store.
int TerrainCacheAddNewCell(int x, int z);

// Number of cells holding a marker in rows -WorldSize..WorldSize-1 (a full walk); 0 for a store
// without rows.
int TerrainCacheGetCount();

// Frees the store and builds it empty for a world of worldSize cells from the centre, which
// WorldSize says from then on.
void TerrainCacheInitStore(int32_t worldSize);

// Frees every cell and row; the store has no rows afterwards and mCellTotal and mMarkerCount are
// 0. WorldSize stays.
void TerrainCacheFreeStore();

// Counts the markers again with a full walk into mMarkerCount.
void TerrainCacheMarkerRecount();

// True when row z exists in the store (Low <= z <= High of a built store).
bool TerrainCacheRowInStore(int z);

// Index of the first cell of row with CoordX >= x, by halving; cellCount when there is none.
int TerrainCacheRowLowerBound(STRUCT_TERRAIN_CACHE_Z &row, int x);

// The X of the first cell of row z at or after x (by halving), for a walk of the cache that must
// survive cells inserted meanwhile; false when the row holds none there or is not in the store.
bool TerrainCacheRowNextCell(int z, int x, int32_t *cellX);

// The cell at index of row z, for an index lookup or insertion gave. A z or index outside the
// store's slots raises the container's out-of-range error; an unused slot of the row gives nullptr.
STRUCT_TERRAIN_CACHE_X *TerrainCacheGetCell(int index, int z);

// Keeps the index by global number when cell (x, z) goes from holding oldID to newID (0: none).
void TerrainCacheMarkerIndexUpdate(int x, int z, uint32_t oldID, uint32_t newID);

// The corner whose cell holds the marker of global number id: false when none does.
bool TerrainCacheMarkerFind(uint32_t id, int *x, int *z);

// Keeps mMarkerCount, the statistics' counts and the world's markers by owner when cell (x, z)
// goes from object number oldCellID of oldOwner to newCellID of newOwner (0: no marker).
void TerrainCacheMarkerCountUpdate(int x, int z, int oldCellID, int oldOwner, int newCellID,
                                   int newOwner);

// The markers inside the world (rows and columns -WorldSize..WorldSize): every owner's, or only
// citizen's; kept as the cells change (no walk).
int TerrainCacheWorldMarkerCount(bool anyOwner, int citizen);

// The figures of the statistics line, kept as the cells change (no walk): the cells inside the
// world (rows and columns -WorldSize..WorldSize), and the extent of their markers (minimum
// above maximum when there is none: WorldSize and -WorldSize).
struct TERRAIN_CACHE_FIGURES {
  int32_t Cells;
  int32_t MinX, MaxX, MinZ, MaxZ;
};
TERRAIN_CACHE_FIGURES TerrainCacheFigures();

// The bytes the store takes: the pool's chunks, the rows and their arrays of cells, the index by
// global number and the statistics' counts (a walk of the rows, not of the cells).
size_t TerrainCacheMemoryBytes();

#endif
