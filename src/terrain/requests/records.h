/*
 * records.h - the bot's object and terrain requests on their way to the world, in the order they
 * were sent, each with what to do should the world refuse it.
 *
 * Owns mTerrainObjectRequests, mTerrainTerrainRequests and mTerrainParkedRequests (those whose
 * verdict the lost connection took, to be sent again once the bot is back). The world answers the
 * requests of each kind in the order they were sent, so the result callback of a kind belongs to
 * the oldest record of that kind. Only requests the call accepted (a result callback to come) are
 * recorded, and only while tracking is on (TerrainRequestsTrack, with the result callbacks
 * installed). A record with REQUEST_RECOVERY_NONE stands for a request the registry already
 * watches, or one nobody recovers.
 */
#ifndef TOLVANE_TERRAIN_REQUESTS_RECORDS_H
#define TOLVANE_TERRAIN_REQUESTS_RECORDS_H

#include <cstdint>

#include "terrain/cell_record.h"
#include "util/linked_list.h"

enum {
  REQUEST_RECOVERY_NONE = 0,    // left to the registry's 10-second rule, or to nobody
  REQUEST_RECOVERY_VERIFY = 1,  // verify the corner (and the object's own cell, if another)
  REQUEST_RECOVERY_DELETE = 2,  // delete the object GlobalID again
  REQUEST_RECOVERY_LOAD = 3,    // load Marker again
  REQUEST_RECOVERY_TERRAIN = 4  // set the corner to TextureWord and Height again
};

// Times a refused request is sent again before the bot gives it up (or verifies the corner).
enum { REQUEST_ATTEMPTS_MAX = 3 };

struct STRUCT_TERRAIN_REQUEST {
  STRUCT_TERRAIN_REQUEST *next;
  STRUCT_TERRAIN_REQUEST *prev;
  int32_t Recovery;     // REQUEST_RECOVERY_*
  int32_t Attempts;     // sendings so far, the first included
  int32_t CellX;        // the corner concerned
  int32_t CellZ;
  int32_t ObjectCellX;  // a change: the cell the object stood in (may be the corner's)
  int32_t ObjectCellZ;
  uint32_t GlobalID;    // a delete: the object; 0 for every other request
  int32_t TextureWord;  // a terrain set
  int32_t Height;
  STRUCT_TERRAIN_MARKER Marker;  // a load
};

extern LinkedList<STRUCT_TERRAIN_REQUEST> mTerrainObjectRequests;
extern LinkedList<STRUCT_TERRAIN_REQUEST> mTerrainTerrainRequests;
extern LinkedList<STRUCT_TERRAIN_REQUEST> mTerrainParkedRequests;

// A record of what to do on refusal: corner (x, z), nothing else set.
STRUCT_TERRAIN_REQUEST TerrainRequestMake(int recovery, int x, int z);

// Recording on (the result callbacks are installed) or off; off forgets every record.
void TerrainRequestsTrack(bool on);

// An accepted request of the list's kind: appends a copy of request, or a record of
// REQUEST_RECOVERY_NONE when it is null. Nothing while tracking is off.
void TerrainRequestSent(LinkedList<STRUCT_TERRAIN_REQUEST> *list,
                        const STRUCT_TERRAIN_REQUEST *request);

// Takes the oldest record of the list into *request; false when the list is empty.
bool TerrainRequestTake(LinkedList<STRUCT_TERRAIN_REQUEST> *list, STRUCT_TERRAIN_REQUEST *request);

// True when a delete of the object of global number id is still on its way.
bool TerrainRequestDeletePending(uint32_t id);

// True when a terrain set of corner (x, z) is still on its way.
bool TerrainRequestTerrainPending(int x, int z);

// Keeps a copy of request until the connection is back. Nothing while tracking is off.
void TerrainRequestPark(const STRUCT_TERRAIN_REQUEST *request);

// The connection was lost: no verdict is coming for the requests on their way, which may or may
// not have reached the world. Those someone recovers are parked, in the order sent.
void TerrainRequestsParkSent(void);

// Forgets every record, the parked ones included.
void TerrainRequestsClear(void);

#endif
