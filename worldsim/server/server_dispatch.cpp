// server_dispatch.cpp - one request of the SDK or a user client, carried to the world model.
#include "worldsim/server/server_internal.h"

namespace {

// Carries one decoded request to the world model and turns the outcome into a reply.
// ServerRequestHandle starts from a success reply and offers the request first to
// ServerInspectHandle, then to the fault settings. Login and the citizen lookup work without a
// session; the rest need connection->Session and go through SessionRequest. The helpers return a
// code and fill in only their result fields, and a code other than success replaces the whole
// reply with a failure worded by RcText.
const char *RcText(int rc) {
  switch (rc) {
    case VW_RC_NOT_LOGGED_IN: return "not logged in";
    case VW_RC_NOT_IN_WORLD: return "not in a world";
    case VW_RC_UNKNOWN_CITIZEN: return "unknown citizen";
    case VW_RC_WRONG_PASSWORD: return "wrong password";
    case VW_RC_NO_SUCH_WORLD: return "no such world";
    case VW_RC_NO_SUCH_OBJECT: return "no such object";
    case VW_RC_NOT_ALLOWED: return "not allowed";
    case VW_RC_INVALID_ARGUMENT: return "invalid argument";
    case VW_RC_REFUSED: return "refused";
    case VW_RC_BARRED: return "barred from the world";
    case VW_RC_NO_SUCH_SESSION: return "no such session";
    default: return "failed";
  }
}

// A connection logs in once. Success ties session and connection both ways: connection->Session
// opens the way to SessionRequest, and SessionConnection leads from a session back to its
// connection. A failed login changes neither, so the client may try again on the same connection.
int Login(SERVER *server, SERVER_CONNECTION *connection, const PROTO_MESSAGE &r,
          PROTO_MESSAGE *reply) {
  if (connection->Session != 0) return VW_RC_INVALID_ARGUMENT;
  WORLD_LOGIN login;
  // Citizen 0 is a tourist even when Bot is set. Such a login also leaves connection->Bot false
  // below, so ServerBotsDrop passes it over.
  login.Kind = r.Citizen == 0 ? WORLD_SESSION_TOURIST
                              : (r.Bot ? WORLD_SESSION_BOT : WORLD_SESSION_USER);
  login.Citizen = r.Citizen;
  login.Password = r.Password;
  login.Privilege = r.Privilege;
  login.PrivilegePassword = r.PrivilegePassword;
  login.Name = r.Name;
  login.Application = r.Application;
  int session = 0;
  int rc = WorldSessionLogin(server->Universe, login, &session);
  // Only numbers and the outcome: passwords never reach the log.
  ServerLog(server, "connection " + std::to_string(connection->Id) + ": login citizen " +
                        std::to_string(r.Citizen) + (r.Bot ? " (bot)" : "") + ": " +
                        (rc == 0 ? "session " + std::to_string(session) : RcText(rc)));
  if (rc != VW_RC_SUCCESS) return rc;
  connection->Session = session;
  connection->Bot = r.Bot && r.Citizen != 0;
  server->SessionConnection[session] = connection->Id;
  reply->Session = session;
  return rc;
}

// Load and change hand the model a local copy it can write to, and the reply returns that copy as
// the model left it. Delete, click and select need only the Id and answer with the code alone.
int ObjectRequest(SERVER *server, int session, const PROTO_MESSAGE &r, PROTO_MESSAGE *reply) {
  WORLD_UNIVERSE *u = server->Universe;
  WORLD_OBJECT object = ServerObjectFromProto(r.Object);
  int rc = VW_RC_INVALID_ARGUMENT;
  switch (r.Op) {
    case PROTO_OP_OBJECT_LOAD: rc = WorldObjectLoad(u, session, &object); break;
    case PROTO_OP_OBJECT_CHANGE: rc = WorldObjectChange(u, session, &object); break;
    case PROTO_OP_OBJECT_DELETE: return WorldObjectDelete(u, session, r.Object.Id);
    case PROTO_OP_OBJECT_CLICK: return WorldObjectClick(u, session, r.Object.Id);
    case PROTO_OP_OBJECT_SELECT: return WorldObjectSelect(u, session, r.Object.Id);
    default: return rc;
  }
  if (rc == VW_RC_SUCCESS) reply->Object = ProtocolObjectFromWorld(object);
  return rc;
}

// Asks about r.Citizen, not the caller, in the world the caller's avatar is in now. A right not
// held is still a success, with Granted false.
int HasWorldRight(SERVER *server, int session, const PROTO_MESSAGE &r, PROTO_MESSAGE *reply) {
  const WORLD_AVATAR *avatar = WorldSessionGet(server->Universe, session);
  if (avatar == nullptr || avatar->World.empty()) return VW_RC_NOT_IN_WORLD;
  reply->Granted = WorldRightHas(server->Universe, avatar->World, r.Citizen, r.Right) != 0;
  return VW_RC_SUCCESS;
}

int CitizenByName(SERVER *server, const PROTO_MESSAGE &r, PROTO_MESSAGE *reply) {
  const WORLD_CITIZEN *citizen = WorldCitizenByName(server->Universe, r.Name);
  if (citizen == nullptr) return VW_RC_UNKNOWN_CITIZEN;
  reply->Citizen = citizen->Number;
  reply->Name = citizen->Name;
  return VW_RC_SUCCESS;
}

// Requests of a logged-in session.
int SessionRequest(SERVER *server, int session, const PROTO_MESSAGE &r, PROTO_MESSAGE *reply) {
  WORLD_UNIVERSE *u = server->Universe;
  switch (r.Op) {
    case PROTO_OP_ENTER: {
      // No world named: the universe's first, so a client need not know the world's name.
      UNIVERSE_WORLD first;
      // The null connection makes ServerWorldResolve skip the session's current world, so an empty
      // name means the first world even for a client already inside another. In a universe without
      // worlds the empty name goes on to the model.
      const std::string &world =
          r.World.empty() && ServerWorldResolve(server, nullptr, "", &first) ? first.Name : r.World;
      return WorldSessionEnter(u, session, world, r.X, r.Y, r.Z, r.Yaw, r.Global);
    }
    case PROTO_OP_MOVE: return WorldSessionMove(u, session, r.X, r.Y, r.Z, r.Yaw);
    case PROTO_OP_SAY: return WorldSessionSay(u, session, r.Message);
    case PROTO_OP_WHISPER: return WorldSessionWhisper(u, session, r.Session, r.Message);
    case PROTO_OP_CONSOLE_MESSAGE: {
      WORLD_MESSAGE m;
      m.Text = r.Message;
      ProtocolConsoleStyleCopy(r, &m);
      return WorldSessionConsoleMessage(u, session, r.Session, m);
    }
    case PROTO_OP_URL_SEND: return WorldSessionUrlSend(u, session, r.Session, r.Url, r.Target);
    case PROTO_OP_NOISE: return WorldSessionNoise(u, session, r.Session, r.Sound);
    case PROTO_OP_OBJECT_LOAD:
    case PROTO_OP_OBJECT_CHANGE:
    case PROTO_OP_OBJECT_DELETE:
    case PROTO_OP_OBJECT_CLICK:
    case PROTO_OP_OBJECT_SELECT: return ObjectRequest(server, session, r, reply);
    case PROTO_OP_CELL_NEXT: return WorldCellQuery(u, session, r.CellX, r.CellZ);
    case PROTO_OP_TERRAIN_SET:
      if (r.Heights.empty()) return VW_RC_INVALID_ARGUMENT;
      return WorldTerrainSet(u, session, r.CellX, r.CellZ, static_cast<int>(r.Heights.size()),
                             r.Texture, r.Heights.data());
    case PROTO_OP_WORLD_EJECT: return WorldSessionEject(u, session, r.Session, r.Duration);
    case PROTO_OP_HAS_WORLD_RIGHT: return HasWorldRight(server, session, r, reply);
    default: return VW_RC_INVALID_ARGUMENT;
  }
}

}  // namespace

// The inspection step comes before the fault step, so fault controls can still be reached while
// requests are being failed on purpose.
void ServerRequestHandle(SERVER *server, SERVER_CONNECTION *connection, const PROTO_MESSAGE &r,
                         PROTO_MESSAGE *reply) {
  *reply = ProtocolReplyMake(r, 0, "");
  server->Counters.Requests++;
  if (ServerInspectHandle(server, connection, r, reply)) return;
  // A code from here ends the request before the model sees it, even ahead of the login check.
  // Only these refusals count in RequestsRefused; the model's own do not.
  int rc = ServerFaultRequestRc(&server->Faults, r.Op);
  if (rc != 0) {
    server->Counters.RequestsRefused++;
  } else if (r.Op == PROTO_OP_LOGIN) {
    rc = Login(server, connection, r, reply);
  } else if (r.Op == PROTO_OP_CITIZEN_BY_NAME) {
    rc = CitizenByName(server, r, reply);
  } else if (connection->Session == 0) {
    rc = VW_RC_NOT_LOGGED_IN;
  } else {
    rc = SessionRequest(server, connection->Session, r, reply);
  }
  if (rc != VW_RC_SUCCESS) {
    // Built afresh, so result fields a helper had already filled in do not travel with a failure.
    PROTO_MESSAGE failed = ProtocolReplyMake(r, rc, RcText(rc));
    // A second login fails as VW_RC_INVALID_ARGUMENT, whose text would say little. After a failed
    // first login Session is still 0, so that one keeps its own reason.
    if (r.Op == PROTO_OP_LOGIN && connection->Session != 0) failed.Error = "already logged in";
    *reply = failed;
  }
}
