// Loads arbitrary bytes as a universe file into a fresh universe. A file that loads must also
// place all of its starting content: the loader promises positions inside the world and objects
// numbered apart within each cell, so nothing it accepted may be refused by the model.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "worldsim/server/universe_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  WORLD_UNIVERSE *u = WorldUniverseCreate([] { return 1700000000000LL; });
  UNIVERSE_CONTENT content;
  std::string error;
  bool loaded = UniverseTextLoad(text, u, &content, &error);
  if (!loaded && error.empty()) std::abort();  // a refusal always says why
  if (loaded && UniverseContentRestore(u, content) != 0) std::abort();
  WorldUniverseDestroy(u);
  return 0;
}
