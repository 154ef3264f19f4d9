// Cell and marker records: conversions, and marker data between the cache, markers and terrain.
#include "terrain/cell.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/settings.h"
#include "log/log.h"
#include "terrain/cache_store.h"
#include "terrain/requests/records.h"
#include "util/str.h"
#include "vw_sdk.h"

namespace {

// Moves marker data between an object's position and description, the STRUCT_TERRAIN_MARKER
// working record and the packed cell of the cache. TerrainCacheMarkerDefine fills a marker from
// object data, TerrainCacheCellSet writes it to a cell and TerrainCacheMarkerGet unpacks it, with
// texture, rotation and hole travelling as one word. Both cell writers save a cell's old contents
// before overwriting them, because the index by global number and the marker counts are kept from
// old and new values together. TerrainCacheElevationSet stands apart: it sends a height through
// the SDK and records the request, without changing a cell.
const char *TextOrEmpty(const char *text) { return text != nullptr ? text : ""; }

// The integer part of a text that passed the number test, held to the int range.
int NumberIntegerPart(const char *text) {
  // Where long is wider than int, a plain cast could wrap a huge number into a legal texture; held
  // at INT_MAX, it fails the range test in TerrainCacheExtractTexture.
  const long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// The cell of row z at index when it is cell x; nullptr otherwise (an insertion that failed
// part-way hands back the index it had reached, which may name a neighbour).
STRUCT_TERRAIN_CACHE_X *CellNamed(int index, int x, int z) {
  // Row z must be in the store, so callers test TerrainCacheRowInStore first.
  if (index < 0 || index >= mTerrainCache.Get(z).cellCount) return nullptr;
  STRUCT_TERRAIN_CACHE_X *cell = TerrainCacheGetCell(index, z);
  return cell->CoordX == x ? cell : nullptr;
}

// Inverse of TerrainTextureWord, except that a hole's texture and rotation are not in the word:
// they come back as the default texture and 0.
void TextureFromWord(STRUCT_TERRAIN_MARKER *marker, int word) {
  if (word == TERRAIN_TEXTURE_HOLE) {
    marker->Hole = true;
    marker->Texture = mSettings.DefaultTexture;
    marker->Rotation = 0;
    return;
  }
  marker->Hole = false;
  // Every texture number up to the rotation bits comes back whole.
  marker->Texture = word & TERRAIN_TEXTURE_BITS;
  const bool bit90 = (word & TERRAIN_ROTATION_90) != 0;
  const bool bit180 = (word & TERRAIN_ROTATION_180) != 0;
  // Both bits together mean 270 degrees, so this case must be tested before either bit alone.
  if (bit90 && bit180) {
    marker->Rotation = TERRAIN_ROTATION_270;
  } else if (bit90) {
    marker->Rotation = TERRAIN_ROTATION_90;
  } else if (bit180) {
    marker->Rotation = TERRAIN_ROTATION_180;
  } else {
    marker->Rotation = 0;
  }
}

}  // namespace

// Thousandths to cells: the nearest corner, or towards zero with truncate. 2600 gives 3 (2
// truncated) and -2600 gives -3; an exact half goes towards zero, so 2500 gives 2.
int TerrainCoordToCell(int v, bool truncate) {
  const int r = v % 1000;  // the sign of v
  const int q = (v - r) / 1000;
  if (truncate) return q;
  if (r > 500) return q + 1;
  if (r < -500) return q - 1;
  return q;
}

// Clamps each axis to the world's edge: with WorldSize 500, CellX 503 becomes 500. PosX and PosZ
// keep the real position.
void TerrainMarkerInsideWorld(STRUCT_TERRAIN_MARKER *marker) {
  const int x = std::max(-WorldSize, std::min(WorldSize, marker->CellX));
  const int z = std::max(-WorldSize, std::min(WorldSize, marker->CellZ));
  if (x == marker->CellX && z == marker->CellZ) return;
  marker->CellX = x;
  marker->CellZ = z;
  marker->Valid = false;  // it does not stand on its corner
}

// Rotation must already be a TERRAIN_ROTATION_ value, not degrees, since it is merged in unmasked.
int TerrainTextureWord(bool hole, int texture, int rotation) {
  return hole ? TERRAIN_TEXTURE_HOLE : ((texture & TERRAIN_TEXTURE_BITS) | rotation);
}

// Reads "hole", "texture" or "texture,degrees". The outputs are filled even when it returns false,
// so a caller can still use them: "12,45" keeps texture 12 with rotation 0 but fails.
bool TerrainCacheExtractTexture(const char *description, int *texture, int *rotation, bool *hole) {
  static const char *const name = "TerrainCacheExtractTexture";
  DebugLogWrite(DEBUG_CACHE, "%s \"%s\"", name, TextOrEmpty(description));
  *texture = 0;
  *rotation = 0;
  *hole = false;
  // An empty description is acceptable and means texture 0; it returns before the range test, so
  // TerrainMin does not apply to it.
  if (description == nullptr || description[0] == '\0') {
    DebugLogWrite(DEBUG_CACHE, "%s: return %d", name, 1);
    return true;
  }
  if (StrCompareNoCase(description, "hole") == 0) {
    *hole = true;
    DebugLogWrite(DEBUG_CACHE, "%s: return %d", name, 1);
    return true;
  }

  int degrees = 0;
  int count = 0;
  if (StrIsNumber(description)) {
    *texture = NumberIntegerPart(description);
    count = 1;
  } else if (std::strchr(description, ',') != nullptr) {
    // "12,90" gives 2 and "12,abc" gives 1, which passes with degrees still 0; ",90" gives 0 and
    // falls to the default texture.
    count = std::sscanf(description, "%d,%d", texture, &degrees);
  }
  DebugLogWrite(DEBUG_CACHE, "%s: chk = %d", name, count);

  bool result = true;
  if (count <= 0) {
    *texture = mSettings.DefaultTexture;
    result = false;
  } else if (degrees == 90) {
    *rotation = TERRAIN_ROTATION_90;
  } else if (degrees == 180) {
    *rotation = TERRAIN_ROTATION_180;
  } else if (degrees == 270) {
    *rotation = TERRAIN_ROTATION_270;
  } else if (degrees != 0) {
    result = false;
  }
  // A texture above the word's texture bits would read back as a rotation.
  if (*texture < mSettings.TerrainMin ||
      *texture > std::min(mSettings.TerrainMax, static_cast<int32_t>(TERRAIN_TEXTURE_BITS))) {
    *texture = mSettings.DefaultTexture;
    // A rotation already read is kept beside the default texture.
    result = false;
  }
  DebugLogWrite(DEBUG_CACHE, "%s: return %d", name, result ? 1 : 0);
  return result;
}

void TerrainCacheMarkerDefine(STRUCT_TERRAIN_MARKER *marker, int x, int y, int z, int cellID,
                              const char *description, const char *action, int owner,
                              int timestamp, uint32_t globalID) {
  DebugLogWrite(DEBUG_CACHE, "%s %d %d %d %d \"%s\" \"%s\" %d %d [[%lu]]",
                "TerrainCacheMarkerDefine", x, y, z, cellID, TextOrEmpty(description),
                TextOrEmpty(action), owner, timestamp, static_cast<unsigned long>(globalID));
  marker->PosX = x;
  marker->PosZ = z;
  marker->CellX = TerrainCoordToCell(x, false);
  marker->CellZ = TerrainCoordToCell(z, false);
  marker->PosY = y;
  marker->CellID = cellID;
  marker->Owner = owner;
  marker->Timestamp = timestamp;
  marker->GlobalID = globalID;
  // Only this exact action text hides the marker; a null or different action leaves it visible.
  marker->Visible = action == nullptr || std::strcmp(action, "create visible no") != 0;
  const bool acceptable =
      TerrainCacheExtractTexture(description, &marker->Texture, &marker->Rotation, &marker->Hole);
  // Valid needs an exact corner: x 12000 is cell 12, while 12300 also rounds to cell 12 but fails.
  // The product is 64-bit because x 2147483647 rounds to cell 2147484, whose 2147484000 exceeds an
  // int.
  marker->Valid = acceptable && static_cast<int64_t>(marker->CellX) * 1000 == x &&
                  static_cast<int64_t>(marker->CellZ) * 1000 == z;
}

// Pass -1 as index to have the cell looked up. Returns the index, or -1 for a cell not cached;
// when the row is outside the store the marker is left untouched.
int TerrainCacheMarkerGet(STRUCT_TERRAIN_MARKER *marker, int x, int z, int index) {
  DebugLogWrite(DEBUG_CACHE, "%s %d %d %d", "TerrainCacheMarkerGet", x, z, index);
  if (!TerrainCacheRowInStore(z)) return -1;
  marker->PosX = static_cast<int32_t>(static_cast<int64_t>(x) * 1000);
  marker->PosZ = static_cast<int32_t>(static_cast<int64_t>(z) * 1000);
  marker->CellX = x;
  marker->CellZ = z;
  if (index == -1) index = TerrainCacheGetCellXIndex(x, z);

  // Row WorldSize + 1 lies outside the world and reads as empty. The world's edge row WorldSize
  // is inside it: its markers are taken in like any other and must read back, or a second marker
  // there would never meet the first.
  if (index == -1 || z < -WorldSize || z > WorldSize || mTerrainCache.Get(z).cellCount == 0) {
    marker->Valid = false;
    marker->Owner = 0;
    marker->CellID = 0;
    marker->PosY = 0;
    marker->Timestamp = 0;
    marker->Visible = true;
    marker->GlobalID = 0;
    marker->Hole = false;
    marker->Texture = mSettings.DefaultTexture;
    marker->Rotation = 0;
    return index;
  }
  const STRUCT_TERRAIN_CACHE_X *cell = TerrainCacheGetCell(index, z);
  marker->Owner = cell->Owner;
  marker->CellID = cell->CellID;
  marker->PosY = cell->Height;
  marker->Timestamp = cell->Timestamp;
  marker->Visible = cell->Visible;
  marker->GlobalID = cell->GlobalID;
  // Valid here means the cell is cached, not that it holds a marker: a known empty cell reads
  // Valid with CellID 0.
  marker->Valid = true;
  TextureFromWord(marker, cell->TextureWord);
  return index;
}

// An index other than -1 must be that of the marker's own cell, since CoordX is overwritten and a
// wrong one would break the row's order. With -1 the cell is found or created.
int TerrainCacheCellSet(const STRUCT_TERRAIN_MARKER *marker, int index) {
  DebugLogWrite(DEBUG_CACHE, "%s %d[%d,%d] %d", "TerrainCacheCellSet", marker->CellID,
                marker->CellX, marker->CellZ, index);
  if (!TerrainCacheRowInStore(marker->CellZ)) return -1;
  STRUCT_TERRAIN_CACHE_X *cell = nullptr;
  if (index == -1) {
    index = TerrainCacheAddNewCell(marker->CellX, marker->CellZ);
    cell = CellNamed(index, marker->CellX, marker->CellZ);
    if (cell == nullptr) return -1;
  } else {
    cell = TerrainCacheGetCell(index, marker->CellZ);
  }

  // Saved now because the count update runs after the record has been overwritten.
  const int oldCellID = cell->CellID;
  const int oldOwner = cell->Owner;
  // A global number counts only beside a nonzero CellID; otherwise 0 is passed, meaning no marker.
  TerrainCacheMarkerIndexUpdate(marker->CellX, marker->CellZ, oldCellID != 0 ? cell->GlobalID : 0,
                                marker->CellID != 0 ? marker->GlobalID : 0);
  cell->Valid = true;
  cell->CoordX = marker->CellX;
  cell->CellID = marker->CellID;
  cell->TextureWord =
      static_cast<uint16_t>(TerrainTextureWord(marker->Hole, marker->Texture, marker->Rotation));
  cell->Height = marker->PosY;
  cell->Owner = marker->Owner;
  cell->Timestamp = marker->Timestamp;
  cell->Visible = marker->Visible;
  cell->GlobalID = marker->GlobalID;
  TerrainCacheMarkerCountUpdate(marker->CellX, marker->CellZ, oldCellID, oldOwner, cell->CellID,
                                cell->Owner);
  return index;
}

void TerrainCacheCellClear(int x, int z) {
  DebugLogWrite(DEBUG_CACHE, "%s %d %d", "TerrainCacheCellClear", x, z);
  if (!TerrainCacheRowInStore(z)) return;
  int index = TerrainCacheGetCellXIndex(x, z);
  // A cell not yet cached is created, so the cache remembers it as known and empty.
  if (index == -1) index = TerrainCacheAddNewCell(x, z);
  STRUCT_TERRAIN_CACHE_X *cell = CellNamed(index, x, z);
  if (cell == nullptr) return;
  const int oldCellID = cell->CellID;
  const int oldOwner = cell->Owner;
  // Must precede the memset, which wipes the old GlobalID that the index entry is erased by.
  TerrainCacheMarkerIndexUpdate(x, z, oldCellID != 0 ? cell->GlobalID : 0, 0);
  std::memset(cell, 0, sizeof(*cell));
  // The row is searched by CoordX, so it must be restored after the wipe.
  cell->CoordX = x;
  TerrainCacheMarkerCountUpdate(x, z, oldCellID, oldOwner, 0, 0);
}

int TerrainCacheElevationSet(int x, int z, int textureWord, int height, int attempts) {
  DebugLogWrite(DEBUG_CACHE, "%s %d %d %d", "TerrainCacheElevationSet", x, z, height);
  vw_int_set(VW_TERRAIN_VERSION_NEEDED, 2);
  const int heights[1] = {height};
  const int rc = vw_terrain_set(x, z, 1, textureWord, heights);
  // Only a set the SDK accepted is recorded, with its texture word, height and attempt count; on
  // any other code nothing is registered and the caller gets the code.
  if (rc == 0) {
    STRUCT_TERRAIN_REQUEST request = TerrainRequestMake(REQUEST_RECOVERY_TERRAIN, x, z);
    request.TextureWord = textureWord;
    request.Height = height;
    request.Attempts = attempts;
    TerrainRequestSent(&mTerrainTerrainRequests, &request);
  }
  return rc;
}
