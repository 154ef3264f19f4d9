// The cell query queue: the cells still to learn, and the few queries sent each turn.
#include "terrain/requests/query_queue.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "log/log.h"
#include "terrain/cache_store.h"
#include "terrain/cell.h"
#include "terrain/progress.h"
#include "terrain/requests/command_queue.h"
#include "terrain/requests/registry.h"
#include "terrain/whole_world.h"
#include "vw_sdk.h"

LinkedList<STRUCT_TERRAIN_QUEUE_CELL> mTerrainCellQueue;
uint64_t mTerrainQueryRefusals = 0;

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

// The first of the sweep's entries. They are only ever appended, and every other entry is put in
// before them, so they make up the queue's tail from here on: background work, served last.
STRUCT_TERRAIN_QUEUE_CELL *mSweepFirst = nullptr;

// Each user's latest area (the centre cell), and for every cell of those areas how many hold it:
// at most 16 cells per user, whatever the user does.
std::unordered_map<int, std::pair<int32_t, int32_t>> mUserAreas;
std::unordered_map<uint64_t, int> mAreaCellUsers;

// The sweep's cursor: the next place of the cache to verify, row by row, while a sweep runs. The
// sweep feeds the queue as it drains instead of queuing the whole cache at once, so the queue's
// memory does not grow with the cache and a user's cells never wait behind the whole sweep.
bool mSweepActive = false;
int32_t mSweepX = 0;
int32_t mSweepZ = 0;

// The learning cursor: the next cell of the world to verify, row by row; and the cells whose
// learning query is on its way (never more than MaxQueries of them).
bool mLearnActive = false;
int32_t mLearnX = 0;
int32_t mLearnZ = 0;
std::vector<uint64_t> mLearnPending;

// Cells the cursor may pass over in one turn without a query: bounds a turn's work.
const int kLearnSkipsPerTurn = 64;

// The whole-world cursor: while a user waits for the whole world, the next cell to read if the
// cache does not hold it, row by row over -WorldSize..WorldSize. A cell it passes whose query
// is lost for good is found by the next pass.
bool mWholeActive = false;
int32_t mWholeX = 0;
int32_t mWholeZ = 0;

// Known cells the whole-world cursor may pass over in one turn: a test each, so a world mostly
// known is passed in a few turns and a turn's work stays bounded.
const int kWholeSkipsPerTurn = 4096;

uint64_t QueueCellKey(int x, int z) { return static_cast<uint64_t>(TerrainCornerKey(x, z)); }

STRUCT_TERRAIN_QUEUE_CELL *QueueCellFind(int x, int z) {
  const auto found = mQueuedCells.find(QueueCellKey(x, z));
  return found == mQueuedCells.end() ? nullptr : found->second;
}

// Queues a cell the caller has found missing from the queue: at the head, at the very tail (a
// sweep's cell), or at the tail of the entries ahead of the sweep's.
void QueueCellInsert(int x, int z, bool head, bool requery, bool areaOnly = false,
                     bool sweep = false) {
  STRUCT_TERRAIN_QUEUE_CELL *cell = new STRUCT_TERRAIN_QUEUE_CELL();
  cell->CellX = x;
  cell->CellZ = z;
  cell->Requery = requery;
  cell->AreaOnly = areaOnly;
  cell->Sweep = sweep;
  if (head) {
    mTerrainCellQueue.AddHead(cell);
  } else if (!sweep && mSweepFirst != nullptr) {
    mTerrainCellQueue.InsertBefore(mSweepFirst, cell);
  } else {
    mTerrainCellQueue.AddTail(cell);
    if (sweep && mSweepFirst == nullptr) mSweepFirst = cell;
  }
  mQueuedCells[QueueCellKey(x, z)] = cell;
}

void QueueCellRemove(STRUCT_TERRAIN_QUEUE_CELL *cell) {
  if (cell == mSweepFirst) mSweepFirst = cell->next;
  mQueuedCells.erase(QueueCellKey(cell->CellX, cell->CellZ));
  mTerrainCellQueue.Remove(cell);
}

// Something other than the sweep wants the queued cell: it leaves the background and goes ahead
// of the sweep's entries (the first of them simply stops being one).
void QueueCellForeground(STRUCT_TERRAIN_QUEUE_CELL *cell) {
  if (!cell->Sweep) return;
  if (cell == mSweepFirst) {
    cell->Sweep = false;
    mSweepFirst = cell->next;
    return;
  }
  const STRUCT_TERRAIN_QUEUE_CELL kept = *cell;
  QueueCellRemove(cell);
  QueueCellInsert(kept.CellX, kept.CellZ, false, kept.Requery, kept.AreaOnly);
}

// The query value of a cell: X in the upper and Z in the lower 16 bits, each two's complement.
int QueueCellIterator(int x, int z) {
  const uint32_t packed = ((static_cast<uint32_t>(x) & 0xFFFFu) << 16) |
                          (static_cast<uint32_t>(z) & 0xFFFFu);
  return static_cast<int>(packed);
}

// Sends the query of cell (x, z) and registers it; the SDK's code.
int QueueQuerySend(const char *name, int x, int z) {
  vw_int_set(VW_CELL_ITERATOR, QueueCellIterator(x, z));
  vw_bool_set(VW_CELL_COMBINE, 0);
  const int rc = vw_cell_next();
  if (rc != 0) {
    ++mTerrainQueryRefusals;
    DebugLogWrite(DEBUG_QUEUE, "%s: Query failed : rc %d", name, rc);
    return rc;
  }
  DebugLogWrite(DEBUG_QUEUE, "%s: Query OK", name);
  TerrainCallbackSetRaw(0, CALLBACK_QUERY, x, z, false, false, 0, 0);
  return 0;
}

bool QueueCellPending(int x, int z) { return TerrainCallbackGet(x, z, CALLBACK_QUERY) != nullptr; }

// Learning queries whose answer has ended, or which went back to the queue (stale, lost
// connection), no longer hold a place.
void LearnPendingPrune(void) {
  mLearnPending.erase(std::remove_if(mLearnPending.begin(), mLearnPending.end(),
                                     [](uint64_t key) {
                                       return !QueueCellPending(
                                           static_cast<int32_t>(key >> 32),
                                           static_cast<int32_t>(key & 0xFFFFFFFFu));
                                     }),
                      mLearnPending.end());
}

bool LearnRunning(void) { return mLearnActive && mSettings.LearnWorld; }

// The places the learning may hold this turn: at most half of MaxQueries (at least 1) while the
// users' work waits in a queue, all of them otherwise.
int LearnShare(void) {
  if (mTerrainCellQueue.Count == 0 && mTerrainCommandQueue.Count == 0) return mSettings.MaxQueries;
  return std::max(1, mSettings.MaxQueries / 2);
}

// The most queries of queued cells that may wait at once: what the learning's share leaves, but
// never none, so the learning cannot starve the users.
int QueueShare(void) {
  if (!LearnRunning()) return mSettings.MaxQueries;
  return std::max(1, mSettings.MaxQueries - LearnShare());
}

// One turn's queries: at most MaxQueries entries handled, never more than MaxQueries pending.
void QueueProcessTurn(void) {
  static const char *const name = "TerrainQueryQueueProcess";
  if (mTerrainCellQueue.Count == 0 && !TerrainQueueSweep()) return;
  DebugLogWrite(DEBUG_QUEUE, "%s: %d", name, mTerrainCellQueue.Count);
  const int share = QueueShare();
  // Entries handled this turn, sent or not: a cell waiting on its pending query uses the budget.
  int handled = 0;
  for (;;) {
    const int pending = TerrainCallbackGetCount(CALLBACK_QUERY);
    if (mTerrainCellQueue.Count == 0 || handled >= mSettings.MaxQueries ||
        pending >= mSettings.MaxQueries ||
        pending - static_cast<int>(mLearnPending.size()) >= share) {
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
    const bool areaOnly = head->AreaOnly;
    const bool sweep = head->Sweep;
    const bool cached = TerrainCacheGetCellXIndex(x, z) != -1;
    ++handled;
    if (cached && !requery) {
      QueueCellRemove(head);
      continue;
    }
    if (QueueCellPending(x, z)) continue;

    QueueCellRemove(head);
    if (QueueQuerySend(name, x, z) != 0) {
      QueueCellInsert(x, z, false, requery, areaOnly, sweep);
      return;
    }
  }
}

// The next cached cell at or after the sweep's cursor, every row that can hold a marker (the
// world's edge row WorldSize included); false once the sweep has passed the last row.
bool SweepNextCell(int32_t *x, int32_t *z) {
  for (; mSweepZ <= WorldSize; ++mSweepZ, mSweepX = INT32_MIN) {
    int32_t cellX = 0;
    if (!TerrainCacheRowNextCell(mSweepZ, mSweepX, &cellX)) continue;
    *x = cellX;
    *z = mSweepZ;
    mSweepX = cellX + 1;
    return true;
  }
  return false;
}

// Tops the queue up with the sweep's next cells while it holds fewer than MaxQueries entries.
void SweepFeed(void) {
  const int32_t most = std::max(1, mSettings.MaxQueries);
  while (mSweepActive && mTerrainCellQueue.Count < most) {
    int32_t x = 0, z = 0;
    if (!SweepNextCell(&x, &z)) {
      mSweepActive = false;
      DebugLogWrite(DEBUG_QUEUE, "%s", "TerrainQueueSweep: every cached cell is queued");
      return;
    }
    mVerifyCells.insert(QueueCellKey(x, z));
    STRUCT_TERRAIN_QUEUE_CELL *queued = QueueCellFind(x, z);
    if (queued != nullptr) {
      queued->Requery = true;
    } else {
      QueueCellInsert(x, z, false, true, false, true);
    }
  }
}

void LearnCursorAdvance(void) {
  if (++mLearnX <= WorldSize) return;
  mLearnX = -WorldSize;
  if (++mLearnZ > WorldSize) {
    mLearnActive = false;
    DebugLogWrite(DEBUG_QUEUE, "%s", "TerrainQueueLearn: the world is learnt");
  }
}

// This turn's queries of the cells a whole-world job waits for: ahead of the learning, as many as
// MaxQueries allows.
void WholeTurn(void) {
  static const char *const name = "TerrainQueueWhole";
  if (!TerrainWholeWorldWanted()) {
    mWholeActive = false;
    return;
  }
  if (!mWholeActive) {
    // A new pass only when the last one's queries are over: a cell still unknown then was lost.
    if (TerrainWholeWorldUnknown() == 0 || TerrainCallbackGetCount(CALLBACK_QUERY) != 0 ||
        mTerrainCellQueue.Count != 0) {
      return;
    }
    mWholeActive = true;
    mWholeX = -WorldSize;
    mWholeZ = -WorldSize;
  }
  int skips = 0;
  while (mWholeActive && TerrainCallbackGetCount(CALLBACK_QUERY) < mSettings.MaxQueries &&
         skips < kWholeSkipsPerTurn) {
    const int x = mWholeX, z = mWholeZ;
    if (++mWholeX > WorldSize) {
      mWholeX = -WorldSize;
      if (++mWholeZ > WorldSize) mWholeActive = false;
    }
    if (TerrainCacheGetCellXIndex(x, z) != -1 || QueueCellFind(x, z) != nullptr ||
        QueueCellPending(x, z)) {
      ++skips;
      continue;
    }
    if (QueueQuerySend(name, x, z) != 0) {
      // The same cell again next turn.
      mWholeX = x, mWholeZ = z, mWholeActive = true;
      return;
    }
  }
}

// This turn's learning queries, within its share and the MaxQueries outstanding in all. A cell
// queued or already being queried is left to that query, but stays queued whoever's area it was.
void LearnTurn(void) {
  static const char *const name = "TerrainQueueLearn";
  // A user waits for the whole world: its cells go first.
  if (!LearnRunning() || TerrainWholeWorldWanted()) return;
  const size_t share = static_cast<size_t>(LearnShare());
  int skips = 0;
  while (mLearnActive && mLearnPending.size() < share &&
         TerrainCallbackGetCount(CALLBACK_QUERY) < mSettings.MaxQueries) {
    const int x = mLearnX, z = mLearnZ;
    const uint64_t key = QueueCellKey(x, z);
    STRUCT_TERRAIN_QUEUE_CELL *queued = QueueCellFind(x, z);
    if (queued != nullptr || QueueCellPending(x, z)) {
      // A queued cell the cache holds is dropped unqueried: only a verification reads it again.
      if (queued != nullptr) {
        queued->AreaOnly = false;
        queued->Requery = true;
        mVerifyCells.insert(key);
      }
      LearnCursorAdvance();
      if (++skips >= kLearnSkipsPerTurn) return;
      continue;
    }
    // The answer replaces whatever the cache holds there: the whole truth about the cell.
    const bool verifying = mVerifyCells.count(key) != 0;
    mVerifyCells.insert(key);
    if (QueueQuerySend(name, x, z) != 0) {
      if (!verifying) mVerifyCells.erase(key);
      return;  // the same cell again next turn
    }
    mLearnPending.push_back(key);
    LearnCursorAdvance();
  }
}

// One more (delta 1) or one fewer (-1) user's area holds cell (x, z). A cell no area holds any
// longer leaves the queue when nothing else queued it; a newly held one is queued unless the
// cache holds it or its query is on its way.
void AreaCellHold(int x, int z, int delta) {
  const uint64_t key = QueueCellKey(x, z);
  int &users = mAreaCellUsers[key];
  users += delta;
  STRUCT_TERRAIN_QUEUE_CELL *queued = QueueCellFind(x, z);
  if (users <= 0) {
    mAreaCellUsers.erase(key);
    if (queued != nullptr && queued->AreaOnly) QueueCellRemove(queued);
    return;
  }
  if (delta > 0 && queued == nullptr && TerrainCacheGetCellXIndex(x, z) == -1 &&
      !QueueCellPending(x, z)) {
    QueueCellInsert(x, z, false, false, true);
  }
}

// Every cell of the area around (x, z) inside the world, as TerrainQueueAddArea orders them.
template <typename F>
void AreaCellsEach(int x, int z, F each) {
  for (int cz = z - 2; cz <= z + 1; ++cz) {
    if (!TerrainWithinObjectBoundaries(cz)) continue;
    for (int cx = x - 2; cx <= x + 1; ++cx) {
      if (TerrainWithinObjectBoundaries(cx)) each(cx, cz);
    }
  }
}

void AreaRelease(int session) {
  const auto found = mUserAreas.find(session);
  if (found == mUserAreas.end()) return;
  const std::pair<int32_t, int32_t> centre = found->second;
  mUserAreas.erase(found);
  AreaCellsEach(centre.first, centre.second, [](int cx, int cz) { AreaCellHold(cx, cz, -1); });
}

}  // namespace

bool TerrainQueueFindCell(int x, int z) {
  DebugLogWrite(DEBUG_QUEUE, "%s %d %d", "TerrainQueueFindCell", x, z);
  return QueueCellFind(x, z) != nullptr;
}

void TerrainQueueAddCell(int x, int z, bool priority) {
  DebugLogWrite(DEBUG_QUEUE, "%s%s %d %d", "TerrainQueueAddCell", priority ? " Priority" : "", x,
                z);
  STRUCT_TERRAIN_QUEUE_CELL *queued = QueueCellFind(x, z);
  if (queued == nullptr) {
    QueueCellInsert(x, z, priority, false);
    return;
  }
  queued->AreaOnly = false;
  // A user waits on this cell: it goes before the rest, where it stood.
  if (!priority) {
    QueueCellForeground(queued);
  } else if (queued != mTerrainCellQueue.Head) {
    const bool requery = queued->Requery;
    QueueCellRemove(queued);
    QueueCellInsert(x, z, true, requery);
  }
}

void TerrainQueueRequeryCell(int x, int z) {
  DebugLogWrite(DEBUG_QUEUE, "%s %d %d", "TerrainQueueRequeryCell", x, z);
  // The cache keeps what it holds until the answer begins: commands and events in between
  // still see the corner's marker.
  mVerifyCells.insert(QueueCellKey(x, z));
  STRUCT_TERRAIN_QUEUE_CELL *queued = QueueCellFind(x, z);
  if (queued != nullptr) {
    queued->Requery = true;
    queued->AreaOnly = false;
    QueueCellForeground(queued);
  } else {
    QueueCellInsert(x, z, false, true);
  }
}

void TerrainQueueAddArea(int x, int z) {
  DebugLogWrite(DEBUG_QUEUE, "%s %d %d", "TerrainQueueAddArea", x, z);
  AreaCellsEach(x, z, [](int cx, int cz) { TerrainQueueAddCell(cx, cz, false); });
}

void TerrainQueueAddUserArea(int session, int x, int z) {
  DebugLogWrite(DEBUG_QUEUE, "%s %d %d %d", "TerrainQueueAddUserArea", session, x, z);
  // The new area is held before the old one is let go: cells both share never leave the queue.
  AreaCellsEach(x, z, [](int cx, int cz) { AreaCellHold(cx, cz, 1); });
  AreaRelease(session);
  mUserAreas[session] = {x, z};
}

void TerrainQueueUserLeft(int session) {
  DebugLogWrite(DEBUG_QUEUE, "%s %d", "TerrainQueueUserLeft", session);
  AreaRelease(session);
  TerrainWholeWorldCancel(session);
  TerrainProgressEnd(session);
}

void TerrainQueueUserAreasForget(void) {
  DebugLogWrite(DEBUG_QUEUE, "%s", "TerrainQueueUserAreasForget");
  mUserAreas.clear();
  mAreaCellUsers.clear();
}

void TerrainQueueLearnStart(void) {
  DebugLogWrite(DEBUG_QUEUE, "%s", "TerrainQueueLearnStart");
  mLearnActive = true;
  mLearnX = -WorldSize;
  mLearnZ = -WorldSize;
  mLearnPending.clear();
}

bool TerrainQueueLearning(void) {
  if (TerrainWholeWorldWanted()) return true;
  if (!mSettings.LearnWorld) return false;
  LearnPendingPrune();
  return mLearnActive || !mLearnPending.empty();
}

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
  mSweepActive = true;
  mSweepX = INT32_MIN;
  mSweepZ = -WorldSize;
  SweepFeed();
  return true;
}

void TerrainQueryQueueProcess(void) {
  LearnPendingPrune();
  QueueProcessTurn();
  WholeTurn();
  LearnTurn();
  // The turn may have left nothing to do: a sweep due then starts at once, and a running one
  // feeds the queue, so the bot is never seen idle while a sweep is due or under way.
  if (!TerrainQueueSweep()) SweepFeed();
  TerrainWholeWorldTurn();
  TerrainProgressProcess();
}

void TerrainQueueFree(void) {
  DebugLogWrite(DEBUG_QUEUE, "%s", "TerrainQueueFree");
  mTerrainCellQueue.Clear();
  mSweepFirst = nullptr;
  mQueuedCells.clear();
  mVerifyCells.clear();
  mSweepDue = false;
  mSweepActive = false;
  TerrainQueueUserAreasForget();
  mLearnActive = false;
  mLearnPending.clear();
  mWholeActive = false;
  TerrainWholeWorldClear();
  TerrainProgressClear();
}
