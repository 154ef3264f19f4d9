/*
 * cell.h - the conversions between centimetres and cell numbers and between a description and a
 * texture, and the primitives that move marker data between the two records (cell_record.h) and
 * to the terrain.
 *
 * Owns no table: cell records live in the cache store (cache_store.h), marker records are local
 * values of their users. Cell indexes are those of the store: -1 means a cell the cache does not
 * hold; SDK calls return the SDK's code.
 */
#ifndef TOLVANE_TERRAIN_CELL_H
#define TOLVANE_TERRAIN_CELL_H

#include <cstdint>

#include "terrain/cell_record.h"

// Centimetres to a cell number: truncated toward zero, or rounded with halves toward zero.
int TerrainCoordToCell(int v, bool truncate);

// The texture word of a corner: TERRAIN_TEXTURE_HOLE, or the texture's TERRAIN_TEXTURE_BITS
// bit-OR the rotation code. Higher bits would read back as a rotation, so the word keeps none and
// always fits 16 bits.
int TerrainTextureWord(bool hole, int texture, int rotation);

// Reads a marker description ("12", "12,90", "hole", ...); true when it is acceptable: a texture
// within TerrainMin..TerrainMax and not above TERRAIN_TEXTURE_BITS. An
// unacceptable one still fills the outputs, with DefaultTexture where the texture is unusable.
bool TerrainCacheExtractTexture(const char *description, int *texture, int *rotation, bool *hole);

// Fills marker from an object's attributes; Valid when the description is acceptable and the
// object stands exactly on its nearest corner.
void TerrainCacheMarkerDefine(STRUCT_TERRAIN_MARKER *marker, int x, int y, int z, int cellID,
                              const char *description, const char *action, int owner,
                              int timestamp, uint32_t globalID);

// A marker of the world nearest to a corner past its edge (an object between the last corner
// and the edge of the last cell) belongs to the nearest corner inside it, -WorldSize..WorldSize
// on both axes, since the world refuses an object further out: moved there, not Valid.
void TerrainMarkerInsideWorld(STRUCT_TERRAIN_MARKER *marker);

// Fills marker from cell (x, z); index is the cell's index in its row or -1 to look it up.
// Returns the cell's index (Valid set), or -1 for a corner the cache does not hold.
int TerrainCacheMarkerGet(STRUCT_TERRAIN_MARKER *marker, int x, int z, int index);

// Stores marker into its cell (index -1 creates the cell); returns the index written, or -1.
int TerrainCacheCellSet(const STRUCT_TERRAIN_MARKER *marker, int index);

// Empties cell (x, z), creating it if needed: a known cell without a marker.
void TerrainCacheCellClear(int x, int z);

// Sets one corner's height (cm) and texture word in the world; returns the SDK's code. An accepted
// set is recorded (requests.h) to be sent again should the world refuse it; attempts counts the
// sendings, this one included.
int TerrainCacheElevationSet(int x, int z, int textureWord, int height, int attempts = 1);

#endif
