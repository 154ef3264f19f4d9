/*
 * daemon.h - the process as a Unix daemon: detaching, the process title, signals.
 *
 * Owns the two signal flags and the remembered argument area. The signal handlers only set a
 * flag (or, for a fault the process raised itself, restore the default action and raise it
 * again); everything else reads the flags from the main loop. Calls only the C library.
 */
#ifndef TOLVANE_MAIN_DAEMON_H
#define TOLVANE_MAIN_DAEMON_H

#include <csignal>

// Set by every handled signal but SIGHUP: the main loop stops and shuts down.
extern volatile sig_atomic_t StopRequested;
// Set by SIGHUP: the main loop reloads the settings.
extern volatile sig_atomic_t ReloadRequested;

// Name of the PID file written in the working directory by unix_daemonize.
extern const char *const DAEMON_PID_FILE;

// Forks; the parent exits with status 0 and only the child returns. The child leads a new process
// group, uses umask 002, writes its process id to DAEMON_PID_FILE (if it can) and has standard
// input, output and error on /dev/null. A failing fork or setpgid prints the system error and
// exits with status 0.
void unix_daemonize(void);

// Sets the flag the signal asks for: SIGHUP the reload flag, any other the stop flag.
void SignalHandler(int signal);

// Installs the handling of SIGHUP, SIGABRT, SIGFPE, SIGILL, SIGINT, SIGSEGV and SIGTERM, in that
// order. SIGSEGV, SIGFPE, SIGILL and SIGABRT raised by this process itself (a fault, abort) get
// their default action back and are raised again, so the process dies with a core dump; sent by
// another process they stop the bot like SIGTERM.
void SignalHandlerInstall(void);

// Moves the environment out of the argument area (into new memory, with a new environment array)
// and remembers the area: the first argument's bytes and every argument or environment string
// that directly follows the one before. Sets the C library's short program name to a copy of
// name and its full program name to a copy of the first argument.
void InitProcessTitle(const char *name, int argc, char **argv, char **envp);

// Writes "<short name>: <formatted text>" over the argument area, cut so that the title and its
// NUL take at most L - 2 bytes (L: from the area's first byte to its last string's NUL), clears
// the rest of the area and ends the argument vector after the first entry.
void SetProcessTitle(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
