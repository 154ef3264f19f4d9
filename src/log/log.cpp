#include "log/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "config/settings.h"
#include "util/clock.h"
#include "util/str.h"

static const char *const kDebugLogFile = "debug.log";

namespace {

// Whether each log's last write failed: a failure, and the recovery after it, are each said once,
// not once for every line lost.
bool mActionLogFailing = false;
bool mDebugLogFailing = false;

// The last action-log entries: mRecentCount entries kept so far, the next one goes to
// mRecent[mRecentCount % ACTIONLOG_RECENT_COUNT].
std::string mRecent[ACTIONLOG_RECENT_COUNT];
uint64_t mRecentCount = 0;

std::string LogFormatArgs(const char *format, va_list args) {
  va_list again;
  va_copy(again, args);
  const int length = vsnprintf(nullptr, 0, format, args);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

std::string LogFormat(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string LogFormat(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = LogFormatArgs(format, args);
  va_end(args);
  return text;
}

// The length of the printable UTF-8 character that text starts with, or 0 when its first byte
// starts none: a control character (C0 but the tab, DEL, or C1 encoded as U+0080..U+009F), or a
// byte outside a well-formed sequence.
size_t LogPrintableLength(const unsigned char *text) {
  const unsigned char lead = text[0];
  // A tab stays: it never starts a line, and the bot's own console texts hold one.
  if (lead < 0x80) return (lead >= 0x20 && lead != 0x7F) || lead == '\t' ? 1 : 0;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range; the rest are 80..BF
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    if (lead == 0xC2) low = 0xA0;  // C2 80..9F are the C1 controls
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  if (text[1] < low || text[1] > high) return 0;
  // A NUL ends the scan before any byte past the text is read.
  for (size_t i = 2; i < length; i++)
    if (text[i] < 0x80 || text[i] > 0xBF) return 0;
  return length;
}

// The text with every byte that is not printable UTF-8 escaped as \n, \r or \xHH: text from the
// world can then never start a line of its own or drive the operator's terminal.
std::string LogEscaped(const char *text) {
  std::string escaped;
  const unsigned char *at = reinterpret_cast<const unsigned char *>(text);
  while (*at != '\0') {
    const size_t length = LogPrintableLength(at);
    if (length > 0) {
      escaped.append(reinterpret_cast<const char *>(at), length);
      at += length;
      continue;
    }
    char code[5];
    switch (*at) {
      case '\n': StrCopy(code, "\\n", sizeof code); break;
      case '\r': StrCopy(code, "\\r", sizeof code); break;
      default: snprintf(code, sizeof code, "\\x%02x", *at); break;
    }
    escaped += code;
    at++;
  }
  return escaped;
}

// Opens a log to append to. Never through a symbolic link, which anyone who can write the folder
// could point at another of the bot's files; created 0644, which the daemon's umask leaves as it
// is; and a FIFO in the log's place that nobody reads fails at once instead of holding the bot.
int LogOpen(const char *path) {
  return open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
}

const char *LogErrorText(int error) {
  return error == ELOOP ? "a symbolic link is not followed" : strerror(error);
}

// Appends the line whole or not at all; 0, or the errno of what failed. A line cut short by a
// size limit or a full disk is taken back off, so that a line written once there is room again
// never continues it.
int LogAppend(const char *path, const std::string &line) {
  const int fd = LogOpen(path);
  if (fd < 0) return errno;
  size_t written = 0;
  int error = 0;
  while (written < line.size()) {
    const ssize_t n = write(fd, line.data() + written, line.size() - written);
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      break;
    }
    written += static_cast<size_t>(n);
  }
  if (error != 0 && written > 0) {
    const off_t end = lseek(fd, 0, SEEK_CUR);
    if (end >= static_cast<off_t>(written)) (void)!ftruncate(fd, end - static_cast<off_t>(written));
  }
  close(fd);
  return error;
}

void LogWrite(bool *failing, const char *path, const std::string &line);

// Room for a notice: its words and an escaped file name of 256 bytes.
const size_t kNoticeSize = 1200;

// Puts a notice about a log in the debug log too, when that is on and working; standard error is
// the terminal before detaching and /dev/null after.
void LogNoticeDebug(const char *text) {
  if (mSettings.DebugMask != 0 && !mDebugLogFailing)
    LogWrite(&mDebugLogFailing, kDebugLogFile, text);
}

// Says that a log failed, on standard error and in the debug log, and as an action-log Error
// when asked to (lost when the action log is the one failing).
void LogFailureSay(const char *path, int error, bool entry) {
  char text[kNoticeSize];
  snprintf(text, sizeof text, "Logging to %s failed: %s; its lines are lost until it works again",
           LogEscaped(path).c_str(), LogErrorText(error));
  fprintf(stderr, "%s\n", text);
  LogNoticeDebug(text);
  if (entry) ActionLogWrite(ACTIONLOG_ERROR, text, -1, nullptr);
}

void LogRecoverySay(const char *path) {
  char text[kNoticeSize];
  snprintf(text, sizeof text, "Logging to %s works again", LogEscaped(path).c_str());
  fprintf(stderr, "%s\n", text);
  LogNoticeDebug(text);
}

// Appends one line (escaped already, without its newline) and says when the log starts failing
// or works again. The debug log is marked failing before the notice, so a notice about it never
// tries the debug log again.
void LogWrite(bool *failing, const char *path, const std::string &line) {
  const int error = LogAppend(path, line + '\n');
  if ((error != 0) == *failing) return;
  *failing = error != 0;
  if (error != 0)
    LogFailureSay(path, error, false);
  else
    LogRecoverySay(path);
}

// Opens the log as a write would, if it is in use. A refusal is said (again, if it was known)
// and logged as an Error; the log is marked failing, so that its first line that gets through
// says it works again.
bool LogFileCheck(bool *failing, bool used, const char *path) {
  if (!used) return true;
  const int fd = LogOpen(path);
  if (fd >= 0) {
    close(fd);
    return true;
  }
  *failing = true;
  LogFailureSay(path, errno, true);
  return false;
}

const char *ActionLogLabel(int type) {
  switch (type) {
    case ACTIONLOG_ERROR: return "Error";
    case ACTIONLOG_ACTION: return "Action";
    case ACTIONLOG_COMMAND: return "Command";
    case ACTIONLOG_SAFEGUARD: return "Safeguard";
    case ACTIONLOG_MESSAGE: return "Message";
    default: return "Stapler";
  }
}

}  // namespace

void DebugLogWrite(int category, const char *format, ...) {
  // Categories beyond the mask's width can never be enabled.
  if (category < 0 || category > 31) return;
  if (mSettings.DebugMask == 0 || (mSettings.DebugMask & (1u << category)) == 0) return;
  va_list args;
  va_start(args, format);
  const std::string text = LogFormatArgs(format, args);
  va_end(args);
  LogWrite(&mDebugLogFailing, kDebugLogFile, LogEscaped(text.c_str()));
}

void ActionLogWrite(int type, const char *message, int citizen, const char *name) {
  char when[100] = "";
  time_t now = ClockNow();
  struct tm local;
  if (localtime_r(&now, &local)) strftime(when, sizeof when, "%m/%d/%Y %I:%M:%S %p", &local);

  char label[100];
  StrCopy(label, ActionLogLabel(type), sizeof label);

  char number[100] = "";
  if (citizen != -1) snprintf(number, sizeof number, "%d", citizen);

  const std::string who = LogEscaped(name ? name : "");
  const std::string what = LogEscaped(message ? message : "");
  std::string line =
      LogFormat("%-24s %-11s %-7s %-19s %s", when, label, number, who.c_str(), what.c_str());
  if (mSettings.LoggingEnabled) LogWrite(&mActionLogFailing, mSettings.LoggingFile, line);
  mRecent[mRecentCount % ACTIONLOG_RECENT_COUNT] = std::move(line);
  mRecentCount++;
}

void ActionLogRecent(std::vector<std::string> *lines) {
  lines->clear();
  const uint64_t kept = mRecentCount < ACTIONLOG_RECENT_COUNT ? mRecentCount : ACTIONLOG_RECENT_COUNT;
  for (uint64_t i = mRecentCount - kept; i < mRecentCount; i++)
    lines->push_back(mRecent[i % ACTIONLOG_RECENT_COUNT]);
}

uint64_t ActionLogRecentCount(void) { return mRecentCount; }

bool LogFilesCheck(void) {
  const bool action =
      LogFileCheck(&mActionLogFailing, mSettings.LoggingEnabled, mSettings.LoggingFile);
  const bool debug = LogFileCheck(&mDebugLogFailing, mSettings.DebugMask != 0, kDebugLogFile);
  return action && debug;
}
