// Detaching from the terminal, the process title and the signal handlers.

#include "main/daemon.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

extern char **environ;

volatile sig_atomic_t StopRequested = 0;
volatile sig_atomic_t ReloadRequested = 0;

const char *const DAEMON_PID_FILE = "tolvane2.pid";

namespace {

// The argument area the title is written over: its first byte and its last string's NUL.
char *mTitleStart = nullptr;
char *mTitleEnd = nullptr;
char **mTitleArgv = nullptr;

// The PID file, held open and locked for the daemon's life; -1 without one. An flock lock
// belongs to the open file, so the child of the fork keeps it when the parent leaves.
int mPidFile = -1;

// Replaces the PID file's content with pid and a newline. Written over the old number before
// cutting the file, so a reader never finds it empty.
void DaemonPidFileWrite(pid_t pid) {
  char text[32];
  const int length = snprintf(text, sizeof text, "%d\n", static_cast<int>(pid));
  if (pwrite(mPidFile, text, static_cast<size_t>(length), 0) == length)
    (void)!ftruncate(mPidFile, length);
}

// The number in the PID file of the daemon holding the lock, or -1.
int DaemonPidFileRead(int fd) {
  char text[32];
  const ssize_t length = pread(fd, text, sizeof text - 1, 0);
  if (length <= 0) return -1;
  text[length] = '\0';
  char *end = nullptr;
  const long pid = strtol(text, &end, 10);
  return end != text && pid > 0 && pid <= INT_MAX ? static_cast<int>(pid) : -1;
}

// Whether DAEMON_PID_FILE still names the open file fd (and not a link or a newer file).
bool DaemonPidFileNamed(int fd) {
  struct stat held, named;
  return fstat(fd, &held) == 0 && lstat(DAEMON_PID_FILE, &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

[[noreturn]] void DaemonFail() {
  perror("unix_daemonize");
  exit(0);
}

// Points descriptors 0, 1 and 2 at /dev/null: nothing later opened can take them, so a stray
// console print can never land in a log file.
void DaemonStandardFilesNull() {
  int fd = open("/dev/null", O_RDWR);
  if (fd < 0) return;
  dup2(fd, STDIN_FILENO);
  dup2(fd, STDOUT_FILENO);
  dup2(fd, STDERR_FILENO);
  if (fd > STDERR_FILENO) close(fd);
}

bool SignalIsFault(int signal) {
  return signal == SIGSEGV || signal == SIGFPE || signal == SIGILL || signal == SIGABRT;
}

// A fault from the processor (si_code > 0) or a signal this process sent itself (raise, abort).
bool SignalRaisedBySelf(const siginfo_t *info) {
  if (info == nullptr || info->si_code > 0) return true;
  return info->si_pid == getpid();
}

void SignalReceive(int signal, siginfo_t *info, void *) {
  if (SignalIsFault(signal) && SignalRaisedBySelf(info)) {
    // Only setting a flag would return into the fault and repeat it forever; die with the
    // default action (a core dump) instead. The raised signal waits until this handler returns.
    struct sigaction deflt;
    memset(&deflt, 0, sizeof deflt);
    deflt.sa_handler = SIG_DFL;
    sigemptyset(&deflt.sa_mask);
    sigaction(signal, &deflt, nullptr);
    raise(signal);
    return;
  }
  SignalHandler(signal);
}

}  // namespace

int DaemonPidFileLock(int *detail) {
  // A daemon that removes its file at exit may do so between this open and the lock below; the
  // lock is only worth having on the file the name leads to, so a file gone meanwhile is opened
  // again (a few times: a name swapped for ever is not worth more).
  for (int attempt = 0; attempt < 5; attempt++) {
    // Not truncated on opening: the file may be another daemon's, whose number is still needed.
    // Never through a link: its target, any file the bot may write, would be overwritten.
    int fd = open(DAEMON_PID_FILE, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      *detail = errno;
      return errno == ELOOP ? DAEMON_PID_FILE_LINKED : DAEMON_PID_FILE_NONE;
    }
    if (fd <= STDERR_FILENO) {
      // Started with a standard descriptor closed: move off it before it is pointed at /dev/null.
      const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
      *detail = errno;
      close(fd);
      if (moved < 0) return DAEMON_PID_FILE_NONE;
      fd = moved;
    }
    // A file system without locks still gets its PID file, unguarded as it always was.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      *detail = DaemonPidFileRead(fd);
      close(fd);
      return DAEMON_PID_FILE_RUNNING;
    }
    if (!DaemonPidFileNamed(fd)) {
      close(fd);
      continue;
    }
    mPidFile = fd;
    // Until the fork, this process is the daemon; an older number left in the file is not.
    DaemonPidFileWrite(getpid());
    return DAEMON_PID_FILE_HELD;
  }
  *detail = EAGAIN;
  return DAEMON_PID_FILE_NONE;
}

void DaemonPidFileRemove(void) {
  if (mPidFile < 0) return;
  if (DaemonPidFileNamed(mPidFile)) unlink(DAEMON_PID_FILE);
  close(mPidFile);
  mPidFile = -1;
}

void unix_daemonize(void) {
  // The parent leaves with _exit, which would drop anything still buffered for the console.
  fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) DaemonFail();
  if (pid > 0) {
    // Written by the parent, so the file names the child by the time the start returns.
    if (mPidFile >= 0) DaemonPidFileWrite(pid);
    _exit(0);
  }
  if (setpgid(0, 0) != 0) DaemonFail();
  umask(002);
  DaemonStandardFilesNull();
}

void DaemonDetachInPlace(void) { umask(002); }

void SignalFileSizeIgnore(void) { signal(SIGXFSZ, SIG_IGN); }

bool DaemonReloadTake(void) {
  if (!ReloadRequested) return false;
  ReloadRequested = 0;
  return true;
}

void SignalHandler(int signal) {
  if (signal == SIGHUP)
    ReloadRequested = 1;
  else
    StopRequested = 1;
}

void SignalHandlerInstall(void) {
  static const int kSignals[] = {SIGHUP, SIGABRT, SIGFPE, SIGILL, SIGINT, SIGSEGV, SIGTERM};
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_sigaction = SignalReceive;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) sigaction(signal, &action, nullptr);
}

void InitProcessTitle(const char *name, int argc, char **argv, char **envp) {
  size_t count = 0;
  while (envp != nullptr && envp[count] != nullptr) count++;
  // The copies live as long as the process: they are its environment from now on.
  char **copy = static_cast<char **>(calloc(count + 1, sizeof(char *)));
  if (copy != nullptr) {
    for (size_t i = 0; i < count; i++) copy[i] = strdup(envp[i]);
    environ = copy;
  }

  mTitleArgv = argv;
  mTitleStart = mTitleEnd = nullptr;
  if (argc < 1 || argv == nullptr || argv[0] == nullptr) return;
  mTitleStart = argv[0];
  mTitleEnd = argv[0] + strlen(argv[0]);
  for (int i = 1; i < argc && argv[i] == mTitleEnd + 1; i++) mTitleEnd = argv[i] + strlen(argv[i]);
  for (size_t i = 0; i < count && envp[i] == mTitleEnd + 1; i++)
    mTitleEnd = envp[i] + strlen(envp[i]);

  program_invocation_short_name = strdup(name);
  program_invocation_name = strdup(argv[0]);
}

void SetProcessTitle(const char *format, ...) {
  if (mTitleStart == nullptr) return;
  char text[8192];
  memset(text, 0, sizeof text);
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);

  size_t length = static_cast<size_t>(mTitleEnd - mTitleStart);
  size_t room = length > 2 ? length - 2 : 0;  // the title and its NUL
  size_t written = 0;
  if (room > 0) {
    int n = snprintf(mTitleStart, room, "%s: %s", program_invocation_short_name, text);
    written = n < 0 ? 0 : (static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room - 1);
  }
  memset(mTitleStart + written, 0, length - written + 1);
  mTitleArgv[1] = nullptr;
}
