// Marker objects: description, load, change, delete, correction, corner ownership, terrain push.
#include "terrain/marker.h"

#include <cstdio>

#include "log/log.h"
#include "terrain/cache_store.h"
#include "util/str.h"
#include "vw_sdk.h"

namespace {

// Written to each marker object and matched by TerrainMarkerIsEventObject, so both sides must keep
// the same name.
const char *const kMarkerModel = "terrain.rwx";
const char *const kHiddenAction = "create visible no";

char mDescription[256];

// The attributes a load and a change share, in the order the world is given them; a change also
// clears the old-position attributes and names the object by its global number.
void MarkerObjectAttributesSet(const STRUCT_TERRAIN_MARKER *marker, bool change) {
  // The object's data is a single zero byte; its length is passed explicitly.
  static const char kObjectData[1] = {0};
  vw_int_set(VW_OBJECT_TYPE, 0);
  vw_data_set(VW_OBJECT_DATA, kObjectData, 1);
  if (change) {
    vw_int_set(VW_OBJECT_OLD_NUMBER, 0);
    vw_int_set(VW_OBJECT_OLD_X, 0);
    vw_int_set(VW_OBJECT_OLD_Z, 0);
  }
  vw_string_set(VW_OBJECT_MODEL, kMarkerModel);
  vw_int_set(VW_OBJECT_X, marker->PosX);
  vw_int_set(VW_OBJECT_Y, marker->PosY);
  vw_int_set(VW_OBJECT_Z, marker->PosZ);
  vw_int_set(VW_OBJECT_YAW, 0);
  vw_int_set(VW_OBJECT_TILT, 0);
  vw_int_set(VW_OBJECT_ROLL, 0);
  // The description sits in the shared buffer, so it is built right where it is handed over, with
  // no other build in between.
  vw_string_set(VW_OBJECT_DESCRIPTION, TerrainCacheBuildObjectDescription(marker));
  vw_string_set(VW_OBJECT_ACTION, marker->Visible ? "" : kHiddenAction);
  vw_int_set(VW_OBJECT_OWNER, marker->Owner);
  // The SDK attribute is a signed int while GlobalID is unsigned 32-bit. The cast keeps the bits,
  // and the casts back in TerrainMarkerLoad and TerrainMarkerChange restore numbers above
  // 2147483647.
  if (change) vw_int_set(VW_OBJECT_ID, static_cast<int>(marker->GlobalID));
}

void MarkerResultLog(const char *name, const char *what, int rc) {
  DebugLogWrite(DEBUG_MARKER, "%s: rc = %d", name, rc);
  if (rc != 0) DebugLogWrite(DEBUG_MARKER, "%s: Object %s failure, reason %d", name, what, rc);
}

}  // namespace

const char *TerrainCacheBuildObjectDescription(const STRUCT_TERRAIN_MARKER *marker) {
  DebugLogWrite(DEBUG_CACHE, "%s %d[%d,%d]", "TerrainCacheBuildObjectDescription",
                marker->CellID, marker->CellX, marker->CellZ);
  // A hole wins over texture and rotation. Otherwise texture 12 turned by 90 gives "12,90", and a
  // rotation that is none of the three tested gives plain "12".
  if (marker->Hole) {
    std::snprintf(mDescription, sizeof(mDescription), "hole");
  } else if (marker->Rotation == TERRAIN_ROTATION_90) {
    std::snprintf(mDescription, sizeof(mDescription), "%d,90", marker->Texture);
  } else if (marker->Rotation == TERRAIN_ROTATION_180) {
    std::snprintf(mDescription, sizeof(mDescription), "%d,180", marker->Texture);
  } else if (marker->Rotation == TERRAIN_ROTATION_270) {
    std::snprintf(mDescription, sizeof(mDescription), "%d,270", marker->Texture);
  } else {
    std::snprintf(mDescription, sizeof(mDescription), "%d", marker->Texture);
  }
  return mDescription;
}

// Fills corrected in full whatever the result; the result speaks of source alone. The corner comes
// from source's CellX and CellZ, which must therefore be set already; PosX and PosZ of source are
// not read.
bool TerrainMarkerCorrect(const STRUCT_TERRAIN_MARKER *source, STRUCT_TERRAIN_MARKER *corrected,
                          int o1, int o2, int o3) {
  static const char *const name = "TerrainMarkerCorrect";
  DebugLogWrite(DEBUG_MARKER, "%s %d[%d,%d]", name, source->CellID, source->CellX, source->CellZ);
  DebugLogWrite(DEBUG_MARKER, "%s: srcMarker.Valid = %d", name, source->Valid ? 1 : 0);
  corrected->Valid = true;
  corrected->CellX = source->CellX;
  corrected->CellZ = source->CellZ;
  // Corners lie 1000 position units apart, so CellX -3 gives PosX -3000. The product is formed in
  // 64 bits because a signed 32-bit overflow would be undefined.
  corrected->PosX = static_cast<int32_t>(static_cast<int64_t>(source->CellX) * 1000);
  corrected->PosZ = static_cast<int32_t>(static_cast<int64_t>(source->CellZ) * 1000);
  corrected->PosY = source->PosY;
  corrected->Texture = source->Texture;
  corrected->Hole = source->Hole;
  corrected->Rotation = source->Rotation;
  corrected->Visible = source->Visible;
  corrected->Owner = source->Owner;
  // The global number is kept, so a later TerrainMarkerChange with corrected still names the same
  // object.
  corrected->GlobalID = source->GlobalID;
  // With CellID 0 TerrainMarkerDelete takes the marker as having no object, and with Timestamp 0
  // TerrainMarkerIsActive lets any newcomer replace it.
  corrected->CellID = 0;
  corrected->Timestamp = 0;
  const bool result = source->Valid && o1 == 0 && o2 == 0 && o3 == 0;
  DebugLogWrite(DEBUG_MARKER, "%s: return %d", name, result ? 1 : 0);
  return result;
}

// Reads the SDK's current attributes, so it has to be called while the event's object is still in
// them, before anything sets attributes for a load, change or delete. The same holds for
// TerrainMarkerFromEvent.
bool TerrainMarkerIsEventObject(void) {
  return vw_int(VW_OBJECT_TYPE) == 0 && StrCompareNoCase(vw_string(VW_OBJECT_MODEL), kMarkerModel) == 0;
}

void TerrainMarkerFromEvent(STRUCT_TERRAIN_MARKER *marker) {
  TerrainCacheMarkerDefine(marker, vw_int(VW_OBJECT_X), vw_int(VW_OBJECT_Y), vw_int(VW_OBJECT_Z),
                           vw_int(VW_OBJECT_NUMBER), vw_string(VW_OBJECT_DESCRIPTION),
                           vw_string(VW_OBJECT_ACTION), vw_int(VW_OBJECT_OWNER),
                           vw_int(VW_OBJECT_BUILD_TIMESTAMP),
                           static_cast<uint32_t>(vw_int(VW_OBJECT_ID)));
  TerrainMarkerInsideWorld(marker);
}

int TerrainMarkerLoad(STRUCT_TERRAIN_MARKER *marker, const STRUCT_TERRAIN_REQUEST *request) {
  static const char *const name = "TerrainMarkerLoad";
  DebugLogWrite(DEBUG_MARKER, "%s [%d,%d]", name, marker->PosX, marker->PosZ);
  MarkerObjectAttributesSet(marker, false);
  const int rc = vw_object_load();
  // Only an accepted request is recorded, since a refused one would leave a record waiting for a
  // result.
  if (rc == 0) TerrainRequestSent(&mTerrainObjectRequests, request);
  MarkerResultLog(name, "load", rc);
  // Both numbers are read back whatever rc is, so the caller goes by the returned code, not by the
  // numbers, to tell whether the load was accepted.
  marker->CellID = vw_int(VW_OBJECT_NUMBER);
  marker->GlobalID = static_cast<uint32_t>(vw_int(VW_OBJECT_ID));
  DebugLogWrite(DEBUG_MARKER, "%s: new CellID = %d", name, marker->CellID);
  DebugLogWrite(DEBUG_MARKER, "%s: new GlobalID = %lu", name,
                static_cast<unsigned long>(marker->GlobalID));
  return rc;
}

int TerrainMarkerChange(STRUCT_TERRAIN_MARKER *marker, const STRUCT_TERRAIN_REQUEST *request) {
  static const char *const name = "TerrainMarkerChange";
  DebugLogWrite(DEBUG_MARKER, "%s [[%d]]", name, static_cast<int>(marker->GlobalID));
  MarkerObjectAttributesSet(marker, true);
  const int rc = vw_object_change();
  if (rc == 0) TerrainRequestSent(&mTerrainObjectRequests, request);
  MarkerResultLog(name, "change", rc);
  marker->CellID = vw_int(VW_OBJECT_NUMBER);
  DebugLogWrite(DEBUG_MARKER, "%s: new CellID = %d", name, marker->CellID);
  const uint32_t globalID = static_cast<uint32_t>(vw_int(VW_OBJECT_ID));
  // GlobalID is what the next change or delete names the object by, so a new number from the world
  // must replace the old one here.
  if (globalID != marker->GlobalID) {
    marker->GlobalID = globalID;
    DebugLogWrite(DEBUG_MARKER, "%s: new GlobalID = %lu", name,
                  static_cast<unsigned long>(marker->GlobalID));
  }
  return rc;
}

int TerrainMarkerDelete(const STRUCT_TERRAIN_MARKER *marker, bool detach,
                        const STRUCT_TERRAIN_REQUEST *request) {
  static const char *const name = "TerrainMarkerDelete";
  DebugLogWrite(DEBUG_MARKER, "%s %d[%d,%d] %d", name, marker->CellID, marker->PosX, marker->PosZ,
                detach ? 1 : 0);
  // This 0 equals the SDK's success code, yet no request was sent or recorded, so a caller must
  // not wait for a result on the strength of it alone. The row test also comes before the cell
  // lookup below, which works on that row.
  if (!TerrainCacheRowInStore(marker->CellZ) || marker->CellID == 0) return 0;
  // Position and number are zeroed, so GlobalID alone tells which object to delete.
  vw_int_set(VW_OBJECT_X, 0);
  vw_int_set(VW_OBJECT_Z, 0);
  vw_int_set(VW_OBJECT_NUMBER, 0);
  vw_int_set(VW_OBJECT_ID, static_cast<int>(marker->GlobalID));
  const int rc = vw_object_delete();
  DebugLogWrite(DEBUG_MARKER, "%s: rc = %d", name, rc);
  if (rc == 0) TerrainRequestSent(&mTerrainObjectRequests, request);
  // The delete event reads Detached to decide whether the corner's height is reset.
  const int index = TerrainCacheGetCellXIndex(marker->CellX, marker->CellZ);
  // A row in the store may still lack this cell, hence the test for -1. The flag is written on
  // each delete, false included, so a mark left by an earlier detach does not carry over to a
  // plain delete.
  if (index != -1) TerrainCacheGetCell(index, marker->CellZ)->Detached = detach;
  return rc;
}

// Compares by the sign of the newcomer's timestamp first, then by size. It only decides and logs;
// neither marker is altered.
bool TerrainMarkerIsActive(const STRUCT_TERRAIN_MARKER *cached,
                           const STRUCT_TERRAIN_MARKER *newcomer) {
  static const char *const name = "TerrainMarkerIsActive";
  DebugLogWrite(DEBUG_MARKER, "%s %d[%d,%d]", name, newcomer->CellID, newcomer->CellX,
                newcomer->CellZ);
  const int32_t tN = newcomer->Timestamp;
  const int32_t tC = cached->Timestamp;
  DebugLogWrite(DEBUG_MARKER, "%s: %d <=> %d", name, tN, tC);
  // A cached timestamp of 0 (a marker the bot has just made or corrected) always gives way.
  bool result;
  if (tN > 0) {
    // Among positive timestamps the later one wins and a tie goes to the newcomer: 200 against a
    // cached 100 is true, 100 against 200 false. A negative cached timestamp keeps the corner from
    // a positive newcomer.
    result = tC > 0 ? tN >= tC : tC == 0;
  } else if (tN == 0) {
    // A newcomer with timestamp 0 takes the corner whatever the cached timestamp is.
    result = true;
  } else {
    // A negative newcomer beats a cached timestamp of zero or more. Between two negatives the
    // order is reversed, the lower one winning: -200 against a cached -100 is true, -100 against
    // -200 false.
    result = tC >= 0 || tN <= tC;
  }
  DebugLogWrite(DEBUG_MARKER, "%s: return %d", name, result ? 1 : 0);
  return result;
}

int TerrainMarkerElevationSet(const STRUCT_TERRAIN_MARKER *marker) {
  DebugLogWrite(DEBUG_MARKER, "%s %d[%d,%d]", "TerrainMarkerElevationSet", marker->CellID,
                marker->CellX, marker->CellZ);
  // Hole, texture and rotation travel as one texture word, the height separately. The corner is
  // addressed by CellX and CellZ, so PosX and PosZ play no part, and the returned code is the one
  // TerrainCacheElevationSet gives.
  return TerrainCacheElevationSet(marker->CellX, marker->CellZ,
                                  TerrainTextureWord(marker->Hole, marker->Texture,
                                                     marker->Rotation),
                                  marker->PosY);
}
