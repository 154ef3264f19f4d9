/*
 * cell_record.h - the two records of a marker: what the cache keeps about one cell, and the
 * working record of one marker, with the texture word's codes.
 *
 * Owns no table and no code: the cache store keeps the cell records, the requests keep marker
 * records to send again, and every module that moves marker data includes this alone.
 */
#ifndef TOLVANE_TERRAIN_CELL_RECORD_H
#define TOLVANE_TERRAIN_CELL_RECORD_H

#include <cstdint>

// One cached cell, kept compact (28 bytes) since the cache holds one for every known corner. A
// new cell is all zero but CoordX: known, without a marker.
struct STRUCT_TERRAIN_CACHE_X {
  int32_t CoordX;        // the cell's X number
  int32_t CellID;        // object number of the marker on the corner; 0 = no marker
  int32_t Height;        // terrain height of the corner, cm
  int32_t Timestamp;     // the marker object's timestamp
  int32_t Owner;         // citizen owning the marker object
  uint32_t GlobalID;     // global number of the marker object
  uint16_t TextureWord;  // packed texture of the corner (TerrainTextureWord: always 16 bits)
  bool Valid : 1;        // holds marker data written by TerrainCacheCellSet
  bool Visible : 1;      // the marker object is visible
  bool Detached : 1;     // set by TerrainMarkerDelete; read when the delete event arrives
};
static_assert(sizeof(STRUCT_TERRAIN_CACHE_X) <= 28, "a cell record grew past 28 bytes");

// The working record of one marker; filled by TerrainCacheMarkerDefine or TerrainCacheMarkerGet.
struct STRUCT_TERRAIN_MARKER {
  bool Valid;
  int32_t PosX;
  int32_t PosZ;
  int32_t CellX;
  int32_t CellZ;
  int32_t CellID;
  int32_t Owner;
  int32_t PosY;
  int32_t Texture;
  bool Hole;
  int32_t Rotation;     // 0, TERRAIN_ROTATION_90, _180 or _270
  int32_t Timestamp;
  bool Visible;
  uint32_t GlobalID;
};

enum {
  TERRAIN_ROTATION_90 = 0x4000,
  TERRAIN_ROTATION_180 = 0x8000,
  TERRAIN_ROTATION_270 = 0xC000,
  TERRAIN_TEXTURE_HOLE = 0xFFFE,  // the texture word of a hole
  TERRAIN_TEXTURE_BITS = 0x3FFF   // texture number bits kept when a word is read back
};

// A corner packed into one number, for tables by corner: X in the upper and Z in the lower 32
// bits, unsigned.
inline int64_t TerrainCornerKey(int x, int z) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) |
                              static_cast<uint32_t>(z));
}

#endif
