// The seed command: a new marker on the corner of the user's cell.
#include "commands/seed.h"

#include <cstdio>
#include <cstdlib>

#include "commands/chat.h"
#include "commands/show_hide.h"
#include "config/language.h"
#include "log/log.h"
#include "log/message_queue.h"
#include "terrain/cache_store.h"
#include "terrain/cell.h"
#include "terrain/marker.h"
#include "terrain/query_queue.h"
#include "util/str.h"
#include "vw_sdk.h"

namespace {

// The word before the citizen a user with the right seeds for.
const char *const kSeedAsWord = "as";

}  // namespace

void TerrainCommandSeed(STRUCT_AVATAR_SESSION *record, char **tokens, int count) {
  DebugLogWrite(DEBUG_COMMAND, "%s", "TerrainCommandSeed");
  STRUCT_TERRAIN_MARKER marker{};
  int owner = record->Privilege;
  const bool hasED = vw_has_world_right(record->Privilege, VW_RIGHT_OTHER_MARKERS) == 1;

  // Without the right the arguments are ignored: the user seeds for the own privileges.
  if (hasED && count > 2 && StrCompare(TerrainCommandToken(tokens, count, 1), kSeedAsWord) == 0) {
    char citizen[256] = {0};
    StrJoin(citizen, sizeof citizen, tokens, count, " ", 2, -1);
    const int rc = ParseCitNumFromString(citizen);
    if (rc == -1) {
      TerrainCacheConsoleMessage(record->Session, "\"%s\" %s", citizen,
                                 LanguageText(LANG_ERRORS_INVALID_CITNAME_MESSAGE));
      return;
    }
    if (rc >= 0) owner = rc;
  }

  // The avatar's height; the corner nearest to the avatar.
  TerrainCacheMarkerDefine(&marker, record->X, record->Y, record->Z, 0, nullptr, nullptr, owner, 0,
                           0);
  if (!TerrainWithinObjectBoundaries(marker.CellZ) || !TerrainWithinObjectBoundaries(marker.CellX)) {
    TerrainCacheConsoleMessage(record->Session, "%s",
                               LanguageText(LANG_ERRORS_SEED_BUILDING_ERROR));
    return;
  }
  marker.PosX = marker.CellX * 1000;
  marker.PosZ = marker.CellZ * 1000;

  // Whose marker stands there is only known once the cell has been read: read it first.
  const int index = TerrainCacheGetCellXIndex(marker.CellX, marker.CellZ);
  if (index == -1) {
    char entry[1000] = {0};
    std::snprintf(entry, sizeof entry, "Seed request failed: unknown cell '%d%c %d%c'",
                  std::abs(marker.CellZ), marker.CellZ < 0 ? 'S' : 'N', std::abs(marker.CellX),
                  marker.CellX < 0 ? 'E' : 'W');
    ActionLogWrite(ACTIONLOG_ERROR, entry, record->Privilege, record->Name);
    TerrainCacheConsoleMessage(record->Session, "%s",
                               LanguageText(LANG_ERRORS_AWAITING_QUERY_ERROR));
    TerrainQueueAddCell(marker.CellX, marker.CellZ, true);
    return;
  }
  const STRUCT_TERRAIN_CACHE_X *cell = TerrainCacheGetCell(index, marker.CellZ);
  if (cell != nullptr && cell->CellID != 0 && cell->Owner != owner) {
    TerrainCacheConsoleMessage(record->Session, "%s",
                               LanguageText(LANG_ERRORS_SEED_ENCROACHMENT_ERROR));
    return;
  }

  // The new object enters the cache through its object-add event, like a marker built by hand.
  TerrainMarkerLoad(&marker);
  char *location = TerrainLocationText(marker.PosX, marker.PosZ);
  if (owner == record->Privilege) {
    TerrainCacheConsoleMessage(record->Session, "%s %s",
                               LanguageText(LANG_MESSAGES_NEW_MARKER_SEED_MESSAGE), location);
  } else {
    TerrainCacheConsoleMessage(record->Session, "%s %s %s%d",
                               LanguageText(LANG_MESSAGES_NEW_MARKER_SEED_MESSAGE), location,
                               LanguageText(LANG_MESSAGES_NEW_MARKER_SEED_AS_MESSAGE), owner);
  }
  char entry[256] = {0};
  std::snprintf(entry, sizeof entry, "Seeds at %s", location);
  ActionLogWrite(ACTIONLOG_COMMAND, entry, record->Privilege, record->Name);
  std::free(location);
}
