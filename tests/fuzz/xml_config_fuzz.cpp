// Loads arbitrary bytes as a store file that may import a prepared file (which imports it back),
// reads every parameter with every getter, changes a few, saves every file and loads the saved
// main file again, which must succeed. Everything happens in a private folder of this process;
// inputs that would import anything but a plain file name in that folder are skipped, so saving
// never writes outside it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/xml_config_file.h"

namespace {

const char *const kImported =
    "<?xml version=\"1.0\"?><XmlConfigFile version=\"1\"><import file=\"main.xml\"/>"
    "<section name=\"shared\"><param name=\"n\" type=\"integer\">1</param>"
    "<param name=\"list\" type=\"string\">\"a\",\"b\"</param>"
    "<param name=\"a\" type=\"array\">1,2,3</param></section></XmlConfigFile>";

// Removes every file a previous input left in the folder.
void FuzzEmptyFolder(const char *folder) {
  DIR *dir = opendir(folder);
  if (dir == nullptr) std::abort();
  std::vector<std::string> names;
  while (struct dirent *entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  for (const std::string &name : names) unlink((std::string(folder) + "/" + name).c_str());
}

// The private folder, made once and removed at exit. Each input runs with it as the working
// directory; the fuzzer's own one is restored afterwards, so its relative paths keep working.
// A plain buffer, so it is still there when the exit handler runs.
const char *FuzzFolder() {
  static char folder[64] = "";
  if (folder[0] == '\0') {
    std::snprintf(folder, sizeof folder, "/tmp/tolvane_xml_config_fuzz_%d",
                  static_cast<int>(getpid()));
    mkdir(folder, 0700);
    std::atexit([] {
      FuzzEmptyFolder(FuzzFolder());
      rmdir(FuzzFolder());
    });
  }
  return folder;
}

bool WriteFile(const char *name, const void *data, size_t size) {
  FILE *file = std::fopen(name, "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && ok;
}

// A name of this folder (the empty name opens nothing and is never written).
bool PlainName(const char *name) {
  if (name[0] == '.') return false;
  size_t length = 0;
  for (const char *p = name; *p != '\0'; ++p, ++length) {
    const char c = *p;
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || c == '.';
    if (!plain || length >= 32) return false;
  }
  return true;
}

// True when every "file" attribute anywhere in the document is a plain name.
bool ImportsStayInFolder(const tinyxml2::XMLNode *node) {
  for (const tinyxml2::XMLElement *e = node->FirstChildElement(); e != nullptr;
       e = e->NextSiblingElement()) {
    const char *file = e->Attribute("file");
    if (file != nullptr && !PlainName(file)) return false;
    if (!ImportsStayInFolder(e)) return false;
  }
  return true;
}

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
  FuzzEmptyFolder(".");
  if (!WriteFile("main.xml", data, size) || !WriteFile("inc.xml", kImported, std::strlen(kImported))) {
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
  {
    tinyxml2::XMLDocument document;
    document.Parse(reinterpret_cast<const char *>(data), size);
    if (!ImportsStayInFolder(&document)) return 0;
  }
  const int home = open(".", O_RDONLY | O_DIRECTORY);
  if (home < 0 || chdir(FuzzFolder()) != 0) std::abort();
  FuzzLoadAndSave(data, size);
  if (fchdir(home) != 0) std::abort();
  close(home);
  return 0;
}
