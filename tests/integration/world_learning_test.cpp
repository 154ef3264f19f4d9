// What the bot finds without being told: after a start it reads every cell of the world in the
// background and settles what it finds as it settles a user's edit (only the newest marker of a
// corner stays, a crooked one is put straight, the terrain follows), without starving the users'
// queries; and a marker past the world's last corner is put on the last corner once, instead of
// being moved toward a corner the world refuses for ever.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "terrain/cache.h"
#include "tests/integration/editing_world.h"
#include "tests/support/consistency.h"
#include "util/str.h"
#include "worldsim/core/world.h"

namespace {

using tolvane_test::EditingWorldTest;

class WorldLearningTest : public EditingWorldTest {
 protected:
  // A marker the bot never hears of, as a crash leaves it: its add event is lost. A second of
  // virtual time passes first, so each one is newer than the one before.
  static WORLD_OBJECT Unheard(int session, int x, int y, int z, int yaw = 0) {
    vw_wait(1000);
    LocalFaultEvent(WORLD_EVENT_OBJECT_ADD, 1, LOCAL_FAULT_DROP);
    return Build(session, x, y, z, "3", yaw);
  }

  static std::vector<WORLD_OBJECT> MarkersNear(int x, int z) {
    std::vector<WORLD_OBJECT> found;
    for (const WORLD_OBJECT &o : WorldMarkers()) {
      if (TerrainCoordToCell(o.X, false) == x && TerrainCoordToCell(o.Z, false) == z)
        found.push_back(o);
    }
    return found;
  }

  static std::string CornerText(int x, int z) {
    char *text = TerrainLocationText(x * 1000, z * 1000);
    const std::string result = text != nullptr ? text : "";
    std::free(text);
    return result;
  }
};

// Piles and crooked markers the bot never heard of are found and settled, with nobody asking.
TEST_F(WorldLearningTest, AnUnknownWorldIsLearntAndPutRight) {
  mSettings.LearnWorld = true;
  ASSERT_NO_FATAL_FAILURE(BotEnter());
  const int alice = Enter(101);
  const struct {
    const char *what;
    int x, z;             // the corner
    std::vector<WORLD_OBJECT> built;
    int keeps;            // index into built of the one that must stay
  } cases[] = {
      {"three on a corner", 5, 5,
       {Unheard(alice, 5000, 100, 5000), Unheard(alice, 5000, 300, 5000),
        Unheard(alice, 5000, 200, 5000)},
       2},
      {"off its corner", -6, 4, {Unheard(alice, -6200, 140, 4100)}, 0},
      {"turned", 7, -3, {Unheard(alice, 7000, 160, -3000, 900)}, 0},
      {"an older crooked one under a newer one", 2, 6,
       {Unheard(alice, 2300, 400, 6000), Unheard(alice, 2000, 500, 6000)}, 1},
      {"a newer crooked one over an older one", -3, -7,
       {Unheard(alice, -3000, 600, -7000), Unheard(alice, -3000, 700, -6800)}, 1},
      {"on the world's edge row", -9, 10,
       {Unheard(alice, -9000, 220, 10000), Unheard(alice, -9000, 230, 10000)}, 1},
  };
  ASSERT_GE(tolvane_test::WorldRunUntilQuiet(5000), 0);
  EXPECT_EQ(tolvane_test::ConsistencyCheck(tolvane_test::ConsistencyViewLocal()), "");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<WORLD_OBJECT> left = MarkersNear(c.x, c.z);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].Id, c.built[c.keeps].Id);
    EXPECT_EQ(left[0].X, c.x * 1000);
    EXPECT_EQ(left[0].Z, c.z * 1000);
    EXPECT_EQ(left[0].Yaw, 0);
    EXPECT_EQ(LocalTerrainGet(c.x, c.z).Height, c.built[c.keeps].Y);
  }
  for (int z = -WorldSize; z <= WorldSize; ++z) {
    for (int x = -WorldSize; x <= WorldSize; ++x) ASSERT_NE(Cached(x, z), nullptr) << x << ", " << z;
  }
}

// While a user's cells wait in the queue the learning holds at most half of MaxQueries and the
// user's cells the rest; once nothing waits, the learning takes all of them. A reconnection does
// not start it again.
TEST_F(WorldLearningTest, LearningLeavesTheUsersTheirShare) {
  mSettings.LearnWorld = true;
  ASSERT_NO_FATAL_FAILURE(BotEnter());
  LocalLatencySet(300);  // answers take several turns
  for (int x = -10; x <= 10; ++x) TerrainQueueAddCell(x, 9, false);  // the users' work
  int mostLearning = 0, mostUsers = 0, turns = 0;
  while (mTerrainCellQueue.Count > 0 && turns < 1000) {
    MainLoopTick();
    ++turns;
    int learning = 0, users = 0;
    for (const STRUCT_TERRAIN_CALLBACK *e = mTerrainCallbacks.Head; e != nullptr; e = e->next) {
      if (e->Type == CALLBACK_QUERY) (e->CellZ == 9 ? users : learning)++;
    }
    if (mTerrainCellQueue.Count == 0) break;
    ASSERT_LE(learning, 2) << "turn " << turns;
    mostLearning = std::max(mostLearning, learning);
    mostUsers = std::max(mostUsers, users);
  }
  EXPECT_EQ(mostLearning, 2);
  EXPECT_EQ(mostUsers, 3);

  int mostIdle = 0;
  for (int turn = 0; turn < 20; ++turn) {
    MainLoopTick();
    mostIdle = std::max(mostIdle, TerrainCallbackGetCount(CALLBACK_QUERY));
  }
  EXPECT_EQ(mostIdle, 5);
  for (int x = -10; x <= 10; ++x) EXPECT_NE(Cached(x, 9), nullptr) << x;

  LocalLatencySet(0);
  ASSERT_GE(tolvane_test::WorldRunUntilQuiet(5000), 0);
  const int queries = LocalRequestCount(LOCAL_REQUEST_CELL_QUERY);
  LocalConnectionDrop();
  vw_wait(100);
  LocalConnectionRestore();
  ASSERT_GE(tolvane_test::WorldRunUntilQuiet(5000), 0);
  // The sweep after the reconnection verifies the known cells: every cell, once.
  EXPECT_EQ(LocalRequestCount(LOCAL_REQUEST_CELL_QUERY) - queries, 21 * 21);
}

// A marker nearest to a corner past the world's edge (cells -10..10 here) goes to the last corner
// inside, once: in a minute no further request is made for it, and the statistics stay inside.
TEST_F(WorldLearningTest, AMarkerPastTheLastCornerGoesToTheLastCornerOnce) {
  mSettings.WarnTime = mSettings.DisableTime = 100000;  // Alice edits after each quiet minute
  ASSERT_NO_FATAL_FAILURE(BotEnter());
  const int alice = Enter(101, 9000, 2000);
  const struct {
    int x, z;
    int cornerX, cornerZ;
  } cases[] = {{10600, 2000, 10, 2}, {3000, 10501, 3, 10}, {10999, 10999, 10, 10}};
  const auto requests = [] {
    return LocalRequestCount(LOCAL_REQUEST_OBJECT_CHANGE) +
           LocalRequestCount(LOCAL_REQUEST_CELL_QUERY) + LocalRequestCount(LOCAL_REQUEST_TERRAIN_SET);
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.z));
    Build(alice, c.x, 250, c.z, "4");
    ASSERT_TRUE(Settle());
    const int before = requests();
    for (int turn = 0; turn < 60 * 20; ++turn) MainLoopTick();
    EXPECT_EQ(requests() - before, 0);
    const std::vector<WORLD_OBJECT> left = MarkersNear(c.cornerX, c.cornerZ);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].X, c.cornerX * 1000);
    EXPECT_EQ(left[0].Z, c.cornerZ * 1000);
    EXPECT_EQ(LocalTerrainGet(c.cornerX, c.cornerZ).Height, 250);
  }
  EXPECT_EQ(tolvane_test::ConsistencyCheck(tolvane_test::ConsistencyViewLocal()), "");
  const std::string stats = TerrainCacheGetStats();
  const std::string extents = CornerText(3, 2) + " " + LanguageText(LANG_PHRASES_EXTENTS_TO) +
                              " " + CornerText(10, 10);
  EXPECT_NE(stats.find(extents), std::string::npos) << stats;
}

}  // namespace
