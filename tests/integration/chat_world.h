// Test support for the chat command tests: the editing world of editing_world.h with terrain
// editing off at entry, so users switch it on themselves, and the bot hearing chat. Say makes a
// user chat and lets the bot turn until what it answered has gone out; Tick is one turn of the
// bot with the session timers, the flood period and the flood ejections.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/chat.h"
#include "commands/info.h"
#include "config/language.h"
#include "config/settings.h"
#include "log/message_queue.h"
#include "main/main_loop.h"
#include "sdk/local/local_world.h"
#include "session/session_table.h"
#include "session/terrain_session.h"
#include "terrain/avatars.h"
#include "tests/integration/editing_world.h"
#include "tests/support/temp_folder.h"
#include "vw_sdk.h"

namespace tolvane_test {

class ChatWorldTest : public EditingWorldTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EditingWorldTest::SetUp());
    mSettings.AlwaysEnableTerrain = false;
    mFloodEjections.Clear();
    mFloodClearTime = 0;
    mBeginCount = 0;
  }

  // The bot enters world (made by the fixture as "demo", or by the test) and hears chat.
  void BotEnterHearing(const char *world = "demo") {
    ASSERT_NO_FATAL_FAILURE(StartupWorldEnter(world));
    vw_event_set(VW_EVENT_CHAT, TerrainEventChat);
    Tick();
    ASSERT_EQ(WorldState, WORLD_STATE_CONNECTED);
  }

  // One turn: the loop's tick with the session timers and the flood period before it and the
  // flood ejections after its outgoing messages.
  static void Tick() {
    SessionTableCheckTimers();
    SessionFloodPeriodCheck();
    MainLoopTick();
    SessionFloodEjectProcess();
  }

  // Turns for the given virtual milliseconds.
  static void RunFor(long long milliseconds) {
    const long long end = LocalClockMs() + milliseconds;
    while (LocalClockMs() < end) Tick();
  }

  // The user says each line; the bot hears them all in one turn and answers in the next few.
  static void Say(int session, const std::vector<std::string> &lines) {
    for (const std::string &line : lines) EXPECT_EQ(LocalAvatarSay(session, line), 0) << line;
    for (int i = 0; i < 3; ++i) Tick();
  }
  static void Say(int session, const std::string &line) { Say(session, std::vector<std::string>{line}); }

  // The console texts session received from the bot, without the bot's prefix, from index first.
  static std::vector<std::string> Heard(int session, size_t first = 0) {
    std::vector<std::string> texts;
    const std::string prefix = "Tolvane:\t";
    const std::vector<std::string> received = LocalAvatarConsoleTexts(session);
    for (size_t i = first; i < received.size(); ++i) {
      const std::string &text = received[i];
      texts.push_back(text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size())
                                                                  : text);
    }
    return texts;
  }

  // The action log's messages, without the date, type, citizen and name columns.
  std::vector<std::string> LogMessages() const {
    std::vector<std::string> messages;
    for (const std::string &line : FileLines(folder_ / "log.txt")) {
      messages.push_back(line.size() > 65 ? line.substr(65) : line);
    }
    return messages;
  }

  static int Count(const std::vector<std::string> &texts, const std::string &text) {
    int count = 0;
    for (const std::string &t : texts) count += t == text;
    return count;
  }

  static STRUCT_AVATAR_SESSION *Record(int session) { return SessionTableGetSession(session); }
};

}  // namespace tolvane_test
