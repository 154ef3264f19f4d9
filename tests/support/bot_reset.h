// Test support: the bot's process-wide tables and the in-process world back to their state at
// process start, so that what one test left never reaches the next (in any order).
// BotStateReset ends the SDK instance first, so no event reaches a table while it is emptied;
// then the work in flight and queued, the sessions, the cache store, the rights list, the
// settings, the world state flags, the in-process world and the clock source. A fixture calls it
// in SetUp and TearDown; what it sets up beyond the start state is its own. BotProcessReset is
// the same without the world and the clock: a restart of the bot's process in a world that goes
// on.
#pragma once

#include "commands/rollback.h"
#include "config/settings.h"
#include "history/store.h"
#include "log/message_queue.h"
#include "rights/rights_list.h"
#include "sdk/local/local_world.h"
#include "session/terrain_session.h"
#include "terrain/avatars.h"
#include "terrain/cache.h"
#include "terrain/cache_store.h"
#include "terrain/history_record.h"
#include "terrain/job_resume.h"
#include "terrain/object_events.h"
#include "terrain/requests/command_queue.h"
#include "terrain/requests/query_queue.h"
#include "terrain/requests/records.h"
#include "terrain/requests/registry.h"
#include "terrain/world_events.h"
#include "util/clock.h"
#include "vw_sdk.h"

namespace tolvane_test {

inline void BotProcessReset() {
  vw_term();
  HistoryStoreClose();
  TerrainJobsClear();
  RollbackPreviewsClear();
  TerrainHistoryClear();
  TerrainAvatarTableClear();
  mFloodEjections.Clear();
  TerrainCallbackRelease();
  TerrainRequestsClear();
  TerrainQueueFree();
  mTerrainCommandQueue.Clear();
  mMessageQueue.Clear();
  // Built for no world and freed: no rows, no counts, and WorldSize 0 as at start.
  TerrainCacheInitStore(0);
  TerrainCacheFreeStore();
  mTerrainRights.Free();
  mSettings = STRUCT_SETTINGS{};
  TerrainCacheSetActiveState(false, false);
  WorldState = WORLD_STATE_NONE;
  mCellQuerySkip = false;
}

inline void BotStateReset() {
  BotProcessReset();
  LocalWorldReset();
  ClockSetSource(nullptr);
}

}  // namespace tolvane_test
