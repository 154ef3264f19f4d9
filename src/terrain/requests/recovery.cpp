// Refused requests of the bot's own: verified, or sent again a few times.
#include "terrain/requests/recovery.h"

#include "log/log.h"
#include "terrain/cell.h"
#include "terrain/marker.h"
#include "terrain/requests/query_queue.h"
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

// Sends the request the record stands for once more (a verification queues its corner);
// returns the call's code.
int RecoverSend(STRUCT_TERRAIN_REQUEST *request) {
  switch (request->Recovery) {
    case REQUEST_RECOVERY_VERIFY:
      RecoverVerify(request);
      return 0;
    case REQUEST_RECOVERY_DELETE:
      return RecoverDeleteSend(request);
    case REQUEST_RECOVERY_LOAD:
      return TerrainMarkerLoad(&request->Marker, request);
    case REQUEST_RECOVERY_TERRAIN:
      return TerrainCacheElevationSet(request->CellX, request->CellZ, request->TextureWord,
                                      request->Height, request->Attempts);
    default:
      return 0;
  }
}

}  // namespace

void TerrainRequestRecover(const STRUCT_TERRAIN_REQUEST *request, int rc) {
  DebugLogWrite(DEBUG_CALLBACK, "%s %d %d [%d] %d rc %d", "TerrainRequestRecover", request->CellX,
                request->CellZ, request->Recovery, request->Attempts, rc);
  // No verdict while the connection is down, nor a refusal by the world: sent again once the bot
  // is back, without counting. Retried at once, a forbidden build would be verified and so taken
  // in, and a marker deleted without leave stay gone.
  if (rc == VW_RC_NOT_CONNECTED) {
    TerrainRequestPark(request);
    return;
  }
  // A change or delete of an object already gone still leaves the cache to be put right.
  if (rc == VW_RC_NO_SUCH_OBJECT && request->Recovery == REQUEST_RECOVERY_DELETE) return;
  if (request->Recovery == REQUEST_RECOVERY_VERIFY) {
    RecoverVerify(request);
    return;
  }
  if (request->Attempts >= REQUEST_ATTEMPTS_MAX) {
    if (request->Recovery == REQUEST_RECOVERY_DELETE) RecoverVerify(request);
    return;
  }
  // A later set of the corner says what it is to be now.
  if (request->Recovery == REQUEST_RECOVERY_TERRAIN &&
      TerrainRequestTerrainPending(request->CellX, request->CellZ)) {
    return;
  }
  STRUCT_TERRAIN_REQUEST again = *request;
  ++again.Attempts;
  rc = RecoverSend(&again);
  // Refused at once (not sent): that counts as one more refusal.
  if (rc != 0) TerrainRequestRecover(&again, rc);
}

void TerrainRequestsResume(void) {
  // Only those parked before: one that cannot be sent now is parked anew, behind them.
  for (int left = mTerrainParkedRequests.Count; left > 0; --left) {
    STRUCT_TERRAIN_REQUEST request;
    if (!TerrainRequestTake(&mTerrainParkedRequests, &request)) return;
    const int rc = RecoverSend(&request);
    if (rc != 0) TerrainRequestRecover(&request, rc);
  }
}
