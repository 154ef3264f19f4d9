// protocol_attributes.cpp - the SDK attributes each event sets before its handler runs.
#include "vw_sdk.h"
#include "worldsim/protocol/protocol.h"

namespace {

// Collects the SDK attributes of one event in the caller's vector. ProtocolEventAttributes picks
// the fields by operation; the small typed methods append one entry each, while Avatar and Object
// append a whole record, so every event that carries such a record lists it under the same
// attribute numbers. Out is borrowed, so a LIST must not outlive the vector it points to.
struct LIST {
  std::vector<PROTO_ATTRIBUTE> *Out;

  void Int(int number, int32_t value) { Out->push_back({number, PROTO_ATTR_INT, value, {}}); }
  // The flag travels in the integer slot as 1 or 0; only the PROTO_ATTR_BOOL tag tells it from a
  // plain integer.
  void Bool(int number, bool value) { Out->push_back({number, PROTO_ATTR_BOOL, value ? 1 : 0, {}}); }
  void Text(int number, const std::string &value) {
    Out->push_back({number, PROTO_ATTR_STRING, 0, value});
  }
  // Differs from Text only in the type tag; the bytes are not converted here.
  void Data(int number, const std::string &value) {
    Out->push_back({number, PROTO_ATTR_DATA, 0, value});
  }

  void Avatar(const PROTO_AVATAR &a) {
    Int(VW_AVATAR_SESSION, a.Session);
    Text(VW_AVATAR_NAME, a.Name);
    Int(VW_AVATAR_X, a.X);
    Int(VW_AVATAR_Y, a.Y);
    Int(VW_AVATAR_Z, a.Z);
    Int(VW_AVATAR_YAW, a.Yaw);
    Int(VW_AVATAR_CITIZEN, a.Citizen);
    Int(VW_AVATAR_PRIVILEGE, a.Privilege);
  }

  void Object(const PROTO_OBJECT &o) {
    Int(VW_CELL_X, o.CellX);
    Int(VW_CELL_Z, o.CellZ);
    Int(VW_OBJECT_ID, o.Id);
    Int(VW_OBJECT_NUMBER, o.Number);
    Int(VW_OBJECT_X, o.X);
    Int(VW_OBJECT_Y, o.Y);
    Int(VW_OBJECT_Z, o.Z);
    Int(VW_OBJECT_YAW, o.Yaw);
    Int(VW_OBJECT_TILT, o.Tilt);
    Int(VW_OBJECT_ROLL, o.Roll);
    Text(VW_OBJECT_MODEL, o.Model);
    Text(VW_OBJECT_DESCRIPTION, o.Description);
    Text(VW_OBJECT_ACTION, o.Action);
    Int(VW_OBJECT_OWNER, o.Owner);
    Int(VW_OBJECT_BUILD_TIMESTAMP, o.Timestamp);
    Int(VW_OBJECT_TYPE, o.Type);
    Data(VW_OBJECT_DATA, o.Data);
  }
};

}  // namespace

void ProtocolEventAttributes(const PROTO_MESSAGE &e, std::vector<PROTO_ATTRIBUTE> *attributes) {
  // Cleared before the kind is tested, so a reused vector never keeps entries of an earlier event,
  // even when the message is a request or a reply.
  attributes->clear();
  if (e.Kind != PROTO_KIND_EVENT) return;
  LIST list{attributes};
  switch (e.Op) {
    case PROTO_EV_AVATAR_ADD:
    case PROTO_EV_AVATAR_CHANGE:
    case PROTO_EV_AVATAR_DELETE: list.Avatar(e.Avatar); break;
    case PROTO_EV_CELL_BEGIN:
    case PROTO_EV_CELL_END:
      list.Int(VW_CELL_X, e.CellX);
      list.Int(VW_CELL_Z, e.CellZ);
      break;
    case PROTO_EV_CELL_OBJECT: list.Object(e.Object); break;
    case PROTO_EV_CHAT:
      list.Int(VW_CHAT_SESSION, e.Session);
      list.Text(VW_AVATAR_NAME, e.Name);
      list.Text(VW_CHAT_MESSAGE, e.Message);
      break;
    // The session goes under VW_OBJECT_SESSION here but under VW_AVATAR_SESSION for a click or
    // selection, although both come from e.Session.
    case PROTO_EV_OBJECT_ADD:
    case PROTO_EV_OBJECT_DELETE:
      list.Int(VW_OBJECT_SESSION, e.Session);
      list.Object(e.Object);
      break;
    case PROTO_EV_OBJECT_CLICK:
    case PROTO_EV_OBJECT_SELECT:
      list.Int(VW_AVATAR_SESSION, e.Session);
      list.Text(VW_AVATAR_NAME, e.Name);
      list.Object(e.Object);
      break;
    case PROTO_EV_WORLD_ATTRIBUTES:
      list.Text(VW_WORLD_NAME, e.World);
      list.Bool(VW_WORLD_CARETAKER_CAPABILITY, e.Caretaker);
      list.Int(VW_WORLD_SIZE, e.Size);
      break;
    case PROTO_EV_CONSOLE_MESSAGE:
      list.Int(VW_CONSOLE_RED, e.Red);
      list.Int(VW_CONSOLE_GREEN, e.Green);
      list.Int(VW_CONSOLE_BLUE, e.Blue);
      list.Bool(VW_CONSOLE_BOLD, e.Bold);
      list.Bool(VW_CONSOLE_ITALICS, e.Italics);
      list.Text(VW_CONSOLE_MESSAGE, e.Message);
      break;
    case PROTO_EV_NOISE: list.Text(VW_SOUND_NAME, e.Sound); break;
    case PROTO_EV_EJECTED:
      list.Int(VW_EJECT_SESSION, e.Session);
      list.Int(VW_EJECT_DURATION, e.Duration);
      break;
    // An event without a case leaves the vector empty, so a new event that carries data needs a
    // case here.
    default: break;
  }
}
