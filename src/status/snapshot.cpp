// The status snapshot and the job records.
#include "status/snapshot.h"

#include <algorithm>

#include "config/settings.h"
#include "log/message_queue.h"
#include "session/session_table.h"
#include "terrain/cache.h"
#include "terrain/cache_store.h"
#include "terrain/requests/command_queue.h"
#include "terrain/requests/query_queue.h"
#include "terrain/requests/records.h"
#include "terrain/requests/registry.h"
#include "terrain/requests/resend.h"
#include "terrain/requests/results.h"
#include "terrain/world_events.h"
#include "util/clock.h"

namespace {

// At most one record per session, in no particular order; StatusJobsTrack adds and removes them.
std::vector<STATUS_JOB_RECORD> mStatusJobs;

// The session's requests awaiting confirmation, its cell queries aside (those are the bot's).
int32_t StatusPendingOfSession(int32_t session) {
  // Walks the whole registry, so each call costs its full length.
  int32_t count = 0;
  for (const STRUCT_TERRAIN_CALLBACK *e = mTerrainCallbacks.Head; e != nullptr; e = e->next)
    if (e->Session == session && e->Type != CALLBACK_QUERY && e->Type != CALLBACK_BORKED) ++count;
  return count;
}

// What the session's line holds: its commands, including those its jobs have still to make.
int32_t StatusQueuedOfSession(int32_t session) {
  const auto found = mTerrainCommandQueue.Lines.find(session);
  return found == mTerrainCommandQueue.Lines.end() ? 0 : found->second.Count;
}

// A job that still makes commands goes before the commands already queued. Gives -1 when the line
// has neither.
int StatusLineKind(const TERRAIN_COMMAND_LINE &line) {
  if (!line.Sources.empty()) return static_cast<int>(line.Sources.front().Kind);
  if (line.First != nullptr) return line.First->Kind;
  return -1;
}

// The pointer holds only until a record is added or removed, since either may move the others.
STATUS_JOB_RECORD *StatusJobFind(int32_t session) {
  for (STATUS_JOB_RECORD &job : mStatusJobs)
    if (job.Session == session) return &job;
  return nullptr;
}

}  // namespace

// First adds records for lines that have work and none yet, then drops those that are over. A job
// found with 10 commands queued and 2 requests pending starts with a Total of 12; its Kind is
// settled here and stays, whatever the line holds later. Session 0 gets no record.
void StatusJobsTrack(STATUS_COUNTERS *counters) {
  for (const auto &[session, line] : mTerrainCommandQueue.Lines) {
    if (session == 0 || line.Count == 0 || StatusJobFind(session) != nullptr) continue;
    mStatusJobs.push_back({session, StatusLineKind(line),
                           line.Count + StatusPendingOfSession(session), ClockNow()});
    ++counters->JobsStarted;
  }
  // A job whose line drained is over once its last request is confirmed.
  for (size_t i = 0; i < mStatusJobs.size();) {
    const int32_t session = mStatusJobs[i].Session;
    if (mTerrainCommandQueue.Lines.count(session) != 0 || TerrainCallbackIsListed(session)) {
      ++i;
      continue;
    }
    // The last record fills the gap and i stays where it is, so that the moved one is examined
    // too. This changes the order, which is why StatusSnapshotBuild sorts the jobs.
    mStatusJobs[i] = mStatusJobs.back();
    mStatusJobs.pop_back();
    ++counters->JobsFinished;
  }
}

void StatusJobsClear(void) { mStatusJobs.clear(); }

// Copies everything by value, so the result shares nothing with the tables and can go to another
// thread. World, Version, Started and Turns are left for SnapshotPublish to fill in.
STATUS_SNAPSHOT StatusSnapshotBuild(const STATUS_COUNTERS &counters) {
  STATUS_SNAPSHOT s;
  s.Made = ClockNow();
  s.Online = mOnline;
  s.WorldState = WorldState;
  for (int i = 0; i < mSessionTable.High; ++i) {
    const STRUCT_AVATAR_SESSION *record = mSessionTable.Get(i);
    // Slots below High may be empty.
    if (record == nullptr) continue;
    s.Users.push_back({record->Session, record->Citizen, record->Name, record->TerrainEnabled});
  }
  std::sort(s.Users.begin(), s.Users.end(),
            [](const STATUS_USER &a, const STATUS_USER &b) { return a.Session < b.Session; });
  s.EditingUsers = EnabledSessionCount;
  for (STATUS_JOB_RECORD &job : mStatusJobs) {
    const int32_t left = StatusQueuedOfSession(job.Session) + StatusPendingOfSession(job.Session);
    // Raised on the record itself, so that later snapshots keep it: from a Total of 12, 15 left
    // makes it 15, and when 4 are left it is still 15.
    job.Total = std::max(job.Total, left);
    // The user may have left while the job goes on; the name is then empty.
    const STRUCT_AVATAR_SESSION *record = SessionTableGetSession(job.Session);
    s.Jobs.push_back({job.Session, record != nullptr ? record->Name : "", job.Kind, job.Total, left,
                      static_cast<int64_t>(s.Made - job.Since)});
  }
  std::sort(s.Jobs.begin(), s.Jobs.end(),
            [](const STATUS_JOB &a, const STATUS_JOB &b) { return a.Session < b.Session; });
  s.CellQueue = mTerrainCellQueue.Count;
  s.CommandQueue = mTerrainCommandQueue.Count;
  s.MessageQueue = mMessageQueue.Count;
  // The range test keeps other types from being used as an index into Pending.
  for (const STRUCT_TERRAIN_CALLBACK *e = mTerrainCallbacks.Head; e != nullptr; e = e->next)
    if (e->Type > CALLBACK_BORKED && e->Type <= CALLBACK_TEXTURE) ++s.Pending[e->Type];
  // CALLBACK_TYPES must not exceed the 6 entries that Pending, Sent and Resent have in snapshot.h;
  // a new type means enlarging them.
  for (int type = 0; type < CALLBACK_TYPES; ++type) {
    s.Sent[type] = mTerrainRequestsSent[type];
    s.Resent[type] = mTerrainRequestsResent[type];
  }
  s.QueryRefusals = mTerrainQueryRefusals;
  s.ObjectRefusals = mTerrainObjectRefusals;
  s.TerrainRefusals = mTerrainTerrainRefusals;
  s.Parked = mTerrainParkedRequests.Count;
  s.Cells = TerrainCacheFigures().Cells;
  s.Markers = mMarkerCount;
  s.MemoryBytes = TerrainCacheMemoryBytes();
  s.WorldSize = WorldSize;
  s.Counters = counters;
  // The path travels in the snapshot so that the server's threads needn't read mSettings; it stays
  // empty while logging is off.
  if (mSettings.LoggingEnabled) s.ActionLogFile = mSettings.LoggingFile;
  return s;
}
