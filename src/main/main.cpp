// Tolvane Terrain Manager: the daemon's entry point.

#include "main/daemon.h"
#include "main/main_loop.h"
#include "main/startup.h"

int main(int argc, char **argv, char **envp) {
  int rc = MainStartUp(argc, argv, envp);
  if (rc != 0) return rc;
  MainLoopRun();
  rc = MainShutdown();
  // Last, so that the file names a running daemon for as long as one runs.
  DaemonPidFileRemove();
  return rc;
}
