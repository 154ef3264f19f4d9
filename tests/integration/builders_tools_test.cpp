// Builders' tools seen through the world: progress lines of long jobs on the virtual clock, a
// whole-world line that first reads the cells the bot does not know, help per command word and
// the bot's view of the corner nearest the user.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "config/language.h"
#include "config/settings.h"
#include "sdk/local/local_world.h"
#include "terrain/cache_store.h"
#include "terrain/whole_world.h"
#include "tests/integration/chat_world.h"
#include "vw_sdk.h"

namespace {

using tolvane_test::ChatWorldTest;

class BuildersToolsTest : public ChatWorldTest {
 protected:
  // Lines heard since first that match pattern.
  static std::vector<std::smatch> Matching(int session, size_t first, const std::regex &pattern,
                                           std::vector<std::string> *keep) {
    *keep = Heard(session, first);
    std::vector<std::smatch> found;
    for (const std::string &text : *keep) {
      std::smatch m;
      if (std::regex_match(text, m, pattern)) found.push_back(m);
    }
    return found;
  }

  // Alice's markers on every corner of the square around her (5 rows of 5), built while the bot
  // hears her, so it knows them.
  int AliceWithSquare() {
    const int alice = Enter(101);
    Say(alice, "t:begin");
    for (int z = -2; z <= 2; ++z) {
      for (int x = -2; x <= 2; ++x) Build(alice, x * 1000, 100, z * 1000, "5");
    }
    EXPECT_TRUE(Settle());
    return alice;
  }
};

// A job slower than ProgressSeconds tells its count, percent and time left every ProgressSeconds;
// one that ends first, or any with ProgressSeconds 0, says nothing.
TEST_F(BuildersToolsTest, LongJobsTellTheirProgress) {
  const struct {
    const char *name;
    int progressSeconds;
    int latencyMs;
    int expectLines;  // progress lines heard, -1: at least two
  } cases[] = {
      {"short job", 10, 0, 0},
      {"slow job", 10, 6000, -1},
      {"progress off", 0, 6000, 0},
  };
  ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
  const int alice = AliceWithSquare();
  // The square holds 20 of her markers: rows -2..1, columns -2..2.
  const std::regex progress("Still working: (\\d+) of (\\d+) done \\((\\d+)%\\), about (\\d+) seconds left\\.");
  bool hide = true;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    mSettings.ProgressSeconds = c.progressSeconds;
    mSettings.WarnTime = 1000;  // a slow job must not bring the inactivity warning
    mSettings.DisableTime = 2000;
    LocalLatencySet(c.latencyMs);
    const size_t before = LocalAvatarConsoleTexts(alice).size();
    const long long start = LocalClockMs();
    Say(alice, hide ? "t:hide" : "t:show");
    hide = !hide;
    ASSERT_TRUE(Settle(100000));
    LocalLatencySet(0);
    std::vector<std::string> heard;
    const std::vector<std::smatch> lines = Matching(alice, before, progress, &heard);
    EXPECT_EQ(heard.back(), LanguageText(LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE));
    if (c.expectLines >= 0) {
      EXPECT_EQ(static_cast<int>(lines.size()), c.expectLines);
      continue;
    }
    // One line a ProgressSeconds while the job ran, the first after ProgressSeconds.
    const long long seconds = (LocalClockMs() - start) / 1000;
    ASSERT_GE(lines.size(), 2u);
    EXPECT_LE(static_cast<long long>(lines.size()), seconds / c.progressSeconds);
    int lastDone = 0;
    for (const std::smatch &m : lines) {
      const int done = std::stoi(m[1]), total = std::stoi(m[2]), percent = std::stoi(m[3]);
      EXPECT_EQ(total, 20);
      EXPECT_GT(done, lastDone);
      EXPECT_LT(done, total);
      EXPECT_EQ(percent, done * 100 / total);
      // At the pace so far: the seconds run, times what is left, over what is done.
      EXPECT_GT(std::stoi(m[4]), 0);
      lastDone = done;
    }
  }
}

// After a start the bot knows only what it has read: a whole-world line first reads every cell
// it does not know, telling how many, then selects the whole world. Meanwhile the user's other
// job lines wait as while a job runs. With the sector box on, all is still the whole world.
TEST_F(BuildersToolsTest, WholeWorldLineReadsTheUnknownCellsFirst) {
  const struct {
    const char *name;
    bool sectorBox;
  } cases[] = {{"square", false}, {"sector box", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(TearDown());
    ASSERT_NO_FATAL_FAILURE(SetUp());
    // Alice builds far and near before the bot comes.
    const int alice = LocalAvatarEnter(101, "", 0, 0, 0);
    const std::vector<std::pair<int, int>> corners = {{0, 0}, {9, 9}, {-10, 7}, {10, -10}, {4, -6}};
    for (const auto &corner : corners) {
      WORLD_OBJECT object = LocalObjectMake("terrain.rwx", corner.first * 1000, 100,
                                            corner.second * 1000, "5");
      ASSERT_EQ(LocalAvatarBuild(alice, &object), 0);
    }
    ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
    mSettings.UseSectorBox = c.sectorBox;
    Say(alice, "t:begin");
    ASSERT_TRUE(Settle());
    const int64_t unknown = TerrainWholeWorldUnknown();
    ASSERT_GT(unknown, 0);
    ASSERT_LT(mMarkerCount, static_cast<int>(corners.size()));

    const size_t before = LocalAvatarConsoleTexts(alice).size();
    Say(alice, std::vector<std::string>{"t:hide all", "t:hide all", "t:show"});
    ASSERT_TRUE(Settle(100000));
    const std::vector<std::string> heard = Heard(alice, before);
    ASSERT_GE(heard.size(), 5u);
    EXPECT_EQ(heard[0], LanguageText(LANG_SAFEGUARDS_ALL_MESSAGE));
    EXPECT_EQ(heard[1], "The bot reads the " + std::to_string(unknown) +
                            " cells of the world it does not know yet first; that should take "
                            "about " + std::to_string(unknown / mSettings.MaxQueries / 20 + 1) +
                            " seconds.");
    EXPECT_NE(heard[2].find(LanguageText(LANG_MESSAGES_WAIT_FOR_OBJECTS_MESSAGE)),
              std::string::npos);
    const std::string counted = std::to_string(corners.size()) + " ";
    EXPECT_EQ(heard[3].compare(0, counted.size(), counted), 0) << heard[3];
    if (c.sectorBox) {
      EXPECT_NE(heard[3].find(LanguageText(LANG_MESSAGES_SECTOR_PROCESSED_MESSAGE)),
                std::string::npos);
    }
    EXPECT_EQ(heard.back(), LanguageText(LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE));
    EXPECT_EQ(TerrainWholeWorldUnknown(), 0);
    for (const auto &corner : corners) {
      const std::vector<WORLD_OBJECT> objects = LocalCellObjects(corner.first, corner.second);
      ASSERT_EQ(objects.size(), 1u) << corner.first << ", " << corner.second;
      EXPECT_EQ(objects[0].Action, "create visible no") << corner.first << ", " << corner.second;
    }
  }
}

// Help with a command word answers that command's syntax and example; an unknown word says so;
// help alone keeps its text.
TEST_F(BuildersToolsTest, HelpPerCommandWord) {
  ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
  const int alice = Enter(101);
  const struct {
    const char *line;
    std::string heard;
  } cases[] = {
      {"t:help", LanguageText(LANG_HELP_MESSAGE)},
      {"t:help hide", LanguageText(LANG_X_HELP_HIDE)},
      {"t:help TEXTURE", LanguageText(LANG_X_HELP_TEXTURE)},
      {"t:help undo", LanguageText(LANG_X_HELP_UNDO)},
      {"t:help where", LanguageText(LANG_X_HELP_WHERE)},
      {"t:help smooth", LanguageText(LANG_X_HELP_SMOOTH)},
      {"t:help fly", "There is no command fly. Say t:help for the list."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    const size_t before = LocalAvatarConsoleTexts(alice).size();
    Say(alice, c.line);
    EXPECT_EQ(Heard(alice, before), std::vector<std::string>{c.heard});
  }
  EXPECT_NE(std::string(LanguageText(LANG_X_HELP_HIDE)).find("Example: t:hide"), std::string::npos);
}

// Where: a known corner with a marker, a known one without, and an unknown one, which the bot
// then reads, so asking again tells what is there.
TEST_F(BuildersToolsTest, WhereTellsWhatTheBotKnowsOfTheCorner) {
  const int bob = LocalAvatarEnter(102, "", 8000, 0, 8000);
  WORLD_OBJECT far = LocalObjectMake("terrain.rwx", 8000, 250, 8000, "12,90");
  ASSERT_EQ(LocalAvatarBuild(bob, &far), 0);
  ASSERT_EQ(LocalAvatarLeave(bob), 0);
  ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
  const int alice = Enter(101, 0, 0);
  Say(alice, "t:begin");
  Build(alice, 1000, 120, 0, "hole");
  ASSERT_TRUE(Settle());
  const struct {
    const char *name;
    int x, z;  // where Alice stands, cm
    std::string heard;
  } cases[] = {
      {"her marker", 1200, 300,
       "Corner 0N 1W: known. Marker of citizen 101, height 120 cm, a hole, visible; the terrain "
       "there follows it."},
      {"no marker", 0, 1000, "Corner 1N 0W: known. No marker; the terrain there is as the world has it."},
      {"unknown", 8000, 8000,
       "Corner 8N 8W: unknown. The bot has not read this cell yet; it asks the world now."},
      {"read since", 8000, 8000,
       "Corner 8N 8W: known. Marker of citizen 102, height 250 cm, texture 12 turned 90 degrees, "
       "visible; the terrain there follows it."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(LocalAvatarMove(alice, c.x, 0, c.z), 0);
    // The move's area is not read before the line: only where asks for the far cell.
    const size_t before = LocalAvatarConsoleTexts(alice).size();
    EXPECT_EQ(LocalAvatarSay(alice, "t:where"), 0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Heard(alice, before), std::vector<std::string>{c.heard});
  }
}

}  // namespace
