// Loads arbitrary bytes as the language file, twice over a table that already holds texts: once
// after a good file and once after a refused one. Whatever the bytes, the loader must not crash,
// every row must stay within 255 characters, a refused file must leave every row as it was, and
// an accepted one must hold "|" wherever the file gives no string for the row. The file may
// import a prepared file (which imports it back); inputs that would import anything but a plain
// name of the private folder are skipped.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/language.h"
#include "config/settings.h"
#include "config/xml_config_file.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

const char *const kGood =
    "<XmlConfigFile version=\"2\"><section name=\"tolvane\">"
    "<param type=\"integer\" name=\"version\">3</param></section>"
    "<section name=\"commands\"><param type=\"string\" name=\"begin\">begin</param></section>"
    "<section name=\"help\"><param type=\"string\" name=\"message\">Help</param></section>"
    "</XmlConfigFile>";

const char *const kImported =
    "<XmlConfigFile version=\"2\"><import file=\"lang.xml\"/><section name=\"errors\">"
    "<param type=\"string\" name=\"bot_error\">No bots</param></section></XmlConfigFile>";

std::vector<std::string> TableTexts() {
  std::vector<std::string> texts;
  for (const MESSAGE_TABLE_ROW *row = MessageTable; row->Text; ++row) texts.push_back(row->Text);
  return texts;
}

// Loads the input over a table filled from kGood; checks the rules above.
void FuzzLoadOver(const uint8_t *data, size_t size) {
  using namespace tolvane_fuzz;
  std::snprintf(mSettings.LanguageFilename, sizeof mSettings.LanguageFilename, "%s", "good.xml");
  if (!FuzzWriteFile("good.xml", kGood, std::strlen(kGood)) || !LanguageFileLoad(mSettings.LanguageFilename)) std::abort();
  if (!FuzzWriteFile("lang.xml", data, size) ||
      !FuzzWriteFile("inc.xml", kImported, std::strlen(kImported))) {
    std::abort();
  }
  const std::vector<std::string> before = TableTexts();
  std::snprintf(mSettings.LanguageFilename, sizeof mSettings.LanguageFilename, "%s", "lang.xml");
  const bool loaded = LanguageFileLoad(mSettings.LanguageFilename);
  if (XmlConfigFile::importDepth != 0) std::abort();
  const std::vector<std::string> after = TableTexts();
  if (after.size() != LANG_TEXT_COUNT) std::abort();
  if (!loaded && after != before) std::abort();
  XmlConfigFile store;
  store.Load("lang.xml");
  for (int i = 0; i < LANG_TEXT_COUNT; ++i) {
    if (after[i].size() > 255) std::abort();
    if (!loaded) continue;
    const char *text = store.GetString(MessageTable[i].Section, MessageTable[i].Key, nullptr);
    const std::string expected = text == nullptr ? "|" : std::string(text).substr(0, 255);
    if (after[i] != expected) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!tolvane_fuzz::FuzzImportsStayInFolder(data, size)) return 0;
  tolvane_fuzz::FuzzFolderEnter("language");
  FuzzLoadOver(data, size);
  tolvane_fuzz::FuzzFolderLeave();
  return 0;
}
