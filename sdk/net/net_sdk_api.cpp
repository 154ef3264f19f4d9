// net_sdk_api.cpp - the functions of vw_sdk.h over TCP (attributes and handler tables are in
// sdk/common). Each request reads the attributes set before the call.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "sdk/net/net_sdk.h"

namespace {

// Seeded once at program start from the clock mixed with the process id, so two bots started
// within the same second still draw different sequences.
std::mt19937 mRandom(static_cast<unsigned>(time(nullptr)) ^ static_cast<unsigned>(getpid()));

// The common precondition of every call that needs the instance.
int Ready(void) {
  // Checked in this order so that after vw_term a caller hears "not initialized", not merely "no
  // instance".
  if (!mNetSdk.Initialized) return VW_RC_NOT_INITIALIZED;
  if (!mNetSdk.Instance) return VW_RC_NO_INSTANCE;
  return VW_RC_SUCCESS;
}

// Leaves Id alone: NetLinkSend numbers the request as it goes out.
PROTO_MESSAGE Request(PROTO_OP op) {
  PROTO_MESSAGE m;
  m.Kind = PROTO_KIND_REQUEST;
  m.Op = op;
  return m;
}

// A null from the caller counts as empty text; assigning a null pointer to a std::string would be
// undefined behaviour.
const char *Text(const char *s) { return s ? s : ""; }

// A request whose verdict is the whole answer.
int Simple(PROTO_MESSAGE *m) {
  // Callers fill the message before this check, which is harmless since that only reads
  // attributes. Callback -1 makes NetSdkRequest block until the verdict is in.
  int rc = Ready();
  return rc != VW_RC_SUCCESS ? rc : NetSdkRequest(m, -1, nullptr);
}

// Load and change: the object as the caller described it; the stored one's numbers come back.
int ObjectStore(PROTO_OP op) {
  int rc = Ready();
  if (rc != VW_RC_SUCCESS) return rc;
  WORLD_OBJECT object;
  SdkObjectFromAttributes(&object);
  PROTO_MESSAGE m = Request(op);
  // Assigns just the WORLD_OBJECT base of m.Object; whatever PROTO_OBJECT adds to it keeps its
  // constructed value.
  static_cast<WORLD_OBJECT &>(m.Object) = object;
  PROTO_MESSAGE reply;
  rc = NetSdkRequest(&m, VW_CALLBACK_OBJECT_RESULT, &reply);
  // Success means two things here. With an object-result handler installed the request has only
  // been sent and reply is untouched; NetSdkDispatch then sets the numbers before it runs the
  // callback. Without one the verdict is in reply, and its numbers are set now.
  if (rc == VW_RC_SUCCESS && reply.Kind == PROTO_KIND_REPLY) {
    SdkObjectResultToAttributes(reply.Object);
  }
  return rc;
}

}  // namespace

extern "C" {

int vw_init(int build) {
  if (build != VW_BUILD) return VW_RC_VERSION_MISMATCH;
  // A repeated vw_init skips the reset, so attributes and handlers set since the first one
  // survive.
  if (!mNetSdk.Initialized) SdkCommonReset();
  mNetSdk.Initialized = true;
  return VW_RC_SUCCESS;
}

int vw_term(void) {
  if (!mNetSdk.Initialized) return VW_RC_NOT_INITIALIZED;
  // Must run while Initialized is still true: vw_destroy starts with Ready and would otherwise
  // return early, leaving the link open. Its "no instance" result is fine here and ignored.
  vw_destroy();
  SdkCommonReset();
  mNetSdk.Initialized = false;
  return VW_RC_SUCCESS;
}

int vw_create(const char *host, int port, VW_INSTANCE *instance) {
  if (!mNetSdk.Initialized) return VW_RC_NOT_INITIALIZED;
  // The old instance goes before the new connection is tried, so a failed vw_create leaves none at
  // all. NetSdkReconnectDue does nothing without an instance, so a failed first connection is not
  // retried in the background.
  if (mNetSdk.Instance) vw_destroy();
  mNetSdk.Host = Text(host);
  mNetSdk.Port = port;
  if (NetSdkConnect() != VW_RC_SUCCESS) return VW_RC_CONNECTION_FAILED;
  mNetSdk.Instance = true;
  mNetSdk.RetryDelay = NET_RETRY_FIRST_MS;
  // The handle is the address of the single global state, the same for each vw_create.
  if (instance) *instance = &mNetSdk;
  return VW_RC_SUCCESS;
}

int vw_destroy(void) {
  int rc = Ready();
  if (rc != VW_RC_SUCCESS) return rc;
  NetSdkDisconnect();
  mNetSdk.Instance = false;
  // These flags decide which steps RejoinNext repeats, so they are cleared together with the
  // messages they vouch for. When a handler calls vw_destroy, NetSdkDispatch sees Instance false
  // and stops.
  mNetSdk.LoggedIn = mNetSdk.Entered = false;
  mNetSdk.Login = PROTO_MESSAGE();  // holds the password: keep it no longer than needed
  mNetSdk.Enter = PROTO_MESSAGE();
  mNetSdk.Session = 0;
  return VW_RC_SUCCESS;
}

int vw_login(void) {
  PROTO_MESSAGE m = Request(PROTO_OP_LOGIN);
  m.Citizen = vw_int(VW_LOGIN_OWNER);
  m.Password = vw_string(VW_LOGIN_PRIVILEGE_PASSWORD);
  m.Name = vw_string(VW_LOGIN_NAME);
  m.Application = vw_string(VW_LOGIN_APPLICATION);
  m.Bot = true;
  // Copied before sending, because NetLinkSend writes a number into m.
  PROTO_MESSAGE kept = m;
  int rc = Ready();
  if (rc != VW_RC_SUCCESS) return rc;
  PROTO_MESSAGE reply;
  rc = NetSdkRequest(&m, -1, &reply);
  if (rc != VW_RC_SUCCESS) return rc;
  // Stored only once accepted, so a refused login is never repeated after a reconnection.
  // RejoinRoute replaces Session when a repeated login succeeds, so the number can change during
  // an instance's life.
  mNetSdk.LoggedIn = true;
  mNetSdk.Login = kept;
  mNetSdk.Session = reply.Session;
  return VW_RC_SUCCESS;
}

int vw_enter(const char *world) {
  int rc = Ready();
  if (rc != VW_RC_SUCCESS) return rc;
  if (!mNetSdk.LoggedIn) return VW_RC_NOT_LOGGED_IN;
  PROTO_MESSAGE m = Request(PROTO_OP_ENTER);
  m.World = Text(world);
  m.Global = vw_bool(VW_ENTER_GLOBAL) != 0;
  PROTO_MESSAGE kept = m;
  rc = NetSdkRequest(&m, -1, nullptr);
  if (rc != VW_RC_SUCCESS) return rc;
  // Set before the wait below: if the link is lost while the world attributes are awaited,
  // vw_enter still reports success, and the rejoin repeats this enter.
  mNetSdk.Entered = true;
  mNetSdk.Enter = kept;
  NetSdkWorldAttributesAwait();
  return VW_RC_SUCCESS;
}

int vw_wait(int milliseconds) {
  if (!mNetSdk.Initialized) return VW_RC_NOT_INITIALIZED;
  if (!mNetSdk.Instance) {
    // Nothing to wait for, but a caller looping on vw_wait must not spin.
    if (milliseconds > 0) usleep(static_cast<useconds_t>(milliseconds) * 1000);
    return VW_RC_NO_INSTANCE;
  }
  // Time up is time up: what is still buffered or unread is handed out by the next call.
  // vw_wait(0) takes one look at the socket and hands out what that finds, and no more.
  long long deadline = NetClockMs() + (milliseconds > 0 ? milliseconds : 0);
  // With vw_wait(0) the deadline has passed at once, but looked is still false, so the first pass
  // goes on to poll with no wait; the second pass dispatches what that found and returns.
  for (bool looked = false;;) {
    if (!NetSdkDispatch(deadline)) return VW_RC_SUCCESS;
    long long now = NetClockMs();
    if (now >= deadline && (milliseconds > 0 || looked)) return VW_RC_SUCCESS;
    // Comes before the open check, so a link it has just opened is polled in this same pass.
    NetSdkReconnectDue();
    // The clock may already be past the deadline when milliseconds is 0; the clamp keeps the poll
    // from getting a negative wait.
    long long left = std::max(deadline - now, 0LL);
    if (NetLinkIsOpen(&mNetSdk.Link)) {
      NetSdkPoll(static_cast<int>(left));
    } else if (left > 0) {
      long long retry = mNetSdk.RetryAt - now;
      // Sleeps to the next attempt or the deadline, whichever is nearer: with 500 ms left and the
      // retry due in 100, it sleeps 100 and loops to reconnect; with 50 left, it sleeps 50 and the
      // call ends.
      long long pause = retry > 0 && retry < left ? retry : left;
      usleep(static_cast<useconds_t>(pause) * 1000);
    }
    looked = true;
  }
}

int vw_say(const char *message) {
  PROTO_MESSAGE m = Request(PROTO_OP_SAY);
  m.Message = Text(message);
  return Simple(&m);
}

int vw_whisper(int session, const char *message) {
  PROTO_MESSAGE m = Request(PROTO_OP_WHISPER);
  m.Session = session;
  m.Message = Text(message);
  return Simple(&m);
}

int vw_console_message(int session) {
  WORLD_MESSAGE console;
  SdkConsoleFromAttributes(&console);
  PROTO_MESSAGE m = Request(PROTO_OP_CONSOLE_MESSAGE);
  m.Session = session;
  m.Message = console.Text;
  ProtocolConsoleStyleCopy(console, &m);
  return Simple(&m);
}

int vw_url_send(int session, const char *url, const char *target) {
  PROTO_MESSAGE m = Request(PROTO_OP_URL_SEND);
  m.Session = session;
  m.Url = Text(url);
  m.Target = Text(target);
  return Simple(&m);
}

int vw_noise(int session) {
  PROTO_MESSAGE m = Request(PROTO_OP_NOISE);
  m.Session = session;
  m.Sound = vw_string(VW_SOUND_NAME);
  return Simple(&m);
}

int vw_object_load(void) { return ObjectStore(PROTO_OP_OBJECT_LOAD); }

int vw_object_change(void) { return ObjectStore(PROTO_OP_OBJECT_CHANGE); }

int vw_object_delete(void) {
  int rc = Ready();
  if (rc != VW_RC_SUCCESS) return rc;
  PROTO_MESSAGE m = Request(PROTO_OP_OBJECT_DELETE);
  // The id also goes into the outstanding entry when a handler is installed, so a failed verdict
  // can still name its object.
  m.Object.Id = vw_int(VW_OBJECT_ID);
  return NetSdkRequest(&m, VW_CALLBACK_OBJECT_RESULT, nullptr);
}

int vw_cell_next(void) {
  int rc = Ready();
  if (rc != VW_RC_SUCCESS) return rc;
  PROTO_MESSAGE m = Request(PROTO_OP_CELL_NEXT);
  // One integer attribute holds both cell coordinates; this unpacks it.
  SdkCellIteratorSplit(vw_int(VW_CELL_ITERATOR), &m.CellX, &m.CellZ);
  m.Combine = vw_bool(VW_CELL_COMBINE) != 0;
  return NetSdkRequest(&m, VW_CALLBACK_CELL_RESULT, nullptr);
}

int vw_terrain_set(int x, int z, int count, int texture, const int *heights) {
  int rc = Ready();
  if (rc != VW_RC_SUCCESS) return rc;
  // heights must point to at least count integers. They are copied below, so the caller may reuse
  // the array as soon as the call returns, even when the verdict comes later by callback.
  if (count <= 0 || !heights) return VW_RC_INVALID_ARGUMENT;
  PROTO_MESSAGE m = Request(PROTO_OP_TERRAIN_SET);
  m.CellX = x;
  m.CellZ = z;
  m.Texture = texture;
  m.Heights.assign(heights, heights + count);
  return NetSdkRequest(&m, VW_CALLBACK_TERRAIN_SET_RESULT, nullptr);
}

int vw_world_eject(void) {
  PROTO_MESSAGE m = Request(PROTO_OP_WORLD_EJECT);
  m.Session = vw_int(VW_EJECT_SESSION);
  m.Duration = vw_int(VW_EJECT_DURATION);
  return Simple(&m);
}

// 0 covers a refused right and every failure alike, such as a lost connection or a timeout; the
// caller cannot tell them apart.
int vw_has_world_right(int citizen, int right) {
  if (Ready() != VW_RC_SUCCESS) return 0;
  PROTO_MESSAGE m = Request(PROTO_OP_HAS_WORLD_RIGHT);
  m.Citizen = citizen;
  m.Right = right;
  PROTO_MESSAGE reply;
  return NetSdkRequest(&m, -1, &reply) == VW_RC_SUCCESS && reply.Granted ? 1 : 0;
}

int vw_citizen_attributes_by_name(const char *name) {
  int rc = Ready();
  if (rc != VW_RC_SUCCESS) return rc;
  PROTO_MESSAGE m = Request(PROTO_OP_CITIZEN_BY_NAME);
  m.Name = Text(name);
  PROTO_MESSAGE reply;
  rc = NetSdkRequest(&m, -1, &reply);
  if (rc != VW_RC_SUCCESS) return rc;
  // Written only on success, so a failed lookup leaves the previous citizen's attributes in place.
  vw_int_set(VW_CITIZEN_NUMBER, reply.Citizen);
  vw_string_set(VW_CITIZEN_NAME, reply.Name.c_str());
  return VW_RC_SUCCESS;
}

// 0 without an instance or before the first login. While the connection is down it keeps the last
// number.
int vw_session(void) { return Ready() == VW_RC_SUCCESS ? mNetSdk.Session : 0; }

// The mask drops the top bit, so the result lies in 0 to 2147483647: a draw of 0xFFFFFFFF gives
// 2147483647, not -1.
int vw_random(void) { return static_cast<int>(mRandom() & 0x7FFFFFFFu); }

}  // extern "C"
