// server_internal.h - the records behind SERVER, shared by the server's own files only.
//
// Events the world model raises while a request runs are held in Pending and sent by
// ServerEventsFlush after that request's reply, so a client always sees the verdict first.
#ifndef WORLDSIM_SERVER_SERVER_INTERNAL_H
#define WORLDSIM_SERVER_SERVER_INTERNAL_H

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "worldsim/protocol/protocol.h"
#include "worldsim/server/server.h"
#include "worldsim/server/server_fault.h"
#include "worldsim/server/server_state.h"
#include "worldsim/server/universe_file.h"

// Output a client may leave unread before it is dropped (a slow reader is kept and served in order
// up to here; see README.md).
constexpr size_t SERVER_MAX_BACKLOG = 256u * 1024 * 1024;
// Unread output of all clients together: above it, the clients holding most are dropped first, so
// many clients that do not read cannot together take all memory.
constexpr size_t SERVER_MAX_OUTPUT = 1024u * 1024 * 1024;
// Unread output above which a client's further requests wait in its reader: what a client's own
// requests make the server hold stays near this plus one answer, however fast it asks.
constexpr size_t SERVER_READ_PAUSE = 1024u * 1024;

struct SERVER_DELAYED {
  long long DueMs = 0;
  std::string Line;
};

struct SERVER_CONNECTION {
  int Id = 0;
  int Fd = -1;
  int Session = 0;       // 0 until login
  bool Bot = false;      // logged in as a program: the target of disconnect faults
  bool Closing = false;  // dropped: one last try to write Out, then closed; nothing more read
  bool Ended = false;    // the client closed or the socket failed
  bool Waiting = false;  // Reader may hold complete requests, left while the output was full
  PROTO_LINE_READER Reader;
  std::string Out;       // encoded lines not yet written
  size_t OutSent = 0;    // bytes of Out already written
  std::deque<SERVER_DELAYED> Delayed;
};

struct SERVER_COUNTERS {
  long long Requests = 0;
  long long EventsSent = 0;
  long long EventsDropped = 0;
  long long EventsDuplicated = 0;
  long long EventsDelayed = 0;
  long long RequestsRefused = 0;
  long long Disconnects = 0;
};

struct SERVER {
  SERVER_OPTIONS Options;
  WORLD_UNIVERSE *Universe = nullptr;
  UNIVERSE_CONTENT Content;
  SERVER_STATE *State = nullptr;
  SERVER_FAULTS Faults;
  SERVER_COUNTERS Counters;
  int ListenFd = -1;
  int Port = 0;
  long long ListenRestUntilMs = 0;  // accepting paused after running out of descriptors
  size_t MaxBacklog = SERVER_MAX_BACKLOG;  // the limits of unread output (tests lower them)
  size_t MaxOutput = SERVER_MAX_OUTPUT;
  int WakeFds[2] = {-1, -1};  // self-pipe: ServerStopRequest writes, the loop wakes
  std::atomic<bool> Stop{false};
  int NextConnectionId = 1;
  std::map<int, std::unique_ptr<SERVER_CONNECTION>> Connections;  // by Id
  std::unordered_map<int, int> SessionConnection;                 // session -> connection Id
  std::vector<std::pair<int, WORLD_EVENT>> Pending;               // session, event
};

long long ServerNowMs();
void ServerLog(SERVER *server, const std::string &line);

// Sends the held events to their sessions' connections, through the event faults.
void ServerEventsFlush(SERVER *server);
// Queues one encoded line for a connection (replies; events go through ServerEventsFlush).
void ServerConnectionSend(SERVER_CONNECTION *connection, const std::string &line);
// Marks a connection to close after its output; for fault disconnects.
void ServerConnectionDrop(SERVER *server, SERVER_CONNECTION *connection);
// Drops every connection logged in as a bot.
void ServerBotsDrop(SERVER *server);

// Handles one decoded request and fills the reply (server_dispatch.cpp).
void ServerRequestHandle(SERVER *server, SERVER_CONNECTION *connection,
                         const PROTO_MESSAGE &request, PROTO_MESSAGE *reply);
// Inspection and fault requests (server_inspect.cpp): false when op is neither.
bool ServerInspectHandle(SERVER *server, SERVER_CONNECTION *connection,
                         const PROTO_MESSAGE &request, PROTO_MESSAGE *reply);

// The world named, "" for the connection's world or else the first; false when unknown.
bool ServerWorldResolve(SERVER *server, SERVER_CONNECTION *connection, const std::string &name,
                        UNIVERSE_WORLD *world);

// Conversions between the model's records and the protocol's (server_convert.cpp).
// (Events and objects on their way out use the protocol's own ProtocolEventFromWorld and
// ProtocolObjectFromWorld.)
WORLD_OBJECT ServerObjectFromProto(const PROTO_OBJECT &object);
PROTO_RECEIVED ServerReceivedToProto(const WORLD_EVENT &event);

#endif  // WORLDSIM_SERVER_SERVER_INTERNAL_H
