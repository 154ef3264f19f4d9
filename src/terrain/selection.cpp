// A selection of cached markers and its cursor.
#include "terrain/selection.h"

#include <climits>

TERRAIN_SELECTION TerrainSelectionMake(int zLow, int zHigh, int xLow, int xHigh, int citizen,
                                       bool anyOwner) {
  return {zLow, zHigh, xLow, xHigh, citizen, anyOwner, zLow, xLow, false};
}

int TerrainSelectionCount(TERRAIN_SELECTION selection) {
  // The whole world is counted by the store as its cells change: no walk of a million cells.
  if (selection.ZLow <= -WorldSize && selection.ZHigh > WorldSize &&
      selection.XLow <= -WorldSize && selection.XHigh >= WorldSize) {
    return TerrainCacheWorldMarkerCount(selection.AnyOwner, selection.Citizen);
  }
  selection.Z = selection.ZLow;
  selection.X = selection.XLow;
  return TerrainSelectionWalk(&selection, INT_MAX, INT64_MAX, [](int, int) {});
}
