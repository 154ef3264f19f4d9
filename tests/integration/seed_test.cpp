// The seed command seen through the world: where the new marker stands, whose it is, the
// refusals, the replies and the action log.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "config/language.h"
#include "sdk/local/local_world.h"
#include "tests/integration/chat_world.h"
#include "tests/support/consistency.h"
#include "vw_sdk.h"

namespace {

using tolvane_test::ChatWorldTest;

// The text with every "{key}" replaced by that language text.
std::string Render(std::string text) {
  for (int row = 0; row < LANG_TEXT_COUNT; ++row) {
    const std::string key = std::string("{") + MessageTable[row].Key + "}";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
      text.replace(at, key.size(), MessageTable[row].Text);
    }
  }
  return text;
}

// Alice (101) and Bob (102) may edit in "wide", a world of 100 cells each way.
class SeedTest : public ChatWorldTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ChatWorldTest::SetUp());
    ASSERT_EQ(LocalWorldAdd("wide", 100), 0);
    ASSERT_EQ(LocalCaretakerAdd("wide", 100), 0);
    ASSERT_EQ(LocalRightGrant("wide", 101, VW_RIGHT_TERRAIN), 0);
    ASSERT_EQ(LocalRightGrant("wide", 102, VW_RIGHT_TERRAIN), 0);
    ASSERT_NO_FATAL_FAILURE(BotEnterHearing("wide"));
  }

  // The citizen's avatar enters "wide" at (x, y, z) centimetres; the bot has seen it.
  static int EnterWide(int citizen, int x, int y, int z) {
    LOCAL_AVATAR avatar;
    avatar.Citizen = citizen;
    avatar.World = "wide";
    avatar.X = x;
    avatar.Y = y;
    avatar.Z = z;
    const int session = LocalAvatarEnter(avatar);
    EXPECT_GT(session, 0) << citizen;
    Tick();
    return session;
  }

  // The markers standing on the corner.
  static std::vector<WORLD_OBJECT> MarkersAt(int x, int z) {
    std::vector<WORLD_OBJECT> found;
    for (const WORLD_OBJECT &o : WorldMarkers()) {
      if (o.X == x * 1000 && o.Z == z * 1000) found.push_back(o);
    }
    return found;
  }
};

struct SeedCase {
  const char *name;
  int x, y, z;                // Alice's position
  std::string line;
  bool otherMarkersRight;     // Alice holds world right 51
  int earlierOwner;           // 101 or 102: a marker of height 300 already on (5, -12); 0 none
  std::vector<std::string> heard;  // rendered
  std::string log;            // the seed's entry, "" for none
  int cornerX, cornerZ;       // where a marker of height y must stand afterwards
  int owner;                  // its owner; 0: no new marker anywhere
};

void PrintTo(const SeedCase &c, std::ostream *os) { *os << c.name; }

class SeedCases : public SeedTest, public ::testing::WithParamInterface<SeedCase> {};

TEST_P(SeedCases, PlacesOrRefuses) {
  const SeedCase &c = GetParam();
  if (c.otherMarkersRight) {
    ASSERT_EQ(LocalRightGrant("wide", 101, VW_RIGHT_OTHER_MARKERS), 0);
  }
  const int alice = EnterWide(101, c.x, c.y, c.z);
  Say(alice, "t:begin");
  if (c.earlierOwner != 0) {
    int builder = alice;
    if (c.earlierOwner != 101) {
      builder = EnterWide(c.earlierOwner, 5000, 0, -12000);
      Say(builder, "t:begin");
    }
    Build(builder, 5000, 300, -12000, "5");
  }
  ASSERT_TRUE(Settle());
  ASSERT_EQ(MarkersAt(5, -12).size(), c.earlierOwner != 0 ? 1u : 0u);
  const size_t heardBefore = LocalAvatarConsoleTexts(alice).size();
  const size_t logBefore = LogMessages().size();
  const size_t markersBefore = WorldMarkers().size();

  Say(alice, c.line);
  ASSERT_TRUE(Settle());

  std::vector<std::string> heard;
  for (const std::string &text : c.heard) heard.push_back(Render(text));
  EXPECT_EQ(Heard(alice, heardBefore), heard);
  const std::vector<std::string> log = LogMessages();
  EXPECT_EQ(std::vector<std::string>(log.begin() + logBefore, log.end()),
            c.log.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.log});
  if (c.owner == 0) {
    EXPECT_EQ(WorldMarkers().size(), markersBefore);
  } else {
    const std::vector<WORLD_OBJECT> markers = MarkersAt(c.cornerX, c.cornerZ);
    ASSERT_EQ(markers.size(), 1u);  // a marker of the same owner gave way to the new one
    EXPECT_EQ(markers[0].Owner, c.owner);
    EXPECT_EQ(markers[0].Y, c.y);
    EXPECT_EQ(markers[0].Action, "");
    EXPECT_EQ(LocalTerrainGet(c.cornerX, c.cornerZ).Height, c.y);
  }
  EXPECT_EQ(tolvane_test::ConsistencyCheck(tolvane_test::ConsistencyViewLocal()), "");
}

const std::string kSeeded = "{new_marker_seed_message} 12S 5W";

INSTANTIATE_TEST_SUITE_P(
    Lines, SeedCases,
    ::testing::Values(
        SeedCase{"NearestCorner", 4600, 1250, -12400, "t:seed", false, 0, {kSeeded},
                 "Seeds at 12S 5W", 5, -12, 101},
        SeedCase{"HalfCellGoesTowardZero", 4500, 1250, -12400, "t:seed", false, 0,
                 {"{new_marker_seed_message} 12S 4W"}, "Seeds at 12S 4W", 4, -12, 101},
        SeedCase{"OverOwnMarker", 4600, 1250, -12400, "t:seed", false, 101, {kSeeded},
                 "Seeds at 12S 5W", 5, -12, 101},
        SeedCase{"OverAnothersMarker", 4600, 1250, -12400, "t:seed", true, 102,
                 {"{seed_encroachment_error}"}, "", 0, 0, 0},
        SeedCase{"AsNumber", 4600, 1250, -12400, "t:seed as 1234", true, 0,
                 {kSeeded + " {new_marker_seed_as_message}1234"}, "Seeds at 12S 5W", 5, -12, 1234},
        SeedCase{"AsNumberWithoutRight", 4600, 1250, -12400, "t:seed as 1234", false, 0, {kSeeded},
                 "Seeds at 12S 5W", 5, -12, 101},
        SeedCase{"AsQuotedName", 4600, 1250, -12400, "t:seed as 'bob'", true, 0,
                 {kSeeded + " {new_marker_seed_as_message}102"}, "Seeds at 12S 5W", 5, -12, 102},
        // The same owner as the marker there: no encroachment.
        SeedCase{"AsTheOwnerOfTheMarkerThere", 4600, 1250, -12400, "t:seed as 102", true, 102,
                 {kSeeded + " {new_marker_seed_as_message}102"}, "Seeds at 12S 5W", 5, -12, 102},
        SeedCase{"AsUnknownName", 4600, 1250, -12400, "t:seed as 'no such name'", true, 0,
                 {"\"'no such name'\" {invalid_citname_message}"}, "", 0, 0, 0},
        SeedCase{"AsUnquotedWords", 4600, 1250, -12400, "t:seed as joe bloggs", true, 0,
                 {kSeeded}, "Seeds at 12S 5W", 5, -12, 101},
        SeedCase{"AsNotSecond", 4600, 1250, -12400, "t:seed  as 1234", true, 0, {kSeeded},
                 "Seeds at 12S 5W", 5, -12, 101},
        // The citizen is read only with the right, from everything after "as", and its refusal
        // comes before the corner is looked at.
        SeedCase{"AsUnknownNameWithoutRight", 4600, 1250, -12400, "t:seed as 'no such name'", false,
                 0, {kSeeded}, "Seeds at 12S 5W", 5, -12, 101},
        SeedCase{"AsAlone", 4600, 1250, -12400, "t:seed as", true, 0, {kSeeded}, "Seeds at 12S 5W",
                 5, -12, 101},
        SeedCase{"AsMinusOne", 4600, 1250, -12400, "t:seed as -1", true, 0,
                 {"\"-1\" {invalid_citname_message}"}, "", 0, 0, 0},
        SeedCase{"AsQuotedNameAndMore", 4600, 1250, -12400, "t:seed as 'bob' and more", true, 0,
                 {kSeeded + " {new_marker_seed_as_message}102"}, "Seeds at 12S 5W", 5, -12, 102},
        SeedCase{"AsUnknownNameBeyondTheEdge", 100600, 80, 0, "t:seed as 'no such name'", true, 0,
                 {"\"'no such name'\" {invalid_citname_message}"}, "", 0, 0, 0},
        SeedCase{"AtTheEdge", 100400, 80, 0, "t:seed", false, 0,
                 {"{new_marker_seed_message} 0N 100W"}, "Seeds at 0N 100W", 100, 0, 101},
        SeedCase{"BeyondTheWestEdge", 100600, 80, 0, "t:seed", false, 0,
                 {"{seed_building_error}"}, "", 0, 0, 0},
        SeedCase{"BeyondTheSouthEdge", 0, 80, -100600, "t:seed", false, 0,
                 {"{seed_building_error}"}, "", 0, 0, 0}),
    [](const ::testing::TestParamInfo<SeedCase> &info) { return std::string(info.param.name); });

// A corner the bot has not read yet is refused and read first; the same seed then succeeds.
TEST_F(SeedTest, UnknownCornerIsQueriedFirst) {
  const int alice = EnterWide(101, 4600, 1250, -12400);
  const size_t heardBefore = LocalAvatarConsoleTexts(alice).size();
  const size_t logBefore = LogMessages().size();
  // Heard in one turn: the area around Alice is queued but not yet read.
  Say(alice, std::vector<std::string>{"t:begin", "t:seed"});
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(WorldMarkers().empty());
  Say(alice, "t:seed");
  ASSERT_TRUE(Settle());

  EXPECT_EQ(Heard(alice, heardBefore), (std::vector<std::string>{Render("{enable_message}"),
                                                    Render("{awaiting_query_error}"),
                                                    Render(kSeeded)}));
  const std::vector<std::string> log = LogMessages();
  EXPECT_EQ(std::vector<std::string>(log.begin() + logBefore, log.end()),
            (std::vector<std::string>{"Enables terrain",
                                      "Seed request failed: unknown cell '12S 5W'",
                                      "Seeds at 12S 5W"}));
  EXPECT_NE(tolvane_test::FileLines(folder_ / "log.txt")[logBefore + 1].find("Error"),
            std::string::npos);
  ASSERT_EQ(MarkersAt(5, -12).size(), 1u);
  EXPECT_EQ(LocalTerrainGet(5, -12).Height, 1250);
}

}  // namespace
