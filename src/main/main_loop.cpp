// The main loop and the shutdown sequence.

#include "main/main_loop.h"

#include <cstring>

#include "log/message_queue.h"
#include "main/daemon.h"
#include "main/fatal.h"
#include "main/world_state.h"
#include "session/session_table.h"
#include "terrain/cache_store.h"
#include "vw_sdk.h"

LoginSettings mLoginSettings;
int32_t WorldState = WORLD_STATE_NONE;

void LoginPasswordClear(void) {
  explicit_bzero(mLoginSettings.PrivilegePassword, sizeof mLoginSettings.PrivilegePassword);
}

void MainLoopTick(void) {
  vw_wait(50);
  if (WorldState != WORLD_STATE_CONNECTED) return;
  MessageQueueProcess();
}

bool MainLoopStep(void) {
  if (StopRequested) return false;
  if (ReloadRequested) {
    // Cleared first, so a SIGHUP that comes while the file is being read asks for another reload.
    ReloadRequested = 0;
    FatalErrorExitSet(true);
    SettingsLoad(mLoginSettings);
    LoginPasswordClear();
    FatalErrorExitSet(false);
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
  // The cell store built at start-up goes first: nothing may be cached once the bot is leaving.
  TerrainCacheFreeStore();
  SessionClearSessionTable();
  // Waiting first gives the SDK time to deliver what was sent before the stop.
  do {
    vw_wait(1000);
  } while (MessageQueueProcess() > 0);
  vw_term();
  return 0;
}
