// What a flood of command lines costs the bot: a user's terrain rights are looked up once and kept
// until the user's privileges or the settings change, so lines ask the world nothing; and a user
// without rights is told so at most once a flood period, however many lines come.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/language.h"
#include "config/settings.h"
#include "main/daemon.h"
#include "main/main_loop.h"
#include "sdk/local/local_world.h"
#include "session/session_table.h"
#include "session/terrain_session.h"
#include "tests/integration/chat_world.h"
#include "vw_sdk.h"

namespace {

using tolvane_test::ChatWorldTest;

class FloodControlTest : public ChatWorldTest {
 protected:
  // The avatar takes the privileges of another citizen, as a user may while in the world; the
  // bot hears of it in the avatar change of a move (the local world has no call of its own).
  static void PrivilegeChange(int session, int privilege) {
    WORLD_AVATAR *avatar = const_cast<WORLD_AVATAR *>(WorldSessionGet(LocalUniverse(), session));
    ASSERT_NE(avatar, nullptr);
    avatar->Privilege = privilege;
    ASSERT_EQ(LocalAvatarMove(session, avatar->X, avatar->Y, avatar->Z), 0);
  }

  // A SIGHUP, as the main loop takes it, of the fixture's file; the test's flood limits stay.
  static void Reload() {
    const STRUCT_SETTINGS kept = mSettings;
    ReloadRequested = 1;
    ASSERT_TRUE(MainLoopStep());
    mSettings.FloodCommands = kept.FloodCommands;
    mSettings.FloodPeriod = kept.FloodPeriod;
  }

  // True when the user's "t:version" is answered, and by the version text alone.
  static bool Answered(int session) {
    const size_t before = LocalAvatarConsoleTexts(session).size();
    Say(session, "t:version");
    const std::vector<std::string> heard = Heard(session, before);
    const std::string version = LanguageText(LANG_MESSAGES_VERSION_MESSAGE);
    return heard.size() == 1 && heard[0].compare(0, version.size(), version) == 0;
  }
};

// A user's rights are found once: the world's grant of the terrain right after that is not seen
// by line after line, nor by a move, only once the user's privileges or the settings change.
// Carol (103) lacks the right at first; Alice (101) holds it.
TEST_F(FloodControlTest, RightsAreKeptUntilThePrivilegesOrTheSettingsChange) {
  ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
  mSettings.FloodPeriod = 0;
  mSettings.FloodCommands = 1000;
  enum Change { NONE, MOVE, PRIVILEGE_CHANGE, RELOAD };
  struct Case {
    const char *what;
    Change change;
    bool answered;
  };
  const std::vector<Case> cases = {
      {"nothing", NONE, false},
      {"a move", MOVE, false},
      {"privileges of a citizen with the right", PRIVILEGE_CHANGE, true},
      {"a reload", RELOAD, true},
  };
  int citizen = 130;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ++citizen;
    ASSERT_EQ(LocalCitizenAdd(citizen, "User" + std::to_string(citizen), "pw"), 0);
    const int user = Enter(citizen);
    EXPECT_FALSE(Answered(user));
    // Granted now, the bot would see the right at its next world call.
    ASSERT_EQ(LocalRightGrant("demo", citizen, VW_RIGHT_TERRAIN), 0);
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(Answered(user)) << i;
    switch (c.change) {
      case NONE:
        break;
      case MOVE:
        ASSERT_EQ(LocalAvatarMove(user, 3000, 0, 3000), 0);
        break;
      case PRIVILEGE_CHANGE:
        ASSERT_NO_FATAL_FAILURE(PrivilegeChange(user, 101));
        break;
      case RELOAD:
        ASSERT_NO_FATAL_FAILURE(Reload());
        break;
    }
    Tick();
    EXPECT_EQ(Answered(user), c.answered);
    if (c.change == PRIVILEGE_CHANGE) {
      EXPECT_EQ(Record(user)->Privilege, 101);
    }
    ASSERT_EQ(LocalAvatarLeave(user), 0);
    Tick();
  }

  // Back to privileges without the right: refused again at once.
  const int alice = Enter(101);
  EXPECT_TRUE(Answered(alice));
  ASSERT_NO_FATAL_FAILURE(PrivilegeChange(alice, 103));
  Tick();
  EXPECT_FALSE(Answered(alice));
}

// With RightsNotify on, a user without rights hears why once between two flood clears, so a
// flood of such lines cannot fill the outgoing queue; FloodPeriod 0 never clears, and the user
// hears it once for the visit. The lines still count: FloodCommands is set high here.
TEST_F(FloodControlTest, RightsRefusalIsToldOncePerFloodPeriod) {
  ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
  mSettings.RightsNotify = true;
  mSettings.FloodCommands = 10000;
  const std::string refusal = "You do not have terrain rights in demo.";
  struct Case {
    int period;
    int told;  // after three bursts a period apart
  };
  for (const Case &c : std::vector<Case>{{60, 3}, {0, 1}}) {
    SCOPED_TRACE(c.period);
    mSettings.FloodPeriod = c.period;
    mFloodClearTime = 0;
    const int carol = Enter(103);
    const size_t start = LocalAvatarConsoleTexts(carol).size();
    for (int burst = 0; burst < 3; ++burst) {
      Say(carol, std::vector<std::string>(200, "t:version"));
      EXPECT_EQ(mMessageQueue.Count, 0);
      RunFor(61000);
    }
    EXPECT_EQ(Heard(carol, start), std::vector<std::string>(c.told, refusal));
    ASSERT_EQ(LocalAvatarLeave(carol), 0);
    Tick();
  }
}

}  // namespace
