// A click on a marker: the user's click mode applied to the marker's corner.
#include "terrain/object_click.h"

#include <cstdio>
#include <cstdlib>

#include "config/language.h"
#include "log/log.h"
#include "log/message_queue.h"
#include "session/session_table.h"
#include "session/terrain_session.h"
#include "terrain/cache_store.h"
#include "terrain/cell.h"
#include "terrain/history_record.h"
#include "terrain/history_who.h"
#include "terrain/object_events.h"
#include "terrain/requests/command_queue.h"
#include "util/str.h"
#include "vw_sdk.h"

namespace {

// Letter case counts here: only the model the bot itself builds can be clicked into a command.
const char *const kMarkerModel = "terrain.rwx";

// What the user is told and what the action log records, by click mode (the command's kind).
struct CLICK_MODE_TEXT {
  LANGUAGE_TEXT Message;
  const char *Entry;  // format with the location text
};

const CLICK_MODE_TEXT kClickModeTexts[] = {
    {LANG_MESSAGES_CLICK_HIDE_MESSAGE, "Hides by click at %s"},
    {LANG_MESSAGES_CLICK_SHOW_MESSAGE, "Shows by click at %s"},
    {LANG_MESSAGES_CLICK_DELETE_MESSAGE, "Deletes by click at %s"},
    {LANG_MESSAGES_CLICK_DETACH_MESSAGE, "Detaches by click at %s"},
};
static_assert(CLICKMODE_HIDE == 0 && CLICKMODE_SHOW == 1 && CLICKMODE_DELETE == 2 &&
                  CLICKMODE_DETACH == 3,
              "kClickModeTexts is indexed by click mode");

// True when the clicked object is the marker the cache holds for its corner, after taking in a
// corner the cache did not know (whose query, queued by the take-in, then sets its terrain).
// Another object on a known corner is only taken in; no query follows that one, so the corner's
// terrain is brought in line with whichever marker now holds it, as a cell end would.
bool ObjectClickMarkerKnown(int x, int z) {
  const int index = TerrainCacheGetCellXIndex(x, z);
  if (index == -1) {
    TerrainEventCellObject();
    return true;
  }
  STRUCT_TERRAIN_MARKER marker{};
  if (TerrainCacheMarkerGet(&marker, x, z, index) == -1 ||
      vw_int(VW_OBJECT_NUMBER) == marker.CellID) {
    return true;
  }
  TerrainEventCellObject();
  const STRUCT_TERRAIN_CACHE_X *cell = TerrainCacheGetCell(TerrainCacheGetCellXIndex(x, z), z);
  if (cell != nullptr && cell->CellID != 0) {
    TerrainCacheElevationSet(x, z, cell->TextureWord, cell->Height);
  }
  return false;
}

}  // namespace

void TerrainEventObjectClick(void) {
  if (vw_int(VW_OBJECT_TYPE) != 0) return;
  if (StrCompare(vw_string(VW_OBJECT_MODEL), kMarkerModel) != 0) return;
  DebugLogWrite(DEBUG_EVENT, "%s", "TerrainEventObjectClick");
  const int x = vw_int(VW_CELL_X);
  const int z = vw_int(VW_CELL_Z);
  const int owner = vw_int(VW_OBJECT_OWNER);
  if (!ObjectClickMarkerKnown(x, z)) return;

  STRUCT_AVATAR_SESSION *record = SessionTableGetSession(vw_int(VW_AVATAR_SESSION));
  if (record == nullptr) return;
  if (!SessionTerrainRightsAdmit(record)) return;
  // Telling who changed a corner changes nothing: terrain rights are enough.
  if (record->ClickMode == TERRAIN_CLICKMODE_WHO) {
    TerrainHistoryWhoTell(record->Session, x, z);
    return;
  }
  if (!record->TerrainEnabled) {
    TerrainCacheConsoleMessage(record->Session, "%s",
                               LanguageText(LANG_MESSAGES_NOT_ENABLED_MESSAGE));
    return;
  }
  if (record->Privilege != owner &&
      vw_has_world_right(record->Privilege, VW_RIGHT_OTHER_MARKERS) == 0) {
    TerrainCacheConsoleMessage(record->Session, "%s",
                               LanguageText(LANG_MESSAGES_CLICK_NO_ED_MESSAGE));
    return;
  }

  char location[256];
  char *text = TerrainLocationText(x * 1000, z * 1000);
  StrCopy(location, text, sizeof location);
  std::free(text);
  TerrainQueueCommand(x, z, record->ClickMode, record->Session, false, false, 0, 0);
  // A click while a job of the session runs belongs to that job: one job a session.
  if (TerrainHistoryJobFind(record->Session) == nullptr)
    TerrainHistoryBulkJobStart(record, record->ClickMode, true, x, z, 0, false, owner, nullptr, 1);
  // Any other mode is queued all the same; the command queue drops a kind it does not know.
  if (record->ClickMode < CLICKMODE_HIDE || record->ClickMode > CLICKMODE_DETACH) return;
  const CLICK_MODE_TEXT &texts = kClickModeTexts[record->ClickMode];
  TerrainCacheConsoleMessage(record->Session, "%s %s", LanguageText(texts.Message), location);
  char entry[256];
  std::snprintf(entry, sizeof entry, texts.Entry, location);
  ActionLogWrite(ACTIONLOG_COMMAND, entry, record->Privilege, record->Name);
}
