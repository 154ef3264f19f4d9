// The show, hide, delete and detach commands seen through the world: which markers each line
// selects, its refusals and confirmation, the replies and the action log; the citizen argument.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "commands/show_hide.h"
#include "config/language.h"
#include "config/settings.h"
#include "sdk/local/local_world.h"
#include "terrain/requests/command_queue.h"
#include "terrain/requests/registry.h"
#include "tests/integration/chat_world.h"
#include "tests/support/consistency.h"
#include "vw_sdk.h"

namespace {

using tolvane_test::ChatWorldTest;

typedef std::pair<int, int> Corner;
typedef std::set<Corner> Corners;

std::string Text(LANGUAGE_TEXT row) { return LanguageText(row); }

// A reply as the table gives it: the language text is read once the file is loaded.
struct Reply {
  std::string Before;
  LANGUAGE_TEXT Row;
};
Reply Said(LANGUAGE_TEXT row) { return Reply{"", row}; }
Reply Processed(int n) { return Reply{std::to_string(n) + " ", LANG_MESSAGES_CELLS_PROCESSED_MESSAGE}; }
Reply BadName(const std::string &token) { return Reply{"'" + token + "' ", LANG_ERRORS_INVALID_CITNAME_MESSAGE}; }

std::vector<std::string> Texts(const std::vector<Reply> &replies) {
  std::vector<std::string> texts;
  for (const Reply &r : replies) texts.push_back(r.Before + Text(r.Row));
  return texts;
}

// Alice's markers, each with its height: two around her cell (0, 0), two just beyond the square
// (column 3, row 2) and one far away.
const std::map<Corner, int> kAliceMarkers = {
    {{0, 0}, 110}, {{-2, 1}, 120}, {{3, 0}, 130}, {{0, 2}, 140}, {{8, 8}, 150}};
// Bob's: one around Alice, one far away.
const std::map<Corner, int> kBobMarkers = {{{1, -2}, 210}, {{-8, -8}, 220}};

const Corners kAliceNear = {{0, 0}, {-2, 1}};
const Corners kAliceAll = {{0, 0}, {-2, 1}, {3, 0}, {0, 2}, {8, 8}};
const Corners kEveryone = {{0, 0}, {-2, 1}, {3, 0}, {0, 2}, {8, 8}, {1, -2}, {-8, -8}};

class ShowHideTest : public ChatWorldTest {
 protected:
  int alice_ = 0;
  int bob_ = 0;

  // The bot, and Alice and Bob at the world's centre with editing on and their markers built.
  void EditorsWithMarkers() {
    ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
    alice_ = Enter(101);
    bob_ = Enter(102);
    Say(alice_, "t:begin");
    Say(bob_, "t:begin");
    for (const auto &m : kAliceMarkers) Build(alice_, m.first.first * 1000, m.second, m.first.second * 1000, "5");
    for (const auto &m : kBobMarkers) Build(bob_, m.first.first * 1000, m.second, m.first.second * 1000, "5");
    ASSERT_TRUE(Settle());
    ASSERT_EQ(mMarkerCount, 7);
    ASSERT_TRUE(WorldLearn());
  }

  static int BuiltHeight(const Corner &corner) {
    auto found = kAliceMarkers.find(corner);
    return found != kAliceMarkers.end() ? found->second : kBobMarkers.at(corner);
  }

  // The corners whose marker the world shows hidden, and those of the built ones left without one.
  static void WorldMarkerState(Corners *hidden, Corners *gone) {
    Corners standing;
    for (const WORLD_OBJECT &o : WorldMarkers()) {
      const Corner corner(o.X / 1000, o.Z / 1000);
      standing.insert(corner);
      if (o.Action == "create visible no") hidden->insert(corner);
    }
    for (const Corner &corner : kEveryone) {
      if (standing.count(corner) == 0) gone->insert(corner);
    }
  }
};

struct ShowHideCase {
  const char *name;
  std::vector<std::string> lines;  // Alice's
  bool otherMarkersRight;          // Alice holds world right 51
  std::vector<Reply> heard;        // everything Alice is told, finished messages included
  std::vector<std::string> log;    // the action-log entries the lines made
  Corners hidden;
  Corners gone;
  bool detached;  // the gone corners keep their terrain
};

void PrintTo(const ShowHideCase &c, std::ostream *os) { *os << c.name; }

class ShowHideCases : public ShowHideTest, public ::testing::WithParamInterface<ShowHideCase> {};

TEST_P(ShowHideCases, SelectsRefusesAndAnswers) {
  const ShowHideCase &c = GetParam();
  ASSERT_NO_FATAL_FAILURE(EditorsWithMarkers());
  if (c.otherMarkersRight) {
    ASSERT_EQ(LocalRightGrant("demo", 101, VW_RIGHT_OTHER_MARKERS), 0);
  }
  const size_t heardBefore = LocalAvatarConsoleTexts(alice_).size();
  const size_t logBefore = LogMessages().size();

  for (const std::string &line : c.lines) Say(alice_, line);
  ASSERT_TRUE(Settle());

  EXPECT_EQ(Heard(alice_, heardBefore), Texts(c.heard));
  const std::vector<std::string> log = LogMessages();
  EXPECT_EQ(std::vector<std::string>(log.begin() + logBefore, log.end()), c.log);
  Corners hidden, gone;
  WorldMarkerState(&hidden, &gone);
  EXPECT_EQ(hidden, c.hidden);
  EXPECT_EQ(gone, c.gone);
  for (const Corner &corner : gone) {
    EXPECT_EQ(LocalTerrainGet(corner.first, corner.second).Height,
              c.detached ? BuiltHeight(corner) : mSettings.DefaultHeight);
  }
  EXPECT_EQ(tolvane_test::ConsistencyCheck(tolvane_test::ConsistencyViewLocal()), "");
}

std::vector<ShowHideCase> ShowHideCaseTable() {
  const Reply all = Said(LANG_SAFEGUARDS_ALL_MESSAGE);
  const Reply noED = Said(LANG_MESSAGES_NO_ED_MESSAGE);
  const Reply shown = Said(LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE);
  const Reply deleted = Said(LANG_MESSAGES_DELETE_FINISHED_MESSAGE);
  const Reply detached = Said(LANG_MESSAGES_DETACH_FINISHED_MESSAGE);
  return {
      {"OwnAround", {"t:hide"}, false, {Processed(2), shown}, {"Hides 2 cells"}, kAliceNear, {}, false},
      {"OwnNumber", {"t:hide 101"}, false, {Processed(2), shown}, {"Hides 2 cells"}, kAliceNear, {}, false},
      {"NegativeNumberIsNoCitizen", {"t:hide -5"}, false, {Processed(2), shown}, {"Hides 2 cells"}, kAliceNear, {}, false},
      {"MinusOneIsAnUnknownName", {"t:hide -1"}, false, {BadName("-1")}, {}, {}, {}, false},
      {"EdWithoutRight", {"t:hide ed"}, false, {noED}, {}, {}, {}, false},
      {"Ed", {"t:hide ed"}, true, {Processed(3), shown}, {"Hides 3 cells"}, {{0, 0}, {-2, 1}, {1, -2}}, {}, false},
      {"OtherNumberWithoutRight", {"t:hide 102"}, false, {noED}, {}, {}, {}, false},
      {"OtherNumber", {"t:delete 102"}, true, {Processed(1), deleted}, {"Deletes 1 cell"}, {}, {{1, -2}}, false},
      {"QuotedName", {"t:detach 'bob'"}, true, {Processed(1), detached}, {"Detaches 1 cell"}, {}, {{1, -2}}, true},
      {"UnknownQuotedName", {"t:hide 'nobody here'"}, true, {BadName("'nobody here'")}, {}, {}, {}, false},
      {"NobodysMarkers", {"t:hide 103"}, true, {Said(LANG_MESSAGES_NO_CELLS_MESSAGE)}, {}, {}, {}, false},
      // Already shown: selected and counted, nothing to change, and finished all the same.
      {"ShowShownMarkers", {"t:show"}, false, {Processed(2), shown}, {"Shows 2 cells"}, {}, {}, false},
      {"DeleteAround", {"t:delete"}, false, {Processed(2), deleted}, {"Deletes 2 cells"}, {}, kAliceNear, false},
      {"AllAsksFirst", {"t:hide all"}, false, {all}, {}, {}, {}, false},
      {"All", {"t:hide all", "t:hide all"}, false, {all, Processed(5), shown}, {"Hides 5 cells"}, kAliceAll, {}, false},
      {"AllAfterTwoBlanks", {"t:hide  all", "t:hide  all"}, false, {all, Processed(5), shown}, {"Hides 5 cells"}, kAliceAll, {}, false},
      // The citizen is read from the first argument only.
      {"AllThenCitizen", {"t:hide all 102", "t:hide all 102"}, true, {all, Processed(5), shown}, {"Hides 5 cells"}, kAliceAll, {}, false},
      {"EdAll", {"t:hide ed all", "t:hide ed all"}, true, {all, Processed(7), shown}, {"Hides 7 cells"}, kEveryone, {}, false},
      {"AllEd", {"t:hide all ed", "t:hide all ed"}, true, {all, Processed(7), shown}, {"Hides 7 cells"}, kEveryone, {}, false},
      {"AllWithoutRightForEd", {"t:hide all ed", "t:hide all ed"}, false, {all, noED}, {}, {}, {}, false},
      // The argument forms as the dispatch reads them: a citizen only in the first place and not
      // beside "ed", nothing after the third token, and the checks in the order users meet them
      // (the whole world's confirmation first, the citizen last).
      {"NameBesideEdIsNotRead", {"t:hide 'nobody here' ed"}, true, {Processed(3), shown}, {"Hides 3 cells"}, {{0, 0}, {-2, 1}, {1, -2}}, {}, false},
      {"EdThenName", {"t:hide ed 'nobody here'"}, true, {Processed(3), shown}, {"Hides 3 cells"}, {{0, 0}, {-2, 1}, {1, -2}}, {}, false},
      {"FourthTokenIgnored", {"t:hide 101 101 ed"}, true, {Processed(2), shown}, {"Hides 2 cells"}, kAliceNear, {}, false},
      {"TrailingBlank", {"t:hide "}, false, {Processed(2), shown}, {"Hides 2 cells"}, kAliceNear, {}, false},
      {"OtherCitizenInTheWholeWorld", {"t:hide 102 all", "t:hide 102 all"}, true, {all, Processed(2), shown}, {"Hides 2 cells"}, {{1, -2}, {-8, -8}}, {}, false},
      {"ConfirmationBeforeUnknownName", {"t:hide 'nobody here' all", "t:hide 'nobody here' all"}, true, {all, BadName("'nobody here'")}, {}, {}, {}, false},
      {"ConfirmationBeforeCitizenRight", {"t:hide 102 all", "t:hide 102 all"}, false, {all, noED}, {}, {}, {}, false},
      // Every begin and end asks again.
      {"AllAsksAgainAfterEndAndBegin",
       {"t:hide all", "t:end", "t:begin", "t:hide all"}, false,
       {all, Said(LANG_MESSAGES_DISABLE_MESSAGE), Said(LANG_MESSAGES_ENABLE_MESSAGE), all},
       {"Disables terrain", "Enables terrain"}, {}, {}, false},
  };
}

INSTANTIATE_TEST_SUITE_P(Lines, ShowHideCases, ::testing::ValuesIn(ShowHideCaseTable()),
                         [](const ::testing::TestParamInfo<ShowHideCase> &info) {
                           return std::string(info.param.name);
                         });

// A second job while the first one's requests are unconfirmed is refused with the number of its
// commands still queued; once it has finished, a new one is taken. Texture is a job like the
// others.
struct PendingCase {
  const char *name;
  std::string line;
  LANGUAGE_TEXT finished;  // the line's finished message
};

void PrintTo(const PendingCase &c, std::ostream *os) { *os << c.name; }

class PendingCases : public ShowHideTest, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(PendingCases, WaitsWhileEarlierWorkIsPending) {
  const PendingCase &c = GetParam();
  ASSERT_NO_FATAL_FAILURE(EditorsWithMarkers());
  mSettings.MaxCommands = 1;
  mSettings.WarnTime = 1000;  // the slow world must not bring the inactivity warning
  mSettings.DisableTime = 2000;
  LocalLatencySet(5000);
  mSettings.ProgressSeconds = 0;  // the slow world's jobs run long: no progress lines here
  const size_t before = LocalAvatarConsoleTexts(alice_).size();
  Say(alice_, "t:hide");
  Say(alice_, c.line);
  ASSERT_TRUE(Settle());
  LocalLatencySet(0);
  Say(alice_, c.line);
  ASSERT_TRUE(Settle());
  const Reply wait{"1 ", LANG_MESSAGES_WAIT_FOR_OBJECTS_MESSAGE};
  const Reply finished = Said(LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE);
  EXPECT_EQ(Heard(alice_, before),
            Texts({Processed(2), wait, finished, Processed(2), Said(c.finished)}));
  Corners hidden, gone;
  WorldMarkerState(&hidden, &gone);
  EXPECT_EQ(hidden, c.line == "t:show" ? Corners{} : kAliceNear);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PendingCases,
    ::testing::Values(PendingCase{"Show", "t:show", LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE},
                      PendingCase{"Texture", "t:texture 7", LANG_MESSAGES_TEXTURE_FINISHED_MESSAGE}),
    [](const ::testing::TestParamInfo<PendingCase> &info) { return std::string(info.param.name); });

// One job at a time for every bulk command also while the earlier job's commands are all still
// queued and none has been sent (nothing waits in the registry of requests). The refusal names
// the commands still queued and comes before the citizen argument is looked at; Bob's work is his
// own; once the earlier job has finished the same line is taken.
struct OneJobCase {
  const char *name;
  std::string line;
  std::vector<Reply> taken;  // what the line answers once the earlier job has finished
};

void PrintTo(const OneJobCase &c, std::ostream *os) { *os << c.name; }

class OneJobCases : public ShowHideTest, public ::testing::WithParamInterface<OneJobCase> {};

TEST_P(OneJobCases, CountsTheCommandsStillQueued) {
  const OneJobCase &c = GetParam();
  ASSERT_NO_FATAL_FAILURE(EditorsWithMarkers());
  mSettings.MaxCommands = 0;
  Say(alice_, "t:hide");
  ASSERT_EQ(mTerrainCommandQueue.Count, 2);
  ASSERT_EQ(mTerrainCallbacks.Count, 0);
  const size_t before = LocalAvatarConsoleTexts(alice_).size();
  const size_t bobBefore = LocalAvatarConsoleTexts(bob_).size();
  Say(alice_, c.line);
  Say(bob_, "t:show");
  EXPECT_EQ(Heard(alice_, before), Texts({Reply{"2 ", LANG_MESSAGES_WAIT_FOR_OBJECTS_MESSAGE}}));
  EXPECT_EQ(Heard(bob_, bobBefore), Texts({Processed(1)}));

  mSettings.MaxCommands = 5;
  ASSERT_TRUE(Settle());
  const size_t after = LocalAvatarConsoleTexts(alice_).size();
  Say(alice_, c.line);
  const std::vector<std::string> heard = Heard(alice_, after);
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(std::vector<std::string>(heard.begin(), heard.begin() + 1), Texts(c.taken));
  ASSERT_TRUE(Settle());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, OneJobCases,
    ::testing::Values(OneJobCase{"Show", "t:show", {Processed(2)}},
                      OneJobCase{"Hide", "t:hide", {Processed(2)}},
                      OneJobCase{"Delete", "t:delete", {Processed(2)}},
                      OneJobCase{"Detach", "t:detach", {Processed(2)}},
                      OneJobCase{"Texture", "t:texture 7", {Processed(2)}},
                      OneJobCase{"UnknownName", "t:hide 'nobody here'", {BadName("'nobody here'")}}),
    [](const ::testing::TestParamInfo<OneJobCase> &info) { return std::string(info.param.name); });

// With the sector box the selection is the user's sector and its border, and the reply names the
// sector: cell X -9, Z 17 lies in sector (2, -1), whose corner is 16N 8E.
TEST_F(ShowHideTest, SectorBoxReplyNamesTheSector) {
  ASSERT_EQ(LocalWorldAdd("wide", 100), 0);
  ASSERT_EQ(LocalCaretakerAdd("wide", 100), 0);
  ASSERT_EQ(LocalRightGrant("wide", 101, VW_RIGHT_TERRAIN), 0);
  ASSERT_NO_FATAL_FAILURE(BotEnterHearing("wide"));
  mSettings.UseSectorBox = true;
  LOCAL_AVATAR avatar;
  avatar.Citizen = 101;
  avatar.World = "wide";
  avatar.X = -9500;
  avatar.Z = 17500;
  const int alice = LocalAvatarEnter(avatar);
  ASSERT_GT(alice, 0);
  Tick();
  Say(alice, "t:begin");
  // Rows 11 to 20 and columns -13 to -3 are the box; the last two lie just outside it.
  for (const Corner &c : Corners{{-9, 17}, {-3, 20}, {-13, 11}, {-14, 17}, {-5, 21}}) {
    Build(alice, c.first * 1000, 100, c.second * 1000, "5");
  }
  ASSERT_TRUE(Settle());
  const size_t before = LocalAvatarConsoleTexts(alice).size();
  Say(alice, "t:hide");
  EXPECT_EQ(Heard(alice, before),
            (std::vector<std::string>{
                "3 " + Text(LANG_MESSAGES_SECTOR_PROCESSED_MESSAGE) + " (2, -1) (16N 8E)",
                Text(LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE)}));
  EXPECT_EQ(LogMessages().back(), "Hides 3 cells");
}

// A quoted name is looked up ignoring case; a number reads as strtol reads it.
TEST_F(ShowHideTest, CitizenArgument) {
  ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
  const struct {
    const char *text;
    int32_t citizen;
  } cases[] = {
      {"'alice'", 101},     {"'BOB'", 102},     {"'bob", 102},  // the closing quote is not needed
      {"'nobody here'", -1}, {"''", -1},        {"1234", 1234},
      {"12.5", 12},          {"-3", -3},        {"-1", -1},
      {"+7", 7},             {"99999999999", INT32_MAX},
      {"", -2},              {"abc", -2},       {"12abc", -2},
      {"all", -2},
  };
  for (const auto &c : cases) EXPECT_EQ(ParseCitNumFromString(c.text), c.citizen) << c.text;
  EXPECT_EQ(ParseCitNumFromString(nullptr), -2);
}

}  // namespace
