// server_inspect.cpp - inspection requests (what tests and people look at) and fault controls.
#include <strings.h>

#include <algorithm>

#include "worldsim/server/server_internal.h"
#include "worldsim/server/server_render.h"

namespace {

// Answers questions about the state of a world and the server, and carries out the fault controls,
// without asking for a login. ServerInspectHandle sends fault controls to FaultControl; for an
// inspection it first settles which world is meant, then lets one helper or case fill the reply.
// Inspections read the model and leave it alone, while fault controls change server->Faults or
// mark connections to be dropped. Errors are written into the reply by Fail, so the caller learns
// only whether the request was handled here.
const long long kMaxAreaCorners = 65536;

// Overwrites only the code and the text in the reply already made for this request. It does not
// end the handler, so callers must return or break themselves.
void Fail(PROTO_MESSAGE *reply, int rc, const std::string &error) {
  reply->Rc = rc;
  reply->Error = error;
}

void TerrainArea(SERVER *server, const std::string &world, const PROTO_MESSAGE &r,
                 PROTO_MESSAGE *reply) {
  // Both ends belong to the area, hence the + 1: corners 0 to 255 both ways make 256 * 256 =
  // 65536, just allowed, while one more row is refused.
  long long width = static_cast<long long>(r.MaxX) - r.CellX + 1;
  long long depth = static_cast<long long>(r.MaxZ) - r.CellZ + 1;
  if (width <= 0 || depth <= 0 || width * depth > kMaxAreaCorners) {
    Fail(reply, VW_RC_INVALID_ARGUMENT, "the area must hold 1 to 65536 corners");
    return;
  }
  for (int z = r.CellZ; z <= r.MaxZ; z++) {
    for (int x = r.CellX; x <= r.MaxX; x++) {
      WORLD_CORNER c = WorldTerrainGet(server->Universe, world, x, z);
      reply->Corners.push_back({x, z, c.Height, c.Texture});
    }
  }
}

// The avatar a received-messages request names: by session, else by shown or plain name.
int AvatarFind(SERVER *server, const std::string &world, const PROTO_MESSAGE &r) {
  // A session number is passed on unchecked and need not belong to this world; Received finds out
  // whether it has a log.
  if (r.Session != 0) return r.Session;
  for (const WORLD_AVATAR &a : WorldAvatars(server->Universe, world)) {
    // Cuts the first and last character, so "[Guide]" is also found as "Guide". The size check
    // keeps the subtraction from wrapping on shorter names.
    std::string plain = a.Name.size() >= 2 ? a.Name.substr(1, a.Name.size() - 2) : a.Name;
    if (strcasecmp(a.Name.c_str(), r.Name.c_str()) == 0 ||
        strcasecmp(plain.c_str(), r.Name.c_str()) == 0) {
      return a.Session;
    }
  }
  return 0;
}

void Received(SERVER *server, const std::string &world, const PROTO_MESSAGE &r,
              PROTO_MESSAGE *reply) {
  const int session = AvatarFind(server, world, r);
  const std::vector<WORLD_EVENT> *log = WorldSessionReceived(server->Universe, session);
  if (log == nullptr) {
    Fail(reply, VW_RC_NO_SUCH_SESSION, "no such avatar");
    return;
  }
  for (const WORLD_EVENT &e : *log) reply->Received.push_back(ServerReceivedToProto(e));
  // The count is the model's own total, not the length of the list just copied.
  reply->Count = static_cast<int32_t>(WorldSessionReceivedTotal(server->Universe, session));
}

// The figures up to terrain_corners belong to the world asked about; the rest cover the whole
// server. The requests figure includes this request, counted before it got here, and connections
// includes dropped ones not yet closed.
void Stats(SERVER *server, const std::string &world, PROTO_MESSAGE *reply) {
  WORLD_STATS stats = WorldStatsGet(server->Universe, world);
  const SERVER_COUNTERS &c = server->Counters;
  reply->Stats = {{"avatars", stats.Avatars},
                  {"objects", stats.Objects},
                  {"markers", stats.Markers},
                  {"cells", stats.Cells},
                  {"terrain_corners", stats.Corners},
                  {"connections", static_cast<long long>(server->Connections.size())},
                  {"requests", c.Requests},
                  {"events_sent", c.EventsSent},
                  {"events_dropped", c.EventsDropped},
                  {"events_duplicated", c.EventsDuplicated},
                  {"events_delayed", c.EventsDelayed},
                  {"requests_refused", c.RequestsRefused},
                  {"disconnects", c.Disconnects}};
}

void FaultControl(SERVER *server, const PROTO_MESSAGE &r, PROTO_MESSAGE *reply) {
  switch (r.Op) {
    case PROTO_OP_FAULT_SET: {
      SERVER_FAULT_SPEC spec;
      std::string error;
      // Parsed into a local spec, so a bad text leaves the faults in force untouched.
      if (!ServerFaultParse(r.Spec, &spec, &error)) {
        Fail(reply, VW_RC_INVALID_ARGUMENT, error);
        return;
      }
      ServerFaultSpecSet(&server->Faults, spec, ServerNowMs());
      ServerLog(server, "faults set to \"" + r.Spec + "\"");
      return;
    }
    case PROTO_OP_FAULT_FAIL_NEXT: {
      // Inspection and fault requests come after the world's requests and are never failed.
      PROTO_OP op = ProtocolRequestFind(r.Request);
      // An rc of 0 is refused because ServerFaultRequestRc returns 0 for "carry it out": such an
      // entry would be used up without failing anything.
      if (op == PROTO_OP_NONE || op >= PROTO_OP_INSPECT_TERRAIN || r.Count < 0 || r.Rc == 0) {
        Fail(reply, VW_RC_INVALID_ARGUMENT,
             "needs the name of a world request, a count of 0 or more and a rc");
        return;
      }
      if (r.Count == 0) {
        server->Faults.FailNext.erase(op);
      } else {
        // Replaces an earlier entry rather than adding to it: 3 followed by 2 leaves 2 failures to
        // come.
        server->Faults.FailNext[op] = {r.Count, r.Rc};
      }
      return;
    }
    case PROTO_OP_FAULT_DISCONNECT: {
      // Session 0 drops the connections logged in as bots; a session named outright is dropped
      // whether it is a bot or not.
      if (r.Session == 0) {
        ServerBotsDrop(server);
        return;
      }
      auto it = server->SessionConnection.find(r.Session);
      if (it == server->SessionConnection.end()) {
        Fail(reply, VW_RC_NO_SUCH_SESSION, "no such session");
        return;
      }
      // The lookup relies on Close removing the session's entry along with its connection.
      // Dropping only marks the connection, so a client that names its own session still gets one
      // try at receiving this reply.
      ServerConnectionDrop(server, server->Connections.at(it->second).get());
      return;
    }
    default: return;
  }
}

}  // namespace

// Only an empty name falls back, first to the world of the connection's avatar, then to the first
// in the content. A name that matches nothing, ignoring case, returns false and leaves *world as
// it was.
bool ServerWorldResolve(SERVER *server, SERVER_CONNECTION *connection, const std::string &name,
                        UNIVERSE_WORLD *world) {
  std::string wanted = name;
  if (wanted.empty() && connection != nullptr && connection->Session != 0) {
    const WORLD_AVATAR *avatar = WorldSessionGet(server->Universe, connection->Session);
    if (avatar != nullptr) wanted = avatar->World;
  }
  // Still empty here when there is no connection or login, or when the avatar has not entered a
  // world.
  if (wanted.empty() && !server->Content.Worlds.empty()) {
    *world = server->Content.Worlds.front();
    return true;
  }
  for (const UNIVERSE_WORLD &w : server->Content.Worlds) {
    if (strcasecmp(w.Name.c_str(), wanted.c_str()) == 0) {
      *world = w;
      return true;
    }
  }
  return false;
}

// True means the reply is complete, failure included, and the caller must not carry the request
// further. False leaves the reply untouched.
bool ServerInspectHandle(SERVER *server, SERVER_CONNECTION *connection, const PROTO_MESSAGE &r,
                         PROTO_MESSAGE *reply) {
  // Handled before a world is looked up, so fault controls work even when the request's World is
  // unknown.
  if (r.Op == PROTO_OP_FAULT_SET || r.Op == PROTO_OP_FAULT_FAIL_NEXT ||
      r.Op == PROTO_OP_FAULT_DISCONNECT) {
    FaultControl(server, r, reply);
    return true;
  }
  // Relies on the inspection requests standing together in PROTO_OP, from terrain to render; a new
  // one must fall between these two to be reached.
  if (r.Op < PROTO_OP_INSPECT_TERRAIN || r.Op > PROTO_OP_INSPECT_RENDER) return false;
  UNIVERSE_WORLD world;
  if (!ServerWorldResolve(server, connection, r.World, &world)) {
    Fail(reply, VW_RC_NO_SUCH_WORLD, "no world \"" + r.World + "\"");
    return true;
  }
  WORLD_UNIVERSE *u = server->Universe;
  switch (r.Op) {
    case PROTO_OP_INSPECT_TERRAIN: {
      WORLD_CORNER c = WorldTerrainGet(u, world.Name, r.CellX, r.CellZ);
      reply->Height = c.Height;
      reply->Texture = c.Texture;
      break;
    }
    case PROTO_OP_INSPECT_TERRAIN_AREA: TerrainArea(server, world.Name, r, reply); break;
    case PROTO_OP_INSPECT_OBJECTS: {
      std::vector<WORLD_OBJECT> objects = r.All ? WorldObjectsAll(u, world.Name)
                                                : WorldCellObjects(u, world.Name, r.CellX, r.CellZ);
      // Sorted by Id so that the answer does not depend on the order in which the model lists its
      // objects.
      std::sort(objects.begin(), objects.end(),
                [](const WORLD_OBJECT &a, const WORLD_OBJECT &b) { return a.Id < b.Id; });
      for (const WORLD_OBJECT &o : objects) reply->Objects.push_back(ProtocolObjectFromWorld(o));
      break;
    }
    case PROTO_OP_INSPECT_AVATARS: reply->Avatars = WorldAvatars(u, world.Name); break;
    case PROTO_OP_INSPECT_RECEIVED: Received(server, world.Name, r, reply); break;
    case PROTO_OP_INSPECT_STATS: Stats(server, world.Name, reply); break;
    case PROTO_OP_INSPECT_RENDER: {
      std::string error;
      if (!ServerRenderPng(u, world.Name, world.Size, &reply->Png, &error)) {
        Fail(reply, VW_RC_REFUSED, error);
      }
      break;
    }
    default: break;
  }
  return true;
}
