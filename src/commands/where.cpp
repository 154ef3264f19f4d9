// t:where: the bot's view of the corner nearest the user.
#include "commands/where.h"

#include <cstdlib>
#include <string>

#include "config/language.h"
#include "log/log.h"
#include "log/message_queue.h"
#include "terrain/cache_store.h"
#include "terrain/cell.h"
#include "terrain/progress.h"
#include "terrain/requests/query_queue.h"
#include "util/str.h"

namespace {

// The corner's name as the bot writes locations, "12N 5W".
std::string WhereCornerText(int x, int z) {
  // A cell is 1000 coordinate units wide. The returned text is ours to free, so it is copied into
  // the string first; null becomes an empty name.
  char *text = TerrainLocationText(x * 1000, z * 1000);
  std::string corner = text != nullptr ? text : "";
  std::free(text);
  return corner;
}

std::string WhereTexture(uint16_t word) {
  // The hole is one whole word value, so it is tested before the word is split into texture and
  // rotation bits.
  if (word == TERRAIN_TEXTURE_HOLE) return LanguageText(LANG_X_WHERE_HOLE);
  static const char *const names[] = {"texture", "rotation"};
  // The rotation bits moved down by 14 count quarter turns: 2 gives 180 degrees.
  const std::string values[] = {std::to_string(word & TERRAIN_TEXTURE_BITS),
                                std::to_string(((word & TERRAIN_ROTATION_270) >> 14) * 90)};
  return TerrainProgressTextFill(LanguageText(LANG_X_WHERE_TEXTURE), names, values, 2);
}

// names[i] is the placeholder that values[i] fills, and count must match both arrays. The filled
// text goes out through "%s", so a percent sign in it is not read as a format.
void WhereSay(int session, LANGUAGE_EXTRA_TEXT text, const char *const names[],
              const std::string values[], int count) {
  TerrainCacheConsoleMessage(session, "%s",
                             TerrainProgressTextFill(LanguageText(text), names, values, count).c_str());
}

}  // namespace

void TerrainCommandWhere(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS * /*args*/) {
  // The nearest corner: the position rounded to whole cells, not truncated.
  const int x = TerrainCoordToCell(record->X, false);
  const int z = TerrainCoordToCell(record->Z, false);
  DebugLogWrite(DEBUG_COMMAND, "%s %d %d", "TerrainCommandWhere", x, z);
  const std::string corner = WhereCornerText(x, z);
  // The row is tested before the index is asked for. A row outside the store and a cell missing
  // from its row both end as a null cell, the unknown case.
  const int index = TerrainCacheRowInStore(z) ? TerrainCacheGetCellXIndex(x, z) : -1;
  const STRUCT_TERRAIN_CACHE_X *cell = index == -1 ? nullptr : TerrainCacheGetCell(index, z);
  if (cell == nullptr) {
    static const char *const names[] = {"corner"};
    const std::string values[] = {corner};
    WhereSay(record->Session, LANG_X_WHERE_UNKNOWN_MESSAGE, names, values, 1);
    // Only a corner with both coordinates inside the object boundaries is queried.
    if (TerrainWithinObjectBoundaries(x) && TerrainWithinObjectBoundaries(z)) {
      TerrainQueueAddCell(x, z, true);
    }
    return;
  }
  // The cell has been read but holds no marker, which differs from the null cell above.
  if (cell->CellID == 0) {
    static const char *const names[] = {"corner"};
    const std::string values[] = {corner};
    WhereSay(record->Session, LANG_X_WHERE_EMPTY_MESSAGE, names, values, 1);
    return;
  }
  // The names must match the placeholders of the marker message, and the values must keep the same
  // order.
  static const char *const names[] = {"corner", "owner", "height", "texture", "visible"};
  const std::string values[] = {
      corner, std::to_string(cell->Owner), std::to_string(cell->Height),
      WhereTexture(cell->TextureWord),
      LanguageText(cell->Visible ? LANG_X_WHERE_VISIBLE : LANG_X_WHERE_HIDDEN)};
  WhereSay(record->Session, LANG_X_WHERE_MARKER_MESSAGE, names, values, 5);
}
