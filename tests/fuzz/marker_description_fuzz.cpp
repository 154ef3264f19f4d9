// Arbitrary bytes as a marker object: the first byte picks the texture settings, the next 24 the
// position and orientation, the rest is the description. The marker is defined and corrected as
// a marker event would have it; the corrected marker must stand on its corner, keep its texture
// within TerrainMin .. TerrainMax (or DefaultTexture) unless it is a hole, and its description
// must read back as exactly its texture, rotation and hole. Positions are held to those whose
// corner is a centimetre value at all (within 2 147 483 500 of 0): no world reaches further.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config/settings.h"
#include "terrain/cell.h"
#include "terrain/marker.h"

namespace {

// TerrainMin, TerrainMax, DefaultTexture: the defaults, the widest range the texture word keeps,
// a range with its default at the top, and one reaching below zero.
const int32_t kTextureSettings[][3] = {{0, 500, 0}, {0, 16383, 5}, {0, 20, 20}, {-100, 100, -1}};

const int64_t kFarthestCorner = 2147483500;

int32_t Take(const uint8_t *&data, size_t &size) {
  uint32_t value = 0;
  for (int i = 0; i < 4 && size > 0; ++i, ++data, --size) value = value << 8 | *data;
  return static_cast<int32_t>(value);
}

int32_t Position(int32_t value) {
  return static_cast<int32_t>(value % (kFarthestCorner + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const int32_t *settings = kTextureSettings[size > 0 ? data[0] % 4 : 0];
  if (size > 0) ++data, --size;
  mSettings.TerrainMin = settings[0];
  mSettings.TerrainMax = settings[1];
  mSettings.DefaultTexture = settings[2];
  const int32_t x = Position(Take(data, size));
  const int32_t z = Position(Take(data, size));
  const int32_t y = Take(data, size);
  const int32_t o1 = Take(data, size) % 4, o2 = Take(data, size) % 4, o3 = Take(data, size) % 4;
  const std::string description(reinterpret_cast<const char *>(data), size);

  STRUCT_TERRAIN_MARKER marker{};
  TerrainCacheMarkerDefine(&marker, x, y, z, 7, description.c_str(), nullptr, 101, 1000, 42);
  if (marker.Valid && (int64_t{marker.CellX} * 1000 != x || int64_t{marker.CellZ} * 1000 != z))
    std::abort();

  STRUCT_TERRAIN_MARKER corrected{};
  const bool correct = TerrainMarkerCorrect(&marker, &corrected, o1, o2, o3);
  if (correct != (marker.Valid && o1 == 0 && o2 == 0 && o3 == 0)) std::abort();
  if (int64_t{corrected.CellX} * 1000 != corrected.PosX ||
      int64_t{corrected.CellZ} * 1000 != corrected.PosZ ||
      corrected.CellX != TerrainCoordToCell(x, false) ||
      corrected.CellZ != TerrainCoordToCell(z, false) || corrected.PosY != y) {
    std::abort();
  }
  if (!corrected.Hole && corrected.Texture != mSettings.DefaultTexture &&
      (corrected.Texture < mSettings.TerrainMin || corrected.Texture > mSettings.TerrainMax)) {
    std::abort();
  }

  const std::string rebuilt = TerrainCacheBuildObjectDescription(&corrected);
  int texture = -1, rotation = -1;
  bool hole = false;
  if (!TerrainCacheExtractTexture(rebuilt.c_str(), &texture, &rotation, &hole)) std::abort();
  if (hole != corrected.Hole || rotation != corrected.Rotation ||
      (!hole && texture != corrected.Texture)) {
    std::abort();
  }
  return 0;
}
