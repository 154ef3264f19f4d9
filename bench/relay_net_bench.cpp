// Object events relayed by tolvane-worldsim to one vw_sdk_net client over loopback.
//
// The benchmark starts the world server (TOLVANE_WORLDSIM, or the build tree's
// worldsim/server/tolvane-worldsim next to this program's folder), enters it as a global bot on
// vw_sdk_net, and lets a second connection build objects as fast as the server answers, with a
// window of requests in flight. The bot counts the object-add events its vw_wait hands to the
// handler; items_per_second is that count over the time taken.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "sdk/net/net_link.h"
#include "vw_sdk.h"

namespace {

constexpr int kWorldSize = 64;
constexpr int kWindow = 512;      // builder requests in flight
constexpr int kEventsPerIteration = 1000;

int mAdds;
void OnObjectAdd() { mAdds++; }

std::string ServerPath() {
  if (const char *path = getenv("TOLVANE_WORLDSIM")) return path;
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "tolvane-worldsim";
  std::string dir(self, static_cast<size_t>(n));
  dir = dir.substr(0, dir.rfind('/'));  // .../bench
  dir = dir.substr(0, dir.rfind('/'));  // the build folder
  return dir + "/worldsim/server/tolvane-worldsim";
}

struct SERVER {
  pid_t Pid = -1;
  int Port = 0;
  std::string Dir;
};

// Starts the server on a free port and reads the port from its first line.
bool ServerStart(SERVER *s) {
  char dir[] = "/tmp/relay_net_bench.XXXXXX";
  if (!mkdtemp(dir)) return false;
  s->Dir = dir;
  std::ofstream(s->Dir + "/universe.json")
      << "{\"citizens\": [{\"number\": 100, \"name\": \"Counter\", \"password\": \"c\"},"
         " {\"number\": 101, \"name\": \"Builder\", \"password\": \"b\"}],"
         " \"worlds\": [{\"name\": \"bench\", \"size\": "
      << kWorldSize << ", \"caretakers\": [100, 101]}]}\n";
  std::string out = s->Dir + "/server.out";
  std::string server = ServerPath();
  s->Pid = fork();
  if (s->Pid == 0) {
    if (!freopen(out.c_str(), "w", stdout)) _exit(127);
    std::string universe = s->Dir + "/universe.json";
    execl(server.c_str(), server.c_str(), "--universe", universe.c_str(), "--port", "0",
          static_cast<char *>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 100 && s->Port == 0; i++) {
    usleep(50 * 1000);
    std::ifstream in(out);
    std::string word;
    std::string address;
    if (in >> word >> word >> address && address.rfind("127.0.0.1:", 0) == 0)
      s->Port = atoi(address.c_str() + 10);
  }
  return s->Port > 0;
}

void ServerStop(SERVER *s) {
  if (s->Pid > 0) {
    kill(s->Pid, SIGTERM);
    waitpid(s->Pid, nullptr, 0);
  }
  std::error_code ignored;
  if (!s->Dir.empty()) std::filesystem::remove_all(s->Dir, ignored);
}

bool Request(NET_LINK *link, PROTO_MESSAGE *m) {
  PROTO_MESSAGE reply;
  if (NetLinkSend(link, m) != VW_RC_SUCCESS) return false;
  return NetLinkAwait(link, m->Id, 5000, &reply, [](PROTO_MESSAGE &) {}) == VW_RC_SUCCESS &&
         reply.Rc == VW_RC_SUCCESS;
}

// The second connection: builds objects over the whole world until told to stop.
void Builder(int port, std::atomic<bool> *running, std::atomic<bool> *ready) {
  NET_LINK link;
  PROTO_MESSAGE login;
  login.Op = PROTO_OP_LOGIN;
  login.Citizen = 101;
  login.Password = "b";
  login.Name = "Builder";
  PROTO_MESSAGE enter;
  enter.Op = PROTO_OP_ENTER;
  enter.World = "bench";
  if (NetLinkOpen(&link, "127.0.0.1", port, 2000) != VW_RC_SUCCESS || !Request(&link, &login) ||
      !Request(&link, &enter)) {
    *ready = true;
    return;
  }
  *ready = true;
  int inFlight = 0;
  unsigned next = 0;
  PROTO_MESSAGE load;
  load.Op = PROTO_OP_OBJECT_LOAD;
  load.Object.Model = "terrain.rwx";
  load.Object.Description = "1";
  const int span = 2 * kWorldSize * 1000;
  while (*running) {
    for (; inFlight < kWindow; inFlight++, next++) {
      load.Object.X = static_cast<int>(next * 7919u % span) - kWorldSize * 1000;
      load.Object.Z = static_cast<int>(next * 104729u % span) - kWorldSize * 1000;
      if (NetLinkSend(&link, &load) != VW_RC_SUCCESS) return;
    }
    if (!NetLinkFill(&link, 10)) return;
    // Only the replies matter here; a look at the line is enough, so that decoding the builder's
    // own copies of the events does not slow down what is measured.
    while (ProtocolLineReaderNext(&link.Reader, &link.Line) != PROTO_NEED_MORE)
      if (link.Line.find("\"reply\"") != std::string::npos) inFlight--;
  }
  NetLinkClose(&link);
}

void BM_RelayObjectAddNet(benchmark::State &state) {
  SERVER server;
  if (!ServerStart(&server)) {
    ServerStop(&server);
    state.SkipWithError("could not start tolvane-worldsim (set TOLVANE_WORLDSIM)");
    return;
  }
  vw_init(VW_BUILD);
  vw_event_set(VW_EVENT_OBJECT_ADD, OnObjectAdd);
  vw_int_set(VW_LOGIN_OWNER, 100);
  vw_string_set(VW_LOGIN_PRIVILEGE_PASSWORD, "c");
  vw_string_set(VW_LOGIN_NAME, "Counter");
  vw_bool_set(VW_ENTER_GLOBAL, 1);
  if (vw_create("127.0.0.1", server.Port, nullptr) || vw_login() || vw_enter("bench")) {
    vw_term();
    ServerStop(&server);
    state.SkipWithError("could not enter the world");
    return;
  }
  std::atomic<bool> running(true), ready(false);
  std::thread builder(Builder, server.Port, &running, &ready);
  while (!ready) std::this_thread::yield();
  long long counted = 0;
  for (auto _ : state) {
    int before = mAdds;
    for (int waited = 0; mAdds - before < kEventsPerIteration && waited < 10000; waited++)
      vw_wait(1);
    if (mAdds - before < kEventsPerIteration) {
      state.SkipWithError("object-add events stopped coming");
      break;
    }
    counted += mAdds - before;
  }
  running = false;
  builder.join();
  state.SetItemsProcessed(counted);
  vw_term();
  ServerStop(&server);
}

BENCHMARK(BM_RelayObjectAddNet)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
