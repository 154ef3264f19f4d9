// universe_file.h - reading a universe file (docs/universe.md) into the world model.
//
// Contract: UniverseFileLoad and UniverseTextLoad fill an empty universe with the file's citizens,
// worlds, caretakers and rights, and return the worlds' starting objects and terrain separately
// (the caller decides whether a saved state replaces them). On any fault they return false with
// an error naming the place in the file ("worlds[0].rights[1].citizen: no citizen 105"); the
// universe may then hold part of the file and should be discarded. Passwords are never put in an
// error text.
#ifndef WORLDSIM_SERVER_UNIVERSE_FILE_H
#define WORLDSIM_SERVER_UNIVERSE_FILE_H

#include <string>
#include <vector>

#include "worldsim/core/world.h"

// Largest world size: cell numbers travel as signed 16-bit halves of the cell-query attribute.
constexpr int UNIVERSE_MAX_SIZE = 32767;

struct UNIVERSE_OBJECT {
  std::string World;
  WORLD_OBJECT Object;  // Id and Number given in file order, per world and per cell
};

struct UNIVERSE_CORNER {
  std::string World;
  WORLD_CORNER_AT Corner;
};

struct UNIVERSE_WORLD {
  std::string Name;
  int Size = 0;
};

struct UNIVERSE_CONTENT {
  std::vector<UNIVERSE_WORLD> Worlds;  // in file order (the model does not tell sizes)
  std::vector<UNIVERSE_OBJECT> Objects;
  std::vector<UNIVERSE_CORNER> Corners;
};

bool UniverseFileLoad(const std::string &path, WORLD_UNIVERSE *u, UNIVERSE_CONTENT *content,
                      std::string *error);
bool UniverseTextLoad(const std::string &text, WORLD_UNIVERSE *u, UNIVERSE_CONTENT *content,
                      std::string *error);

// Puts starting content into the model without events (objects keep their file numbers and take
// the clock's time as timestamp). Returns the number of items that could not be placed.
int UniverseContentRestore(WORLD_UNIVERSE *u, const UNIVERSE_CONTENT &content);

#endif  // WORLDSIM_SERVER_UNIVERSE_FILE_H
