// Refused requests of the bot's own: verified, or sent again a few times.
#include "terrain/request_recovery.h"

#include "log/log.h"
#include "terrain/callbacks.h"
#include "terrain/cell.h"
#include "terrain/marker.h"
#include "terrain/query_queue.h"
#include "vw_sdk.h"

namespace {

void RecoverVerify(const STRUCT_TERRAIN_REQUEST *request) {
  TerrainQueueRequeryCell(request->CellX, request->CellZ);
  if (request->ObjectCellX != request->CellX || request->ObjectCellZ != request->CellZ)
    TerrainQueueRequeryCell(request->ObjectCellX, request->ObjectCellZ);
}

// The delete of the object named by its global number, as a forbidden build's is sent.
int RecoverDeleteSend(const STRUCT_TERRAIN_REQUEST *request) {
  vw_int_set(VW_OBJECT_X, 0);
  vw_int_set(VW_OBJECT_Z, 0);
  vw_int_set(VW_OBJECT_NUMBER, 0);
  vw_int_set(VW_OBJECT_ID, static_cast<int>(request->GlobalID));
  const int rc = vw_object_delete();
  if (rc == 0) TerrainRequestSent(&mTerrainObjectRequests, request);
  return rc;
}

}  // namespace

void TerrainRequestRecover(const STRUCT_TERRAIN_REQUEST *request, int rc) {
  DebugLogWrite(DEBUG_CALLBACK, "%s %d %d [%d] %d rc %d", "TerrainRequestRecover", request->CellX,
                request->CellZ, request->Recovery, request->Attempts, rc);
  // A change or delete of an object already gone still leaves the cache to be put right.
  if (rc == VW_RC_NO_SUCH_OBJECT && request->Recovery == REQUEST_RECOVERY_DELETE) return;
  STRUCT_TERRAIN_REQUEST again = *request;
  ++again.Attempts;
  const bool retry = request->Attempts < REQUEST_ATTEMPTS_MAX;
  switch (request->Recovery) {
    case REQUEST_RECOVERY_VERIFY:
      RecoverVerify(request);
      return;
    case REQUEST_RECOVERY_DELETE:
      if (!retry) {
        RecoverVerify(request);
        return;
      }
      rc = RecoverDeleteSend(&again);
      break;
    case REQUEST_RECOVERY_LOAD:
      if (!retry) return;
      rc = TerrainMarkerLoad(&again.Marker, &again);
      break;
    case REQUEST_RECOVERY_TERRAIN:
      // A later set of the corner says what it is to be now.
      if (!retry || TerrainRequestTerrainPending(request->CellX, request->CellZ)) return;
      rc = TerrainCacheElevationSet(request->CellX, request->CellZ, request->TextureWord,
                                    request->Height, again.Attempts);
      break;
    default:
      return;
  }
  // Refused at once (not sent): that counts as one more refusal.
  if (rc != 0) TerrainRequestRecover(&again, rc);
}

void TerrainEventObjectResult(int rc) {
  STRUCT_TERRAIN_REQUEST request;
  const bool known = TerrainRequestTake(&mTerrainObjectRequests, &request);
  TerrainCallbackObjectResult(rc);
  if (known && rc != 0 && request.Recovery != REQUEST_RECOVERY_NONE)
    TerrainRequestRecover(&request, rc);
}

void TerrainEventTerrainResult(int rc) {
  STRUCT_TERRAIN_REQUEST request;
  if (TerrainRequestTake(&mTerrainTerrainRequests, &request) && rc != 0)
    TerrainRequestRecover(&request, rc);
}
