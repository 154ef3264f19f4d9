// The heights of the shaping tools: the range kept to, the selection and smoothing's table.
#include "terrain/shape_selection.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "terrain/cache_store.h"
#include "terrain/cell_record.h"

namespace {

// A session's shaping job: the smoothed heights by corner (empty for the other tools).
struct SHAPE_JOB {
  std::unordered_map<int64_t, int32_t> Targets;
};

std::unordered_map<int, SHAPE_JOB> mShapeTables;

// The height of the marker on corner (x, z) as the passes so far left it: the table's for a
// selected marker, else the cache's; false when the corner holds none.
bool ShapeHeightAt(const std::unordered_map<int64_t, int32_t> &heights, int x, int z,
                   int64_t *height) {
  const auto found = heights.find(TerrainCornerKey(x, z));
  if (found != heights.end()) {
    *height = found->second;
    return true;
  }
  if (!TerrainCacheRowInStore(z)) return false;
  const int index = TerrainCacheGetCellXIndex(x, z);
  if (index == -1) return false;
  const STRUCT_TERRAIN_CACHE_X *cell = TerrainCacheGetCell(index, z);
  if (cell->CellID == 0) return false;
  *height = cell->Height;
  return true;
}

}  // namespace

int32_t TerrainShapeClamp(int64_t height) {
  return static_cast<int32_t>(std::clamp(height, TERRAIN_HEIGHT_LOWEST, TERRAIN_HEIGHT_HIGHEST));
}

TERRAIN_SELECTION TerrainShapeSelection(int x, int z, int radius, bool whole, int citizen,
                                        bool anyOwner) {
  // The same rows and columns as the show and hide square: 2 * radius rows, the world's edge
  // row and column included for the whole world.
  if (whole) {
    return TerrainSelectionMake(-WorldSize, WorldSize + 1, -WorldSize, WorldSize, citizen,
                                anyOwner);
  }
  return TerrainSelectionMake(z - radius, z + radius, x - radius, x + radius, citizen, anyOwner);
}

int TerrainShapeSmoothPrepare(int session, const TERRAIN_SELECTION &selection, int passes) {
  struct CORNER {
    int32_t X, Z;
  };
  std::vector<CORNER> corners;
  TERRAIN_SELECTION walk = selection;
  TerrainSelectionWalk(&walk, INT32_MAX, INT64_MAX,
                       [&](int x, int z) { corners.push_back({x, z}); });
  std::unordered_map<int64_t, int32_t> heights, next;
  heights.reserve(corners.size());
  for (const CORNER &c : corners) {
    int64_t height = 0;
    ShapeHeightAt(heights, c.X, c.Z, &height);
    heights[TerrainCornerKey(c.X, c.Z)] = static_cast<int32_t>(height);
  }
  for (int pass = 0; pass < passes; ++pass) {
    next = heights;
    for (const CORNER &c : corners) {
      int64_t sum = 0, count = 0;
      for (int dz = -1; dz <= 1; ++dz) {
        for (int dx = -1; dx <= 1; ++dx) {
          int64_t height = 0;
          if (!ShapeHeightAt(heights, c.X + dx, c.Z + dz, &height)) continue;
          sum += height;
          ++count;
        }
      }
      // Division in C++ rounds toward zero, as the mean is to be rounded.
      next[TerrainCornerKey(c.X, c.Z)] = static_cast<int32_t>(sum / count);
    }
    heights.swap(next);
  }
  mShapeTables[session].Targets = std::move(heights);
  return static_cast<int>(corners.size());
}

bool TerrainShapeTarget(int session, int x, int z, int32_t height, int mode, int32_t amount,
                        int32_t *target) {
  switch (mode) {
    case SHAPE_BY:
      *target = TerrainShapeClamp(static_cast<int64_t>(height) + amount);
      return true;
    case SHAPE_TABLE: {
      const auto job = mShapeTables.find(session);
      if (job == mShapeTables.end()) return false;
      const auto found = job->second.Targets.find(TerrainCornerKey(x, z));
      if (found == job->second.Targets.end()) return false;
      *target = found->second;
      return true;
    }
    default:
      *target = amount;
      return true;
  }
}

bool TerrainShapeJobEnd(int session) { return mShapeTables.erase(session) != 0; }

void TerrainShapeJobNote(int session) { mShapeTables[session]; }

void TerrainShapeClear(void) { mShapeTables.clear(); }
