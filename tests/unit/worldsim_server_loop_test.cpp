// The server over real loopback sockets, run turn by turn in this process: replies come before
// the events they cause, login is checked, bad lines are answered and the connection lives on,
// avatars leave when their connection closes, and the fault controls act.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "worldsim/protocol/protocol.h"
#include "worldsim/server/server.h"
#include "worldsim/server/server_internal.h"

namespace {

const int kMaxTurns = 2000;  // bounds every wait; each turn polls at most 5 ms

std::string SourceDir() {
  const char *dir = std::getenv("TOLVANE_SOURCE_DIR");
  return dir != nullptr ? dir : ".";
}

struct CLIENT {
  SERVER *Server = nullptr;
  int Fd = -1;
  PROTO_LINE_READER Reader;
  int NextId = 1;

  // receiveBuffer > 0: the socket's receive buffer, small so that a backlog stays in the server.
  explicit CLIENT(SERVER *server, int receiveBuffer = 0) : Server(server) {
    Reader.Limit = PROTO_MAX_REPLY_LINE;
    Fd = socket(AF_INET, SOCK_STREAM, 0);
    if (receiveBuffer > 0)
      setsockopt(Fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(ServerPort(server)));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(0, connect(Fd, reinterpret_cast<sockaddr *>(&a), sizeof a));
    fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL, 0) | O_NONBLOCK);
  }
  ~CLIENT() {
    if (Fd >= 0) close(Fd);
  }
  void Close() {
    close(Fd);
    Fd = -1;
    ServerRunOnce(Server, 5);
  }

  void SendRaw(const std::string &bytes) {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), send(Fd, bytes.data(), bytes.size(), 0));
  }
  int Send(PROTO_MESSAGE request) {
    request.Kind = PROTO_KIND_REQUEST;
    request.Id = NextId++;
    SendRaw(ProtocolMessageEncode(request));
    return request.Id;
  }

  // The next message from the server; Op PROTO_OP_COUNT when the connection closed or none came.
  PROTO_MESSAGE Next() {
    PROTO_MESSAGE m;
    m.Op = PROTO_OP_COUNT;
    std::string line, error;
    for (int turn = 0; turn < kMaxTurns; turn++) {
      if (ProtocolLineReaderNext(&Reader, &line) == PROTO_OK) {
        EXPECT_EQ(PROTO_OK, ProtocolMessageDecode(line, &m, &error)) << error << ": " << line;
        return m;
      }
      ServerRunOnce(Server, 5);
      char buffer[65536];
      ssize_t n;
      while ((n = recv(Fd, buffer, sizeof buffer, 0)) > 0) {
        ProtocolLineReaderFeed(&Reader, buffer, static_cast<size_t>(n));
      }
      if (n == 0) return m;
    }
    return m;
  }
  PROTO_MESSAGE Call(const PROTO_MESSAGE &request) {
    int id = Send(request);
    PROTO_MESSAGE reply = Next();
    EXPECT_EQ(PROTO_KIND_REPLY, reply.Kind);
    EXPECT_EQ(id, reply.Id);
    return reply;
  }
  // The reply to a request, passing over the events that come first.
  PROTO_MESSAGE CallPastEvents(const PROTO_MESSAGE &request) {
    int id = Send(request);
    PROTO_MESSAGE m = Next();
    while (m.Kind == PROTO_KIND_EVENT) m = Next();
    EXPECT_EQ(id, m.Id);
    return m;
  }
  PROTO_MESSAGE Login(int citizen, const char *password, bool bot) {
    PROTO_MESSAGE r;
    r.Op = PROTO_OP_LOGIN;
    r.Citizen = citizen;
    r.Password = password;
    r.Bot = bot;
    return Call(r);
  }
  PROTO_MESSAGE Enter() {
    PROTO_MESSAGE r;
    r.Op = PROTO_OP_ENTER;
    r.World = "demo";
    r.Global = true;
    return Call(r);
  }
};

class WorldsimServerLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SERVER_OPTIONS options;
    options.Universe = SourceDir() + "/data/demo-universe.json";
    options.Port = 0;
    options.Quiet = true;
    std::string error;
    mServer = ServerCreate(options, &error);
    ASSERT_NE(nullptr, mServer) << error;
    ASSERT_TRUE(ServerListen(mServer, &error)) << error;
  }
  void TearDown() override { ServerDestroy(mServer); }
  SERVER *mServer = nullptr;
};

TEST_F(WorldsimServerLoopTest, ReplyComesBeforeTheEventsItCauses) {
  CLIENT bot(mServer), user(mServer);
  EXPECT_EQ(0, bot.Login(100, "tolvane-demo", true).Rc);
  EXPECT_EQ(0, bot.Enter().Rc);
  PROTO_MESSAGE attributes = bot.Next();
  EXPECT_EQ(PROTO_EV_WORLD_ATTRIBUTES, attributes.Op);
  EXPECT_TRUE(attributes.Caretaker);
  EXPECT_EQ(32, attributes.Size);

  PROTO_MESSAGE login = user.Login(101, "builder-demo", false);
  EXPECT_EQ(0, login.Rc);
  EXPECT_EQ(0, user.Enter().Rc);
  EXPECT_EQ(PROTO_EV_WORLD_ATTRIBUTES, user.Next().Op);
  PROTO_MESSAGE botSeen = user.Next();
  EXPECT_EQ(PROTO_EV_AVATAR_ADD, botSeen.Op);
  EXPECT_EQ("[Tolvane]", botSeen.Avatar.Name);
  PROTO_MESSAGE userSeen = bot.Next();
  EXPECT_EQ(PROTO_EV_AVATAR_ADD, userSeen.Op);
  EXPECT_EQ(login.Session, userSeen.Avatar.Session);

  PROTO_MESSAGE build;
  build.Op = PROTO_OP_OBJECT_LOAD;
  build.Object.X = 3000;
  build.Object.Z = -2000;
  build.Object.Model = "terrain.rwx";
  int id = user.Send(build);
  PROTO_MESSAGE reply = user.Next();
  EXPECT_EQ(PROTO_KIND_REPLY, reply.Kind);
  EXPECT_EQ(id, reply.Id);
  EXPECT_EQ(0, reply.Rc);
  PROTO_MESSAGE own = user.Next();
  EXPECT_EQ(PROTO_EV_OBJECT_ADD, own.Op);
  EXPECT_EQ(reply.Object.Id, own.Object.Id);
  EXPECT_EQ(login.Session, own.Session);
  PROTO_MESSAGE heard = bot.Next();
  EXPECT_EQ(PROTO_EV_OBJECT_ADD, heard.Op);
  EXPECT_EQ(3, heard.Object.CellX);
  EXPECT_EQ(-2, heard.Object.CellZ);

  // Closing the user's connection takes its avatar out of the world.
  user.Close();
  PROTO_MESSAGE gone = bot.Next();
  EXPECT_EQ(PROTO_EV_AVATAR_DELETE, gone.Op);
  EXPECT_EQ(login.Session, gone.Avatar.Session);
}

TEST_F(WorldsimServerLoopTest, LoginIsCheckedAndRequestsNeedIt) {
  CLIENT c(mServer);
  PROTO_MESSAGE say;
  say.Op = PROTO_OP_SAY;
  say.Message = "hello";
  EXPECT_EQ(VW_RC_NOT_LOGGED_IN, c.Call(say).Rc);
  EXPECT_EQ(VW_RC_UNKNOWN_CITIZEN, c.Login(999, "x", true).Rc);
  PROTO_MESSAGE wrong = c.Login(100, "not-the-password", true);
  EXPECT_EQ(VW_RC_WRONG_PASSWORD, wrong.Rc);
  EXPECT_EQ(std::string::npos, wrong.Error.find("not-the-password"));
  EXPECT_EQ(0, c.Login(103, "visitor-demo", false).Rc);
  EXPECT_EQ(VW_RC_INVALID_ARGUMENT, c.Login(103, "visitor-demo", false).Rc);  // one per connection
  PROTO_MESSAGE nowhere;
  nowhere.Op = PROTO_OP_ENTER;
  nowhere.World = "elsewhere";
  EXPECT_EQ(VW_RC_NO_SUCH_WORLD, c.Call(nowhere).Rc);
  PROTO_MESSAGE unnamed;
  unnamed.Op = PROTO_OP_ENTER;  // no world named: the universe's first
  EXPECT_EQ(0, c.Call(unnamed).Rc);
  EXPECT_EQ("demo", c.Next().World);
}

TEST_F(WorldsimServerLoopTest, BadLinesAreAnsweredAndTheConnectionLivesOn) {
  CLIENT c(mServer);
  c.SendRaw("not json\n");
  PROTO_MESSAGE r = c.Next();
  EXPECT_EQ(PROTO_OP_NONE, r.Op);
  EXPECT_EQ(VW_RC_INVALID_ARGUMENT, r.Rc);
  c.SendRaw("{\"op\":\"cell_next\",\"id\":9,\"cell_x\":\"one\"}\n");
  r = c.Next();
  EXPECT_EQ(PROTO_OP_CELL_NEXT, r.Op);
  EXPECT_EQ(9, r.Id);
  EXPECT_NE(std::string::npos, r.Error.find("cell_x"));
  c.SendRaw("{\"event\":\"chat\"}\n");
  EXPECT_EQ(VW_RC_INVALID_ARGUMENT, c.Next().Rc);
  c.SendRaw(std::string(PROTO_MAX_REQUEST_LINE + 10, 'x') + "\n");
  r = c.Next();
  EXPECT_NE(std::string::npos, r.Error.find("too long")) << r.Error;

  PROTO_MESSAGE stats;
  stats.Op = PROTO_OP_INSPECT_STATS;
  r = c.Call(stats);
  EXPECT_EQ(0, r.Rc);
  ASSERT_FALSE(r.Stats.empty());
  EXPECT_EQ("avatars", r.Stats.front().first);
}

TEST_F(WorldsimServerLoopTest, FaultControlsFailRequestsAndDropBots) {
  CLIENT bot(mServer), watcher(mServer);
  EXPECT_EQ(0, bot.Login(100, "tolvane-demo", true).Rc);
  EXPECT_EQ(0, bot.Enter().Rc);
  EXPECT_EQ(PROTO_EV_WORLD_ATTRIBUTES, bot.Next().Op);

  PROTO_MESSAGE fail;
  fail.Op = PROTO_OP_FAULT_FAIL_NEXT;
  fail.Request = "cell_next";
  fail.Count = 1;
  fail.Rc = VW_RC_REFUSED;
  EXPECT_EQ(0, watcher.Call(fail).Rc);
  PROTO_MESSAGE query;
  query.Op = PROTO_OP_CELL_NEXT;
  EXPECT_EQ(VW_RC_REFUSED, bot.Call(query).Rc);
  EXPECT_EQ(0, bot.Call(query).Rc);
  EXPECT_EQ(PROTO_EV_CELL_BEGIN, bot.Next().Op);
  EXPECT_EQ(PROTO_EV_CELL_END, bot.Next().Op);

  fail.Request = "inspect_stats";  // inspection is never failed
  EXPECT_EQ(VW_RC_INVALID_ARGUMENT, watcher.Call(fail).Rc);

  PROTO_MESSAGE bad;
  bad.Op = PROTO_OP_FAULT_SET;
  bad.Spec = "drop-events=2";
  PROTO_MESSAGE refused = watcher.Call(bad);
  EXPECT_EQ(VW_RC_INVALID_ARGUMENT, refused.Rc);
  EXPECT_NE(std::string::npos, refused.Error.find("drop-events"));

  PROTO_MESSAGE drop;
  drop.Op = PROTO_OP_FAULT_DISCONNECT;
  EXPECT_EQ(0, watcher.Call(drop).Rc);
  EXPECT_EQ(PROTO_OP_COUNT, bot.Next().Op) << "the bot's connection must be closed";
  PROTO_MESSAGE stats;
  stats.Op = PROTO_OP_INSPECT_STATS;
  PROTO_MESSAGE r = watcher.Call(stats);
  for (const auto &s : r.Stats) {
    if (s.first == "disconnects") {
      EXPECT_EQ(1, s.second);
    }
    if (s.first == "avatars") {
      EXPECT_EQ(0, s.second);
    }
  }
}

TEST_F(WorldsimServerLoopTest, DuplicatedEventsArriveTwice) {
  CLIENT c(mServer);
  PROTO_MESSAGE twice;
  twice.Op = PROTO_OP_FAULT_SET;
  twice.Spec = "duplicate-events=1";
  EXPECT_EQ(0, c.Call(twice).Rc);
  EXPECT_EQ(0, c.Login(100, "tolvane-demo", true).Rc);
  EXPECT_EQ(0, c.Enter().Rc);
  EXPECT_EQ(PROTO_EV_WORLD_ATTRIBUTES, c.Next().Op);
  EXPECT_EQ(PROTO_EV_WORLD_ATTRIBUTES, c.Next().Op);
}

TEST_F(WorldsimServerLoopTest, OnlyACaretakerBuildsForAnotherOwner) {
  struct CASE {
    int Citizen;
    const char *Password;
    int Owner;  // the owner the stored object gets when 101 is asked for
  } cases[] = {{100, "tolvane-demo", 101}, {103, "visitor-demo", 103}};
  for (const CASE &c : cases) {
    CLIENT client(mServer);
    EXPECT_EQ(0, client.Login(c.Citizen, c.Password, c.Citizen == 100).Rc);
    EXPECT_EQ(0, client.Enter().Rc);
    PROTO_MESSAGE build;
    build.Op = PROTO_OP_OBJECT_LOAD;
    build.Object.Model = "terrain.rwx";
    build.Object.Owner = 101;
    PROTO_MESSAGE reply = client.CallPastEvents(build);
    EXPECT_EQ(0, reply.Rc);
    EXPECT_EQ(c.Owner, reply.Object.Owner) << "built by " << c.Citizen;
  }
}

TEST_F(WorldsimServerLoopTest, DroppedAndDelayedEventsNeverHoldBackReplies) {
  struct CASE {
    const char *Spec;
    const char *Counter;  // the stat that counts the build's object-add event
  } cases[] = {{"drop-events=1", "events_dropped"}, {"delay-events=600000", "events_delayed"}};
  for (const CASE &c : cases) {
    SCOPED_TRACE(c.Spec);
    CLIENT client(mServer);
    PROTO_MESSAGE set;
    set.Op = PROTO_OP_FAULT_SET;
    set.Spec = c.Spec;
    EXPECT_EQ(0, client.Call(set).Rc);
    EXPECT_EQ(0, client.Login(100, "tolvane-demo", true).Rc);
    EXPECT_EQ(0, client.Enter().Rc);
    PROTO_MESSAGE build;
    build.Op = PROTO_OP_OBJECT_LOAD;
    build.Object.Model = "terrain.rwx";
    EXPECT_EQ(0, client.CallPastEvents(build).Rc);
    // The next line is the stats reply: the build's object-add event was dropped or is held.
    PROTO_MESSAGE stats;
    stats.Op = PROTO_OP_INSPECT_STATS;
    PROTO_MESSAGE r = client.Call(stats);
    bool counted = false;
    for (const auto &stat : r.Stats) {
      if (stat.first == c.Counter && stat.second >= 1) counted = true;
    }
    EXPECT_TRUE(counted);
    set.Spec = "";
    EXPECT_EQ(0, client.Call(set).Rc);
  }
}

TEST_F(WorldsimServerLoopTest, RenderRequestAnswersWithAPicture) {
  CLIENT c(mServer);
  PROTO_MESSAGE render;
  render.Op = PROTO_OP_INSPECT_RENDER;
  PROTO_MESSAGE r = c.Call(render);
  EXPECT_EQ(0, r.Rc);
  ASSERT_GT(r.Png.size(), 8u);
  EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), r.Png.substr(0, 8));
  render.World = "nowhere";
  EXPECT_EQ(VW_RC_NO_SUCH_WORLD, c.Call(render).Rc);
}

// A client that asks faster than it reads is answered at its own pace: its requests wait while
// its unread answers pile up, so the server's memory stays bounded and no answer is lost.
TEST_F(WorldsimServerLoopTest, AClientThatDoesNotReadIsPausedNotBuffered) {
  const int kRequests = 6;
  CLIENT greedy(mServer), other(mServer);
  PROTO_MESSAGE area;  // 65536 corners: some megabytes of answer for a few bytes of question
  area.Op = PROTO_OP_INSPECT_TERRAIN_AREA;
  area.CellX = area.CellZ = -128;
  area.MaxX = area.MaxZ = 127;
  for (int i = 0; i < kRequests; i++) greedy.Send(area);
  size_t most = 0;
  for (int turn = 0; turn < 20; turn++) {
    ServerRunOnce(mServer, 5);
    for (const auto &entry : mServer->Connections) {
      most = std::max(most, entry.second->Out.size() - entry.second->OutSent);
    }
  }
  EXPECT_LT(most, 8u * 1024 * 1024) << "unread answers held for one client";
  PROTO_MESSAGE stats;
  stats.Op = PROTO_OP_INSPECT_STATS;
  EXPECT_EQ(0, other.Call(stats).Rc);  // the others are served meanwhile
  for (int i = 1; i <= kRequests; i++) {
    PROTO_MESSAGE r = greedy.Next();
    ASSERT_EQ(i, r.Id);
    EXPECT_EQ(65536u, r.Corners.size());
  }
}

// A client that reads steadily but never quite catches up (a bot that reads at its own pace under
// a flood) gets every event, in order, while the server keeps only its backlog, not all it sent.
TEST_F(WorldsimServerLoopTest, AClientThatReadsSlowlyGetsEverythingWhileTheServerKeepsOnlyItsBacklog) {
  const int kSays = 400, kHeldBack = 150;
  CLIENT speaker(mServer), slow(mServer, 16 * 1024);
  PROTO_MESSAGE tourist;
  tourist.Op = PROTO_OP_LOGIN;
  tourist.Name = "slow";
  EXPECT_EQ(0, slow.Call(tourist).Rc);
  EXPECT_EQ(0, slow.Enter().Rc);
  EXPECT_EQ(0, speaker.Login(101, "builder-demo", false).Rc);
  EXPECT_EQ(0, speaker.Enter().Rc);
  PROTO_MESSAGE say;
  say.Op = PROTO_OP_SAY;
  say.Message = std::string(60000, 'w');
  size_t held = 0, backlog = 0, taken = 0;
  for (int i = 0; i < kSays; i++) {
    say.Message.replace(0, 8, std::to_string(10000000 + i));
    ASSERT_EQ(0, speaker.CallPastEvents(say).Rc) << "say " << i;
    // After a backlog has built up, the slow client takes about one line a turn.
    for (size_t want = i < kHeldBack ? 0 : 60000; want > 0;) {
      char buffer[65536];
      ssize_t n = recv(slow.Fd, buffer, std::min(want, sizeof buffer), 0);
      if (n <= 0) {
        ServerRunOnce(mServer, 1);
        continue;
      }
      ProtocolLineReaderFeed(&slow.Reader, buffer, static_cast<size_t>(n));
      want -= static_cast<size_t>(n);
      taken += static_cast<size_t>(n);
    }
    for (const auto &entry : mServer->Connections) {
      held = std::max(held, entry.second->Out.size());
      backlog = std::max(backlog, entry.second->Out.size() - entry.second->OutSent);
    }
  }
  EXPECT_GT(taken, 200u * 60000);
  EXPECT_GT(backlog, 0u) << "the slow client never fell behind";
  // What it has taken is given back: the server holds about its backlog, not all it sent.
  EXPECT_LT(held, 2 * backlog + 2u * 1024 * 1024) << "output held for the slow client";
  for (int i = 0; i < kSays; i++) {
    PROTO_MESSAGE heard = slow.Next();
    while (heard.Kind == PROTO_KIND_EVENT && heard.Op != PROTO_EV_CHAT) heard = slow.Next();
    ASSERT_EQ(PROTO_EV_CHAT, heard.Op) << i;
    EXPECT_EQ(std::to_string(10000000 + i), heard.Message.substr(0, 8)) << i;
  }
}

// Clients that hear the world but never read cannot together take all memory: once their unread
// output passes the limit they are dropped, while a client that reads stays.
TEST_F(WorldsimServerLoopTest, ClientsThatNeverReadAreDroppedWhenTogetherTheyHoldTooMuch) {
  mServer->MaxOutput = 4u * 1024 * 1024;
  CLIENT speaker(mServer), deaf1(mServer), deaf2(mServer), deaf3(mServer);
  for (CLIENT *deaf : {&deaf1, &deaf2, &deaf3}) {
    PROTO_MESSAGE tourist;
    tourist.Op = PROTO_OP_LOGIN;
    tourist.Name = "deaf";
    EXPECT_EQ(0, deaf->Call(tourist).Rc);
    EXPECT_EQ(0, deaf->Enter().Rc);
  }
  EXPECT_EQ(0, speaker.Login(101, "builder-demo", false).Rc);
  EXPECT_EQ(0, speaker.Enter().Rc);
  PROTO_MESSAGE say;
  say.Op = PROTO_OP_SAY;
  say.Message = std::string(60000, 'w');
  for (int i = 0; i < 200; i++) ASSERT_EQ(0, speaker.CallPastEvents(say).Rc) << "say " << i;
  PROTO_MESSAGE stats;
  stats.Op = PROTO_OP_INSPECT_STATS;
  PROTO_MESSAGE r = speaker.CallPastEvents(stats);
  for (const auto &stat : r.Stats) {
    if (stat.first == "connections") {
      EXPECT_EQ(1, stat.second) << "only the client that reads is left";
    }
  }
}

}  // namespace
