// Requests the world never confirmed, handed back to their queues.
#include "terrain/requests/resend.h"

#include "log/log.h"
#include "terrain/requests/command_queue.h"
#include "terrain/requests/query_queue.h"
#include "util/clock.h"

uint64_t mTerrainRequestsResent[CALLBACK_TYPES];

void TerrainCallbackReAdd(STRUCT_TERRAIN_CALLBACK *entry) {
  static const char *const name = "TerrainCallbackReAdd";
  DebugLogWrite(DEBUG_CALLBACK, "%s %d %d [%d]", name, entry->CellX, entry->CellZ, entry->Type);
  if (entry->Type > CALLBACK_BORKED && entry->Type < CALLBACK_TYPES)
    ++mTerrainRequestsResent[entry->Type];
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
  TerrainCallbackBork(entry);
}

void TerrainCallbackClear(void) {
  DebugLogWrite(DEBUG_CALLBACK, "%s", "TerrainCallbackClear");
  while (mTerrainCallbacks.Head != nullptr) {
    TerrainCallbackReAdd(mTerrainCallbacks.Head);
    mTerrainCallbacks.Remove(mTerrainCallbacks.Head);
  }
}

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
