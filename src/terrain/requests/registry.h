/*
 * registry.h - the registry of requests sent to the world and not yet confirmed.
 *
 * Owns mTerrainCallbacks (registration order: appended at the tail, scanned from the head),
 * mBorkedCount and the counts of requests sent. Every cell query and every marker load or delete
 * the queues send is registered here, keyed by (CellX, CellZ, Type), and taken out when
 * confirmed. The two queues count their outstanding entries here before they send. Lookups act on the oldest entry of a key; every scan
 * purges the invalid entries (CALLBACK_BORKED) it passes. What becomes of an entry (confirmed,
 * sent again, ended as gone) is decided above it, by jobs.h, resend.h and results.h. Main thread
 * only.
 */
#ifndef TOLVANE_TERRAIN_REQUESTS_REGISTRY_H
#define TOLVANE_TERRAIN_REQUESTS_REGISTRY_H

#include <cstdint>

#include "util/linked_list.h"

enum {
  CALLBACK_BORKED = 0,    // invalid; purged by the next scan
  CALLBACK_SHOWHIDE = 1,  // marker reloaded visible or hidden; confirmed by its object add
  CALLBACK_QUERY = 2,     // cell query; confirmed by the cell's end
  CALLBACK_DELETE = 3,    // marker deleted; confirmed by the bot's own object delete
  CALLBACK_DETACH = 4,    // marker deleted, terrain kept; likewise
  CALLBACK_TEXTURE = 5,   // marker reloaded with a new texture; confirmed by its object add
  CALLBACK_TYPES = 6      // the number of the types above, for tables by type
};

// Seconds a request may wait for its confirmation; one older than this is sent again.
enum { CALLBACK_STALE_SECONDS = 10 };

struct STRUCT_TERRAIN_CALLBACK {
  STRUCT_TERRAIN_CALLBACK *next;
  STRUCT_TERRAIN_CALLBACK *prev;
  int32_t Session;   // who asked; 0 for the bot's own cell queries
  int32_t CellX;
  int32_t CellZ;
  int32_t Type;      // CALLBACK_*
  int32_t Time;      // TimeNow at registration; an invalid entry's serial number instead
  bool Visible;      // CALLBACK_SHOWHIDE: the requested visibility
  bool Hole;         // CALLBACK_TEXTURE: the requested hole flag, texture and rotation
  int32_t Texture;
  int32_t Rotation;
};

extern LinkedList<STRUCT_TERRAIN_CALLBACK> mTerrainCallbacks;
extern int32_t mBorkedCount;  // invalid entries made so far; each takes the next number
// Requests registered since start-up, by type: every request the queues sent.
extern uint64_t mTerrainRequestsSent[CALLBACK_TYPES];

void TerrainCallbackSetRaw(int session, int type, int x, int z, bool visible, bool hole,
                           int texture, int rotation);
void TerrainCallbackSet(const STRUCT_TERRAIN_CALLBACK *entry);

// The oldest entry with the key, or nullptr. Valid until the registry next changes.
STRUCT_TERRAIN_CALLBACK *TerrainCallbackGet(int x, int z, int type);

// Removes the oldest entry with the key, if any.
void TerrainCallbackRemoveRaw(int x, int z, int type);
void TerrainCallbackRemove(const STRUCT_TERRAIN_CALLBACK *entry);

int TerrainCallbackGetCount(int type);        // entries of that type
int TerrainCallbackGetCountExcept(int type);  // valid entries of every other type
int TerrainCallbackGetSessionCount(int session, int type);
bool TerrainCallbackGetSessionCountBool(int session, int type);
bool TerrainCallbackIsListed(int session);    // some entry of that session, any type

// Takes out the oldest delete or detach whose corner's cached marker has the global number id
// into *taken; false when there is none.
bool TerrainCallbackTakeObjectDelete(uint32_t id, STRUCT_TERRAIN_CALLBACK *taken);

// Makes the entry invalid where it stands (it could not be sent again): the next scan releases it.
void TerrainCallbackBork(STRUCT_TERRAIN_CALLBACK *entry);

// Empties the registry and hands nothing back (the bot is going away).
void TerrainCallbackRelease(void);

#endif
