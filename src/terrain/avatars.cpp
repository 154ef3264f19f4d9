// The avatar events as the terrain sees them: the session table's record keeping, then the
// reactions that touch the cache and the queries.
#include "terrain/avatars.h"

#include "config/settings.h"
#include "session/terrain_session.h"
#include "terrain/cache.h"
#include "terrain/cell.h"
#include "terrain/requests/query_queue.h"
#include "vw_sdk.h"

namespace {

struct AVATAR_EVENT_HANDLER {
  VW_EVENT_ATTRIBUTE Event;
  VW_EVENT_HANDLER Handler;
};

// Installed by TerrainAvatarInit and removed by TerrainAvatarTerm from this one table.
const AVATAR_EVENT_HANDLER kAvatarEvents[] = {
    {VW_EVENT_AVATAR_ADD, TerrainEventAvatarAdd},
    {VW_EVENT_AVATAR_CHANGE, TerrainEventAvatarChange},
    {VW_EVENT_AVATAR_DELETE, TerrainEventAvatarDelete},
};

// The records are about to go: their users' areas with them.
void AvatarAreasForget(void) {
  for (int i = mSessionTable.Low; i < mSessionTable.High; ++i) {
    const STRUCT_AVATAR_SESSION *record = mSessionTable.Get(i);
    if (record != nullptr) TerrainQueueUserLeft(record->Session);
  }
}

}  // namespace

void TerrainAvatarInit(void) {
  for (const AVATAR_EVENT_HANDLER &entry : kAvatarEvents) vw_event_set(entry.Event, entry.Handler);
  AvatarAreasForget();
  SessionTableInit();
}

void TerrainAvatarTerm(void) {
  for (const AVATAR_EVENT_HANDLER &entry : kAvatarEvents) vw_event_set(entry.Event, nullptr);
  AvatarAreasForget();
  SessionTableTerm();
}

void TerrainAvatarTableClear(void) {
  AvatarAreasForget();
  SessionClearSessionTable();
}

void TerrainEventAvatarAdd(void) {
  STRUCT_AVATAR_SESSION *record = SessionEventAvatarAdd();
  if (SessionStateMessageDue(record)) TerrainCacheStateMessage(record->Session);
  if (mSettings.AlwaysEnableTerrain) TerrainAvatarEnableAtEntry(record);
}

void TerrainEventAvatarChange(void) {
  STRUCT_AVATAR_SESSION *record = SessionEventAvatarChange();
  if (record == nullptr) return;
  // A user who edits and comes near another corner wants the cells around it known.
  if (TerrainAvatarMove(record, vw_int(VW_AVATAR_X), vw_int(VW_AVATAR_Y), vw_int(VW_AVATAR_Z)) &&
      record->TerrainEnabled) {
    TerrainQueueAddUserArea(record->Session, TerrainCoordToCell(record->X, false),
                            TerrainCoordToCell(record->Z, false));
  }
}

void TerrainEventAvatarDelete(void) {
  const int session = vw_int(VW_AVATAR_SESSION);
  if (SessionEventAvatarDelete()) TerrainQueueUserLeft(session);
}

bool TerrainAvatarMove(STRUCT_AVATAR_SESSION *record, int x, int y, int z) {
  const int oldCellX = TerrainCoordToCell(record->X, false);
  const int oldCellZ = TerrainCoordToCell(record->Z, false);
  record->X = x;
  record->Y = y;
  record->Z = z;
  return TerrainCoordToCell(x, false) != oldCellX || TerrainCoordToCell(z, false) != oldCellZ;
}

bool TerrainAvatarEnable(STRUCT_AVATAR_SESSION *record, bool enable) {
  if (!SessionTableEnableTerrain(record, enable)) return false;
  if (enable) {
    TerrainQueueAddUserArea(record->Session, TerrainCoordToCell(record->X, true),
                            TerrainCoordToCell(record->Z, true));
  }
  return true;
}

bool TerrainAvatarEnableAtEntry(STRUCT_AVATAR_SESSION *record) {
  if (!TerrainAvatarEnable(record, true)) return false;
  // A record fresh from its add has never started its timer: entering is activity.
  SessionTableSetTimer(record, SESSION_TIMER_INACTIVITY);
  return true;
}
