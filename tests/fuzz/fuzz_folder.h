// Fuzz support: a private folder per process for targets that read files, and the check that
// keeps a fuzzed XmlConfigFile document from importing anything outside it.
//
// FuzzFolderEnter makes the folder on first use (removed with its files at exit), empties it and
// makes it the working folder; FuzzFolderLeave brings the fuzzer's own one back, so its relative
// paths keep working. FuzzImportsStayInFolder is true when every "file" attribute in the
// document is a plain name of the folder: anything else might name a device or a file elsewhere
// that reading would block on or saving would overwrite.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace tolvane_fuzz {

// Removes every file a previous input left in the folder.
inline void FuzzFolderEmpty(const char *folder) {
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

// The folder's path; a plain buffer, so it is still there when the exit handler runs.
inline char *FuzzFolderPath() {
  static char folder[96] = "";
  return folder;
}

inline int &FuzzFolderHome() {
  static int home = -1;
  return home;
}

inline void FuzzFolderEnter(const char *tag) {
  char *folder = FuzzFolderPath();
  if (folder[0] == '\0') {
    std::snprintf(folder, 96, "/tmp/tolvane_%s_fuzz_%d", tag, static_cast<int>(getpid()));
    mkdir(folder, 0700);
    std::atexit([] {
      FuzzFolderEmpty(FuzzFolderPath());
      rmdir(FuzzFolderPath());
    });
  }
  FuzzFolderHome() = open(".", O_RDONLY | O_DIRECTORY);
  if (FuzzFolderHome() < 0 || chdir(folder) != 0) std::abort();
  FuzzFolderEmpty(".");
}

inline void FuzzFolderLeave() {
  if (fchdir(FuzzFolderHome()) != 0) std::abort();
  close(FuzzFolderHome());
  FuzzFolderHome() = -1;
}

inline bool FuzzWriteFile(const char *name, const void *data, size_t size) {
  FILE *file = std::fopen(name, "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && ok;
}

// A name of this folder (the empty name opens nothing and is never written).
inline bool FuzzPlainName(const char *name) {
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

inline bool FuzzImportsStayInFolder(const tinyxml2::XMLNode *node) {
  for (const tinyxml2::XMLElement *e = node->FirstChildElement(); e != nullptr;
       e = e->NextSiblingElement()) {
    const char *file = e->Attribute("file");
    if (file != nullptr && !FuzzPlainName(file)) return false;
    if (!FuzzImportsStayInFolder(e)) return false;
  }
  return true;
}

inline bool FuzzImportsStayInFolder(const uint8_t *data, size_t size) {
  tinyxml2::XMLDocument document;
  document.Parse(reinterpret_cast<const char *>(data), size);
  return FuzzImportsStayInFolder(&document);
}

}  // namespace tolvane_fuzz
