/*
 * marker_index.h - the index of cached markers by their global number: an open-addressing table
 * of 12-byte slots (number and corner), probed linearly, doubled before it is three quarters
 * full, with deletion by backward shift so that every probe still ends at its number's slot or at
 * an empty one.
 *
 * Owns the table; the cache store keeps it through its cell writers (cache_store.h). Number 0 is
 * never held: it marks an empty slot. Put, find and erase take O(1) probes on average; a doubling
 * moves every slot once and is paid for by the insertions that filled the table.
 */
#ifndef TOLVANE_TERRAIN_MARKER_INDEX_H
#define TOLVANE_TERRAIN_MARKER_INDEX_H

#include <cstddef>
#include <cstdint>

// Holds corner (x, z) for number id, in place of any corner it held before; id 0 is ignored.
void TerrainMarkerIndexPut(uint32_t id, int32_t x, int32_t z);

// The corner held for id; false when the index holds none.
bool TerrainMarkerIndexGet(uint32_t id, int32_t *x, int32_t *z);

// Drops id when the index holds it at corner (x, z): another corner means a newer marker took
// the number, and that entry stays.
void TerrainMarkerIndexErase(uint32_t id, int32_t x, int32_t z);

// Numbers held.
size_t TerrainMarkerIndexCount();

// Releases the table: an empty index takes no memory.
void TerrainMarkerIndexFree();

// The bytes the table takes.
size_t TerrainMarkerIndexBytes();

#endif
