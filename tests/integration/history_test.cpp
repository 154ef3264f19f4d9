// The edit history through the world: undo and redo of each kind of step, corners others changed
// since, re-entry and a restart of the bot on the same file, redo dropped by a new change, who.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "config/language.h"
#include "history/store.h"
#include "sdk/local/local_world.h"
#include "terrain/history_record.h"
#include "tests/integration/chat_world.h"
#include "tests/support/consistency.h"

namespace {

using tolvane_test::ChatWorldTest;

typedef std::pair<int, int> Corner;
// What stands on each corner that has a marker: description, and " hidden" when it is.
typedef std::map<Corner, std::string> Markers;

std::string Text(LANGUAGE_EXTRA_TEXT row) { return LanguageText(row); }
std::string Finished(LANGUAGE_EXTRA_TEXT row, int done, int skipped) {
  return Text(row) + " " + std::to_string(done) + ", " + Text(LANG_X_PHRASES_SKIPPED) + " " +
         std::to_string(skipped);
}

class HistoryTest : public ChatWorldTest {
 protected:
  int alice_ = 0, bob_ = 0;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ChatWorldTest::SetUp());
    mSettings.AlwaysEnableTerrain = true;
    mSettings.FloodCommands = 1000;
    ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
    ASSERT_EQ(HistoryStoreState(), HISTORY_OK);
    alice_ = Enter(101, 5000, 5000);
    bob_ = Enter(102, 5000, 5000);
  }

  static Markers WorldNow() {
    Markers markers;
    for (const WORLD_OBJECT &o : WorldMarkers()) {
      std::string &text = markers[{o.X / 1000, o.Z / 1000}];
      if (!text.empty()) text += " + ";  // a second marker on a corner shows as a fault
      text += o.Description + (o.Action == "create visible no" ? " hidden" : "");
    }
    return markers;
  }

  static int IdAt(int x, int z) {
    for (const WORLD_OBJECT &o : WorldMarkers())
      if (o.X == x * 1000 && o.Z == z * 1000) return o.Id;
    return 0;
  }

  void Settled() {
    ASSERT_TRUE(Settle());
    EXPECT_EQ(tolvane_test::ConsistencyCheck(tolvane_test::ConsistencyViewLocal()), "");
    EXPECT_EQ(tolvane_test::HistoryReplayCheck(LocalObjectsAll()), "");
  }
};

// Each kind of step, undone and redone: the world goes back to what it was before the step and
// forward to what the step made, and the finished messages count the corners.
TEST_F(HistoryTest, UndoAndRedoOfEachKindOfStep) {
  struct Case {
    const char *name;
    std::function<void(HistoryTest *, int)> step;  // the step by Alice
    int corners;                                   // corners it changed
  } cases[] = {
      {"build", [](HistoryTest *, int s) { Build(s, 6000, 0, 6000, "9"); }, 1},
      {"move",
       [](HistoryTest *, int s) {
         WORLD_OBJECT o = LocalObjectMake("terrain.rwx", 5000, 0, 6000, "3");
         o.Id = IdAt(5, 5);
         EXPECT_EQ(LocalAvatarChange(s, &o), 0);
       },
       2},
      {"delete", [](HistoryTest *, int s) { EXPECT_EQ(LocalAvatarDelete(s, IdAt(5, 5)), 0); }, 1},
      {"texture job", [](HistoryTest *, int s) { Say(s, "t:texture 12"); }, 2},
      {"hide job", [](HistoryTest *, int s) { Say(s, "t:hide"); }, 2},
      {"delete job", [](HistoryTest *, int s) { Say(s, "t:delete"); }, 2},
      {"detach job", [](HistoryTest *, int s) { Say(s, "t:detach"); }, 2},
      {"seed", [](HistoryTest *, int s) { Say(s, "t:seed"); }, 1},
  };
  int at = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Alice's two markers, and Bob's beside them that none of her steps touches.
    for (const WORLD_OBJECT &o : WorldMarkers()) LocalAvatarDelete(alice_, o.Id);
    ASSERT_NO_FATAL_FAILURE(Settled());
    LocalAvatarMove(alice_, 5000, 0, 5000);
    Build(alice_, 5000, 0, 5000, "5");
    Build(alice_, 4000, 0, 4000, "6");
    Build(bob_, 3000, 0, 3000, "7");
    ASSERT_NO_FATAL_FAILURE(Settled());
    if (std::string(c.name) == "seed") {
      LocalAvatarDelete(alice_, IdAt(5, 5));
      ASSERT_NO_FATAL_FAILURE(Settled());
    }
    const Markers before = WorldNow();
    c.step(this, alice_);
    ASSERT_NO_FATAL_FAILURE(Settled());
    const Markers after = WorldNow();
    ASSERT_NE(after, before);

    at = static_cast<int>(Heard(alice_).size());
    Say(alice_, "t:undo");
    ASSERT_NO_FATAL_FAILURE(Settled());
    EXPECT_EQ(WorldNow(), before);
    EXPECT_EQ(Count(Heard(alice_, at), Finished(LANG_X_MESSAGES_UNDO_FINISHED_MESSAGE,
                                                c.corners, 0)),
              1);

    at = static_cast<int>(Heard(alice_).size());
    Say(alice_, "t:redo");
    ASSERT_NO_FATAL_FAILURE(Settled());
    EXPECT_EQ(WorldNow(), after);
    EXPECT_EQ(Count(Heard(alice_, at), Finished(LANG_X_MESSAGES_REDO_FINISHED_MESSAGE,
                                                c.corners, 0)),
              1);
  }
}

// A corner Bob changed after Alice's job is skipped and counted; the rest is undone.
TEST_F(HistoryTest, UndoSkipsCornersOthersChangedSince) {
  Build(alice_, 5000, 0, 5000, "5");
  Build(alice_, 4000, 0, 4000, "6");
  ASSERT_NO_FATAL_FAILURE(Settled());
  Say(alice_, "t:texture 12");
  ASSERT_NO_FATAL_FAILURE(Settled());
  Build(bob_, 4000, 0, 4000, "20");
  ASSERT_NO_FATAL_FAILURE(Settled());

  const size_t at = Heard(alice_).size();
  Say(alice_, "t:undo");
  ASSERT_NO_FATAL_FAILURE(Settled());
  EXPECT_EQ(WorldNow(), (Markers{{{5, 5}, "5"}, {{4, 4}, "20"}}));
  EXPECT_EQ(Count(Heard(alice_, at), Finished(LANG_X_MESSAGES_UNDO_FINISHED_MESSAGE, 1, 1)), 1);
}

// Undo reaches steps made before the user left and came back, and before the bot restarted on
// the same history file; several steps at once go back in order.
TEST_F(HistoryTest, UndoAfterReentryAndRestart) {
  Build(alice_, 5000, 0, 5000, "5");
  ASSERT_NO_FATAL_FAILURE(Settled());
  Say(alice_, "t:texture 12");
  ASSERT_NO_FATAL_FAILURE(Settled());
  ASSERT_EQ(LocalAvatarLeave(alice_), 0);
  ASSERT_NO_FATAL_FAILURE(Settled());

  // The restart: the store closed and every table back to the start, the world kept.
  HistoryStoreClose();
  TerrainHistoryClear();
  vw_term();
  TerrainAvatarTableClear();
  TerrainCallbackRelease();
  mTerrainCommandQueue.Clear();
  mMessageQueue.Clear();
  TerrainCacheFreeStore();
  ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
  ASSERT_EQ(HistoryStoreState(), HISTORY_OK);
  mSettings.AlwaysEnableTerrain = true;
  alice_ = Enter(101, 5000, 5000);
  ASSERT_NO_FATAL_FAILURE(Settled());

  Say(alice_, "t:undo 2");
  ASSERT_NO_FATAL_FAILURE(Settled());
  EXPECT_EQ(WorldNow(), Markers{});
  Say(alice_, "t:redo");
  ASSERT_NO_FATAL_FAILURE(Settled());
  EXPECT_EQ(WorldNow(), (Markers{{{5, 5}, "12"}}));
}

// A new change after an undo drops what redo could have brought back.
TEST_F(HistoryTest, RedoDroppedByANewChange) {
  Build(alice_, 5000, 0, 5000, "5");
  ASSERT_NO_FATAL_FAILURE(Settled());
  Say(alice_, "t:undo");
  ASSERT_NO_FATAL_FAILURE(Settled());
  Build(alice_, 4000, 0, 4000, "6");
  ASSERT_NO_FATAL_FAILURE(Settled());
  const size_t at = Heard(alice_).size();
  Say(alice_, "t:redo");
  ASSERT_NO_FATAL_FAILURE(Settled());
  EXPECT_EQ(Heard(alice_, at),
            std::vector<std::string>{Text(LANG_X_MESSAGES_NOTHING_TO_REDO_MESSAGE)});
  EXPECT_EQ(WorldNow(), (Markers{{{4, 4}, "6"}}));
}

// Who tells the corner's changes, newest first, with who made them; a corner without history
// says so; the click mode who tells the clicked marker's corner.
TEST_F(HistoryTest, WhoOnACornerWithHistoryAndWithout) {
  Build(alice_, 5000, 0, 5000, "5");
  ASSERT_NO_FATAL_FAILURE(Settled());
  Say(alice_, "t:hide");
  ASSERT_NO_FATAL_FAILURE(Settled());

  size_t at = Heard(bob_).size();
  Say(bob_, "t:who");
  std::vector<std::string> heard = Heard(bob_, at);
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].rfind(Text(LANG_X_MESSAGES_WHO_MESSAGE), 0), 0u) << heard[0];
  EXPECT_NE(heard[1].find("Alice (101) hid 5"), std::string::npos) << heard[1];
  EXPECT_NE(heard[2].find("Alice (101) built 5"), std::string::npos) << heard[2];

  LocalAvatarMove(alice_, -7000, 0, -7000);
  Tick();
  at = Heard(alice_).size();
  Say(alice_, "t:who");
  heard = Heard(alice_, at);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].rfind(Text(LANG_X_MESSAGES_WHO_NONE_MESSAGE), 0), 0u) << heard[0];

  Say(alice_, "t:clickmode who");
  at = Heard(alice_).size();
  ASSERT_EQ(LocalAvatarClick(alice_, IdAt(5, 5)), 0);
  Tick();
  Tick();
  heard = Heard(alice_, at);
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_NE(heard[1].find("Alice (101) hid 5"), std::string::npos) << heard[1];
}

// With history off, undo, redo and who answer that it is unavailable and change nothing.
TEST_F(HistoryTest, HistoryOffAnswersUnavailable) {
  mSettings.HistoryFile[0] = '\0';
  HistoryStoreOpen();
  Build(alice_, 5000, 0, 5000, "5");
  ASSERT_NO_FATAL_FAILURE(Settled());
  for (const char *line : {"t:undo", "t:redo", "t:who"}) {
    const size_t at = Heard(alice_).size();
    Say(alice_, line);
    EXPECT_EQ(Heard(alice_, at),
              std::vector<std::string>{Text(LANG_X_ERRORS_HISTORY_UNAVAILABLE_ERROR)})
        << line;
  }
  ASSERT_NO_FATAL_FAILURE(Settled());
  EXPECT_EQ(WorldNow(), (Markers{{{5, 5}, "5"}}));
}

// A history file that cannot be used (here: in a folder that is not there) never stops terrain
// editing: builds and jobs go on, the action log says once that history failed, and undo, redo,
// who and rollback answer that it is unavailable.
TEST_F(HistoryTest, AFailingFileStopsNoEditing) {
  snprintf(mSettings.HistoryFile, sizeof mSettings.HistoryFile, "%s", "no-such-folder/history.db");
  EXPECT_EQ(HistoryStoreOpen(), HISTORY_UNAVAILABLE);
  Build(alice_, 5000, 0, 5000, "5");
  Build(alice_, 6000, 0, 6000, "6");
  ASSERT_TRUE(Settle());
  Say(alice_, "t:hide");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(WorldNow(), (Markers{{{5, 5}, "5 hidden"}, {{6, 6}, "6 hidden"}}));
  for (const char *line : {"t:undo", "t:redo", "t:who"}) {
    const size_t at = Heard(alice_).size();
    Say(alice_, line);
    EXPECT_EQ(Heard(alice_, at),
              std::vector<std::string>{Text(LANG_X_ERRORS_HISTORY_UNAVAILABLE_ERROR)})
        << line;
  }
  EXPECT_EQ(tolvane_test::ConsistencyCheck(tolvane_test::ConsistencyViewLocal()), "");
  int errors = 0;
  for (const std::string &line : tolvane_test::FileLines(folder_ / "log.txt")) {
    errors += line.find(" Error ") != std::string::npos &&
              line.find("History file") != std::string::npos;
  }
  EXPECT_EQ(errors, 1) << tolvane_test::FileText(folder_ / "log.txt");
}

}  // namespace
