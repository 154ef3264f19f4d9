// The cost of the main loop's turns.
#include "main/turn_stats.h"

#include <ctime>

#include "log/log.h"

namespace {

TURN_STATS mTurnStats;

}  // namespace

double TurnStatsThreadSeconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void TurnStatsRecord(double seconds) {
  ++mTurnStats.Count;
  mTurnStats.SumSeconds += seconds;
  if (seconds > mTurnStats.LongestSeconds) mTurnStats.LongestSeconds = seconds;
  // A turn equal to a bound stays in that bound's bucket: 0.001 s stops at 1, 0.0011 s at 2; past
  // 0.5 s the index ends at 10, which has no bound.
  int bucket = 0;
  while (bucket < kTurnStatsBuckets - 1 && seconds > kTurnStatsBounds[bucket]) ++bucket;
  ++mTurnStats.Buckets[bucket];
  if (seconds * 1000 >= TURN_STATS_LOG_MS)
    DebugLogWrite(DEBUG_TURN, "Turn %.3f ms", seconds * 1000);
}

// The reference follows later turns and resets; copy the figures to keep a snapshot.
const TURN_STATS &TurnStatsGet(void) { return mTurnStats; }

void TurnStatsReset(void) { mTurnStats = TURN_STATS{}; }
