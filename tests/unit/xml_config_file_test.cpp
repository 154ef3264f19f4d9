// XmlConfigFile: the loader's rules, imports and where their sections go, typed getters and
// setters, listings and what Save writes. Every file lives in a fresh temporary folder.
#include "config/xml_config_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

// Writes small XML files, loads them into an XmlConfigFile and checks what its lookups return,
// then saves and reads the result back. Write takes a whole file as text and WriteStore wraps a
// body in a valid version-2 root; both return the path to load. Some tests skip the file and fill
// an empty store through the setters. Lookups go across all files a store has read, but each
// section keeps an owner, the file it is saved to. Each test gets its own fixture, and so its own
// folder.
class XmlConfigFileTest : public ::testing::Test {
 protected:
  // Without a folder the test stops here, before it writes files to some other place.
  void SetUp() override {
    ASSERT_FALSE(folder.Path().empty());
  }

  std::string Path(const std::string &name) const { return folder / name; }

  // The stream is a temporary that closes at the end of its statement, so the content is on disk
  // before the path is returned. An existing file of that name is replaced, which LoaderRules
  // relies on.
  std::string Write(const std::string &name, const std::string &content) const {
    std::ofstream(Path(name)) << content;
    return Path(name);
  }

  std::string Read(const std::string &name) const { return tolvane_test::FileText(Path(name)); }

  // A version-2 file whose root holds body.
  std::string WriteStore(const std::string &name, const std::string &body) const {
    // The body goes in as it is, so callers must give well-formed XML.
    return Write(name, "<XmlConfigFile version=\"2\">" + body + "</XmlConfigFile>");
  }

  tolvane_test::TempFolder folder{"xml_config"};
};

// Copies the items into strings, which compare by content and stay valid when the list is filled
// again.
std::vector<std::string> ItemsOf(const Array<char *> &list) {
  std::vector<std::string> items;
  for (int32_t i = 0; i < list.Count; ++i) items.push_back(list.GetString(i));
  return items;
}

TEST_F(XmlConfigFileTest, LoaderRules) {
  const std::string param = "<section name=\"s\"><param name=\"p\" type=\"integer\">5</param></section>";
  // Two results are kept apart: loaded says whether the file was accepted, and value shows what
  // became of the parameter. A file can load and still give the default -1, when a name attribute
  // is misspelt or the type is not integer. The row with a comment before the text gives 0 and not
  // -1: the parameter exists as an integer, but its text counts as missing.
  const struct {
    const char *what;
    std::string content;
    bool loaded;
    int value;  // GetInteger("s", "p", -1)
  } cases[] = {
      {"declaration and version 2",
       "<?xml version=\"1.0\" standalone=\"yes\"?><XmlConfigFile version=\"2\">" + param +
           "</XmlConfigFile>",
       true, 5},
      {"no declaration, version 1", "<XmlConfigFile version=\"1\">" + param + "</XmlConfigFile>",
       true, 5},
      {"version 3", "<XmlConfigFile version=\"3\">" + param + "</XmlConfigFile>", false, -1},
      {"no version", "<XmlConfigFile>" + param + "</XmlConfigFile>", false, -1},
      {"version not a number", "<XmlConfigFile version=\"two\">" + param + "</XmlConfigFile>",
       false, -1},
      {"attribute Version", "<XmlConfigFile Version=\"2\">" + param + "</XmlConfigFile>", false,
       -1},
      {"root in lower case", "<xmlconfigfile version=\"2\">" + param + "</xmlconfigfile>", false,
       -1},
      {"not XML", "version=2 s.p=5", false, -1},
      {"unclosed root", "<XmlConfigFile version=\"2\">" + param, false, -1},
      {"element names in capitals",
       "<XmlConfigFile version=\"2\"><SECTION name=\"s\"><Param name=\"p\" "
       "type=\"integer\">5</Param></SECTION></XmlConfigFile>",
       true, 5},
      {"section attribute Name",
       "<XmlConfigFile version=\"2\"><section Name=\"s\"><param name=\"p\" "
       "type=\"integer\">5</param></section></XmlConfigFile>",
       true, -1},
      {"param attribute Name",
       "<XmlConfigFile version=\"2\"><section name=\"s\"><param Name=\"p\" "
       "type=\"integer\">5</param></section></XmlConfigFile>",
       true, -1},
      {"names ignore case on lookup",
       "<XmlConfigFile version=\"2\"><section name=\"S\"><param name=\"P\" "
       "type=\"integer\">5</param></section></XmlConfigFile>",
       true, 5},
      {"type word Integer",
       "<XmlConfigFile version=\"2\"><section name=\"s\"><param name=\"p\" "
       "type=\"Integer\">5</param></section></XmlConfigFile>",
       true, 5},
      {"value attribute beats the text",
       "<XmlConfigFile version=\"2\"><section name=\"s\"><param name=\"p\" type=\"integer\" "
       "value=\"7\">5</param></section></XmlConfigFile>",
       true, 7},
      {"text after a comment is not the text",
       "<XmlConfigFile version=\"2\"><section name=\"s\"><param name=\"p\" "
       "type=\"integer\"><!-- c -->5</param></section></XmlConfigFile>",
       true, 0},
      {"comments, text and other elements are ignored",
       "<XmlConfigFile version=\"2\"><!-- c -->stray<other/><section name=\"s\">x<value/>"
       "<param name=\"p\" type=\"integer\">5</param></section></XmlConfigFile>",
       true, 5},
      {"root found after other top-level elements",
       "<other/><XmlConfigFile version=\"2\">" + param + "</XmlConfigFile>", true, 5},
      {"string 5 is not an integer",
       "<XmlConfigFile version=\"2\"><section name=\"s\"><param name=\"p\" "
       "type=\"string\">5</param></section></XmlConfigFile>",
       true, -1},
      {"unknown type word",
       "<XmlConfigFile version=\"2\"><section name=\"s\"><param name=\"p\" "
       "type=\"number\">5</param></section></XmlConfigFile>",
       true, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = Write("case.xml", c.content);
    // A new store for each row, so no value from an earlier file can answer the lookup.
    XmlConfigFile store;
    EXPECT_EQ(store.Load(file.c_str()), c.loaded);
    EXPECT_EQ(store.GetInteger("s", "p", -1), c.value);
    // The depth belongs to the class, not to one store. A failed load must bring it back to 0 as
    // well, or the count would carry over into later loads.
    EXPECT_EQ(XmlConfigFile::importDepth, 0);
  }
}

TEST_F(XmlConfigFileTest, FailedLoadLeavesOnlyTheEmptyEntryOfTheFile) {
  XmlConfigFile store;
  // A good load comes first, so that the failed one has something to throw away.
  ASSERT_TRUE(store.Load(WriteStore("good.xml", "<section name=\"s\"><param name=\"p\" "
                                                "type=\"integer\">5</param></section>")
                             .c_str()));
  const std::string missing = Path("missing.xml");
  EXPECT_FALSE(store.Load(missing.c_str()));
  EXPECT_EQ(store.GetInteger("s", "p", 42), 42);
  EXPECT_FALSE(store.HasSection("s"));
  // A null name asks for the main file.
  XmlConfigFile::FileInfo *file = store.FindFile(nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file->name, missing.c_str());
  EXPECT_EQ(file->sections.Count, 0);
  EXPECT_EQ(file->next, nullptr);
}

TEST_F(XmlConfigFileTest, ParametersWithoutValueOrName) {
  // Four odd cases in one section: a triplet text that does not parse, a parameter without a type,
  // one without a name, and a normal one at the end to show that reading goes on.
  const std::string file = WriteStore(
      "odd.xml",
      "<section name=\"s\"><param name=\"bad\" type=\"triplet\">1;2;3</param>"
      "<param name=\"untyped\">5</param><param type=\"integer\">9</param>"
      "<param name=\"ok\" type=\"integer\">1</param></section>");
  XmlConfigFile store;
  ASSERT_TRUE(store.Load(file.c_str()));
  for (const char *name : {"bad", "untyped"}) {
    // A parameter whose value could not be read still exists by name, while every getter treats it
    // as having no value and gives the default.
    EXPECT_TRUE(store.HasParameter("s", name)) << name;
    EXPECT_EQ(store.GetInteger("s", name, -1), -1) << name;
    EXPECT_EQ(store.GetString("s", name, nullptr), nullptr) << name;
    EXPECT_FALSE(store.GetTriplet("s", name, nullptr, nullptr, nullptr)) << name;
  }
  Array<char *> list;
  store.GetParameterNames("s", list);
  EXPECT_EQ(ItemsOf(list), (std::vector<std::string>{"bad", "untyped", "", "ok"}));
  // The list still holds the names; the call replaces them rather than adding to them.
  store.GetParameterTexts("s", list);
  // Parameters without a value give an empty text instead of being skipped, so both lists match
  // index by index.
  EXPECT_EQ(ItemsOf(list), (std::vector<std::string>{"", "", "9", "1"}));
  EXPECT_FALSE(store.HasParameter("s", ""));  // the nameless parameter is found by no lookup

  // Save leaves out the parameters without a value and writes the nameless one with name "".
  store.Save(nullptr);
  // Save without a name writes to the file that was loaded, and does so although no setter was
  // called.
  const std::string saved = Read("odd.xml");
  EXPECT_EQ(saved.find("bad"), std::string::npos);
  EXPECT_EQ(saved.find("untyped"), std::string::npos);
  EXPECT_NE(saved.find("<param type=\"integer\" name=\"\">9</param>"), std::string::npos) << saved;

  // Read back, that parameter has the empty name, which is a name like any other.
  XmlConfigFile back;
  ASSERT_TRUE(back.Load(file.c_str()));
  // Saving has turned a missing name into an empty one, so the lookup that failed before now finds
  // the 9.
  EXPECT_EQ(back.GetInteger("s", "", -1), 9);
}

TEST_F(XmlConfigFileTest, RepeatedSectionsAndParametersMerge) {
  const std::string file = WriteStore(
      "twice.xml",
      "<section name=\"s\"><param name=\"a\" type=\"integer\">1</param>"
      "<param name=\"b\" type=\"integer\">2</param></section>"
      "<section name=\"other\"/>"
      "<section name=\"S\"><param name=\"A\" type=\"integer\">3</param>"
      "<param name=\"c\" type=\"integer\">4</param></section>");
  XmlConfigFile store;
  ASSERT_TRUE(store.Load(file.c_str()));
  Array<char *> list;
  store.GetSectionNames(list);
  // Sections whose names differ only in case become one, which keeps the spelling and place of the
  // first.
  EXPECT_EQ(ItemsOf(list), (std::vector<std::string>{"s", "other"}));
  store.GetParameterNames("s", list);
  EXPECT_EQ(ItemsOf(list), (std::vector<std::string>{"a", "b", "c"}));
  // The second value replaces the first, while the parameter keeps its place and its spelling "a"
  // in the list above.
  EXPECT_EQ(store.GetInteger("s", "a", -1), 3);
  EXPECT_FALSE(store.FindSection("s")->modified);  // a successful load clears every mark
}

TEST_F(XmlConfigFileTest, ImportedSectionsStayWithTheirFileWhenSaved) {
  const std::string inc = WriteStore(
      "inc.xml", "<section name=\"shared\"><param name=\"a\" type=\"integer\">1</param></section>"
                 "<section name=\"only\"><param name=\"x\" type=\"integer\">7</param></section>");
  // The section "Shared" comes after the import and matches a section of the imported file, so its
  // two parameters join that one instead of making a new section here.
  const std::string main = WriteStore(
      "main.xml", "<section name=\"first\"><param name=\"z\" type=\"integer\">0</param></section>"
                  "<import file=\"" + inc + "\"/>"
                  "<section name=\"Shared\"><param name=\"b\" type=\"integer\">2</param>"
                  "<param name=\"a\" type=\"integer\">10</param></section>");
  XmlConfigFile store;
  ASSERT_TRUE(store.Load(main.c_str()));
  EXPECT_EQ(store.GetInteger("shared", "a", -1), 10);  // the later value wins
  EXPECT_EQ(store.GetInteger("shared", "b", -1), 2);
  // The section stays with the file that had it first, even though the main file changed it.
  EXPECT_STREQ(store.FindSection("shared")->owner->name, inc.c_str());
  EXPECT_STREQ(store.FindSection("first")->owner->name, main.c_str());

  // A new section from a setter goes to the main file; the given name does not rename the store.
  store.SetInteger("added", "n", 3);
  EXPECT_STREQ(store.FindSection("added")->owner->name, main.c_str());
  // One call writes both files, each under its own name. The name given here would count only for
  // a store whose main file has none.
  store.Save(Path("elsewhere.xml").c_str());
  EXPECT_FALSE(std::filesystem::exists(Path("elsewhere.xml")));

  const std::string mainText = Read("main.xml");
  const size_t import = mainText.find("<import file=\"" + inc + "\"/>");
  ASSERT_NE(import, std::string::npos) << mainText;
  // Imports are written ahead of the sections, although this one was read after "first".
  EXPECT_LT(import, mainText.find("<section"));
  // The merged section has left the main file for good; it is now reached only through the import.
  EXPECT_EQ(mainText.find("shared"), std::string::npos) << mainText;

  // Reads the imported file alone, which shows that the main file's values for a and b were
  // written there, while "added" was not.
  XmlConfigFile incOnly;
  ASSERT_TRUE(incOnly.Load(inc.c_str()));
  EXPECT_EQ(incOnly.GetInteger("shared", "b", -1), 2);
  EXPECT_EQ(incOnly.GetInteger("shared", "a", -1), 10);
  EXPECT_EQ(incOnly.GetInteger("only", "x", -1), 7);
  EXPECT_FALSE(incOnly.HasSection("added"));

  // Reads the main file again, which needs both saved files to give the full set of values.
  XmlConfigFile again;
  ASSERT_TRUE(again.Load(main.c_str()));
  EXPECT_EQ(again.GetInteger("added", "n", -1), 3);
  EXPECT_EQ(again.GetInteger("shared", "a", -1), 10);
  EXPECT_EQ(again.GetInteger("first", "z", -1), 0);
}

TEST_F(XmlConfigFileTest, ImportsAreReadInPlaceAndFailuresIgnored) {
  const std::string inc = WriteStore(
      "inc.xml", "<section name=\"s\"><param name=\"p\" type=\"integer\">2</param></section>");
  // The main file sets p to 1 before any import. The first import, in capitals, names a missing
  // file; the second has its attribute misspelt; the third is right and sets p to 2.
  const std::string main = WriteStore(
      "main.xml",
      "<section name=\"s\"><param name=\"p\" type=\"integer\">1</param></section>"
      "<IMPORT file=\"" + Path("missing.xml") + "\"/><import File=\"" + inc + "\"/>"
      "<import file=\"" + inc + "\"/>"
      "<section name=\"t\"><param name=\"q\" type=\"integer\">3</param></section>");
  XmlConfigFile store;
  ASSERT_TRUE(store.Load(main.c_str()));
  EXPECT_EQ(store.GetInteger("s", "p", -1), 2);  // the import comes after the main file's value
  EXPECT_EQ(store.GetInteger("t", "q", -1), 3);  // reading goes on after a failed import
  // The entry exists only because the capital IMPORT was taken as an import and its file was
  // tried. A failed one leaves an empty entry behind.
  XmlConfigFile::FileInfo *missing = store.FindFile(Path("MISSING.xml").c_str());
  ASSERT_NE(missing, nullptr);  // file names match ignoring case
  EXPECT_EQ(missing->sections.Count, 0);
  EXPECT_EQ(XmlConfigFile::importDepth, 0);
}

TEST_F(XmlConfigFileTest, ImportCyclesStop) {
  const std::string a = Path("a.xml");
  const std::string b = Path("b.xml");
  // Each file imports itself and the other, so both the direct and the roundabout cycle are met,
  // from whichever file the load starts.
  WriteStore("a.xml", "<import file=\"" + a + "\"/><import file=\"" + b + "\"/>"
                      "<section name=\"sa\"><param name=\"p\" type=\"integer\">1</param></section>");
  WriteStore("b.xml", "<import file=\"" + a + "\"/>"
                      "<section name=\"sb\"><param name=\"p\" type=\"integer\">2</param></section>"
                      "<import file=\"" + b + "\"/>");
  XmlConfigFile store;
  ASSERT_TRUE(store.Load(a.c_str()));
  EXPECT_EQ(store.GetInteger("sa", "p", -1), 1);
  EXPECT_EQ(store.GetInteger("sb", "p", -1), 2);
  // Sections reached through a cycle still belong to the file they stand in.
  EXPECT_STREQ(store.FindSection("sb")->owner->name, b.c_str());
  EXPECT_EQ(XmlConfigFile::importDepth, 0);

  // Loaded again, the store is emptied first and reads the same.
  ASSERT_TRUE(store.Load(b.c_str()));
  Array<char *> names;
  store.GetSectionNames(names);
  // The main file is now b.xml, and its section is listed first although its import of a.xml
  // stands before it.
  EXPECT_EQ(ItemsOf(names), (std::vector<std::string>{"sb", "sa"}));

  // Saved, every import stands in the main file and none in the imported one; both read back.
  store.Save(nullptr);
  EXPECT_NE(Read("b.xml").find("<import file=\"" + a + "\"/>"), std::string::npos) << Read("b.xml");
  // The imported file loses its import lines on saving, so after this only b.xml leads to both
  // sections.
  EXPECT_EQ(Read("a.xml").find("import"), std::string::npos) << Read("a.xml");
  XmlConfigFile back;
  ASSERT_TRUE(back.Load(b.c_str()));
  EXPECT_EQ(back.GetInteger("sa", "p", -1), 1);
  EXPECT_EQ(back.GetInteger("sb", "p", -1), 2);
}

TEST_F(XmlConfigFileTest, TypedGettersNeverConvert) {
  // No file is loaded here; the setters work on an empty store and create what they need.
  XmlConfigFile store;
  store.SetString("s", "str", "5");
  store.SetInteger("s", "int", 5);
  store.SetBool("s", "bool", true);
  store.SetDouble("s", "double", 0.5);
  store.SetTriplet("s", "triplet", 1, 2, 3);
  EXPECT_STREQ(store.GetString("s", "str", nullptr), "5");
  EXPECT_EQ(store.GetInteger("s", "str", -1), -1);
  EXPECT_EQ(store.GetInteger("s", "int", -1), 5);
  // Wrapping the text in a string makes this compare the characters and not two pointers.
  EXPECT_EQ(store.GetString("s", "int", "dflt"), std::string("dflt"));
  EXPECT_TRUE(store.GetBool("s", "bool", false));
  // The integer 5 is not taken as true: the type differs, so the default false comes back.
  EXPECT_FALSE(store.GetBool("s", "int", false));
  EXPECT_EQ(store.GetDouble("s", "double", -1), 0.5);
  EXPECT_EQ(store.GetDouble("s", "int", -1), -1);
  EXPECT_EQ(store.GetInteger("missing", "int", -1), -1);

  int second = 0;
  // Outputs the caller does not want may be null; the others are still filled.
  EXPECT_TRUE(store.GetTriplet("s", "triplet", nullptr, &second, nullptr));
  EXPECT_EQ(second, 2);
  int first = -9, third = -9;
  EXPECT_FALSE(store.GetTriplet("s", "int", &first, &second, &third));
  // On failure the outputs keep what the caller had in them.
  EXPECT_EQ(first, -9);
}

TEST_F(XmlConfigFileTest, GetArrayCapacities) {
  XmlConfigFile store;
  const int elements[] = {4, -2, 17};
  store.SetArray("s", "a", 3, elements);
  store.SetInteger("s", "i", 1);
  // With three stored elements, capacity 5 copies 4, -2 and 17 and fills the other two entries
  // with 0. Capacity 2 copies the first two and still counts as found, so true does not mean that
  // the whole array fitted. Capacity 0 only tells that the array exists. A wrong type or an
  // unknown name returns false and writes nothing.
  const struct {
    const char *name;
    int capacity;
    bool found;
    std::vector<int> out;  // the 6 output entries afterwards, which start as 99
  } cases[] = {
      {"a", 5, true, {4, -2, 17, 0, 0, 99}},
      {"a", 3, true, {4, -2, 17, 99, 99, 99}},
      {"a", 2, true, {4, -2, 99, 99, 99, 99}},
      {"a", 0, true, {99, 99, 99, 99, 99, 99}},
      {"i", 5, false, {99, 99, 99, 99, 99, 99}},
      {"none", 5, false, {99, 99, 99, 99, 99, 99}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " capacity " + std::to_string(c.capacity));
    // One entry more than the largest capacity in the table, so a write past the end would show as
    // a changed 99.
    std::vector<int> out(6, 99);
    EXPECT_EQ(store.GetArray("s", c.name, c.capacity, out.data()), c.found);
    EXPECT_EQ(out, c.out);
  }
  // An array without elements is still a value: it is found, and the whole output is filled with
  // 0.
  store.SetArray("s", "empty", 0, nullptr);
  std::vector<int> out(3, 99);
  EXPECT_TRUE(store.GetArray("s", "empty", 3, out.data()));
  EXPECT_EQ(out, (std::vector<int>{0, 0, 0}));
}

TEST_F(XmlConfigFileTest, GetStringListReplacesOrAppends) {
  XmlConfigFile store;
  Array<char *> items;
  items.Add("one");
  items.Add("two \"2\"");
  store.SetStringList("s", "list", items);
  store.SetInteger("s", "int", 1);
  // A list is kept as one string: each item in quotes, separated by commas, with a backslash
  // before a quote inside an item. That is why GetString can read it although it was set as a
  // list.
  EXPECT_STREQ(store.GetString("s", "list", nullptr), "\"one\",\"two \\\"2\\\"\"");

  Array<char *> list;
  list.Add("old");
  // The last argument chooses between adding to the list and replacing it, here adding after
  // "old".
  EXPECT_TRUE(store.GetStringList("s", "list", list, true));
  EXPECT_EQ(ItemsOf(list), (std::vector<std::string>{"old", "one", "two \"2\""}));
  EXPECT_TRUE(store.GetStringList("s", "list", list, false));
  EXPECT_EQ(ItemsOf(list), (std::vector<std::string>{"one", "two \"2\""}));
  EXPECT_FALSE(store.GetStringList("s", "int", list, false));
  EXPECT_FALSE(store.GetStringList("s", "none", list, false));
  // The two failed calls asked for replacement but left the list as it was.
  EXPECT_EQ(ItemsOf(list), (std::vector<std::string>{"one", "two \"2\""}));
}

TEST_F(XmlConfigFileTest, SaveWritesTheFormatAndEveryTypeReadsBack) {
  XmlConfigFile store;
  store.Save(nullptr);  // no file and no name: nothing to do
  const int elements[] = {1, -2};
  const unsigned char bytes[] = {1, 2, 3};
  // Holds the characters that have a meaning in XML, so it only comes back whole if saving escapes
  // them and loading undoes it.
  store.SetString("Values", "text", "a <b> & \"c\"");
  store.SetString("Values", "empty", "");
  store.SetInteger("Values", "int", -12);
  store.SetBool("Values", "flag", true);
  store.SetDouble("Values", "double", 2.5);
  store.SetTriplet("Values", "triplet", 1, 2, 3);
  store.SetArray("Values", "array", 2, elements);
  store.SetBinary("Values", "binary", bytes, 3);
  const std::string file = Path("saved.xml");
  store.Save(file.c_str());
  EXPECT_STREQ(store.FindFile(nullptr)->name, file.c_str());  // the unnamed main file took it

  const std::string text = Read("saved.xml");
  EXPECT_EQ(text.find("<?xml version=\"1.0\" standalone=\"yes\"?>"), 0u) << text;
  EXPECT_NE(text.find("<XmlConfigFile version=\"2\">"), std::string::npos) << text;
  EXPECT_NE(text.find("<section name=\"Values\">"), std::string::npos) << text;
  EXPECT_NE(text.find("<param type=\"integer\" name=\"int\">-12</param>"), std::string::npos);
  EXPECT_NE(text.find("<param type=\"bool\" name=\"flag\">true</param>"), std::string::npos);
  // Doubles are written with six decimals. The value 2.5 survives that exactly, so the check after
  // reading back can ask for equality.
  EXPECT_NE(text.find("<param type=\"double\" name=\"double\">2.500000</param>"),
            std::string::npos);
  // An empty text gives an element without content. The binary parameter looks the same, and only
  // the type tells them apart on reading.
  EXPECT_NE(text.find("<param type=\"string\" name=\"empty\"/>"), std::string::npos) << text;
  EXPECT_NE(text.find("<param type=\"binary\" name=\"binary\"/>"), std::string::npos) << text;
  // Values are saved as element text, although the loader also accepts a value attribute.
  EXPECT_EQ(text.find("value="), std::string::npos);

  XmlConfigFile back;
  ASSERT_TRUE(back.Load(file.c_str()));
  EXPECT_STREQ(back.GetString("values", "text", nullptr), "a <b> & \"c\"");
  // The default is null, so getting an empty string proves that the parameter came back with a
  // value and was not simply missing.
  EXPECT_STREQ(back.GetString("values", "empty", nullptr), "");
  EXPECT_EQ(back.GetInteger("values", "int", 0), -12);
  EXPECT_TRUE(back.GetBool("values", "flag", false));
  EXPECT_EQ(back.GetDouble("values", "double", 0), 2.5);
  int t[3] = {0, 0, 0};
  EXPECT_TRUE(back.GetTriplet("values", "triplet", &t[0], &t[1], &t[2]));
  EXPECT_EQ(std::vector<int>(t, t + 3), (std::vector<int>{1, 2, 3}));
  int a[2] = {0, 0};
  EXPECT_TRUE(back.GetArray("values", "array", 2, a));
  EXPECT_EQ(std::vector<int>(a, a + 2), (std::vector<int>{1, -2}));
  // A binary value has no text form: its type survives, its bytes do not.
  const ParameterValue *binary = back.FindSection("values")->FindParameter("binary")->value;
  // The pointer would be null for a parameter without a value, and the next lines read through it.
  ASSERT_NE(binary, nullptr);
  EXPECT_EQ(binary->type, PARAMETER_TYPE_BINARY);
  EXPECT_EQ(binary->size, 0u);
}

TEST_F(XmlConfigFileTest, ModifiedMarks) {
  const std::string file = WriteStore(
      "m.xml", "<section name=\"s\"><param name=\"p\" type=\"integer\">1</param></section>");
  XmlConfigFile store;
  ASSERT_TRUE(store.Load(file.c_str()));
  // Both pointers are used through the whole test, which is possible because nothing below reloads
  // the store or removes the section.
  XmlConfigFile::SectionInfo *section = store.FindSection("s");
  XmlConfigFile::FileInfo *main = store.FindFile(file.c_str());
  store.SetInteger("s", "p", 2);  // a new value in place leaves the mark alone
  EXPECT_FALSE(main->IsModified());
  // Removing a parameter that is not there changes nothing, so it must not set the mark either.
  store.RemoveParameter("s", "none");
  EXPECT_FALSE(section->modified);
  store.SetInteger("s", "q", 3);  // a new parameter sets it
  EXPECT_TRUE(section->modified);
  // Clearing through the file also resets its sections, so the mark checked next can only come
  // from the removal.
  main->ClearModified();
  // The names are in capitals to show that removal ignores case, as lookups do.
  store.RemoveParameter("S", "P");
  EXPECT_TRUE(section->modified);
  EXPECT_FALSE(store.HasParameter("s", "p"));
}

TEST_F(XmlConfigFileTest, RemoveSectionReachesEveryFile) {
  const std::string inc = WriteStore(
      "inc.xml", "<section name=\"gone\"><param name=\"p\" type=\"integer\">1</param></section>");
  const std::string main = WriteStore(
      "main.xml", "<import file=\"" + inc + "\"/><section name=\"keep\"/><section name=\"x\"/>");
  XmlConfigFile store;
  ASSERT_TRUE(store.Load(main.c_str()));
  // A second "gone" in the main file, as a setter can make once the first has left.
  store.RemoveSection("GONE");
  // The store no longer has a section of this name, so the setter makes a new one, and new
  // sections go to the main file.
  store.SetInteger("gone", "q", 1);
  EXPECT_STREQ(store.FindSection("gone")->owner->name, main.c_str());
  // Asks the imported file directly. A search through the store would find the section just made
  // in the main file, and no second one would come about.
  store.FindFile(inc.c_str())->GetOrCreateSection("gone");
  // Both files now hold the section, so stopping at the first match would leave one behind for the
  // listing below.
  store.RemoveSection("gone");
  store.RemoveSection(nullptr);  // matches nothing
  Array<char *> names;
  store.GetSectionNames(names);
  EXPECT_EQ(ItemsOf(names), (std::vector<std::string>{"keep", "x"}));
  store.Clear();
  // Clear drops the file entries along with the sections, so the store no longer has a main file
  // either.
  EXPECT_EQ(store.FindFile(nullptr), nullptr);
  EXPECT_FALSE(store.HasSection("keep"));
}

}  // namespace
