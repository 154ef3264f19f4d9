// The end of a user's job and its finished message.
#include "terrain/requests/jobs.h"

#include "config/language.h"
#include "log/log.h"
#include "log/message_queue.h"
#include "terrain/requests/command_queue.h"
#include "terrain/requests/query_queue.h"
#include "terrain/requests/registry.h"

namespace {

// The finished message of each kind of job, by registry type.
LANGUAGE_TEXT CallbackJobMessage(int type) {
  switch (type) {
    case CALLBACK_SHOWHIDE:
      return LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE;
    case CALLBACK_DETACH:
      return LANG_MESSAGES_DETACH_FINISHED_MESSAGE;
    case CALLBACK_TEXTURE:
      return LANG_MESSAGES_TEXTURE_FINISHED_MESSAGE;
    default:
      return LANG_MESSAGES_DELETE_FINISHED_MESSAGE;
  }
}

// The message of a finished job, when none of the session's requests of the type and none of its
// commands is left.
void CallbackJobEnd(int session, int type, const char *message) {
  if (TerrainCallbackGetSessionCountBool(session, type)) return;
  if (TerrainCommandQueueNumberSessionBool(session)) return;
  TerrainCacheConsoleMessage(session, "%s", message);
}

}  // namespace

void TerrainCallbackFinish(const STRUCT_TERRAIN_MARKER *marker, int type, const char *message) {
  DebugLogWrite(DEBUG_CALLBACK, "%s %d %d %d", "TerrainCallbackFinish", marker->CellX,
                marker->CellZ, type);
  const STRUCT_TERRAIN_CALLBACK *entry = TerrainCallbackGet(marker->CellX, marker->CellZ, type);
  if (entry == nullptr) return;
  const int session = entry->Session;
  TerrainCallbackRemove(entry);
  CallbackJobEnd(session, type, message);
}

void TerrainCallbackJobEnd(int session, int type) {
  DebugLogWrite(DEBUG_CALLBACK, "%s %d %d", "TerrainCallbackJobEnd", session, type);
  CallbackJobEnd(session, type, LanguageText(CallbackJobMessage(type)));
}

void TerrainCallbackObjectGone(int session, int type, int x, int z) {
  DebugLogWrite(DEBUG_CALLBACK, "%s %d %d %d %d", "TerrainCallbackObjectGone", session, type, x,
                z);
  CallbackJobEnd(session, type, LanguageText(CallbackJobMessage(type)));
  TerrainQueueRequeryCell(x, z);
}
