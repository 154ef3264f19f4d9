// The debug log's category mask and the action log's fixed columns, on files in a fresh folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "config/settings.h"
#include "log/log.h"
#include "tests/support/temp_folder.h"
#include "util/clock.h"

namespace fs = std::filesystem;

namespace {

using tolvane_test::FileText;
using tolvane_test::TempFolder;

// 12/24/2007 03:05:09 PM in UTC.
time_t FixedClock() { return 1198508709; }

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Enter());
    mSettings = STRUCT_SETTINGS{};
    setenv("TZ", "UTC", 1);
    tzset();
    ClockSetSource(FixedClock);
  }
  void TearDown() override {
    ClockSetSource(nullptr);
    mSettings = STRUCT_SETTINGS{};
  }
  TempFolder folder_{"log"};
};

TEST_F(LogTest, ActionLogColumnsKeepTheirWidths) {
  mSettings.LoggingEnabled = true;
  snprintf(mSettings.LoggingFile, sizeof mSettings.LoggingFile, "%s", "log.txt");
  const std::string date = "12/24/2007 03:05:09 PM   "; // 22 characters padded to 24, then a blank
  struct Case {
    int type;
    const char *message;
    int citizen;
    const char *name;
    std::string line;
  } cases[] = {
      {ACTIONLOG_ACTION, "Enters world", 1234, "Alice",
       date + "Action      1234    Alice               Enters world\n"},
      // citizen -1 and no name: blank columns of 8 and 20 characters
      {ACTIONLOG_MESSAGE, "Terrain Manager is ONLINE", -1, nullptr,
       date + "Message     " + std::string(8, ' ') + std::string(20, ' ') +
           "Terrain Manager is ONLINE\n"},
      // a 25-character name is written whole and pushes the message 6 characters right
      {ACTIONLOG_COMMAND, "Enables terrain", 7, "ABCDEFGHIJKLMNOPQRSTUVWXY",
       date + "Command     7       ABCDEFGHIJKLMNOPQRSTUVWXY Enables terrain\n"},
      {ACTIONLOG_ERROR, "Ejection failed!", 0, "", date + "Error       0       " +
                                                       std::string(20, ' ') + "Ejection failed!\n"},
      {ACTIONLOG_SAFEGUARD, "Ejected for flooding", 12345678, "Bob",
       date + "Safeguard   12345678 Bob                 Ejected for flooding\n"},
      {ACTIONLOG_ACTION, "Leaves world", -5, "X",
       date + "Action      -5      X                   Leaves world\n"}, // only -1 is blank
      {9, "?", -1, nullptr, date + "Stapler     " + std::string(28, ' ') + "?\n"},
  };
  std::string expected;
  for (const Case &c : cases) {
    ActionLogWrite(c.type, c.message, c.citizen, c.name);
    expected += c.line;
  }
  EXPECT_EQ(FileText("log.txt"), expected);
  // The usual message column is 24+1 + 11+1 + 7+1 + 19+1 = 65.
  EXPECT_EQ(cases[0].line.find("Enters world"), 65u);
  EXPECT_EQ(cases[2].line.find("Enables terrain"), 71u);
}

TEST_F(LogTest, ActionLogOffOrUnopenableLosesOnlyThatEntry) {
  snprintf(mSettings.LoggingFile, sizeof mSettings.LoggingFile, "%s", "log.txt");
  ActionLogWrite(ACTIONLOG_ACTION, "off", 1, "A");
  EXPECT_FALSE(fs::exists("log.txt"));

  mSettings.LoggingEnabled = true;
  snprintf(mSettings.LoggingFile, sizeof mSettings.LoggingFile, "%s", "no/such/dir/log.txt");
  ActionLogWrite(ACTIONLOG_ACTION, "dropped", 1, "A");
  EXPECT_FALSE(fs::exists("no"));

  // A file removed from outside is created again by the next entry.
  snprintf(mSettings.LoggingFile, sizeof mSettings.LoggingFile, "%s", "log.txt");
  ActionLogWrite(ACTIONLOG_ACTION, "first", 1, "A");
  fs::remove("log.txt");
  ActionLogWrite(ACTIONLOG_ACTION, "second", 1, "A");
  const std::string text = FileText("log.txt");
  EXPECT_EQ(text.find("first"), std::string::npos);
  EXPECT_NE(text.find("second\n"), std::string::npos);
}

TEST_F(LogTest, DebugMaskSelectsCategories) {
  struct Case {
    uint32_t mask;
    std::string lines; // one line per category written, categories 1..8 tried in order
  } cases[] = {
      {1u << DEBUG_CACHE, "line 2\n"},
      {(1u << DEBUG_SESSIONTABLE) | (1u << DEBUG_QUEUE), "line 1\nline 7\n"},
      {0x1FE, "line 1\nline 2\nline 3\nline 4\nline 5\nline 6\nline 7\nline 8\n"},
  };
  for (const Case &c : cases) {
    fs::remove("debug.log");
    mSettings.DebugMask = c.mask;
    for (int category = 0; category <= 9; ++category) DebugLogWrite(category, "line %d", category);
    DebugLogWrite(40, "out of range");
    EXPECT_EQ(FileText("debug.log"), c.lines) << "mask " << c.mask;
  }
}

TEST_F(LogTest, DebugMaskZeroCreatesNoFile) {
  for (int category = 0; category <= 31; ++category) DebugLogWrite(category, "x");
  EXPECT_FALSE(fs::exists("debug.log"));
}

}  // namespace
