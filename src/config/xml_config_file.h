/*
 * xml_config_file.h - XmlConfigFile: named, typed parameters in named sections, read from and
 * written to XML files.
 *
 * Owns: every file entry, section, parameter, name and value it holds (released by Clear and by the
 * destructor), and importDepth, shared by all stores. Results: Load says whether the main file was
 * read; getters return the stored value only when it has the asked type, else the default they are
 * given (they never convert); Save reports nothing.
 *
 * A file may import others; each section stays with the first file, in load order, that named it,
 * and Save writes it back there. File, section and parameter names match ignoring case; an absent
 * name matches nothing. A file that is already being loaded is not loaded again, so an import cycle
 * ends at the file that closes it.
 *
 * File format: optional declaration; root "XmlConfigFile" (exact) with "version" 1 or 2 (written as
 * 2); under it, in any order, "section" elements (attribute "name") holding "param" elements
 * (attributes "name", "type" and optionally "value", else the text content), and "import" elements
 * (attribute "file", opened as given). Element names other than the root's ignore case; attribute
 * names are exact.
 */
#ifndef TOLVANE_CONFIG_XML_CONFIG_FILE_H
#define TOLVANE_CONFIG_XML_CONFIG_FILE_H

#include "config/value.h"
#include "util/array.h"
#include "util/linked_list.h"

namespace tinyxml2 {
class XMLElement;
}

// What a top-level Load met (XmlConfigFile::LoadOutcome).
enum {
  XML_CONFIG_READ = 0,  // every file it opened was read (a missing import is ignored)
  XML_CONFIG_MISSING,   // the main file does not exist
  XML_CONFIG_BROKEN     // the main file or an imported one exists but cannot be read
};

class XmlConfigFile {
 public:
  struct FileInfo;

  struct ParameterInfo {
    ParameterInfo *next = nullptr;
    ParameterInfo *prev = nullptr;
    char *name = nullptr;            // owned; none for a "param" element without a name
    ParameterValue *value = nullptr;  // owned; none for an unknown type word or bad triplet
    const FileInfo *origin = nullptr; // the file the parameter was last read from; none if set
    int line = 0;                     // its line there; 0 when set or not known

    ParameterInfo() = default;
    ParameterInfo(const ParameterInfo &) = delete;
    ParameterInfo &operator=(const ParameterInfo &) = delete;
    ~ParameterInfo();
  };

  class ParameterList : public LinkedList<ParameterInfo> {
   public:
    int Compare(const ParameterInfo *a, const ParameterInfo *b) const override;
  };

  struct SectionInfo {
    SectionInfo *next = nullptr;
    SectionInfo *prev = nullptr;
    bool modified = false;     // set by SetParameter and by a RemoveParameter that removed one
    FileInfo *owner = nullptr;  // the file whose list holds this section
    char *name = nullptr;       // owned
    int line = 0;               // where the file named by owner first names it; 0 if made
    ParameterList parameters;   // in insertion order

    SectionInfo() = default;
    SectionInfo(const SectionInfo &) = delete;
    SectionInfo &operator=(const SectionInfo &) = delete;
    ~SectionInfo();

    ParameterInfo *FindParameter(const char *parameter) const;
    // Takes value (which may be none): replaces the value of the parameter of that name in its
    // place, or appends a new parameter; marks the section modified either way. Returns the
    // parameter, with no origin and line 0.
    ParameterInfo *SetParameter(const char *parameter, ParameterValue *value);
    // Removes every parameter of that name; marks the section modified when one went.
    void RemoveParameter(const char *parameter);
    // Appends this section's "section" element, one "param" per parameter with a value.
    void WriteXml(tinyxml2::XMLElement *parent) const;
    // Append (without emptying the output) the names / value texts of the parameters in order;
    // an absent name, an absent value or a value without text adds an empty text.
    void GetParameterNames(Array<char *> &names) const;
    void GetParameterTexts(Array<char *> &texts) const;
  };

  class SectionList : public LinkedList<SectionInfo> {
   public:
    int Compare(const SectionInfo *a, const SectionInfo *b) const override;
  };

  struct FileInfo {
    FileInfo *next = nullptr;
    FileInfo *prev = nullptr;
    SectionList sections;  // in creation order
    char *name = nullptr;  // owned; none for a main file made by a setter
    bool loading = false;  // true while Load reads this file; stops import cycles

    FileInfo() = default;
    FileInfo(const FileInfo &) = delete;
    FileInfo &operator=(const FileInfo &) = delete;
    ~FileInfo();

    SectionInfo *FindSection(const char *section) const;
    // Finds the section in this file, else appends a new, unmodified, empty one.
    SectionInfo *GetOrCreateSection(const char *section);
    // Removes every section of that name; an absent name removes every section of the file.
    void RemoveSection(const char *section);
    bool IsModified() const;
    void ClearModified();
    // Writes each section into parent, in order.
    void WriteXml(tinyxml2::XMLElement *parent) const;
    // Appends the section names (an absent name as an empty text).
    void GetSectionNames(Array<char *> &names) const;
  };

  // In load order: the first entry is the main file, the others are imported files.
  class FileList : public LinkedList<FileInfo> {
   public:
    int Compare(const FileInfo *a, const FileInfo *b) const override;
  };

  // For XML_CONFIG_BROKEN: the first file found broken (named as given to Load or by its import
  // element), the line the fault was found on (0 when it has none) and a few words saying what
  // is wrong. Nothing of the file's content is quoted, so no secret in it can reach a message.
  struct LoadOutcome {
    int status = XML_CONFIG_READ;
    char file[256] = "";
    int line = 0;
    const char *what = "";
  };

  XmlConfigFile() = default;
  XmlConfigFile(const XmlConfigFile &) = delete;
  XmlConfigFile &operator=(const XmlConfigFile &) = delete;
  ~XmlConfigFile();

  // Reads a file and its imports. A top-level load empties the store first. False when the file
  // cannot be opened or parsed, has no "XmlConfigFile" root, or its version is not 1 or 2; the
  // store then holds only the empty entry of that file. A failed import is ignored, but an
  // imported file that exists and cannot be read is recorded in LastLoad all the same.
  bool Load(const char *fileName);
  // How the last top-level Load went; reset by each one.
  const LoadOutcome &LastLoad() const { return outcome; }
  // Writes every file of the store: each imported file with its own sections, then the main file
  // with one "import" per imported file before its sections. fileName (may be absent) only names
  // a store whose main file has no name. Files that cannot be written are skipped.
  void Save(const char *fileName);
  void Clear();

  bool HasSection(const char *section) const;
  // The section exists and holds a parameter of that name, with or without a value.
  bool HasParameter(const char *section, const char *parameter) const;

  // The text points into the stored value: valid until the parameter is set again or removed,
  // or the store is cleared or destroyed.
  const char *GetString(const char *section, const char *parameter, const char *defaultText) const;
  int GetInteger(const char *section, const char *parameter, int defaultValue) const;
  bool GetBool(const char *section, const char *parameter, bool defaultValue) const;
  double GetDouble(const char *section, const char *parameter, double defaultValue) const;
  // For a triplet value: writes each output that is given, true. Else false, nothing written.
  bool GetTriplet(const char *section, const char *parameter, int *first, int *second,
                  int *third) const;
  // For an array value: copies min(element count, capacity) elements, zeroing all capacity
  // entries first when fewer than capacity are copied; true. Else false, nothing written.
  bool GetArray(const char *section, const char *parameter, int capacity, int *values) const;
  // For a string value: empties list unless append is set, then appends the decoded items; true.
  // Else false and the list is untouched.
  bool GetStringList(const char *section, const char *parameter, Array<char *> &list,
                     bool append) const;

  // Setters create the section in the main file when no file has it. Replacing the value of an
  // existing parameter keeps its position.
  void SetString(const char *section, const char *parameter, const char *text);
  void SetInteger(const char *section, const char *parameter, int value);
  void SetBool(const char *section, const char *parameter, bool value);
  void SetDouble(const char *section, const char *parameter, double value);
  void SetTriplet(const char *section, const char *parameter, int first, int second, int third);
  void SetArray(const char *section, const char *parameter, int count, const int *values);
  void SetStringList(const char *section, const char *parameter, const Array<char *> &list);
  void SetBinary(const char *section, const char *parameter, const void *bytes, int count);

  // In the first section of that name, removes every parameter of that name.
  void RemoveParameter(const char *section, const char *parameter);
  // In every file, removes every section of that name.
  void RemoveSection(const char *section);

  // Each empties the output, then appends copies: every section name, file by file; a section's
  // parameter names; a section's value texts (empty for a parameter without a value or text).
  void GetSectionNames(Array<char *> &names) const;
  void GetParameterNames(const char *section, Array<char *> &names) const;
  void GetParameterTexts(const char *section, Array<char *> &texts) const;

  // Every file of the store, in load order (the main file first).
  const FileList &Files() const { return files; }

  // None when the store has no file; an absent name gives the main file.
  FileInfo *FindFile(const char *fileName) const;
  // The first section of that name, files in list order.
  SectionInfo *FindSection(const char *section) const;
  // FindSection, else a new section in the main file (made, without a name, if there is none).
  SectionInfo *GetOrCreateSection(const char *section);

  // 0 except while Load reads an imported file: tells a top-level load from an import.
  static int importDepth;

 private:
  FileList files;
  LoadOutcome outcome;

  // Records the first broken file of a load; a missing main file is recorded as missing.
  void LoadFailed(const char *fileName, int status, int line, const char *what);

  ParameterValue *FindValue(const char *section, const char *parameter, uint32_t type) const;
  void StoreValue(const char *section, const char *parameter, ParameterValue *value);
};

#endif
