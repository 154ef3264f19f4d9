// server.h - the world server: the world model behind a TCP listener on 127.0.0.1.
//
// Contract: a SERVER owns the universe (read from the universe file), the optional SQLite state,
// the fault settings and every client connection. It runs single-threaded: ServerRunOnce polls
// the non-blocking sockets once, handles every complete request line (each one answered by one
// reply, then the events it caused), sends what is due and commits the state. The only call that
// may come from another thread or a signal handler is ServerStopRequest. The game rules live in
// the world model; this module only carries requests in and events out (docs/protocol.md).
// Creation failures return null with an error naming the problem; passwords are never logged.
#ifndef WORLDSIM_SERVER_SERVER_H
#define WORLDSIM_SERVER_SERVER_H

#include <cstdint>
#include <string>

#include "worldsim/core/world.h"

constexpr int SERVER_DEFAULT_PORT = 5670;

struct SERVER_OPTIONS {
  std::string Universe;  // --universe FILE (required)
  int Port = SERVER_DEFAULT_PORT;
  std::string State;     // --state FILE.sqlite
  std::string Fault;     // --fault SPEC
  uint64_t Seed = 1;     // --seed N
  std::string Render;    // --render FILE.png: draw and exit
  std::string World;     // --world NAME: the world --render draws (default: the first)
  bool Quiet = false;    // --quiet: no connection log on standard error
};

enum SERVER_ARGS_RESULT {
  SERVER_ARGS_OK = 0,
  SERVER_ARGS_HELP = 1,
  SERVER_ARGS_BAD = 2,
  SERVER_ARGS_VERSION = 3
};

// Reads the command line; SERVER_ARGS_BAD comes with an error naming the flag.
int ServerArgsParse(int argc, char **argv, SERVER_OPTIONS *options, std::string *error);
const char *ServerUsage();

struct SERVER;

// Loads the universe, the state and the faults. No socket yet.
SERVER *ServerCreate(const SERVER_OPTIONS &options, std::string *error);
// Closes every connection (their avatars leave), commits and closes the state file.
void ServerDestroy(SERVER *server);

// Binds 127.0.0.1 on the options' port (0 picks a free one) and starts listening.
bool ServerListen(SERVER *server, std::string *error);
int ServerPort(SERVER *server);

// One turn of the loop: waits at most maxWaitMs for sockets or due work, then does it.
void ServerRunOnce(SERVER *server, int maxWaitMs);
// Turns until a stop is requested.
void ServerRun(SERVER *server);
// Async-signal-safe and thread-safe: the loop ends at its next turn.
void ServerStopRequest(SERVER *server);
bool ServerStopRequested(SERVER *server);

// The terrain picture of a world ("" for the first) written to path.
bool ServerRenderWrite(SERVER *server, const std::string &world, const std::string &path,
                       std::string *error);

// The world model, for tests and in-process tools.
WORLD_UNIVERSE *ServerUniverse(SERVER *server);

#endif  // WORLDSIM_SERVER_SERVER_H
