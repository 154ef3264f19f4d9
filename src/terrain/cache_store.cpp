// The terrain cache store: rows of cells sorted by X, with the cell records in a pool of the store.
#include "terrain/cache_store.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <new>
#include <unordered_map>
#include <vector>

#include "log/log.h"
#include "log/message_queue.h"
#include "terrain/marker_index.h"

int32_t WorldSize = 0;
Array<STRUCT_TERRAIN_CACHE_Z> mTerrainCache;
int32_t mCellTotal = 0;
int32_t mMarkerCount = 0;

namespace {

// Markers of each row and of each column inside the world, index + WorldSize; and the cells
// inside the world. The statistics line reads its extents from them.
std::vector<int32_t> mRowMarkers;
std::vector<int32_t> mColumnMarkers;
int32_t mWorldCells = 0;
// The markers inside the world (rows and columns -WorldSize..WorldSize), in all and by owner, so
// that a whole-world selection is counted without a walk.
int32_t mWorldMarkers = 0;
std::unordered_map<int32_t, int32_t> mOwnerMarkers;

bool CellInWorld(int x, int z) {
  return TerrainWithinObjectBoundaries(x) && TerrainWithinObjectBoundaries(z);
}

// The first and last index of counts holding markers, as coordinates; false when none does.
bool FiguresExtent(const std::vector<int32_t> &counts, int32_t *low, int32_t *high) {
  const auto first = std::find_if(counts.begin(), counts.end(), [](int32_t n) { return n != 0; });
  if (first == counts.end()) return false;
  const auto last = std::find_if(counts.rbegin(), counts.rend(), [](int32_t n) { return n != 0; });
  *low = static_cast<int32_t>(first - counts.begin()) - WorldSize;
  *high = static_cast<int32_t>(counts.rend() - last - 1) - WorldSize;
  return true;
}

}  // namespace

namespace {

// Cells are never freed one by one, so the pool is a chain of large chunks handed out in order:
// a cached cell costs its own size, with no allocator header per record.
const int kCellsPerChunk = 16384;

struct CellChunk {
  CellChunk *next;
  STRUCT_TERRAIN_CACHE_X cells[kCellsPerChunk];
};

CellChunk *mCellChunks = nullptr;  // newest chunk first
int mCellChunkCount = 0;
int mCellChunkUsed = kCellsPerChunk;

STRUCT_TERRAIN_CACHE_X *CellPoolTake() {
  if (mCellChunkUsed == kCellsPerChunk) {
    // calloc: fresh chunks come zero-filled without touching pages that are not used yet.
    CellChunk *chunk = static_cast<CellChunk *>(std::calloc(1, sizeof(CellChunk)));
    if (chunk == nullptr) throw std::bad_alloc();
    chunk->next = mCellChunks;
    mCellChunks = chunk;
    ++mCellChunkCount;
    mCellChunkUsed = 0;
  }
  return &mCellChunks->cells[mCellChunkUsed++];
}

void CellPoolFree() {
  while (mCellChunks != nullptr) {
    CellChunk *next = mCellChunks->next;
    std::free(mCellChunks);
    mCellChunks = next;
  }
  mCellChunkCount = 0;
  mCellChunkUsed = kCellsPerChunk;
}


// Rows short enough to be scanned; longer ones are searched by halving.
const int kLinearRowCells = 14;

}  // namespace

bool TerrainWithinObjectBoundaries(int n) {
  DebugLogWrite(DEBUG_CACHE, "%s %d", "TerrainWithinObjectBoundaries", n);
  return n >= -WorldSize && n <= WorldSize;
}

bool TerrainCacheRowInStore(int z) {
  // A store without rows (before start-up or after shutdown) holds no cell at all.
  return mTerrainCache.AllocatedBytes != 0 && z >= mTerrainCache.Low && z <= mTerrainCache.High;
}

STRUCT_TERRAIN_CACHE_X *TerrainCacheGetCell(int index, int z) {
  return mTerrainCache.Get(z).XCells.Get(index);
}

int TerrainCacheGetCellXIndex(int x, int z) {
  static const char *const name = "TerrainCacheGetCellXIndex";
  DebugLogWrite(DEBUG_CACHE, "%s %d %d", name, x, z);
  DebugLogWrite(DEBUG_CACHE, "%s: mTerrainCache.Low = %d", name, mTerrainCache.Low);
  DebugLogWrite(DEBUG_CACHE, "%s: mTerrainCache.High = %d", name, mTerrainCache.High);
  const bool inStore = TerrainCacheRowInStore(z);
  DebugLogWrite(DEBUG_CACHE, "%s: mTerrainCache[%d].cellCount = %d", name, z,
                inStore ? mTerrainCache.Get(z).cellCount : -1);
  if (!inStore) return -1;

  STRUCT_TERRAIN_CACHE_Z &row = mTerrainCache.Get(z);
  int result = -1;
  if (row.cellCount <= kLinearRowCells) {
    for (int i = 0; i < row.cellCount; ++i) {
      const int coordX = row.XCells.Get(i)->CoordX;
      DebugLogWrite(DEBUG_CACHE, "%s: mTerrainCache[%d].XCells[%d].CoordX = %d", name, z, i,
                    coordX);
      if (coordX == x) {
        result = i;
        break;
      }
      if (coordX > x) break;
    }
  } else {
    int lo = 0;
    int hi = row.cellCount - 1;
    for (;;) {
      const int mid = lo + (hi - lo) / 2;
      if (mid == lo) break;
      if (row.XCells.Get(mid)->CoordX > x) {
        hi = mid;
      } else {
        lo = mid;
      }
    }
    if (row.XCells.Get(lo)->CoordX == x) {
      result = lo;
    } else if (row.XCells.Get(hi)->CoordX == x) {
      result = hi;
    }
  }
  DebugLogWrite(DEBUG_CACHE, "%s: return %d", name, result);
  return result;
}

int TerrainCacheRowLowerBound(STRUCT_TERRAIN_CACHE_Z &row, int x) {
  int lo = 0;
  int hi = row.cellCount;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (row.XCells.Get(mid)->CoordX < x) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

bool TerrainCacheRowNextCell(int z, int x, int32_t *cellX) {
  if (!TerrainCacheRowInStore(z)) return false;
  STRUCT_TERRAIN_CACHE_Z &row = mTerrainCache.Get(z);
  const int i = TerrainCacheRowLowerBound(row, x);
  if (i >= row.cellCount) return false;
  *cellX = row.XCells.Get(i)->CoordX;
  return true;
}

int TerrainCacheAddNewCell(int x, int z) {
  static const char *const name = "TerrainCacheAddNewCell";
  DebugLogWrite(DEBUG_CACHE, "%s %d %d: mTerrainCache.Low = %d, mTerrainCache.High = %d", name, x,
                z, mTerrainCache.Low, mTerrainCache.High);
  if (!TerrainCacheRowInStore(z)) return -1;

  int i = -1;
  try {
    STRUCT_TERRAIN_CACHE_Z &row = mTerrainCache.Get(z);
    // Same index as a scan from the start for the first CoordX >= x, without visiting every cell.
    i = TerrainCacheRowLowerBound(row, x);
    DebugLogWrite(DEBUG_CACHE, "%s: scanXIndex = %d", name, i);
    if (i < row.cellCount && row.XCells.Get(i)->CoordX == x) return i;

    STRUCT_TERRAIN_CACHE_X *cell = CellPoolTake();
    cell->CoordX = x;
    if (CellInWorld(x, z)) ++mWorldCells;
    // cellCount rises only once the record is in its slot, so a failure leaves the row whole.
    if (i == row.cellCount) {
      const char *step = nullptr;
      if (row.XCells.AllocatedBytes == 0) {
        row.XCells.Resize(0, 64);
        step = "INIT";
      } else if (i >= row.XCells.High) {
        row.XCells.Resize(0, 2 * row.XCells.High);
        step = "RESIZE";
      }
      if (step != nullptr) {
        DebugLogWrite(DEBUG_CACHE, "%s: [%s] index = %d", name, step, i);
        DebugLogWrite(DEBUG_CACHE, "%s: [%s] cellCount = %d", name, step, row.cellCount + 1);
        DebugLogWrite(DEBUG_CACHE, "%s: [%s] bounds = [%d, %d]", name, step, row.XCells.Low,
                      row.XCells.High);
      }
    } else {
      row.XCells.InsertAt(i);
    }
    row.XCells.Get(i) = cell;
    ++row.cellCount;
    ++mCellTotal;
  } catch (const std::exception &error) {
    DebugLogWrite(DEBUG_CACHE, "****** %s: HEY, wtf exception: %s", name, error.what());
    TerrainCacheConsoleMessage(0, "%s", "WHALES >_<");
    return i;
  }
  DebugLogWrite(DEBUG_CACHE, "%s: return %d", name, i);
  return i;
}

int TerrainCacheGetCount() {
  DebugLogWrite(DEBUG_CACHE, "%s", "TerrainCacheGetCount");
  int count = 0;
  // A store without rows (freed at shutdown while events still come in) holds no marker.
  // Row WorldSize + 1 lies outside the world; the edge row WorldSize is inside it.
  for (int z = -WorldSize; z <= WorldSize && mTerrainCache.AllocatedBytes != 0; ++z) {
    STRUCT_TERRAIN_CACHE_Z &row = mTerrainCache.Get(z);
    for (int i = 0; i < row.cellCount; ++i) {
      if (row.XCells.Get(i)->CellID != 0) ++count;
    }
  }
  DebugLogWrite(DEBUG_CACHE, "%s: return %d", "TerrainCacheGetCount", count);
  return count;
}


void TerrainCacheMarkerCountUpdate(int x, int z, int oldCellID, int oldOwner, int newCellID,
                                   int newOwner) {
  // The same rows TerrainCacheGetCount visits: row WorldSize + 1 is not counted.
  if (z < -WorldSize || z > WorldSize) return;
  const int delta = (newCellID != 0 ? 1 : 0) - (oldCellID != 0 ? 1 : 0);
  mMarkerCount += delta;
  if (!CellInWorld(x, z) || mRowMarkers.empty()) return;
  if (oldCellID != 0 && --mOwnerMarkers[oldOwner] == 0) mOwnerMarkers.erase(oldOwner);
  if (newCellID != 0) ++mOwnerMarkers[newOwner];
  if (delta == 0) return;
  mWorldMarkers += delta;
  mRowMarkers[static_cast<size_t>(z + WorldSize)] += delta;
  mColumnMarkers[static_cast<size_t>(x + WorldSize)] += delta;
}

int TerrainCacheWorldMarkerCount(bool anyOwner, int citizen) {
  if (anyOwner) return mWorldMarkers;
  const auto found = mOwnerMarkers.find(citizen);
  return found == mOwnerMarkers.end() ? 0 : found->second;
}

TERRAIN_CACHE_FIGURES TerrainCacheFigures() {
  TERRAIN_CACHE_FIGURES figures{mWorldCells, WorldSize, -WorldSize, WorldSize, -WorldSize};
  if (FiguresExtent(mRowMarkers, &figures.MinZ, &figures.MaxZ)) {
    FiguresExtent(mColumnMarkers, &figures.MinX, &figures.MaxX);
  }
  return figures;
}

// An object event names the object, not always the corner the cache holds it at (a move whose
// delete event was lost): the index says where each global number was last stored.
void TerrainCacheMarkerIndexUpdate(int x, int z, uint32_t oldID, uint32_t newID) {
  if (oldID != newID) TerrainMarkerIndexErase(oldID, x, z);
  TerrainMarkerIndexPut(newID, x, z);
}

bool TerrainCacheMarkerFind(uint32_t id, int *x, int *z) {
  int32_t cornerX = 0, cornerZ = 0;
  if (!TerrainMarkerIndexGet(id, &cornerX, &cornerZ)) return false;
  const int index = TerrainCacheGetCellXIndex(cornerX, cornerZ);
  if (index == -1) return false;
  const STRUCT_TERRAIN_CACHE_X *cell = TerrainCacheGetCell(index, cornerZ);
  if (cell == nullptr || !cell->Valid || cell->CellID == 0 || cell->GlobalID != id) return false;
  *x = cornerX;
  *z = cornerZ;
  return true;
}

void TerrainCacheInitStore(int32_t worldSize) {
  DebugLogWrite(DEBUG_CACHE, "%s", "TerrainCacheInitStore");
  TerrainCacheFreeStore();
  WorldSize = worldSize;
  mTerrainCache.Resize(-WorldSize, WorldSize + 1);
  mRowMarkers.assign(static_cast<size_t>(2 * WorldSize + 1), 0);
  mColumnMarkers.assign(static_cast<size_t>(2 * WorldSize + 1), 0);
}

void TerrainCacheFreeStore() {
  // Its table too: a rebuilt store starts as small as a new one.
  TerrainMarkerIndexFree();
  mRowMarkers.clear();
  mColumnMarkers.clear();
  mWorldCells = 0;
  mWorldMarkers = 0;
  mOwnerMarkers.clear();
  mCellTotal = 0;
  mMarkerCount = 0;
  if (mTerrainCache.AllocatedBytes == 0) return;
  DebugLogWrite(DEBUG_CACHE, "%s", "TerrainCacheFreeStore");
  // The records go with the pool; each row then releases its slots, and the rows go last.
  CellPoolFree();
  for (int z = mTerrainCache.Low; z <= mTerrainCache.High; ++z) {
    STRUCT_TERRAIN_CACHE_Z &row = mTerrainCache.Get(z);
    row.cellCount = 0;
    row.XCells.Free();
  }
  mTerrainCache.Free();
}

void TerrainCacheMarkerRecount() { mMarkerCount = TerrainCacheGetCount(); }

size_t TerrainCacheMemoryBytes() {
  size_t bytes = static_cast<size_t>(mCellChunkCount) * sizeof(CellChunk) +
                 static_cast<size_t>(mTerrainCache.AllocatedBytes) + TerrainMarkerIndexBytes() +
                 (mRowMarkers.size() + mColumnMarkers.size()) * sizeof(int32_t);
  for (int z = mTerrainCache.Low; mTerrainCache.AllocatedBytes != 0 && z <= mTerrainCache.High; ++z)
    bytes += static_cast<size_t>(mTerrainCache.Get(z).XCells.AllocatedBytes);
  return bytes;
}
