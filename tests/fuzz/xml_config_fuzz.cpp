// Loads arbitrary bytes as a store file that may import a prepared file (which imports it back),
// reads every parameter with every getter, changes a few, saves every file and loads the saved
// main file again, which must succeed. Everything happens in a private folder of this process;
// inputs that would import anything but a plain file name in that folder are skipped, so saving
// never writes outside it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "config/xml_config_file.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

const char *const kImported =
    "<?xml version=\"1.0\"?><XmlConfigFile version=\"1\"><import file=\"main.xml\"/>"
    "<section name=\"shared\"><param name=\"n\" type=\"integer\">1</param>"
    "<param name=\"list\" type=\"string\">\"a\",\"b\"</param>"
    "<param name=\"a\" type=\"array\">1,2,3</param></section></XmlConfigFile>";

void ReadEveryParameter(XmlConfigFile &store) {
  Array<char *> sections, names, texts, list;
  store.GetSectionNames(sections);
  for (int32_t s = 0; s < sections.Count; ++s) {
    const char *section = sections.GetString(s);
    store.GetParameterNames(section, names);
    store.GetParameterTexts(section, texts);
    if (names.Count != texts.Count) std::abort();
    for (int32_t p = 0; p < names.Count; ++p) {
      const char *name = names.GetString(p);
      if (!store.HasParameter(section, name) && name[0] != '\0') std::abort();
      store.GetString(section, name, nullptr);
      store.GetInteger(section, name, 0);
      store.GetBool(section, name, false);
      store.GetDouble(section, name, 0.0);
      int a = 0, b = 0, c = 0;
      store.GetTriplet(section, name, &a, &b, &c);
      store.GetTriplet(section, name, nullptr, &b, nullptr);
      int values[8];
      for (int capacity : {0, 2, 8}) store.GetArray(section, name, capacity, values);
      store.GetStringList(section, name, list, true);
      store.GetStringList(section, name, list, false);
    }
  }
}

void FuzzLoadAndSave(const uint8_t *data, size_t size) {
  if (!tolvane_fuzz::FuzzWriteFile("main.xml", data, size) ||
      !tolvane_fuzz::FuzzWriteFile("inc.xml", kImported, std::strlen(kImported))) {
    std::abort();
  }

  XmlConfigFile store;
  store.Load("main.xml");
  if (XmlConfigFile::importDepth != 0) std::abort();
  ReadEveryParameter(store);

  store.SetInteger("shared", "n", 2);
  store.SetString("fuzz", "text", "<&>\"'");
  const int elements[] = {1, -1};
  store.SetArray("fuzz", "array", 2, elements);
  store.RemoveParameter("shared", "list");
  store.Save("ignored.xml");

  XmlConfigFile again;
  if (!again.Load("main.xml")) std::abort();
  ReadEveryParameter(again);
  if (again.GetInteger("shared", "n", 0) != 2) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!tolvane_fuzz::FuzzImportsStayInFolder(data, size)) return 0;
  tolvane_fuzz::FuzzFolderEnter("xml_config");
  FuzzLoadAndSave(data, size);
  tolvane_fuzz::FuzzFolderLeave();
  return 0;
}
