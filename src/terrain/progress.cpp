// Progress messages of long jobs.
#include "terrain/progress.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "config/language.h"
#include "config/settings.h"
#include "log/log.h"
#include "log/message_queue.h"
#include "util/clock.h"

namespace {

// Keeps one timed entry per session in a shared map and turns the entries that are due into
// console messages. Starting a job stamps its start time and first due time. Each processing pass
// asks a due entry's callback what is left, then drops the entry or sends the filled language text
// and moves the due time on.
struct PROGRESS_JOB {
  int Total;
  int32_t Start;  // TimeNow at the start
  int32_t Next;   // TimeNow of the next message
  TERRAIN_PROGRESS_LEFT Left;
};

std::unordered_map<int, PROGRESS_JOB> mProgressJobs;

// Done, total, percent and the seconds left at the pace so far ("?" before anything is done).
void ProgressSend(int session, const PROGRESS_JOB &job, int left, int32_t now) {
  // A total of zero would divide by zero below; the message still shows job.Total.
  const int total = job.Total > 0 ? job.Total : 1;
  int done = job.Total - left;
  if (done < 0) done = 0;
  const long long percent = static_cast<long long>(done) * 100 / total;
  std::string estimate = "?";
  if (done > 0) {
    const long long elapsed = now - job.Start;
    // Rounds up: 10 elapsed with 3 done and 5 left gives (50 + 2) / 3 = 17.
    estimate = std::to_string((elapsed * left + done - 1) / done);
  }
  static const char *const names[] = {"done", "total", "percent", "left"};
  const std::string values[] = {std::to_string(done), std::to_string(job.Total),
                                std::to_string(percent), estimate};
  TerrainCacheConsoleMessage(
      session, "%s",
      TerrainProgressTextFill(LanguageText(LANG_X_MESSAGES_PROGRESS_MESSAGE), names, values, 4).c_str());
}

}  // namespace

std::string TerrainProgressTextFill(const char *text, const char *const names[],
                                    const std::string values[], int count) {
  std::string out = text;
  for (int i = 0; i < count; ++i) {
    const std::string key = std::string("{") + names[i] + "}";
    // The search resumes after the inserted value, so a value containing its own key cannot loop
    // forever.
    for (size_t at = out.find(key); at != std::string::npos;
         at = out.find(key, at + values[i].size())) {
      out.replace(at, key.size(), values[i]);
    }
  }
  return out;
}

void TerrainProgressStart(int session, int total, TERRAIN_PROGRESS_LEFT left) {
  DebugLogWrite(DEBUG_QUEUE, "%s %d %d", "TerrainProgressStart", session, total);
  const int32_t now = TimeNow();
  mProgressJobs[session] = {total, now, now + mSettings.ProgressSeconds, left};
}

void TerrainProgressEnd(int session) { mProgressJobs.erase(session); }

bool TerrainProgressWatched(int session) { return mProgressJobs.count(session) != 0; }

void TerrainProgressProcess(void) {
  if (mProgressJobs.empty() || mSettings.ProgressSeconds <= 0) return;
  const int32_t now = TimeNow();
  for (auto it = mProgressJobs.begin(); it != mProgressJobs.end();) {
    PROGRESS_JOB &job = it->second;
    if (now < job.Next) {
      ++it;
      continue;
    }
    // The callback must not start or end jobs: a rehash or erase could invalidate the iterator.
    const int left = job.Left(it->first);
    if (left <= 0) {
      it = mProgressJobs.erase(it);
      continue;
    }
    ProgressSend(it->first, job, left, now);
    // Counted from now rather than from the old due time, so a late turn sends one message, not a
    // burst.
    job.Next = now + mSettings.ProgressSeconds;
    ++it;
  }
}

void TerrainProgressClear(void) { mProgressJobs.clear(); }
