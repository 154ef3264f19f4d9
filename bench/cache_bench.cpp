// Cost of storing a marker as the cache grows, and the memory a cached cell takes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "terrain/cache_store.h"
#include "terrain/cell.h"

namespace {

// 2002 rows; a million cells fill each row with about 500.
const int kWorldSize = 1000;
const int kRows = 2 * kWorldSize;

// Cell k of a cache of n cells: spread over every row, at even X from the eastern edge, so a row
// holds about n / kRows cells.
void CellOf(int k, int *x, int *z) {
  *z = -kWorldSize + k % kRows;
  *x = -kWorldSize + 2 * (k / kRows);
}

void CacheBuild(int cells) {
  TerrainCacheInitStore(kWorldSize);
  for (int k = 0; k < cells; ++k) {
    int x, z;
    CellOf(k, &x, &z);
    TerrainCacheAddNewCell(x, z);
  }
}

long ResidentBytes() {
  long pages = 0;
  long resident = 0;
  FILE *statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(statm);
  return resident * sysconf(_SC_PAGESIZE);
}

// One marker raised on a known empty corner and taken away again, as the object events do it:
// define it from the object's attributes, find its cell, store it, then empty the cell. Both
// steps change the marker count, which must not cost a walk over the cache. Markers go row by
// row in the order of the cache, as area queries and their results do.
void BM_CacheMarkerStore(benchmark::State &state) {
  const int cells = static_cast<int>(state.range(0));
  CacheBuild(cells);
  int row = 0;
  int column = 0;
  for (auto _ : state) {
    int x, z;
    CellOf(column * kRows + row, &x, &z);
    if (++column * kRows + row >= cells) {
      column = 0;
      row = (row + 1) % std::min(kRows, cells);
    }
    STRUCT_TERRAIN_MARKER marker;
    TerrainCacheMarkerDefine(&marker, x * 1000, 120, z * 1000, 5, "12,90", "", 1234, 1000, 99u);
    const int index = TerrainCacheGetCellXIndex(marker.CellX, marker.CellZ);
    benchmark::DoNotOptimize(TerrainCacheCellSet(&marker, index));
    TerrainCacheCellClear(marker.CellX, marker.CellZ);
  }
  state.SetItemsProcessed(state.iterations());
  TerrainCacheFreeStore();
}

// Resident memory a million cached markers add, per cell: the records and the rows' slots.
void BM_CacheFill(benchmark::State &state) {
  const int cells = static_cast<int>(state.range(0));
  double bytesPerCell = 0;
  for (auto _ : state) {
    TerrainCacheInitStore(kWorldSize);
    const long before = ResidentBytes();
    // Row by row, each row from east to west: every cell is appended.
    for (int z = -kWorldSize, k = 0; k < cells; ++z) {
      for (int i = 0; i < (cells + kRows - 1) / kRows && k < cells; ++i, ++k) {
        STRUCT_TERRAIN_MARKER marker;
        TerrainCacheMarkerDefine(&marker, (-kWorldSize + i) * 1000, 120, z * 1000, k + 1, "12",
                                 "", 1234, 1000, 99u);
        TerrainCacheCellSet(&marker, -1);
      }
    }
    bytesPerCell = static_cast<double>(ResidentBytes() - before) / cells;
    state.PauseTiming();
    TerrainCacheFreeStore();
    state.ResumeTiming();
  }
  state.counters["bytes_per_cell"] = bytesPerCell;
}

}  // namespace

// The fill runs first so that its growth is measured on a heap no earlier run has warmed.
BENCHMARK(BM_CacheFill)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CacheMarkerStore)->Arg(1000)->Arg(1000000);

BENCHMARK_MAIN();
