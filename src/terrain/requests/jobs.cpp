// The end of a user's job and its finished message.
#include "terrain/requests/jobs.h"

#include "config/language.h"
#include "log/log.h"
#include "log/message_queue.h"
#include "terrain/history_record.h"
#include "terrain/progress.h"
#include "terrain/requests/command_queue.h"
#include "terrain/requests/query_queue.h"
#include "terrain/requests/registry.h"
#include "terrain/shape_selection.h"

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

// Markers of the session's job still queued or awaiting their confirmation.
int JobLeft(int session) {
  int left = TerrainCommandQueueNumberFromSession(session);
  for (int type : {CALLBACK_SHOWHIDE, CALLBACK_DELETE, CALLBACK_DETACH, CALLBACK_TEXTURE}) {
    left += TerrainCallbackGetSessionCount(session, type);
  }
  return left;
}

// The message of a finished job, when none of the session's requests of the type and none of its
// commands is left; the job's history then records it finished. An undo or redo sends requests of
// more than one type, so it waits for all of them, and tells its own counts.
void CallbackJobEnd(int session, int type, const char *message) {
  const TERRAIN_HISTORY_JOB *job = TerrainHistoryJobFind(session);
  const bool restoring = job != nullptr && TerrainJobIsRestore(job);
  if (restoring ? TerrainCallbackIsListed(session)
                : TerrainCallbackGetSessionCountBool(session, type)) {
    return;
  }
  if (TerrainCommandQueueNumberSessionBool(session)) return;
  TerrainProgressEnd(session);
  if (restoring) {
    TerrainJobRestoreFinished(session);
    return;
  }
  // A shaping job's requests are registered as texture requests: it ends with its own text.
  if (TerrainShapeJobEnd(session)) message = LanguageText(LANG_X_SHAPE_FINISHED_MESSAGE);
  TerrainCacheConsoleMessage(session, "%s", message);
  TerrainHistoryJobEnd(session);
}

}  // namespace

void TerrainJobWatch(int session, int total) {
  if (total > 0) TerrainProgressStart(session, total, JobLeft);
}

bool TerrainJobIsRestore(const TERRAIN_HISTORY_JOB *job) {
  return job->Kind == HISTORY_UNDO || job->Kind == HISTORY_REDO || job->Kind == HISTORY_ROLLBACK;
}

void TerrainJobRestoreFinished(int session) {
  const TERRAIN_HISTORY_JOB *job = TerrainHistoryJobFind(session);
  if (job == nullptr) return;
  const LANGUAGE_EXTRA_TEXT finished = job->Kind == HISTORY_UNDO   ? LANG_X_MESSAGES_UNDO_FINISHED_MESSAGE
                                       : job->Kind == HISTORY_REDO ? LANG_X_MESSAGES_REDO_FINISHED_MESSAGE
                                                                   : LANG_X_ROLLBACK_FINISHED_MESSAGE;
  TerrainCacheConsoleMessage(session, "%s %lld, %s %d", LanguageText(finished),
                             static_cast<long long>(job->Done), LanguageText(LANG_X_PHRASES_SKIPPED),
                             job->Skipped);
  TerrainHistoryJobEnd(session);
}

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
