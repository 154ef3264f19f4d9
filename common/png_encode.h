/*
 * png_encode.h - an RGB picture in memory to the bytes of a PNG file, for the two programs that
 * draw terrain: the world server's picture of a world and the bot's map of what it knows.
 *
 * Owns no state. A library of its own, below both, since neither may reach into the other.
 */
#ifndef TOLVANE_COMMON_PNG_ENCODE_H
#define TOLVANE_COMMON_PNG_ENCODE_H

#include <cstdint>
#include <string>
#include <vector>

// Encodes width x height pixels of rgb (3 bytes a pixel, row by row from the top) into *png;
// false, with *png empty, when libpng cannot (out of memory).
bool PngEncode(int width, int height, const std::vector<uint8_t> &rgb, std::string *png);

#endif
