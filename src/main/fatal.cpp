// Fatal errors: what is printed, logged and shut down before the process gives up.

#include "main/fatal.h"

#include <cstdio>
#include <cstdlib>

#include "log/log.h"
#include "main/daemon.h"
#include "reason/sdk_reason.h"
#include "vw_sdk.h"

void FatalSdkError(const char *step, int reason) {
  printf("%s failed: reason %d (%s)\n", step, reason, SdkReasonText(reason));
  DaemonPidFileRemove();
  vw_term();
  exit(reason);
}

void FatalError(const char *message) {
  printf("** FATAL ERROR ** %s\n", message);
  ActionLogWrite(ACTIONLOG_ERROR, message, -1, nullptr);
  vw_destroy();
  vw_term();
}
