// The bot's terrain map: the blocks from the cache, and their picture.
#include "status/map.h"

#include <algorithm>
#include <climits>

#include "terrain/cache_store.h"
#include "terrain/cell.h"

void StatusMapBegin(STATUS_MAP *map) {
  *map = STATUS_MAP{};
  // West is the highest X and north the highest Z, so those two start at the lowest value and the
  // others at the highest. If north never leaves its start value, no row held a cell and the map
  // is done at once, without blocks.
  int32_t west = INT32_MIN, east = INT32_MAX, north = INT32_MIN, south = INT32_MAX;
  for (int z = -WorldSize; z <= WorldSize; ++z) {
    if (!TerrainCacheRowInStore(z)) continue;
    const STRUCT_TERRAIN_CACHE_Z &row = mTerrainCache.Get(z);
    if (row.cellCount == 0) continue;
    north = std::max(north, z);
    south = std::min(south, z);
    west = std::max(west, std::min(row.XCells.Get(row.cellCount - 1)->CoordX, WorldSize));
    east = std::min(east, std::max(row.XCells.Get(0)->CoordX, -WorldSize));
  }
  if (north == INT32_MIN) {
    map->Done = true;
    return;
  }
  const int32_t span = std::max(west - east, north - south) + 1;
  // Rounds up so the longer side keeps to the block limit: X from 10 down to -290 spans 301 cells,
  // which gives Step 2 and 151 columns. They cover 302 cells, so the grid's east edge is -291, one
  // cell past the known area.
  map->Step = (span + STATUS_MAP_BLOCKS - 1) / STATUS_MAP_BLOCKS;
  map->West = west;
  map->North = north;
  map->Cols = (west - east) / map->Step + 1;
  map->Rows = (north - south) / map->Step + 1;
  map->Flags.assign(static_cast<size_t>(map->Cols) * map->Rows, STATUS_BLOCK_UNKNOWN);
  map->Height.assign(map->Flags.size(), INT32_MIN);
  // The cursor: the next cell is the first of row CursorZ at or past CursorX.
  map->CursorZ = north;
  map->CursorX = west - (map->Cols * map->Step - 1);
}

void StatusMapStep(STATUS_MAP *map, int cells) {
  const int32_t south = map->North - (map->Rows * map->Step - 1);
  const int32_t east = map->West - (map->Cols * map->Step - 1);
  for (; !map->Done && cells > 0; --map->CursorZ, map->CursorX = east) {
    if (map->CursorZ < south) {
      map->Done = true;
      break;
    }
    const int z = map->CursorZ;
    if (!TerrainCacheRowInStore(z)) continue;
    STRUCT_TERRAIN_CACHE_Z &row = mTerrainCache.Get(z);
    int i = TerrainCacheRowLowerBound(row, map->CursorX);
    for (; i < row.cellCount; ++i) {
      const STRUCT_TERRAIN_CACHE_X *cell = row.XCells.Get(i);
      // A cell added west of the grid since StatusMapBegin has no block to go into.
      if (cell->CoordX > map->West) break;
      // Out of budget with a cell at hand: it is left uncopied and becomes the cursor, where the
      // next call's lower bound resumes.
      if (cells-- <= 0) {
        map->CursorX = cell->CoordX;
        return;
      }
      const int block = map->Index(cell->CoordX, z);
      uint8_t &flags = map->Flags[block];
      flags |= STATUS_BLOCK_KNOWN;
      if (cell->TextureWord == TERRAIN_TEXTURE_HOLE) flags |= STATUS_BLOCK_HOLE;
      if (cell->CellID != 0) flags |= cell->Visible ? STATUS_BLOCK_MARKER : STATUS_BLOCK_HIDDEN;
      map->Height[block] = std::max(map->Height[block], cell->Height);
    }
  }
}
