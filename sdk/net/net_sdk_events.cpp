// net_sdk_events.cpp - protocol events and objects as the world records the SDK dispatches.
#include "sdk/net/net_sdk.h"

// The timestamp is the server's alone, so only the way back from the wire carries it.
void NetObjectFromProto(const PROTO_OBJECT &from, WORLD_OBJECT *to) {
  ProtocolObjectFieldsCopy(from, to);
  to->Timestamp = from.Timestamp;
}

void NetObjectToProto(const WORLD_OBJECT &from, PROTO_OBJECT *to) {
  ProtocolObjectFieldsCopy(from, to);
}

namespace {

// Copies field by field, so an avatar field added to both types reaches the handlers only once it
// is added here too.
void AvatarFromProto(const PROTO_AVATAR &from, WORLD_AVATAR *to) {
  to->Session = from.Session;
  to->Name = from.Name;
  to->X = from.X;
  to->Y = from.Y;
  to->Z = from.Z;
  to->Yaw = from.Yaw;
  to->Citizen = from.Citizen;
  to->Privilege = from.Privilege;
}

// The cell comes from the object itself, not from the message's own CellX and CellZ, which the
// cell begin and end events use. Session is the message's.
void ObjectEventFromProto(const PROTO_MESSAGE &m, WORLD_EVENT *e) {
  NetObjectFromProto(m.Object, &e->Object);
  e->CellX = m.Object.CellX;
  e->CellZ = m.Object.CellZ;
  e->Session = m.Session;
}

}  // namespace

// False means there is no event to dispatch. A message of another kind leaves *e untouched; an
// event with no SDK counterpart leaves it reset. The reset also keeps a reused record from
// carrying over fields that the new event does not set.
bool NetEventFromProto(const PROTO_MESSAGE &m, WORLD_EVENT *e) {
  if (m.Kind != PROTO_KIND_EVENT) return false;
  *e = WORLD_EVENT();
  switch (m.Op) {
    case PROTO_EV_AVATAR_ADD:
    case PROTO_EV_AVATAR_CHANGE:
    case PROTO_EV_AVATAR_DELETE:
      e->Kind = m.Op == PROTO_EV_AVATAR_ADD      ? WORLD_EVENT_AVATAR_ADD
                : m.Op == PROTO_EV_AVATAR_CHANGE ? WORLD_EVENT_AVATAR_CHANGE
                                                 : WORLD_EVENT_AVATAR_DELETE;
      AvatarFromProto(m.Avatar, &e->Avatar);
      // Repeated at the event's top level, taken from the avatar and not from m.Session.
      e->Session = m.Avatar.Session;
      return true;
    case PROTO_EV_CELL_BEGIN:
    case PROTO_EV_CELL_END:
      e->Kind = m.Op == PROTO_EV_CELL_BEGIN ? WORLD_EVENT_CELL_BEGIN : WORLD_EVENT_CELL_END;
      // These events carry no object, so the coordinates are the message's own.
      e->CellX = m.CellX;
      e->CellZ = m.CellZ;
      return true;
    case PROTO_EV_CELL_OBJECT:
      e->Kind = WORLD_EVENT_CELL_OBJECT;
      ObjectEventFromProto(m, e);
      return true;
    case PROTO_EV_OBJECT_ADD:
      e->Kind = WORLD_EVENT_OBJECT_ADD;
      ObjectEventFromProto(m, e);
      return true;
    case PROTO_EV_OBJECT_DELETE:
      e->Kind = WORLD_EVENT_OBJECT_DELETE;
      ObjectEventFromProto(m, e);
      return true;
    case PROTO_EV_OBJECT_CLICK:
    case PROTO_EV_OBJECT_SELECT:
      e->Kind =
          m.Op == PROTO_EV_OBJECT_CLICK ? WORLD_EVENT_OBJECT_CLICK : WORLD_EVENT_OBJECT_SELECT;
      ObjectEventFromProto(m, e);
      // The name travels in the same field as a chat sender's; Message.Text keeps its reset value.
      e->Message.SenderName = m.Name;
      return true;
    case PROTO_EV_CHAT:
      // The protocol has one chat operation for both; the flag alone picks the event kind, and the
      // fields are filled alike.
      e->Kind = m.Whisper ? WORLD_EVENT_WHISPER : WORLD_EVENT_CHAT;
      e->Session = m.Session;
      e->Message.Text = m.Message;
      e->Message.SenderName = m.Name;
      return true;
    case PROTO_EV_WORLD_ATTRIBUTES:
      e->Kind = WORLD_EVENT_WORLD_ATTRIBUTES;
      e->World.Name = m.World;
      e->World.Caretaker = m.Caretaker;
      e->World.Size = m.Size;
      return true;
    default:
      // Console messages, URLs, noises and ejections are for avatar clients: no SDK event.
      return false;
  }
}
