// main.cpp - tolvane-worldsim: the world server process.
#include <signal.h>

#include <cstdio>

#include "worldsim/server/server.h"

namespace {

// Runs the world server as a process: it parses the command line, creates the server, then either
// draws one picture and exits or listens and loops until SIGTERM or SIGINT. gServer links the
// signal handler to the running server; it is set before the handlers are installed and cleared
// before the server is destroyed, so a late signal finds null. Exit code 2 means bad arguments or
// failed creation, 1 a failed render or listen.
SERVER *gServer = nullptr;

void OnStop(int) {
  if (gServer != nullptr) ServerStopRequest(gServer);
}

}  // namespace

int main(int argc, char **argv) {
  SERVER_OPTIONS options;
  std::string error;
  int args = ServerArgsParse(argc, argv, &options, &error);
  if (args == SERVER_ARGS_HELP) {
    std::fputs(ServerUsage(), stdout);
    return 0;
  }
  if (args == SERVER_ARGS_VERSION) {
    std::printf("tolvane-worldsim (Tolvane Terrain Manager) %s\n", TOLVANE_VERSION);
    return 0;
  }
  if (args != SERVER_ARGS_OK) {
    std::fprintf(stderr, "tolvane-worldsim: %s\n%s", error.c_str(), ServerUsage());
    return 2;
  }
  SERVER *server = ServerCreate(options, &error);
  if (server == nullptr) {
    std::fprintf(stderr, "tolvane-worldsim: %s\n", error.c_str());
    return 2;
  }
  if (!options.Render.empty()) {
    bool ok = ServerRenderWrite(server, options.World, options.Render, &error);
    ServerDestroy(server);
    if (!ok) std::fprintf(stderr, "tolvane-worldsim: %s\n", error.c_str());
    return ok ? 0 : 1;
  }
  if (!ServerListen(server, &error)) {
    std::fprintf(stderr, "tolvane-worldsim: %s\n", error.c_str());
    ServerDestroy(server);
    return 1;
  }
  gServer = server;
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  // Otherwise writing to a connection the client has closed could end the whole process.
  signal(SIGPIPE, SIG_IGN);
  std::printf("listening on 127.0.0.1:%d\n", ServerPort(server));
  // Output to a pipe is buffered, so a parent waiting to read the port would not see the line yet.
  std::fflush(stdout);
  ServerRun(server);
  gServer = nullptr;
  ServerDestroy(server);
  return 0;
}
