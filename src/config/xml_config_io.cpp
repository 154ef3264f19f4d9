// XmlConfigFile: reading files with their imports, and writing every file of the store back.
#include <tinyxml2.h>

#include <cstdlib>

#include "config/xml_config_file.h"
#include "config/xml_config_names.h"

namespace {

// Reads one "section" element into the store: into the first section of that name in any file,
// else into a new section of the file being read.
void XmlConfigReadSection(XmlConfigFile &store, XmlConfigFile::FileInfo *file,
                          const tinyxml2::XMLElement *element) {
  const char *name = element->Attribute("name");
  XmlConfigFile::SectionInfo *section = store.FindSection(name);
  if (section == nullptr) section = file->GetOrCreateSection(name);
  for (const tinyxml2::XMLElement *param = element->FirstChildElement(); param != nullptr;
       param = param->NextSiblingElement()) {
    if (!XmlConfigNameMatch(param->Name(), "param")) continue;
    // The text content counts only when it is the first child (a comment before it hides it).
    const char *text = param->Attribute("value");
    const tinyxml2::XMLNode *child = param->FirstChild();
    if (text == nullptr && child != nullptr && child->ToText() != nullptr) text = child->Value();
    section->SetParameter(param->Attribute("name"), ValueFromText(param->Attribute("type"), text));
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

}  // namespace

bool XmlConfigFile::Load(const char *fileName) {
  if (importDepth == 0) Clear();
  FileInfo *file = FindFile(fileName);
  if (file == nullptr) {
    file = new FileInfo;
    file->name = XmlConfigNameCopy(fileName);
    files.AddTail(file);
  }
  // A file that imports itself, directly or through others, ends the cycle here.
  if (file->loading || fileName == nullptr) return false;

  tinyxml2::XMLDocument document;
  if (document.LoadFile(fileName) != tinyxml2::XML_SUCCESS) return false;
  const tinyxml2::XMLElement *root = document.FirstChildElement("XmlConfigFile");
  if (root == nullptr) return false;
  const char *version = root->Attribute("version");
  const int number = version != nullptr ? ValueTextToInteger(version, nullptr) : 0;
  if (number != 1 && number != 2) return false;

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
