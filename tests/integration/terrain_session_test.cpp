// Terrain enablement, the inactivity timers and flood control on the virtual clock: refusals of
// bots, tourists and unknown sessions, the warning and the time-out, entry with editing always on,
// the flood ejection arriving after its message, the ignore period and the periodic clear.
#include "session/terrain_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/language.h"
#include "config/settings.h"
#include "log/message_queue.h"
#include "sdk/local/local_world.h"
#include "session/session_table.h"
#include "terrain/avatars.h"
#include "tests/integration/chat_world.h"
#include "util/clock.h"
#include "vw_sdk.h"

namespace {

using tolvane_test::ChatWorldTest;

std::string Text(LANGUAGE_TEXT row) { return LanguageText(row); }

class TerrainSessionTest : public ChatWorldTest {
 protected:
  // The console texts (without the prefix) and the ejection session received, oldest first,
  // leaving out the first skip console texts.
  static std::vector<std::string> ConsoleAndEjection(int session, size_t skip) {
    std::vector<std::string> seen;
    for (const WORLD_EVENT &event : LocalAvatarReceived(session)) {
      if (event.Kind == WORLD_EVENT_CONSOLE && skip > 0) {
        --skip;
      } else if (event.Kind == WORLD_EVENT_CONSOLE) {
        seen.push_back(event.Message.Text.substr(9));
      } else if (event.Kind == WORLD_EVENT_EJECT) {
        seen.push_back("<ejected>");
      }
    }
    return seen;
  }
};

// Bots and tourists are refused both ways while the settings keep them out; with no record the
// refusal is an Error. Nothing changes in any of these cases.
TEST_F(TerrainSessionTest, EnablementRefusals) {
  ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
  LOCAL_AVATAR robot;
  robot.Citizen = 102;
  robot.Bot = true;
  LOCAL_AVATAR tourist;
  tourist.Name = "Tess";
  const int bot = LocalAvatarEnter(robot);
  const int guest = LocalAvatarEnter(tourist);
  Tick();
  struct Case {
    int session;
    bool enable;
    std::string message;
    std::string heard;
  };
  const std::vector<Case> cases = {
      {bot, true, "Bot detected attempting to enable terrain building", Text(LANG_ERRORS_BOT_ERROR)},
      {bot, false, "Bot detected attempting to enable terrain building", Text(LANG_ERRORS_BOT_ERROR)},
      {guest, true, "Tourist detected attempting to enable terrain building",
       Text(LANG_ERRORS_TOURIST_ERROR)},
      {guest, false, "Tourist detected attempting to enable terrain building",
       Text(LANG_ERRORS_TOURIST_ERROR)},
  };
  for (const Case &c : cases) {
    STRUCT_AVATAR_SESSION *record = Record(c.session);
    ASSERT_NE(record, nullptr);
    record->TerrainEnabled = !c.enable;  // so that only the refusal can stop the change
    const size_t lines = LogMessages().size();
    const size_t before = LocalAvatarConsoleTexts(c.session).size();
    EXPECT_FALSE(TerrainAvatarEnable(record, c.enable)) << c.message << c.enable;
    Tick();
    EXPECT_EQ(record->TerrainEnabled, !c.enable);
    EXPECT_EQ(LogMessages().size(), lines + 1);
    EXPECT_EQ(LogMessages().back(), c.message);
    EXPECT_EQ(Heard(c.session, before), std::vector<std::string>{c.heard});
    record->TerrainEnabled = false;
  }
  EXPECT_EQ(EnabledSessionCount, 0);
  EXPECT_FALSE(TerrainAvatarEnable(nullptr, true));
  EXPECT_EQ(LogMessages().back(), "Unknown session attempting to enable terrain");

  // Let in, the same switch works and is counted.
  mSettings.BotUse = true;
  EXPECT_TRUE(TerrainAvatarEnable(Record(bot), true));
  EXPECT_FALSE(TerrainAvatarEnable(Record(bot), true));
  EXPECT_EQ(EnabledSessionCount, 1);
  EXPECT_EQ(LogMessages().back(), "Enables terrain");
}

// The warning comes once, WarnTime after the last activity, announcing DisableTime - WarnTime;
// a command restarts the timer so a later pause warns again; DisableTime ends editing with a
// "Timed out" entry. With WarnTime not below DisableTime there is no warning at all.
TEST_F(TerrainSessionTest, InactivityWarningAndTimeOut) {
  struct Case {
    int warnTime, disableTime;
    bool warns;
  };
  const std::vector<Case> cases = {{5, 50, true}, {10, 10, false}, {20, 5, false}};
  ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
  const int alice = Enter(101);
  for (const Case &c : cases) {
    mSettings.WarnTime = c.warnTime;
    mSettings.DisableTime = c.disableTime;
    const std::string warning =
        Text(LANG_MESSAGES_DISABLE_WARN_MESSAGE) + " in " +
        std::to_string(c.disableTime - c.warnTime) + "s";
    const size_t heard = LocalAvatarConsoleTexts(alice).size();
    Say(alice, "t:begin");
    const int started = Record(alice)->TimerStart;
    const int disableAt = std::max(c.warnTime, c.disableTime);
    if (c.warns) {
      // Activity before the warning restarts the clock; after it, a new warning follows.
      while (TimeNow() - started < c.warnTime - 1) Tick();
      EXPECT_EQ(Count(Heard(alice, heard), warning), 0);
      while (TimeNow() - started < c.warnTime) Tick();
      Tick();
      EXPECT_EQ(Count(Heard(alice, heard), warning), 1);
      Say(alice, "t:version");
      EXPECT_FALSE(Record(alice)->Warned);
      RunFor(c.warnTime * 1000 + 1000);
      EXPECT_EQ(Count(Heard(alice, heard), warning), 2);
    }
    const int restarted = Record(alice)->TimerStart;
    while (TimeNow() - restarted < disableAt - 1) Tick();
    EXPECT_TRUE(Record(alice)->TerrainEnabled) << c.warnTime << "/" << c.disableTime;
    while (TimeNow() - restarted < disableAt) Tick();
    Tick();
    EXPECT_FALSE(Record(alice)->TerrainEnabled) << c.warnTime << "/" << c.disableTime;
    EXPECT_EQ(EnabledSessionCount, 0);
    const std::vector<std::string> texts = Heard(alice, heard);
    EXPECT_EQ(Count(texts, warning), c.warns ? 2 : 0);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), Text(LANG_MESSAGES_DISABLE_MESSAGE));
    EXPECT_EQ(LogMessages().back(), "Timed out");
  }
  // The sweep leaves records alone while no one edits, even one that looks overdue.
  Record(alice)->TerrainEnabled = true;
  Record(alice)->TimerStart = 0;
  const size_t heard = LocalAvatarConsoleTexts(alice).size();
  RunFor(1000);
  EXPECT_TRUE(Record(alice)->TerrainEnabled);
  EXPECT_EQ(LocalAvatarConsoleTexts(alice).size(), heard);
}

// Entering with editing always on enables the avatar and starts its timer, so the next sweep
// does not time it out; switching is then not worth an action-log entry, and bots are still
// refused.
TEST_F(TerrainSessionTest, EntryWithEditingAlwaysOn) {
  ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
  mSettings.AlwaysEnableTerrain = true;
  const int alice = Enter(101);
  RunFor(1000);
  EXPECT_TRUE(Record(alice)->TerrainEnabled);
  EXPECT_EQ(EnabledSessionCount, 1);
  EXPECT_EQ(Count(LogMessages(), "Timed out"), 0);

  // What the avatar-add handler does, on records fresh from their add, whose timer never ran.
  mSettings.AlwaysEnableTerrain = false;
  LOCAL_AVATAR robot;
  robot.Citizen = 102;
  robot.Bot = true;
  const int bob = Enter(102);
  const int bot = LocalAvatarEnter(robot);
  Tick();
  mSettings.AlwaysEnableTerrain = true;
  ASSERT_EQ(Record(bob)->TimerStart, 0);
  EXPECT_TRUE(TerrainAvatarEnableAtEntry(Record(bob)));
  EXPECT_EQ(Record(bob)->TimerStart, TimeNow());
  EXPECT_FALSE(TerrainAvatarEnableAtEntry(Record(bot)));
  EXPECT_FALSE(Record(bot)->TerrainEnabled);
  RunFor(1000);
  EXPECT_TRUE(Record(bob)->TerrainEnabled);
  EXPECT_EQ(EnabledSessionCount, 2);
  EXPECT_EQ(Heard(bot), std::vector<std::string>{Text(LANG_ERRORS_BOT_ERROR)});
  const std::vector<std::string> log = LogMessages();
  EXPECT_EQ(Count(log, "Enables terrain"), 0);
  EXPECT_EQ(Count(log, "Timed out"), 0);
  EXPECT_EQ(log.back(), "Bot detected attempting to enable terrain building");
}

// The line that brings the count above FloodCommands is dropped; the user is told why and then
// ejected, in that order, and the lines after it are dropped as well. A user without terrain
// rights is counted all the same, and told of the missing rights once, however many lines come.
TEST_F(TerrainSessionTest, FloodEjectsAfterTheMessageArrived) {
  ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
  mSettings.FloodPeriod = 0;
  mSettings.FloodEjectDuration = 300;
  const std::string version = Text(LANG_MESSAGES_VERSION_MESSAGE) + " 2.0.9 " +
                              Text(LANG_MESSAGES_VERSION_SDK_MESSAGE) + " 65";
  const std::string refusal = "You do not have terrain rights in demo.";
  struct Case {
    int floodCommands;
    int lines;
    bool rights;  // the world's terrain right
    bool notify;  // RightsNotify
    std::vector<std::string> answers;  // before the flood message
    bool ejected;
  };
  const std::vector<Case> cases = {
      {15, 18, true, false, std::vector<std::string>(15, version), true},
      {0, 2, true, false, {}, true},
      {3, 3, true, false, std::vector<std::string>(3, version), false},
      {15, 500, false, true, {refusal}, true},
      {15, 500, false, false, {}, true},
      {0, 1, false, true, {}, true},  // the first line floods: no word on the rights
  };
  int citizen = 110;
  for (const Case &c : cases) {
    // A citizen of its own for each case: the ejected ones are barred.
    ++citizen;
    ASSERT_EQ(LocalCitizenAdd(citizen, "User" + std::to_string(citizen), "pw"), 0);
    if (c.rights) {
      ASSERT_EQ(LocalRightGrant("demo", citizen, VW_RIGHT_TERRAIN), 0);
    }
    mSettings.FloodCommands = c.floodCommands;
    mSettings.RightsNotify = c.notify;
    const int ejectedBefore = Count(LogMessages(), "Ejected for flooding");
    const int alice = Enter(citizen);
    const size_t start = LocalAvatarConsoleTexts(alice).size();
    Say(alice, std::vector<std::string>(c.lines, "t:version"));
    std::vector<std::string> expected = c.answers;
    if (c.ejected) {
      expected.push_back(Text(LANG_SAFEGUARDS_FLOOD_MESSAGE));
      expected.push_back("<ejected>");
    }
    EXPECT_EQ(ConsoleAndEjection(alice, start), expected) << c.floodCommands << " " << c.lines;
    EXPECT_EQ(LocalAvatarInWorld(alice), !c.ejected) << c.floodCommands << " " << c.lines;
    EXPECT_EQ(Count(LogMessages(), "Ejected for flooding") - ejectedBefore, c.ejected ? 1 : 0);
    const std::vector<WORLD_EVENT> ejections = LocalAvatarReceived(alice, WORLD_EVENT_EJECT);
    if (c.ejected) {
      ASSERT_EQ(ejections.size(), 1u);
      EXPECT_EQ(ejections[0].Message.Duration, 300);
      EXPECT_EQ(Record(alice), nullptr);
    }
    EXPECT_EQ(mFloodEjections.Count, 0);
  }
}

// More than a turn's worth of messages ahead of the flood message: the ejection waits for it.
TEST_F(TerrainSessionTest, FloodEjectionWaitsForAQueueLongerThanATurn) {
  ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
  mSettings.FloodPeriod = 0;
  mSettings.FloodCommands = 0;
  const int alice = Enter(101);
  const size_t start = LocalAvatarConsoleTexts(alice).size();
  for (int i = 0; i < 150; ++i) TerrainCacheConsoleMessage(alice, "note %d", i);
  ASSERT_EQ(LocalAvatarSay(alice, "t:version"), 0);
  Tick();
  EXPECT_TRUE(LocalAvatarInWorld(alice));
  Tick();
  Tick();
  const std::vector<std::string> seen = ConsoleAndEjection(alice, start);
  ASSERT_EQ(seen.size(), 152u);
  EXPECT_EQ(seen[149], "note 149");
  EXPECT_EQ(seen[150], Text(LANG_SAFEGUARDS_FLOOD_MESSAGE));
  EXPECT_EQ(seen[151], "<ejected>");
  EXPECT_FALSE(LocalAvatarInWorld(alice));
}

// A refused ejection is logged once and tried again on later ticks, 1, 2, 4, ... seconds apart
// and at most a minute, never in a tight loop; the flooder's lines stay dropped all the while,
// 999 of them or more and past every flood clear, until the world takes the ejection, which is
// logged then. A user who left before the ejection is skipped.
TEST_F(TerrainSessionTest, RefusedEjectionIsRetriedWhileTheUserStaysIgnored) {
  ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
  mSettings.FloodPeriod = 1;
  mSettings.FloodCommands = 0;
  struct Case {
    int refusals;
    std::vector<int> attempts;  // seconds after the first attempt
  };
  const std::vector<Case> cases = {
      {1, {0, 1}}, {3, {0, 1, 3, 7}}, {8, {0, 1, 3, 7, 15, 31, 63, 123, 183}}};
  int citizen = 120;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.refusals);
    ++citizen;  // the ejected are barred: a citizen of its own for each case
    ASSERT_EQ(LocalCitizenAdd(citizen, "User" + std::to_string(citizen), "pw"), 0);
    ASSERT_EQ(LocalRightGrant("demo", citizen, VW_RIGHT_TERRAIN), 0);
    const int alice = Enter(citizen);
    const size_t start = LocalAvatarConsoleTexts(alice).size();
    const size_t logStart = LogMessages().size();
    LocalFaultRequest(LOCAL_REQUEST_EJECT, c.refusals, 1);
    const int requests = LocalRequestCount(LOCAL_REQUEST_EJECT);
    // The flooding line and 1000 more in the same turn, then a line a second; a turn is 50 ms.
    for (int i = 0; i <= 1000; ++i) ASSERT_EQ(LocalAvatarSay(alice, "t:version"), 0);
    std::vector<int> attempts;
    int32_t first = 0;
    for (int turn = 1; turn < 20 * 200 && LocalAvatarInWorld(alice); ++turn) {
      Tick();
      if (static_cast<int>(attempts.size()) < LocalRequestCount(LOCAL_REQUEST_EJECT) - requests) {
        if (attempts.empty()) first = TimeNow();
        attempts.push_back(TimeNow() - first);
      }
      if (turn % 20 == 0 && LocalAvatarInWorld(alice)) {
        EXPECT_EQ(Record(alice)->FloodCount, SESSION_FLOOD_EJECTED);
        ASSERT_EQ(LocalAvatarSay(alice, "t:version"), 0);
      }
    }
    Tick();  // the bot hears the user leave
    EXPECT_EQ(attempts, c.attempts);
    EXPECT_FALSE(LocalAvatarInWorld(alice));
    EXPECT_EQ(Record(alice), nullptr);
    EXPECT_EQ(Heard(alice, start), std::vector<std::string>{Text(LANG_SAFEGUARDS_FLOOD_MESSAGE)});
    const std::vector<std::string> log = LogMessages();
    EXPECT_EQ(std::vector<std::string>(log.begin() + logStart, log.end()),
              (std::vector<std::string>{"Ejected for flooding", "Ejection failed!",
                                        "Ejected for flooding", "Leaves world"}));
    EXPECT_EQ(mFloodEjections.Count, 0);
  }

  // Found flooding, gone before the ejection: nothing is ejected and nothing is logged.
  const int bob = Enter(102);
  ASSERT_EQ(LocalAvatarSay(bob, "t:version"), 0);
  vw_wait(0);
  ASSERT_EQ(mFloodEjections.Count, 1);
  ASSERT_EQ(LocalAvatarLeave(bob), 0);
  const size_t lines = LogMessages().size();
  for (int i = 0; i < 3; ++i) Tick();
  EXPECT_EQ(mFloodEjections.Count, 0);
  EXPECT_EQ(LogMessages().size(), lines + 1);
  EXPECT_EQ(LogMessages().back(), "Leaves world");
}

// FloodPeriod turns the cap into a rate: the counts start again every period; 0 never clears.
TEST_F(TerrainSessionTest, FloodPeriodClearsTheCounts) {
  ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
  mSettings.FloodCommands = 15;
  struct Case {
    int period;
    bool ejected;
  };
  for (const Case &c : std::vector<Case>{{60, false}, {0, true}}) {
    mSettings.FloodPeriod = c.period;
    mFloodClearTime = 0;
    const int alice = Enter(101);
    Say(alice, std::vector<std::string>(15, "t:version"));
    RunFor(61000);
    Say(alice, std::vector<std::string>(15, "t:version"));
    EXPECT_EQ(LocalAvatarInWorld(alice), !c.ejected) << c.period;
    if (LocalAvatarInWorld(alice)) {
      EXPECT_EQ(Record(alice)->FloodCount, 15);
      LocalAvatarLeave(alice);
    }
    Tick();
    mFloodEjections.Clear();
  }
}

}  // namespace
