// Pacing of the bot's requests on the in-process world: never more than MaxQueries queries and
// MaxCommands object requests waiting at once, a request the world never confirms sent again
// after eleven seconds, pending requests handed back on a disconnection and sent once the bot is
// back, and a delete of an object the world no longer has that does not hold up the queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/integration/editing_world.h"
#include "worldsim/core/world.h"

namespace {

using tolvane_test::EditingWorldTest;

class PacingTest : public EditingWorldTest {
 protected:
  // Alice, enabled, with a visible marker of hers on corners (x, 8) for x from -6 on.
  int AliceWithMarkers(int count) {
    const int alice = Enter(101);
    for (int i = 0; i < count; ++i) Build(alice, (i - 6) * 1000, 100 + i, 8000, "1");
    EXPECT_TRUE(Settle());
    EXPECT_EQ(mMarkerCount, count);
    return alice;
  }

  static int Hidden() {
    int hidden = 0;
    for (const WORLD_OBJECT &marker : WorldMarkers()) hidden += marker.Action == "create visible no";
    return hidden;
  }
};

TEST_F(PacingTest, OutstandingRequestsStayWithinTheLimits) {
  ASSERT_NO_FATAL_FAILURE(BotEnter());
  ASSERT_EQ(mSettings.MaxQueries, 5);
  ASSERT_EQ(mSettings.MaxCommands, 5);
  const int alice = AliceWithMarkers(12);
  LocalLatencySet(300);  // answers take several turns
  TerrainQueueAddAllCells();
  ASSERT_EQ(TerrainCacheMarkersShow(0, 0, 101, COMMAND_HIDE, 10, alice, false), 12);
  int mostQueries = 0, mostCommands = 0, turns = 0;
  while (!Quiet() && turns < 2000) {
    MainLoopTick();
    ++turns;
    const int queries = TerrainCallbackGetCount(CALLBACK_QUERY);
    const int commands = TerrainCallbackGetCountExcept(CALLBACK_QUERY);
    ASSERT_LE(queries, 5) << "turn " << turns;
    ASSERT_LE(commands, 5) << "turn " << turns;
    mostQueries = std::max(mostQueries, queries);
    mostCommands = std::max(mostCommands, commands);
  }
  ASSERT_TRUE(Quiet());
  EXPECT_EQ(mostQueries, 5);  // the limits were reached, not merely kept
  EXPECT_EQ(mostCommands, 5);
  EXPECT_EQ(Hidden(), 12);
  EXPECT_EQ(WorldMarkers().size(), 12u);
  EXPECT_EQ(Told(alice, LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE), 1);
  for (int z = -10; z < 10; ++z) {
    for (int x = -10; x < 10; ++x) ASSERT_NE(Cached(x, z), nullptr) << x << "," << z;
  }
}

// Each time the world keeps the confirmation back, the request goes out again eleven whole
// seconds after it was registered, for as long as that goes on. The hide's reload is refused: one
// that went through with its event lost has its corner verified instead, which finds it done.
TEST_F(PacingTest, UnconfirmedRequestIsSentAgainAfterElevenSeconds) {
  ASSERT_NO_FATAL_FAILURE(BotEnter());
  const int alice = AliceWithMarkers(1);
  const struct {
    const char *what;
    const char *journalEntry;  // what one sending of the request leaves in the journal
    std::function<void()> keepBack;  // the world's fault, three times
    std::function<void()> ask;
  } cases[] = {
      {"cell query", "228",
       [] {
         LocalFaultEventWhere(
             [](const WORLD_EVENT &e) { return e.Kind == VW_EVENT_CELL_END && e.CellX == 5; }, 3,
             LOCAL_FAULT_DROP);
       },
       [] { TerrainQueueAddCell(5, 5, false); }},
      {"hide", "vw_object_load",
       [] { LocalFaultRequest(LOCAL_REQUEST_OBJECT_LOAD, 3, VW_RC_REFUSED); },
       [alice] { TerrainCacheMarkersShow(-6, 8, 101, COMMAND_HIDE, 2, alice, false); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    c.keepBack();
    LocalJournalStart();
    c.ask();
    std::vector<int> sent;  // TimeNow of each sending
    size_t seen = 0;
    for (int turn = 0; turn < 1000 && !Quiet(); ++turn) {
      MainLoopTick();
      const std::vector<std::string> journal = LocalJournal();
      for (; seen < journal.size(); ++seen) {
        if (journal[seen] == c.journalEntry) sent.push_back(TimeNow());
      }
    }
    ASSERT_TRUE(Quiet());
    ASSERT_EQ(sent.size(), 4u);
    for (size_t i = 1; i < sent.size(); ++i) EXPECT_EQ(sent[i] - sent[i - 1], 11) << i;
  }
  EXPECT_NE(Cached(5, 5), nullptr);
  EXPECT_EQ(Told(alice, LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE), 1);
}

// Whatever was in flight when the connection went is queued again (queries in the query queue,
// object requests ahead of every queued command) and sent once the bot is back.
TEST_F(PacingTest, DisconnectionHandsPendingRequestsBack) {
  ASSERT_NO_FATAL_FAILURE(BotEnter());
  const int alice = AliceWithMarkers(6);
  LocalLatencySet(500);
  for (int x = 3; x <= 5; ++x) TerrainQueueAddCell(x, -8, false);
  ASSERT_EQ(TerrainCacheMarkersShow(0, 0, 101, COMMAND_HIDE, 10, alice, false), 6);
  MainLoopTick();
  ASSERT_EQ(TerrainCallbackGetCount(CALLBACK_QUERY), 3);
  ASSERT_EQ(TerrainCallbackGetCountExcept(CALLBACK_QUERY), 5);
  ASSERT_EQ(mTerrainCommandQueue.Count, 1);
  const int waitingX = mTerrainCommandQueue.Head->CellX;

  LocalConnectionDrop();
  for (int i = 0; i < 100 && WorldState != WORLD_STATE_DISCONNECTED; ++i) vw_wait(50);
  ASSERT_EQ(WorldState, WORLD_STATE_DISCONNECTED);
  EXPECT_EQ(mTerrainCallbacks.Count, 0);
  for (int x = 3; x <= 5; ++x) EXPECT_TRUE(TerrainQueueFindCell(x, -8)) << x;
  ASSERT_EQ(mTerrainCommandQueue.Count, 6);
  EXPECT_EQ(mTerrainCommandQueue.Tail->CellX, waitingX);  // the ones sent go ahead of it
  for (const STRUCT_TERRAIN_COMMAND *c = mTerrainCommandQueue.Head; c != nullptr; c = c->next) {
    EXPECT_EQ(c->Kind, static_cast<uint32_t>(COMMAND_HIDE));
    EXPECT_EQ(c->Session, alice);
  }
  for (int i = 0; i < 10; ++i) MainLoopTick();  // nothing is sent while away
  EXPECT_EQ(mTerrainCallbacks.Count, 0);

  LocalConnectionRestore();
  ASSERT_TRUE(Settle());
  for (int x = 3; x <= 5; ++x) EXPECT_NE(Cached(x, -8), nullptr) << x;
  EXPECT_EQ(Told(alice, LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE), 1);
}

// The world lost the delete event of a marker the cache still holds: the bot's delete of it is
// refused for good, and the queue behind it goes on.
TEST_F(PacingTest, DeleteOfAnObjectAlreadyGoneDoesNotHoldTheQueue) {
  ASSERT_NO_FATAL_FAILURE(BotEnter());
  const int alice = AliceWithMarkers(2);
  const WORLD_OBJECT gone = LocalCellObjects(-6, 8).at(0);
  LocalFaultEvent(VW_EVENT_OBJECT_DELETE, 1, LOCAL_FAULT_DROP);
  ASSERT_EQ(LocalAvatarDelete(alice, gone.Id), 0);
  ASSERT_TRUE(Settle());
  ASSERT_NE(Cached(-6, 8)->CellID, 0);  // the cache still believes in it

  TerrainQueueCommand(-6, 8, COMMAND_DELETE, alice, false, false, 0, 0);
  TerrainQueueCommand(-5, 8, COMMAND_HIDE, alice, false, false, 0, 0);
  ASSERT_TRUE(Settle(100));
  EXPECT_EQ(Hidden(), 1);
  EXPECT_EQ(Cached(-6, 8)->CellID, 0);  // queried again: nothing stands there
  EXPECT_EQ(mMarkerCount, 1);
  EXPECT_EQ(Told(alice, LANG_MESSAGES_DELETE_FINISHED_MESSAGE), 1);
}

}  // namespace
