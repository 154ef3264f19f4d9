// Cell and marker records: conversions, descriptions, and marker data in and out of the cache.
#include "terrain/cell.h"

#include <gtest/gtest.h>

#include "config/settings.h"
#include "terrain/cache_store.h"
#include "tests/support/bot_reset.h"

namespace {

// Rounding is symmetric around zero: 1500 gives 1 and 1501 gives 2, while -1500 gives -1 and -1501
// gives -2. The second argument set to true drops the remainder toward zero instead, so -1999
// gives -1 and not -2.
TEST(TerrainCoordToCellTest, RoundsHalvesTowardZeroOrTruncates) {
  struct Case {
    int cm;
    int rounded;
    int truncated;
  };
  const Case cases[] = {
      {0, 0, 0},       {499, 0, 0},      {500, 0, 0},     {501, 1, 0},
      {1500, 1, 1},    {1501, 2, 1},     {1999, 2, 1},    {-1500, -1, -1},
      {-1501, -2, -1}, {-1999, -2, -1},  {-500, 0, 0},    {-501, -1, 0},
      {12000, 12, 12}, {-7000, -7, -7},  {12500, 12, 12}, {12501, 13, 12},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(TerrainCoordToCell(c.cm, false), c.rounded) << c.cm;
    EXPECT_EQ(TerrainCoordToCell(c.cm, true), c.truncated) << c.cm;
  }
}

class CellTest : public ::testing::Test {
 protected:
  // The settings, the marker count and the cache are global, so the reset comes first and the
  // values below are set on the clean state. With this range, texture 500 is still accepted while
  // 600 and -3 are refused.
  void SetUp() override {
    tolvane_test::BotStateReset();
    mSettings.TerrainMin = 0;
    mSettings.TerrainMax = 500;
    mSettings.DefaultTexture = 7;  // distinct from every texture the cases give
    // Size 20 means corners -20 to 20. The store holds one row more, 21, which the edge tests
    // below rely on; row 22 is outside it.
    TerrainCacheInitStore(20);
  }
  void TearDown() override { tolvane_test::BotStateReset(); }

  // Positions are whole multiples of 1000, so the marker stands exactly on its corner and only the
  // description can make it invalid. The global number follows from cellID (41 gives 941), which
  // lets a test tell whose data it read back. A cellID of 0 makes a record without an object.
  static STRUCT_TERRAIN_MARKER Marker(int cellX, int cellZ, int cellID, const char *description,
                                      const char *action = nullptr) {
    STRUCT_TERRAIN_MARKER marker;
    TerrainCacheMarkerDefine(&marker, cellX * 1000, 250, cellZ * 1000, cellID, description, action,
                             1234, 5000, 900u + cellID);
    return marker;
  }
};

// Texture and rotation are judged separately, and a refusal still fills in both. "12,45" keeps
// texture 12 but loses the unknown angle, while "600,90" falls back to the default texture 7 and
// keeps its 90 degrees. A missing or empty description is not an error: it means texture 0.
TEST_F(CellTest, DescriptionsGiveTextureRotationAndAcceptance) {
  struct Case {
    const char *description;
    int texture;
    int rotation;
    bool hole;
    bool ok;
  };
  const Case cases[] = {
      {nullptr, 0, 0, false, true},
      {"", 0, 0, false, true},
      {"12", 12, 0, false, true},
      {"12,90", 12, TERRAIN_ROTATION_90, false, true},
      {"12,180", 12, TERRAIN_ROTATION_180, false, true},
      {"12,270", 12, TERRAIN_ROTATION_270, false, true},
      {"12,45", 12, 0, false, false},
      {"12,", 12, 0, false, true},
      {"12.7", 12, 0, false, true},
      {"+12", 12, 0, false, true},
      {"Hole", 0, 0, true, true},
      {"HOLE", 0, 0, true, true},
      {"abc", 7, 0, false, false},
      {",90", 7, 0, false, false},
      {"12 ", 7, 0, false, false},
      {"600", 7, 0, false, false},
      {"600,90", 7, TERRAIN_ROTATION_90, false, false},
      {"-3", 7, 0, false, false},
      {"99999999999", 7, 0, false, false},
      {"500", 500, 0, false, true},
  };
  for (const Case &c : cases) {
    // No case expects -1, so a call that refused a description and left either output unwritten
    // would fail here.
    int texture = -1;
    int rotation = -1;
    bool hole = false;
    const char *shown = c.description ? c.description : "(null)";
    EXPECT_EQ(TerrainCacheExtractTexture(c.description, &texture, &rotation, &hole), c.ok) << shown;
    EXPECT_EQ(texture, c.texture) << shown;
    EXPECT_EQ(rotation, c.rotation) << shown;
    EXPECT_EQ(hole, c.hole) << shown;
  }
}

TEST_F(CellTest, MarkerIsValidOnlyOnItsCornerWithAnAcceptableDescription) {
  STRUCT_TERRAIN_MARKER marker;
  TerrainCacheMarkerDefine(&marker, 12000, 330, -7000, 4, "12,90", "", 1234, 5000, 77u);
  EXPECT_TRUE(marker.Valid);
  EXPECT_EQ(marker.CellX, 12);
  EXPECT_EQ(marker.CellZ, -7);
  EXPECT_EQ(marker.PosY, 330);
  EXPECT_EQ(marker.Texture, 12);
  EXPECT_EQ(marker.Rotation, TERRAIN_ROTATION_90);
  EXPECT_EQ(marker.CellID, 4);
  EXPECT_EQ(marker.Owner, 1234);
  EXPECT_EQ(marker.Timestamp, 5000);
  EXPECT_EQ(marker.GlobalID, 77u);
  EXPECT_TRUE(marker.Visible);

  // 12500 is exactly halfway and goes to corner 12, 12501 goes to 13. Both descriptions are
  // acceptable, so it is the distance from the corner alone that makes these two markers invalid.
  TerrainCacheMarkerDefine(&marker, 12500, 0, 0, 4, "12", nullptr, 0, 0, 0u);
  EXPECT_EQ(marker.CellX, 12);
  EXPECT_FALSE(marker.Valid);
  TerrainCacheMarkerDefine(&marker, 12501, 0, 0, 4, "12", nullptr, 0, 0, 0u);
  EXPECT_EQ(marker.CellX, 13);
  EXPECT_FALSE(marker.Valid);
  TerrainCacheMarkerDefine(&marker, 12000, 0, 0, 4, "abc", nullptr, 0, 0, 0u);
  EXPECT_FALSE(marker.Valid);
}

// The world (size 20) ends at corner 20: a marker nearer to a corner past it belongs to the last
// one inside, so it is moved there once and never again toward a corner the world refuses.
TEST_F(CellTest, AMarkerPastTheLastCornerBelongsToTheLastCorner) {
  const struct {
    int x, z;
    int cellX, cellZ;
    bool valid;
  } cases[] = {
      {20600, 0, 20, 0, false},      {-20600, 3000, -20, 3, false}, {20000, -20000, 20, -20, true},
      {20400, 20501, 20, 20, false}, {19600, 0, 20, 0, false},
  };
  for (const auto &c : cases) {
    STRUCT_TERRAIN_MARKER marker;
    TerrainCacheMarkerDefine(&marker, c.x, 0, c.z, 4, "12", nullptr, 0, 0, 0u);
    // Corner 21, to which 20600 rounds, is pulled back to 20 here. The marker stays invalid,
    // because its position is still off the corner it now belongs to. 19600 rounds to 20 by itself
    // and needs no pulling back.
    TerrainMarkerInsideWorld(&marker);
    EXPECT_EQ(marker.CellX, c.cellX) << c.x << ", " << c.z;
    EXPECT_EQ(marker.CellZ, c.cellZ) << c.x << ", " << c.z;
    EXPECT_EQ(marker.Valid, c.valid) << c.x << ", " << c.z;
  }
}

// The action is compared as a whole and with its case: one trailing space or a capital C leaves
// the marker visible.
TEST_F(CellTest, OnlyTheExactHiddenActionHidesAMarker) {
  const struct {
    const char *action;
    bool visible;
  } cases[] = {{"create visible no", false}, {"create visible no ", true},
               {"Create visible no", true},  {"", true},
               {nullptr, true},              {"create visible yes", true}};
  for (const auto &c : cases) {
    EXPECT_EQ(Marker(1, 1, 1, "1", c.action).Visible, c.visible)
        << (c.action ? c.action : "(null)");
  }
}

TEST_F(CellTest, StoredMarkerReadsBack) {
  const struct {
    const char *description;
    const char *action;
    int texture;
    int rotation;
    bool hole;
  } cases[] = {
      {"12", nullptr, 12, 0, false},
      {"300,90", "create visible no", 300, TERRAIN_ROTATION_90, false},  // above 255: kept whole
      {"500,270", nullptr, 500, TERRAIN_ROTATION_270, false},
      {"44,180", nullptr, 44, TERRAIN_ROTATION_180, false},
      {"hole", nullptr, 7, 0, true},  // a hole reads back with the default texture
      {"16383,270", nullptr, 16383, TERRAIN_ROTATION_270, false},  // the word's highest
      {"16384", nullptr, 7, 0, false},  // would read back as a rotation: the default instead
  };
  // With the fixture's maximum of 500, both 16383 and 16384 would be refused as out of range, and
  // the limit of the stored word would go untested.
  mSettings.TerrainMax = 20000;
  int x = 0;
  for (const auto &c : cases) {
    ++x;
    const STRUCT_TERRAIN_MARKER stored = Marker(x, -3, 40 + x, c.description, c.action);
    // An index of -1 leaves it to the call to find the cell by its coordinates or to add it. The
    // index returned belongs to row -3 and is used with that row below.
    const int index = TerrainCacheCellSet(&stored, -1);
    ASSERT_NE(index, -1);
    // Texture and rotation share one word: the low fourteen bits hold the texture, up to 16383,
    // and the rotation lies above them, so a plain OR joins the two. A hole takes the whole word,
    // which is why its texture cannot be read back.
    EXPECT_EQ(TerrainCacheGetCell(index, -3)->TextureWord,
              c.hole ? TERRAIN_TEXTURE_HOLE : (c.texture | c.rotation));

    STRUCT_TERRAIN_MARKER read;
    EXPECT_EQ(TerrainCacheMarkerGet(&read, x, -3, -1), index) << c.description;
    EXPECT_TRUE(read.Valid);
    EXPECT_EQ(read.PosX, x * 1000);
    EXPECT_EQ(read.PosZ, -3000);
    EXPECT_EQ(read.PosY, 250);
    EXPECT_EQ(read.CellID, 40 + x);
    EXPECT_EQ(read.Owner, 1234);
    EXPECT_EQ(read.Timestamp, 5000);
    EXPECT_EQ(read.GlobalID, 900u + 40 + x);
    EXPECT_EQ(read.Visible, stored.Visible);
    EXPECT_EQ(read.Texture, c.texture) << c.description;
    EXPECT_EQ(read.Rotation, c.rotation) << c.description;
    EXPECT_EQ(read.Hole, c.hole) << c.description;
  }
}

TEST_F(CellTest, CornersTheCacheDoesNotHoldReadAsEmpty) {
  STRUCT_TERRAIN_MARKER read;
  // The result is -1, yet the record is filled with the corner's position and defaults. Valid is
  // what tells an unknown corner from a known empty one, which reads as Valid with CellID 0.
  EXPECT_EQ(TerrainCacheMarkerGet(&read, 5, 5, -1), -1);
  EXPECT_FALSE(read.Valid);
  EXPECT_EQ(read.CellID, 0);
  EXPECT_TRUE(read.Visible);
  EXPECT_EQ(read.Texture, 7);
  EXPECT_EQ(read.PosX, 5000);

  // The world's edge row WorldSize reads back like any other; row WorldSize + 1, in the store
  // but outside the world, reads as empty.
  const STRUCT_TERRAIN_MARKER edge = Marker(5, 20, 3, "12");
  const int index = TerrainCacheCellSet(&edge, -1);
  ASSERT_NE(index, -1);
  EXPECT_EQ(TerrainCacheMarkerGet(&read, 5, 20, -1), index);
  EXPECT_TRUE(read.Valid);
  EXPECT_EQ(read.CellID, 3);
  const STRUCT_TERRAIN_MARKER beyond = Marker(5, 21, 4, "12");
  const int beyondIndex = TerrainCacheCellSet(&beyond, -1);
  ASSERT_NE(beyondIndex, -1);
  // The index is a real one although the record reads as empty, so a result other than -1 does not
  // prove that a marker was read.
  EXPECT_EQ(TerrainCacheMarkerGet(&read, 5, 21, -1), beyondIndex);
  EXPECT_FALSE(read.Valid);
  EXPECT_EQ(read.CellID, 0);

  // Outside the store nothing is written into the record.
  read.CellX = 99;
  EXPECT_EQ(TerrainCacheMarkerGet(&read, 5, 22, -1), -1);
  EXPECT_EQ(read.CellX, 99);
  const STRUCT_TERRAIN_MARKER outside = Marker(5, 22, 3, "12");
  EXPECT_EQ(TerrainCacheCellSet(&outside, -1), -1);
  // Nothing is left to compare: clearing a row outside the store only has to return.
  TerrainCacheCellClear(5, 22);
}

TEST_F(CellTest, MarkerCountFollowsStoresAndClears) {
  // Adding a cell does not count as a marker; the count rises to 1 only with the store below.
  const int known = TerrainCacheAddNewCell(2, 2);
  const STRUCT_TERRAIN_MARKER first = Marker(2, 2, 11, "3");
  TerrainCacheCellSet(&first, known);
  EXPECT_EQ(mMarkerCount, 1);

  const STRUCT_TERRAIN_MARKER second = Marker(2, 2, 12, "4");
  TerrainCacheCellSet(&second, -1);  // over another marker
  EXPECT_EQ(mMarkerCount, 1);

  const STRUCT_TERRAIN_MARKER other = Marker(-4, -20, 13, "4");
  TerrainCacheCellSet(&other, -1);
  const STRUCT_TERRAIN_MARKER edge = Marker(1, 20, 14, "4");  // the edge row counts
  TerrainCacheCellSet(&edge, -1);
  const STRUCT_TERRAIN_MARKER beyond = Marker(1, 21, 15, "4");  // the row beyond never does
  TerrainCacheCellSet(&beyond, -1);
  // The three are (2, 2), (-4, -20) and (1, 20).
  EXPECT_EQ(mMarkerCount, 3);
  EXPECT_EQ(mMarkerCount, TerrainCacheGetCount());

  // A record without an object written over a marker takes the marker away.
  const STRUCT_TERRAIN_MARKER none = Marker(-4, -20, 0, "4");
  TerrainCacheCellSet(&none, -1);
  EXPECT_EQ(mMarkerCount, 2);
  TerrainCacheCellClear(1, 20);
  EXPECT_EQ(mMarkerCount, 1);

  TerrainCacheCellClear(2, 2);
  EXPECT_EQ(mMarkerCount, 0);
  // The cell is already empty, so this clear must not lower the count again, which would take it
  // to -1.
  TerrainCacheCellClear(2, 2);
  TerrainCacheCellClear(6, 6);  // creates the cell, known and empty
  EXPECT_EQ(mMarkerCount, 0);
  EXPECT_EQ(mMarkerCount, TerrainCacheGetCount());
  EXPECT_NE(TerrainCacheGetCellXIndex(6, 6), -1);
}

TEST_F(CellTest, ClearEmptiesEverythingButXAndStoreKeepsDetached) {
  const STRUCT_TERRAIN_MARKER marker = Marker(9, 1, 5, "12,90");
  const int index = TerrainCacheCellSet(&marker, -1);
  // The pointer is kept across the store and the clear below, which both change this cell in
  // place.
  STRUCT_TERRAIN_CACHE_X *cell = TerrainCacheGetCell(index, 1);
  cell->Detached = true;
  // Detached belongs to the cell and is not part of the marker record, so storing a marker must
  // leave it alone. Only the clear resets it.
  TerrainCacheCellSet(&marker, index);
  EXPECT_TRUE(cell->Detached);

  TerrainCacheCellClear(9, 1);
  EXPECT_EQ(cell->CoordX, 9);
  EXPECT_FALSE(cell->Valid);
  EXPECT_FALSE(cell->Detached);
  EXPECT_FALSE(cell->Visible);
  EXPECT_EQ(cell->CellID, 0);
  EXPECT_EQ(cell->TextureWord, 0);
  EXPECT_EQ(cell->Height, 0);
  EXPECT_EQ(cell->GlobalID, 0u);

  STRUCT_TERRAIN_MARKER read;
  // The index is unchanged because the clear keeps the cell and its X. The cell's own Valid is
  // false by now while the record's is true, so the two flags must not be taken for each other.
  EXPECT_EQ(TerrainCacheMarkerGet(&read, 9, 1, -1), index);
  EXPECT_TRUE(read.Valid);  // the cell is known
  EXPECT_EQ(read.CellID, 0);
}

}  // namespace
