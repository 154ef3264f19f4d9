/*
 * log.h - the debug log and the action log.
 *
 * The debug log ("debug.log" in the working directory) traces the inner working of the bot, one
 * line per event, for the categories enabled in mSettings.DebugMask. The action log (file
 * mSettings.LoggingFile, written only while mSettings.LoggingEnabled) records what users and the
 * bot did, one fixed-column line per entry. Both open the file, append one line and close it
 * again for every entry, so the files may be moved or removed while the bot runs. A file is
 * never opened through a symbolic link and is created with mode 0644. Every text is written with
 * each byte that is neither printable UTF-8 nor a tab escaped (\n, \r, \xHH), so text from the
 * world can never make one entry more than one line. An entry that cannot be written whole (the file cannot
 * be opened, the disk is full, the file size limit is reached) is lost and the bot goes on; the
 * first loss, and the first line written after losses, each put one line on standard error and
 * in the debug log when it can be written. Owns only that failing flag of each log and the ring of recent action-log entries; reads the
 * settings and the clock seam. Main thread only.
 */
#ifndef TOLVANE_LOG_LOG_H
#define TOLVANE_LOG_LOG_H

#include <cstdint>
#include <string>
#include <vector>

// Debug categories: the first argument of DebugLogWrite; bit n of the mask enables category n.
enum {
  DEBUG_SESSIONTABLE = 1, // session table, enablement, timers, flood control
  DEBUG_CACHE = 2,        // terrain cache, cells, markers, online state, console messages
  DEBUG_CALLBACK = 3,     // pending-result registry
  DEBUG_COMMAND = 4,      // show/hide/delete/detach, texture and clickmode commands
  DEBUG_EVENT = 5,        // SDK event handlers
  DEBUG_MARKER = 6,       // marker objects
  DEBUG_QUEUE = 7,        // query and command queues
  DEBUG_CELLDB = 8,       // writes no lines; its settings key only sets the bit
  DEBUG_TURN = 9          // main-loop turns of 1 ms of processor time or more
};

// Action-log entry types; any other value is labelled "Stapler".
enum {
  ACTIONLOG_ERROR = 0,     // "Error": failed operations and fatal conditions
  ACTIONLOG_ACTION = 1,    // "Action": avatars entering and leaving, time-outs
  ACTIONLOG_COMMAND = 2,   // "Command": terrain enabled or disabled, marker changes
  ACTIONLOG_SAFEGUARD = 3, // "Safeguard": refusals, flood ejections, duplicate sessions
  ACTIONLOG_MESSAGE = 4    // "Message": online, offline, disconnected, reconnected
};

// Appends the formatted line, escaped, and a newline to "debug.log" when the category is enabled.
void DebugLogWrite(int category, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Appends one action-log line: local time, type label, citizen (blank for -1), name (blank for
// null) and message, the last two escaped, each column padded to its width and longer values
// pushing the rest right.
void ActionLogWrite(int type, const char *message, int citizen, const char *name);

// How many action-log entries ActionLogRecent keeps.
enum { ACTIONLOG_RECENT_COUNT = 50 };

// Replaces *lines with the last ACTIONLOG_RECENT_COUNT action-log entries, oldest first, each as
// its line in the file (without the newline). Kept in memory whether or not the action log is
// enabled, so a status page shows them even when no file is written.
void ActionLogRecent(std::vector<std::string> *lines);

// The number of entries ever kept: while it stays the same, ActionLogRecent gives the same lines.
uint64_t ActionLogRecentCount(void);

// Opens each log in use (the action log when enabled, the debug log when a category is on) as a
// write would, creating it if missing. Each refusal is put on standard error and in whichever of
// the two logs can be written, and its lines are lost until it can be written again. True when
// none is refused. Run at start-up and after each reload of the settings.
bool LogFilesCheck(void);

#endif
