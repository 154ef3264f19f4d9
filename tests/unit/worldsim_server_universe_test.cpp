// Universe file: the demo universe gives the citizens and rights the bot's tests rely on, and each
// kind of fault in a file is refused with a message naming the place.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "worldsim/server/universe_file.h"

namespace {

// Loads universe files, from disk or from text in the test, into a fresh world model and checks
// what came out. UniverseFileLoad and UniverseTextLoad fill two things: U answers for citizens and
// rights, while Content lists the worlds and starting objects. UniverseContentRestore then puts
// that content into U, so the numbering test calls it before asking U for objects or terrain. Each
// test, and each row of the fault table, makes its own UNIVERSE, whose destructor releases the
// model even when an ASSERT leaves the test early.
struct UNIVERSE {
  // The clock stands still, in milliseconds, so the time stamped on an object can be checked
  // exactly.
  WORLD_UNIVERSE *U = WorldUniverseCreate([] { return 1700000000000LL; });
  UNIVERSE_CONTENT Content;
  ~UNIVERSE() { WorldUniverseDestroy(U); }
};

// Without the environment variable the path starts at the current directory, so the test then has
// to run from the top of the source tree.
std::string SourceDir() {
  const char *dir = std::getenv("TOLVANE_SOURCE_DIR");
  return dir != nullptr ? dir : ".";
}

TEST(WorldsimServerUniverseTest, DemoUniverseHasTheCitizensAndRightsOfTheDemo) {
  UNIVERSE u;
  std::string error;
  ASSERT_TRUE(UniverseFileLoad(SourceDir() + "/data/demo-universe.json", u.U, &u.Content, &error))
      << error;
  struct CITIZEN {
    int Number;
    const char *Name;
  } citizens[] = {{100, "Tolvane"}, {101, "Builder"}, {102, "Editor"}, {103, "Visitor"}};
  for (const CITIZEN &c : citizens) {
    const WORLD_CITIZEN *found = WorldCitizenByNumber(u.U, c.Number);
    // Stops here when the citizen is missing, because the next line reads through the pointer.
    ASSERT_NE(nullptr, found) << c.Number;
    EXPECT_EQ(c.Name, found->Name);
  }
  ASSERT_EQ(1u, u.Content.Worlds.size());
  EXPECT_EQ("demo", u.Content.Worlds[0].Name);
  EXPECT_EQ(32, u.Content.Worlds[0].Size);
  EXPECT_TRUE(WorldCaretakerIs(u.U, "demo", 100));
  EXPECT_FALSE(WorldCaretakerIs(u.U, "demo", 101));
  // Citizen 101 holds all three rights, 102 only right 50, and 103 none. Held is 1 or 0, to
  // compare with the answer of WorldRightHas.
  struct RIGHT {
    int Citizen, Right, Held;
  } rights[] = {{101, 50, 1}, {101, 51, 1}, {101, 68, 1}, {102, 50, 1}, {102, 51, 0},
                {102, 68, 0}, {103, 50, 0}, {103, 51, 0}, {103, 68, 0}};
  for (const RIGHT &r : rights) {
    EXPECT_EQ(r.Held, WorldRightHas(u.U, "demo", r.Citizen, r.Right))
        << r.Citizen << " right " << r.Right;
  }
}

TEST(WorldsimServerUniverseTest, StartingContentIsNumberedInFileOrder) {
  UNIVERSE u;
  std::string error;
  // Cells are 1000 wide and round down: x 1500 and 1999 both give 1, and z -1 and -999 both give
  // -1, so the first two objects share cell (1, -1). Cutting towards zero would put them in row 0
  // instead.
  ASSERT_TRUE(UniverseTextLoad(R"({"citizens":[{"number":7,"name":"A","password":"p"}],
      "worlds":[{"name":"w","size":4,"objects":[
        {"x":1500,"z":-1,"model":"terrain.rwx","owner":7,"description":"3"},
        {"x":1999,"z":-999,"model":"tree.rwx","owner":7},
        {"x":0,"z":0,"model":"sign.rwx","owner":7,"action":"create sign"}],
      "terrain":[{"cell_x":1,"cell_z":-1,"height":-40,"texture":3}]}]})",
                               u.U, &u.Content, &error))
      << error;
  ASSERT_EQ(3u, u.Content.Objects.size());
  // Id runs on through the file, while Number starts again at 1 in each cell.
  EXPECT_EQ(1, u.Content.Objects[0].Object.Id);
  EXPECT_EQ(1, u.Content.Objects[0].Object.Number);
  EXPECT_EQ(2, u.Content.Objects[1].Object.Number);  // same cell (1, -1)
  EXPECT_EQ(1, u.Content.Objects[2].Object.Number);  // cell (0, 0)
  EXPECT_EQ(0, UniverseContentRestore(u.U, u.Content));
  EXPECT_EQ(2u, WorldCellObjects(u.U, "w", 1, -1).size());
  EXPECT_EQ(-40, WorldTerrainGet(u.U, "w", 1, -1).Height);
  // No object in the text gives a time, so it comes from the model's clock: 1700000000000
  // milliseconds become 1700000000 seconds.
  EXPECT_EQ(1700000000, WorldObjectsAll(u.U, "w").front().Timestamp);
}

TEST(WorldsimServerUniverseTest, FaultsInTheFileAreNamedByPlace) {
  const std::string citizen = R"({"number":1,"name":"A","password":"secret-pw"})";
  // Wraps one or more worlds, joined by commas, in a file whose only citizen is number 1. Rows
  // that name citizen 5 or 9 therefore point at nobody.
  auto universe = [&](const std::string &world) {
    return "{\"citizens\":[" + citizen + "],\"worlds\":[" + world + "]}";
  };
  // Error need only occur somewhere in the message. Lines and columns count from 1: a lone "{"
  // fails at column 2, just past its end. In "{} trailing" the letters "tr" could still begin the
  // word true, so the fault is at the "a" in column 6. An object at x 5000 lies in cell 5, outside
  // a world of size 4.
  struct CASE {
    std::string Text;
    const char *Error;
  } cases[] = {
      {"{", "line 1, column 2: not valid JSON"},
      {"{\"citizens\": [],\n  \"worlds\": [}", "line 2, column 14: not valid JSON"},
      {"{\"citizens\": [\n\n  {\"number\": 1, \"name\": \"A\", \"password\": \"secret-pw\n",
       "line 3, column 52: not valid JSON"},
      {"{} trailing", "line 1, column 6: not valid JSON"},
      {"[]", "universe: expected an object"},
      {R"({"worlds":[]})", "missing \"citizens\""},
      {R"({"citizens":{},"worlds":[]})", "citizens: expected a list"},
      {R"({"citizens":[{"number":0,"name":"A","password":"x"}],"worlds":[]})",
       "citizens[0].number: expected an integer from 1"},
      {R"({"citizens":[{"number":"1","name":"A","password":"x"}],"worlds":[]})",
       "citizens[0].number: expected an integer"},
      {R"({"citizens":[{"number":1,"password":"x"}],"worlds":[]})",
       "citizens[0]: missing \"name\""},
      {R"({"citizens":[{"number":1,"name":"A"}],"worlds":[]})",
       "citizens[0]: missing \"password\""},
      {"{\"citizens\":[" + citizen + "," + citizen + "],\"worlds\":[]}",
       "citizens[1].number: citizen 1 given twice"},
      {"{\"citizens\":[" + citizen + R"(,{"number":2,"name":"a","password":"y"}],"worlds":[]})",
       "citizens[1].name: name \"a\" given twice"},
      {"{\"citizens\":[" + citizen + "],\"worlds\":[]}", "worlds: no world"},
      {universe(R"({"size":4})"), "worlds[0]: missing \"name\""},
      {universe(R"({"name":"w","size":0})"), "worlds[0].size: expected an integer from 1 to 32767"},
      {universe(R"({"name":"w","size":40000})"), "worlds[0].size"},
      {universe(R"({"name":"w","size":4},{"name":"W","size":4})"),
       "worlds[1].name: world \"W\" given twice"},
      {universe(R"({"name":"w","size":4,"caretakers":[9]})"),
       "worlds[0].caretakers[0]: no citizen 9"},
      {universe(R"({"name":"w","size":4,"rights":[{"citizen":1,"rights":[50,"51"]}]})"),
       "worlds[0].rights[0].rights[1]: expected an integer"},
      {universe(R"({"name":"w","size":4,"rights":[{"citizen":5,"rights":[50]}]})"),
       "worlds[0].rights[0].citizen: no citizen 5"},
      {universe(R"({"name":"w","size":4,"objects":[{"model":"a.rwx","owner":1,"x":5000}]})"),
       "worlds[0].objects[0]: position outside the world"},
      {universe(R"({"name":"w","size":4,"objects":[{"model":"","owner":1}]})"),
       "worlds[0].objects[0].model: empty"},
      {universe(R"({"name":"w","size":4,"objects":[{"model":"a.rwx"}]})"),
       "worlds[0].objects[0]: missing \"owner\""},
      {universe(R"({"name":"w","size":4,"objects":[{"model":"a.rwx","owner":1,"yaw":1.5}]})"),
       "worlds[0].objects[0].yaw: expected an integer"},
      {universe(R"({"name":"w","size":4,"terrain":[{"cell_x":5,"cell_z":0,"height":1,"texture":0}]})"),
       "worlds[0].terrain[0].cell_x: expected an integer from -4 to 4"},
      {universe(R"({"name":"w","size":4,"terrain":[{"cell_x":0,"cell_z":0,"height":1}]})"),
       "worlds[0].terrain[0]: missing \"texture\""},
  };
  // A new model for each row keeps anything a refused load left behind from changing the next
  // row's result.
  for (const CASE &c : cases) {
    SCOPED_TRACE(c.Text);
    UNIVERSE u;
    std::string error;
    EXPECT_FALSE(UniverseTextLoad(c.Text, u.U, &u.Content, &error));
    EXPECT_NE(std::string::npos, error.find(c.Error)) << error;
    // Messages may end up in a log, so they must not repeat a password. The row with the unclosed
    // string breaks off right after it, where quoting the text around the fault would show it.
    EXPECT_EQ(std::string::npos, error.find("secret-pw")) << error;
  }
}

TEST(WorldsimServerUniverseTest, MissingFileIsNamed) {
  UNIVERSE u;
  std::string error;
  EXPECT_FALSE(UniverseFileLoad("/nonexistent/universe.json", u.U, &u.Content, &error));
  // Compares the whole message: the path as given, then the reason.
  EXPECT_EQ("/nonexistent/universe.json: cannot be read", error);
}

}  // namespace
