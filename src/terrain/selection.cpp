// A selection of cached markers and its cursor.
#include "terrain/selection.h"

#include <climits>

TERRAIN_SELECTION TerrainSelectionMake(int zLow, int zHigh, int xLow, int xHigh, int citizen,
                                       bool anyOwner) {
  return {zLow, zHigh, xLow, xHigh, citizen, anyOwner, zLow, xLow, false};
}

int TerrainSelectionCount(TERRAIN_SELECTION selection) {
  selection.Z = selection.ZLow;
  selection.X = selection.XLow;
  return TerrainSelectionWalk(&selection, INT_MAX, INT64_MAX, [](int, int) {});
}
