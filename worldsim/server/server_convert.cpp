// server_convert.cpp - the world model's records as protocol records and back.
#include "worldsim/server/server_internal.h"

PROTO_OBJECT ServerObjectToProto(const WORLD_OBJECT &o) {
  PROTO_OBJECT p;
  ProtocolObjectFieldsCopy(o, &p);
  p.CellX = WorldCellOf(o.X);
  p.CellZ = WorldCellOf(o.Z);
  p.Timestamp = o.Timestamp;
  return p;
}

// A client's object: the model numbers it, places it and stamps it; the owner counts only for a
// caretaker's request.
WORLD_OBJECT ServerObjectFromProto(const PROTO_OBJECT &p) {
  WORLD_OBJECT o;
  ProtocolObjectFieldsCopy(p, &o);
  return o;
}

PROTO_AVATAR ServerAvatarToProto(const WORLD_AVATAR &a) {
  PROTO_AVATAR p;
  p.Session = a.Session;
  p.Name = a.Name;
  p.X = a.X;
  p.Y = a.Y;
  p.Z = a.Z;
  p.Yaw = a.Yaw;
  p.Citizen = a.Citizen;
  p.Privilege = a.Privilege;
  return p;
}

PROTO_RECEIVED ServerReceivedToProto(const WORLD_EVENT &e) {
  PROTO_RECEIVED r;
  switch (e.Kind) {
    case WORLD_EVENT_CHAT: r.Kind = "chat"; break;
    case WORLD_EVENT_WHISPER: r.Kind = "whisper"; break;
    case WORLD_EVENT_CONSOLE: r.Kind = "console_message"; break;
    case WORLD_EVENT_URL: r.Kind = "url"; break;
    case WORLD_EVENT_NOISE: r.Kind = "noise"; break;
    case WORLD_EVENT_EJECT: r.Kind = "ejected"; break;
    default: r.Kind = "other"; break;
  }
  r.From = e.Session;
  r.Text = e.Kind == WORLD_EVENT_EJECT ? std::to_string(e.Message.Duration) : e.Message.Text;
  r.Target = e.Message.Target;
  ProtocolConsoleStyleCopy(e.Message, &r);
  return r;
}

bool ServerEventToProto(const WORLD_EVENT &e, PROTO_MESSAGE *m) {
  *m = PROTO_MESSAGE();
  m->Kind = PROTO_KIND_EVENT;
  m->Session = e.Session;
  switch (e.Kind) {
    case WORLD_EVENT_AVATAR_ADD: m->Op = PROTO_EV_AVATAR_ADD; break;
    case WORLD_EVENT_AVATAR_CHANGE: m->Op = PROTO_EV_AVATAR_CHANGE; break;
    case WORLD_EVENT_AVATAR_DELETE: m->Op = PROTO_EV_AVATAR_DELETE; break;
    case WORLD_EVENT_CELL_BEGIN: m->Op = PROTO_EV_CELL_BEGIN; break;
    case WORLD_EVENT_CELL_OBJECT: m->Op = PROTO_EV_CELL_OBJECT; break;
    case WORLD_EVENT_CELL_END: m->Op = PROTO_EV_CELL_END; break;
    case WORLD_EVENT_CHAT: m->Op = PROTO_EV_CHAT; break;
    case WORLD_EVENT_WHISPER:
      m->Op = PROTO_EV_CHAT;
      m->Whisper = true;
      break;
    case WORLD_EVENT_OBJECT_ADD: m->Op = PROTO_EV_OBJECT_ADD; break;
    case WORLD_EVENT_OBJECT_DELETE: m->Op = PROTO_EV_OBJECT_DELETE; break;
    case WORLD_EVENT_OBJECT_CLICK: m->Op = PROTO_EV_OBJECT_CLICK; break;
    case WORLD_EVENT_OBJECT_SELECT: m->Op = PROTO_EV_OBJECT_SELECT; break;
    case WORLD_EVENT_WORLD_ATTRIBUTES: m->Op = PROTO_EV_WORLD_ATTRIBUTES; break;
    case WORLD_EVENT_CONSOLE: m->Op = PROTO_EV_CONSOLE_MESSAGE; break;
    case WORLD_EVENT_URL: m->Op = PROTO_EV_URL; break;
    case WORLD_EVENT_NOISE: m->Op = PROTO_EV_NOISE; break;
    case WORLD_EVENT_EJECT: m->Op = PROTO_EV_EJECTED; break;
    default: return false;
  }
  m->CellX = e.CellX;
  m->CellZ = e.CellZ;
  m->Avatar = ServerAvatarToProto(e.Avatar);
  m->Object = ServerObjectToProto(e.Object);
  m->World = e.World.Name;
  m->Caretaker = e.World.Caretaker;
  m->Size = e.World.Size;
  m->Name = e.Message.SenderName;
  m->Message = e.Message.Text;
  ProtocolConsoleStyleCopy(e.Message, m);
  m->Url = e.Message.Text;
  m->Target = e.Message.Target;
  m->Sound = e.Message.Text;
  m->Duration = e.Message.Duration;
  return true;
}
