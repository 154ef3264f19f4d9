// The process title over a fake argument area, which signals stop, reload or kill the process,
// a write past the file size limit that does not kill it, and the PID file: its lock, its mode,
// a link refused and its removal.

#include "main/daemon.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_folder.h"

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#endif

extern char **environ;

namespace {

// An argument area laid out as the kernel does it: "prog", "-x", then "A=1" and "BB=22" directly
// after, a sentinel byte past the area, and one environment string elsewhere that is not part of
// the area. L (first byte to the last NUL) is 17, so a title may take 15 bytes with its NUL.
class ProcessTitleTest : public ::testing::Test {
 protected:
  static constexpr size_t kAreaBytes = 18;
  char area_[kAreaBytes + 1];
  char elsewhere_[8] = "C=3";
  char *argv_[3];
  char *envp_[4];
  char **savedEnviron_ = nullptr;
  char *savedShort_ = nullptr;
  char *savedFull_ = nullptr;
  bool copied_ = false;

  void SetUp() override {
    savedEnviron_ = environ;
    savedShort_ = program_invocation_short_name;
    savedFull_ = program_invocation_name;
    Build();
  }

  // The copies InitProcessTitle made to last the process; a test has to give them back.
  void Release() {
    if (!copied_) return;
    for (char **e = environ; *e != nullptr; e++) free(*e);
    free(environ);
    free(program_invocation_short_name);
    free(program_invocation_name);
    copied_ = false;
  }

  // A fresh area, remembered again.
  void Build() {
    Release();
    memcpy(area_, "prog\0-x\0A=1\0BB=22\0S", kAreaBytes + 1);
    argv_[0] = area_;
    argv_[1] = area_ + 5;
    argv_[2] = nullptr;
    envp_[0] = area_ + 8;
    envp_[1] = area_ + 12;
    envp_[2] = elsewhere_;
    envp_[3] = nullptr;
    InitProcessTitle("tolvane2", 2, argv_, envp_);
    copied_ = true;
  }

  void TearDown() override {
    Release();
    environ = savedEnviron_;
    program_invocation_short_name = savedShort_;
    program_invocation_name = savedFull_;
  }
};

TEST_F(ProcessTitleTest, EnvironmentMovesOutOfTheArea) {
  ASSERT_NE(environ, envp_);
  const char *expected[] = {"A=1", "BB=22", "C=3"};
  for (int i = 0; i < 3; i++) {
    EXPECT_STREQ(environ[i], expected[i]);
    EXPECT_NE(environ[i], envp_[i]);
  }
  EXPECT_EQ(environ[3], nullptr);
  EXPECT_STREQ(program_invocation_short_name, "tolvane2");
  EXPECT_STREQ(program_invocation_name, "prog");
  EXPECT_NE(program_invocation_name, area_);
}

TEST_F(ProcessTitleTest, TitleIsCutToTheAreaAndTheRestCleared) {
  struct Case {
    const char *world;
    const char *title;
  } cases[] = {
      {"W", "tolvane2: W"},
      {"abcd", "tolvane2: abcd"},  // 14 characters and the NUL: exactly L - 2 bytes
      {"abcde", "tolvane2: abcd"},
      {"A world name far longer than the whole argument area", "tolvane2: A wo"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.world);
    Build();
    SetProcessTitle("%s", c.world);
    EXPECT_STREQ(area_, c.title);
    for (size_t i = strlen(c.title); i < kAreaBytes; i++) EXPECT_EQ(area_[i], '\0') << i;
    EXPECT_EQ(area_[kAreaBytes], 'S');
    EXPECT_EQ(argv_[1], nullptr);
    EXPECT_STREQ(environ[1], "BB=22");
  }
}

// Runs in a death-test child: installs the handlers, has another process send the signal, and
// exits with 10 + 1 (stop) + 2 (reload).
[[noreturn]] void SignalFromOtherProcess(int signal) {
  StopRequested = 0;
  ReloadRequested = 0;
  SignalHandlerInstall();
  // Held back until the wait below, which then cannot miss it: the signal may reach this process
  // only after its sender has ended (valgrind hands signals over at its own pace).
  sigset_t held, others;
  sigemptyset(&held);
  sigaddset(&held, signal);
  sigprocmask(SIG_BLOCK, &held, &others);
  pid_t sender = fork();
  if (sender == 0) {
    kill(getppid(), signal);
    _exit(0);
  }
  while (waitpid(sender, nullptr, 0) < 0 && errno == EINTR) {
  }
  while (!StopRequested && !ReloadRequested) sigsuspend(&others);
  _exit(10 + (StopRequested ? 1 : 0) + (ReloadRequested ? 2 : 0));
}

TEST(SignalTest, SentSignalsOnlySetTheirFlag) {
  struct Case {
    int signal;
    int status;
  } cases[] = {
      {SIGHUP, 12}, {SIGINT, 11},  {SIGTERM, 11}, {SIGSEGV, 11},
      {SIGFPE, 11}, {SIGILL, 11},  {SIGABRT, 11},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    // Valgrind takes a SIGFPE or SIGILL for a fault of the code it runs, even one sent by
    // another process, and never hands it to the handler; a sent SIGSEGV it now and then loses.
    if (RUNNING_ON_VALGRIND &&
        (c.signal == SIGFPE || c.signal == SIGILL || c.signal == SIGSEGV)) {
      continue;
    }
    EXPECT_EXIT(SignalFromOtherProcess(c.signal), ::testing::ExitedWithCode(c.status), "");
  }
}

TEST(SignalTest, FaultsRaisedByTheProcessKillIt) {
  for (int signal : {SIGSEGV, SIGFPE, SIGILL, SIGABRT}) {
    SCOPED_TRACE(strsignal(signal));
    EXPECT_EXIT(
        {
          SignalHandlerInstall();
          raise(signal);
          _exit(0);
        },
        ::testing::KilledBySignal(signal), "");
  }
  EXPECT_EXIT(
      {
        SignalHandlerInstall();
        abort();
      },
      ::testing::KilledBySignal(SIGABRT), "");
}

TEST(SignalTest, WritePastTheFileSizeLimitFailsInsteadOfKilling) {
  tolvane_test::TempFolder folder("daemon_fsize");
  ASSERT_TRUE(folder.Enter());
  EXPECT_EXIT(
      {
        SignalFileSizeIgnore();
        struct rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 1;
        setrlimit(RLIMIT_FSIZE, &limit);
        const int fd = open("big", O_WRONLY | O_CREAT, 0644);
        const bool refused = write(fd, "ab", 2) == 1 && write(fd, "b", 1) < 0 && errno == EFBIG;
        _exit(refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

class PidFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.Enter()); }
  void TearDown() override { DaemonPidFileRemove(); }
  tolvane_test::TempFolder folder_{"daemon_pid"};
};

TEST_F(PidFileTest, HeldFileNamesThisProcessIs0644AndGoesAtRemoval) {
  { std::ofstream(DAEMON_PID_FILE) << "999999999\n"; }  // a dead daemon's longer number
  int detail = 0;
  EXPECT_EQ(DaemonPidFileLock(&detail), DAEMON_PID_FILE_HELD);
  EXPECT_EQ(tolvane_test::FileText(DAEMON_PID_FILE), std::to_string(getpid()) + "\n");
  // Another start in the folder finds it locked and names its holder.
  EXPECT_EQ(DaemonPidFileLock(&detail), DAEMON_PID_FILE_RUNNING);
  EXPECT_EQ(detail, getpid());
  DaemonPidFileRemove();
  EXPECT_FALSE(std::filesystem::exists(DAEMON_PID_FILE));

  const mode_t before = umask(002);  // the daemon's
  EXPECT_EQ(DaemonPidFileLock(&detail), DAEMON_PID_FILE_HELD);
  umask(before);
  struct stat status;
  ASSERT_EQ(stat(DAEMON_PID_FILE, &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);
}

TEST_F(PidFileTest, LinkIsRefusedAndItsTargetUntouched) {
  { std::ofstream("target") << "precious\n"; }
  for (const char *target : {"target", "missing"}) {
    SCOPED_TRACE(target);
    std::filesystem::remove(DAEMON_PID_FILE);
    std::filesystem::create_symlink(target, DAEMON_PID_FILE);
    int detail = 0;
    EXPECT_EQ(DaemonPidFileLock(&detail), DAEMON_PID_FILE_LINKED);
    EXPECT_EQ(detail, ELOOP);
    EXPECT_EQ(tolvane_test::FileText("target"), "precious\n");
    EXPECT_FALSE(std::filesystem::exists("missing"));
    EXPECT_TRUE(std::filesystem::is_symlink(DAEMON_PID_FILE));
  }
}

// Removed or replaced from outside while the daemon runs: the newer file is not this process's.
TEST_F(PidFileTest, RemovalLeavesANewerFileAlone) {
  int detail = 0;
  ASSERT_EQ(DaemonPidFileLock(&detail), DAEMON_PID_FILE_HELD);
  std::filesystem::rename(DAEMON_PID_FILE, "moved");
  { std::ofstream(DAEMON_PID_FILE) << "newer\n"; }
  DaemonPidFileRemove();
  EXPECT_EQ(tolvane_test::FileText(DAEMON_PID_FILE), "newer\n");
}

}  // namespace
