// server_loop.cpp - sockets: listening, accepting, reading lines, writing replies and events.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "worldsim/server/server_internal.h"

namespace {

const size_t kReadChunk = 64 * 1024;
const int kReadChunksPerTurn = 16;
// Output a client has taken is given back once there is this much of it: a client that reads
// steadily but never quite catches up must not make the server keep all it ever sent, and a
// backlog once worked off must not keep its memory.
const size_t kOutKeepBytes = 1024 * 1024;

bool NonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

void Close(SERVER *server, SERVER_CONNECTION *c) {
  if (c->Session != 0) {
    server->SessionConnection.erase(c->Session);
    WorldSessionLogout(server->Universe, c->Session);  // the others hear the avatar leave
  }
  ServerLog(server, "connection " + std::to_string(c->Id) + " closed");
  close(c->Fd);
  server->Connections.erase(c->Id);  // c is gone from here on
  ServerEventsFlush(server);
}

void Accept(SERVER *server) {
  for (;;) {
    int fd = accept(server->ListenFd, nullptr, nullptr);
    if (fd < 0) {
      // Out of descriptors or memory: the listener stays readable, so rest it a while rather
      // than spin on it.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        server->ListenRestUntilMs = ServerNowMs() + 100;
      }
      return;
    }
    if (!NonBlocking(fd)) {
      close(fd);
      continue;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto c = std::make_unique<SERVER_CONNECTION>();
    c->Id = server->NextConnectionId++;
    c->Fd = fd;
    c->Reader.Limit = PROTO_MAX_REQUEST_LINE;
    ServerLog(server, "connection " + std::to_string(c->Id) + " opened");
    server->Connections[c->Id] = std::move(c);
  }
}

void LineHandle(SERVER *server, SERVER_CONNECTION *c, PROTO_RC framing, const std::string &line) {
  PROTO_MESSAGE request, reply;
  std::string error;
  PROTO_RC rc = framing == PROTO_OK ? ProtocolMessageDecode(line, &request, &error) : framing;
  if (rc == PROTO_ERR_LINE_TOO_LONG) {
    error = "line too long (over " + std::to_string(c->Reader.Limit) + " bytes)";
  }
  if (rc == PROTO_OK && request.Kind != PROTO_KIND_REQUEST) {
    rc = PROTO_ERR_KIND;
    error = "only requests (\"op\") may be sent to the server";
  }
  if (rc != PROTO_OK) {
    // Field errors of a known request answer as that request; anything else as "error".
    bool known = rc == PROTO_ERR_FIELD_TYPE || rc == PROTO_ERR_FIELD_RANGE;
    PROTO_MESSAGE base;
    base.Op = known && request.Kind == PROTO_KIND_REQUEST ? request.Op : PROTO_OP_NONE;
    base.Id = request.Id;
    reply = ProtocolReplyMake(base, VW_RC_INVALID_ARGUMENT, error);
  } else {
    ServerRequestHandle(server, c, request, &reply);
  }
  ServerConnectionSend(c, ProtocolMessageEncode(reply));
  ServerEventsFlush(server);
}

size_t Unsent(const SERVER_CONNECTION *c) { return c->Out.size() - c->OutSent; }

// Handles the complete lines in the reader until its output is over the pause mark; false when it
// stopped there with lines possibly left.
bool Lines(SERVER *server, SERVER_CONNECTION *c) {
  std::string line;
  PROTO_RC rc;
  while (!c->Closing) {
    if (Unsent(c) > SERVER_READ_PAUSE) {
      c->Waiting = true;
      return false;
    }
    if ((rc = ProtocolLineReaderNext(&c->Reader, &line)) == PROTO_NEED_MORE) break;
    LineHandle(server, c, rc, line);
  }
  c->Waiting = false;
  return true;
}

// Handles the lines left waiting, then reads what is there, a bounded amount per turn so one
// busy client cannot hold the loop; false when the connection ended.
bool Read(SERVER *server, SERVER_CONNECTION *c) {
  char buffer[kReadChunk];
  if (!Lines(server, c)) return true;
  for (int chunk = 0; chunk < kReadChunksPerTurn; chunk++) {
    ssize_t n = recv(c->Fd, buffer, sizeof buffer, 0);
    if (n == 0) return false;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    ProtocolLineReaderFeed(&c->Reader, buffer, static_cast<size_t>(n));
    if (!Lines(server, c) || c->Closing) return true;
    if (static_cast<size_t>(n) < sizeof buffer) return true;
  }
  return true;
}

// Gives back what Out holds of output already written (amortised: only once that is at least
// kOutKeepBytes and half of Out), and the memory of an emptied Out that grew large.
void OutCompact(SERVER_CONNECTION *c) {
  if (c->OutSent == c->Out.size()) {
    if (c->Out.capacity() > kOutKeepBytes)
      std::string().swap(c->Out);
    else
      c->Out.clear();
    c->OutSent = 0;
  } else if (c->OutSent >= kOutKeepBytes && c->OutSent * 2 >= c->Out.size()) {
    c->Out.erase(0, c->OutSent);
    c->OutSent = 0;
  }
}

// Writes what it can; false when the connection failed.
bool Write(SERVER_CONNECTION *c) {
  bool ok = true;
  while (c->OutSent < c->Out.size()) {
    ssize_t n = send(c->Fd, c->Out.data() + c->OutSent, c->Out.size() - c->OutSent, MSG_NOSIGNAL);
    if (n < 0) {
      ok = errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
      break;
    }
    c->OutSent += static_cast<size_t>(n);
  }
  OutCompact(c);
  return ok;
}

// Moves due delayed events to the output; returns the next due time (0: none).
long long DelayedRelease(SERVER_CONNECTION *c, long long now) {
  while (!c->Delayed.empty() && c->Delayed.front().DueMs <= now) {
    ServerConnectionSend(c, c->Delayed.front().Line);
    c->Delayed.pop_front();
  }
  return c->Delayed.empty() ? 0 : c->Delayed.front().DueMs;
}

// One turn's poll set: the wake pipe, the listener unless it rests, then every connection in Id
// order (their Ids in Ids, from Fds[First] on).
struct POLL_SET {
  std::vector<pollfd> Fds;
  std::vector<int> Ids;
  size_t First = 0;
  bool Listening = false;
  int WaitMs = 0;  // how long the poll may wait: not past the next due time, not at all when busy
};

// Releases the due delayed events and builds the poll set.
POLL_SET PollSetBuild(SERVER *server, long long now, int maxWaitMs) {
  POLL_SET set;
  set.Fds.push_back({server->WakeFds[0], POLLIN, 0});
  set.Listening = server->ListenFd >= 0 && now >= server->ListenRestUntilMs;
  if (set.Listening) set.Fds.push_back({server->ListenFd, POLLIN, 0});
  set.First = set.Fds.size();
  long long nextDue = server->Faults.NextDisconnectMs;
  if (server->ListenRestUntilMs > now && (nextDue == 0 || server->ListenRestUntilMs < nextDue)) {
    nextDue = server->ListenRestUntilMs;
  }
  bool busy = false;  // a connection to close, or requests waiting that can go on now
  for (auto &entry : server->Connections) {
    SERVER_CONNECTION *c = entry.second.get();
    long long due = DelayedRelease(c, now);
    if (due != 0 && (nextDue == 0 || due < nextDue)) nextDue = due;
    // While its output is full a client's requests are not read: they wait in the socket.
    bool paused = Unsent(c) > SERVER_READ_PAUSE;
    busy = busy || c->Closing || (c->Waiting && !paused);
    short events = paused ? 0 : POLLIN;
    if (c->OutSent < c->Out.size()) events |= POLLOUT;
    set.Fds.push_back({c->Fd, events, 0});
    set.Ids.push_back(c->Id);
  }
  set.WaitMs = busy ? 0 : maxWaitMs;
  if (nextDue != 0) {
    set.WaitMs = static_cast<int>(std::max(0LL, std::min<long long>(set.WaitMs, nextDue - now)));
  }
  return set;
}

// Empties the wake pipe and accepts the connections waiting on the listener.
void WakeAndListenerServe(SERVER *server, const POLL_SET &set) {
  if (set.Fds[0].revents & POLLIN) {
    char drain[64];
    while (read(server->WakeFds[0], drain, sizeof drain) > 0) {
    }
  }
  if (set.Listening && (set.Fds[1].revents & POLLIN)) Accept(server);
}

// Reads and handles the requests of every connection polled that has some, or has some waiting.
void RequestsHandle(SERVER *server, const POLL_SET &set) {
  for (size_t i = 0; i < set.Ids.size(); i++) {
    auto it = server->Connections.find(set.Ids[i]);
    if (it == server->Connections.end()) continue;
    SERVER_CONNECTION *c = it->second.get();
    short revents = set.Fds[set.First + i].revents;
    bool ready = (revents & (POLLIN | POLLHUP | POLLERR)) || c->Waiting;
    if (!c->Closing && ready && !Read(server, c)) c->Ended = true;
  }
}

void StateCommit(SERVER *server) {
  if (server->State == nullptr) return;
  std::string error;
  if (!ServerStateFlush(server->State, &error)) ServerLog(server, "state: " + error);
}

// Writes what every connection has to send; returns the Ids of the connections to close: those
// that failed, ended or were dropped, and those that do not read.
std::vector<int> RepliesWrite(SERVER *server) {
  std::vector<int> gone;
  std::vector<std::pair<size_t, int>> held;  // unread output and Id of the connections that stay
  size_t total = 0;
  for (auto &entry : server->Connections) {
    SERVER_CONNECTION *c = entry.second.get();
    // A client that stopped sending may still read: its replies get one try. A dropped connection
    // gets one try to write its last reply, then goes.
    if (!Write(c) || c->Ended || c->Closing) {
      gone.push_back(c->Id);
    } else if (Unsent(c) > 0) {
      held.emplace_back(Unsent(c), c->Id);
      total += Unsent(c);
    }
  }
  // Clients that do not read go, the one holding most first, until each is within its own limit
  // and all together within theirs.
  std::sort(held.rbegin(), held.rend());
  for (const auto &h : held) {
    if (h.first <= server->MaxBacklog && total <= server->MaxOutput) break;
    ServerLog(server, "connection " + std::to_string(h.second) + " does not read; dropped");
    gone.push_back(h.second);
    total -= h.first;
  }
  return gone;
}

void ConnectionsClose(SERVER *server, const std::vector<int> &gone) {
  for (int id : gone) {
    auto it = server->Connections.find(id);
    if (it != server->Connections.end()) Close(server, it->second.get());
  }
  // The avatars of closed connections left the world: the others hear it at once.
  if (!gone.empty()) {
    for (auto &entry : server->Connections) Write(entry.second.get());
  }
}

}  // namespace

void ServerConnectionSend(SERVER_CONNECTION *c, const std::string &line) {
  OutCompact(c);
  c->Out += line;
}

void ServerConnectionDrop(SERVER *server, SERVER_CONNECTION *c) {
  if (c->Closing) return;
  c->Closing = true;
  c->Delayed.clear();
  server->Counters.Disconnects++;
  ServerLog(server, "connection " + std::to_string(c->Id) + " dropped by fault injection");
}

void ServerBotsDrop(SERVER *server) {
  for (auto &entry : server->Connections) {
    if (entry.second->Bot) ServerConnectionDrop(server, entry.second.get());
  }
}

bool ServerListen(SERVER *server, std::string *error) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    *error = std::string("socket: ") + strerror(errno);
    return false;
  }
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(server->Options.Port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      listen(fd, 64) != 0 || !NonBlocking(fd) ||
      getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
    *error = "127.0.0.1:" + std::to_string(server->Options.Port) + ": " + strerror(errno);
    close(fd);
    return false;
  }
  server->ListenFd = fd;
  server->Port = ntohs(address.sin_port);
  return true;
}

int ServerPort(SERVER *server) { return server->Port; }

void ServerRunOnce(SERVER *server, int maxWaitMs) {
  long long now = ServerNowMs();
  if (ServerFaultDisconnectDue(&server->Faults, now)) ServerBotsDrop(server);
  POLL_SET set = PollSetBuild(server, now, maxWaitMs);
  // Output already queued goes out without waiting.
  if (poll(set.Fds.data(), set.Fds.size(), set.WaitMs) < 0 && errno != EINTR) return;
  WakeAndListenerServe(server, set);
  // Requests first, then the state is committed, and only then do replies go out: a client never
  // sees a change that a crash could still take back.
  RequestsHandle(server, set);
  StateCommit(server);
  ConnectionsClose(server, RepliesWrite(server));
}

void ServerRun(SERVER *server) {
  while (!ServerStopRequested(server)) ServerRunOnce(server, 1000);
}

void ServerStopRequest(SERVER *server) {
  server->Stop.store(true);
  if (server->WakeFds[1] >= 0) {
    char byte = 1;
    ssize_t ignored = write(server->WakeFds[1], &byte, 1);
    (void)ignored;
  }
}

bool ServerStopRequested(SERVER *server) { return server->Stop.load(); }
