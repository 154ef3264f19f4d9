// vw_sdk.h on the in-process world: every request goes straight to the world model; what it
// causes reaches the bot through the queue at its next vw_wait.
#include <algorithm>
#include <string>

#include "sdk/common/sdk_common.h"
#include "sdk/local/local_state.h"

namespace {

// The local checks every request makes before it reaches the world.
int Ready(bool needLogin, bool needWorld) {
  // The first failing check decides the code, from the outermost state inwards: after vw_init
  // alone a say returns VW_RC_NO_INSTANCE, although the connection, login and world are missing
  // too.
  if (!mLocal.Initialized) return VW_RC_NOT_INITIALIZED;
  if (!mLocal.Created) return VW_RC_NO_INSTANCE;
  if (!mLocal.Connected) return VW_RC_NOT_CONNECTED;
  if (needLogin && !mLocal.LoggedIn) return VW_RC_NOT_LOGGED_IN;
  if (needWorld && !mLocal.Entered) return VW_RC_NOT_IN_WORLD;
  return VW_RC_SUCCESS;
}

// With the result callback installed the verdict goes to it later and the call reports only
// that the request was sent; without, the verdict is the call's result.
// A refused object request reports only the number it named, as the TCP SDK does.
int Finish(int callback, int rc, const WORLD_OBJECT *result) {
  // The substitute record is declared outside the inner block because result may point at it until
  // LocalQueueCallback returns.
  if (SdkCallbackHandler(callback)) {
    WORLD_OBJECT named;
    if (result && rc != VW_RC_SUCCESS) {
      named.Id = result->Id;
      result = &named;
    }
    LocalQueueCallback(callback, rc, result);
    return VW_RC_SUCCESS;
  }
  // Without a callback the attributes are filled before the call returns, and only on success;
  // after a refusal they keep their earlier values. Cell and terrain requests pass a null result
  // and skip this.
  if (result && rc == VW_RC_SUCCESS) SdkObjectResultToAttributes(*result);
  return rc;
}

// A request to the world: local checks, then an injected fault, then the world's verdict.
template <typename Request>
int Ask(int fault, bool needWorld, Request request) {
  // A local refusal returns before LocalFaultTake, so it is not counted and uses up no fault rule.
  int rc = Ready(true, needWorld);
  if (rc != VW_RC_SUCCESS) return rc;
  rc = LocalFaultTake(fault);
  if (rc != VW_RC_SUCCESS) return rc;
  // The verdict is returned directly, never through Finish, so requests made this way have no
  // result callback. The lambda has finished by the time this returns, which is why callers may
  // capture their locals by reference.
  return request(LocalUniverseEnsure(), mLocal.Session);
}

// A build or a change of the object the attributes describe. An injected fault still reaches
// the result callback, as the world's own refusals do; the local checks answer at once.
int ObjectSend(const char *call, int fault,
               int (*apply)(WORLD_UNIVERSE *u, int session, WORLD_OBJECT *object)) {
  // Noted before the checks, so the journal also holds calls that are then refused.
  SdkJournalNote(call);
  WORLD_OBJECT o;
  SdkObjectFromAttributes(&o);
  int rc = Ready(true, true);
  if (rc != VW_RC_SUCCESS) return rc;
  rc = LocalFaultTake(fault);
  // The world works on the local record through the pointer, so whatever it fills in there is what
  // Finish hands on. After an injected fault the world is not touched, and the record still holds
  // what the attributes gave.
  if (rc == VW_RC_SUCCESS) rc = apply(LocalUniverseEnsure(), mLocal.Session, &o);
  return Finish(VW_CALLBACK_OBJECT_RESULT, rc, &o);
}

}  // namespace

extern "C" {

int vw_init(int build) {
  if (build != VW_BUILD) return VW_RC_VERSION_MISMATCH;
  mLocal.Initialized = true;
  return VW_RC_SUCCESS;
}

int vw_term(void) {
  if (!mLocal.Initialized) return VW_RC_NOT_INITIALIZED;
  // Ends the session and empties the queue, but the universe stays: a test can start the SDK again
  // in the same world.
  LocalInstanceForget();
  SdkCommonReset();
  mLocal.Initialized = false;
  return VW_RC_SUCCESS;
}

int vw_create(const char *host, int port, VW_INSTANCE *instance) {
  (void)host;
  (void)port;
  if (!mLocal.Initialized) return VW_RC_NOT_INITIALIZED;
  // With an instance already there, the held link and the fault rules are not consulted; the
  // caller gets the same handle again and VW_RC_SUCCESS.
  if (!mLocal.Created) {
    // Tested before LocalFaultTake, so a create attempted while the link is held down is neither
    // counted nor charged to a rule.
    if (mLocal.HeldDown) return VW_RC_CONNECTION_FAILED;
    int rc = LocalFaultTake(LOCAL_REQUEST_CREATE);
    if (rc != VW_RC_SUCCESS) return rc;
    LocalUniverseEnsure();
    mLocal.Created = true;
    mLocal.Connected = true;
  }
  // The handle is the address of the one global record, so it is not the caller's to free. A null
  // pointer means the caller does not want it.
  if (instance) *instance = &mLocal;
  return VW_RC_SUCCESS;
}

int vw_destroy(void) {
  if (!mLocal.Initialized) return VW_RC_NOT_INITIALIZED;
  if (!mLocal.Created) return VW_RC_NO_INSTANCE;
  LocalInstanceForget();
  return VW_RC_SUCCESS;
}

int vw_login(void) {
  int rc = Ready(false, false);
  if (rc != VW_RC_SUCCESS) return rc;
  rc = LocalFaultTake(LOCAL_REQUEST_LOGIN);
  if (rc != VW_RC_SUCCESS) return rc;
  WORLD_LOGIN login;
  login.Kind = WORLD_SESSION_BOT;
  login.Citizen = vw_int(VW_LOGIN_OWNER);
  login.Password = vw_string(VW_LOGIN_PRIVILEGE_PASSWORD);
  login.Name = vw_string(VW_LOGIN_NAME);
  login.Application = vw_string(VW_LOGIN_APPLICATION);
  WORLD_UNIVERSE *u = LocalUniverseEnsure();
  int session = 0;
  // The new session is opened before the old one is closed: a refused login returns with the
  // earlier session, login and world state intact.
  rc = WorldSessionLogin(u, login, &session);
  if (rc != VW_RC_SUCCESS) return rc;
  if (mLocal.Session) WorldSessionLogout(u, mLocal.Session);
  mLocal.Session = session;
  mLocal.Login = login;
  mLocal.LoggedIn = true;
  // The new session has entered no world yet, so requests that need one are refused until vw_enter
  // succeeds.
  mLocal.Entered = false;
  return VW_RC_SUCCESS;
}

int vw_enter(const char *world) {
  int rc = Ready(true, false);
  if (rc != VW_RC_SUCCESS) return rc;
  rc = LocalFaultTake(LOCAL_REQUEST_ENTER);
  if (rc != VW_RC_SUCCESS) return rc;
  WORLD_UNIVERSE *u = LocalUniverseEnsure();
  bool global = vw_bool(VW_ENTER_GLOBAL) != 0;
  // A null name is passed as an empty one, and the bot arrives at position 0, 0, 0 with yaw 0. A
  // refusal leaves the remembered world and flags as they were.
  rc = WorldSessionEnter(u, mLocal.Session, world ? world : "", 0, 0, 0, 0, global);
  if (rc != VW_RC_SUCCESS) return rc;
  WORLD_INFO info;
  WorldSessionAttributes(u, mLocal.Session, &info);
  SdkWorldInfoToAttributes(info);  // the caller reads the world's size right after entering
  // The name comes from the world's own record, not from the argument; vw_has_world_right and the
  // test's inspection calls look the world up by it.
  mLocal.World = info.Name;
  mLocal.Global = global;
  mLocal.Entered = true;
  return VW_RC_SUCCESS;
}

int vw_wait(int milliseconds) {
  // A negative wait counts as 0 and still delivers what is already due. The state is judged only
  // after the run, because a handler called during it may destroy or terminate the SDK.
  LocalRun(mLocal.NowMs + std::max(milliseconds, 0));
  if (!mLocal.Initialized) return VW_RC_NOT_INITIALIZED;
  return mLocal.Created ? VW_RC_SUCCESS : VW_RC_NO_INSTANCE;
}

int vw_say(const char *message) {
  std::string text = message ? message : "";
  return Ask(LOCAL_REQUEST_SAY, true,
             [&](WORLD_UNIVERSE *u, int s) { return WorldSessionSay(u, s, text); });
}

// The parameter is the listener's session; the lambda's s is the bot's own, which Ask supplies.
int vw_whisper(int session, const char *message) {
  std::string text = message ? message : "";
  return Ask(LOCAL_REQUEST_WHISPER, true, [&](WORLD_UNIVERSE *u, int s) {
    return WorldSessionWhisper(u, s, session, text);
  });
}

int vw_console_message(int session) {
  // The message is taken from the attributes as they stand at the call, before any check.
  WORLD_MESSAGE m;
  SdkConsoleFromAttributes(&m);
  return Ask(LOCAL_REQUEST_CONSOLE, true, [&](WORLD_UNIVERSE *u, int s) {
    return WorldSessionConsoleMessage(u, s, session, m);
  });
}

int vw_url_send(int session, const char *url, const char *target) {
  std::string address = url ? url : "", frame = target ? target : "";
  return Ask(LOCAL_REQUEST_URL, true, [&](WORLD_UNIVERSE *u, int s) {
    return WorldSessionUrlSend(u, s, session, address, frame);
  });
}

int vw_noise(int session) {
  std::string sound = vw_string(VW_SOUND_NAME);
  return Ask(LOCAL_REQUEST_NOISE, true,
             [&](WORLD_UNIVERSE *u, int s) { return WorldSessionNoise(u, s, session, sound); });
}

int vw_object_load(void) {
  return ObjectSend("vw_object_load", LOCAL_REQUEST_OBJECT_LOAD, WorldObjectLoad);
}

int vw_object_change(void) {
  return ObjectSend("vw_object_change", LOCAL_REQUEST_OBJECT_CHANGE, WorldObjectChange);
}

int vw_object_delete(void) {
  SdkJournalNote("vw_object_delete");
  int id = vw_int(VW_OBJECT_ID);
  int rc = Ready(true, true);
  if (rc != VW_RC_SUCCESS) return rc;
  rc = LocalFaultTake(LOCAL_REQUEST_OBJECT_DELETE);
  if (rc == VW_RC_SUCCESS) rc = WorldObjectDelete(LocalUniverseEnsure(), mLocal.Session, id);
  // The result carries just the number, on success as well as on refusal.
  WORLD_OBJECT named;
  named.Id = id;
  return Finish(VW_CALLBACK_OBJECT_RESULT, rc, &named);
}

int vw_cell_next(void) {
  int x = 0, z = 0;
  SdkCellIteratorSplit(vw_int(VW_CELL_ITERATOR), &x, &z);
  int rc = Ready(true, true);
  if (rc != VW_RC_SUCCESS) return rc;
  rc = LocalFaultTake(LOCAL_REQUEST_CELL_QUERY);
  if (rc == VW_RC_SUCCESS) rc = WorldCellQuery(LocalUniverseEnsure(), mLocal.Session, x, z);
  // The result names no cell or object, only the code.
  return Finish(VW_CALLBACK_CELL_RESULT, rc, nullptr);
}

int vw_terrain_set(int x, int z, int count, int texture, const int *heights) {
  SdkJournalNote("vw_terrain_set");
  int rc = Ready(true, true);
  if (rc != VW_RC_SUCCESS) return rc;
  rc = LocalFaultTake(LOCAL_REQUEST_TERRAIN_SET);
  if (rc == VW_RC_SUCCESS)
    rc = WorldTerrainSet(LocalUniverseEnsure(), mLocal.Session, x, z, count, texture, heights);
  return Finish(VW_CALLBACK_TERRAIN_SET_RESULT, rc, nullptr);
}

int vw_world_eject(void) {
  int target = vw_int(VW_EJECT_SESSION), seconds = vw_int(VW_EJECT_DURATION);
  return Ask(LOCAL_REQUEST_EJECT, true, [&](WORLD_UNIVERSE *u, int s) {
    return WorldSessionEject(u, s, target, seconds);
  });
}

int vw_has_world_right(int citizen, int right) {
  // A query without Ready, fault rules or counting: outside a world the answer is 0, and no
  // universe is made just to ask.
  if (!mLocal.Entered || !mLocal.Universe) return 0;
  return WorldRightHas(mLocal.Universe, mLocal.World, citizen, right);
}

int vw_citizen_attributes_by_name(const char *name) {
  std::string wanted = name ? name : "";
  // Needs a login but no world, so it works before vw_enter. An unknown name leaves the citizen
  // attributes untouched.
  return Ask(LOCAL_REQUEST_CITIZEN, false, [&](WORLD_UNIVERSE *u, int) {
    const WORLD_CITIZEN *c = WorldCitizenByName(u, wanted);
    // Both returns are cast to int because a lambda's deduced return type must be the same in
    // each.
    if (!c) return static_cast<int>(VW_RC_UNKNOWN_CITIZEN);
    vw_int_set(VW_CITIZEN_NUMBER, c->Number);
    vw_string_set(VW_CITIZEN_NAME, c->Name.c_str());
    return static_cast<int>(VW_RC_SUCCESS);
  });
}

int vw_session(void) { return mLocal.Session; }

int vw_random(void) {
  // xorshift32: deterministic from every reset, so tests repeat exactly.
  uint32_t x = mLocal.RandomState;
  // The state must not be 0, which these steps would map to 0 for good; it starts at 1, and a
  // nonzero state stays nonzero. From 1 the steps give 8193, 8193 and 270369, and the call returns
  // 135184.
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  mLocal.RandomState = x;
  // Dropping the lowest bit keeps the result within 0 to 2147483647, so it is never negative.
  return static_cast<int>(x >> 1);
}

}  // extern "C"
