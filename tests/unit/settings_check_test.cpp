// The settings check: each kind of problem with its file and line, warnings against errors, the
// login that only a start needs, and a check that changes nothing of the bot's settings.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "config/settings_check.h"
#include "tests/support/bot_reset.h"
#include "tests/support/temp_folder.h"

namespace {

// Write puts these seven lines at 3 to 9 of the file. A login passed in its place must also take
// seven lines, or the World content no longer starts at kCaseLine.
const char *const kLogin = R"(<section name="Login">
<param type="string" name="World">demo</param>
<param type="integer" name="CitizenNumber">100</param>
<param type="string" name="PrivilegePassword">s3cret-pw</param>
<param type="string" name="UniHost">127.0.0.1</param>
<param type="integer" name="UniPort">5670</param>
</section>
)";

// The line a case's own text starts on in the file Write makes.
const int kCaseLine = 11;

// A case writes tolvane.xml with Write and compares Found with the expected texts. SettingsCheck
// takes no path, so the fixture makes a temporary folder the current one and relative names
// resolve there.
class SettingsCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.Path().empty());
    // The default LanguageFilename is english.xml, so without this copy a case that names no
    // language file would gain a finding about the missing one.
    std::ofstream(folder_ / "english.xml")
        << tolvane_test::FileText(tolvane_test::SourceDataPath("english.xml"));
    ASSERT_TRUE(folder_.Enter());
    tolvane_test::BotStateReset();
  }
  void TearDown() override { tolvane_test::BotStateReset(); }

  // tolvane.xml: the declaration, the root, the login (lines 3 to 9), then on line 10 a World
  // section whose content starts at kCaseLine.
  static void Write(const std::string &world, const char *login = kLogin) {
    // The stream is a temporary: the file is flushed and closed at the end of the statement,
    // before a check reads it. Opening it truncates, so nothing of an earlier case remains.
    std::ofstream("tolvane.xml") << "<?xml version=\"1.0\" standalone=\"yes\" ?>\n"
                                 << "<XmlConfigFile version=\"2\">\n"
                                 << login << "<section name=\"World\">\n"
                                 << world << "\n</section>\n</XmlConfigFile>\n";
  }

  // The findings as "E text" or "W text".
  static std::vector<std::string> Found() {
    std::vector<std::string> found;
    // A level other than SETTINGS_FINDING_ERROR shows as W. The order of the findings is kept, so
    // comparing the vectors tests the order too.
    for (const SETTINGS_FINDING &f : SettingsCheck())
      found.push_back((f.Level == SETTINGS_FINDING_ERROR ? "E " : "W ") + f.Text);
    return found;
  }

  tolvane_test::TempFolder folder_{"settings_check"};
};

std::string At(int line, const std::string &what, const char *file = "tolvane.xml") {
  return std::string("Settings file ") + file + " line " + std::to_string(line) + ": " + what;
}

TEST_F(SettingsCheckTest, EveryProblemIsNamedWithItsFileAndLine) {
  std::ofstream("old-language.xml") << "<XmlConfigFile version=\"2\"><section name=\"tolvane\">"
                                       "<param type=\"integer\" name=\"version\">2</param>"
                                       "</section><section name=\"commands\"/></XmlConfigFile>\n";
  std::ofstream("more.xml") << "<XmlConfigFile version=\"2\">\n<section name=\"World\">\n"
                               "<param type=\"integer\" name=\"FloodPeriod\">-1</param>\n"
                               "</section>\n</XmlConfigFile>\n";
  const std::string folder = folder_.Path();
  struct Case {
    const char *what;
    std::string world;  // the World section's content, from kCaseLine on
    std::vector<std::string> found;
  };
  // A case may close the World section and open another; the template's end tag then closes that
  // one. A limit left out counts with its default: TerrainMin 600 is compared with a TerrainMax of
  // 500 that the case does not give. In the time-out case equal values already fail, and the line
  // named is that of DisableTime, the first of the two keys.
  const std::vector<Case> cases = {
      {"clean", "<param type=\"integer\" name=\"MaxCommands\">7</param>", {}},
      {"misspelt key", "<param type=\"integer\" name=\"MaxComands\">3</param>",
       {"W " + At(kCaseLine, "unknown key MaxComands in section World is ignored; the nearest "
                             "known key is MaxCommands")}},
      {"unknown section", "</section><section name=\"Wrold\">",
       {"W " + At(kCaseLine, "unknown section Wrold is ignored; the nearest known section is "
                             "World")}},
      {"wrong type", "<param type=\"string\" name=\"MaxCommands\">3</param>",
       {"E " + At(kCaseLine, "MaxCommands in section World is of type string; it must be "
                             "integer")}},
      {"unknown type word", "<param type=\"integr\" name=\"BotUse\">1</param>",
       {"E " + At(kCaseLine, "BotUse in section World has no type the store knows (it must be "
                             "bool)")}},
      {"negative limit", "<param type=\"integer\" name=\"MaxCommands\">-3</param>",
       {"E " + At(kCaseLine, "MaxCommands in section World is -3; the bot needs at least 1")}},
      {"zero limit", "<param type=\"integer\" name=\"MaxQueries\">0</param>",
       {"E " + At(kCaseLine, "MaxQueries in section World is 0; the bot needs at least 1")}},
      {"inverted texture range", "<param type=\"integer\" name=\"TerrainMin\">600</param>",
       {"E " + At(kCaseLine, "the texture range is inverted: TerrainMin is above TerrainMax (600 "
                             "and 500)")}},
      {"warning at the time-out",
       "<param type=\"integer\" name=\"DisableTime\">20</param>\n"
       "<param type=\"integer\" name=\"WarnTime\">20</param>",
       {"E " + At(kCaseLine, "WarnTime must be less than DisableTime, or no warning is ever sent "
                             "(20 and 20)")}},
      {"malformed XML", "<param type=\"integer\" name=\"MaxQueries\">5</parm>",
       {"E " + At(kCaseLine, "an element is closed by a wrong end tag")}},
      {"an imported file's line", "</section><import file=\"more.xml\"/><section name=\"World\">",
       {"E " + At(3, "FloodPeriod in section World is -1; the bot needs at least 0", "more.xml")}},
      {"missing language file",
       "<param type=\"string\" name=\"LanguageFilename\">missing.xml</param>",
       {"E Language file missing.xml: the file is missing in " + folder}},
      {"language file of another version",
       "<param type=\"string\" name=\"LanguageFilename\">old-language.xml</param>",
       {"E Language file old-language.xml: no integer version 3 in section tolvane"}},
      {"two problems, in file order",
       "<param type=\"integer\" name=\"MaxCommands\">0</param>\n"
       "<param type=\"bool\" name=\"Sound9\">true</param>",
       {"E " + At(kCaseLine, "MaxCommands in section World is 0; the bot needs at least 1"),
        "W " + At(kCaseLine + 1, "unknown key Sound9 in section World is ignored; the nearest "
                                 "known key is Sound1 in section Links")}},
  };
  // Both helper files stay in the folder for the whole loop and matter just to the cases that name
  // them.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.world);
    EXPECT_EQ(Found(), c.found);
  }
}

// Every key the loader reads is known to the check: the sample file, which gives them all, has no
// finding. Nothing the check reads reaches the bot's settings.
TEST_F(SettingsCheckTest, SampleFilePassesAndTheCheckChangesNothing) {
  std::ofstream("tolvane.xml") << tolvane_test::FileText(tolvane_test::SourceDataPath("tolvane.xml"));
  EXPECT_EQ(Found(), std::vector<std::string>{});
  Write("<param type=\"integer\" name=\"MaxCommands\">9</param>");
  SettingsCheck();
  // The reset left 0 here. A load would have put in 9 from the file, so 0 shows that the check
  // kept its reading to itself.
  EXPECT_EQ(mSettings.MaxCommands, 0);
  EXPECT_FALSE(mSettings.Loaded);
}

// An empty login stops a start but not a running bot's reload, which never reads the login
// again; a missing settings file is named with the folder, and no text quotes the password.
TEST_F(SettingsCheckTest, LoginAndMissingFileDecideAsAStartOrAReloadWould) {
  // World is given but empty and PrivilegePassword is left out; both count as missing and share
  // one finding, placed at the line of the section's start tag.
  const std::string empty = "Settings file tolvane.xml line 3: the login is empty: section Login "
                            "gives no World, PrivilegePassword";
  Write("", "<section name=\"Login\">\n<param type=\"string\" name=\"World\"></param>\n"
            "<param type=\"integer\" name=\"CitizenNumber\">100</param>\n"
            "<param type=\"string\" name=\"UniHost\">127.0.0.1</param>\n"
            "<param type=\"integer\" name=\"UniPort\">5670</param>\n</section>\n\n");
  std::vector<SETTINGS_FINDING> findings = SettingsCheck();
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].Text, empty);
  // False asks whether a start may go ahead, true whether a reload may, so the same finding gets
  // opposite answers.
  EXPECT_FALSE(SettingsCheckPasses(findings, false));
  EXPECT_TRUE(SettingsCheckPasses(findings, true));

  // The default login is complete, so the limit of 0 is what fails: an error in the settings
  // themselves stops a reload as well.
  Write("<param type=\"integer\" name=\"MaxCommands\">0</param>");
  findings = SettingsCheck();
  EXPECT_FALSE(SettingsCheckPasses(findings, true));
  for (const SETTINGS_FINDING &f : findings) EXPECT_EQ(f.Text.find("s3cret"), std::string::npos);

  // One finding is expected, so a missing file must not also be reported as an empty login.
  std::remove("tolvane.xml");
  EXPECT_EQ(Found(), std::vector<std::string>{"E Settings file tolvane.xml: the file is missing in " +
                                              folder_.Path()});
}

}  // namespace
