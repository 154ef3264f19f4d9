// The cell store: rows, lookup by linear scan and by halving, insertion order and growth steps,
// and the index of markers by global number that the cell writers keep.
#include "terrain/cache_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "log/log.h"
#include "log/message_queue.h"
#include "terrain/cell.h"
#include "terrain/marker_index.h"
#include "terrain/selection.h"
#include "tests/support/bot_reset.h"
#include "tests/support/temp_folder.h"

namespace {

class CacheStoreTest : public ::testing::Test {
 protected:
  void Build(int worldSize) {
    TerrainCacheInitStore(worldSize);
  }
  void SetUp() override {
    tolvane_test::BotStateReset();
    Build(10);
  }
  void TearDown() override { tolvane_test::BotStateReset(); }
  static STRUCT_TERRAIN_CACHE_Z &Row(int z) { return mTerrainCache.Get(z); }
  // Stores a marker of global number id at corner (x, z), or empties the corner for id 0.
  static void Store(int x, int z, uint32_t id) {
    if (id == 0) {
      TerrainCacheCellClear(x, z);
      return;
    }
    STRUCT_TERRAIN_MARKER marker{};
    marker.CellX = x;
    marker.CellZ = z;
    marker.CellID = 1;
    marker.GlobalID = id;
    ASSERT_NE(TerrainCacheCellSet(&marker, TerrainCacheGetCellXIndex(x, z)), -1);
  }
  // The corner TerrainCacheMarkerFind gives for id, or (kNone, kNone).
  static std::pair<int, int> Found(uint32_t id) {
    int x = kNone, z = kNone;
    if (!TerrainCacheMarkerFind(id, &x, &z)) return {kNone, kNone};
    return {x, z};
  }
  static constexpr int kNone = 9999;
};

// Each step stores a number at a corner (0: empties the corner); then one number is looked up.
TEST_F(CacheStoreTest, IndexByGlobalNumberFollowsStoresReplacementsMovesAndClears) {
  const int n = kNone;
  const struct Step {
    const char *what;
    int x, z;
    uint32_t store;
    uint32_t look;
    int foundX, foundZ;
  } steps[] = {
      {"stored", 1, 1, 10, 10, 1, 1},
      {"replaced by another number", 1, 1, 11, 10, n, n},
      {"the replacement", 2, 1, 10, 11, 1, 1},
      {"stored again elsewhere, the older corner unchanged", 3, 1, 10, 10, 3, 1},
      {"the older corner emptied", 2, 1, 0, 10, 3, 1},
      {"the newer corner emptied", 3, 1, 0, 10, n, n},
      {"emptied where it is", 1, 1, 0, 11, n, n},
      {"the highest number on the world's corner", -300, 300, 0xFFFFFFFFu, 0xFFFFFFFFu, -300, 300},
      {"number 0", 5, 5, 0, 0, n, n},
      {"a number never stored", 6, 6, 12, 13, n, n},
  };
  Build(300);
  for (const Step &step : steps) {
    Store(step.x, step.z, step.store);
    EXPECT_EQ(Found(step.look), std::make_pair(step.foundX, step.foundZ)) << step.what;
  }
}

// The world's markers are counted as the cells change, in all and by owner, the edge row and
// column included and the row beyond the world left out; a whole-world selection takes those
// counts and agrees with a walk of the cells.
TEST_F(CacheStoreTest, WorldMarkersAreKeptByOwner) {
  auto put = [](int x, int z, int owner) {
    STRUCT_TERRAIN_MARKER marker{};
    marker.CellX = x;
    marker.CellZ = z;
    marker.CellID = owner == 0 ? 0 : 1;
    marker.Owner = owner;
    marker.GlobalID = static_cast<uint32_t>(1000 + x * 100 + z);
    ASSERT_NE(TerrainCacheCellSet(&marker, TerrainCacheGetCellXIndex(x, z)), -1);
  };
  const struct Step {
    const char *what;
    int x, z, owner;  // owner 0 empties the corner
    int all, of7, of8;
  } steps[] = {
      {"a marker of 7", 0, 0, 7, 1, 1, 0},
      {"on the edge row", 3, 10, 7, 2, 2, 0},
      {"on the edge column", -10, 4, 8, 3, 2, 1},
      {"the row beyond the world", 2, 11, 8, 3, 2, 1},
      {"a corner taken over by 8", 0, 0, 8, 3, 1, 2},
      {"emptied", 3, 10, 0, 2, 0, 2},
  };
  for (const Step &step : steps) {
    put(step.x, step.z, step.owner);
    EXPECT_EQ(TerrainCacheWorldMarkerCount(true, 0), step.all) << step.what;
    EXPECT_EQ(TerrainCacheWorldMarkerCount(false, 7), step.of7) << step.what;
    EXPECT_EQ(TerrainCacheWorldMarkerCount(false, 8), step.of8) << step.what;
    for (const bool any : {true, false}) {
      TERRAIN_SELECTION world = TerrainSelectionMake(-10, 11, -10, 10, 8, any);
      int walked = 0;
      TerrainSelectionWalk(&world, INT_MAX, INT64_MAX, [&walked](int, int) { ++walked; });
      EXPECT_EQ(TerrainSelectionCount(TerrainSelectionMake(-10, 11, -10, 10, 8, any)), walked)
          << step.what;
    }
  }
  TerrainCacheFreeStore();
  EXPECT_EQ(TerrainCacheWorldMarkerCount(true, 0), 0);
  EXPECT_EQ(TerrainCacheWorldMarkerCount(false, 8), 0);
}

// Random stores, replacements, moves and clears against a model, at loads where probes run
// through clusters of colliding numbers, through every doubling from the first table to thousands
// of slots; each deletion must leave every other number findable.
TEST_F(CacheStoreTest, IndexByGlobalNumberAgreesWithAModelThroughGrowthAndDeletion) {
  Build(300);
  std::map<std::pair<int, int>, uint32_t> cells;         // corner -> number stored there
  std::map<uint32_t, std::pair<int, int>> lastStoredAt;  // number -> where it was last stored
  const size_t emptyBytes = TerrainCacheMemoryBytes();
  uint32_t state = 12345;
  auto next = [&state](uint32_t range) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % range;
  };
  auto held = [&](uint32_t id) {
    const auto at = lastStoredAt.find(id);
    if (at == lastStoredAt.end() || cells[at->second] != id) return std::make_pair(kNone, kNone);
    return at->second;
  };
  size_t mostHeld = 0;
  for (int op = 0; op < 12000; ++op) {
    const int x = static_cast<int>(next(80)) - 40, z = static_cast<int>(next(80)) - 40;
    // A third of the steps empty a corner; numbers repeat, so stores also move and replace.
    const uint32_t id = next(3) == 0 ? 0 : 1 + next(4000);
    Store(x, z, id);
    cells[{x, z}] = id;
    if (id != 0) lastStoredAt[id] = {x, z};
    if (id != 0) ASSERT_EQ(Found(id), std::make_pair(x, z)) << "step " << op;
    if (op % 200 != 199) continue;
    size_t count = 0;
    for (uint32_t k = 1; k <= 4000; ++k) {
      const std::pair<int, int> expected = held(k);
      ASSERT_EQ(Found(k), expected) << "number " << k << " after step " << op;
      if (expected.first != kNone) ++count;
    }
    EXPECT_EQ(TerrainMarkerIndexCount(), count) << "after step " << op;
    mostHeld = std::max(mostHeld, count);
  }
  EXPECT_GT(mostHeld, 1000u);
  // At most three quarters of the slots are in use, and the table is counted.
  EXPECT_GE(TerrainCacheMemoryBytes() - emptyBytes, 12 * mostHeld * 4 / 3);
  Build(300);
  EXPECT_EQ(TerrainMarkerIndexCount(), 0u);
  EXPECT_EQ(TerrainCacheMemoryBytes(), emptyBytes);
}

// The memory figure counts every part a marker takes: its share of a pool chunk, its slot in the
// row, its entry in the index by global number; a rebuilt store is back to its rows.
TEST_F(CacheStoreTest, MemoryCountsChunksRowSlotsAndTheIndex) {
  Build(300);
  const size_t empty = TerrainCacheMemoryBytes();
  EXPECT_GE(empty, static_cast<size_t>(mTerrainCache.AllocatedBytes));
  const size_t perMarker = sizeof(STRUCT_TERRAIN_CACHE_X) + sizeof(void *) + 24;
  const int markers = 60000;
  for (int k = 0; k < markers; ++k) {
    STRUCT_TERRAIN_MARKER marker{};
    marker.CellX = k % 600 - 300;
    marker.CellZ = k / 600 - 50;
    marker.CellID = 1;
    marker.GlobalID = static_cast<uint32_t>(k + 1);
    ASSERT_NE(TerrainCacheCellSet(&marker, -1), -1);
  }
  const size_t full = TerrainCacheMemoryBytes();
  EXPECT_GE(full - empty, markers * perMarker);
  EXPECT_LE(full - empty, markers * 2 * perMarker);
  Build(300);
  EXPECT_EQ(TerrainCacheMemoryBytes(), empty);
}

TEST_F(CacheStoreTest, WorldOfSizeZeroHasRowsZeroAndOne) {
  Build(0);
  EXPECT_EQ(mTerrainCache.Low, 0);
  EXPECT_EQ(mTerrainCache.High, 1);
  EXPECT_TRUE(TerrainWithinObjectBoundaries(0));
  EXPECT_FALSE(TerrainWithinObjectBoundaries(1));
  EXPECT_FALSE(TerrainWithinObjectBoundaries(-1));

  // Row 1 lies outside the world yet is part of the store.
  EXPECT_EQ(TerrainCacheAddNewCell(4, 1), 0);
  EXPECT_EQ(TerrainCacheGetCellXIndex(4, 1), 0);
  EXPECT_EQ(TerrainCacheAddNewCell(4, 2), -1);
  EXPECT_EQ(TerrainCacheAddNewCell(4, -1), -1);
  EXPECT_EQ(TerrainCacheGetCellXIndex(4, 2), -1);
  EXPECT_EQ(mCellTotal, 1);
}

TEST_F(CacheStoreTest, CountTakesTheEdgeRowAndSkipsTheRowBeyondIt) {
  const int rows[] = {-10, 0, 9, 10, 11};
  for (int z : rows) {
    const int index = TerrainCacheAddNewCell(3, z);
    ASSERT_NE(index, -1) << "row " << z;
    TerrainCacheGetCell(index, z)->CellID = 7;
  }
  // A known cell without a marker is not counted either.
  ASSERT_NE(TerrainCacheAddNewCell(4, 0), -1);
  EXPECT_EQ(TerrainCacheGetCount(), 4);
}

TEST_F(CacheStoreTest, LinearAndHalvingSearchesAgree) {
  // Cells at even X 0, 2, 4, ...: every odd x, and x below or above the row, is absent.
  for (int cells : {1, 2, 14, 15, 16, 31, 64}) {
    Build(10);
    for (int k = 0; k < cells; ++k) ASSERT_EQ(TerrainCacheAddNewCell(2 * k, 3), k);
    ASSERT_EQ(Row(3).cellCount, cells);
    for (int x = -2; x <= 2 * cells + 1; ++x) {
      const int expected = (x >= 0 && x % 2 == 0 && x / 2 < cells) ? x / 2 : -1;
      EXPECT_EQ(TerrainCacheGetCellXIndex(x, 3), expected) << cells << " cells, x " << x;
    }
  }
}

TEST_F(CacheStoreTest, InsertionKeepsRowsSortedAndCountsNewCellsOnly) {
  EXPECT_EQ(TerrainCacheAddNewCell(5, 2), 0);
  EXPECT_EQ(TerrainCacheAddNewCell(1, 2), 0);
  EXPECT_EQ(TerrainCacheAddNewCell(3, 2), 1);
  ASSERT_EQ(Row(2).cellCount, 3);
  EXPECT_EQ(TerrainCacheGetCell(0, 2)->CoordX, 1);
  EXPECT_EQ(TerrainCacheGetCell(1, 2)->CoordX, 3);
  EXPECT_EQ(TerrainCacheGetCell(2, 2)->CoordX, 5);
  EXPECT_EQ(mCellTotal, 3);

  // An X already in the row hands back its index and creates nothing.
  EXPECT_EQ(TerrainCacheAddNewCell(3, 2), 1);
  EXPECT_EQ(Row(2).cellCount, 3);
  EXPECT_EQ(mCellTotal, 3);

  // New cells are known cells without a marker.
  const STRUCT_TERRAIN_CACHE_X *cell = TerrainCacheGetCell(1, 2);
  EXPECT_FALSE(cell->Valid);
  EXPECT_EQ(cell->CellID, 0);
  EXPECT_EQ(cell->GlobalID, 0u);
}

TEST_F(CacheStoreTest, RowSlotsDoubleOnAppendAndGrowByOneOnInsert) {
  for (int k = 0; k < 64; ++k) TerrainCacheAddNewCell(10 * k, 0);
  EXPECT_EQ(Row(0).XCells.High, 64);
  TerrainCacheAddNewCell(10 * 64, 0);  // the 65th cell, index 64
  EXPECT_EQ(Row(0).XCells.High, 128);
  for (int k = 65; k < 128; ++k) TerrainCacheAddNewCell(10 * k, 0);
  EXPECT_EQ(Row(0).XCells.High, 128);
  EXPECT_EQ(TerrainCacheAddNewCell(10 * 128, 0), 128);  // the 129th
  EXPECT_EQ(Row(0).XCells.High, 256);

  // A cell between two others moves the rest up and adds exactly one slot.
  EXPECT_EQ(TerrainCacheAddNewCell(5, 0), 1);
  EXPECT_EQ(Row(0).XCells.High, 257);
  EXPECT_EQ(Row(0).cellCount, 130);
  EXPECT_EQ(TerrainCacheGetCellXIndex(10, 0), 2);
  EXPECT_EQ(TerrainCacheGetCellXIndex(10 * 128, 0), 129);
}

TEST_F(CacheStoreTest, RebuildStartsEmpty) {
  TerrainCacheAddNewCell(1, 1);
  TerrainCacheInitStore(10);
  EXPECT_EQ(mCellTotal, 0);
  EXPECT_EQ(Row(1).cellCount, 0);
  EXPECT_EQ(Row(1).XCells.AllocatedBytes, 0);
  EXPECT_EQ(TerrainCacheGetCellXIndex(1, 1), -1);
}

TEST_F(CacheStoreTest, StoreWithoutRowsHoldsNoCell) {
  TerrainCacheFreeStore();
  EXPECT_EQ(mTerrainCache.AllocatedBytes, 0);
  EXPECT_FALSE(TerrainCacheRowInStore(0));
  EXPECT_EQ(TerrainCacheGetCellXIndex(0, 0), -1);
  EXPECT_EQ(TerrainCacheAddNewCell(0, 0), -1);
  EXPECT_EQ(TerrainCacheGetCount(), 0);  // a world-attributes event after shutdown recounts
  TerrainCacheFreeStore();  // a second release is harmless
}

TEST_F(CacheStoreTest, ContainerErrorDuringInsertionIsReportedAndLeavesTheRow) {
  TerrainCacheAddNewCell(1, 4);
  TerrainCacheAddNewCell(3, 4);
  // A row claiming more cells than it has slots makes the container raise its error.
  Row(4).cellCount = 1000;
  mMessageQueue.Clear();
  EXPECT_EQ(TerrainCacheAddNewCell(2, 4), -1);
  Row(4).cellCount = 2;

  ASSERT_EQ(mMessageQueue.Count, 1);
  EXPECT_STREQ(mMessageQueue.Tail->Text, "Tolvane:\tWHALES >_<");
  EXPECT_EQ(mMessageQueue.Tail->Session, 0);
  EXPECT_EQ(mCellTotal, 2);
  EXPECT_EQ(TerrainCacheGetCellXIndex(3, 4), 1);
}

TEST_F(CacheStoreTest, LookupPropagatesTheContainerError) {
  TerrainCacheAddNewCell(1, 4);
  Row(4).cellCount = 1000;
  EXPECT_THROW(TerrainCacheGetCellXIndex(2, 4), std::out_of_range);
  Row(4).cellCount = 1;
}

// The debug log's lines, written to "debug.log" in a fresh working folder.
std::vector<std::string> DebugLines(unsigned mask, void (*work)()) {
  tolvane_test::TempFolder folder("cache_store");
  EXPECT_FALSE(folder.Path().empty());
  EXPECT_TRUE(folder.Enter());
  mSettings.DebugMask = mask;
  work();
  mSettings.DebugMask = 0;
  std::vector<std::string> lines = tolvane_test::FileLines("debug.log");
  EXPECT_TRUE(folder.Leave());
  return lines;
}

TEST(CacheStoreLogTest, StoreWritesItsLinesUnderCacheOnly) {
  const std::vector<std::string> lines = DebugLines(1u << DEBUG_CACHE, [] {
    TerrainCacheInitStore(2);
    TerrainCacheAddNewCell(1, 1);
    TerrainCacheFreeStore();
    TerrainCacheFreeStore();  // no rows left: not a line
  });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "TerrainCacheInitStore");
  EXPECT_EQ(lines.back(), "TerrainCacheFreeStore");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "TerrainCacheAddNewCell: [INIT] bounds = [0, 64]"),
            lines.end());

  const std::vector<std::string> none = DebugLines(~(1u << DEBUG_CACHE), [] {
    TerrainCacheInitStore(2);
    TerrainCacheAddNewCell(1, 1);
    TerrainCacheFreeStore();
  });
  EXPECT_TRUE(none.empty());
}

TEST(CacheStoreLogTest, RowsUpTo14CellsAreScannedAndLongerOnesHalved) {
  TerrainCacheInitStore(2);
  for (int k = 0; k < 14; ++k) TerrainCacheAddNewCell(2 * k, 0);
  for (int k = 0; k < 15; ++k) TerrainCacheAddNewCell(2 * k, 1);
  const std::vector<std::string> lines = DebugLines(1u << DEBUG_CACHE, [] {
    TerrainCacheGetCellXIndex(5, 0);   // the scan stops at the first X above 5
    TerrainCacheGetCellXIndex(4, 0);   // and at the X it looks for
    TerrainCacheGetCellXIndex(5, 1);   // halving visits without a line per cell
    TerrainCacheGetCellXIndex(26, 1);
  });
  TerrainCacheFreeStore();
  std::vector<std::string> visits;
  for (const std::string &line : lines) {
    if (line.find(".XCells[") != std::string::npos) visits.push_back(line);
  }
  const std::string prefix = "TerrainCacheGetCellXIndex: mTerrainCache[0].XCells[";
  EXPECT_EQ(visits, (std::vector<std::string>{
                        prefix + "0].CoordX = 0", prefix + "1].CoordX = 2", prefix + "2].CoordX = 4",
                        prefix + "3].CoordX = 6", prefix + "0].CoordX = 0", prefix + "1].CoordX = 2",
                        prefix + "2].CoordX = 4"}));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "TerrainCacheGetCellXIndex: return 13"),
            lines.end());
}

}  // namespace
