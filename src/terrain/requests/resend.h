/*
 * resend.h - the hand-back of the registry's entries to their queues: a request the world never
 * confirmed is sent again.
 *
 * Owns the re-send counts. An entry older than CALLBACK_STALE_SECONDS, or every entry when the
 * connection was lost, leaves the registry and goes back to its queue: a cell query to the query
 * queue's tail, an object command to the command queue's front (ahead of every user's line). An object
 * request that went stale also has its corner verified. Main thread only.
 */
#ifndef TOLVANE_TERRAIN_REQUESTS_RESEND_H
#define TOLVANE_TERRAIN_REQUESTS_RESEND_H

#include <cstdint>

#include "terrain/requests/registry.h"

// Requests handed back to be sent again since start-up, by type (stale or cut off).
extern uint64_t mTerrainRequestsResent[CALLBACK_TYPES];

// Sends the entry's request again through its queue (commands at the front); an entry of an
// unknown type is made invalid instead.
void TerrainCallbackReAdd(STRUCT_TERRAIN_CALLBACK *entry);

// Hands every entry back to its queue and empties the registry (the connection was lost).
void TerrainCallbackClear(void);

// Hands every entry older than CALLBACK_STALE_SECONDS back to its queue. Once per connected turn.
void TerrainCallbackCheckStale(void);

#endif
