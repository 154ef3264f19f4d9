// server_render.h - the terrain picture: a world's corner heights as a PNG heightmap.
//
// Contract: reads the world through the model's inspection calls only and returns PNG bytes.
// One square block of pixels per corner (cells -size..size), west (high X) on the left and north
// (high Z) at the top; grey from the lowest height (black) to the highest (white), mid grey for a
// flat world; corners holding a visible "terrain.rwx" object are outlined in red, corners holding
// only hidden ones (action "create visible no", any letter case) in blue. False (with the
// reason) when libpng fails.
#ifndef WORLDSIM_SERVER_SERVER_RENDER_H
#define WORLDSIM_SERVER_SERVER_RENDER_H

#include <string>

#include "worldsim/core/world.h"

// Worlds wider than 1024 corners are drawn one pixel for several corners (the highest of them).
bool ServerRenderPng(WORLD_UNIVERSE *u, const std::string &world, int size, std::string *png,
                     std::string *error);

// Writes the picture to a file.
bool ServerRenderFile(WORLD_UNIVERSE *u, const std::string &world, int size,
                      const std::string &path, std::string *error);

#endif  // WORLDSIM_SERVER_SERVER_RENDER_H
