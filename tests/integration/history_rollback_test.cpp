// t:rollback on the in-process world with a history file: the refusals that change nothing, the
// preview, its confirmation and its timeout, the square around the moderator and "all", and the
// time window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/language.h"
#include "config/settings.h"
#include "history/lookup.h"
#include "history/store.h"
#include "history/write.h"
#include "sdk/local/local_world.h"
#include "tests/integration/chat_world.h"
#include "tests/support/consistency.h"
#include "util/clock.h"

namespace {

using tolvane_test::ChatWorldTest;

template <typename Row>
std::string Text(Row row) {
  return LanguageText(row);
}

// A corner's state with or without a marker of owner and texture.
HISTORY_MARKER Corner(bool present, int owner, int texture) {
  HISTORY_MARKER marker{};
  marker.Present = present;
  marker.Owner = present ? owner : 0;
  marker.Visible = present;
  std::snprintf(marker.Description, sizeof marker.Description, "%d", texture);
  marker.TextureWord = texture;
  return marker;
}

// Alice (101) holds world right 51 and stands at cell (0, 0); Bob (102) is the citizen rolled
// back, Carol (103) someone else.
class HistoryRollbackTest : public ChatWorldTest {
 protected:
  int alice_ = 0;
  int bob_ = 0;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ChatWorldTest::SetUp());
    ASSERT_EQ(LocalRightGrant("demo", 101, VW_RIGHT_OTHER_MARKERS), 0);
    // The confirmation's minute passes without the users timing out.
    mSettings.WarnTime = 100000;
    mSettings.DisableTime = 100000;
    ASSERT_EQ(HistoryStoreOpen(), HISTORY_OK);
    ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
    alice_ = Enter(101, 500, 500);
    bob_ = Enter(102, 500, 500);
    Say(alice_, "t:begin");
    Say(bob_, "t:begin");
  }

  // A change of citizen at corner (x, z), minutes ago, as one step of its own.
  static void Recorded(int citizen, int x, int z, int minutesAgo, int textureBefore,
                       int textureAfter) {
    int64_t step = 0;
    ASSERT_EQ(HistoryStepOpen(citizen, "", 0, &step), HISTORY_OK);
    HISTORY_CHANGE change{};
    change.Time = ClockNow() - 60 * minutesAgo;
    change.Citizen = citizen;
    change.X = x;
    change.Z = z;
    change.Kind = HISTORY_TEXTURE;
    change.Step = step;
    // A texture before of 0 is a corner without a marker: the change built it.
    change.Before = Corner(textureBefore != 0, citizen, textureBefore);
    change.After = Corner(true, citizen, textureAfter);
    ASSERT_EQ(HistoryChangeAdd(&change), HISTORY_OK);
    ASSERT_EQ(HistoryTurnCommit(), HISTORY_OK);
  }

  // The rollback jobs in the history.
  static int RollbackJobs() {
    std::vector<HISTORY_JOB> jobs;
    EXPECT_EQ(HistoryJobsUnfinished(&jobs), HISTORY_OK);
    int count = 0;
    for (const HISTORY_JOB &job : jobs) count += job.Kind == HISTORY_ROLLBACK;
    return count;
  }

  std::vector<std::string> SayHeard(int session, const std::string &line) {
    const size_t before = Heard(session).size();
    Say(session, line);
    return Heard(session, before);
  }

  static std::string Preview(int citizen, int changes, int corners, const std::string &span) {
    return Text(LANG_X_ROLLBACK_PREVIEW_MESSAGE) + " " + std::to_string(citizen) + ": " +
           std::to_string(changes) + " " + Text(LANG_X_ROLLBACK_CHANGES) + " " +
           std::to_string(corners) + " " + Text(LANG_X_ROLLBACK_CORNERS) + " " + span + " UTC";
  }


// Bob's markers where the history says he left them.
  // Bob's markers stand in the world before the history each test writes itself: they are built
  // while history is off, so that their builds are not in it.
  void BobsMarkers() {
    char file[sizeof mSettings.HistoryFile];
    snprintf(file, sizeof file, "%s", mSettings.HistoryFile);
    mSettings.HistoryFile[0] = '\0';
    ASSERT_EQ(HistoryStoreOpen(), HISTORY_OFF);
    Build(bob_, 0, 100, 0, "3");
    Build(bob_, 1000, 100, -1000, "4");
    ASSERT_TRUE(Settle());
    snprintf(mSettings.HistoryFile, sizeof mSettings.HistoryFile, "%s", file);
    ASSERT_EQ(HistoryStoreOpen(), HISTORY_OK);
  }

  static std::string DescriptionAt(int x, int z) {
    std::string found = "none";
    for (const WORLD_OBJECT &o : WorldMarkers()) {
      if (o.X == x * 1000 && o.Z == z * 1000) found = o.Description;
    }
    return found;
  }
};

// Each refusal is one clear reply and starts nothing: no job, and no preview waiting (the same
// line made right afterwards only previews).
TEST_F(HistoryRollbackTest, BadArgumentsAndRightsAreAnsweredAndChangeNothing) {
  Recorded(102, 0, 0, 5, 1, 2);
  LocalRightGrant("demo", 103, VW_RIGHT_TERRAIN);
  const int carol = Enter(103, 500, 500);
  Say(carol, "t:begin");
  struct Case {
    bool moderator;
    const char *line;
    std::string reply;
  };
  const Case cases[] = {
      {true, "t:rollback", Text(LANG_X_ROLLBACK_USAGE_ERROR)},
      {true, "t:rollback bob", Text(LANG_X_ROLLBACK_USAGE_ERROR)},
      {true, "t:rollback 0", Text(LANG_X_ROLLBACK_USAGE_ERROR)},
      {true, "t:rollback 'nobody'", "\"'nobody'\" " + Text(LANG_ERRORS_INVALID_CITNAME_MESSAGE)},
      {true, "t:rollback 102 5x", "'5x' " + Text(LANG_X_ROLLBACK_TIME_ERROR)},
      {true, "t:rollback 102 0m", "'0m' " + Text(LANG_X_ROLLBACK_TIME_ERROR)},
      {true, "t:rollback 102 h", "'h' " + Text(LANG_X_ROLLBACK_TIME_ERROR)},
      {true, "t:rollback 102 99999999d", "'99999999d' " + Text(LANG_X_ROLLBACK_TIME_ERROR)},
      {true, "t:rollback 102 2h 3h", "'3h' " + Text(LANG_X_ROLLBACK_TIME_ERROR)},
      {true, "t:rollback 102 all bogus", "'bogus' " + Text(LANG_X_ROLLBACK_TIME_ERROR)},
      {false, "t:rollback 102", Text(LANG_MESSAGES_NO_ED_MESSAGE)},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(SayHeard(c.moderator ? alice_ : carol, c.line), std::vector<std::string>{c.reply})
        << c.line;
  }
  EXPECT_EQ(RollbackJobs(), 0);
  const std::vector<std::string> reply = SayHeard(alice_, "t:rollback 'bob'");
  ASSERT_FALSE(reply.empty());
  EXPECT_EQ(reply.back(), Text(LANG_X_ROLLBACK_CONFIRM_MESSAGE));
  EXPECT_EQ(RollbackJobs(), 0);
}

// The preview counts the citizen's changes and corners in the window around the moderator and
// skips a corner someone else changed since; the same line within 60 seconds runs it once, with
// its Command entry; later than that it only previews again.
TEST_F(HistoryRollbackTest, PreviewThenConfirmationWithinTheMinute) {
  ASSERT_NO_FATAL_FAILURE(BobsMarkers());
  Recorded(102, 0, 0, 30, 1, 2);
  Recorded(102, 0, 0, 20, 2, 3);
  Recorded(102, 1, -1, 10, 0, 4);  // built
  Recorded(102, -1, 0, 10, 1, 5);
  Recorded(103, -1, 0, 5, 5, 6);   // Carol changed (-1, 0) after Bob: left alone
  Recorded(102, 8, 8, 10, 1, 7);   // far away: only with all
  Recorded(102, 2, 2, 90, 1, 8);   // too long ago for the default hour

  char first[32], last[32];
  auto at = [](char *buffer, int minutesAgo) {
    const time_t t = ClockNow() - 60 * minutesAgo;
    struct tm parts{};
    gmtime_r(&t, &parts);
    strftime(buffer, 32, "%Y-%m-%d %H:%M:%S", &parts);
  };
  at(first, 30);
  at(last, 10);
  const std::vector<std::string> preview = {
      Preview(102, 3, 2, std::string(first) + " " + Text(LANG_X_ROLLBACK_TO) + " " + last),
      "1 " + Text(LANG_X_ROLLBACK_SKIPPED), Text(LANG_X_ROLLBACK_CONFIRM_MESSAGE)};
  EXPECT_EQ(SayHeard(alice_, "t:rollback 102"), preview);
  RunFor(61000);
  EXPECT_EQ(SayHeard(alice_, "t:rollback 102"), preview) << "too late: a preview again";
  EXPECT_EQ(RollbackJobs(), 0);

  RunFor(30000);
  const std::vector<std::string> started = SayHeard(alice_, "t:rollback 102");
  ASSERT_FALSE(started.empty());
  EXPECT_EQ(started.front(), "2 " + Text(LANG_X_ROLLBACK_STARTED_MESSAGE));
  EXPECT_EQ(Count(LogMessages(), "Rolls back 3 changes of citizen 102 at 2 corners"), 1);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(DescriptionAt(0, 0), "1");
  EXPECT_EQ(DescriptionAt(1, -1), "none");
  // One step of Alice's, the rollback job's, finished.
  std::vector<HISTORY_STEP> steps;
  ASSERT_EQ(HistoryStepsFind(101, false, 5, &steps), HISTORY_OK);
  ASSERT_EQ(steps.size(), 1u);
  HISTORY_JOB job{};
  ASSERT_EQ(HistoryJobGet(steps[0].Job, &job), HISTORY_OK);
  EXPECT_EQ(job.Kind, HISTORY_ROLLBACK);
  EXPECT_EQ(job.Args.Target, 102);
  EXPECT_EQ(job.State, HISTORY_JOB_FINISHED);
  EXPECT_EQ(RollbackJobs(), 0);
}

// What Bob really did is rolled back as it stands in the history: his build deleted, the marker
// he deleted built again as it was (his, with its texture), the marker he retextured given its
// texture back; and the rollback, one step of Alice's, is taken back by her t:undo.
TEST_F(HistoryRollbackTest, TheCitizensOwnEditsComeBackAndTheModeratorCanUndoIt) {
  ASSERT_NO_FATAL_FAILURE(BobsMarkers());  // (0, 0) "3" and (1, -1) "4", before the history
  Build(bob_, 0, 100, 1000, "6");           // (0, 1): built
  WORLD_OBJECT retextured{};
  for (const WORLD_OBJECT &o : WorldMarkers()) {
    if (o.X == 0 && o.Z == 0) retextured = o;
    if (o.X == 1000 && o.Z == -1000) ASSERT_EQ(LocalAvatarDelete(bob_, o.Id), 0);  // deleted
  }
  retextured.Description = "7";
  ASSERT_EQ(LocalAvatarChange(bob_, &retextured), 0);
  ASSERT_TRUE(Settle());
  ASSERT_EQ(DescriptionAt(1, -1), "none");

  SayHeard(alice_, "t:rollback 102");
  const std::vector<std::string> started = SayHeard(alice_, "t:rollback 102");
  ASSERT_FALSE(started.empty());
  EXPECT_EQ(started.front(), "3 " + Text(LANG_X_ROLLBACK_STARTED_MESSAGE));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(DescriptionAt(0, 1), "none");
  EXPECT_EQ(DescriptionAt(1, -1), "4");
  EXPECT_EQ(DescriptionAt(0, 0), "3");
  for (const WORLD_OBJECT &o : WorldMarkers()) EXPECT_EQ(o.Owner, 102) << o.Description;
  EXPECT_EQ(Count(Heard(alice_), Text(LANG_X_ROLLBACK_FINISHED_MESSAGE) + " 3, " +
                                     Text(LANG_X_PHRASES_SKIPPED) + " 0"),
            1);
  EXPECT_EQ(tolvane_test::ConsistencyCheck(tolvane_test::ConsistencyViewLocal()), "");

  SayHeard(alice_, "t:undo");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(DescriptionAt(0, 1), "6");
  EXPECT_EQ(DescriptionAt(1, -1), "none");
  EXPECT_EQ(DescriptionAt(0, 0), "7");
  EXPECT_EQ(tolvane_test::ConsistencyCheck(tolvane_test::ConsistencyViewLocal()), "");
  EXPECT_EQ(tolvane_test::HistoryReplayCheck(LocalObjectsAll()), "");
}

// The square and the whole world, the default hour and a longer window, a number or a name.
TEST_F(HistoryRollbackTest, TheSquareAllAndTheWindow) {
  Recorded(102, 0, 0, 30, 1, 2);
  Recorded(102, 8, 8, 10, 1, 7);
  Recorded(102, 2, 2, 90, 1, 8);   // columns -2..2 and rows -2..1: row 2 is outside
  Recorded(102, 1, 1, 150, 1, 9);
  struct Case {
    const char *line;
    int changes, corners;
  };
  const Case cases[] = {
      {"t:rollback 102", 1, 1},        {"t:rollback 'bob' 3h", 2, 2},
      {"t:rollback 102 all", 2, 2},    {"t:rollback 102 3h all", 4, 4},
      {"t:rollback 102 all 100m", 3, 3}, {"t:rollback 102 1d all", 4, 4},
  };
  const std::string prefix = Text(LANG_X_ROLLBACK_PREVIEW_MESSAGE) + " 102: ";
  for (const Case &c : cases) {
    const std::vector<std::string> reply = SayHeard(alice_, c.line);
    ASSERT_FALSE(reply.empty()) << c.line;
    EXPECT_EQ(reply.front().substr(0, prefix.size() + 40).find(
                  prefix + std::to_string(c.changes) + " " + Text(LANG_X_ROLLBACK_CHANGES) + " " +
                  std::to_string(c.corners) + " "),
              0u)
        << c.line << ": " << reply.front();
  }
  EXPECT_EQ(SayHeard(alice_, "t:rollback 103"),
            std::vector<std::string>{Text(LANG_X_ROLLBACK_NOTHING_MESSAGE)});
}

// Without a history file nothing can be looked up: the command says so.
TEST_F(HistoryRollbackTest, WithoutHistoryTheCommandSaysSo) {
  HistoryStoreClose();
  mSettings.HistoryFile[0] = '\0';
  ASSERT_EQ(HistoryStoreOpen(), HISTORY_OFF);
  EXPECT_EQ(SayHeard(alice_, "t:rollback 102"),
            std::vector<std::string>{Text(LANG_X_ROLLBACK_UNAVAILABLE_MESSAGE)});
}

}  // namespace
