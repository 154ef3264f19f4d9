// Marker objects: descriptions, correction, which marker holds a corner, and what the world sees of
// the bot's load, change and delete.
#include "terrain/marker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/settings.h"
#include "sdk/local/local_world.h"
#include "terrain/cache_store.h"
#include "tests/support/bot_reset.h"
#include "tests/support/bot_world.h"
#include "vw_sdk.h"

namespace {

// Builds a marker in memory only, so the tests that use it need no world or bot. The fixed cell
// number 3, owner 1234 and global number 55 are all nonzero, which lets the correction test tell a
// value that was carried over from one that was cleared. The write to TerrainMax changes the
// global settings and stays in force after the call.
STRUCT_TERRAIN_MARKER MarkerAt(int x, int z, const char *description, int timestamp = 0) {
  mSettings.TerrainMax = 500;  // the default range, which height 180 is inside
  STRUCT_TERRAIN_MARKER marker;
  TerrainCacheMarkerDefine(&marker, x, 180, z, 3, description, "", 1234, timestamp, 55u);
  return marker;
}

// Checks both directions against one table: the text built from a marker, then the numbers parsed
// from that same text. A change to the format on one side alone fails here.
TEST(MarkerDescriptionTest, ReadsBackAsTheSameTexture) {
  mSettings.TerrainMax = 500;
  const struct {
    int texture;
    int rotation;
    bool hole;
    const char *text;
  } cases[] = {
      {12, 0, false, "12"},
      {12, TERRAIN_ROTATION_90, false, "12,90"},
      {7, TERRAIN_ROTATION_180, false, "7,180"},
      {300, TERRAIN_ROTATION_270, false, "300,270"},
      {7, TERRAIN_ROTATION_180, true, "hole"},  // a hole whatever the texture
  };
  for (const auto &c : cases) {
    // The marker is defined with "0" and its three fields are then overwritten, so the built text
    // has to come from Texture, Rotation and Hole and not from the description it was defined
    // with.
    STRUCT_TERRAIN_MARKER marker = MarkerAt(0, 0, "0");
    marker.Texture = c.texture;
    marker.Rotation = c.rotation;
    marker.Hole = c.hole;
    const char *text = TerrainCacheBuildObjectDescription(&marker);
    EXPECT_STREQ(text, c.text);

    int texture, rotation;
    bool hole;
    EXPECT_TRUE(TerrainCacheExtractTexture(text, &texture, &rotation, &hole)) << c.text;
    EXPECT_EQ(hole, c.hole) << c.text;
    // The text "hole" carries no numbers, so the 7 and the 180 degrees of the last case are lost
    // on the way and only the flag can be compared.
    if (!c.hole) {
      EXPECT_EQ(texture, c.texture) << c.text;
      EXPECT_EQ(rotation, c.rotation) << c.text;
    }
  }
}

// Each coordinate goes to the nearest multiple of 1000: X 3400 down to 3000 (cell 3), Z 9600 up to
// 10000 (cell 10). The return value tells whether the source was already right, so it is false
// here although the corrected marker is valid.
TEST(MarkerCorrectTest, MovesAMarkerOntoItsNearestCorner) {
  mSettings.TerrainMax = 500;
  const STRUCT_TERRAIN_MARKER source = MarkerAt(3400, 9600, "12,90", 777);
  ASSERT_FALSE(source.Valid);
  STRUCT_TERRAIN_MARKER corrected;
  EXPECT_FALSE(TerrainMarkerCorrect(&source, &corrected, 0, 0, 0));
  EXPECT_TRUE(corrected.Valid);
  EXPECT_EQ(corrected.PosX, 3000);
  EXPECT_EQ(corrected.PosZ, 10000);
  EXPECT_EQ(corrected.CellX, 3);
  EXPECT_EQ(corrected.CellZ, 10);
  // The source had cell number 3 and timestamp 777. Both are cleared for the moved marker, while
  // height, texture, rotation, owner and global number are carried over.
  EXPECT_EQ(corrected.CellID, 0);
  EXPECT_EQ(corrected.Timestamp, 0);
  EXPECT_EQ(corrected.PosY, 180);
  EXPECT_EQ(corrected.Texture, 12);
  EXPECT_EQ(corrected.Rotation, TERRAIN_ROTATION_90);
  EXPECT_EQ(corrected.Owner, 1234);
  EXPECT_EQ(corrected.GlobalID, 55u);
}

// The source already stands on a corner, so the three angles alone decide the result. There is no
// tolerance: even -1 on one axis asks for a correction, and the position stays as it was.
TEST(MarkerCorrectTest, AnyTurnedAxisNeedsCorrection) {
  const STRUCT_TERRAIN_MARKER source = MarkerAt(-4000, 2000, "5", 10);
  ASSERT_TRUE(source.Valid);
  const struct {
    int o1, o2, o3;
    bool correct;
  } cases[] = {{0, 0, 0, true}, {900, 0, 0, false}, {0, -1, 0, false}, {0, 0, 5, false}};
  for (const auto &c : cases) {
    STRUCT_TERRAIN_MARKER corrected;
    EXPECT_EQ(TerrainMarkerCorrect(&source, &corrected, c.o1, c.o2, c.o3), c.correct);
    EXPECT_EQ(corrected.PosX, -4000);
    EXPECT_EQ(corrected.PosZ, 2000);
  }
}

// Between two positive timestamps the later or equal one wins. A positive newcomer beats 0 but
// loses to a negative holder, and a newcomer of 0 wins in each case listed. A negative newcomer
// beats 0 and positive holders, and against another negative the lower or equal one wins: -6 takes
// the corner from -5, -4 does not.
TEST(MarkerIsActiveTest, TimestampsDecideWhoHoldsTheCorner) {
  const struct {
    int newcomer, cached;
    bool wins;
  } cases[] = {
      {1000, 1000, true}, {1001, 1000, true}, {999, 1000, false},  // both positive
      {5, 0, true},       {5, -5, false},                          // positive newcomer
      {0, 1000, true},    {0, 0, true},       {0, -3, true},       // newcomer of 0
      {-5, 0, true},      {-5, 7, true},                            // negative newcomer
      {-5, -5, true},     {-6, -5, true},     {-4, -5, false},
  };
  for (const auto &c : cases) {
    STRUCT_TERRAIN_MARKER cached = MarkerAt(0, 0, "1", c.cached);
    STRUCT_TERRAIN_MARKER newcomer = MarkerAt(0, 0, "1", c.newcomer);
    // The holder is the first argument and the newcomer the second, the reverse of the table's
    // columns. Swapping them would turn 999 against 1000 into a win.
    EXPECT_EQ(TerrainMarkerIsActive(&cached, &newcomer), c.wins)
        << c.newcomer << " against " << c.cached;
  }
}

}  // namespace

namespace {

// The bot in a world of its own, where it is caretaker, with a cache for world size 10.
class MarkerWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tolvane_test::BotStateReset();
    mSettings.TerrainMin = 0;
    mSettings.TerrainMax = 500;
    mSettings.DefaultTexture = 0;
    // A failed ASSERT inside a helper only leaves that helper, so the wrapper is needed to stop
    // the set-up before it works on a half-made world.
    ASSERT_NO_FATAL_FAILURE(tolvane_test::DemoWorldMake({{101, "Alice"}}));
    ASSERT_NO_FATAL_FAILURE(tolvane_test::DemoBotEnter());
    vw_wait(0);
    TerrainCacheInitStore(10);
  }
  void TearDown() override { tolvane_test::BotStateReset(); }

  // Leftovers of earlier requests that the calls must overwrite.
  static void AttributesSoil() {
    // Type 9, four data bytes and angles of 450 all differ from what ExpectMarkerObject demands,
    // so an attribute that a request forgets to set shows up in the stored object.
    vw_int_set(VW_OBJECT_TYPE, 9);
    vw_data_set(VW_OBJECT_DATA, "junk", 4);
    for (VW_ATTRIBUTE a : {VW_OBJECT_YAW, VW_OBJECT_TILT, VW_OBJECT_ROLL}) vw_int_set(a, 450);
    vw_string_set(VW_OBJECT_MODEL, "tree.rwx");
    vw_string_set(VW_OBJECT_DESCRIPTION, "old");
    vw_string_set(VW_OBJECT_ACTION, "create color red");
  }

  // The marker has cell number 0 and global number 0 because no object stands behind it yet;
  // TerrainMarkerLoad fills both in. Visibility is expressed through the action text alone.
  static STRUCT_TERRAIN_MARKER Marker(int x, int y, int z, const char *description, bool visible) {
    STRUCT_TERRAIN_MARKER marker;
    TerrainCacheMarkerDefine(&marker, x, y, z, 0, description,
                             visible ? "" : "create visible no", 100, 0, 0u);
    return marker;
  }
};

// The objects as the world keeps them after the bot's requests.
void ExpectMarkerObject(const WORLD_OBJECT &o, int x, int y, int z, const char *description,
                        const char *action) {
  EXPECT_EQ(o.Model, "terrain.rwx");
  EXPECT_EQ(o.X, x);
  EXPECT_EQ(o.Y, y);
  EXPECT_EQ(o.Z, z);
  EXPECT_EQ(o.Yaw, 0);
  EXPECT_EQ(o.Tilt, 0);
  EXPECT_EQ(o.Roll, 0);
  EXPECT_EQ(o.Description, description);
  EXPECT_EQ(o.Action, action);
  EXPECT_EQ(o.Type, 0);
  // The data must be one zero byte, not empty. The count constructor is needed because a "\0"
  // literal would convert to an empty string.
  EXPECT_EQ(o.Data, std::string(1, '\0'));
}

TEST_F(MarkerWorldTest, LoadBuildsTheMarkerObjectAndTakesItsNumbers) {
  const struct {
    bool visible;
    const char *action;
  } cases[] = {{true, ""}, {false, "create visible no"}};
  // X moves on by one cell per case, so the second object gets a cell to itself and the count of
  // one holds for both.
  int x = 3000;
  for (const auto &c : cases) {
    STRUCT_TERRAIN_MARKER marker = Marker(x, -150, -2000, "12,90", c.visible);
    AttributesSoil();
    ASSERT_EQ(TerrainMarkerLoad(&marker), 0);
    const std::vector<WORLD_OBJECT> objects = LocalCellObjects(x / 1000, -2);
    ASSERT_EQ(objects.size(), 1u);
    ExpectMarkerObject(objects[0], x, -150, -2000, "12,90", c.action);
    EXPECT_EQ(objects[0].Owner, 100);
    EXPECT_EQ(marker.CellID, objects[0].Number);
    EXPECT_EQ(marker.GlobalID, static_cast<uint32_t>(objects[0].Id));
    x += 1000;
  }
}

// The refused request creates no object, yet the marker still copies whatever the two attributes
// hold, here the planted 41 and 42. A caller has to look at the return code before it relies on
// these numbers.
TEST_F(MarkerWorldTest, RefusedLoadStillTakesTheNumbersAsTheyAre) {
  STRUCT_TERRAIN_MARKER marker = Marker(3000, 0, 0, "1", true);
  vw_int_set(VW_OBJECT_NUMBER, 41);
  vw_int_set(VW_OBJECT_ID, 42);
  LocalFaultRequest(LOCAL_REQUEST_OBJECT_LOAD, 1, VW_RC_REFUSED);
  EXPECT_EQ(TerrainMarkerLoad(&marker), VW_RC_REFUSED);
  EXPECT_TRUE(LocalObjectsAll().empty());
  EXPECT_EQ(marker.CellID, 41);
  EXPECT_EQ(marker.GlobalID, 42u);
}

// Alice's object starts at 3400, 9600 in cell (3, 9) with a yaw of 900. Correction aims at 3000,
// 10000, and the change request has to move the object to cell (3, 10) and straighten it.
TEST_F(MarkerWorldTest, ChangePutsAMisplacedMarkerOntoItsCorner) {
  const int alice = LocalAvatarEnter(101);
  ASSERT_GT(alice, 0);
  ASSERT_EQ(LocalRightGrant("demo", 101, VW_RIGHT_TERRAIN), 0);
  WORLD_OBJECT built = LocalObjectMake("terrain.rwx", 3400, 220, 9600, "7,180");
  built.Yaw = 900;
  ASSERT_EQ(LocalAvatarBuild(alice, &built), 0);
  vw_wait(10);

  STRUCT_TERRAIN_MARKER source;
  // The definition reads the number, owner, timestamp and global number from the built object, so
  // it has to come after the build.
  TerrainCacheMarkerDefine(&source, built.X, built.Y, built.Z, built.Number, "7,180", "",
                           built.Owner, built.Timestamp, static_cast<uint32_t>(built.Id));
  STRUCT_TERRAIN_MARKER corrected;
  EXPECT_FALSE(TerrainMarkerCorrect(&source, &corrected, built.Yaw, built.Tilt, built.Roll));
  AttributesSoil();
  for (VW_ATTRIBUTE a : {VW_OBJECT_OLD_NUMBER, VW_OBJECT_OLD_X, VW_OBJECT_OLD_Z}) vw_int_set(a, 9);
  ASSERT_EQ(TerrainMarkerChange(&corrected), 0);
  // The world model does not look at the old-position attributes; the bot still clears them.
  for (VW_ATTRIBUTE a : {VW_OBJECT_OLD_NUMBER, VW_OBJECT_OLD_X, VW_OBJECT_OLD_Z}) {
    EXPECT_EQ(vw_int(a), 0) << a;
  }

  // An empty old cell and a single object in the new one show that the marker was moved and not
  // copied.
  EXPECT_TRUE(LocalCellObjects(3, 9).empty());
  const std::vector<WORLD_OBJECT> objects = LocalCellObjects(3, 10);
  ASSERT_EQ(objects.size(), 1u);
  ExpectMarkerObject(objects[0], 3000, 220, 10000, "7,180", "");
  EXPECT_EQ(objects[0].Id, built.Id);  // the world keeps the global number
  EXPECT_EQ(corrected.GlobalID, static_cast<uint32_t>(built.Id));
  // Correction had set the cell number to 0; the change request fills in the one the object has in
  // its new cell.
  EXPECT_EQ(corrected.CellID, objects[0].Number);
}

TEST_F(MarkerWorldTest, DeleteRemovesTheObjectAndMarksItsCell) {
  STRUCT_TERRAIN_MARKER marker = Marker(2000, 90, 5000, "4", true);
  ASSERT_EQ(TerrainMarkerLoad(&marker), 0);
  // The marker must be in the store before the delete, as the Detached flag checked below lives in
  // its cell. The 5 passed to TerrainCacheGetCell matches the marker's Z of 5000.
  const int index = TerrainCacheCellSet(&marker, -1);
  ASSERT_NE(index, -1);

  // A refused delete leaves the object but marks the cell all the same.
  LocalFaultRequest(LOCAL_REQUEST_OBJECT_DELETE, 1, VW_RC_REFUSED);
  EXPECT_EQ(TerrainMarkerDelete(&marker, true), VW_RC_REFUSED);
  EXPECT_EQ(LocalObjectsAll().size(), 1u);
  EXPECT_TRUE(TerrainCacheGetCell(index, 5)->Detached);

  // Planting 9 first makes the zeros below meaningful: the request clears position and number, and
  // names the object by its global number alone.
  for (VW_ATTRIBUTE a : {VW_OBJECT_X, VW_OBJECT_Z, VW_OBJECT_NUMBER}) vw_int_set(a, 9);
  EXPECT_EQ(TerrainMarkerDelete(&marker, false), 0);
  EXPECT_TRUE(LocalObjectsAll().empty());
  for (VW_ATTRIBUTE a : {VW_OBJECT_X, VW_OBJECT_Z, VW_OBJECT_NUMBER}) EXPECT_EQ(vw_int(a), 0) << a;
  EXPECT_EQ(vw_int(VW_OBJECT_ID), static_cast<int>(marker.GlobalID));
  // The second argument of the delete is what ends up in the flag, so passing false clears the
  // mark that the refused call had left.
  EXPECT_FALSE(TerrainCacheGetCell(index, 5)->Detached);

  // Without an object, or outside the store, nothing is asked of the world.
  STRUCT_TERRAIN_MARKER none = Marker(1000, 0, 1000, "4", true);
  LocalFaultRequest(LOCAL_REQUEST_OBJECT_DELETE, 1, VW_RC_REFUSED);
  EXPECT_EQ(TerrainMarkerDelete(&none, true), 0);
  STRUCT_TERRAIN_MARKER outside = Marker(1000, 0, 30000, "4", true);
  // With a nonzero cell number this marker does claim an object, so only its position holds the
  // request back: Z 30000 is cell 30, beyond a store made for size 10.
  outside.CellID = 5;
  EXPECT_EQ(TerrainMarkerDelete(&outside, true), 0);
  // The refusal is still waiting for a request that never came.
  EXPECT_EQ(TerrainMarkerDelete(&marker, true), VW_RC_REFUSED);
}

// Each request sets exactly its attributes, in its order, and nothing after the call.
TEST_F(MarkerWorldTest, RequestsSetTheirAttributesInOrder) {
  // One marker passes through all the cases, so their order matters: load creates the object and
  // stores the numbers that change and delete then use.
  STRUCT_TERRAIN_MARKER marker = Marker(2000, 90, 5000, "4", true);
  const struct {
    const char *name;
    // Delete takes a second argument, so each call is wrapped in a lambda without captures, which
    // converts to this common pointer type.
    int (*request)(STRUCT_TERRAIN_MARKER *);
    std::vector<std::string> journal;
  } cases[] = {
      {"load", [](STRUCT_TERRAIN_MARKER *m) { return TerrainMarkerLoad(m); },
       {"248", "249", "238", "232", "233", "234", "235", "236", "237", "239", "240", "244",
        "vw_object_load"}},
      {"change", [](STRUCT_TERRAIN_MARKER *m) { return TerrainMarkerChange(m); },
       {"248", "249", "241", "242", "243", "238", "232", "233", "234", "235", "236", "237", "239",
        "240", "244", "230", "vw_object_change"}},
      {"delete", [](STRUCT_TERRAIN_MARKER *m) { return TerrainMarkerDelete(m, false); },
       {"232", "234", "231", "230", "vw_object_delete"}},
      {"elevation", [](STRUCT_TERRAIN_MARKER *m) { return TerrainMarkerElevationSet(m); },
       {"327", "vw_terrain_set"}},
  };
  for (const auto &c : cases) {
    LocalJournalStart();
    EXPECT_EQ(c.request(&marker), 0) << c.name;
    // The whole journal is compared, so an additional, missing or reordered attribute fails, as
    // does one set after the SDK call.
    EXPECT_EQ(LocalJournal(), c.journal) << c.name;
  }
}

TEST_F(MarkerWorldTest, ElevationSetsTheCornersHeightAndTexture) {
  const STRUCT_TERRAIN_MARKER turned = Marker(3000, -275, -2000, "300,90", true);
  EXPECT_EQ(TerrainMarkerElevationSet(&turned), 0);
  EXPECT_EQ(LocalTerrainGet(3, -2).Height, -275);
  // Texture and rotation share one value, joined by a bitwise or. The marker was never loaded:
  // setting the ground needs no object.
  EXPECT_EQ(LocalTerrainGet(3, -2).Texture, 300 | TERRAIN_ROTATION_90);

  const STRUCT_TERRAIN_MARKER hole = Marker(4000, 60, -2000, "hole", true);
  EXPECT_EQ(TerrainMarkerElevationSet(&hole), 0);
  EXPECT_EQ(LocalTerrainGet(4, -2).Height, 60);
  // A hole has its own value in place of a texture number.
  EXPECT_EQ(LocalTerrainGet(4, -2).Texture, TERRAIN_TEXTURE_HOLE);
}

}  // namespace
