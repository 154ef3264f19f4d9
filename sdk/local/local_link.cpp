// The in-process SDK's link to its world: the bot's queue, faults, the virtual clock's run and
// reconnection.
#include <algorithm>
#include <climits>

#include "sdk/common/sdk_common.h"
#include "sdk/local/local_state.h"

LOCAL_STATE mLocal;

namespace {

// The key is the due time and then a running number, so items due at the same moment come out in
// the order they were pushed.
void QueuePush(long long due, LOCAL_ITEM item) {
  mLocal.Queue.emplace(std::make_pair(due, mLocal.Sequence++), std::move(item));
}

// At most one fault rule acts on an event: the first that matches and has count left. At time 1000
// with latency 50, a delay of 200 makes the event due at 1250, so later events can overtake it.
void QueueEvent(const WORLD_EVENT &event) {
  long long due = mLocal.NowMs + mLocal.LatencyMs;
  int copies = 1;
  for (LOCAL_EVENT_FAULT &f : mLocal.EventFaults) {
    if (f.Count <= 0) continue;
    // A rule with a Match function is decided by that alone; without one, its Kind must equal the
    // event's, or be -1 for any kind.
    if (f.Match ? !f.Match(event) : f.Kind != -1 && f.Kind != event.Kind) continue;
    f.Count--;
    if (f.Action == LOCAL_FAULT_DROP) return;
    if (f.Action == LOCAL_FAULT_DUPLICATE) copies = 2;
    if (f.Action == LOCAL_FAULT_DELAY) due += f.DelayMs;
    break;
  }
  LOCAL_ITEM item;
  item.Event = event;
  for (int i = 0; i < copies; i++) QueuePush(due, item);
}

void Deliver(int session, const WORLD_EVENT &event) {
  if (!mLocal.Connected || session != mLocal.Session) return;
  if (event.Kind == WORLD_EVENT_EJECT) {
    // Ejection ends the bot's visit like a lost link; coming back waits for the bar to run out.
    LocalLinkLose();
    return;
  }
  QueueEvent(event);
}

void Dispatch(const LOCAL_ITEM &item) {
  if (!item.IsCallback) {
    SdkEventDispatch(item.Event);
    return;
  }
  // The object's numbers must be in the attributes before the callback runs, since it is passed
  // only rc.
  if (item.HasObject) SdkObjectResultToAttributes(item.Object);
  SdkCallbackDispatch(item.Callback, item.Rc);
}

void ReconnectTry(void) {
  // Set before anything can fail, so each early return below leaves the next try one interval
  // away.
  mLocal.NextRetryMs = mLocal.NowMs + LOCAL_RECONNECT_INTERVAL_MS;
  if (mLocal.HeldDown) return;
  WORLD_UNIVERSE *u = LocalUniverseEnsure();
  int session = 0;
  int rc = LocalFaultTake(LOCAL_REQUEST_LOGIN);
  if (rc == VW_RC_SUCCESS) rc = WorldSessionLogin(u, mLocal.Login, &session);
  if (rc != VW_RC_SUCCESS) return;
  mLocal.Session = session;
  mLocal.Connected = true;  // from here the world's events for the new session are kept
  if (mLocal.Entered) {
    rc = LocalFaultTake(LOCAL_REQUEST_ENTER);
    if (rc == VW_RC_SUCCESS)
      rc = WorldSessionEnter(u, session, mLocal.World, 0, 0, 0, 0, mLocal.Global);
    if (rc != VW_RC_SUCCESS) {
      // The link is marked down before the logout, so that Deliver drops whatever the logout sends
      // to this session.
      mLocal.Connected = false;
      mLocal.Session = 0;
      WorldSessionLogout(u, session);
      return;
    }
  }
  mLocal.Reconnecting = false;
}

}  // namespace

WORLD_UNIVERSE *LocalUniverseEnsure(void) {
  if (!mLocal.Universe) {
    // The world reads its time from the virtual clock, so it moves only as LocalRun advances
    // NowMs.
    mLocal.Universe = WorldUniverseCreate([] { return mLocal.NowMs; });
    WorldDeliverySet(mLocal.Universe, Deliver);
  }
  return mLocal.Universe;
}

void LocalQueueCallback(int callback, int rc, const WORLD_OBJECT *object) {
  LOCAL_ITEM item;
  item.IsCallback = true;
  item.Callback = callback;
  item.Rc = rc;
  if (object) {
    item.HasObject = true;
    // The object is copied, so the caller's need not outlive the call.
    item.Object = *object;
  }
  QueuePush(mLocal.NowMs + mLocal.LatencyMs, std::move(item));
}

// Counts the request, then returns the result code a fault rule imposes, or success. A rule with
// Skip 2 and Count 1 lets two requests pass and fails the third.
int LocalFaultTake(int request) {
  if (request >= 0 && request < LOCAL_REQUEST_KINDS) mLocal.RequestCounts[request]++;
  int rc = VW_RC_SUCCESS;
  bool taken = false;
  // Every rule still counting down sees every request of its kind, even one an earlier rule
  // fails, so "the Nth from now" means the Nth request made, whatever else is in force.
  for (LOCAL_REQUEST_FAULT &f : mLocal.RequestFaults) {
    if (f.Request != request || f.Count <= 0) continue;
    if (f.Skip > 0) {
      f.Skip--;
    } else if (!taken) {
      f.Count--;
      rc = f.Rc;
      taken = true;
    }
  }
  return rc;
}

void LocalLinkLose(void) {
  if (!mLocal.Connected) return;
  // Undelivered events and callbacks are lost with the link. The disconnect event is queued
  // further down, after this clear, and directly through QueueEvent, because Deliver refuses
  // everything while unconnected.
  mLocal.Queue.clear();
  mLocal.Connected = false;
  mLocal.Reconnecting = true;
  mLocal.NextRetryMs = mLocal.NowMs + LOCAL_RECONNECT_INTERVAL_MS;
  int session = mLocal.Session;
  mLocal.Session = 0;
  WorldSessionLogout(LocalUniverseEnsure(), session);
  if (mLocal.Entered) {
    WORLD_EVENT lost;
    lost.Kind = WORLD_EVENT_WORLD_DISCONNECT;
    QueueEvent(lost);
  }
}

void LocalRun(long long endMs) {
  // The cap stops handlers that keep queueing work from holding the loop forever. Reconnection
  // tries count towards it, and items left over wait for the next run.
  for (int delivered = 0; delivered < LOCAL_WAIT_MAX_DELIVERIES; delivered++) {
    long long itemDue = mLocal.Queue.empty() ? LLONG_MAX : mLocal.Queue.begin()->first.first;
    long long retry = mLocal.Reconnecting && mLocal.Created ? mLocal.NextRetryMs : LLONG_MAX;
    if (std::min(itemDue, retry) > endMs) break;
    // On a tie the queued item goes first, and the retry follows in a later pass.
    if (retry < itemDue) {
      mLocal.NowMs = std::max(mLocal.NowMs, retry);
      ReconnectTry();
      continue;
    }
    auto first = mLocal.Queue.begin();
    LOCAL_ITEM item = std::move(first->second);
    // Taken out of the queue before it is dispatched, because a handler may push new items or
    // clear the queue.
    mLocal.Queue.erase(first);
    // An item may be overdue, and the clock must not run backwards.
    mLocal.NowMs = std::max(mLocal.NowMs, itemDue);
    Dispatch(item);
  }
  mLocal.NowMs = std::max(mLocal.NowMs, endMs);
}

void LocalInstanceForget(void) {
  // Logs out before the queue is cleared, so anything the logout delivers is discarded too. The
  // universe itself is kept.
  if (mLocal.Universe && mLocal.Session) WorldSessionLogout(mLocal.Universe, mLocal.Session);
  mLocal.Queue.clear();
  mLocal.Created = mLocal.LoggedIn = mLocal.Entered = false;
  mLocal.Connected = mLocal.Reconnecting = false;
  mLocal.Session = 0;
  mLocal.World.clear();
}
