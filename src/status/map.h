/*
 * map.h - the bot's own terrain map: the cache drawn as a picture, cropped to the known area.
 *
 * Owns the map in the making. StatusMapBegin finds the known area (a look at each row's first
 * and last cell) and picks blocks of Step by Step cells, at most STATUS_MAP_BLOCKS a side;
 * StatusMapStep then copies at most a given number of cells a call into the blocks, a cursor
 * over the rows that survives cells added between calls, so no turn walks a large cache whole.
 * Both main thread only. StatusMapPng draws a finished map on any thread: north (high Z) at the
 * top, west (high X) on the left; heights shaded, holes black, markers red (hidden ones blue),
 * cells the bot does not know in violet, with a legend, a scale and the compass letters.
 */
#ifndef TOLVANE_STATUS_MAP_H
#define TOLVANE_STATUS_MAP_H

#include <cstdint>
#include <string>
#include <vector>

enum { STATUS_MAP_BLOCKS = 256 };

enum {
  STATUS_BLOCK_UNKNOWN = 0,
  STATUS_BLOCK_KNOWN = 1,  // bits: known, a hole, a visible marker, a hidden marker
  STATUS_BLOCK_HOLE = 2,
  STATUS_BLOCK_MARKER = 4,
  STATUS_BLOCK_HIDDEN = 8
};

struct STATUS_MAP {
  int32_t West = 0, North = 0;  // the cell at the top left: highest X, highest Z
  int32_t Step = 1;             // cells a block is wide and high
  int32_t Cols = 0, Rows = 0;
  std::vector<uint8_t> Flags;   // STATUS_BLOCK_* per block, row by row from the north
  std::vector<int32_t> Height;  // the highest known corner of each block, cm
  bool Done = false;            // every row walked
  int32_t CursorZ = 0, CursorX = 0;  // where StatusMapStep goes on: row CursorZ from CursorX

  int Index(int x, int z) const { return (North - z) / Step * Cols + (West - x) / Step; }
};

// Starts a new map of the cache as it is now.
void StatusMapBegin(STATUS_MAP *map);

// Copies up to cells more cells into the map; sets Done when the last row is walked.
void StatusMapStep(STATUS_MAP *map, int cells);

// The map as PNG bytes; false when libpng fails.
bool StatusMapPng(const STATUS_MAP &map, std::string *png);

#endif
