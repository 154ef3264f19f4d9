// server_render.cpp - drawing the heightmap into a PNG in memory.
#include "worldsim/server/server_render.h"

#include <strings.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <vector>

#include "common/png_encode.h"

namespace {

// Bounds the memory the grid needs: GridBuild raises Step until each axis has at most this many
// blocks, however large the world is.
const int kMaxCorners = 1024;  // corners per axis drawn one to a block
const int kPicture = 520;      // aimed width of a small world's picture, pixels

// The order of the values matters. GridBuild keeps the larger mark of a block, so one visible
// object outweighs any number of hidden ones.
enum MARK { MARK_NONE = 0, MARK_HIDDEN = 1, MARK_VISIBLE = 2 };

struct GRID {
  int Size = 0;    // world size in cells
  int Step = 1;    // corners per block
  int Blocks = 0;  // blocks per axis
  std::vector<long long> Height;  // highest height of each block
  std::vector<int> Mark;

  // Only valid for cells that pass Inside; others would give an index outside the vectors. With
  // Size 2, Step 1 and Blocks 5, cell (2, 2) is index 0 and cell (-2, -2) is row 4, column 4,
  // index 24.
  int Index(int x, int z) const {
    int col = (Size - x) / Step;  // west (high X) on the left
    int row = (Size - z) / Step;  // north (high Z) at the top
    return row * Blocks + col;
  }
  bool Inside(int x, int z) const { return x >= -Size && x <= Size && z >= -Size && z <= Size; }
};

GRID GridBuild(WORLD_UNIVERSE *u, const std::string &world, int size) {
  GRID g;
  g.Size = size;
  int corners = 2 * size + 1;
  // Both divisions round up so that no corner falls off the edge. Size 600 has 1201 corners: Step
  // is 2224 / 1024 = 2 and Blocks is 1202 / 2 = 601, the last block of each axis being half
  // filled.
  g.Step = (corners + kMaxCorners - 1) / kMaxCorners;
  g.Blocks = (corners + g.Step - 1) / g.Step;
  // LLONG_MIN means "no corner seen yet". It lies below every int height, so the first corner
  // replaces it even when negative.
  g.Height.assign(static_cast<size_t>(g.Blocks) * g.Blocks, LLONG_MIN);
  g.Mark.assign(g.Height.size(), MARK_NONE);
  for (const WORLD_CORNER_AT &c : WorldTerrainAll(u, world)) {
    if (!g.Inside(c.X, c.Z)) continue;
    long long &h = g.Height[g.Index(c.X, c.Z)];
    h = std::max(h, static_cast<long long>(c.Corner.Height));
  }
  for (const WORLD_OBJECT &o : WorldObjectsAll(u, world)) {
    int x = WorldCellOf(o.X), z = WorldCellOf(o.Z);
    if (strcasecmp(o.Model.c_str(), "terrain.rwx") != 0 || !g.Inside(x, z)) continue;
    int mark = strcasecmp(o.Action.c_str(), "create visible no") == 0 ? MARK_HIDDEN : MARK_VISIBLE;
    int &m = g.Mark[g.Index(x, z)];
    m = std::max(m, mark);
  }
  // Blocks without a set corner stand at height 0, like unset terrain.
  for (long long &h : g.Height) {
    if (h == LLONG_MIN) h = 0;
  }
  return g;
}


// Fills rows (RGB) from the grid, each block scale pixels square.
std::vector<unsigned char> Pixels(const GRID &g, int scale) {
  long long low = *std::min_element(g.Height.begin(), g.Height.end());
  long long high = *std::max_element(g.Height.begin(), g.Height.end());
  int width = g.Blocks * scale;
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * width * 3);
  for (int row = 0; row < g.Blocks; row++) {
    for (int col = 0; col < g.Blocks; col++) {
      long long h = g.Height[row * g.Blocks + col];
      // The differences are taken in 64 bits, as int heights may lie further apart than an int can
      // hold. With low -100 and high 300, height 0 gives 100 * 255 / 400 = 63. The flat case also
      // avoids dividing by zero.
      int grey = high == low ? 128 : static_cast<int>((h - low) * 255 / (high - low));
      int mark = g.Mark[row * g.Blocks + col];
      for (int dy = 0; dy < scale; dy++) {
        for (int dx = 0; dx < scale; dx++) {
          // A block under 3 pixels wide has no inside to leave grey, so a marked one is coloured
          // whole.
          bool edge = scale < 3 || dx == 0 || dy == 0 || dx == scale - 1 || dy == scale - 1;
          unsigned char *p = &rgb[((static_cast<size_t>(row) * scale + dy) * width +
                                   static_cast<size_t>(col) * scale + dx) * 3];
          if (mark != MARK_NONE && edge) {
            p[0] = mark == MARK_VISIBLE ? 255 : 0;
            p[1] = 0;
            p[2] = mark == MARK_VISIBLE ? 0 : 255;
          } else {
            p[0] = p[1] = p[2] = static_cast<unsigned char>(grey);
          }
        }
      }
    }
  }
  return rgb;
}

}  // namespace

bool ServerRenderPng(WORLD_UNIVERSE *u, const std::string &world, int size, std::string *png,
                     std::string *error) {
  GRID g = GridBuild(u, world, size);
  // Size 50 has 101 blocks, so 520 / 101 = 5 pixels each and a width of 505. Size 10 would get 24
  // and is held to 16; above 520 blocks the division gives 0 and is raised to 1.
  int scale = std::max(1, std::min(16, kPicture / g.Blocks));
  int width = g.Blocks * scale;
  std::vector<unsigned char> rgb = Pixels(g, scale);
  if (!PngEncode(width, width, rgb, png)) {
    *error = "libpng: out of memory";
    return false;
  }
  return true;
}

bool ServerRenderFile(WORLD_UNIVERSE *u, const std::string &world, int size,
                      const std::string &path, std::string *error) {
  std::string png;
  // The picture is made before the file is opened, so a failed render leaves an existing file
  // untouched.
  if (!ServerRenderPng(u, world, size, &png, error)) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(png.data(), static_cast<std::streamsize>(png.size()));
  // Closing writes out what is still buffered, so the test below sees late write errors as well as
  // a failed open.
  out.close();
  if (!out) {
    *error = path + ": cannot be written";
    return false;
  }
  return true;
}
