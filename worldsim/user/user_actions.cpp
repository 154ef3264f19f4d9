// user_actions.cpp - parsing and running the avatar client's actions and expectations.
#include "worldsim/user/user_actions.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "vw_sdk.h"

namespace {

// Time limit in milliseconds for the terrain and markers expectations, and for a console one that
// gives no seconds of its own.
constexpr int kExpectDefaultMs = 10000;
constexpr int kExpectPollMs = 100;

// One word of an action line. Text has its quotes removed, while Begin lets Span cut the original
// line again, so that blanks and quotes inside free text survive.
struct WORD {
  std::string Text;
  size_t Begin = 0; /* where the word starts in the line (its quote, if quoted) */
};

// Splits a line at blanks and tabs. A quote groups text only where it starts a word, so a"b c"
// gives the two words a"b and c".
std::vector<WORD> Words(const std::string &line) {
  std::vector<WORD> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    if (i >= line.size()) break;
    WORD w;
    w.Begin = i;
    if (line[i] == '"') {
      size_t close = line.find('"', i + 1);
      // A quote that is not closed takes the rest of the line. i then ends one past the line's
      // size, which the loop conditions accept.
      if (close == std::string::npos) close = line.size();
      w.Text = line.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      size_t end = line.find_first_of(" \t", i);
      if (end == std::string::npos) end = line.size();
      w.Text = line.substr(i, end - i);
      i = end;
    }
    words.push_back(w);
  }
  return words;
}

// The text of words from .. to - 1 as typed (one pair of enclosing quotes removed).
std::string Span(const std::string &line, const std::vector<WORD> &words, size_t from, size_t to) {
  if (from >= words.size() || from >= to) return "";
  size_t end = to < words.size() ? words[to].Begin : line.size();
  // The slice runs up to the start of the next word, so it also holds the blanks between them; the
  // loop below trims those and a carriage return left at the line's end.
  std::string text = line.substr(words[from].Begin, end - words[from].Begin);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.pop_back();
  // Quotes go only when the second quote in the text is its last character: "a b" becomes a b, but
  // "a" and "b" keeps all four quotes.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"' &&
      text.find('"', 1) == text.size() - 1)
    text = text.substr(1, text.size() - 2);
  return text;
}

// The line from word k on.
std::string Rest(const std::string &line, const std::vector<WORD> &words, size_t k) {
  return Span(line, words, k, words.size());
}

// Succeeds only if the whole text is one number that fits 32 bits, and leaves *value untouched
// otherwise. A sign works with decimal only: -0x10 is read in base 10, stops at the x and is
// refused.
bool Integer(const std::string &text, int *value) {
  if (text.empty()) return false;
  char *end = nullptr;
  errno = 0;
  // Decimal, or hexadecimal after "0x" (texture words read best so); "010" is ten, never eight.
  const char *digits = text.c_str();
  bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  long v = strtol(digits, &end, hex ? 16 : 10);
  // errno catches what overflows long; the explicit bounds are needed where long is wider than
  // int.
  if (errno != 0 || *end != 0 || v < -2147483647L - 1 || v > 2147483647L) return false;
  *value = static_cast<int>(v);
  return true;
}

// Turns seconds into milliseconds, dropping fractions of one: 1.5 gives 1500. The limit of 86400
// keeps the product, at most 86400000, within int. On failure *ms keeps its value, which
// ExpectConsole relies on for its default.
bool Seconds(const std::string &text, int *ms) {
  if (text.empty()) return false;
  char *end = nullptr;
  double s = strtod(text.c_str(), &end);
  if (*end != 0 || !(s >= 0 && s <= 86400)) return false;  // also refuses NaN
  *ms = static_cast<int>(s * 1000);
  return true;
}

// Reads integer words first .. first + count - 1 into values.
bool Integers(const std::vector<WORD> &words, size_t first, size_t count, int *values) {
  if (words.size() < first + count) return false;
  for (size_t i = 0; i < count; i++)
    if (!Integer(words[first + i].Text, &values[i])) return false;
  return true;
}

USER_RESULT Fail(const std::string &line, const std::string &saw) {
  printf("FAILED: %s\n  saw: %s\n", line.c_str(), saw.c_str());
  // Flushed at once so that the report shows up promptly even when the output is a pipe or a file.
  fflush(stdout);
  return USER_RESULT_FAILED;
}

USER_RESULT Usage(const std::string &line) {
  return Fail(line, "an action this client does not know or cannot read");
}

USER_RESULT Refused(const std::string &line, int rc, const PROTO_MESSAGE &reply) {
  return Fail(line, "reason " + std::to_string(rc) + " " + reply.Error);
}

// Runs a request and reports a refusal as the action's failure.
USER_RESULT Call(USER_CLIENT *client, const std::string &line, PROTO_MESSAGE *request,
                 PROTO_MESSAGE *reply) {
  int rc = UserClientCall(client, request, reply);
  return rc == VW_RC_SUCCESS ? USER_RESULT_OK : Refused(line, rc, *reply);
}

// Returns the stored entry itself, not a copy, so Change can update it through the pointer. Null
// if the label is unknown.
PROTO_OBJECT *Labelled(USER_CLIENT *client, const std::string &name) {
  auto it = client->Objects.find(name);
  return it == client->Objects.end() ? nullptr : &it->second;
}

// Polls check every 100 ms (taking in what arrives) until it holds or ms have passed.
template <typename CHECK>
bool Within(USER_CLIENT *client, int ms, CHECK check) {
  // check runs before the time is looked at, so it is tried at least once even with ms 0. The
  // deadline is not tested while check runs, so a check that makes a request can overrun it.
  long long deadline = NetClockMs() + ms;
  for (;;) {
    if (check()) return true;
    long long left = deadline - NetClockMs();
    if (left <= 0) return false;
    // Waits at most for the time left, so the last round is shorter than a full poll. If the pump
    // returns false, polling stops early, after one last check for what has already come in.
    if (!UserClientPump(client, static_cast<int>(left < kExpectPollMs ? left : kExpectPollMs)))
      return check();
  }
}

USER_RESULT ExpectConsole(USER_CLIENT *client, const std::string &line,
                          const std::vector<WORD> &words) {
  // expect console TEXT [SECONDS]: a last word that reads as seconds is the time limit.
  if (words.size() < 3) return Usage(line);
  int ms = kExpectDefaultMs;
  size_t last = words.size();
  // Needs a fourth word, so in "expect console 5" the 5 is the text. "expect console hello 5"
  // looks for hello within 5000 ms; to look for text ending in a number, quote it all, as in "room
  // 5".
  if (words.size() > 3 && Seconds(words.back().Text, &ms)) last--;
  std::string text = Span(line, words, 2, last);
  bool held = Within(client, ms, [&] {
    for (size_t i = 0; i < client->Console.size(); i++) {
      if (client->Console[i].find(text) == std::string::npos) continue;
      // Drops the match and everything before it, so each message satisfies one expectation at
      // most and successive expectations must follow the order of arrival. A failed expectation
      // removes nothing.
      client->Console.erase(client->Console.begin(), client->Console.begin() + i + 1);
      return true;
    }
    return false;
  });
  if (held) return USER_RESULT_OK;
  std::string saw;
  for (const std::string &c : client->Console) saw += "\n    " + c;
  return Fail(line, saw.empty() ? "no console message" : "console messages:" + saw);
}

USER_RESULT ExpectTerrain(USER_CLIENT *client, const std::string &line,
                          const std::vector<WORD> &words) {
  int v[4] = {0, 0, 0, 0};
  bool texture = words.size() == 6;
  if ((words.size() != 5 && !texture) || !Integers(words, 2, texture ? 4 : 3, v))
    return Usage(line);
  PROTO_MESSAGE reply;
  // rc and reply live outside the lambda so that the report after a timeout can show the last
  // poll's outcome.
  int rc = VW_RC_SUCCESS;
  bool held = Within(client, kExpectDefaultMs, [&] {
    PROTO_MESSAGE m = UserRequest(PROTO_OP_INSPECT_TERRAIN);
    m.CellX = v[0];
    m.CellZ = v[1];
    rc = UserClientCall(client, &m, &reply);
    return rc == VW_RC_SUCCESS && reply.Height == v[2] && (!texture || reply.Texture == v[3]);
  });
  if (held) return USER_RESULT_OK;
  // A refusal does not end the polling; it is reported only if the last poll was still refused.
  if (rc != VW_RC_SUCCESS) return Refused(line, rc, reply);
  return Fail(line, "height " + std::to_string(reply.Height) + " texture " +
                        std::to_string(reply.Texture));
}

// The whole action must match, apart from case; an action with anything more in it counts as
// visible.
bool Hidden(const PROTO_OBJECT &o) {
  return strcasecmp(o.Action.c_str(), "create visible no") == 0;
}

USER_RESULT ExpectMarkers(USER_CLIENT *client, const std::string &line,
                          const std::vector<WORD> &words) {
  int v[3] = {0, 0, 0};
  if ((words.size() != 5 && words.size() != 6) || !Integers(words, 2, 3, v)) return Usage(line);
  int only = 0;  // 1 visible ones, 2 hidden ones
  if (words.size() == 6) {
    if (words[5].Text == "visible")
      only = 1;
    else if (words[5].Text == "hidden")
      only = 2;
    else
      return Usage(line);
  }
  PROTO_MESSAGE reply;
  int rc = VW_RC_SUCCESS;
  int count = 0;
  bool held = Within(client, kExpectDefaultMs, [&] {
    PROTO_MESSAGE m = UserRequest(PROTO_OP_INSPECT_OBJECTS);
    m.CellX = v[0];
    m.CellZ = v[1];
    rc = UserClientCall(client, &m, &reply);
    // Counted afresh on each poll, or markers from earlier polls would add up.
    count = 0;
    for (const PROTO_OBJECT &o : reply.Objects) {
      if (strcasecmp(o.Model.c_str(), "terrain.rwx") != 0) continue;
      if ((only == 1 && Hidden(o)) || (only == 2 && !Hidden(o))) continue;
      count++;
    }
    return rc == VW_RC_SUCCESS && count == v[2];
  });
  if (held) return USER_RESULT_OK;
  if (rc != VW_RC_SUCCESS) return Refused(line, rc, reply);
  // Lists every object in the cell, not only the markers counted, to show why the count differs.
  std::string saw = std::to_string(count) + " such markers; the cell holds:";
  for (const PROTO_OBJECT &o : reply.Objects)
    saw += "\n    " + std::to_string(o.Id) + " " + o.Model + " at " + std::to_string(o.X) + "," +
           std::to_string(o.Y) + "," + std::to_string(o.Z) + " \"" + o.Description + "\" \"" +
           o.Action + "\"";
  return Fail(line, saw);
}

USER_RESULT Build(USER_CLIENT *client, const std::string &line, const std::vector<WORD> &words) {
  int v[3];
  if (words.size() < 6 || !Integers(words, 3, 3, v)) return Usage(line);
  PROTO_MESSAGE m = UserRequest(PROTO_OP_OBJECT_LOAD);
  m.Object.Model = words[2].Text;
  m.Object.X = v[0];
  m.Object.Y = v[1];
  m.Object.Z = v[2];
  if (words.size() > 6) m.Object.Description = words[6].Text;
  // Taken from the line as typed, so an action of several words needs no quotes. It is empty if
  // there is no eighth word.
  m.Object.Action = Rest(line, words, 7);
  PROTO_MESSAGE reply;
  if (Call(client, line, &m, &reply) != USER_RESULT_OK) return USER_RESULT_FAILED;
  // Stored only after success, and from the reply, because later actions need the Id it carries.
  // Building under a label already in use makes the label name the new object.
  client->Objects[words[1].Text] = reply.Object;
  return USER_RESULT_OK;
}

USER_RESULT Change(USER_CLIENT *client, const std::string &line, const std::vector<WORD> &words) {
  int v[3];
  if (words.size() < 5 || words.size() > 6 || !Integers(words, 2, 3, v)) return Usage(line);
  PROTO_OBJECT *o = Labelled(client, words[1].Text);
  if (!o) return Fail(line, "no object labelled " + words[1].Text);
  PROTO_MESSAGE m = UserRequest(PROTO_OP_OBJECT_CHANGE);
  // Works on a copy, so a refused change leaves the stored object as it was. Fields not given on
  // the line, such as the action, are sent with their stored values.
  m.Object = *o;
  m.Object.X = v[0];
  m.Object.Y = v[1];
  m.Object.Z = v[2];
  if (words.size() == 6) m.Object.Description = words[5].Text;
  PROTO_MESSAGE reply;
  if (Call(client, line, &m, &reply) != USER_RESULT_OK) return USER_RESULT_FAILED;
  *o = reply.Object;
  return USER_RESULT_OK;
}

// delete, click and select: a request naming a labelled object.
USER_RESULT ObjectAct(USER_CLIENT *client, const std::string &line, const std::vector<WORD> &words,
                      PROTO_OP op) {
  if (words.size() != 2) return Usage(line);
  PROTO_OBJECT *o = Labelled(client, words[1].Text);
  if (!o) return Fail(line, "no object labelled " + words[1].Text);
  PROTO_MESSAGE m = UserRequest(op);
  m.Object.Id = o->Id;
  PROTO_MESSAGE reply;
  if (Call(client, line, &m, &reply) != USER_RESULT_OK) return USER_RESULT_FAILED;
  // The label goes only once the delete has succeeded. o points into the erased entry and must not
  // be used after this.
  if (op == PROTO_OP_OBJECT_DELETE) client->Objects.erase(words[1].Text);
  return USER_RESULT_OK;
}

}  // namespace

// Runs one line, choosing by its first word, which must match in case. Verbs that talk to the
// server return after the reply, so the lines of a script take effect in order.
USER_RESULT UserActionRun(USER_CLIENT *client, const std::string &line) {
  std::vector<WORD> words = Words(line);
  // A first word of "" is not empty here: its Text[0] is the terminating null, so it passes on and
  // ends in Usage.
  if (words.empty() || words[0].Text[0] == '#') return USER_RESULT_OK;
  const std::string &verb = words[0].Text;
  PROTO_MESSAGE reply;
  if (verb == "quit") return USER_RESULT_QUIT;
  if (verb == "say") {
    PROTO_MESSAGE m = UserRequest(PROTO_OP_SAY);
    m.Message = Rest(line, words, 1);
    return Call(client, line, &m, &reply);
  }
  if (verb == "move") {
    int v[3];
    if (words.size() != 4 || !Integers(words, 1, 3, v)) return Usage(line);
    PROTO_MESSAGE m = UserRequest(PROTO_OP_MOVE);
    m.X = v[0];
    m.Y = v[1];
    m.Z = v[2];
    return Call(client, line, &m, &reply);
  }
  if (verb == "wait") {
    int ms = 0;
    if (words.size() != 2 || !Seconds(words[1].Text, &ms)) return Usage(line);
    // A check that never holds makes Within pump for the whole time, so messages are still taken
    // in during the wait. The result is ignored, as running out of time is the aim here.
    Within(client, ms, [] { return false; });
    return USER_RESULT_OK;
  }
  if (verb == "build") return Build(client, line, words);
  if (verb == "change") return Change(client, line, words);
  if (verb == "delete") return ObjectAct(client, line, words, PROTO_OP_OBJECT_DELETE);
  if (verb == "click") return ObjectAct(client, line, words, PROTO_OP_OBJECT_CLICK);
  if (verb == "select") return ObjectAct(client, line, words, PROTO_OP_OBJECT_SELECT);
  if (verb == "expect" && words.size() >= 2) {
    if (words[1].Text == "console") return ExpectConsole(client, line, words);
    if (words[1].Text == "terrain") return ExpectTerrain(client, line, words);
    if (words[1].Text == "markers") return ExpectMarkers(client, line, words);
  }
  // Reached by unknown verbs, and by expect with no kind or an unknown one.
  return Usage(line);
}
