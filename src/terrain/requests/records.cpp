// The bot's requests on their way to the world, oldest first, per result callback.
#include "terrain/requests/records.h"

#include <initializer_list>

// Three first-in, first-out lists share one gate: TerrainRequestSent copies a record to a list's
// tail while mTracked is set, and TerrainRequestTake hands back the head. Each verdict meets its
// own request only if one record is taken per result, in sending order. After a lost connection
// TerrainRequestsParkSent empties the two sent lists, keeping copies of the recoverable records in
// the parked one.
LinkedList<STRUCT_TERRAIN_REQUEST> mTerrainObjectRequests;
LinkedList<STRUCT_TERRAIN_REQUEST> mTerrainTerrainRequests;
LinkedList<STRUCT_TERRAIN_REQUEST> mTerrainParkedRequests;

namespace {

bool mTracked = false;

}  // namespace

STRUCT_TERRAIN_REQUEST TerrainRequestMake(int recovery, int x, int z) {
  STRUCT_TERRAIN_REQUEST request{};
  request.Recovery = recovery;
  request.Attempts = 1;
  request.CellX = x;
  request.CellZ = z;
  request.ObjectCellX = x;
  request.ObjectCellZ = z;
  return request;
}

void TerrainRequestsTrack(bool on) {
  mTracked = on;
  if (!on) TerrainRequestsClear();
}

void TerrainRequestSent(LinkedList<STRUCT_TERRAIN_REQUEST> *list,
                        const STRUCT_TERRAIN_REQUEST *request) {
  if (!mTracked) return;
  STRUCT_TERRAIN_REQUEST *record = new STRUCT_TERRAIN_REQUEST();
  // With a null request the record stays zeroed, so Recovery is REQUEST_RECOVERY_NONE; it still
  // holds its place, or later verdicts would meet the wrong record.
  if (request != nullptr) *record = *request;
  // The copy also took the source's links, which belong to another list when a live record is
  // parked.
  record->next = nullptr;
  record->prev = nullptr;
  list->AddTail(record);
}

bool TerrainRequestTake(LinkedList<STRUCT_TERRAIN_REQUEST> *list, STRUCT_TERRAIN_REQUEST *request) {
  if (list->Head == nullptr) return false;
  *request = *list->Head;
  list->Remove(list->Head);
  return true;
}

bool TerrainRequestDeletePending(uint32_t id) {
  for (const STRUCT_TERRAIN_REQUEST *r = mTerrainObjectRequests.Head; r != nullptr; r = r->next) {
    // Records other than deletes carry GlobalID 0, so an id of 0 must not match them.
    if (id != 0 && r->GlobalID == id) return true;
  }
  return false;
}

bool TerrainRequestTerrainPending(int x, int z) {
  for (const STRUCT_TERRAIN_REQUEST *r = mTerrainTerrainRequests.Head; r != nullptr; r = r->next) {
    if (r->CellX == x && r->CellZ == z) return true;
  }
  return false;
}

void TerrainRequestPark(const STRUCT_TERRAIN_REQUEST *request) {
  TerrainRequestSent(&mTerrainParkedRequests, request);
}

void TerrainRequestsParkSent(void) {
  for (LinkedList<STRUCT_TERRAIN_REQUEST> *list :
       {&mTerrainObjectRequests, &mTerrainTerrainRequests}) {
    for (const STRUCT_TERRAIN_REQUEST *r = list->Head; r != nullptr; r = r->next) {
      // Parking appends to the third list, so this walk is undisturbed.
      if (r->Recovery != REQUEST_RECOVERY_NONE) TerrainRequestPark(r);
    }
    list->Clear();
  }
}

void TerrainRequestsClear(void) {
  mTerrainObjectRequests.Clear();
  mTerrainTerrainRequests.Clear();
  mTerrainParkedRequests.Clear();
}
