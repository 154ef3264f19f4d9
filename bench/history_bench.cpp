// The edit history's costs: a main-loop turn at the pacing limit with the history's part of it
// (MaxCommands changes recorded and the turn's transaction) against the same turn without it, the
// bytes the file takes per recorded change, and the lookups undo and who make on a file of
// 1,000,000 changes.
//
// turn_ratio = the main thread's processor time of (turn + records + commit) / its processor
// time of the turn alone, the two measured on alternate turns of the same job so that the
// machine's noise hits both; the writer thread's work is on another processor and not in it.
// wall_ratio is the same on the wall clock.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_world.h"
#include "config/settings.h"
#include "history/lookup.h"
#include "history/store.h"
#include "history/write.h"
#include "main/main_loop.h"
#include "main/turn_stats.h"
#include "terrain/cache.h"
#include "terrain/cache_store.h"
#include "terrain/cell.h"
#include "terrain/requests/command_queue.h"
#include "tests/support/temp_folder.h"

namespace {

const int kLimit = 5;  // MaxCommands
const int kMarkers = 1000;
const int kUser = 201;
const int kBigChanges = 1000000;
const int kCitizens = 1000;
const int kCorners = 400;  // the big file's changes fall on a square of kCorners by kCorners

HISTORY_MARKER BenchMarker(int x, int z, int texture, int height) {
  HISTORY_MARKER marker{};
  marker.Present = true;
  marker.ObjectId = 100000 + x * kCorners + z;
  marker.GlobalId = 2000000000u + static_cast<uint32_t>(x * kCorners + z);
  marker.Owner = 201;
  marker.X = x * 1000;
  marker.Y = height;
  marker.Z = z * 1000;
  marker.Visible = true;
  snprintf(marker.Description, sizeof marker.Description, "%d", texture);
  marker.Height = height;
  marker.TextureWord = texture;
  return marker;
}

// A change of the kind a texture job makes: the marker before and after, both present.
HISTORY_CHANGE BenchChange(int citizen, int x, int z, int64_t step, int64_t job, int texture) {
  HISTORY_CHANGE change{};
  change.Citizen = citizen;
  snprintf(change.Name, sizeof change.Name, "Citizen%d", citizen);
  change.X = x;
  change.Z = z;
  change.Kind = job != 0 ? HISTORY_TEXTURE : HISTORY_MOVE;
  change.Step = step;
  change.Job = job;
  change.Before = BenchMarker(x, z, texture, 100 + x);
  change.After = BenchMarker(x, z, texture + 1, 100 + x);
  return change;
}

// One turn of a job that always has commands waiting, as in the pacing benchmark: 1000 markers
// hidden and shown in turn. Alternate turns also record kLimit changes; every range(0)-th of them
// commits (1: the store's own rhythm, a transaction each turn; 20: about one a second).
void BM_HistoryTurn(benchmark::State &state) {
  tolvane_test::TempFolder folder("history_bench");
  folder.Enter();
  tolvane_bench::WorldStart(1000, kLimit);
  const int user = LocalAvatarEnter(kUser);
  const int rows = 2 * WorldSize;
  for (int k = 0; k < kMarkers; ++k) {
    STRUCT_TERRAIN_MARKER marker;
    TerrainCacheMarkerDefine(&marker, (-WorldSize + 2 * (k / rows)) * 1000, 100,
                             (-WorldSize + k % rows) * 1000, 1, "5", "", kUser, 1,
                             static_cast<uint32_t>(1000000 + k));
    TerrainCacheCellSet(&marker, -1);
  }
  snprintf(mSettings.HistoryFile, sizeof mSettings.HistoryFile, "history.db");
  if (HistoryStoreOpen() != HISTORY_OK) state.SkipWithError("the history file cannot be opened");
  int64_t job = 0, step = 0;
  HistoryJobOpen(kUser, "Builder", HISTORY_HIDE, nullptr, true, &job, &step);
  int kind = COMMAND_HIDE;
  double plain = 0, recorded = 0, plainWall = 0, recordedWall = 0;
  int turn = 0, lost = 0;
  std::vector<HISTORY_CHANGE> changes;
  for (int k = 0; k < kLimit; ++k) changes.push_back(BenchChange(kUser, k, 0, step, job, 5));
  for (auto _ : state) {
    if (mTerrainCommandQueue.Count < kLimit) {
      state.PauseTiming();
      tolvane_bench::TurnsUntilDone();
      for (int k = 0; k < kMarkers; ++k)
        TerrainQueueCommand(-WorldSize + 2 * (k / rows), -WorldSize + k % rows, kind, user, false,
                            false, 0, 0);
      kind = kind == COMMAND_HIDE ? COMMAND_SHOW : COMMAND_HIDE;
      state.ResumeTiming();
    }
    const bool record = ++turn % 2 == 0;
    const double start = TurnStatsThreadSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    MainLoopTick();
    if (record) {
      // The bot fills its records as it confirms the changes; what is timed is the history's.
      for (HISTORY_CHANGE &change : changes) {
        change.Z = turn % kCorners;
        lost += HistoryChangeAdd(&change) == HISTORY_LOST;
      }
      if (turn % (2 * state.range(0)) == 0) HistoryTurnCommit();
    }
    (record ? recorded : plain) += TurnStatsThreadSeconds() - start;
    (record ? recordedWall : plainWall) +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  }
  state.counters["turn_us"] = plain / (turn / 2) * 1e6;
  state.counters["history_us"] = (recorded - plain) / (turn / 2) * 1e6;
  state.counters["turn_ratio"] = recorded / plain;
  state.counters["wall_ratio"] = recordedWall / plainWall;
  // Changes refused because the writer fell HISTORY_PENDING_LIMIT records behind: must be 0.
  state.counters["lost"] = lost;
  HistoryStoreClose();
}

// Recording alone, on a file of its own: one change added per iteration, and every range(0)
// changes handed to the writer and waited for, so that the time is the writing's too.
void BM_HistoryRecord(benchmark::State &state) {
  tolvane_test::TempFolder folder("history_record");
  folder.Enter();
  snprintf(mSettings.HistoryFile, sizeof mSettings.HistoryFile, "history.db");
  HistoryStoreOpen();
  int64_t job = 0, step = 0;
  HistoryJobOpen(kUser, "Builder", HISTORY_HIDE, nullptr, true, &job, &step);
  int k = 0;
  for (auto _ : state) {
    ++k;
    HISTORY_CHANGE change = BenchChange(kUser, k % kCorners, k / kCorners % kCorners, step, job, 5);
    HistoryChangeAdd(&change);
    if (k % state.range(0) == 0) HistoryStoreFlush(HISTORY_SLOW_WAIT_MILLISECONDS);
  }
  HistoryStoreClose();
}

// The big file, made once: 1,000,000 changes by kCitizens citizens, seven in ten of them single
// marker actions and the rest in jobs of 100 changes, spread over kCorners by kCorners corners.
tolvane_test::TempFolder *gBigFolder;

void BigFileMake() {
  if (gBigFolder != nullptr) return;
  gBigFolder = new tolvane_test::TempFolder("history_big");
  gBigFolder->Enter();
  snprintf(mSettings.HistoryFile, sizeof mSettings.HistoryFile, "history.db");
  mSettings.HistoryDays = 30;
  ClockSetSource(nullptr);
  HistoryStoreOpen();
  std::mt19937 random(12345);
  int made = 0;
  while (made < kBigChanges) {
    const int citizen = 1 + static_cast<int>(random() % kCitizens);
    const bool isJob = random() % 10 < 3;
    int64_t job = 0, step = 0;
    if (isJob)
      HistoryJobOpen(citizen, "Citizen", HISTORY_TEXTURE, nullptr, true, &job, &step);
    else
      HistoryStepOpen(citizen, "Citizen", 0, &step);
    const int x0 = static_cast<int>(random() % kCorners), z0 = static_cast<int>(random() % kCorners);
    for (int k = 0; k < (isJob ? 100 : 1) && made < kBigChanges; ++k, ++made) {
      HISTORY_CHANGE change = BenchChange(citizen, (x0 + k % 10) % kCorners,
                                          (z0 + k / 10) % kCorners, step, job,
                                          static_cast<int>(random() % 60));
      HistoryChangeAdd(&change);
    }
    if (isJob) HistoryJobFinish(job);
    if (HistoryStorePending() > 10000) HistoryStoreFlush(HISTORY_SLOW_WAIT_MILLISECONDS);
  }
  HistoryStoreFlush(HISTORY_SLOW_WAIT_MILLISECONDS);
  sqlite3_wal_checkpoint_v2(HistoryStoreDatabase(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                            nullptr);
}

// File size per change of the big file, once its journal is folded in.
void BM_HistoryBytesPerChange(benchmark::State &state) {
  BigFileMake();
  for (auto _ : state) {
    struct stat info {};
    stat("history.db", &info);
    state.counters["bytes_per_change"] = static_cast<double>(info.st_size) / kBigChanges;
    state.counters["megabytes"] = static_cast<double>(info.st_size) / 1e6;
  }
}

// What t:undo asks first: a citizen's last step and its changes.
void BM_HistoryLastStep(benchmark::State &state) {
  BigFileMake();
  std::vector<HISTORY_STEP> steps;
  std::vector<HISTORY_CHANGE> changes;
  int citizen = 0;
  for (auto _ : state) {
    citizen = citizen % kCitizens + 1;
    HistoryStepsFind(citizen, false, 1, &steps);
    if (!steps.empty()) HistoryStepChanges(steps[0].Id, &changes);
    benchmark::DoNotOptimize(changes.data());
  }
}

// What t:who asks: a corner's last five changes.
void BM_HistoryCornerChanges(benchmark::State &state) {
  BigFileMake();
  std::vector<HISTORY_CHANGE> changes;
  int k = 0;
  for (auto _ : state) {
    ++k;
    HistoryCornerChanges(k * 7 % kCorners, k * 13 % kCorners, 5, &changes);
    benchmark::DoNotOptimize(changes.data());
  }
}

}  // namespace

BENCHMARK(BM_HistoryTurn)->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryRecord)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryBytesPerChange)->Iterations(1);
BENCHMARK(BM_HistoryLastStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryCornerChanges)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
