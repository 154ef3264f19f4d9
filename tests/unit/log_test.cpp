// The debug log's category mask and the action log's fixed columns, on files in a fresh folder;
// text from the world escaped to one line; the files' mode, links refused, and a log that fails
// (the file size limit) said once on standard error and once when it works again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "config/settings.h"
#include "log/log.h"
#include "tests/support/bot_reset.h"
#include "tests/support/temp_folder.h"
#include "util/clock.h"

namespace fs = std::filesystem;

namespace {

using tolvane_test::FileLines;
using tolvane_test::FileText;
using tolvane_test::TempFolder;

const std::string kDate = "12/24/2007 03:05:09 PM   ";  // the fixed clock's date column

// 12/24/2007 03:05:09 PM in UTC.
time_t FixedClock() { return 1198508709; }

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Enter());
    tolvane_test::BotStateReset();
    setenv("TZ", "UTC", 1);
    tzset();
    ClockSetSource(FixedClock);
  }
  void TearDown() override { tolvane_test::BotStateReset(); }
  void ActionLogOn() {
    mSettings.LoggingEnabled = true;
    snprintf(mSettings.LoggingFile, sizeof mSettings.LoggingFile, "%s", "log.txt");
  }
  TempFolder folder_{"log"};
};

// The notices the logs put on standard error.
std::string Failed(const std::string &file, const std::string &why) {
  return "Logging to " + file + " failed: " + why + "; its lines are lost until it works again\n";
}
std::string WorksAgain(const std::string &file) { return "Logging to " + file + " works again\n"; }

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

TEST_F(LogTest, TextFromTheWorldStaysOnOneLine) {
  ActionLogOn();
  mSettings.DebugMask = 1u << DEBUG_EVENT;
  struct Case {
    const char *text;
    const char *logged;
  } cases[] = {
      // a name forging a line of its own
      {"Eve\n12/24/2007 03:05:09 PM   Error                       Caretaker rights",
       "Eve\\n12/24/2007 03:05:09 PM   Error                       Caretaker rights"},
      {"cr\rlf\r\n", "cr\\rlf\\r\\n"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},  // the terminal's escapes
      {"del\x7f", "del\\x7f"},
      {"tab\tstays", "tab\tstays"},
      {"back\\slash \\n", "back\\slash \\n"},
      // printable UTF-8 of two, three and four bytes stays as it is
      {"\xc3\x85sa \xe2\x98\x83 \xf0\x9d\x84\x9e", "\xc3\x85sa \xe2\x98\x83 \xf0\x9d\x84\x9e"},
      {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},
      {"c1 \xc2\x9b" "31m", "c1 \\xc2\\x9b" "31m"},  // U+009B, the one-byte CSI
      // bytes outside well-formed UTF-8: Latin-1, cut short, overlong, surrogate, past U+10FFFF
      {"caf\xe9 ok", "caf\\xe9 ok"},
      {"cut \xe2\x98", "cut \\xe2\\x98"},
      {"over\xc0\xaf", "over\\xc0\\xaf"},
      {"sur\xed\xa0\x80", "sur\\xed\\xa0\\x80"},
      {"big\xf4\x90\x80\x80", "big\\xf4\\x90\\x80\\x80"},
      {"lone\x80", "lone\\x80"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.logged);
    fs::remove("log.txt");
    fs::remove("debug.log");
    ActionLogWrite(ACTIONLOG_ACTION, c.text, 7, c.text);
    DebugLogWrite(DEBUG_EVENT, "SessionEventAvatarAdd %s", c.text);
    const std::string name = c.logged;
    const std::string padded = name + std::string(name.size() < 19 ? 19 - name.size() : 0, ' ');
    EXPECT_EQ(FileText("log.txt"), kDate + "Action      7       " + padded + " " + name + "\n");
    EXPECT_EQ(FileText("debug.log"), "SessionEventAvatarAdd " + name + "\n");
  }
}

TEST_F(LogTest, FilesAreMade0644WhateverTheUmaskAllowsMore) {
  ActionLogOn();
  mSettings.DebugMask = 1u << DEBUG_EVENT;
  const mode_t before = umask(002);  // the daemon's
  ActionLogWrite(ACTIONLOG_ACTION, "made", 1, "A");
  DebugLogWrite(DEBUG_EVENT, "made");
  umask(before);
  for (const char *file : {"log.txt", "debug.log"}) {
    struct stat status;
    ASSERT_EQ(stat(file, &status), 0) << file;
    EXPECT_EQ(status.st_mode & 07777, 0644u) << file;
  }
}

// Links planted where the logs go: every write through them is refused and their targets stay as
// they were (a dangling link's target is never made); the refusal is said once, the check says
// it again and logs it in the other log, and the first line after the link is gone says the log
// works again.
TEST_F(LogTest, LinkedLogsAreRefusedAndTheirTargetsUntouched) {
  ActionLogOn();
  mSettings.DebugMask = 1u << DEBUG_EVENT;
  struct Case {
    const char *link;   // the log replaced by a link
    const char *other;  // the log that takes the refusal's entry
    const char *entry;  // how the refusal stands in it
  } cases[] = {
      {"log.txt", "debug.log", ""},
      {"debug.log", "log.txt", "Error       " "        " "                    "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.link);
    for (const char *file : {"log.txt", "debug.log", "target", "missing"}) fs::remove(file);
    { std::ofstream("target") << "precious\n"; }
    for (const char *target : {"target", "missing"}) {
      fs::remove(c.link);
      fs::create_symlink(target, c.link);
      testing::internal::CaptureStderr();
      ActionLogWrite(ACTIONLOG_ACTION, "Enters world", 1, "A");
      DebugLogWrite(DEBUG_EVENT, "traced");
      ActionLogWrite(ACTIONLOG_ACTION, "Leaves world", 1, "A");
      DebugLogWrite(DEBUG_EVENT, "traced");
      const std::string said = testing::internal::GetCapturedStderr();
      EXPECT_EQ(FileText("target"), "precious\n");
      EXPECT_FALSE(fs::exists("missing"));
      // Said once for the first target; the second link only keeps the log failing.
      if (std::string(target) == "target") {
        EXPECT_EQ(said, Failed(c.link, "a symbolic link is not followed"));
      } else {
        EXPECT_EQ(said, "");
      }
    }
    fs::remove(c.other);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(LogFilesCheck());
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string notice = Failed(c.link, "a symbolic link is not followed");
    EXPECT_EQ(said, notice);
    const std::string entry = c.entry[0] ? kDate + c.entry + notice : notice;
    EXPECT_EQ(FileText(c.other), entry);
    EXPECT_FALSE(fs::exists("missing"));

    fs::remove(c.link);
    testing::internal::CaptureStderr();
    ActionLogWrite(ACTIONLOG_ACTION, "back", 1, "A");
    DebugLogWrite(DEBUG_EVENT, "back");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), WorksAgain(c.link));
    EXPECT_TRUE(LogFilesCheck());
  }
}

TEST_F(LogTest, LogsNotInUseAreNotChecked) {
  for (const char *file : {"log.txt", "debug.log"}) fs::create_symlink("missing", file);
  snprintf(mSettings.LoggingFile, sizeof mSettings.LoggingFile, "%s", "log.txt");
  EXPECT_TRUE(LogFilesCheck());
  EXPECT_FALSE(fs::exists("missing"));
}

// Runs body in a child with SIGXFSZ ignored, as the daemon has it, and standard error into a
// pipe (which no file size limit reaches); sets *said to what it wrote there and returns the
// child's wait status.
template <typename Body>
int InChild(Body body, std::string *said) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    dup2(pipeEnds[1], STDERR_FILENO);
    signal(SIGXFSZ, SIG_IGN);
    body();
    _exit(0);
  }
  close(pipeEnds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) said->append(buffer, n);
  close(pipeEnds[0]);
  int status = -1;
  waitpid(child, &status, 0);
  return status;
}

// The file size limit (a soft one, raised again to show the recovery): a line that would pass
// it is lost whole, even one cut short in the middle, and the bot goes on; each log says its
// failure and its recovery once, the action log's also in the debug log.
TEST_F(LogTest, FileSizeLimitLosesWholeLinesAndIsSaidOnce) {
  ActionLogOn();
  mSettings.DebugMask = 1u << DEBUG_EVENT;
  std::string said;
  const int status = InChild([] {
    struct rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlim_t unlimited = limit.rlim_cur;
    auto limitTo = [&limit](rlim_t bytes) {
      limit.rlim_cur = bytes;
      setrlimit(RLIMIT_FSIZE, &limit);
    };
    // Action lines take 72 bytes: two fit under 200, the third is cut at 56 and taken back.
    limitTo(200);
    for (const char *line : {"line 1", "line 2", "line 3", "lost", "lost"})
      ActionLogWrite(ACTIONLOG_ACTION, line, 1, "A");
    DebugLogWrite(DEBUG_EVENT, "trace 1");
    limitTo(unlimited);
    ActionLogWrite(ACTIONLOG_ACTION, "line 4", 1, "A");
    // At the limit: the next lines fail at once.
    limitTo(fs::file_size("debug.log"));
    DebugLogWrite(DEBUG_EVENT, "a longer trace line");
    DebugLogWrite(DEBUG_EVENT, "lost");
    limitTo(unlimited);
    DebugLogWrite(DEBUG_EVENT, "trace 2");
  }, &said);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
  const std::string line = kDate + "Action      1       A                   ";
  EXPECT_EQ(FileText("log.txt"), line + "line 1\n" + line + "line 2\n" + line + "line 4\n");
  EXPECT_EQ(said, Failed("log.txt", "File too large") + WorksAgain("log.txt") +
                                        Failed("debug.log", "File too large") +
                                        WorksAgain("debug.log"));
  EXPECT_EQ(FileText("debug.log"), Failed("log.txt", "File too large") + "trace 1\n" +
                                       WorksAgain("log.txt") + "trace 2\n" +
                                       WorksAgain("debug.log"));
}

}  // namespace
