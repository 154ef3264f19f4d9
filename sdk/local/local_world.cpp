// The test side of the in-process SDK: building the universe, avatars, inspection and faults.
#include "sdk/common/sdk_common.h"
#include "sdk/local/local_state.h"

namespace {

// Every helper that goes through here works right after a reset, since the universe is made on
// first use.
WORLD_UNIVERSE *U(void) { return LocalUniverseEnsure(); }

}  // namespace

void LocalWorldReset(void) {
  // The order matters: logging out needs the universe, so it comes before the destruction.
  // Replacing the record then clears the dangling universe pointer and puts the clock, random
  // state, fault rules and request counts back to their defaults.
  LocalInstanceForget();
  if (mLocal.Universe) WorldUniverseDestroy(mLocal.Universe);
  mLocal = LOCAL_STATE();
  SdkCommonReset();
}

WORLD_UNIVERSE *LocalUniverse(void) { return U(); }

int LocalCitizenAdd(int number, const std::string &name, const std::string &password) {
  return WorldCitizenAdd(U(), number, name, password);
}

int LocalWorldAdd(const std::string &name, int size) { return WorldAdd(U(), name, size); }

int LocalCaretakerAdd(const std::string &world, int citizen) {
  return WorldCaretakerAdd(U(), world, citizen);
}

int LocalRightGrant(const std::string &world, int citizen, int right) {
  return WorldRightGrant(U(), world, citizen, right);
}

// Whole seconds, rounded down: 999 ms after a reset this still gives the starting second.
time_t LocalClockNow(void) { return static_cast<time_t>(mLocal.NowMs / 1000); }

long long LocalClockMs(void) { return mLocal.NowMs; }

int LocalAvatarEnter(const LOCAL_AVATAR &avatar) {
  WORLD_UNIVERSE *u = U();
  WORLD_LOGIN login;
  login.Name = avatar.Name;
  // For a tourist only the name is used; Bot and Privilege have no effect.
  if (avatar.Citizen == 0) {
    login.Kind = WORLD_SESSION_TOURIST;
  } else {
    login.Kind = avatar.Bot ? WORLD_SESSION_BOT : WORLD_SESSION_USER;
    login.Citizen = avatar.Citizen;
    const WORLD_CITIZEN *c = WorldCitizenByNumber(u, avatar.Citizen);
    // The password is looked up so that a test need not repeat it. For an unknown citizen it stays
    // unset, and the login's verdict is left to the world.
    if (c) login.Password = c->Password;
    login.Privilege = avatar.Privilege;
    const WORLD_CITIZEN *p = WorldCitizenByNumber(u, avatar.Privilege);
    if (p) login.PrivilegePassword = p->Password;
  }
  int session = 0;
  int rc = WorldSessionLogin(u, login, &session);
  if (rc != VW_RC_SUCCESS) return -rc;
  std::string world = avatar.World;
  if (world.empty()) {
    std::vector<std::string> names = WorldNames(u);
    // In a universe without worlds the name stays empty, and WorldSessionEnter gives the verdict
    // on it.
    if (!names.empty()) world = names.front();
  }
  rc = WorldSessionEnter(u, session, world, avatar.X, avatar.Y, avatar.Z, avatar.Yaw, false);
  if (rc != VW_RC_SUCCESS) {
    // Without this logout a refused entry would leave a session behind whose number the caller
    // never learns.
    WorldSessionLogout(u, session);
    return -rc;
  }
  return session;
}

int LocalAvatarEnter(int citizen, const std::string &name, int x, int y, int z) {
  // World stays empty, so the avatar goes to the first world, as itself and not as a bot, with yaw
  // 0.
  LOCAL_AVATAR a;
  a.Citizen = citizen;
  a.Name = name;
  a.X = x;
  a.Y = y;
  a.Z = z;
  return LocalAvatarEnter(a);
}

int LocalAvatarSay(int session, const std::string &text) {
  // Avatar actions call the world model directly, past Ready and LocalFaultTake, so they are never
  // counted or failed by a request rule.
  return WorldSessionSay(U(), session, text);
}

int LocalAvatarWhisper(int session, int target, const std::string &text) {
  return WorldSessionWhisper(U(), session, target, text);
}

int LocalAvatarMove(int session, int x, int y, int z, int yaw) {
  return WorldSessionMove(U(), session, x, y, z, yaw);
}

int LocalAvatarBuild(int session, WORLD_OBJECT *object) {
  return WorldObjectLoad(U(), session, object);
}

int LocalAvatarChange(int session, WORLD_OBJECT *object) {
  return WorldObjectChange(U(), session, object);
}

int LocalAvatarDelete(int session, int id) { return WorldObjectDelete(U(), session, id); }

int LocalAvatarClick(int session, int id) { return WorldObjectClick(U(), session, id); }

int LocalAvatarSelect(int session, int id) { return WorldObjectSelect(U(), session, id); }

int LocalAvatarLeave(int session) { return WorldSessionLeave(U(), session); }

int LocalAvatarEject(int session, int target, int seconds) {
  return WorldSessionEject(U(), session, target, seconds);
}

WORLD_OBJECT LocalObjectMake(const std::string &model, int x, int y, int z,
                             const std::string &description, const std::string &action) {
  WORLD_OBJECT o;
  o.Model = model;
  o.X = x;
  o.Y = y;
  o.Z = z;
  o.Description = description;
  o.Action = action;
  return o;
}

std::string LocalWorldName(void) {
  // The name is tested rather than Entered, so after a second vw_login the inspection calls still
  // look at the world entered before it.
  if (!mLocal.World.empty()) return mLocal.World;
  std::vector<std::string> names = WorldNames(U());
  return names.empty() ? std::string() : names.front();
}

WORLD_CORNER LocalTerrainGet(int x, int z) { return WorldTerrainGet(U(), LocalWorldName(), x, z); }

std::vector<WORLD_OBJECT> LocalCellObjects(int cellX, int cellZ) {
  return WorldCellObjects(U(), LocalWorldName(), cellX, cellZ);
}

std::vector<WORLD_OBJECT> LocalObjectsAll(void) { return WorldObjectsAll(U(), LocalWorldName()); }

std::vector<WORLD_AVATAR> LocalAvatarsPresent(void) { return WorldAvatars(U(), LocalWorldName()); }

bool LocalAvatarInWorld(int session) {
  const WORLD_AVATAR *a = WorldSessionGet(U(), session);
  // A session can exist without being in a world; its world name is then empty. An unknown session
  // also gives false.
  return a && !a->World.empty();
}

std::vector<WORLD_EVENT> LocalAvatarReceived(int session, int kind) {
  std::vector<WORLD_EVENT> out;
  const std::vector<WORLD_EVENT> *received = WorldSessionReceived(U(), session);
  // An unknown session gives an empty list, just like an avatar that has received nothing. The
  // list is a copy, so later events do not change it.
  if (!received) return out;
  for (const WORLD_EVENT &e : *received)
    if (kind == -1 || e.Kind == kind) out.push_back(e);
  return out;
}

std::vector<std::string> LocalAvatarConsoleTexts(int session) {
  std::vector<std::string> texts;
  for (const WORLD_EVENT &e : LocalAvatarReceived(session, WORLD_EVENT_CONSOLE))
    texts.push_back(e.Message.Text);
  return texts;
}

void LocalFaultEvent(int kind, int count, int action, int delayMs) {
  LOCAL_EVENT_FAULT f;
  f.Kind = kind;
  f.Count = count;
  f.Action = action;
  f.DelayMs = delayMs;
  // Appended last, so rules added earlier for the same event come first.
  mLocal.EventFaults.push_back(f);
}

void LocalFaultEventWhere(std::function<bool(const WORLD_EVENT &)> match, int count, int action,
                          int delayMs) {
  LocalFaultEvent(-1, count, action, delayMs);
  // The test is attached to the rule just added, which is the last in the list; from then on it
  // decides in place of the kind.
  mLocal.EventFaults.back().Match = std::move(match);
}

void LocalFaultRequest(int request, int count, int rc) {
  LOCAL_REQUEST_FAULT f;
  f.Request = request;
  f.Count = count;
  f.Rc = rc;
  mLocal.RequestFaults.push_back(f);
}

void LocalFaultRequestNth(int request, int n, int rc) {
  if (n < 1) return;
  LocalFaultRequest(request, 1, rc);
  // For n = 3 Skip is 2: two requests pass, the third fails, and with a count of 1 the fourth
  // passes again.
  mLocal.RequestFaults.back().Skip = n - 1;
}

int LocalRequestCount(int request) {
  // Guards the array index: the enumerator LOCAL_REQUEST_KINDS is the array's size, not a kind.
  if (request < 0 || request >= LOCAL_REQUEST_KINDS) return 0;
  return mLocal.RequestCounts[request];
}

void LocalConnectionDrop(void) {
  // While this is set, vw_create without an existing instance also fails, with
  // VW_RC_CONNECTION_FAILED.
  mLocal.HeldDown = true;
  LocalLinkLose();
}

// Only lifts the hold. LocalConnected stays false until the SDK's own retry gets through, so a
// test must let time pass with vw_wait.
void LocalConnectionRestore(void) { mLocal.HeldDown = false; }

bool LocalConnected(void) { return mLocal.Connected; }

// A negative latency becomes 0, so nothing can fall due before the request that caused it.
void LocalLatencySet(int milliseconds) { mLocal.LatencyMs = milliseconds < 0 ? 0 : milliseconds; }

int LocalQueuedCount(void) { return static_cast<int>(mLocal.Queue.size()); }

void LocalJournalStart(void) { SdkJournalStart(); }

std::vector<std::string> LocalJournal(void) { return SdkJournal(); }
