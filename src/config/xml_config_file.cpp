// XmlConfigFile: lookups, typed getters and setters, removals and listings of the store.
#include "config/xml_config_file.h"

#include <cstdlib>
#include <cstring>

#include "config/xml_config_names.h"

// Answers lookups and makes changes by section and parameter name, over an ordered list of file
// entries whose head is the main file. Getters go through FindSection and FindValue, which yields
// a value only if it has the type asked for, and then turn its bytes into a result. Setters build
// a value with CreateValue and hand it to StoreValue, which takes it over. Listings and removals
// pass the work on to the file and section entries. Pointers into the store must not be kept
// across Clear or a top-level Load.
int XmlConfigFile::importDepth = 0;

XmlConfigFile::~XmlConfigFile() { Clear(); }

void XmlConfigFile::Clear() { files.Clear(); }

XmlConfigFile::FileInfo *XmlConfigFile::FindFile(const char *fileName) const {
  if (files.Count == 0) return nullptr;
  if (fileName == nullptr) return files.Head;
  for (FileInfo *f = files.Head; f != nullptr; f = f->next) {
    if (XmlConfigNameMatch(f->name, fileName)) return f;
  }
  return nullptr;
}

XmlConfigFile::SectionInfo *XmlConfigFile::FindSection(const char *section) const {
  for (FileInfo *f = files.Head; f != nullptr; f = f->next) {
    // List order decides: if two files hold a section of the same name, the one in the earlier
    // file hides the other from getters and setters.
    SectionInfo *s = f->FindSection(section);
    if (s != nullptr) return s;
  }
  return nullptr;
}

XmlConfigFile::SectionInfo *XmlConfigFile::GetOrCreateSection(const char *section) {
  // All files are searched first, so setting a value in a section that came from an import changes
  // it there, and Save writes it back to that file.
  SectionInfo *s = FindSection(section);
  if (s != nullptr) return s;
  // With no file in the store, a main file without a name is made to hold the section; Save names
  // it if given a file name.
  if (files.Count == 0) files.AddTail(new FileInfo);
  return files.Head->GetOrCreateSection(section);
}

bool XmlConfigFile::HasSection(const char *section) const { return FindSection(section) != nullptr; }

bool XmlConfigFile::HasParameter(const char *section, const char *parameter) const {
  const SectionInfo *s = FindSection(section);
  return s != nullptr && s->FindParameter(parameter) != nullptr;
}

ParameterValue *XmlConfigFile::FindValue(const char *section, const char *parameter,
                                         uint32_t type) const {
  const SectionInfo *s = FindSection(section);
  if (s == nullptr) return nullptr;
  const ParameterInfo *p = s->FindParameter(parameter);
  // An absent value and a value of another type look alike to the caller: GetInteger on a stored
  // double gives the default, not a rounded number.
  if (p == nullptr || p->value == nullptr || p->value->type != type) return nullptr;
  return p->value;
}

const char *XmlConfigFile::GetString(const char *section, const char *parameter,
                                     const char *defaultText) const {
  const ParameterValue *value = FindValue(section, parameter, PARAMETER_TYPE_STRING);
  return value != nullptr ? reinterpret_cast<const char *>(ValueData(value)) : defaultText;
}

int XmlConfigFile::GetInteger(const char *section, const char *parameter, int defaultValue) const {
  const ParameterValue *value = FindValue(section, parameter, PARAMETER_TYPE_INTEGER);
  if (value == nullptr) return defaultValue;
  int number;
  std::memcpy(&number, ValueData(value), sizeof number);
  return number;
}

bool XmlConfigFile::GetBool(const char *section, const char *parameter, bool defaultValue) const {
  const ParameterValue *value = FindValue(section, parameter, PARAMETER_TYPE_BOOL);
  return value != nullptr ? ValueData(value)[0] != 0 : defaultValue;
}

double XmlConfigFile::GetDouble(const char *section, const char *parameter,
                                double defaultValue) const {
  const ParameterValue *value = FindValue(section, parameter, PARAMETER_TYPE_DOUBLE);
  if (value == nullptr) return defaultValue;
  double number;
  std::memcpy(&number, ValueData(value), sizeof number);
  return number;
}

bool XmlConfigFile::GetTriplet(const char *section, const char *parameter, int *first,
                               int *second, int *third) const {
  const ParameterValue *value = FindValue(section, parameter, PARAMETER_TYPE_TRIPLET);
  if (value == nullptr) return false;
  int *outputs[3] = {first, second, third};
  for (int i = 0; i < 3; ++i) {
    // The three ints lie one after another; with 4-byte ints the third is read from offset 8. An
    // output passed as null is skipped.
    if (outputs[i] != nullptr) std::memcpy(outputs[i], ValueData(value) + i * sizeof(int), sizeof(int));
  }
  return true;
}

bool XmlConfigFile::GetArray(const char *section, const char *parameter, int capacity,
                             int *values) const {
  const ParameterValue *value = FindValue(section, parameter, PARAMETER_TYPE_ARRAY);
  if (value == nullptr) return false;
  // With no room to fill, the call still tells whether an array is stored. The test also keeps a
  // negative capacity from becoming a huge size_t below.
  if (values == nullptr || capacity <= 0) return true;
  const size_t room = static_cast<size_t>(capacity);
  // The size counts elements here, not bytes. With 2 stored and a capacity of 4, count is 2: all 4
  // entries are zeroed, then 2 are copied, leaving the last two 0. With 5 stored and a capacity of
  // 3, only 3 are copied and nothing is zeroed.
  const size_t count = value->size < room ? value->size : room;
  if (count < room) std::memset(values, 0, room * sizeof(int));
  std::memcpy(values, ValueData(value), count * sizeof(int));
  return true;
}

bool XmlConfigFile::GetStringList(const char *section, const char *parameter, Array<char *> &list,
                                  bool append) const {
  // A list has no type of its own: it is stored as one encoded string, so any string value is
  // accepted and decoded.
  const ParameterValue *value = FindValue(section, parameter, PARAMETER_TYPE_STRING);
  if (value == nullptr) return false;
  if (!append) list.Clear();
  ValueStringListDecode(reinterpret_cast<const char *>(ValueData(value)), list);
  return true;
}

// The setters' common step: a new value replaces an existing one in place, leaving the section's
// modified mark as it is; a new parameter is appended and marks the section.
void XmlConfigFile::StoreValue(const char *section, const char *parameter, ParameterValue *value) {
  SectionInfo *s = GetOrCreateSection(section);
  ParameterInfo *p = s->FindParameter(parameter);
  if (p != nullptr) {
    ValueFree(p->value);
    p->value = value;
  } else {
    s->SetParameter(parameter, value);
  }
}

void XmlConfigFile::SetString(const char *section, const char *parameter, const char *text) {
  // The new value is built before StoreValue frees the old one, so text may be the pointer
  // GetString returned for this same parameter.
  StoreValue(section, parameter, CreateValue(PARAMETER_TYPE_STRING, text));
}

void XmlConfigFile::SetInteger(const char *section, const char *parameter, int value) {
  StoreValue(section, parameter, CreateValue(PARAMETER_TYPE_INTEGER, value));
}

void XmlConfigFile::SetBool(const char *section, const char *parameter, bool value) {
  StoreValue(section, parameter, CreateValue(PARAMETER_TYPE_BOOL, value ? 1 : 0));
}

void XmlConfigFile::SetDouble(const char *section, const char *parameter, double value) {
  StoreValue(section, parameter, CreateValue(PARAMETER_TYPE_DOUBLE, value));
}

void XmlConfigFile::SetTriplet(const char *section, const char *parameter, int first, int second,
                               int third) {
  StoreValue(section, parameter, CreateValue(PARAMETER_TYPE_TRIPLET, first, second, third));
}

void XmlConfigFile::SetArray(const char *section, const char *parameter, int count,
                             const int *values) {
  StoreValue(section, parameter, CreateValue(PARAMETER_TYPE_ARRAY, count, values));
}

void XmlConfigFile::SetStringList(const char *section, const char *parameter,
                                  const Array<char *> &list) {
  char *text = ValueStringListEncode(list);
  StoreValue(section, parameter, CreateValue(PARAMETER_TYPE_STRING, text));
  // The stored value does not use this buffer, so the encoded text is released once the value has
  // been made.
  std::free(text);
}

void XmlConfigFile::SetBinary(const char *section, const char *parameter, const void *bytes,
                              int count) {
  // The pointer comes before the count, the reverse of the array case above.
  StoreValue(section, parameter, CreateValue(PARAMETER_TYPE_BINARY, bytes, count));
}

void XmlConfigFile::RemoveParameter(const char *section, const char *parameter) {
  SectionInfo *s = FindSection(section);
  if (s != nullptr) s->RemoveParameter(parameter);
}

void XmlConfigFile::RemoveSection(const char *section) {
  // A file entry given no name drops all its sections; an absent name here must match nothing.
  if (section == nullptr) return;
  for (FileInfo *f = files.Head; f != nullptr; f = f->next) f->RemoveSection(section);
}

void XmlConfigFile::GetSectionNames(Array<char *> &names) const {
  names.Clear();
  for (const FileInfo *f = files.Head; f != nullptr; f = f->next) f->GetSectionNames(names);
}

void XmlConfigFile::GetParameterNames(const char *section, Array<char *> &names) const {
  // Emptied before the lookup, so an unknown section gives an empty list rather than old names.
  // For the same reason section must not point to a text held in names.
  names.Clear();
  const SectionInfo *s = FindSection(section);
  if (s != nullptr) s->GetParameterNames(names);
}

void XmlConfigFile::GetParameterTexts(const char *section, Array<char *> &texts) const {
  texts.Clear();
  const SectionInfo *s = FindSection(section);
  if (s != nullptr) s->GetParameterTexts(texts);
}
