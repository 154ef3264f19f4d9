// The texture, clickmode and stats commands seen through the world and the replies.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "config/language.h"
#include "config/settings.h"
#include "sdk/local/local_world.h"
#include "terrain/cache_store.h"
#include "terrain/cell.h"
#include "tests/integration/chat_world.h"
#include "tests/support/consistency.h"

namespace {

using tolvane_test::ChatWorldTest;

typedef std::pair<int, int> Corner;

std::string Text(LANGUAGE_TEXT row) { return LanguageText(row); }
std::string Processed(int n) { return std::to_string(n) + " " + Text(LANG_MESSAGES_CELLS_PROCESSED_MESSAGE); }

class TextureTest : public ChatWorldTest {};

// Alice at cell (5, 5): her markers in the square around her take the texture, whatever she
// names; with "all" every one of hers in the world, however far from her.
TEST_F(TextureTest, TextureOfTheUsersMarkersAround) {
  ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
  const int alice = Enter(101, 5000, 5000);
  const int bob = Enter(102);
  Say(alice, "t:begin");
  Say(bob, "t:begin");
  // Around her: (5, 5), (3, 4), (7, 6). Beyond the square: row 7. Far: (8, 8) and, on the other
  // side of the world's centre, (-8, -8). Bob's (4, 5) is never hers.
  const std::vector<Corner> near = {{5, 5}, {3, 4}, {7, 6}};
  const std::vector<Corner> aliceMarkers = {{5, 5}, {3, 4}, {7, 6}, {5, 7}, {8, 8}, {-8, -8}};
  for (const Corner &c : aliceMarkers) Build(alice, c.first * 1000, 100, c.second * 1000, "5");
  Build(bob, 4000, 100, 5000, "5");
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(WorldLearn());

  const int hole = TERRAIN_TEXTURE_HOLE;
  const int rotated = 12 | TERRAIN_ROTATION_90;
  const int fallback = mSettings.DefaultTexture;
  const std::string finished = Text(LANG_MESSAGES_TEXTURE_FINISHED_MESSAGE);
  struct Step {
    std::string line;
    std::vector<std::string> heard;
    std::map<Corner, int> words;  // texture words expected afterwards
  } steps[] = {
      {"t:texture", {Text(LANG_ERRORS_TEXTURE_ERROR)}, {{{5, 5}, 5}}},
      {"t:texture 12,90", {Processed(3), finished},
       {{{5, 5}, rotated}, {{3, 4}, rotated}, {{7, 6}, rotated}, {{5, 7}, 5}, {{4, 5}, 5}}},
      {"t:texture hole", {Processed(3), finished},
       {{{5, 5}, hole}, {{3, 4}, hole}, {{7, 6}, hole}, {{5, 7}, 5}}},
      {"t:texture 7 all", {Processed(6), finished},
       {{{5, 5}, 7}, {{5, 7}, 7}, {{8, 8}, 7}, {{-8, -8}, 7}, {{4, 5}, 5}}},
      // A description no marker would carry still applies the default texture.
      {"t:texture stone", {Processed(3), finished},
       {{{5, 5}, fallback}, {{3, 4}, fallback}, {{7, 6}, fallback}, {{5, 7}, 7}}},
      // Only the third token is read as "all", in any case; an absent description is an empty one.
      {"t:texture 9 x all", {Processed(3), finished},
       {{{5, 5}, 9}, {{3, 4}, 9}, {{7, 6}, 9}, {{5, 7}, 7}, {{8, 8}, 7}}},
      {"t:texture  all", {Processed(6), finished},
       {{{5, 5}, fallback}, {{5, 7}, fallback}, {{8, 8}, fallback}, {{-8, -8}, fallback}}},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.line);
    const size_t before = LocalAvatarConsoleTexts(alice).size();
    Say(alice, step.line);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Heard(alice, before), step.heard);
    for (const auto &w : step.words) {
      EXPECT_EQ(LocalTerrainGet(w.first.first, w.first.second).Texture, w.second)
          << w.first.first << ", " << w.first.second;
    }
    EXPECT_EQ(tolvane_test::ConsistencyCheck(tolvane_test::ConsistencyViewLocal()), "");
  }
  // The count is answered even when nothing is selected.
  const size_t before = LocalAvatarConsoleTexts(bob).size();
  Say(bob, "t:texture 3");
  EXPECT_EQ(Heard(bob, before), std::vector<std::string>{Processed(0)});
  EXPECT_EQ(LocalTerrainGet(4, 5).Texture, 5);
}

// The words select a mode, an invalid word lists the valid ones, and every line ends with the
// mode in force.
TEST_F(TextureTest, ClickModeWords) {
  ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
  const int alice = Enter(101);
  Say(alice, "t:begin");
  const std::string now = Text(LANG_MESSAGES_CLICKMODE_MESSAGE) + " ";
  const std::string invalid = Text(LANG_ERRORS_INVALID_CLICKMODE) + " show hide delete detach";
  const struct {
    const char *line;
    std::vector<std::string> heard;
  } cases[] = {
      {"t:clickmode", {now + "hide"}},
      {"t:clickmode delete", {now + "delete"}},
      {"t:clickmode", {now + "delete"}},
      {"t:clickmode texture", {invalid, now + "delete"}},
      {"t:clickmode DETACH", {now + "detach"}},
      {"t:clickmode  show", {invalid, now + "detach"}},  // token 1 is absent: no word
      {"t:clickmode show hide", {now + "show"}},
      {"t:clickmode detach", {now + "detach"}},
  };
  for (const auto &c : cases) {
    const size_t before = LocalAvatarConsoleTexts(alice).size();
    Say(alice, c.line);
    EXPECT_EQ(Heard(alice, before), c.heard) << c.line;
  }
  // Editing off: the guard answers; begin and end leave the mode as it was.
  Say(alice, "t:end");
  const size_t before = LocalAvatarConsoleTexts(alice).size();
  Say(alice, "t:clickmode delete");
  Say(alice, "t:begin");
  Say(alice, "t:clickmode");
  EXPECT_EQ(Heard(alice, before),
            (std::vector<std::string>{Text(LANG_MESSAGES_NOT_ENABLED_MESSAGE),
                                      Text(LANG_MESSAGES_ENABLE_MESSAGE), now + "detach"}));
}

// Stats needs no editing; "mem" adds what the store takes (its own count: pool chunks, rows and
// their cell arrays, the index), which grows with the cells it holds.
TEST_F(TextureTest, StatsAndMemoryEstimate) {
  ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
  const int alice = Enter(101);
  TerrainCacheInitStore(100);
  const Corner cells[] = {{0, 0},  {1, 0},   {-100, -100}, {100, 100}, {5, 7},
                          {-3, 7}, {9, -40}, {60, 60},     {0, 99},    {0, -99}};
  for (const Corner &c : cells) ASSERT_NE(TerrainCacheAddNewCell(c.first, c.second), -1);
  ASSERT_NE(TerrainCacheAddNewCell(0, 101), -1);  // a row the store has beyond the world
  const std::string stats =
      "Markers: 0, Cells: 10, Extents: 100N 100W to 100S 100E, Queried: 0.027%";
  const size_t bytes = TerrainCacheMemoryBytes();
  ASSERT_GT(bytes, 10u * sizeof(STRUCT_TERRAIN_CACHE_X));
  const std::string memory = "Terrain cache memory usage: " + std::to_string(bytes);
  const struct {
    const char *line;
    std::vector<std::string> heard;
  } cases[] = {
      {"t:stats", {stats}},
      {"t:stats mem", {stats, memory}},
      {"t:STATS MEM", {stats, memory}},
      {"t:stats  mem", {stats}},
      {"t:stats memory", {stats}},
  };
  for (const auto &c : cases) {
    const size_t before = LocalAvatarConsoleTexts(alice).size();
    Say(alice, c.line);
    EXPECT_EQ(Heard(alice, before), c.heard) << c.line;
  }
}

}  // namespace
