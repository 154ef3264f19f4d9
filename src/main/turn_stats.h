/*
 * turn_stats.h - what the main loop's turns cost: the processor time of each tick (the event
 * handlers vw_wait runs and the periodic work, not the time spent waiting for the world), the
 * longest so far and a histogram of them.
 *
 * Owns the figures; only the main loop writes them (TurnStatsRecord). A turn of at least
 * TURN_STATS_LOG_MS is written to the debug log under category DEBUG_TURN, so an operator (or a
 * benchmark) can see which turns keep the bot from answering. Main thread only.
 */
#ifndef TOLVANE_MAIN_TURN_STATS_H
#define TOLVANE_MAIN_TURN_STATS_H

#include <cstdint>

enum { TURN_STATS_LOG_MS = 1 };

// Upper bounds of the histogram's buckets, seconds, ascending; a last bucket takes the rest.
constexpr double kTurnStatsBounds[] = {0.0005, 0.001, 0.0025, 0.005, 0.01,
                                       0.025,  0.05,  0.1,    0.25,  0.5};
constexpr int kTurnStatsBuckets = sizeof kTurnStatsBounds / sizeof kTurnStatsBounds[0] + 1;

struct TURN_STATS {
  uint64_t Count;                      // turns recorded
  double SumSeconds;                   // their processor time
  double LongestSeconds;               // the longest of them
  uint64_t Buckets[kTurnStatsBuckets]; // turns per bucket (not cumulative)
};

// The processor time this thread has used, seconds: read before and after a turn.
double TurnStatsThreadSeconds(void);

// Records a turn that took seconds of processor time.
void TurnStatsRecord(double seconds);

const TURN_STATS &TurnStatsGet(void);

// Forgets every turn recorded.
void TurnStatsReset(void);

#endif
