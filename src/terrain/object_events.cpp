// The world's object events and the events that answer a cell query.
#include "terrain/object_events.h"

#include "config/language.h"
#include "config/settings.h"
#include "log/log.h"
#include "session/session_table.h"
#include "terrain/cache_store.h"
#include "terrain/cell.h"
#include "terrain/history_record.h"
#include "terrain/marker.h"
#include "terrain/marker_processing.h"
#include "terrain/requests/jobs.h"
#include "terrain/requests/query_queue.h"
#include "terrain/requests/registry.h"
#include "vw_sdk.h"

int32_t mCellQueryX = 0;
int32_t mCellQueryZ = 0;
bool mCellQuerySkip = false;

namespace {

// True when the current event's object is a marker the cache should take in. Nothing is taken
// while a cell outside the world is being answered.
bool ObjectEventIsMarker(const char *name) {
  if (mCellQuerySkip || !TerrainMarkerIsEventObject()) return false;
  DebugLogWrite(DEBUG_EVENT, "%s: GID = %lu", name,
                static_cast<unsigned long>(static_cast<uint32_t>(vw_int(VW_OBJECT_ID))));
  return true;
}

// Who made the current object event goes to the debug log. A user's edit also makes a sweep due:
// events of it may have been lost, so every known cell is verified once the bot is idle. The
// bot's own edits need none: their unconfirmed requests have their corners verified when they go
// stale, and their refusals are mended as they come.
void ObjectEventActorNote(const char *name) {
  const int session = vw_int(VW_OBJECT_SESSION);
  const bool own = SessionTableIsOwnSession(session);
  DebugLogWrite(DEBUG_EVENT, "%s: by session %d%s", name, session, own ? ", the bot's" : "");
  if (!own) TerrainQueueSweepDue();
}

// Fills marker from the current event's object and hands it to the marker processing.
void ObjectEventMarkerTake(STRUCT_TERRAIN_MARKER *marker, bool fromUser) {
  TerrainMarkerFromEvent(marker);
  TerrainCacheMarkerAdd(marker, vw_int(VW_OBJECT_YAW), vw_int(VW_OBJECT_TILT),
                        vw_int(VW_OBJECT_ROLL), fromUser);
}

// The verification being answered held a marker the delete of which would reset the terrain:
// if the answer finds none, its delete event was lost and the reset is made at the cell end.
bool mCellQueryLostReset = false;

// The answer being received began as a verification's.
bool mCellQueryVerifying = false;

// The answer to a verification begins: what the cache holds there gives way to what the answer
// reports, so a marker the bot never heard of, one the world no longer has, or a second one on
// the corner all come right. A detach on its way keeps its flag for the delete event.
void CellEventVerifyBegin(int x, int z) {
  DebugLogWrite(DEBUG_EVENT, "%s [%d, %d]", "CellEventVerifyBegin", x, z);
  TerrainHistoryVerifyBegin(x, z);
  const int index = TerrainCacheGetCellXIndex(x, z);
  const STRUCT_TERRAIN_CACHE_X *held = index != -1 ? TerrainCacheGetCell(index, z) : nullptr;
  const bool detached = held != nullptr && held->Detached;
  mCellQueryLostReset = held != nullptr && held->CellID != 0 && !detached;
  TerrainCacheCellClear(x, z);
  const int cleared = TerrainCacheGetCellXIndex(x, z);
  if (cleared != -1) TerrainCacheGetCell(cleared, z)->Detached = detached;
}

// The answer's end: the corner's terrain follows its marker, or the cell is known and empty.
void CellEventTerrainSettle(void) {
  const int index = TerrainCacheGetCellXIndex(mCellQueryX, mCellQueryZ);
  if (index != -1) {
    // Only a marker says what the corner's terrain is: a corner without one keeps its terrain,
    // which may be a detached marker's or the default height of a deleted one.
    const STRUCT_TERRAIN_CACHE_X *cell = TerrainCacheGetCell(index, mCellQueryZ);
    if (cell->CellID != 0) {
      TerrainCacheElevationSet(mCellQueryX, mCellQueryZ, cell->TextureWord, cell->Height);
    } else if (mCellQueryLostReset) {
      TerrainCacheElevationSet(mCellQueryX, mCellQueryZ, 0, mSettings.DefaultHeight);
    }
    mCellQueryLostReset = false;
  } else {
    // Known and empty from now on, so the cell is never queried again.
    TerrainCacheCellClear(mCellQueryX, mCellQueryZ);
  }
}

}  // namespace

void TerrainEventObjectAdd(void) {
  static const char *const name = "TerrainEventObjectAdd";
  DebugLogWrite(DEBUG_EVENT, "%s", name);
  if (!ObjectEventIsMarker(name)) return;
  ObjectEventActorNote(name);
  STRUCT_TERRAIN_MARKER marker{};
  ObjectEventMarkerTake(&marker, true);
  // A new object on a corner is how a reload for a show, hide or texture shows it went through.
  TerrainCallbackFinish(&marker, CALLBACK_SHOWHIDE,
                        LanguageText(LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE));
  TerrainCallbackFinish(&marker, CALLBACK_TEXTURE,
                        LanguageText(LANG_MESSAGES_TEXTURE_FINISHED_MESSAGE));
}

void TerrainEventCellObject(void) {
  static const char *const name = "TerrainEventCellObject";
  DebugLogWrite(DEBUG_EVENT, "%s", name);
  if (!ObjectEventIsMarker(name)) return;
  STRUCT_TERRAIN_MARKER marker{};
  ObjectEventMarkerTake(&marker, false);
}

void TerrainEventObjectDelete(void) {
  const int x = vw_int(VW_CELL_X);
  const int z = vw_int(VW_CELL_Z);
  const int globalID = vw_int(VW_OBJECT_ID);
  const int number = vw_int(VW_OBJECT_NUMBER);
  DebugLogWrite(DEBUG_EVENT, "%s %d, %d, [[%d]], %d", "TerrainEventObjectDelete", x, z, globalID,
                number);
  // Any model: only the cached marker's own number changes anything.
  ObjectEventActorNote("TerrainEventObjectDelete");
  TerrainCacheMarkerDelete(x, z, static_cast<uint32_t>(globalID), number);
}

void TerrainEventObjectSelect(void) {
  DebugLogWrite(DEBUG_EVENT, "%s", "TerrainEventObjectSelect");
  const int x = vw_int(VW_CELL_X);
  const int z = vw_int(VW_CELL_Z);
  // A user looking at an object wants its cell known before any other.
  if (TerrainCacheGetCellXIndex(x, z) == -1) TerrainQueueAddCell(x, z, true);
}

void TerrainEventCellBegin(void) {
  const int x = vw_int(VW_CELL_X);
  const int z = vw_int(VW_CELL_Z);
  DebugLogWrite(DEBUG_EVENT, "%s [%d, %d]", "TerrainEventCellBegin", x, z);
  if (TerrainWithinObjectBoundaries(z)) {
    mCellQueryX = x;
    mCellQueryZ = z;
    mCellQuerySkip = false;
    mCellQueryLostReset = false;
    mCellQueryVerifying = TerrainQueueCellVerifying(x, z);
    if (mCellQueryVerifying) {
      CellEventVerifyBegin(x, z);
    } else {
      TerrainHistoryVerifyLeft();
    }
  } else {
    mCellQuerySkip = true;
  }
}

void TerrainEventCellEnd(void) {
  DebugLogWrite(DEBUG_EVENT, "%s", "TerrainEventCellEnd");
  if (mCellQuerySkip) return;
  TerrainCallbackRemoveRaw(mCellQueryX, mCellQueryZ, CALLBACK_QUERY);
  // A late end of an earlier answer does not end a verification whose answer has not begun.
  if (mCellQueryVerifying) TerrainQueueCellVerified(mCellQueryX, mCellQueryZ);
  const bool verified = mCellQueryVerifying;
  mCellQueryVerifying = false;
  CellEventTerrainSettle();
  // What the answer put right is the bot's own change of the corner.
  if (verified) TerrainHistoryVerifyEnd(mCellQueryX, mCellQueryZ);
}
