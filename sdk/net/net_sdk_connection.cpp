// net_sdk_connection.cpp - the SDK's connection: requests and verdicts, loss and reconnection,
// and the queue of events and results that vw_wait hands to the handlers.
#include <algorithm>

#include "sdk/net/net_sdk.h"

NET_SDK mNetSdk;

namespace {

// Every message that is not the verdict a synchronous call waits for comes through here.
void Route(PROTO_MESSAGE &m) {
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

void RouteBuffered(void) {
  PROTO_MESSAGE m;
  while (NetLinkNext(&mNetSdk.Link, &m)) Route(m);
}

void RetryLater(void) {
  mNetSdk.RetryAt = NetClockMs() + mNetSdk.RetryDelay;
  mNetSdk.RetryDelay = std::min(mNetSdk.RetryDelay * 2, NET_RETRY_LAST_MS);
}

// The connection is gone: what it still held is taken, every request waiting for a verdict
// gets "not connected", and the handlers hear of the loss once.
void Lost(void) {
  RouteBuffered();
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

// Sends and waits for the verdict, whether or not the connection counts as up (the
// reconnection's own login and enter need this).
int Call(PROTO_MESSAGE *request, PROTO_MESSAGE *reply) {
  if (NetLinkSend(&mNetSdk.Link, request) != VW_RC_SUCCESS) return VW_RC_NOT_CONNECTED;
  NET_OUTSTANDING o;
  o.Id = request->Id;
  mNetSdk.Outstanding.push_back(o);
  PROTO_MESSAGE answer;
  int rc = NetLinkAwait(&mNetSdk.Link, request->Id, NET_CALL_TIMEOUT_MS, &answer, Route);
  if (rc == VW_RC_NOT_CONNECTED) return rc;
  if (rc == VW_RC_SUCCESS) {
    // Leave the entry in place on a time-out: the late verdict is then recognised and dropped.
    auto &outstanding = mNetSdk.Outstanding;
    outstanding.erase(std::remove_if(outstanding.begin(), outstanding.end(),
                                     [&](const NET_OUTSTANDING &x) { return x.Id == request->Id; }),
                      outstanding.end());
    rc = answer.Rc;
    if (reply) *reply = std::move(answer);
  }
  return rc;
}

// The login and enter of a connection that came back; true when both were accepted.
bool Rejoin(void) {
  PROTO_MESSAGE reply;
  if (mNetSdk.LoggedIn) {
    PROTO_MESSAGE login = mNetSdk.Login;
    if (Call(&login, &reply) != VW_RC_SUCCESS) return false;
    mNetSdk.Session = reply.Session;
  }
  if (mNetSdk.Entered) {
    PROTO_MESSAGE enter = mNetSdk.Enter;
    if (Call(&enter, &reply) != VW_RC_SUCCESS) return false;
  }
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
  int rc = Call(request, reply);
  if (rc == VW_RC_NOT_CONNECTED) Lost();
  return rc;
}

void NetSdkWorldAttributesAwait(void) {
  size_t seen = mNetSdk.Pending.size();
  long long deadline = NetClockMs() + NET_CALL_TIMEOUT_MS;
  for (;;) {
    for (; seen < mNetSdk.Pending.size(); seen++) {
      const NET_ITEM &item = mNetSdk.Pending[seen];
      if (!item.IsResult && item.Event.Kind == WORLD_EVENT_WORLD_ATTRIBUTES) {
        SdkWorldInfoToAttributes(item.Event.World);
        return;
      }
    }
    long long left = deadline - NetClockMs();
    if (!mNetSdk.Up || left <= 0) return;
    NetSdkPoll(static_cast<int>(left));
  }
}

void NetSdkPoll(int timeoutMs) {
  if (!mNetSdk.Up) return;
  // A synchronous call may have left whole lines behind its verdict: take those before waiting.
  size_t queued = mNetSdk.Pending.size();
  RouteBuffered();
  bool open = NetLinkFill(&mNetSdk.Link, mNetSdk.Pending.size() > queued ? 0 : timeoutMs);
  if (open)
    RouteBuffered();
  else
    Lost();
}

void NetSdkReconnectDue(void) {
  if (mNetSdk.Up || !mNetSdk.Instance || NetClockMs() < mNetSdk.RetryAt) return;
  size_t queued = mNetSdk.Pending.size();
  if (NetLinkOpen(&mNetSdk.Link, mNetSdk.Host.c_str(), mNetSdk.Port, NET_CONNECT_TIMEOUT_MS) ==
          VW_RC_SUCCESS &&
      Rejoin()) {
    mNetSdk.Up = true;
    mNetSdk.RetryDelay = NET_RETRY_FIRST_MS;
    return;
  }
  // Events of a half-made connection are not the world's: only a complete rejoin counts.
  NetLinkClose(&mNetSdk.Link);
  mNetSdk.Outstanding.clear();
  mNetSdk.Pending.resize(queued);
  RetryLater();
}

bool NetSdkDispatchPending(void) {
  while (mNetSdk.Instance && !mNetSdk.Pending.empty()) {
    NET_ITEM item = std::move(mNetSdk.Pending.front());
    mNetSdk.Pending.pop_front();
    if (item.IsResult) {
      if (item.Callback == VW_CALLBACK_OBJECT_RESULT) SdkObjectResultToAttributes(item.Object);
      SdkCallbackDispatch(item.Callback, item.Rc);
    } else {
      SdkEventDispatch(item.Event);
    }
  }
  return mNetSdk.Instance && mNetSdk.Initialized;
}
