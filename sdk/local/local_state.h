/*
 * local_state.h - the state of the in-process SDK, shared by its own files only.
 *
 * One record, mLocal, owned by local_link.cpp: the universe, the virtual clock, the SDK
 * instance's life and connection, the time-ordered queue of what the bot is yet to receive, and
 * the fault rules. local_sdk.cpp implements vw_sdk.h on it, local_world.cpp the test API.
 */
#ifndef SDK_LOCAL_LOCAL_STATE_H
#define SDK_LOCAL_LOCAL_STATE_H

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "sdk/local/local_world.h"

/* Something on its way to the bot: an event, or a result callback with its code. */
struct LOCAL_ITEM {
  bool IsCallback = false;
  int Callback = 0;
  int Rc = 0;
  bool HasObject = false; /* an object result: 230, 231 and 246 are set before the callback */
  WORLD_OBJECT Object;
  WORLD_EVENT Event;
};

struct LOCAL_EVENT_FAULT {
  int Kind = -1;
  std::function<bool(const WORLD_EVENT &)> Match; /* instead of Kind when set */
  int Count = 0;
  int Action = LOCAL_FAULT_DROP;
  int DelayMs = 0;
};

struct LOCAL_REQUEST_FAULT {
  int Request = 0;
  int Count = 0;
  int Rc = 0;
  int Skip = 0; /* requests of the kind let through before the rule fails any */
};

struct LOCAL_STATE {
  WORLD_UNIVERSE *Universe = nullptr;
  long long NowMs = LOCAL_CLOCK_START * 1000;
  int LatencyMs = 0;
  uint32_t RandomState = 1;

  bool Initialized = false;
  bool Created = false;
  bool LoggedIn = false;
  bool Entered = false;
  bool Connected = false; /* the link is up; false after a drop until the SDK is back */
  bool HeldDown = false;  /* the test keeps the link down */
  bool Reconnecting = false;
  long long NextRetryMs = 0;
  int Session = 0;
  WORLD_LOGIN Login;     /* as given to vw_login, for logging in again */
  std::string World;     /* as entered */
  bool Global = false;

  std::map<std::pair<long long, long long>, LOCAL_ITEM> Queue; /* (due ms, sequence) */
  long long Sequence = 0;
  std::vector<LOCAL_EVENT_FAULT> EventFaults;
  std::vector<LOCAL_REQUEST_FAULT> RequestFaults;
  int RequestCounts[LOCAL_REQUEST_KINDS] = {}; /* requests of each kind made since the reset */
};

extern LOCAL_STATE mLocal;

/* Makes the universe on first use; the world's clock reads mLocal.NowMs. */
WORLD_UNIVERSE *LocalUniverseEnsure(void);
/* Puts a result callback on the bot's queue. */
void LocalQueueCallback(int callback, int rc, const WORLD_OBJECT *object);
/* Counts a request of that kind that passed the local checks, and gives the code it must fail
   with, or 0 (using up one of the first rule that fails it). */
int LocalFaultTake(int request);
/* Loses the link: pending items go, the avatar leaves, world-disconnect is queued. */
void LocalLinkLose(void);
/* Delivers what is due up to endMs in time order (at most LOCAL_WAIT_MAX_DELIVERIES), trying to
   reconnect when it is time; the clock ends there. */
void LocalRun(long long endMs);
/* Forgets the SDK instance (vw_destroy, vw_term): logs out and empties the queue. */
void LocalInstanceForget(void);

#endif
