// Notifications to systemd through sd_notify.

#include "main/notify.h"

#include <systemd/sd-daemon.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "session/session_table.h"
#include "terrain/cache_store.h"
#include "terrain/requests/command_queue.h"
#include "terrain/requests/query_queue.h"
#include "terrain/requests/registry.h"
#include "terrain/world_events.h"

namespace {

bool mActive = false;
bool mReady = false;
uint64_t mWatchdogHalf = 0;  // microseconds between pings; 0 without a watchdog
uint64_t mWatchdogLast = 0;
uint64_t mStatusLast = 0;
char mStatus[256] = "";

const uint64_t kStatusEvery = 1000000;  // microseconds

uint64_t NotifyNow() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

void NotifyStatusText(char *text, size_t size) {
  if (WorldState != WORLD_STATE_CONNECTED) {
    snprintf(text, size, "%s", WorldState == WORLD_STATE_NONE ? "entering the world"
                                                                : "disconnected, reconnecting");
    return;
  }
  snprintf(text, size,
           "%d users editing, %d markers, queued %d cell queries and %d commands, %d requests "
           "awaiting results",
           EnabledSessionCount, mMarkerCount, mTerrainCellQueue.Count, mTerrainCommandQueue.Count,
           mTerrainCallbacks.Count);
}

// Sends the status line when it changed (and always when forced), with extra lines before it.
void NotifyStatus(const char *extra, bool force) {
  char text[sizeof mStatus];
  NotifyStatusText(text, sizeof text);
  if (!force && strcmp(text, mStatus) == 0) return;
  memcpy(mStatus, text, sizeof mStatus);
  sd_notifyf(0, "%sSTATUS=%s", extra, mStatus);
}

}  // namespace

void NotifyInit(void) {
  const char *socket = getenv("NOTIFY_SOCKET");
  mActive = socket != nullptr && socket[0] != '\0';
  if (!mActive) return;
  uint64_t interval = 0;
  if (sd_watchdog_enabled(0, &interval) > 0) mWatchdogHalf = interval / 2;
}

bool NotifyActive(void) { return mActive; }

void NotifyTurn(void) {
  if (!mActive) return;
  const uint64_t now = NotifyNow();
  if (mWatchdogHalf != 0 && now - mWatchdogLast >= mWatchdogHalf) {
    sd_notify(0, "WATCHDOG=1");
    mWatchdogLast = now;
  }
  if (!mReady && WorldState == WORLD_STATE_CONNECTED) {
    mReady = true;
    mStatusLast = now;
    NotifyStatus("READY=1\n", true);
    return;
  }
  if (now - mStatusLast < kStatusEvery) return;
  mStatusLast = now;
  NotifyStatus("", false);
}

void NotifyReloading(void) {
  if (!mActive) return;
  sd_notifyf(0, "RELOADING=1\nMONOTONIC_USEC=%llu\nSTATUS=reloading the settings",
             static_cast<unsigned long long>(NotifyNow()));
}

void NotifyReloaded(void) {
  if (!mActive) return;
  NotifyStatus(mReady ? "READY=1\n" : "", true);
}

void NotifyStopping(void) {
  if (!mActive) return;
  sd_notify(0, "STOPPING=1\nSTATUS=stopping");
}
