// protocol_table.cpp - the field lists of every operation, as docs/protocol.md gives them.
#include "worldsim/protocol/protocol_table.h"

#include <cstring>

#include "vw_sdk.h"

namespace {

using M = PROTO_MESSAGE;

// Builds the constant table that ties each wire operation to the message members it carries, and
// answers lookups in it; it also holds the texts of the reason codes. Small helpers make field
// descriptions around a pointer to member, FIELDS keeps one of each, and TABLE's constructor lists
// for every operation pointers to those fields. The table is built on the first call of Table()
// and is const from then on. ProtocolTableOp goes from a code to its description,
// ProtocolTableFind from a wire name to its code.
PROTO_FIELD IntField(const char *name, int32_t M::*member) {
  return {name, PROTO_FT_INT, member, nullptr, nullptr};
}
PROTO_FIELD BoolField(const char *name, bool M::*member) {
  return {name, PROTO_FT_BOOL, nullptr, member, nullptr};
}
PROTO_FIELD TextField(const char *name, std::string M::*member) {
  return {name, PROTO_FT_TEXT, nullptr, nullptr, member};
}
// All three member pointers stay null, because the type alone says which message member is meant.
// Code that walks the fields has to look at Type before it uses a pointer. Despite the name it
// also serves single records such as Object and Avatar.
PROTO_FIELD ListField(const char *name, PROTO_FIELD_TYPE type) {
  return {name, type, nullptr, nullptr, nullptr};
}

// Every field, once; operations point into this table.
struct FIELDS {
  // The pointer to member is not tied to one message: the same description reads or writes this
  // member in whichever PROTO_MESSAGE it is applied to.
  PROTO_FIELD Citizen = IntField("citizen", &M::Citizen);
  PROTO_FIELD Password = TextField("password", &M::Password);
  PROTO_FIELD Privilege = IntField("privilege", &M::Privilege);
  PROTO_FIELD PrivilegePassword = TextField("privilege_password", &M::PrivilegePassword);
  PROTO_FIELD Name = TextField("name", &M::Name);
  PROTO_FIELD Application = TextField("application", &M::Application);
  PROTO_FIELD Bot = BoolField("bot", &M::Bot);
  PROTO_FIELD Session = IntField("session", &M::Session);
  PROTO_FIELD World = TextField("world", &M::World);
  PROTO_FIELD Global = BoolField("global", &M::Global);
  PROTO_FIELD Caretaker = BoolField("caretaker", &M::Caretaker);
  PROTO_FIELD Size = IntField("size", &M::Size);
  PROTO_FIELD X = IntField("x", &M::X);
  PROTO_FIELD Y = IntField("y", &M::Y);
  PROTO_FIELD Z = IntField("z", &M::Z);
  PROTO_FIELD Yaw = IntField("yaw", &M::Yaw);
  PROTO_FIELD Message = TextField("message", &M::Message);
  PROTO_FIELD Whisper = BoolField("whisper", &M::Whisper);
  PROTO_FIELD Red = IntField("red", &M::Red);
  PROTO_FIELD Green = IntField("green", &M::Green);
  PROTO_FIELD Blue = IntField("blue", &M::Blue);
  PROTO_FIELD Bold = BoolField("bold", &M::Bold);
  PROTO_FIELD Italics = BoolField("italics", &M::Italics);
  PROTO_FIELD Url = TextField("url", &M::Url);
  PROTO_FIELD Target = TextField("target", &M::Target);
  PROTO_FIELD Sound = TextField("sound", &M::Sound);
  PROTO_FIELD CellX = IntField("cell_x", &M::CellX);
  PROTO_FIELD CellZ = IntField("cell_z", &M::CellZ);
  PROTO_FIELD MaxX = IntField("max_x", &M::MaxX);
  PROTO_FIELD MaxZ = IntField("max_z", &M::MaxZ);
  PROTO_FIELD Combine = BoolField("combine", &M::Combine);
  PROTO_FIELD All = BoolField("all", &M::All);
  PROTO_FIELD Texture = IntField("texture", &M::Texture);
  PROTO_FIELD Height = IntField("height", &M::Height);
  PROTO_FIELD Heights = ListField("heights", PROTO_FT_HEIGHTS);
  PROTO_FIELD Right = IntField("right", &M::Right);
  PROTO_FIELD Granted = BoolField("granted", &M::Granted);
  PROTO_FIELD Duration = IntField("duration", &M::Duration);
  PROTO_FIELD Object = ListField("object", PROTO_FT_OBJECT);
  PROTO_FIELD Avatar = ListField("avatar", PROTO_FT_AVATAR);
  PROTO_FIELD Objects = ListField("objects", PROTO_FT_OBJECTS);
  PROTO_FIELD Avatars = ListField("avatars", PROTO_FT_AVATARS);
  PROTO_FIELD Corners = ListField("corners", PROTO_FT_CORNERS);
  PROTO_FIELD Received = ListField("received", PROTO_FT_RECEIVED);
  PROTO_FIELD Stats = ListField("stats", PROTO_FT_STATS);
  // Written out in full because TextField would set the wrong type: the member is a string reached
  // through Text, but its raw bytes travel as base64.
  PROTO_FIELD Png = {"png", PROTO_FT_BASE64, nullptr, nullptr, &M::Png};
  PROTO_FIELD Spec = TextField("spec", &M::Spec);
  PROTO_FIELD Request = TextField("request", &M::Request);
  PROTO_FIELD Count = IntField("count", &M::Count);
  PROTO_FIELD Rc = IntField("rc", &M::Rc);
};

// Ops holds addresses of members of F, so a TABLE must stay where it was built; the operations of
// a copy would still point into the first object. F is declared before Ops and is therefore
// complete when the constructor body takes those addresses.
struct TABLE {
  FIELDS F;
  std::vector<PROTO_OP_INFO> Ops;

  // Stores the entry at the index of its code, so the order of the calls does not matter and a
  // second call for the same code replaces the first. A code that is skipped below the highest one
  // keeps the empty entry made by resize, with a null Name.
  void Add(PROTO_OP op, const char *name, bool event, std::vector<const PROTO_FIELD *> fields,
           std::vector<const PROTO_FIELD *> reply) {
    // Grows just far enough for the index: code 5 on an empty table makes six entries, 0 to 5.
    if (Ops.size() <= static_cast<size_t>(op)) Ops.resize(op + 1);
    Ops[op] = {name, event, std::move(fields), std::move(reply)};
  }

  TABLE() {
    const FIELDS &f = F;
    const std::vector<const PROTO_FIELD *> none;
    // Shared by the console_message request and the event of the same name, so a field added here
    // appears in both.
    const std::vector<const PROTO_FIELD *> console = {&f.Session, &f.Message, &f.Red, &f.Green,
                                                      &f.Blue, &f.Bold, &f.Italics};
    // The value for no operation has an entry too, so a lookup by code gives a description with
    // the name "error", and that name is found among the requests.
    Add(PROTO_OP_NONE, "error", false, none, none);
    Add(PROTO_OP_LOGIN, "login", false,
        {&f.Citizen, &f.Password, &f.Name, &f.Application, &f.Bot, &f.Privilege,
         &f.PrivilegePassword},
        {&f.Session});
    Add(PROTO_OP_ENTER, "enter", false, {&f.World, &f.Global, &f.X, &f.Y, &f.Z, &f.Yaw}, none);
    Add(PROTO_OP_MOVE, "move", false, {&f.X, &f.Y, &f.Z, &f.Yaw}, none);
    Add(PROTO_OP_SAY, "say", false, {&f.Message}, none);
    Add(PROTO_OP_WHISPER, "whisper", false, {&f.Session, &f.Message}, none);
    Add(PROTO_OP_CONSOLE_MESSAGE, "console_message", false, console, none);
    Add(PROTO_OP_URL_SEND, "url_send", false, {&f.Session, &f.Url, &f.Target}, none);
    Add(PROTO_OP_NOISE, "noise", false, {&f.Session, &f.Sound}, none);
    // Loading and changing list the object in the reply as well; deleting, clicking and selecting
    // send it one way and add no reply fields.
    Add(PROTO_OP_OBJECT_LOAD, "object_load", false, {&f.Object}, {&f.Object});
    Add(PROTO_OP_OBJECT_CHANGE, "object_change", false, {&f.Object}, {&f.Object});
    Add(PROTO_OP_OBJECT_DELETE, "object_delete", false, {&f.Object}, none);
    Add(PROTO_OP_OBJECT_CLICK, "object_click", false, {&f.Object}, none);
    Add(PROTO_OP_OBJECT_SELECT, "object_select", false, {&f.Object}, none);
    Add(PROTO_OP_CELL_NEXT, "cell_next", false, {&f.CellX, &f.CellZ, &f.Combine}, none);
    Add(PROTO_OP_TERRAIN_SET, "terrain_set", false, {&f.CellX, &f.CellZ, &f.Texture, &f.Heights},
        none);
    Add(PROTO_OP_WORLD_EJECT, "world_eject", false, {&f.Session, &f.Duration}, none);
    Add(PROTO_OP_HAS_WORLD_RIGHT, "has_world_right", false, {&f.Citizen, &f.Right}, {&f.Granted});
    // The one Name member serves both directions: the request carries a name and the reply a name
    // beside the citizen number.
    Add(PROTO_OP_CITIZEN_BY_NAME, "citizen_by_name", false, {&f.Name}, {&f.Citizen, &f.Name});
    Add(PROTO_OP_INSPECT_TERRAIN, "inspect_terrain", false, {&f.World, &f.CellX, &f.CellZ},
        {&f.Height, &f.Texture});
    Add(PROTO_OP_INSPECT_TERRAIN_AREA, "inspect_terrain_area", false,
        {&f.World, &f.CellX, &f.CellZ, &f.MaxX, &f.MaxZ}, {&f.Corners});
    Add(PROTO_OP_INSPECT_OBJECTS, "inspect_objects", false, {&f.World, &f.CellX, &f.CellZ, &f.All},
        {&f.Objects});
    Add(PROTO_OP_INSPECT_AVATARS, "inspect_avatars", false, {&f.World}, {&f.Avatars});
    Add(PROTO_OP_INSPECT_RECEIVED, "inspect_received", false, {&f.World, &f.Session, &f.Name},
        {&f.Received, &f.Count});
    Add(PROTO_OP_INSPECT_STATS, "inspect_stats", false, {&f.World}, {&f.Stats});
    Add(PROTO_OP_INSPECT_RENDER, "inspect_render", false, {&f.World}, {&f.Png});
    Add(PROTO_OP_FAULT_SET, "fault_set", false, {&f.Spec}, none);
    Add(PROTO_OP_FAULT_FAIL_NEXT, "fault_fail_next", false, {&f.Request, &f.Count, &f.Rc}, none);
    Add(PROTO_OP_FAULT_DISCONNECT, "fault_disconnect", false, {&f.Session}, none);

    // From here on the entries are events, with the flag true and no reply fields. Names such as
    // "noise", "object_click" and "console_message" stand in both halves, so a name identifies an
    // entry only together with the flag.
    Add(PROTO_EV_AVATAR_ADD, "avatar_add", true, {&f.Avatar}, none);
    Add(PROTO_EV_AVATAR_CHANGE, "avatar_change", true, {&f.Avatar}, none);
    Add(PROTO_EV_AVATAR_DELETE, "avatar_delete", true, {&f.Avatar}, none);
    Add(PROTO_EV_CELL_BEGIN, "cell_begin", true, {&f.CellX, &f.CellZ}, none);
    Add(PROTO_EV_CELL_OBJECT, "cell_object", true, {&f.Object}, none);
    Add(PROTO_EV_CELL_END, "cell_end", true, {&f.CellX, &f.CellZ}, none);
    // Whispers use this entry too and are told apart by the whisper field, so a client that
    // ignores the field would show them as open chat.
    Add(PROTO_EV_CHAT, "chat", true, {&f.Session, &f.Name, &f.Message, &f.Whisper}, none);
    Add(PROTO_EV_OBJECT_ADD, "object_add", true, {&f.Session, &f.Object}, none);
    Add(PROTO_EV_OBJECT_DELETE, "object_delete", true, {&f.Session, &f.Object}, none);
    Add(PROTO_EV_OBJECT_CLICK, "object_click", true, {&f.Session, &f.Name, &f.Object}, none);
    Add(PROTO_EV_OBJECT_SELECT, "object_select", true, {&f.Session, &f.Name, &f.Object}, none);
    Add(PROTO_EV_WORLD_ATTRIBUTES, "world_attributes", true, {&f.World, &f.Caretaker, &f.Size},
        none);
    Add(PROTO_EV_CONSOLE_MESSAGE, "console_message", true, console, none);
    Add(PROTO_EV_URL, "url", true, {&f.Session, &f.Url, &f.Target}, none);
    Add(PROTO_EV_NOISE, "noise", true, {&f.Session, &f.Sound}, none);
    Add(PROTO_EV_EJECTED, "ejected", true, {&f.Session, &f.Duration}, none);
  }
};

// The local static is built on first use, and C++ runs that construction once even when threads
// arrive together. It also means a caller during the start-up of another source file finds a
// finished table.
const TABLE &Table() {
  static const TABLE table;
  return table;
}

}  // namespace

// Indexes the table directly by code. A code below zero or past the last entry gives null, so
// callers have to check. The result points into the shared table and is not the caller's to free.
const PROTO_OP_INFO *ProtocolTableOp(PROTO_OP op) {
  const TABLE &table = Table();
  if (op < 0 || static_cast<size_t>(op) >= table.Ops.size()) return nullptr;
  return &table.Ops[op];
}

// Searches from the lowest code up for an entry whose name and event flag both match; the
// comparison is exact, including case. Entries without a name are passed over, since comparing a
// string with a null pointer is undefined. An unknown name gives PROTO_OP_COUNT, which has to be
// tested for before the result is used as an operation.
PROTO_OP ProtocolTableFind(const std::string &name, bool event) {
  const TABLE &table = Table();
  for (size_t i = 0; i < table.Ops.size(); i++) {
    const PROTO_OP_INFO &info = table.Ops[i];
    if (info.Name != nullptr && info.Event == event && name == info.Name) {
      return static_cast<PROTO_OP>(i);
    }
  }
  return PROTO_OP_COUNT;
}

// The reason code is itself the index, so the names must stand in the order of the VW_RC_ values.
// A code outside the range gives a fixed text rather than null, so the result can go straight into
// a message.
const char *ProtocolReasonName(int rc) {
  static const char *const kNames[] = {
      "success",           "not initialized", "no instance",   "connection failed",
      "not connected",     "timeout",         "not logged in", "not in world",
      "unknown citizen",   "wrong password",  "no such world", "no such object",
      "not allowed",       "invalid argument", "refused",      "barred",
      "version mismatch",  "no such session"};
  // Stops the build when the number of names and the highest code no longer agree. It checks the
  // count only: two swapped names would still compile.
  static_assert(sizeof kNames / sizeof kNames[0] == VW_RC_NO_SUCH_SESSION + 1,
                "a name for every reason code");
  if (rc < 0 || rc > VW_RC_NO_SUCH_SESSION) return "unknown reason";
  return kNames[rc];
}
