/*
 * world_events.h - the handlers of the world's connection events.
 *
 * They keep WorldState (main/world_state.h), so the main loop works only while the bot is in the
 * world with caretaker rights, and make sure a disconnection loses nothing in flight: the session
 * table starts afresh (avatars come back through their add events). May call the session table,
 * the cache store, the logs and ErrorDestroyInstance. Installed by TerrainEventSet.
 */
#ifndef TOLVANE_TERRAIN_WORLD_EVENTS_H
#define TOLVANE_TERRAIN_WORLD_EVENTS_H

// World disconnected: logs it, empties the session table, state DISCONNECTED.
void TerrainEventWorldDisconnect(void);

// World attributes (after entering, on every change and after a reconnection): without the
// caretaker right the SDK instance is destroyed and the state left alone; otherwise the markers
// are recounted, a reconnection is logged and the state becomes CONNECTED.
void TerrainEventWorldAttributes(void);

#endif
