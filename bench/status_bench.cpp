// A main-loop turn's processor time with the status server off, and on while a scraper asks for
// /metrics and / ten times a second each: the server must cost the turn next to nothing (the
// snapshot is made at most once a second, only when asked). The world: 1000 markers, a user
// hiding and showing them over and over, so the turns do real work.
//
// The turns run at the daemon's real pace, 20 a second, so that a snapshot a second weighs on
// the turns as it does in a daemon: a faster loop would spread it over thousands of turns. Off
// and on alternate in blocks of 40 turns (2 s), and the ratio is that of the two arms' total
// processor time of the main thread, so that a machine whose speed drifts weighs on both alike.
// Prints the ratio of each pair of blocks and of the whole; takes the number of pairs (12).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_world.h"
#include "main/main_loop.h"
#include "main/turn_stats.h"
#include "sdk/local/local_world.h"
#include "status/server.h"
#include "terrain/cache.h"
#include "terrain/requests/command_queue.h"

namespace {

const int kTurnsPerBlock = 40;
const auto kTurn = std::chrono::milliseconds(50);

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

// The user's job goes on, hiding and showing every marker in turn.
void JobKeepGoing(int user) {
  static int kind = COMMAND_HIDE;
  if (mTerrainCommandQueue.Count != 0) return;
  TerrainCacheMarkersShow(0, 0, 0, kind, 64, user, true);
  kind = kind == COMMAND_HIDE ? COMMAND_SHOW : COMMAND_HIDE;
}

// One block of turns at the real pace: the main thread's processor time of its ticks.
double Block(int user) {
  double seconds = 0;
  auto next = std::chrono::steady_clock::now();
  for (int turn = 0; turn < kTurnsPerBlock; ++turn) {
    JobKeepGoing(user);
    const double start = TurnStatsThreadSeconds();
    MainLoopTick();
    seconds += TurnStatsThreadSeconds() - start;
    next += kTurn;
    std::this_thread::sleep_until(next);
  }
  return seconds;
}

}  // namespace

int main(int argc, char **argv) {
  const int pairs = argc > 1 ? std::max(1, atoi(argv[1])) : 12;
  tolvane_bench::WorldStart(32, 5);
  const int user = LocalAvatarEnter(201);
  for (int k = 0; k < 1000; ++k) {
    WORLD_OBJECT marker =
        LocalObjectMake("terrain.rwx", (k % 32 - 16) * 1000, 100, (k / 32 - 16) * 1000, "5");
    LocalAvatarBuild(user, &marker);
  }
  tolvane_bench::TurnsUntilDone();
  Block(user);  // warms the caches and the job
  double off = 0, on = 0;
  std::vector<double> ratios;
  for (int pair = 0; pair < pairs; ++pair) {
    const double offBlock = Block(user);
    std::string error;
    if (!StatusServerListen("127.0.0.1", 0, &error) ||
        !StatusServerStart({"bench", "bench", "", nullptr})) {
      fprintf(stderr, "status_bench: the server did not start: %s\n", error.c_str());
      return 1;
    }
    std::atomic<bool> stop{false};
    std::thread scraper([&stop] {
      while (!stop.load()) {
        Get(StatusServerPort(), "/metrics");
        Get(StatusServerPort(), "/");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
    const double onBlock = Block(user);
    stop = true;
    scraper.join();
    StatusServerStop();
    off += offBlock;
    on += onBlock;
    ratios.push_back(onBlock / offBlock);
    printf("pair %2d: off %7.1f us a turn, on %7.1f us a turn, ratio %.3f\n", pair + 1,
           offBlock / kTurnsPerBlock * 1e6, onBlock / kTurnsPerBlock * 1e6, ratios.back());
  }
  std::sort(ratios.begin(), ratios.end());
  printf("status_ratio %.3f (all turns: %.1f us on, %.1f us off; pairs from %.3f to %.3f, "
         "median %.3f)\n",
         on / off, on / (pairs * kTurnsPerBlock) * 1e6, off / (pairs * kTurnsPerBlock) * 1e6,
         ratios.front(), ratios.back(), ratios[ratios.size() / 2]);
  return 0;
}
