// The session table on the in-process world: avatars entering, moving and leaving, ghosts,
// growth of the table, bots and tourists, and who is due the terrain manager's state.
#include "session/session_table.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "log/log.h"
#include "log/message_queue.h"
#include "rights/rights_list.h"
#include "sdk/local/local_world.h"
#include "terrain/avatars.h"
#include "terrain/cache.h"
#include "terrain/cache_store.h"
#include "terrain/requests/query_queue.h"
#include "tests/support/bot_reset.h"
#include "tests/support/bot_world.h"
#include "tests/support/temp_folder.h"
#include "util/clock.h"
#include "util/str.h"
#include "vw_sdk.h"

namespace {

// Puts a caretaker bot into a demo world with the citizens Alice and Bob and lets the session
// table follow the world's events. The table, the settings and the queues are global, so they are
// reset before and after each test.
class SessionTableTest : public ::testing::Test {
 protected:
  tolvane_test::TempFolder folder_{"session_table"};
  std::string log_;

  void SetUp() override {
    ASSERT_FALSE(folder_.Path().empty());
    tolvane_test::BotStateReset();
    log_ = tolvane_test::FreshWorldWithActionLog(folder_.Path());
    // With these three off, bots and tourists are refused and nobody is enabled on entering. Tests
    // switch on what they examine.
    mSettings.BotUse = false;
    mSettings.TouristUse = false;
    mSettings.AlwaysEnableTerrain = false;
    // Everyone is on the rights list, so the world's own terrain right decides. It is granted to
    // 101 alone, which makes 102 the user without rights.
    RightsListParse("*", mTerrainRights);
    TerrainCacheInitStore(10);

    ASSERT_NO_FATAL_FAILURE(tolvane_test::DemoWorldMake({{101, "Alice"}, {102, "Bob"}}));
    ASSERT_EQ(LocalRightGrant("demo", 101, VW_RIGHT_TERRAIN), 0);

    // The bot's way in: handlers before the instance, as at start-up.
    ASSERT_EQ(vw_init(VW_BUILD), 0);
    TerrainAvatarInit();
    ASSERT_EQ(tolvane_test::LocalBotEnter(100, "secret", "Tolvane", "demo"), 0);
    // Delivers the events of the bot's own entry, so they do not mix with those of the test.
    vw_wait(0);
  }

  void TearDown() override {
    TerrainAvatarTerm();  // the avatar handlers too, which this fixture's tests install
    tolvane_test::BotStateReset();
  }

  // The messages of the action log, in order.
  std::vector<std::string> LogMessages() const {
    std::vector<std::string> messages;
    for (const std::string &line : tolvane_test::FileLines(log_)) {
      // Date (24), type (11), citizen (7) and name (19) columns, each with its blank.
      messages.push_back(line.size() > 65 ? line.substr(65) : line);
    }
    return messages;
  }

  // The slot is searched directly in the table to check where a record lies. Free slots are null,
  // and High is one past the last slot.
  static int IndexOf(int session) {
    for (int i = mSessionTable.Low; i < mSessionTable.High; ++i) {
      if (mSessionTable.Get(i) != nullptr && mSessionTable.Get(i)->Session == session) return i;
    }
    return -1;
  }
};

TEST_F(SessionTableTest, AvatarEntersMovesAndLeaves) {
  const int alice = LocalAvatarEnter(101, "", 3000, 100, -2000);
  ASSERT_GT(alice, 0);
  vw_wait(10);
  const STRUCT_AVATAR_SESSION *record = SessionTableGetSession(alice);
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->Name, "Alice");
  EXPECT_EQ(record->Citizen, 101);
  EXPECT_EQ(record->Privilege, 101);
  EXPECT_EQ(record->X, 3000);
  EXPECT_EQ(record->Y, 100);
  EXPECT_EQ(record->Z, -2000);
  EXPECT_FALSE(record->IsBot);
  EXPECT_FALSE(record->IsTourist);
  EXPECT_FALSE(record->Ghost);
  EXPECT_EQ(IndexOf(alice), 0);

  ASSERT_EQ(LocalAvatarMove(alice, 4600, 50, -2400), 0);
  vw_wait(10);
  // Read through the pointer fetched before the move: a change updates the record in place.
  EXPECT_EQ(record->X, 4600);
  EXPECT_EQ(record->Y, 50);
  EXPECT_EQ(record->Z, -2400);

  ASSERT_EQ(LocalAvatarLeave(alice), 0);
  vw_wait(10);
  // From here on the pointer in record must not be used, as its session has left the table.
  EXPECT_EQ(SessionTableGetSession(alice), nullptr);
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"Enters world", "Leaves world"}));
}

TEST_F(SessionTableTest, GhostSessionIsReplacedThenTimedOut) {
  // The world sends the add twice, which is how a ghost arises: a second add for a session number
  // already in the table.
  LocalFaultEvent(VW_EVENT_AVATAR_ADD, 1, LOCAL_FAULT_DUPLICATE);
  const int alice = LocalAvatarEnter(101);
  vw_wait(10);
  STRUCT_AVATAR_SESSION *record = SessionTableGetSession(alice);
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->Ghost);
  // Counts the occupied slots. The second add marks the existing record and takes no slot of its
  // own.
  int records = 0;
  for (int i = mSessionTable.Low; i < mSessionTable.High; ++i) records += mSessionTable.Get(i) != nullptr;
  EXPECT_EQ(records, 1);
  EXPECT_EQ(LogMessages(),
            (std::vector<std::string>{
                "Enters world",
                "Duplicate ghost session number replaced in database, ghost rejected"}));

  // Two deletes now match the two adds. The first merely ends the ghost, and the second removes
  // the record and logs the departure.
  LocalFaultEvent(VW_EVENT_AVATAR_DELETE, 1, LOCAL_FAULT_DUPLICATE);
  ASSERT_EQ(LocalAvatarLeave(alice), 0);
  vw_wait(10);
  EXPECT_EQ(SessionTableGetSession(alice), nullptr);
  EXPECT_EQ(LogMessages(),
            (std::vector<std::string>{
                "Enters world", "Duplicate ghost session number replaced in database, ghost rejected",
                "Duplicate ghost session number timed out on server", "Leaves world"}));
}

TEST_F(SessionTableTest, GhostKeepsTheEarlierAvatarsStateAndTheRecordOutlivesOneDelete) {
  const int alice = LocalAvatarEnter(101);
  vw_wait(10);
  STRUCT_AVATAR_SESSION *record = SessionTableGetSession(alice);
  ASSERT_NE(record, nullptr);
  record->TerrainEnabled = true;
  // Kept in step with the flag set by hand above, because removing an enabled record lowers this
  // count.
  EnabledSessionCount = 1;
  record->FloodCount = 4;
  record->TimerStart = 77;
  record->ClickMode = 2;

  // The add's attributes are still current: a second add for the same number.
  ASSERT_EQ(vw_int(VW_AVATAR_SESSION), alice);
  TerrainEventAvatarAdd();
  EXPECT_EQ(SessionTableGetSession(alice), record);
  EXPECT_TRUE(record->Ghost);
  EXPECT_TRUE(record->TerrainEnabled);
  EXPECT_EQ(record->FloodCount, 4);
  EXPECT_EQ(record->TimerStart, 77);
  EXPECT_EQ(record->Citizen, 101);
  // Unlike the terrain state and the flood count, the click mode starts afresh with the second
  // add.
  EXPECT_EQ(record->ClickMode, 0);

  ASSERT_EQ(LocalAvatarLeave(alice), 0);
  vw_wait(10);
  ASSERT_EQ(SessionTableGetSession(alice), record);
  // The one delete from the world used up the ghost mark. The avatar's record, and with it the
  // count of enabled sessions, is still there.
  EXPECT_FALSE(record->Ghost);
  EXPECT_EQ(EnabledSessionCount, 1);

  ASSERT_EQ(vw_int(VW_AVATAR_SESSION), alice);
  // Called directly while the attributes still name Alice, as the world has no second delete to
  // send.
  TerrainEventAvatarDelete();
  EXPECT_EQ(SessionTableGetSession(alice), nullptr);
  EXPECT_EQ(EnabledSessionCount, 0);
}

TEST_F(SessionTableTest, UnknownSessionsAreIgnored) {
  const int alice = LocalAvatarEnter(101);
  vw_wait(10);
  const std::vector<std::string> before = LogMessages();
  // A number that no avatar holds, together with a position that would show if the change hit a
  // wrong record.
  vw_int_set(VW_AVATAR_SESSION, alice + 1000);
  vw_int_set(VW_AVATAR_X, 9000);
  TerrainEventAvatarChange();

  // The delete writes its two debug lines and nothing else.
  ASSERT_TRUE(folder_.Enter());
  mSettings.DebugMask = ~0u;
  TerrainEventAvatarDelete();
  mSettings.DebugMask = 0;
  const std::vector<std::string> lines = tolvane_test::FileLines("debug.log");
  ASSERT_TRUE(folder_.Leave());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "SessionEventAvatarDelete",
                       "SessionTableGetSessionIndex " + std::to_string(alice + 1000)}));

  EXPECT_EQ(LogMessages(), before);
  ASSERT_NE(SessionTableGetSession(alice), nullptr);
  // Alice still stands at 0 and not at 9000.
  EXPECT_EQ(SessionTableGetSession(alice)->X, 0);
}

TEST_F(SessionTableTest, FullTableGrowsKeepingEveryRecordAtItsIndex) {
  std::vector<int> sessions;
  for (int k = 0; k < 500; ++k) sessions.push_back(LocalAvatarEnter(0, "Guest" + std::to_string(k)));
  vw_wait(10);
  // The table starts with 500 slots, so these guests fill it without making it grow.
  ASSERT_EQ(mSessionTable.High, 500);
  std::vector<STRUCT_AVATAR_SESSION *> records;
  for (int i = 0; i < 500; ++i) records.push_back(mSessionTable.Get(i));
  for (int i = 0; i < 500; ++i) ASSERT_EQ(records[i]->Session, sessions[i]) << i;

  const int late = LocalAvatarEnter(0, "Guest500");
  vw_wait(10);
  // Each growth of the process takes the next step of 500, so only the first one gives 1000.
  EXPECT_GE(mSessionTable.High, 1000);
  EXPECT_EQ(mSessionTable.High % 500, 0);
  // The same pointers at the same indexes: growing must not move the records, since other code may
  // hold pointers or indexes to them.
  for (int i = 0; i < 500; ++i) ASSERT_EQ(mSessionTable.Get(i), records[i]) << i;
  // The first slot added by the growth takes the avatar that did not fit.
  EXPECT_EQ(IndexOf(late), 500);

  // A freed slot is reused, lowest first.
  ASSERT_EQ(LocalAvatarLeave(sessions[3]), 0);
  vw_wait(10);
  const int next = LocalAvatarEnter(102);
  vw_wait(10);
  EXPECT_EQ(IndexOf(next), 3);

  TerrainAvatarTableClear();
  EXPECT_EQ(mSessionTable.Low, 0);
  // Clearing also gives up the growth and returns to the starting size.
  EXPECT_EQ(mSessionTable.High, 500);
  EXPECT_EQ(SessionTableGetSession(late), nullptr);
  EXPECT_EQ(EnabledSessionCount, 0);
}

TEST_F(SessionTableTest, BotsAndTouristsAreKnownByName) {
  LOCAL_AVATAR bot;
  bot.Citizen = 101;
  bot.Name = "Helper";
  bot.Bot = true;
  const int botSession = LocalAvatarEnter(bot);
  const int tourist = LocalAvatarEnter(0, "Guest");
  const int alice = LocalAvatarEnter(101);
  vw_wait(10);
  const STRUCT_AVATAR_SESSION *b = SessionTableGetSession(botSession);
  const STRUCT_AVATAR_SESSION *t = SessionTableGetSession(tourist);
  const STRUCT_AVATAR_SESSION *a = SessionTableGetSession(alice);
  ASSERT_TRUE(b && t && a);
  // The world marks a bot's name with square brackets and a tourist's with double quotes. All
  // three avatars differ in these marks, while bot and Alice share the same citizen.
  EXPECT_STREQ(b->Name, "[Helper]");
  EXPECT_TRUE(b->IsBot);
  EXPECT_FALSE(b->IsTourist);
  EXPECT_STREQ(t->Name, "\"Guest\"");
  EXPECT_TRUE(t->IsTourist);
  EXPECT_FALSE(t->IsBot);
  EXPECT_FALSE(a->IsBot || a->IsTourist);
}

TEST_F(SessionTableTest, StateMessageGoesToUsersWithTerrainRights) {
  LOCAL_AVATAR bot;
  bot.Citizen = 101;
  bot.Name = "Helper";
  bot.Bot = true;
  const int sessions[] = {LocalAvatarEnter(bot), LocalAvatarEnter(0, "Guest"),
                          LocalAvatarEnter(101), LocalAvatarEnter(102)};
  vw_wait(10);
  STRUCT_AVATAR_SESSION *b = SessionTableGetSession(sessions[0]);
  STRUCT_AVATAR_SESSION *t = SessionTableGetSession(sessions[1]);
  STRUCT_AVATAR_SESSION *a = SessionTableGetSession(sessions[2]);
  STRUCT_AVATAR_SESSION *n = SessionTableGetSession(sessions[3]);
  ASSERT_TRUE(b && t && a && n);
  EXPECT_EQ(LogMessages().size(), 4u);  // every one of them entered

  // The bot runs under 101 and has the world right, so BotUse being off is what holds it back.
  EXPECT_FALSE(SessionStateMessageDue(b));
  EXPECT_TRUE(SessionStateMessageDue(a));
  EXPECT_FALSE(SessionStateMessageDue(n));  // no world right
  EXPECT_FALSE(SessionStateMessageDue(t));  // no citizen, so no world right either

  // A tourist name under a citizen's privileges: only TouristUse lets it through.
  STRUCT_AVATAR_SESSION quoted = *a;
  StrCopy(quoted.Name, "\"Alice\"", sizeof quoted.Name);
  quoted.IsTourist = true;
  EXPECT_FALSE(SessionStateMessageDue(&quoted));
  mSettings.BotUse = true;
  mSettings.TouristUse = true;
  EXPECT_TRUE(SessionStateMessageDue(b));
  EXPECT_TRUE(SessionStateMessageDue(&quoted));

  // The announcement to all leaves no one with rights out, bots included.
  mSettings.BotUse = false;
  mSettings.TouristUse = false;
  // The two are Alice and the bot. Bob and the guest lack the world right, and the quoted copy is
  // not in the table.
  EXPECT_EQ(TerrainCacheStateMessageAll(), 2);

  // The rights list is the other half of the test.
  RightsListParse("102", mTerrainRights);
  EXPECT_FALSE(SessionHasTerrainRights(a));
  EXPECT_EQ(TerrainCacheStateMessageAll(), 0);
}

// The queued messages' sessions, oldest first; the queue is emptied.
std::vector<int> QueuedFor() {
  std::vector<int> sessions;
  for (const MessageInfo *m = mMessageQueue.Head; m != nullptr; m = m->next) sessions.push_back(m->Session);
  // Emptied so that the next call returns just what was queued since this one.
  mMessageQueue.Clear();
  return sessions;
}

// The cells in the query queue, in order; the queue is emptied.
std::vector<std::pair<int, int>> QueuedCells() {
  std::vector<std::pair<int, int>> cells;
  for (const STRUCT_TERRAIN_QUEUE_CELL *c = mTerrainCellQueue.Head; c != nullptr; c = c->next)
    cells.emplace_back(c->CellX, c->CellZ);
  TerrainQueueFree();
  return cells;
}

// The 4 by 4 cells around the user's cell (x, z), row by row.
std::vector<std::pair<int, int>> Area(int x, int z) {
  std::vector<std::pair<int, int>> cells;
  for (int cz = z - 2; cz <= z + 1; ++cz)
    for (int cx = x - 2; cx <= x + 1; ++cx) cells.emplace_back(cx, cz);
  return cells;
}

TEST_F(SessionTableTest, EnteringUsersHearTheStateAndAreEnabledWhenAlwaysOn) {
  const int alice = LocalAvatarEnter(101);
  const int bob = LocalAvatarEnter(102);  // no world right
  vw_wait(10);
  EXPECT_EQ(QueuedFor(), std::vector<int>{alice});
  EXPECT_FALSE(SessionTableGetSession(alice)->TerrainEnabled);
  EXPECT_TRUE(QueuedCells().empty());

  mSettings.AlwaysEnableTerrain = true;
  LOCAL_AVATAR bot;
  bot.Citizen = 101;
  bot.Name = "Helper";
  bot.Bot = true;
  const int helper = LocalAvatarEnter(bot);  // BotUse is off: refused, not told the state
  // Carol enters under citizen 101 and so shares Alice's world right.
  const int carol = LocalAvatarEnter(101, "Carol", 3700, 0, -2900);
  vw_wait(10);
  // A message for the helper too, but it is the refusal; the checks below show that the bot was
  // not enabled.
  EXPECT_EQ(QueuedFor(), (std::vector<int>{helper, carol}));
  EXPECT_FALSE(SessionTableGetSession(helper)->TerrainEnabled);
  const STRUCT_AVATAR_SESSION *record = SessionTableGetSession(carol);
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->TerrainEnabled);
  EXPECT_EQ(record->TimerStart, TimeNow());  // not timed out by the next sweep
  EXPECT_EQ(EnabledSessionCount, 1);
  EXPECT_EQ(QueuedCells(), Area(3, -2));  // the position's cell, truncated
  // Bob was in the world before the setting was switched on and has no right to be enabled either.
  EXPECT_FALSE(SessionTableGetSession(bob)->TerrainEnabled);
}

TEST_F(SessionTableTest, UserWhoEditsQueuesTheAreaOfEachNewCorner) {
  const int alice = LocalAvatarEnter(101, "", 0, 0, 0);
  vw_wait(10);
  const struct {
    bool enabled;
    int x, z;
    std::vector<std::pair<int, int>> queued;
  } moves[] = {
      {true, 400, -400, {}},             // the same nearest corner
      {true, 600, -400, Area(1, 0)},     // rounded to the nearest corner
      {false, 5000, 5000, {}},           // not editing
      {true, -9600, 9600, {{-10, 8}, {-9, 8}, {-10, 9}, {-9, 9}, {-10, 10}, {-9, 10}}},  // edge
  };
  for (const auto &m : moves) {
    SessionTableGetSession(alice)->TerrainEnabled = m.enabled;
    ASSERT_EQ(LocalAvatarMove(alice, m.x, 0, m.z), 0);
    vw_wait(10);
    EXPECT_EQ(QueuedCells(), m.queued) << m.x << "," << m.z;
  }
}

TEST(SessionMoveTest, OnlyANewNearestCornerCounts) {
  // Zeroed, so the first move is measured from corner (0, 0). The rows build on each other, as
  // each starts from the position the row before stored.
  STRUCT_AVATAR_SESSION record{};
  const struct {
    int x, z;
    bool changed;
  } moves[] = {{400, 0, false}, {500, -500, false}, {501, -500, true},
               {1400, 0, false}, {1400, -501, true}, {1450, -1499, false}};
  for (const auto &m : moves) {
    EXPECT_EQ(TerrainAvatarMove(&record, m.x, 7, m.z), m.changed) << m.x << "," << m.z;
    // The position is stored even when the corner stays the same; the result just tells whether a
    // new area is due.
    EXPECT_EQ(record.X, m.x);
    EXPECT_EQ(record.Z, m.z);
  }
}

}  // namespace
