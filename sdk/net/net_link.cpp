// net_link.cpp - the TCP connection to the world server: connect, send whole lines, large reads.
#include "sdk/net/net_link.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "vw_sdk.h"

namespace {

// One read takes up to this much; a busy stream of events then costs few system calls, and what
// one fill adds to the buffer stays bounded however much the kernel holds.
constexpr size_t kReadChunk = 256 * 1024;
// While a send waits for room it takes in what the server sends, up to this much held; a send
// that makes no progress for kSendStallMs gives up (the link is then unusable: a line half sent).
constexpr size_t kSendHoldBytes = 16 * 1024 * 1024;
constexpr int kSendStallMs = 4000;

int PollOne(int fd, short events, int timeoutMs, short *revents) {
  struct pollfd p;
  p.fd = fd;
  p.events = events;
  p.revents = 0;
  int n;
  do {
    n = poll(&p, 1, timeoutMs);
  } while (n < 0 && errno == EINTR);
  *revents = n > 0 ? p.revents : 0;
  return n;
}

// Connects one resolved address without blocking longer than timeoutMs.
int ConnectAddress(const struct addrinfo *a, int timeoutMs) {
  int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
  if (fd < 0) return -1;
  if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
    if (errno != EINPROGRESS) {
      close(fd);
      return -1;
    }
    short revents = 0;
    int error = 0;
    socklen_t length = sizeof error;
    if (PollOne(fd, POLLOUT, timeoutMs, &revents) <= 0 ||
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
      close(fd);
      return -1;
    }
  }
  int one = 1;
  // Requests are single lines awaited one by one; batching them would only add latency.
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// Reads one chunk of what the socket holds. False when the peer closed or the socket failed.
bool ReadAvailable(NET_LINK *link) {
  if (link->Chunk.size() < kReadChunk) link->Chunk.resize(kReadChunk);
  for (;;) {
    ssize_t n = recv(link->Fd, link->Chunk.data(), link->Chunk.size(), 0);
    if (n > 0) {
      ProtocolLineReaderFeed(&link->Reader, link->Chunk.data(), static_cast<size_t>(n));
      return true;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

}  // namespace

long long NetClockMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

int NetLinkOpen(NET_LINK *link, const char *host, int port, int timeoutMs) {
  NetLinkClose(link);
  if (!host || !*host || port <= 0 || port > 65535) return VW_RC_CONNECTION_FAILED;
  struct addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  char service[16];
  snprintf(service, sizeof service, "%d", port);
  struct addrinfo *found = nullptr;
  if (getaddrinfo(host, service, &hints, &found) != 0) return VW_RC_CONNECTION_FAILED;
  int fd = -1;
  for (struct addrinfo *a = found; a && fd < 0; a = a->ai_next) fd = ConnectAddress(a, timeoutMs);
  freeaddrinfo(found);
  if (fd < 0) return VW_RC_CONNECTION_FAILED;
  link->Fd = fd;
  link->NextId = 1;
  link->PeerClosed = false;
  link->Reader = PROTO_LINE_READER();
  link->Reader.Limit = PROTO_MAX_REPLY_LINE;
  return VW_RC_SUCCESS;
}

void NetLinkClose(NET_LINK *link) {
  if (link->Fd >= 0) close(link->Fd);
  link->Fd = -1;
  link->PeerClosed = false;
  link->Reader = PROTO_LINE_READER();
}

bool NetLinkIsOpen(const NET_LINK *link) { return link->Fd >= 0; }

int NetLinkSend(NET_LINK *link, PROTO_MESSAGE *request) {
  if (link->Fd < 0 || link->PeerClosed) return VW_RC_NOT_CONNECTED;
  request->Id = link->NextId++;
  if (link->NextId <= 0) link->NextId = 1;
  const std::string line = ProtocolMessageEncode(*request);
  size_t sent = 0;
  long long stalled = NetClockMs() + kSendStallMs;
  while (sent < line.size()) {
    ssize_t n = send(link->Fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      stalled = NetClockMs() + kSendStallMs;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Full: take in what the server sends so it is never blocked writing to us, up to a bound.
      long long left = stalled - NetClockMs();
      if (left <= 0) break;
      bool room = NetLinkBuffered(link) < kSendHoldBytes;
      short revents = 0;
      if (PollOne(link->Fd, room ? POLLIN | POLLOUT : POLLOUT, static_cast<int>(left), &revents) <
          0)
        break;
      if ((revents & (POLLHUP | POLLERR)) || (room && (revents & POLLIN) && !ReadAvailable(link)))
        break;
      continue;
    }
    break;
  }
  if (sent == line.size()) return VW_RC_SUCCESS;
  link->PeerClosed = true;
  return VW_RC_NOT_CONNECTED;
}

bool NetLinkFill(NET_LINK *link, int timeoutMs) {
  if (link->Fd < 0 || link->PeerClosed) return false;
  short revents = 0;
  int n = PollOne(link->Fd, POLLIN, timeoutMs < 0 ? 0 : timeoutMs, &revents);
  if (n < 0) {
    link->PeerClosed = true;
    return false;
  }
  if (n == 0) return true;
  if (!ReadAvailable(link)) link->PeerClosed = true;
  return !link->PeerClosed;
}

size_t NetLinkBuffered(const NET_LINK *link) {
  return link->Reader.Buffer.size() - link->Reader.Start;
}

bool NetLinkNext(NET_LINK *link, PROTO_MESSAGE *message) {
  std::string error;
  for (;;) {
    PROTO_RC rc = ProtocolLineReaderNext(&link->Reader, &link->Line);
    if (rc == PROTO_NEED_MORE) return false;
    if (rc != PROTO_OK) continue;
    *message = PROTO_MESSAGE();
    if (ProtocolMessageDecode(link->Line, message, &error) == PROTO_OK) return true;
  }
}

int NetLinkAwait(NET_LINK *link, int id, int timeoutMs, PROTO_MESSAGE *reply,
                 const std::function<void(PROTO_MESSAGE &)> &other) {
  long long deadline = NetClockMs() + timeoutMs;
  PROTO_MESSAGE message;
  for (;;) {
    while (NetLinkNext(link, &message)) {
      if (message.Kind == PROTO_KIND_REPLY && message.Id == id) {
        *reply = std::move(message);
        return VW_RC_SUCCESS;
      }
      other(message);
    }
    if (link->Fd < 0 || link->PeerClosed) return VW_RC_NOT_CONNECTED;
    long long left = deadline - NetClockMs();
    if (left <= 0) return VW_RC_TIMEOUT;
    NetLinkFill(link, static_cast<int>(left));
  }
}
