// Terrain picture: read back with libpng, west is on the left and north at the top, heights run
// from black to white, and visible and hidden markers are outlined in their colours.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <string>
#include <vector>

#include "worldsim/server/server_render.h"

namespace {

struct PICTURE {
  int Width = 0;
  std::vector<unsigned char> Rgb;
  const unsigned char *At(int x, int y) const { return &Rgb[(static_cast<size_t>(y) * Width + x) * 3]; }
};

bool Decode(const std::string &png, PICTURE *picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return false;
  image.format = PNG_FORMAT_RGB;
  if (image.width != image.height) return false;
  picture->Width = static_cast<int>(image.width);
  picture->Rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, picture->Rgb.data(), 0, nullptr) != 0;
}

TEST(WorldsimServerRenderTest, PictureShowsHeightsAndMarkersInPlace) {
  WORLD_UNIVERSE *u = WorldUniverseCreate([] { return 0LL; });
  ASSERT_EQ(VW_RC_SUCCESS, WorldAdd(u, "w", 2));
  WORLD_CORNER high{100, 0}, low{-100, 0};
  WorldTerrainRestore(u, "w", 2, 2, high);   // north-west corner
  WorldTerrainRestore(u, "w", -2, -2, low);  // south-east corner
  WORLD_OBJECT visible;
  visible.Id = 1;
  visible.Number = 1;
  visible.X = 1000;
  visible.Model = "terrain.rwx";
  WORLD_OBJECT hidden = visible;
  hidden.Id = 2;
  hidden.X = -1000;
  hidden.Model = "Terrain.RWX";
  hidden.Action = "create visible no";
  WORLD_OBJECT other = visible;
  other.Id = 3;
  other.X = 0;
  other.Z = 2000;
  other.Model = "tree.rwx";
  for (const WORLD_OBJECT &o : {visible, hidden, other}) {
    ASSERT_EQ(VW_RC_SUCCESS, WorldObjectRestore(u, "w", o));
  }

  std::string png, error;
  ASSERT_TRUE(ServerRenderPng(u, "w", 2, &png, &error)) << error;
  WorldUniverseDestroy(u);
  PICTURE p;
  ASSERT_TRUE(Decode(png, &p));
  ASSERT_EQ(0, p.Width % 5);
  const int block = p.Width / 5;  // five corners a side
  ASSERT_GE(block, 3);
  // Corner (x, z) is drawn in column 2 - x and row 2 - z.
  auto centre = [&](int x, int z) { return p.At((2 - x) * block + block / 2, (2 - z) * block + block / 2); };
  auto edge = [&](int x, int z) { return p.At((2 - x) * block, (2 - z) * block); };

  EXPECT_EQ(255, centre(2, 2)[0]);   // the highest corner, top left
  EXPECT_EQ(0, centre(-2, -2)[0]);   // the lowest, bottom right
  EXPECT_EQ(127, centre(0, 0)[0]);   // unset corners stand at 0, half way
  EXPECT_EQ(centre(0, 0)[0], centre(0, 0)[2]);  // grey, not coloured

  const unsigned char red[] = {255, 0, 0}, blue[] = {0, 0, 255};
  EXPECT_TRUE(std::equal(red, red + 3, edge(1, 0)));    // visible marker, left of centre
  EXPECT_TRUE(std::equal(blue, blue + 3, edge(-1, 0)));  // hidden marker, right of centre
  EXPECT_EQ(127, centre(1, 0)[1]);                        // the marker's corner keeps its grey
  EXPECT_EQ(edge(0, 2)[0], edge(0, 2)[1]);               // another model marks nothing
}

TEST(WorldsimServerRenderTest, WideWorldsStayWithinTheirPicture) {
  WORLD_UNIVERSE *u = WorldUniverseCreate([] { return 0LL; });
  ASSERT_EQ(VW_RC_SUCCESS, WorldAdd(u, "wide", 5000));
  WorldTerrainRestore(u, "wide", 5000, 5000, WORLD_CORNER{10, 0});
  std::string png, error;
  ASSERT_TRUE(ServerRenderPng(u, "wide", 5000, &png, &error)) << error;
  WorldUniverseDestroy(u);
  PICTURE p;
  ASSERT_TRUE(Decode(png, &p));
  EXPECT_LE(p.Width, 1024);
  EXPECT_EQ(255, p.At(0, 0)[0]);  // the one raised corner, north-west, in the first pixel
}

}  // namespace
