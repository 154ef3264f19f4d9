// The seed command: a new marker on the corner of the user's cell.
#include "commands/seed.h"

#include <cstdio>
#include <cstdlib>

#include "config/language.h"
#include "log/log.h"
#include "terrain/history_record.h"
#include "log/message_queue.h"
#include "terrain/cache_store.h"
#include "terrain/cell.h"
#include "terrain/marker.h"
#include "terrain/requests/query_queue.h"
#include "util/str.h"

namespace {

// The marker at the avatar's height on the corner nearest to the avatar; false when the corner
// lies outside the world, which has been answered.
bool SeedCornerDefine(const STRUCT_AVATAR_SESSION *record, int owner, STRUCT_TERRAIN_MARKER *marker) {
  TerrainCacheMarkerDefine(marker, record->X, record->Y, record->Z, 0, nullptr, nullptr, owner, 0,
                           0);
  if (!TerrainWithinObjectBoundaries(marker->CellZ) ||
      !TerrainWithinObjectBoundaries(marker->CellX)) {
    TerrainCacheConsoleMessage(record->Session, "%s",
                               LanguageText(LANG_ERRORS_SEED_BUILDING_ERROR));
    return false;
  }
  marker->PosX = marker->CellX * 1000;
  marker->PosZ = marker->CellZ * 1000;
  return true;
}

// Whose marker stands on the corner is only known once its cell has been read: an unknown cell is
// read first, and the user is told to seed again.
void SeedCellUnknown(const STRUCT_AVATAR_SESSION *record, const STRUCT_TERRAIN_MARKER &marker) {
  char entry[1000] = {0};
  std::snprintf(entry, sizeof entry, "Seed request failed: unknown cell '%d%c %d%c'",
                std::abs(marker.CellZ), marker.CellZ < 0 ? 'S' : 'N', std::abs(marker.CellX),
                marker.CellX < 0 ? 'E' : 'W');
  ActionLogWrite(ACTIONLOG_ERROR, entry, record->Privilege, record->Name);
  TerrainCacheConsoleMessage(record->Session, "%s", LanguageText(LANG_ERRORS_AWAITING_QUERY_ERROR));
  TerrainQueueAddCell(marker.CellX, marker.CellZ, true);
}

// False when the corner's cell is unknown or holds another citizen's marker; answered.
bool SeedCornerFree(const STRUCT_AVATAR_SESSION *record, const STRUCT_TERRAIN_MARKER &marker) {
  const int index = TerrainCacheGetCellXIndex(marker.CellX, marker.CellZ);
  if (index == -1) {
    SeedCellUnknown(record, marker);
    return false;
  }
  const STRUCT_TERRAIN_CACHE_X *cell = TerrainCacheGetCell(index, marker.CellZ);
  if (cell != nullptr && cell->CellID != 0 && cell->Owner != marker.Owner) {
    TerrainCacheConsoleMessage(record->Session, "%s",
                               LanguageText(LANG_ERRORS_SEED_ENCROACHMENT_ERROR));
    return false;
  }
  return true;
}

void SeedReply(const STRUCT_AVATAR_SESSION *record, const STRUCT_TERRAIN_MARKER &marker) {
  char *location = TerrainLocationText(marker.PosX, marker.PosZ);
  if (marker.Owner == record->Privilege) {
    TerrainCacheConsoleMessage(record->Session, "%s %s",
                               LanguageText(LANG_MESSAGES_NEW_MARKER_SEED_MESSAGE), location);
  } else {
    TerrainCacheConsoleMessage(record->Session, "%s %s %s%d",
                               LanguageText(LANG_MESSAGES_NEW_MARKER_SEED_MESSAGE), location,
                               LanguageText(LANG_MESSAGES_NEW_MARKER_SEED_AS_MESSAGE), marker.Owner);
  }
  char entry[256] = {0};
  std::snprintf(entry, sizeof entry, "Seeds at %s", location);
  ActionLogWrite(ACTIONLOG_COMMAND, entry, record->Privilege, record->Name);
  std::free(location);
}

}  // namespace

bool SeedCheckCitizenKnown(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args) {
  return TerrainCommandArgsCitizenKnown(record, args, '"');
}

void TerrainCommandSeed(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args) {
  DebugLogWrite(DEBUG_COMMAND, "%s", "TerrainCommandSeed");
  STRUCT_TERRAIN_MARKER marker{};
  if (!SeedCornerDefine(record, TerrainCommandArgsCitizen(record, args), &marker)) return;
  if (!SeedCornerFree(record, marker)) return;
  // The new object enters the cache through its object-add event, like a marker built by hand.
  TerrainHistorySeedNote(record, marker.CellX, marker.CellZ);
  TerrainMarkerLoad(&marker);
  SeedReply(record, marker);
}
