// Installing the world event handlers and result callbacks.

#include "main/events.h"

#include "commands/chat.h"
#include "log/log.h"
#include "terrain/object_click.h"
#include "terrain/object_events.h"
#include "terrain/requests/records.h"
#include "terrain/requests/results.h"
#include "terrain/world_events.h"
#include "vw_sdk.h"

namespace {

// Results are recognised from the world's events; installing a callback makes the requests
// asynchronous. Only object and terrain results can tell something the events never will: that
// a request was refused. A refused query comes back by the registry's 10-second rule.
void TerrainEventResultIgnore(int) {}

struct TERRAIN_CALLBACK_HANDLER {
  VW_CALLBACK Callback;
  VW_CALLBACK_HANDLER Handler;
};

struct TERRAIN_EVENT_HANDLER {
  VW_EVENT_ATTRIBUTE Event;
  VW_EVENT_HANDLER Handler;
};

// Installed in this order, and removed by MainEventClear from the same tables.
const TERRAIN_CALLBACK_HANDLER kTerrainCallbacks[] = {
    {VW_CALLBACK_OBJECT_RESULT, TerrainEventObjectResult},
    {VW_CALLBACK_CELL_RESULT, TerrainEventResultIgnore},
    {VW_CALLBACK_TERRAIN_SET_RESULT, TerrainEventTerrainResult},
};

const TERRAIN_EVENT_HANDLER kTerrainEvents[] = {
    {VW_EVENT_OBJECT_ADD, TerrainEventObjectAdd},
    {VW_EVENT_OBJECT_DELETE, TerrainEventObjectDelete},
    {VW_EVENT_OBJECT_SELECT, TerrainEventObjectSelect},
    {VW_EVENT_OBJECT_CLICK, TerrainEventObjectClick},
    {VW_EVENT_CELL_OBJECT, TerrainEventCellObject},
    {VW_EVENT_CELL_BEGIN, TerrainEventCellBegin},
    {VW_EVENT_CELL_END, TerrainEventCellEnd},
    {VW_EVENT_CHAT, TerrainEventChat},
    {VW_EVENT_WORLD_DISCONNECT, TerrainEventWorldDisconnect},
    {VW_EVENT_WORLD_ATTRIBUTES, TerrainEventWorldAttributes},
};

}  // namespace

void MainEventSet(void) {
  DebugLogWrite(DEBUG_EVENT, "MainEventSet");
  for (const TERRAIN_CALLBACK_HANDLER &entry : kTerrainCallbacks)
    vw_callback_set(entry.Callback, entry.Handler);
  for (const TERRAIN_EVENT_HANDLER &entry : kTerrainEvents) vw_event_set(entry.Event, entry.Handler);
  TerrainRequestsTrack(true);
}

void MainEventClear(void) {
  DebugLogWrite(DEBUG_EVENT, "MainEventClear");
  for (const TERRAIN_CALLBACK_HANDLER &entry : kTerrainCallbacks)
    vw_callback_set(entry.Callback, nullptr);
  for (const TERRAIN_EVENT_HANDLER &entry : kTerrainEvents) vw_event_set(entry.Event, nullptr);
  TerrainRequestsTrack(false);
}
