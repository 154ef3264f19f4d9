// The bot's terrain map from a small cache: the crop to the known area, the blocks' flags and
// heights, a walk in parts that survives cells added between them, and a picture that decodes.
#include "status/map.h"

#include <gtest/gtest.h>
#include <png.h>

#include "terrain/cache_store.h"
#include "terrain/cell.h"
#include "tests/support/bot_reset.h"

namespace {

class StatusMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tolvane_test::BotStateReset();
    TerrainCacheInitStore(20);
  }
  void TearDown() override { tolvane_test::BotStateReset(); }

  // A known cell; with id, holding a marker.
  static void Cell(int x, int z, int height, int id = 0, bool visible = true, bool hole = false) {
    const int index = TerrainCacheAddNewCell(x, z);
    STRUCT_TERRAIN_CACHE_X *cell = TerrainCacheGetCell(index, z);
    cell->Height = height;
    cell->CellID = id;
    cell->Visible = visible;
    cell->TextureWord = hole ? TERRAIN_TEXTURE_HOLE : 0;
  }

  static uint8_t Flags(const STATUS_MAP &map, int x, int z) { return map.Flags[map.Index(x, z)]; }
};

TEST_F(StatusMapTest, CropsToTheKnownCellsAndMarksWhatTheyHold) {
  Cell(5, 3, 100, 1);             // the north-west corner of the known area
  Cell(-2, -1, -50, 2, false);    // south-east, a hidden marker
  Cell(0, 0, 20, 3, true, true);  // a hole
  STATUS_MAP map;
  StatusMapBegin(&map);
  StatusMapStep(&map, 1000);
  ASSERT_TRUE(map.Done);
  EXPECT_EQ(map.West, 5);
  EXPECT_EQ(map.North, 3);
  EXPECT_EQ(map.Step, 1);
  EXPECT_EQ(map.Cols, 8);  // X 5 .. -2
  EXPECT_EQ(map.Rows, 5);  // Z 3 .. -1
  EXPECT_EQ(Flags(map, 5, 3), STATUS_BLOCK_KNOWN | STATUS_BLOCK_MARKER);
  EXPECT_EQ(Flags(map, -2, -1), STATUS_BLOCK_KNOWN | STATUS_BLOCK_HIDDEN);
  EXPECT_EQ(Flags(map, 0, 0), STATUS_BLOCK_KNOWN | STATUS_BLOCK_HOLE | STATUS_BLOCK_MARKER);
  EXPECT_EQ(Flags(map, 1, 1), STATUS_BLOCK_UNKNOWN);
  EXPECT_EQ(map.Height[map.Index(-2, -1)], -50);
}

TEST_F(StatusMapTest, WalksInPartsAndTakesCellsAddedMeanwhile) {
  for (int x = -10; x <= 10; ++x) Cell(x, 0, x);
  Cell(-10, 5, 0);
  STATUS_MAP map;
  StatusMapBegin(&map);
  StatusMapStep(&map, 4);
  EXPECT_FALSE(map.Done);
  Cell(3, 0, 0, 9);  // already known, now with a marker: the walk has not reached it yet
  int calls = 1;
  while (!map.Done && calls < 100) StatusMapStep(&map, 4), ++calls;
  ASSERT_TRUE(map.Done);
  EXPECT_GE(calls, 22 / 4);
  for (int x = -10; x <= 10; ++x) EXPECT_TRUE(Flags(map, x, 0) & STATUS_BLOCK_KNOWN) << x;
  EXPECT_TRUE(Flags(map, 3, 0) & STATUS_BLOCK_MARKER);
}

TEST_F(StatusMapTest, AWideAreaIsDrawnInBlocksOfSeveralCells) {
  TerrainCacheInitStore(2000);
  Cell(1999, 1999, 7, 1);
  Cell(-1999, -1999, 3);
  STATUS_MAP map;
  StatusMapBegin(&map);
  StatusMapStep(&map, 10);
  ASSERT_TRUE(map.Done);
  EXPECT_LE(map.Cols, STATUS_MAP_BLOCKS);
  EXPECT_LE(map.Rows, STATUS_MAP_BLOCKS);
  EXPECT_GT(map.Step, 1);
  EXPECT_TRUE(Flags(map, 1999, 1999) & STATUS_BLOCK_MARKER);
  EXPECT_TRUE(Flags(map, -1999, -1999) & STATUS_BLOCK_KNOWN);
}

TEST_F(StatusMapTest, ThePictureIsAPngWithRoomForTheLegend) {
  for (const bool empty : {true, false}) {
    if (!empty) Cell(2, 2, 50, 1);
    STATUS_MAP map;
    StatusMapBegin(&map);
    StatusMapStep(&map, 100);
    std::string png;
    ASSERT_TRUE(StatusMapPng(map, &png));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size())) << empty;
    EXPECT_GE(image.width, 520u);
    EXPECT_GT(image.height, 100u);
    png_image_free(&image);
  }
}

}  // namespace
