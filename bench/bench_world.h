// The in-process world the benchmarks drive the bot on: a fresh world with the bot admitted as
// its caretaker and users 201 to 203 who may edit terrain, and turns until the bot is idle.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "config/settings.h"
#include "log/message_queue.h"
#include "main/main_loop.h"
#include "main/startup.h"
#include "rights/rights_list.h"
#include "sdk/local/local_world.h"
#include "terrain/requests/command_queue.h"
#include "terrain/requests/query_queue.h"
#include "terrain/requests/registry.h"
#include "terrain/world_events.h"
#include "util/clock.h"
#include "util/str.h"
#include "vw_sdk.h"

namespace tolvane_bench {

inline bool JobDone() {
  return mTerrainCellQueue.Count == 0 && mTerrainCommandQueue.Count == 0 &&
         mTerrainCallbacks.Count == 0 && LocalQueuedCount() == 0;
}

// Turns until every queue and the registry are empty, at most maxTurns.
inline int TurnsUntilDone(int maxTurns = 1000000) {
  int turns = 0;
  while (!JobDone() && turns < maxTurns) {
    MainLoopTick();
    ++turns;
  }
  return turns;
}

// A fresh world of the given size, MaxQueries and MaxCommands of limit, without the learning of
// the world (it would take its share of what the jobs are measured on).
inline void WorldStart(int size, int limit) {
  vw_term();
  // What an earlier world left queued means nothing in this one.
  mTerrainCommandQueue.Clear();
  mTerrainCallbacks.Clear();
  mMessageQueue.Clear();
  TerrainQueueFree();
  LocalWorldReset();
  ClockSetSource(LocalClockNow);
  mSettings.MaxQueries = limit;
  mSettings.MaxCommands = limit;
  mSettings.LearnWorld = false;
  mSettings.AlwaysEnableTerrain = true;
  mSettings.WarnTime = 1000000;
  mSettings.DisableTime = 1000000;
  mSettings.FloodCommands = 1000000;  // a user's chat commands never count as a flood
  RightsListParse("*", mTerrainRights);  // the settings file's default: the world's rights decide
  mSettings.TerrainMax = 500;
  mSettings.DefaultHeight = -10;
  mSettings.LoggingEnabled = false;
  mSettings.DebugMask = 0;
  LocalCitizenAdd(100, "Tolvane", "secret");
  LocalCitizenAdd(201, "Builder", "builder");
  LocalCitizenAdd(202, "Second", "second");
  LocalCitizenAdd(203, "Third", "third");
  LocalWorldAdd("bench", size);
  LocalCaretakerAdd("bench", 100);
  for (int user = 201; user <= 203; ++user) LocalRightGrant("bench", user, VW_RIGHT_TERRAIN);
  vw_init(VW_BUILD);
  StrCopy(mLoginSettings.World, "bench", sizeof mLoginSettings.World);
  StrCopy(mLoginSettings.UniHost, "127.0.0.1", sizeof mLoginSettings.UniHost);
  StrCopy(mLoginSettings.PrivilegePassword, "secret", sizeof mLoginSettings.PrivilegePassword);
  mLoginSettings.CitizenNumber = 100;
  MainWorldEnter();
  for (int i = 0; i < 100 && WorldState != WORLD_STATE_CONNECTED; ++i) MainLoopTick();
  if (WorldState != WORLD_STATE_CONNECTED) {
    std::fprintf(stderr, "bench: the bot was not admitted\n");
    std::exit(1);
  }
}

}  // namespace tolvane_bench
