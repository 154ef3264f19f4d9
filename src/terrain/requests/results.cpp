// The world's verdicts on the bot's requests, each handled once.
#include "terrain/requests/results.h"

#include <cstdint>

#include "log/log.h"
#include "terrain/requests/jobs.h"
#include "terrain/requests/records.h"
#include "terrain/requests/recovery.h"
#include "terrain/requests/registry.h"
#include "vw_sdk.h"

uint64_t mTerrainObjectRefusals = 0;
uint64_t mTerrainTerrainRefusals = 0;

void TerrainEventObjectResult(int rc) {
  DebugLogWrite(DEBUG_CALLBACK, "%s %d", "TerrainEventObjectResult", rc);
  if (rc != 0) ++mTerrainObjectRefusals;
  STRUCT_TERRAIN_REQUEST request;
  const bool known = TerrainRequestTake(&mTerrainObjectRequests, &request);
  // Any other refusal of a registered request may pass: it is sent again once it goes stale.
  STRUCT_TERRAIN_CALLBACK gone;
  if (rc == VW_RC_NO_SUCH_OBJECT &&
      TerrainCallbackTakeObjectDelete(static_cast<uint32_t>(vw_int(VW_OBJECT_ID)), &gone)) {
    TerrainCallbackObjectGone(gone.Session, gone.Type, gone.CellX, gone.CellZ);
  }
  if (known && rc != 0 && request.Recovery != REQUEST_RECOVERY_NONE)
    TerrainRequestRecover(&request, rc);
}

void TerrainEventTerrainResult(int rc) {
  if (rc != 0) ++mTerrainTerrainRefusals;
  STRUCT_TERRAIN_REQUEST request;
  if (TerrainRequestTake(&mTerrainTerrainRequests, &request) && rc != 0)
    TerrainRequestRecover(&request, rc);
}
