// Test support for the terrain editing tests: the bot as the daemon starts it, in the world "demo"
// (size 10, the bot's citizen 100 its caretaker) on the in-process SDK's virtual clock, turning
// with MainLoopTick. The working folder is fresh and holds the default language file and a
// settings file with the action log on and AlwaysEnableTerrain set, so that every user who enters
// may edit, and LearnWorld off, so that no background query changes what a test sees of the
// queues, the cache and the clock; a test changes mSettings after SetUp for anything else. Alice (101) and Bob (102)
// hold the world's terrain right; Carol (103) does not.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "config/language.h"
#include "config/settings.h"
#include "log/message_queue.h"
#include "main/main_loop.h"
#include "sdk/local/local_world.h"
#include "session/session_table.h"
#include "terrain/avatars.h"
#include "terrain/cache.h"
#include "terrain/cache_store.h"
#include "terrain/object_events.h"
#include "terrain/requests/command_queue.h"
#include "terrain/requests/query_queue.h"
#include "terrain/requests/registry.h"
#include "terrain/whole_world.h"
#include "terrain/world_events.h"
#include "tests/support/bot_reset.h"
#include "tests/support/bot_world.h"
#include "tests/support/temp_folder.h"
#include "util/clock.h"
#include "vw_sdk.h"

namespace tolvane_test {

const char *const kEditingSettings = R"(<?xml version="1.0" standalone="yes" ?>
<XmlConfigFile version="2">
  <section name="World">
    <param type="bool" name="AlwaysEnableTerrain">true</param>
    <param type="bool" name="LearnWorld">false</param>
  </section>
  <section name="Logging">
    <param type="bool" name="Enabled">true</param>
    <param type="string" name="File">log.txt</param>
  </section>
</XmlConfigFile>
)";

class EditingWorldTest : public ::testing::Test {
 protected:
  TempFolder folder_{"editing"};

  void SetUp() override {
    ASSERT_FALSE(folder_.Path().empty());
    const std::string english = SourceDataPath("english.xml");
    ASSERT_FALSE(english.empty()) << "TOLVANE_SOURCE_DIR names the source tree";
    std::ofstream(folder_ / "english.xml") << FileText(english);
    std::ofstream(folder_ / "tolvane.xml") << kEditingSettings;
    ASSERT_TRUE(folder_.Enter());

    BotStateReset();
    ClockSetSource(LocalClockNow);
    SettingsLoad(mLoginSettings);
    ASSERT_STREQ(LanguageText(LANG_COMMANDS_BEGIN), "begin");

    ASSERT_NO_FATAL_FAILURE(
        tolvane_test::DemoWorldMake({{101, "Alice"}, {102, "Bob"}, {103, "Carol"}}));
    ASSERT_EQ(LocalRightGrant("demo", 101, VW_RIGHT_TERRAIN), 0);
    ASSERT_EQ(LocalRightGrant("demo", 102, VW_RIGHT_TERRAIN), 0);
  }

  void TearDown() override {
    BotStateReset();
    EXPECT_TRUE(folder_.Leave());
  }

  // The bot enters and is admitted; the avatars already there are known.
  void BotEnter() {
    ASSERT_NO_FATAL_FAILURE(StartupWorldEnter("demo"));
    MainLoopTick();
    ASSERT_EQ(WorldState, WORLD_STATE_CONNECTED);
  }

  // An avatar enters at (x, z) centimetres; the bot has seen it when this returns.
  int Enter(int citizen, int x = 0, int z = 0) {
    const int session = LocalAvatarEnter(citizen, "", x, 0, z);
    EXPECT_GT(session, 0) << citizen;
    MainLoopTick();
    return session;
  }

  // Nothing left to do: every queue empty, nothing pending, nothing on its way to the bot.
  // A whole-world job waiting for its cells is work, though no query may be out between turns.
  static bool Quiet() {
    return mTerrainCellQueue.Count == 0 && mTerrainCommandQueue.Count == 0 &&
           mTerrainCallbacks.Count == 0 && mMessageQueue.Count == 0 && LocalQueuedCount() == 0 &&
           !TerrainWholeWorldWanted();
  }

  // The bot reads every cell of the world, as its learning after a start does, so that a
  // whole-world line runs at once; false when that takes more than turns turns.
  static bool WorldLearn(int turns = 10000) {
    const bool learn = mSettings.LearnWorld;
    mSettings.LearnWorld = true;
    TerrainQueueLearnStart();
    for (int i = 0; i < turns && (TerrainQueueLearning() || !Quiet()); ++i) MainLoopTick();
    mSettings.LearnWorld = learn;
    return TerrainWholeWorldUnknown() == 0;
  }

  // Turns until quiet; false when that takes more than turns turns.
  static bool Settle(int turns = 1000) {
    for (int i = 0; i < turns; ++i) {
      MainLoopTick();
      if (Quiet()) return true;
    }
    return false;
  }

  // A marker built by session; the world fills its numbers.
  static WORLD_OBJECT Build(int session, int x, int y, int z, const std::string &description,
                            int yaw = 0, int tilt = 0, int roll = 0) {
    WORLD_OBJECT object = LocalObjectMake("terrain.rwx", x, y, z, description);
    object.Yaw = yaw;
    object.Tilt = tilt;
    object.Roll = roll;
    EXPECT_EQ(LocalAvatarBuild(session, &object), 0);
    return object;
  }

  // Every object in the world with the marker model.
  static std::vector<WORLD_OBJECT> WorldMarkers() {
    std::vector<WORLD_OBJECT> markers;
    for (const WORLD_OBJECT &object : LocalObjectsAll()) {
      if (object.Model == "terrain.rwx") markers.push_back(object);
    }
    return markers;
  }

  // The cache's record of cell (x, z), or nullptr when the cache does not know it.
  static const STRUCT_TERRAIN_CACHE_X *Cached(int x, int z) {
    const int index = TerrainCacheGetCellXIndex(x, z);
    return index == -1 ? nullptr : TerrainCacheGetCell(index, z);
  }

  // How many times session was sent the language text of row.
  static int Told(int session, LANGUAGE_TEXT row) {
    const std::string text = std::string("Tolvane:\t") + LanguageText(row);
    int count = 0;
    for (const std::string &received : LocalAvatarConsoleTexts(session)) count += received == text;
    return count;
  }
};

}  // namespace tolvane_test
