// The map's picture: blocks, compass letters, legend and scale, encoded as a PNG.

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "common/png_encode.h"
#include "status/map.h"

namespace {

// One pixel's colour, stored by CANVAS as three bytes in this order.
struct RGB {
  uint8_t R, G, B;
};

const RGB kBackground = {246, 246, 242};
const RGB kInk = {34, 34, 34};
const RGB kUnknown = {120, 96, 168};
const RGB kHole = {0, 0, 0};
const RGB kMarker = {220, 30, 30};
const RGB kHidden = {40, 90, 230};
const RGB kLow = {40, 120, 64};
const RGB kMiddle = {176, 148, 96};
const RGB kHigh = {248, 248, 240};

const int kMargin = 28;        // room around the map for the compass letters
const int kMapPixels = 512;    // aimed size of the map's longer side
// Each line takes kLetterHeight + 8 = 22 pixels, so four need 88. A fifth line needs a larger
// value here, or it is clipped at the lower edge.
const int kLegendHeight = 96;  // four lines of legend below the map
const int kTextScale = 2;      // pixels per dot of the 5 by 7 letters

// 5 by 7 letters, one byte per row (bit 4 the left column), for the texts the picture writes.
struct GLYPH {
  char Letter;
  uint8_t Rows[7];
};
// Holds what the present labels use. B, F, J, Q, V, Y and the lower case letters are absent, so a
// new label with one of them shows a gap until its glyph is added.
const GLYPH kGlyphs[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
};

// A picture of three bytes a pixel, row by row from the top. Pixels must be sized to Width *
// Height * 3 before the first Set, which indexes it without looking at its size. Later drawing
// covers earlier drawing.
struct CANVAS {
  int Width, Height;
  std::vector<uint8_t> Pixels;

  void Set(int x, int y, RGB c) {
    // All drawing ends up here, so shapes and text that reach over an edge are cut off instead of
    // writing outside Pixels.
    if (x < 0 || y < 0 || x >= Width || y >= Height) return;
    uint8_t *p = &Pixels[(static_cast<size_t>(y) * Width + x) * 3];
    p[0] = c.R;
    p[1] = c.G;
    p[2] = c.B;
  }
  void Fill(int x, int y, int w, int h, RGB c) {
    for (int dy = 0; dy < h; ++dy)
      for (int dx = 0; dx < w; ++dx) Set(x + dx, y + dy, c);
  }
  // The one-pixel border lies inside the given rectangle; a caller that wants it around an area
  // passes a rectangle one pixel larger on each side, as MapDraw does.
  void Frame(int x, int y, int w, int h, RGB c) {
    Fill(x, y, w, 1, c);
    Fill(x, y + h - 1, w, 1, c);
    Fill(x, y, 1, h, c);
    Fill(x + w - 1, y, 1, h, c);
  }
};

// Five dot columns and one empty one as the gap between letters: 12 pixels at a text scale of 2.
const int kLetterWidth = 6 * kTextScale;
const int kLetterHeight = 7 * kTextScale;

// Writes text (the letters of kGlyphs; anything else leaves a space) from x, y; returns the x
// after it.
int Text(CANVAS *c, int x, int y, const char *text) {
  for (; *text != '\0'; ++text, x += kLetterWidth) {
    for (const GLYPH &g : kGlyphs) {
      if (g.Letter != *text) continue;
      // Bit 4 is the left column, so the mask starts at 0x10 and moves right with col. Each set
      // bit becomes a square of kTextScale pixels.
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 5; ++col)
          if (g.Rows[row] & (0x10 >> col))
            c->Fill(x + col * kTextScale, y + row * kTextScale, kTextScale, kTextScale, kInk);
    }
  }
  return x;
}

// Counts the gap after the last letter too, just as the x returned by Text does: "HOLE" is 4 * 12
// = 48 pixels wide.
int TextWidth(const char *text) { return static_cast<int>(strlen(text)) * kLetterWidth; }

// Mixes from a at t = 0 to b at t = 1. The difference v - u is taken as int, so a channel may fall
// as well as rise; t must stay within 0 to 1 for the result to fit a byte.
RGB Blend(RGB a, RGB b, double t) {
  auto mix = [t](uint8_t u, uint8_t v) { return static_cast<uint8_t>(u + (v - u) * t); };
  return {mix(a.R, b.R), mix(a.G, b.G), mix(a.B, b.B)};
}

// The shade of a height between the lowest and highest known ones.
RGB Shade(int32_t height, int32_t low, int32_t high) {
  // A flat map, where both limits are equal, would divide by zero, so it takes the middle colour.
  // Otherwise, with limits 0 and 200, a height of 50 gives t = 0.25 and lands halfway between kLow
  // and kMiddle.
  const double t = high == low ? 0.5 : static_cast<double>(height - low) / (high - low);
  return t < 0.5 ? Blend(kLow, kMiddle, t * 2) : Blend(kMiddle, kHigh, t * 2 - 1);
}

// Labels a legend swatch; returns the x after it.
int Swatch(CANVAS *c, int x, int y, RGB colour, const char *label) {
  c->Fill(x, y, kLetterHeight, kLetterHeight, colour);
  c->Frame(x, y, kLetterHeight, kLetterHeight, kInk);
  // The 14 pixels added after the label are the space before the next swatch, so calls can be
  // chained through x.
  return Text(c, x + kLetterHeight + 6, y, label) + 14;
}

// The largest of 1, 2, 5, 10, 20, 50 ... cells no longer than limit pixels at cellPixels each.
int ScaleCells(double cellPixels, int limit) {
  // The candidates rise steadily, so the last one that fits is the largest. If none fits, the
  // answer is still 1.
  int best = 1;
  for (int base = 1; base < 1000000000 / 10; base *= 10)
    for (int m : {1, 2, 5})
      if (base * m * cellPixels <= limit) best = base * m;
  return best;
}

// Draws the grid with its corner at left, top and scale pixels per block, then the legend below
// it. A block StatusMapStep has not reached looks the same as an unknown one.
void MapDraw(const STATUS_MAP &map, CANVAS *c, int left, int top, int scale) {
  // The range comes from known blocks alone, since an unknown block's height is still INT32_MIN
  // and would spoil the shading. With no known block low stays above high, which later leaves out
  // the height line of the legend.
  int32_t low = INT32_MAX, high = INT32_MIN;
  for (size_t i = 0; i < map.Flags.size(); ++i) {
    if (!(map.Flags[i] & STATUS_BLOCK_KNOWN)) continue;
    low = std::min(low, map.Height[i]);
    high = std::max(high, map.Height[i]);
  }
  for (int row = 0; row < map.Rows; ++row) {
    for (int col = 0; col < map.Cols; ++col) {
      const size_t i = static_cast<size_t>(row) * map.Cols + col;
      const uint8_t flags = map.Flags[i];
      const int x = left + col * scale, y = top + row * scale;
      if (!(flags & STATUS_BLOCK_KNOWN)) {
        c->Fill(x, y, scale, scale, kUnknown);
        continue;
      }
      c->Fill(x, y, scale, scale, flags & STATUS_BLOCK_HOLE ? kHole : Shade(map.Height[i], low, high));
      if (!(flags & (STATUS_BLOCK_MARKER | STATUS_BLOCK_HIDDEN))) continue;
      // A dot in the middle of the block, the whole block when it is small.
      const int dot = scale >= 4 ? scale / 2 : scale;
      // At scale 5 the dot is 2 pixels wide and starts 1 pixel in, so the ground shows around it.
      // A block that holds both kinds of marker gets the visible one's colour.
      c->Fill(x + (scale - dot) / 2, y + (scale - dot) / 2, dot, dot,
              flags & STATUS_BLOCK_MARKER ? kMarker : kHidden);
    }
  }
  // One pixel outside the blocks, so that the border hides none of them.
  c->Frame(left - 1, top - 1, map.Cols * scale + 2, map.Rows * scale + 2, kInk);

  // The legend: the colours, the heights, the scale and the area.
  int y = top + map.Rows * scale + kMargin;
  int x = left;
  x = Swatch(c, x, y, kUnknown, "UNKNOWN");
  x = Swatch(c, x, y, kHole, "HOLE");
  x = Swatch(c, x, y, kMarker, "MARKER");
  Swatch(c, x, y, kHidden, "HIDDEN");
  y += kLetterHeight + 8;
  char text[96];
  if (low <= high) {
    snprintf(text, sizeof text, "%d CM", low);
    // From here x is the left end of the colour bar, and the highest height is written 6 pixels
    // past its 120 columns.
    x = Text(c, left, y, text) + 6;
    for (int i = 0; i < 120; ++i)
      c->Fill(x + i, y, 1, kLetterHeight, Shade(i, 0, 119));
    c->Frame(x, y, 120, kLetterHeight, kInk);
    snprintf(text, sizeof text, "%d CM", high);
    Text(c, x + 126, y, text);
  }
  y += kLetterHeight + 8;
  // Pixels per cell, not per block: at scale 2 and Step 3 a cell is 0.67 pixels. ScaleCells then
  // picks 200 cells, as 500 would pass 160 pixels, and the bar is 133 pixels long.
  const double cellPixels = static_cast<double>(scale) / map.Step;
  const int cells = ScaleCells(cellPixels, 160);
  const int bar = std::max(1, static_cast<int>(cells * cellPixels));
  c->Fill(left, y + kLetterHeight / 2 - 2, bar, 4, kInk);
  c->Fill(left, y, 2, kLetterHeight, kInk);
  c->Fill(left + bar - 2, y, 2, kLetterHeight, kInk);
  snprintf(text, sizeof text, "%d CELLS", cells);
  Text(c, left + bar + 8, y, text);
  y += kLetterHeight + 8;
  // Gives the grid's edges, which may lie up to Step - 1 cells past the known area, by the same
  // sums StatusMapStep uses for its east and south.
  snprintf(text, sizeof text, "X %d TO %d  Z %d TO %d", map.West,
           map.West - (map.Cols * map.Step - 1), map.North, map.North - (map.Rows * map.Step - 1));
  Text(c, left, y, text);
}


}  // namespace

bool StatusMapPng(const STATUS_MAP &map, std::string *png) {
  // An empty map has no columns or rows; the 1 keeps the division below from failing.
  const int longer = std::max(1, std::max(map.Cols, map.Rows));
  // Whole pixels per block: 100 blocks get 5 pixels each, 256 get 2. The cap of 24 keeps a tiny
  // area from turning into huge squares, so 10 blocks make 240 pixels.
  const int scale = std::max(1, std::min(24, kMapPixels / longer));
  const int mapWidth = std::max(map.Cols * scale, 1), mapHeight = std::max(map.Rows * scale, 1);
  CANVAS c;
  c.Width = std::max(mapWidth + 2 * kMargin, 520);
  c.Height = mapHeight + 2 * kMargin + kLegendHeight;
  c.Pixels.resize(static_cast<size_t>(c.Width) * c.Height * 3);
  c.Fill(0, 0, c.Width, c.Height, kBackground);
  const int left = (c.Width - mapWidth) / 2, top = kMargin;
  // The compass letters in the margins, in the directions the chat replies name.
  Text(&c, left + mapWidth / 2 - kLetterWidth / 2, (kMargin - kLetterHeight) / 2, "N");
  Text(&c, left + mapWidth / 2 - kLetterWidth / 2, top + mapHeight + (kMargin - kLetterHeight) / 2,
       "S");
  Text(&c, left - kMargin / 2 - kLetterWidth / 2, top + mapHeight / 2 - kLetterHeight / 2, "W");
  Text(&c, left + mapWidth + kMargin / 2 - kLetterWidth / 2 + 2,
       top + mapHeight / 2 - kLetterHeight / 2, "E");
  if (map.Cols > 0) {
    MapDraw(map, &c, left, top, scale);
  } else {
    // With no cells mapWidth is 1, so left is about the middle of the picture and the text is
    // centred on it.
    Text(&c, left - TextWidth("NO CELLS KNOWN") / 2, top, "NO CELLS KNOWN");
  }
  return PngEncode(c.Width, c.Height, c.Pixels, png);
}

