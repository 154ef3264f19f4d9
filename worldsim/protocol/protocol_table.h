// protocol_table.h - which fields each operation carries on the wire (internal to the protocol).
//
// Contract: one process-wide constant table, owned here, describes every message field (wire name,
// JSON type, the PROTO_MESSAGE member) and every operation (wire name, request or event, the
// fields of its request or event and of its reply). The codec walks it; nothing else changes it.
#ifndef WORLDSIM_PROTOCOL_PROTOCOL_TABLE_H
#define WORLDSIM_PROTOCOL_PROTOCOL_TABLE_H

#include <vector>

#include "worldsim/protocol/protocol.h"

enum PROTO_FIELD_TYPE {
  PROTO_FT_INT,       // int32 member
  PROTO_FT_BOOL,      // bool member
  PROTO_FT_TEXT,      // std::string member
  PROTO_FT_BASE64,    // std::string member of raw bytes, base64 on the wire
  PROTO_FT_HEIGHTS,   // Heights
  PROTO_FT_OBJECT,    // Object
  PROTO_FT_AVATAR,    // Avatar
  PROTO_FT_OBJECTS,   // Objects
  PROTO_FT_AVATARS,   // Avatars
  PROTO_FT_CORNERS,   // Corners
  PROTO_FT_RECEIVED,  // Received
  PROTO_FT_STATS      // Stats
};

struct PROTO_FIELD {
  const char *Name;
  PROTO_FIELD_TYPE Type;
  int32_t PROTO_MESSAGE::*Int;
  bool PROTO_MESSAGE::*Bool;
  std::string PROTO_MESSAGE::*Text;
};

struct PROTO_OP_INFO {
  const char *Name;
  bool Event;
  std::vector<const PROTO_FIELD *> Fields;       // of the request or the event
  std::vector<const PROTO_FIELD *> ReplyFields;  // of the reply, beyond id, rc and error
};

// The description of op (PROTO_OP_NONE .. PROTO_OP_COUNT - 1); null beyond.
const PROTO_OP_INFO *ProtocolTableOp(PROTO_OP op);
// The operation of a wire name among requests (event false) or events (event true).
PROTO_OP ProtocolTableFind(const std::string &name, bool event);

#endif  // WORLDSIM_PROTOCOL_PROTOCOL_TABLE_H
