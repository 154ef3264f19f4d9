// protocol_encode.cpp - PROTO_MESSAGE to one JSON line, written straight into the text.
//
// Every event the server relays passes through here once per receiving client, so the line is
// written directly rather than built as a JSON tree first. Texts are escaped as JSON requires;
// bytes that are not valid UTF-8 become U+FFFD, so the line always parses.
#include <charconv>

#include "worldsim/core/world_fields.h"
#include "worldsim/protocol/protocol.h"
#include "worldsim/protocol/protocol_table.h"

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not one.
size_t Utf8Length(const std::string &s, size_t i) {
  // The caller passes only bytes from 0x80 up; an ASCII byte would also give 0 here.
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t length;
  unsigned int low = 0x80, high = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;   // no overlong forms
    if (c == 0xED) high = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    // F0 8F BF BF would spell U+FFFF, which fits in three bytes, so after F0 the second byte must
    // start at 0x90.
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    // Bytes 80 to BF only continue a sequence, C0 and C1 could only begin overlong forms, and F5
    // and above lie beyond U+10FFFF.
    return 0;
  }
  // Checked before any further byte is read, so a sequence cut off at the end of the text counts
  // as invalid.
  if (i + length > s.size()) return 0;
  unsigned char second = static_cast<unsigned char>(s[i + 1]);
  if (second < low || second > high) return 0;
  for (size_t k = 2; k < length; k++) {
    unsigned char next = static_cast<unsigned char>(s[i + k]);
    if (next < 0x80 || next > 0xBF) return 0;
  }
  return length;
}

struct WRITER {
  std::string Out;
  // One flag serves all nesting levels. Open sets it for the new object and Close clears it, which
  // is right for the parent because the value just closed was one of its members.
  bool First = true;  // no member written yet in the innermost object

  void Open(char bracket) {
    Out += bracket;
    First = true;
  }
  void Close(char bracket) {
    Out += bracket;
    First = false;
  }
  // Writes the comma that separates this member from the previous one, so a value must follow
  // before the next Key. Nothing is escaped here; names that come from data have to go through
  // Text, as in Stats.
  void Key(const char *key) {
    if (!First) Out += ',';
    First = false;
    Out += '"';
    Out += key;  // keys are our own names: plain ASCII
    Out += "\":";
  }

  void Number(long long value) {
    // The longest value, -9223372036854775808, takes 20 characters. to_chars adds no terminating
    // zero, so the end pointer sets the length.
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    Out.append(digits, end);
  }
  void Bool(bool value) { Out += value ? "true" : "false"; }
  void Text(const std::string &s) {
    static const char kHex[] = "0123456789abcdef";
    Out += '"';
    for (size_t i = 0; i < s.size();) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      if (c >= 0x80) {
        size_t length = Utf8Length(s, i);
        // Only one byte is skipped, so decoding resumes at the very next one. For E2 82 41 the
        // third byte is no continuation: E2 and 82 each become U+FFFD and the 41 survives as A.
        if (length == 0) {
          Out += "\xEF\xBF\xBD";
          i++;
        } else {
          Out.append(s, i, length);
          i += length;
        }
        continue;
      }
      i++;
      switch (c) {
        case '"': Out += "\\\""; break;
        case '\\': Out += "\\\\"; break;
        case '\n': Out += "\\n"; break;
        case '\r': Out += "\\r"; break;
        case '\t': Out += "\\t"; break;
        case '\b': Out += "\\b"; break;
        case '\f': Out += "\\f"; break;
        default:
          if (c < 0x20) {
            Out += "\\u00";
            Out += kHex[c >> 4];
            Out += kHex[c & 15];
          } else {
            Out += static_cast<char>(c);
          }
      }
    }
    Out += '"';
  }

  void Int(const char *key, long long value) {
    Key(key);
    Number(value);
  }
  void Flag(const char *key, bool value) {
    Key(key);
    Bool(value);
  }
  void String(const char *key, const std::string &value) {
    Key(key);
    Text(value);
  }

  // One field of a world record, as world_fields.h lists it.
  template <typename R>
  void Member(const WORLD_FIELD<R> &f, const R &record) {
    switch (f.Kind) {
      case WORLD_FIELD_INT: Int(f.Name, record.*f.Int); break;
      case WORLD_FIELD_TEXT: String(f.Name, record.*f.Text); break;
      case WORLD_FIELD_DATA: String(f.Name, ProtocolHexEncode(record.*f.Text)); break;
    }
  }
  void Object(const PROTO_OBJECT &o) {
    Open('{');
    // Makes sure the cell is written once, just before the first field without
    // WORLD_FIELD_NUMBERING. This relies on the table listing the numbering fields first and
    // having at least one other field after them.
    bool cell = false;
    for (const WORLD_FIELD<WORLD_OBJECT> &f : kWorldObjectFields) {
      // The cell follows the object's numbers, where clients have always found it.
      if (!cell && !(f.Uses & WORLD_FIELD_NUMBERING)) {
        Int("cell_x", o.CellX);
        Int("cell_z", o.CellZ);
        cell = true;
      }
      Member<WORLD_OBJECT>(f, o);
    }
    Close('}');
  }
  void Avatar(const PROTO_AVATAR &a) {
    Open('{');
    for (const WORLD_FIELD<WORLD_AVATAR> &f : kWorldAvatarFields) Member(f, a);
    Close('}');
  }
  void Corner(const PROTO_CORNER &c) {
    Open('{');
    Int("cell_x", c.CellX);
    Int("cell_z", c.CellZ);
    Int("height", c.Height);
    Int("texture", c.Texture);
    Close('}');
  }
  void Received(const PROTO_RECEIVED &r) {
    Open('{');
    String("kind", r.Kind);
    Int("from", r.From);
    String("text", r.Text);
    // Members that do not apply to the kind are left out to keep the line short; READER::Received
    // accepts their absence.
    if (r.Kind == "url") String("target", r.Target);
    if (r.Kind == "console_message") {
      Int("red", r.Red);
      Int("green", r.Green);
      Int("blue", r.Blue);
      Flag("bold", r.Bold);
      Flag("italics", r.Italics);
    }
    Close('}');
  }
  // Elements have no key, so the comma comes from the index and not from First, which each
  // element's own Open and Close change.
  template <class T>
  void List(const std::vector<T> &items, void (WRITER::*write)(const T &)) {
    Open('[');
    for (size_t i = 0; i < items.size(); i++) {
      if (i > 0) Out += ',';
      (this->*write)(items[i]);
    }
    Close(']');
  }
  void HeightList(const std::vector<int32_t> &heights) {
    Open('[');
    for (size_t i = 0; i < heights.size(); i++) {
      if (i > 0) Out += ',';
      Number(heights[i]);
    }
    Close(']');
  }
  void Stats(const std::vector<std::pair<std::string, int64_t>> &stats) {
    Open('{');
    for (const auto &stat : stats) {
      // Does the work of Key by hand, because these names come from the message and need the
      // escaping that Text gives.
      if (!First) Out += ',';
      First = false;
      Text(stat.first);
      Out += ':';
      Number(stat.second);
    }
    Close('}');
  }

  // Mirrors READER::Field: a field type added to one switch needs its counterpart in the other, or
  // the two sides stop understanding each other. Each listed field is written, even when it holds
  // its default.
  void Field(const PROTO_FIELD &field, const PROTO_MESSAGE &m) {
    Key(field.Name);
    switch (field.Type) {
      case PROTO_FT_INT: Number(m.*field.Int); break;
      case PROTO_FT_BOOL: Bool(m.*field.Bool); break;
      case PROTO_FT_TEXT: Text(m.*field.Text); break;
      case PROTO_FT_BASE64: Text(ProtocolBase64Encode(m.*field.Text)); break;
      case PROTO_FT_HEIGHTS: HeightList(m.Heights); break;
      case PROTO_FT_OBJECT: Object(m.Object); break;
      case PROTO_FT_AVATAR: Avatar(m.Avatar); break;
      case PROTO_FT_OBJECTS: List(m.Objects, &WRITER::Object); break;
      case PROTO_FT_AVATARS: List(m.Avatars, &WRITER::Avatar); break;
      case PROTO_FT_CORNERS: List(m.Corners, &WRITER::Corner); break;
      case PROTO_FT_RECEIVED: List(m.Received, &WRITER::Received); break;
      case PROTO_FT_STATS: Stats(m.Stats); break;
    }
    First = false;
  }
};

}  // namespace

std::string ProtocolMessageEncode(const PROTO_MESSAGE &m) {
  const PROTO_OP_INFO *info = ProtocolTableOp(m.Op);
  WRITER w;
  w.Out.reserve(256);
  w.Open('{');
  // An operation without a table entry is sent under the name error, and the check further down
  // then leaves out its fields.
  const char *name = info != nullptr ? info->Name : "error";
  switch (m.Kind) {
    case PROTO_KIND_REQUEST:
      w.String("op", name);
      w.Int("id", m.Id);
      break;
    case PROTO_KIND_REPLY:
      w.String("reply", name);
      w.Int("id", m.Id);
      w.Int("rc", m.Rc);
      if (m.Rc != 0) w.String("error", m.Error);
      break;
    // Events carry no id, since they answer no request.
    case PROTO_KIND_EVENT: w.String("event", name); break;
  }
  if (info != nullptr) {
    // Requests and events share the Fields list; replies have their own, the same choice that
    // ProtocolMessageDecode makes.
    const auto &fields = m.Kind == PROTO_KIND_REPLY ? info->ReplyFields : info->Fields;
    for (const PROTO_FIELD *field : fields) w.Field(*field, m);
  }
  w.Close('}');
  w.Out += '\n';
  // Out is a member of a local and not a local itself, so without std::move the return would copy
  // the whole line.
  return std::move(w.Out);
}
