/*
 * recovery.h - what becomes of one of the bot's own requests that the world refuses (results.h
 * learns of the refusal), or whose verdict a lost connection took.
 *
 * Owns no state. The registry watches the queues' requests and sends them again after 10 seconds;
 * the requests the marker processing and the cell ends make on their own account have no such
 * watch, so a refusal would leave their corner wrong for good. Here a refused one is mended at once
 * by its record (records.h): a corner whose delete or change was refused is verified
 * (TerrainQueueRequeryCell: its answer settles what stands there); the delete of a build a user was
 * not allowed to make, the reload of a marker a user was not allowed to delete and a terrain set
 * are sent again, up to REQUEST_ATTEMPTS_MAX times (a terrain set only when no later set of its
 * corner is on its way); the delete of a forbidden build that still cannot pass has its corner
 * verified. A refusal saying the object is gone needs nothing more. A request that met a lost
 * connection, or whose verdict the loss took, is parked and sent again once the bot is back, its
 * sendings not counted: the world may never have seen it.
 */
#ifndef TOLVANE_TERRAIN_REQUESTS_RECOVERY_H
#define TOLVANE_TERRAIN_REQUESTS_RECOVERY_H

#include "terrain/requests/records.h"

// Mends the refusal (rc) of the request the record stands for.
void TerrainRequestRecover(const STRUCT_TERRAIN_REQUEST *request, int rc);

// The connection is back: every parked request is sent again (a verification queues its corner).
void TerrainRequestsResume(void);

#endif
