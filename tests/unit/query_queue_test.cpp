// The cell query queue: order of insertion, the blocks it queues, and the queries the world
// receives each turn, paced by the registry.
#include "terrain/requests/query_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "sdk/local/local_world.h"
#include "terrain/cache_store.h"
#include "terrain/cell.h"
#include "terrain/requests/registry.h"
#include "tests/support/bot_reset.h"
#include "tests/support/bot_world.h"
#include "vw_sdk.h"

namespace {

typedef std::vector<std::pair<int, int>> Cells;

// The bot in a world of size 10 where it is caretaker, with an empty cache.
class QueryQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tolvane_test::BotStateReset();
    ClockSetSource(LocalClockNow);
    mSettings.DebugMask = 0;
    mSettings.MaxQueries = 5;
    ASSERT_NO_FATAL_FAILURE(tolvane_test::DemoWorldMake({}));
    ASSERT_NO_FATAL_FAILURE(tolvane_test::DemoBotEnter());
    vw_wait(0);
    BuildCache(10);
    LocalJournalStart();
  }
  void TearDown() override { tolvane_test::BotStateReset(); }

  static void BuildCache(int worldSize) {
    TerrainCacheInitStore(worldSize);
  }

  static Cells Queued() {
    Cells cells;
    for (const STRUCT_TERRAIN_QUEUE_CELL *c = mTerrainCellQueue.Head; c != nullptr; c = c->next)
      cells.emplace_back(c->CellX, c->CellZ);
    return cells;
  }

  static Cells Pending() {
    Cells cells;
    for (const STRUCT_TERRAIN_CALLBACK *e = mTerrainCallbacks.Head; e != nullptr; e = e->next) {
      if (e->Type == CALLBACK_QUERY) cells.emplace_back(e->CellX, e->CellZ);
    }
    return cells;
  }

  // Queries sent since the journal last started: each sets attribute 228 once.
  static int QueriesSent() {
    const std::vector<std::string> journal = LocalJournal();
    const int sent = static_cast<int>(std::count(journal.begin(), journal.end(), "228"));
    LocalJournalStart();
    return sent;
  }

  static void Queue(const Cells &cells) {
    for (const auto &c : cells) TerrainQueueAddCell(c.first, c.second, false);
  }
};

TEST_F(QueryQueueTest, AtMostMaxQueriesWaitForTheirAnswer) {
  for (int x = 0; x < 10; ++x) TerrainQueueAddCell(x, 1, false);
  TerrainQueryQueueProcess();
  EXPECT_EQ(QueriesSent(), 5);
  EXPECT_EQ(Pending(), (Cells{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}));
  EXPECT_EQ(Queued(), (Cells{{5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}}));

  vw_wait(50);
  TerrainQueryQueueProcess();
  EXPECT_EQ(QueriesSent(), 0);

  // One answer makes room for one more query.
  TerrainCallbackRemoveRaw(2, 1, CALLBACK_QUERY);
  TerrainQueryQueueProcess();
  EXPECT_EQ(QueriesSent(), 1);
  EXPECT_EQ(Queued(), (Cells{{6, 1}, {7, 1}, {8, 1}, {9, 1}}));

  // A sent cell has left the queue for good and may be queued again.
  EXPECT_FALSE(TerrainQueueFindCell(0, 1));
  TerrainQueueAddCell(0, 1, false);
  EXPECT_EQ(Queued().back(), std::make_pair(0, 1));
}

TEST_F(QueryQueueTest, CellsTheCacheHoldsAreDroppedButUseTheTurn) {
  ASSERT_NE(TerrainCacheAddNewCell(0, 0), -1);
  ASSERT_NE(TerrainCacheAddNewCell(1, 0), -1);
  for (int x = 0; x < 7; ++x) TerrainQueueAddCell(x, 0, false);
  TerrainQueryQueueProcess();
  EXPECT_EQ(Pending(), (Cells{{2, 0}, {3, 0}, {4, 0}}));
  EXPECT_EQ(Queued(), (Cells{{5, 0}, {6, 0}}));
  EXPECT_FALSE(TerrainQueueFindCell(0, 0));
}

TEST_F(QueryQueueTest, ACellWhoseQueryIsPendingHoldsTheHead) {
  TerrainCallbackSetRaw(0, CALLBACK_QUERY, 1, 1, false, false, 0, 0);
  Queue({{1, 1}, {2, 2}});
  TerrainQueryQueueProcess();
  EXPECT_EQ(QueriesSent(), 0);
  EXPECT_EQ(Queued(), (Cells{{1, 1}, {2, 2}}));
}

TEST_F(QueryQueueTest, EachCellIsQueuedOnceAndPriorityGoesFirst) {
  TerrainQueueAddCell(1, 1, false);
  TerrainQueueAddCell(2, 2, false);
  TerrainQueueAddCell(3, 3, false);
  TerrainQueueAddCell(1, 1, false);  // already queued: stays where it is
  EXPECT_EQ(Queued(), (Cells{{1, 1}, {2, 2}, {3, 3}}));
  TerrainQueueAddCell(3, 3, true);  // already queued: a user waits on it, so it goes first
  EXPECT_EQ(Queued(), (Cells{{3, 3}, {1, 1}, {2, 2}}));
  TerrainQueueAddCell(3, 3, true);
  TerrainQueueAddCell(-3, 3, true);
  EXPECT_EQ(Queued(), (Cells{{-3, 3}, {3, 3}, {1, 1}, {2, 2}}));
  EXPECT_TRUE(TerrainQueueFindCell(-3, 3));
  EXPECT_FALSE(TerrainQueueFindCell(3, -3));
}

TEST_F(QueryQueueTest, AnAreaIsTheBlockAroundTheUserInsideTheWorld) {
  const struct {
    int x, z;
    std::vector<int> xs, zs;
  } cases[] = {
      {0, 0, {-2, -1, 0, 1}, {-2, -1, 0, 1}},
      {10, 10, {8, 9, 10}, {8, 9, 10}},
      {-10, 3, {-10, -9}, {1, 2, 3, 4}},
      {4, -11, {2, 3, 4, 5}, {-10}},
  };
  for (const auto &c : cases) {
    Cells expected;
    for (int z : c.zs) {
      for (int x : c.xs) expected.emplace_back(x, z);
    }
    TerrainQueueAddArea(c.x, c.z);
    EXPECT_EQ(Queued(), expected) << "around " << c.x << ", " << c.z;
    TerrainQueueFree();
  }
}

TEST_F(QueryQueueTest, WholeWorldAndRemainingCellsGoInTheirOrders) {
  TerrainCacheFreeStore();
  BuildCache(2);
  TerrainQueueAddAllCells();
  ASSERT_EQ(mTerrainCellQueue.Count, 16);
  EXPECT_EQ(Queued()[1], std::make_pair(-1, -2));  // row by row
  EXPECT_EQ(Queued().back(), std::make_pair(1, 1));
  TerrainQueueFree();
  EXPECT_FALSE(TerrainQueueFindCell(-2, -2));

  ASSERT_NE(TerrainCacheAddNewCell(-2, -1), -1);
  TerrainQueueAddRemainingCells();
  ASSERT_EQ(mTerrainCellQueue.Count, 15);
  const Cells queued = Queued();
  EXPECT_EQ(Cells(queued.begin(), queued.begin() + 4),
            (Cells{{-2, -2}, {-2, 0}, {-2, 1}, {-1, -2}}));  // column by column
}

TEST_F(QueryQueueTest, TheQueryCarriesTheCellInSixteenBitHalves) {
  const struct {
    int x, z;
    uint32_t bits;
  } cases[] = {{-1, 2, 0xFFFF0002u}, {3, -4, 0x0003FFFCu}, {-10, -10, 0xFFF6FFF6u}};
  for (const auto &c : cases) {
    vw_bool_set(VW_CELL_COMBINE, 1);
    TerrainQueueAddCell(c.x, c.z, false);
    TerrainQueryQueueProcess();
    EXPECT_EQ(static_cast<uint32_t>(vw_int(VW_CELL_ITERATOR)), c.bits) << c.x << ", " << c.z;
    EXPECT_EQ(vw_bool(VW_CELL_COMBINE), 0);
    EXPECT_EQ(Pending().back(), std::make_pair(c.x, c.z));
  }
}

TEST_F(QueryQueueTest, ARefusedQueryGoesBehindEveryQueuedCell) {
  Queue({{1, 1}, {2, 2}, {3, 3}});
  LocalFaultRequest(LOCAL_REQUEST_CELL_QUERY, 1, VW_RC_REFUSED);
  TerrainQueryQueueProcess();
  EXPECT_TRUE(Pending().empty());
  EXPECT_EQ(Queued(), (Cells{{2, 2}, {3, 3}, {1, 1}}));
  TerrainQueryQueueProcess();
  EXPECT_EQ(Pending(), (Cells{{2, 2}, {3, 3}, {1, 1}}));
}

TEST_F(QueryQueueTest, ARequeriedCellIsAskedForThoughTheCacheHoldsIt) {
  STRUCT_TERRAIN_MARKER marker;
  TerrainCacheMarkerDefine(&marker, 1000, 40, 1000, 6, "2", "", 100, 1, 66u);
  ASSERT_NE(TerrainCacheCellSet(&marker, -1), -1);
  ASSERT_NE(TerrainCacheAddNewCell(3, 3), -1);
  ASSERT_EQ(mMarkerCount, 1);
  Queue({{1, 1}, {2, 2}});

  TerrainQueueRequeryCell(1, 1);  // already queued: keeps its place
  TerrainQueueRequeryCell(3, 3);
  EXPECT_EQ(Queued(), (Cells{{1, 1}, {2, 2}, {3, 3}}));
  // The cache keeps what it holds until the answer begins.
  TerrainCacheMarkerGet(&marker, 1, 1, -1);
  EXPECT_EQ(marker.CellID, 6);
  EXPECT_EQ(mMarkerCount, 1);
  EXPECT_TRUE(TerrainQueueCellVerifying(1, 1));
  EXPECT_TRUE(TerrainQueueCellVerifying(3, 3));
  EXPECT_FALSE(TerrainQueueCellVerifying(2, 2));

  // A refused re-query is still one when its turn comes again.
  LocalFaultRequest(LOCAL_REQUEST_CELL_QUERY, 1, VW_RC_REFUSED);
  TerrainQueryQueueProcess();
  EXPECT_EQ(Queued(), (Cells{{2, 2}, {3, 3}, {1, 1}}));
  TerrainQueryQueueProcess();
  EXPECT_EQ(Pending(), (Cells{{2, 2}, {3, 3}, {1, 1}}));
  EXPECT_TRUE(Queued().empty());

  // Re-issued once stale, a verification is still one, though the cache holds the cell.
  mTerrainCallbacks.Clear();
  TerrainQueueAddCell(1, 1, false);
  TerrainQueryQueueProcess();
  EXPECT_EQ(Pending(), (Cells{{1, 1}}));
  TerrainQueueCellVerified(1, 1);
  mTerrainCallbacks.Clear();
  TerrainQueueAddCell(1, 1, false);
  TerrainQueryQueueProcess();
  EXPECT_TRUE(Pending().empty());
}

// A sweep verifies every cached cell once, the world's edge row included, but never holds more
// than MaxQueries of them in the queue: the queue does not grow with the cache, and a cell a user
// asks for meanwhile is queried within the turn after it.
TEST_F(QueryQueueTest, ASweepFeedsTheQueueAsItDrains) {
  Cells cached;
  for (int z = -10; z <= 10; z += 2) {
    for (int x = -10; x <= 10; x += 5) {
      ASSERT_NE(TerrainCacheAddNewCell(x, z), -1);
      cached.emplace_back(x, z);
    }
  }
  TerrainQueueSweepDue();
  Cells asked;
  bool userAsked = false;
  for (int turn = 0; turn < 100 && (turn == 0 || !Queued().empty()); ++turn) {
    TerrainQueryQueueProcess();
    EXPECT_LE(mTerrainCellQueue.Count, mSettings.MaxQueries) << "turn " << turn;
    for (const auto &cell : Pending()) {
      asked.push_back(cell);
      TerrainCallbackRemoveRaw(cell.first, cell.second, CALLBACK_QUERY);
      TerrainQueueCellVerified(cell.first, cell.second);
    }
    if (turn == 3) TerrainQueueAddCell(7, 7, false);
    if (turn == 5) userAsked = std::count(asked.begin(), asked.end(), std::make_pair(7, 7)) == 1;
  }
  EXPECT_TRUE(userAsked);
  asked.erase(std::remove(asked.begin(), asked.end(), std::make_pair(7, 7)), asked.end());
  EXPECT_EQ(asked, cached);  // row by row, each once
}

// The sweep is background work: a user's area, a marker event's cell and a verification all go
// ahead of the sweep's queued cells, even one the sweep had already queued.
TEST_F(QueryQueueTest, EverythingElseGoesAheadOfTheSweep) {
  for (int x = -10; x <= 10; ++x) ASSERT_NE(TerrainCacheAddNewCell(x, -10), -1);
  TerrainQueueSweepDue();
  TerrainQueryQueueProcess();  // five sent, five more queued behind them
  for (const auto &cell : Pending()) {
    TerrainCallbackRemoveRaw(cell.first, cell.second, CALLBACK_QUERY);
    TerrainQueueCellVerified(cell.first, cell.second);
  }
  ASSERT_EQ(Queued(), (Cells{{-5, -10}, {-4, -10}, {-3, -10}, {-2, -10}, {-1, -10}}));
  TerrainQueueAddUserArea(7, 0, 5);    // X -2..1, Z 3..6, none of it cached
  TerrainQueueAddCell(9, 9, false);    // a marker event's
  TerrainQueueRequeryCell(-3, -10);    // already queued by the sweep
  Cells expected;
  for (int z = 3; z <= 6; ++z)
    for (int x = -2; x <= 1; ++x) expected.emplace_back(x, z);
  expected.insert(expected.end(), {{9, 9}, {-3, -10}, {-5, -10}, {-4, -10}, {-2, -10},
                                   {-1, -10}});
  EXPECT_EQ(Queued(), expected);
  // The first of the sweep's cells taken over by another need leaves the background in place.
  TerrainQueueRequeryCell(-5, -10);
  TerrainQueueAddCell(8, 8, false);
  expected.insert(expected.end() - 3, {8, 8});
  EXPECT_EQ(Queued(), expected);
}

// A user's moves keep only its latest area queued: a move flood leaves at most one area per user,
// while a cell another user's area, a marker event or a verification also needs stays queued.
TEST_F(QueryQueueTest, OnlyEachUsersLatestAreaStaysQueued) {
  const auto has = [](int x, int z) { return TerrainQueueFindCell(x, z); };
  for (int round = 0; round < 50; ++round) {
    for (int x = -8; x <= 8; ++x) TerrainQueueAddUserArea(7, x, 0);
  }
  EXPECT_EQ(mTerrainCellQueue.Count, 16);  // Alice's last area: X 6..9, Z -2..1
  EXPECT_TRUE(has(9, 1));
  EXPECT_FALSE(has(5, 0));

  TerrainQueueAddUserArea(8, 6, 0);   // Bob's area, X 4..7, overlaps Alice's
  TerrainQueueAddCell(9, -2, false);  // a marker event's
  TerrainQueueRequeryCell(8, -1);
  ASSERT_NE(TerrainCacheAddNewCell(-3, 5), -1);
  TerrainQueueAddUserArea(7, -2, 5);  // Alice moves off; a cell the cache holds is not queued
  EXPECT_FALSE(has(-3, 5));
  EXPECT_TRUE(has(-4, 3));
  EXPECT_TRUE(has(6, 0));
  EXPECT_TRUE(has(9, -2));
  EXPECT_TRUE(has(8, -1));
  EXPECT_FALSE(has(8, 0));
  EXPECT_EQ(mTerrainCellQueue.Count, 15 + 16 + 2);

  TerrainQueueUserLeft(7);
  TerrainQueueUserLeft(8);
  EXPECT_EQ(Queued(), (Cells{{8, -1}, {9, -2}}));

  // A cell of an area whose query is on its way is not queued again to wait behind it.
  TerrainQueueFree();
  TerrainQueueAddUserArea(9, 0, 0);
  TerrainQueryQueueProcess();
  EXPECT_EQ(Pending(), (Cells{{-2, -2}, {-1, -2}, {0, -2}, {1, -2}, {-2, -1}}));
  TerrainQueueAddUserArea(9, 1, 0);
  EXPECT_FALSE(has(0, -2));
  EXPECT_FALSE(has(-2, -1));
  EXPECT_EQ(mTerrainCellQueue.Count, 16 - 3);
}

// The learning walks every cell of the world, the edge row and column included, with all of
// MaxQueries while nothing is queued and at most half (at least 1) while something is, so the
// queued cells keep the rest.
TEST_F(QueryQueueTest, LearningTakesItsShareOfTheQueries) {
  TerrainCacheFreeStore();
  BuildCache(2);
  mSettings.LearnWorld = true;
  TerrainQueueLearnStart();
  for (int x = -2; x <= 2; ++x) TerrainQueueAddCell(x, 2, false);
  const struct {
    int maxQueries, learning, queued;
  } cases[] = {{5, 2, 3}, {4, 2, 2}, {2, 1, 1}, {1, 0, 1}};
  for (const auto &c : cases) {
    mSettings.MaxQueries = c.maxQueries;
    TerrainQueryQueueProcess();
    int learning = 0, queued = 0;
    for (const auto &p : Pending()) (p.second == 2 ? queued : learning)++;
    EXPECT_EQ(learning, c.learning) << "MaxQueries " << c.maxQueries;
    EXPECT_EQ(queued, c.queued) << "MaxQueries " << c.maxQueries;
    mTerrainCallbacks.Clear();
    TerrainQueueFree();
    TerrainQueueLearnStart();
    for (int x = -2; x <= 2; ++x) TerrainQueueAddCell(x, 2, false);
  }
  TerrainQueueFree();
  TerrainQueueLearnStart();
  mSettings.MaxQueries = 5;
  Cells learnt;
  for (int turn = 0; turn < 10 && TerrainQueueLearning(); ++turn) {
    TerrainQueryQueueProcess();
    EXPECT_EQ(Pending().size(), turn < 5 ? 5u : 0u) << "turn " << turn;
    for (const auto &p : Pending()) {
      learnt.push_back(p);
      EXPECT_TRUE(TerrainQueueCellVerifying(p.first, p.second));
    }
    mTerrainCallbacks.Clear();
  }
  EXPECT_FALSE(TerrainQueueLearning());
  ASSERT_EQ(learnt.size(), 25u);
  EXPECT_EQ(learnt[1], std::make_pair(-1, -2));  // row by row
  EXPECT_EQ(learnt.back(), std::make_pair(2, 2));
  mSettings.LearnWorld = false;
}

}  // namespace
