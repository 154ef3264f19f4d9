// The registry of requests awaiting their confirmation: registration, lookups and counts.
#include "terrain/requests/registry.h"

#include "log/log.h"
#include "terrain/cell.h"
#include "util/clock.h"

// Keeps the unconfirmed requests in one list and answers lookups and counts by walking it with
// CallbackScan, which takes a predicate and drops borked entries on the way. Even a plain count
// may therefore change the list. Entries join at the tail through TerrainCallbackSetRaw and leave
// by key, by an object's global number, or by being borked and purged later. Nothing here refuses
// a second entry with the same key; the older one is found first.
LinkedList<STRUCT_TERRAIN_CALLBACK> mTerrainCallbacks;
int32_t mBorkedCount = 0;
uint64_t mTerrainRequestsSent[CALLBACK_TYPES];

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
    // Read before Remove, after which entry can no longer be followed.
    STRUCT_TERRAIN_CALLBACK *next = entry->next;
    if (entry->Type == CALLBACK_BORKED) {
      DebugLogWrite(DEBUG_CALLBACK, "%s: removing borked callback %d", name, entry->Time);
      mTerrainCallbacks.Remove(entry);
    } else if (match(entry)) {
      if (first == nullptr) first = entry;
      ++matches;
      // Stopping here leaves borked entries further on for a later scan and holds matches at 1, so
      // the callers that need a true count pass stopAtMatch false.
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
  // A type outside the table is still registered but not counted, since it would index past the
  // array. A request registered again counts again.
  if (type >= 0 && type < CALLBACK_TYPES) ++mTerrainRequestsSent[type];
}

// Time is not carried over: an entry stamped 100 and registered again at 110 gets 110, so its wait
// starts afresh, at the tail.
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
  // One entry goes per call: with two queries registered for (3, 4), the younger stays.
  if (entry != nullptr) mTerrainCallbacks.Remove(entry);
}

// Works by key, not by address, so entry may be a copy held outside the list; if an older entry
// shares the key, that one is removed.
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

// Borked entries differ from the type asked for too, but the scan drops them before the predicate
// sees them: with one borked, two queries and one delete listed, excluding CALLBACK_QUERY gives 1.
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

// Stops at the first match, where TerrainCallbackGetSessionCount walks the whole list.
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

// Entries know only their corner, so the object's number is matched through the marker cached
// there. The cache must still hold that marker when this is called; once it is gone, the entry
// cannot be found this way.
bool TerrainCallbackTakeObjectDelete(uint32_t id, STRUCT_TERRAIN_CALLBACK *taken) {
  static const char *const name = "TerrainCallbackTakeObjectDelete";
  STRUCT_TERRAIN_CALLBACK *entry =
      CallbackScan(name, true, nullptr, [&](const STRUCT_TERRAIN_CALLBACK *e) {
        if (e->Type != CALLBACK_DELETE && e->Type != CALLBACK_DETACH) return false;
        STRUCT_TERRAIN_MARKER marker;
        // The -1 test comes first because marker is uninitialised until the lookup succeeds. A
        // marker with CellID 0 is never a match, whatever its GlobalID.
        return TerrainCacheMarkerGet(&marker, e->CellX, e->CellZ, -1) != -1 &&
               marker.CellID != 0 && marker.GlobalID == id;
      });
  DebugLogWrite(DEBUG_CALLBACK, "%s: [[%lu]] %s", name, static_cast<unsigned long>(id),
                entry != nullptr ? "gone" : "not ours");
  if (entry == nullptr) return false;
  *taken = *entry;
  // The copy must be made before Remove, and its links cleared, as it stands outside the list.
  taken->next = taken->prev = nullptr;
  mTerrainCallbacks.Remove(entry);
  return true;
}

// The links are left alone, so a walk standing on this entry can still move on. Clearing the key
// alone would not do, as (0, 0) is a valid corner; the type is what makes scans pass it over. Time
// takes the serial number, 1 for the first, which the purge logs.
void TerrainCallbackBork(STRUCT_TERRAIN_CALLBACK *entry) {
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

// mBorkedCount and mTerrainRequestsSent are not reset, so both run on.
void TerrainCallbackRelease(void) { mTerrainCallbacks.Clear(); }
