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

struct TERRAIN_EVENT_HANDLER {
  VW_EVENT_ATTRIBUTE Event;
  VW_EVENT_HANDLER Handler;
};

// Installed in this order, and removed by TerrainEventClear from the same table.
const TERRAIN_EVENT_HANDLER kTerrainEvents[] = {
    {VW_EVENT_WORLD_DISCONNECT, TerrainEventWorldDisconnect},
    {VW_EVENT_WORLD_ATTRIBUTES, TerrainEventWorldAttributes},
};

}  // namespace

void TerrainEventSet(void) {
  DebugLogWrite(DEBUG_EVENT, "TerrainEventSet");
  for (VW_CALLBACK callback : kTerrainCallbacks) vw_callback_set(callback, TerrainEventResultIgnore);
  for (const TERRAIN_EVENT_HANDLER &entry : kTerrainEvents) vw_event_set(entry.Event, entry.Handler);
}

void TerrainEventClear(void) {
  DebugLogWrite(DEBUG_EVENT, "TerrainEventClear");
  for (VW_CALLBACK callback : kTerrainCallbacks) vw_callback_set(callback, nullptr);
  for (const TERRAIN_EVENT_HANDLER &entry : kTerrainEvents) vw_event_set(entry.Event, nullptr);
}
