// sdk_net_reconnect_client PORT CITIZEN PASSWORD WORLD SIZE
//
// A bot on vw_sdk_net, driven by sdk_net_reconnect.sh: enters the world, builds an object and sees
// its own object-add event, then waits while the script restarts the server. It must hear the
// world-disconnect event, be refused requests while down, come back by itself (world attributes
// again) and find its object still in its cell. Prints one line per step reached; exits 0 when
// every step held, 1 at the first that did not.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vw_sdk.h"

namespace {

int mWorldAttributes, mDisconnects, mAdds, mCellObjects, mCellEnds, mResults;
int mLastAddId, mLastAddSession, mResultRc = -1, mResultId;
int mSeenId, mFound;
int mRefusedWhileDown = -1;

void OnWorldAttributes() { mWorldAttributes++; }
void OnDisconnect() {
  mDisconnects++;
  // Inside the handler the connection is certainly down: requests must say so.
  mRefusedWhileDown = vw_say("anyone there?");
}
void OnObjectAdd() {
  mAdds++;
  mLastAddId = vw_int(VW_OBJECT_ID);
  mLastAddSession = vw_int(VW_OBJECT_SESSION);
}
void OnCellObject() {
  mCellObjects++;
  if (vw_int(VW_OBJECT_ID) == mSeenId) mFound = 1;
}
void OnCellEnd() { mCellEnds++; }
void OnObjectResult(int rc) {
  mResults++;
  mResultRc = rc;
  mResultId = vw_int(VW_OBJECT_ID);
}

// Waits (dispatching events) until *counter reaches target, for at most ms.
bool WaitFor(const int *counter, int target, int ms) {
  for (int waited = 0; *counter < target && waited < ms; waited += 50) vw_wait(50);
  return *counter >= target;
}

int Fail(const char *what, int value) {
  printf("FAILED: %s (%d)\n", what, value);
  fflush(stdout);
  vw_term();
  return 1;
}

void Step(const char *format, int value) {
  printf(format, value);
  printf("\n");
  fflush(stdout);
}

int Build(int x, int z) {
  vw_int_set(VW_OBJECT_ID, 0);
  vw_int_set(VW_OBJECT_X, x);
  vw_int_set(VW_OBJECT_Y, 0);
  vw_int_set(VW_OBJECT_Z, z);
  vw_string_set(VW_OBJECT_MODEL, "sign1.rwx");
  vw_string_set(VW_OBJECT_DESCRIPTION, "still here?");
  vw_string_set(VW_OBJECT_ACTION, "");
  return vw_object_load();
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: %s PORT CITIZEN PASSWORD WORLD SIZE\n", argv[0]);
    return 2;
  }
  int rc = vw_init(VW_BUILD);
  if (rc) return Fail("vw_init", rc);
  vw_event_set(VW_EVENT_WORLD_ATTRIBUTES, OnWorldAttributes);
  vw_event_set(VW_EVENT_WORLD_DISCONNECT, OnDisconnect);
  vw_event_set(VW_EVENT_OBJECT_ADD, OnObjectAdd);
  vw_event_set(VW_EVENT_CELL_OBJECT, OnCellObject);
  vw_event_set(VW_EVENT_CELL_END, OnCellEnd);
  if ((rc = vw_create("127.0.0.1", atoi(argv[1]), nullptr))) return Fail("vw_create", rc);
  vw_int_set(VW_LOGIN_OWNER, atoi(argv[2]));
  vw_string_set(VW_LOGIN_PRIVILEGE_PASSWORD, argv[3]);
  vw_string_set(VW_LOGIN_NAME, "Reconnector");
  vw_string_set(VW_LOGIN_APPLICATION, "reconnect test");
  if ((rc = vw_login())) return Fail("vw_login", rc);
  vw_bool_set(VW_ENTER_GLOBAL, 1);
  if ((rc = vw_enter(argv[4]))) return Fail("vw_enter", rc);
  // The world's size is there as soon as vw_enter returns (the bot reads it before any wait).
  if (vw_int(VW_WORLD_SIZE) != atoi(argv[5]))
    return Fail("world size after enter", vw_int(VW_WORLD_SIZE));
  if (!WaitFor(&mWorldAttributes, 1, 5000)) return Fail("world attributes after enter", 0);
  Step("entered, session %d", vw_session());

  if ((rc = Build(1500, 2500))) return Fail("object load", rc);
  mSeenId = vw_int(VW_OBJECT_ID);
  if (mSeenId <= 0) return Fail("object number after load", mSeenId);
  Step("built %d", mSeenId);
  for (int waited = 0; mLastAddId != mSeenId && waited < 5000; waited += 50) vw_wait(50);
  if (mLastAddId != mSeenId) return Fail("own object-add event", mLastAddId);
  if (mLastAddSession != vw_session()) return Fail("acting session of the add", mLastAddSession);
  Step("object-add %d", mLastAddId);

  if (!WaitFor(&mDisconnects, 1, 60000)) return Fail("world-disconnect event", 0);
  if (mRefusedWhileDown != VW_RC_NOT_CONNECTED)
    return Fail("request while down", mRefusedWhileDown);
  Step("disconnected", 0);
  if (!WaitFor(&mWorldAttributes, 2, 60000)) return Fail("world attributes after reconnection", 0);
  Step("reconnected, session %d", vw_session());

  // The object survived the restart: ask its cell.
  vw_int_set(VW_CELL_ITERATOR, (1 << 16) | 2);
  vw_bool_set(VW_CELL_COMBINE, 0);
  if ((rc = vw_cell_next())) return Fail("cell query", rc);
  if (!WaitFor(&mCellEnds, 1, 5000)) return Fail("cell end", 0);
  if (!mFound) return Fail("object in its cell after the restart; objects seen", mCellObjects);
  Step("still there %d", mSeenId);

  // With the result callback installed, a load returns at once and the verdict comes later.
  vw_callback_set(VW_CALLBACK_OBJECT_RESULT, OnObjectResult);
  if ((rc = Build(-3500, 500))) return Fail("asynchronous object load", rc);
  if (!WaitFor(&mResults, 1, 5000) || mResultRc != 0 || mResultId <= 0)
    return Fail("object result callback", mResultRc);
  Step("result callback %d", mResultId);
  vw_term();
  return 0;
}
