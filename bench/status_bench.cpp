// A main-loop turn's processor time with the status server off, and on while a scraper asks for
// /metrics and / ten times a second each: the server must cost the turn next to nothing (the
// snapshot is made at most once a second, only when asked). The world: 1000 markers, a user
// hiding and showing them over and over, so the turns do real work.
//
// status_ratio = turn time with the server on / turn time with it off (run both in one process).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "bench/bench_world.h"
#include "main/main_loop.h"
#include "main/turn_stats.h"
#include "sdk/local/local_world.h"
#include "status/server.h"
#include "terrain/cache.h"
#include "terrain/requests/command_queue.h"

namespace {

double mOffSeconds = 0;

void Get(int port, const char *path) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(static_cast<uint16_t>(port));
  where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr *>(&where), sizeof where) == 0) {
    const std::string request = std::string("GET ") + path + " HTTP/1.0\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char part[4096];
    while (recv(fd, part, sizeof part, 0) > 0) {
    }
  }
  close(fd);
}

void BM_StatusTurn(benchmark::State &state) {
  const bool on = state.range(0) != 0;
  tolvane_bench::WorldStart(32, 5);
  const int user = LocalAvatarEnter(201);
  for (int k = 0; k < 1000; ++k) {
    WORLD_OBJECT marker =
        LocalObjectMake("terrain.rwx", (k % 32 - 16) * 1000, 100, (k / 32 - 16) * 1000, "5");
    LocalAvatarBuild(user, &marker);
  }
  tolvane_bench::TurnsUntilDone();
  std::atomic<bool> stop{false};
  std::thread scraper;
  if (on) {
    std::string error;
    if (!StatusServerListen("127.0.0.1", 0, &error) ||
        !StatusServerStart({"bench", "bench", "", nullptr})) {
      state.SkipWithError(error.c_str());
      return;
    }
    scraper = std::thread([&stop] {
      while (!stop.load()) {
        Get(StatusServerPort(), "/metrics");
        Get(StatusServerPort(), "/");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
  }
  double seconds = 0;
  int64_t turns = 0;
  int kind = COMMAND_HIDE;
  for (auto _ : state) {
    if (mTerrainCommandQueue.Count == 0) {
      TerrainCacheMarkersShow(0, 0, 0, kind, 64, user, true);
      kind = kind == COMMAND_HIDE ? COMMAND_SHOW : COMMAND_HIDE;
    }
    const double start = TurnStatsThreadSeconds();
    MainLoopTick();
    seconds += TurnStatsThreadSeconds() - start;
    ++turns;
    // The scraper's pace is real time: both runs leave it some between turns of microseconds.
    if (turns % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  stop = true;
  if (scraper.joinable()) scraper.join();
  StatusServerStop();
  const double perTurn = turns > 0 ? seconds / turns : 0;
  state.counters["turn_us"] = perTurn * 1e6;
  if (!on) mOffSeconds = perTurn;
  if (on && mOffSeconds > 0) state.counters["status_ratio"] = perTurn / mOffSeconds;
}
BENCHMARK(BM_StatusTurn)->Arg(0)->Arg(1)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
