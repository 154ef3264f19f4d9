/*
 * net_sdk.h - the state of the SDK over TCP, shared by its files (not for callers of the SDK).
 *
 * Owns mNetSdk: the one instance's link, the login and enter it repeats after a reconnection,
 * the requests awaiting a verdict and the events and results waiting for the next vw_wait.
 * Nothing runs a handler except NetSdkDispatch, which vw_wait calls, so handlers run only inside
 * vw_wait, on the caller's thread.
 *
 * Bounds: vw_wait hands out what is buffered until its time is up and reads from the socket only
 * once it has handed out everything buffered, one read at a time (net_link.h), so what it holds
 * stays near one read however fast the world sends; the rest waits in the kernel and the world
 * server. A synchronous call must read on to its verdict and keeps what comes before it for
 * vw_wait; past NET_CALL_HOLD_ITEMS it gives up (VW_RC_TIMEOUT, the link kept: the world is busy,
 * not gone). A world that leaves a synchronous call unanswered for NET_CALL_TIMEOUT_MS counts as
 * gone: the link is closed as if lost, so later calls fail at once until it is back.
 *
 * A lost connection queues the world-disconnect event once; NetSdkReconnectDue then connects and
 * sends the login and enter again without waiting for them: vw_wait reads their verdicts like any
 * other message, and only once both are accepted is the connection up again, the server's
 * world-attributes and avatar-add events following as after the first enter. Uses the shared
 * attribute store (sdk/common) and the link (net_link.h).
 */
#ifndef SDK_NET_NET_SDK_H
#define SDK_NET_NET_SDK_H

#include <deque>
#include <string>

#include "sdk/common/sdk_common.h"
#include "sdk/net/net_link.h"
#include "worldsim/protocol/protocol.h"

/* How long a synchronous call (and each step of a rejoin) waits for its verdict, and a
   reconnection attempt for its server. A world on the other end that takes longer is hung for any
   purpose of the bot's, and the bot's stop must not wait for it many times over. */
constexpr int NET_CALL_TIMEOUT_MS = 4000;
constexpr int NET_CONNECT_TIMEOUT_MS = 1000;
/* Events and results a synchronous call may read and keep while it waits for its verdict. */
constexpr size_t NET_CALL_HOLD_ITEMS = 4096;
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

/* Where a reconnection stands: its login or its enter sent, awaiting the verdict. */
enum NET_REJOIN { NET_REJOIN_NONE = 0, NET_REJOIN_LOGIN, NET_REJOIN_ENTER };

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
  NET_REJOIN Rejoin = NET_REJOIN_NONE;
  int RejoinId = 0;            /* the request of the rejoin's step awaiting its verdict */
  long long RejoinUntil = 0;   /* NetClockMs time the step gives up */
  std::deque<NET_ITEM> RejoinHeld; /* events of the half-made connection: the world's only once up */
  std::deque<NET_OUTSTANDING> Outstanding;
  std::deque<NET_ITEM> Pending;    /* decoded, in order before anything still in the link */
};

extern NET_SDK mNetSdk;

/* Opens the link to Host:Port. VW_RC_SUCCESS or VW_RC_CONNECTION_FAILED. */
int NetSdkConnect(void);

/* Closes the link and forgets every outstanding request and pending item (vw_destroy). */
void NetSdkDisconnect(void);

/* Sends a request. With callback >= 0 and a handler installed for it, returns once sent and the
   verdict goes to that callback; otherwise waits for the verdict, fills *reply (may be null) and
   returns its code. VW_RC_NOT_CONNECTED while the connection is down or once it is lost;
   VW_RC_TIMEOUT when no verdict came in time (the world then counts as gone) or when more came
   before it than a call may hold (a late verdict is then ignored). */
int NetSdkRequest(PROTO_MESSAGE *request, int callback, PROTO_MESSAGE *reply);

/* After a successful enter: reads on until the world-attributes event is in, so its attributes
   are set when vw_enter returns (the event itself is still dispatched by the next vw_wait). */
void NetSdkWorldAttributesAwait(void);

/* Waits up to timeoutMs for bytes on the link (up or rejoining) and takes in one read. A lost
   connection is handled here (the world-disconnect event is queued). */
void NetSdkPoll(int timeoutMs);

/* While the connection is down: when the back-off has run out, connects and starts the rejoin;
   a rejoin step that got no verdict in time fails the attempt. Never waits for the world. */
void NetSdkReconnectDue(void);

/* Runs the handlers of what is queued or buffered, oldest first, including what they cause,
   until nothing is left or the clock passes deadlineMs (one at least, when there is one).
   False when a handler destroyed the instance or ended the SDK. */
bool NetSdkDispatch(long long deadlineMs);

#endif
