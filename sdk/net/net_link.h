/*
 * net_link.h - one TCP connection to the world server, speaking its line protocol.
 *
 * Owns the socket and the bytes received but not yet taken; nothing else. Requests are numbered
 * here (1 and up, per link). Reads are large, bounded and non-blocking: one poll, then one read of
 * at most 256 KiB, split into lines by the protocol's framing; what the kernel holds beyond that
 * waits for the next fill, so a caller that fills only when it has taken every line holds a
 * bounded amount however fast the server sends. While the socket is full, a write takes in what
 * the server sends meanwhile (up to 16 MiB held) so neither side can stall the other; a write that
 * makes no progress for 4 s gives up and the link counts as closed. Calls only the protocol codec and the C library; no globals, so a program may
 * hold several links (the user client holds one, the SDK one, a benchmark two).
 * Results are vw_sdk.h reason codes; a link that failed is closed and says so.
 */
#ifndef SDK_NET_NET_LINK_H
#define SDK_NET_NET_LINK_H

#include <functional>
#include <string>
#include <vector>

#include "worldsim/protocol/protocol.h"

struct NET_LINK {
  int Fd = -1;
  int NextId = 1;
  bool PeerClosed = false; /* the server closed; buffered lines may still be taken */
  PROTO_LINE_READER Reader;
  std::string Line;        /* scratch line, reused so a steady stream allocates little */
  std::vector<char> Chunk; /* read buffer, allocated at the first read */
};

/* Connects to host:port within timeoutMs. VW_RC_SUCCESS or VW_RC_CONNECTION_FAILED. */
int NetLinkOpen(NET_LINK *link, const char *host, int port, int timeoutMs);
void NetLinkClose(NET_LINK *link);
bool NetLinkIsOpen(const NET_LINK *link);

/* Numbers the request (request->Id) and sends it whole. VW_RC_NOT_CONNECTED when the link is
   closed or the write fails (the link is closed then). */
int NetLinkSend(NET_LINK *link, PROTO_MESSAGE *request);

/* Waits up to timeoutMs (0: only looks) for bytes and buffers one read of what arrived. False once the
   server has closed the connection or the socket failed; lines buffered before that can still
   be taken with NetLinkNext. */
bool NetLinkFill(NET_LINK *link, int timeoutMs);

/* Bytes received and not yet taken as messages. */
size_t NetLinkBuffered(const NET_LINK *link);

/* Takes the next complete message out of the buffered bytes. False when none is buffered.
   Lines that do not decode are skipped: a server line we cannot read carries nothing for us. */
bool NetLinkNext(NET_LINK *link, PROTO_MESSAGE *message);

/* Waits for the reply to request number id, for at most timeoutMs; every other message read
   meanwhile goes to other, in order. VW_RC_SUCCESS with *reply filled, VW_RC_TIMEOUT, or
   VW_RC_NOT_CONNECTED once the link is lost (it stays open for the caller to drain and close). */
int NetLinkAwait(NET_LINK *link, int id, int timeoutMs, PROTO_MESSAGE *reply,
                 const std::function<void(PROTO_MESSAGE &)> &other);

/* Milliseconds of a monotonic clock. */
long long NetClockMs(void);

#endif
