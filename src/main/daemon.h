/*
 * daemon.h - the process as a Unix daemon: detaching, the process title, signals.
 *
 * Owns the two signal flags, the remembered argument area and the locked PID file. The signal
 * handlers only set a flag (or, for a fault the process raised itself, restore the default action
 * and raise it again); everything else reads the flags from the main loop.
 */
#ifndef TOLVANE_MAIN_DAEMON_H
#define TOLVANE_MAIN_DAEMON_H

#include <csignal>

// Set by every handled signal but SIGHUP: the main loop stops and shuts down.
extern volatile sig_atomic_t StopRequested;
// Set by SIGHUP: the main loop reloads the settings.
extern volatile sig_atomic_t ReloadRequested;

// True when a reload was requested since the last call, which clears the request first, so a
// SIGHUP that comes while the file is being read asks for another reload.
bool DaemonReloadTake(void);

// Name of the PID file written in the working directory by unix_daemonize.
extern const char *const DAEMON_PID_FILE;

// What DaemonPidFileLock found.
enum {
  DAEMON_PID_FILE_HELD,    // this process holds the lock (or the file system has no locks)
  DAEMON_PID_FILE_NONE,    // the file cannot be opened or made: the bot runs without one
  DAEMON_PID_FILE_RUNNING, // a running daemon holds the lock
  DAEMON_PID_FILE_LINKED   // the name is a symbolic link, which is never followed
};

// Takes the lock of DAEMON_PID_FILE (made with mode 0644 if missing, never opened through a
// symbolic link) and writes this process's id into it, so that one folder never runs two
// daemons: they would remove each other's debug log, log in twice and leave the PID file naming
// only one. The lock lasts the life of the process and passes to the child of unix_daemonize.
// Sets *detail to the running daemon's id as its PID file gives it (-1 when it holds no number)
// for DAEMON_PID_FILE_RUNNING, to the errno for DAEMON_PID_FILE_NONE and DAEMON_PID_FILE_LINKED.
int DaemonPidFileLock(int *detail);

// Removes the PID file this process holds, while still holding its lock, and lets go of it: a
// daemon starting meanwhile either finds it locked or makes a new one, and no number is left
// that a later kill could find on another process. A name that no longer leads to the file held
// (removed or replaced from outside) is left alone.
void DaemonPidFileRemove(void);

// Forks; the parent writes the child's process id (and a newline) into the PID file it holds,
// if it holds one, and exits with status 0, so the file is complete once the start returns; only
// the child returns. The child leads a new process group, uses umask 002 and has standard input,
// output and error on /dev/null. A failing fork or setpgid prints the system error and exits
// with status 0.
void unix_daemonize(void);

// What a service manager that supervises the process needs of unix_daemonize: umask 002 and
// nothing else. The process stays in the foreground, the manager's main process; its PID file
// holds its own number; standard output and error stay what the manager gave (its journal).
void DaemonDetachInPlace(void);

// Ignores SIGXFSZ from now on, in this process and its child: a write past the file size limit
// then fails with EFBIG, which the logs handle like a full disk, instead of killing the process.
void SignalFileSizeIgnore(void);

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
