// Pacing of the two work queues on the in-process world with no latency: how many main-loop turns
// a job takes against the ideal of MaxCommands (or MaxQueries) requests a turn, and what one turn
// costs as the cache grows.
//
// efficiency = (requests / limit) / turns until the job is done (queue and registry empty).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "bench/bench_world.h"
#include "config/settings.h"
#include "main/main_loop.h"
#include "main/startup.h"
#include "sdk/local/local_world.h"
#include "session/session_table.h"
#include "terrain/cache.h"
#include "terrain/cache_store.h"
#include "terrain/cell.h"
#include "terrain/requests/command_queue.h"
#include "terrain/requests/query_queue.h"
#include "terrain/requests/registry.h"
#include "terrain/world_events.h"
#include "util/clock.h"
#include "util/str.h"
#include "vw_sdk.h"

namespace {

const int kLimit = 5;        // MaxQueries and MaxCommands
const int kMarkers = 1000;
const int kUser = 201;

using tolvane_bench::TurnsUntilDone;

// A fresh world of the given size with the bot in it; returns the session of the user who may
// edit terrain.
int WorldStart(int size) {
  tolvane_bench::WorldStart(size, kLimit);
  return LocalAvatarEnter(kUser);
}

// A world of size 32 with markers built by the user on the corners of the 32 by 32 cells around
// the centre, and the bot done with them (their cells queried).
int WorldWithMarkers(int markers) {
  const int user = WorldStart(32);
  for (int k = 0; k < markers; ++k) {
    WORLD_OBJECT marker =
        LocalObjectMake("terrain.rwx", (k % 32 - 16) * 1000, 100, (k / 32 - 16) * 1000, "5");
    LocalAvatarBuild(user, &marker);
  }
  TurnsUntilDone();
  return user;
}

// Every marker hidden, then shown again, through the bulk selection over the whole world.
void BM_PacingHideShow(benchmark::State &state) {
  const int user = WorldWithMarkers(kMarkers);
  double efficiency = 0;
  int kind = COMMAND_HIDE;
  for (auto _ : state) {
    const int queued = TerrainCacheMarkersShow(0, 0, kUser, kind, WorldSize, user, true);
    const int turns = TurnsUntilDone();
    efficiency += (static_cast<double>(queued) / kLimit) / turns;
    state.counters["commands"] = queued;
    state.counters["turns"] = turns;
    kind = kind == COMMAND_HIDE ? COMMAND_SHOW : COMMAND_HIDE;
  }
  state.counters["efficiency"] = efficiency / static_cast<double>(state.iterations());
}

// Every cell of a world of size 32 queried from an empty cache, the world holding the given
// number of markers.
void BM_PacingQueryAll(benchmark::State &state) {
  WorldWithMarkers(static_cast<int>(state.range(0)));
  double efficiency = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TerrainCacheInitStore(WorldSize);
    state.ResumeTiming();
    TerrainQueueAddAllCells();
    const int queued = mTerrainCellQueue.Count;
    const int turns = TurnsUntilDone();
    efficiency += (static_cast<double>(queued) / kLimit) / turns;
    state.counters["queries"] = queued;
    state.counters["turns"] = turns;
  }
  state.counters["efficiency"] = efficiency / static_cast<double>(state.iterations());
}

// One turn with commands always waiting, with the given number of cells cached: kMarkers of
// them hold markers, which the commands hide and show in turn, and the rest are known empty.
// The cells are spread over every row of a world of size 1000, as in the cache benchmark.
void BM_PacingTurn(benchmark::State &state) {
  const int cells = static_cast<int>(state.range(0));
  const int user = WorldStart(1000);
  const int rows = 2 * WorldSize;
  for (int k = 0; k < cells; ++k) {
    const int z = -WorldSize + k % rows;
    const int x = -WorldSize + 2 * (k / rows);
    if (k < kMarkers) {
      STRUCT_TERRAIN_MARKER marker;
      TerrainCacheMarkerDefine(&marker, x * 1000, 100, z * 1000, 1, "5", "", kUser, 1,
                               static_cast<uint32_t>(1000000 + k));
      TerrainCacheCellSet(&marker, -1);
    } else {
      TerrainCacheAddNewCell(x, z);
    }
  }
  int kind = COMMAND_HIDE;
  for (auto _ : state) {
    if (mTerrainCommandQueue.Count < kLimit) {
      state.PauseTiming();
      TurnsUntilDone();
      for (int k = 0; k < kMarkers; ++k)
        TerrainQueueCommand(-WorldSize + 2 * (k / rows), -WorldSize + k % rows, kind, user, false,
                            false, 0, 0);
      kind = kind == COMMAND_HIDE ? COMMAND_SHOW : COMMAND_HIDE;
      state.ResumeTiming();
    }
    MainLoopTick();
  }
  state.counters["cells"] = mCellTotal;
}

}  // namespace

BENCHMARK(BM_PacingHideShow)->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacingQueryAll)->Arg(0)->Arg(kMarkers)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacingTurn)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
