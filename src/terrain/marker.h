/*
 * marker.h - marker objects in the world: the description built from a marker's texture, the
 * SDK attributes set before the bot loads, changes or deletes a marker object, the correction of
 * a misplaced marker, the rule of which of two markers holds a corner, and the push of a
 * marker's height to the terrain.
 *
 * Owns only the shared description buffer. Load, change and delete return the SDK's code; the
 * world's events report the outcome later. Each request the SDK accepts is recorded (requests.h)
 * with the caller's recovery, if any, for its result callback.
 */
#ifndef TOLVANE_TERRAIN_MARKER_H
#define TOLVANE_TERRAIN_MARKER_H

#include "terrain/cell.h"
#include "terrain/requests/records.h"

// The description of marker ("12", "12,90", "hole", ...), in a buffer shared by every call and
// valid until the next one.
const char *TerrainCacheBuildObjectDescription(const STRUCT_TERRAIN_MARKER *marker);

// Fills corrected with source moved onto its nearest corner, orientation 0, CellID and Timestamp
// 0. True when source was already a correct marker (Valid, orientation o1, o2, o3 all 0).
bool TerrainMarkerCorrect(const STRUCT_TERRAIN_MARKER *source, STRUCT_TERRAIN_MARKER *corrected,
                          int o1, int o2, int o3);

// Creates the marker object; CellID and GlobalID take the object's new numbers.
int TerrainMarkerLoad(STRUCT_TERRAIN_MARKER *marker,
                      const STRUCT_TERRAIN_REQUEST *request = nullptr);

// Changes the object named by GlobalID to the marker; CellID (and GlobalID if the world gave a
// new one) take the object's numbers.
int TerrainMarkerChange(STRUCT_TERRAIN_MARKER *marker,
                        const STRUCT_TERRAIN_REQUEST *request = nullptr);

// Deletes the marker object and marks its cell Detached = detach, whatever the SDK's code. Does
// nothing and returns 0 for a marker without an object or a cell outside the store.
int TerrainMarkerDelete(const STRUCT_TERRAIN_MARKER *marker, bool detach,
                        const STRUCT_TERRAIN_REQUEST *request = nullptr);

// True when the current event's object is a marker: type 0 and the model "terrain.rwx" in any
// letter case.
bool TerrainMarkerIsEventObject(void);

// Fills marker from the current event's object (TerrainCacheMarkerDefine of its attributes), on
// its nearest corner inside the world (TerrainMarkerInsideWorld).
void TerrainMarkerFromEvent(STRUCT_TERRAIN_MARKER *marker);

// True when the newcomer takes the corner from the cached marker, by their timestamps.
bool TerrainMarkerIsActive(const STRUCT_TERRAIN_MARKER *cached,
                           const STRUCT_TERRAIN_MARKER *newcomer);

// Sets the marker's corner to its height and texture.
int TerrainMarkerElevationSet(const STRUCT_TERRAIN_MARKER *marker);

#endif
