/*
 * command_queue.h - object commands on single markers, waiting to be executed
 * (command_process.h executes them).
 *
 * Owns mTerrainCommandQueue. Clicks append one command to the asking session's line; a bulk
 * selection is counted at once and makes its commands as the line drains (a cursor over the
 * selection), so no turn works off a whole world. Requests the world never confirmed come back
 * at the front, ahead of every line. The lines are served in turn, one command each, so a small
 * job never waits behind a big one. Commands come from a pool of the queue, and the counts are
 * kept, so queuing, serving and counting cost the same whatever the queue holds. Every count
 * takes in the commands a selection has still to make. Main thread only.
 */
#ifndef TOLVANE_TERRAIN_REQUESTS_COMMAND_QUEUE_H
#define TOLVANE_TERRAIN_REQUESTS_COMMAND_QUEUE_H

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "terrain/selection.h"

enum {
  COMMAND_HIDE = 0,
  COMMAND_SHOW = 1,
  COMMAND_DELETE = 2,
  COMMAND_DETACH = 3,
  COMMAND_TEXTURE = 4,
  COMMAND_RESTORE = 5,  // an undo or redo at the corner: what to restore is in the session's
                        // history job (history_record.h), so a command stays this small
  COMMAND_HEIGHT = 6    // the marker reloaded at a new height: Texture holds the amount and
                        // Rotation the mode (TERRAIN_SHAPE_MODE, shape_selection.h)
};

// A height request is registered as a texture request of the marker's own texture whose rotation
// is this word (no rotation's) and whose texture is the height asked for: sent again, it comes
// back to TerrainQueueCommand as a texture command and is taken as the height command it was.
enum { TERRAIN_HEIGHT_REQUEST = 1 };

struct STRUCT_TERRAIN_COMMAND {
  STRUCT_TERRAIN_COMMAND *next;  // every queued command, in the order queued (fronts first)
  STRUCT_TERRAIN_COMMAND *prev;
  STRUCT_TERRAIN_COMMAND *LineNext;  // the next of its line (the front's, or its session's)
  int32_t CellX;
  int32_t CellZ;
  int32_t Session;   // who asked
  int32_t Texture;   // COMMAND_TEXTURE: the texture, rotation and hole flag to apply;
  int32_t Rotation;  // COMMAND_HEIGHT: the amount and the mode
  bool Hole;
  uint8_t Kind;      // COMMAND_*
};

// A bulk job still making its commands: its selection with the cursor, what to make of each
// marker, and how many of the markers counted are still to come.
struct TERRAIN_COMMAND_SOURCE {
  TERRAIN_SELECTION Selection;
  uint32_t Kind;
  bool Hole;
  int32_t Texture;
  int32_t Rotation;
  int32_t Left;
};

// A session's queued commands: how many (its front ones and those its jobs have still to make
// included), its own line, and its jobs still making commands, the oldest first.
struct TERRAIN_COMMAND_LINE {
  int32_t Count = 0;
  int32_t Queued = 0;  // in its own line
  STRUCT_TERRAIN_COMMAND *First = nullptr;
  STRUCT_TERRAIN_COMMAND *Last = nullptr;
  std::deque<TERRAIN_COMMAND_SOURCE> Sources;
};

struct TERRAIN_COMMAND_QUEUE {
  int32_t Count = 0;  // every queued command, and every one the selections have still to make
  STRUCT_TERRAIN_COMMAND *Head = nullptr;  // a walk of every command follows next from Head
  STRUCT_TERRAIN_COMMAND *Tail = nullptr;
  STRUCT_TERRAIN_COMMAND *Front = nullptr;  // handed back, served first, last handed back first
  std::unordered_map<int32_t, TERRAIN_COMMAND_LINE> Lines;
  std::deque<int32_t> Turns;  // sessions whose line holds commands, the next to serve first
  std::vector<int32_t> Making;  // sessions with a job still making commands
  std::vector<std::unique_ptr<STRUCT_TERRAIN_COMMAND[]>> Blocks;  // the pool's storage
  STRUCT_TERRAIN_COMMAND *Free = nullptr;  // the pool's unused commands, by next

  // Drops every command, every line and the pool's storage. A queue that drains keeps its
  // storage: it fills again.
  void Clear();
};

extern TERRAIN_COMMAND_QUEUE mTerrainCommandQueue;

// Queues a command at the front (ahead of every line) or at the back of the session's line;
// hole, texture and rotation are kept only for COMMAND_TEXTURE (texture and rotation also for
// COMMAND_HEIGHT). A texture command of rotation TERRAIN_HEIGHT_REQUEST is the height command
// to that height.
void TerrainQueueCommand(int x, int z, int kind, int session, bool front, bool hole, int texture,
                         int rotation);

// Counts the markers of the selection and has a command of kind made for each at the back of the
// session's line: the first ones at once, the rest as the line drains
// (TerrainCommandQueueTopUp). Hole, texture and rotation as for TerrainQueueCommand. Returns the
// count.
int TerrainQueueSelection(const TERRAIN_SELECTION &selection, int kind, int session, bool hole,
                          int texture, int rotation);

// Has every job still making commands top up its line. A job whose selection ran out with
// nothing of its session left queued is over: its (session, kind) goes into *ended, for its
// finished message. Once per turn before serving.
void TerrainCommandQueueTopUp(std::vector<std::pair<int, int>> *ended);

// The command the queue serves next (nullptr when empty): the front's first, else the first of
// the line whose turn it is.
STRUCT_TERRAIN_COMMAND *TerrainCommandQueueNext(void);

// Removes the command TerrainCommandQueueNext gave; its line's turn passes to the next line.
void TerrainCommandQueueRemoveNext(void);

// Queued commands of the session; with session 0, all of them.
int TerrainCommandQueueNumberFromSession(int session);
bool TerrainCommandQueueNumberSessionBool(int session);

#endif
