// Clicks on markers seen through the world: each click mode, the ownership test, the refusals,
// objects that are no marker, and markers the cache did not hold.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "config/language.h"
#include "config/settings.h"
#include "sdk/local/local_world.h"
#include "terrain/object_click.h"
#include "tests/integration/chat_world.h"
#include "tests/support/consistency.h"
#include "vw_sdk.h"

namespace {

using tolvane_test::ChatWorldTest;

const char *const kHiddenAction = "create visible no";

class ObjectClickTest : public ChatWorldTest {
 protected:
  int alice_ = 0;
  int bob_ = 0;
  int carol_ = 0;

  // The bot hearing chat and clicks; Alice and Bob editing, Carol without terrain rights.
  void UsersEnter() {
    ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
    vw_event_set(VW_EVENT_OBJECT_CLICK, TerrainEventObjectClick);
    alice_ = Enter(101);
    bob_ = Enter(102);
    carol_ = Enter(103);
    Say(alice_, "t:begin");
    Say(bob_, "t:begin");
  }

  // The markers standing on the corner.
  static std::vector<WORLD_OBJECT> MarkersAt(int x, int z) {
    std::vector<WORLD_OBJECT> found;
    for (const WORLD_OBJECT &o : LocalCellObjects(x, z)) {
      if (o.X == x * 1000 && o.Z == z * 1000) found.push_back(o);
    }
    return found;
  }

  static void ExpectConsistent() {
    EXPECT_EQ(tolvane_test::ConsistencyCheck(tolvane_test::ConsistencyViewLocal()), "");
  }
};

enum ClickTarget {
  TARGET_OWN,         // Alice's marker at (3, -2)
  TARGET_BOBS,        // Bob's at (1, 0)
  TARGET_OWN_CASED,   // Alice's "Terrain.rwx" at (3, -2): a marker to the cache, not to a click
  TARGET_OWN_TYPED    // Alice's "terrain.rwx" of type 1 at (3, -2)
};

enum ClickResult { RESULT_VISIBLE, RESULT_HIDDEN, RESULT_DELETED, RESULT_DETACHED };

struct ClickCase {
  const char *name;
  std::vector<std::string> before;  // Alice's lines before the click
  int clicker;                      // citizen
  ClickTarget target;
  bool hidden;                      // the target is built hidden
  bool otherMarkersRight;           // the clicker holds world right 51
  bool rightsNotify;
  int message;                      // language row of the click's answer, -1 none
  std::string after;                // what follows it
  int finished;                     // language row of the finished message, -1 none
  std::string log;                  // the click's action-log entry
  ClickResult result;
};

void PrintTo(const ClickCase &c, std::ostream *os) { *os << c.name; }

class ObjectClickCases : public ObjectClickTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ObjectClickCases, ModeOwnershipAndRefusals) {
  const ClickCase &c = GetParam();
  ASSERT_NO_FATAL_FAILURE(UsersEnter());
  mSettings.RightsNotify = c.rightsNotify;
  if (c.otherMarkersRight) {
    ASSERT_EQ(LocalRightGrant("demo", c.clicker, VW_RIGHT_OTHER_MARKERS), 0);
  }
  const bool bobs = c.target == TARGET_BOBS;
  WORLD_OBJECT target = LocalObjectMake(c.target == TARGET_OWN_CASED ? "Terrain.rwx" : "terrain.rwx",
                                        bobs ? 1000 : 3000, 250, bobs ? 0 : -2000, "5",
                                        c.hidden ? kHiddenAction : "");
  if (c.target == TARGET_OWN_TYPED) target.Type = 1;
  ASSERT_EQ(LocalAvatarBuild(bobs ? bob_ : alice_, &target), 0);
  ASSERT_TRUE(Settle());
  for (const std::string &line : c.before) Say(alice_, line);
  const int clicker = c.clicker == 101 ? alice_ : c.clicker == 102 ? bob_ : carol_;
  const size_t heardBefore = LocalAvatarConsoleTexts(clicker).size();
  const size_t logBefore = LogMessages().size();

  ASSERT_EQ(LocalAvatarClick(clicker, target.Id), 0);
  ASSERT_TRUE(Settle());

  std::vector<std::string> heard;
  if (c.message != -1) heard.push_back(LanguageText(static_cast<LANGUAGE_TEXT>(c.message)) + c.after);
  if (c.message == -1 && !c.after.empty()) heard.push_back(c.after);
  if (c.finished != -1) heard.push_back(LanguageText(static_cast<LANGUAGE_TEXT>(c.finished)));
  EXPECT_EQ(Heard(clicker, heardBefore), heard);
  const std::vector<std::string> log = LogMessages();
  EXPECT_EQ(std::vector<std::string>(log.begin() + logBefore, log.end()),
            c.log.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.log});

  const int x = bobs ? 1 : 3, z = bobs ? 0 : -2;
  const std::vector<WORLD_OBJECT> markers = MarkersAt(x, z);
  switch (c.result) {
    case RESULT_VISIBLE:
    case RESULT_HIDDEN:
      ASSERT_EQ(markers.size(), 1u);
      EXPECT_EQ(markers[0].Action, c.result == RESULT_HIDDEN ? kHiddenAction : "");
      EXPECT_EQ(markers[0].Owner, bobs ? 102 : 101);
      break;
    case RESULT_DELETED:
    case RESULT_DETACHED:
      EXPECT_TRUE(markers.empty());
      EXPECT_EQ(LocalTerrainGet(x, z).Height,
                c.result == RESULT_DETACHED ? 250 : mSettings.DefaultHeight);
      break;
  }
  ExpectConsistent();
}

const int kNone = -1;

INSTANTIATE_TEST_SUITE_P(
    Clicks, ObjectClickCases,
    ::testing::Values(
        ClickCase{"HideOwn", {}, 101, TARGET_OWN, false, false, false,
                  LANG_MESSAGES_CLICK_HIDE_MESSAGE, " 2S 3W",
                  LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE, "Hides by click at 2S 3W",
                  RESULT_HIDDEN},
        ClickCase{"ShowOwn", {"t:clickmode show"}, 101, TARGET_OWN, true, false, false,
                  LANG_MESSAGES_CLICK_SHOW_MESSAGE, " 2S 3W",
                  LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE, "Shows by click at 2S 3W",
                  RESULT_VISIBLE},
        ClickCase{"DeleteOwn", {"t:clickmode delete"}, 101, TARGET_OWN, false, false, false,
                  LANG_MESSAGES_CLICK_DELETE_MESSAGE, " 2S 3W",
                  LANG_MESSAGES_DELETE_FINISHED_MESSAGE, "Deletes by click at 2S 3W",
                  RESULT_DELETED},
        ClickCase{"DetachOwn", {"t:clickmode detach"}, 101, TARGET_OWN, false, false, false,
                  LANG_MESSAGES_CLICK_DETACH_MESSAGE, " 2S 3W",
                  LANG_MESSAGES_DETACH_FINISHED_MESSAGE, "Detaches by click at 2S 3W",
                  RESULT_DETACHED},
        // The click is told at once; a hide of a hidden marker then changes nothing, and the
        // job is finished all the same.
        ClickCase{"HideHidden", {}, 101, TARGET_OWN, true, false, false,
                  LANG_MESSAGES_CLICK_HIDE_MESSAGE, " 2S 3W",
                  LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE, "Hides by click at 2S 3W",
                  RESULT_HIDDEN},
        ClickCase{"OthersWithoutRight", {}, 101, TARGET_BOBS, false, false, false,
                  LANG_MESSAGES_CLICK_NO_ED_MESSAGE, "", kNone, "", RESULT_VISIBLE},
        ClickCase{"OthersWithRight", {}, 101, TARGET_BOBS, false, true, false,
                  LANG_MESSAGES_CLICK_HIDE_MESSAGE, " 0N 1W",
                  LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE, "Hides by click at 0N 1W",
                  RESULT_HIDDEN},
        ClickCase{"EditingOff", {"t:end"}, 101, TARGET_OWN, false, false, false,
                  LANG_MESSAGES_NOT_ENABLED_MESSAGE, "", kNone, "", RESULT_VISIBLE},
        ClickCase{"NoTerrainRightsTold", {}, 103, TARGET_OWN, false, true, true, kNone,
                  "You do not have terrain rights in demo.", kNone, "", RESULT_VISIBLE},
        ClickCase{"NoTerrainRightsSilent", {}, 103, TARGET_OWN, false, true, false, kNone, "",
                  kNone, "", RESULT_VISIBLE},
        ClickCase{"ModelInAnotherCase", {}, 101, TARGET_OWN_CASED, false, false, false, kNone, "",
                  kNone, "", RESULT_VISIBLE},
        ClickCase{"ObjectOfAnotherType", {}, 101, TARGET_OWN_TYPED, false, false, false, kNone,
                  "", kNone, "", RESULT_VISIBLE}),
    [](const ::testing::TestParamInfo<ClickCase> &info) { return std::string(info.param.name); });

// A marker on a corner the cache has never read is taken in as a query would find it, and the
// click then acts on it.
TEST_F(ObjectClickTest, MarkerOnAnUnknownCornerIsTakenInThenActedOn) {
  const int early = LocalAvatarEnter(101, "", 8000, 0, 8000);
  ASSERT_GT(early, 0);
  WORLD_OBJECT marker = LocalObjectMake("terrain.rwx", 8000, 320, 8000, "6");
  ASSERT_EQ(LocalAvatarBuild(early, &marker), 0);
  ASSERT_EQ(LocalAvatarLeave(early), 0);
  ASSERT_NO_FATAL_FAILURE(UsersEnter());
  ASSERT_TRUE(Settle());
  ASSERT_EQ(Cached(8, 8), nullptr);
  const size_t heardBefore = LocalAvatarConsoleTexts(alice_).size();

  ASSERT_EQ(LocalAvatarClick(alice_, marker.Id), 0);
  ASSERT_TRUE(Settle());

  EXPECT_EQ(Heard(alice_, heardBefore),
            (std::vector<std::string>{
                std::string(LanguageText(LANG_MESSAGES_CLICK_HIDE_MESSAGE)) + " 8N 8W",
                LanguageText(LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE)}));
  EXPECT_EQ(LogMessages().back(), "Hides by click at 8N 8W");
  const std::vector<WORLD_OBJECT> markers = MarkersAt(8, 8);
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(markers[0].Action, kHiddenAction);
  ASSERT_NE(Cached(8, 8), nullptr);
  EXPECT_EQ(LocalTerrainGet(8, 8).Height, 320);
  ExpectConsistent();
}

// A marker the bot never heard of, on a corner whose marker it knows, is only processed: the
// newer one takes the corner, and the click queues nothing.
TEST_F(ObjectClickTest, UnknownObjectOnAKnownCornerIsOnlyProcessed) {
  ASSERT_NO_FATAL_FAILURE(UsersEnter());
  Build(alice_, 3000, 250, -2000, "5");
  ASSERT_TRUE(Settle());
  RunFor(2000);
  LocalFaultEvent(WORLD_EVENT_OBJECT_ADD, 1, LOCAL_FAULT_DROP);
  const WORLD_OBJECT unheard = Build(alice_, 3000, 500, -2000, "9");
  ASSERT_TRUE(Settle());
  ASSERT_EQ(MarkersAt(3, -2).size(), 2u);
  const size_t heardBefore = LocalAvatarConsoleTexts(alice_).size();
  const size_t logBefore = LogMessages().size();

  ASSERT_EQ(LocalAvatarClick(alice_, unheard.Id), 0);
  ASSERT_TRUE(Settle());

  EXPECT_EQ(Heard(alice_, heardBefore), std::vector<std::string>{});
  EXPECT_EQ(LogMessages().size(), logBefore);
  const std::vector<WORLD_OBJECT> markers = MarkersAt(3, -2);
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(markers[0].Id, unheard.Id);
  EXPECT_EQ(markers[0].Action, "");
  EXPECT_EQ(LocalTerrainGet(3, -2).Height, 500);
  ExpectConsistent();
}

}  // namespace
