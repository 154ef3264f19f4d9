// Test support: a fresh folder for one test, and files read back whole or by lines.
// TempFolder owns one folder under the system's temporary directory, made with a unique name on
// construction (Path() is empty when that failed) and removed with all it holds on destruction.
// Enter() makes it the working folder until Leave() or destruction, when the one before comes
// back. FileText and FileLines read a file; a missing file reads as empty.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace tolvane_test {

inline std::string FileText(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::vector<std::string> FileLines(const std::string &path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The path of a shipped file under data/ in the source tree; empty when TOLVANE_SOURCE_DIR is
// not set.
inline std::string SourceDataPath(const std::string &name) {
  const char *source = getenv("TOLVANE_SOURCE_DIR");
  return source == nullptr ? std::string() : std::string(source) + "/data/" + name;
}

class TempFolder {
 public:
  // TAG names the folder, as tolvane_TAG_XXXXXX, so that a leftover tells whose it was.
  explicit TempFolder(const std::string &tag) {
    std::error_code error;
    std::string pattern =
        (std::filesystem::temp_directory_path(error) / ("tolvane_" + tag + "_XXXXXX")).string();
    if (!error && mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    Leave();
    std::error_code error;
    if (!path_.empty()) std::filesystem::remove_all(path_, error);
  }
  TempFolder(const TempFolder &) = delete;
  TempFolder &operator=(const TempFolder &) = delete;

  const std::string &Path() const { return path_; }
  // The path of NAME inside the folder.
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

  // False when the folder is missing or could not be entered.
  bool Enter() {
    if (path_.empty() || !previous_.empty()) return false;
    char *cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) return false;
    previous_ = cwd;
    free(cwd);
    if (chdir(path_.c_str()) != 0) {
      previous_.clear();
      return false;
    }
    return true;
  }
  // Back to the working folder Enter() left; true when not entered.
  bool Leave() {
    if (previous_.empty()) return true;
    const bool back = chdir(previous_.c_str()) == 0;
    previous_.clear();
    return back;
  }

 private:
  std::string path_;
  std::string previous_;
};

}  // namespace tolvane_test
