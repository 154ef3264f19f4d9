// The SDK over TCP against a scripted server on loopback: handlers run only inside vw_wait,
// events that arrive during a synchronous call wait for it, vw_enter leaves the world's
// attributes set, results go to installed callbacks, and a lost connection is announced, refused
// meanwhile and rejoined with the same login and world. Under a flood vw_wait still returns and
// what the SDK holds stays bounded; a world that leaves a call unanswered counts as gone, and
// rejoining it never holds vw_wait.
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/net/net_link.h"
#include "sdk/net/net_sdk.h"
#include "vw_sdk.h"

namespace {

// A world server reduced to a script: answers each request through Respond, on its own thread.
struct FAKE_SERVER {
  int ListenFd = -1;
  int Port = 0;
  std::thread Thread;
  std::atomic<bool> Stop{false};
  std::atomic<bool> DropClient{false};
  std::atomic<bool> Flood{false};     // chat events without end, as fast as the client takes them
  std::atomic<bool> Mute{false};      // requests are read and never answered
  std::atomic<int> Connections{0};
  std::mutex Lock;
  std::vector<PROTO_MESSAGE> Requests;  // every request received, in order
  // Lines to send for a request; the default answers everything with success.
  std::function<std::vector<PROTO_MESSAGE>(const PROTO_MESSAGE &, int connection)> Respond;
};

PROTO_MESSAGE Reply(const PROTO_MESSAGE &request, int rc) {
  return ProtocolReplyMake(request, rc, rc ? "scripted refusal" : "");
}

PROTO_MESSAGE Event(PROTO_OP op) {
  PROTO_MESSAGE m;
  m.Kind = PROTO_KIND_EVENT;
  m.Op = op;
  return m;
}

// Login gives session 7 on the first connection and 8 on the next; enter is followed by the
// world's attributes and one avatar.
std::vector<PROTO_MESSAGE> DefaultRespond(const PROTO_MESSAGE &r, int connection) {
  PROTO_MESSAGE reply = Reply(r, 0);
  if (r.Op == PROTO_OP_LOGIN) reply.Session = 6 + connection;
  if (r.Op == PROTO_OP_OBJECT_LOAD) {
    reply.Object = r.Object;
    reply.Object.Id = 42;
    reply.Object.Number = 3;
  }
  std::vector<PROTO_MESSAGE> out = {reply};
  if (r.Op == PROTO_OP_ENTER) {
    PROTO_MESSAGE world = Event(PROTO_EV_WORLD_ATTRIBUTES);
    world.World = r.World;
    world.Caretaker = true;
    world.Size = 12;
    PROTO_MESSAGE avatar = Event(PROTO_EV_AVATAR_ADD);
    avatar.Avatar.Session = 99;
    avatar.Avatar.Name = "Builder";
    out.push_back(world);
    out.push_back(avatar);
  }
  return out;
}

// One chat line of a flooding crowd.
std::string FloodLine() {
  PROTO_MESSAGE chat = Event(PROTO_EV_CHAT);
  chat.Session = 99;
  chat.Name = "Builder";
  chat.Message = "t:version and then some more words, as a flooder says them";
  return ProtocolMessageEncode(chat);
}

void Serve(FAKE_SERVER *s) {
  NET_LINK client;
  std::string out;  // replies and events not yet written, in order: a reply waits behind a flood
  const std::string flood = FloodLine();
  while (!s->Stop) {
    if (s->DropClient.exchange(false)) NetLinkClose(&client);
    if (client.Fd < 0) out.clear();
    if (client.Fd >= 0 && s->Flood && out.size() < 64 * 1024)
      for (int i = 0; i < 256; i++) out += flood;
    short events = POLLIN | (out.empty() ? 0 : POLLOUT);
    struct pollfd p[2] = {{s->ListenFd, POLLIN, 0}, {client.Fd, events, 0}};
    if (poll(p, client.Fd >= 0 ? 2 : 1, 10) <= 0) continue;
    if (p[0].revents & POLLIN) {
      int fd = accept(s->ListenFd, nullptr, nullptr);
      if (fd >= 0) {
        NetLinkClose(&client);
        client.Fd = fd;
        client.Reader.Limit = PROTO_MAX_REPLY_LINE;
        s->Connections++;
      }
      continue;
    }
    if (client.Fd < 0) continue;
    bool open = true;
    if (p[1].revents & POLLOUT) {
      ssize_t n = send(client.Fd, out.data(), out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) out.erase(0, static_cast<size_t>(n));
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) open = false;
    }
    if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) open = NetLinkFill(&client, 0) && open;
    PROTO_MESSAGE request;
    while (NetLinkNext(&client, &request)) {
      {
        std::lock_guard<std::mutex> hold(s->Lock);
        s->Requests.push_back(request);
      }
      if (s->Mute) continue;
      for (const PROTO_MESSAGE &m : s->Respond(request, s->Connections))
        out += ProtocolMessageEncode(m);
    }
    if (!open) NetLinkClose(&client);
  }
  NetLinkClose(&client);
}

int mAvatarAdds, mWorldAttributes, mDisconnects, mResults, mResultRc, mResultId;
int mSayWhileDown;
bool mDestroyOnAttributes;
int mChats;
size_t mMostBuffered, mMostQueued;  // what the SDK held unhanded while a chat handler ran

// A bot that takes a while over each line: the flood outruns it.
void OnChat() {
  mChats++;
  mMostBuffered = std::max(mMostBuffered, NetLinkBuffered(&mNetSdk.Link));
  mMostQueued = std::max(mMostQueued, mNetSdk.Pending.size());
  usleep(100);
}

// Milliseconds one vw_wait(50) took.
long long TimedWait50() {
  long long start = NetClockMs();
  EXPECT_EQ(VW_RC_SUCCESS, vw_wait(50));
  return NetClockMs() - start;
}

void OnAvatarAdd() { mAvatarAdds++; }
void OnWorldAttributes() {
  mWorldAttributes++;
  if (mDestroyOnAttributes) vw_destroy();
}
void OnDisconnect() {
  mDisconnects++;
  mSayWhileDown = vw_say("anyone?");
}
void OnResult(int rc) {
  mResults++;
  mResultRc = rc;
  mResultId = vw_int(VW_OBJECT_ID);
}

class SdkNetContract : public ::testing::Test {
 protected:
  void SetUp() override {
    mAvatarAdds = mWorldAttributes = mDisconnects = mResults = mResultId = 0;
    mResultRc = mSayWhileDown = -1;
    mDestroyOnAttributes = false;
    mChats = 0;
    mMostBuffered = mMostQueued = 0;
    server_.ListenFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ASSERT_EQ(0, bind(server_.ListenFd, reinterpret_cast<sockaddr *>(&a), sizeof a));
    ASSERT_EQ(0, listen(server_.ListenFd, 4));
    getsockname(server_.ListenFd, reinterpret_cast<sockaddr *>(&a), &length);
    server_.Port = ntohs(a.sin_port);
    server_.Respond = DefaultRespond;
    ASSERT_EQ(VW_RC_SUCCESS, vw_init(VW_BUILD));
    vw_event_set(VW_EVENT_AVATAR_ADD, OnAvatarAdd);
    vw_event_set(VW_EVENT_WORLD_ATTRIBUTES, OnWorldAttributes);
    vw_event_set(VW_EVENT_WORLD_DISCONNECT, OnDisconnect);
  }
  void TearDown() override {
    vw_term();
    if (server_.Thread.joinable()) {
      server_.Stop = true;
      server_.Thread.join();
    }
    close(server_.ListenFd);
  }
  void Start() { server_.Thread = std::thread(Serve, &server_); }
  // Creates, logs in as citizen 100 and enters "yard" globally.
  void Enter() {
    Start();
    ASSERT_EQ(VW_RC_SUCCESS, vw_create("127.0.0.1", server_.Port, nullptr));
    vw_int_set(VW_LOGIN_OWNER, 100);
    vw_string_set(VW_LOGIN_PRIVILEGE_PASSWORD, "secret");
    vw_string_set(VW_LOGIN_NAME, "Tolvane");
    ASSERT_EQ(VW_RC_SUCCESS, vw_login());
    vw_bool_set(VW_ENTER_GLOBAL, 1);
    ASSERT_EQ(VW_RC_SUCCESS, vw_enter("yard"));
  }
  // Waits in the SDK until *counter reaches target (at most about 10 s).
  static bool WaitFor(const int *counter, int target) {
    for (int i = 0; i < 200 && *counter < target; i++) vw_wait(50);
    return *counter >= target;
  }
  std::vector<PROTO_MESSAGE> Requests(PROTO_OP op) {
    std::lock_guard<std::mutex> hold(server_.Lock);
    std::vector<PROTO_MESSAGE> found;
    for (const PROTO_MESSAGE &m : server_.Requests)
      if (m.Op == op) found.push_back(m);
    return found;
  }
  FAKE_SERVER server_;
};

TEST_F(SdkNetContract, CreateFailsWhereNothingListens) {
  // The listener exists but is never served by accept: close it to get a port nothing holds.
  int port = server_.Port;
  close(server_.ListenFd);
  server_.ListenFd = -1;
  EXPECT_EQ(VW_RC_CONNECTION_FAILED, vw_create("127.0.0.1", port, nullptr));
  EXPECT_EQ(VW_RC_NO_INSTANCE, vw_login());
}

TEST_F(SdkNetContract, EventsDuringCallsWaitForVwWait) {
  // The login's verdict comes after an event; the event's handler must not run inside vw_login.
  server_.Respond = [](const PROTO_MESSAGE &r, int connection) {
    std::vector<PROTO_MESSAGE> out = DefaultRespond(r, connection);
    if (r.Op == PROTO_OP_LOGIN) {
      PROTO_MESSAGE avatar = Event(PROTO_EV_AVATAR_ADD);
      avatar.Avatar.Session = 55;
      out.insert(out.begin(), avatar);
    }
    return out;
  };
  Enter();
  EXPECT_EQ(7, vw_session());
  EXPECT_EQ(0, mAvatarAdds);
  EXPECT_EQ(0, mWorldAttributes);
  // vw_enter returned with the world's attributes already set, before any handler ran.
  EXPECT_EQ(12, vw_int(VW_WORLD_SIZE));
  EXPECT_STREQ("yard", vw_string(VW_WORLD_NAME));
  EXPECT_EQ(1, vw_bool(VW_WORLD_CARETAKER_CAPABILITY));
  EXPECT_EQ(VW_RC_SUCCESS, vw_wait(0));
  EXPECT_EQ(1, mWorldAttributes);
  ASSERT_TRUE(WaitFor(&mAvatarAdds, 2));
  EXPECT_EQ(99, vw_int(VW_AVATAR_SESSION));  // the last event's attributes

  std::vector<PROTO_MESSAGE> logins = Requests(PROTO_OP_LOGIN);
  ASSERT_EQ(1u, logins.size());
  EXPECT_EQ(100, logins[0].Citizen);
  EXPECT_EQ("secret", logins[0].Password);
  EXPECT_EQ("Tolvane", logins[0].Name);
  EXPECT_TRUE(logins[0].Bot);
  std::vector<PROTO_MESSAGE> enters = Requests(PROTO_OP_ENTER);
  ASSERT_EQ(1u, enters.size());
  EXPECT_EQ("yard", enters[0].World);
  EXPECT_TRUE(enters[0].Global);
}

TEST_F(SdkNetContract, ObjectVerdictsGoToTheCallbackOrTheCaller) {
  struct CASE {
    bool Callback;
    int ServerRc;
    int CallRc;    // what vw_object_load returns
    int ResultRc;  // what the callback gets (-1: not called)
  } cases[] = {
      {false, VW_RC_SUCCESS, VW_RC_SUCCESS, -1},
      {false, VW_RC_NOT_ALLOWED, VW_RC_NOT_ALLOWED, -1},
      {true, VW_RC_SUCCESS, VW_RC_SUCCESS, VW_RC_SUCCESS},
      {true, VW_RC_NOT_ALLOWED, VW_RC_SUCCESS, VW_RC_NOT_ALLOWED},
  };
  std::atomic<int> serverRc{0};
  server_.Respond = [&serverRc](const PROTO_MESSAGE &r, int connection) {
    std::vector<PROTO_MESSAGE> out = DefaultRespond(r, connection);
    if (r.Op == PROTO_OP_OBJECT_LOAD && serverRc != 0) out[0] = Reply(r, serverRc);
    return out;
  };
  Enter();
  for (const CASE &c : cases) {
    SCOPED_TRACE(testing::Message() << "callback " << c.Callback << " server rc " << c.ServerRc);
    serverRc = c.ServerRc;
    mResults = 0;
    mResultRc = -1;
    vw_callback_set(VW_CALLBACK_OBJECT_RESULT, c.Callback ? OnResult : nullptr);
    vw_int_set(VW_OBJECT_ID, 0);
    vw_string_set(VW_OBJECT_MODEL, "terrain.rwx");
    EXPECT_EQ(c.CallRc, vw_object_load());
    EXPECT_EQ(0, mResults);  // never from inside the call
    if (!c.Callback) {
      EXPECT_EQ(c.ServerRc == 0 ? 42 : 0, vw_int(VW_OBJECT_ID));
      continue;
    }
    ASSERT_TRUE(WaitFor(&mResults, 1));
    EXPECT_EQ(c.ResultRc, mResultRc);
    EXPECT_EQ(c.ServerRc == 0 ? 42 : 0, mResultId);
  }
}

TEST_F(SdkNetContract, LostConnectionIsAnnouncedAndRejoined) {
  Enter();
  ASSERT_TRUE(WaitFor(&mWorldAttributes, 1));
  server_.DropClient = true;
  ASSERT_TRUE(WaitFor(&mDisconnects, 1));
  EXPECT_EQ(VW_RC_NOT_CONNECTED, mSayWhileDown);
  // Back by itself: the same login and world again, then the world's events as after entering.
  ASSERT_TRUE(WaitFor(&mWorldAttributes, 2));
  EXPECT_EQ(1, mDisconnects);
  EXPECT_EQ(8, vw_session());
  EXPECT_GE(mAvatarAdds, 2);
  std::vector<PROTO_MESSAGE> logins = Requests(PROTO_OP_LOGIN);
  std::vector<PROTO_MESSAGE> enters = Requests(PROTO_OP_ENTER);
  ASSERT_EQ(2u, logins.size());
  ASSERT_EQ(2u, enters.size());
  EXPECT_EQ(100, logins[1].Citizen);
  EXPECT_EQ("secret", logins[1].Password);
  EXPECT_EQ("Tolvane", logins[1].Name);
  EXPECT_EQ("yard", enters[1].World);
  EXPECT_TRUE(enters[1].Global);
  EXPECT_EQ(VW_RC_SUCCESS, vw_say("back"));
}

TEST_F(SdkNetContract, HandlerMayDestroyTheInstance) {
  mDestroyOnAttributes = true;
  Enter();
  EXPECT_EQ(VW_RC_SUCCESS, vw_wait(0));
  EXPECT_EQ(1, mWorldAttributes);
  EXPECT_EQ(0, mAvatarAdds);  // queued behind the attributes, dropped with the instance
  EXPECT_EQ(VW_RC_NO_INSTANCE, vw_say("gone"));
  EXPECT_EQ(VW_RC_NO_INSTANCE, vw_wait(0));
}

TEST_F(SdkNetContract, FloodNeitherHoldsTheWaitNorFillsTheSdk) {
  Enter();
  ASSERT_TRUE(WaitFor(&mWorldAttributes, 1));
  vw_event_set(VW_EVENT_CHAT, OnChat);
  server_.Flood = true;
  // Each wait ends about when its time is up (the limit is generous: its time plus one handler,
  // never the length of the flood, which does not end), and the rest waits for the next.
  for (int turn = 0; turn < 20; turn++) EXPECT_LT(TimedWait50(), 2000) << turn;
  EXPECT_GT(mChats, 20);
  // Taken from the socket but not yet handed out: about one read, however much is on its way.
  EXPECT_LE(mMostBuffered, 256u * 1024 + 1024);
  EXPECT_LE(mMostQueued, 1u);

  // A synchronous call reads on to its verdict, which comes behind the flood: it gets it, or
  // gives up once it holds its most; the connection stays, and the waits go on as before.
  int rc = vw_say("hello");
  EXPECT_TRUE(rc == VW_RC_SUCCESS || rc == VW_RC_TIMEOUT) << rc;
  EXPECT_LE(mNetSdk.Pending.size(), NET_CALL_HOLD_ITEMS);
  int before = mChats;
  for (int turn = 0; turn < 5; turn++) EXPECT_LT(TimedWait50(), 2000) << turn;
  EXPECT_GT(mChats, before);
  EXPECT_EQ(0, mDisconnects);
  EXPECT_EQ(1, server_.Connections);
}

TEST_F(SdkNetContract, UnansweredCallMakesTheWorldGoneAndRejoiningNeverHoldsTheWait) {
  Enter();
  ASSERT_TRUE(WaitFor(&mWorldAttributes, 1));
  server_.Mute = true;
  EXPECT_EQ(VW_RC_TIMEOUT, vw_say("anyone?"));
  // Gone: the next call fails at once instead of waiting its own time-out, and the handlers hear
  // of the loss as of any other.
  long long start = NetClockMs();
  EXPECT_EQ(VW_RC_NOT_CONNECTED, vw_say("still there?"));
  EXPECT_LT(NetClockMs() - start, NET_CALL_TIMEOUT_MS);
  ASSERT_TRUE(WaitFor(&mDisconnects, 1));
  // The SDK connects again and sends its login, which the mute world leaves unanswered: the
  // waits meanwhile end on time.
  for (int turn = 0; turn < 200 && Requests(PROTO_OP_LOGIN).size() < 2; turn++)
    EXPECT_LT(TimedWait50(), 2000) << turn;
  ASSERT_EQ(2u, Requests(PROTO_OP_LOGIN).size());
  for (int turn = 0; turn < 5; turn++) EXPECT_LT(TimedWait50(), 2000) << turn;
  EXPECT_EQ(1, mWorldAttributes);
  // Once the world answers, the attempt that got no verdict is given up and the next gets in.
  server_.Mute = false;
  ASSERT_TRUE(WaitFor(&mWorldAttributes, 2));
  EXPECT_EQ(1, mDisconnects);
  EXPECT_EQ(VW_RC_SUCCESS, vw_say("back"));
}

}  // namespace
