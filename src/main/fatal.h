/*
 * fatal.h - how the process reports the errors it cannot recover from.
 *
 * Owns no state. Console texts go to standard output, which is /dev/null once the process has
 * detached. None of these texts may carry a secret.
 */
#ifndef TOLVANE_MAIN_FATAL_H
#define TOLVANE_MAIN_FATAL_H

// Exit statuses of a start that stops before it connects, apart from the SDK's reason codes
// that a failed SDK step exits with.
enum {
  FATAL_EXIT_USAGE = 64,           // an argument the daemon does not take: nothing was touched
  FATAL_EXIT_PID_FILE = 73,        // the PID file is a symbolic link, which is not followed
  FATAL_EXIT_ALREADY_RUNNING = 75, // another daemon holds this folder's PID file
  FATAL_EXIT_SETTINGS = 78         // the settings or language file cannot be read or used
};

// Prints "<step> failed: reason <reason> (<the reason in words>)", removes the PID file, shuts the SDK down and exits
// with the reason as status. Start-up only.
[[noreturn]] void FatalSdkError(const char *step, int reason);

// Prints "** FATAL ERROR ** <message>", writes it to the action log as an Error, destroys the SDK
// instance and shuts the SDK down; returns, and the caller decides whether the process ends.
void FatalError(const char *message);

#endif
