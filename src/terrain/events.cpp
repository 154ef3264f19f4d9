// Installing the terrain event handlers and result callbacks.

#include "terrain/events.h"

#include "log/log.h"
#include "terrain/world_events.h"
#include "vw_sdk.h"

namespace {

// Results are recognised from the world's events, never from the callbacks; installing one only
// makes the requests asynchronous.
void TerrainEventResultIgnore(int) {}

const VW_CALLBACK kTerrainCallbacks[] = {VW_CALLBACK_OBJECT_RESULT, VW_CALLBACK_CELL_RESULT,
                                         VW_CALLBACK_TERRAIN_SET_RESULT};

const VW_EVENT_ATTRIBUTE kTerrainEvents[] = {
    VW_EVENT_OBJECT_ADD,  VW_EVENT_OBJECT_DELETE, VW_EVENT_OBJECT_SELECT,
    VW_EVENT_OBJECT_CLICK, VW_EVENT_CELL_OBJECT,  VW_EVENT_CELL_BEGIN,
    VW_EVENT_CELL_END,    VW_EVENT_CHAT,          VW_EVENT_WORLD_DISCONNECT,
    VW_EVENT_WORLD_ATTRIBUTES};

}  // namespace

void TerrainEventSet(void) {
  DebugLogWrite(DEBUG_EVENT, "TerrainEventSet");
  for (VW_CALLBACK callback : kTerrainCallbacks) vw_callback_set(callback, TerrainEventResultIgnore);
  vw_event_set(VW_EVENT_WORLD_DISCONNECT, TerrainEventWorldDisconnect);
  vw_event_set(VW_EVENT_WORLD_ATTRIBUTES, TerrainEventWorldAttributes);
}

void TerrainEventClear(void) {
  DebugLogWrite(DEBUG_EVENT, "TerrainEventClear");
  for (VW_CALLBACK callback : kTerrainCallbacks) vw_callback_set(callback, nullptr);
  for (VW_EVENT_ATTRIBUTE event : kTerrainEvents) vw_event_set(event, nullptr);
}
