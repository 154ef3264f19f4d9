/*
 * fatal.h - how the process reports the errors it cannot recover from.
 *
 * Owns one switch: whether FatalError ends the process (set by the main loop around a settings
 * reload, when the SDK cannot be brought back) or returns to its caller (start-up). May call the
 * SDK (vw_destroy, vw_term), the action log, the PID file and exit. Console texts go to standard
 * output, which is /dev/null once the process has detached. None of these texts may carry a secret.
 */
#ifndef TOLVANE_MAIN_FATAL_H
#define TOLVANE_MAIN_FATAL_H

// Exit statuses of a start that stops before it connects, apart from the SDK's reason codes
// that a failed SDK step exits with.
enum {
  FATAL_EXIT_PID_FILE = 73,        // the PID file is a symbolic link, which is not followed
  FATAL_EXIT_ALREADY_RUNNING = 75, // another daemon holds this folder's PID file
  FATAL_EXIT_SETTINGS = 78         // the settings file, or a file it imports, cannot be read
};

// Prints "<step> failed: reason <reason>", removes the PID file, shuts the SDK down and exits
// with the reason as status. Start-up only.
[[noreturn]] void FatalSdkError(const char *step, int reason);

// Prints "** FATAL ERROR ** <message>", writes it to the action log as an Error, destroys the SDK
// instance and shuts the SDK down. Returns, unless FatalErrorExitSet(true) is in force: then the
// process removes its PID file and exits with status 1 right after the action-log entry and the
// SDK shutdown.
void FatalError(const char *message);

// Chooses what FatalError does after shutting the SDK down: exit(1) (true) or return (false,
// the default).
void FatalErrorExitSet(bool exitOnFatal);

// Writes the message to the action log as an Error and destroys the SDK instance; returns.
void ErrorDestroyInstance(const char *message);

#endif
