/*
 * results.h - where the world's verdicts on the bot's requests come in: the object result and the
 * terrain result callbacks (installed by main/events.cpp).
 *
 * Owns the two refusal counts. The world answers the requests of each kind in the order they were sent, so a
 * result belongs to the oldest record of its kind (records.h). An object result saying the object
 * is gone first ends the registry's pending delete or detach of that object (the global number in
 * attribute 230), so its job is not held for ever; then a refusal of one of the bot's own
 * requests is mended by its record (recovery.h). Every other refusal of a registered request is
 * left to the stale check. Main thread, inside vw_wait.
 */
#ifndef TOLVANE_TERRAIN_REQUESTS_RESULTS_H
#define TOLVANE_TERRAIN_REQUESTS_RESULTS_H

#include <cstdint>

// Results since start-up that refused an object request, and a terrain set.
extern uint64_t mTerrainObjectRefusals;
extern uint64_t mTerrainTerrainRefusals;

// The object result callback: the oldest object request's verdict.
void TerrainEventObjectResult(int rc);

// The terrain result callback: the oldest terrain set's verdict.
void TerrainEventTerrainResult(int rc);

#endif
