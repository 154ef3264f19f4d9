// The shaping tools seen through the world: the markers' heights, the terrain under them and the
// replies.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "config/language.h"
#include "sdk/local/local_world.h"
#include "terrain/cache_store.h"
#include "tests/integration/chat_world.h"
#include "tests/support/consistency.h"
#include "vw_sdk.h"

namespace {

using tolvane_test::ChatWorldTest;

typedef std::pair<int, int> Corner;
typedef std::map<Corner, int> Heights;

// The count reply, as "#N" until the language is loaded.
std::string Processed(int n) { return "#" + std::to_string(n); }
const std::string kUsage = "USAGE";
const std::string kFinished = "FINISHED";
const std::string kNoCells = "NOCELLS";
const std::string kNoEd = "NOED";
const std::string kAllWarning = "ALLWARN";
const std::string kLearnFirst = "LEARN";

// The whole world read first, for the demo world of 10 with nothing known but the cells around
// the two users.
std::string LearnFirstText() {
  std::string text = LanguageText(LANG_X_MESSAGES_LEARN_FIRST_MESSAGE);
  for (const auto &field : {std::make_pair(std::string("{cells}"), std::string("406")),
                            std::make_pair(std::string("{seconds}"), std::string("5"))}) {
    text.replace(text.find(field.first), field.first.size(), field.second);
  }
  return text;
}

// The texts a case names by a short word, in full.
std::vector<std::string> Texts(const std::vector<std::string> &words) {
  const std::map<std::string, std::string> full = {
      {kUsage, LanguageText(LANG_X_SHAPE_USAGE_ERROR)},
      {kFinished, LanguageText(LANG_X_SHAPE_FINISHED_MESSAGE)},
      {kNoCells, LanguageText(LANG_MESSAGES_NO_CELLS_MESSAGE)},
      {kNoEd, LanguageText(LANG_MESSAGES_NO_ED_MESSAGE)},
      {kAllWarning, LanguageText(LANG_SAFEGUARDS_ALL_MESSAGE)},
      {kLearnFirst, LearnFirstText()}};
  std::vector<std::string> texts;
  for (const std::string &word : words) {
    const auto found = full.find(word);
    if (found != full.end()) {
      texts.push_back(found->second);
    } else {
      texts.push_back(word.substr(1) + " " + LanguageText(LANG_MESSAGES_CELLS_PROCESSED_MESSAGE));
    }
  }
  return texts;
}

struct Marker {
  Corner At;
  int Height;
  bool Bobs;  // Bob's, else Alice's
};

// One case: markers built, Alice at cell (5, 5) (her square: rows 3 to 6, columns 3 to 7) at
// height aliceY, lines said, what she heard and the heights the markers (and the terrain under
// them) have afterwards.
struct ShapeCase {
  const char *name;
  std::vector<Marker> markers;
  std::vector<std::string> lines;
  std::vector<std::string> heard;
  Heights heights;
  bool otherMarkersRight = false;
  int aliceY = 0;
};

void PrintTo(const ShapeCase &c, std::ostream *os) { *os << c.name; }

class ShapeCases : public ChatWorldTest, public ::testing::WithParamInterface<ShapeCase> {
 protected:
  // The marker objects' heights by corner, each checked against the terrain of its corner.
  static Heights WorldHeights() {
    Heights heights;
    for (const WORLD_OBJECT &o : WorldMarkers()) {
      const Corner corner(o.X / 1000, o.Z / 1000);
      EXPECT_EQ(heights.count(corner), 0u) << "two markers on " << corner.first << ", " << corner.second;
      heights[corner] = o.Y;
      EXPECT_EQ(LocalTerrainGet(corner.first, corner.second).Height, o.Y)
          << corner.first << ", " << corner.second;
    }
    return heights;
  }
};

TEST_P(ShapeCases, ShapesTheSelectedMarkers) {
  const ShapeCase &c = GetParam();
  ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
  const int alice = Enter(101, 5000, 5000);
  const int bob = Enter(102);
  if (c.otherMarkersRight) ASSERT_EQ(LocalRightGrant("demo", 101, VW_RIGHT_OTHER_MARKERS), 0);
  Say(alice, "t:begin");
  Say(bob, "t:begin");
  for (const Marker &m : c.markers) {
    Build(m.Bobs ? bob : alice, m.At.first * 1000, m.Height, m.At.second * 1000, "5");
  }
  ASSERT_EQ(LocalAvatarMove(alice, 5000, c.aliceY, 5000), 0);
  ASSERT_TRUE(Settle());
  const size_t before = LocalAvatarConsoleTexts(alice).size();
  for (const std::string &line : c.lines) Say(alice, line);
  // A whole-world line first reads the cells the bot does not know: turns until its job ends.
  for (int turn = 0; turn < 20000 && !Quiet(); ++turn) MainLoopTick();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Heard(alice, before), Texts(c.heard));
  Heights expected;
  for (const Marker &m : c.markers) expected[m.At] = m.Height;
  for (const auto &h : c.heights) expected[h.first] = h.second;
  EXPECT_EQ(WorldHeights(), expected);
  EXPECT_EQ(tolvane_test::ConsistencyCheck(tolvane_test::ConsistencyViewLocal()), "");
}

// Alice's markers around her, one beyond her square, one far away and one of Bob's beside her.
const std::vector<Marker> kField = {{{5, 5}, 100, false}, {{3, 4}, 200, false},
                                    {{7, 6}, -50, false}, {{5, 7}, 100, false},
                                    {{-8, -8}, 0, false}, {{4, 5}, 300, true}};
const int kHigh = INT_MAX, kLow = INT_MIN;
// A pit: a 3 x 3 patch at 100 with its centre at 10.
const std::vector<Marker> kPit = {{{4, 4}, 100, false}, {{5, 4}, 100, false}, {{6, 4}, 100, false},
                                  {{4, 5}, 100, false}, {{5, 5}, 10, false},  {{6, 5}, 100, false},
                                  {{4, 6}, 100, false}, {{5, 6}, 100, false}, {{6, 6}, 100, false}};
// A slope along row 5 going down to the west, no markers beside it.
const std::vector<Marker> kSlope = {{{3, 5}, -400, false}, {{4, 5}, -301, false},
                                    {{5, 5}, -201, false}, {{6, 5}, -101, false},
                                    {{7, 5}, -1, false}};

INSTANTIATE_TEST_SUITE_P(
    Tools, ShapeCases,
    ::testing::Values(
        ShapeCase{"RaiseAround", kField, {"t:raise 50"}, {Processed(3), kFinished},
                  {{{5, 5}, 150}, {{3, 4}, 250}, {{7, 6}, 0}}},
        ShapeCase{"LowerAll",
                  kField,
                  {"t:lower 25 all", "t:lower 25 all"},
                  {kAllWarning, kLearnFirst, Processed(5), kFinished},
                  {{{5, 5}, 75}, {{3, 4}, 175}, {{7, 6}, -75}, {{5, 7}, 75}, {{-8, -8}, -25}}},
        ShapeCase{"RaiseByNothing", kField, {"t:raise 0"}, {Processed(3), kFinished}, {}},
        ShapeCase{"FlattenToAHeight", kField, {"t:flatten -20"}, {Processed(3), kFinished},
                  {{{5, 5}, -20}, {{3, 4}, -20}, {{7, 6}, -20}}},
        ShapeCase{"FlattenToTheUsersHeight", kField, {"t:flatten"}, {Processed(3), kFinished},
                  {{{5, 5}, 333}, {{3, 4}, 333}, {{7, 6}, 333}}, false, 333},
        ShapeCase{"BobsMarkersOnlyWithTheRight", kField, {"t:raise 10 102", "t:raise 10 ed"},
                  {kNoEd, kNoEd}, {}},
        ShapeCase{"EveryOwnerWithEd", kField, {"t:raise 10 ed"}, {Processed(4), kFinished},
                  {{{5, 5}, 110}, {{3, 4}, 210}, {{7, 6}, -40}, {{4, 5}, 310}}, true},
        ShapeCase{"AnotherCitizensWithTheRight", kField, {"t:flatten 7 102"},
                  {Processed(1), kFinished}, {{{4, 5}, 7}}, true},
        ShapeCase{"NumbersRefused",
                  kField,
                  {"t:raise", "t:lower all", "t:raise -5", "t:smooth 0", "t:smooth 11"},
                  {kUsage, kUsage, kUsage, kUsage, kUsage},
                  {}},
        ShapeCase{"NothingSelected", {{{-8, -8}, 0, false}}, {"t:smooth"}, {kNoCells}, {}},
        ShapeCase{"RaiseStopsAtTheTop",
                  {{{5, 5}, kHigh - 10, false}, {{4, 4}, 0, false}},
                  {"t:raise 50", "t:raise 99999999999"},
                  {Processed(2), kFinished, Processed(2), kFinished},
                  {{{5, 5}, kHigh}, {{4, 4}, kHigh}}},
        ShapeCase{"LowerStopsAtTheBottom",
                  {{{5, 5}, kLow + 10, false}, {{4, 4}, 0, false}},
                  {"t:lower 50", "t:lower 2147483647"},
                  {Processed(2), kFinished, Processed(2), kFinished},
                  {{{5, 5}, kLow}, {{4, 4}, kLow}}},
        // Each: the mean of the markers on the 3 x 3 corners, toward zero, from before the pass.
        ShapeCase{"SmoothAPit", kPit, {"t:smooth"}, {Processed(9), kFinished},
                  {{{5, 5}, 90},
                   {{5, 4}, 85}, {{4, 5}, 85}, {{6, 5}, 85}, {{5, 6}, 85},
                   {{4, 4}, 77}, {{6, 4}, 77}, {{4, 6}, 77}, {{6, 6}, 77}}},
        ShapeCase{"SmoothAPitTwice", kPit, {"t:smooth 2"}, {Processed(9), kFinished},
                  {{{5, 5}, 82},
                   {{5, 4}, 83}, {{4, 5}, 83}, {{6, 5}, 83}, {{5, 6}, 83},
                   {{4, 4}, 84}, {{6, 4}, 84}, {{4, 6}, 84}, {{6, 6}, 84}}},
        ShapeCase{"SmoothASlope", kSlope, {"t:smooth"}, {Processed(5), kFinished},
                  {{{3, 5}, -350}, {{4, 5}, -300}, {{5, 5}, -201}, {{6, 5}, -101}, {{7, 5}, -51}}},
        // Bob's marker beside hers counts as a neighbour; his is not changed.
        ShapeCase{"SmoothBesideAnotherOwner",
                  {{{5, 5}, 0, false}, {{6, 5}, 90, true}},
                  {"t:smooth"},
                  {Processed(1), kFinished},
                  {{{5, 5}, 45}}},
        // No known neighbour: the mean of itself, nothing sent, the job finishes all the same.
        ShapeCase{"SmoothALoneMarker", {{{5, 5}, 123, false}}, {"t:smooth 10"},
                  {Processed(1), kFinished}, {}}));

// A shaping job in the history and under faults: undo takes the whole job back; a lost
// confirmation is sent again from its registration (to the same height, not raised twice) and a
// refused load is recovered. One finished message each time, the history's after states as the
// world has them.
TEST_F(ShapeCases, UndoneSentAgainAndRecovered) {
  ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
  const int alice = Enter(101, 5000, 5000);
  Say(alice, "t:begin");
  for (const Marker &m : kPit) Build(alice, m.At.first * 1000, m.Height, m.At.second * 1000, "5");
  ASSERT_TRUE(Settle());
  const struct {
    const char *name;
    std::function<void()> fault;
    bool undo;
  } faults[] = {
      {"none", [] {}, true},
      {"lost add", [] { LocalFaultEvent(VW_EVENT_OBJECT_ADD, 2, LOCAL_FAULT_DROP); }, false},
      {"refused load", [] { LocalFaultRequest(LOCAL_REQUEST_OBJECT_LOAD, 2, VW_RC_REFUSED); },
       false},
  };
  for (const auto &f : faults) {
    SCOPED_TRACE(f.name);
    const Heights before = WorldHeights();
    size_t at = LocalAvatarConsoleTexts(alice).size();
    f.fault();
    Say(alice, "t:raise 40");
    ASSERT_TRUE(Settle(100000));
    Heights raised = before;
    for (auto &h : raised) h.second += 40;
    EXPECT_EQ(WorldHeights(), raised);
    const std::vector<std::string> heard = Heard(alice, at);
    EXPECT_EQ(Count(heard, Texts({Processed(9)})[0]), 1);
    EXPECT_EQ(Count(heard, Texts({kFinished})[0]), 1);
    EXPECT_EQ(tolvane_test::ConsistencyCheck(tolvane_test::ConsistencyViewLocal()), "");
    EXPECT_EQ(tolvane_test::HistoryReplayCheck(LocalObjectsAll()), "");
    if (!f.undo) continue;
    at = LocalAvatarConsoleTexts(alice).size();
    Say(alice, "t:undo");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(WorldHeights(), before);
    EXPECT_EQ(Count(Heard(alice, at), Texts({kFinished})[0]), 0);
    EXPECT_EQ(tolvane_test::HistoryReplayCheck(LocalObjectsAll()), "");
  }
}

}  // namespace
