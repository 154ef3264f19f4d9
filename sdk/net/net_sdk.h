/*
 * net_sdk.h - the state of the SDK over TCP, shared by its files (not for callers of the SDK).
 *
 * Owns mNetSdk: the one instance's link, the login and enter it repeats after a reconnection,
 * the requests awaiting a verdict and the events and results waiting for the next vw_wait.
 * Nothing runs a handler except NetSdkDispatchPending, which vw_wait calls, so handlers run only
 * inside vw_wait, on the caller's thread. A lost connection queues the world-disconnect event
 * once; NetSdkReconnect then connects, logs in and enters again, and the server's world-attributes
 * and avatar-add events follow as after the first enter. Uses the shared attribute store
 * (sdk/common) and the link (net_link.h).
 */
#ifndef SDK_NET_NET_SDK_H
#define SDK_NET_NET_SDK_H

#include <deque>
#include <string>

#include "sdk/common/sdk_common.h"
#include "sdk/net/net_link.h"
#include "worldsim/protocol/protocol.h"

/* How long a synchronous call waits for its verdict, and a reconnection attempt for its server. */
constexpr int NET_CALL_TIMEOUT_MS = 10000;
constexpr int NET_CONNECT_TIMEOUT_MS = 1000;
/* Back-off between reconnection attempts: doubles from the first to the last. */
constexpr int NET_RETRY_FIRST_MS = 100;
constexpr int NET_RETRY_LAST_MS = 2000;

/* A request sent and not yet answered. */
struct NET_OUTSTANDING {
  int Id = 0;
  int Callback = -1;  /* result callback that gets the verdict; -1: a synchronous call (or none) */
  int ObjectId = 0;   /* object requests: the object named, for a failed verdict's 230 */
};

/* Something for the next vw_wait to hand to a handler: an event or a result callback. */
struct NET_ITEM {
  bool IsResult = false;
  WORLD_EVENT Event;
  int Callback = 0;
  int Rc = 0;
  WORLD_OBJECT Object; /* object results: the numbers set before the callback runs */
};

struct NET_SDK {
  bool Initialized = false;
  bool Instance = false;
  std::string Host;
  int Port = 0;
  NET_LINK Link;
  bool Up = false;          /* connected, and logged in and entered again where we had been */
  bool LoggedIn = false;
  PROTO_MESSAGE Login;      /* as first sent; repeated after a reconnection */
  bool Entered = false;
  PROTO_MESSAGE Enter;
  int Session = 0;
  long long RetryAt = 0;    /* NetClockMs time of the next reconnection attempt */
  int RetryDelay = NET_RETRY_FIRST_MS;
  std::deque<NET_OUTSTANDING> Outstanding;
  std::deque<NET_ITEM> Pending;
};

extern NET_SDK mNetSdk;

/* Opens the link to Host:Port. VW_RC_SUCCESS or VW_RC_CONNECTION_FAILED. */
int NetSdkConnect(void);

/* Closes the link and forgets every outstanding request and pending item (vw_destroy). */
void NetSdkDisconnect(void);

/* Sends a request. With callback >= 0 and a handler installed for it, returns once sent and the
   verdict goes to that callback; otherwise waits for the verdict, fills *reply (may be null) and
   returns its code. VW_RC_NOT_CONNECTED while the connection is down, VW_RC_TIMEOUT when no
   verdict came in time (a late one is then ignored). */
int NetSdkRequest(PROTO_MESSAGE *request, int callback, PROTO_MESSAGE *reply);

/* After a successful enter: reads on until the world-attributes event is in, so its attributes
   are set when vw_enter returns (the event itself is still dispatched by the next vw_wait). */
void NetSdkWorldAttributesAwait(void);

/* Reads what arrived, waiting up to timeoutMs for the first bytes; queues events and verdicts.
   A lost connection is handled here (the world-disconnect event is queued). */
void NetSdkPoll(int timeoutMs);

/* While the connection is down and the back-off has run out: one reconnection attempt. */
void NetSdkReconnectDue(void);

/* Runs the handlers of everything queued, oldest first, including what they queue themselves.
   False when a handler destroyed the instance or ended the SDK. */
bool NetSdkDispatchPending(void);

#endif
