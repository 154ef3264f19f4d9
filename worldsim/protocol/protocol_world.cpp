// protocol_world.cpp - events on the wire and the world model's event records, both ways, with one
// table of which event is which. The server sends through FromWorld; the SDK over TCP hands its
// handlers what ToWorld gives, so both ends read the same fields.
#include "worldsim/protocol/protocol.h"

namespace {

struct EVENT_KIND {
  PROTO_OP Op;
  int Kind;  // WORLD_EVENT_KIND
};

// A whisper travels as chat with "whisper" true, so it follows chat here and the way back picks
// chat's entry first.
const EVENT_KIND kEventKinds[] = {
    {PROTO_EV_AVATAR_ADD, WORLD_EVENT_AVATAR_ADD},
    {PROTO_EV_AVATAR_CHANGE, WORLD_EVENT_AVATAR_CHANGE},
    {PROTO_EV_AVATAR_DELETE, WORLD_EVENT_AVATAR_DELETE},
    {PROTO_EV_CELL_BEGIN, WORLD_EVENT_CELL_BEGIN},
    {PROTO_EV_CELL_OBJECT, WORLD_EVENT_CELL_OBJECT},
    {PROTO_EV_CELL_END, WORLD_EVENT_CELL_END},
    {PROTO_EV_CHAT, WORLD_EVENT_CHAT},
    {PROTO_EV_CHAT, WORLD_EVENT_WHISPER},
    {PROTO_EV_OBJECT_ADD, WORLD_EVENT_OBJECT_ADD},
    {PROTO_EV_OBJECT_DELETE, WORLD_EVENT_OBJECT_DELETE},
    {PROTO_EV_OBJECT_CLICK, WORLD_EVENT_OBJECT_CLICK},
    {PROTO_EV_OBJECT_SELECT, WORLD_EVENT_OBJECT_SELECT},
    {PROTO_EV_WORLD_ATTRIBUTES, WORLD_EVENT_WORLD_ATTRIBUTES},
    {PROTO_EV_CONSOLE_MESSAGE, WORLD_EVENT_CONSOLE},
    {PROTO_EV_URL, WORLD_EVENT_URL},
    {PROTO_EV_NOISE, WORLD_EVENT_NOISE},
    {PROTO_EV_EJECTED, WORLD_EVENT_EJECT},
};

bool IsObjectEvent(PROTO_OP op) {
  return op == PROTO_EV_CELL_OBJECT || op == PROTO_EV_OBJECT_ADD || op == PROTO_EV_OBJECT_DELETE ||
         op == PROTO_EV_OBJECT_CLICK || op == PROTO_EV_OBJECT_SELECT;
}

}  // namespace

PROTO_OBJECT ProtocolObjectFromWorld(const WORLD_OBJECT &o) {
  PROTO_OBJECT p;
  static_cast<WORLD_OBJECT &>(p) = o;
  p.CellX = WorldCellOf(o.X);
  p.CellZ = WorldCellOf(o.Z);
  return p;
}

bool ProtocolEventToWorld(const PROTO_MESSAGE &m, WORLD_EVENT *e) {
  if (m.Kind != PROTO_KIND_EVENT) return false;
  *e = WORLD_EVENT();
  const EVENT_KIND *found = nullptr;
  for (const EVENT_KIND &k : kEventKinds) {
    if (k.Op == m.Op) {
      found = &k;
      break;
    }
  }
  // Console messages, URLs, noises and ejections (the kinds after the whisper) are for avatar
  // clients: no SDK event.
  if (found == nullptr || found->Kind > WORLD_EVENT_WHISPER) return false;
  e->Kind = m.Op == PROTO_EV_CHAT && m.Whisper ? WORLD_EVENT_WHISPER : found->Kind;
  e->Session = m.Session;
  e->CellX = m.CellX;
  e->CellZ = m.CellZ;
  e->Avatar = m.Avatar;
  e->World.Name = m.World;
  e->World.Caretaker = m.Caretaker;
  e->World.Size = m.Size;
  e->Message.Text = m.Message;
  e->Message.SenderName = m.Name;
  if (IsObjectEvent(m.Op)) {
    e->Object = m.Object;
    e->CellX = m.Object.CellX;
    e->CellZ = m.Object.CellZ;
  }
  // An avatar event names its avatar as the acting session.
  if (m.Op == PROTO_EV_AVATAR_ADD || m.Op == PROTO_EV_AVATAR_CHANGE ||
      m.Op == PROTO_EV_AVATAR_DELETE) {
    e->Session = m.Avatar.Session;
  }
  return true;
}

bool ProtocolEventFromWorld(const WORLD_EVENT &e, PROTO_MESSAGE *m) {
  *m = PROTO_MESSAGE();
  const EVENT_KIND *found = nullptr;
  for (const EVENT_KIND &k : kEventKinds) {
    if (k.Kind == e.Kind) {
      found = &k;
      break;
    }
  }
  if (found == nullptr) return false;
  m->Kind = PROTO_KIND_EVENT;
  m->Op = found->Op;
  m->Whisper = e.Kind == WORLD_EVENT_WHISPER;
  m->Session = e.Session;
  m->CellX = e.CellX;
  m->CellZ = e.CellZ;
  m->Avatar = e.Avatar;
  m->Object = ProtocolObjectFromWorld(e.Object);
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
