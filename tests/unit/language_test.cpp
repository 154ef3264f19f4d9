// The language file: the shipped English file, the checks that refuse a file, missing entries
// and the 255-character limit.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "config/language.h"
#include "config/settings.h"
#include "tests/support/bot_reset.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Fixture for tests that load a language file into the global MessageTable and read it back by row
// or through LanguageText. Settings, table and log are shared state, so SetUp puts them into a
// known condition before a test body runs. A test then writes lang.xml, or points the settings at
// the shipped file, calls LanguageFileLoad and checks both the texts and the action log.
class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Looked up before the temporary folder is entered. Tests use the path from inside that
    // folder, where relative names no longer refer to the source tree.
    english_ = tolvane_test::SourceDataPath("english.xml");
    ASSERT_FALSE(english_.empty()) << "TOLVANE_SOURCE_DIR names the source tree";
    ASSERT_TRUE(folder_.Enter());
    // The reset comes before the settings below, which it could otherwise undo.
    tolvane_test::BotStateReset();
    // Logging is on so that an empty log proves the loader wrote nothing, not that logging was
    // off.
    mSettings.LoggingEnabled = true;
    snprintf(mSettings.LoggingFile, sizeof mSettings.LoggingFile, "%s", "log.txt");
    snprintf(mSettings.LanguageFilename, sizeof mSettings.LanguageFilename, "%s", "lang.xml");
    // The table ends at the row whose Text is null. Emptying the rows keeps texts loaded by an
    // earlier test from passing as this test's result, and makes a row the loader never touched
    // ("") distinct from one it found no entry for ("|").
    for (MESSAGE_TABLE_ROW *row = MessageTable; row->Text; ++row) row->Text[0] = '\0';
  }
  void TearDown() override { tolvane_test::BotStateReset(); }

  // Writes "lang.xml" with the given version and sections' inner XML.
  static void WriteLanguage(int version, const std::string &sections) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and a
    // load that follows reads the complete file. The version attribute of the root stays 2; the
    // version the tests vary is the integer parameter in the tolvane section.
    std::ofstream("lang.xml") << "<XmlConfigFile version=\"2\">\n"
                              << "<section name=\"tolvane\"><param type=\"integer\" name=\"version\">"
                              << version << "</param></section>\n"
                              << sections << "</XmlConfigFile>\n";
  }

  static std::string ActionLog() { return tolvane_test::FileText("log.txt"); }

  tolvane_test::TempFolder folder_{"language"};
  fs::path english_;
};

TEST_F(LanguageTest, EnglishFileFillsEveryRow) {
  // Replaces the lang.xml set by SetUp with the shipped file.
  snprintf(mSettings.LanguageFilename, sizeof mSettings.LanguageFilename, "%s", english_.c_str());
  ASSERT_TRUE(LanguageFileLoad(mSettings.LanguageFilename));
  int rows = 0;
  for (MESSAGE_TABLE_ROW *row = MessageTable; row->Text; ++row, ++rows) {
    // A bar would mean that the file has no usable entry for this row.
    EXPECT_STRNE(row->Text, "|") << row->Section << "/" << row->Key;
    EXPECT_STRNE(row->Text, "") << row->Section << "/" << row->Key;
    // Sent alone behind the 9-character prefix, a longer text would arrive cut.
    EXPECT_LE(strlen(row->Text), 245u) << row->Section << "/" << row->Key;
  }
  // Pins the table's size, so this number changes together with the rows. It also keeps the loop
  // above from passing on a table that ends too early.
  EXPECT_EQ(rows, 71);
  EXPECT_EQ(ActionLog(), "");
}

// The texts that are combined with others read as sentences in the formats their senders use
// (edge blanks included).
TEST_F(LanguageTest, EnglishTextsFitTheirSendersFormats) {
  snprintf(mSettings.LanguageFilename, sizeof mSettings.LanguageFilename, "%s", english_.c_str());
  LanguageFileLoad(mSettings.LanguageFilename);
  auto text = [](LANGUAGE_TEXT row) { return LanguageText(row); };
  // The formats arrive as run-time strings, so the argument types must be matched to them by hand.
  // Results longer than 511 characters would be cut.
  auto compose = [](const char *format, auto... args) {
    char buffer[512];
    snprintf(buffer, sizeof buffer, format, args...);
    return std::string(buffer);
  };
  // Each pair holds a composed text and the sentence expected. Where a format has no blank between
  // two parts, the text must bring its own: in the first case "t:" directly follows the online
  // text, which therefore ends in a blank, and the edit text starts with one after "begin".
  // Likewise the seed text ends in "#", so that 1234 reads as "#1234".
  const std::pair<std::string, std::string> cases[] = {
      {compose("%s %s%s%s%s", text(LANG_MESSAGES_FEATURES_ARE_MESSAGE),
               text(LANG_MESSAGES_ONLINE_SAY_MESSAGE), "t:", text(LANG_COMMANDS_BEGIN),
               text(LANG_MESSAGES_EDIT_MESSAGE)),
       "Terrain features are online. Say t:begin to start editing."},
      {compose("%s %s", text(LANG_MESSAGES_FEATURES_ARE_MESSAGE), text(LANG_PHRASES_OFFLINE)),
       "Terrain features are offline. Please try again later."},
      {compose("%s in %ds", text(LANG_MESSAGES_DISABLE_WARN_MESSAGE), 45),
       "Still there? Terrain editing switches off for inactivity in 45s"},
      {compose("'%s' %s", "FROBNICATE", text(LANG_ERRORS_INVALID_COMMAND_ERROR)),
       "'FROBNICATE' is not a command I know. Type t:help to see what I can do."},
      {compose("%s %s %s %s %s", text(LANG_ERRORS_INVALID_CLICKMODE), text(LANG_COMMANDS_SHOW),
               text(LANG_COMMANDS_HIDE), text(LANG_COMMANDS_DELETE), text(LANG_COMMANDS_DETACH)),
       "That is not a click mode. Please choose one of: show hide delete detach"},
      {compose("%d %s", 3, text(LANG_MESSAGES_CELLS_PROCESSED_MESSAGE)),
       "3 marker(s) will be changed."},
      {compose("%d %s (%d, %d) (%d%c %d%c)", 5, text(LANG_MESSAGES_SECTOR_PROCESSED_MESSAGE), 2,
               -1, 16, 'N', 8, 'E'),
       "5 marker(s) will be changed in your sector (2, -1) (16N 8E)"},
      {compose("%s %s", text(LANG_MESSAGES_CLICK_DELETE_MESSAGE), "12N 5W"),
       "Marker deleted at 12N 5W"},
      {compose("%s %d.%d.%d %s %d", text(LANG_MESSAGES_VERSION_MESSAGE), 2, 0, 9,
               text(LANG_MESSAGES_VERSION_SDK_MESSAGE), 65),
       "Tolvane Terrain Manager version 2.0.9 for SDK build 65"},
      {compose("%s %s %s%d", text(LANG_MESSAGES_NEW_MARKER_SEED_MESSAGE), "12N 5W",
               text(LANG_MESSAGES_NEW_MARKER_SEED_AS_MESSAGE), 1234),
       "New marker seeded at 12N 5W for citizen #1234"},
      {compose("%s %s", text(LANG_MESSAGES_CLICKMODE_MESSAGE), text(LANG_COMMANDS_DELETE)),
       "Your click mode is now delete"},
      {compose("%s: %d, %s: %d, %s: %s %s %s, %s: %s", text(LANG_PHRASES_MARKERS), 12,
               text(LANG_PHRASES_CELLS), 4, text(LANG_PHRASES_EXTENTS), "5N 3W",
               text(LANG_PHRASES_EXTENTS_TO), "6S 2E", text(LANG_PHRASES_PERCENT_QUERIED),
               "50.000%"),
       "Markers: 12, Cells: 4, Extents: 5N 3W to 6S 2E, Queried: 50.000%"},
  };
  for (const auto &c : cases) EXPECT_EQ(c.first, c.second);
  const char *words[] = {"begin", "end",   "show",    "hide",     "delete",
                         "detach", "seed", "texture", "clickmode", "stats",
                         "version", "sessions", "help", "all",     "ed"};
  // Stepping from LANG_COMMANDS_BEGIN requires the fifteen command constants to be consecutive and
  // in the order of words; a constant inserted among them shifts the comparisons after it. The
  // bound has to follow the array's length.
  for (int i = 0; i < 15; ++i) EXPECT_STREQ(LanguageText(LANGUAGE_TEXT(LANG_COMMANDS_BEGIN + i)), words[i]);
}

TEST_F(LanguageTest, MissingEntriesReadAsBar) {
  // Three ways to lack an entry: a section that is present but empty, a parameter of type integer
  // where a text is wanted, and sections left out altogether. The single string entry shows that
  // the gaps do not stop the rest from loading.
  WriteLanguage(3, "<section name=\"commands\"/>\n"
                   "<section name=\"help\"><param type=\"integer\" name=\"message\">5</param></section>\n"
                   "<section name=\"errors\"><param type=\"string\" name=\"bot_error\">No bots.</param>"
                   "</section>\n");
  LanguageFileLoad(mSettings.LanguageFilename);
  for (MESSAGE_TABLE_ROW *row = MessageTable; row->Text; ++row) {
    // LANGUAGE_TEXT values index MessageTable, so the one filled row can be recognised by its
    // address.
    if (row == &MessageTable[LANG_ERRORS_BOT_ERROR]) continue;
    EXPECT_STREQ(row->Text, "|") << row->Section << "/" << row->Key;
  }
  EXPECT_STREQ(LanguageText(LANG_ERRORS_BOT_ERROR), "No bots.");
  // Missing entries are not reported in the log.
  EXPECT_EQ(ActionLog(), "");
}

TEST_F(LanguageTest, RefusedFilesLeaveTheTableAsItWas) {
  const std::string commands =
      "<section name=\"commands\"><param type=\"string\" name=\"begin\">go</param></section>\n";
  WriteLanguage(3, commands);
  // A good load first gives the table contents to keep: "go" for begin, and a bar for the help
  // message, which this file lacks.
  ASSERT_TRUE(LanguageFileLoad(mSettings.LanguageFilename));
  ASSERT_STREQ(LanguageText(LANG_COMMANDS_BEGIN), "go");

  struct Case {
    const char *what;
    // Also selects how the file is made: above zero it is written with that version, below zero
    // sections is written as the raw file, and zero means that no file exists.
    int version;
    std::string sections;
  } cases[] = {
      {"version 2", 2, commands},
      {"version 4", 4, commands},
      {"no commands section", 3,
       "<section name=\"help\"><param type=\"string\" name=\"message\">Hi</param></section>\n"},
      {"no file", 0, ""},
      {"broken XML", -1, "<XmlConfigFile version=\"2\"><section name=\"commands\">"},
  };
  for (const Case &c : cases) {
    // Clears the log so that the check below concerns this case alone.
    fs::remove("log.txt");
    if (c.version > 0) WriteLanguage(c.version, c.sections);
    else if (c.version < 0) std::ofstream("lang.xml") << c.sections;
    else fs::remove("lang.xml");
    EXPECT_FALSE(LanguageFileLoad(mSettings.LanguageFilename)) << c.what;
    EXPECT_STREQ(LanguageText(LANG_COMMANDS_BEGIN), "go") << c.what;
    // The case without a commands section does carry a help text, "Hi". A bar here shows that
    // nothing was copied before the file was refused.
    EXPECT_STREQ(LanguageText(LANG_HELP_MESSAGE), "|") << c.what;
    // The refusal is the caller's to report (the settings load logs it).
    EXPECT_EQ(ActionLog(), "") << c.what;
  }
}

TEST_F(LanguageTest, TextsAreCutAt255Characters) {
  const std::string text255(255, 'a');
  // The 256th character differs from the others, so the result shows that the end was dropped and
  // the first 255 characters were kept.
  const std::string text256 = std::string(255, 'b') + "c";
  // The empty commands section is needed because a file without one is refused.
  WriteLanguage(3, "<section name=\"commands\"/>\n<section name=\"help\"><param type=\"string\" "
                   "name=\"message\">" + text255 + "</param></section>\n"
                   "<section name=\"phrases\"><param type=\"string\" name=\"users\">" + text256 +
                   "</param></section>\n");
  LanguageFileLoad(mSettings.LanguageFilename);
  // Comparing with a std::string compares the characters, not the addresses.
  EXPECT_EQ(LanguageText(LANG_HELP_MESSAGE), text255);
  EXPECT_EQ(LanguageText(LANG_PHRASES_USERS), std::string(255, 'b'));
}

}  // namespace
