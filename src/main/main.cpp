// Tolvane Terrain Manager: the daemon's entry point.

#include <cstdio>

#include "main/command_line.h"
#include "main/daemon.h"
#include "main/fatal.h"
#include "main/main_loop.h"
#include "main/startup.h"

int main(int argc, char **argv, char **envp) {
  // Before anything is touched: asking for the usage must not cost a running bot's files.
  const MAIN_OPTIONS options = MainCommandLineParse(argc, argv);
  switch (options.Command) {
    case MAIN_COMMAND_HELP: MainUsagePrint(stdout); return 0;
    case MAIN_COMMAND_VERSION: MainVersionPrint(); return 0;
    case MAIN_COMMAND_BAD: MainUsagePrint(stderr); return FATAL_EXIT_USAGE;
    case MAIN_COMMAND_CHECK: return MainCheckRun(options.Folder);
    default: break;
  }
  int rc = MainStartUp(argc, argv, envp);
  if (rc != 0) return rc;
  MainLoopRun();
  rc = MainShutdown();
  // Last, so that the file names a running daemon for as long as one runs.
  DaemonPidFileRemove();
  return rc;
}
