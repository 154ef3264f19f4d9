// Settings from "tolvane.xml": defaults, typed keys, the debug mask, the action-log switch across
// reloads, the login record, a file that cannot be read (at a reload too), a file missing at a
// reload and writing the settings back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/xml_config_file.h"
#include "main/daemon.h"
#include "main/main_loop.h"
#include "rights/rights_list.h"
#include "tests/support/bot_reset.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Tests write tolvane.xml in a temporary current folder, load it and look at the global mSettings
// and mTerrainRights and at a login record. Those globals outlive a test, so they are reset before
// and after it.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string english = tolvane_test::SourceDataPath("english.xml");
    ASSERT_FALSE(english.empty()) << "TOLVANE_SOURCE_DIR names the source tree";
    ASSERT_FALSE(folder_.Path().empty());
    // A load also reads the language file, english.xml by default. If it were missing, a load with
    // logging on would write an error to log.txt and upset the tests that look at that file.
    fs::copy_file(english, folder_ / "english.xml");
    ASSERT_TRUE(folder_.Enter());
    tolvane_test::BotStateReset();
  }
  void TearDown() override { tolvane_test::BotStateReset(); }

  // Writes "tolvane.xml" from the sections' inner XML.
  static void WriteSettings(const std::string &sections) {
    std::ofstream("tolvane.xml") << "<?xml version=\"1.0\" standalone=\"yes\" ?>\n"
                                 << "<XmlConfigFile version=\"2\">\n"
                                 << sections << "</XmlConfigFile>\n";
  }

  tolvane_test::TempFolder folder_{"settings"};
  // Starts zeroed; a test that must see the loader clear it fills it with other bytes first.
  LoginSettings login_{};
};

// The value goes in unescaped, so a "<" or "&" in it would make the file malformed. The type is
// free text, which lets a test give a key the wrong type.
std::string Param(const char *type, const char *name, const std::string &value) {
  return std::string("<param type=\"") + type + "\" name=\"" + name + "\">" + value + "</param>\n";
}

std::string Section(const char *name, const std::string &params) {
  return std::string("<section name=\"") + name + "\">\n" + params + "</section>\n";
}

// Every "World", "Links" and "Debug" setting holds its default.
void ExpectDefaults() {
  // Shared by the test without a file and the test of the sample file, so a default changed in the
  // loader must also change in the sample. Logging is left out because the two differ there.
  EXPECT_EQ(mSettings.WarnTime, 5);
  EXPECT_EQ(mSettings.DisableTime, 50);
  EXPECT_EQ(mSettings.DefaultHeight, -10);
  EXPECT_EQ(mSettings.TerrainMin, 0);
  EXPECT_EQ(mSettings.TerrainMax, 500);
  EXPECT_FALSE(mSettings.BotUse);
  EXPECT_FALSE(mSettings.TouristUse);
  EXPECT_FALSE(mSettings.AlwaysEnableTerrain);
  EXPECT_EQ(mSettings.MaxQueries, 5);
  EXPECT_EQ(mSettings.MaxCommands, 5);
  EXPECT_EQ(mSettings.DefaultTexture, 0);
  EXPECT_EQ(mSettings.FloodCommands, 15);
  EXPECT_EQ(mSettings.FloodEjectDuration, 900);
  EXPECT_EQ(mSettings.FloodPeriod, 60);
  EXPECT_FALSE(mSettings.RightsNotify);
  EXPECT_FALSE(mSettings.UseSectorBox);
  EXPECT_STREQ(mSettings.LanguageFilename, "english.xml");
  // Two unrelated citizen numbers, 0 and 99999, are both on the list, which a list of single
  // numbers would hardly give; this is how the tests recognise "*".
  EXPECT_TRUE(RightsListContains(0, mTerrainRights)); // "*"
  EXPECT_TRUE(RightsListContains(99999, mTerrainRights));
  EXPECT_EQ(mSettings.DebugMask, 0u);
  // No address by default: nothing sends a user's browser to a site the bot knows nothing of.
  EXPECT_STREQ(mSettings.HelpUrl, "");
  EXPECT_STREQ(mSettings.JokeUrl, "");
  EXPECT_STRNE(mSettings.JokeText, "");
  for (int i = 0; i < SETTINGS_SOUND_COUNT; ++i) EXPECT_STREQ(mSettings.SoundUrl[i], "") << i;
}

TEST_F(SettingsTest, NoFileGivesEveryDefault) {
  // Fills the record with non-zero bytes first. Without this the empty strings and zeros expected
  // below would hold even if SettingsLoad left the record alone.
  memset(&login_, 0x5A, sizeof login_);
  SettingsLoad(login_);
  ExpectDefaults();
  // With no file, and so no Logging section, the action log stays off, and neither log file may be
  // created as a side effect.
  EXPECT_FALSE(mSettings.LoggingEnabled);
  EXPECT_STREQ(login_.World, "");
  EXPECT_STREQ(login_.UniHost, "");
  EXPECT_STREQ(login_.PrivilegePassword, "");
  EXPECT_EQ(login_.CitizenNumber, 0);
  EXPECT_EQ(login_.UniPort, 0);
  EXPECT_FALSE(fs::exists("log.txt"));
  EXPECT_FALSE(fs::exists("debug.log"));
}

TEST_F(SettingsTest, SampleFileHoldsTheDefaultsAndTheDemoLogin) {
  fs::copy_file(tolvane_test::SourceDataPath("tolvane.xml"), "tolvane.xml");
  SettingsLoad(login_);
  ExpectDefaults();
  // The one place where the sample departs from a load without a file: its Logging section turns
  // the action log on.
  EXPECT_TRUE(mSettings.LoggingEnabled);
  EXPECT_STREQ(mSettings.LoggingFile, "log.txt");
  EXPECT_STREQ(login_.World, "demo");
  EXPECT_EQ(login_.CitizenNumber, 100);
  EXPECT_STREQ(login_.UniHost, "127.0.0.1");
  EXPECT_STREQ(login_.PrivilegePassword, "tolvane-demo");
  EXPECT_FALSE(fs::exists("log.txt")); // the language file loaded: nothing to report
}

TEST_F(SettingsTest, KeysOfAnotherTypeAreIgnored) {
  // Valid and mistyped keys are mixed within a section, so a rejected key must fall back by itself
  // without spoiling its neighbours. TouristUse shows that a bool may be spelt "yes".
  WriteSettings(Section("World", Param("integer", "WarnTime", "7") +      // read
                                     Param("string", "DisableTime", "9") + // wrong type
                                     Param("string", "BotUse", "true") +
                                     Param("bool", "TouristUse", "yes") +
                                     Param("integer", "TerrainRights", "5") +
                                     Param("integer", "FloodPeriod", "0") +
                                     Param("string", "LanguageFilename", "english.xml")) +
                Section("Links", Param("string", "HelpUrl", "https://help.test/") +
                                     Param("string", "Sound1", "https://sounds.test/1.wav") +
                                     Param("integer", "Sound3", "3") +
                                     Param("string", "Sound8", "https://sounds.test/8.wav")) +
                Section("Login", Param("integer", "World", "5") +
                                     Param("string", "CitizenNumber", "100") +
                                     Param("string", "UniHost", "127.0.0.1") +
                                     Param("integer", "UniPort", "5670")) +
                Section("Logging", Param("string", "Enabled", "false") +
                                       Param("integer", "File", "3")));
  SettingsLoad(login_);
  EXPECT_EQ(mSettings.WarnTime, 7);
  EXPECT_EQ(mSettings.DisableTime, 50);
  EXPECT_FALSE(mSettings.BotUse); // a string "true" is not a bool: bots stay refused
  EXPECT_TRUE(mSettings.TouristUse);
  // Had the integer 5 been taken as the rights list, 12345 would not be on it.
  EXPECT_TRUE(RightsListContains(12345, mTerrainRights)); // default "*"
  // An explicit 0 is a value, not a missing key, so it must not turn into the default of 60.
  EXPECT_EQ(mSettings.FloodPeriod, 0);
  EXPECT_STREQ(mSettings.HelpUrl, "https://help.test/");
  // Key numbers start at 1 and the array at 0: Sound1 is index 0 and Sound8 index 7. Sound3 has
  // the wrong type, so index 2 stays empty.
  EXPECT_STREQ(mSettings.SoundUrl[0], "https://sounds.test/1.wav");
  EXPECT_STREQ(mSettings.SoundUrl[2], "");
  EXPECT_STREQ(mSettings.SoundUrl[7], "https://sounds.test/8.wav");
  EXPECT_STREQ(login_.World, "");
  EXPECT_EQ(login_.CitizenNumber, 0);
  EXPECT_STREQ(login_.UniHost, "127.0.0.1");
  EXPECT_EQ(login_.UniPort, 5670);
  // The string "false" is ignored like a missing key. A Logging section without a usable Enabled
  // turns logging on, unlike a file without the section, which leaves it as it was.
  EXPECT_TRUE(mSettings.LoggingEnabled);
  EXPECT_STREQ(mSettings.LoggingFile, "log.txt");
}

TEST_F(SettingsTest, DebugSectionSetsTheMask) {
  struct Case {
    std::string params;
    // Bits run from 1 to 9, so All gives 0x3FE, with bit 0 clear. A key set to false does not take
    // its bit away: All true with Queue false is still 0x3FE. SessionTable and CellDB give bits 1
    // and 8, together 0x102.
    uint32_t mask;
  } cases[] = {
      {Param("bool", "All", "false") + Param("bool", "Queue", "true"), 1u << 7},
      {Param("bool", "All", "true") + Param("bool", "Queue", "false"), 0x3FEu},
      {Param("bool", "Turn", "true"), 1u << 9},
      {Param("bool", "SessionTable", "on") + Param("bool", "CellDB", "1") +
           Param("bool", "Cache", "no"),
       (1u << 1) | (1u << 8)},
      {"", 0u},
  };
  // The loads follow one another without a reset, so a case also shows that the mask is built
  // afresh: the empty section must bring 0x102 back to 0.
  for (const Case &c : cases) {
    WriteSettings(Section("Debug", c.params));
    SettingsLoad(login_);
    EXPECT_EQ(mSettings.DebugMask, c.mask) << c.params;
  }
}

TEST_F(SettingsTest, ReloadDropsDebugButKeepsLogging) {
  WriteSettings(Section("Debug", Param("bool", "Cache", "true")) +
                Section("Logging", Param("bool", "Enabled", "true") +
                                       Param("string", "File", "actions.txt")));
  SettingsLoad(login_);
  EXPECT_EQ(mSettings.DebugMask, 1u << 2);
  EXPECT_TRUE(mSettings.LoggingEnabled);
  EXPECT_STREQ(mSettings.LoggingFile, "actions.txt");

  // This file has neither a Debug nor a Logging section. A missing Debug section clears the mask,
  // while a missing Logging section leaves both the switch and the file name in force.
  WriteSettings(Section("World", Param("integer", "WarnTime", "8")));
  SettingsLoad(login_);
  EXPECT_EQ(mSettings.WarnTime, 8);
  EXPECT_EQ(mSettings.DebugMask, 0u);
  EXPECT_TRUE(mSettings.LoggingEnabled);
  EXPECT_STREQ(mSettings.LoggingFile, "actions.txt");

  // Once the section is present, it is read as a whole: File is not given, so the name returns to
  // log.txt instead of staying actions.txt.
  WriteSettings(Section("Logging", Param("bool", "Enabled", "false")));
  SettingsLoad(login_);
  EXPECT_FALSE(mSettings.LoggingEnabled);
  EXPECT_STREQ(mSettings.LoggingFile, "log.txt");
}

TEST_F(SettingsTest, LoginIsReadAndThePasswordReachesNoLog) {
  // The debug mask is fully on and the language file is missing on purpose, so that the load has
  // something to write to a log before the search for the password.
  WriteSettings(Section("Login", Param("string", "World", "demo") +
                                     Param("integer", "CitizenNumber", "100") +
                                     Param("string", "UniHost", "localhost") +
                                     Param("integer", "UniPort", "5670") +
                                     Param("string", "PrivilegePassword", "s3cret-pw")) +
                Section("Debug", Param("bool", "All", "true")) +
                Section("Logging", Param("bool", "Enabled", "true")) +
                Section("World", Param("string", "LanguageFilename", "missing.xml")));
  MainSettingsLoad(login_, false); // the first load already records the missing language file
  EXPECT_STREQ(login_.World, "demo");
  EXPECT_EQ(login_.CitizenNumber, 100);
  EXPECT_STREQ(login_.UniHost, "localhost");
  EXPECT_EQ(login_.UniPort, 5670);
  EXPECT_STREQ(login_.PrivilegePassword, "s3cret-pw");
  EXPECT_NE(tolvane_test::FileText("log.txt").find("Language file missing.xml: the file is missing in "),
            std::string::npos);
  // Searches whatever the load left in the folder, not a fixed list of logs, so a new output file
  // is covered too. tolvane.xml is skipped because it holds the password by design.
  for (const auto &entry : fs::directory_iterator(".")) {
    if (entry.path().filename() == "tolvane.xml") continue;
    EXPECT_EQ(tolvane_test::FileText(entry.path()).find("s3cret-pw"), std::string::npos) << entry.path();
  }
}

// A file that is there but cannot be read changes nothing: not the rights list, not a limit,
// not the debug mask, the language texts or the login record. The refusal names the broken
// file (an imported one too) and the line, and never quotes the file: the password stands on
// the broken line of the first case.
TEST_F(SettingsTest, UnreadableFileKeepsTheSettingsInForce) {
  // TerrainRights, MaxCommands and Cache differ from their defaults ("*", 5 and off), so a refused
  // load that fell back to defaults would show in the checks below.
  const std::string good =
      Section("World", Param("string", "TerrainRights", "5") + Param("integer", "MaxCommands", "9")) +
      Section("Debug", Param("bool", "Cache", "true")) +
      Section("Login", Param("string", "World", "demo") +
                           Param("string", "PrivilegePassword", "s3cret-pw"));
  const std::string head = "<?xml version=\"1.0\" standalone=\"yes\" ?>\n";
  struct Case {
    const char *what;
    std::string content;  // of tolvane.xml
    std::string imported; // of more.xml, when not empty
    const char *error;
  } cases[] = {
      {"mismatched end tag",
       head + "<XmlConfigFile version=\"2\">\n<section name=\"Login\">\n"
              "<param type=\"string\" name=\"PrivilegePassword\">s3cret-pw</parm>\n",
       "", "Settings file tolvane.xml line 4: an element is closed by a wrong end tag"},
      {"bad attribute", head + "<XmlConfigFile version=\"2\">\n<section name=World>\n", "",
       "Settings file tolvane.xml line 3: an attribute is not well formed"},
      {"unclosed root", head + "<XmlConfigFile version=\"2\">\n", "",
       "Settings file tolvane.xml line 2: not well-formed XML"},
      {"empty file", "", "", "Settings file tolvane.xml: the file holds no XML"},
      {"other root", head + "<xmlconfigfile version=\"2\"/>\n", "",
       "Settings file tolvane.xml: no XmlConfigFile root element"},
      {"version 3", head + "\n<XmlConfigFile version=\"3\"/>\n", "",
       "Settings file tolvane.xml line 3: the version is not 1 or 2"},
      {"broken import",
       head + "<XmlConfigFile version=\"2\">\n<import file=\"more.xml\"/>\n</XmlConfigFile>\n",
       "<XmlConfigFile version=\"2\">\n<!-- unclosed\n",
       "Settings file more.xml line 2: a comment is not well formed"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Removes the import of an earlier case, then loads the good file again, so that a case starts
    // from the same settings whatever the one before it did.
    fs::remove("more.xml");
    WriteSettings(good);
    ASSERT_TRUE(SettingsLoad(login_));
    std::ofstream("tolvane.xml") << c.content;
    if (!c.imported.empty()) std::ofstream("more.xml") << c.imported;
    // The refused load gets a copy that already holds the good login; finding it unchanged shows
    // that the record is not cleared before the file has been read.
    LoginSettings login = login_;
    mSettings.WarnTime = 77; // would be reset to 5 by a load

    EXPECT_FALSE(SettingsLoad(login));
    EXPECT_STREQ(SettingsErrorText(), c.error);
    EXPECT_EQ(std::string(SettingsErrorText()).find("s3cret"), std::string::npos);
    // The list in force is "5" alone. If the refusal had reset it to "*", citizen 6 would be on it
    // and gain terrain rights.
    EXPECT_FALSE(RightsListContains(6, mTerrainRights)); // not "*"
    EXPECT_TRUE(RightsListContains(5, mTerrainRights));
    EXPECT_EQ(mSettings.MaxCommands, 9);
    EXPECT_EQ(mSettings.WarnTime, 77);
    EXPECT_EQ(mSettings.DebugMask, 1u << 2);
    EXPECT_STREQ(login.World, "demo");
    EXPECT_STREQ(login.PrivilegePassword, "s3cret-pw");
  }
}

// A file gone at a reload is refused like a broken one: the rights list and every limit stay;
// only the first load of a process takes a missing file for the defaults.
TEST_F(SettingsTest, FileMissingAtAReloadKeepsTheSettingsInForce) {
  WriteSettings(Section("World", Param("string", "TerrainRights", "5") +
                                     Param("integer", "MaxCommands", "9")));
  ASSERT_TRUE(SettingsLoad(login_));
  fs::remove("tolvane.xml");
  EXPECT_FALSE(SettingsLoad(login_));
  EXPECT_STREQ(SettingsErrorText(), "Settings file tolvane.xml: the file is missing");
  EXPECT_FALSE(RightsListContains(6, mTerrainRights));
  EXPECT_EQ(mSettings.MaxCommands, 9);

  // Back to the state of a process that has not loaded yet: the defaults, "*" among them.
  mSettings = STRUCT_SETTINGS{};
  // The file is still missing, yet this load succeeds because the cleared mSettings makes it a
  // first load. It counts as a load itself, so the same call right after it is refused.
  EXPECT_TRUE(SettingsLoad(login_));
  EXPECT_TRUE(RightsListContains(6, mTerrainRights));
  EXPECT_EQ(mSettings.MaxCommands, 5);
  // And from then on a reload again.
  EXPECT_FALSE(SettingsLoad(login_));
}

// A SIGHUP reload of a broken file writes the refusal to the action log as an Error and keeps
// the loop going on the settings in force.
TEST_F(SettingsTest, ReloadOfABrokenFileIsLoggedAndChangesNothing) {
  // Logging has to be on before the reload, or the refusal would leave no lines in log.txt to
  // compare.
  WriteSettings(Section("World", Param("string", "TerrainRights", "5") +
                                     Param("integer", "MaxQueries", "2")) +
                Section("Logging", Param("bool", "Enabled", "true")));
  ASSERT_TRUE(SettingsLoad(mLoginSettings));
  std::ofstream("tolvane.xml") << "<XmlConfigFile version=\"2\">\n<section name=\"World\">\n"
                                  "<param type=\"integer\" name=\"MaxQueries\">7</param>\n"
                                  "</World>\n</XmlConfigFile>\n";
  StopRequested = 0;
  // Stands in for the signal: the loop step sees the flag, does the reload and clears it, so that
  // one request leads to one reload.
  ReloadRequested = 1;
  EXPECT_TRUE(MainLoopStep());
  EXPECT_EQ(ReloadRequested, 0);
  EXPECT_EQ(mSettings.MaxQueries, 2);
  EXPECT_FALSE(RightsListContains(6, mTerrainRights));
  const std::vector<std::string> log = tolvane_test::FileLines("log.txt");
  ASSERT_EQ(log.size(), 2u);
  // Skips the first 25 characters of the line. After them come the word Error padded to 12 columns
  // and 28 blanks, so the message starts at offset 65.
  EXPECT_EQ(log[0].substr(25), "Error       " + std::string(28, ' ') +
                                   "Settings file tolvane.xml line 2: an element is closed by a "
                                   "wrong end tag");
  EXPECT_EQ(log[1].substr(25), "Error       " + std::string(28, ' ') +
                                   "Settings not reloaded: the settings in force stay until a "
                                   "good reload");
}

TEST_F(SettingsTest, SaveWritesEverySettingButDebug) {
  WriteSettings(Section("World", Param("integer", "MaxQueries", "9") +
                                     Param("string", "TerrainRights", "5,-7,10~20")) +
                Section("Debug", Param("bool", "All", "true")) +
                Section("Logging", Param("bool", "Enabled", "true")));
  SettingsLoad(login_);
  // A record separate from the loaded one: the saved Login values must come from the argument. The
  // file loaded above has no Login section.
  LoginSettings login{};
  snprintf(login.World, sizeof login.World, "%s", "demo");
  login.CitizenNumber = 100;
  login.UniPort = 5670;
  SettingsSave(login);

  // Reads the file back through the XML store, not SettingsLoad, whose defaults would hide a key
  // that was not written. For the same reason the fallbacks passed below differ from the values
  // expected.
  XmlConfigFile saved;
  ASSERT_TRUE(saved.Load("tolvane.xml"));
  EXPECT_EQ(saved.GetInteger("World", "MaxQueries", 0), 9);
  // FloodPeriod and DefaultHeight were not in the file that was loaded, so the save also writes
  // settings that hold their defaults.
  EXPECT_EQ(saved.GetInteger("World", "FloodPeriod", 0), 60);
  EXPECT_EQ(saved.GetInteger("World", "DefaultHeight", 0), -10);
  EXPECT_FALSE(saved.GetBool("World", "BotUse", true));
  EXPECT_STREQ(saved.GetString("World", "TerrainRights", ""), "5,-7,10~20");
  EXPECT_STREQ(saved.GetString("World", "LanguageFilename", ""), "english.xml");
  // An empty sound address is written as a key with an empty value, not left out; the fallback
  // "absent" tells the two apart.
  EXPECT_TRUE(saved.HasParameter("Links", "Sound8"));
  EXPECT_STREQ(saved.GetString("Links", "Sound8", "absent"), "");
  EXPECT_STREQ(saved.GetString("Login", "World", ""), "demo");
  EXPECT_EQ(saved.GetInteger("Login", "CitizenNumber", 0), 100);
  EXPECT_EQ(saved.GetInteger("Login", "UniPort", 0), 5670);
  EXPECT_TRUE(saved.GetBool("Logging", "Enabled", false));
  EXPECT_STREQ(saved.GetString("Logging", "File", ""), "log.txt");
  // The section read from the file is kept as it stood; nothing adds to it.
  EXPECT_TRUE(saved.GetBool("Debug", "All", false));
  // The mask had the Queue bit set through All, so a save that wrote out the mask would have added
  // this key.
  EXPECT_FALSE(saved.HasParameter("Debug", "Queue"));
}

// Writing back puts the password only where it was read from: a "Login" section kept in a file
// of its own stays there, and the main file receives no copy.
TEST_F(SettingsTest, SaveKeepsThePasswordInItsOwnFile) {
  std::ofstream("secret.xml") << "<XmlConfigFile version=\"2\">\n"
                              << Section("Login", Param("string", "PrivilegePassword", "s3cret-pw") +
                                                      Param("integer", "CitizenNumber", "100"))
                              << "</XmlConfigFile>\n";
  // The main file has no Login section of its own; the password reaches the settings through the
  // import alone.
  WriteSettings("<import file=\"secret.xml\"/>\n" +
                Section("World", Param("integer", "WarnTime", "7")));
  SettingsLoad(login_);
  // Makes sure the import was read. With an empty password the search of tolvane.xml below would
  // succeed without proving anything.
  ASSERT_STREQ(login_.PrivilegePassword, "s3cret-pw");
  SettingsSave(login_);

  using tolvane_test::FileText;
  EXPECT_EQ(FileText("tolvane.xml").find("s3cret-pw"), std::string::npos);
  EXPECT_NE(FileText("secret.xml").find("s3cret-pw"), std::string::npos);
  XmlConfigFile saved;
  ASSERT_TRUE(saved.Load("tolvane.xml"));
  EXPECT_EQ(saved.GetInteger("World", "WarnTime", 0), 7);
  // Loading the main file still finds the password, so the save kept the import element instead of
  // dropping it or merging its content.
  EXPECT_STREQ(saved.GetString("Login", "PrivilegePassword", ""), "s3cret-pw");
}

}  // namespace
