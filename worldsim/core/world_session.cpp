// Sessions: login, entering and leaving worlds, moving, speech, messages and ejection.
#include "worldsim/core/world_internal.h"

namespace {

// Tourist names are put in quotes and bot names in brackets, unless they already have both marks:
// Ann becomes "Ann" or [Ann]. The length test keeps a single quote mark from counting as both the
// opening and the closing one.
std::string NameDecorate(int kind, const std::string &name) {
  if (kind == WORLD_SESSION_TOURIST && !(name.size() >= 2 && name.front() == '"' && name.back() == '"'))
    return "\"" + name + "\"";
  if (kind == WORLD_SESSION_BOT && !(name.size() >= 2 && name.front() == '[' && name.back() == ']'))
    return "[" + name + "]";
  return name;
}

// Ejection bars a citizen by number (all of its avatars), a tourist by name.
std::string BarKey(const WORLD_AVATAR &a) {
  // The first character keeps the two kinds of key apart: citizen 12 gives #12, while a tourist's
  // key starts with a quote mark. Lower case makes a tourist's bar hold however the name is
  // capitalised.
  return a.Citizen > 0 ? "#" + std::to_string(a.Citizen) : "\"" + WorldLower(a.Name);
}

int CitizenCheck(WORLD_UNIVERSE *u, int number, const std::string &password) {
  const WORLD_CITIZEN *c = WorldCitizenByNumber(u, number);
  if (!c) return VW_RC_UNKNOWN_CITIZEN;
  return c->Password == password ? VW_RC_SUCCESS : VW_RC_WRONG_PASSWORD;
}

WORLD_EVENT AvatarEvent(int kind, const WORLD_AVATAR &a) {
  WORLD_EVENT e;
  e.Kind = kind;
  e.Session = a.Session;
  e.Avatar = a;
  return e;
}

// The sender must be in a world and the target in the same one.
int TargetCheck(WORLD_UNIVERSE *u, int session, int target, WORLD_RECORD **world) {
  // A target in another world gets the same code as one that does not exist. *world is set only on
  // success.
  WORLD_RECORD *w = WorldOfSession(u, session);
  if (!w) return WorldSessionFind(u, session) ? VW_RC_NOT_IN_WORLD : VW_RC_NO_SUCH_SESSION;
  if (!w->Sessions.count(target)) return VW_RC_NO_SUCH_SESSION;
  *world = w;
  return VW_RC_SUCCESS;
}

WORLD_EVENT MessageEvent(WORLD_UNIVERSE *u, int kind, int session, const WORLD_MESSAGE &message) {
  WORLD_EVENT e;
  e.Kind = kind;
  e.Session = session;
  e.Message = message;
  // Set after the message is copied, so the name comes from the session's record whatever the
  // caller put in SenderName.
  e.Message.SenderName = u->Sessions.at(session).Avatar.Name;
  return e;
}

int MessageSend(WORLD_UNIVERSE *u, int kind, int session, int target, const WORLD_MESSAGE &m) {
  WORLD_RECORD *w = nullptr;
  int rc = TargetCheck(u, session, target, &w);
  if (rc != VW_RC_SUCCESS) return rc;
  WorldDeliver(u, target, MessageEvent(u, kind, session, m));
  return VW_RC_SUCCESS;
}

}  // namespace

// Makes a session that is in no world yet; WorldSessionEnter places it. Tourists need only a name,
// while the other kinds must give a citizen's number and password.
int WorldSessionLogin(WORLD_UNIVERSE *u, const WORLD_LOGIN &login, int *session) {
  WORLD_AVATAR a;
  a.Kind = login.Kind;
  if (login.Kind == WORLD_SESSION_TOURIST) {
    if (login.Name.empty()) return VW_RC_INVALID_ARGUMENT;
    a.Name = NameDecorate(login.Kind, login.Name);
  } else {
    int rc = CitizenCheck(u, login.Citizen, login.Password);
    if (rc != VW_RC_SUCCESS) return rc;
    a.Citizen = login.Citizen;
    a.Privilege = login.Citizen;
    // Acting with another citizen's rights takes that citizen's password too. Citizen 5 asking for
    // privilege 9 must pass both checks; privilege 0 or 5 needs only the first and leaves 5 in
    // force.
    if (login.Privilege != 0 && login.Privilege != login.Citizen) {
      rc = CitizenCheck(u, login.Privilege, login.PrivilegePassword);
      if (rc != VW_RC_SUCCESS) return rc;
      a.Privilege = login.Privilege;
    }
    // The lookup cannot give null here, because CitizenCheck has already found this citizen.
    std::string name = login.Name.empty() ? WorldCitizenByNumber(u, login.Citizen)->Name : login.Name;
    a.Name = NameDecorate(login.Kind, name);
  }
  // Taken only after every check has passed, so a refused login uses up no session number.
  a.Session = u->NextSession++;
  u->Sessions[a.Session].Avatar = a;
  if (session) *session = a.Session;
  return VW_RC_SUCCESS;
}

int WorldSessionAttributes(WORLD_UNIVERSE *u, int session, WORLD_INFO *info) {
  WORLD_RECORD *w = WorldOfSession(u, session);
  if (!w) return WorldSessionFind(u, session) ? VW_RC_NOT_IN_WORLD : VW_RC_NO_SUCH_SESSION;
  info->Name = w->Name;
  info->Size = w->Size;
  // Judged by the privilege the session acts with, which may differ from its own citizen number.
  info->Caretaker = WorldCaretakerOf(*w, u->Sessions.at(session).Avatar.Privilege);
  return VW_RC_SUCCESS;
}

int WorldSessionEnter(WORLD_UNIVERSE *u, int session, const std::string &world, int x, int y,
                      int z, int yaw, bool global) {
  WORLD_SESSION_RECORD *s = WorldSessionFind(u, session);
  if (!s) return VW_RC_NO_SUCH_SESSION;
  WORLD_RECORD *w = WorldFind(u, world);
  if (!w) return VW_RC_NO_SUCH_WORLD;
  // Checked before the session leaves its present world, so a barred session stays where it is. A
  // bar that has run out is erased at the next attempt; one ending exactly now no longer holds.
  auto bar = w->Bars.find(BarKey(s->Avatar));
  if (bar != w->Bars.end()) {
    if (bar->second > WorldClockNow(u)) return VW_RC_BARRED;
    w->Bars.erase(bar);
  }
  if (!s->Avatar.World.empty()) WorldSessionLeave(u, session);
  s = WorldSessionFind(u, session);  // the leave's deliveries may have touched the table
  s->Avatar.World = w->Name;
  s->Avatar.X = x;
  s->Avatar.Y = y;
  s->Avatar.Z = z;
  s->Avatar.Yaw = yaw;
  s->Avatar.Global = global;
  WORLD_AVATAR newcomer = s->Avatar;
  // Copied before the newcomer is added, so it is not announced to itself. The copy also keeps the
  // loops below sound if a delivery changes the world's set of sessions.
  std::vector<int> present(w->Sessions.begin(), w->Sessions.end());
  w->Sessions.insert(session);

  // The newcomer hears the world's attributes first, then of each avatar already present; only
  // then do the others hear of the newcomer.
  WORLD_EVENT attributes;
  attributes.Kind = WORLD_EVENT_WORLD_ATTRIBUTES;
  attributes.Session = session;
  WorldSessionAttributes(u, session, &attributes.World);
  WorldDeliver(u, session, attributes);
  for (int other : present) {
    // Looked up again each time, since a session in the copied list may have logged out during an
    // earlier delivery.
    WORLD_SESSION_RECORD *o = WorldSessionFind(u, other);
    if (o) WorldDeliver(u, session, AvatarEvent(WORLD_EVENT_AVATAR_ADD, o->Avatar));
  }
  WORLD_EVENT add = AvatarEvent(WORLD_EVENT_AVATAR_ADD, newcomer);
  for (int other : present) WorldDeliver(u, other, add);
  return VW_RC_SUCCESS;
}

int WorldSessionLeave(WORLD_UNIVERSE *u, int session) {
  WORLD_SESSION_RECORD *s = WorldSessionFind(u, session);
  if (!s) return VW_RC_NO_SUCH_SESSION;
  WORLD_RECORD *w = WorldFind(u, s->Avatar.World);
  if (!w) return VW_RC_NOT_IN_WORLD;
  // Taken out before the broadcast, so the leaving session does not get its own delete event. The
  // session itself lives on and can enter another world.
  w->Sessions.erase(session);
  s->Avatar.World.clear();
  WorldBroadcast(u, *w, AvatarEvent(WORLD_EVENT_AVATAR_DELETE, s->Avatar), 0);
  return VW_RC_SUCCESS;
}

int WorldSessionLogout(WORLD_UNIVERSE *u, int session) {
  WORLD_SESSION_RECORD *s = WorldSessionFind(u, session);
  if (!s) return VW_RC_NO_SUCH_SESSION;
  // Leaving comes first because it needs the session's record to tell the others. The erase below
  // goes by number, so it does not depend on s still being valid after those deliveries.
  if (!s->Avatar.World.empty()) WorldSessionLeave(u, session);
  u->Sessions.erase(session);
  return VW_RC_SUCCESS;
}

int WorldSessionMove(WORLD_UNIVERSE *u, int session, int x, int y, int z, int yaw) {
  WORLD_RECORD *w = WorldOfSession(u, session);
  if (!w) return WorldSessionFind(u, session) ? VW_RC_NOT_IN_WORLD : VW_RC_NO_SUCH_SESSION;
  WORLD_AVATAR &a = u->Sessions.at(session).Avatar;
  a.X = x;
  a.Y = y;
  a.Z = z;
  a.Yaw = yaw;
  // The mover is left out, as it already knows its own position.
  WorldBroadcast(u, *w, AvatarEvent(WORLD_EVENT_AVATAR_CHANGE, a), session);
  return VW_RC_SUCCESS;
}

// The pointer leads into the session table and dangles once the session logs out, so don't keep
// it. Null means there is no such session.
const WORLD_AVATAR *WorldSessionGet(WORLD_UNIVERSE *u, int session) {
  WORLD_SESSION_RECORD *s = WorldSessionFind(u, session);
  return s ? &s->Avatar : nullptr;
}

int WorldSessionSay(WORLD_UNIVERSE *u, int session, const std::string &text) {
  WORLD_RECORD *w = WorldOfSession(u, session);
  if (!w) return WorldSessionFind(u, session) ? VW_RC_NOT_IN_WORLD : VW_RC_NO_SUCH_SESSION;
  WORLD_MESSAGE m;
  m.Text = text;
  WorldBroadcast(u, *w, MessageEvent(u, WORLD_EVENT_CHAT, session, m), session);
  return VW_RC_SUCCESS;
}

int WorldSessionWhisper(WORLD_UNIVERSE *u, int session, int target, const std::string &text) {
  WORLD_MESSAGE m;
  m.Text = text;
  return MessageSend(u, WORLD_EVENT_WHISPER, session, target, m);
}

int WorldSessionConsoleMessage(WORLD_UNIVERSE *u, int session, int target,
                               const WORLD_MESSAGE &message) {
  return MessageSend(u, WORLD_EVENT_CONSOLE, session, target, message);
}

int WorldSessionUrlSend(WORLD_UNIVERSE *u, int session, int target, const std::string &url,
                        const std::string &frame) {
  WORLD_MESSAGE m;
  // The URL travels as the message text and the frame name as its target.
  m.Text = url;
  m.Target = frame;
  return MessageSend(u, WORLD_EVENT_URL, session, target, m);
}

int WorldSessionNoise(WORLD_UNIVERSE *u, int session, int target, const std::string &sound) {
  WORLD_MESSAGE m;
  m.Text = sound;
  return MessageSend(u, WORLD_EVENT_NOISE, session, target, m);
}

// Only a caretaker of the world may eject, and only a target in that same world.
int WorldSessionEject(WORLD_UNIVERSE *u, int session, int target, int seconds) {
  WORLD_RECORD *w = nullptr;
  int rc = TargetCheck(u, session, target, &w);
  if (rc != VW_RC_SUCCESS) return rc;
  if (!WorldCaretakerOf(*w, u->Sessions.at(session).Avatar.Privilege)) return VW_RC_NOT_ALLOWED;
  if (seconds < 0) return VW_RC_INVALID_ARGUMENT;
  // Zero seconds ejects without a bar. Otherwise the end is kept in ms: 30 seconds from 1000000
  // gives 1030000. 1000LL makes the product 64-bit, as 3000000 seconds would overflow an int.
  if (seconds > 0)
    w->Bars[BarKey(u->Sessions.at(target).Avatar)] = WorldClockNow(u) + 1000LL * seconds;
  WORLD_MESSAGE m;
  m.Duration = seconds;
  // Sent while the target is still in the world and after the bar is set, so a hook that tries to
  // enter again at once is refused when there is a bar.
  WorldDeliver(u, target, MessageEvent(u, WORLD_EVENT_EJECT, session, m));
  // Looked up again because the delivery may have logged the target out or moved it to another
  // world.
  WORLD_SESSION_RECORD *t = WorldSessionFind(u, target);
  if (t && t->Avatar.World == w->Name) WorldSessionLeave(u, target);  // unless the hook did
  return VW_RC_SUCCESS;
}
