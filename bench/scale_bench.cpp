// The bot at scale on the in-process world: the longest turn and the CPU per marker of a
// whole-world hide, the turn that finishes a job with another user's commands queued behind, how
// long a small job waits while a big one runs, how soon a new user's area is read while a sweep
// verifies a large cache, the memory of a cached marker and a queued cell, and the statistics
// line of a large cache. Prints its figures; takes no arguments.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_world.h"
#include "config/language.h"
#include "log/message_queue.h"
#include "terrain/cache.h"
#include "terrain/cache_store.h"
#include "terrain/cell.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<long>(info.uordblks + info.hblkhd);
}

// Marker k of n on the world of size 1000: row by row from the south-west corner, every cell.
void CornerOf(int k, int *x, int *z) {
  *x = -1000 + k % 2001;
  *z = -1000 + k / 2001;
}

// n visible markers of citizen 201 in the cache only, each with its own global number.
void CacheMarkers(int n) {
  for (int k = 0; k < n; ++k) {
    int x, z;
    CornerOf(k, &x, &z);
    STRUCT_TERRAIN_MARKER marker;
    TerrainCacheMarkerDefine(&marker, x * 1000, 100, z * 1000, 1, "5", "", 201, 1,
                             static_cast<uint32_t>(1000000 + k));
    TerrainCacheCellSet(&marker, -1);
  }
}

// The command's own turn (the selection and its reply) and the longest of the turns after it.
void WholeWorldHide(int n) {
  tolvane_bench::WorldStart(1000, 5);
  const int user = LocalAvatarEnter(201);
  CacheMarkers(n);
  Clock::time_point start = Clock::now();
  const int count = TerrainCacheMarkersShow(0, 0, 201, COMMAND_HIDE, WorldSize, user, false);
  const double selection = MsSince(start);
  double longest = selection;
  for (int turn = 0; turn < 200; ++turn) {
    start = Clock::now();
    MainLoopTick();
    longest = std::max(longest, MsSince(start));
  }
  std::printf("whole-world hide of %7d markers: command turn %8.3f ms, longest turn %8.3f ms, "
              "%.1f ns per marker in the command turn\n",
              count, selection, longest, selection * 1e6 / count);
}

// A user's one-marker job finishes while another user's million commands wait behind it.
void FinishingJobWithCommandsBehind() {
  tolvane_bench::WorldStart(1000, 5);
  const int first = LocalAvatarEnter(201);
  const int second = LocalAvatarEnter(202);
  WORLD_OBJECT marker = LocalObjectMake("terrain.rwx", 3000, 100, 3000, "5");
  LocalAvatarBuild(first, &marker);
  tolvane_bench::TurnsUntilDone();
  TerrainCacheMarkersShow(3, 3, 201, COMMAND_HIDE, 1, first, false);
  // Corners without a marker in a row the cache holds: each is dropped when its turn comes.
  for (int k = 0; k < 1000000; ++k) TerrainQueueCommand(k % 2001 - 1000, 500, COMMAND_HIDE, second,
                                                          false, false, 0, 0);
  double longest = 0;
  int turns = 0;
  for (; turns < 100 && TerrainCommandQueueNumberSessionBool(first); ++turns) {
    const Clock::time_point start = Clock::now();
    MainLoopTick();
    longest = std::max(longest, MsSince(start));
  }
  for (int turn = 0; turn < 20; ++turn) {
    const Clock::time_point start = Clock::now();
    MainLoopTick();
    longest = std::max(longest, MsSince(start));
  }
  std::printf("finishing a job with 1000000 commands queued behind: longest turn %8.3f ms\n",
              longest);
}

// Turns until session was told text, at most limit.
int TurnsUntilTold(int session, const std::string &text, int limit) {
  for (int turns = 1; turns <= limit; ++turns) {
    MainLoopTick();
    for (const std::string &t : LocalAvatarConsoleTexts(session)) {
      if (t == text) return turns;
    }
  }
  return -1;
}

// A second user's hide of 5 markers while a first user's 100,000-marker hide runs, against the
// same hide alone.
void SmallJobBesideABigOne() {
  const std::string finished =
      std::string("Tolvane:\t") + LanguageText(LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE);
  int turns[2] = {0, 0};
  for (int big = 0; big < 2; ++big) {
    tolvane_bench::WorldStart(1000, 5);
    const int first = LocalAvatarEnter(201);
    const int second = LocalAvatarEnter(202);
    const int markers = big ? 100000 : 0;
    for (int k = 0; k < markers; ++k) {
      WORLD_OBJECT object =
          LocalObjectMake("terrain.rwx", (k % 400 - 200) * 1000, 100, (k / 400 - 500) * 1000, "5");
      LocalAvatarBuild(first, &object);
      STRUCT_TERRAIN_MARKER marker;
      TerrainCacheMarkerDefine(&marker, object.X, object.Y, object.Z, object.Number,
                               object.Description.c_str(), object.Action.c_str(), object.Owner,
                               object.Timestamp, static_cast<uint32_t>(object.Id));
      TerrainCacheCellSet(&marker, -1);
    }
    for (int k = 0; k < 5; ++k) {
      WORLD_OBJECT object = LocalObjectMake("terrain.rwx", k * 1000, 100, 600000, "5");
      LocalAvatarBuild(second, &object);
    }
    tolvane_bench::TurnsUntilDone(1000);
    if (big) TerrainCacheMarkersShow(0, 0, 201, COMMAND_HIDE, WorldSize, first, false);
    for (int turn = 0; turn < 10; ++turn) MainLoopTick();
    TerrainCacheMarkersShow(2, 600, 202, COMMAND_HIDE, 5, second, false);
    turns[big] = TurnsUntilTold(second, finished, 100000);
  }
  std::printf("5-marker hide beside a 100000-marker hide: finished after %d turns (alone: %d)\n",
              turns[1], turns[0]);
}

// True when the cache holds every cell of the area TerrainQueueAddArea gives around (x, z).
bool AreaKnown(int x, int z) {
  for (int cz = z - 2; cz <= z + 1; ++cz)
    for (int cx = x - 2; cx <= x + 1; ++cx)
      if (TerrainCacheGetCellXIndex(cx, cz) == -1) return false;
  return true;
}

// A new user's t:begin far from 40,000 known cells, with or without a user's edit before it that
// has the sweep verify them: the turns from the one that takes in the command to the one whose
// answers complete the newcomer's area in the cache.
int NewAreaTurns(bool sweep) {
  tolvane_bench::WorldStart(1000, 5);
  mSettings.AlwaysEnableTerrain = false;
  for (int z = -100; z < 100; ++z)
    for (int x = -100; x < 100; ++x) TerrainCacheAddNewCell(x, z);
  if (sweep) {
    const int builder = LocalAvatarEnter(201);
    WORLD_OBJECT marker = LocalObjectMake("terrain.rwx", 3000, 100, 3000, "5");
    LocalAvatarBuild(builder, &marker);
    // The edit's own work, then the sweep under way.
    for (int turn = 0; turn < 1000 && mTerrainCellQueue.Count == 0; ++turn) MainLoopTick();
    for (int turn = 0; turn < 10; ++turn) MainLoopTick();
  }
  const int x = 500, z = 500;
  const int newcomer = LocalAvatarEnter(202, "", x * 1000, 0, z * 1000);
  LocalAvatarSay(newcomer, "t:begin");
  for (int turns = 1; turns <= 10000; ++turns) {
    MainLoopTick();
    if (AreaKnown(x, z)) return turns;
  }
  return -1;
}

void NewAreaDuringASweep() {
  const int alone = NewAreaTurns(false);
  const int beside = NewAreaTurns(true);
  std::printf("a new user's area (16 cells) during a sweep of 40000 known cells: read after %d "
              "turns (no sweep: %d)\n",
              beside, alone);
}

// Heap growth per cached marker (each with its own global number) and per queued cell.
void Memory() {
  tolvane_bench::WorldStart(1000, 5);
  const int n = 1000000;
  malloc_trim(0);
  long before = HeapBytes();
  const size_t estimateBefore = TerrainCacheMemoryBytes();
  CacheMarkers(n);
  const long growth = HeapBytes() - before;
  const double perMarker = static_cast<double>(growth) / n;
  // What t:stats mem said before it counted the store's parts: 33 bytes a row and a cell.
  const double recordEstimate = 33.0 * n;
  std::printf("t:stats mem for %d markers: estimate grows %.1f MB, the heap %.1f MB "
              "(33 bytes a record: %.1f MB)\n",
              n, (TerrainCacheMemoryBytes() - estimateBefore) / 1e6, growth / 1e6,
              recordEstimate / 1e6);
  before = HeapBytes();
  for (int k = 0; k < n; ++k) {
    int x, z;
    CornerOf(2 * n + k, &x, &z);
    TerrainQueueAddCell(x, z, false);
  }
  const double perCell = static_cast<double>(HeapBytes() - before) / n;
  before = HeapBytes();
  for (int k = 0; k < n; ++k) TerrainQueueCommand(k % 2001 - 1000, 7, COMMAND_HIDE, 2, false,
                                                  false, 0, 0);
  const double perCommand = static_cast<double>(HeapBytes() - before) / n;
  std::printf("memory: %.1f bytes per cached marker, %.1f bytes per queued cell, "
              "%.1f bytes per queued command\n",
              perMarker, perCell, perCommand);
  TerrainQueueFree();
  mTerrainCommandQueue.Clear();
}

// The statistics line with every cell of a world of size 1000 known (4,004,001 cells).
void Stats() {
  tolvane_bench::WorldStart(1000, 5);
  CacheMarkers(10000);
  for (int z = -1000; z <= 1000; ++z)
    for (int x = -1000; x <= 1000; ++x) TerrainCacheAddNewCell(x, z);
  double longest = 0;
  for (int i = 0; i < 5; ++i) {
    const Clock::time_point start = Clock::now();
    TerrainCacheGetStats();
    longest = std::max(longest, MsSince(start));
  }
  std::printf("t:stats at %d cells: %.3f ms\n", mCellTotal, longest);
}

}  // namespace

int main() {
  StrCopy(MessageTable[LANG_MESSAGES_SHOW_HIDE_FINISHED_MESSAGE].Text, "Markers hidden.",
          LANGUAGE_TEXT_SIZE);
  StrCopy(MessageTable[LANG_COMMANDS_BEGIN].Text, "begin", LANGUAGE_TEXT_SIZE);
  for (const int n : {10000, 100000, 1000000}) WholeWorldHide(n);
  FinishingJobWithCommandsBehind();
  SmallJobBesideABigOne();
  NewAreaDuringASweep();
  Memory();
  Stats();
  vw_term();
  return 0;
}
