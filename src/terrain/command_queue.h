/*
 * command_queue.h - object commands on single markers, executed a few at a time.
 *
 * Owns mTerrainCommandQueue. Bulk commands and clicks append one command per marker; requests
 * the world never confirmed come back at the front. Each connected turn,
 * TerrainCommandQueueProcess executes at most MaxCommands commands from the head and never lets
 * more than MaxCommands object requests wait for confirmation: a hide, show or texture reloads
 * the corner's marker, a delete or detach deletes it, and each request sent is registered in the
 * registry for the asking session. A command whose corner holds no marker, or whose marker
 * already looks as asked, is dropped without a request; when it was the last of its session's
 * job, the job ends with its finished message (TerrainCallbackJobEnd). A refused delete or
 * detach stays at the head and is tried again, unless the world says the object is already gone: then it is dropped
 * and handed to TerrainCallbackObjectGone, which ends the job and has the corner queried again.
 * May call the cache store, the cell records, the marker objects, the registry, the query queue,
 * the settings and the debug log. Main thread only.
 */
#ifndef TOLVANE_TERRAIN_COMMAND_QUEUE_H
#define TOLVANE_TERRAIN_COMMAND_QUEUE_H

#include <cstdint>

#include "util/linked_list.h"

enum {
  COMMAND_HIDE = 0,
  COMMAND_SHOW = 1,
  COMMAND_DELETE = 2,
  COMMAND_DETACH = 3,
  COMMAND_TEXTURE = 4
};

struct STRUCT_TERRAIN_COMMAND {
  STRUCT_TERRAIN_COMMAND *next;
  STRUCT_TERRAIN_COMMAND *prev;
  int32_t CellX;
  int32_t CellZ;
  uint32_t Kind;     // COMMAND_*
  int32_t Session;   // who asked
  bool Hole;         // COMMAND_TEXTURE only: the hole flag, texture and rotation to apply
  int32_t Texture;
  int32_t Rotation;
};

extern LinkedList<STRUCT_TERRAIN_COMMAND> mTerrainCommandQueue;

// Queues a command at the head (front) or the tail; hole, texture and rotation are kept only for
// COMMAND_TEXTURE.
void TerrainQueueCommand(int x, int z, int kind, int session, bool front, bool hole, int texture,
                         int rotation);

// Executes this turn's commands. Once per connected turn.
void TerrainCommandQueueProcess(void);

// Queued commands of the session; with session 0, all of them.
int TerrainCommandQueueNumberFromSession(int session);
bool TerrainCommandQueueNumberSessionBool(int session);

#endif
