/*
 * command_queue.h - object commands on single markers, waiting to be executed
 * (terrain/command_process.h executes them).
 *
 * Owns mTerrainCommandQueue. Bulk commands and clicks append one command per marker; requests
 * the world never confirmed come back at the front. Main thread only.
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

// Queued commands of the session; with session 0, all of them.
int TerrainCommandQueueNumberFromSession(int session);
bool TerrainCommandQueueNumberSessionBool(int session);

#endif
