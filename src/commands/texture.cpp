// The texture, clickmode and stats commands.
#include "commands/texture.h"

#include "commands/show_hide.h"
#include "config/language.h"
#include "log/log.h"
#include "terrain/history_record.h"
#include "terrain/history_who.h"
#include "terrain/requests/command_queue.h"
#include "log/message_queue.h"
#include "terrain/cache.h"
#include "terrain/cache_store.h"
#include "terrain/cell.h"
#include "util/str.h"

namespace {

// The word of each click mode, by its value; the words are tried in this order.
const LANGUAGE_TEXT kClickModeWords[] = {LANG_COMMANDS_HIDE, LANG_COMMANDS_SHOW,
                                         LANG_COMMANDS_DELETE, LANG_COMMANDS_DETACH};
const int kClickModeCount = sizeof kClickModeWords / sizeof kClickModeWords[0];

}  // namespace

bool TextureCheckDescription(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args) {
  if (args->Word != nullptr) return true;
  TerrainCacheConsoleMessage(record->Session, "%s", LanguageText(LANG_ERRORS_TEXTURE_ERROR));
  return false;
}

void TerrainCommandTexture(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args) {
  DebugLogWrite(DEBUG_COMMAND, "%s", "TerrainCommandTexture");
  // A description the markers would not accept still gives a texture (the default one), and
  // that is what is applied.
  int texture = 0, rotation = 0;
  bool hole = false;
  TerrainCacheExtractTexture(args->Word, &texture, &rotation, &hole);

  // "all" is the whole world, as for show and hide: a square of WorldSize around the user's own
  // cell would miss the far side of the world for anyone away from its centre.
  int cellX = 0, cellZ = 0;
  if (!args->All) TerrainCommandUserCell(record, &cellX, &cellZ);
  const int processed =
      TerrainCacheMarkersSetTexture(cellX, cellZ, record->Privilege,
                                    args->All ? WorldSize : TERRAIN_COMMAND_RADIUS, record->Session,
                                    hole, texture, rotation);
  TerrainHistoryBulkJobStart(record, COMMAND_TEXTURE, false, cellX, cellZ, TERRAIN_COMMAND_RADIUS,
                             args->All, record->Privilege, args->Word, processed);
  TerrainCacheConsoleMessage(record->Session, "%d %s", processed,
                             LanguageText(LANG_MESSAGES_CELLS_PROCESSED_MESSAGE));
}

void TerrainCommandClickMode(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args) {
  DebugLogWrite(DEBUG_COMMAND, "%s", "TerrainCommandClickMode");
  if (args->Word != nullptr) {
    int mode = 0;
    while (mode < kClickModeCount &&
           StrCompareNoCase(args->Word, LanguageText(kClickModeWords[mode])) != 0) {
      ++mode;
    }
    if (mode < kClickModeCount) {
      record->ClickMode = mode;
    } else if (StrCompareNoCase(args->Word, LanguageText(LANG_X_COMMANDS_WHO)) == 0) {
      record->ClickMode = TERRAIN_CLICKMODE_WHO;
    } else {
      TerrainCacheConsoleMessage(record->Session, "%s %s %s %s %s",
                                 LanguageText(LANG_ERRORS_INVALID_CLICKMODE),
                                 LanguageText(LANG_COMMANDS_SHOW), LanguageText(LANG_COMMANDS_HIDE),
                                 LanguageText(LANG_COMMANDS_DELETE),
                                 LanguageText(LANG_COMMANDS_DETACH));
    }
  }
  // Only this command sets the mode, so it always names one of the four.
  const bool known = record->ClickMode >= 0 && record->ClickMode < kClickModeCount;
  const char *word = known ? LanguageText(kClickModeWords[record->ClickMode])
                     : record->ClickMode == TERRAIN_CLICKMODE_WHO ? LanguageText(LANG_X_COMMANDS_WHO)
                                                                  : "";
  TerrainCacheConsoleMessage(record->Session, "%s %s",
                             LanguageText(LANG_MESSAGES_CLICKMODE_MESSAGE), word);
}

void TerrainCommandStats(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args) {
  DebugLogWrite(DEBUG_COMMAND, "%s", "TerrainCommandStats");
  TerrainCacheConsoleMessage(record->Session, "%s", TerrainCacheGetStats());
  if (args->Memory) {
    // What the store really takes, as it counts its own allocations.
    TerrainCacheConsoleMessage(record->Session, "Terrain cache memory usage: %lu",
                               static_cast<unsigned long>(TerrainCacheMemoryBytes()));
  }
}
