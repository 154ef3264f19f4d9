// Terrain editing per session: the inactivity timer.
#include "session/terrain_session.h"

#include "log/log.h"
#include "util/clock.h"

void SessionTableSetTimer(STRUCT_AVATAR_SESSION *record, int timer) {
  DebugLogWrite(DEBUG_SESSIONTABLE, "%s %d %d", "SessionTableSetTimer",
                record != nullptr ? record->Session : 0, timer);
  if (record == nullptr || timer != SESSION_TIMER_INACTIVITY) return;
  record->TimerStart = TimeNow();
  record->Warned = false;
}
