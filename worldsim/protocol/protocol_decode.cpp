// protocol_decode.cpp - one JSON line to PROTO_MESSAGE, walking the operation table.
//
// Every type is checked before a value is read, so no nlohmann accessor can throw, and parsing
// runs with exceptions off.
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "worldsim/core/world_fields.h"
#include "worldsim/protocol/protocol.h"
#include "worldsim/protocol/protocol_table.h"

namespace {

using json = nlohmann::ordered_json;  // keeps the order of "stats"

// Each reader returns false after filling *error.

struct READER {
  std::string *Error;
  // Holds the code of the failure, since the readers themselves return only true or false.
  // ProtocolMessageDecode returns it after a reader has failed.
  PROTO_RC Rc = PROTO_OK;

  // Returns false in every case, so a reader can end with it directly and its callers stop through
  // && or an early return. Error and Rc then describe the first failure, because nothing is read
  // after it.
  bool Fail(PROTO_RC rc, const std::string &where, const char *what) {
    Rc = rc;
    *Error = "field '" + where + "': " + what;
    return false;
  }

  // Accepts JSON integers only: 3.0 is held as a float and fails the type check, and so does a
  // whole number too large for 64 bits. Both bounds are inclusive, and *out is left alone on
  // failure.
  bool Int64(const json &j, const std::string &where, int64_t low, int64_t high, int64_t *out) {
    if (!j.is_number_integer()) return Fail(PROTO_ERR_FIELD_TYPE, where, "expected an integer");
    if (j.is_number_unsigned()) {
      uint64_t u = j.get<uint64_t>();
      // nlohmann keeps a parsed integer without a minus sign as unsigned, and it may exceed the
      // int64_t range, so it is compared as uint64_t before the cast. When Int calls, high is
      // 2147483647, so 2147483648 fails here. Testing the upper bound is enough because the
      // callers pass a negative low.
      if (u > static_cast<uint64_t>(high)) return Fail(PROTO_ERR_FIELD_RANGE, where, "out of range");
      *out = static_cast<int64_t>(u);
      return true;
    }
    int64_t v = j.get<int64_t>();
    if (v < low || v > high) return Fail(PROTO_ERR_FIELD_RANGE, where, "out of range");
    *out = v;
    return true;
  }

  bool Int(const json &j, const std::string &where, int32_t *out) {
    // The range is settled on a 64-bit value before narrowing; reading 32 bits directly could turn
    // a large number into a plausible wrong one.
    int64_t v = 0;
    if (!Int64(j, where, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(),
               &v)) {
      return false;
    }
    *out = static_cast<int32_t>(v);
    return true;
  }

  bool Bool(const json &j, const std::string &where, bool *out) {
    if (!j.is_boolean()) return Fail(PROTO_ERR_FIELD_TYPE, where, "expected true or false");
    *out = j.get<bool>();
    return true;
  }

  bool Text(const json &j, const std::string &where, std::string *out) {
    if (!j.is_string()) return Fail(PROTO_ERR_FIELD_TYPE, where, "expected a text");
    *out = j.get_ref<const std::string &>();
    return true;
  }

  // Reads member `key` of object j when present; absent members keep their defaults.
  template <class T, class F>
  bool Member(const json &j, const std::string &where, const char *key, T *out, F read) {
    // A member that is present but null does not count as absent: it reaches the reader and fails
    // the type check there.
    auto it = j.find(key);
    if (it == j.end()) return true;
    return (this->*read)(*it, where + "." + key, out);
  }

  // Must run before Member, because find on a value that is not an object returns end; a number in
  // place of a record would then pass as a record with all its members absent.
  bool IsObject(const json &j, const std::string &where) {
    if (!j.is_object()) return Fail(PROTO_ERR_FIELD_TYPE, where, "expected an object");
    return true;
  }

  // One field of a world record, as world_fields.h lists it, when the object j has it.
  template <typename R>
  bool Member(const json &j, const std::string &where, const WORLD_FIELD<R> &f, R *record) {
    auto it = j.find(f.Name);
    if (it == j.end()) return true;
    const std::string at = where + "." + f.Name;
    switch (f.Kind) {
      case WORLD_FIELD_INT: return Int(*it, at, &(record->*f.Int));
      case WORLD_FIELD_TEXT: return Text(*it, at, &(record->*f.Text));
      // Binary data travels as hexadecimal text. A DATA field uses the same member pointer as a
      // TEXT field, so the digits go to a local first and only the decoder writes to the record.
      case WORLD_FIELD_DATA: {
        std::string hex;
        if (!Text(*it, at, &hex)) return false;
        if (!ProtocolHexDecode(hex, &(record->*f.Text))) {
          return Fail(PROTO_ERR_FIELD_TYPE, at, "expected hexadecimal digits");
        }
        return true;
      }
    }
    // Reached only when Kind matches no case above, so a kind added without a case fails the
    // decode instead of leaving the member silently unset.
    return Fail(PROTO_ERR_FIELD_TYPE, at, "unknown field kind");
  }

  bool Object(const json &j, const std::string &where, PROTO_OBJECT *o) {
    // The cell is read by name, apart from the field table, just as WRITER::Object writes it; a
    // change to these two keys must be made in both places.
    if (!IsObject(j, where) || !Member(j, where, "cell_x", &o->CellX, &READER::Int) ||
        !Member(j, where, "cell_z", &o->CellZ, &READER::Int)) {
      return false;
    }
    for (const WORLD_FIELD<WORLD_OBJECT> &f : kWorldObjectFields) {
      // The template argument is spelled out because o points to a PROTO_OBJECT: deducing R from
      // it would clash with the WORLD_OBJECT of the field.
      if (!Member<WORLD_OBJECT>(j, where, f, o)) return false;
    }
    return true;
  }

  bool Avatar(const json &j, const std::string &where, PROTO_AVATAR *a) {
    if (!IsObject(j, where)) return false;
    for (const WORLD_FIELD<WORLD_AVATAR> &f : kWorldAvatarFields) {
      if (!Member(j, where, f, a)) return false;
    }
    return true;
  }

  bool Corner(const json &j, const std::string &where, PROTO_CORNER *c) {
    return IsObject(j, where) && Member(j, where, "cell_x", &c->CellX, &READER::Int) &&
           Member(j, where, "cell_z", &c->CellZ, &READER::Int) &&
           Member(j, where, "height", &c->Height, &READER::Int) &&
           Member(j, where, "texture", &c->Texture, &READER::Int);
  }

  // Reads the optional members whatever the kind is. The encoder writes target and the colours
  // only for certain kinds, so their absence is normal and leaves the defaults.
  bool Received(const json &j, const std::string &where, PROTO_RECEIVED *r) {
    return IsObject(j, where) && Member(j, where, "kind", &r->Kind, &READER::Text) &&
           Member(j, where, "from", &r->From, &READER::Int) &&
           Member(j, where, "text", &r->Text, &READER::Text) &&
           Member(j, where, "target", &r->Target, &READER::Text) &&
           Member(j, where, "red", &r->Red, &READER::Int) &&
           Member(j, where, "green", &r->Green, &READER::Int) &&
           Member(j, where, "blue", &r->Blue, &READER::Int) &&
           Member(j, where, "bold", &r->Bold, &READER::Bool) &&
           Member(j, where, "italics", &r->Italics, &READER::Bool);
  }

  // Extends the path with a zero-based index: a bad height in the third corner is reported as the
  // field's name followed by [2].height. An empty array is valid and gives an empty vector.
  template <class T>
  bool List(const json &j, const std::string &where, std::vector<T> *out,
            bool (READER::*read)(const json &, const std::string &, T *)) {
    if (!j.is_array()) return Fail(PROTO_ERR_FIELD_TYPE, where, "expected a list");
    out->clear();
    out->reserve(j.size());
    for (size_t i = 0; i < j.size(); i++) {
      // The element is created first so that absent members have defaults, then filled in place.
      // The pointer from back() is used only until the next emplace_back, so growth of the vector
      // cannot leave it dangling.
      out->emplace_back();
      if (!(this->*read)(j[i], where + "[" + std::to_string(i) + "]", &out->back())) return false;
    }
    return true;
  }

  // Takes whatever keys the object has instead of a fixed set. The limits are those of int64_t
  // itself, so the range check can only fail for values above 9223372036854775807.
  bool Stats(const json &j, const std::string &where, PROTO_MESSAGE *m) {
    if (!IsObject(j, where)) return false;
    m->Stats.clear();
    for (auto it = j.begin(); it != j.end(); ++it) {
      int64_t v = 0;
      if (!Int64(it.value(), where + "." + it.key(), std::numeric_limits<int64_t>::min(),
                 std::numeric_limits<int64_t>::max(), &v)) {
        return false;
      }
      m->Stats.emplace_back(it.key(), v);
    }
    return true;
  }

  bool Field(const PROTO_FIELD &field, const json &j, PROTO_MESSAGE *m) {
    const std::string where = field.Name;
    switch (field.Type) {
      case PROTO_FT_INT: return Int(j, where, &(m->*field.Int));
      case PROTO_FT_BOOL: return Bool(j, where, &(m->*field.Bool));
      case PROTO_FT_TEXT: return Text(j, where, &(m->*field.Text));
      case PROTO_FT_BASE64: {
        std::string text;
        if (!Text(j, where, &text)) return false;
        if (!ProtocolBase64Decode(text, &(m->*field.Text))) {
          return Fail(PROTO_ERR_FIELD_TYPE, where, "expected base64");
        }
        return true;
      }
      case PROTO_FT_HEIGHTS: return List(j, where, &m->Heights, &READER::Int);
      case PROTO_FT_OBJECT: return Object(j, where, &m->Object);
      case PROTO_FT_AVATAR: return Avatar(j, where, &m->Avatar);
      case PROTO_FT_OBJECTS: return List(j, where, &m->Objects, &READER::Object);
      case PROTO_FT_AVATARS: return List(j, where, &m->Avatars, &READER::Avatar);
      case PROTO_FT_CORNERS: return List(j, where, &m->Corners, &READER::Corner);
      case PROTO_FT_RECEIVED: return List(j, where, &m->Received, &READER::Received);
      case PROTO_FT_STATS: return Stats(j, where, m);
    }
    return Fail(PROTO_ERR_FIELD_TYPE, where, "unknown field type");
  }

  bool Fields(const std::vector<const PROTO_FIELD *> &fields, const json &j, PROTO_MESSAGE *m) {
    // The table drives the loop, not the line: keys that the operation does not list are ignored,
    // and listed keys that are absent leave the message as it was.
    for (const PROTO_FIELD *field : fields) {
      auto it = j.find(field->Name);
      if (it != j.end() && !Field(*field, *it, m)) return false;
    }
    return true;
  }
};

}  // namespace

const char *ProtocolOpName(PROTO_OP op) {
  const PROTO_OP_INFO *info = ProtocolTableOp(op);
  return info != nullptr && info->Name != nullptr ? info->Name : "";
}

PROTO_OP ProtocolRequestFind(const std::string &name) {
  // An unknown name comes back from the table as PROTO_OP_COUNT and is turned into PROTO_OP_NONE,
  // so callers have a single value to test. ProtocolMessageDecode asks the table directly because
  // it must tell the two apart.
  PROTO_OP op = ProtocolTableFind(name, false);
  return op == PROTO_OP_COUNT ? PROTO_OP_NONE : op;
}

bool ProtocolOpIsEvent(PROTO_OP op) {
  const PROTO_OP_INFO *info = ProtocolTableOp(op);
  return info != nullptr && info->Event;
}

PROTO_RC ProtocolMessageDecode(const std::string &line, PROTO_MESSAGE *m, std::string *error) {
  *m = PROTO_MESSAGE();
  error->clear();
  // With exceptions off, a syntax error yields a discarded value, which has to be tested before j
  // is used.
  json j = json::parse(line, nullptr, false);
  if (j.is_discarded()) {
    *error = "not valid JSON";
    return PROTO_ERR_JSON;
  }
  if (!j.is_object()) {
    *error = "not a JSON object";
    return PROTO_ERR_NOT_OBJECT;
  }
  READER reader{error};
  // Read before the operation, so m->Id is already filled when a later step fails, for example on
  // an unknown operation name.
  auto idIt = j.find("id");
  if (idIt != j.end() && !reader.Int(*idIt, "id", &m->Id)) return reader.Rc;

  // The index into this array is cast to PROTO_KIND below, so the order must match that enum's
  // values: op is 0, reply 1 and event 2.
  static const char *const kKeys[] = {"op", "reply", "event"};
  int found = -1;
  for (int k = 0; k < 3; k++) {
    if (j.contains(kKeys[k])) {
      if (found >= 0) {
        *error = "more than one of \"op\", \"reply\" and \"event\"";
        return PROTO_ERR_KIND;
      }
      found = k;
    }
  }
  if (found < 0) {
    *error = "no \"op\", \"reply\" or \"event\"";
    return PROTO_ERR_KIND;
  }
  m->Kind = static_cast<PROTO_KIND>(found);
  std::string name;
  if (!reader.Text(j[kKeys[found]], kKeys[found], &name)) return reader.Rc;
  PROTO_OP op = ProtocolTableFind(name, m->Kind == PROTO_KIND_EVENT);
  // PROTO_OP_NONE is accepted for a reply alone; a request or an event must name a real operation.
  if (op == PROTO_OP_COUNT || (op == PROTO_OP_NONE && m->Kind != PROTO_KIND_REPLY)) {
    *error = "unknown " + std::string(kKeys[found]) + " \"" + name + "\"";
    return PROTO_ERR_UNKNOWN_OP;
  }
  m->Op = op;
  const PROTO_OP_INFO *info = ProtocolTableOp(op);
  if (m->Kind == PROTO_KIND_REPLY) {
    auto rcIt = j.find("rc");
    if (rcIt != j.end() && !reader.Int(*rcIt, "rc", &m->Rc)) return reader.Rc;
    auto errIt = j.find("error");
    if (errIt != j.end() && !reader.Text(*errIt, "error", &m->Error)) return reader.Rc;
    if (!reader.Fields(info->ReplyFields, j, m)) return reader.Rc;
  } else if (!reader.Fields(info->Fields, j, m)) {
    return reader.Rc;
  }
  return PROTO_OK;
}

// Copies the operation and the id so that the reply can be matched to its request. The error text
// is dropped when rc is 0, in line with the encoder, which writes it only for a nonzero rc.
PROTO_MESSAGE ProtocolReplyMake(const PROTO_MESSAGE &request, int rc, const std::string &error) {
  PROTO_MESSAGE reply;
  reply.Kind = PROTO_KIND_REPLY;
  reply.Op = request.Op;
  reply.Id = request.Id;
  reply.Rc = rc;
  if (rc != 0) reply.Error = error;
  return reply;
}
