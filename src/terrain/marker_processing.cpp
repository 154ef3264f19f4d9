// Marker processing: every marker the world adds, reports or deletes keeps the cache in step.
#include "terrain/marker_processing.h"

#include "config/language.h"
#include "config/settings.h"
#include <initializer_list>

#include "history/record.h"
#include "log/log.h"
#include "log/message_queue.h"
#include "session/session_table.h"
#include "session/terrain_session.h"
#include "terrain/cache_store.h"
#include "terrain/history_record.h"
#include "terrain/marker.h"
#include "terrain/requests/jobs.h"
#include "terrain/requests/query_queue.h"
#include "terrain/requests/records.h"
#include "terrain/requests/recovery.h"
#include "terrain/requests/registry.h"
#include "vw_sdk.h"

namespace {

// Who caused the current object event (attribute 245): the bot, in this session or an earlier
// one (*bot set, nullptr returned), a user in the session table (the record), or a stranger
// (nullptr): an avatar whose entry the bot never heard, lost with its event or before a
// reconnection's avatar events came. A stranger cannot have terrain editing enabled, so its edits
// are refused; a record in the table names a user, even should the number once have been the
// bot's.
STRUCT_AVATAR_SESSION *MarkerActingUser(int session, bool *bot) {
  *bot = session == vw_session();
  if (*bot) return nullptr;
  STRUCT_AVATAR_SESSION *record = SessionTableGetSession(session);
  *bot = record == nullptr && SessionTableIsOwnSession(session);
  return record;
}

void MarkerNotEnabledMessage(int session) {
  TerrainCacheConsoleMessage(session, "%s", LanguageText(LANG_MESSAGES_NOT_ENABLED_MESSAGE));
}

// The cell an object at v cm stands in: floor(v / 1000).
int MarkerObjectCell(int v) { return v >= 0 ? v / 1000 : -((999 - v) / 1000); }

// After a request of the bot's own: recorded when the SDK took it (record: the call was not one
// of marker.h, which records its own), mended at once when it did not.
void MarkerRequestResult(const STRUCT_TERRAIN_REQUEST *request, int rc, bool record) {
  if (rc == 0) {
    if (record) TerrainRequestSent(&mTerrainObjectRequests, request);
  } else {
    TerrainRequestRecover(request, rc);
  }
}

// The loser of a corner goes; should the world refuse, the corner's answer settles it again.
void MarkerLoserDelete(const STRUCT_TERRAIN_MARKER *loser) {
  if (loser->CellID == 0) return;
  STRUCT_TERRAIN_REQUEST request =
      TerrainRequestMake(REQUEST_RECOVERY_VERIFY, loser->CellX, loser->CellZ);
  request.GlobalID = loser->GlobalID;
  MarkerRequestResult(&request, TerrainMarkerDelete(loser, false, &request), false);
}

// Loads a marker a user deleted without leave back into the world and tells the user.
void MarkerRestore(STRUCT_TERRAIN_MARKER *marker, int x, int z, int session) {
  STRUCT_TERRAIN_REQUEST request = TerrainRequestMake(REQUEST_RECOVERY_LOAD, x, z);
  request.Marker = *marker;
  MarkerRequestResult(&request, TerrainMarkerLoad(marker, &request), false);
  MarkerNotEnabledMessage(session);
}

// The cached marker of cell (x, z) at index was taken away without leave: it is loaded again as
// cached, the cell emptied and the corner reset until the new object is reported.
void MarkerCornerRestore(int x, int z, int index, int session) {
  const bool detached = TerrainCacheGetCell(index, z)->Detached;
  STRUCT_TERRAIN_MARKER marker{};
  TerrainCacheMarkerGet(&marker, x, z, index);
  MarkerRestore(&marker, x, z, session);
  TerrainCacheCellClear(x, z);
  if (!detached) TerrainCacheElevationSet(x, z, 0, mSettings.DefaultHeight);
}

// A marker built by a user who may not edit is deleted again (that very object, named by the
// event's own attributes); true when the build was refused so.
bool MarkerAddRefused(const STRUCT_TERRAIN_MARKER *newcomer) {
  const int session = vw_int(VW_OBJECT_SESSION);
  bool bot = false;
  STRUCT_AVATAR_SESSION *record = MarkerActingUser(session, &bot);
  if (record != nullptr) SessionTableSetTimer(record, SESSION_TIMER_INACTIVITY);
  if (bot || (record != nullptr && record->TerrainEnabled)) return false;
  STRUCT_TERRAIN_REQUEST request =
      TerrainRequestMake(REQUEST_RECOVERY_DELETE, newcomer->CellX, newcomer->CellZ);
  request.GlobalID = newcomer->GlobalID;
  MarkerRequestResult(&request, vw_object_delete(), true);
  // A cached marker reported anew was moved: had its delete event come, its corner would be
  // empty by now. It comes back there as after that delete.
  int x = 0, z = 0;
  if (TerrainCacheMarkerFind(newcomer->GlobalID, &x, &z)) {
    MarkerCornerRestore(x, z, TerrainCacheGetCellXIndex(x, z), session);
  } else {
    MarkerNotEnabledMessage(session);
  }
  return true;
}

// A marker off its corner or turned is put straight (corrected, TerrainMarkerCorrect's result),
// or deleted when it is an old one of a pile; it never reaches the corner's rule itself.
void MarkerAddCrooked(STRUCT_TERRAIN_MARKER *newcomer, STRUCT_TERRAIN_MARKER *corrected,
                      bool fromUser) {
  const int index = TerrainCacheGetCellXIndex(corrected->CellX, corrected->CellZ);
  STRUCT_TERRAIN_MARKER holder{};
  const bool held = index != -1 &&
                    TerrainCacheMarkerGet(&holder, corrected->CellX, corrected->CellZ, index) != -1 &&
                    holder.CellID != 0 && holder.GlobalID != corrected->GlobalID;
  // A crooked marker a query found may be an old one of a pile (a crash's leftovers): put
  // straight it would count as the newest, since a change takes a new timestamp, and take the
  // corner from the newer marker that holds it. By its own timestamp it loses.
  if (!fromUser && held && !TerrainMarkerIsActive(&holder, newcomer)) {
    MarkerLoserDelete(newcomer);
    return;
  }
  // Put straight onto its corner; the terrain follows when the changed object is reported.
  // Refused, both the corner and the cell the object stands in are verified.
  STRUCT_TERRAIN_REQUEST request =
      TerrainRequestMake(REQUEST_RECOVERY_VERIFY, corrected->CellX, corrected->CellZ);
  request.ObjectCellX = MarkerObjectCell(newcomer->PosX);
  request.ObjectCellZ = MarkerObjectCell(newcomer->PosZ);
  MarkerRequestResult(&request, TerrainMarkerChange(corrected, &request), false);
  // A corner held by another marker keeps it for now: the changed object's report meets it
  // under the newest-marker rule, which deletes the loser. Taking the corner here would leave
  // that other marker in the world with nothing in the cache to say so.
  if (!held) TerrainCacheCellSet(corrected, index);
}

// A marker standing straight on its corner: the newer of it and the corner's marker stays, and
// the corner's terrain follows a user's marker.
void MarkerAddOnCorner(STRUCT_TERRAIN_MARKER *newcomer, bool fromUser) {
  static const char *const name = "TerrainCacheMarkerAdd";
  const int index = TerrainCacheGetCellXIndex(newcomer->CellX, newcomer->CellZ);
  if (index == -1) {
    TerrainCacheCellSet(newcomer, -1);
    // The rest of a cell first met through a user's marker is still to be learnt; a marker a
    // query found comes with the rest of its cell's answer, so querying it again would only
    // spend the next turn's budget on a cell already known.
    if (fromUser) {
      TerrainQueueAddCell(newcomer->CellX, newcomer->CellZ, false);
      TerrainMarkerElevationSet(newcomer);
    }
    return;
  }

  STRUCT_TERRAIN_MARKER cached{};
  TerrainCacheMarkerGet(&cached, newcomer->CellX, newcomer->CellZ, index);
  DebugLogWrite(DEBUG_CACHE, "%s: [[%lu]] <-> [[%lu]]", name,
                static_cast<unsigned long>(cached.GlobalID),
                static_cast<unsigned long>(newcomer->GlobalID));
  if (cached.GlobalID == newcomer->GlobalID) {
    DebugLogWrite(DEBUG_CACHE, "%s: replacing object with same GID [[%lu]]", name,
                  static_cast<unsigned long>(newcomer->GlobalID));
  } else if (TerrainMarkerIsActive(&cached, newcomer)) {
    // A known cell without a marker has no object: nothing is deleted then.
    MarkerLoserDelete(&cached);
  } else {
    MarkerLoserDelete(newcomer);
    return;
  }
  TerrainCacheCellSet(newcomer, index);
  if (fromUser) TerrainMarkerElevationSet(newcomer);
}

void MarkerAddProcess(STRUCT_TERRAIN_MARKER *newcomer, int o1, int o2, int o3, bool fromUser) {
  DebugLogWrite(DEBUG_CACHE, "%s %d[%d,%d] %d %d %d", "TerrainCacheMarkerAdd", newcomer->CellID,
                newcomer->CellX, newcomer->CellZ, o1, o2, o3);
  // An object the bot is deleting (a corner's loser) is on its way out: a report of it in
  // between (the add of an earlier change, say) must not take the corner from the winner.
  if (TerrainRequestDeletePending(newcomer->GlobalID)) return;
  if (fromUser && MarkerAddRefused(newcomer)) return;
  STRUCT_TERRAIN_MARKER corrected{};
  if (!TerrainMarkerCorrect(newcomer, &corrected, o1, o2, o3)) {
    MarkerAddCrooked(newcomer, &corrected, fromUser);
    return;
  }
  MarkerAddOnCorner(newcomer, fromUser);
}

// The delete's work on the cache; *confirms set when it is the bot's own delete of the cached
// marker, which the caller confirms once the change is recorded.
void MarkerDeleteProcess(int x, int z, uint32_t globalID, int number, bool *confirms) {
  DebugLogWrite(DEBUG_CACHE, "%s %d %d [[%d]] %d", "TerrainCacheMarkerDelete", x, z,
                static_cast<int>(globalID), number);
  if (!TerrainCacheRowInStore(z)) return;
  const int index = TerrainCacheGetCellXIndex(x, z);
  const int session = vw_int(VW_OBJECT_SESSION);
  bool bot = false;
  STRUCT_AVATAR_SESSION *record = MarkerActingUser(session, &bot);
  const bool permitted = bot || (record != nullptr && record->TerrainEnabled);

  STRUCT_TERRAIN_MARKER marker{};
  if (index == -1) {
    // A marker the bot never knew, deleted by a user who may not: the event still carries the
    // object, so it comes back all the same.
    if (!permitted && TerrainMarkerIsEventObject()) {
      TerrainMarkerFromEvent(&marker);
      MarkerRestore(&marker, x, z, session);
    }
    TerrainCacheCellClear(x, z);
    TerrainQueueAddCell(x, z, false);
    return;
  }
  const STRUCT_TERRAIN_CACHE_X *cell = TerrainCacheGetCell(index, z);
  const bool detached = cell->Detached;
  // An older object of the corner, or one the bot has just replaced: not the cached marker. A
  // user who may not delete still gets it back (the cache may hold a marker taken in from a
  // query that should not be there); the newest-marker rule then settles the corner.
  if (!cell->Valid || cell->CellID != number) {
    if (!permitted && TerrainMarkerIsEventObject()) {
      TerrainMarkerFromEvent(&marker);
      MarkerRestore(&marker, x, z, session);
    }
    return;
  }

  if (!permitted) {
    // Undo a delete the user was not allowed to make: the marker comes back as it was cached.
    MarkerCornerRestore(x, z, index, session);
    return;
  }
  if (bot) {
    *confirms = true;
  } else if (record != nullptr) {
    SessionTableSetTimer(record, SESSION_TIMER_INACTIVITY);
  }
  TerrainCacheCellClear(x, z);
  if (!detached) TerrainCacheElevationSet(x, z, 0, mSettings.DefaultHeight);
}

// Who an object event's change at a corner is recorded for. The bot's own event is a job's when
// the session of a pending request of that corner runs one (types: the requests the event
// confirms), a seed's when one was noted there, else the bot's own correction. A user's is that
// user's own step, unless the user may not edit: what the bot then puts back is its own.
void MarkerHistoryRecord(int x, int z, const HISTORY_MARKER &before, const HISTORY_MARKER &after,
                         HISTORY_KIND userKind, std::initializer_list<int> types) {
  const int session = vw_int(VW_OBJECT_SESSION);
  bool bot = false;
  const STRUCT_AVATAR_SESSION *record = MarkerActingUser(session, &bot);
  if (record != nullptr && record->TerrainEnabled) {
    TerrainHistoryUserChange(record, userKind, x, z, before, after);
    return;
  }
  if (bot) {
    for (const int type : types) {
      const STRUCT_TERRAIN_CALLBACK *entry = TerrainCallbackGet(x, z, type);
      if (entry != nullptr && TerrainHistoryJobChange(entry->Session, x, z, before, after)) return;
    }
    if (TerrainHistorySeedChange(x, z, before, after)) return;
  }
  TerrainHistoryBotChange(x, z, before, after);
}

// What a user's add did at its corner: built on an empty corner, moved the marker the corner (or
// another) held, or replaced another marker.
HISTORY_KIND MarkerAddKind(const HISTORY_MARKER &before, uint32_t globalID, bool cachedElsewhere) {
  if (cachedElsewhere || (before.Present && before.GlobalId == globalID)) return HISTORY_MOVE;
  return before.Present ? HISTORY_REPLACE : HISTORY_BUILD;
}

}  // namespace

void TerrainCacheMarkerAdd(STRUCT_TERRAIN_MARKER *newcomer, int o1, int o2, int o3,
                           bool fromUser) {
  // What a query finds is learnt, not changed: only the world's events are recorded.
  if (!fromUser || !TerrainHistoryOn()) {
    MarkerAddProcess(newcomer, o1, o2, o3, fromUser);
    return;
  }
  const int x = newcomer->CellX, z = newcomer->CellZ;
  const uint32_t globalID = newcomer->GlobalID;
  int oldX = 0, oldZ = 0;
  const bool elsewhere =
      TerrainCacheMarkerFind(globalID, &oldX, &oldZ) && (oldX != x || oldZ != z);
  HISTORY_MARKER before{}, after{}, oldBefore{}, oldAfter{};
  TerrainHistoryCornerRead(x, z, &before);
  if (elsewhere) TerrainHistoryCornerRead(oldX, oldZ, &oldBefore);
  MarkerAddProcess(newcomer, o1, o2, o3, fromUser);
  if (elsewhere) {
    // The marker left its old corner, which keeps no terrain of it.
    TerrainHistoryTerrainNote(oldX, oldZ, 0, mSettings.DefaultHeight);
    TerrainHistoryCornerRead(oldX, oldZ, &oldAfter);
    MarkerHistoryRecord(oldX, oldZ, oldBefore, oldAfter, HISTORY_MOVE, {});
  }
  TerrainHistoryCornerRead(x, z, &after);
  MarkerHistoryRecord(x, z, before, after, MarkerAddKind(before, globalID, elsewhere),
                      {CALLBACK_TEXTURE, CALLBACK_SHOWHIDE});
}

namespace {

// The bot's delete of a corner's marker confirms its pending request.
void MarkerDeleteConfirm(int x, int z) {
  STRUCT_TERRAIN_MARKER marker{};
  marker.CellX = x;
  marker.CellZ = z;
  TerrainCallbackFinish(&marker, CALLBACK_DELETE,
                        LanguageText(LANG_MESSAGES_DELETE_FINISHED_MESSAGE));
  TerrainCallbackFinish(&marker, CALLBACK_DETACH,
                        LanguageText(LANG_MESSAGES_DETACH_FINISHED_MESSAGE));
}

}  // namespace

void TerrainCacheMarkerDelete(int x, int z, uint32_t globalID, int number) {
  bool confirms = false;
  if (!TerrainHistoryOn() || !TerrainCacheRowInStore(z)) {
    MarkerDeleteProcess(x, z, globalID, number, &confirms);
    if (confirms) MarkerDeleteConfirm(x, z);
    return;
  }
  HISTORY_MARKER before{}, after{};
  TerrainHistoryCornerRead(x, z, &before);
  const int index = TerrainCacheGetCellXIndex(x, z);
  const bool detached = index != -1 && TerrainCacheGetCell(index, z)->Detached;
  MarkerDeleteProcess(x, z, globalID, number, &confirms);
  TerrainHistoryCornerRead(x, z, &after);
  if (before.Present && !after.Present) {
    // A detached marker leaves its terrain; any other delete, the default.
    if (detached) {
      TerrainHistoryTerrainNote(x, z, before.TextureWord, before.Height);
    } else {
      TerrainHistoryTerrainNote(x, z, 0, mSettings.DefaultHeight);
    }
    TerrainHistoryCornerRead(x, z, &after);
  }
  MarkerHistoryRecord(x, z, before, after, HISTORY_DELETE, {CALLBACK_DELETE, CALLBACK_DETACH});
  if (confirms) MarkerDeleteConfirm(x, z);
}
