#include "log/log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "config/settings.h"
#include "util/clock.h"
#include "util/str.h"

static const char *const kDebugLogFile = "debug.log";

void DebugLogWrite(int category, const char *format, ...) {
  // Categories beyond the mask's width can never be enabled.
  if (category < 0 || category > 31) return;
  if (mSettings.DebugMask == 0 || (mSettings.DebugMask & (1u << category)) == 0) return;
  FILE *file = fopen(kDebugLogFile, "a");
  if (!file) return;
  va_list args;
  va_start(args, format);
  vfprintf(file, format, args);
  va_end(args);
  fputc('\n', file);
  fclose(file);
}

static const char *ActionLogLabel(int type) {
  switch (type) {
    case ACTIONLOG_ERROR: return "Error";
    case ACTIONLOG_ACTION: return "Action";
    case ACTIONLOG_COMMAND: return "Command";
    case ACTIONLOG_SAFEGUARD: return "Safeguard";
    case ACTIONLOG_MESSAGE: return "Message";
    default: return "Stapler";
  }
}

void ActionLogWrite(int type, const char *message, int citizen, const char *name) {
  if (!mSettings.LoggingEnabled) return;
  FILE *file = fopen(mSettings.LoggingFile, "a");
  if (!file) return;

  char when[100] = "";
  time_t now = ClockNow();
  struct tm local;
  if (localtime_r(&now, &local)) strftime(when, sizeof when, "%m/%d/%Y %I:%M:%S %p", &local);

  char label[100];
  StrCopy(label, ActionLogLabel(type), sizeof label);

  char number[100] = "";
  if (citizen != -1) snprintf(number, sizeof number, "%d", citizen);

  fprintf(file, "%-24s %-11s %-7s %-19s %s\n", when, label, number, name ? name : "",
          message ? message : "");
  fclose(file);
}

bool LogFilesCheck(void) { return true; }
