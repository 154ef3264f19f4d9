// Tolvane Terrain Manager: the daemon's entry point.

#include "main/main_loop.h"
#include "main/startup.h"

int main(int argc, char **argv, char **envp) {
  int rc = MainStartUp(argc, argv, envp);
  if (rc != 0) return rc;
  MainLoopRun();
  return MainShutdown();
}
