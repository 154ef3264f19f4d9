// Chat intake and the informational commands, seen through what users receive: which lines are
// taken, the rights test and its texts, the guard, unknown words, tokens; begin and end, sessions,
// help, version and the hidden commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "commands/chat.h"
#include "commands/info.h"
#include "config/language.h"
#include "config/settings.h"
#include "rights/rights_list.h"
#include "sdk/local/local_world.h"
#include "session/session_table.h"
#include "session/terrain_session.h"
#include "terrain/avatars.h"
#include "tests/integration/chat_world.h"
#include "util/str.h"
#include "vw_sdk.h"

namespace {

using tolvane_test::ChatWorldTest;

std::string Text(LANGUAGE_TEXT row) { return LanguageText(row); }

std::string VersionText() {
  return Text(LANG_MESSAGES_VERSION_MESSAGE) + " 2.0.9 " + Text(LANG_MESSAGES_VERSION_SDK_MESSAGE) +
         " 65";
}

std::string Unknown(const std::string &word) {
  return "'" + word + "' " + Text(LANG_ERRORS_INVALID_COMMAND_ERROR);
}

class ChatCommandsTest : public ChatWorldTest {
 protected:
  // The bot and Alice, with terrain rights, in a world of that name instead of "demo"; returns
  // Alice's session once the bot knows her.
  int EnterWorldNamed(const std::string &world) {
    EXPECT_EQ(LocalWorldAdd(world, 10), 0);
    EXPECT_EQ(LocalCaretakerAdd(world, 100), 0);
    EXPECT_EQ(LocalRightGrant(world, 101, VW_RIGHT_TERRAIN), 0);
    BotEnterHearing(world.c_str());
    LOCAL_AVATAR avatar;
    avatar.Citizen = 101;
    avatar.World = world;
    const int alice = LocalAvatarEnter(avatar);
    EXPECT_GT(alice, 0);
    Tick();
    return alice;
  }

  // The sessions are enabled as a begin would, with their inactivity timers running.
  static void EnableAll(const std::vector<int> &sessions) {
    for (int session : sessions) {
      ASSERT_NE(Record(session), nullptr) << session;
      ASSERT_TRUE(TerrainAvatarEnable(Record(session), true)) << session;
      SessionTableSetTimer(Record(session), SESSION_TIMER_INACTIVITY);
    }
  }

  // Alice asks for the sessions without world right 68, then with it.
  static void SessionsWithoutAndWithRight(int alice) {
    Say(alice, "t:sessions");
    ASSERT_EQ(LocalRightGrant("demo", 101, VW_RIGHT_ALL_SESSIONS), 0);
    Say(alice, "t:sessions");
  }
};

// Lines of a user with terrain rights and editing off: what is taken, how it is cut and split,
// and which answer comes back (none for lines the bot ignores).
TEST_F(ChatCommandsTest, LinesAreTakenByPrefixAndWordIgnoringCase) {
  ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
  const int alice = Enter(101);
  mSettings.FloodCommands = 1000;
  struct Case {
    std::string line;
    std::vector<std::string> heard;
  };
  const std::string longWord(253, 'z');
  const std::vector<Case> cases = {
      {"t:version", {VersionText()}},
      {"T:VERSION", {VersionText()}},
      {"t:Version and more", {VersionText()}},
      {"t:version  x", {VersionText()}},               // two blanks: an absent token, no harm
      {"t:version" + std::string(291, ' '), {VersionText()}},  // 300 characters, cut to 255
      {"version", {}},                                  // no prefix
      {"say t:version", {}},                            // the prefix must come first
      {"t:", {}},                                       // the prefix alone
      {"t: version", {Unknown("")}},                    // token 0 absent: the empty word
      {"t:frobnicate", {Unknown("FROBNICATE")}},
      {"t:'joe bloggs' x", {Unknown("'JOE BLOGGS'")}},  // quotes keep one token, quotes and all
      {"t:show", {Text(LANG_MESSAGES_NOT_ENABLED_MESSAGE)}},  // the guard of the editing words
      {"t:end", {Text(LANG_MESSAGES_NOT_ENABLED_MESSAGE)}},
      {"t:moo2u", {"Moo2u2 ^_^"}},
      {"t:STAPLER", {mSettings.JokeText}},
  };
  for (const Case &c : cases) {
    const size_t before = LocalAvatarConsoleTexts(alice).size();
    Say(alice, c.line);
    EXPECT_EQ(Heard(alice, before), c.heard) << '"' << c.line << '"';
  }
  // A 300-character unknown word stays within the bounds of the line and of the reply.
  const size_t before = LocalAvatarConsoleTexts(alice).size();
  Say(alice, "t:" + longWord + "abcdefghij" + std::string(35, 'q'));
  const std::vector<std::string> heard = Heard(alice, before);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], ("'" + std::string(253, 'Z')).substr(0, 245));
  // Of all the lines above only those with a command were counted for flooding ("t:" was not).
  EXPECT_EQ(Record(alice)->FloodCount, static_cast<int>(cases.size()) - 3 + 1);
}

// A command word from the language file is matched ignoring case, and a reload changes it at once.
TEST_F(ChatCommandsTest, WordsFollowTheLanguageTable) {
  ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
  const int alice = Enter(101);
  const size_t start = LocalAvatarConsoleTexts(alice).size();
  StrCopy(MessageTable[LANG_COMMANDS_VERSION].Text, "Ver", LANGUAGE_TEXT_SIZE);
  Say(alice, "t:VER");
  Say(alice, "t:version");
  EXPECT_EQ(Heard(alice, start), (std::vector<std::string>{VersionText(), Unknown("VERSION")}));
}

// Who may command: the TerrainRights list first, then the world's terrain right; the refusal is
// told only with RightsNotify on, in the form for the user's own or borrowed privileges. Every
// line with a command is counted, refused or not; the prefix alone is not. Each case is a flood
// period of its own.
TEST_F(ChatCommandsTest, RightsRefusalTexts) {
  ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
  LOCAL_AVATAR borrowed;
  borrowed.Citizen = 101;
  borrowed.Privilege = 103;
  const int aliceAsCarol = LocalAvatarEnter(borrowed);
  ASSERT_GT(aliceAsCarol, 0);
  const int carol = Enter(103);
  const int bob = Enter(102);
  const std::string own = "You do not have terrain rights in demo.";
  const std::string other =
      "You are using the privileges of cit#103, who does not have terrain rights in demo.";
  struct Case {
    int session;
    const char *rights;
    bool notify;
    std::string line;
    std::vector<std::string> heard;
  };
  const std::vector<Case> cases = {
      {carol, "*", true, "t:version", {own}},  // no world right
      {carol, "*", false, "t:version", {}},
      {carol, "*", true, "t:", {own}},         // the prefix alone is refused too
      {aliceAsCarol, "*", true, "t:version", {other}},
      {aliceAsCarol, "*", false, "t:version", {}},
      {bob, "101", true, "t:version", {own}},  // world right, but not in the list
      {bob, "101,102", true, "t:version", {VersionText()}},
      {bob, "100~200,-102", true, "t:version", {own}},
  };
  for (const Case &c : cases) {
    RightsListParse(c.rights, mTerrainRights);
    mSettings.RightsNotify = c.notify;
    SessionFloodClear();
    const size_t before = LocalAvatarConsoleTexts(c.session).size();
    Say(c.session, c.line);
    EXPECT_EQ(Heard(c.session, before), c.heard) << c.rights << " " << c.notify << " " << c.line;
    EXPECT_EQ(Record(c.session)->FloodCount, c.line == "t:" ? 0 : 1) << c.rights;
  }
}

// Begin twice, end, end again: each change answered once and logged; the guard refuses what is
// off already, and a command that ran restarts the timer while a refused or unknown one does not.
TEST_F(ChatCommandsTest, BeginAndEnd) {
  ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
  const int alice = Enter(101);
  const size_t start = LocalAvatarConsoleTexts(alice).size();
  Say(alice, "t:begin");
  const int started = Record(alice)->TimerStart;
  EXPECT_TRUE(Record(alice)->TerrainEnabled);
  EXPECT_EQ(EnabledSessionCount, 1);
  RunFor(2000);
  Say(alice, "t:frobnicate");
  EXPECT_EQ(Record(alice)->TimerStart, started);
  Say(alice, "t:begin");
  EXPECT_GT(Record(alice)->TimerStart, started);
  Say(alice, "t:end");
  Say(alice, "t:end");
  EXPECT_FALSE(Record(alice)->TerrainEnabled);
  EXPECT_EQ(EnabledSessionCount, 0);
  const int ended = Record(alice)->TimerStart;
  RunFor(2000);
  Say(alice, "t:show");
  EXPECT_EQ(Record(alice)->TimerStart, ended);

  EXPECT_EQ(Heard(alice, start), (std::vector<std::string>{
                              Text(LANG_MESSAGES_ENABLE_MESSAGE), Unknown("FROBNICATE"),
                              Text(LANG_MESSAGES_DISABLE_MESSAGE),
                              Text(LANG_MESSAGES_NOT_ENABLED_MESSAGE),
                              Text(LANG_MESSAGES_NOT_ENABLED_MESSAGE)}));
  const std::vector<std::string> log = LogMessages();
  EXPECT_EQ(Count(log, "Enables terrain"), 1);
  EXPECT_EQ(Count(log, "Disables terrain"), 1);
}

// In a world named kidzone every 20th begin of the process is a joke that leaves editing alone.
TEST_F(ChatCommandsTest, KidzoneTwentiethBeginIsAJoke) {
  int alice = 0;
  ASSERT_NO_FATAL_FAILURE(alice = EnterWorldNamed("KidZone"));
  mSettings.FloodCommands = 100;
  Say(alice, std::vector<std::string>(19, "t:begin"));
  Say(alice, "t:end");
  const size_t before = LocalAvatarConsoleTexts(alice).size();
  Say(alice, "t:begin");
  EXPECT_EQ(Heard(alice, before), std::vector<std::string>{"O_O!"});
  EXPECT_FALSE(Record(alice)->TerrainEnabled);
  Say(alice, "t:begin");
  EXPECT_EQ(Heard(alice, before + 1),
            std::vector<std::string>{Text(LANG_MESSAGES_ENABLE_MESSAGE)});
  EXPECT_EQ(mBeginCount, 1);
}

TEST_F(ChatCommandsTest, SessionsCountsEveryoneAndListsWhomTheCallerMaySee) {
  ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
  mSettings.BotUse = true;
  mSettings.TouristUse = true;
  const int alice = Enter(101);
  const int empty = LocalAvatarConsoleTexts(alice).size();
  Say(alice, "t:sessions");

  const int bob = Enter(102);
  LOCAL_AVATAR dave;  // Carol under Alice's privileges
  dave.Citizen = 103;
  dave.Privilege = 101;
  LOCAL_AVATAR robot;
  robot.Citizen = 102;
  robot.Name = "Robo";
  robot.Bot = true;
  LOCAL_AVATAR tourist;
  tourist.Name = "Tess";
  std::vector<int> enabled = {bob, LocalAvatarEnter(dave), LocalAvatarEnter(robot),
                              LocalAvatarEnter(tourist)};
  Tick();
  ASSERT_NO_FATAL_FAILURE(EnableAll(enabled));
  const std::string counts =
      "Citizens: 2 (50.00%)    Tourists: 1 (25.00%)    Bots: 1 (25.00%)    Total: 4";
  const int listed = LocalAvatarConsoleTexts(alice).size();
  ASSERT_NO_FATAL_FAILURE(SessionsWithoutAndWithRight(alice));

  const std::vector<std::string> all = Heard(alice, empty);
  EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + (listed - empty)),
            (std::vector<std::string>{
                "Citizens: 0 (0.00%)    Tourists: 0 (0.00%)    Bots: 0 (0.00%)    Total: 0",
                "There are no users with active terrain sessions under your privileges (Cit#101)"}));
  const std::string names = std::string(Record(bob)->Name) + ", " + Record(enabled[1])->Name + ", " +
                            Record(enabled[2])->Name + ", " + Record(enabled[3])->Name;
  EXPECT_EQ(Heard(alice, listed),
            (std::vector<std::string>{
                counts,
                "The following users have active terrain sessions under your privileges (Cit#101)",
                Record(enabled[1])->Name, counts,
                "The following users have active terrain sessions.", names}));
  EXPECT_EQ(std::string(Record(enabled[2])->Name), "[Robo]");

  // A tourist may not ask at all; one who may see all but finds no one is told so.
  const size_t before = LocalAvatarConsoleTexts(enabled[3]).size();
  TerrainCommandSessions(Record(enabled[3]), nullptr);
  for (int session : enabled) TerrainAvatarEnable(Record(session), false);
  TerrainCommandSessions(Record(alice), nullptr);
  Tick();
  EXPECT_EQ(Heard(enabled[3], before), std::vector<std::string>{"Permission denied."});
  const std::vector<std::string> none = Heard(alice);
  ASSERT_GE(none.size(), 2u);
  EXPECT_EQ(none.back(), "There are no users with active terrain sessions.");
}

// Many enabled users: every one counted, the names of those listed joined in the session
// table's order, whoever may see them, and the list cut like every console message.
TEST_F(ChatCommandsTest, SessionsWithManyUsers) {
  ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
  mSettings.TouristUse = true;
  const int alice = Enter(101);
  std::vector<int> sessions;
  for (int i = 0; i < 600; ++i) {
    // Tourists and, between them, Carol's avatars under Alice's privileges.
    LOCAL_AVATAR avatar;
    char name[16];
    std::snprintf(name, sizeof name, "%c%03d", i % 2 == 0 ? 'T' : 'C', i);
    avatar.Name = name;
    if (i % 2 == 1) {
      avatar.Citizen = 103;
      avatar.Privilege = 101;
    }
    sessions.push_back(LocalAvatarEnter(avatar));
  }
  ASSERT_TRUE(Settle());
  ASSERT_NO_FATAL_FAILURE(EnableAll(sessions));
  std::string all, underAlice;
  for (size_t i = 0; i < sessions.size(); ++i) {
    all += (i > 0 ? ", " : "") + std::string(Record(sessions[i])->Name);
    if (i % 2 == 1) underAlice += (i > 1 ? ", " : "") + std::string(Record(sessions[i])->Name);
  }
  // The enabled users' replies go out first.
  for (int turn = 0; turn < 1000 && mMessageQueue.Count > 0; ++turn) Tick();
  ASSERT_EQ(mMessageQueue.Count, 0);
  // What a console message keeps of a text: the prefixed line is cut to 254 bytes.
  const auto cut = [](const std::string &text) { return text.substr(0, 254 - 9); };
  const std::string counts =
      "Citizens: 300 (50.00%)    Tourists: 300 (50.00%)    Bots: 0 (0.00%)    Total: 600";
  const size_t before = LocalAvatarConsoleTexts(alice).size();
  ASSERT_NO_FATAL_FAILURE(SessionsWithoutAndWithRight(alice));
  EXPECT_EQ(Heard(alice, before),
            (std::vector<std::string>{
                counts,
                "The following users have active terrain sessions under your privileges (Cit#101)",
                cut(underAlice), counts, "The following users have active terrain sessions.",
                cut(all)}));
  EXPECT_GT(all.size(), 4000u);
}

// Help and the stapler open their pages only where one is configured.
TEST_F(ChatCommandsTest, HelpAndStaplerSendConfiguredPagesOnly) {
  ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
  const int alice = Enter(101);
  struct Case {
    std::string line;
    char *url;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"t:help", mSettings.HelpUrl, Text(LANG_HELP_MESSAGE)},
      {"t:stapler", mSettings.JokeUrl, mSettings.JokeText},
  };
  for (const Case &c : cases) {
    for (const char *url : {"", "https://example.org/terrain"}) {
      StrCopy(c.url, url, 256);
      const size_t texts = LocalAvatarConsoleTexts(alice).size();
      const size_t sends = LocalAvatarReceived(alice, WORLD_EVENT_URL).size();
      Say(alice, c.line);
      EXPECT_EQ(Heard(alice, texts), std::vector<std::string>{c.text}) << c.line;
      const std::vector<WORLD_EVENT> sent = LocalAvatarReceived(alice, WORLD_EVENT_URL);
      ASSERT_EQ(sent.size() - sends, url[0] != '\0' ? 1u : 0u) << c.line << " " << url;
      if (url[0] != '\0') {
        EXPECT_EQ(sent.back().Message.Text, url);
        EXPECT_EQ(sent.back().Message.Target, "vw_3d");
      }
    }
  }
  EXPECT_EQ(Count(LogMessages(), "Looking for the stapler"), 2);
}

// In the worlds with sounds the stapler plays one of them and says nothing.
TEST_F(ChatCommandsTest, StaplerPlaysASoundInKidzone) {
  int alice = 0;
  ASSERT_NO_FATAL_FAILURE(alice = EnterWorldNamed("Epsilon"));
  const size_t start = LocalAvatarConsoleTexts(alice).size();
  std::vector<std::string> sounds;
  for (int i = 0; i < SETTINGS_SOUND_COUNT; ++i) {
    sounds.push_back("https://example.org/sound" + std::to_string(i) + ".wav");
    StrCopy(mSettings.SoundUrl[i], sounds.back().c_str(), sizeof mSettings.SoundUrl[i]);
  }
  Say(alice, "t:stapler");
  const std::vector<WORLD_EVENT> noises = LocalAvatarReceived(alice, WORLD_EVENT_NOISE);
  ASSERT_EQ(noises.size(), 1u);
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), noises[0].Message.Text), sounds.end());
  EXPECT_TRUE(Heard(alice, start).empty());

  // An empty sound plays nothing.
  for (char *sound : mSettings.SoundUrl) sound[0] = '\0';
  Say(alice, "t:stapler");
  EXPECT_EQ(LocalAvatarReceived(alice, WORLD_EVENT_NOISE).size(), 1u);
}

}  // namespace
