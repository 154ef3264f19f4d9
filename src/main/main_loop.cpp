// The main loop and the shutdown sequence.

#include "main/main_loop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "config/settings_check.h"
#include "config/language.h"
#include "history/store.h"
#include "log/log.h"
#include "log/message_queue.h"
#include "main/daemon.h"
#include "main/fatal.h"
#include "main/notify.h"
#include "main/turn_stats.h"
#include "session/session_table.h"
#include "session/terrain_session.h"
#include "status/server.h"
#include "terrain/avatars.h"
#include "terrain/cache.h"
#include "terrain/job_resume.h"
#include "terrain/requests/command_process.h"
#include "terrain/requests/command_queue.h"
#include "terrain/requests/registry.h"
#include "terrain/requests/query_queue.h"
#include "terrain/requests/resend.h"
#include "terrain/world_events.h"
#include "util/clock.h"
#include "vw_sdk.h"

namespace {

// The stop's drain of the outgoing queue ends this long after the stop began, whatever is left:
// a crowd that keeps causing replies cannot hold the stop, and with the SDK's own time-outs
// (a world that leaves a call unanswered counts as gone, so later sends fail at once) the whole
// stop stays within a service manager's 10-second limit.
const time_t kShutdownDrainSeconds = 6;

// The periodic work of a connected turn.
void MainLoopWork(void) {
  SessionTableCheckTimers();
  SessionFloodPeriodCheck();
  // Stale requests first, so that this turn's queues can send them again.
  TerrainCallbackCheckStale();
  TerrainQueryQueueProcess();
  TerrainJobsProcess();
  TerrainCommandQueueProcess();
  MessageQueueProcess();
  // A flooding user is ejected only once the flood message has gone out to them.
  SessionFloodEjectProcess();
}

// Seconds between purges of an idle bot that found nothing to purge.
const time_t kHistoryPurgeSeconds = 60;
time_t mHistoryPurgeAt = 0;

// Old history goes in small batches while nothing else waits: a batch a turn while there is more.
void MainHistoryIdleWork(void) {
  if (mTerrainCommandQueue.Count != 0 || mTerrainCellQueue.Count != 0 ||
      mTerrainCallbacks.Count != 0 || ClockNow() < mHistoryPurgeAt) {
    return;
  }
  if (HistoryIdlePurge() == 0) mHistoryPurgeAt = ClockNow() + kHistoryPurgeSeconds;
}

// The extra language keys the file lacked, logged.
void MainLanguageFallbackLog(void) {
  // Once for each set of keys: a reload of the same file says nothing new.
  static char logged[LANG_EXTRA_COUNT * 64] = "";
  const char *keys = LanguageFallbackKeys();
  if (keys[0] == '\0' || strcmp(keys, logged) == 0) return;
  snprintf(logged, sizeof logged, "%s", keys);
  char entry[LANG_EXTRA_COUNT * 64 + 96];
  snprintf(entry, sizeof entry, "Language file %s lacks keys, English used for: %s",
           mSettings.LanguageFilename, keys);
  ActionLogWrite(ACTIONLOG_MESSAGE, entry, -1, nullptr);
}

}  // namespace

LoginSettings mLoginSettings;

void LoginPasswordClear(void) {
  explicit_bzero(mLoginSettings.PrivilegePassword, sizeof mLoginSettings.PrivilegePassword);
}

SETTINGS_VERDICT MainSettingsLoad(LoginSettings &login, bool console) {
  const bool running = mSettings.Loaded;
  const std::vector<SETTINGS_FINDING> findings = SettingsCheck();
  const bool passes = SettingsCheckPasses(findings, running);
  // A running bot keeps its settings when the file has an error; at start-up the file's own
  // Logging section names the action log its findings go to.
  SETTINGS_VERDICT verdict = SETTINGS_REFUSED;
  if (passes || !running) verdict = SettingsLoad(login);
  for (const SETTINGS_FINDING &finding : findings) {
    // A running bot never reads the login again: it is checked at start-up and by --check.
    if (running && finding.Login) continue;
    if (console) fprintf(stderr, "%s\n", finding.Text.c_str());
    if (finding.Level == SETTINGS_FINDING_ERROR)
      ActionLogWrite(ACTIONLOG_ERROR, finding.Text.c_str(), -1, nullptr);
    else
      ActionLogWrite(ACTIONLOG_MESSAGE, finding.Text.c_str(), -1, nullptr);
  }
  if (!passes) return SETTINGS_REFUSED;
  if (verdict == SETTINGS_LANGUAGE_REFUSED) FatalError("Invalid language file");
  MainLanguageFallbackLog();
  return verdict;
}

void MainLoopTick(void) {
  // The processor time of the turn: the event handlers vw_wait runs and the periodic work, not the
  // wait itself.
  const double start = TurnStatsThreadSeconds();
  vw_wait(50);
  if (WorldState == WORLD_STATE_CONNECTED) MainLoopWork();
  NotifyTurn();
  // Everything this turn recorded goes to the history's writer, which writes it in one transaction.
  HistoryTurnCommit();
  MainHistoryIdleWork();
  TurnStatsRecord(TurnStatsThreadSeconds() - start);
  StatusServerPublish();
}

bool MainLoopStep(void) {
  if (StopRequested) return false;
  if (DaemonReloadTake()) {
    NotifyReloading();
    const SETTINGS_VERDICT verdict = MainSettingsLoad(mLoginSettings, false);
    if (verdict == SETTINGS_LANGUAGE_REFUSED) {
      // Once running, nothing brings the SDK back; staying up would leave a bot that hears nothing.
      DaemonPidFileRemove();
      exit(1);
    }
    // A file with an error keeps the settings in force: the operator mends it and reloads.
    if (verdict == SETTINGS_REFUSED)
      ActionLogWrite(ACTIONLOG_ERROR,
                     "Settings not reloaded: the settings in force stay until a good reload", -1,
                     nullptr);
    else
      ActionLogWrite(ACTIONLOG_MESSAGE, "Settings reloaded", -1, nullptr);
    LogFilesCheck();
    LoginPasswordClear();
    NotifyReloaded();
    // A new HistoryFile (or an emptied one) takes effect now.
    HistoryStoreOpen();
    return true;
  }
  MainLoopTick();
  return true;
}

void MainLoopRun(void) {
  while (MainLoopStep()) {
  }
}

int MainShutdown(void) {
  const time_t deadline = ClockNow() + kShutdownDrainSeconds;
  NotifyStopping();
  StatusServerStop();
  // The users hear that the terrain manager goes offline while their sessions are still known.
  TerrainCacheTerm();
  TerrainAvatarTableClear();
  // Waiting first gives the SDK time to deliver what was sent before the stop.
  do {
    vw_wait(1000);
  } while (MessageQueueProcess() > 0 && ClockNow() < deadline);
  vw_term();
  HistoryStoreClose();
  return 0;
}
