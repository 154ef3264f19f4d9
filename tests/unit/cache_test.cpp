// The cache's services: which markers the bulk commands select, the statistics line, the online
// flag and its announcement, and the shutdown of the cache.
#include "terrain/avatars.h"
#include "terrain/cache.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "config/language.h"
#include "config/settings.h"
#include "log/message_queue.h"
#include "rights/rights_list.h"
#include "sdk/local/local_world.h"
#include "session/session_table.h"
#include "terrain/cache_store.h"
#include "terrain/cell.h"
#include "terrain/requests/command_process.h"
#include "terrain/requests/command_queue.h"
#include "terrain/requests/query_queue.h"
#include "terrain/requests/registry.h"
#include "tests/support/bot_reset.h"
#include "tests/support/bot_world.h"
#include "tests/support/temp_folder.h"
#include "util/clock.h"
#include "vw_sdk.h"

namespace {

typedef std::vector<std::pair<int, int>> Corners;

// A marker of owner on corner (x, z).
void MarkerStore(int x, int z, int owner) {
  STRUCT_TERRAIN_MARKER marker{};
  marker.CellX = x;
  marker.CellZ = z;
  marker.CellID = 1;
  marker.Owner = owner;
  ASSERT_NE(TerrainCacheCellSet(&marker, -1), -1);
}

// The corners of the queued commands, in queue order; the queue is emptied.
Corners QueuedCorners(int kind) {
  Corners corners;
  for (const STRUCT_TERRAIN_COMMAND *c = mTerrainCommandQueue.Head; c != nullptr; c = c->next) {
    EXPECT_EQ(c->Kind, static_cast<uint32_t>(kind));
    EXPECT_EQ(c->Session, 7);
    corners.emplace_back(c->CellX, c->CellZ);
  }
  mTerrainCommandQueue.Clear();
  return corners;
}

// Every corner of rows zLow..zHigh and columns xLow..xHigh in row order, but those of leftOut.
Corners Box(int zLow, int zHigh, int xLow, int xHigh, const Corners &leftOut = {}) {
  Corners corners;
  for (int z = zLow; z <= zHigh; ++z) {
    for (int x = xLow; x <= xHigh; ++x) {
      bool left = false;
      for (const auto &c : leftOut) left = left || (c.first == x && c.second == z);
      if (!left) corners.emplace_back(x, z);
    }
  }
  return corners;
}

class CacheSelectionTest : public ::testing::Test {
 protected:
  // A world of size 20 with a marker of citizen 101 on every corner of X -16..16 in rows 5 to 21
  // (21 lies outside the world), but two that citizen 102 owns.
  void SetUp() override {
    tolvane_test::BotStateReset();
    mSettings.DebugMask = 0;
    mSettings.UseSectorBox = false;
    TerrainCacheInitStore(20);
    for (int z = 5; z <= 21; ++z) {
      for (int x = -16; x <= 16; ++x) {
        const bool other = (x == 9 && z == 9) || (x == -5 && z == 15);
        ASSERT_NO_FATAL_FAILURE(MarkerStore(x, z, other ? 102 : 101));
      }
    }
  }
  void TearDown() override { tolvane_test::BotStateReset(); }
};

TEST_F(CacheSelectionTest, CommandsSelectTheSquareOrTheSectorBox) {
  const Corners others = {{9, 9}, {-5, 15}};
  const struct {
    const char *name;
    bool sectorBox;
    int x, z, radius;
    bool anyOwner;
    Corners expected;
  } cases[] = {
      {"square", false, 10, 10, 2, false, Box(8, 11, 8, 12, others)},
      {"square, any owner", false, 10, 10, 2, true, Box(8, 11, 8, 12)},
      {"sector box", true, -9, 17, 2, false, Box(11, 20, -13, -3, others)},
      {"sector box, any owner", true, -9, 17, 0, true, Box(11, 20, -13, -3)},
      {"square at the edge", false, 0, 20, 2, true, Box(18, 20, -2, 2)},
      {"whole world, its edge row included", false, 0, 0, 20, true, Box(5, 20, -16, 16)},
      {"whole world from off centre", false, 7, -3, 20, true, Box(5, 20, -16, 16)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    mSettings.UseSectorBox = c.sectorBox;
    const int expected = static_cast<int>(c.expected.size());
    EXPECT_EQ(TerrainCacheMarkersShowCount(c.x, c.z, 101, COMMAND_HIDE, c.radius, 7, c.anyOwner),
              expected);
    EXPECT_EQ(mTerrainCommandQueue.Count, 0);
    EXPECT_EQ(TerrainCacheMarkersShow(c.x, c.z, 101, COMMAND_DETACH, c.radius, 7, c.anyOwner),
              expected);
    EXPECT_EQ(QueuedCorners(COMMAND_DETACH), c.expected);
  }
}

// Retexturing takes only the user's own markers in the plain square, whatever the settings.
TEST_F(CacheSelectionTest, TextureTakesOwnMarkersInTheSquare) {
  mSettings.UseSectorBox = true;
  EXPECT_EQ(TerrainCacheMarkersSetTexture(10, 10, 101, 2, 7, true, 33, 0x8000), 19);
  for (const STRUCT_TERRAIN_COMMAND *c = mTerrainCommandQueue.Head; c != nullptr; c = c->next) {
    EXPECT_TRUE(c->Hole);
    EXPECT_EQ(c->Texture, 33);
    EXPECT_EQ(c->Rotation, 0x8000);
  }
  EXPECT_EQ(QueuedCorners(COMMAND_TEXTURE), Box(8, 11, 8, 12, {{9, 9}}));
}

// A selection larger than a line keeps queued is counted at once and makes its commands as the
// line drains, row by row; its job ends once, with its finished message, also when markers it
// counted went before it reached them or markers came ahead of it.
TEST(CacheSelectionCursorTest, ALargeSelectionIsMadeAsTheLineDrains) {
  mSettings.DebugMask = 0;
  mSettings.UseSectorBox = false;
  mSettings.MaxCommands = 400;
  const struct {
    const char *label;
    int gone;  // markers of the last rows emptied after the count
    int come;  // markers added in the last row after the count
  } cases[] = {{"as counted", 0, 0}, {"some gone", 150, 0}, {"some come", 0, 40}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    TerrainCacheInitStore(100);
    mTerrainCommandQueue.Clear();
    mMessageQueue.Clear();
    // 30 rows of 101 hidden markers: a hide finds nothing to do, and nothing awaits the world.
    for (int z = -15; z < 15; ++z)
      for (int x = -50; x <= 50; ++x) ASSERT_NO_FATAL_FAILURE(MarkerStore(x, z, 101));
    const int markers = 30 * 101;
    ASSERT_EQ(TerrainCacheMarkersShow(0, 0, 101, COMMAND_HIDE, WorldSize, 7, false), markers);
    EXPECT_EQ(TerrainCommandQueueNumberFromSession(7), markers);
    EXPECT_EQ(mTerrainCommandQueue.Count, markers);
    int queued = 0;
    for (const STRUCT_TERRAIN_COMMAND *e = mTerrainCommandQueue.Head; e != nullptr; e = e->next)
      ++queued;
    EXPECT_LT(queued, markers);  // not all of them made in the command's own turn
    EXPECT_EQ(mTerrainCommandQueue.Head->CellZ, -15);
    for (int k = 0; k < c.gone; ++k) {
      STRUCT_TERRAIN_MARKER empty{};
      empty.CellX = -50 + k % 101;
      empty.CellZ = 14 - k / 101;
      ASSERT_NE(TerrainCacheCellSet(&empty, -1), -1);
    }
    for (int k = 0; k < c.come; ++k) ASSERT_NO_FATAL_FAILURE(MarkerStore(51 + k, 14, 101));
    int turns = 0;
    for (; turns < 100 && mTerrainCommandQueue.Count != 0; ++turns) {
      EXPECT_TRUE(TerrainCommandQueueNumberSessionBool(7));
      TerrainCommandQueueProcess();
    }
    EXPECT_EQ(mTerrainCommandQueue.Count, 0);
    EXPECT_FALSE(TerrainCommandQueueNumberSessionBool(7));
    EXPECT_EQ(turns, (markers - c.gone + c.come + 399) / 400);
    int finished = 0;
    for (const MessageInfo *m = mMessageQueue.Head; m != nullptr; m = m->next)
      finished += m->Session == 7 ? 1 : 0;
    EXPECT_EQ(finished, 1);
    mMessageQueue.Clear();
    mTerrainCallbacks.Clear();
    TerrainCacheFreeStore();
  }
}

class CacheStatsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tolvane_test::BotStateReset();
    const std::string english = tolvane_test::SourceDataPath("english.xml");
    ASSERT_FALSE(english.empty());
    StrCopy(mSettings.LanguageFilename, english.c_str(), sizeof mSettings.LanguageFilename);
    LanguageFileLoad(mSettings.LanguageFilename);
    mSettings.DebugMask = 0;
    TerrainCacheInitStore(100);
  }
  void TearDown() override { tolvane_test::BotStateReset(); }
};

TEST_F(CacheStatsTest, EmptyCacheReadsFromCornerToCorner) {
  EXPECT_STREQ(TerrainCacheGetStats(),
               "Markers: 0, Cells: 0, Extents: 100N 100W to 100S 100E, Queried: 0.000%");
}

// Cells count every record of rows -N..N, the edge row included; so does the percentage.
TEST_F(CacheStatsTest, FullCacheWithTwoMarkers) {
  for (int z = -100; z <= 100; ++z) {
    for (int x = -100; x <= 100; ++x) ASSERT_NE(TerrainCacheAddNewCell(x, z), -1);
  }
  ASSERT_NO_FATAL_FAILURE(MarkerStore(-3, 5, 101));
  ASSERT_NO_FATAL_FAILURE(MarkerStore(7, -2, 101));
  ASSERT_EQ(mCellTotal, 40401);
  EXPECT_STREQ(TerrainCacheGetStats(),
               "Markers: 2, Cells: 40401, Extents: 2S 3E to 5N 7W, Queried: 100.000%");
}

// The figures follow every change of the cache without a walk: markers stored and cleared, a
// marker on the edge row, and cells past the world's edge (left out of cells and extents).
TEST_F(CacheStatsTest, FiguresFollowEveryChange) {
  const struct {
    const char *step;
    void (*change)();
    const char *stats;
  } cases[] = {
      {"two markers",
       [] {
         MarkerStore(4, 9, 101);
         MarkerStore(-6, -9, 101);
       },
       "Markers: 2, Cells: 2, Extents: 9S 6E to 9N 4W, Queried: 0.005%"},
      {"cells past the edge",
       [] {
         ASSERT_NE(TerrainCacheAddNewCell(101, 0), -1);
         MarkerStore(3, 101, 101);
       },
       "Markers: 2, Cells: 2, Extents: 9S 6E to 9N 4W, Queried: 0.010%"},
      {"one cleared", [] { TerrainCacheCellClear(-6, -9); },
       "Markers: 1, Cells: 2, Extents: 9N 4W to 9N 4W, Queried: 0.010%"},
      {"one on the edge row", [] { MarkerStore(50, 100, 102); },
       "Markers: 2, Cells: 3, Extents: 9N 4W to 100N 50W, Queried: 0.012%"},
      {"all cleared",
       [] {
         TerrainCacheCellClear(4, 9);
         TerrainCacheCellClear(50, 100);
       },
       "Markers: 0, Cells: 3, Extents: 100N 100W to 100S 100E, Queried: 0.012%"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.step);
    ASSERT_NO_FATAL_FAILURE(c.change());
    EXPECT_STREQ(TerrainCacheGetStats(), c.stats);
  }
  EXPECT_EQ(mMessageQueue.Count, 0);
}

// The bot in a world where Alice holds terrain rights and Carol does not.
class CacheLifeTest : public ::testing::Test {
 protected:
  tolvane_test::TempFolder folder_{"cache"};
  std::string log_;
  int alice_ = 0, carol_ = 0;

  void SetUp() override {
    ASSERT_FALSE(folder_.Path().empty());
    tolvane_test::BotStateReset();
    log_ = tolvane_test::FreshWorldWithActionLog(folder_.Path());
    const std::string english = tolvane_test::SourceDataPath("english.xml");
    StrCopy(mSettings.LanguageFilename, english.c_str(), sizeof mSettings.LanguageFilename);
    LanguageFileLoad(mSettings.LanguageFilename);
    mSettings.AlwaysEnableTerrain = true;
    RightsListParse("*", mTerrainRights);
    ASSERT_NO_FATAL_FAILURE(tolvane_test::DemoWorldMake({{101, "Alice"}, {103, "Carol"}}));
    LocalRightGrant("demo", 101, VW_RIGHT_TERRAIN);
    alice_ = LocalAvatarEnter(101);
    carol_ = LocalAvatarEnter(103);
    ASSERT_NO_FATAL_FAILURE(tolvane_test::StartupWorldEnter("demo"));
    vw_wait(0);
    ASSERT_TRUE(mOnline);
    mMessageQueue.Clear();  // the state messages of entering
    TerrainQueueFree();     // and the cells around the users
  }
  void TearDown() override { tolvane_test::BotStateReset(); }

  int ManagerLines() {
    int lines = 0;
    for (const std::string &line : tolvane_test::FileLines(log_))
      lines += line.find("Terrain Manager is ") != std::string::npos;
    return lines;
  }
};

TEST_F(CacheLifeTest, StateChangeIsAnnouncedOnce) {
  TerrainCacheSetActiveState(true, true);  // already online: nothing
  EXPECT_EQ(mMessageQueue.Count, 0);
  EXPECT_EQ(ManagerLines(), 0);

  TerrainCacheSetActiveState(false, true);
  TerrainCacheSetActiveState(false, true);
  EXPECT_FALSE(mOnline);
  ASSERT_EQ(mMessageQueue.Count, 1);  // Alice only: Carol has no terrain right
  EXPECT_EQ(mMessageQueue.Head->Session, alice_);
  EXPECT_EQ(std::string(mMessageQueue.Head->Text),
            std::string("Tolvane:\t") + LanguageText(LANG_MESSAGES_OFFLINE_MESSAGE));
  const std::vector<std::string> lines = tolvane_test::FileLines(log_);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().substr(25, 11), "Message    ");
  EXPECT_EQ(lines.back().substr(65), "Terrain Manager is OFFLINE");
  EXPECT_EQ(ManagerLines(), 1);

  TerrainCacheSetActiveState(true, false);  // without announcement
  EXPECT_TRUE(mOnline);
  EXPECT_EQ(mMessageQueue.Count, 1);
  EXPECT_EQ(ManagerLines(), 1);
}

// Shutdown of the cache: the announcement is queued behind everything queued before it, for the
// shutdown's drain to send; the pending requests are dropped, not sent again.
TEST_F(CacheLifeTest, TermAnnouncesAndFrees) {
  for (int i = 0; i < 250; ++i) TerrainCacheConsoleMessage(carol_, "message %d", i);
  TerrainCallbackSetRaw(0, CALLBACK_QUERY, 3, 3, false, false, 0, 0);
  TerrainCallbackSetRaw(alice_, CALLBACK_DELETE, 4, 4, false, false, 0, 0);
  const long long before = LocalClockMs();
  TerrainCacheTerm();
  EXPECT_EQ(LocalClockMs(), before);  // nothing waits here
  EXPECT_EQ(mMessageQueue.Count, 251);
  while (MessageQueueProcess() > 0) {
  }
  EXPECT_EQ(LocalAvatarConsoleTexts(carol_).size(), 250u);
  EXPECT_EQ(LocalAvatarConsoleTexts(alice_),
            std::vector<std::string>{std::string("Tolvane:\t") +
                                     LanguageText(LANG_MESSAGES_OFFLINE_MESSAGE)});
  EXPECT_FALSE(mOnline);
  EXPECT_EQ(mTerrainCallbacks.Count, 0);
  EXPECT_EQ(mTerrainCellQueue.Count, 0);  // nothing was handed back
  EXPECT_EQ(mTerrainCommandQueue.Count, 0);
  EXPECT_FALSE(TerrainCacheRowInStore(0));
  EXPECT_EQ(mCellTotal, 0);
  EXPECT_EQ(mMarkerCount, 0);
  EXPECT_EQ(ManagerLines(), 1);
}

}  // namespace
