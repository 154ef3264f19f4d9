// The store's file, section and parameter entries: lookups, changes, listings and XML writing.
#include <tinyxml2.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "config/xml_config_file.h"
#include "config/xml_config_names.h"
#include "util/str.h"

// Holds the working parts of the store's three levels: a file entry owns a list of sections, and a
// section owns a list of parameters, each a name with a typed value. Lookups walk a list and
// return the first match; setting or creating looks up first, so a name already present is reused.
// Writing passes a parent XML element down from file to section. Names are strdup copies made by
// XmlConfigNameCopy, which the destructors release with free. Modified marks sit on sections
// alone, and a file's answer is derived from them.
char *XmlConfigNameCopy(const char *name) {
  if (name == nullptr) return nullptr;
  char *copy = strdup(name);
  if (copy == nullptr) throw std::bad_alloc();
  return copy;
}

bool XmlConfigNameMatch(const char *a, const char *b) { return StrCompareNoCase(a, b) == 0; }

XmlConfigFile::ParameterInfo::~ParameterInfo() {
  std::free(name);
  ValueFree(value);
}

// Ignores case as XmlConfigNameMatch does, so names that order as equal are the ones a lookup
// treats as the same.
int XmlConfigFile::ParameterList::Compare(const ParameterInfo *a, const ParameterInfo *b) const {
  return StrCompareNoCase(a->name, b->name);
}

int XmlConfigFile::SectionList::Compare(const SectionInfo *a, const SectionInfo *b) const {
  return StrCompareNoCase(a->name, b->name);
}

int XmlConfigFile::FileList::Compare(const FileInfo *a, const FileInfo *b) const {
  return StrCompareNoCase(a->name, b->name);
}

XmlConfigFile::SectionInfo::~SectionInfo() { std::free(name); }

XmlConfigFile::ParameterInfo *XmlConfigFile::SectionInfo::FindParameter(const char *parameter) const {
  for (ParameterInfo *p = parameters.Head; p != nullptr; p = p->next) {
    if (XmlConfigNameMatch(p->name, parameter)) return p;
  }
  return nullptr;
}

XmlConfigFile::ParameterInfo *XmlConfigFile::SectionInfo::SetParameter(const char *parameter,
                                                                      ParameterValue *value) {
  ParameterInfo *p = FindParameter(parameter);
  if (p != nullptr) {
    // The old value is freed before the new one is stored, so value must not be the pointer
    // already held here.
    ValueFree(p->value);
    p->value = value;
    // XmlConfigReadSection fills in origin and line after this call; otherwise they stay cleared,
    // as the value then comes from no file.
    p->origin = nullptr;
    p->line = 0;
  } else {
    p = new ParameterInfo;
    p->name = XmlConfigNameCopy(parameter);
    p->value = value;
    parameters.AddTail(p);
  }
  modified = true;
  return p;
}

void XmlConfigFile::SectionInfo::RemoveParameter(const char *parameter) {
  for (ParameterInfo *p = parameters.Head; p != nullptr;) {
    // Read before Remove, after which p can no longer be relied on to reach the rest of the list.
    ParameterInfo *next = p->next;
    if (XmlConfigNameMatch(p->name, parameter)) {
      parameters.Remove(p);
      modified = true;
    }
    p = next;
  }
}

void XmlConfigFile::SectionInfo::WriteXml(tinyxml2::XMLElement *parent) const {
  tinyxml2::XMLDocument *document = parent->GetDocument();
  tinyxml2::XMLElement *element = document->NewElement("section");
  element->SetAttribute("name", name != nullptr ? name : "");
  parent->InsertEndChild(element);
  for (const ParameterInfo *p = parameters.Head; p != nullptr; p = p->next) {
    if (p->value == nullptr) continue;  // nothing a reader could make a value of again
    tinyxml2::XMLElement *param = document->NewElement("param");
    param->SetAttribute("type", ValueTypeWord(p->value));
    param->SetAttribute("name", p->name != nullptr ? p->name : "");
    char *text = ValueToText(p->value);
    // A value without text still yields a param element with its type and name. SetText copies the
    // text, so it can be freed at once.
    if (text != nullptr) param->SetText(text);
    std::free(text);
    element->InsertEndChild(param);
  }
}

void XmlConfigFile::SectionInfo::GetParameterNames(Array<char *> &names) const {
  for (const ParameterInfo *p = parameters.Head; p != nullptr; p = p->next) {
    names.Add(p->name != nullptr ? p->name : "");
  }
}

void XmlConfigFile::SectionInfo::GetParameterTexts(Array<char *> &texts) const {
  // Parameters without a value are not skipped as they are in WriteXml: each one adds an entry, so
  // entry i here belongs to entry i of GetParameterNames when both arrays started empty.
  for (const ParameterInfo *p = parameters.Head; p != nullptr; p = p->next) {
    char *text = ValueToText(p->value);
    texts.Add(text != nullptr ? text : "");
    std::free(text);
  }
}

XmlConfigFile::FileInfo::~FileInfo() { std::free(name); }

XmlConfigFile::SectionInfo *XmlConfigFile::FileInfo::FindSection(const char *section) const {
  for (SectionInfo *s = sections.Head; s != nullptr; s = s->next) {
    if (XmlConfigNameMatch(s->name, section)) return s;
  }
  return nullptr;
}

XmlConfigFile::SectionInfo *XmlConfigFile::FileInfo::GetOrCreateSection(const char *section) {
  SectionInfo *s = FindSection(section);
  if (s != nullptr) return s;
  s = new SectionInfo;
  s->owner = this;
  s->name = XmlConfigNameCopy(section);
  sections.AddTail(s);
  return s;
}

void XmlConfigFile::FileInfo::RemoveSection(const char *section) {
  if (section == nullptr) {
    sections.Clear();
    return;
  }
  for (SectionInfo *s = sections.Head; s != nullptr;) {
    SectionInfo *next = s->next;
    if (XmlConfigNameMatch(s->name, section)) sections.Remove(s);
    s = next;
  }
}

bool XmlConfigFile::FileInfo::IsModified() const {
  for (const SectionInfo *s = sections.Head; s != nullptr; s = s->next) {
    if (s->modified) return true;
  }
  return false;
}

// Load calls this on each file after reading, because SetParameter marks sections while they are
// being filled.
void XmlConfigFile::FileInfo::ClearModified() {
  for (SectionInfo *s = sections.Head; s != nullptr; s = s->next) s->modified = false;
}

void XmlConfigFile::FileInfo::WriteXml(tinyxml2::XMLElement *parent) const {
  for (const SectionInfo *s = sections.Head; s != nullptr; s = s->next) s->WriteXml(parent);
}

void XmlConfigFile::FileInfo::GetSectionNames(Array<char *> &names) const {
  for (const SectionInfo *s = sections.Head; s != nullptr; s = s->next) {
    names.Add(s->name != nullptr ? s->name : "");
  }
}
