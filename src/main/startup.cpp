// The start-up sequence of the daemon.

#include "main/startup.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "config/settings.h"
#include "history/store.h"
#include "log/log.h"
#include "main/daemon.h"
#include "main/events.h"
#include "main/fatal.h"
#include "main/main_loop.h"
#include "main/notify.h"
#include "main/turn_stats.h"
#include "reason/sdk_reason.h"
#include "status/server.h"
#include "terrain/avatars.h"
#include "terrain/cache.h"
#include "terrain/cache_store.h"
#include "vw_sdk.h"

// The turn figures for the status server's snapshots.
static void MainStatusTurns(STATUS_TURNS *turns) {
  const TURN_STATS &stats = TurnStatsGet();
  *turns = {stats.Count, stats.SumSeconds, stats.LongestSeconds,
            {std::begin(kTurnStatsBounds), std::end(kTurnStatsBounds)},
            {std::begin(stats.Buckets), std::end(stats.Buckets)}};
}

// Opens the status server's socket while the operator can still read a refusal; the bot runs on
// without the server then.
static void MainStatusListen(void) {
  std::string error;
  char line[512];
  if (StatusServerListen(mSettings.StatusAddress, mSettings.StatusPort, &error))
    snprintf(line, sizeof line, "Status server on %s:%d", mSettings.StatusAddress,
             StatusServerPort());
  else
    snprintf(line, sizeof line, "Status server not started: %s", error.c_str());
  fprintf(stderr, "%s\n", line);
  ActionLogWrite(ACTIONLOG_MESSAGE, line, -1, nullptr);
}

int MainStartUp(int argc, char **argv, char **envp) {
  InitProcessTitle("tolvane2", argc, argv, envp);
  // Before the first line is logged: a log reaching the file size limit must not kill the bot.
  SignalFileSizeIgnore();
  // Before anything is touched: a second daemon here would remove the first one's debug log.
  int detail = 0;
  switch (DaemonPidFileLock(&detail)) {
    case DAEMON_PID_FILE_RUNNING:
      if (detail > 0)
        fprintf(stderr, "A daemon already runs in this folder (PID %d)\n", detail);
      else
        fprintf(stderr, "A daemon already runs in this folder\n");
      return FATAL_EXIT_ALREADY_RUNNING;
    case DAEMON_PID_FILE_LINKED:
      // Someone who may write the folder set it; what it points at is not the bot's to write.
      fprintf(stderr, "The PID file tolvane2.pid is a symbolic link: refused, not started\n");
      return FATAL_EXIT_PID_FILE;
    case DAEMON_PID_FILE_NONE:
      fprintf(stderr, "The PID file tolvane2.pid cannot be made (%s): running without one\n",
              strerror(detail));
      break;
    default:
      break;
  }
  // Every run starts a fresh debug log; the action log grows across runs.
  remove("debug.log");
  remove("console.log");

  int rc = vw_init(VW_BUILD);
  if (rc != 0) {
    printf("vw_init failed: reason %d (%s)\n", rc, SdkReasonText(rc));
    DaemonPidFileRemove();
    return rc;
  }
  NotifyInit();
  // Every finding goes to standard error too; running on defaults instead of a file with an error
  // would admit every citizen with the world's terrain right.
  if (MainSettingsLoad(mLoginSettings, true) == SETTINGS_REFUSED) {
    DaemonPidFileRemove();
    vw_term();
    return FATAL_EXIT_SETTINGS;
  }
  // Said while standard error is still the operator's; a refused log only loses its lines.
  LogFilesCheck();
  SetProcessTitle("%s", mLoginSettings.World);
  if (mSettings.StatusPort != 0) MainStatusListen();
  MainWorldEnter();
  char online[512];
  snprintf(online, sizeof online, "Terrain Manager is ONLINE (Tolvane %s, world %s)",
           TOLVANE_VERSION, mLoginSettings.World);
  ActionLogWrite(ACTIONLOG_MESSAGE, online, -1, nullptr);
  // Under a service manager the daemon stays its main process, which readiness and the watchdog
  // are told about; started by hand it detaches as it always did.
  if (NotifyActive())
    DaemonDetachInPlace();
  else
    unix_daemonize();
  SignalHandlerInstall();
  // Threads do not survive the fork: the history's writer and the status server start after it,
  // and no event has been handled yet (they come in the main loop's waits). A failing history
  // file never stops the start.
  HistoryStoreOpen();
  if (StatusServerPort() != 0)
    StatusServerStart({mLoginSettings.World, TOLVANE_VERSION, mSettings.StatusToken, MainStatusTurns});
  return 0;
}

void MainWorldEnter(void) {
  TerrainAvatarInit();
  int rc = vw_create(mLoginSettings.UniHost, mLoginSettings.UniPort, nullptr);
  if (rc != 0) FatalSdkError("vw_create", rc);
  vw_int_set(VW_LOGIN_OWNER, mLoginSettings.CitizenNumber);
  vw_string_set(VW_LOGIN_PRIVILEGE_PASSWORD, mLoginSettings.PrivilegePassword);
  LoginPasswordClear();  // the SDK holds its own copy for the login and any reconnection
  vw_string_set(VW_LOGIN_NAME, "Tolvane");
  vw_string_set(VW_LOGIN_APPLICATION, "Tolvane Terrain Manager v2");
  rc = vw_login();
  if (rc != 0) FatalSdkError("vw_login", rc);

  vw_bool_set(VW_ENTER_GLOBAL, 1);
  MainEventSet();
  rc = vw_enter(mLoginSettings.World);
  if (rc != 0) FatalSdkError("vw_enter", rc);
  // The empty store for the world's extent must exist before the first world-attributes event
  // recounts the markers in it.
  TerrainCacheInitialize(vw_int(VW_WORLD_SIZE));
}
