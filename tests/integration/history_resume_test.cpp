// A job left unfinished in the history by a bot process that stopped is taken up by the next
// process on the same file, once it is back in the world: the cells it covers are queried first,
// every marker ends as the job asked, and the end reaches the user if present, else the action log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/language.h"
#include "config/settings.h"
#include "history/lookup.h"
#include "history/store.h"
#include "history/write.h"
#include "sdk/local/local_world.h"
#include "terrain/cell.h"
#include "tests/integration/chat_world.h"
#include "tests/support/bot_reset.h"

namespace {

using tolvane_test::ChatWorldTest;

class HistoryResumeTest : public ChatWorldTest {
 protected:
  // A new bot process on the same working folder and history file, in the same world.
  void Restart() {
    tolvane_test::BotProcessReset();
    ClockSetSource(LocalClockNow);
    SettingsLoad(mLoginSettings);
    ASSERT_EQ(HistoryStoreOpen(), HISTORY_OK);
    ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
  }

  // With history on, Alice (editing on, at 500, 500) has 12 markers of texture 5 in the square
  // around (0, 0) and one outside it, at (5, 5).
  void AliceBuilds(int *alice) {
    ASSERT_EQ(HistoryStoreOpen(), HISTORY_OK);
    ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
    *alice = Enter(101, 500, 500);
    Say(*alice, "t:begin");
    for (int z = -2; z <= 1; ++z) {
      for (int x = -1; x <= 1; ++x) Build(*alice, x * 1000, 100, z * 1000, "5");
    }
    Build(*alice, 5000, 100, 5000, "5");
    ASSERT_TRUE(Settle());
  }
};

struct ResumeCase {
  const char *name;
  HISTORY_KIND kind;
  bool userStays;
};

void PrintTo(const ResumeCase &c, std::ostream *os) { *os << c.name; }

class HistoryResumeKinds : public HistoryResumeTest,
                           public ::testing::WithParamInterface<ResumeCase> {};

// A job of Alice's over the square is open in the history when the process stops.
TEST_P(HistoryResumeKinds, TheJobFinishesAfterTheRestart) {
  const ResumeCase &c = GetParam();
  int alice = 0;
  ASSERT_NO_FATAL_FAILURE(AliceBuilds(&alice));
  HISTORY_JOB_ARGS args{};
  args.X0 = -2, args.Z0 = -2, args.X1 = 2, args.Z1 = 1;
  args.Owner = 101;
  args.Texture = TerrainTextureWord(false, 9, TERRAIN_ROTATION_90);
  int64_t job = 0, step = 0;
  ASSERT_EQ(HistoryJobOpen(101, "Alice", c.kind, &args, true, &job, &step), HISTORY_OK);
  ASSERT_EQ(HistoryTurnCommit(), HISTORY_OK);
  if (!c.userStays) {
    ASSERT_EQ(LocalAvatarLeave(alice), 0);
    MainLoopTick();
  }

  ASSERT_NO_FATAL_FAILURE(Restart());
  const size_t heard = c.userStays ? Heard(alice).size() : 0;
  ASSERT_TRUE(Settle(5000));
  MainLoopTick();  // the end is recorded the turn after the last confirmation

  int changed = 0;
  for (const WORLD_OBJECT &o : WorldMarkers()) {
    const bool inside = o.X < 5000;
    const bool asked = c.kind == HISTORY_TEXTURE ? o.Description == "9,90" : o.Action == "create visible no";
    EXPECT_EQ(asked, inside) << o.X << "," << o.Z << " " << o.Description;
    changed += asked;
  }
  EXPECT_EQ(changed, 12);
  std::vector<HISTORY_JOB> open;
  ASSERT_EQ(HistoryJobsUnfinished(&open), HISTORY_OK);
  EXPECT_TRUE(open.empty());

  const std::string end = "Job " + std::to_string(job) +
                          " of citizen 101 taken up after a restart finished";
  const LANGUAGE_TEXT finished = c.kind == HISTORY_TEXTURE
                                     ? LANG_MESSAGES_TEXTURE_FINISHED_MESSAGE
                                     : LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE;
  if (c.userStays) {
    EXPECT_EQ(Heard(alice, heard),
              (std::vector<std::string>{"12 " + std::string(LanguageText(LANG_X_ROLLBACK_RESUMED_MESSAGE)),
                                        LanguageText(finished)}));
    EXPECT_EQ(Count(LogMessages(), end), 0);
  } else {
    EXPECT_EQ(Count(LogMessages(), end), 1);
  }
}

// The job a user's own texture command recorded, cut short by the stop, gives the taken-up
// markers the texture the user asked for.
TEST_F(HistoryResumeTest, ATextureCommandCutShortEndsWithItsTexture) {
  int alice = 0;
  ASSERT_NO_FATAL_FAILURE(AliceBuilds(&alice));
  mSettings.MaxCommands = 1;
  Say(alice, "t:texture 9,90");
  int done = 0;
  for (const WORLD_OBJECT &o : WorldMarkers()) done += o.Description == "9,90";
  ASSERT_LT(done, 12) << "the job ended before the stop";

  ASSERT_NO_FATAL_FAILURE(Restart());
  ASSERT_TRUE(Settle(5000));
  MainLoopTick();
  for (const WORLD_OBJECT &o : WorldMarkers()) {
    EXPECT_EQ(o.Description, o.X < 5000 ? "9,90" : "5") << o.X << "," << o.Z;
  }
  std::vector<HISTORY_JOB> open;
  ASSERT_EQ(HistoryJobsUnfinished(&open), HISTORY_OK);
  EXPECT_TRUE(open.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, HistoryResumeKinds,
                         ::testing::Values(ResumeCase{"TextureUserPresent", HISTORY_TEXTURE, true},
                                           ResumeCase{"TextureUserGone", HISTORY_TEXTURE, false},
                                           ResumeCase{"HideUserPresent", HISTORY_HIDE, true},
                                           ResumeCase{"HideUserGone", HISTORY_HIDE, false}),
                         [](const ::testing::TestParamInfo<ResumeCase> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
