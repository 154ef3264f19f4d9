// The registry of requests awaiting their confirmation: registration, lookups and counts, the
// confirmation of a user's job, and the re-issue of what the world never confirmed.
#include "terrain/requests/registry.h"

#include <set>
#include <utility>

#include "config/language.h"
#include "log/log.h"
#include "log/message_queue.h"
#include "terrain/requests/command_queue.h"
#include "terrain/requests/query_queue.h"
#include "util/clock.h"
#include "vw_sdk.h"

LinkedList<STRUCT_TERRAIN_CALLBACK> mTerrainCallbacks;
int32_t mBorkedCount = 0;

namespace {

// Walks the registry from the head, releasing every invalid entry it passes, and returns the
// first valid entry match accepts, or nullptr. With stopAtMatch false the walk goes on to the end
// and *count (when given) receives the number of valid entries accepted.
template <class Match>
STRUCT_TERRAIN_CALLBACK *CallbackScan(const char *name, bool stopAtMatch, int *count,
                                      Match match) {
  STRUCT_TERRAIN_CALLBACK *first = nullptr;
  int matches = 0;
  STRUCT_TERRAIN_CALLBACK *entry = mTerrainCallbacks.Head;
  while (entry != nullptr) {
    STRUCT_TERRAIN_CALLBACK *next = entry->next;
    if (entry->Type == CALLBACK_BORKED) {
      DebugLogWrite(DEBUG_CALLBACK, "%s: removing borked callback %d", name, entry->Time);
      mTerrainCallbacks.Remove(entry);
    } else if (match(entry)) {
      if (first == nullptr) first = entry;
      ++matches;
      if (stopAtMatch) break;
    }
    entry = next;
  }
  if (count != nullptr) *count = matches;
  return first;
}

STRUCT_TERRAIN_CALLBACK *CallbackFindKey(const char *name, int x, int z, int type) {
  return CallbackScan(name, true, nullptr, [&](const STRUCT_TERRAIN_CALLBACK *e) {
    return e->CellX == x && e->CellZ == z && e->Type == type;
  });
}

// The finished message of each kind of job, by registry type.
LANGUAGE_TEXT CallbackJobMessage(int type) {
  switch (type) {
    case CALLBACK_SHOWHIDE:
      return LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE;
    case CALLBACK_DETACH:
      return LANG_MESSAGES_DETACH_FINISHED_MESSAGE;
    case CALLBACK_TEXTURE:
      return LANG_MESSAGES_TEXTURE_FINISHED_MESSAGE;
    default:
      return LANG_MESSAGES_DELETE_FINISHED_MESSAGE;
  }
}

// The message of a finished job, when none of the session's requests of the type and none of its
// commands is left.
void CallbackJobEnd(int session, int type, const char *message) {
  if (TerrainCallbackGetSessionCountBool(session, type)) return;
  if (TerrainCommandQueueNumberSessionBool(session)) return;
  TerrainCacheConsoleMessage(session, "%s", message);
}

}  // namespace

void TerrainCallbackSetRaw(int session, int type, int x, int z, bool visible, bool hole,
                           int texture, int rotation) {
  DebugLogWrite(DEBUG_CALLBACK, "%s %d %d %d %d %d %d %d %d", "TerrainCallbackSetRaw", session,
                type, x, z, visible ? 1 : 0, hole ? 1 : 0, texture, rotation);
  STRUCT_TERRAIN_CALLBACK *entry = new STRUCT_TERRAIN_CALLBACK();
  entry->Session = session;
  entry->CellX = x;
  entry->CellZ = z;
  entry->Type = type;
  entry->Time = TimeNow();
  entry->Visible = visible;
  entry->Hole = hole;
  entry->Texture = texture;
  entry->Rotation = rotation;
  mTerrainCallbacks.AddTail(entry);
}

void TerrainCallbackSet(const STRUCT_TERRAIN_CALLBACK *entry) {
  DebugLogWrite(DEBUG_CALLBACK, "%s %d %d %d %d", "TerrainCallbackSet", entry->Session,
                entry->Type, entry->CellX, entry->CellZ);
  TerrainCallbackSetRaw(entry->Session, entry->Type, entry->CellX, entry->CellZ, entry->Visible,
                        entry->Hole, entry->Texture, entry->Rotation);
}

STRUCT_TERRAIN_CALLBACK *TerrainCallbackGet(int x, int z, int type) {
  static const char *const name = "TerrainCallbackGet";
  DebugLogWrite(DEBUG_CALLBACK, "%s %d %d %d", name, x, z, type);
  STRUCT_TERRAIN_CALLBACK *entry = CallbackFindKey(name, x, z, type);
  DebugLogWrite(DEBUG_CALLBACK, "%s: %s", name, entry != nullptr ? "found" : "not found");
  return entry;
}

void TerrainCallbackRemoveRaw(int x, int z, int type) {
  static const char *const name = "TerrainCallbackRemoveRaw";
  DebugLogWrite(DEBUG_CALLBACK, "%s %d %d %d", name, x, z, type);
  STRUCT_TERRAIN_CALLBACK *entry = CallbackFindKey(name, x, z, type);
  if (entry != nullptr) mTerrainCallbacks.Remove(entry);
}

void TerrainCallbackRemove(const STRUCT_TERRAIN_CALLBACK *entry) {
  TerrainCallbackRemoveRaw(entry->CellX, entry->CellZ, entry->Type);
}

int TerrainCallbackGetCount(int type) {
  static const char *const name = "TerrainCallbackGetCount";
  DebugLogWrite(DEBUG_CALLBACK, "%s %d", name, type);
  int count = 0;
  CallbackScan(name, false, &count,
               [&](const STRUCT_TERRAIN_CALLBACK *e) { return e->Type == type; });
  DebugLogWrite(DEBUG_CALLBACK, "%s: %d", name, count);
  return count;
}

int TerrainCallbackGetCountExcept(int type) {
  static const char *const name = "TerrainCallbackGetCountExcept";
  DebugLogWrite(DEBUG_CALLBACK, "%s %d", name, type);
  int count = 0;
  CallbackScan(name, false, &count,
               [&](const STRUCT_TERRAIN_CALLBACK *e) { return e->Type != type; });
  DebugLogWrite(DEBUG_CALLBACK, "%s: %d", name, count);
  return count;
}

int TerrainCallbackGetSessionCount(int session, int type) {
  static const char *const name = "TerrainCallbackGetSessionCount";
  DebugLogWrite(DEBUG_CALLBACK, "%s %d %d", name, session, type);
  int count = 0;
  CallbackScan(name, false, &count, [&](const STRUCT_TERRAIN_CALLBACK *e) {
    return e->Session == session && e->Type == type;
  });
  DebugLogWrite(DEBUG_CALLBACK, "%s: %d", name, count);
  return count;
}

bool TerrainCallbackGetSessionCountBool(int session, int type) {
  static const char *const name = "TerrainCallbackGetSessionCountBool";
  DebugLogWrite(DEBUG_CALLBACK, "%s %d %d", name, session, type);
  const bool found = CallbackScan(name, true, nullptr, [&](const STRUCT_TERRAIN_CALLBACK *e) {
                       return e->Session == session && e->Type == type;
                     }) != nullptr;
  DebugLogWrite(DEBUG_CALLBACK, "%s: %d", name, found ? 1 : 0);
  return found;
}

bool TerrainCallbackIsListed(int session) {
  static const char *const name = "TerrainCallbackIsListed";
  DebugLogWrite(DEBUG_CALLBACK, "%s %d", name, session);
  const bool found = CallbackScan(name, true, nullptr, [&](const STRUCT_TERRAIN_CALLBACK *e) {
                       return e->Session == session;
                     }) != nullptr;
  DebugLogWrite(DEBUG_CALLBACK, "%s: %d", name, found ? 1 : 0);
  return found;
}

void TerrainCallbackFinish(const STRUCT_TERRAIN_MARKER *marker, int type, const char *message) {
  DebugLogWrite(DEBUG_CALLBACK, "%s %d %d %d", "TerrainCallbackFinish", marker->CellX,
                marker->CellZ, type);
  const STRUCT_TERRAIN_CALLBACK *entry = TerrainCallbackGet(marker->CellX, marker->CellZ, type);
  if (entry == nullptr) return;
  const int session = entry->Session;
  TerrainCallbackRemove(entry);
  CallbackJobEnd(session, type, message);
}

void TerrainCallbackJobEnd(int session, int type) {
  DebugLogWrite(DEBUG_CALLBACK, "%s %d %d", "TerrainCallbackJobEnd", session, type);
  CallbackJobEnd(session, type, LanguageText(CallbackJobMessage(type)));
}

void TerrainCallbackObjectGone(int session, int type, int x, int z) {
  DebugLogWrite(DEBUG_CALLBACK, "%s %d %d %d %d", "TerrainCallbackObjectGone", session, type, x,
                z);
  CallbackJobEnd(session, type, LanguageText(CallbackJobMessage(type)));
  TerrainQueueRequeryCell(x, z);
}

void TerrainCallbackObjectResult(int rc) {
  static const char *const name = "TerrainCallbackObjectResult";
  DebugLogWrite(DEBUG_CALLBACK, "%s %d", name, rc);
  // Any other refusal may pass: the request is sent again once it goes stale.
  if (rc != VW_RC_NO_SUCH_OBJECT) return;
  const uint32_t globalID = static_cast<uint32_t>(vw_int(VW_OBJECT_ID));
  STRUCT_TERRAIN_CALLBACK *entry =
      CallbackScan(name, true, nullptr, [&](const STRUCT_TERRAIN_CALLBACK *e) {
        if (e->Type != CALLBACK_DELETE && e->Type != CALLBACK_DETACH) return false;
        STRUCT_TERRAIN_MARKER marker;
        return TerrainCacheMarkerGet(&marker, e->CellX, e->CellZ, -1) != -1 &&
               marker.CellID != 0 && marker.GlobalID == globalID;
      });
  DebugLogWrite(DEBUG_CALLBACK, "%s: [[%lu]] %s", name, static_cast<unsigned long>(globalID),
                entry != nullptr ? "gone" : "not ours");
  if (entry == nullptr) return;
  const STRUCT_TERRAIN_CALLBACK gone = *entry;
  mTerrainCallbacks.Remove(entry);
  TerrainCallbackObjectGone(gone.Session, gone.Type, gone.CellX, gone.CellZ);
}

void TerrainCallbackReAdd(STRUCT_TERRAIN_CALLBACK *entry) {
  static const char *const name = "TerrainCallbackReAdd";
  DebugLogWrite(DEBUG_CALLBACK, "%s %d %d [%d]", name, entry->CellX, entry->CellZ, entry->Type);
  switch (entry->Type) {
    case CALLBACK_SHOWHIDE:
      TerrainQueueCommand(entry->CellX, entry->CellZ,
                          entry->Visible ? COMMAND_SHOW : COMMAND_HIDE, entry->Session, true,
                          false, 0, 0);
      return;
    case CALLBACK_QUERY:
      TerrainQueueAddCell(entry->CellX, entry->CellZ, false);
      return;
    case CALLBACK_DELETE:
      TerrainQueueCommand(entry->CellX, entry->CellZ, COMMAND_DELETE, entry->Session, true,
                          false, 0, 0);
      return;
    case CALLBACK_DETACH:
      TerrainQueueCommand(entry->CellX, entry->CellZ, COMMAND_DETACH, entry->Session, true,
                          false, 0, 0);
      return;
    case CALLBACK_TEXTURE:
      TerrainQueueCommand(entry->CellX, entry->CellZ, COMMAND_TEXTURE, entry->Session, true,
                          entry->Hole, entry->Texture, entry->Rotation);
      return;
    default:
      break;
  }
  // Nothing to send it as: it stays in its place, invalid, for the next scan to release.
  DebugLogWrite(DEBUG_CALLBACK, "%s !! borked callback", name);
  entry->Session = 0;
  entry->CellX = 0;
  entry->CellZ = 0;
  entry->Visible = false;
  entry->Hole = false;
  entry->Texture = 0;
  entry->Rotation = 0;
  entry->Type = CALLBACK_BORKED;
  entry->Time = ++mBorkedCount;
}

void TerrainCallbackClear(void) {
  DebugLogWrite(DEBUG_CALLBACK, "%s", "TerrainCallbackClear");
  while (mTerrainCallbacks.Head != nullptr) {
    TerrainCallbackReAdd(mTerrainCallbacks.Head);
    mTerrainCallbacks.Remove(mTerrainCallbacks.Head);
  }
}

void TerrainCallbackRelease(void) { mTerrainCallbacks.Clear(); }

void TerrainCallbackCheckStale(void) {
  const int32_t now = TimeNow();
  STRUCT_TERRAIN_CALLBACK *entry = mTerrainCallbacks.Head;
  while (entry != nullptr) {
    STRUCT_TERRAIN_CALLBACK *next = entry->next;
    if (now - entry->Time > CALLBACK_STALE_SECONDS) {
      STRUCT_TERRAIN_CALLBACK copy = *entry;
      copy.next = copy.prev = nullptr;
      mTerrainCallbacks.Remove(entry);
      TerrainCallbackReAdd(&copy);
      // An object request unconfirmed may have gone through with its event lost: a reload sent
      // again would leave the first new object standing beside the second. The corner's answer
      // settles it.
      if (copy.Type != CALLBACK_QUERY && copy.Type != CALLBACK_BORKED)
        TerrainQueueRequeryCell(copy.CellX, copy.CellZ);
    }
    entry = next;
  }
}
