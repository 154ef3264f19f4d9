/*
 * snapshot.h - what the status server shows: a plain copy of the bot's state, made on the main
 * thread and read by the server's thread, which never touches the bot's tables.
 *
 * Owns the job records (STATUS_JOBS): which sessions have work queued or pending, since when and
 * how much it was at its largest, kept up by StatusJobsTrack once a turn (a walk of the command
 * queue's lines, which are few: one per user with work). StatusSnapshotBuild copies the tables
 * into a new snapshot; it walks the sessions, the lines and the registry, never the cache.
 * Main thread only (the snapshot, once built, is read-only and may go to any thread).
 */
#ifndef TOLVANE_STATUS_SNAPSHOT_H
#define TOLVANE_STATUS_SNAPSHOT_H

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// The turn figures main hands in (its turn statistics): status/ sits below main/.
struct STATUS_TURNS {
  uint64_t Count = 0;
  double SumSeconds = 0;
  double LongestSeconds = 0;
  std::vector<double> Bounds;     // upper bounds of the buckets, ascending, seconds
  std::vector<uint64_t> Buckets;  // turns per bucket (not cumulative); one more than Bounds
};

struct STATUS_USER {
  int32_t Session;
  int32_t Citizen;
  std::string Name;
  bool Editing;
};

struct STATUS_JOB {
  int32_t Session;
  std::string Name;  // the user's, empty once the user left
  int Kind;          // COMMAND_* of the first command seen
  int32_t Total;     // the most commands and requests the job had at once
  int32_t Left;      // queued and pending now
  int64_t Seconds;   // age
};

// Counters since start-up, kept on the main thread.
struct STATUS_COUNTERS {
  uint64_t JobsStarted = 0;
  uint64_t JobsFinished = 0;
  uint64_t Reconnections = 0;
};

struct STATUS_SNAPSHOT {
  time_t Made = 0;  // ClockNow when built
  time_t Started = 0;
  std::string Version;
  std::string World;
  bool Online = false;      // the terrain manager's own state
  int WorldState = 0;       // WORLD_STATE_*
  std::vector<STATUS_USER> Users;
  int32_t EditingUsers = 0;
  std::vector<STATUS_JOB> Jobs;
  int32_t CellQueue = 0;     // cells waiting for a query
  int32_t CommandQueue = 0;  // object commands waiting, those jobs have still to make included
  int32_t MessageQueue = 0;  // console messages waiting
  int32_t Pending[6] = {};   // requests awaiting confirmation, by CALLBACK_* type
  uint64_t Sent[6] = {};     // requests registered since start-up, by CALLBACK_* type
  uint64_t Resent[6] = {};   // requests handed back to be sent again, by CALLBACK_* type
  uint64_t QueryRefusals = 0;  // cell queries, object requests and terrain sets refused
  uint64_t ObjectRefusals = 0;
  uint64_t TerrainRefusals = 0;
  int32_t Parked = 0;        // the bot's own requests waiting for the world to admit it again
  int32_t Cells = 0;         // cells the cache knows inside the world
  int32_t Markers = 0;
  uint64_t MemoryBytes = 0;
  int32_t WorldSize = 0;
  STATUS_COUNTERS Counters;
  STATUS_TURNS Turns;
  std::string ActionLogFile;  // read by the server for the page's last entries; empty: none
};

// One line of the command queue or one pending request of a session: a job.
struct STATUS_JOB_RECORD {
  int32_t Session;
  int Kind;
  int32_t Total;
  time_t Since;
};

// Notes jobs that began and forgets those whose session has nothing queued or pending any more,
// counting both. Once a turn; costs a look at each line of the command queue and, per known job
// whose line drained, a look into the registry.
void StatusJobsTrack(STATUS_COUNTERS *counters);

// The snapshot of the tables now; the caller adds the world, start time, version and turns.
STATUS_SNAPSHOT StatusSnapshotBuild(const STATUS_COUNTERS &counters);

// Forgets every job record (the server stopped, or a test begins).
void StatusJobsClear(void);

#endif
