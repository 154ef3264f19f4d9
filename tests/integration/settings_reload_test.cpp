// A SIGHUP reload in the running bot: a settings file that is missing or broken keeps the
// settings in force, TerrainRights among them, and says why in Error entries; a good file
// changes who may edit at once and says so.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "main/daemon.h"
#include "main/main_loop.h"
#include "sdk/local/local_world.h"
#include "session/session_table.h"
#include "tests/integration/chat_world.h"
#include "vw_sdk.h"

namespace {

using tolvane_test::ChatWorldTest;

// The fixture's settings file with TerrainRights in place of AlwaysEnableTerrain.
std::string RightsSettings(const std::string &rights) {
  std::string text = tolvane_test::kEditingSettings;
  const std::string always = "<param type=\"bool\" name=\"AlwaysEnableTerrain\">true</param>";
  // Should the fixture's file lose the key, replace throws and the test fails.
  return text.replace(text.find(always), always.size(),
                      "<param type=\"string\" name=\"TerrainRights\">" + rights + "</param>");
}

class SettingsReloadTest : public ChatWorldTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ChatWorldTest::SetUp());
    // Alice (101) may edit; Bob (102) is left out of the list though he holds the world's right.
    std::ofstream(folder_ / "tolvane.xml") << RightsSettings("100~200,-102");
    ASSERT_TRUE(SettingsLoad(mLoginSettings));
  }

  // The log lines' type column (Error, Safeguard, ...) and message, from line first on.
  std::vector<std::string> TypedMessages(size_t first) const {
    std::vector<std::string> typed;
    const std::vector<std::string> lines = tolvane_test::FileLines(folder_ / "log.txt");
    for (size_t i = first; i < lines.size(); ++i) {
      const std::string &line = lines[i];
      const size_t end = line.find(' ', 25);
      typed.push_back(line.substr(25, end - 25) + " " + (line.size() > 65 ? line.substr(65) : ""));
    }
    return typed;
  }
};

TEST_F(SettingsReloadTest, FileMissingOrBrokenAtAReloadKeepsTheRightsList) {
  ASSERT_NO_FATAL_FAILURE(BotEnterHearing());
  const int alice = Enter(101);
  const int bob = Enter(102);
  const std::string everyone = RightsSettings("*");
  struct Case {
    const char *what;
    const char *content;  // of tolvane.xml; none: the file is removed
    std::vector<std::string> logged;
    bool bobEdits;
  };
  const std::string kept = "Error Settings not reloaded: the settings in force stay until a good reload";
  const std::vector<Case> cases = {
      {"missing",
       nullptr,
       {"Error Settings file tolvane.xml: the file is missing in " + folder_.Path(), kept},
       false},
      {"broken", "<XmlConfigFile version=\"2\">\n<section name=\"World\">\n</World>\n",
       {"Error Settings file tolvane.xml line 2: an element is closed by a wrong end tag", kept},
       false},
      {"everyone admitted",
       everyone.c_str(),
       {"Message Settings reloaded", "Command Enables terrain"},
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::remove((folder_ / "tolvane.xml").c_str());
    if (c.content != nullptr) std::ofstream(folder_ / "tolvane.xml") << c.content;
    const size_t logged = tolvane_test::FileLines(folder_ / "log.txt").size();
    ReloadRequested = 1;
    ASSERT_TRUE(MainLoopStep());
    Say(bob, "t:begin");
    EXPECT_EQ(Record(bob)->TerrainEnabled, c.bobEdits);
    EXPECT_EQ(TypedMessages(logged), c.logged);
  }
  // Alice was never left out.
  Say(alice, "t:begin");
  EXPECT_TRUE(Record(alice)->TerrainEnabled);
}

}  // namespace
