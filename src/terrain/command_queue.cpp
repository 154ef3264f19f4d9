// The object command queue: one command per marker, kept in order until the tick executes it.
#include "terrain/command_queue.h"

#include "log/log.h"

// Keeps pending marker commands in one list, each with the session that asked: TerrainQueueCommand
// adds at either end, and the two counting functions walk from Head to answer for one session.
LinkedList<STRUCT_TERRAIN_COMMAND> mTerrainCommandQueue;

void TerrainQueueCommand(int x, int z, int kind, int session, bool front, bool hole, int texture,
                         int rotation) {
  DebugLogWrite(DEBUG_QUEUE, "%s %d %d %d %d", "TerrainQueueCommand", x, z, kind, session);
  // The parentheses zero every field, so a command other than COMMAND_TEXTURE carries Hole false
  // and Texture and Rotation 0, whatever the caller passed.
  STRUCT_TERRAIN_COMMAND *command = new STRUCT_TERRAIN_COMMAND();
  command->CellX = x;
  command->CellZ = z;
  command->Kind = static_cast<uint32_t>(kind);
  command->Session = session;
  if (kind == COMMAND_TEXTURE) {
    command->Hole = hole;
    command->Texture = texture;
    command->Rotation = rotation;
  }
  if (front) {
    mTerrainCommandQueue.AddHead(command);
  } else {
    mTerrainCommandQueue.AddTail(command);
  }
}

int TerrainCommandQueueNumberFromSession(int session) {
  DebugLogWrite(DEBUG_QUEUE, "%s %d", "TerrainCommandQueueNumberFromSession", session);
  if (session == 0) return mTerrainCommandQueue.Count;
  int count = 0;
  for (const STRUCT_TERRAIN_COMMAND *c = mTerrainCommandQueue.Head; c != nullptr; c = c->next) {
    if (c->Session == session) ++count;
  }
  return count;
}

// Stops at the first match. Session 0 has no special meaning here, unlike in the count above: it
// matches only commands queued with Session 0.
bool TerrainCommandQueueNumberSessionBool(int session) {
  DebugLogWrite(DEBUG_QUEUE, "%s %d", "TerrainCommandQueueNumberSessionBool", session);
  for (const STRUCT_TERRAIN_COMMAND *c = mTerrainCommandQueue.Head; c != nullptr; c = c->next) {
    if (c->Session == session) return true;
  }
  return false;
}
