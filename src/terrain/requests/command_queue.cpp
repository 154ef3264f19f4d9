// The object command queue: one command per marker, in a line per session served in turn.
#include "terrain/requests/command_queue.h"

#include "log/log.h"
#include "terrain/shape_selection.h"

TERRAIN_COMMAND_QUEUE mTerrainCommandQueue;

namespace {

// Commands the pool adds at a time: one allocation serves this many queued commands.
const int kCommandBlock = 4096;

// A job keeps this many of its commands queued, made a part at a time; a part looks at no more
// than kSourceCells cells, so a sparse selection of a large cache costs little each turn.
const int kSourceBatch = 1024;
const int64_t kSourceCells = 65536;

STRUCT_TERRAIN_COMMAND *CommandTake(TERRAIN_COMMAND_QUEUE &queue) {
  if (queue.Free == nullptr) {
    queue.Blocks.emplace_back(new STRUCT_TERRAIN_COMMAND[kCommandBlock]);
    STRUCT_TERRAIN_COMMAND *block = queue.Blocks.back().get();
    for (int i = 0; i < kCommandBlock; ++i) {
      block[i].next = queue.Free;
      queue.Free = &block[i];
    }
  }
  STRUCT_TERRAIN_COMMAND *command = queue.Free;
  queue.Free = command->next;
  *command = STRUCT_TERRAIN_COMMAND{};
  return command;
}

// Unlinks command from the walk of every command and gives it back to the pool.
void CommandRelease(TERRAIN_COMMAND_QUEUE &queue, STRUCT_TERRAIN_COMMAND *command) {
  if (command->prev != nullptr) {
    command->prev->next = command->next;
  } else {
    queue.Head = command->next;
  }
  if (command->next != nullptr) {
    command->next->prev = command->prev;
  } else {
    queue.Tail = command->prev;
  }
  --queue.Count;
  command->next = queue.Free;
  queue.Free = command;
}

}  // namespace

void TERRAIN_COMMAND_QUEUE::Clear() {
  Free = nullptr;
  Blocks.clear();
  Count = 0;
  Head = Tail = Front = nullptr;
  Lines.clear();
  Turns.clear();
  Making.clear();
  // No job is left to end: its heights go with it.
  TerrainShapeClear();
}

void TerrainQueueCommand(int x, int z, int kind, int session, bool front, bool hole, int texture,
                         int rotation) {
  DebugLogWrite(DEBUG_QUEUE, "%s %d %d %d %d", "TerrainQueueCommand", x, z, kind, session);
  if (kind == COMMAND_TEXTURE && rotation == TERRAIN_HEIGHT_REQUEST) {
    kind = COMMAND_HEIGHT;
    rotation = SHAPE_AGAIN;
  }
  TERRAIN_COMMAND_QUEUE &queue = mTerrainCommandQueue;
  STRUCT_TERRAIN_COMMAND *command = CommandTake(queue);
  command->CellX = x;
  command->CellZ = z;
  command->Kind = static_cast<uint8_t>(kind);
  command->Session = session;
  if (kind == COMMAND_TEXTURE) {
    command->Hole = hole;
    command->Texture = texture;
    command->Rotation = rotation;
  } else if (kind == COMMAND_HEIGHT) {
    command->Texture = texture;
    command->Rotation = rotation;
  }
  TERRAIN_COMMAND_LINE &line = queue.Lines[session];
  ++line.Count;
  if (front) {
    command->LineNext = queue.Front;
    queue.Front = command;
    command->next = queue.Head;
    if (queue.Head != nullptr) queue.Head->prev = command;
    queue.Head = command;
    if (queue.Tail == nullptr) queue.Tail = command;
  } else {
    if (line.Last != nullptr) {
      line.Last->LineNext = command;
    } else {
      line.First = command;
      queue.Turns.push_back(session);
    }
    line.Last = command;
    ++line.Queued;
    command->prev = queue.Tail;
    if (queue.Tail != nullptr) queue.Tail->next = command;
    queue.Tail = command;
    if (queue.Head == nullptr) queue.Head = command;
  }
  ++queue.Count;
}

namespace {

// Makes the next commands of the session's oldest job until its line holds kSourceBatch; the
// job's count already takes them in. True when the job's selection ran out.
bool CommandSourceMake(int session, TERRAIN_COMMAND_LINE &line) {
  TERRAIN_COMMAND_QUEUE &queue = mTerrainCommandQueue;
  TERRAIN_COMMAND_SOURCE &source = line.Sources.front();
  TerrainSelectionWalk(&source.Selection, kSourceBatch - line.Queued, kSourceCells,
                       [&](int x, int z) {
                         TerrainQueueCommand(x, z, static_cast<int>(source.Kind), session, false,
                                             source.Hole, source.Texture, source.Rotation);
                         // A marker come since the count is one more; else it was counted.
                         if (source.Left > 0) {
                           --source.Left;
                           --line.Count;
                           --queue.Count;
                         }
                       });
  if (!source.Selection.Done) return false;
  // Markers counted but gone since are not coming.
  line.Count -= source.Left;
  queue.Count -= source.Left;
  line.Sources.pop_front();
  return true;
}

}  // namespace

int TerrainQueueSelection(const TERRAIN_SELECTION &selection, int kind, int session, bool hole,
                          int texture, int rotation) {
  TERRAIN_COMMAND_QUEUE &queue = mTerrainCommandQueue;
  const int count = TerrainSelectionCount(selection);
  if (count == 0) return 0;
  TERRAIN_COMMAND_LINE &line = queue.Lines[session];
  if (line.Sources.empty()) queue.Making.push_back(session);
  const bool carried = kind == COMMAND_TEXTURE || kind == COMMAND_HEIGHT;
  line.Sources.push_back({selection, static_cast<uint32_t>(kind), hole, carried ? texture : 0,
                          carried ? rotation : 0, count});
  line.Count += count;
  queue.Count += count;
  // The first part at once: a small selection is queued whole, as a click's command is.
  if (line.Sources.size() == 1) CommandSourceMake(session, line);
  return count;
}

void TerrainCommandQueueTopUp(std::vector<std::pair<int, int>> *ended) {
  TERRAIN_COMMAND_QUEUE &queue = mTerrainCommandQueue;
  for (size_t i = 0; i < queue.Making.size();) {
    const int session = queue.Making[i];
    const auto found = queue.Lines.find(session);
    TERRAIN_COMMAND_LINE &line = found->second;
    while (!line.Sources.empty() && line.Queued < kSourceBatch / 2) {
      const int kind = static_cast<int>(line.Sources.front().Kind);
      if (!CommandSourceMake(session, line)) break;
      if (line.Count == 0) {
        ended->emplace_back(session, kind);
        break;
      }
    }
    if (!line.Sources.empty()) {
      ++i;
      continue;
    }
    if (line.Count == 0) queue.Lines.erase(found);
    queue.Making[i] = queue.Making.back();
    queue.Making.pop_back();
  }
}

STRUCT_TERRAIN_COMMAND *TerrainCommandQueueNext(void) {
  TERRAIN_COMMAND_QUEUE &queue = mTerrainCommandQueue;
  if (queue.Front != nullptr) return queue.Front;
  if (queue.Turns.empty()) return nullptr;
  return queue.Lines[queue.Turns.front()].First;
}

void TerrainCommandQueueRemoveNext(void) {
  TERRAIN_COMMAND_QUEUE &queue = mTerrainCommandQueue;
  STRUCT_TERRAIN_COMMAND *command = TerrainCommandQueueNext();
  if (command == nullptr) return;
  const auto found = queue.Lines.find(command->Session);
  TERRAIN_COMMAND_LINE &line = found->second;
  if (command == queue.Front) {
    queue.Front = command->LineNext;
  } else {
    --line.Queued;
    line.First = command->LineNext;
    queue.Turns.pop_front();
    if (line.First == nullptr) {
      line.Last = nullptr;
    } else {
      queue.Turns.push_back(command->Session);
    }
  }
  if (--line.Count == 0 && line.Sources.empty()) queue.Lines.erase(found);
  CommandRelease(queue, command);
}

int TerrainCommandQueueNumberFromSession(int session) {
  DebugLogWrite(DEBUG_QUEUE, "%s %d", "TerrainCommandQueueNumberFromSession", session);
  if (session == 0) return mTerrainCommandQueue.Count;
  const auto found = mTerrainCommandQueue.Lines.find(session);
  return found == mTerrainCommandQueue.Lines.end() ? 0 : found->second.Count;
}

bool TerrainCommandQueueNumberSessionBool(int session) {
  DebugLogWrite(DEBUG_QUEUE, "%s %d", "TerrainCommandQueueNumberSessionBool", session);
  return mTerrainCommandQueue.Lines.count(session) != 0;
}
