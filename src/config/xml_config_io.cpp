// XmlConfigFile: reading files with their imports, and writing every file of the store back.
#include <tinyxml2.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "config/xml_config_file.h"
#include "config/xml_config_names.h"
#include "util/str.h"

namespace {

// Reads one "section" element into the store: into the first section of that name in any file,
// else into a new section of the file being read.
void XmlConfigReadSection(XmlConfigFile &store, XmlConfigFile::FileInfo *file,
                          const tinyxml2::XMLElement *element) {
  const char *name = element->Attribute("name");
  XmlConfigFile::SectionInfo *section = store.FindSection(name);
  if (section == nullptr) {
    section = file->GetOrCreateSection(name);
    section->line = element->GetLineNum();
  }
  for (const tinyxml2::XMLElement *param = element->FirstChildElement(); param != nullptr;
       param = param->NextSiblingElement()) {
    if (!XmlConfigNameMatch(param->Name(), "param")) continue;
    // The text content counts only when it is the first child (a comment before it hides it).
    const char *text = param->Attribute("value");
    const tinyxml2::XMLNode *child = param->FirstChild();
    if (text == nullptr && child != nullptr && child->ToText() != nullptr) text = child->Value();
    XmlConfigFile::ParameterInfo *stored =
        section->SetParameter(param->Attribute("name"), ValueFromText(param->Attribute("type"), text));
    // Kept for the settings check, which names the line of a value it cannot use.
    stored->origin = file;
    stored->line = param->GetLineNum();
  }
}

// A document with the declaration and an empty root of the current version; returns the root.
tinyxml2::XMLElement *XmlConfigDocumentStart(tinyxml2::XMLDocument &document) {
  document.InsertEndChild(document.NewDeclaration("xml version=\"1.0\" standalone=\"yes\""));
  tinyxml2::XMLElement *root = document.NewElement("XmlConfigFile");
  root->SetAttribute("version", 2);
  document.InsertEndChild(root);
  return root;
}

void XmlConfigDocumentSave(tinyxml2::XMLDocument &document, const char *fileName) {
  if (fileName == nullptr || fileName[0] == '\0') return;
  document.SaveFile(fileName);
}

// What is wrong with a file the parser refused, in words an operator can act on.
const char *XmlConfigParseFault(tinyxml2::XMLError error) {
  switch (error) {
    case tinyxml2::XML_ERROR_FILE_READ_ERROR: return "cannot be read";
    case tinyxml2::XML_ERROR_EMPTY_DOCUMENT: return "the file holds no XML";
    case tinyxml2::XML_ERROR_PARSING_ELEMENT: return "an element is not well formed";
    case tinyxml2::XML_ERROR_PARSING_ATTRIBUTE: return "an attribute is not well formed";
    case tinyxml2::XML_ERROR_PARSING_TEXT: return "a text is not well formed";
    case tinyxml2::XML_ERROR_PARSING_CDATA: return "a CDATA section is not well formed";
    case tinyxml2::XML_ERROR_PARSING_COMMENT: return "a comment is not well formed";
    case tinyxml2::XML_ERROR_PARSING_DECLARATION: return "the declaration is not well formed";
    case tinyxml2::XML_ERROR_PARSING_UNKNOWN: return "a markup is not well formed";
    case tinyxml2::XML_ERROR_MISMATCHED_ELEMENT: return "an element is closed by a wrong end tag";
    default: return "not well-formed XML";
  }
}

}  // namespace

void XmlConfigFile::LoadFailed(const char *fileName, int status, int line, const char *what) {
  // The first broken file is the one to mend; a missing import is not a fault at all.
  if (outcome.status == XML_CONFIG_BROKEN) return;
  if (status == XML_CONFIG_MISSING && importDepth != 0) return;
  outcome.status = status;
  std::snprintf(outcome.file, sizeof outcome.file, "%s", fileName);
  outcome.line = line;
  outcome.what = what;
}

bool XmlConfigFile::Load(const char *fileName) {
  if (importDepth == 0) {
    Clear();
    outcome = LoadOutcome();
  }
  FileInfo *file = FindFile(fileName);
  if (file == nullptr) {
    file = new FileInfo;
    file->name = XmlConfigNameCopy(fileName);
    files.AddTail(file);
  }
  // A file that imports itself, directly or through others, ends the cycle here.
  if (file->loading || fileName == nullptr) return false;

  // Opened here rather than by the parser, which reports every failure to open as a missing
  // file: one that is there but unreadable must not pass for absent.
  FILE *input = std::fopen(fileName, "rb");
  if (input == nullptr) {
    const bool missing = errno == ENOENT;
    LoadFailed(fileName, missing ? XML_CONFIG_MISSING : XML_CONFIG_BROKEN, 0,
               missing ? "" : "cannot be opened");
    return false;
  }
  tinyxml2::XMLDocument document;
  const tinyxml2::XMLError parsed = document.LoadFile(input);
  std::fclose(input);
  if (parsed != tinyxml2::XML_SUCCESS) {
    LoadFailed(fileName, XML_CONFIG_BROKEN, document.ErrorLineNum(), XmlConfigParseFault(parsed));
    return false;
  }
  const tinyxml2::XMLElement *root = document.FirstChildElement("XmlConfigFile");
  if (root == nullptr) {
    LoadFailed(fileName, XML_CONFIG_BROKEN, 0, "no XmlConfigFile root element");
    return false;
  }
  const char *version = root->Attribute("version");
  const int number = version != nullptr ? StrToInteger(version, nullptr) : 0;
  if (number != 1 && number != 2) {
    LoadFailed(fileName, XML_CONFIG_BROKEN, root->GetLineNum(), "the version is not 1 or 2");
    return false;
  }

  file->loading = true;
  for (const tinyxml2::XMLElement *element = root->FirstChildElement(); element != nullptr;
       element = element->NextSiblingElement()) {
    if (XmlConfigNameMatch(element->Name(), "section") && element->Attribute("name") != nullptr) {
      XmlConfigReadSection(*this, file, element);
    } else if (XmlConfigNameMatch(element->Name(), "import") &&
               element->Attribute("file") != nullptr) {
      // The imported sections enter the store before the elements that follow.
      ++importDepth;
      Load(element->Attribute("file"));
      --importDepth;
    }
  }
  file->loading = false;
  for (FileInfo *f = files.Head; f != nullptr; f = f->next) f->ClearModified();
  return true;
}

void XmlConfigFile::Save(const char *fileName) {
  if (files.Count == 0) {
    if (fileName == nullptr) return;
    FileInfo *file = new FileInfo;
    file->name = XmlConfigNameCopy(fileName);
    files.AddTail(file);
  }
  FileInfo *main = files.Head;
  if ((main->name == nullptr || main->name[0] == '\0') && fileName != nullptr) {
    std::free(main->name);
    main->name = XmlConfigNameCopy(fileName);
  }

  tinyxml2::XMLDocument document;
  tinyxml2::XMLElement *root = XmlConfigDocumentStart(document);
  for (const FileInfo *file = main->next; file != nullptr; file = file->next) {
    tinyxml2::XMLElement *import = document.NewElement("import");
    import->SetAttribute("file", file->name != nullptr ? file->name : "");
    root->InsertEndChild(import);
    tinyxml2::XMLDocument imported;
    file->WriteXml(XmlConfigDocumentStart(imported));
    XmlConfigDocumentSave(imported, file->name);
  }
  main->WriteXml(root);
  XmlConfigDocumentSave(document, main->name);
}
