/*
 * world_events.h - the handlers of the world's connection events, and WorldState.
 *
 * Owns WorldState: only these handlers write it; the main loop reads it to decide whether a turn
 * does any work beyond waiting in the SDK, so it works only while the bot is in the world with
 * caretaker rights. A disconnection loses nothing in flight: every pending request goes back to its
 * queue, the bot's own requests are parked until the world is back, and the session table starts
 * afresh (avatars come back through their add events; the bot's session number is noted at each
 * admission). Installed by MainEventSet (main/events.h).
 */
#ifndef TOLVANE_TERRAIN_WORLD_EVENTS_H
#define TOLVANE_TERRAIN_WORLD_EVENTS_H

#include <cstdint>

enum {
  WORLD_STATE_NONE = 0,         // not yet accepted into the world
  WORLD_STATE_CONNECTED = 2,    // in the world with caretaker rights: the loop works
  WORLD_STATE_DISCONNECTED = 4  // connection lost; the SDK is reconnecting
};

extern int32_t WorldState;

// World disconnected: logs it, empties the session table and forgets the users' areas, state
// DISCONNECTED, and hands every pending request back to its queue.
void TerrainEventWorldDisconnect(void);

// World attributes (after entering, on every change and after a reconnection): without the
// caretaker right the SDK instance is destroyed and the state left alone; otherwise the markers
// are recounted, a reconnection is logged, the first admission takes up the history's unfinished
// jobs (job_resume.h) and the state becomes CONNECTED.
void TerrainEventWorldAttributes(void);

#endif
