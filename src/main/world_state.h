/*
 * world_state.h - whether the bot is in its world.
 *
 * WorldState belongs to the main loop, which reads it to decide whether a turn does any work
 * beyond waiting in the SDK; only the world connection events (terrain/world_events.h) write it.
 */
#ifndef TOLVANE_MAIN_WORLD_STATE_H
#define TOLVANE_MAIN_WORLD_STATE_H

#include <cstdint>

enum {
  WORLD_STATE_NONE = 0,         // not yet accepted into the world
  WORLD_STATE_CONNECTED = 2,    // in the world with caretaker rights: the loop works
  WORLD_STATE_DISCONNECTED = 4  // connection lost; the SDK is reconnecting
};

extern int32_t WorldState;

#endif
