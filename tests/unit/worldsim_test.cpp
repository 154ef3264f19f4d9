// The world model's own rules: who may do what, numbering, who hears what, restore and change notices.
#include <gtest/gtest.h>

#include <climits>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "worldsim/core/world.h"

namespace {

// Drives the world model directly, without a server, and checks return codes, stored state and the
// events each session hears. SetUp builds a universe with three citizens and the world "demo" of
// size 4, where citizen 100 is caretaker. Enter logs a session in and places it in that world;
// whatever the model then delivers is kept in heard under the receiving session. Kinds reduces
// this to a list that can be compared in order. Time comes from the field now, so a test moves the
// clock by changing it.
class WorldsimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    u = WorldUniverseCreate([this] { return now; });
    // Events are stored as copies, in the order of delivery, so they can be read after the call
    // that caused them.
    WorldDeliverySet(u, [this](int session, const WORLD_EVENT &e) { heard[session].push_back(e); });
    ASSERT_EQ(0, WorldCitizenAdd(u, 100, "Tolvane", "t"));
    ASSERT_EQ(0, WorldCitizenAdd(u, 101, "Builder", "b"));
    ASSERT_EQ(0, WorldCitizenAdd(u, 103, "Visitor", "v"));
    // Number 104 is free, so only the name can be the reason for the refusal.
    ASSERT_EQ(VW_RC_INVALID_ARGUMENT, WorldCitizenAdd(u, 104, "builder", "x")) << "names ignore case";
    ASSERT_EQ(0, WorldAdd(u, "demo", 4));
    ASSERT_EQ(0, WorldCaretakerAdd(u, "demo", 100));
  }
  // The clock and delivery callbacks use members of this fixture, so the universe goes while those
  // members still exist. This also runs when an ASSERT in SetUp has failed.
  void TearDown() override { WorldUniverseDestroy(u); }

  // Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
  // login the caller therefore goes on with the session number left at 0.
  int Enter(int kind, int citizen, const std::string &password, const std::string &name = "") {
    WORLD_LOGIN login;
    login.Kind = kind;
    login.Citizen = citizen;
    login.Password = password;
    login.Name = name;
    int session = 0;
    EXPECT_EQ(0, WorldSessionLogin(u, login, &session));
    EXPECT_EQ(0, WorldSessionEnter(u, session, "demo", 0, 0, 0, 0, true));
    return session;
  }

  // Asking for a session that heard nothing adds an empty entry to heard, so heard.empty() is no
  // longer true afterwards.
  std::vector<int> Kinds(int session) {
    std::vector<int> kinds;
    for (const WORLD_EVENT &e : heard[session]) kinds.push_back(e.Kind);
    return kinds;
  }

  WORLD_UNIVERSE *u = nullptr;
  // Milliseconds, while the length of an ejection is given in seconds.
  long long now = 1767225600000LL;
  std::map<int, std::vector<WORLD_EVENT>> heard;
};

TEST_F(WorldsimTest, LoginShowsNamesAndChecksBothPasswords) {
  int bot = Enter(WORLD_SESSION_BOT, 100, "t", "Tolvane");
  int tourist = Enter(WORLD_SESSION_TOURIST, 0, "", "Guest");
  // The shown name tells the kinds apart: brackets for a bot, quotes for a tourist, and the plain
  // citizen name for a user, as "Visitor" below.
  EXPECT_EQ("[Tolvane]", WorldSessionGet(u, bot)->Name);
  EXPECT_EQ("\"Guest\"", WorldSessionGet(u, tourist)->Name);
  EXPECT_EQ(0, WorldSessionGet(u, tourist)->Citizen);

  WORLD_LOGIN login;
  login.Citizen = 103;
  login.Password = "v";
  login.Privilege = 101;
  // Citizen 103's own password is right, so the refusal comes from the privilege password alone.
  login.PrivilegePassword = "wrong";
  int session = 0;
  EXPECT_EQ(VW_RC_WRONG_PASSWORD, WorldSessionLogin(u, login, &session));
  login.PrivilegePassword = "b";
  ASSERT_EQ(0, WorldSessionLogin(u, login, &session));
  EXPECT_EQ(103, WorldSessionGet(u, session)->Citizen);
  // The privilege is kept beside the session's own citizen and does not replace it.
  EXPECT_EQ(101, WorldSessionGet(u, session)->Privilege);
  EXPECT_EQ("Visitor", WorldSessionGet(u, session)->Name);
  login.Kind = WORLD_SESSION_TOURIST;
  login.Name = "";
  EXPECT_EQ(VW_RC_INVALID_ARGUMENT, WorldSessionLogin(u, login, &session));
}

TEST_F(WorldsimTest, OnlyOwnerOrCaretakerMayAlterAnObject) {
  int bot = Enter(WORLD_SESSION_BOT, 100, "t");
  int builder = Enter(WORLD_SESSION_USER, 101, "b");
  int visitor = Enter(WORLD_SESSION_USER, 103, "v");
  WORLD_OBJECT o;
  o.Model = "terrain.rwx";
  o.Owner = 103;  // not the builder's to give
  ASSERT_EQ(0, WorldObjectLoad(u, builder, &o));
  // The load writes the owner it settled on back into the caller's object: the builder asked for
  // 103 and got itself.
  EXPECT_EQ(101, o.Owner);

  // The copy carries the Id given by the load, which is how the change finds its object.
  WORLD_OBJECT change = o;
  change.Y = 500;
  EXPECT_EQ(VW_RC_NOT_ALLOWED, WorldObjectChange(u, visitor, &change));
  EXPECT_EQ(VW_RC_NOT_ALLOWED, WorldObjectDelete(u, visitor, o.Id));
  EXPECT_EQ(0, WorldObjectChange(u, builder, &change));
  EXPECT_EQ(0, WorldObjectChange(u, bot, &change));
  // The caretaker's change leaves the object with its builder.
  EXPECT_EQ(101, WorldObjectFind(u, "demo", o.Id)->Owner);

  // A caretaker builds for whom it says: the bot restores a user's marker as that user's.
  WORLD_OBJECT restored;
  restored.Model = "terrain.rwx";
  restored.Owner = 103;
  ASSERT_EQ(0, WorldObjectLoad(u, bot, &restored));
  EXPECT_EQ(103, restored.Owner);
  // The visitor was refused on the builder's object but may delete this one, so the owner set by
  // the bot counts for rights too.
  EXPECT_EQ(0, WorldObjectDelete(u, visitor, restored.Id));
  EXPECT_EQ(0, WorldObjectDelete(u, bot, o.Id));
  EXPECT_EQ(VW_RC_NO_SUCH_OBJECT, WorldObjectDelete(u, bot, o.Id));
}

TEST_F(WorldsimTest, NumbersAreNeverReusedAndObjectsStayInTheWorld) {
  int bot = Enter(WORLD_SESSION_BOT, 100, "t");
  struct CASE {
    const char *Model;
    int X, Z, Rc;
  } cases[] = {
      {"a.rwx", 4999, -4000, VW_RC_SUCCESS},          // cell (4, -4): the last inside
      {"a.rwx", 5000, 0, VW_RC_INVALID_ARGUMENT},     // cell 5
      {"a.rwx", 0, -4001, VW_RC_INVALID_ARGUMENT},    // cell -5
      {"", 0, 0, VW_RC_INVALID_ARGUMENT},
  };
  // Only the first row leaves an object in the world, in cell (4, -4); the counts at the end
  // include it.
  for (const CASE &c : cases) {
    WORLD_OBJECT o;
    o.Model = c.Model;
    o.X = c.X;
    o.Z = c.Z;
    EXPECT_EQ(c.Rc, WorldObjectLoad(u, bot, &o)) << c.X << "," << c.Z;
  }
  // Cells round down, so cell -1 covers -1000 to -1 and -1001 already belongs to cell -2.
  EXPECT_EQ(-1, WorldCellOf(-1));
  EXPECT_EQ(-1, WorldCellOf(-1000));
  EXPECT_EQ(-2, WorldCellOf(-1001));

  WORLD_OBJECT first, second;
  first.Model = second.Model = "a.rwx";
  ASSERT_EQ(0, WorldObjectLoad(u, bot, &first));
  ASSERT_EQ(0, WorldObjectDelete(u, bot, first.Id));
  ASSERT_EQ(0, WorldObjectLoad(u, bot, &second));
  // Both objects were built at the same place, so the second would get the same cell number if a
  // deletion freed it.
  EXPECT_GT(second.Id, first.Id);
  EXPECT_GT(second.Number, first.Number);
  WORLD_STATS stats = WorldStatsGet(u, "demo");
  // One object from the table and the second build remain, each in its own cell; the deleted one
  // counts nowhere.
  EXPECT_EQ(2, stats.Objects);
  EXPECT_EQ(2, stats.Cells);
}

TEST_F(WorldsimTest, WhoHearsWhat) {
  int bot = Enter(WORLD_SESSION_BOT, 100, "t");
  int builder = Enter(WORLD_SESSION_USER, 101, "b");
  // Drops whatever the two entries announced, so the lists below hold only what follows.
  heard.clear();
  WORLD_OBJECT o;
  o.Model = "a.rwx";
  ASSERT_EQ(0, WorldObjectLoad(u, builder, &o));
  ASSERT_EQ(0, WorldSessionSay(u, builder, "hi"));
  ASSERT_EQ(0, WorldCellQuery(u, bot, 0, 0));
  ASSERT_EQ(0, WorldObjectClick(u, builder, o.Id));
  // The bot hears the builder's object, chat and click. Its own cell query is answered by a begin,
  // the one object and an end.
  EXPECT_EQ((std::vector<int>{WORLD_EVENT_OBJECT_ADD, WORLD_EVENT_CHAT, WORLD_EVENT_CELL_BEGIN,
                              WORLD_EVENT_CELL_OBJECT, WORLD_EVENT_CELL_END,
                              WORLD_EVENT_OBJECT_CLICK}),
            Kinds(bot));
  // The builder is told of its own build, but not of its own chat or click, nor of the answer to
  // the bot's query.
  EXPECT_EQ((std::vector<int>{WORLD_EVENT_OBJECT_ADD}), Kinds(builder));
  EXPECT_EQ(builder, heard[bot][0].Session);

  // A refused request announces nothing.
  heard.clear();
  WORLD_OBJECT outside;
  outside.Model = "a.rwx";
  // Cell 100, far beyond the limit of 4.
  outside.X = 100000;
  EXPECT_NE(0, WorldObjectLoad(u, builder, &outside));
  EXPECT_TRUE(heard.empty());
}

TEST_F(WorldsimTest, EjectionBarsTheCitizenNotJustTheSession) {
  int bot = Enter(WORLD_SESSION_BOT, 100, "t");
  int visitor = Enter(WORLD_SESSION_USER, 103, "v");
  ASSERT_EQ(0, WorldSessionEject(u, bot, visitor, 30));
  EXPECT_EQ(VW_RC_BARRED, WorldSessionEnter(u, visitor, "demo", 0, 0, 0, 0, false));
  WORLD_LOGIN again;
  again.Citizen = 103;
  again.Password = "v";
  int other = 0;
  // The bar does not stop a new login, only entering the world.
  ASSERT_EQ(0, WorldSessionLogin(u, again, &other));
  EXPECT_EQ(VW_RC_BARRED, WorldSessionEnter(u, other, "demo", 0, 0, 0, 0, false));
  // 30 seconds are 30000 milliseconds; entry is open again at exactly that moment.
  now += 30000;
  EXPECT_EQ(0, WorldSessionEnter(u, other, "demo", 0, 0, 0, 0, false));
  EXPECT_EQ(VW_RC_NOT_ALLOWED, WorldSessionEject(u, other, bot, 30));
}

// Markers are counted as objects come and go; refused requests leave every count alone.
TEST_F(WorldsimTest, MarkerCountFollowsBuildChangeDeleteAndRestore) {
  int bot = Enter(WORLD_SESSION_BOT, 100, "t");
  WORLD_OBJECT a, b;
  a.Model = "terrain.rwx";
  b.Model = "tree.rwx";
  // Writes the new values into the caller's object before asking. After the refused change b
  // therefore holds a position the world never took, and the later delete uses only its Id.
  auto change = [&](WORLD_OBJECT *o, const char *model, int x) {
    o->Model = model;
    o->X = x;
    return WorldObjectChange(u, bot, o);
  };
  // Always restores to x 2000, cell 2, so a restored object can join or leave a cell that others
  // share.
  auto restore = [&](int id, int number, const char *model) {
    WORLD_OBJECT o;
    o.Id = id;
    o.Number = number;
    o.Model = model;
    o.X = 2000;
    return WorldObjectRestore(u, "demo", o);
  };
  // Rows run in order, each on what the one before left, so none can be moved or dropped alone.
  // The lambdas hold a and b by reference and see the Ids given by the first two builds. Restoring
  // a known Id replaces that object: a moves from cell 1 to cell 2 beside object 50, so the cells
  // fall from 2 to 1. The refused restore asks for number 9 in cell 2, which a already holds.
  struct STEP {
    const char *What;
    std::function<int()> Act;
    int Rc, Markers, Objects, Cells;
  } steps[] = {
      {"build a marker", [&] { return WorldObjectLoad(u, bot, &a); }, 0, 1, 1, 1},
      {"build a tree", [&] { return WorldObjectLoad(u, bot, &b); }, 0, 1, 2, 1},
      {"tree becomes a marker in place, in capitals", [&] { return change(&b, "Terrain.RWX", 0); },
       0, 2, 2, 1},
      {"marker moves to another cell", [&] { return change(&a, "terrain.rwx", 1000); }, 0, 2, 2,
       2},
      {"marker becomes a tree", [&] { return change(&a, "tree.rwx", 1000); }, 0, 1, 2, 2},
      {"refused change", [&] { return change(&b, "terrain.rwx", 9000); }, VW_RC_INVALID_ARGUMENT,
       1, 2, 2},
      {"delete the marker", [&] { return WorldObjectDelete(u, bot, b.Id); }, 0, 0, 1, 1},
      {"restore a marker", [&] { return restore(50, 1, "TERRAIN.rwx"); }, 0, 1, 2, 2},
      {"restore it again as a tree", [&] { return restore(50, 1, "tree.rwx"); }, 0, 0, 2, 2},
      {"restore the tree as a marker", [&] { return restore(a.Id, 9, "terrain.rwx"); }, 0, 1, 2, 1},
      {"refused restore", [&] { return restore(51, 9, "terrain.rwx"); }, VW_RC_INVALID_ARGUMENT, 1,
       2, 1},
  };
  for (const STEP &step : steps) {
    EXPECT_EQ(step.Rc, step.Act()) << step.What;
    WORLD_STATS stats = WorldStatsGet(u, "demo");
    EXPECT_EQ(step.Markers, stats.Markers) << step.What;
    EXPECT_EQ(step.Objects, stats.Objects) << step.What;
    EXPECT_EQ(step.Cells, stats.Cells) << step.What;
  }
}

TEST_F(WorldsimTest, RestorePutsBackWithoutEventsAndLaterBuildsNumberAbove) {
  int bot = Enter(WORLD_SESSION_BOT, 100, "t");
  int notices = 0;
  // Counts the notices of changes; restoring must cause none, while building and setting terrain
  // must.
  WorldChangeHookSet(u, [&](const std::string &, int, const WORLD_OBJECT *, const WORLD_CORNER_AT *) {
    notices++;
  });
  heard.clear();
  WORLD_OBJECT kept;
  kept.Id = 40;
  kept.Number = 7;
  kept.Model = "terrain.rwx";
  kept.X = 1000;
  kept.Timestamp = 12345;
  ASSERT_EQ(0, WorldObjectRestore(u, "demo", kept));
  // Another Id, but the same number in the same cell, which two objects may not share.
  WORLD_OBJECT clash = kept;
  clash.Id = 41;
  EXPECT_EQ(VW_RC_INVALID_ARGUMENT, WorldObjectRestore(u, "demo", clash));
  WORLD_OBJECT last = kept;  // the largest number has no successor for the next build
  last.Id = INT_MAX;
  EXPECT_EQ(VW_RC_INVALID_ARGUMENT, WorldObjectRestore(u, "demo", last));
  EXPECT_EQ(VW_RC_INVALID_ARGUMENT, WorldObjectIdFloorSet(u, "demo", INT_MAX));
  ASSERT_EQ(0, WorldTerrainRestore(u, "demo", 1, 0, WORLD_CORNER{300, 5}));
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(0, notices);
  // A restored object keeps its own time instead of getting the clock's.
  EXPECT_EQ(12345, WorldCellObjects(u, "demo", 1, 0).at(0).Timestamp);

  WORLD_OBJECT next;
  next.Model = "terrain.rwx";
  next.X = 1500;
  ASSERT_EQ(0, WorldObjectLoad(u, bot, &next));
  // One above the restored Id 40, and below one above number 7 in the same cell, since x 1500 is
  // also in cell 1. The refused restores with 41 and INT_MAX have moved neither count.
  EXPECT_EQ(41, next.Id);
  EXPECT_EQ(8, next.Number);
  int heights[] = {10, 20};
  // Two heights starting at corner (0, 0) set corners (0, 0) and (1, 0), both with texture 3.
  ASSERT_EQ(0, WorldTerrainSet(u, bot, 0, 0, 2, 3, heights));
  EXPECT_EQ(3, notices);  // one object, two corners
  std::vector<WORLD_CORNER_AT> corners = WorldTerrainAll(u, "demo");
  // Two corners and not three, because (1, 0) was restored earlier and is now overwritten.
  ASSERT_EQ(2u, corners.size());
  EXPECT_EQ(0, corners[0].X);
  EXPECT_EQ(1, corners[1].X);
  EXPECT_EQ(20, corners[1].Corner.Height);  // the restored corner, set again
}

}  // namespace
