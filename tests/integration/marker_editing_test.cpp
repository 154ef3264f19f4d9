// Terrain editing end to end on the in-process world: markers built, misplaced, replaced and
// deleted by users and by the bot's commands, users without editing undone, cell queries, and
// the state message an entering user gets, all seen through the world's objects and terrain and
// the users' console messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "session/session_table.h"
#include "tests/integration/editing_world.h"
#include "tests/support/consistency.h"
#include "worldsim/core/world.h"

namespace {

using tolvane_test::EditingWorldTest;

class MarkerEditingTest : public EditingWorldTest {};

TEST_F(MarkerEditingTest, MarkerOnACornerSetsItsTerrain) {
  ASSERT_NO_FATAL_FAILURE(BotEnter());
  const int alice = Enter(101);
  const struct {
    const char *description;
    int word;
  } cases[] = {{"5", 5}, {"7,90", 7 | 0x4000}, {"12,270", 12 | 0xC000}, {"hole", 0xFFFE}};
  std::vector<WORLD_OBJECT> built;
  for (int i = 0; i < 4; ++i) built.push_back(Build(alice, i * 1000, 100 + i, 4000, cases[i].description));
  ASSERT_TRUE(Settle());
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(cases[i].description);
    EXPECT_EQ(LocalTerrainGet(i, 4).Height, 100 + i);
    EXPECT_EQ(LocalTerrainGet(i, 4).Texture, cases[i].word);
    const STRUCT_TERRAIN_CACHE_X *cell = Cached(i, 4);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->CellID, built[i].Number);
    EXPECT_EQ(cell->GlobalID, static_cast<uint32_t>(built[i].Id));
    EXPECT_EQ(cell->Owner, 101);
    EXPECT_EQ(cell->Height, 100 + i);
    EXPECT_TRUE(cell->Visible);
  }
  EXPECT_EQ(mMarkerCount, 4);
  EXPECT_EQ(WorldMarkers().size(), 4u);  // nothing moved, nothing deleted
}

// A marker off its corner, turned, or with a description the bot cannot use is changed onto the
// nearest corner, straight, with a usable description; the terrain follows the changed object.
TEST_F(MarkerEditingTest, MisplacedOrTurnedMarkerIsPutStraight) {
  ASSERT_NO_FATAL_FAILURE(BotEnter());
  const int alice = Enter(101);
  const struct {
    int x, y, z, yaw, tilt, roll;
    const char *description;
    int cornerX, cornerZ;
    const char *straight;
  } cases[] = {
      {3400, 150, 1700, 0, 0, 0, "5", 3, 2, "5"},          // 400 cm west, 300 cm south
      {-2600, 120, 4500, 0, 0, 0, "6,90", -3, 4, "6,90"},  // a half rounds toward zero
      {5000, 130, 5000, 900, 0, 0, "7", 5, 5, "7"},
      {6000, 140, -1000, 0, 0, 30, "8,180", 6, -1, "8,180"},
      {7000, 160, -5000, 0, 0, 0, "99999", 7, -5, "0"},    // above TerrainMax: the default texture
  };
  for (const auto &c : cases) {
    const WORLD_OBJECT object = Build(alice, c.x, c.y, c.z, c.description, c.yaw, c.tilt, c.roll);
    ASSERT_TRUE(Settle()) << c.description;
    SCOPED_TRACE(c.description);
    std::vector<WORLD_OBJECT> markers = LocalCellObjects(c.cornerX, c.cornerZ);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].Id, object.Id);  // changed, not rebuilt
    EXPECT_EQ(markers[0].X, c.cornerX * 1000);
    EXPECT_EQ(markers[0].Z, c.cornerZ * 1000);
    EXPECT_EQ(markers[0].Y, c.y);
    EXPECT_EQ(markers[0].Yaw + markers[0].Tilt + markers[0].Roll, 0);
    EXPECT_EQ(markers[0].Description, c.straight);
    EXPECT_EQ(markers[0].Owner, 101);
    EXPECT_EQ(LocalTerrainGet(c.cornerX, c.cornerZ).Height, c.y);
    const STRUCT_TERRAIN_CACHE_X *cell = Cached(c.cornerX, c.cornerZ);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GlobalID, static_cast<uint32_t>(object.Id));
    EXPECT_EQ(cell->Height, c.y);
  }
  EXPECT_EQ(WorldMarkers().size(), 5u);
  EXPECT_EQ(mMarkerCount, 5);
}

// Of two markers on a corner the newer one stays, whichever the bot hears of first.
TEST_F(MarkerEditingTest, NewerMarkerHoldsTheCorner) {
  ASSERT_NO_FATAL_FAILURE(BotEnter());
  const int alice = Enter(101);
  const int bob = Enter(102);

  Build(alice, 2000, 100, 3000, "1");
  ASSERT_TRUE(Settle());
  vw_wait(1500);
  const WORLD_OBJECT newer = Build(bob, 2000, 300, 3000, "2");
  ASSERT_TRUE(Settle());
  std::vector<WORLD_OBJECT> markers = WorldMarkers();
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(markers[0].Id, newer.Id);
  EXPECT_EQ(LocalTerrainGet(2, 3).Height, 300);
  EXPECT_EQ(LocalTerrainGet(2, 3).Texture, 2);

  // The older marker's news is late: the newer one, heard of first, keeps the corner.
  LocalFaultEvent(VW_EVENT_OBJECT_ADD, 1, LOCAL_FAULT_DELAY, 3000);
  Build(alice, -4000, 400, 3000, "3");
  vw_wait(1500);
  const WORLD_OBJECT latest = Build(bob, -4000, 500, 3000, "4");
  ASSERT_TRUE(Settle());
  markers = LocalCellObjects(-4, 3);
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(markers[0].Id, latest.Id);
  EXPECT_EQ(LocalTerrainGet(-4, 3).Height, 500);
  EXPECT_EQ(Cached(-4, 3)->GlobalID, static_cast<uint32_t>(latest.Id));
  EXPECT_EQ(mMarkerCount, 2);
}

// A deleted marker takes its corner to DefaultHeight with texture 0; a detached one leaves the
// terrain as it is. The bot's own deletes end the user's job with its message.
TEST_F(MarkerEditingTest, DeleteResetsTheCornerAndDetachKeepsIt) {
  ASSERT_NO_FATAL_FAILURE(BotEnter());
  const int alice = Enter(101);
  const struct {
    int kind;  // -1: the user deletes the object
    int x, z;
    int height;
    int message;  // language row, -1 for none
  } cases[] = {
      {-1, -6, -6, -10, -1},
      {COMMAND_DELETE, 0, 6, -10, LANG_MESSAGES_DELETE_FINISHED_MESSAGE},
      {COMMAND_DETACH, 6, -6, 250, LANG_MESSAGES_DETACH_FINISHED_MESSAGE},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.kind);
    const WORLD_OBJECT object = Build(alice, c.x * 1000, 250, c.z * 1000, "9");
    ASSERT_TRUE(Settle());
    ASSERT_EQ(LocalTerrainGet(c.x, c.z).Height, 250);
    const int markers = mMarkerCount;
    if (c.kind == -1) {
      ASSERT_EQ(LocalAvatarDelete(alice, object.Id), 0);
    } else {
      ASSERT_EQ(TerrainCacheMarkersShow(c.x, c.z, 101, c.kind, 2, alice, false), 1);
    }
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(LocalCellObjects(c.x, c.z).empty());
    EXPECT_EQ(LocalTerrainGet(c.x, c.z).Height, c.height);
    EXPECT_EQ(LocalTerrainGet(c.x, c.z).Texture, c.height == 250 ? 9 : 0);
    const STRUCT_TERRAIN_CACHE_X *cell = Cached(c.x, c.z);
    ASSERT_NE(cell, nullptr);  // known, and empty
    EXPECT_EQ(cell->CellID, 0);
    EXPECT_EQ(mMarkerCount, markers - 1);
    if (c.message != -1) {
      EXPECT_EQ(Told(alice, static_cast<LANGUAGE_TEXT>(c.message)), 1);
    }
  }
}

// A user without terrain editing has a build removed and a delete undone, and is told so.
TEST_F(MarkerEditingTest, UserWithoutEditingIsUndone) {
  ASSERT_NO_FATAL_FAILURE(BotEnter());
  const int bob = Enter(102);
  const WORLD_OBJECT own = Build(bob, 5000, 200, 5000, "3,180");
  ASSERT_TRUE(Settle());
  STRUCT_AVATAR_SESSION *record = SessionTableGetSession(bob);
  ASSERT_NE(record, nullptr);
  SessionTableTerrainEnabledSet(record, false);

  Build(bob, 6000, 300, 6000, "4");
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(LocalCellObjects(6, 6).empty());
  EXPECT_EQ(LocalTerrainGet(6, 6).Height, 0);
  ASSERT_NE(Cached(6, 6), nullptr);  // the delete made the corner known, and empty
  EXPECT_EQ(Cached(6, 6)->CellID, 0);
  EXPECT_EQ(mMarkerCount, 1);
  EXPECT_EQ(Told(bob, LANG_MESSAGES_NOT_ENABLED_MESSAGE), 1);

  ASSERT_EQ(LocalAvatarDelete(bob, own.Id), 0);
  ASSERT_TRUE(Settle());
  std::vector<WORLD_OBJECT> markers = LocalCellObjects(5, 5);
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_NE(markers[0].Id, own.Id);  // built again as it was
  EXPECT_EQ(markers[0].Y, 200);
  EXPECT_EQ(markers[0].Description, "3,180");
  EXPECT_EQ(markers[0].Owner, 102);
  EXPECT_EQ(LocalTerrainGet(5, 5).Height, 200);
  EXPECT_EQ(LocalTerrainGet(5, 5).Texture, 3 | 0x8000);
  EXPECT_EQ(Cached(5, 5)->GlobalID, static_cast<uint32_t>(markers[0].Id));
  EXPECT_EQ(Told(bob, LANG_MESSAGES_NOT_ENABLED_MESSAGE), 2);
  EXPECT_EQ(mMarkerCount, 1);
}

// An object an hour old that the world holds without having told anyone: its global number 900.
void MarkerUnheardPut(const char *model, int x, int y, int z, const char *description, int number,
                      int owner) {
  WORLD_OBJECT old = LocalObjectMake(model, x, y, z, description);
  old.Id = 900;
  old.Number = number;
  old.Owner = owner;
  old.Timestamp = static_cast<int>(LocalClockNow()) - 3600;
  ASSERT_EQ(WorldObjectRestore(LocalUniverse(), "demo", old), 0);
}

// A marker on a corner the bot has never read, deleted by a user without terrain editing, comes
// back all the same: the delete event carries the object.
TEST_F(MarkerEditingTest, UnknownMarkerDeletedWithoutLeaveComesBack) {
  ASSERT_NO_FATAL_FAILURE(MarkerUnheardPut("terrain.rwx", -7000, 321, 7000, "4,90", 1, 102));
  ASSERT_NO_FATAL_FAILURE(BotEnter());
  const int bob = Enter(102, 0, 0);
  ASSERT_TRUE(Settle());
  ASSERT_EQ(Cached(-7, 7), nullptr);
  SessionTableTerrainEnabledSet(SessionTableGetSession(bob), false);

  ASSERT_EQ(LocalAvatarDelete(bob, 900), 0);
  ASSERT_TRUE(Settle());
  const std::vector<WORLD_OBJECT> markers = LocalCellObjects(-7, 7);
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(markers[0].Y, 321);
  EXPECT_EQ(markers[0].Description, "4,90");
  EXPECT_EQ(markers[0].Owner, 102);
  ASSERT_NE(Cached(-7, 7), nullptr);
  EXPECT_EQ(Cached(-7, 7)->GlobalID, static_cast<uint32_t>(markers[0].Id));
  EXPECT_EQ(Told(bob, LANG_MESSAGES_NOT_ENABLED_MESSAGE), 1);
  EXPECT_EQ(tolvane_test::ConsistencyCheck(tolvane_test::ConsistencyViewLocal()), "");
}

// A marker the cache does not hold for its corner (another stands cached there), deleted by a user
// without terrain editing, comes back too, and the newest-marker rule settles the corner.
TEST_F(MarkerEditingTest, UncachedMarkerDeletedWithoutLeaveComesBack) {
  ASSERT_NO_FATAL_FAILURE(BotEnter());
  const int bob = Enter(102, 0, 0);
  Build(bob, 5000, 200, 5000, "3");
  ASSERT_TRUE(Settle());
  ASSERT_NO_FATAL_FAILURE(MarkerUnheardPut("terrain.rwx", 5000, 350, 5000, "8", 9, 102));
  SessionTableTerrainEnabledSet(SessionTableGetSession(bob), false);

  ASSERT_EQ(LocalAvatarDelete(bob, 900), 0);
  ASSERT_TRUE(Settle());
  const std::vector<WORLD_OBJECT> markers = LocalCellObjects(5, 5);
  ASSERT_EQ(markers.size(), 1u);  // the one rebuilt is the newest, and holds the corner
  EXPECT_EQ(markers[0].Y, 350);
  EXPECT_EQ(markers[0].Description, "8");
  EXPECT_EQ(Told(bob, LANG_MESSAGES_NOT_ENABLED_MESSAGE), 1);
  EXPECT_EQ(tolvane_test::ConsistencyCheck(tolvane_test::ConsistencyViewLocal()), "");
}

// A query makes a cell known: an empty one without touching the terrain, one holding a marker
// with the corner set from it.
TEST_F(MarkerEditingTest, CellQueryMakesTheCellKnown) {
  ASSERT_NO_FATAL_FAILURE(MarkerUnheardPut("TERRAIN.RWX", -7000, 321, 7000, "4", 1, 101));
  ASSERT_NO_FATAL_FAILURE(BotEnter());

  LocalJournalStart();
  TerrainQueueAddCell(7, -7, false);
  ASSERT_TRUE(Settle());
  const STRUCT_TERRAIN_CACHE_X *empty = Cached(7, -7);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->CellID, 0);
  const std::vector<std::string> journal = LocalJournal();
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "228"), 1);  // the cell of one query
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "vw_terrain_set"), 0);

  TerrainQueueAddCell(-7, 7, false);
  ASSERT_TRUE(Settle());
  const STRUCT_TERRAIN_CACHE_X *marker = Cached(-7, 7);
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->GlobalID, 900u);
  EXPECT_EQ(LocalTerrainGet(-7, 7).Height, 321);
  EXPECT_EQ(LocalTerrainGet(-7, 7).Texture, 4);
  EXPECT_EQ(LocalCellObjects(-7, 7).size(), 1u);  // found, not touched
  EXPECT_EQ(mMarkerCount, 1);

  // Known cells are not asked about again.
  TerrainQueueAddCell(7, -7, false);
  ASSERT_TRUE(Settle());
  const std::vector<std::string> later = LocalJournal();
  EXPECT_EQ(std::count(later.begin(), later.end(), "228"), 2);
}

// The answer for a cell beyond the world's edge is ignored, and its query stays pending until
// the stale rule sends it again.
TEST_F(MarkerEditingTest, CellOutsideTheWorldIsSkipped) {
  ASSERT_NO_FATAL_FAILURE(BotEnter());
  TerrainQueueAddCell(0, 11, false);
  for (int i = 0; i < 5; ++i) MainLoopTick();
  EXPECT_TRUE(mCellQuerySkip);
  EXPECT_NE(TerrainCallbackGet(0, 11, CALLBACK_QUERY), nullptr);
  EXPECT_EQ(Cached(0, 11), nullptr);

  TerrainQueueAddCell(1, 1, false);
  for (int i = 0; i < 5; ++i) MainLoopTick();
  EXPECT_FALSE(mCellQuerySkip);
  EXPECT_NE(Cached(1, 1), nullptr);
  EXPECT_NE(TerrainCallbackGet(0, 11, CALLBACK_QUERY), nullptr);
}

// Selecting an object in a cell the bot does not know puts that cell ahead of every other.
TEST_F(MarkerEditingTest, SelectedObjectsCellIsQueriedFirst) {
  WORLD_OBJECT tree = LocalObjectMake("tree.rwx", 8500, 0, 8500);
  tree.Id = 500;
  tree.Number = 1;
  ASSERT_EQ(WorldObjectRestore(LocalUniverse(), "demo", tree), 0);
  mSettings.AlwaysEnableTerrain = false;
  ASSERT_NO_FATAL_FAILURE(BotEnter());
  const int carol = Enter(103);
  for (int x = -9; x <= -5; ++x) TerrainQueueAddCell(x, -9, false);

  ASSERT_EQ(LocalAvatarSelect(carol, tree.Id), 0);
  vw_wait(0);
  ASSERT_NE(mTerrainCellQueue.Head, nullptr);
  EXPECT_EQ(mTerrainCellQueue.Head->CellX, 8);
  EXPECT_EQ(mTerrainCellQueue.Head->CellZ, 8);
  EXPECT_EQ(mTerrainCellQueue.Count, 6);
  MainLoopTick();  // five queries a turn: the selected cell's among them, the last queued one not
  EXPECT_TRUE(TerrainCallbackGet(8, 8, CALLBACK_QUERY) != nullptr || Cached(8, 8) != nullptr);
  EXPECT_TRUE(TerrainQueueFindCell(-5, -9));
  ASSERT_TRUE(Settle());

  ASSERT_EQ(LocalAvatarSelect(carol, tree.Id), 0);  // a known cell: nothing to ask
  vw_wait(0);
  EXPECT_EQ(mTerrainCellQueue.Count, 0);
}

TEST_F(MarkerEditingTest, EnteringUserIsToldTheManagersState) {
  ASSERT_NO_FATAL_FAILURE(BotEnter());
  const struct {
    bool always, online;
    const char *text;
  } cases[] = {
      {true, true, "The terrain manager is online, and terrain editing is on for everyone."},
      {true, false, "The terrain manager is offline, so terrain editing is paused."},
      {false, true, "Terrain features are online. Say t:begin to start editing."},
      {false, false, "Terrain features are offline. Please try again later."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    mSettings.AlwaysEnableTerrain = c.always;
    TerrainCacheSetActiveState(c.online, false);
    const int alice = Enter(101);
    const int carol = Enter(103);  // no terrain right: told nothing
    ASSERT_TRUE(Settle());
    EXPECT_EQ(LocalAvatarConsoleTexts(alice),
              std::vector<std::string>{std::string("Tolvane:\t") + c.text});
    EXPECT_TRUE(LocalAvatarConsoleTexts(carol).empty());
    ASSERT_EQ(LocalAvatarLeave(alice), 0);
    ASSERT_EQ(LocalAvatarLeave(carol), 0);
  }
}

}  // namespace

// Every whole-world command reaches the markers on the world's edge row (z = WorldSize) and edge
// column (x = WorldSize), the far corners too, as it does those inside.
TEST_F(MarkerEditingTest, WholeWorldCommandsReachTheEdgeRowAndColumn) {
  ASSERT_NO_FATAL_FAILURE(BotEnter());
  const int alice = Enter(101);
  const int n = WorldSize;
  const std::vector<std::pair<int, int>> corners = {{1, n}, {n, 1}, {n, n}, {-n, -n}, {2, 3}};
  const struct {
    const char *line;
    const char *description;  // of each corner's marker afterwards; nullptr: none is left
    const char *action;
    LANGUAGE_TEXT finished;
  } cases[] = {
      {"t:hide all", "5", "create visible no", LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE},
      {"t:show all", "5", "", LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE},
      {"t:texture 9 all", "9", "", LANG_MESSAGES_TEXTURE_FINISHED_MESSAGE},
      {"t:detach all", nullptr, nullptr, LANG_MESSAGES_DETACH_FINISHED_MESSAGE},
      {"t:delete all", nullptr, nullptr, LANG_MESSAGES_DELETE_FINISHED_MESSAGE},
  };
  ASSERT_EQ(LocalAvatarSay(alice, "t:hide all"), 0);  // the first whole-world line only warns
  ASSERT_TRUE(Settle());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    for (const auto &corner : corners) {
      if (LocalCellObjects(corner.first, corner.second).empty())
        Build(alice, corner.first * 1000, 250, corner.second * 1000, "5");
    }
    ASSERT_TRUE(Settle());
    const int finished = Told(alice, c.finished);
    ASSERT_EQ(LocalAvatarSay(alice, c.line), 0);
    ASSERT_TRUE(Settle());
    for (const auto &corner : corners) {
      SCOPED_TRACE(std::to_string(corner.first) + ", " + std::to_string(corner.second));
      const std::vector<WORLD_OBJECT> objects = LocalCellObjects(corner.first, corner.second);
      if (c.description == nullptr) {
        EXPECT_TRUE(objects.empty());
        continue;
      }
      ASSERT_EQ(objects.size(), 1u);
      EXPECT_EQ(objects[0].Description, c.description);
      EXPECT_EQ(objects[0].Action, c.action);
    }
    EXPECT_EQ(Told(alice, c.finished), finished + 1);
  }
}
