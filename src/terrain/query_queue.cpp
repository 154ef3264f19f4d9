// The cell query queue: the cells still to learn, and the few queries sent each turn.
#include "terrain/query_queue.h"

#include <unordered_map>
#include <unordered_set>

#include "config/settings.h"
#include "log/log.h"
#include "terrain/cache_store.h"
#include "terrain/callbacks.h"
#include "terrain/cell.h"
#include "terrain/command_queue.h"
#include "vw_sdk.h"

LinkedList<STRUCT_TERRAIN_QUEUE_CELL> mTerrainCellQueue;

namespace {

// Every queued cell by its packed (x, z), so that the duplicate test of an insertion, and
// marking a queued cell for a re-query, cost the same whatever the queue's length.
std::unordered_map<uint64_t, STRUCT_TERRAIN_QUEUE_CELL *> mQueuedCells;

// Cells whose next answer is to be taken as the whole truth about them: from
// TerrainQueueRequeryCell until their cell end. Kept apart from the queue entries, so that a
// verification whose query is re-issued (lost answer, lost connection) is still one.
std::unordered_set<uint64_t> mVerifyCells;

// Set by object events and reconnections; a sweep of every known cell follows once the bot has
// nothing left to do.
bool mSweepDue = false;

uint64_t QueueCellKey(int x, int z) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(z);
}

STRUCT_TERRAIN_QUEUE_CELL *QueueCellFind(int x, int z) {
  const auto found = mQueuedCells.find(QueueCellKey(x, z));
  return found == mQueuedCells.end() ? nullptr : found->second;
}

// Queues a cell the caller has found missing from the queue.
void QueueCellInsert(int x, int z, bool head, bool requery) {
  STRUCT_TERRAIN_QUEUE_CELL *cell = new STRUCT_TERRAIN_QUEUE_CELL();
  cell->CellX = x;
  cell->CellZ = z;
  cell->Requery = requery;
  if (head) {
    mTerrainCellQueue.AddHead(cell);
  } else {
    mTerrainCellQueue.AddTail(cell);
  }
  mQueuedCells[QueueCellKey(x, z)] = cell;
}

void QueueCellRemove(STRUCT_TERRAIN_QUEUE_CELL *cell) {
  mQueuedCells.erase(QueueCellKey(cell->CellX, cell->CellZ));
  mTerrainCellQueue.Remove(cell);
}

// The query value of a cell: X in the upper and Z in the lower 16 bits, each two's complement.
int QueueCellIterator(int x, int z) {
  const uint32_t packed = ((static_cast<uint32_t>(x) & 0xFFFFu) << 16) |
                          (static_cast<uint32_t>(z) & 0xFFFFu);
  return static_cast<int>(packed);
}

// One turn's queries: at most MaxQueries entries handled, never more than MaxQueries pending.
void QueueProcessTurn(void) {
  static const char *const name = "TerrainQueryQueueProcess";
  if (mTerrainCellQueue.Count == 0 && !TerrainQueueSweep()) return;
  DebugLogWrite(DEBUG_QUEUE, "%s: %d", name, mTerrainCellQueue.Count);
  // Entries handled this turn, sent or not: a cell waiting on its pending query uses the budget.
  int handled = 0;
  for (;;) {
    if (mTerrainCellQueue.Count == 0 || handled >= mSettings.MaxQueries ||
        TerrainCallbackGetCount(CALLBACK_QUERY) >= mSettings.MaxQueries) {
      return;
    }
    STRUCT_TERRAIN_QUEUE_CELL *head = mTerrainCellQueue.Head;
    if (head == nullptr) {
      DebugLogWrite(DEBUG_QUEUE, "%s: O_O!", name);
      return;
    }
    const int x = head->CellX;
    const int z = head->CellZ;
    const bool requery = head->Requery || mVerifyCells.count(QueueCellKey(x, z)) != 0;
    const bool cached = TerrainCacheGetCellXIndex(x, z) != -1;
    const bool pending = TerrainCallbackGet(x, z, CALLBACK_QUERY) != nullptr;
    ++handled;
    if (cached && !requery) {
      QueueCellRemove(head);
      continue;
    }
    if (pending) continue;

    vw_int_set(VW_CELL_ITERATOR, QueueCellIterator(x, z));
    vw_bool_set(VW_CELL_COMBINE, 0);
    const int rc = vw_cell_next();
    QueueCellRemove(head);
    if (rc != 0) {
      DebugLogWrite(DEBUG_QUEUE, "%s: Query failed : rc %d", name, rc);
      QueueCellInsert(x, z, false, requery);
      return;
    }
    DebugLogWrite(DEBUG_QUEUE, "%s: Query OK", name);
    TerrainCallbackSetRaw(0, CALLBACK_QUERY, x, z, false, false, 0, 0);
  }
}

}  // namespace

bool TerrainQueueFindCell(int x, int z) {
  DebugLogWrite(DEBUG_QUEUE, "%s %d %d", "TerrainQueueFindCell", x, z);
  return QueueCellFind(x, z) != nullptr;
}

void TerrainQueueAddCell(int x, int z, bool priority) {
  DebugLogWrite(DEBUG_QUEUE, "%s%s %d %d", "TerrainQueueAddCell", priority ? " Priority" : "", x,
                z);
  if (QueueCellFind(x, z) != nullptr) return;
  QueueCellInsert(x, z, priority, false);
}

void TerrainQueueRequeryCell(int x, int z) {
  DebugLogWrite(DEBUG_QUEUE, "%s %d %d", "TerrainQueueRequeryCell", x, z);
  // The cache keeps what it holds until the answer begins: commands and events in between
  // still see the corner's marker.
  mVerifyCells.insert(QueueCellKey(x, z));
  STRUCT_TERRAIN_QUEUE_CELL *queued = QueueCellFind(x, z);
  if (queued != nullptr) {
    queued->Requery = true;
  } else {
    QueueCellInsert(x, z, false, true);
  }
}

void TerrainQueueAddArea(int x, int z) {
  DebugLogWrite(DEBUG_QUEUE, "%s %d %d", "TerrainQueueAddArea", x, z);
  for (int cz = z - 2; cz <= z + 1; ++cz) {
    if (!TerrainWithinObjectBoundaries(cz)) continue;
    for (int cx = x - 2; cx <= x + 1; ++cx) {
      if (TerrainWithinObjectBoundaries(cx)) TerrainQueueAddCell(cx, cz, false);
    }
  }
}

void TerrainQueueAddUserArea(int session, int x, int z) {
  (void)session;
  TerrainQueueAddArea(x, z);
}

void TerrainQueueUserLeft(int session) { (void)session; }

void TerrainQueueAddAllCells(void) {
  DebugLogWrite(DEBUG_QUEUE, "%s", "TerrainQueueAddAllCells");
  for (int z = -WorldSize; z < WorldSize; ++z) {
    for (int x = -WorldSize; x < WorldSize; ++x) TerrainQueueAddCell(x, z, false);
  }
}

void TerrainQueueAddRemainingCells(void) {
  DebugLogWrite(DEBUG_QUEUE, "%s", "TerrainQueueAddRemainingCells");
  for (int x = -WorldSize; x < WorldSize; ++x) {
    for (int z = -WorldSize; z < WorldSize; ++z) {
      if (TerrainCacheGetCellXIndex(x, z) == -1) TerrainQueueAddCell(x, z, false);
    }
  }
}

bool TerrainQueueCellVerifying(int x, int z) {
  return mVerifyCells.count(QueueCellKey(x, z)) != 0;
}

void TerrainQueueCellVerified(int x, int z) { mVerifyCells.erase(QueueCellKey(x, z)); }

void TerrainQueueSweepDue(void) { mSweepDue = true; }

bool TerrainQueueSweep(void) {
  if (!mSweepDue || mTerrainCellQueue.Count != 0 || mTerrainCommandQueue.Count != 0 ||
      mTerrainCallbacks.Count != 0) {
    return false;
  }
  DebugLogWrite(DEBUG_QUEUE, "%s", "TerrainQueueSweep");
  mSweepDue = false;
  // Every row that can hold a marker, the world's edge row (WorldSize) included.
  for (int z = -WorldSize; z <= WorldSize; ++z) {
    if (!TerrainCacheRowInStore(z)) continue;
    const STRUCT_TERRAIN_CACHE_Z &row = mTerrainCache.Get(z);
    for (int i = 0; i < row.cellCount; ++i) TerrainQueueRequeryCell(row.XCells.Get(i)->CoordX, z);
  }
  return true;
}

void TerrainQueryQueueProcess(void) {
  QueueProcessTurn();
  // The turn may have left nothing to do: a sweep due then starts at once, so the bot is never
  // seen idle while one is due.
  TerrainQueueSweep();
}

void TerrainQueueFree(void) {
  DebugLogWrite(DEBUG_QUEUE, "%s", "TerrainQueueFree");
  mTerrainCellQueue.Clear();
  mQueuedCells.clear();
  mVerifyCells.clear();
  mSweepDue = false;
}
