// universe_file.cpp - the universe file's JSON, checked field by field before the model sees it.
#include "worldsim/server/universe_file.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "worldsim/core/world_fields.h"

namespace {

using json = nlohmann::json;

// Shared by all the loaders. A failing check writes its message to *Error and returns false or
// null, so checks can be chained with || and loading stops with the place named, such as
// "worlds[0].size".
struct CHECK {
  std::string *Error;

  bool Fail(const std::string &where, const std::string &what) {
    *Error = where + ": " + what;
    return false;
  }

  // Writes *out only on success. The upper bound is tested unsigned before the value is cast:
  // 18446744073709551615 would turn into -1 if cast first and could pass a low bound. This needs
  // high to be zero or more. A number written as 4.0 is a float and is refused.
  bool Int(const json &j, const std::string &where, long long low, long long high, int *out) {
    if (!j.is_number_integer()) return Fail(where, "expected an integer");
    // Non-negative numbers parse as unsigned and may not fit a signed 64-bit read.
    bool fits = j.is_number_unsigned()
                    ? j.get<unsigned long long>() <= static_cast<unsigned long long>(high) &&
                          static_cast<long long>(j.get<unsigned long long>()) >= low
                    : (j.get<long long>() >= low && j.get<long long>() <= high);
    if (!fits) {
      return Fail(where, "expected an integer from " + std::to_string(low) + " to " +
                             std::to_string(high));
    }
    *out = static_cast<int>(j.get<long long>());
    return true;
  }

  bool Text(const json &j, const std::string &where, std::string *out) {
    if (!j.is_string()) return Fail(where, "expected a text");
    *out = j.get<std::string>();
    return true;
  }

  // A member that must be there.
  const json *Need(const json &j, const std::string &where, const char *key) {
    // The pointer returned leads into the parsed tree, so it is valid only as long as the root
    // value lives.
    auto it = j.find(key);
    if (it == j.end()) {
      Fail(where, std::string("missing \"") + key + "\"");
      return nullptr;
    }
    return &*it;
  }

  // A member that may be left out: null when it is.
  const json *Maybe(const json &j, const char *key) {
    auto it = j.find(key);
    return it == j.end() ? nullptr : &*it;
  }

  // Null passes, which lets an optional list be left out. For a required one the caller tests for
  // null first.
  bool List(const json *j, const std::string &where) {
    if (j != nullptr && !j->is_array()) return Fail(where, "expected a list");
    return true;
  }

  bool Object(const json &j, const std::string &where) {
    if (!j.is_object()) return Fail(where, "expected an object");
    return true;
  }
};

// Kept as long long to match the bounds of CHECK::Int, which compares before narrowing to int.
const long long kIntMin = std::numeric_limits<int>::min();
const long long kIntMax = std::numeric_limits<int>::max();

// Adds each citizen to the model at once, so the duplicate checks for the next entry simply ask
// the model. Citizens added before a failing entry stay in it.
bool CitizensLoad(CHECK &c, const json &root, WORLD_UNIVERSE *u) {
  const json *list = c.Need(root, "universe", "citizens");
  if (list == nullptr || !c.List(list, "citizens")) return false;
  for (size_t i = 0; i < list->size(); i++) {
    const json &item = (*list)[i];
    std::string where = "citizens[" + std::to_string(i) + "]";
    if (!c.Object(item, where)) return false;
    // All three members are looked up before any result is tested, so with several missing the
    // message names the last: without name and password it speaks of the password.
    const json *number = c.Need(item, where, "number");
    const json *name = c.Need(item, where, "name");
    const json *password = c.Need(item, where, "password");
    int n = 0;
    std::string nameText, passwordText;
    // The null tests must stay in front, since the calls after them dereference the pointers.
    if (number == nullptr || name == nullptr || password == nullptr ||
        !c.Int(*number, where + ".number", 1, kIntMax, &n) ||
        !c.Text(*name, where + ".name", &nameText) ||
        !c.Text(*password, where + ".password", &passwordText)) {
      return false;
    }
    if (nameText.empty()) return c.Fail(where + ".name", "empty");
    if (WorldCitizenByNumber(u, n) != nullptr) {
      return c.Fail(where + ".number", "citizen " + std::to_string(n) + " given twice");
    }
    if (WorldCitizenByName(u, nameText) != nullptr) {
      return c.Fail(where + ".name", "name \"" + nameText + "\" given twice");
    }
    if (WorldCitizenAdd(u, n, nameText, passwordText) != VW_RC_SUCCESS) {
      return c.Fail(where, "refused");
    }
  }
  return true;
}

// Accepts only the number of a citizen the model already knows, so CitizensLoad has to run before
// anything that refers to one.
bool CitizenRef(CHECK &c, const json &j, const std::string &where, WORLD_UNIVERSE *u, int *out) {
  if (!c.Int(j, where, 1, kIntMax, out)) return false;
  if (WorldCitizenByNumber(u, *out) == nullptr) {
    return c.Fail(where, "no citizen " + std::to_string(*out));
  }
  return true;
}

// Both lists may be left out; a null list skips its loop. Grants go straight into the model under
// the world's name, so the world must have been added before.
bool RightsLoad(CHECK &c, const json &world, const std::string &where, const std::string &name,
                WORLD_UNIVERSE *u) {
  const json *caretakers = c.Maybe(world, "caretakers");
  if (!c.List(caretakers, where + ".caretakers")) return false;
  for (size_t i = 0; caretakers != nullptr && i < caretakers->size(); i++) {
    int citizen = 0;
    if (!CitizenRef(c, (*caretakers)[i], where + ".caretakers[" + std::to_string(i) + "]", u,
                    &citizen)) {
      return false;
    }
    WorldCaretakerAdd(u, name, citizen);
  }
  const json *rights = c.Maybe(world, "rights");
  if (!c.List(rights, where + ".rights")) return false;
  for (size_t i = 0; rights != nullptr && i < rights->size(); i++) {
    const json &item = (*rights)[i];
    std::string at = where + ".rights[" + std::to_string(i) + "]";
    int citizen = 0;
    // When the entry is not an object, Object has already written the message; the null only leads
    // to the shared return below.
    const json *who = c.Object(item, at) ? c.Need(item, at, "citizen") : nullptr;
    if (who == nullptr || !CitizenRef(c, *who, at + ".citizen", u, &citizen)) return false;
    const json *numbers = c.Need(item, at, "rights");
    if (numbers == nullptr || !c.List(numbers, at + ".rights")) return false;
    for (size_t k = 0; k < numbers->size(); k++) {
      int right = 0;
      // Numbers outside 1 to 1023 are refused before they reach the model. An empty list passes
      // and grants nothing.
      if (!c.Int((*numbers)[k], at + ".rights[" + std::to_string(k) + "]", 1, 1023, &right)) {
        return false;
      }
      WorldRightGrant(u, name, citizen, right);
    }
  }
  return true;
}

// Both ends count: size 3 allows cells -3 to 3, seven on each axis.
bool InsideWorld(int cell, int size) { return cell >= -size && cell <= size; }

// Only checks the objects and collects them in content. They enter the model later, through
// UniverseContentRestore.
bool ObjectsLoad(CHECK &c, const json &world, const std::string &where, const std::string &name,
                 int size, WORLD_UNIVERSE *u, UNIVERSE_CONTENT *content) {
  const json *objects = c.Maybe(world, "objects");
  if (!c.List(objects, where + ".objects")) return false;
  // Objects met so far in each cell of this world, which gives every object its number within the
  // cell.
  std::map<std::pair<int, int>, int> perCell;
  for (size_t i = 0; objects != nullptr && i < objects->size(); i++) {
    const json &item = (*objects)[i];
    std::string at = where + ".objects[" + std::to_string(i) + "]";
    if (!c.Object(item, at)) return false;
    UNIVERSE_OBJECT entry;
    entry.World = name;
    WORLD_OBJECT &o = entry.Object;
    for (const WORLD_FIELD<WORLD_OBJECT> &f : kWorldObjectFields) {
      // Fields without the starting flag keep their default values. If the file gives one, it is
      // ignored without an error.
      if (!(f.Uses & WORLD_FIELD_STARTING)) continue;
      const std::string key = at + "." + f.Name;
      const json *v = f.Uses & WORLD_FIELD_REQUIRED ? c.Need(item, at, f.Name) : c.Maybe(item, f.Name);
      // Need has already written the message for a missing required field; a missing optional one
      // keeps its default.
      if (v == nullptr) {
        if (f.Uses & WORLD_FIELD_REQUIRED) return false;
        continue;
      }
      // Tested before the general integer case, because an owner must also be a citizen loaded
      // earlier.
      if (f.Int == &WORLD_OBJECT::Owner) {
        if (!CitizenRef(c, *v, key, u, &o.Owner)) return false;
      } else if (f.Kind == WORLD_FIELD_INT) {
        if (!c.Int(*v, key, kIntMin, kIntMax, &(o.*f.Int))) return false;
      } else if (!c.Text(*v, key, &(o.*f.Text))) {
        return false;
      }
    }
    if (o.Model.empty()) return c.Fail(at + ".model", "empty");
    // The file gives positions while the world's limits are in cells, so the position is converted
    // before it is checked.
    int cellX = WorldCellOf(o.X), cellZ = WorldCellOf(o.Z);
    if (!InsideWorld(cellX, size) || !InsideWorld(cellZ, size)) {
      return c.Fail(at, "position outside the world");
    }
    // Ids follow the list order and start at 1 in each world. If the first and third objects share
    // a cell and the second stands elsewhere, the ids are 1, 2, 3 and the numbers 1, 1, 2.
    o.Id = static_cast<int>(i) + 1;
    o.Number = ++perCell[{cellX, cellZ}];
    content->Objects.push_back(entry);
  }
  return true;
}

// The list may be left out, but every entry in it must give all four values. Like objects, corners
// are only collected here.
bool TerrainLoad(CHECK &c, const json &world, const std::string &where, const std::string &name,
                 int size, UNIVERSE_CONTENT *content) {
  const json *terrain = c.Maybe(world, "terrain");
  if (!c.List(terrain, where + ".terrain")) return false;
  for (size_t i = 0; terrain != nullptr && i < terrain->size(); i++) {
    const json &item = (*terrain)[i];
    std::string at = where + ".terrain[" + std::to_string(i) + "]";
    if (!c.Object(item, at)) return false;
    UNIVERSE_CORNER entry;
    entry.World = name;
    WORLD_CORNER_AT &corner = entry.Corner;
    // Pairs each key with its target and range, so one loop checks all four. The targets point
    // into this turn's entry, so the table is made anew for each corner. In a world of size 10,
    // cell_x may be -10 to 10.
    struct INT_FIELD {
      const char *Key;
      int *Value;
      long long Low, High;
    } ints[] = {{"cell_x", &corner.X, -size, size},
                {"cell_z", &corner.Z, -size, size},
                {"height", &corner.Corner.Height, kIntMin, kIntMax},
                {"texture", &corner.Corner.Texture, 0, 0xFFFF}};
    for (const INT_FIELD &f : ints) {
      const json *v = c.Need(item, at, f.Key);
      if (v == nullptr || !c.Int(*v, at + "." + f.Key, f.Low, f.High, f.Value)) return false;
    }
    content->Corners.push_back(entry);
  }
  return true;
}

// Needs the citizens loaded first, as rights and object owners refer to them. At least one world
// must be given.
bool WorldsLoad(CHECK &c, const json &root, WORLD_UNIVERSE *u, UNIVERSE_CONTENT *content) {
  const json *list = c.Need(root, "universe", "worlds");
  if (list == nullptr || !c.List(list, "worlds")) return false;
  if (list->empty()) return c.Fail("worlds", "no world");
  for (size_t i = 0; i < list->size(); i++) {
    const json &world = (*list)[i];
    std::string where = "worlds[" + std::to_string(i) + "]";
    if (!c.Object(world, where)) return false;
    const json *name = c.Need(world, where, "name");
    const json *size = c.Need(world, where, "size");
    std::string nameText;
    int sizeValue = 0;
    if (name == nullptr || size == nullptr || !c.Text(*name, where + ".name", &nameText) ||
        !c.Int(*size, where + ".size", 1, UNIVERSE_MAX_SIZE, &sizeValue)) {
      return false;
    }
    if (nameText.empty()) return c.Fail(where + ".name", "empty");
    if (WorldExists(u, nameText)) {
      return c.Fail(where + ".name", "world \"" + nameText + "\" given twice");
    }
    // Added before its rights are read, because those are granted by world name. It also lets
    // WorldExists catch a later entry with the same name.
    WorldAdd(u, nameText, sizeValue);
    content->Worlds.push_back({nameText, sizeValue});
    if (!RightsLoad(c, world, where, nameText, u) ||
        !ObjectsLoad(c, world, where, nameText, sizeValue, u, content) ||
        !TerrainLoad(c, world, where, nameText, sizeValue, content)) {
      return false;
    }
  }
  return true;
}

// Finds where a text that is not valid JSON goes wrong: the place only, since the parser's own
// message quotes the text around it, which may be a password.
struct SYNTAX_ERROR : nlohmann::json_sax<json> {
  size_t Position = 0;  // bytes read when the parser gave up, the offending one included

  // Returning true tells the parser to go on. The values themselves are dropped, as only the place
  // of the error is wanted.
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t &) override { return true; }
  bool string(string_t &) override { return true; }
  bool binary(binary_t &) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t &) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &)
      override {
    Position = position;
    return false;
  }
};

// "line L, column C" of the first byte the JSON parser could not take (both from 1).
std::string SyntaxErrorPlace(const std::string &text) {
  SYNTAX_ERROR sax;
  // The result is not needed, since this is called only for a text that has already failed to
  // parse.
  json::sax_parse(text, &sax);
  size_t at = sax.Position > 0 ? std::min(sax.Position - 1, text.size()) : 0;
  size_t line = 1, lineStart = 0;
  for (size_t i = 0; i < at; i++) {
    if (text[i] == '\n') {
      line++;
      lineStart = i + 1;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(at - lineStart + 1);
}

}  // namespace

// On failure the model and content keep what was loaded before the bad entry, so a caller should
// use them only after true.
bool UniverseTextLoad(const std::string &text, WORLD_UNIVERSE *u, UNIVERSE_CONTENT *content,
                      std::string *error) {
  // The last argument turns exceptions off; a syntax error then gives a discarded value, tested
  // below.
  json root = json::parse(text, nullptr, false);
  if (root.is_discarded()) {
    *error = SyntaxErrorPlace(text) + ": not valid JSON";
    return false;
  }
  CHECK c{error};
  if (!c.Object(root, "universe")) return false;
  // The order matters: worlds refer to citizens by number, and && skips them when the citizens
  // fail.
  return CitizensLoad(c, root, u) && WorldsLoad(c, root, u, content);
}

bool UniverseFileLoad(const std::string &path, WORLD_UNIVERSE *u, UNIVERSE_CONTENT *content,
                      std::string *error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot be read";
    return false;
  }
  // The extra parentheses around the first iterator keep the line from being read as a function
  // declaration.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!UniverseTextLoad(text, u, content, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

// Goes on after a refused entry and returns how many were refused, 0 meaning all were stored.
int UniverseContentRestore(WORLD_UNIVERSE *u, const UNIVERSE_CONTENT &content) {
  int failed = 0;
  // Read once, so all starting objects share one time. The clock value is divided by 1000 before
  // it is narrowed to int.
  int now = static_cast<int>(WorldClockNow(u) / 1000);
  for (const UNIVERSE_OBJECT &entry : content.Objects) {
    // The time is set on a copy, so content itself stays unchanged.
    WORLD_OBJECT o = entry.Object;
    o.Timestamp = now;
    if (WorldObjectRestore(u, entry.World, o) != VW_RC_SUCCESS) failed++;
  }
  for (const UNIVERSE_CORNER &entry : content.Corners) {
    if (WorldTerrainRestore(u, entry.World, entry.Corner.X, entry.Corner.Z, entry.Corner.Corner) !=
        VW_RC_SUCCESS) {
      failed++;
    }
  }
  return failed;
}
