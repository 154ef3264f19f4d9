// Marker objects: descriptions, correction, which marker holds a corner, and what the world sees of
// the bot's load, change and delete.
#include "terrain/marker.h"

#include <gtest/gtest.h>

#include <cstring>

#include "config/settings.h"
#include "terrain/cache_store.h"

namespace {

STRUCT_TERRAIN_MARKER MarkerAt(int x, int z, const char *description, int timestamp = 0) {
  STRUCT_TERRAIN_MARKER marker;
  TerrainCacheMarkerDefine(&marker, x, 180, z, 3, description, "", 1234, timestamp, 55u);
  return marker;
}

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
    if (!c.hole) {
      EXPECT_EQ(texture, c.texture) << c.text;
      EXPECT_EQ(rotation, c.rotation) << c.text;
    }
  }
}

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
  EXPECT_EQ(corrected.CellID, 0);
  EXPECT_EQ(corrected.Timestamp, 0);
  EXPECT_EQ(corrected.PosY, 180);
  EXPECT_EQ(corrected.Texture, 12);
  EXPECT_EQ(corrected.Rotation, TERRAIN_ROTATION_90);
  EXPECT_EQ(corrected.Owner, 1234);
  EXPECT_EQ(corrected.GlobalID, 55u);
}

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
    EXPECT_EQ(TerrainMarkerIsActive(&cached, &newcomer), c.wins)
        << c.newcomer << " against " << c.cached;
  }
}

}  // namespace
