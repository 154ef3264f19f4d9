// Faults the world does to the bot, one at a time, each followed by quiet: a refused request of
// the bot's own, an event that never arrives, an answer missing an object, a job whose last
// commands find nothing to do. Afterwards the cache must agree with the world
// (tests/support/consistency.h) and the user must have been told what the rules say.
// Alice (101) and Bob (102) may edit; Bob's editing is off where a case says so.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/integration/editing_world.h"
#include "tests/support/consistency.h"

namespace {

using tolvane_test::EditingWorldTest;

class FaultRecoveryTest : public EditingWorldTest {
 protected:
  int alice_ = 0;
  int bob_ = 0;

  void Start(bool bobEnabled) {
    ASSERT_NO_FATAL_FAILURE(BotEnter());
    alice_ = Enter(101);
    if (!bobEnabled) mSettings.AlwaysEnableTerrain = false;
    bob_ = Enter(102);
    ASSERT_TRUE(Settle());
  }

  // Quiet, and the cache agrees with the world.
  static void Recovered(const std::string &label) {
    ASSERT_GE(tolvane_test::WorldRunUntilQuiet(5000), 0) << label;
    EXPECT_EQ(tolvane_test::ConsistencyCheck(tolvane_test::ConsistencyViewLocal()), "") << label;
  }

  static int MarkersAt(int x, int z) {
    int count = 0;
    for (const WORLD_OBJECT &o : WorldMarkers()) count += o.X == x * 1000 && o.Z == z * 1000;
    return count;
  }
};

// Each case: what stands before, the fault with the action it hits, and what must hold after.
struct FAULT_CASE {
  const char *Name;
  bool BobEnabled;
  std::function<void(FaultRecoveryTest &, int alice, int bob)> Fault;
  std::function<void(int alice, int bob)> After;
};

TEST_F(FaultRecoveryTest, EachFaultIsMendedOnceQuiet) {
  const FAULT_CASE cases[] = {
      {"refused delete of a corner's loser", true,
       [](FaultRecoveryTest &t, int alice, int bob) {
         Build(alice, 1000, 150, 1000, "3");
         ASSERT_TRUE(Settle());
         LocalFaultRequest(LOCAL_REQUEST_OBJECT_DELETE, 1, VW_RC_REFUSED);
         Build(bob, 1000, 260, 1000, "4");
         (void)t;
       },
       [](int, int) {
         EXPECT_EQ(MarkersAt(1, 1), 1);
         EXPECT_EQ(LocalTerrainGet(1, 1).Height, 260);
       }},
      {"refused delete of a build without editing on", false,
       [](FaultRecoveryTest &, int, int bob) {
         LocalFaultRequest(LOCAL_REQUEST_OBJECT_DELETE, 2, VW_RC_REFUSED);
         Build(bob, 2000, 300, 2000, "5");
       },
       [](int, int bob) {
         EXPECT_EQ(MarkersAt(2, 2), 0);
         EXPECT_EQ(LocalTerrainGet(2, 2).Height, 0);
         EXPECT_EQ(Told(bob, LANG_MESSAGES_NOT_ENABLED_MESSAGE), 1);
       }},
      {"refused change of a marker off its corner, in another cell", true,
       [](FaultRecoveryTest &, int alice, int) {
         LocalFaultRequest(LOCAL_REQUEST_OBJECT_CHANGE, 1, VW_RC_REFUSED);
         Build(alice, 1600, 170, 3000, "6");  // stands in cell 1, nearest to corner 2
       },
       [](int, int) {
         EXPECT_EQ(MarkersAt(2, 3), 1);
         EXPECT_EQ(LocalTerrainGet(2, 3).Height, 170);
       }},
      {"refused reload of a marker deleted without editing on", false,
       [](FaultRecoveryTest &, int, int bob) {
         // Bob builds while his editing is on, and deletes once it is off.
         SessionTableGetSession(bob)->TerrainEnabled = true;
         const WORLD_OBJECT own = Build(bob, -1000, 210, 2000, "7");
         ASSERT_TRUE(Settle());
         SessionTableGetSession(bob)->TerrainEnabled = false;
         LocalFaultRequest(LOCAL_REQUEST_OBJECT_LOAD, 2, VW_RC_REFUSED);
         ASSERT_EQ(LocalAvatarDelete(bob, own.Id), 0);
       },
       [](int, int bob) {
         EXPECT_EQ(MarkersAt(-1, 2), 1);
         EXPECT_EQ(LocalTerrainGet(-1, 2).Height, 210);
         EXPECT_EQ(Told(bob, LANG_MESSAGES_NOT_ENABLED_MESSAGE), 1);
       }},
      {"refused terrain set", true,
       [](FaultRecoveryTest &, int alice, int) {
         LocalFaultRequest(LOCAL_REQUEST_TERRAIN_SET, 2, VW_RC_REFUSED);
         Build(alice, 3000, 320, -1000, "8");
       },
       [](int, int) { EXPECT_EQ(LocalTerrainGet(3, -1).Height, 320); }},
      {"lost add event of a build, found once something else happens", true,
       [](FaultRecoveryTest &, int alice, int bob) {
         Build(alice, 1000, 150, 1000, "3");
         ASSERT_TRUE(Settle());
         LocalFaultEvent(WORLD_EVENT_OBJECT_ADD, 1, LOCAL_FAULT_DROP);
         Build(bob, 1000, 260, 1000, "4");
         ASSERT_TRUE(Settle());
         Build(bob, 4000, 90, 4000, "1");  // the bot hears this one
       },
       [](int, int) {
         EXPECT_EQ(MarkersAt(1, 1), 1);
         EXPECT_EQ(LocalTerrainGet(1, 1).Height, 260);
       }},
      {"lost add event of a build on the world's edge row", true,
       [](FaultRecoveryTest &, int alice, int bob) {
         Build(alice, 1000, 150, WorldSize * 1000, "3");
         ASSERT_TRUE(Settle());
         LocalFaultEvent(WORLD_EVENT_OBJECT_ADD, 1, LOCAL_FAULT_DROP);
         Build(bob, 1000, 260, WorldSize * 1000, "4");
         ASSERT_TRUE(Settle());
         Build(bob, 4000, 90, 4000, "1");
       },
       [](int, int) {
         EXPECT_EQ(MarkersAt(1, WorldSize), 1);
         EXPECT_EQ(LocalTerrainGet(1, WorldSize).Height, 260);
       }},
      {"lost delete event: the corner goes to the default height", true,
       [](FaultRecoveryTest &, int alice, int bob) {
         const WORLD_OBJECT own = Build(alice, 2000, 150, 1000, "3");
         ASSERT_TRUE(Settle());
         LocalFaultEvent(WORLD_EVENT_OBJECT_DELETE, 1, LOCAL_FAULT_DROP);
         ASSERT_EQ(LocalAvatarDelete(alice, own.Id), 0);
         Build(bob, 4000, 90, 4000, "1");
       },
       [](int, int) {
         EXPECT_EQ(MarkersAt(2, 1), 0);
         EXPECT_EQ(LocalTerrainGet(2, 1).Height, mSettings.DefaultHeight);
       }},
      {"lost add event of a hide's reload: the stale one's orphan goes", true,
       [](FaultRecoveryTest &, int alice, int) {
         Build(alice, 1000, 150, 1000, "3");
         ASSERT_TRUE(Settle());
         LocalFaultEvent(WORLD_EVENT_OBJECT_ADD, 1, LOCAL_FAULT_DROP);
         ASSERT_EQ(TerrainCacheMarkersShow(1, 1, 101, COMMAND_HIDE, 2, alice, false), 1);
       },
       [](int alice, int) {
         ASSERT_EQ(MarkersAt(1, 1), 1);
         EXPECT_EQ(WorldMarkers()[0].Action, "create visible no");
         EXPECT_EQ(Told(alice, LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE), 1);
       }},
      {"lost object of a cell's answer", true,
       [](FaultRecoveryTest &, int, int bob) {
         // Built before the bot knows the cell: the bot learns it from the answer alone.
         LocalFaultEvent(WORLD_EVENT_OBJECT_ADD, 1, LOCAL_FAULT_DROP);
         WORLD_OBJECT far = LocalObjectMake("terrain.rwx", 7000, 130, 7000, "2");
         ASSERT_EQ(LocalAvatarBuild(bob, &far), 0);
         LocalFaultEvent(WORLD_EVENT_CELL_OBJECT, 1, LOCAL_FAULT_DROP);
         TerrainQueueAddCell(7, 7, false);
         ASSERT_TRUE(Settle());
         Build(bob, 4000, 90, 4000, "1");
       },
       [](int, int) { EXPECT_EQ(LocalTerrainGet(7, 7).Height, 130); }},
      {"verified detached corner keeps its terrain", true,
       [](FaultRecoveryTest &, int alice, int bob) {
         Build(alice, -2000, 440, -2000, "3");
         ASSERT_TRUE(Settle());
         ASSERT_EQ(TerrainCacheMarkersShow(-2, -2, 101, COMMAND_DETACH, 2, alice, false), 1);
         ASSERT_TRUE(Settle());
         Build(bob, 4000, 90, 4000, "1");
       },
       [](int alice, int) {
         EXPECT_EQ(MarkersAt(-2, -2), 0);
         EXPECT_EQ(LocalTerrainGet(-2, -2).Height, 440);
         EXPECT_EQ(Told(alice, LANG_MESSAGES_DETACH_FINISHED_MESSAGE), 1);
       }},
  };
  for (const FAULT_CASE &c : cases) {
    TearDown();
    SetUp();
    ASSERT_NO_FATAL_FAILURE(Start(c.BobEnabled)) << c.Name;
    ASSERT_NO_FATAL_FAILURE(c.Fault(*this, alice_, bob_)) << c.Name;
    ASSERT_NO_FATAL_FAILURE(Recovered(c.Name));
    SCOPED_TRACE(c.Name);
    c.After(alice_, bob_);
  }
}

// A job whose last command finds nothing to do (its marker already hidden) still ends with the
// finished message, once the confirmation of its other command has come; so does a job that finds
// nothing to do at all.
TEST_F(FaultRecoveryTest, AJobEndsWhenItsLastCommandHasNothingToDo) {
  ASSERT_NO_FATAL_FAILURE(Start(true));
  mSettings.MaxCommands = 1;
  Build(alice_, 1000, 150, 1000, "3");
  WORLD_OBJECT hidden = LocalObjectMake("terrain.rwx", 1000, 120, 2000, "4", "create visible no");
  ASSERT_EQ(LocalAvatarBuild(alice_, &hidden), 0);
  ASSERT_TRUE(Settle());

  ASSERT_EQ(TerrainCacheMarkersShow(1, 1, 101, COMMAND_HIDE, 2, alice_, false), 2);
  ASSERT_GE(tolvane_test::WorldRunUntilQuiet(1000), 0);
  EXPECT_EQ(Told(alice_, LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE), 1);

  ASSERT_EQ(TerrainCacheMarkersShow(1, 1, 101, COMMAND_HIDE, 2, alice_, false), 2);
  ASSERT_GE(tolvane_test::WorldRunUntilQuiet(1000), 0);
  EXPECT_EQ(Told(alice_, LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE), 2);
}

}  // namespace
