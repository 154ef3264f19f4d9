/*
 * command_queue.h - object commands on single markers, waiting to be executed
 * (terrain/command_process.h executes them).
 *
 * Owns mTerrainCommandQueue. Bulk commands and clicks append one command per marker to the
 * asking session's line; requests the world never confirmed come back at the front, ahead of
 * every line. The lines are served in turn, one command each, so a small job never waits behind
 * a big one. Commands come from a pool of the queue, and each session's count is kept, so
 * queuing, serving and counting cost the same whatever the queue holds. Main thread only.
 */
#ifndef TOLVANE_TERRAIN_COMMAND_QUEUE_H
#define TOLVANE_TERRAIN_COMMAND_QUEUE_H

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

enum {
  COMMAND_HIDE = 0,
  COMMAND_SHOW = 1,
  COMMAND_DELETE = 2,
  COMMAND_DETACH = 3,
  COMMAND_TEXTURE = 4
};

struct STRUCT_TERRAIN_COMMAND {
  STRUCT_TERRAIN_COMMAND *next;  // every queued command, in the order queued (fronts first)
  STRUCT_TERRAIN_COMMAND *prev;
  STRUCT_TERRAIN_COMMAND *LineNext;  // the next of its line (the front's, or its session's)
  int32_t CellX;
  int32_t CellZ;
  uint32_t Kind;     // COMMAND_*
  int32_t Session;   // who asked
  bool Hole;         // COMMAND_TEXTURE only: the hole flag, texture and rotation to apply
  int32_t Texture;
  int32_t Rotation;
};

// A session's queued commands: how many (its front ones included) and its own line.
struct TERRAIN_COMMAND_LINE {
  int32_t Count = 0;
  STRUCT_TERRAIN_COMMAND *First = nullptr;
  STRUCT_TERRAIN_COMMAND *Last = nullptr;
};

struct TERRAIN_COMMAND_QUEUE {
  int32_t Count = 0;  // every queued command
  STRUCT_TERRAIN_COMMAND *Head = nullptr;  // a walk of every command follows next from Head
  STRUCT_TERRAIN_COMMAND *Tail = nullptr;
  STRUCT_TERRAIN_COMMAND *Front = nullptr;  // handed back, served first, last handed back first
  std::unordered_map<int32_t, TERRAIN_COMMAND_LINE> Lines;
  std::deque<int32_t> Turns;  // sessions whose line holds commands, the next to serve first
  std::vector<std::unique_ptr<STRUCT_TERRAIN_COMMAND[]>> Blocks;  // the pool's storage
  STRUCT_TERRAIN_COMMAND *Free = nullptr;  // the pool's unused commands, by next

  // Drops every command (back into the pool) and every line.
  void Clear();
  ~TERRAIN_COMMAND_QUEUE() { Clear(); }
};

extern TERRAIN_COMMAND_QUEUE mTerrainCommandQueue;

// Queues a command at the front (ahead of every line) or at the back of the session's line;
// hole, texture and rotation are kept only for COMMAND_TEXTURE.
void TerrainQueueCommand(int x, int z, int kind, int session, bool front, bool hole, int texture,
                         int rotation);

// The command the queue serves next (nullptr when empty): the front's first, else the first of
// the line whose turn it is.
STRUCT_TERRAIN_COMMAND *TerrainCommandQueueNext(void);

// Removes the command TerrainCommandQueueNext gave; its line's turn passes to the next line.
void TerrainCommandQueueRemoveNext(void);

// Queued commands of the session; with session 0, all of them.
int TerrainCommandQueueNumberFromSession(int session);
bool TerrainCommandQueueNumberSessionBool(int session);

#endif
