// The status server: the requests on libmicrohttpd's threads, the publication on the main one.
#include "status/server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "status/map.h"
#include "status/page.h"
#include "terrain/world_events.h"

namespace {

using Clock = std::chrono::steady_clock;

// A page or metrics older than this are made again when asked for; a map older than the other.
const auto kSnapshotAge = std::chrono::milliseconds(1000);
// A map's age counts from when it was finished (MapTime), not from the turn it was begun.
const auto kMapAge = std::chrono::milliseconds(5000);
// How long a request waits for the main thread's fresh copy before it takes the last one.
const auto kSnapshotWait = std::chrono::milliseconds(500);
const auto kMapWait = std::chrono::milliseconds(2000);
// Cells the map takes from the cache a turn.
const int kMapCellsPerTurn = 20000;

// The server's bounds: threads, connections (a few hundred idle ones cost only memory), idle
// seconds before a connection is closed, memory per connection (the request's header must fit).
const unsigned kThreads = 4;
const unsigned kConnections = 512;
const unsigned kIdleSeconds = 10;
// size_t rather than unsigned, because MHD_start_daemon takes it as a variadic argument and reads
// MHD_OPTION_CONNECTION_MEMORY_LIMIT at that width; the three above are read as unsigned int.
const size_t kConnectionMemory = 16384;

// What the main thread and libmicrohttpd's threads share. A request that finds nothing recent
// raises a wanted flag and waits on Published; the main thread sees the flag on its next turn,
// builds the copy and swaps the pointer under Lock. The objects pointed to are const and never
// changed after the swap, so a reader needs Lock only while it copies the pointer.
struct STATUS_SERVER {
  STATUS_SERVER_OPTIONS Options;
  MHD_Daemon *Daemon = nullptr;
  time_t Started = 0;
  // Main thread only.
  STATUS_COUNTERS Counters;
  int LastWorldState = 0;
  std::unique_ptr<STATUS_MAP> Making;
  // Shared: the server's threads read, the main thread writes.
  std::atomic<int> WorldState{0};
  // Raised by requests, lowered by the main thread under Lock when it publishes. Relaxed order is
  // enough: a flag carries only the wish, while the data itself is handed over under Lock.
  std::atomic<bool> SnapshotWanted{false};
  std::atomic<bool> MapWanted{false};
  std::mutex Lock;
  std::condition_variable Published;
  std::shared_ptr<const STATUS_SNAPSHOT> Snapshot;
  Clock::time_point SnapshotTime;
  std::shared_ptr<const STATUS_MAP> Map;
  Clock::time_point MapTime;
  // The last map's picture, made on a server thread for the map it was made of.
  std::mutex PngLock;
  // Holding the pointer also keeps that map alive, so a newer map can't get the same address and
  // be mistaken for the one already drawn.
  std::shared_ptr<const STATUS_MAP> PngMap;
  std::string Png;
};

STATUS_SERVER *mStatusServer = nullptr;
int mStatusSocket = -1;
int mStatusPort = 0;

// Returns the last snapshot, made anew if it is too old and the main thread answers in time. With
// a snapshot 1200 ms old, the flag goes up and the request waits up to 500 ms; if no turn
// publishes by then, the old one is returned. Null only when none was ever published.
std::shared_ptr<const STATUS_SNAPSHOT> SnapshotFresh(STATUS_SERVER &s) {
  std::unique_lock<std::mutex> lock(s.Lock);
  auto fresh = [&s] { return s.Snapshot && Clock::now() - s.SnapshotTime <= kSnapshotAge; };
  if (!fresh()) {
    s.SnapshotWanted.store(true, std::memory_order_relaxed);
    // The wait releases the lock, which the main thread needs to publish, and tests fresh again
    // with it held, so a wake-up without a new snapshot just goes on waiting.
    s.Published.wait_for(lock, kSnapshotWait, fresh);
  }
  // The copied pointer keeps this snapshot alive for the caller even if a newer one replaces it
  // meanwhile.
  return s.Snapshot;
}

// Works as SnapshotFresh does, but a map takes as many turns as StatusMapStep needs. If the wait
// runs out first, the flag stays up, the work goes on, and a later request gets the result.
std::shared_ptr<const STATUS_MAP> MapFresh(STATUS_SERVER &s) {
  std::unique_lock<std::mutex> lock(s.Lock);
  auto fresh = [&s] { return s.Map && Clock::now() - s.MapTime <= kMapAge; };
  if (!fresh()) {
    s.MapWanted.store(true, std::memory_order_relaxed);
    s.Published.wait_for(lock, kMapWait, fresh);
  }
  return s.Map;
}

// Queues a complete response. The body is copied (MHD_RESPMEM_MUST_COPY), because callers pass
// temporaries, or the shared Png that may change once PngLock is released.
MHD_Result Reply(MHD_Connection *connection, unsigned status, const char *type,
                 const std::string &body) {
  MHD_Response *response =
      MHD_create_response_from_buffer(body.size(), const_cast<char *>(body.data()),
                                      MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
  MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
  MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
  MHD_add_response_header(response, "X-Frame-Options", "DENY");
  MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
  if (status == MHD_HTTP_UNAUTHORIZED)
    MHD_add_response_header(response, MHD_HTTP_HEADER_WWW_AUTHENTICATE, "Bearer");
  if (status == MHD_HTTP_METHOD_NOT_ALLOWED)
    MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
  const MHD_Result result = MHD_queue_response(connection, status, response);
  // Drops only this function's reference; a queued response is kept by the connection until it is
  // sent.
  MHD_destroy_response(response);
  return result;
}

const char kText[] = "text/plain; charset=utf-8";

// The token the request carries, and whether it came in the address.
bool TokenGiven(MHD_Connection *connection, const std::string &token, bool *inQuery) {
  *inQuery = false;
  const char *header =
      MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION);
  // A Bearer header decides alone: if its token is wrong, the one in the address isn't tried. The
  // scheme's case doesn't matter, and 7 is the length of "Bearer " with its space.
  if (header != nullptr && strncasecmp(header, "Bearer ", 7) == 0) {
    const char *given = header + 7;
    return StatusTokenMatches(token, given, strlen(given));
  }
  const char *query = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "token");
  if (query == nullptr) return false;
  *inQuery = true;
  return StatusTokenMatches(token, query, strlen(query));
}

// The token as it goes into an address: every byte but letters, digits and -._~ percent-encoded.
std::string AddressEncode(const std::string &text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // The bytes are taken as unsigned, since isalnum needs non-negative values and the shift must
  // give an index from 0 to 15. A slash, 0x2F, gives 2 and 15 and becomes %2F; "a b" becomes
  // a%20b.
  for (const unsigned char c : text) {
    if (isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Runs on a server thread, and reaches the server through cls rather than mStatusServer, which is
// set only after the daemon has started. The method is checked first, then the token, then the
// path, so without a valid token even an unknown path gets 401 rather than 404.
MHD_Result Answer(void *cls, MHD_Connection *connection, const char *url, const char *method,
                  const char *, const char *, size_t *, void **) {
  STATUS_SERVER &s = *static_cast<STATUS_SERVER *>(cls);
  // HEAD takes the same way as GET; libmicrohttpd leaves the body out when it sends the answer.
  if (strcmp(method, MHD_HTTP_METHOD_GET) != 0 && strcmp(method, MHD_HTTP_METHOD_HEAD) != 0)
    return Reply(connection, MHD_HTTP_METHOD_NOT_ALLOWED, kText, "only GET and HEAD\n");
  bool inQuery = false;
  if (!s.Options.Token.empty() && !TokenGiven(connection, s.Options.Token, &inQuery))
    return Reply(connection, MHD_HTTP_UNAUTHORIZED, kText, "a token is needed\n");
  if (strcmp(url, "/healthz") == 0) {
    const bool in = s.WorldState.load(std::memory_order_relaxed) == WORLD_STATE_CONNECTED;
    return Reply(connection, in ? MHD_HTTP_OK : MHD_HTTP_SERVICE_UNAVAILABLE, kText,
                 in ? "in the world\n" : "not in the world\n");
  }
  if (strcmp(url, "/terrain.png") == 0) {
    const std::shared_ptr<const STATUS_MAP> map = MapFresh(s);
    if (!map) return Reply(connection, MHD_HTTP_SERVICE_UNAVAILABLE, kText, "no map yet\n");
    // Held through the drawing and the reply: requests arriving together draw a map once, and
    // Reply copies Png before another thread can replace it.
    std::lock_guard<std::mutex> lock(s.PngLock);
    if (s.PngMap != map) {
      if (!StatusMapPng(*map, &s.Png))
        return Reply(connection, MHD_HTTP_INTERNAL_SERVER_ERROR, kText, "no picture\n");
      // Set only after the drawing succeeded, so a failed picture isn't taken for this map's.
      s.PngMap = map;
    }
    return Reply(connection, MHD_HTTP_OK, "image/png", s.Png);
  }
  const bool page = strcmp(url, "/") == 0;
  if (!page && strcmp(url, "/metrics") != 0)
    return Reply(connection, MHD_HTTP_NOT_FOUND, kText, "not found\n");
  const std::shared_ptr<const STATUS_SNAPSHOT> snapshot = SnapshotFresh(s);
  if (!snapshot) return Reply(connection, MHD_HTTP_SERVICE_UNAVAILABLE, kText, "starting\n");
  if (!page)
    return Reply(connection, MHD_HTTP_OK, "text/plain; version=0.0.4; charset=utf-8",
                 StatusMetricsText(*snapshot));
  // Passed on only when the browser itself sent the token in the address, so that the page's image
  // request carries it too. A token that came in the header never gets into the page.
  const std::string query = inQuery ? "?token=" + AddressEncode(s.Options.Token) : "";
  return Reply(connection, MHD_HTTP_OK, "text/html; charset=utf-8",
               StatusPageHtml(*snapshot, StatusLogTail(snapshot->ActionLogFile, STATUS_LOG_LINES),
                              query));
}

// Builds the snapshot without Lock, so that requests can go on reading the old one, and takes Lock
// only for the swap. A request that raises the flag during the build is answered by this snapshot
// as well, which is why the flag can be lowered here.
void SnapshotPublish(STATUS_SERVER &s) {
  auto snapshot = std::make_shared<STATUS_SNAPSHOT>(StatusSnapshotBuild(s.Counters));
  snapshot->World = s.Options.World;
  snapshot->Version = s.Options.Version;
  snapshot->Started = s.Started;
  if (s.Options.Turns != nullptr) s.Options.Turns(&snapshot->Turns);
  {
    std::lock_guard<std::mutex> lock(s.Lock);
    s.Snapshot = std::move(snapshot);
    s.SnapshotTime = Clock::now();
    s.SnapshotWanted.store(false, std::memory_order_relaxed);
  }
  s.Published.notify_all();
}

// Does one turn's share of the map. A map once begun is carried on each turn until Done, and
// Making stays out of the other threads' sight until then.
void MapPublish(STATUS_SERVER &s) {
  if (!s.Making) {
    if (!s.MapWanted.load(std::memory_order_relaxed)) return;
    s.Making = std::make_unique<STATUS_MAP>();
    StatusMapBegin(s.Making.get());
  }
  StatusMapStep(s.Making.get(), kMapCellsPerTurn);
  if (!s.Making->Done) return;
  {
    std::lock_guard<std::mutex> lock(s.Lock);
    // The move leaves Making null, so the next map begins only when a request asks for one.
    s.Map = std::shared_ptr<const STATUS_MAP>(std::move(s.Making));
    s.MapTime = Clock::now();
    s.MapWanted.store(false, std::memory_order_relaxed);
  }
  s.Published.notify_all();
}

}  // namespace

bool StatusTokenMatches(const std::string &token, const char *given, size_t length) {
  // Also keeps the remainder below from dividing by zero.
  if (token.empty()) return false;
  // Every byte given is compared, against the token over and over, so the time tells nothing of
  // the token but what the asker already knows: the length of what it sent.
  unsigned char differ = token.size() == length ? 0 : 1;
  // The length must count on its own: for the token "abc", the input "abcabc" matches at every
  // byte of the repeated token, and only the starting value 1 makes it fail.
  for (size_t i = 0; i < length; ++i)
    differ |= static_cast<unsigned char>(given[i] ^ token[i % token.size()]);
  return differ == 0;
}

bool StatusServerListen(const char *address, int port, std::string *error) {
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(static_cast<uint16_t>(port));
  // The range is checked because the cast above keeps only 16 bits: 65536 would turn into 0, which
  // asks for any free port.
  if (port < 0 || port > 65535 || inet_pton(AF_INET, address, &where.sin_addr) != 1) {
    *error = std::string("not an IPv4 address and port: ") + address + ":" + std::to_string(port);
    return false;
  }
  // Non-blocking, because the pool's threads share this socket: when several wake for one
  // connection, those that come too late must not hang in accept.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const int on = 1;
  if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(fd, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0 || listen(fd, 64) != 0) {
    *error = std::string(address) + ":" + std::to_string(port) + ": " + strerror(errno);
    // Closed only after the message is made, since close may change errno.
    if (fd >= 0) close(fd);
    return false;
  }
  // Reads the address back, so that port 0 is replaced by the port the system chose.
  socklen_t size = sizeof where;
  getsockname(fd, reinterpret_cast<sockaddr *>(&where), &size);
  mStatusSocket = fd;
  mStatusPort = ntohs(where.sin_port);
  return true;
}

int StatusServerPort(void) { return mStatusPort; }

bool StatusServerStart(const STATUS_SERVER_OPTIONS &options) {
  if (mStatusSocket < 0 || mStatusServer != nullptr) return false;
  auto *s = new STATUS_SERVER;
  s->Options = options;
  s->Started = time(nullptr);
  // Set before the daemon starts, because a request for /healthz may arrive before the first
  // StatusServerPublish.
  s->WorldState.store(WorldState);
  s->LastWorldState = WorldState;
  s->Daemon = MHD_start_daemon(
      MHD_USE_AUTO_INTERNAL_THREAD | MHD_USE_ITC, 0, nullptr, nullptr, Answer,
      s, MHD_OPTION_LISTEN_SOCKET, mStatusSocket, MHD_OPTION_THREAD_POOL_SIZE, kThreads,
      MHD_OPTION_CONNECTION_LIMIT, kConnections, MHD_OPTION_CONNECTION_TIMEOUT, kIdleSeconds,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, MHD_OPTION_END);
  if (s->Daemon == nullptr) {
    delete s;
    close(mStatusSocket);
    mStatusSocket = -1;
    mStatusPort = 0;
    return false;
  }
  mStatusServer = s;
  return true;
}

void StatusServerPublish(void) {
  if (mStatusServer == nullptr) return;
  STATUS_SERVER &s = *mStatusServer;
  // The state is compared once a turn with that of the turn before, so a change there and back
  // between two calls goes unseen.
  if (WorldState != s.LastWorldState) {
    if (s.LastWorldState == WORLD_STATE_DISCONNECTED && WorldState == WORLD_STATE_CONNECTED)
      ++s.Counters.Reconnections;
    s.LastWorldState = WorldState;
    s.WorldState.store(WorldState, std::memory_order_relaxed);
  }
  // Comes before the snapshot, which then holds this turn's jobs and counters.
  StatusJobsTrack(&s.Counters);
  if (s.SnapshotWanted.load(std::memory_order_relaxed)) SnapshotPublish(s);
  MapPublish(s);
}

void StatusServerStop(void) {
  if (mStatusServer == nullptr) return;
  // Quiesced first, so that the socket, which was opened here, is closed here once.
  MHD_quiesce_daemon(mStatusServer->Daemon);
  // Returns once the server's threads have ended, so the server can be deleted below. No one
  // publishes meanwhile, so a request waiting in MapFresh can hold this up until its kMapWait runs
  // out.
  MHD_stop_daemon(mStatusServer->Daemon);
  if (mStatusSocket >= 0) close(mStatusSocket);
  mStatusSocket = -1;
  mStatusPort = 0;
  delete mStatusServer;
  mStatusServer = nullptr;
  StatusJobsClear();
}
