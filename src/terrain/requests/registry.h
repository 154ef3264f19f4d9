/*
 * callbacks.h - the registry of requests sent to the world and not yet confirmed.
 *
 * Owns mTerrainCallbacks (registration order: appended at the tail, scanned from the head) and
 * mBorkedCount. Every cell query and every marker load or delete the queues send is registered
 * here, keyed by (CellX, CellZ, Type); the world's events confirm an entry (TerrainCallbackFinish,
 * or TerrainCallbackRemoveRaw for a query's cell end), the per-turn stale check hands an entry
 * older than 10 seconds back to its queue, and a lost connection hands every entry back. The two
 * queues count their outstanding entries here before they send. Lookups act on the oldest entry of
 * a key; every scan purges the invalid entries (CALLBACK_BORKED) it passes. A delete or detach the
 * world refuses because the object is gone ends at once instead of being retried. Main thread only.
 */
#ifndef TOLVANE_TERRAIN_CALLBACKS_H
#define TOLVANE_TERRAIN_CALLBACKS_H

#include <cstdint>

#include "terrain/cell.h"
#include "util/linked_list.h"

enum {
  CALLBACK_BORKED = 0,    // invalid; purged by the next scan
  CALLBACK_SHOWHIDE = 1,  // marker reloaded visible or hidden; confirmed by its object add
  CALLBACK_QUERY = 2,     // cell query; confirmed by the cell's end
  CALLBACK_DELETE = 3,    // marker deleted; confirmed by the bot's own object delete
  CALLBACK_DETACH = 4,    // marker deleted, terrain kept; likewise
  CALLBACK_TEXTURE = 5    // marker reloaded with a new texture; confirmed by its object add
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

// The world confirmed the marker's request of that type: removes the oldest entry of the corner
// and, when it was the session's last of the type and none of its commands is still queued,
// sends the session the message.
void TerrainCallbackFinish(const STRUCT_TERRAIN_MARKER *marker, int type, const char *message);

// A command of the session's job of that type left the queue with nothing to do, so no
// confirmation will come for it. When nothing of the job and none of the session's commands is
// left, the job gets its finished message: a user told that markers will be changed always hears
// that the job is done, even when every marker already looked as asked.
void TerrainCallbackJobEnd(int session, int type);

// The world refused a delete or detach for good: the marker is already gone, so the request can
// never pass. Ends the session's job as a confirmed one would (the finished message when nothing
// of it is left) and has the corner queried again, so the cache learns what really stands there.
// The caller has already taken the request out of the registry or the command queue.
void TerrainCallbackObjectGone(int session, int type, int x, int z);

// The object result callback. VW_RC_NO_SUCH_OBJECT for the global number in attribute 230 ends
// the pending delete or detach whose corner's cached marker has that number (see
// TerrainCallbackObjectGone); every other result is left to the stale check.
void TerrainCallbackObjectResult(int rc);

// Sends the entry's request again through its queue (commands at the front); an entry of an
// unknown type is made invalid instead.
void TerrainCallbackReAdd(STRUCT_TERRAIN_CALLBACK *entry);

// Hands every entry back to its queue and empties the registry (the connection was lost).
void TerrainCallbackClear(void);

// Empties the registry and hands nothing back (the bot is going away).
void TerrainCallbackRelease(void);

// Hands every entry older than CALLBACK_STALE_SECONDS back to its queue. Once per connected turn.
void TerrainCallbackCheckStale(void);

#endif
