// Wire protocol: every kind of message survives encode and decode, hostile lines give clear
// errors, the framing bounds line length, and events set the SDK attributes clients rely on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/common/sdk_common.h"
#include "vw_sdk.h"
#include "worldsim/protocol/protocol.h"

namespace {

// Builds sample protocol messages and pushes them through encoding, decoding, line framing and
// conversion to SDK events, checking what comes out of each stage. The sample builders and the
// case table supply the inputs: a round trip encodes a message, decodes the line and encodes the
// result again. The error tests feed raw text straight to the decoder and check the code, the
// error text and the id left in the message. The framing test keeps one reader across several
// feeds, because its result depends on the bytes that came before. The event test takes the whole
// path, from message to line, back to a message, then to a world event whose dispatch sets the
// attributes read at the end.
PROTO_OBJECT SampleObject() {
  PROTO_OBJECT o;
  o.Id = 7;
  o.Number = 2;
  o.CellX = 3;
  o.CellZ = -2;
  o.X = 3000;
  o.Y = -150;
  o.Z = -2000;
  o.Yaw = 900;
  o.Model = "terrain.rwx";
  o.Description = "5,90";
  o.Action = "create visible no";
  o.Owner = 101;
  o.Timestamp = 1700000000;
  // The length is given because the first byte is zero: built from the literal alone, the string
  // would be empty. The bytes 0xff and 0x10 also make it invalid as UTF-8 text, so it only
  // survives if the data is coded as bytes.
  o.Data = std::string("\x00\xff\x10", 3);
  return o;
}

PROTO_AVATAR SampleAvatar() {
  PROTO_AVATAR a;
  a.Session = 4;
  // The quotes belong to the name itself, so the encoder has to escape them inside the JSON
  // string.
  a.Name = "\"guest\"";
  a.X = -100;
  a.Y = 20;
  a.Z = 30000;
  a.Yaw = 1800;
  a.Citizen = 0;
  a.Privilege = 102;
  return a;
}

// One row of the round trip table. Label points to a string literal and is printed with a failure,
// which is how a failing row is told from the others in the loop.
struct ROUND_TRIP {
  const char *Label;
  PROTO_MESSAGE Message;
};

// Starts a message with its kind, op and id set and the other fields at their defaults. Requests
// and replies get id 42, so a lost id shows up as a difference; events get 0.
PROTO_MESSAGE Make(PROTO_KIND kind, PROTO_OP op) {
  PROTO_MESSAGE m;
  m.Kind = kind;
  m.Op = op;
  m.Id = kind == PROTO_KIND_EVENT ? 0 : 42;
  return m;
}

// Builds the table with one reused variable. Each assignment from Make replaces the whole message,
// so no field of an earlier case leaks into the next, and push_back stores a copy, so later
// changes leave the stored rows alone.
std::vector<ROUND_TRIP> RoundTrips() {
  std::vector<ROUND_TRIP> cases;
  PROTO_MESSAGE m = Make(PROTO_KIND_REQUEST, PROTO_OP_LOGIN);
  m.Citizen = 100;
  m.Password = "s3cret \"quoted\" \\ back";
  m.Name = "Tolvane";
  m.Application = "tolvane";
  m.Bot = true;
  m.Privilege = 101;
  m.PrivilegePassword = "other";
  cases.push_back({"login request", m});

  m = Make(PROTO_KIND_REPLY, PROTO_OP_LOGIN);
  m.Session = 9;
  cases.push_back({"login reply", m});

  m = Make(PROTO_KIND_REPLY, PROTO_OP_ENTER);
  m.Rc = VW_RC_NO_SUCH_WORLD;
  m.Error = "no world \"x\"";
  cases.push_back({"failed reply keeps its error", m});

  m = Make(PROTO_KIND_REQUEST, PROTO_OP_ENTER);
  m.World = "demo";
  m.Global = true;
  // The lowest 32-bit int, written as a subtraction because 2147483648 does not fit in an int
  // literal. With Z at the highest value, both ends of the range that the decoder accepts are
  // covered.
  m.X = -2147483647 - 1;
  m.Z = 2147483647;
  cases.push_back({"enter with extreme positions", m});

  m = Make(PROTO_KIND_REQUEST, PROTO_OP_CONSOLE_MESSAGE);
  m.Session = 3;
  // The literal is split after \xa9 because a hex escape takes in as many hex digits as follow:
  // the d of "dits" would become part of it.
  m.Message = "Terrain \xc3\xa9" "dits: on";
  m.Red = 255;
  m.Blue = 12;
  m.Bold = true;
  cases.push_back({"console message with UTF-8", m});

  m = Make(PROTO_KIND_REQUEST, PROTO_OP_OBJECT_CHANGE);
  m.Object = SampleObject();
  cases.push_back({"object change", m});

  m = Make(PROTO_KIND_REQUEST, PROTO_OP_TERRAIN_SET);
  m.CellX = -32;
  m.CellZ = 32;
  // 65534 is above 32767, so it would not survive being stored in a signed 16-bit field.
  m.Texture = 0xFFFE;
  m.Heights = {0, -500, 12000};
  cases.push_back({"terrain set", m});

  m = Make(PROTO_KIND_REPLY, PROTO_OP_HAS_WORLD_RIGHT);
  m.Granted = true;
  cases.push_back({"right reply", m});

  m = Make(PROTO_KIND_REQUEST, PROTO_OP_INSPECT_OBJECTS);
  m.World = "demo";
  m.All = true;
  cases.push_back({"inspect whole world", m});

  m = Make(PROTO_KIND_REPLY, PROTO_OP_INSPECT_OBJECTS);
  // The second object has only default values. It must still come back as an element of its own,
  // or the list would shrink from two to one.
  m.Objects = {SampleObject(), PROTO_OBJECT()};
  cases.push_back({"objects list", m});

  m = Make(PROTO_KIND_REPLY, PROTO_OP_INSPECT_AVATARS);
  m.Avatars = {SampleAvatar()};
  cases.push_back({"avatars list", m});

  m = Make(PROTO_KIND_REPLY, PROTO_OP_INSPECT_TERRAIN_AREA);
  m.Corners = {{1, 2, 300, 4}, {-1, -2, -300, 0xC005}};
  cases.push_back({"corners list", m});

  m = Make(PROTO_KIND_REPLY, PROTO_OP_INSPECT_RECEIVED);
  // The two entries fill different fields: the console message has colour and style, the url has a
  // target. What one leaves unset must not be taken over from the other.
  PROTO_RECEIVED console;
  console.Kind = "console_message";
  console.From = 1;
  console.Text = "hello";
  console.Green = 200;
  console.Italics = true;
  PROTO_RECEIVED url;
  url.Kind = "url";
  url.From = 1;
  url.Text = "http://example.invalid/help";
  url.Target = "vw_3d";
  m.Received = {console, url};
  cases.push_back({"received list", m});

  m = Make(PROTO_KIND_REPLY, PROTO_OP_INSPECT_STATS);
  // 9000000000 needs more than 32 bits, and the names are deliberately not in alphabetical order,
  // so a decoder that sorted them would put "avatars" first.
  m.Stats = {{"objects", 3}, {"events_sent", 9000000000LL}, {"avatars", 0}};
  cases.push_back({"stats keep order and 64-bit values", m});

  m = Make(PROTO_KIND_REPLY, PROTO_OP_INSPECT_RENDER);
  // Ten bytes, counted by hand because the last two are zero. The payload also holds raw newlines,
  // which would end the line early if they reached the wire uncoded.
  m.Png = std::string("\x89PNG\r\n\x1a\n\0\0", 10);
  cases.push_back({"png payload", m});

  m = Make(PROTO_KIND_REQUEST, PROTO_OP_FAULT_FAIL_NEXT);
  m.Request = "object_load";
  m.Count = 2;
  m.Rc = VW_RC_REFUSED;
  cases.push_back({"fail next", m});

  m = Make(PROTO_KIND_EVENT, PROTO_EV_OBJECT_DELETE);
  m.Session = 5;
  m.Object = SampleObject();
  cases.push_back({"object delete event", m});

  m = Make(PROTO_KIND_EVENT, PROTO_EV_AVATAR_ADD);
  m.Avatar = SampleAvatar();
  cases.push_back({"avatar add event", m});

  m = Make(PROTO_KIND_EVENT, PROTO_EV_CHAT);
  m.Session = 2;
  m.Name = "Builder";
  m.Message = "t:begin";
  m.Whisper = true;
  cases.push_back({"whispered chat", m});

  m = Make(PROTO_KIND_EVENT, PROTO_EV_WORLD_ATTRIBUTES);
  m.World = "demo";
  m.Caretaker = true;
  m.Size = 32;
  cases.push_back({"world attributes", m});
  return cases;
}

TEST(ProtocolTest, EveryMessageKindSurvivesEncodeAndDecode) {
  for (const ROUND_TRIP &c : RoundTrips()) {
    SCOPED_TRACE(c.Label);
    std::string line = ProtocolMessageEncode(c.Message);
    ASSERT_EQ(line.size() - 1, line.find('\n'));  // one line, ended by its only newline
    PROTO_MESSAGE back;
    std::string error;
    // A fatal check, since comparing a message that failed to decode would only add misleading
    // failures. It ends the test, so later rows do not run.
    ASSERT_EQ(PROTO_OK, ProtocolMessageDecode(line, &back, &error)) << error << " in " << line;
    EXPECT_EQ(c.Message.Kind, back.Kind);
    EXPECT_EQ(c.Message.Op, back.Op);
    // Field by field would restate the table; a second encode equal to the first says the same.
    EXPECT_EQ(line, ProtocolMessageEncode(back));
  }
}

// Compares decoded fields with literal values, where the round trip test compares encoded lines. A
// field left out of both encodings would go unnoticed there but fails here if it is among those
// checked.
TEST(ProtocolTest, DecodedFieldsHoldTheSentValues) {
  PROTO_MESSAGE m = Make(PROTO_KIND_EVENT, PROTO_EV_OBJECT_ADD);
  m.Session = 5;
  m.Object = SampleObject();
  PROTO_MESSAGE back;
  std::string error;
  ASSERT_EQ(PROTO_OK, ProtocolMessageDecode(ProtocolMessageEncode(m), &back, &error));
  EXPECT_EQ(5, back.Session);
  EXPECT_EQ(-2, back.Object.CellZ);
  EXPECT_EQ("create visible no", back.Object.Action);
  EXPECT_EQ(std::string("\x00\xff\x10", 3), back.Object.Data);
  EXPECT_EQ(1700000000, back.Object.Timestamp);
}

// The line has no "cell_z" and no "combine", so these must read 0 and false, while the nested
// "future" value is skipped whole. The "\r\n" is passed to the decoder as part of the line and
// must not count as an error.
TEST(ProtocolTest, OmittedFieldsTakeDefaultsAndUnknownOnesAreIgnored) {
  PROTO_MESSAGE m;
  std::string error;
  ASSERT_EQ(PROTO_OK, ProtocolMessageDecode("{\"op\":\"cell_next\",\"id\":3,\"cell_x\":-4,"
                                            "\"future\":{\"a\":[1]}}\r\n",
                                            &m, &error));
  EXPECT_EQ(PROTO_KIND_REQUEST, m.Kind);
  EXPECT_EQ(PROTO_OP_CELL_NEXT, m.Op);
  EXPECT_EQ(3, m.Id);
  EXPECT_EQ(-4, m.CellX);
  EXPECT_EQ(0, m.CellZ);
  EXPECT_FALSE(m.Combine);
}

// Invalid text is replaced byte by byte, not once per bad sequence: the two bytes of the cut-short
// case give two replacement characters, the surrogate's three give three. The sender does not get
// an error, the text just arrives changed. Valid sequences of three and four bytes pass through
// untouched.
TEST(ProtocolTest, TextsAreEscapedAndInvalidUtf8IsReplaced) {
  const std::string kReplacement = "\xef\xbf\xbd";
  // The texts are std::string, not char pointers, because the last case contains a zero byte and
  // needs its length of 14.
  struct CASE {
    std::string Sent, Received;
  } cases[] = {
      {"caf\xe9", "caf" + kReplacement},                          // Latin-1, not UTF-8
      {"\xe2\x82", kReplacement + kReplacement},                    // cut short
      {"\xed\xa0\x80", kReplacement + kReplacement + kReplacement},  // a surrogate
      {"\xc0\xaf", kReplacement + kReplacement},                    // overlong
      {"\xf4\x90\x80\x80", kReplacement + kReplacement + kReplacement + kReplacement},  // > U+10FFFF
      {"\xe2\x82\xac \xf0\x9f\x99\x82", "\xe2\x82\xac \xf0\x9f\x99\x82"},  // kept as they are
      {std::string("a\0b\x01\x1f\t\n\r\b\f\"\\/\x7f", 14),
       std::string("a\0b\x01\x1f\t\n\r\b\f\"\\/\x7f", 14)},
  };
  for (const CASE &c : cases) {
    PROTO_MESSAGE m = Make(PROTO_KIND_REQUEST, PROTO_OP_SAY);
    m.Message = c.Sent;
    std::string line = ProtocolMessageEncode(m);
    EXPECT_EQ(line.size() - 1, line.find('\n')) << "control bytes must be escaped";
    PROTO_MESSAGE back;
    std::string error;
    ASSERT_EQ(PROTO_OK, ProtocolMessageDecode(line, &back, &error)) << error << ": " << line;
    EXPECT_EQ(c.Received, back.Message) << line;
  }
}

// Checks that a bad line still yields as much as can be used for an answer. The id is kept even
// when the op is unknown or a later field is wrong, so "fly" with id 7 leaves 7; an id that is
// missing or is itself a string leaves 0. Errors in nested values name the full path, as in
// 'objects[1].x' for the second element. Numbers that are whole but outside 32 bits give a range
// error, while 1.5 gives a type error.
TEST(ProtocolTest, HostileLinesGiveCodesAndNameTheProblem) {
  struct CASE {
    const char *Line;
    PROTO_RC Rc;
    // Only a part of the text is compared, so the wording around the field or op name can change
    // without breaking the table.
    const char *ErrorPart;  // must appear in the error text
    int Id;                 // id readable for the error reply
  } cases[] = {
      {"", PROTO_ERR_JSON, "JSON", 0},
      {"{\"op\":\"say\"", PROTO_ERR_JSON, "JSON", 0},
      {"{\"op\":\"say\",\"message\":\"\xff\"}", PROTO_ERR_JSON, "JSON", 0},
      {"[1,2,3]", PROTO_ERR_NOT_OBJECT, "object", 0},
      {"\"op\"", PROTO_ERR_NOT_OBJECT, "object", 0},
      {"{\"id\":5}", PROTO_ERR_KIND, "\"op\"", 5},
      {"{\"op\":\"say\",\"event\":\"chat\",\"id\":6}", PROTO_ERR_KIND, "more than one", 6},
      {"{\"op\":\"fly\",\"id\":7}", PROTO_ERR_UNKNOWN_OP, "fly", 7},
      {"{\"op\":\"error\",\"id\":8}", PROTO_ERR_UNKNOWN_OP, "error", 8},
      {"{\"event\":\"login\"}", PROTO_ERR_UNKNOWN_OP, "login", 0},
      {"{\"op\":17}", PROTO_ERR_FIELD_TYPE, "'op'", 0},
      {"{\"op\":\"say\",\"id\":\"1\"}", PROTO_ERR_FIELD_TYPE, "'id'", 0},
      {"{\"op\":\"say\",\"id\":9,\"message\":12}", PROTO_ERR_FIELD_TYPE, "'message'", 9},
      {"{\"op\":\"cell_next\",\"id\":1,\"cell_x\":1.5}", PROTO_ERR_FIELD_TYPE, "'cell_x'", 1},
      {"{\"op\":\"cell_next\",\"id\":1,\"combine\":1}", PROTO_ERR_FIELD_TYPE, "'combine'", 1},
      {"{\"op\":\"move\",\"id\":1,\"x\":2147483648}", PROTO_ERR_FIELD_RANGE, "'x'", 1},
      {"{\"op\":\"move\",\"id\":1,\"x\":-2147483649}", PROTO_ERR_FIELD_RANGE, "'x'", 1},
      {"{\"op\":\"move\",\"id\":1,\"x\":18446744073709551615}", PROTO_ERR_FIELD_RANGE, "'x'", 1},
      {"{\"op\":\"terrain_set\",\"id\":1,\"heights\":[1,\"2\"]}", PROTO_ERR_FIELD_TYPE,
       "'heights[1]'", 1},
      {"{\"op\":\"terrain_set\",\"id\":1,\"heights\":5}", PROTO_ERR_FIELD_TYPE, "'heights'", 1},
      {"{\"op\":\"object_load\",\"id\":1,\"object\":[]}", PROTO_ERR_FIELD_TYPE, "'object'", 1},
      {"{\"op\":\"object_load\",\"id\":1,\"object\":{\"model\":null}}", PROTO_ERR_FIELD_TYPE,
       "'object.model'", 1},
      {"{\"op\":\"object_load\",\"id\":1,\"object\":{\"data\":\"abc\"}}", PROTO_ERR_FIELD_TYPE,
       "'object.data'", 1},
      {"{\"op\":\"object_load\",\"id\":1,\"object\":{\"data\":\"zz\"}}", PROTO_ERR_FIELD_TYPE,
       "'object.data'", 1},
      {"{\"reply\":\"inspect_render\",\"id\":1,\"png\":\"abc\"}", PROTO_ERR_FIELD_TYPE, "'png'", 1},
      {"{\"reply\":\"inspect_stats\",\"id\":1,\"stats\":{\"a\":\"b\"}}", PROTO_ERR_FIELD_TYPE,
       "'stats.a'", 1},
      {"{\"reply\":\"inspect_objects\",\"id\":1,\"objects\":[{\"id\":1},{\"x\":true}]}",
       PROTO_ERR_FIELD_TYPE, "'objects[1].x'", 1},
      {"{\"reply\":\"say\",\"id\":1,\"rc\":\"0\"}", PROTO_ERR_FIELD_TYPE, "'rc'", 1},
  };
  for (const CASE &c : cases) {
    SCOPED_TRACE(c.Line);
    PROTO_MESSAGE m;
    std::string error;
    // Not fatal, so one wrong row does not hide the others.
    EXPECT_EQ(c.Rc, ProtocolMessageDecode(c.Line, &m, &error));
    EXPECT_NE(std::string::npos, error.find(c.ErrorPart)) << error;
    EXPECT_EQ(c.Id, m.Id);
  }
}

// Guards against a parser that recurses once per level and runs out of stack. The first input is
// malformed because its 20000 brackets are never closed. The second closes them, so it is valid
// JSON and decodes. Its "x" is an array, yet gives no type error as it would for "move": the op
// decides which fields are checked.
TEST(ProtocolTest, DeepNestingIsRejectedWithoutCrashing) {
  std::string deep(20000, '[');
  PROTO_MESSAGE m;
  std::string error;
  EXPECT_EQ(PROTO_ERR_JSON, ProtocolMessageDecode(deep, &m, &error));
  std::string nested = "{\"op\":\"say\",\"x\":" + std::string(20000, '[') +
                       std::string(20000, ']') + "}";
  EXPECT_EQ(PROTO_OK, ProtocolMessageDecode(nested, &m, &error)) << error;
}

// Takes lines until the reader needs more bytes. An overlong line yields a code but no usable
// text, so a marker takes its place and keeps the order visible. Codes are appended to the
// caller's list, while the returned lines are only those of this call.
std::vector<std::string> Drain(PROTO_LINE_READER *reader, std::vector<PROTO_RC> *codes) {
  std::vector<std::string> lines;
  std::string line;
  PROTO_RC rc;
  while ((rc = ProtocolLineReaderNext(reader, &line)) != PROTO_NEED_MORE) {
    codes->push_back(rc);
    lines.push_back(rc == PROTO_OK ? line : "<too long>");
  }
  return lines;
}

// With a limit of 8, "ab" gives nothing until "c\r\n" completes "abc". The nine bytes "123456789"
// are reported at once; the following ten digits and "xyz" belong to the same line and are dropped
// silently up to the newline, after which "ok" is read normally. Eight characters are still
// allowed, since the line ending does not count.
TEST(ProtocolTest, FramingSplitsJoinsAndDropsOverlongLinesOnce) {
  PROTO_LINE_READER reader;
  reader.Limit = 8;
  std::vector<PROTO_RC> codes;
  std::vector<std::string> all;
  // The reader is captured by reference, so a partial line or a drop in progress carries over from
  // one feed to the next.
  auto feed = [&](const std::string &bytes) {
    ProtocolLineReaderFeed(&reader, bytes.data(), bytes.size());
    for (const std::string &l : Drain(&reader, &codes)) all.push_back(l);
  };
  feed("ab");
  feed("c\r\nde");           // a line split across reads, "\r\n" ending
  feed("f\n\n12345678\n");  // an empty line; a line of exactly the limit
  feed("123456789");        // over the limit with no newline yet: reported at once
  feed("0123456789");       // still the same line: not reported again
  feed("xyz\nok\n");        // its end, then a good line
  feed("toolongline\nlast\n");  // over the limit within one read
  std::vector<std::string> want = {"abc", "def", "", "12345678", "<too long>", "ok",
                                   "<too long>", "last"};
  EXPECT_EQ(want, all);
  EXPECT_LE(reader.Buffer.size(), 32u);  // the dropped bytes are not kept
}

// The path of the SDK over TCP: a line from the server is decoded, made a world event and
// dispatched; its handler reads the attributes.
TEST(ProtocolTest, EventsSetTheAttributesTheSdkReads) {
  struct INT_WANT {
    int Number, Value;
  };
  struct TEXT_WANT {
    int Number;
    std::string Value;
  };
  struct CASE {
    const char *Label;
    PROTO_MESSAGE Event;
    int Handler;  // SDK event whose handler must run, -1 for none
    std::vector<INT_WANT> Ints;
    std::vector<TEXT_WANT> Texts;
  };
  // The message's Session lands in a different attribute depending on the event: 5 becomes
  // VW_OBJECT_SESSION for this add, 2 becomes VW_CHAT_SESSION for the chat, and 6 becomes
  // VW_AVATAR_SESSION for the click.
  PROTO_MESSAGE add = Make(PROTO_KIND_EVENT, PROTO_EV_OBJECT_ADD);
  add.Session = 5;
  add.Object = SampleObject();
  PROTO_MESSAGE world = Make(PROTO_KIND_EVENT, PROTO_EV_WORLD_ATTRIBUTES);
  world.World = "demo";
  world.Caretaker = true;
  world.Size = 32;
  PROTO_MESSAGE avatar = Make(PROTO_KIND_EVENT, PROTO_EV_AVATAR_CHANGE);
  avatar.Avatar = SampleAvatar();
  PROTO_MESSAGE whisper = Make(PROTO_KIND_EVENT, PROTO_EV_CHAT);
  whisper.Session = 2;
  whisper.Name = "Builder";
  whisper.Message = "t:help";
  whisper.Whisper = true;
  PROTO_MESSAGE click = Make(PROTO_KIND_EVENT, PROTO_EV_OBJECT_CLICK);
  click.Session = 6;
  click.Name = "Editor";
  click.Object = SampleObject();
  PROTO_MESSAGE cellEnd = Make(PROTO_KIND_EVENT, PROTO_EV_CELL_END);
  cellEnd.CellX = -4;
  cellEnd.CellZ = 7;
  PROTO_MESSAGE console = Make(PROTO_KIND_EVENT, PROTO_EV_CONSOLE_MESSAGE);
  console.Message = "for the avatar's client only";
  const CASE cases[] = {
      {"object add", add, VW_EVENT_OBJECT_ADD,
       {{VW_OBJECT_SESSION, 5}, {VW_CELL_X, 3}, {VW_CELL_Z, -2}, {VW_OBJECT_ID, 7},
        {VW_OBJECT_NUMBER, 2}, {VW_OBJECT_X, 3000}, {VW_OBJECT_Y, -150}, {VW_OBJECT_YAW, 900},
        {VW_OBJECT_OWNER, 101}, {VW_OBJECT_BUILD_TIMESTAMP, 1700000000}},
       {{VW_OBJECT_MODEL, "terrain.rwx"}, {VW_OBJECT_DESCRIPTION, "5,90"},
        {VW_OBJECT_ACTION, "create visible no"}, {VW_OBJECT_DATA, std::string("\x00\xff\x10", 3)}}},
      {"world attributes", world, VW_EVENT_WORLD_ATTRIBUTES,
       {{VW_WORLD_CARETAKER_CAPABILITY, 1}, {VW_WORLD_SIZE, 32}}, {{VW_WORLD_NAME, "demo"}}},
      {"avatar change", avatar, VW_EVENT_AVATAR_CHANGE,
       {{VW_AVATAR_SESSION, 4}, {VW_AVATAR_X, -100}, {VW_AVATAR_Z, 30000}, {VW_AVATAR_YAW, 1800},
        {VW_AVATAR_CITIZEN, 0}, {VW_AVATAR_PRIVILEGE, 102}},
       {{VW_AVATAR_NAME, "\"guest\""}}},
      {"a whisper arrives as chat", whisper, VW_EVENT_CHAT, {{VW_CHAT_SESSION, 2}},
       {{VW_CHAT_MESSAGE, "t:help"}, {VW_AVATAR_NAME, "Builder"}}},
      {"click names the clicking avatar", click, VW_EVENT_OBJECT_CLICK,
       {{VW_AVATAR_SESSION, 6}, {VW_OBJECT_ID, 7}, {VW_CELL_Z, -2}}, {{VW_AVATAR_NAME, "Editor"}}},
      {"cell end", cellEnd, VW_EVENT_CELL_END, {{VW_CELL_X, -4}, {VW_CELL_Z, 7}}, {}},
      {"console message has no SDK event", console, -1, {}, {}},
  };
  // Static so that the handlers, lambdas that capture nothing, can still reach it. It keeps its
  // value between cases, so each case has to set it back to zero.
  static int ran;
  for (const CASE &c : cases) {
    SCOPED_TRACE(c.Label);
    SdkCommonReset();
    // A handler is set for each event number below VW_MAX_EVENT, not just the expected one.
    // Dispatching the wrong event therefore still counts as a run, and the event number is checked
    // separately below.
    for (int e = 0; e < VW_MAX_EVENT; e++) {
      vw_event_set(static_cast<VW_EVENT_ATTRIBUTE>(e), [] { ran++; });
    }
    ran = 0;
    PROTO_MESSAGE decoded;
    std::string error;
    ASSERT_EQ(PROTO_OK, ProtocolMessageDecode(ProtocolMessageEncode(c.Event), &decoded, &error));
    WORLD_EVENT event;
    // The order matters: an event is dispatched only after the conversion has succeeded and filled
    // it. A failure in either step counts as not dispatched, which is what the console message
    // expects.
    bool dispatched = ProtocolEventToWorld(decoded, &event) && SdkEventDispatch(event);
    EXPECT_EQ(c.Handler >= 0, dispatched);
    EXPECT_EQ(c.Handler >= 0 ? 1 : 0, ran);
    if (c.Handler >= 0) EXPECT_EQ(c.Handler, SdkEventNumber(event.Kind));
    for (const INT_WANT &w : c.Ints) {
      EXPECT_EQ(w.Value, vw_int(static_cast<VW_ATTRIBUTE>(w.Number))) << "attribute " << w.Number;
    }
    for (const TEXT_WANT &w : c.Texts) {
      unsigned int length = 0;
      // Texts are read with their length because the object data begins with a zero byte, at which
      // a plain C string would end.
      const char *data = vw_data(static_cast<VW_ATTRIBUTE>(w.Number), &length);
      EXPECT_EQ(w.Value, std::string(data, length)) << "attribute " << w.Number;
    }
  }
  // Resets once more so the counting handlers do not outlast this test. The last check shows that
  // a reply is refused even though it is a well-formed message.
  SdkCommonReset();
  WORLD_EVENT event;
  EXPECT_FALSE(ProtocolEventToWorld(Make(PROTO_KIND_REPLY, PROTO_OP_LOGIN), &event));
}

// Sizes 0 to 4 cover each remainder of a division by three, which decides the base64 padding:
// "Man" fills a group and needs none, "Ma" needs one "=". The 256-byte case contains each byte
// value once.
TEST(ProtocolTest, PayloadCodingsRoundTripAndRejectGarbage) {
  std::string all;
  for (int i = 0; i < 256; i++) all.push_back(static_cast<char>(i));
  for (size_t n : {0u, 1u, 2u, 3u, 4u, 256u}) {
    // The same output string receives the base64 result and then the hex one, so both decoders
    // must replace what it holds, not append to it.
    std::string bytes = all.substr(0, n), back;
    ASSERT_TRUE(ProtocolBase64Decode(ProtocolBase64Encode(bytes), &back));
    EXPECT_EQ(bytes, back);
    ASSERT_TRUE(ProtocolHexDecode(ProtocolHexEncode(bytes), &back));
    EXPECT_EQ(bytes, back);
  }
  EXPECT_EQ("TWFu", ProtocolBase64Encode("Man"));
  EXPECT_EQ("TWE=", ProtocolBase64Encode("Ma"));
  std::string out;
  // In order: a length that is not a multiple of four, padding inside the group, data after
  // padding, a character outside the alphabet, padding alone, and a padded group that is not the
  // last.
  for (const char *bad : {"TWE", "T=E=", "TW=u", "TW!u", "====", "TQ==TQ=="}) {
    EXPECT_FALSE(ProtocolBase64Decode(bad, &out)) << bad;
  }
  EXPECT_FALSE(ProtocolHexDecode("0g", &out));
  // Hex digits are accepted in upper case too: 0A is byte 10, the newline.
  EXPECT_TRUE(ProtocolHexDecode("0A", &out));
  EXPECT_EQ("\n", out);
}

// An event name and an unknown name give the same PROTO_OP_NONE, so a fault can only be set on
// something a client can request, and the caller cannot tell the two cases apart.
TEST(ProtocolTest, RequestNamesResolveForFaultControls) {
  EXPECT_EQ(PROTO_OP_OBJECT_LOAD, ProtocolRequestFind("object_load"));
  EXPECT_EQ(PROTO_OP_NONE, ProtocolRequestFind("object_add"));  // an event, not a request
  EXPECT_EQ(PROTO_OP_NONE, ProtocolRequestFind("nonsense"));
  EXPECT_STREQ("terrain_set", ProtocolOpName(PROTO_OP_TERRAIN_SET));
  EXPECT_TRUE(ProtocolOpIsEvent(PROTO_EV_CELL_END));
  EXPECT_FALSE(ProtocolOpIsEvent(PROTO_OP_CELL_NEXT));
}

}  // namespace
