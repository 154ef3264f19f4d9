// net_sdk_connection.cpp - the SDK's connection: requests and verdicts, loss and reconnection,
// and the queue of events and results that vw_wait hands to the handlers.
#include <algorithm>
#include <functional>

#include "sdk/net/net_sdk.h"

NET_SDK mNetSdk;

namespace {

// How a wait on the world for one message ended.
enum AWAIT { AWAIT_FOUND, AWAIT_LOST, AWAIT_TIME_UP, AWAIT_FULL };

void RetryLater(void) {
  mNetSdk.RetryAt = NetClockMs() + mNetSdk.RetryDelay;
  mNetSdk.RetryDelay = std::min(mNetSdk.RetryDelay * 2, NET_RETRY_LAST_MS);
}

// A reconnection that did not get through: its link and its events go, and a later one tries.
void RejoinFail(void) {
  NetLinkClose(&mNetSdk.Link);
  mNetSdk.Rejoin = NET_REJOIN_NONE;
  mNetSdk.RejoinHeld.clear();
  RetryLater();
}

// Sends the rejoin's next step (the login, then the enter, as they were first accepted), or,
// with none left, makes the connection up again with what the new one has sent so far.
void RejoinNext(NET_REJOIN done) {
  const PROTO_MESSAGE *step = nullptr;
  NET_REJOIN next = NET_REJOIN_NONE;
  if (done < NET_REJOIN_LOGIN && mNetSdk.LoggedIn) {
    step = &mNetSdk.Login;
    next = NET_REJOIN_LOGIN;
  } else if (done < NET_REJOIN_ENTER && mNetSdk.Entered) {
    step = &mNetSdk.Enter;
    next = NET_REJOIN_ENTER;
  }
  if (!step) {
    mNetSdk.Rejoin = NET_REJOIN_NONE;
    mNetSdk.Up = true;
    mNetSdk.RetryDelay = NET_RETRY_FIRST_MS;
    for (NET_ITEM &item : mNetSdk.RejoinHeld) mNetSdk.Pending.push_back(std::move(item));
    mNetSdk.RejoinHeld.clear();
    return;
  }
  PROTO_MESSAGE request = *step;
  if (NetLinkSend(&mNetSdk.Link, &request) != VW_RC_SUCCESS) {
    RejoinFail();
    return;
  }
  mNetSdk.Rejoin = next;
  mNetSdk.RejoinId = request.Id;
  mNetSdk.RejoinUntil = NetClockMs() + NET_CALL_TIMEOUT_MS;
}

// A message on a connection still rejoining: its step's verdict, or an event kept until it is up.
void RejoinRoute(PROTO_MESSAGE &m) {
  if (m.Kind == PROTO_KIND_EVENT) {
    NET_ITEM item;
    if (ProtocolEventToWorld(m, &item.Event)) mNetSdk.RejoinHeld.push_back(std::move(item));
    return;
  }
  if (m.Kind != PROTO_KIND_REPLY || m.Id != mNetSdk.RejoinId) return;
  if (m.Rc != VW_RC_SUCCESS) {
    RejoinFail();
    return;
  }
  if (mNetSdk.Rejoin == NET_REJOIN_LOGIN) mNetSdk.Session = m.Session;
  RejoinNext(mNetSdk.Rejoin);
}

// Every message that is not the one a wait looks for comes through here.
void Route(PROTO_MESSAGE &m) {
  if (mNetSdk.Rejoin != NET_REJOIN_NONE) {
    RejoinRoute(m);
    return;
  }
  if (m.Kind == PROTO_KIND_EVENT) {
    NET_ITEM item;
    if (ProtocolEventToWorld(m, &item.Event)) mNetSdk.Pending.push_back(std::move(item));
    return;
  }
  if (m.Kind != PROTO_KIND_REPLY) return;
  auto &outstanding = mNetSdk.Outstanding;
  auto it = std::find_if(outstanding.begin(), outstanding.end(),
                         [&](const NET_OUTSTANDING &o) { return o.Id == m.Id; });
  if (it == outstanding.end()) return;  // a verdict that came too late for its caller
  if (it->Callback >= 0) {
    NET_ITEM item;
    item.IsResult = true;
    item.Callback = it->Callback;
    item.Rc = m.Rc;
    if (m.Rc == VW_RC_SUCCESS)
      item.Object = m.Object;
    else
      item.Object.Id = it->ObjectId;
    mNetSdk.Pending.push_back(std::move(item));
  }
  outstanding.erase(it);
}

// The connection is gone (or counts as gone): what it still held is taken, every request waiting
// for a verdict gets "not connected", and the handlers hear of the loss once.
void Lost(void) {
  if (mNetSdk.Rejoin != NET_REJOIN_NONE) {
    RejoinFail();
    return;
  }
  PROTO_MESSAGE m;
  while (NetLinkNext(&mNetSdk.Link, &m)) Route(m);
  NetLinkClose(&mNetSdk.Link);
  for (const NET_OUTSTANDING &o : mNetSdk.Outstanding) {
    if (o.Callback < 0) continue;
    NET_ITEM item;
    item.IsResult = true;
    item.Callback = o.Callback;
    item.Rc = VW_RC_NOT_CONNECTED;
    item.Object.Id = o.ObjectId;
    mNetSdk.Pending.push_back(std::move(item));
  }
  mNetSdk.Outstanding.clear();
  if (mNetSdk.Up) {
    NET_ITEM item;
    item.Event.Kind = WORLD_EVENT_WORLD_DISCONNECT;
    mNetSdk.Pending.push_back(std::move(item));
    mNetSdk.RetryDelay = NET_RETRY_FIRST_MS;
  }
  mNetSdk.Up = false;
  RetryLater();
}

// Reads on until found takes a message (those it does not take are routed), for at most NET_CALL_TIMEOUT_MS and
// while fewer than NET_CALL_HOLD_ITEMS wait for vw_wait.
AWAIT Await(const std::function<bool(PROTO_MESSAGE &)> &found) {
  long long deadline = NetClockMs() + NET_CALL_TIMEOUT_MS;
  PROTO_MESSAGE m;
  for (;;) {
    while (NetLinkNext(&mNetSdk.Link, &m)) {
      if (found(m)) return AWAIT_FOUND;
      Route(m);
      if (mNetSdk.Pending.size() >= NET_CALL_HOLD_ITEMS) return AWAIT_FULL;
    }
    if (!NetLinkIsOpen(&mNetSdk.Link) || mNetSdk.Link.PeerClosed) return AWAIT_LOST;
    long long left = deadline - NetClockMs();
    if (left <= 0) return AWAIT_TIME_UP;
    NetLinkFill(&mNetSdk.Link, static_cast<int>(left));
  }
}

// Sends and waits for the verdict.
int Call(PROTO_MESSAGE *request, PROTO_MESSAGE *reply) {
  if (NetLinkSend(&mNetSdk.Link, request) != VW_RC_SUCCESS) {
    Lost();
    return VW_RC_NOT_CONNECTED;
  }
  NET_OUTSTANDING o;
  o.Id = request->Id;
  mNetSdk.Outstanding.push_back(o);
  PROTO_MESSAGE answer;
  AWAIT end = Await([&](PROTO_MESSAGE &m) {
    if (m.Kind != PROTO_KIND_REPLY || m.Id != request->Id) return false;
    answer = std::move(m);
    return true;
  });
  switch (end) {
    case AWAIT_FOUND:
      break;
    case AWAIT_FULL:
      // The world is busy, not gone: the entry stays, so the late verdict is known and dropped.
      return VW_RC_TIMEOUT;
    case AWAIT_TIME_UP:
      Lost();
      return VW_RC_TIMEOUT;
    case AWAIT_LOST:
      Lost();
      return VW_RC_NOT_CONNECTED;
  }
  auto &outstanding = mNetSdk.Outstanding;
  outstanding.erase(std::remove_if(outstanding.begin(), outstanding.end(),
                                   [&](const NET_OUTSTANDING &x) { return x.Id == request->Id; }),
                    outstanding.end());
  if (reply) *reply = std::move(answer);
  return answer.Rc;
}

// The next thing to hand out: the oldest queued item, else the next message buffered on the link
// that makes one. False when neither is there.
bool NextItem(NET_ITEM *item) {
  PROTO_MESSAGE m;
  while (mNetSdk.Pending.empty()) {
    if (!NetLinkNext(&mNetSdk.Link, &m)) return false;
    Route(m);  // while rejoining, events are held and only the step's verdict counts
  }
  *item = std::move(mNetSdk.Pending.front());
  mNetSdk.Pending.pop_front();
  return true;
}

}  // namespace

int NetSdkConnect(void) {
  int rc = NetLinkOpen(&mNetSdk.Link, mNetSdk.Host.c_str(), mNetSdk.Port, NET_CONNECT_TIMEOUT_MS);
  mNetSdk.Up = rc == VW_RC_SUCCESS;
  return rc;
}

void NetSdkDisconnect(void) {
  NetLinkClose(&mNetSdk.Link);
  mNetSdk.Up = false;
  mNetSdk.Rejoin = NET_REJOIN_NONE;
  mNetSdk.RejoinHeld.clear();
  mNetSdk.Outstanding.clear();
  mNetSdk.Pending.clear();
}

int NetSdkRequest(PROTO_MESSAGE *request, int callback, PROTO_MESSAGE *reply) {
  if (!mNetSdk.Up) return VW_RC_NOT_CONNECTED;
  if (callback >= 0 && SdkCallbackHandler(callback)) {
    if (NetLinkSend(&mNetSdk.Link, request) != VW_RC_SUCCESS) {
      Lost();
      return VW_RC_NOT_CONNECTED;
    }
    NET_OUTSTANDING o;
    o.Id = request->Id;
    o.Callback = callback;
    o.ObjectId = request->Object.Id;
    mNetSdk.Outstanding.push_back(o);
    return VW_RC_SUCCESS;
  }
  return Call(request, reply);
}

void NetSdkWorldAttributesAwait(void) {
  auto attributes = [](const NET_ITEM &item) {
    if (item.IsResult || item.Event.Kind != WORLD_EVENT_WORLD_ATTRIBUTES) return false;
    SdkWorldInfoToAttributes(item.Event.World);
    return true;
  };
  for (const NET_ITEM &item : mNetSdk.Pending)
    if (attributes(item)) return;
  if (!mNetSdk.Up) return;
  // The event is routed like any other (the next vw_wait dispatches it); seeing it ends the wait.
  if (Await([&](PROTO_MESSAGE &m) {
        if (m.Kind != PROTO_KIND_EVENT || m.Op != PROTO_EV_WORLD_ATTRIBUTES) return false;
        size_t queued = mNetSdk.Pending.size();
        Route(m);
        return mNetSdk.Pending.size() > queued && attributes(mNetSdk.Pending.back());
      }) == AWAIT_LOST)
    Lost();
}

void NetSdkPoll(int timeoutMs) {
  if (!NetLinkIsOpen(&mNetSdk.Link)) return;
  if (!NetLinkFill(&mNetSdk.Link, timeoutMs)) Lost();
}

void NetSdkReconnectDue(void) {
  if (mNetSdk.Up || !mNetSdk.Instance) return;
  long long now = NetClockMs();
  if (mNetSdk.Rejoin != NET_REJOIN_NONE) {
    if (now >= mNetSdk.RejoinUntil) RejoinFail();
    return;
  }
  if (now < mNetSdk.RetryAt) return;
  if (NetLinkOpen(&mNetSdk.Link, mNetSdk.Host.c_str(), mNetSdk.Port, NET_CONNECT_TIMEOUT_MS) !=
      VW_RC_SUCCESS) {
    RetryLater();
    return;
  }
  RejoinNext(NET_REJOIN_NONE);
}

bool NetSdkDispatch(long long deadlineMs) {
  NET_ITEM item;
  while (mNetSdk.Instance && NextItem(&item)) {
    if (item.IsResult) {
      if (item.Callback == VW_CALLBACK_OBJECT_RESULT) SdkObjectResultToAttributes(item.Object);
      SdkCallbackDispatch(item.Callback, item.Rc);
    } else {
      SdkEventDispatch(item.Event);
    }
    if (NetClockMs() > deadlineMs) break;
  }
  return mNetSdk.Instance && mNetSdk.Initialized;
}
