// server.cpp - the server's life (universe, state, faults) and the relay of events to clients.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "worldsim/server/server_internal.h"
#include "worldsim/server/server_render.h"

// Creates and destroys the server and relays the world model's events to the clients. ServerCreate
// loads the universe and any saved state, then hooks the model so that events go to Hold and
// changes to the state. Hold only queues into Pending; ServerEventsFlush later finds each
// session's connection, applies the event faults and sends or delays the encoded line. The hooks
// capture raw pointers, so ServerDestroy removes the delivery hook before it logs avatars out and
// the change hook before it closes the state.
long long ServerNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void ServerLog(SERVER *server, const std::string &line) {
  if (!server->Options.Quiet) std::fprintf(stderr, "tolvane-worldsim: %s\n", line.c_str());
}

namespace {

// Events of the model land here during a request; ServerEventsFlush sends them after the reply.
void Hold(SERVER *server, int session, const WORLD_EVENT &event) {
  server->Pending.emplace_back(session, event);
}

// A new state starts from the universe file's content and saves it at once. An existing one is
// loaded instead, and the universe file's content is then not restored. On failure the opened
// state stays in the server, for ServerDestroy to close.
bool StateOpen(SERVER *server, std::string *error) {
  server->State = ServerStateOpen(server->Options.State, error);
  if (server->State == nullptr) return false;
  if (ServerStateIsNew(server->State)) {
    UniverseContentRestore(server->Universe, server->Content);
    return ServerStateContentSave(server->State, server->Content, error);
  }
  int skipped = 0;
  if (!ServerStateLoad(server->State, server->Universe, &skipped, error)) {
    *error = server->Options.State + ": " + *error;
    return false;
  }
  if (skipped > 0) {
    ServerLog(server, server->Options.State + ": " + std::to_string(skipped) +
                          " saved items of unknown worlds or cells left aside");
  }
  return true;
}

}  // namespace

SERVER *ServerCreate(const SERVER_OPTIONS &options, std::string *error) {
  SERVER_FAULT_SPEC spec;
  // Parsed before anything is allocated, so a bad spec can return without clean-up.
  if (!ServerFaultParse(options.Fault, &spec, error)) {
    *error = "--fault: " + *error;
    return nullptr;
  }
  SERVER *server = new SERVER;
  server->Options = options;
  server->Universe = WorldUniverseCreate(ServerNowMs);
  bool ok = UniverseFileLoad(options.Universe, server->Universe, &server->Content, error);
  if (ok && options.State.empty()) {
    UniverseContentRestore(server->Universe, server->Content);
  } else if (ok) {
    ok = StateOpen(server, error);
  }
  if (ok && pipe(server->WakeFds) != 0) {
    *error = "cannot make the wake-up pipe";
    ok = false;
  }
  if (!ok) {
    ServerDestroy(server);
    return nullptr;
  }
  // With both ends non-blocking, writing to a full pipe or reading an empty one returns at once
  // instead of stalling the caller. The current flags are read first so that they are kept.
  for (int fd : server->WakeFds) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
  ServerFaultSeed(&server->Faults, options.Seed);
  ServerFaultSpecSet(&server->Faults, spec, ServerNowMs());
  // Both hooks are set after loading, so restoring content neither queues events for clients nor
  // writes the same content back as changes.
  WorldDeliverySet(server->Universe,
                   [server](int session, const WORLD_EVENT &event) { Hold(server, session, event); });
  if (server->State != nullptr) {
    SERVER_STATE *state = server->State;
    WorldChangeHookSet(server->Universe,
                       [state](const std::string &world, int kind, const WORLD_OBJECT *object,
                               const WORLD_CORNER_AT *corner) {
                         ServerStateChange(state, world, kind, object, corner);
                       });
  }
  return server;
}

void ServerDestroy(SERVER *server) {
  if (server == nullptr) return;
  // Closing the connections logs their avatars out; nobody is left to hear it.
  WorldDeliverySet(server->Universe, nullptr);
  for (auto &entry : server->Connections) {
    if (entry.second->Session != 0) WorldSessionLogout(server->Universe, entry.second->Session);
    close(entry.second->Fd);
  }
  server->Connections.clear();
  if (server->ListenFd >= 0) close(server->ListenFd);
  for (int fd : server->WakeFds) {
    if (fd >= 0) close(fd);
  }
  WorldChangeHookSet(server->Universe, nullptr);
  ServerStateClose(server->State);
  WorldUniverseDestroy(server->Universe);
  delete server;
}

void ServerEventsFlush(SERVER *server) {
  // Taken out first: sending never raises events, but a close could.
  std::vector<std::pair<int, WORLD_EVENT>> pending;
  pending.swap(server->Pending);
  long long now = 0;
  for (const auto &entry : pending) {
    auto where = server->SessionConnection.find(entry.first);
    // The session may have gone since the event was held. Its event is then skipped without
    // counting as dropped.
    if (where == server->SessionConnection.end()) continue;
    SERVER_CONNECTION *c = server->Connections.at(where->second).get();
    PROTO_MESSAGE event;
    if (c->Closing || !ProtocolEventFromWorld(entry.second, &event)) continue;
    // A click or select without a sender name gets the acting avatar's name here; if that session
    // no longer exists, the name stays empty.
    if ((event.Op == PROTO_EV_OBJECT_CLICK || event.Op == PROTO_EV_OBJECT_SELECT) &&
        event.Name.empty()) {
      const WORLD_AVATAR *actor = WorldSessionGet(server->Universe, event.Session);
      if (actor != nullptr) event.Name = actor->Name;
    }
    // Zero copies lose the event, two send it twice. Each copy adds to EventsSent, even when it is
    // only queued below.
    int copies = ServerFaultEventCopies(&server->Faults, event.Op);
    if (copies == 0) server->Counters.EventsDropped++;
    if (copies == 2) server->Counters.EventsDuplicated++;
    if (copies == 0) continue;
    std::string line = ProtocolMessageEncode(event);
    int delay = server->Faults.Spec.DelayEventsMs;
    for (int i = 0; i < copies; i++) {
      server->Counters.EventsSent++;
      // Sending directly is allowed only while nothing waits on this connection, or this event
      // would overtake the held ones.
      if (delay <= 0 && c->Delayed.empty()) {
        ServerConnectionSend(c, line);
        continue;
      }
      // The clock is read at most once per flush, and only if something has to wait, so delayed
      // events share one base time.
      if (now == 0) now = ServerNowMs();
      // Never before an event already held, so the order stays when the delay shrinks.
      long long due = now + delay;
      // If the last held event is due at 1500 and the delay is now 100 at time 1000, this one
      // would be due at 1100; the maximum moves it to 1500.
      if (!c->Delayed.empty()) due = std::max(due, c->Delayed.back().DueMs);
      c->Delayed.push_back({due, line});
      server->Counters.EventsDelayed++;
    }
  }
}

bool ServerRenderWrite(SERVER *server, const std::string &world, const std::string &path,
                       std::string *error) {
  UNIVERSE_WORLD found;
  if (!ServerWorldResolve(server, nullptr, world, &found)) {
    *error = "no world \"" + world + "\"";
    return false;
  }
  return ServerRenderFile(server->Universe, found.Name, found.Size, path, error);
}

WORLD_UNIVERSE *ServerUniverse(SERVER *server) { return server->Universe; }
