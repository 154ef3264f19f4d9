// A whole-world hide in a world the bot does not know yet, on the path of t:hide all once confirmed
// (the whole world read first, then the selection): the bot first reads every cell of the world
// of size 100 (the learning after a start off), then hides the user's markers.
// The turns it takes are set against the ideal of the pacing limits:
//
// efficiency = (queries / MaxQueries + commands / MaxCommands) / turns until the job is done.
#include <benchmark/benchmark.h>

#include "bench/bench_world.h"
#include "terrain/cache.h"
#include "terrain/cache_store.h"
#include "terrain/whole_world.h"

namespace {

const int kLimit = 5;  // MaxQueries and MaxCommands
const int kSize = 100;
const int kUser = 201;

// The hide once the world is known, as the command's handler makes it.
void HideAll(int session, bool run) {
  if (run) TerrainCacheMarkersShow(0, 0, kUser, COMMAND_HIDE, WorldSize, session, false);
}

// Done: nothing queued or pending, and no whole-world job waiting for its cells.
int TurnsUntilIdle() {
  int turns = 0;
  while (!(tolvane_bench::JobDone() && !TerrainWholeWorldWanted()) && turns < 10000000) {
    MainLoopTick();
    ++turns;
  }
  return turns;
}

void BM_HideAllUnknownWorld(benchmark::State &state) {
  const int markers = static_cast<int>(state.range(0));
  double efficiency = 0;
  for (auto _ : state) {
    state.PauseTiming();
    tolvane_bench::WorldStart(kSize, kLimit);
    const int user = LocalAvatarEnter(kUser);
    // The markers spread over the world, one every few cells.
    for (int k = 0; k < markers; ++k) {
      const int cell = static_cast<int>((static_cast<long long>(k) * 40009) % (201 * 201));
      WORLD_OBJECT marker = LocalObjectMake("terrain.rwx", (cell % 201 - 100) * 1000, 100,
                                            (cell / 201 - 100) * 1000, "5");
      LocalAvatarBuild(user, &marker);
    }
    TurnsUntilIdle();
    // A restarted bot: it knows nothing of the world.
    TerrainCacheInitStore(WorldSize);
    const int64_t queries = TerrainWholeWorldUnknown();
    state.ResumeTiming();
    if (TerrainWholeWorldReady(user, HideAll)) HideAll(user, true);
    const int turns = TurnsUntilIdle();
    state.PauseTiming();
    const double ideal = static_cast<double>(queries) / kLimit + static_cast<double>(markers) / kLimit;
    efficiency += ideal / turns;
    state.counters["queries"] = static_cast<double>(queries);
    state.counters["commands"] = markers;
    state.counters["turns"] = turns;
    int hidden = 0;
    for (const WORLD_OBJECT &object : LocalObjectsAll()) hidden += object.Action == "create visible no";
    state.counters["hidden"] = hidden;  // every marker of the world, none left out
    state.ResumeTiming();
  }
  state.counters["efficiency"] = efficiency / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_HideAllUnknownWorld)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
