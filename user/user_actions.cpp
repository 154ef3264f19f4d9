// user_actions.cpp - parsing and running the avatar client's actions and expectations.
#include "user/user_actions.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "vw_sdk.h"

namespace {

constexpr int kExpectDefaultMs = 10000;
constexpr int kExpectPollMs = 100;

struct WORD {
  std::string Text;
  size_t Begin = 0; /* where the word starts in the line (its quote, if quoted) */
};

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
  std::string text = line.substr(words[from].Begin, end - words[from].Begin);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.pop_back();
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"' &&
      text.find('"', 1) == text.size() - 1)
    text = text.substr(1, text.size() - 2);
  return text;
}

// The line from word k on.
std::string Rest(const std::string &line, const std::vector<WORD> &words, size_t k) {
  return Span(line, words, k, words.size());
}

bool Integer(const std::string &text, int *value) {
  if (text.empty()) return false;
  char *end = nullptr;
  errno = 0;
  // Decimal, or hexadecimal after "0x" (texture words read best so); "010" is ten, never eight.
  const char *digits = text.c_str();
  bool hex = digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  long v = strtol(digits, &end, hex ? 16 : 10);
  if (errno != 0 || *end != 0 || v < -2147483647L - 1 || v > 2147483647L) return false;
  *value = static_cast<int>(v);
  return true;
}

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

// What went wrong goes to standard error, below the line that failed; what arrived stays on
// standard output, so a script's log keeps both in the order they happened when they share a file.
USER_RESULT Fail(const std::string &line, const std::string &why) {
  fflush(stdout);
  fprintf(stderr, "FAILED: %s\n  %s\n", line.c_str(), why.c_str());
  fflush(stderr);
  return USER_RESULT_FAILED;
}

// The reason a request was refused, or that the connection went in the meantime.
USER_RESULT Refused(USER_CLIENT *client, const std::string &line, int rc,
                    const PROTO_MESSAGE &reply) {
  if (client->Lost) return Fail(line, UserLostText());
  return Fail(line, "refused: " + UserReasonText(rc, reply.Error));
}

// Runs a request and reports a refusal as the action's failure.
USER_RESULT Call(USER_CLIENT *client, const std::string &line, PROTO_MESSAGE *request,
                 PROTO_MESSAGE *reply) {
  int rc = UserClientCall(client, request, reply);
  return rc == VW_RC_SUCCESS ? USER_RESULT_OK : Refused(client, line, rc, *reply);
}

PROTO_OBJECT *Labelled(USER_CLIENT *client, const std::string &name) {
  auto it = client->Objects.find(name);
  return it == client->Objects.end() ? nullptr : &it->second;
}

// Polls check every 100 ms (taking in what arrives) until it holds or ms have passed; a lost
// connection ends the wait with what check says then.
template <typename CHECK>
bool Within(USER_CLIENT *client, int ms, CHECK check) {
  long long deadline = NetClockMs() + ms;
  for (;;) {
    if (check()) return true;
    long long left = deadline - NetClockMs();
    if (left <= 0) return false;
    if (!UserClientPump(client, static_cast<int>(left < kExpectPollMs ? left : kExpectPollMs)))
      return check();
  }
}

// The optional tail of an expectation: a filter word ("any", or one that filter takes) and then
// a time limit in seconds, either of which may be left out. False when a word is neither.
template <typename FILTER>
bool ExpectTail(const std::vector<WORD> &words, size_t first, FILTER filter, int *ms) {
  *ms = kExpectDefaultMs;
  size_t k = first;
  if (k < words.size() && (words[k].Text == "any" || filter(words[k].Text))) k++;
  if (k < words.size() && Seconds(words[k].Text, ms)) k++;
  return k == words.size();
}

USER_RESULT ExpectConsole(USER_CLIENT *client, const std::string &line,
                          const std::vector<WORD> &words) {
  // The text is free, so a last word that reads as seconds is the time limit.
  if (words.size() < 3) return USER_RESULT_UNREADABLE;
  int ms = kExpectDefaultMs;
  size_t last = words.size();
  if (words.size() > 3 && Seconds(words.back().Text, &ms)) last--;
  std::string text = Span(line, words, 2, last);
  bool held = Within(client, ms, [&] {
    for (size_t i = 0; i < client->Console.size(); i++) {
      if (client->Console[i].find(text) == std::string::npos) continue;
      client->Console.erase(client->Console.begin(), client->Console.begin() + i + 1);
      return true;
    }
    return false;
  });
  if (held) return USER_RESULT_OK;
  std::string saw;
  for (const std::string &c : client->Console) saw += "\n    " + c;
  return Fail(line, saw.empty() ? "saw: no console message" : "saw: console messages:" + saw);
}

USER_RESULT ExpectTerrain(USER_CLIENT *client, const std::string &line,
                          const std::vector<WORD> &words) {
  int v[4] = {0, 0, 0, 0}, ms = 0;
  bool texture = false;
  // A number after the height is the texture word; a limit alone comes after "any".
  auto textureWord = [&](const std::string &w) { return texture = Integer(w, &v[3]); };
  if (!Integers(words, 2, 3, v) || !ExpectTail(words, 5, textureWord, &ms))
    return USER_RESULT_UNREADABLE;
  PROTO_MESSAGE reply;
  int rc = VW_RC_SUCCESS;
  bool held = Within(client, ms, [&] {
    PROTO_MESSAGE m = UserRequest(PROTO_OP_INSPECT_TERRAIN);
    m.CellX = v[0];
    m.CellZ = v[1];
    rc = UserClientCall(client, &m, &reply);
    return rc == VW_RC_SUCCESS && reply.Height == v[2] && (!texture || reply.Texture == v[3]);
  });
  if (held) return USER_RESULT_OK;
  if (rc != VW_RC_SUCCESS) return Refused(client, line, rc, reply);
  return Fail(line, "saw: height " + std::to_string(reply.Height) + " texture " +
                        std::to_string(reply.Texture));
}

bool Hidden(const PROTO_OBJECT &o) {
  return strcasecmp(o.Action.c_str(), "create visible no") == 0;
}

USER_RESULT ExpectMarkers(USER_CLIENT *client, const std::string &line,
                          const std::vector<WORD> &words) {
  int v[3] = {0, 0, 0}, ms = 0;
  int only = 0;  // 1 visible ones, 2 hidden ones
  auto kind = [&](const std::string &w) {
    only = w == "visible" ? 1 : w == "hidden" ? 2 : 0;
    return only != 0;
  };
  if (!Integers(words, 2, 3, v) || !ExpectTail(words, 5, kind, &ms)) return USER_RESULT_UNREADABLE;
  PROTO_MESSAGE reply;
  int rc = VW_RC_SUCCESS;
  int count = 0;
  bool held = Within(client, ms, [&] {
    PROTO_MESSAGE m = UserRequest(PROTO_OP_INSPECT_OBJECTS);
    m.CellX = v[0];
    m.CellZ = v[1];
    rc = UserClientCall(client, &m, &reply);
    count = 0;
    for (const PROTO_OBJECT &o : reply.Objects) {
      if (strcasecmp(o.Model.c_str(), "terrain.rwx") != 0) continue;
      if ((only == 1 && Hidden(o)) || (only == 2 && !Hidden(o))) continue;
      count++;
    }
    return rc == VW_RC_SUCCESS && count == v[2];
  });
  if (held) return USER_RESULT_OK;
  if (rc != VW_RC_SUCCESS) return Refused(client, line, rc, reply);
  std::string saw = "saw: " + std::to_string(count) + " such markers; the cell holds:";
  for (const PROTO_OBJECT &o : reply.Objects)
    saw += "\n    " + std::to_string(o.Id) + " " + o.Model + " at " + std::to_string(o.X) + "," +
           std::to_string(o.Y) + "," + std::to_string(o.Z) + " \"" + o.Description + "\" \"" +
           o.Action + "\"";
  return Fail(line, saw);
}

USER_RESULT Say(USER_CLIENT *client, const std::string &line, const std::vector<WORD> &words) {
  PROTO_MESSAGE m = UserRequest(PROTO_OP_SAY), reply;
  m.Message = Rest(line, words, 1);
  return Call(client, line, &m, &reply);
}

USER_RESULT Move(USER_CLIENT *client, const std::string &line, const std::vector<WORD> &words) {
  int v[3];
  if (words.size() != 4 || !Integers(words, 1, 3, v)) return USER_RESULT_UNREADABLE;
  PROTO_MESSAGE m = UserRequest(PROTO_OP_MOVE), reply;
  m.X = v[0];
  m.Y = v[1];
  m.Z = v[2];
  return Call(client, line, &m, &reply);
}

USER_RESULT Wait(USER_CLIENT *client, const std::string &, const std::vector<WORD> &words) {
  int ms = 0;
  if (words.size() != 2 || !Seconds(words[1].Text, &ms)) return USER_RESULT_UNREADABLE;
  Within(client, ms, [] { return false; });
  return USER_RESULT_OK;
}

USER_RESULT Quit(USER_CLIENT *, const std::string &, const std::vector<WORD> &words) {
  return words.size() == 1 ? USER_RESULT_QUIT : USER_RESULT_UNREADABLE;
}

USER_RESULT Build(USER_CLIENT *client, const std::string &line, const std::vector<WORD> &words) {
  int v[3];
  if (words.size() < 6 || !Integers(words, 3, 3, v)) return USER_RESULT_UNREADABLE;
  PROTO_MESSAGE m = UserRequest(PROTO_OP_OBJECT_LOAD);
  m.Object.Model = words[2].Text;
  m.Object.X = v[0];
  m.Object.Y = v[1];
  m.Object.Z = v[2];
  if (words.size() > 6) m.Object.Description = words[6].Text;
  m.Object.Action = Rest(line, words, 7);
  PROTO_MESSAGE reply;
  if (Call(client, line, &m, &reply) != USER_RESULT_OK) return USER_RESULT_FAILED;
  client->Objects[words[1].Text] = reply.Object;
  return USER_RESULT_OK;
}

USER_RESULT Change(USER_CLIENT *client, const std::string &line, const std::vector<WORD> &words) {
  int v[3];
  if (words.size() < 5 || words.size() > 6 || !Integers(words, 2, 3, v)) return USER_RESULT_UNREADABLE;
  PROTO_OBJECT *o = Labelled(client, words[1].Text);
  if (!o) return Fail(line, "no object labelled " + words[1].Text);
  PROTO_MESSAGE m = UserRequest(PROTO_OP_OBJECT_CHANGE);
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
  if (words.size() != 2) return USER_RESULT_UNREADABLE;
  PROTO_OBJECT *o = Labelled(client, words[1].Text);
  if (!o) return Fail(line, "no object labelled " + words[1].Text);
  PROTO_MESSAGE m = UserRequest(op);
  m.Object.Id = o->Id;
  PROTO_MESSAGE reply;
  if (Call(client, line, &m, &reply) != USER_RESULT_OK) return USER_RESULT_FAILED;
  if (op == PROTO_OP_OBJECT_DELETE) client->Objects.erase(words[1].Text);
  return USER_RESULT_OK;
}

USER_RESULT Delete(USER_CLIENT *client, const std::string &line, const std::vector<WORD> &words) {
  return ObjectAct(client, line, words, PROTO_OP_OBJECT_DELETE);
}
USER_RESULT Click(USER_CLIENT *client, const std::string &line, const std::vector<WORD> &words) {
  return ObjectAct(client, line, words, PROTO_OP_OBJECT_CLICK);
}
USER_RESULT Select(USER_CLIENT *client, const std::string &line, const std::vector<WORD> &words) {
  return ObjectAct(client, line, words, PROTO_OP_OBJECT_SELECT);
}

// Every action, by its first word or two; Form is what an unreadable line is shown.
struct ACTION {
  const char *Verb;
  const char *Form;
  USER_RESULT (*Run)(USER_CLIENT *, const std::string &, const std::vector<WORD> &);
};

const ACTION kActions[] = {
    {"say", "say TEXT", Say},
    {"move", "move X Y Z", Move},
    {"wait", "wait SECONDS", Wait},
    {"build", "build NAME MODEL X Y Z [DESCRIPTION [ACTION]]", Build},
    {"change", "change NAME X Y Z [DESCRIPTION]", Change},
    {"delete", "delete NAME", Delete},
    {"click", "click NAME", Click},
    {"select", "select NAME", Select},
    {"expect console", "expect console TEXT [SECONDS]", ExpectConsole},
    {"expect terrain", "expect terrain X Z HEIGHT [TEXTURE|any] [SECONDS]", ExpectTerrain},
    {"expect markers", "expect markers X Z COUNT [visible|hidden|any] [SECONDS]", ExpectMarkers},
    {"quit", "quit", Quit},
};

const ACTION *ActionFind(const std::vector<WORD> &words) {
  for (const ACTION &a : kActions) {
    std::string verb = words[0].Text;
    if (words.size() > 1 && verb == "expect") verb += " " + words[1].Text;
    if (verb == a.Verb) return &a;
  }
  return nullptr;
}

}  // namespace

USER_RESULT UserActionRun(USER_CLIENT *client, const std::string &line) {
  std::vector<WORD> words = Words(line);
  if (words.empty() || words[0].Text[0] == '#') return USER_RESULT_OK;
  const ACTION *action = ActionFind(words);
  if (action == nullptr) {
    std::string known = "no such action; the actions are:";
    for (const ACTION &a : kActions) known += std::string("\n    ") + a.Form;
    return Fail(line, known);
  }
  USER_RESULT result = action->Run(client, line, words);
  if (result == USER_RESULT_UNREADABLE)
    return Fail(line, std::string("cannot read it; the form is ") + action->Form);
  // An action that seemed to succeed while the connection went (a wait, say) has not.
  if (result == USER_RESULT_OK && client->Lost) return Fail(line, UserLostText());
  return result;
}
