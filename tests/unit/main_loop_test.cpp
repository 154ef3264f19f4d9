// The main loop and the shutdown on the in-process SDK and its virtual clock: which flag wins,
// what a turn does while the bot is not in its world, how the shutdown drains the queue, and the
// end of the process when a reload finds an invalid language file.

#include "main/main_loop.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "log/log.h"
#include "log/message_queue.h"
#include "main/daemon.h"
#include "main/startup.h"
#include "main/turn_stats.h"
#include "sdk/local/local_world.h"
#include "session/session_table.h"
#include "terrain/cache_store.h"
#include "terrain/world_events.h"
#include "tests/support/bot_reset.h"
#include "tests/support/bot_world.h"
#include "config/language.h"
#include "tests/support/temp_folder.h"
#include "util/clock.h"
#include "util/str.h"
#include "vw_sdk.h"

namespace {

const char *const kSettings = R"(<?xml version="1.0" standalone="yes" ?>
<XmlConfigFile version="2">
  <section name="World">
    <param type="string" name="LanguageFilename">%s</param>
  </section>
  <section name="Logging">
    <param type="bool" name="Enabled">true</param>
    <param type="string" name="File">log.txt</param>
  </section>
  <section name="Debug">
    <param type="bool" name="All">true</param>
  </section>
  <section name="Login">
    <param type="string" name="World">demo</param>
    <param type="integer" name="CitizenNumber">100</param>
    <param type="string" name="PrivilegePassword">secret</param>
  </section>
</XmlConfigFile>
)";

// Runs in a fresh working directory holding the default language file, with the bot in the
// world "demo" (a caretaker there) and the avatar Alice beside it.
class MainLoopTest : public ::testing::Test {
 protected:
  tolvane_test::TempFolder folder_{"main_loop"};
  int alice_ = 0;

  void SetUp() override {
    ASSERT_FALSE(folder_.Path().empty());
    const std::string english = tolvane_test::SourceDataPath("english.xml");
    ASSERT_FALSE(english.empty());
    std::ofstream(folder_ / "english.xml") << tolvane_test::FileText(english);
    ASSERT_TRUE(folder_.Enter());

    StopRequested = 0;
    ReloadRequested = 0;
    tolvane_test::BotStateReset();
    mSettings.DebugMask = 0;
    ClockSetSource(LocalClockNow);
    LocalCitizenAdd(100, "Tolvane", "secret");
    LocalCitizenAdd(200, "Alice", "alice");
    LocalWorldAdd("demo", 10);
    LocalCaretakerAdd("demo", 100);
    alice_ = LocalAvatarEnter(200);
    ASSERT_GT(alice_, 0);
    ASSERT_NO_FATAL_FAILURE(tolvane_test::StartupWorldEnter("demo"));
  }

  void TearDown() override {
    tolvane_test::BotStateReset();
    ASSERT_TRUE(folder_.Leave());
  }

  void WriteSettings(const char *languageFile) {
    char text[2048];
    snprintf(text, sizeof text, kSettings, languageFile);
    std::ofstream(folder_ / "tolvane.xml") << text;
  }

  void QueueNumbered(int count) {
    for (int i = 0; i < count; i++) TerrainCacheConsoleMessage(alice_, "message %d", i);
  }

  std::vector<std::string> Numbered(int count) {
    std::vector<std::string> texts;
    for (int i = 0; i < count; i++) texts.push_back("Tolvane:\tmessage " + std::to_string(i));
    return texts;
  }
};

TEST_F(MainLoopTest, StopWinsOverReload) {
  WriteSettings("english.xml");
  StopRequested = 1;
  ReloadRequested = 1;
  long long before = LocalClockMs();
  MainLoopRun();
  EXPECT_EQ(ReloadRequested, 1);  // never reloaded
  EXPECT_EQ(mSettings.DebugMask, 0u);
  EXPECT_EQ(LocalClockMs(), before);  // and never ticked
}

TEST_F(MainLoopTest, ReloadTakesATurnOfItsOwn) {
  WriteSettings("english.xml");
  ReloadRequested = 1;
  long long before = LocalClockMs();
  EXPECT_TRUE(MainLoopStep());
  EXPECT_EQ(ReloadRequested, 0);
  EXPECT_EQ(mSettings.DebugMask, 0x3FEu);
  EXPECT_EQ(LocalClockMs(), before);
  EXPECT_TRUE(MainLoopStep());
  EXPECT_EQ(LocalClockMs(), before + 50);
  EXPECT_EQ(WorldState, WORLD_STATE_CONNECTED);  // the connection survived the reload
}

// The bot's copy of the privilege password lasts only until the SDK has it, at start-up and after
// a reload that read it again; the SDK's own copy still serves a reconnection.
TEST_F(MainLoopTest, PasswordIsWipedOnceHandedToTheSdk) {
  EXPECT_STREQ(mLoginSettings.PrivilegePassword, "");
  MainLoopTick();
  ASSERT_EQ(WorldState, WORLD_STATE_CONNECTED);  // the login used it

  WriteSettings("english.xml");
  mLoginSettings.CitizenNumber = 0;
  ReloadRequested = 1;
  EXPECT_TRUE(MainLoopStep());
  EXPECT_EQ(mLoginSettings.CitizenNumber, 100);  // the Login section was read
  EXPECT_STREQ(mLoginSettings.PrivilegePassword, "");
  for (const char *file : {"log.txt", "debug.log"})
    EXPECT_EQ(tolvane_test::FileText(folder_ / file).find("secret"), std::string::npos) << file;

  LocalConnectionDrop();
  MainLoopTick();
  ASSERT_EQ(WorldState, WORLD_STATE_DISCONNECTED);
  LocalConnectionRestore();
  vw_wait(2 * LOCAL_RECONNECT_INTERVAL_MS);
  EXPECT_EQ(WorldState, WORLD_STATE_CONNECTED);
}

TEST_F(MainLoopTest, TicksOnlyWaitUntilTheWorldIsBack) {
  MainLoopTick();
  ASSERT_EQ(WorldState, WORLD_STATE_CONNECTED);
  LocalConnectionDrop();
  QueueNumbered(3);
  long long before = LocalClockMs();
  for (int i = 0; i < 4; i++) MainLoopTick();
  EXPECT_EQ(LocalClockMs(), before + 4 * 50);
  EXPECT_EQ(WorldState, WORLD_STATE_DISCONNECTED);
  EXPECT_EQ(mMessageQueue.Count, 3);
  EXPECT_TRUE(LocalAvatarConsoleTexts(alice_).empty());

  LocalConnectionRestore();
  for (int i = 0; i < 60 && LocalAvatarConsoleTexts(alice_).size() < 3; i++) MainLoopTick();
  EXPECT_EQ(LocalAvatarConsoleTexts(alice_), Numbered(3));
}

TEST_F(MainLoopTest, ShutdownDrainsTheQueueInBatchesWithWaits) {
  MainLoopTick();
  ASSERT_EQ(WorldState, WORLD_STATE_CONNECTED);
  ASSERT_NE(SessionTableGetSession(alice_), nullptr);
  QueueNumbered(250);
  long long before = LocalClockMs();
  EXPECT_EQ(MainShutdown(), 0);
  // 250 messages, 100 a call, each call after a 1000 ms wait: three waits.
  EXPECT_EQ(LocalClockMs(), before + 3000);
  EXPECT_EQ(LocalAvatarConsoleTexts(alice_), Numbered(250));
  EXPECT_EQ(SessionTableGetSession(alice_), nullptr);
  EXPECT_FALSE(TerrainCacheRowInStore(0));  // the cell store is freed
  EXPECT_EQ(vw_wait(0), VW_RC_NOT_INITIALIZED);  // the SDK was shut down
}

// A crowd's backlog cannot hold the stop: no drain wait starts 6 s after the stop began, and
// what is still queued then is dropped.
TEST_F(MainLoopTest, ShutdownDrainEndsAtItsDeadline) {
  MainLoopTick();
  ASSERT_EQ(WorldState, WORLD_STATE_CONNECTED);
  QueueNumbered(1000);
  long long before = LocalClockMs();
  EXPECT_EQ(MainShutdown(), 0);
  EXPECT_LE(LocalClockMs(), before + 7000);
  EXPECT_EQ(LocalAvatarConsoleTexts(alice_).size(), 600u);  // six waits, 100 a wait
  EXPECT_EQ(vw_wait(0), VW_RC_NOT_INITIALIZED);
}

TEST_F(MainLoopTest, ShutdownWaitsOnceWithNothingQueued) {
  long long before = LocalClockMs();
  EXPECT_EQ(MainShutdown(), 0);
  EXPECT_EQ(LocalClockMs(), before + 1000);
}

// A language file the check refuses keeps the bot, its settings and its texts: only a file that
// passed the check and then failed to load could leave it without texts.
TEST_F(MainLoopTest, MissingLanguageFileAtAReloadKeepsTheBotRunning) {
  WriteSettings("english.xml");
  ASSERT_TRUE(SettingsLoad(mLoginSettings));
  WriteSettings("missing.xml");
  ReloadRequested = 1;
  EXPECT_TRUE(MainLoopStep());
  EXPECT_STREQ(mSettings.LanguageFilename, "english.xml");
  EXPECT_STREQ(LanguageText(LANG_COMMANDS_BEGIN), "begin");
  const std::vector<std::string> log = tolvane_test::FileLines(folder_ / "log.txt");
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].substr(25), "Error       " + std::string(28, ' ') +
                                   "Language file missing.xml: the file is missing in " +
                                   folder_.Path());
  EXPECT_NE(log[1].find("Error       "), std::string::npos);
  EXPECT_NE(log[1].find("Settings not reloaded"), std::string::npos);
}

}  // namespace

// Each turn lands in one bucket by its processor time; a turn of 1 ms or more gets its line in
// the debug log under Turn, a shorter one none.
TEST(TurnStatsTest, TurnsFillTheirBucketsAndSlowOnesAreLogged) {
  tolvane_test::TempFolder folder{"turn_stats"};
  ASSERT_TRUE(folder.Enter());
  TurnStatsReset();
  mSettings.DebugMask = 1u << DEBUG_TURN;
  const struct {
    double seconds;
    int bucket;
  } turns[] = {{0.0001, 0}, {0.0005, 0}, {0.0007, 1}, {0.012, 5}, {0.7, kTurnStatsBuckets - 1}};
  for (const auto &turn : turns) TurnStatsRecord(turn.seconds);
  mSettings.DebugMask = 0;
  const TURN_STATS &stats = TurnStatsGet();
  EXPECT_EQ(stats.Count, 5u);
  EXPECT_DOUBLE_EQ(stats.LongestSeconds, 0.7);
  uint64_t expected[kTurnStatsBuckets] = {};
  for (const auto &turn : turns) ++expected[turn.bucket];
  for (int b = 0; b < kTurnStatsBuckets; ++b) EXPECT_EQ(stats.Buckets[b], expected[b]) << b;
  const std::string log = tolvane_test::FileText(folder / "debug.log");
  EXPECT_NE(log.find("Turn 12.000 ms"), std::string::npos) << log;
  EXPECT_NE(log.find("Turn 700.000 ms"), std::string::npos) << log;
  EXPECT_EQ(log.find("Turn 0.700 ms"), std::string::npos) << log;
  TurnStatsReset();
}
