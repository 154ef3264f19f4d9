// protocol.h - the world server's wire protocol: newline-delimited JSON (docs/protocol.md).
//
// Contract: this module owns the mapping between PROTO_MESSAGE records and protocol lines, and
// the line framing of a byte stream. It does no I/O and keeps no state beyond the records it is
// given. ProtocolMessageDecode never trusts its input: malformed JSON, unknown operations, wrong
// field types and out-of-range numbers yield a PROTO_RC code and an error text naming the problem,
// never an exception. ProtocolMessageEncode always yields one line ending in "\n". Fields a message
// does not carry are left at their defaults (0, false, empty). Objects and avatars are the world
// model's records, their fields listed once in worldsim/core/world_fields.h. Shared by the world
// server, the SDK over TCP and the user client.
#ifndef WORLDSIM_PROTOCOL_PROTOCOL_H
#define WORLDSIM_PROTOCOL_PROTOCOL_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "worldsim/core/world.h"

// Longest request line the server accepts, and the default for any reader (bytes, newline excluded).
constexpr size_t PROTO_MAX_REQUEST_LINE = 64 * 1024;
// Longest line a client accepts from the server (inspection replies can list a whole world).
constexpr size_t PROTO_MAX_REPLY_LINE = 64 * 1024 * 1024;

enum PROTO_KIND { PROTO_KIND_REQUEST = 0, PROTO_KIND_REPLY = 1, PROTO_KIND_EVENT = 2 };

// Operations. Requests and their replies share one value; events have their own values.
// The wire name of each is given beside it.
enum PROTO_OP {
  PROTO_OP_NONE = 0,                // "error": reply to a line that could not be decoded
  // Session and world (the SDK's requests).
  PROTO_OP_LOGIN,                   // "login"
  PROTO_OP_ENTER,                   // "enter"
  PROTO_OP_MOVE,                    // "move"
  PROTO_OP_SAY,                     // "say"
  PROTO_OP_WHISPER,                 // "whisper"
  PROTO_OP_CONSOLE_MESSAGE,         // "console_message"
  PROTO_OP_URL_SEND,                // "url_send"
  PROTO_OP_NOISE,                   // "noise"
  PROTO_OP_OBJECT_LOAD,             // "object_load"
  PROTO_OP_OBJECT_CHANGE,           // "object_change"
  PROTO_OP_OBJECT_DELETE,           // "object_delete"
  PROTO_OP_OBJECT_CLICK,            // "object_click"
  PROTO_OP_OBJECT_SELECT,           // "object_select"
  PROTO_OP_CELL_NEXT,               // "cell_next"
  PROTO_OP_TERRAIN_SET,             // "terrain_set"
  PROTO_OP_WORLD_EJECT,             // "world_eject"
  PROTO_OP_HAS_WORLD_RIGHT,         // "has_world_right"
  PROTO_OP_CITIZEN_BY_NAME,         // "citizen_by_name"
  // Inspection.
  PROTO_OP_INSPECT_TERRAIN,         // "inspect_terrain"
  PROTO_OP_INSPECT_TERRAIN_AREA,    // "inspect_terrain_area"
  PROTO_OP_INSPECT_OBJECTS,         // "inspect_objects"
  PROTO_OP_INSPECT_AVATARS,         // "inspect_avatars"
  PROTO_OP_INSPECT_RECEIVED,        // "inspect_received"
  PROTO_OP_INSPECT_STATS,           // "inspect_stats"
  PROTO_OP_INSPECT_RENDER,          // "inspect_render"
  // Fault controls.
  PROTO_OP_FAULT_SET,               // "fault_set"
  PROTO_OP_FAULT_FAIL_NEXT,         // "fault_fail_next"
  PROTO_OP_FAULT_DISCONNECT,        // "fault_disconnect"
  // Events (server to client).
  PROTO_EV_AVATAR_ADD,              // "avatar_add"
  PROTO_EV_AVATAR_CHANGE,           // "avatar_change"
  PROTO_EV_AVATAR_DELETE,           // "avatar_delete"
  PROTO_EV_CELL_BEGIN,              // "cell_begin"
  PROTO_EV_CELL_OBJECT,             // "cell_object"
  PROTO_EV_CELL_END,                // "cell_end"
  PROTO_EV_CHAT,                    // "chat"
  PROTO_EV_OBJECT_ADD,              // "object_add"
  PROTO_EV_OBJECT_DELETE,           // "object_delete"
  PROTO_EV_OBJECT_CLICK,            // "object_click"
  PROTO_EV_OBJECT_SELECT,           // "object_select"
  PROTO_EV_WORLD_ATTRIBUTES,        // "world_attributes"
  PROTO_EV_CONSOLE_MESSAGE,         // "console_message"
  PROTO_EV_URL,                     // "url"
  PROTO_EV_NOISE,                   // "noise"
  PROTO_EV_EJECTED,                 // "ejected"
  PROTO_OP_COUNT
};

// Decoding results.
enum PROTO_RC {
  PROTO_OK = 0,
  PROTO_ERR_JSON,          // not valid JSON (or not UTF-8)
  PROTO_ERR_NOT_OBJECT,    // valid JSON but not an object
  PROTO_ERR_KIND,          // none (or more than one) of "op", "reply", "event"
  PROTO_ERR_UNKNOWN_OP,    // the operation or event name is not known
  PROTO_ERR_FIELD_TYPE,    // a field has the wrong JSON type
  PROTO_ERR_FIELD_RANGE,   // a number does not fit its field (32-bit signed unless said otherwise)
  PROTO_ERR_LINE_TOO_LONG, // the framing dropped a line over the limit
  PROTO_NEED_MORE          // the framing holds no complete line yet
};

// An object on the wire: the world's record (fields in worldsim/core/world_fields.h) with the
// cell it stands in, which the server derives from the position and a client never sets.
struct PROTO_OBJECT : WORLD_OBJECT {
  int32_t CellX = 0;        // 224, 225: floor(x / 1000), floor(z / 1000)
  int32_t CellZ = 0;
};

// An avatar on the wire is the world's record; only its listed fields travel.
using PROTO_AVATAR = WORLD_AVATAR;

struct PROTO_CORNER {
  int32_t CellX = 0;
  int32_t CellZ = 0;
  int32_t Height = 0;       // centimetres
  int32_t Texture = 0;      // texture word
};

// One thing an avatar's client received: a console message, whisper, chat line, URL or noise.
struct PROTO_RECEIVED {
  std::string Kind;         // "console_message", "whisper", "chat", "url", "noise", "ejected"
  int32_t From = 0;         // sending session
  std::string Text;         // message text, URL or sound name
  std::string Target;       // URL target ("url" only)
  int32_t Red = 0, Green = 0, Blue = 0;  // console colour ("console_message" only)
  bool Bold = false, Italics = false;
};

// One record for every message; each operation carries the fields docs/protocol.md lists for it.
struct PROTO_MESSAGE {
  PROTO_KIND Kind = PROTO_KIND_REQUEST;
  PROTO_OP Op = PROTO_OP_NONE;
  int32_t Id = 0;           // request number chosen by the client, echoed in the reply
  int32_t Rc = 0;           // reply: reason code of vw_sdk.h
  std::string Error;        // reply: what went wrong, when Rc is not 0

  // Login and identity.
  int32_t Citizen = 0;
  std::string Password;
  int32_t Privilege = 0;
  std::string PrivilegePassword;
  std::string Name;
  std::string Application;
  bool Bot = false;
  int32_t Session = 0;

  // World and position.
  std::string World;
  bool Global = false;
  bool Caretaker = false;
  int32_t Size = 0;
  int32_t X = 0, Y = 0, Z = 0, Yaw = 0;

  // Speech, console, URL, sound.
  std::string Message;
  bool Whisper = false;
  int32_t Red = 0, Green = 0, Blue = 0;
  bool Bold = false, Italics = false;
  std::string Url;
  std::string Target;
  std::string Sound;

  // Cells and terrain (cell numbers; MaxX/MaxZ close an inclusive area).
  int32_t CellX = 0, CellZ = 0;
  int32_t MaxX = 0, MaxZ = 0;
  bool Combine = false;
  bool All = false;         // inspect_objects: the whole world instead of one cell
  int32_t Texture = 0;
  int32_t Height = 0;
  std::vector<int32_t> Heights;

  // Rights and ejection.
  int32_t Right = 0;
  bool Granted = false;
  int32_t Duration = 0;

  // Objects and avatars.
  PROTO_OBJECT Object;
  PROTO_AVATAR Avatar;

  // Inspection answers.
  std::vector<PROTO_OBJECT> Objects;
  std::vector<PROTO_AVATAR> Avatars;
  std::vector<PROTO_CORNER> Corners;
  std::vector<PROTO_RECEIVED> Received;
  std::vector<std::pair<std::string, int64_t>> Stats;  // name, value; in the server's order
  std::string Png;          // raw PNG bytes; base64 on the wire

  // Fault controls.
  std::string Spec;         // fault_set: a fault spec, as for --fault
  std::string Request;      // fault_fail_next: wire name of the request to fail
  int32_t Count = 0;
};

// Splits a byte stream into lines. Lines over Limit bytes are dropped whole and reported once.
// Memory stays within Limit plus the bytes of one Feed, provided Next is called until it returns
// PROTO_NEED_MORE after every Feed.
struct PROTO_LINE_READER {
  size_t Limit = PROTO_MAX_REQUEST_LINE;
  std::string Buffer;       // received bytes; those before Start are already returned
  size_t Start = 0;         // where the next line begins in Buffer
  size_t Scanned = 0;       // Buffer is known to hold no newline between Start and Scanned
  bool Discarding = false;  // inside an over-long line, waiting for its newline
};

// Copies a console message's colour and style (the same five fields in the wire records and the
// world model's WORLD_MESSAGE, either way).
template <typename From, typename To>
void ProtocolConsoleStyleCopy(const From &from, To *to) {
  to->Red = from.Red;
  to->Green = from.Green;
  to->Blue = from.Blue;
  to->Bold = from.Bold;
  to->Italics = from.Italics;
}

// The words of a reason code ("not allowed" for 12); "unknown reason" for a code vw_sdk.h does not
// have, so a client can always show a code with its words.
const char *ProtocolReasonName(int rc);

// Wire name of an operation or event ("login", "object_add", ...); "" for PROTO_OP_COUNT and beyond.
const char *ProtocolOpName(PROTO_OP op);
// The request operation of a wire name; PROTO_OP_NONE when it names none (used by fault_fail_next).
PROTO_OP ProtocolRequestFind(const std::string &name);
// The kind a message of this operation has when sent as a request or event (replies share the op).
bool ProtocolOpIsEvent(PROTO_OP op);

// One line (with its "\n") for the message. Invalid UTF-8 in texts is replaced, never an error.
std::string ProtocolMessageEncode(const PROTO_MESSAGE &message);

// Decodes one line (without or with its trailing "\n"). On failure *message holds what could be
// read (at least Kind and Id when they were readable), and *error says what was wrong.
PROTO_RC ProtocolMessageDecode(const std::string &line, PROTO_MESSAGE *message, std::string *error);

// Convenience: a reply to request with the given code (and error text when rc is not 0).
PROTO_MESSAGE ProtocolReplyMake(const PROTO_MESSAGE &request, int rc, const std::string &error);

// Events and the world's records of them, both ways (protocol_world.cpp). ToWorld gives the
// event an SDK hands its handlers; false for replies, requests and the events an SDK has none for
// (console messages, URLs, noises and ejections go to avatar clients only). FromWorld gives the
// line the server sends a session; false for kinds that do not go on the wire.
bool ProtocolEventToWorld(const PROTO_MESSAGE &message, WORLD_EVENT *event);
bool ProtocolEventFromWorld(const WORLD_EVENT &event, PROTO_MESSAGE *message);
// The wire's object for a world record: the record and the cell its position lies in.
PROTO_OBJECT ProtocolObjectFromWorld(const WORLD_OBJECT &object);

// Framing. Feed appends received bytes; Next takes the next complete line (without "\n") and
// returns PROTO_OK, PROTO_ERR_LINE_TOO_LONG once per dropped line, or PROTO_NEED_MORE when no
// complete line is buffered yet. A trailing "\r" is removed, so "\r\n" ends a line too.
void ProtocolLineReaderFeed(PROTO_LINE_READER *reader, const char *data, size_t length);
PROTO_RC ProtocolLineReaderNext(PROTO_LINE_READER *reader, std::string *line);

// Base64 (PNG payloads) and hex (object data), exposed for clients and tests.
std::string ProtocolBase64Encode(const std::string &bytes);
bool ProtocolBase64Decode(const std::string &text, std::string *bytes);
std::string ProtocolHexEncode(const std::string &bytes);
bool ProtocolHexDecode(const std::string &text, std::string *bytes);

#endif  // WORLDSIM_PROTOCOL_PROTOCOL_H
