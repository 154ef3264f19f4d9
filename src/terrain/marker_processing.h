/*
 * marker_processing.h - every marker the world reports, added or deleted, goes through here.
 *
 * Keeps the cache in step with the world's marker objects: a misplaced or rotated marker is changed
 * onto its corner, only the newer of two markers holds a corner, a user without terrain editing
 * enabled (a session the table does not know among them, unless it was one of the bot's) has a
 * build removed and a delete undone, and a user's build or delete sets the corner's terrain (a
 * detached marker's delete leaves it). A delete the bot made confirms its pending request. Owns no
 * state.
 */
#ifndef TOLVANE_TERRAIN_MARKER_PROCESSING_H
#define TOLVANE_TERRAIN_MARKER_PROCESSING_H

#include <cstdint>

#include "terrain/cell.h"

// A marker object was added (fromUser: an object-add event) or found by a cell query; o1..o3
// are its orientation attributes.
void TerrainCacheMarkerAdd(STRUCT_TERRAIN_MARKER *newcomer, int o1, int o2, int o3,
                           bool fromUser);

// An object of cell (x, z) was deleted: its global number and its number in the cell.
void TerrainCacheMarkerDelete(int x, int z, uint32_t globalID, int number);

#endif
