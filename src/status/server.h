/*
 * server.h - the operator's status server: "/" (the page), "/terrain.png" (the bot's map),
 * "/metrics" (Prometheus text format) and "/healthz" (200 in the world, 503 otherwise), over
 * libmicrohttpd on threads of its own.
 *
 * Owns the server and what it serves: the latest snapshot and map, each behind a mutex, swapped
 * whole. The server's threads never touch the bot's tables: a request for a page older than a
 * second raises a flag, and the main thread (StatusServerPublish, once a turn) builds a new
 * snapshot only then, so nobody asking costs a few loads a turn. A map is made a bounded part a
 * turn. Nothing a request carries reaches the bot. Requests are bounded: header memory, the
 * number of connections, idle time; only GET and HEAD of the four paths are answered. With a
 * token, each request carries it as "Authorization: Bearer TOKEN" (for scrapers: it stays out of
 * addresses and logs) or "?token=TOKEN" (for a browser, which cannot add a header to a link or
 * an image); it is compared in constant time and never logged. Start, publish and stop: main
 * thread only.
 */
#ifndef TOLVANE_STATUS_SERVER_H
#define TOLVANE_STATUS_SERVER_H

#include <cstddef>
#include <string>

#include "status/snapshot.h"

struct STATUS_SERVER_OPTIONS {
  std::string World;
  std::string Version;
  std::string Token;             // empty: none asked for
  void (*Turns)(STATUS_TURNS *);  // fills in the turn figures for a snapshot; may be null
};

// Opens the listening socket on address:port (port 0: any free one) before the daemon detaches,
// so that a refusal reaches the operator; threads start later (StatusServerStart), since they
// would not survive the fork. False with the reason in error.
bool StatusServerListen(const char *address, int port, std::string *error);

// The port the socket listens on, 0 without one.
int StatusServerPort(void);

// Starts serving on the socket StatusServerListen opened; false when it cannot (the socket is
// closed then).
bool StatusServerStart(const STATUS_SERVER_OPTIONS &options);

// Once a turn: keeps the job records and counters and, when a request asked, builds a snapshot or
// a part of the map. Nothing without a server.
void StatusServerPublish(void);

// Stops the threads and closes the socket; nothing without a server.
void StatusServerStop(void);

// True when given (length bytes) is the token; takes the same time whatever the token holds.
bool StatusTokenMatches(const std::string &token, const char *given, size_t length);

#endif
