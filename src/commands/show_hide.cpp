// The show, hide, delete and detach commands, and the citizen argument they and seed read.
#include "commands/show_hide.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "commands/chat.h"
#include "config/language.h"
#include "config/settings.h"
#include "log/log.h"
#include "log/message_queue.h"
#include "terrain/cache.h"
#include "terrain/cache_store.h"
#include "terrain/callbacks.h"
#include "terrain/cell.h"
#include "terrain/command_queue.h"
#include "util/str.h"
#include "vw_sdk.h"

namespace {

// The four words one handler serves, in the order they are tried, with what each queues.
struct SHOW_HIDE_KIND {
  LANGUAGE_TEXT Word;
  int Kind;
  const char *Verb;  // of the action-log entry
};

const SHOW_HIDE_KIND kShowHideKinds[] = {
    {LANG_COMMANDS_SHOW, COMMAND_SHOW, "Shows"},
    {LANG_COMMANDS_HIDE, COMMAND_HIDE, "Hides"},
    {LANG_COMMANDS_DELETE, COMMAND_DELETE, "Deletes"},
    {LANG_COMMANDS_DETACH, COMMAND_DETACH, "Detaches"},
};

const SHOW_HIDE_KIND *ShowHideKindOf(const char *word) {
  for (const SHOW_HIDE_KIND &kind : kShowHideKinds) {
    if (StrCompareNoCase(LanguageText(kind.Word), word) == 0) return &kind;
  }
  return nullptr;
}

// The argument words are compared exactly: the line is lower-case already, so a language word
// with a capital letter is never typed.
bool ShowHideArgumentIs(char **tokens, int count, int n, LANGUAGE_TEXT word) {
  return StrCompare(TerrainCommandToken(tokens, count, n), LanguageText(word)) == 0;
}

// The user's sector, 8 cells a side, for the sector box's reply.
void ShowHideSectorReply(const STRUCT_AVATAR_SESSION *record, int processed, int cellX,
                         int cellZ) {
  const int sx = cellX / 8, sz = cellZ / 8;
  TerrainCacheConsoleMessage(record->Session, "%d %s (%d, %d) (%d%c %d%c)", processed,
                             LanguageText(LANG_MESSAGES_SECTOR_PROCESSED_MESSAGE), sz, sx,
                             std::abs(8 * sz), 8 * sz < 0 ? 'S' : 'N', std::abs(8 * sx),
                             8 * sx < 0 ? 'E' : 'W');
}

}  // namespace

void TerrainCommandUserCell(const STRUCT_AVATAR_SESSION *record, int *cellX, int *cellZ) {
  *cellX = TerrainCoordToCell(record->X, true);
  *cellZ = TerrainCoordToCell(record->Z, true);
}

void TerrainCommandShowHide(STRUCT_AVATAR_SESSION *record, char **tokens, int count) {
  static const char *const name = "TerrainCommandShowHide";
  DebugLogWrite(DEBUG_COMMAND, "%s", name);

  // Up to two argument words, in either order; the citizen only in the first place.
  bool parmED = false, parmAll = false;
  if (count >= 2) {
    parmED = ShowHideArgumentIs(tokens, count, 1, LANG_COMMANDS_ED);
    parmAll = ShowHideArgumentIs(tokens, count, 1, LANG_COMMANDS_ALL);
  }
  if (count >= 3) {
    parmED = parmED || ShowHideArgumentIs(tokens, count, 2, LANG_COMMANDS_ED);
    parmAll = parmAll || ShowHideArgumentIs(tokens, count, 2, LANG_COMMANDS_ALL);
  }

  // The whole world is asked for twice: the first time after each begin or end only warns.
  if (parmAll && !record->AllWarned) {
    record->AllWarned = true;
    TerrainCacheConsoleMessage(record->Session, "%s", LanguageText(LANG_SAFEGUARDS_ALL_MESSAGE));
    return;
  }

  const bool hasED = vw_has_world_right(record->Privilege, VW_RIGHT_OTHER_MARKERS) == 1;
  for (int i = 0; i < count; ++i) {
    DebugLogWrite(DEBUG_COMMAND, "%s: argv[%d] = \"%s\"", name, i,
                  TerrainCommandToken(tokens, count, i));
  }
  DebugLogWrite(DEBUG_COMMAND, "%s: parmED = %d", name, parmED ? 1 : 0);
  DebugLogWrite(DEBUG_COMMAND, "%s: parmAll = %d", name, parmAll ? 1 : 0);
  DebugLogWrite(DEBUG_COMMAND, "%s: hasED = %d", name, hasED ? 1 : 0);
  if (parmED && !hasED) {
    TerrainCacheConsoleMessage(record->Session, "%s", LanguageText(LANG_MESSAGES_NO_ED_MESSAGE));
    return;
  }

  // One job at a time: its finished message must not be mixed up with the next one's.
  if (TerrainCallbackIsListed(record->Session)) {
    TerrainCacheConsoleMessage(record->Session, "%d %s",
                               TerrainCommandQueueNumberFromSession(record->Session),
                               LanguageText(LANG_MESSAGES_WAIT_FOR_OBJECTS_MESSAGE));
    return;
  }

  // Only the table's own words reach this handler through the dispatch.
  const SHOW_HIDE_KIND *kind = ShowHideKindOf(TerrainCommandToken(tokens, count, 0));
  if (kind == nullptr) return;

  int citizen = record->Privilege;
  DebugLogWrite(DEBUG_COMMAND, "%s: argc: %d", name, count);
  if (!parmED && count >= 2) {
    const char *argument = TerrainCommandToken(tokens, count, 1);
    const int rc = ParseCitNumFromString(argument);
    DebugLogWrite(DEBUG_COMMAND, "%s: ParseCitNumFromString(\"%s\"): %d", name, argument, rc);
    if (rc == -1) {
      TerrainCacheConsoleMessage(record->Session, "'%s' %s", argument,
                                 LanguageText(LANG_ERRORS_INVALID_CITNAME_MESSAGE));
      return;
    }
    if (rc >= 0) citizen = rc;
  }
  if (citizen != record->Privilege && !hasED) {
    TerrainCacheConsoleMessage(record->Session, "%s", LanguageText(LANG_MESSAGES_NO_ED_MESSAGE));
    return;
  }
  DebugLogWrite(DEBUG_COMMAND, "%s: citNumber = %d", name, citizen);

  int cellX = 0, cellZ = 0;
  TerrainCommandUserCell(record, &cellX, &cellZ);
  const int processed =
      parmAll ? TerrainCacheMarkersShow(0, 0, citizen, kind->Kind, WorldSize, record->Session,
                                        parmED)
              : TerrainCacheMarkersShow(cellX, cellZ, citizen, kind->Kind, TERRAIN_COMMAND_RADIUS,
                                        record->Session, parmED);
  if (processed == 0) {
    TerrainCacheConsoleMessage(record->Session, "%s", LanguageText(LANG_MESSAGES_NO_CELLS_MESSAGE));
    return;
  }
  if (mSettings.UseSectorBox) {
    ShowHideSectorReply(record, processed, cellX, cellZ);
  } else {
    TerrainCacheConsoleMessage(record->Session, "%d %s", processed,
                               LanguageText(LANG_MESSAGES_CELLS_PROCESSED_MESSAGE));
  }
  char entry[256];
  std::snprintf(entry, sizeof entry, "%s %d cell%s", kind->Verb, processed, processed == 1 ? "" : "s");
  ActionLogWrite(ACTIONLOG_COMMAND, entry, record->Privilege, record->Name);
}

int32_t ParseCitNumFromString(const char *text) {
  if (text == nullptr) return -2;
  if (text[0] == '\'') {
    char name[256] = {0};
    std::sscanf(text, "'%255[^']'", name);
    if (vw_citizen_attributes_by_name(name) != 0) return -1;
    return vw_int(VW_CITIZEN_NUMBER);
  }
  if (!StrIsNumber(text)) return -2;
  // Read as a 32-bit strtol would: a number beyond the range stops at its end instead of
  // wrapping round to some other citizen.
  const long number = std::strtol(text, nullptr, 10);
  if (number > INT32_MAX) return INT32_MAX;
  if (number < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(number);
}
