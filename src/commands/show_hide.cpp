// The show, hide, delete and detach commands: their checks, the selection and the replies.
#include "commands/show_hide.h"

#include <cstdio>
#include <cstdlib>

#include "config/language.h"
#include "config/settings.h"
#include "log/log.h"
#include "terrain/history_record.h"
#include "log/message_queue.h"
#include "terrain/cache.h"
#include "terrain/cache_store.h"
#include "terrain/cell.h"
#include "terrain/requests/command_queue.h"
#include "vw_sdk.h"

namespace {

// The action log's verb of each kind the four queue.
const char *ShowHideVerb(int kind) {
  // Any kind but the first three reads as "Detaches", so a further kind sent through this handler
  // needs a case of its own or its log entry would carry the wrong verb.
  switch (kind) {
    case COMMAND_SHOW:
      return "Shows";
    case COMMAND_HIDE:
      return "Hides";
    case COMMAND_DELETE:
      return "Deletes";
    default:
      return "Detaches";
  }
}

// The false result lets a check end in "|| ShowHideRefuse(...)": the message goes out only when
// the conditions before it have failed, and the check then fails with it.
bool ShowHideRefuse(const STRUCT_AVATAR_SESSION *record, LANGUAGE_TEXT text) {
  TerrainCacheConsoleMessage(record->Session, "%s", LanguageText(text));
  return false;
}

// The user's sector, 8 cells a side, for the sector box's reply.
void ShowHideSectorReply(const STRUCT_AVATAR_SESSION *record, int processed, int cellX,
                         int cellZ) {
  // Positive X is west and positive Z is north. For cellX 21 and cellZ -20, sx is 2 and sz is -2,
  // and the reply ends in "(-2, 2) (16S 16W)", with Z first in both pairs.
  const int sx = cellX / 8, sz = cellZ / 8;
  TerrainCacheConsoleMessage(record->Session, "%d %s (%d, %d) (%d%c %d%c)", processed,
                             LanguageText(LANG_MESSAGES_SECTOR_PROCESSED_MESSAGE), sz, sx,
                             std::abs(8 * sz), 8 * sz < 0 ? 'S' : 'N', std::abs(8 * sx),
                             8 * sx < 0 ? 'E' : 'W');
}

// The count, with the user's sector when the sector box is on, and the action-log entry.
void ShowHideReply(const STRUCT_AVATAR_SESSION *record, int kind, int processed, int cellX,
                   int cellZ) {
  // An empty selection is answered but leaves no entry in the action log.
  if (processed == 0) {
    TerrainCacheConsoleMessage(record->Session, "%s", LanguageText(LANG_MESSAGES_NO_CELLS_MESSAGE));
    return;
  }
  // The setting changes only the reply; the log entry below is the same either way.
  if (mSettings.UseSectorBox) {
    ShowHideSectorReply(record, processed, cellX, cellZ);
  } else {
    TerrainCacheConsoleMessage(record->Session, "%d %s", processed,
                               LanguageText(LANG_MESSAGES_CELLS_PROCESSED_MESSAGE));
  }
  char entry[256];
  std::snprintf(entry, sizeof entry, "%s %d cell%s", ShowHideVerb(kind), processed,
                processed == 1 ? "" : "s");
  ActionLogWrite(ACTIONLOG_COMMAND, entry, record->Privilege, record->Name);
}

}  // namespace

// Passing true truncates, while t:where and t:who pass false to round, so the cell found here can
// differ by one from the corner they speak of.
void TerrainCommandUserCell(const STRUCT_AVATAR_SESSION *record, int *cellX, int *cellZ) {
  *cellX = TerrainCoordToCell(record->X, true);
  *cellZ = TerrainCoordToCell(record->Z, true);
}

// The whole world is asked for twice: the first time after each begin or end only warns.
bool ShowHideCheckAllConfirmed(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args) {
  if (!args->All || record->AllWarned) return true;
  // Set before refusing, so that the same line said again passes.
  record->AllWarned = true;
  return ShowHideRefuse(record, LANG_SAFEGUARDS_ALL_MESSAGE);
}

bool ShowHideCheckEdRight(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args) {
  return !args->Ed || args->OtherMarkersRight || ShowHideRefuse(record, LANG_MESSAGES_NO_ED_MESSAGE);
}

bool ShowHideCheckCitizenKnown(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args) {
  return TerrainCommandArgsCitizenKnown(record, args, '\'');
}

bool ShowHideCheckCitizenRight(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args) {
  // The comparison is with the privilege the user acts under, so the markers of that citizen need
  // no further right.
  return TerrainCommandArgsCitizen(record, args) == record->Privilege || args->OtherMarkersRight ||
         ShowHideRefuse(record, LANG_MESSAGES_NO_ED_MESSAGE);
}

void TerrainCommandShowHide(STRUCT_AVATAR_SESSION *record, const STRUCT_COMMAND_ARGS *args) {
  static const char *const name = "TerrainCommandShowHide";
  DebugLogWrite(DEBUG_COMMAND, "%s", name);
  const int citizen = TerrainCommandArgsCitizen(record, args);
  DebugLogWrite(DEBUG_COMMAND, "%s: citNumber = %d", name, citizen);

  int cellX = 0, cellZ = 0;
  TerrainCommandUserCell(record, &cellX, &cellZ);
  // With "all" the square is centred on cell 0, 0 rather than on the user, so that WorldSize cells
  // each way reach every side of the world.
  const int processed =
      args->All ? TerrainCacheMarkersShow(0, 0, citizen, args->Kind, WorldSize, record->Session,
                                          args->Ed)
                : TerrainCacheMarkersShow(cellX, cellZ, citizen, args->Kind,
                                          TERRAIN_COMMAND_RADIUS, record->Session, args->Ed);
  // The history step needs the number of queued commands, so it is opened after the selection has
  // run. Owner 0 stands for every owner.
  TerrainHistoryBulkJobStart(record, args->Kind, false, cellX, cellZ, TERRAIN_COMMAND_RADIUS,
                             args->All, args->Ed ? 0 : citizen, nullptr, processed);
  ShowHideReply(record, args->Kind, processed, cellX, cellZ);
}
