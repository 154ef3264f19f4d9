// The world connection events on the in-process SDK: admission with and without caretaker rights,
// disconnection and reconnection, as the action log and the session table show them.

#include "main/events.h"
#include "terrain/world_events.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "main/main_loop.h"
#include "main/startup.h"
#include "sdk/local/local_world.h"
#include "session/session_table.h"
#include "tests/support/bot_reset.h"
#include "tests/support/bot_world.h"
#include "tests/support/temp_folder.h"
#include "terrain/cache_store.h"
#include "util/clock.h"
#include "util/str.h"
#include "vw_sdk.h"

namespace {

class WorldEventsTest : public ::testing::Test {
 protected:
  tolvane_test::TempFolder folder_{"world_events"};
  std::string log_;

  void SetUp() override {
    ASSERT_FALSE(folder_.Path().empty());
    tolvane_test::BotStateReset();
    log_ = tolvane_test::FreshWorldWithActionLog(folder_.Path());
    LocalCitizenAdd(100, "Tolvane", "secret");
    LocalCitizenAdd(200, "Alice", "alice");
    LocalWorldAdd("demo", 10);
  }

  void TearDown() override { tolvane_test::BotStateReset(); }

  // The bot's way into the world, as at start-up; its first event has not arrived yet.
  void Enter() { tolvane_test::StartupWorldEnter("demo"); }

  // The bot's own action-log lines (Message and Error; avatars' comings and goings are left out)
  // as "Type|message", checking that their citizen and name columns are blank.
  std::vector<std::string> Log() {
    std::vector<std::string> entries;
    for (const std::string &line : tolvane_test::FileLines(log_)) {
      EXPECT_GE(line.size(), 65u) << line;
      if (line.size() < 65) continue;
      std::string type = line.substr(25, 11);
      type.erase(type.find_last_not_of(' ') + 1);
      if (type != "Message" && type != "Error") continue;
      EXPECT_EQ(line.substr(37, 28), std::string(28, ' ')) << line;
      entries.push_back(type + "|" + line.substr(65));
    }
    return entries;
  }
};

// The way in: the login attributes before vw_login and the whole-world flag after it, the bot in
// the world under its name, the world's extent read, and the state still waiting for admission.
TEST_F(WorldEventsTest, EnteringLogsInInOrderAndReadsTheWorldSize) {
  LocalCaretakerAdd("demo", 100);
  ASSERT_EQ(vw_init(VW_BUILD), 0);
  StrCopy(mLoginSettings.World, "demo", sizeof mLoginSettings.World);
  StrCopy(mLoginSettings.PrivilegePassword, "secret", sizeof mLoginSettings.PrivilegePassword);
  mLoginSettings.CitizenNumber = 100;
  TerrainCacheInitStore(0);
  LocalJournalStart();
  MainWorldEnter();
  EXPECT_EQ(LocalJournal(), (std::vector<std::string>{"2", "3", "0", "6", "328"}));
  EXPECT_EQ(WorldSize, 10);
  EXPECT_TRUE(TerrainCacheRowInStore(10));
  EXPECT_EQ(WorldState, WORLD_STATE_NONE);
  std::vector<WORLD_AVATAR> present = LocalAvatarsPresent();
  ASSERT_EQ(present.size(), 1u);
  EXPECT_EQ(present[0].Name, "[Tolvane]");
  EXPECT_EQ(present[0].Citizen, 100);
  EXPECT_EQ(present[0].World, "demo");
  EXPECT_TRUE(present[0].Global);
  vw_wait(0);
  EXPECT_EQ(WorldState, WORLD_STATE_CONNECTED);
}

TEST_F(WorldEventsTest, DisconnectAndReconnectAreLoggedAndSessionsStartAfresh) {
  LocalCaretakerAdd("demo", 100);
  int alice = LocalAvatarEnter(200);
  ASSERT_GT(alice, 0);
  Enter();
  mMarkerCount = 7;  // stale: the attributes recount the (empty) store
  vw_wait(0);
  EXPECT_EQ(WorldState, WORLD_STATE_CONNECTED);
  EXPECT_EQ(mMarkerCount, 0);
  EXPECT_NE(SessionTableGetSession(alice), nullptr);
  EXPECT_TRUE(Log().empty());  // the first admission is not an event for the operators

  LocalConnectionDrop();
  vw_wait(0);
  EXPECT_EQ(WorldState, WORLD_STATE_DISCONNECTED);
  EXPECT_EQ(SessionTableGetSession(alice), nullptr);
  EXPECT_EQ(Log(), std::vector<std::string>{"Message|Disconnected from world"});

  vw_wait(3 * LOCAL_RECONNECT_INTERVAL_MS);  // the server is still away
  EXPECT_EQ(WorldState, WORLD_STATE_DISCONNECTED);

  LocalConnectionRestore();
  vw_wait(2 * LOCAL_RECONNECT_INTERVAL_MS);
  EXPECT_EQ(WorldState, WORLD_STATE_CONNECTED);
  EXPECT_NE(SessionTableGetSession(alice), nullptr);  // seen again through its avatar-add
  EXPECT_EQ(Log(), (std::vector<std::string>{"Message|Disconnected from world",
                                             "Message|Reconnected to world"}));

  vw_wait(0);  // attributes again while connected: nothing more to say
  TerrainEventWorldAttributes();
  EXPECT_EQ(Log().size(), 2u);
}

TEST_F(WorldEventsTest, WithoutCaretakerRightsTheInstanceIsDestroyed) {
  // Refused at the first admission: the state stays NONE.
  Enter();
  vw_wait(0);
  EXPECT_EQ(WorldState, WORLD_STATE_NONE);
  EXPECT_EQ(Log(), std::vector<std::string>{"Error|Caretaker rights are required in this world."});
  EXPECT_EQ(vw_wait(0), VW_RC_NO_INSTANCE);
  EXPECT_EQ(LocalAvatarsPresent().size(), 0u);

  // Refused while connected: the state is left as it was, the instance goes all the same.
  vw_term();
  LocalWorldReset();
  LocalCitizenAdd(100, "Tolvane", "secret");
  LocalWorldAdd("demo", 10);
  LocalCaretakerAdd("demo", 100);
  Enter();
  vw_wait(0);
  ASSERT_EQ(WorldState, WORLD_STATE_CONNECTED);
  vw_bool_set(VW_WORLD_CARETAKER_CAPABILITY, 0);
  TerrainEventWorldAttributes();
  EXPECT_EQ(WorldState, WORLD_STATE_CONNECTED);
  EXPECT_EQ(Log().back(), "Error|Caretaker rights are required in this world.");
  EXPECT_EQ(vw_wait(0), VW_RC_NO_INSTANCE);
}

TEST_F(WorldEventsTest, ClearedHandlersHearNothing) {
  LocalCaretakerAdd("demo", 100);
  Enter();
  vw_wait(0);
  ASSERT_EQ(WorldState, WORLD_STATE_CONNECTED);
  MainEventClear();
  LocalConnectionDrop();
  vw_wait(0);
  EXPECT_EQ(WorldState, WORLD_STATE_CONNECTED);
  EXPECT_TRUE(Log().empty());
}

}  // namespace
