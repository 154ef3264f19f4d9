/*
 * message_queue.h - the outgoing message queue.
 *
 * Nothing in the bot talks to a user directly: every reply is formatted, given the bot's prefix
 * and appended to mMessageQueue by TerrainCacheConsoleMessage, and the main loop sends at most
 * 100 queued messages a turn with MessageQueueProcess. The queue owns its entries and has no
 * length limit. Sending calls vw_wait(0) after every message, so SDK handlers run in the middle of
 * MessageQueueProcess and may queue more; those go behind the message being sent. Handlers never
 * call MessageQueueProcess. SDK results of a send are not looked at: a refused message is dropped
 * like a sent one. Main thread only.
 */
#ifndef TOLVANE_LOG_MESSAGE_QUEUE_H
#define TOLVANE_LOG_MESSAGE_QUEUE_H

#include <cstdint>

#include "util/linked_list.h"

enum { MESSAGE_WHISPER = 0, MESSAGE_SAY = 1, MESSAGE_CONSOLE = 2 };

// Most messages one MessageQueueProcess call sends.
enum { MESSAGE_QUEUE_BATCH = 100 };

// One queued message; an element of the intrusive list.
struct MessageInfo {
  MessageInfo *next;
  MessageInfo *prev;
  int32_t Session; // the avatar it goes to (unused for a say)
  uint32_t Type;   // MESSAGE_WHISPER, MESSAGE_SAY or MESSAGE_CONSOLE
  uint32_t Color;  // console colour: bits 16-23, 8-15 and 0-7 go to attributes 329, 330, 331
  char Text[256];  // as sent, NUL-terminated

  // Unlinked, with the text copied bounded to the buffer.
  MessageInfo(int32_t session, uint32_t type, uint32_t color, const char *text);
};

extern LinkedList<MessageInfo> mMessageQueue;

// Formats the text (at most 254 characters), replaces a text that is exactly the missing-entry
// mark "|" with a sentence saying so, prefixes "Tolvane:\t" (so at most 245 characters of the text
// survive) and queues it as a console message to that session in the bot's colour.
void TerrainCacheConsoleMessage(int session, const char *format, ...)
    __attribute__((format(printf, 2, 3)));

// Sends up to MESSAGE_QUEUE_BATCH messages from the head, oldest first, and returns how many
// are still queued (0 when empty). An entry of unknown type is dropped unsent but still counts.
int MessageQueueProcess(void);

// Sends one message through the SDK by its type, then vw_wait(0).
void MessageSend(const MessageInfo &message);

#endif
