// World connection events: disconnection, and the world's attributes that admit the bot.

#include "terrain/world_events.h"

#include "log/log.h"
#include "session/session_table.h"
#include "terrain/avatars.h"
#include "terrain/cache_store.h"
#include "terrain/job_resume.h"
#include "terrain/requests/query_queue.h"
#include "terrain/requests/records.h"
#include "terrain/requests/recovery.h"
#include "terrain/requests/resend.h"
#include "vw_sdk.h"

int32_t WorldState = WORLD_STATE_NONE;

namespace {

// A world that will not let the bot work: the operator reads why in the action log.
void ErrorDestroyInstance(const char *message) {
  ActionLogWrite(ACTIONLOG_ERROR, message, -1, nullptr);
  vw_destroy();
}

}  // namespace

void TerrainEventWorldDisconnect(void) {
  DebugLogWrite(DEBUG_EVENT, "TerrainEventWorldDisconnect");
  ActionLogWrite(ACTIONLOG_MESSAGE, "Disconnected from world", -1, nullptr);
  TerrainAvatarTableClear();
  TerrainQueueUserAreasForget();
  WorldState = WORLD_STATE_DISCONNECTED;
  // Whatever was in flight may never be answered: it is sent again once the bot is back, and
  // the sweep that follows the reconnection verifies every corner the bot's own requests touched.
  TerrainCallbackClear();
  TerrainRequestsParkSent();
}

void TerrainEventWorldAttributes(void) {
  DebugLogWrite(DEBUG_EVENT, "TerrainEventWorldAttributes");
  if (!vw_bool(VW_WORLD_CARETAKER_CAPABILITY)) {
    ErrorDestroyInstance("Caretaker rights are required in this world.");
    return;
  }
  TerrainCacheMarkerRecount();
  // Events of the bot's earlier sessions may still come after a reconnection.
  SessionTableOwnSessionNote(vw_session());
  if (WorldState == WORLD_STATE_DISCONNECTED) {
    ActionLogWrite(ACTIONLOG_MESSAGE, "Reconnected to world", -1, nullptr);
    // Whatever happened in the world while the bot was away, it never heard of.
    TerrainQueueSweepDue();
    TerrainRequestsResume();
  }
  // What a stop or a crash of the process before this one left unfinished goes on; a
  // reconnection keeps its own work in memory.
  if (WorldState == WORLD_STATE_NONE) TerrainJobsResumeStart();
  if (WorldState != WORLD_STATE_CONNECTED) WorldState = WORLD_STATE_CONNECTED;
}
